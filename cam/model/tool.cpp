/*
 * Creates cutting tools by type number and saves, loads, copies and compares them as JSON. Classes
 * with fields of their own extend the object made by Tool::toJson, and their fromJson lets Tool
 * read the shared keys first. Loading picks the class from the stored type, then fills the new
 * tool, so absent keys mostly leave the constructor's defaults in place. Copying and comparing use
 * the same JSON, so a field left out of toJson would be lost by one and overlooked by the other.
 */
#include "cam/model/tool.h"

#include <QJsonValue>
#include <QUuid>

namespace cam {

namespace {

// Pairs a type with its word; the text must stay Latin-1, because both lookups read it that way.
struct TypeWord {
    ToolType type;
    const char* text;
};

// Serves both lookup directions, so a changed word also stops text written with the former one
// from matching. These words are separate from the default tool names: an end mill is "End Mill"
// here but starts out named "Flat End Mill".
constexpr TypeWord kTypeWords[] = {
    {ToolType::EndMill, "End Mill"},
    {ToolType::BallMill, "Ball Mill"},
    {ToolType::BullNoseMill, "Bull Mill"},
    {ToolType::FaceMill, "Face Mill"},
    {ToolType::Drill, "Drill"},
    {ToolType::SpotDrill, "Spot Drill"},
    {ToolType::EngravingTool, "Engraving Tool"},
    {ToolType::Tap, "Tap"},
    {ToolType::ThreadMill, "Thread Mill"},
    {ToolType::SlotMill, "Slot Mill"},
    {ToolType::ChamferMill, "Chamfer Mill"},
};

// Present keys only; a value of the wrong kind falls back instead of failing,
// so old or hand-edited files still load.
void readText(const QJsonObject& json, const char* key, QString& field)
{
    const QString k = QLatin1String(key);
    // An absent key leaves the field alone, while a value that is not a string empties it.
    if (json.contains(k))
        field = json.value(k).toString();
}

// The fallback applies only when the key is present but holds no whole number: 2.5 or "4" gives
// the fallback, while a missing key keeps the field's current value.
void readInt(const QJsonObject& json, const char* key, qint32& field, qint32 fallback = 0)
{
    const QString k = QLatin1String(key);
    if (json.contains(k))
        field = json.value(k).toInt(fallback);
}

void readDouble(const QJsonObject& json, const char* key, double& field, double fallback = 0.0)
{
    const QString k = QLatin1String(key);
    if (json.contains(k))
        field = json.value(k).toDouble(fallback);
}

// A present value that is not a JSON boolean, such as 1 or "true", reads as false.
void readBool(const QJsonObject& json, const char* key, bool& field)
{
    const QString k = QLatin1String(key);
    if (json.contains(k))
        field = json.value(k).toBool(false);
}

} // namespace

QString toolTypeText(ToolType type)
{
    for (const TypeWord& word : kTypeWords) {
        if (word.type == type)
            return QString::fromLatin1(word.text);
    }
    return QString();
}

bool toolTypeFromText(const QString& text, ToolType* type)
{
    for (const TypeWord& word : kTypeWords) {
        if (text == QLatin1String(word.text)) {
            // The output pointer may be null when the caller only wants to know whether the word
            // exists. Without a match the target is left untouched.
            if (type)
                *type = word.type;
            return true;
        }
    }
    return false;
}

// Gives every new tool a fresh id, which stands until fromJson replaces it with a saved one.
Tool::Tool(ToolType toolType)
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , type(toolType)
{
}

Tool::~Tool() = default;

QJsonObject Tool::toJson() const
{
    QJsonObject json;
    json["id"] = id;
    json["name"] = name;
    json["number"] = number;
    json["lengthOffset"] = lengthOffset;
    json["diameterOffset"] = diameterOffset;
    // Stored as the enumerator's number, so renumbering ToolType would change the meaning of saved
    // files.
    json["type"] = static_cast<qint32>(type);
    json["diameter"] = diameter;
    json["fluteLength"] = fluteLength;
    json["overallLength"] = overallLength;
    json["flutes"] = flutes;
    json["shankDiameter"] = shankDiameter;
    json["material"] = material;
    // The key is left out when there are no stations; fromJson turns its absence back into an
    // empty array.
    if (!cuttingProfile.isEmpty())
        json["cuttingProfile"] = cuttingProfile;
    json["spindleSpeed"] = spindleSpeed;
    json["feedRate"] = feedRate;
    json["plungeRate"] = plungeRate;
    return json;
}

void Tool::fromJson(const QJsonObject& json)
{
    readText(json, "id", id);
    readText(json, "name", name);
    readInt(json, "number", number);
    // Older files have no register keys: registers follow the pocket number.
    const qint32 derivedOffset = number < 1 ? 1 : number;
    // Needs the number read above. With number 7 and no register keys both registers become 7, and
    // with number 0 both become 1. A register key that is present wins over the derived value.
    if (json.contains(QLatin1String("lengthOffset")))
        readInt(json, "lengthOffset", lengthOffset);
    else
        lengthOffset = derivedOffset;
    if (json.contains(QLatin1String("diameterOffset")))
        readInt(json, "diameterOffset", diameterOffset);
    else
        diameterOffset = derivedOffset;
    // Starts from the current type, so an object without the key keeps the type set by the
    // constructor.
    qint32 typeValue = static_cast<qint32>(type);
    readInt(json, "type", typeValue);
    // A number without an enumerator, such as 42, survives the cast and is written back unchanged
    // by toJson.
    type = static_cast<ToolType>(typeValue);
    readDouble(json, "diameter", diameter);
    readDouble(json, "fluteLength", fluteLength);
    readDouble(json, "overallLength", overallLength);
    readDouble(json, "shankDiameter", shankDiameter);
    readInt(json, "flutes", flutes);
    readText(json, "material", material);
    // Assigned without a presence check, unlike the other fields: a missing key clears any profile
    // the tool held before.
    cuttingProfile = json.value(QLatin1String("cuttingProfile")).toArray();
    readDouble(json, "spindleSpeed", spindleSpeed);
    readDouble(json, "feedRate", feedRate);
    readDouble(json, "plungeRate", plungeRate);
}

EndMill::EndMill()
    : Tool(ToolType::EndMill)
{
    name = QStringLiteral("Flat End Mill");
}

EndMill::~EndMill() = default;

BallMill::BallMill()
    : Tool(ToolType::BallMill)
{
    name = QStringLiteral("Ball End Mill");
}

BallMill::~BallMill() = default;

BullNoseMill::BullNoseMill()
    : Tool(ToolType::BullNoseMill)
{
    name = QStringLiteral("Bull Mill");
}

BullNoseMill::~BullNoseMill() = default;

QJsonObject BullNoseMill::toJson() const
{
    // Starting from the base object keeps the shared keys; without its "type" the tool would load
    // again as an end mill.
    QJsonObject json = Tool::toJson();
    json["cornerRadius"] = cornerRadius;
    return json;
}

void BullNoseMill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "cornerRadius", cornerRadius);
}

