/*
 * Imports STEP and IGES files into a canvas on a real OpenGL view and checks the bodies, curves,
 * levels, displayed shapes and undo history that result. Fixture functions write the input files
 * into the test's own directory first. Unsuccessful imports are brought about by damaged or absent
 * files, by hooks at the start of the read and at the commit, and by an overridden triangle
 * estimate. Those tests record the project's state beforehand, compare it afterwards and finish
 * with a normal import to show that nothing was left blocked.
 */
#include "tests/support/glcanvas.h"

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

#include <AIS_ListOfInteractive.hxx>
#include <Standard_Failure.hxx>

#include "canvas/stepigesreader.h"
#include "document/levelsmanager.h"
#include "tests/canvas/stepfixtures.h"
#include "tests/post/promptrecorder.h"

namespace {

using gltest::GlCanvasTest;

class CanvasStepImport : public GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        // Levels are reset before the canvas is shown, so the level ids expected by the tests
        // start from a known state.
        geom::LevelsManager::instance()->reset();
        showWithView(canvas);
    }

    void TearDown() override
    {
        // The hooks and the estimate are set for the whole process. A failed ASSERT leaves a test
        // before its own clearing, so they are cleared here as well.
        canvas::setImportCommitHook({});
        canvas::setReadStartHook({});
        canvas::setTriangleEstimateOverride(0.0);
    }

    QString file(const QString& name) const { return screenshots.filePath(name); }

    // Keyed by id, so comparisons do not depend on the order in which the levels were created.
    std::map<int, std::string> levelNames() const
    {
        std::map<int, std::string> names;
        for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
            names[level.id] = level.name;
        return names;
    }

    int displayedShapes() const
    {
        AIS_ListOfInteractive shown;
        // A signature of -1 accepts every kind of shape object, while other displayed objects are
        // left out of the count.
        canvas.getAISContext()->DisplayedObjects(AIS_KOI_Shape, -1, shown);
        return shown.Extent();
    }

    CanvasWidget canvas;
};

TEST_F(CanvasStepImport, AssemblyIsOneUndoStepAndItsLevelsStay)
{
    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("asm.step")));
    // Shapes on display before the import are taken as the baseline, so the checks below rest on
    // differences.
    const int shownBefore = displayedShapes();
    ASSERT_TRUE(canvas.importStepOrIges(file("asm.step")));

    // The order matters, as bodies are compared by position. "12" and "Layer 7" arrive on levels
    // 12 and 7, and "Holes" on 2, the lowest id that 1, 7 and 12 leave free.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Left", 1},           {"Right", 1}, {"Bracket - Part 1", 1}, {"Bracket - Part 2", 1},
        {"Bracket - Part 3", 1}, {"12", 12}, {"Layer 7", 7},         {"Holes", 2}};
    const std::vector<ImportedSolidBody>& bodies = canvas.getImportedSolids();
    ASSERT_EQ(bodies.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bodies[i].name, expected[i].first);
        EXPECT_EQ(bodies[i].level, expected[i].second) << bodies[i].name;
        ASSERT_FALSE(bodies[i].aisShape.IsNull()) << bodies[i].name;
        EXPECT_TRUE(canvas.getAISContext()->IsDisplayed(bodies[i].aisShape)) << bodies[i].name;
    }
    const std::map<int, std::string> levels = {{1, "Level 1"}, {2, "Holes"}, {7, "Layer 7"}, {12, "12"}};
    EXPECT_EQ(levelNames(), levels);
    EXPECT_FALSE(canvas.getNativeImportedShape().IsNull());
    EXPECT_EQ(displayedShapes(), shownBefore + 8);
    EXPECT_FALSE(dump(canvas, "step-import").isNull());

    ASSERT_TRUE(canvas.canUndo());
    // One undo has to remove all eight bodies and leave nothing further to undo, which proves the
    // import was a single step. The levels it created are expected to remain.
    canvas.undo();
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_EQ(displayedShapes(), shownBefore);
    EXPECT_EQ(levelNames(), levels);
}

TEST_F(CanvasStepImport, IgesSolidsOnLevelsFromTheActiveOne)
{
    ASSERT_TRUE(stepfixtures::writeIges(
        file("three.iges"),
        {stepfixtures::cube(0, 0, 0), stepfixtures::cube(20, 0, 0), stepfixtures::cube(40, 0, 0)}));
    ASSERT_TRUE(canvas.importStepOrIges(file("three.iges")));
    const std::vector<ImportedSolidBody>& bodies = canvas.getImportedSolids();
    ASSERT_EQ(bodies.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bodies[k].name, "Solid " + std::to_string(k + 1));
        EXPECT_EQ(bodies[k].level, k + 1);
    }
    // Level 1 existed already and keeps its name, while levels 2 and 3 are created and named after
    // their solids.
    EXPECT_EQ(levelNames(), (std::map<int, std::string>{{1, "Level 1"}, {2, "Solid 2"}, {3, "Solid 3"}}));
}

