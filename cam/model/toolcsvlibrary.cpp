#include "cam/model/toolcsvlibrary.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cam {

namespace {

struct Range {
    double low;
    double high;
};

constexpr Range kLength{0.1, 1000.0};   // diameters, overall length, body, arbor
constexpr Range kDepth{0.0, 1000.0};    // flute length, neck, cut depth
constexpr Range kSpeed{0.0, 100000.0};  // spindle, feed, plunge
constexpr Range kSmall{0.0, 100.0};     // corner radius, tip diameter, pitch, width
constexpr Range kTipAngle{1.0, 180.0};
constexpr Range kIncluded{0.0, 180.0};
constexpr Range kLead{0.0, 90.0};

class Row {
public:
    explicit Row(const QStringList& fields) : fields(fields) {}

    bool has(int column) const { return column < fields.size(); }
    QString text(int column) const { return has(column) ? fields.at(column).trimmed() : QString(); }

    // The field's finite C-locale number, held to the range; `fallback`
    // (held too) when it is missing or not such a number.
    double number(int column, double fallback, Range range) const
    {
        double value = fallback;
        if (has(column)) {
            bool ok = false;
            const double read = text(column).toDouble(&ok);
            if (ok && std::isfinite(read))
                value = read;
        }
        return std::clamp(value, range.low, range.high);
    }

