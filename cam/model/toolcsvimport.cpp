// Import of a whole tool library from the 24-column tool CSV template.
#include "cam/model/toollibrary.h"
#include "cam/model/toolcsvlibrary.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QUuid>
#include <QtDebug>

namespace cam {

namespace {

// A line must reach column 10, the plunge rate, so it needs at least 11 fields before the common
// columns may be read by index.
constexpr int kRequiredColumns = ToolCsvPlungeRate + 1;

// C-locale number; anything that does not convert is 0.
double number(const QStringList& fields, int column)
{
    return fields.at(column).trimmed().toDouble();
}

// Type columns keep the class default when the line is too short for them.
void readOptional(const QStringList& fields, int column, double& field)
{
    // A field that is present but blank still counts as given: number() turns it into 0, and that
    // 0 replaces the class default.
    if (column < fields.size())
        field = number(fields, column);
}

// At most one branch runs, and a type without a branch keeps its class defaults. Call this only
// after the common fields are filled, because the thread mill branch copies from them.
void applyTypeColumns(Tool& tool, const QStringList& fields)
{
    if (auto* bull = dynamic_cast<BullNoseMill*>(&tool)) {
        readOptional(fields, ToolCsvCornerRadius, bull->cornerRadius);
    } else if (auto* drill = dynamic_cast<Drill*>(&tool)) {
        readOptional(fields, ToolCsvTipAngle, drill->tipAngle);
    } else if (auto* engraver = dynamic_cast<EngravingTool*>(&tool)) {
        readOptional(fields, ToolCsvIncludedAngle, engraver->includedAngle);
        readOptional(fields, ToolCsvTipDiameter, engraver->tipDiameter);
    } else if (auto* chamfer = dynamic_cast<ChamferMill*>(&tool)) {
        readOptional(fields, ToolCsvIncludedAngle, chamfer->includedAngle);
        readOptional(fields, ToolCsvTipDiameter, chamfer->tipDiameter);
    } else if (auto* threadMill = dynamic_cast<ThreadMill*>(&tool)) {
        readOptional(fields, ToolCsvPitch, threadMill->pitch);
        // The template has no thread-mill columns: derive them from the
        // common ones.
        threadMill->numberOfTeeth = threadMill->flutes >= 1 ? threadMill->flutes : 3;
        threadMill->cuttingLength = threadMill->fluteLength;
        threadMill->profileAngle = 60.0;
    } else if (auto* tap = dynamic_cast<Tap*>(&tool)) {
        readOptional(fields, ToolCsvPitch, tap->pitch);
        if (ToolCsvThreadSize < fields.size())
            tap->threadSize = fields.at(ToolCsvThreadSize).trimmed();
    } else if (auto* slot = dynamic_cast<SlotMill*>(&tool)) {
        readOptional(fields, ToolCsvCutterWidth, slot->cutterWidth);
        readOptional(fields, ToolCsvNeckDiameter, slot->neckDiameter);
        readOptional(fields, ToolCsvNeckLength, slot->neckLength);
    } else if (auto* face = dynamic_cast<FaceMill*>(&tool)) {
        readOptional(fields, ToolCsvBodyDiameter, face->bodyDiameter);
        readOptional(fields, ToolCsvMaxCutDepth, face->maxCuttingDepth);
        readOptional(fields, ToolCsvArborHoleDiameter, face->arborHoleDiameter);
        readOptional(fields, ToolCsvLeadAngle, face->leadAngle);
    }
}

} // namespace

// Rows are gathered in a local list and handed to replaceTools only at the end, so a false return
// leaves the current tools as they were. Short, unnamed, untyped or badly sized rows are dropped
// one by one, while an unknown type ends the import.
bool ToolLibrary::importFromCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "Could not open tool CSV file:" << QStringLiteral("\"%1\"").arg(path);
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // The first line is dropped without a look at its content, so a file must have a header or its
    // first tool is lost.
    in.readLine(); // header

    QList<std::shared_ptr<Tool>> imported;
    int lineNumber = 1;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        // The template has no quoting: every comma separates fields.
        const QStringList fields = line.split(QLatin1Char(','));
        // A row of 10 fields is dropped. A row of 11 imports, and readOptional then leaves the
        // type columns alone.
        if (fields.size() < kRequiredColumns)
            continue;
        const QString name = fields.at(ToolCsvName).trimmed();
        const QString typeText = fields.at(ToolCsvType).trimmed();
        // Tested before the type lookup, so a row with a blank type is passed over instead of
        // refusing the whole file.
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
        // The type must be known first, as it decides which size columns are tested. A diameter of
        // -6 drops this row only.
        if (const QString fault = toolCsvSizeFault(fields, type, lineNumber); !fault.isEmpty()) {
            qWarning().noquote() << "Tool CSV row refused:" << fault;
            continue;
        }

        std::shared_ptr<Tool> tool = createTool(type);
        // Ids are new on each import, so importing the same file twice gives tools that no longer
        // match ids kept from the first time.
        tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tool->name = name;
        tool->diameter = number(fields, ToolCsvDiameter);
        tool->shankDiameter = number(fields, ToolCsvShankDiameter);
        tool->material = fields.at(ToolCsvMaterial).trimmed();
        tool->fluteLength = number(fields, ToolCsvFluteLength);
        tool->overallLength = number(fields, ToolCsvOverallLength);
        // Whole numbers only: "4" gives 4, but "4.0" does not convert and gives 0, which for a
        // thread mill then becomes 3 teeth.
        tool->flutes = fields.at(ToolCsvFlutes).trimmed().toInt(nullptr, 10);
        tool->spindleSpeed = number(fields, ToolCsvSpindleSpeed);
        tool->feedRate = number(fields, ToolCsvFeedRate);
        tool->plungeRate = number(fields, ToolCsvPlungeRate);
        tool->number = 0;
        tool->lengthOffset = 0;
        tool->diameterOffset = 0;
        applyTypeColumns(*tool, fields);
        imported.append(std::move(tool));
    }
    file.close();

    // A file without one usable row must not empty the library.
    if (imported.isEmpty())
        return false;
    replaceTools(std::move(imported));
    return true;
}

} // namespace cam