// Curves only: an arc on the active level, no body, no compound; a file of
// nothing the drawing can hold changes nothing.
TEST_F(CanvasStepImport, FreeCurvesAddOnlyEntities)
{
    geom::LevelsManager::instance()->addLevel(5, "Sketch");
    // The active level is set apart from the default, so an arc that ignored it would be noticed.
    geom::LevelsManager::instance()->setLevelActive(5);
    ASSERT_TRUE(stepfixtures::writeStep(file("arc.step"), stepfixtures::threeQuarterArc()));
    ASSERT_TRUE(stepfixtures::writeStep(file("spline.step"), stepfixtures::bsplineEdge()));

    // The spline is refused, and the import must not leave an empty undo step behind.
    EXPECT_FALSE(canvas.importStepOrIges(file("spline.step")));
    EXPECT_TRUE(canvas.getEntities().empty());
    EXPECT_FALSE(canvas.canUndo());

    ASSERT_TRUE(canvas.importStepOrIges(file("arc.step")));
    ASSERT_EQ(canvas.getEntities().size(), 1u);
    const auto* arc = std::get_if<geom::Arc>(&canvas.getEntities()[0]);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->plane, "Right");
    EXPECT_EQ(arc->level, 5);
    EXPECT_NEAR(arc->center.z, 20, 1e-6);
    EXPECT_NEAR(arc->radius, 5, 1e-6);
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_TRUE(canvas.getNativeImportedShape().IsNull());
    // The arc must have a presentation as well as an entry in the entity list.
    EXPECT_FALSE(canvas.entityPresentation(0).IsNull());
    canvas.undo();
    EXPECT_TRUE(canvas.getEntities().empty());
}

// A file that cannot be read, and a failure after the read (OCCT's or the
// standard library's), leave drawing, bodies, compound, levels, shown
// presentations and undo history exactly as they were.
TEST_F(CanvasStepImport, FailedImportLeavesEverythingAsItWas)
{
    ASSERT_TRUE(stepfixtures::writeIges(file("one.igs"), {stepfixtures::cube(0, 0, -20)}));
    ASSERT_TRUE(canvas.importStepOrIges(file("one.igs")));
    // The state now holds an imported body, an undo step and a drawn line, so a failed import has
    // something of each kind to damage.
    canvas.pushUndoState();
    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)));
    // The copy refers to the same underlying shape, so IsSame below also notices a compound
    // rebuilt with equal geometry.
    const TopoDS_Shape compound = canvas.getNativeImportedShape();
    // Index and count are both kept: the count alone would miss a step that was undone, and the
    // index alone a change among the steps after it.
    const int undoIndex = canvas.getDocument()->getUndoStack()->index();
    const int undoCount = canvas.getDocument()->getUndoStack()->count();
    const std::map<int, std::string> levels = levelNames();
    const int shown = displayedShapes();

    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("asm.step")));
    ASSERT_TRUE(stepfixtures::writeTruncated(file("asm.step"), file("truncated.step")));
    auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(canvas.getEntities().size(), 1u) << what;
        // An ASSERT inside the lambda leaves only the lambda, so the later cases still run; it
        // also guards the element access that follows.
        ASSERT_EQ(canvas.getImportedSolids().size(), 1u) << what;
        EXPECT_EQ(canvas.getImportedSolids()[0].name, "Solid 1") << what;
        EXPECT_TRUE(canvas.getNativeImportedShape().IsSame(compound)) << what;
        EXPECT_EQ(canvas.getDocument()->getUndoStack()->index(), undoIndex) << what;
        EXPECT_EQ(canvas.getDocument()->getUndoStack()->count(), undoCount) << what;
        EXPECT_EQ(levelNames(), levels) << what;
        EXPECT_EQ(displayedShapes(), shown) << what;
    };
    EXPECT_FALSE(canvas.importStepOrIges(file("truncated.step")));
    expectUnchanged("truncated");
    EXPECT_FALSE(canvas.importStepOrIges(file("missing.step")));
    expectUnchanged("missing");

    // The hook throws once the file has been read, when the import is about to change the project.
    // OCCT's exception and a standard one are both tried, as a handler for one need not catch the
    // other.
    canvas::setImportCommitHook([] { throw Standard_Failure("forced"); });
    EXPECT_FALSE(canvas.importStepOrIges(file("asm.step")));
    expectUnchanged("Standard_Failure");
    canvas::setImportCommitHook([] { throw std::runtime_error("forced"); });
    EXPECT_FALSE(canvas.importStepOrIges(file("asm.step")));
    expectUnchanged("std::exception");

    canvas::setImportCommitHook({});
    ASSERT_TRUE(canvas.importStepOrIges(file("asm.step")));
    // One body from before and eight from the assembly. Its first body, on level 1 in an empty
    // drawing, now arrives on level 2.
    EXPECT_EQ(canvas.getImportedSolids().size(), 9u);
    EXPECT_EQ(canvas.getImportedSolids()[1].level, 2);
}

