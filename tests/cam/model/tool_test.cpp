/*
 * Pins down how tools are created, read from JSON, written back, copied and compared. createTool
 * gives an object of the class that fits the type, with its defaults; toolFromJson lays the given
 * keys over such defaults; toJson writes the result, which lets the copy tests compare whole tools
 * by their JSON form. Two small helpers turn literal text into a typed tool, and the tests share
 * no state.
 */
#include "cam/model/tool.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace cam;

namespace {

// Text that is not valid JSON, or whose top level is no object, gives an empty object instead of
// an error.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Checks the class as well as reading: a tool of another class comes back as null, while a derived
// one passes, so asking for Drill also accepts a spot drill.
template <typename T>
std::shared_ptr<T> readAs(const char* text)
{
    return std::dynamic_pointer_cast<T>(toolFromJson(parse(text)));
}

} // namespace

TEST(ToolTest, FactoryCreatesTheClassOfEachTypeWithItsDefaults)
{
    struct Case {
        int type;
        const char* name;
        const char* typeText;
    };
    // The last two rows, 11 and -1, match no named type. The factory still returns a usable tool
    // that keeps the odd number, with a generic name and an empty type text.
    const Case cases[] = {
        {0, "Flat End Mill", "End Mill"},   {1, "Ball End Mill", "Ball Mill"},
        {2, "Bull Mill", "Bull Mill"},      {3, "Face Mill", "Face Mill"},
        {4, "Drill", "Drill"},              {5, "Spot Drill", "Spot Drill"},
        {6, "Engraving Tool", "Engraving Tool"}, {7, "Tap", "Tap"},
        {8, "Thread Mill", "Thread Mill"},  {9, "Slot Mill", "Slot Mill"},
        {10, "Chamfer Mill", "Chamfer Mill"}, {11, "New Tool", ""},
        {-1, "New Tool", ""},
    };
    // Version 4 UUID in lower case and without braces: the third group starts with 4, the fourth
    // with 8, 9, a or b.
    const QRegularExpression uuid4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto tool = createTool(static_cast<ToolType>(c.type));
        ASSERT_TRUE(tool);
        EXPECT_EQ(static_cast<int>(tool->type), c.type);
        EXPECT_EQ(tool->name, QString(c.name));
        EXPECT_EQ(toolTypeText(tool->type), QString(c.typeText));
        EXPECT_TRUE(uuid4.match(tool->id).hasMatch()) << tool->id.toStdString();
        EXPECT_EQ(tool->number, 1);
        EXPECT_EQ(tool->lengthOffset, 1);
        EXPECT_EQ(tool->diameterOffset, 1);
        EXPECT_EQ(tool->diameter, 10.0);
        EXPECT_EQ(tool->fluteLength, 25.0);
        EXPECT_EQ(tool->overallLength, 50.0);
        EXPECT_EQ(tool->shankDiameter, 10.0);
        EXPECT_EQ(tool->flutes, 2);
        EXPECT_EQ(tool->material, QString("Solid Carbide"));
        EXPECT_EQ(tool->spindleSpeed, 1000.0);
        EXPECT_EQ(tool->feedRate, 500.0);
        EXPECT_EQ(tool->plungeRate, 200.0);
    }

    EXPECT_NE(createTool(ToolType::EndMill)->id, createTool(ToolType::EndMill)->id);

    // A spot drill is a drill to everyone who asks by class.
    auto spot = std::dynamic_pointer_cast<Drill>(createTool(ToolType::SpotDrill));
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->tipAngle, 90.0);
    EXPECT_EQ(std::dynamic_pointer_cast<Drill>(createTool(ToolType::Drill))->tipAngle, 118.0);

    auto thread = std::dynamic_pointer_cast<ThreadMill>(createTool(ToolType::ThreadMill));
    EXPECT_EQ(thread->taperAngle, 1.7899);
    EXPECT_EQ(thread->numberOfTeeth, 1);
    EXPECT_TRUE(thread->threadSize.isEmpty());
    EXPECT_EQ(std::dynamic_pointer_cast<Tap>(createTool(ToolType::Tap))->threadSize, QString("M10"));

    // Starts at a different value than the one expected, so the check shows that the call wrote to
    // it.
    ToolType parsed = ToolType::EndMill;
    EXPECT_TRUE(toolTypeFromText("Chamfer Mill", &parsed));
    EXPECT_EQ(parsed, ToolType::ChamferMill);
    // The match is case-sensitive.
    EXPECT_FALSE(toolTypeFromText("chamfer mill", &parsed));
}

