// The 2D machining tools in the real main window, each started from its
// ribbon button. Facing, pocket and taper contour: draw the rectangle, pick
// it, cut it with the library mill and see the toolpath in the view. Drill
// and thread milling: import a holed plate, choose its holes in the hole
// manager and machine them with the library's drill and thread mill.
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <AIS_TextLabel.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPControl_Writer.hxx>
#include <gp_Ax2.hxx>

#include "app/mainwindow.h"
#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/tools/drilltool.h"
#include "cam/tools/facingtool.h"
#include "cam/tools/pockettool.h"
#include "cam/tools/tapercontourtool.h"
#include "cam/tools/threadtool.h"
#include "canvas/canvaswidget.h"
#include "tests/app/contourroad.h"
#include "tests/cam/tools/drilledplate.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/selecttool.h"

namespace {

// A vertical hole in plan, in millimetres. It stays an aggregate so that the tests can list holes
// as {10, 10, 6.8}.
struct Hole {
    double x, y, diameter;
};

// Adds plate import, pixel probes and the drill's opening steps to the road fixture, which
// supplies the window, the drawing, the tool library and the posting. The void helpers use fatal
// assertions, and those only leave the helper itself, so a test must wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class CamTools2dTest : public road::RoadTest {
protected:
    // The plate (0,0,-15)-(60,40,0) with vertical through holes, written as
    // STEP and read through File > "Import STEP/IGES...".
    void importPlate(MainWindow& window, const std::vector<Hole>& holes, const QString& file)
    {
        // Each cutting cylinder runs from z = -20 to z = 10, past both faces of the plate at -15
        // and 0. No end of it lies in a plate face, so the hole goes clean through.
        TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -15), gp_Pnt(60, 40, 0)).Shape();
        for (const Hole& h : holes)
            plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(h.x, h.y, -20), gp_Dir(0, 0, 1)),
                                                                     h.diameter / 2, 30)
                                               .Shape())
                        .Shape();
        importShape(window, plate, file);
    }

    void importShape(MainWindow& window, const TopoDS_Shape& plate, const QString& file)
    {
        // Has to be set before the import is triggered, since the import takes its file from here.
        openPath = folder.filePath(file);
        STEPControl_Writer writer;
        ASSERT_EQ(writer.Transfer(plate, STEPControl_AsIs), IFSelect_RetDone);
        ASSERT_EQ(writer.Write(openPath.toUtf8().constData()), IFSelect_RetDone);
        QAction* import = road::menuAction(window.menuBar(), {"File", "Import STEP/IGES..."});
        ASSERT_NE(import, nullptr);
        import->trigger();
        // Holds only for a window that had no solid before, so a test can import one plate this
        // way.
        ASSERT_EQ(window.canvas()->getImportedSolids().size(), 1u);
        window.canvas()->setCameraView(0);
        QTest::qWait(100);
    }

    // Toolpath-cyan pixels over the plate, seen from the iso view in
    // wireframe, where the moves inside the holes show.
    int cyanOverPlate(CanvasWidget* canvas, const QString& shot)
    {
        // Leaves the canvas in wireframe and in the iso view. A later probe that needs another
        // view has to set it again.
        canvas->setShadingMode(0);
        canvas->setCameraView(2);
        QTest::qWait(100);
        const QImage image = dump(*canvas, shot);
        // Starts as a null rectangle, which |= replaces with the first corner. The eight projected
        // corners then grow it to the plate's outline on screen. The corners are those of
        // importPlate, so the count is meaningless for another shape.
        QRect box;
        for (const double x : {0.0, 60.0})
            for (const double y : {0.0, 40.0})
                for (const double z : {-15.0, 0.0})
                    box |= QRect(project(*canvas, x, y, z), QSize(1, 1));
        return road::cyanPixels(image, box);
    }

    // Marker yellow (1.0, 0.85, 0.0) on the 2.5 mm circle round the point.
    int yellowRimSamples(const QImage& image, CanvasWidget& canvas, double x, double y)
    {
        // The result runs from 0 to 4, one for each rim point found. The drill tests ask for at
        // least 2, so a label or a line over part of the circle does not fail them.
        int found = 0;
        // The radius is fixed and does not follow the hole: on a 6.8 mm hole the circle lies
        // inside the 3.4 mm rim.
        const double offsets[4][2] = {{2.5, 0}, {-2.5, 0}, {0, 2.5}, {0, -2.5}};
        for (const auto& o : offsets) {
            const QPoint at = project(canvas, x + o[0], y + o[1], 0);
            bool hit = false;
            // Searches 5 by 5 pixels round the projected point, as rounding can put the thin line
            // a pixel or two off, and stops at the first hit.
            for (int dy = -2; dy <= 2 && !hit; ++dy)
                for (int dx = -2; dx <= 2 && !hit; ++dx) {
                    const QPoint p = at + QPoint(dx, dy);
                    // The bounds test has to come first, because pixel() must not be asked for a
                    // point outside the image. The view encodes linear colour as sRGB: green 0.85
                    // becomes about 0.93, or 238 of 255.
                    hit = image.rect().contains(p) && near(image.pixel(p), 255, 238, 0, 30);
                }
            found += hit ? 1 : 0;
        }
        return found;
    }

    // Drill from the ribbon: its hole manager is up and lists one diameter.
    QPointer<DrillTool> startDrill(MainWindow& window, const QString& diameter, const QString& count)
    {
        // A function that returns a value cannot use the ASSERT macros, so failures here are
        // recorded and the run goes on. The caller must check the returned pointer before using
        // it.
        EXPECT_TRUE(ribbon::clickButton(window, "Machining", "Drill"));
        QPointer<DrillTool> tool = dynamic_cast<DrillTool*>(window.canvas()->getActiveTool());
        if (!tool) {
            ADD_FAILURE() << "no drill tool";
            return tool;
        }
        cam::DrillHoleSelectionDialog* manager = tool->holeDialog();
        EXPECT_TRUE(manager->isVisible());
        EXPECT_EQ(manager->diameterTable()->rowCount(), 1);
        // item() gives null for a row that is not there, so the texts are read only when the table
        // has a row.
        if (manager->diameterTable()->rowCount() > 0) {
            // Column 0 holds the check box, column 1 the diameter behind a diameter sign, as in "Ø
            // 6.80 mm", and column 2 the number of holes.
            EXPECT_EQ(manager->diameterTable()->item(0, 1)->text(), QString(QChar(0x00D8)) + " " + diameter);
            EXPECT_EQ(manager->diameterTable()->item(0, 2)->text(), count);
        }
        return tool;
    }

    // Call it after Generate or Cancel. A caller's tool.data() becomes a QPointer before the wait
    // begins, so a tool deleted during the wait reads as null here instead of dangling.
    void expectFinished(MainWindow& window, const QPointer<QObject>& tool)
    {
        // Runs the event loop, so that a deletion left to it has happened before the pointer is
        // tested.
        QTest::qWait(100);
        EXPECT_TRUE(tool.isNull());
        EXPECT_NE(dynamic_cast<SelectTool*>(window.canvas()->getActiveTool()), nullptr);
        // The star marks unsaved changes in the document.
        EXPECT_TRUE(window.windowTitle().contains('*'));
    }

    // The whole road for a tool that needs one closed chain: draw, start from the ribbon, pick,
    // choose the mill, generate. Tool must offer chainingDialog(), operationDialog() and
    // operation(). The button is the ribbon's text, the name is what the operation is called, and
    // the row is its full line in the toolpath list.
    template <typename Tool>
    void machineFromRibbon(const QString& button, const QString& name, const QString& row, const QString& shot)
    {
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        CanvasWidget* canvas = window.canvas();
        ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
        ASSERT_NO_FATAL_FAILURE(drawRectangle(window));

        ASSERT_TRUE(ribbon::clickButton(window, "Machining", button));
        // A QPointer, because the tool is destroyed once its toolpath is made and the checks below
        // still ask about it.
        QPointer<Tool> tool = dynamic_cast<Tool*>(canvas->getActiveTool());
        ASSERT_TRUE(tool);
        ASSERT_NO_FATAL_FAILURE(
            pickAndGenerateWith(window, tool->chainingDialog(), tool->operationDialog(), tool->operation(), name, row));
        // Generating may already have deleted the tool. The chain is then out of reach and this
        // check is skipped.
        if (tool) {
            // The rectangle is drawn as four separate lines, and all of them must end up in the
            // one chain.
            EXPECT_EQ(tool->operation()->chains[0].elements.size(), 4u);
        }
        QTest::qWait(100);
        EXPECT_TRUE(tool.isNull());
        EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
        EXPECT_TRUE(window.windowTitle().contains('*'));
        // Cyan inside the outline shows that the path is drawn in the view, not merely stored in
        // the document.
        EXPECT_GE(cyanInsideRectangle(canvas, shot), 200);
    }
};

