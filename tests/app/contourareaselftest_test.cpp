// The built-in contour-area self-test and benchmark, run in-process from a
// temporary working folder, as the program's switches run them.
#include "app/contourareaselftest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <BRepBndLib.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "document/document.h"
#include "ui/wheelinputguard.h"

namespace {

// A file that cannot be opened and text that is not a JSON object both give an empty object, so
// the caller's comparison fails and nothing crashes.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The defaults make a plain cutting feed, neither rapid nor plunge.
cam::ToolpathMove move(double x, double y, double z, bool rapid = false, bool plunge = false)
{
    cam::ToolpathMove m;
    m.position = cam::MovePoint(x, y, z);
    m.rapid = rapid;
    m.isPlunge = plunge;
    return m;
}

// Runs the body with the working folder switched to a fresh one.
class WorkingFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    // The code under test writes to the current folder, hence the switch. It is undone here
    // because the QTemporaryDir removes its folder when the fixture is destroyed.
    void TearDown() override { QDir::setCurrent(previous); }

    QString file(const QString& name) const { return QDir(folder.path()).absoluteFilePath(name); }
    // Folders are listed too, so a stray one also breaks an exact comparison.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir folder;
    QString previous;
};

using ContourAreaSelfTest = WorkingFolder;
using ContourAreaBenchmark = WorkingFolder;

} // namespace