TEST(ToolTest, BullNoseObjectFillsOnlyItsKeysAndDerivesOffsets)
{
    const auto bull = readAs<BullNoseMill>(R"({"type":2,"diameter":8,"cornerRadius":1})");
    ASSERT_TRUE(bull);
    EXPECT_EQ(bull->name, QString("Bull Mill"));
    EXPECT_EQ(bull->number, 1);
    EXPECT_EQ(bull->lengthOffset, 1);
    EXPECT_EQ(bull->diameterOffset, 1);
    EXPECT_EQ(bull->diameter, 8.0);
    EXPECT_EQ(bull->fluteLength, 25.0);
    // The shank keeps its default of 10 although the diameter was read as 8; one is not derived
    // from the other.
    EXPECT_EQ(bull->shankDiameter, 10.0);
    EXPECT_EQ(bull->cornerRadius, 1.0);
    // 32 hex digits and 4 dashes, with no braces around them.
    EXPECT_EQ(bull->id.size(), 36);

    // The same object read twice: no "id" key, so two different ids.
    const QJsonObject noId = parse(R"({"type":0})");
    EXPECT_NE(toolFromJson(noId)->id, toolFromJson(noId)->id);
}

TEST(ToolTest, OffsetRegistersFollowTheNumberOnlyWhenAbsent)
{
    struct Case {
        const char* json;
        int number;
        int lengthOffset;
        int diameterOffset;
    };
    // An absent offset takes the number if that is positive and otherwise 1: number 7 gives 7 and
    // 7, number -3 gives 1 and 1. An offset that is present stands as written, even 0. In the last
    // three rows the number is a fraction, a text, or too large for a 32-bit int, so it reads as 0
    // and the offsets become 1.
    const Case cases[] = {
        {R"({"type":0,"number":7})", 7, 7, 7},
        {R"({"type":0,"number":0})", 0, 1, 1},
        {R"({"type":0,"number":-3})", -3, 1, 1},
        {R"({"type":0,"number":7,"lengthOffset":0,"diameterOffset":0})", 7, 0, 0},
        {R"({"type":0,"number":4,"lengthOffset":9})", 4, 9, 4},
        {R"({"type":0,"number":2.5})", 0, 1, 1},
        {R"({"type":0,"number":"5"})", 0, 1, 1},
        {R"({"type":0,"number":3000000000})", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto tool = toolFromJson(parse(c.json));
        EXPECT_EQ(tool->number, c.number);
        EXPECT_EQ(tool->lengthOffset, c.lengthOffset);
        EXPECT_EQ(tool->diameterOffset, c.diameterOffset);
    }
}

TEST(ToolTest, MalformedValuesFallBackPerKey)
{
    // A key that is present with the wrong kind of value does not keep the default: the diameter
    // becomes 0, not 10, and the name empty. Only an absent key leaves the default alone.
    const auto end = toolFromJson(parse(R"({"type":0,"diameter":"12","name":5,"flutes":true,"feedRate":null})"));
    EXPECT_EQ(end->diameter, 0.0);
    EXPECT_TRUE(end->name.isEmpty());
    EXPECT_EQ(end->flutes, 0);
    EXPECT_EQ(end->feedRate, 0.0);
    EXPECT_EQ(end->spindleSpeed, 1000.0); // absent: unchanged

    const auto thread = readAs<ThreadMill>(
        R"({"type":8,"numberOfTeeth":"4","profileAngle":null,"cuttingLength":"x","isTapered":1,"pitch":"1"})");
    ASSERT_TRUE(thread);
    // Some thread mill keys behave differently: teeth, profile angle, cutting length and taper
    // angle go back to their class defaults on a bad value, while the pitch drops to 0.
    EXPECT_EQ(thread->numberOfTeeth, 1);
    EXPECT_EQ(thread->profileAngle, 60.0);
    EXPECT_EQ(thread->cuttingLength, 10.0);
    EXPECT_EQ(thread->taperAngle, 1.7899);
    // The 1 in the object is a number, not a JSON boolean, and so does not count as true.
    EXPECT_FALSE(thread->isTapered);
    EXPECT_EQ(thread->pitch, 0.0);
    // Zero is a proper number, so it is kept and not replaced by the default of 1.
    EXPECT_EQ(readAs<ThreadMill>(R"({"type":8,"numberOfTeeth":0})")->numberOfTeeth, 0);
    EXPECT_EQ(readAs<ThreadMill>(R"({"type":8,"taperAngle":[]})")->taperAngle, 1.7899);

    // The same key falls back to 90 in a chamfer mill but to 0 in an engraving tool, so the two
    // readers cannot be merged without changing results.
    EXPECT_EQ(readAs<ChamferMill>(R"({"type":10,"includedAngle":"45"})")->includedAngle, 90.0);
    EXPECT_EQ(readAs<EngravingTool>(R"({"type":6,"includedAngle":"45"})")->includedAngle, 0.0);
    // The number 10 is not turned into text, and the default M10 is lost too.
    EXPECT_EQ(readAs<Tap>(R"({"type":7,"threadSize":10})")->threadSize, QString());

    // A "type" that is not a whole number makes an end mill.
    EXPECT_TRUE(readAs<EndMill>(R"({"type":"2"})"));
    EXPECT_TRUE(readAs<EndMill>(R"({"type":2.5})"));
}

TEST(ToolTest, CuttingProfileIsAlwaysReadAndWrittenOnlyWhenPresent)
{
    const auto plain = createTool(ToolType::EndMill);
    // An empty profile is left out of the JSON altogether, not written as an empty array.
    EXPECT_FALSE(plain->toJson().contains("cuttingProfile"));

    const auto profiled = toolFromJson(parse(
        R"({"type":1,"cuttingProfile":[{"z":0,"radius":0},{"z":2,"radius":3}]})"));
    ASSERT_EQ(profiled->cuttingProfile.size(), 2);
    // The points come back as the same array, with no sorting or conversion.
    EXPECT_EQ(profiled->toJson().value("cuttingProfile").toArray(), profiled->cuttingProfile);

    // Present in the tool, but the object holds something else or nothing.
    profiled->fromJson(parse(R"({"cuttingProfile":{"z":1}})"));
    EXPECT_TRUE(profiled->cuttingProfile.isEmpty());
    profiled->cuttingProfile = QJsonArray{1};
    profiled->fromJson(parse(R"({"cuttingProfile":3})"));
    EXPECT_TRUE(profiled->cuttingProfile.isEmpty());
    profiled->cuttingProfile = QJsonArray{1};
    // Unlike the other keys, a missing profile key clears what the tool held, so reading a partial
    // object into an existing tool loses its profile.
    profiled->fromJson(QJsonObject());
    EXPECT_TRUE(profiled->cuttingProfile.isEmpty());
}

TEST(ToolTest, EachClassWritesExactlyItsOwnKeys)
{
    // Keys common to the classes. The profile key is absent because a new tool has an empty
    // profile.
    const QStringList base = {"id", "name", "number", "lengthOffset", "diameterOffset", "type",
        "diameter", "fluteLength", "overallLength", "flutes", "shankDiameter", "material",
        "spindleSpeed", "feedRate", "plungeRate"};
    struct Case {
        int type;
        QStringList extra;
    };
    const Case cases[] = {
        {0, {}}, {1, {}}, {2, {"cornerRadius"}},
        {3, {"bodyDiameter", "maxCuttingDepth", "arborHoleDiameter", "leadAngle"}},
        {4, {"tipAngle"}}, {5, {"tipAngle"}}, {6, {"includedAngle", "tipDiameter"}},
        {7, {"pitch", "threadSize"}},
        {8, {"pitch", "numberOfTeeth", "cuttingLength", "profileAngle", "isTapered", "taperAngle",
             "threadSize"}},
        {9, {"cutterWidth", "neckDiameter", "neckLength"}},
        {10, {"includedAngle", "tipDiameter"}}, {11, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QStringList expected = base + c.extra;
        // QJsonObject returns its keys sorted, so the expected list has to be in the same order
        // for the comparison to hold.
        expected.sort();
        const QJsonObject json = createTool(static_cast<ToolType>(c.type))->toJson();
        EXPECT_EQ(json.keys(), expected);
    }

    const QJsonObject thread = createTool(ToolType::ThreadMill)->toJson();
    // JSON has a single number type, so a whole count also reports itself as double.
    EXPECT_TRUE(thread.value("numberOfTeeth").isDouble());
    EXPECT_TRUE(thread.value("isTapered").isBool());
    EXPECT_TRUE(thread.value("threadSize").isString());

    // Keys of another type are neither kept nor written back.
    const auto other = toolFromJson(parse(R"({"type":11,"tipAngle":100})"));
    EXPECT_EQ(static_cast<int>(other->type), 11);
    EXPECT_FALSE(other->toJson().contains("tipAngle"));
}

TEST(ToolTest, CopyThroughJsonKeepsEveryFieldAndIsSeparate)
{
    // The values differ from the defaults, so a field dropped on the way through JSON would come
    // back as its default and show up below.
    auto thread = std::make_shared<ThreadMill>();
    thread->name = "TM custom";
    thread->number = 4;
    thread->lengthOffset = 14;
    thread->diameterOffset = 24;
    thread->diameter = 6.5;
    thread->material = "HSS";
    thread->cuttingProfile = QJsonArray{QJsonObject{{"z", 0}, {"radius", 1}}};
    thread->pitch = 1.25;
    thread->numberOfTeeth = 3;
    thread->cuttingLength = 12;
    thread->profileAngle = 55;
    thread->isTapered = true;
    thread->taperAngle = 2.5;

    const auto copy = std::dynamic_pointer_cast<ThreadMill>(copyTool(*thread));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), thread.get());
    EXPECT_EQ(copy->toJson(), thread->toJson());
    // A copy keeps the id, whereas createTool hands out a new one each time; both objects then
    // stand for the same library entry.
    EXPECT_EQ(copy->id, thread->id);
    EXPECT_TRUE(copy->isTapered);
    EXPECT_EQ(copy->taperAngle, 2.5);
    EXPECT_TRUE(copy->threadSize.isEmpty());

    copy->pitch = 2.0;
    EXPECT_EQ(thread->pitch, 1.25);

    // Every class survives the trip, a spot drill staying a spot drill.
    for (int type = 0; type <= 11; ++type) {
        SCOPED_TRACE(type);
        const auto source = createTool(static_cast<ToolType>(type));
        // Differs from the default of 10 and is exact in binary, so equality needs no tolerance.
        source->diameter = 3.25;
        const auto back = copyTool(*source);
        // Compares the dynamic classes, which a matching type number alone would not prove.
        EXPECT_EQ(typeid(*back), typeid(*source));
        EXPECT_EQ(back->toJson(), source->toJson());
    }
    const auto spotJson = parse(R"({"type":5})");
    // Without a tipAngle key the angle comes from the class, 90 or 118, so reading must pick the
    // right class before filling in keys.
    EXPECT_EQ(readAs<SpotDrill>(R"({"type":5})")->tipAngle, 90.0);
    EXPECT_EQ(readAs<Drill>(R"({"type":4})")->tipAngle, 118.0);
    EXPECT_EQ(copyTool(*toolFromJson(spotJson))->type, ToolType::SpotDrill);
}