TEST_F(CamTools2dTest, FacingFromItsRibbonButton)
{
    machineFromRibbon<FacingTool>("Facing", "Facing", "[1] 📐 [2D Facing] Facing", "camtools2d_facing");
}

TEST_F(CamTools2dTest, PocketWithAnIslandFromItsRibbonButtonAndPosted)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window));
    // Near enough that the island's corner snaps to nothing of the outline;
    // it lies where the click puts it, its sides exact.
    canvas->zoomToFit();
    // Lets the zoom take effect before model points are turned into widget points for the next
    // clicks.
    QTest::qWait(100);
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window, 20, 10, 10, 10, 0.5));

    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Pocket"));
    QPointer<PocketTool> tool = dynamic_cast<PocketTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    // Fetched before the picks, so the chains can be counted after each click.
    const auto op = tool->operation();
    // The island first, then the outer wall.
    const double view = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
    // Aims at the island's lower side, from (20, 10) to (30, 10), a third of a pixel above the
    // line. At 0.1 mm a pixel that is y = 10.03, well within picking reach at any zoom.
    clickAt(canvas, 25, 10 + 0.3 * view);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(tool->chainingDialog()->boundaryStatusLabel()->text(), "Boundary: Selected");
    clickAt(canvas, 10, 0.3 * view);
    ASSERT_EQ(op->chains.size(), 2u);
    // Two closed chains make one wall and one island, although the island was picked first.
    EXPECT_EQ(tool->chainingDialog()->islandCountLabel()->text(), "Islands: 1");
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    const auto mill = libraryTool("End Mill D6 4F");
    ASSERT_NE(mill, nullptr);
    // The depth is typed as -5 and comes back as Z-5.000 in the posted program below.
    ASSERT_NO_FATAL_FAILURE(nameChooseAndGenerate(tool->operationDialog(), "Pocket", mill->id, "-5"));
    ASSERT_NO_FATAL_FAILURE(expectOneRow(window, "[1] 📐 [2D Pocket] Pocket"));
    expectFinished(window, tool.data());
    EXPECT_GE(cyanInsideRectangle(canvas, "camtools2d_pocket"), 200);

    const QString gcode = postWithFanuc(window, folder.filePath("pocket.nc"));
    // Tool change, spindle start and full depth each have to appear somewhere; their order is not
    // checked here.
    for (const char* expected : {"T1 M06", "S6350 M03", "Z-5.000"})
        EXPECT_TRUE(gcode.contains(expected)) << expected;
    // Captures the signed number after every Z that has a decimal point. "Z-5.000" parses to
    // exactly -5.0, so the comparison needs no tolerance.
    const QRegularExpression z(QStringLiteral("Z(-?\\d+\\.\\d+)"));
    for (auto it = z.globalMatch(gcode); it.hasNext();)
        EXPECT_GE(it.next().captured(1).toDouble(), -5.0) << "Z below the depth";
}