FaceMill::FaceMill()
    : Tool(ToolType::FaceMill)
{
    name = QStringLiteral("Face Mill");
}

FaceMill::~FaceMill() = default;

QJsonObject FaceMill::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["bodyDiameter"] = bodyDiameter;
    json["maxCuttingDepth"] = maxCuttingDepth;
    json["arborHoleDiameter"] = arborHoleDiameter;
    json["leadAngle"] = leadAngle;
    return json;
}

void FaceMill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "bodyDiameter", bodyDiameter);
    readDouble(json, "maxCuttingDepth", maxCuttingDepth);
    readDouble(json, "arborHoleDiameter", arborHoleDiameter);
    readDouble(json, "leadAngle", leadAngle);
}

Drill::Drill()
    : Tool(ToolType::Drill)
{
    name = QStringLiteral("Drill");
}

Drill::~Drill() = default;

QJsonObject Drill::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["tipAngle"] = tipAngle;
    return json;
}

void Drill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "tipAngle", tipAngle);
}

// Drill's constructor runs first and sets its own type, name and 118 degree tip, so the body
// replaces all three. The JSON methods are inherited, since there are no extra fields.
SpotDrill::SpotDrill()
{
    // Must be set for saving: with Drill's value 4 in the file, the tool would come back as a
    // plain Drill.
    type = ToolType::SpotDrill;
    name = QStringLiteral("Spot Drill");
    tipAngle = 90.0;
}

SpotDrill::~SpotDrill() = default;

EngravingTool::EngravingTool()
    : Tool(ToolType::EngravingTool)
{
    name = QStringLiteral("Engraving Tool");
}

EngravingTool::~EngravingTool() = default;

QJsonObject EngravingTool::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["includedAngle"] = includedAngle;
    json["tipDiameter"] = tipDiameter;
    return json;
}

void EngravingTool::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "includedAngle", includedAngle);
    readDouble(json, "tipDiameter", tipDiameter);
}

Tap::Tap()
    : Tool(ToolType::Tap)
{
    name = QStringLiteral("Tap");
}

Tap::~Tap() = default;

QJsonObject Tap::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["pitch"] = pitch;
    json["threadSize"] = threadSize;
    return json;
}

void Tap::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "pitch", pitch);
    readText(json, "threadSize", threadSize);
}

ThreadMill::ThreadMill()
    : Tool(ToolType::ThreadMill)
{
    name = QStringLiteral("Thread Mill");
}

ThreadMill::~ThreadMill() = default;

QJsonObject ThreadMill::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["pitch"] = pitch;
    json["numberOfTeeth"] = numberOfTeeth;
    json["cuttingLength"] = cuttingLength;
    json["profileAngle"] = profileAngle;
    json["isTapered"] = isTapered;
    json["taperAngle"] = taperAngle;
    json["threadSize"] = threadSize;
    return json;
}

