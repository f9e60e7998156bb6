/*
 * Checks the reader and writer for the large values of a project file. splitProjectFile takes the
 * JSON text apart into a small document, which a general JSON reader can still parse, and the
 * moves and BRep texts, stored under the index of their operation or solid. readToolpathArray
 * reads one array of moves and returns how many characters it used, with 0 for a refusal;
 * appendToolpathElements writes the moves back without the surrounding brackets. The tests compare
 * both directions with Qt's own JSON classes and expect a refusal to leave nothing half filled.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <random>

#include "document/projectfiletext.h"
#include "document/toolpathtext.h"

namespace {

// A project file as the toolkit writes it, with the moves one per line.
const char kFile[] = R"({
    "activeLevel": 1,
    "cam": [
        {
            "name": "Contour \"1\" [a]",
            "toolpath": [
                {"compEnd":false,"compStart":true,"isArc":false,"isHelix":false,"isPlunge":false,"r":false,"x":40,"y":-0.5,"z":-1e-05},
                {"compEnd":false,"compStart":false,"cx":1.5,"cy":2,"cz":-3,"isArc":true,"isCW":true,"isHelix":false,"isPlunge":false,"r":false,"x":1E2,"y":0,"z":0}
            ],
            "zReferences": [{"mode": 0, "offset": 0}, {"b": [2, {"toolpath": 3}]}]
        },
        {
            "toolpath": [
            ]
        }
    ],
    "solids": [
        {
            "brepData": "DBRep\n\"x\"\t\\end/",
            "level": 1
        }
    ]
}
)";

// Runs splitProjectFile on a private buffer. Copies of a QByteArray share their data until one is
// detached, so without the detach an in-place change to the bytes could reach the caller's text.
bool split(const QByteArray& text, QByteArray& document, core::ProjectFileValues& values)
{
    QByteArray bytes = text;
    bytes.detach();
    return core::splitProjectFile(bytes, document, values);
}

} // namespace

TEST(ProjectFileText, SplitsTheLargeValuesFromTheDocument)
{
    QByteArray bytes(kFile);
    QByteArray document;
    core::ProjectFileValues values;
    ASSERT_TRUE(core::splitProjectFile(bytes, document, values));

    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(document, &error).object();
    // The cut must leave valid JSON behind, so the remaining document goes through Qt's strict
    // parser before its members are looked at.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << document.toStdString();
    const QJsonArray cam = root.value("cam").toArray();
    ASSERT_EQ(cam.size(), 2);
    EXPECT_EQ(cam.at(0).toObject().value("name").toString(), "Contour \"1\" [a]");
    // The key stays in the document with an empty array, so the operation keeps its shape while
    // its two moves are found in values instead.
    EXPECT_EQ(cam.at(0).toObject().value("toolpath").toArray().size(), 0);
    // The zReferences hold a nested array and a member that is also called toolpath but has the
    // value 3. Both have to stay in the document, because the moves are the toolpath directly
    // inside an operation.
    EXPECT_EQ(cam.at(0).toObject().value("zReferences").toArray().size(), 2);
    EXPECT_EQ(root.value("solids").toArray().at(0).toObject().value("brepData").toString(), "");
    EXPECT_EQ(root.value("solids").toArray().at(0).toObject().value("level").toInt(), 1);

    // The count is asserted before the subscript is used, since the subscript of a map creates a
    // missing entry and would hide that nothing was stored for operation 0.
    ASSERT_EQ(values.toolpaths.count(0), 1u);
    const cam::Toolpath& moves = values.toolpaths[0];
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(moves[0].compStart);
    EXPECT_EQ(moves[0].position.x, 40.0);
    EXPECT_EQ(moves[0].position.y, -0.5);
    EXPECT_EQ(moves[0].position.z, -1e-05);
    EXPECT_TRUE(moves[1].isArc && moves[1].isCW);
    // The file spells this value 1E2, so an exponent with a capital E and no sign has to be
    // understood.
    EXPECT_EQ(moves[1].position.x, 100.0);
    EXPECT_EQ(moves[1].center.x, 1.5);
    EXPECT_EQ(moves[1].center.z, -3.0);
    // An array holding nothing but white space still gets an entry. The caller can therefore tell
    // an operation with an empty toolpath from one that had none to take out.
    EXPECT_EQ(values.toolpaths.count(1), 1u);
    EXPECT_TRUE(values.toolpaths[1].empty());

    ASSERT_EQ(values.brepTexts.count(0), 1u);
    // The stored text is the decoded one: in kFile the line break, quotes, tab and backslash are
    // JSON escapes of two characters, and here each is a single byte.
    EXPECT_EQ(values.brepTexts[0], QByteArray("DBRep\n\"x\"\t\\end/"));
}

TEST(ProjectFileText, MovesReadLikeTheGeneralReader)
{
    // Missing and mistyped values take the project reader's defaults, and a
    // centre counts only on an arc.
    const char* text = R"([{"x": true, "y": null, "z": 2, "r": 1, "isArc": false, "isCW": true, "cx": 5},
                          {}, {"isArc": true, "cx": 7, "isCW": null}])";
    cam::Toolpath moves;
    ASSERT_GT(core::readToolpathArray(text, std::strlen(text), moves), 0u);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].position.x, 0.0);
    EXPECT_EQ(moves[0].position.z, 2.0);
    // The rapid flag is read from the key r. Its value here is the number 1, which is no boolean,
    // so the default false applies.
    EXPECT_FALSE(moves[0].rapid);
    // The text says isCW true and cx 5, but isArc is false. Both are dropped, which leaves the
    // direction false and the centre at 0.
    EXPECT_FALSE(moves[0].isCW);
    EXPECT_EQ(moves[0].center.x, 0.0);
    EXPECT_FALSE(moves[1].isArc);
    EXPECT_TRUE(moves[2].isArc);
    EXPECT_FALSE(moves[2].isCW);
    EXPECT_EQ(moves[2].center.x, 7.0);
}

TEST(ProjectFileText, UnusualFilesAreLeftToTheGeneralReader)
{
    const QByteArray base(kFile);
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"unknown move key", "\"isHelix\":false,\"isPlunge\":false,\"r\":false,\"x\":40", "\"isHelix\":false,\"isPlunge\":false,\"r\":false,\"w\":1,\"x\":40"},
        {"repeated move key", "\"x\":40,", "\"x\":40,\"x\":41,"},
        {"string value", "\"x\":40,", "\"x\":\"40\","},
        {"number outside JSON", "\"x\":40,", "\"x\":40.,"},
        {"leading zero", "\"x\":40,", "\"x\":040,"},
        {"non-object element", "\"toolpath\": [\n                {", "\"toolpath\": [\n                7, {"},
        {"escaped key", "\"cam\"", "\"c\\u0061m\""},
        {"repeated cam", "\"activeLevel\": 1,", "\"activeLevel\": 1, \"cam\": [],"},
        {"escape in BRep", "DBRep\\n", "DBRep\\u0041"},
        {"broken array", "\"z\":0}\n            ]", "\"z\":0}\n            "},
        {"not an object", "{\n    \"activeLevel\"", "[\n    \"activeLevel\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = base;
        // Guards the table itself: if kFile changes and a passage is no longer found, the
        // replacement would do nothing and the row would test the intact file.
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        // The output starts with content so that the check for an empty document proves the
        // refusal clears it, rather than merely not writing to it.
        QByteArray document("left over");
        core::ProjectFileValues values;
        EXPECT_FALSE(split(text, document, values));
        EXPECT_TRUE(document.isEmpty());
        EXPECT_TRUE(values.toolpaths.empty());
        EXPECT_TRUE(values.brepTexts.empty());
    }
}

TEST(ProjectFileText, MovesRoundTripExactly)
{
    // A fixed seed repeats the same moves on each run of a build, so a failing index can be looked
    // at again.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    cam::Toolpath moves;
    for (int i = 0; i < 2000; ++i) {
        cam::ToolpathMove m;
        // The three coordinates differ in kind: x is an ordinary fraction, y a whole number, and z
        // is either tiny, at most about 1e-297, or as large as 1e12. Together they make the writer
        // use short and long digits as well as exponents of both signs.
        m.position = geom::Point(u(rng), std::round(u(rng)), i % 5 == 0 ? 1e-300 * u(rng) : u(rng) * 1e9);
        m.rapid = rng() % 2;
        m.isArc = rng() % 3 == 0;
        // The direction is set on arcs alone because the reader ignores it elsewhere. A clockwise
        // move that is no arc would come back changed and fail the comparison.
        m.isCW = m.isArc && rng() % 2;
        if (m.isArc)
            m.center = geom::Point(u(rng), u(rng), -0.0);
        m.compStart = rng() % 7 == 0;
        m.compEnd = rng() % 7 == 1;
        m.isPlunge = rng() % 5 == 0;
        m.isHelix = rng() % 5 == 1;
        moves.push_back(m);
    }
    // The caller supplies the brackets, as appendToolpathElements writes just the elements and
    // their separators.
    std::string text = "[\n";
    core::appendToolpathElements(text, moves, 4);
    text += "]";

    // The toolkit's reader takes the same values.
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString("{\"t\":" + text + "}"))
                                 .object()
                                 .value("t")
                                 .toArray();
    ASSERT_EQ(array.size(), 2000);
    cam::Toolpath back;
    // The returned length equals the whole text, which shows that reading stopped exactly behind
    // the closing bracket and not earlier.
    ASSERT_EQ(core::readToolpathArray(text.data(), text.size(), back), text.size());
    ASSERT_EQ(back.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const cam::ToolpathMove& a = moves[i];
        const cam::ToolpathMove& b = back[i];
        const QJsonObject o = array.at(static_cast<qsizetype>(i)).toObject();
        // Compared with == and no tolerance: the digits written must be enough to give back the
        // same double.
        EXPECT_TRUE(a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z) << i;
        EXPECT_EQ(o.value("x").toDouble(), a.position.x);
        EXPECT_EQ(o.value("z").toDouble(), a.position.z);
        EXPECT_TRUE(a.rapid == b.rapid && a.isArc == b.isArc && a.isCW == b.isCW && a.compStart == b.compStart &&
                    a.compEnd == b.compEnd && a.isPlunge == b.isPlunge && a.isHelix == b.isHelix)
            << i;
        EXPECT_EQ(b.center.x, a.isArc ? a.center.x : 0.0);
        // The writer leaves the centre keys out for a straight move, which is why the expected
        // centre above is 0 there.
        EXPECT_EQ(o.contains("cx"), a.isArc);
    }

    // Written again, the same text.
    std::string again = "[\n";
    core::appendToolpathElements(again, back, 4);
    again += "]";
    // Equal text also covers what the loop does not compare, such as the y and z of the arc
    // centres.
    EXPECT_EQ(again, text);

    // What JSON cannot hold is written as null and reads as 0, as before.
    cam::ToolpathMove odd;
    odd.position = geom::Point(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1);
    std::string nulls = "[";
    core::appendToolpathElements(nulls, {odd}, 0);
    nulls += "]";
    cam::Toolpath read;
    ASSERT_GT(core::readToolpathArray(nulls.data(), nulls.size(), read), 0u);
    EXPECT_EQ(read[0].position.x, 0.0);
    EXPECT_EQ(read[0].position.y, 0.0);
}

TEST(ProjectFileText, StringsAreEscapedAsTheToolkitEscapesThem)
{
    // Holds the characters 1 to 127, so every control character except zero is included, along
    // with the quote, the backslash and the slash.
    std::string raw;
    for (int c = 1; c < 128; ++c)
        raw += static_cast<char>(c);
    // One character of two UTF-8 bytes, to see how text beyond ASCII passes through.
    raw += "\xc3\xa9";
    std::string out;
    core::appendJsonString(out, raw.data(), raw.size());
    QJsonObject o;
    o.insert("s", QString::fromStdString(raw));
    const QByteArray qt = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The expected text adds no quotes around out, so appendJsonString has to write the enclosing
    // ones itself.
    EXPECT_EQ("{\"s\":" + out + "}", qt.toStdString());
}

TEST(ProjectFileText, LongArraysReadInPiecesAsOne)
{
    // Long enough to be read in several pieces side by side.
    cam::Toolpath moves(240007);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // The x value grows with the index, so pieces joined in the wrong order, or a move lost
        // between two of them, show up as a mismatch.
        moves[i].position = geom::Point(0.001 * static_cast<double>(i), -static_cast<double>(i % 97), 1.0 / (1.0 + i));
        moves[i].isArc = i % 11 == 0;
        moves[i].center = moves[i].isArc ? geom::Point(1, 2, 3) : geom::Point(0, 0, 0);
        moves[i].rapid = i % 13 == 0;
    }
    std::string text = "[\n";
    core::appendToolpathElements(text, moves, 16);
    text += "            ]";
    cam::Toolpath back;
    ASSERT_EQ(core::readToolpathArray(text.data(), text.size(), back), text.size());
    ASSERT_EQ(back.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // An assertion is used instead of an expectation so that the first wrong move ends the
        // test and does not print a message for each of the others.
        ASSERT_TRUE(back[i].position.x == moves[i].position.x && back[i].position.y == moves[i].position.y &&
                    back[i].position.z == moves[i].position.z && back[i].isArc == moves[i].isArc &&
                    back[i].rapid == moves[i].rapid && back[i].center.z == moves[i].center.z)
            << i;
    }

    // A fault anywhere, at the end of a piece too, refuses the whole array.
    for (const double where : {0.0, 0.25, 0.5, 0.75, 0.999}) {
        std::string damaged = text;
        // Finds the next boundary between two moves behind the given fraction of the text. Even
        // 0.999 has to leave one, which the assertion below confirms.
        const std::size_t at = damaged.find("},\n", static_cast<std::size_t>(where * static_cast<double>(text.size())));
        ASSERT_NE(at, std::string::npos);
        // Takes away just the comma, leaving two objects side by side. Each move is still well
        // formed, so the fault lies between them.
        damaged.replace(at, 3, "}\n");
        cam::Toolpath none;
        EXPECT_EQ(core::readToolpathArray(damaged.data(), damaged.size(), none), 0u) << where;
        // Moves read before or beside the fault must not be handed out, since the caller would
        // take them for a complete toolpath.
        EXPECT_TRUE(none.empty());
    }
    // Bare moves read one by one, to the same defaults.
    std::string bare = "[";
    for (int i = 0; i < 200000; ++i)
        bare += i ? ",{}" : "{}";
    bare += "]";
    cam::Toolpath defaults;
    ASSERT_EQ(core::readToolpathArray(bare.data(), bare.size(), defaults), bare.size());
    EXPECT_EQ(defaults.size(), 200000u);
    EXPECT_EQ(defaults.back().position.x, 0.0);

    std::string trailing = text;
    // Puts a comma behind the last move, directly before the closing bracket, which JSON does not
    // allow.
    trailing.insert(trailing.rfind('}') + 1, ",");
    cam::Toolpath none;
    EXPECT_EQ(core::readToolpathArray(trailing.data(), trailing.size(), none), 0u);
}