TEST_F(CamTools2dTest, TaperContourFromItsRibbonButton)
{
    machineFromRibbon<TaperContourTool>("Taper Contour", "Taper Contour", "[1] 📐 [2D Taper] Taper Contour",
                                        "camtools2d_taper");
}

TEST_F(CamTools2dTest, DrillFromItsRibbonButton)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    const std::vector<Hole> holes = {{10, 10, 6.8}, {30, 20, 6.8}, {50, 30, 6.8}};
    ASSERT_NO_FATAL_FAILURE(importPlate(window, holes, "drillplate.step"));

    // Holes of equal diameter share one row, so the three make a single line with the count 3.
    QPointer<DrillTool> tool = startDrill(window, "6.80 mm", "3 holes");
    ASSERT_TRUE(tool);
    cam::DrillHoleSelectionDialog* manager = tool->holeDialog();
    ASSERT_EQ(manager->diameterTable()->rowCount(), 1);

    // Ticking the row marks its holes in the view at once, before OK is pressed.
    manager->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    const auto& objects = tool->markers().objects();
    // n holes give n circles, n labels and n - 1 joining segments: 3 + 3 + 2 = 8.
    ASSERT_EQ(objects.size(), 8u) << "three circles and labels, two segments";
    for (int i = 0; i < 3; ++i) {
        // Circle and label alternate from the front of the list, so the labels sit at 1, 3 and 5
        // and the segments come last.
        const auto label = opencascade::handle<AIS_TextLabel>::DownCast(objects[2 * i + 1]);
        ASSERT_FALSE(label.IsNull());
        // The kernel's text is UTF-16 behind its own character type, hence the cast. The numbers
        // follow the drilling order, starting at 1.
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(label->Text().ToExtString())),
                  QString("[%1]").arg(i + 1));
    }
    QTest::qWait(100);
    const QImage marked = dump(*canvas, "camtools2d_drill_markers");
    for (const Hole& h : holes)
        EXPECT_GE(yellowRimSamples(marked, *canvas, h.x, h.y), 2) << h.x << ", " << h.y;

    manager->okButton()->click();
    const auto op = tool->operation();
    // Both heights come from the picked holes: the plate's upper face at 0 and the end of the
    // through holes at -15.
    EXPECT_NEAR(op->topOfStock, 0, 1e-6);
    EXPECT_NEAR(op->depth, -15, 1e-6);
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    const auto drill = libraryTool("Drill D6.8");
    ASSERT_NE(drill, nullptr);
    ASSERT_NO_FATAL_FAILURE(nameChooseAndGenerate(tool->operationDialog(), "Drill", drill->id, ""));
    ASSERT_NO_FATAL_FAILURE(expectOneRow(window, "[1] 📐 [2D Drill] Drill"));
    expectFinished(window, tool.data());
    EXPECT_GE(cyanOverPlate(canvas, "camtools2d_drill"), 200);

    // Shortest path from the origin, one cycle block and its repeats.
    const QString gcode = postWithFanuc(window, folder.filePath("drill.nc"));
    EXPECT_TRUE(gcode.contains("S3300 M03"));
    const QStringList lines = gcode.split('\n');
    // G81 is modal: the first block sets cycle and depth, the following ones give only a position,
    // and G80 ends the cycle.
    const QStringList expected = {"G98 G81 X10.000 Y10.000 Z-15.000", "X30.000 Y20.000", "X50.000 Y30.000", "G80"};
    int at = 0;
    // Strips a block number such as "N40 ", so that a line can be compared from its first command
    // on.
    const QRegularExpression number(QStringLiteral("^N\\d+ "));
    // One pass that moves to the next expected text only after finding the current one. Other
    // lines may stand between them, but a wrong order leaves the count short.
    for (const QString& line : lines)
        if (at < expected.size() && line.trimmed().remove(number).startsWith(expected[at]))
            ++at;
    EXPECT_EQ(at, expected.size()) << gcode.toStdString();
    // The pass above would not notice a second G81 block further on, so the count rules it out.
    EXPECT_EQ(gcode.count("G81"), 1);
}