TEST(ToolTest, SameSettingsIgnoresOnlyIdentityAndNumbering)
{
    ThreadMill original;
    // A fixed id, which the first case replaces with another to show that the id plays no part.
    original.id = "library";
    const struct {
        const char* change;
        // Alters a fresh copy that starts out equal to the original, so the outcome depends on
        // this change alone.
        std::function<void(ThreadMill&)> apply;
        bool same;
    } cases[] = {
        {"numbering",
         [](ThreadMill& t) {
             t.id = "part";
             t.number = 7;
             t.lengthOffset = 8;
             t.diameterOffset = 9;
         },
         true},
        {"name", [](ThreadMill& t) { t.name = "renamed"; }, false},
        {"feed", [](ThreadMill& t) { t.feedRate += 1; }, false},
        {"material", [](ThreadMill& t) { t.material = "HSS"; }, false},
        {"thread size", [](ThreadMill& t) { t.threadSize = "M8"; }, false},
        {"pitch", [](ThreadMill& t) { t.pitch += 0.25; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The static cast relies on copyTool keeping the class, and the original is a ThreadMill.
        const auto copy = std::static_pointer_cast<ThreadMill>(copyTool(original));
        c.apply(*copy);
        EXPECT_EQ(sameToolSettings(*copy, original), c.same);
    }
    // Both are untouched defaults, yet tools of different types never count as the same.
    EXPECT_FALSE(sameToolSettings(EndMill(), BallMill()));
}
