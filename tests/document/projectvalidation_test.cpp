/*
 * Checks what validateProjectFile answers for intact, damaged and newer project files, down to the
 * exact message. The fixture writes the content of each case to a file of its own in a temporary
 * folder, because the function takes a path, and reduces the outcome to one string that is empty
 * for a file that passes. One large table covers the rules, including which message wins when a
 * file has several faults, and a second test covers paths that cannot be read.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <BRepPrimAPI_MakeBox.hxx>

#include "document/brepdata.h"

using core::CadCamDocument;

namespace {

class ProjectValidation : public ::testing::Test {
protected:
    // The counter gives each content a new name, so no case sees the file of another. The QFile
    // closes when the function returns, which writes the buffered bytes out before the caller
    // opens the path.
    QString write(const QByteArray& content)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.zorpa").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // The message for the content; empty when the file passes.
    QString check(const QByteArray& content)
    {
        // A marker instead of an empty string: a passing file must leave it as it is, and a
        // failure that sets no message would return it and not match the expected text.
        QString error = QStringLiteral("untouched");
        const bool ok = CadCamDocument::validateProjectFile(write(content), &error);
        if (ok) {
            EXPECT_EQ(error, "untouched");
            return QString();
        }
        return error;
    }

    QTemporaryDir dir;
    int count = 0;
};

const char* const kNewer = "This project was saved by a newer Lumora version. Update the application to open it.";
const char* const kInvalidVersion = "The project has an invalid format version.";
const char* const kNewerOp = "This project contains a CAM operation from a newer version.";

} // namespace

TEST_F(ProjectValidation, MessagesOfBrokenFiles)
{
    // Real BRep text made from a box, so the passing case goes through the actual shape reader and
    // not just through the JSON checks.
    const QByteArray box = core::shapeToBrepText(BRepPrimAPI_MakeBox(1, 2, 3).Shape()).toUtf8();
    QJsonObject solid{{"brepData", QString::fromUtf8(box)}};
    const QByteArray goodSolid = QJsonDocument(QJsonObject{{"solids", QJsonArray{solid}}}).toJson();
    // The text as it ends without its final line break.
    QJsonObject trimmed{{"brepData", QString::fromUtf8(box).trimmed()}};
    const QByteArray trimmedSolid = QJsonDocument(QJsonObject{{"solids", QJsonArray{trimmed}}}).toJson();
    // Damaged counts: the reader would spin through two billion failed
    // reads (minutes) unless it stops at the first one.
    const QByteArray header = "CASCADE Topology V3, (c) Open Cascade\\nLocations 0\\nCurve2ds 0\\n";
    // The \n in these strings stays a backslash and an n, since the literals are raw and the
    // header doubles its backslashes. The JSON reader turns them into line breaks. This text puts
    // the huge count at the curves, directly after the header.
    const QByteArray hugeCount = R"({"solids":[{"brepData":")" + header + R"(Curves 2000000000\n"}]})";
    // Here the tables in front are present but empty, so the reader gets as far as the shape table
    // before it meets the huge count.
    const QByteArray hugeTable = R"({"solids":[{"brepData":")" + header +
                                 R"(Curves 0\nPolygon3D 0\nPolygonOnTriangulations 0\nSurfaces 0\n)"
                                 R"(Triangulations 0\n\nTShapes 2000000000\nVe\n"}]})";

    // The order of the checks shows in rows with two faults. Version 7 is reported although no
    // drawing section is present, a damaged level comes before an unsupported entity, and bad
    // geometry before bad chains. The version has to be a whole number of at least 1: 1.0 passes
    // and 1.5 does not. 4294967297 is 2^32 + 1, which would turn into a valid 1 if cut to 32 bits,
    // and it is expected to be invalid rather than newer. Operation types end at 14 and tool types
    // at 10.
    const struct {
        QByteArray content;
        const char* message; // nullptr: passes
    } cases[] = {
        {"", "This is not a valid Lumora project."},
        {"[]", "This is not a valid Lumora project."},
        {"not json", "This is not a valid Lumora project."},
        {R"({"cam":[]})", nullptr},
        {R"({"levels":[],"tools":[]})", "This project does not contain recognized drawing data."},
        {R"({"entities":null})", "Project section 'entities' is damaged."},
        {R"({"cam":{}})", "Project section 'cam' is damaged."},
        {R"({"cam":[],"levels":{}})", "Project section 'levels' is damaged."},
        {R"({"cam":[],"stock":[]})", "Project section 'stock' is damaged."},
        {R"({"cam":[],"workpiece":1})", "Project section 'workpiece' is damaged."},
        {R"({"cam":[],"setupSheetDetails":"x"})", "Project section 'setupSheetDetails' is damaged."},
        {R"({"projectFormatVersion":1,"cam":[]})", nullptr},
        {R"({"projectFormatVersion":1.0,"cam":[]})", nullptr},
        {R"({"projectFormatVersion":"1","cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":0,"cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":-1,"cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":1.5,"cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":null,"cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":4294967297,"cam":[]})", kInvalidVersion},
        {R"({"projectFormatVersion":2,"cam":[]})", kNewer},
        {R"({"projectFormatVersion":7})", kNewer},
        {R"({"cam":[],"levels":[{},3]})", "This project contains a damaged level."},
        {R"({"levels":[3],"entities":[{"type":"Point"}]})", "This project contains a damaged level."},
        {R"({"entities":[{"type":"Point"}]})", "This project contains an unsupported drawing entity."},
        {R"({"entities":[{"type":"polyline"}]})", "This project contains an unsupported drawing entity."},
        {R"({"entities":[{"x":1}]})", "This project contains an unsupported drawing entity."},
        {R"({"entities":[{"type":"point"},{"type":"dimension"}]})", nullptr},
        {R"({"solids":[{"brepData":""}]})", "This project contains unreadable solid geometry."},
        {R"({"solids":[{"brepData":"garbage text"}]})", "This project contains unreadable solid geometry."},
        {R"({"solids":[{"brepData":5}]})", "This project contains damaged solid geometry."},
        {R"({"solids":[7]})", "This project contains damaged solid geometry."},
        {goodSolid, nullptr},
        {trimmedSolid, nullptr},
        {hugeCount, "This project contains unreadable solid geometry."},
        {hugeTable, "This project contains unreadable solid geometry."},
        {R"({"cam":[5]})", "This project contains a damaged CAM operation."},
        {R"({"cam":[{"type":14}]})", nullptr},
        {R"({"cam":[{"type":15}]})", kNewerOp},
        {R"({"cam":[{"type":3.5}]})", kNewerOp},
        {R"({"cam":[{"type":"1"}]})", kNewerOp},
        {R"({"cam":[{}]})", kNewerOp},
        {R"({"cam":[{"type":1,"geometry":{}}]})", "This project contains damaged CAM geometry."},
        {R"({"cam":[{"type":1,"geometry":[{"type":"x"}],"chains":5}]})", "This project contains unsupported CAM geometry."},
        {R"({"cam":[{"type":1,"chains":5}]})", "This project contains damaged CAM chains."},
        {R"({"cam":[{"type":1,"chains":[{}]}]})", "This project contains a damaged CAM chain."},
        {R"({"cam":[{"type":1,"chains":[{"elements":[{"reversed":true}]}]}]})",
         "This project contains unsupported CAM chain geometry."},
        {R"({"cam":[{"type":1,"chains":[{"elements":[{"entity":{"type":"line"}}]}]}]})", nullptr},
        {R"({"cam":[],"tools":[3]})", "This project contains a damaged tool."},
        {R"({"cam":[],"tools":[{"type":10}]})", nullptr},
        {R"({"cam":[],"tools":[{"type":11}]})", "This project contains a tool from a newer version."},
        {R"({"cam":[],"tools":[{}]})", "This project contains a tool from a newer version."},
        // A damaged tool is reported only after every operation passed.
        {R"({"cam":[{"type":99}],"tools":[3]})", kNewerOp},
    };
    // A row without a message expects the empty string that check returns for a passing file. The
    // content is cut to 120 bytes in the failure output because the BRep rows are long.
    for (const auto& c : cases)
        EXPECT_EQ(check(c.content), c.message ? QString::fromUtf8(c.message) : QString()) << c.content.left(120).constData();
}

TEST_F(ProjectValidation, UnreadablePaths)
{
    QString error;
    EXPECT_FALSE(CadCamDocument::validateProjectFile(dir.filePath("missing.zorpa"), &error));
    EXPECT_EQ(error, "Cannot read the project file.");
    // Cleared so that the next comparison cannot succeed with the message left from the missing
    // file.
    error.clear();
    // The folder exists, unlike the path before, but cannot be read as a file and gives the same
    // message.
    EXPECT_FALSE(CadCamDocument::validateProjectFile(dir.path(), &error));
    EXPECT_EQ(error, "Cannot read the project file.");
    // The message pointer is optional; a caller who wants just the verdict may pass null.
    EXPECT_FALSE(CadCamDocument::validateProjectFile(dir.filePath("missing.zorpa"), nullptr));
}