// The read runs behind a progress dialog: its Cancel button, pressed while
// the read is held in progress, and a refused estimate both leave the
// project exactly as it was.
TEST_F(CanvasStepImport, CancelAndRefusalLeaveTheProjectAsItWas)
{
    ASSERT_TRUE(stepfixtures::writeIges(file("one.igs"), {stepfixtures::cube(0, 0, -20)}));
    ASSERT_TRUE(canvas.importStepOrIges(file("one.igs")));
    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("asm.step")));
    const int undoCount = canvas.getDocument()->getUndoStack()->count();
    const std::map<int, std::string> levels = levelNames();
    const int shown = displayedShapes();
    auto expectUnchanged = [&](const char* what) {
        ASSERT_EQ(canvas.getImportedSolids().size(), 1u) << what;
        EXPECT_EQ(canvas.getImportedSolids()[0].name, "Solid 1") << what;
        EXPECT_EQ(canvas.getDocument()->getUndoStack()->count(), undoCount) << what;
        EXPECT_EQ(levelNames(), levels) << what;
        EXPECT_EQ(displayedShapes(), shown) << what;
    };

    // The read waits on its thread until the dialog's Cancel was clicked.
    std::atomic<bool> clicked{false};
    // The flag is atomic because the reading thread polls it while the GUI thread sets it.
    canvas::setReadStartHook([&clicked] {
        while (!clicked.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    bool dialogShown = false;
    QString label;
    std::set<QRgb> dialogColours;
    // The import call below does not return until it is over, so the dialog can only be reached by
    // a timer that fires while the import keeps events running.
    QTimer::singleShot(50, [&] {
        auto* dialog = canvas.findChild<QProgressDialog*>();
        if (dialog) {
            dialogShown = dialog->isVisible() && dialog->labelText().startsWith("Importing asm.step");
            const QImage image = dialog->grab().toImage();
            // Every third pixel is enough to tell a painted dialog from a blank one by its number
            // of colours.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    dialogColours.insert(image.pixel(x, y));
            if (auto* cancel = dialog->findChild<QPushButton*>())
                cancel->click();
            // The text is read after the click, so it shows how the dialog answers while the read
            // is still held.
            label = dialog->labelText();
        }
        // Set even when no dialog was found; otherwise the reading thread would wait for ever and
        // the test would hang instead of failing.
        clicked.store(true);
    });
    EXPECT_FALSE(canvas.importStepOrIges(file("asm.step")));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(label, "Cancelling...");
    EXPECT_GT(dialogColours.size(), 2u);  // drawn: text, bar and button on the face
    EXPECT_EQ(canvas.findChild<QProgressDialog*>(), nullptr);
    expectUnchanged("cancelled");
    canvas::setReadStartHook({});

    // Records the prompts raised from here on, so the refusal's wording can be checked.
    posttest::PromptRecorder prompts;
    // An estimate of 21e6 triangles appears in the message as "about 21 million".
    canvas::setTriangleEstimateOverride(21e6);
    EXPECT_FALSE(canvas.importStepOrIges(file("asm.step")));
    ASSERT_EQ(prompts.requests.size(), 1);
    EXPECT_EQ(prompts.requests[0].text, "This model is too large to display at full detail (about 21 million "
                                        "triangles); it was not imported.");
    expectUnchanged("refused");
    // Zero switches the override off, so the same file is then judged by its real estimate and
    // goes in: 1 + 8 = 9 bodies.
    canvas::setTriangleEstimateOverride(0.0);

    ASSERT_TRUE(canvas.importStepOrIges(file("asm.step")));
    EXPECT_EQ(canvas.getImportedSolids().size(), 9u);
}

} // namespace