// The project's first cutter is a drill: the pocket passes over it, and
// when the user picks it all the same, Generate refuses and cuts nothing.
TEST_F(CamTools2dTest, APocketRefusesTheDrillHeadingTheToolList)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    const auto libraryDrill = libraryTool("Drill D6");
    ASSERT_NE(libraryDrill, nullptr);
    // The library's drill is cloned through its JSON and given an id of its own, so the change
    // below touches only the project's cutter and the two can be told apart.
    std::shared_ptr<cam::Tool> drill = cam::createTool(libraryDrill->type);
    drill->fromJson(libraryDrill->toJson());
    drill->id = QStringLiteral("project-drill-d6");
    // The cast is unchecked and holds only as long as the library entry's type makes a cam::Drill.
    static_cast<cam::Drill&>(*drill).tipAngle = 140;
    // Added before the pocket starts, so the cutter is already in the project when the tool list
    // is filled.
    canvas->getDocument()->addDocumentTool(drill);
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window));

    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Pocket"));
    QPointer<PocketTool> tool = dynamic_cast<PocketTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    const double view = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
    clickAt(canvas, 10, 0.3 * view);
    tool->chainingDialog()->okButton()->click();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_TRUE(dialog->isVisible());
    auto* tools = dialog->findChild<QTableWidget*>();
    ASSERT_NE(tools, nullptr);
    // The drill is listed, as the project's only cutter, but must not be preselected.
    ASSERT_EQ(tools->rowCount(), 1);
    EXPECT_TRUE(tools->selectedItems().isEmpty()) << "the drill is not offered";
    EXPECT_TRUE(tool->operation()->toolId.isEmpty());

    // Picked by hand on the Tool page, the drill is refused at Generate.
    dialog->findChild<QListWidget*>()->setCurrentRow(1);
    // The page has to be shown and laid out before a cell's rectangle means anything.
    QTest::qWait(50);
    // A real click on the cell, sent to the viewport because visualItemRect() is in the viewport's
    // coordinates.
    QTest::mouseClick(tools->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tools->visualItemRect(tools->item(0, 1)).center());
    ASSERT_EQ(tool->operation()->toolId, drill->id);
    // Remembered so that exactly one new message can be shown to come from this press.
    const std::size_t before = requests.size();
    road::childWithText<QPushButton>(dialog, "Generate Toolpath")->click();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Invalid machining parameters");
    EXPECT_EQ(requests.back().text, "Drill D6 is a drill, spot drill or tap and cannot mill; choose an end mill or "
                                    "another milling cutter on the Tool page.");
    // A refusal keeps the dialog open with its settings, and the second attempt below goes on in
    // the same dialog.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(canvas->getCamOperations().empty());
    EXPECT_EQ(cyanInsideRectangle(canvas, "camtools2d_pocket_drill_refused"), 0);

    // With an end mill it cuts.
    const auto mill = libraryTool("End Mill D6 4F");
    ASSERT_NE(mill, nullptr);
    ASSERT_NO_FATAL_FAILURE(nameChooseAndGenerate(dialog, "Pocket", mill->id, "-5"));
    ASSERT_NO_FATAL_FAILURE(expectOneRow(window, "[1] 📐 [2D Pocket] Pocket"));
    EXPECT_GE(cyanInsideRectangle(canvas, "camtools2d_pocket_end_mill"), 200);
    const QString gcode = postWithFanuc(window, folder.filePath("pocket.nc"));
    EXPECT_TRUE(gcode.contains("End Mill D6 4F"));
    // Not a trivial check: "End Mill D6 4F" does not contain "Drill D6", so a hit could only come
    // from the refused cutter.
    EXPECT_FALSE(gcode.contains("Drill D6"));
}

