// Import of a whole tool library from the 24-column tool CSV template.
#include "cam/model/toollibrary.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QUuid>
#include <QtDebug>

namespace cam {

namespace {

// Columns of the tool CSV template, by position.
enum Column {
    ColName = 0,
    ColType = 1,
    ColDiameter = 2,
    ColShankDiameter = 3,
    ColMaterial = 4,
    ColFluteLength = 5,
    ColOverallLength = 6,
    ColFlutes = 7,
    ColSpindleSpeed = 8,
    ColFeedRate = 9,
    ColPlungeRate = 10,
    ColCornerRadius = 11,
    ColTipAngle = 12,
    ColIncludedAngle = 13,
    ColTipDiameter = 14,
    ColPitch = 15,
    ColThreadSize = 16,
    ColCutterWidth = 17,
    ColNeckDiameter = 18,
    ColNeckLength = 19,
    ColBodyDiameter = 20,
    ColMaxCutDepth = 21,
    ColArborHoleDiameter = 22,
    ColLeadAngle = 23,
};

constexpr int kRequiredColumns = ColPlungeRate + 1;

// C-locale number; anything that does not convert is 0.
double number(const QStringList& fields, int column)
{
    return fields.at(column).trimmed().toDouble();
}

// Type columns keep the class default when the line is too short for them.
void readOptional(const QStringList& fields, int column, double& field)
{
    if (column < fields.size())
        field = number(fields, column);
}

void applyTypeColumns(Tool& tool, const QStringList& fields)
{
    if (auto* bull = dynamic_cast<BullNoseMill*>(&tool)) {
        readOptional(fields, ColCornerRadius, bull->cornerRadius);
    } else if (auto* drill = dynamic_cast<Drill*>(&tool)) {
        readOptional(fields, ColTipAngle, drill->tipAngle);
    } else if (auto* engraver = dynamic_cast<EngravingTool*>(&tool)) {
        readOptional(fields, ColIncludedAngle, engraver->includedAngle);
        readOptional(fields, ColTipDiameter, engraver->tipDiameter);
    } else if (auto* chamfer = dynamic_cast<ChamferMill*>(&tool)) {
        readOptional(fields, ColIncludedAngle, chamfer->includedAngle);
        readOptional(fields, ColTipDiameter, chamfer->tipDiameter);
    } else if (auto* threadMill = dynamic_cast<ThreadMill*>(&tool)) {
        readOptional(fields, ColPitch, threadMill->pitch);
        // The template has no thread-mill columns: derive them from the
        // common ones.
        threadMill->numberOfTeeth = threadMill->flutes >= 1 ? threadMill->flutes : 3;
        threadMill->cuttingLength = threadMill->fluteLength;
        threadMill->profileAngle = 60.0;
    } else if (auto* tap = dynamic_cast<Tap*>(&tool)) {
        readOptional(fields, ColPitch, tap->pitch);
        if (ColThreadSize < fields.size())
            tap->threadSize = fields.at(ColThreadSize).trimmed();
    } else if (auto* slot = dynamic_cast<SlotMill*>(&tool)) {
        readOptional(fields, ColCutterWidth, slot->cutterWidth);
        readOptional(fields, ColNeckDiameter, slot->neckDiameter);
        readOptional(fields, ColNeckLength, slot->neckLength);
    } else if (auto* face = dynamic_cast<FaceMill*>(&tool)) {
        readOptional(fields, ColBodyDiameter, face->bodyDiameter);
        readOptional(fields, ColMaxCutDepth, face->maxCuttingDepth);
        readOptional(fields, ColArborHoleDiameter, face->arborHoleDiameter);
        readOptional(fields, ColLeadAngle, face->leadAngle);
    }
}

} // namespace

bool ToolLibrary::importFromCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "Could not open tool CSV file:" << QStringLiteral("\"%1\"").arg(path);
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    in.readLine(); // header

    QList<std::shared_ptr<Tool>> imported;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // The template has no quoting: every comma separates fields.
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < kRequiredColumns)
            continue;
        const QString name = fields.at(ColName).trimmed();
        const QString typeText = fields.at(ColType).trimmed();
        if (name.isEmpty() || typeText.isEmpty())
            continue;

        ToolType type;
        if (!toolTypeFromText(typeText, &type)) {
            // Substituting a guessed cutter could machine with the wrong
            // geometry, so one unknown line refuses the whole file.
            qWarning().noquote() << "Unknown CSV cutter type:"
                                 << QStringLiteral("\"%1\"; import rejected instead of substituting an end mill.")
                                        .arg(typeText);
            return false;
        }

        std::shared_ptr<Tool> tool = createTool(type);
        tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tool->name = name;
        tool->diameter = number(fields, ColDiameter);
        tool->shankDiameter = number(fields, ColShankDiameter);
        tool->material = fields.at(ColMaterial).trimmed();
        tool->fluteLength = number(fields, ColFluteLength);
        tool->overallLength = number(fields, ColOverallLength);
        tool->flutes = fields.at(ColFlutes).trimmed().toInt(nullptr, 10);
        tool->spindleSpeed = number(fields, ColSpindleSpeed);
        tool->feedRate = number(fields, ColFeedRate);
        tool->plungeRate = number(fields, ColPlungeRate);
        tool->number = 0;
        tool->lengthOffset = 0;
        tool->diameterOffset = 0;
        applyTypeColumns(*tool, fields);
        imported.append(std::move(tool));
    }
    file.close();

    if (imported.isEmpty())
        return false;
    replaceTools(std::move(imported));
    return true;
}

} // namespace cam
