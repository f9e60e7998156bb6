/*
 * Checks the built-in tool catalogue, first as raw JSON and then as loaded tools. The raw tests
 * look at the number and order of entries, the keys they carry and the exact values of sample
 * rows; the last test sends the same bytes through the parser to see that no entry is lost and
 * that missing keys get class defaults. The helpers read the resource anew on each call, so no
 * test depends on another.
 */
#include "cam/model/toollibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace cam;

namespace {

// The leading colon names a Qt resource built into the program, not a file on disk. If it cannot
// be opened the result is empty, and the checks for 151 entries fail.
QByteArray catalogueData()
{
    QFile file(":/resources/tools_default.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonArray catalogueArray()
{
    return QJsonDocument::fromJson(catalogueData()).array();
}

// Returns the first match, or an empty object if there is none. The lookup is unambiguous because
// another test requires the names to be unique.
QJsonObject byName(const QJsonArray& array, const QString& name)
{
    for (const QJsonValue& value : array) {
        if (value.toObject().value("name").toString() == name)
            return value.toObject();
    }
    return QJsonObject();
}

} // namespace

TEST(ToolCatalogueTest, HoldsTheElevenFamiliesInOrder)
{
    const QJsonArray array = catalogueArray();
    // The eleven family counts below add up to this: 13 + 9 + 11 + 19 + 7 + 25 + 13 + 18 + 18 + 8
    // + 10 = 151.
    ASSERT_EQ(array.size(), 151);

    // Families as runs of one type: end, slot, ball, bull nose, face, drill,
    // spot drill, engraving, chamfer, thread mill, tap.
    const QList<QPair<int, int>> families = {{0, 13}, {9, 9}, {1, 11}, {2, 19}, {3, 7},
        {4, 25}, {5, 13}, {6, 18}, {10, 18}, {8, 8}, {7, 10}};
    QList<QPair<int, int>> runs;
    for (const QJsonValue& value : array) {
        // End mills have type 0, so a missing key must read as -1 and not be taken for one.
        const int type = value.toObject().value("type").toInt(-1);
        // Only the latest run is compared, so a type that turns up again later opens a second run
        // and breaks the match. This checks grouping as well as counts.
        if (runs.isEmpty() || runs.last().first != type)
            runs.append({type, 0});
        // A run opened just above starts at 0 and gets its first entry counted here.
        ++runs.last().second;
    }
    EXPECT_EQ(runs, families);

    const QRegularExpression uuid4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QStringList common = {"id", "name", "type", "diameter", "shankDiameter", "material",
        "fluteLength", "overallLength", "flutes", "spindleSpeed", "feedRate", "plungeRate",
        "number", "lengthOffset", "diameterOffset"};
    // Sets drop duplicates, so a size of 151 at the end proves that no id or name occurs twice.
    QSet<QString> ids;
    QSet<QString> names;
    for (const QJsonValue& value : array) {
        const QJsonObject tool = value.toObject();
        const QString name = tool.value("name").toString();
        SCOPED_TRACE(name.toStdString());
        for (const QString& key : common)
            EXPECT_TRUE(tool.contains(key)) << key.toStdString();
        // These optional keys are left out on purpose of the check on common ones: the parser has
        // to supply their defaults, as the last test verifies.
        EXPECT_FALSE(tool.contains("cuttingProfile"));
        EXPECT_FALSE(tool.contains("isTapered"));
        EXPECT_FALSE(tool.contains("taperAngle"));
        // The fallback of -1 tells a written 0 from a missing key. The zeros matter for the
        // offsets, because an absent offset would load as 1.
        EXPECT_EQ(tool.value("number").toInt(-1), 0);
        EXPECT_EQ(tool.value("lengthOffset").toInt(-1), 0);
        EXPECT_EQ(tool.value("diameterOffset").toInt(-1), 0);
        const bool face = tool.value("type").toInt() == 3;
        EXPECT_EQ(tool.value("material").toString(),
                  QString(face ? "Indexable Carbide" : "Solid Carbide"));
        EXPECT_TRUE(uuid4.match(tool.value("id").toString()).hasMatch());
        ids.insert(tool.value("id").toString());
        names.insert(name);
    }
    EXPECT_EQ(ids.size(), 151);
    EXPECT_EQ(names.size(), 151);
}

TEST(ToolCatalogueTest, SpotRowsMatchTheTables)
{
    struct Row {
        const char* name;
        int type;
        double diameter, shank, fluteLength, overallLength;
        int flutes;
        double spindle, feed, plunge;
        // Keys that belong to this type alone; empty for plain end and ball mills.
        QJsonObject extra;
    };
    const Row rows[] = {
        {"End Mill D1 2F", 0, 1, 3, 3, 38, 2, 10000, 120, 60, {}},
        {"End Mill D14 4F", 0, 14, 14, 26, 83, 4, 2750, 880, 440, {}},
        {"Slot Mill D16 2F", 9, 16, 16, 32, 92, 2, 2000, 160, 80,
         {{"cutterWidth", 0}, {"neckDiameter", 0}, {"neckLength", 0}}},
        {"Ball Mill D1 R0.5 2F", 1, 1, 3, 3, 38, 2, 10000, 100, 50, {}},
        {"Ball Mill D20 R10 4F", 1, 20, 20, 38, 104, 4, 1900, 455, 230, {}},
        {"Bull Mill D6 R0.5 4F", 2, 6, 6, 13, 50, 4, 6350, 915, 460, {{"cornerRadius", 0.5}}},
        {"Bull Mill D25 R5 4F", 2, 25, 25, 45, 121, 4, 1550, 495, 250, {{"cornerRadius", 5}}},
        {"Face Mill D80 8T", 3, 80, 27, 0, 50, 8, 800, 770, 385,
         {{"bodyDiameter", 80}, {"maxCuttingDepth", 6}, {"arborHoleDiameter", 27}, {"leadAngle", 45}}},
        {"Drill D10.2", 4, 10.2, 10.2, 51, 86, 2, 2200, 290, 290, {{"tipAngle", 140}}},
        {"Drill D1", 4, 1, 3, 8, 30, 2, 10000, 220, 220, {{"tipAngle", 140}}},
        {"Spot Drill D3 90deg", 5, 3, 3, 5, 45, 2, 6350, 345, 205, {{"tipAngle", 90}}},
        {"Spot Drill D12 120deg", 5, 12, 12, 19, 60, 2, 1600, 200, 120, {{"tipAngle", 120}}},
        {"Engraving Tool D3 15deg T0.1", 6, 3, 3, 12, 50, 2, 10000, 500, 150,
         {{"includedAngle", 15}, {"tipDiameter", 0.1}}},
        {"Engraving Tool D6 45deg T0.5", 6, 6, 6, 12, 50, 2, 10000, 800, 240,
         {{"includedAngle", 45}, {"tipDiameter", 0.5}}},
        {"Chamfer Mill D6 60deg 3F", 10, 6, 6, 5, 59, 3, 5300, 380, 190,
         {{"includedAngle", 60}, {"tipDiameter", 0.5}}},
        {"Chamfer Mill D16 120deg 4F", 10, 16, 16, 13, 74, 4, 2000, 400, 200,
         {{"includedAngle", 120}, {"tipDiameter", 1}}},
        {"Thread Mill M12x1.75", 8, 8, 8, 24, 52, 3, 3200, 540, 270,
         {{"pitch", 1.75}, {"numberOfTeeth", 3}, {"profileAngle", 60}, {"cuttingLength", 24},
          {"threadSize", "12.0"}}},
        {"Tap M3x0.5", 7, 3, 2.5, 6, 56, 3, 1050, 525, 525, {{"pitch", 0.5}, {"threadSize", "3.0"}}},
        {"Tap M12x1.75", 7, 12, 9, 24, 110, 3, 250, 438, 438, {{"pitch", 1.75}, {"threadSize", "12.0"}}},
    };

    const QJsonArray array = catalogueArray();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonObject tool = byName(array, row.name);
        // An empty object means that the name was not found; stopping here avoids a string of
        // misleading failures on its values.
        ASSERT_FALSE(tool.isEmpty());
        EXPECT_EQ(tool.value("type").toInt(-1), row.type);
        // Exact comparison works even for 10.2, since the file and the literal round to the same
        // double.
        EXPECT_EQ(tool.value("diameter").toDouble(), row.diameter);
        EXPECT_EQ(tool.value("shankDiameter").toDouble(), row.shank);
        EXPECT_EQ(tool.value("fluteLength").toDouble(), row.fluteLength);
        EXPECT_EQ(tool.value("overallLength").toDouble(), row.overallLength);
        EXPECT_EQ(tool.value("flutes").toInt(-1), row.flutes);
        EXPECT_EQ(tool.value("spindleSpeed").toDouble(), row.spindle);
        EXPECT_EQ(tool.value("feedRate").toDouble(), row.feed);
        EXPECT_EQ(tool.value("plungeRate").toDouble(), row.plunge);
        // Compares JSON values including their kind, so the thread size has to be the text 12.0
        // and the number 12 would fail.
        for (auto it = row.extra.begin(); it != row.extra.end(); ++it)
            EXPECT_EQ(tool.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST(ToolCatalogueTest, LoadsThroughTheParserWithClassDefaultsForMissingKeys)
{
    const auto tools = parseToolsFromJsonData(catalogueData());
    // The parser must accept each entry; one skipped tool would change the count.
    ASSERT_EQ(tools.size(), 151);
    int drills = 0;
    int threadMills = 0;
    for (const auto& tool : tools) {
        EXPECT_EQ(tool->number, 0);
        // The zeros written in the catalogue survive loading and are not raised to 1.
        EXPECT_EQ(tool->lengthOffset, 0);
        EXPECT_EQ(tool->diameterOffset, 0);
        if (std::dynamic_pointer_cast<Drill>(tool))
            ++drills; // spot drills included
        if (const auto thread = std::dynamic_pointer_cast<ThreadMill>(tool)) {
            ++threadMills;
            // The catalogue has no taper keys, so both values come from the ThreadMill class.
            EXPECT_FALSE(thread->isTapered);
            EXPECT_EQ(thread->taperAngle, 1.7899);
        }
    }
    // 25 drills and 13 spot drills, as the spot drill class derives from Drill and passes the cast
    // too.
    EXPECT_EQ(drills, 25 + 13);
    EXPECT_EQ(threadMills, 8);
}