// A plate with a through hole and a pocket with rounded corners: the drill's
// hole list holds the hole only, and only it is marked and drilled.
TEST_F(CamTools2dTest, TheDrillsHoleListLeavesOutRoundedPocketCorners)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    ASSERT_NO_FATAL_FAILURE(importShape(window, holetest::pocketedPlate(), "pocketedplate.step"));

    // A pocket corner is part of a cylinder too, so corners taken for holes would raise the count
    // or add a second diameter row.
    QPointer<DrillTool> tool = startDrill(window, "10.00 mm", "1 holes");
    ASSERT_TRUE(tool);
    cam::DrillHoleSelectionDialog* manager = tool->holeDialog();
    ASSERT_EQ(manager->diameterTable()->rowCount(), 1);

    manager->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    // A single hole has no neighbour to be joined to, so there is no segment.
    EXPECT_EQ(tool->markers().objects().size(), 2u) << "one circle and its label";
    QTest::qWait(100);
    const QImage marked = dump(*canvas, "camtools2d_drill_pocketed_plate");
    // The hole's centre is at (15, 45); the loop below probes the centres of the four corner
    // roundings.
    EXPECT_GE(yellowRimSamples(marked, *canvas, 15, 45), 2);
    for (const double x : {40.0, 60.0})
        for (const double y : {35.0, 45.0})
            EXPECT_EQ(yellowRimSamples(marked, *canvas, x, y), 0) << "corner centre " << x << ", " << y;

    manager->okButton()->click();
    ASSERT_NO_FATAL_FAILURE(
        nameChooseAndGenerate(tool->operationDialog(), "Drill", libraryTool("Drill D10")->id, ""));
    const QString gcode = postWithFanuc(window, folder.filePath("plate.nc"));
    // The program must visit the hole, and neither X of the corner centres may occur in it
    // anywhere.
    EXPECT_TRUE(gcode.contains("X15.000 Y45.000"));
    for (const char* corner : {"X40.000", "X60.000"})
        EXPECT_FALSE(gcode.contains(corner)) << corner;
}