TEST(AreaRunStatistics, CountsEntriesAndLengthsByMoveKind)
{
    struct Case {
        const char* name;
        std::vector<cam::ToolpathMove> moves;
        AreaRunStatistics expected;
    };
    // A length belongs to the move that ends it, and the first move has none. In the last case the
    // rapid from Z 0 to 10 gives 10; the feeds give 8 and 2 down, 5 across (3-4-5 triangle) and 10
    // down, 25 in all. The two plunges in a row are one entry and the one after the second rapid
    // is another, so 2.
    const Case cases[] = {
        {"empty", {}, {}},
        {"one move has no length", {move(1, 2, 3, true, true)}, {1, 1, 1, 0.0, 0.0}},
        {"rapid then feeds, plunges in one run",
         {move(0, 0, 10, true), move(0, 0, 2, false, true), move(0, 0, 0, false, true), move(3, 4, 0),
          move(3, 4, 10, true), move(3, 4, 0, false, true)},
         {6, 2, 2, 10.0, 8.0 + 2.0 + 5.0 + 10.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AreaRunStatistics s = areaRunStatistics(c.moves);
        EXPECT_EQ(s.moves, c.expected.moves);
        EXPECT_EQ(s.rapidMoves, c.expected.rapidMoves);
        EXPECT_EQ(s.entries, c.expected.entries);
        EXPECT_DOUBLE_EQ(s.rapidLengthMm, c.expected.rapidLengthMm);
        EXPECT_DOUBLE_EQ(s.feedLengthMm, c.expected.feedLengthMm);
    }
}

TEST_F(ContourAreaSelfTest, PassesWithTheGuardAndFailsWithoutItAndReportsAnUnwritableReport)
{
    ui::installWheelInputGuard(*qApp);
    // The guard is looked up as a child of the application so that the test can take out this very
    // filter and put it back.
    auto* guard = qApp->findChild<ui::WheelInputGuard*>();
    ASSERT_NE(guard, nullptr);

    EXPECT_EQ(runContourAreaDialogSmoke(), 0);
    EXPECT_EQ(readJson(file("contour_area_dialog_smoke.json")),
              (QJsonObject{{"backgroundResponsive", true}, {"cases", 24}, {"passed", true}, {"wheelProtected", true}}));

    // Without the filter the wheel check fails, and the report's 0 cases show that the run stopped
    // before it counted any.
    qApp->removeEventFilter(guard);
    EXPECT_EQ(runContourAreaDialogSmoke(), 1);
    EXPECT_EQ(readJson(file("contour_area_dialog_smoke.json")),
              (QJsonObject{{"cases", 0}, {"error", "Wheel over a field did not scroll its page"}, {"passed", false}}));
    // Put back so that the report file is the only thing left to go wrong in the last run, and so
    // that later tests find the application as it was.
    qApp->installEventFilter(guard);

    ASSERT_TRUE(QFile::remove(file("contour_area_dialog_smoke.json")));
    // A folder under the report's name keeps the file from being opened for writing whatever the
    // user's rights. The old report has to go first, or mkdir would fail. The result is then 2,
    // not the 1 of a failed check.
    ASSERT_TRUE(QDir(folder.path()).mkdir("contour_area_dialog_smoke.json"));
    EXPECT_EQ(runContourAreaDialogSmoke(), 2);
}

TEST_F(ContourAreaBenchmark, RefusesMissingInputsWithTheirMessages)
{
    EXPECT_EQ(runContourAreaProjectBenchmark(), 1);
    EXPECT_EQ(readJson(file("area_project_benchmark.json")),
              (QJsonObject{{"error", "Cannot read copied benchmark project"}, {"passed", false}}));
    // Only the report is there: a refused run leaves no phase file behind.
    EXPECT_EQ(files(), QStringList{"area_project_benchmark.json"});
}

namespace {

// A 10 x 10 x 4 block with its top edges rounded at 1.5 mm; the cavity mill
// names the top face and the fillets, the faces above Z 2.
struct Fixture {
    // How many faces went into the saved selection, to be compared with the number in the report.
    int selected = 0;
};

// The diameter and the cavity flag let a test spoil one condition at a time while the rest of the
// project stays valid.
Fixture saveFixture(const QString& path, double ballDiameter, bool withCavity)
{
    Fixture fixture;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 4).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    for (TopExp_Explorer edges(box, TopAbs_EDGE); edges.More(); edges.Next()) {
        Bnd_Box bounds;
        BRepBndLib::Add(edges.Current(), bounds);
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        // Only the four top edges have their lowest point at Z 4; the upright ones start at 0.
        // Bounds come out slightly larger than the shape, so the limit is 3.9 and not 4.
        if (z0 > 3.9)
            fillet.Add(1.5, TopoDS::Edge(edges.Current()));
    }
    const TopoDS_Shape part = fillet.Shape();

    core::CadCamDocument document;
    ImportedSolidBody body;
    body.shape = part;
    body.name = "Rounded block";
    document.addSolid(body);

    auto cavity = std::make_shared<cam::CavityMillOperation>();
    int position = 0;
    for (TopExp_Explorer faces(part, TopAbs_FACE); faces.More(); faces.Next(), ++position) {
        Bnd_Box bounds;
        BRepBndLib::Add(faces.Current(), bounds);
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        // The fillets reach down to Z 4 - 1.5 = 2.5, and 2.4 leaves room for the enlarged bounds.
        // The sides and the bottom start at 0 and stay out.
        if (z0 > 2.4) {
            // The pair is the solid's index and the face's place in explorer order, so position
            // also counts the faces that are skipped.
            cavity->selectedFaceIndices.push_back({0, position});
            ++fixture.selected;
        }
    }
    cavity->targetSolidIndex = 0;
    cavity->topOfStock = 4;
    cavity->depth = -1.5;
    cavity->clearanceHeight = 20;
    cavity->retractHeight = 10;
    cavity->feedHeight = 8;
    if (withCavity)
        document.addOperation(cavity);

    std::shared_ptr<cam::Tool> ball = cam::createTool(cam::ToolType::BallMill);
    ball->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ball->name = "Ball D10";
    ball->diameter = ballDiameter;
    document.addDocumentTool(ball);
    // An EXPECT, because ASSERT macros work only in functions that return void.
    EXPECT_TRUE(document.saveToFile(path));
    return fixture;
}

} // namespace

TEST_F(ContourAreaBenchmark, RunsUnlinkedThenLinkedOnTheSavedSelection)
{
    const Fixture fixture = saveFixture(file("area_benchmark_input.zorpa"), 10.0, true);
    // More than one face means that fillets were selected besides the flat top.
    ASSERT_GT(fixture.selected, 1);

    EXPECT_EQ(runContourAreaProjectBenchmark(), 0);
    const QJsonObject report = readJson(file("area_project_benchmark.json"));
    EXPECT_TRUE(report["passed"].toBool()) << report["error"].toString().toStdString();
    EXPECT_FALSE(report.contains("error"));
    EXPECT_EQ(report["selectedFaces"].toInt(), fixture.selected);
    EXPECT_EQ(report["tool"].toString(), "Ball D10");
    const QJsonArray runs = report["runs"].toArray();
    ASSERT_EQ(runs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject run = runs[i].toObject();
        EXPECT_EQ(run["linked"].toBool(), i == 1);
        EXPECT_GT(run["moves"].toInt(), 0);
        EXPECT_GT(run["feedLengthMm"].toDouble(), 0.0);
        // A quick run may round to 0 milliseconds, so zero is allowed.
        EXPECT_GE(run["elapsedMs"].toInt(), 0);
        for (const char* key : {"entries", "rapidMoves", "rapidLengthMm"})
            EXPECT_TRUE(run.contains(key)) << key;
    }
    // The phase file still describes the last run, which is the linked one.
    const QJsonObject phase = readJson(file("area_project_benchmark_phase.json"));
    EXPECT_TRUE(phase["linked"].toBool());
    EXPECT_FALSE(phase["phase"].toString().isEmpty());
}

TEST_F(ContourAreaBenchmark, NeedsAnExactTenMillimetreBallAndTheCavitySelection)
{
    saveFixture(file("area_benchmark_input.zorpa"), 10.001, true);
    EXPECT_EQ(runContourAreaProjectBenchmark(), 1);
    EXPECT_EQ(readJson(file("area_project_benchmark.json"))["error"].toString(),
              "Benchmark project has no explicit D10 ball mill");

    // Saved over the first input with the ball back at exactly 10, so the run gets past the tool
    // check and stops at the missing selection.
    saveFixture(file("area_benchmark_input.zorpa"), 10.0, false);
    EXPECT_EQ(runContourAreaProjectBenchmark(), 1);
    EXPECT_EQ(readJson(file("area_project_benchmark.json"))["error"].toString(),
              "Benchmark project has no saved cavity surface selection");
}