    // An empty or bad field keeps the current value.
    void keepOrRead(int column, double& field, Range range) const { field = number(column, field, range); }

private:
    QStringList fields;
};

struct TypeWord {
    const char* text;
    ToolType type;
};

// The form's type names without spaces, and the usual spelling of a plain
// end mill.
constexpr TypeWord kExactTypes[] = {
    {"endmill", ToolType::EndMill},         {"flatendmill", ToolType::EndMill},
    {"ballmill", ToolType::BallMill},       {"bullmill", ToolType::BullNoseMill},
    {"facemill", ToolType::FaceMill},       {"drill", ToolType::Drill},
    {"spotdrill", ToolType::SpotDrill},     {"engravingtool", ToolType::EngravingTool},
    {"tap", ToolType::Tap},                 {"threadmill", ToolType::ThreadMill},
    {"slotmill", ToolType::SlotMill},       {"chamfermill", ToolType::ChamferMill},
};

// Keywords in the order they are tried: the more specific word wins, so a
// slot drill is a slot mill and a tapered thread mill a thread mill.
constexpr TypeWord kKeywords[] = {
    {"ball", ToolType::BallMill},       {"bull", ToolType::BullNoseMill}, {"face", ToolType::FaceMill},
    {"spot", ToolType::SpotDrill},      {"slot", ToolType::SlotMill},     {"drill", ToolType::Drill},
    {"engrav", ToolType::EngravingTool}, {"threadmill", ToolType::ThreadMill}, {"tap", ToolType::Tap},
    {"thread", ToolType::ThreadMill},   {"chamf", ToolType::ChamferMill},
};

// "tap" as a word of its own, not the start of "taper".
bool containsTap(const QString& text)
{
    for (qsizetype at = text.indexOf(QLatin1String("tap")); at >= 0;
         at = text.indexOf(QLatin1String("tap"), at + 1)) {
        if (text.mid(at, 5) != QLatin1String("taper"))
            return true;
    }
    return false;
}

struct SizeColumn {
    int column;
    const char* header;
    // Zero is a size here (no flutes on a face mill, a sharp corner).
    bool zeroAllowed;
};

constexpr SizeColumn kCommonSizes[] = {
    {ToolCsvDiameter, "Diameter", false},
    {ToolCsvShankDiameter, "Shank Diameter", false},
    {ToolCsvFluteLength, "Flute Length", true},
    {ToolCsvOverallLength, "Overall Length", false},
};

// The size columns the row's class reads besides the common ones.
std::vector<SizeColumn> classSizes(ToolType type)
{
    switch (type) {
    case ToolType::BullNoseMill:
        return {{ToolCsvCornerRadius, "Corner Radius", true}};
    case ToolType::EngravingTool:
    case ToolType::ChamferMill:
        return {{ToolCsvTipDiameter, "Tip Diameter", true}};
    case ToolType::Tap:
    case ToolType::ThreadMill:
        return {{ToolCsvPitch, "Pitch", true}};
    case ToolType::SlotMill:
        return {{ToolCsvCutterWidth, "Cutter Width", true},
                {ToolCsvNeckDiameter, "Neck Diameter", true},
                {ToolCsvNeckLength, "Neck Length", true}};
    case ToolType::FaceMill:
        return {{ToolCsvBodyDiameter, "Body Diameter", false},
                {ToolCsvMaxCutDepth, "Max Cut Depth", true},
                {ToolCsvArborHoleDiameter, "Arbor Hole Dia", false}};
    default:
        return {};
    }
}

// The fault of one size field; empty when it is fine or holds no number
// (which takes the column's default).
QString sizeFault(const QStringList& fields, const SizeColumn& size, int row)
{
    if (size.column >= fields.size())
        return {};
    const QString text = fields.at(size.column).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    // An overflow does not read, yet stands for an infinite size.
    const bool number = ok || std::isinf(value);
    const bool fine = !number || (std::isfinite(value) && (size.zeroAllowed ? value >= 0.0 : value > 0.0));
    if (fine)
        return {};
    const QString rule = size.zeroAllowed ? QStringLiteral("a finite number of 0 or more")
                                          : QStringLiteral("a finite number above 0");
    return QStringLiteral("Row %1, column %2 \"%3\": %4 is not a size; it must be %5.")
        .arg(row)
        .arg(size.column + 1)
        .arg(QLatin1String(size.header), text, rule);
}

std::shared_ptr<Tool> readRow(const Row& row, ToolType type)
{
    std::shared_ptr<Tool> tool = createTool(type);
    const QString name = row.text(ToolCsvName);
    tool->name = name.isEmpty() ? QStringLiteral("Imported Tool") : name;
    tool->diameter = row.number(ToolCsvDiameter, 10.0, kLength);
    tool->shankDiameter = row.number(ToolCsvShankDiameter, tool->diameter, kLength);
    const QString material = row.text(ToolCsvMaterial);
    tool->material = material.isEmpty() ? QStringLiteral("Solid Carbide") : material;
    tool->fluteLength = row.number(ToolCsvFluteLength, 25.0, kDepth);
    tool->overallLength = row.number(ToolCsvOverallLength, 50.0, kLength);
    // Cut toward zero before the range, so 0.5 flutes is one, not zero.
    tool->flutes = static_cast<qint32>(std::trunc(row.number(ToolCsvFlutes, 2.0, Range{-1e9, 1e9})));
    tool->flutes = std::clamp(tool->flutes, 1, 20);
    tool->spindleSpeed = row.number(ToolCsvSpindleSpeed, 1000.0, kSpeed);
    tool->feedRate = row.number(ToolCsvFeedRate, 500.0, kSpeed);
    tool->plungeRate = row.number(ToolCsvPlungeRate, 200.0, kSpeed);

    if (auto bull = std::dynamic_pointer_cast<BullNoseMill>(tool))
        bull->cornerRadius = row.number(ToolCsvCornerRadius, 0.0, kSmall);
    if (auto drill = std::dynamic_pointer_cast<Drill>(tool)) {
        const double fallback = std::dynamic_pointer_cast<SpotDrill>(tool) ? 90.0 : 118.0;
        drill->tipAngle = row.number(ToolCsvTipAngle, fallback, kTipAngle);
    }
    if (auto engraver = std::dynamic_pointer_cast<EngravingTool>(tool)) {
        engraver->includedAngle = row.number(ToolCsvIncludedAngle, 45.0, kIncluded);
        engraver->tipDiameter = row.number(ToolCsvTipDiameter, 0.1, kSmall);
    }
    if (auto chamfer = std::dynamic_pointer_cast<ChamferMill>(tool)) {
        // A chamfer mill's angle decides the chamfer it cuts: read it, and
        // keep the class's values only where the file gives none.
        row.keepOrRead(ToolCsvIncludedAngle, chamfer->includedAngle, kIncluded);
        row.keepOrRead(ToolCsvTipDiameter, chamfer->tipDiameter, kSmall);
    }
    if (auto tap = std::dynamic_pointer_cast<Tap>(tool)) {
        tap->pitch = row.number(ToolCsvPitch, 1.0, kSmall);
        tap->threadSize = row.has(ToolCsvThreadSize) ? row.text(ToolCsvThreadSize) : QStringLiteral("M6");
    }
    if (auto mill = std::dynamic_pointer_cast<ThreadMill>(tool))
        row.keepOrRead(ToolCsvPitch, mill->pitch, kSmall);
    if (auto slot = std::dynamic_pointer_cast<SlotMill>(tool)) {
        slot->cutterWidth = row.number(ToolCsvCutterWidth, 3.0, kSmall);
        slot->neckDiameter = row.number(ToolCsvNeckDiameter, 0.8 * slot->shankDiameter, kDepth);
        slot->neckLength = row.number(ToolCsvNeckLength, 10.0, kDepth);
    }
    if (auto face = std::dynamic_pointer_cast<FaceMill>(tool)) {
        face->bodyDiameter = row.number(ToolCsvBodyDiameter, face->diameter, kLength);
        face->maxCuttingDepth = row.number(ToolCsvMaxCutDepth, 5.0, kDepth);
        face->arborHoleDiameter = row.number(ToolCsvArborHoleDiameter, 22.0, kLength);
        face->leadAngle = row.number(ToolCsvLeadAngle, 45.0, kLead);
    }
    return tool;
}

} // namespace