TEST_F(CamTools2dTest, ThreadMillingFromItsRibbonButton)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    // An M10 thread with a pitch of 1.5 is cut in a hole of 10 - 1.5 = 8.5 mm.
    ASSERT_NO_FATAL_FAILURE(importPlate(window, {{30, 20, 8.5}}, "threadplate.step"));

    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Thread Mill"));
    QPointer<ThreadTool> tool = dynamic_cast<ThreadTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    cam::DrillHoleSelectionDialog* manager = tool->holeDialog();
    ASSERT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->windowTitle(), "Toolpath Hole Definition - Thread Mill");
    manager->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    manager->okButton()->click();
    const auto op = tool->operation();
    // Choosing the holes fills in their own diameter as the thread's, which is right only for a
    // hole already at the major diameter.
    EXPECT_DOUBLE_EQ(op->threadDiameter, 8.5) << "the tap-drill hole";
    ASSERT_TRUE(tool->operationDialog()->isVisible());

    // The user types the M10 major diameter over the tap-drill hole's.
    auto* diameter = road::labelled<QDoubleSpinBox>(tool->operationDialog(), "Major / Nominal Diameter:");
    ASSERT_NE(diameter, nullptr);
    EXPECT_DOUBLE_EQ(diameter->value(), 8.5);
    // Has to happen before Generate. The operation is read again afterwards to see that the typed
    // value, not the hole's, was used.
    diameter->setValue(10);
    const auto mill = libraryTool("Thread Mill M10x1.5");
    ASSERT_NE(mill, nullptr);
    ASSERT_NO_FATAL_FAILURE(nameChooseAndGenerate(tool->operationDialog(), "Thread Milling", mill->id, ""));
    ASSERT_NO_FATAL_FAILURE(expectOneRow(window, "[1] 📐 [2D Thread] Thread Milling"));
    EXPECT_DOUBLE_EQ(op->threadDiameter, 10);
    // Changing the diameter leaves the depth taken from the hole alone.
    EXPECT_NEAR(op->depth, -15, 1e-6);
    expectFinished(window, tool.data());
    // The helix runs inside the hole, hidden in a shaded view from above, so it is counted in the
    // wireframe iso view.
    EXPECT_GE(cyanOverPlate(canvas, "camtools2d_thread"), 200);
}