void ThreadMill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "pitch", pitch);
    // A thread mill always has at least one tooth and a usable geometry.
    readInt(json, "numberOfTeeth", numberOfTeeth, 1);
    // The fallbacks from here on repeat the member defaults in the header, so a wrong-kind value
    // gives the same result as a missing key on a new tool. Change both places together.
    readDouble(json, "cuttingLength", cuttingLength, 10.0);
    readDouble(json, "profileAngle", profileAngle, 60.0);
    readBool(json, "isTapered", isTapered);
    // A 1:16 taper on the diameter is 1:32 per side, and atan(1/32) is about 1.7899 degrees.
    readDouble(json, "taperAngle", taperAngle, 1.7899);
    readText(json, "threadSize", threadSize);
}

SlotMill::SlotMill()
    : Tool(ToolType::SlotMill)
{
    name = QStringLiteral("Slot Mill");
}

SlotMill::~SlotMill() = default;

QJsonObject SlotMill::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["cutterWidth"] = cutterWidth;
    json["neckDiameter"] = neckDiameter;
    json["neckLength"] = neckLength;
    return json;
}

void SlotMill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    readDouble(json, "cutterWidth", cutterWidth);
    readDouble(json, "neckDiameter", neckDiameter);
    readDouble(json, "neckLength", neckLength);
}

ChamferMill::ChamferMill()
    : Tool(ToolType::ChamferMill)
{
    name = QStringLiteral("Chamfer Mill");
}

ChamferMill::~ChamferMill() = default;

QJsonObject ChamferMill::toJson() const
{
    QJsonObject json = Tool::toJson();
    json["includedAngle"] = includedAngle;
    json["tipDiameter"] = tipDiameter;
    return json;
}

void ChamferMill::fromJson(const QJsonObject& json)
{
    Tool::fromJson(json);
    // A value that is not a number becomes 90, the member's default, instead of the usual 0.
    readDouble(json, "includedAngle", includedAngle, 90.0);
    readDouble(json, "tipDiameter", tipDiameter);
}

// The switch has no default label, which lets compilers warn when a new enumerator is not handled
// here.
std::shared_ptr<Tool> createTool(ToolType type)
{
    switch (type) {
    case ToolType::EndMill:
        return std::make_shared<EndMill>();
    case ToolType::BallMill:
        return std::make_shared<BallMill>();
    case ToolType::BullNoseMill:
        return std::make_shared<BullNoseMill>();
    case ToolType::FaceMill:
        return std::make_shared<FaceMill>();
    case ToolType::Drill:
        return std::make_shared<Drill>();
    case ToolType::SpotDrill:
        return std::make_shared<SpotDrill>();
    case ToolType::EngravingTool:
        return std::make_shared<EngravingTool>();
    case ToolType::Tap:
        return std::make_shared<Tap>();
    case ToolType::ThreadMill:
        return std::make_shared<ThreadMill>();
    case ToolType::SlotMill:
        return std::make_shared<SlotMill>();
    case ToolType::ChamferMill:
        return std::make_shared<ChamferMill>();
    }
    // Reached for numbers without an enumerator. A plain Tool carries the shared fields only.
    return std::make_shared<Tool>(type);
}

std::shared_ptr<Tool> toolFromJson(const QJsonObject& json)
{
    // Falls back to 0 just as Tool::fromJson does for the same key, so the class chosen here and
    // the type field read later agree. A stored 3, for example, makes a FaceMill, whose own
    // fromJson then also reads "bodyDiameter".
    const auto type = static_cast<ToolType>(json.value(QLatin1String("type")).toInt(0));
    std::shared_ptr<Tool> tool = createTool(type);
    tool->fromJson(json);
    return tool;
}

std::shared_ptr<Tool> copyTool(const Tool& source)
{
    std::shared_ptr<Tool> copy = createTool(source.type);
    // Overwrites the new id made by the constructor, so the copy shares the source's id.
    copy->fromJson(source.toJson());
    return copy;
}

// Compares the saved form of both tools after dropping the ignored keys, so a field newly added to
// toJson counts as a difference until it is listed. Numbers must match exactly, and "type" is in
// neither list, so tools of different types are never equal. N is deduced from the array, so a
// list can grow without a separate count.
template <std::size_t N>
static bool equalBeyond(const Tool& a, const Tool& b, const char* const (&ignored)[N])
{
    QJsonObject left = a.toJson();
    QJsonObject right = b.toJson();
    for (const char* key : ignored) {
        left.remove(QLatin1String(key));
        right.remove(QLatin1String(key));
    }
    return left == right;
}

// Two end mills that differ only in feedRate are equal here but not in sameToolSettings. Flute
// count and cutting profile do take part.
bool sameCuttingGeometry(const Tool& a, const Tool& b)
{
    static const char* const kIgnored[] = {"id", "name", "number", "lengthOffset", "diameterOffset",
                                           "material", "threadSize", "spindleSpeed", "feedRate", "plungeRate"};
    return equalBeyond(a, b, kIgnored);
}

bool sameToolSettings(const Tool& a, const Tool& b)
{
    // Name, material and speeds are compared, so renaming one of two copies is enough to make them
    // differ.
    static const char* const kIgnored[] = {"id", "number", "lengthOffset", "diameterOffset"};
    return equalBeyond(a, b, kIgnored);
}

} // namespace cam