QString toolCsvSizeFault(const QStringList& fields, ToolType type, int row)
{
    for (const SizeColumn& size : kCommonSizes) {
        if (QString fault = sizeFault(fields, size, row); !fault.isEmpty())
            return fault;
    }
    for (const SizeColumn& size : classSizes(type)) {
        if (QString fault = sizeFault(fields, size, row); !fault.isEmpty())
            return fault;
    }
    return {};
}

bool toolTypeFromCsvText(const QString& text, ToolType* type, QString* normalised)
{
    QString key = text.trimmed().toLower();
    key.removeIf([](QChar c) { return c.isSpace(); });
    if (normalised)
        *normalised = key;
    for (const TypeWord& word : kExactTypes) {
        if (key == QLatin1String(word.text)) {
            *type = word.type;
            return true;
        }
    }
    for (const TypeWord& word : kKeywords) {
        const QLatin1String keyword(word.text);
        const bool found = (word.type == ToolType::Tap) ? containsTap(key) : key.contains(keyword);
        if (found) {
            *type = word.type;
            return true;
        }
    }
    return false;
}

ToolCsvResult readToolCsv(const QByteArray& data)
{
    ToolCsvResult result;
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    bool headerPending = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNumber = 0;
    for (const QString& rawLine : lines) {
        ++lineNumber;
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // No quoting: every comma ends a field.
        const QStringList fields = line.split(QLatin1Char(','));
        if (headerPending) {
            headerPending = false;
            if (fields.first().contains(QLatin1String("name"), Qt::CaseInsensitive))
                continue;
        }
        if (fields.size() < 2)
            continue;
        const Row row(fields);
        ToolType type;
        QString normalised;
        if (!toolTypeFromCsvText(row.text(ToolCsvType), &type, &normalised)) {
            result.skipped.append(row.text(ToolCsvName) + QStringLiteral(": ") + normalised);
            continue;
        }
        // Held to the range, a negative diameter would pass as the smallest
        // cutter: such a row is refused whole, the others still import.
        if (QString fault = toolCsvSizeFault(fields, type, lineNumber); !fault.isEmpty()) {
            result.refused.append(fault);
            continue;
        }
        result.tools.append(readRow(row, type));
    }
    return result;
}

QByteArray toolCsvTemplate()
{
    return QByteArrayLiteral(
        "Tool Name,Type,Diameter,Shank Diameter,Material,Flute Length,Overall Length,Flutes,Spindle Speed,"
        "Feed Rate,Plunge Rate,Corner Radius,Tip Angle,Included Angle,Tip Diameter,Pitch,Thread Size,"
        "Cutter Width,Neck Diameter,Neck Length,Body Diameter,Max Cut Depth,Arbor Hole Dia,Lead Angle\n"
        "Sample End Mill,End Mill,10.0,10.0,Solid Carbide,25.0,75.0,4,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n"
        "Sample Face Mill,Face Mill,50.0,22.0,Indexable Carbide,0,50.0,6,1500,1000,500,0,0,0,0,0,,0,0,0,50.0,"
        "5.0,22.0,45.0\n"
        "Sample Spot Drill,Spot Drill,12.0,12.0,Solid Carbide,20.0,60.0,2,2500,500,300,0,90.0,0,0,0,,0,0,0,0,0,"
        "0,0\n");
}

} // namespace cam