// Editing a drill shows its hole order; Verify opened and closed meanwhile
// leaves it to the edit, and the edit's Cancel takes it off the screen.
TEST_F(CamTools2dTest, TheHoleOrderGoesWithTheCancelledDrillEdit)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    const std::vector<Hole> holes = {{10, 10, 6.8}, {30, 20, 6.8}, {50, 30, 6.8}};
    ASSERT_NO_FATAL_FAILURE(importPlate(window, holes, "editplate.step"));
    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Drill"));
    QPointer<DrillTool> tool = dynamic_cast<DrillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    tool->holeDialog()->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    tool->holeDialog()->okButton()->click();
    ASSERT_NO_FATAL_FAILURE(
        nameChooseAndGenerate(tool->operationDialog(), "Drill", libraryTool("Drill D6.8")->id, ""));
    // The first tool must be gone before the edit, so that the drill tool found later is surely
    // the edit's own.
    expectFinished(window, tool.data());

    // A double click on the row edits the drill: the order is drawn.
    auto* rows = window.findChild<cam::ToolpathManagerWidget*>()->findChild<QListWidget*>();
    const QPoint row = rows->visualItemRect(rows->item(0)).center();
    // A plain click goes first, as with a real mouse, so the row is already current when the
    // double click arrives.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, row);
    QTest::qWait(100);
    QPointer<DrillTool> edit = dynamic_cast<DrillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->operationDialog()->isVisible());
    // The markers are rebuilt from the stored operation; nobody ticks a row in the hole manager
    // this time.
    ASSERT_EQ(edit->markers().objects().size(), 8u);
    QImage shown = dump(*canvas, "camtools2d_drill_edit");
    for (const Hole& h : holes)
        EXPECT_GE(yellowRimSamples(shown, *canvas, h.x, h.y), 2) << h.x << ", " << h.y;

    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Verify (3D Sim)"));
    QTest::qWait(200);
    const QList<QDialog*> dialogs = window.findChildren<QDialog*>();
    QDialog* verify = nullptr;
    // Several dialogs hang below the window, the drill's own among them, so the right one is found
    // by being visible and by its class name, which spares including its header.
    for (QDialog* dialog : dialogs)
        if (dialog->isVisible() && dialog->inherits("cam::SimulateDialog"))
            verify = dialog;
    ASSERT_NE(verify, nullptr);
    verify->close();
    QTest::qWait(200);
    // Closing Verify must not end the edit, and the next picture shows that it did not clear the
    // edit's markers either.
    ASSERT_TRUE(edit);
    shown = dump(*canvas, "camtools2d_drill_after_verify");
    EXPECT_GE(yellowRimSamples(shown, *canvas, holes[1].x, holes[1].y), 2) << "still the edit's";

    road::childWithText<QPushButton>(edit->operationDialog(), "Cancel")->click();
    // The title keeps its star after Cancel, because the drill made earlier is still unsaved.
    expectFinished(window, edit.data());
    shown = dump(*canvas, "camtools2d_drill_cancelled");
    // No rim point may stay yellow at any hole, so the order is off the screen and not just out of
    // the tool's list.
    for (const Hole& h : holes)
        EXPECT_EQ(yellowRimSamples(shown, *canvas, h.x, h.y), 0) << h.x << ", " << h.y;
}

} // namespace
