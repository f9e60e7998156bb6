/*
 * Checks the plane translation on the model itself, without showing the canvas. The fixture swaps
 * the modal dialog for a runner that records what the dialog offered and answers from its own
 * fields; turn() fills those fields and then starts the command, which calls the runner
 * synchronously. The tests compare entities, bodies and the imported compound before and after the
 * turn and across undo and redo. They also hold the command to one undo step per accepted turn,
 * and to none when it is cancelled, has nothing to turn or fails.
 */
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QUndoStack>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>

namespace {

// Gives xmin, ymin, zmin, xmax, ymax, zmax in that order, so index 1 is the lowest y and index 2
// the lowest z.
std::array<double, 6> bounds(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    // BRepBndLib widens the box by the shape's tolerance; without clearing that gap the bounds
    // would lie slightly outside the geometry.
    box.SetGap(0.0);
    std::array<double, 6> b{};
    box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

void expectPoint(const geom::Point& p, double x, double y, double z, const std::string& what)
{
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
    EXPECT_NEAR(p.z, z, 1e-9) << what;
}

// Answers the plane dialog with the planes set here, or cancels it, and
// keeps what it was shown.
class CanvasTranslatePlane : public ::testing::Test {
protected:
    void SetUp() override
    {
        geom::LevelsManager::instance()->reset();
        // The runner is shared by the whole class and this one captures the fixture, so TearDown
        // has to put the previous one back before the fixture is destroyed.
        previous = CanvasWidget::setPlaneDialogRunner([this](QDialog& dialog) {
            ++shown;
            title = dialog.windowTitle();
            auto* source = dialog.findChild<QComboBox*>("sourcePlane");
            auto* destination = dialog.findChild<QComboBox*>("destinationPlane");
            if (!source || !destination)
                return int(QDialog::Rejected);
            // The starting choices are read before anything is set, so they show the dialog's own
            // defaults and not the planes the test asks for.
            startSource = source->currentText();
            startDestination = destination->currentText();
            for (int i = 0; i < source->count(); ++i)
                items << source->itemText(i);
            // Cancelling comes after the recording, so a cancelled dialog still counts in shown.
            if (cancel)
                return int(QDialog::Rejected);
            source->setCurrentText(from);
            destination->setCurrentText(to);
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        CanvasWidget::setPlaneDialogRunner(previous);
        geom::LevelsManager::instance()->reset();
    }

    // Both names must match entries of the combo boxes, since setCurrentText on a list that is not
    // editable ignores text it does not find.
    void turn(const QString& source, const QString& destination)
    {
        from = source;
        to = destination;
        canvas.translateToPlane();
    }
    int undoSteps() const { return canvas.getDocument()->getUndoStack()->count(); }

    CanvasWidget canvas;
    CanvasWidget::PlaneDialogRunner previous;
    QString from;
    QString to;
    bool cancel = false;
    int shown = 0;
    QString title;
    QString startSource;
    QString startDestination;
    QStringList items;
};

TEST_F(CanvasTranslatePlane, TopToBottomTurnsTheDrawingAsOneUndoStep)
{
    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 5), geom::Point(10, 0, 5)));
    // A copy, not a reference: the turn changes the stored entity, and the plane tag from before
    // is needed after the undo.
    const geom::Line line = std::get<geom::Line>(canvas.getEntities()[0]);
    turn("Top", "Bottom");
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(title, "Translate to Plane");
    EXPECT_EQ(startSource, "Right");
    EXPECT_EQ(startDestination, "Top");
    EXPECT_EQ(items, (QStringList{"Top", "Front", "Right", "Left", "Back", "Bottom"}));

    const auto& turned = std::get<geom::Line>(canvas.getEntities()[0]);
    // Top to Bottom is a half turn about X, which maps (x, y, z) to (x, -y, -z): the start (0, 0,
    // 5) goes to (0, 0, -5) while x stays.
    expectPoint(turned.start, 0, 0, -5, "start");
    expectPoint(turned.end, 10, 0, -5, "end");
    EXPECT_EQ(turned.plane, "3D");
    // Adding the line made no step of its own, so the single step here belongs to the turn.
    EXPECT_EQ(undoSteps(), 1);

    canvas.undo();
    const auto& back = std::get<geom::Line>(canvas.getEntities()[0]);
    expectPoint(back.start, 0, 0, 5, "undone start");
    EXPECT_EQ(back.plane, line.plane);
    canvas.redo();
    expectPoint(std::get<geom::Line>(canvas.getEntities()[0]).end, 10, 0, -5, "redone end");
}

TEST_F(CanvasTranslatePlane, EachPairTurnsTheSourceFaceOntoTheDestination)
{
    struct Case {
        const char* source;
        const char* destination;
        geom::Point in;
        geom::Point out;
    };
    // Each row sends one point through a turn about the origin. Right to Top carries +X onto +Z, a
    // quarter turn about Y; Top to Front carries +Z onto -Y, a quarter turn about X. Points off
    // the axis, such as (3, 1, 2), also catch a wrong sign on a second coordinate.
    const Case cases[] = {
        {"Right", "Top", {1, 0, 0}, {0, 0, 1}},
        {"Front", "Top", {0, -1, 0}, {0, 0, 1}},
        {"Top", "Front", {0, 0, 1}, {0, -1, 0}},
        {"Top", "Bottom", {0, 1, 0}, {0, -1, 0}}, // half turn about X
        {"Right", "Left", {1, 0, 1}, {-1, 0, -1}}, // half turn about Y
        {"Back", "Front", {3, 1, 2}, {3, -1, -2}}, // half turn about X
        {"Left", "Left", {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Clearing goes straight to the list and leaves the undo stack alone, so steps from
        // earlier rows still count at the end.
        canvas.getEntities().clear();
        canvas.addModelEntity(geom::Point(c.in.x, c.in.y, c.in.z));
        turn(c.source, c.destination);
        const auto& p = std::get<geom::Point>(canvas.getEntities()[0]);
        expectPoint(p, c.out.x, c.out.y, c.out.z, std::string(c.source) + " to " + c.destination);
        EXPECT_EQ(p.plane, "3D") << "tagged even when the planes are the same";
    }
    // Seven rows give seven steps, so even Left to Left, which moves nothing, is recorded.
    EXPECT_EQ(undoSteps(), int(std::size(cases)));
}

TEST_F(CanvasTranslatePlane, CancelOrAnEmptyDrawingChangeNothing)
{
    turn("Top", "Bottom");
    EXPECT_EQ(shown, 0) << "nothing to turn: no dialog";

    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 5), geom::Point(10, 0, 5)));
    cancel = true;
    turn("Top", "Bottom");
    EXPECT_EQ(shown, 1);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(canvas.getEntities()[0]).start.z, 5.0);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(CanvasTranslatePlane, BodiesTurnWithoutAnyDrawing)
{
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    body.name = "Box";
    body.level = 3;
    // A built body: no imported compound.
    canvas.getDocument()->addSolid(body);
    // Copying a TopoDS_Shape shares the underlying geometry, so IsEqual after the undo proves that
    // the same shape came back, not a rebuilt one.
    const TopoDS_Shape original = body.shape;

    turn("Top", "Bottom");
    ASSERT_EQ(shown, 1) << "a body alone is enough to open the dialog";
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const ImportedSolidBody& turned = canvas.getImportedSolids()[0];
    const std::array<double, 6> b = bounds(turned.shape);
    // The box spans 0 to 10 on each axis. Negating y and z moves those two ranges to -10 to 0 and
    // leaves x alone.
    const std::array<double, 6> expected = {0, -10, -10, 10, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-6) << "bound " << i;
    EXPECT_EQ(turned.name, "Box");
    EXPECT_EQ(turned.level, 3);
    // With no compound to begin with, the turn must not create one.
    EXPECT_TRUE(canvas.getNativeImportedShape().IsNull());

    canvas.undo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_TRUE(canvas.getImportedSolids()[0].shape.IsEqual(original));
}

TEST_F(CanvasTranslatePlane, TheImportedCompoundTurnsAndComesBackWithItsBodies)
{
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    canvas.getDocument()->addSolid(body);
    // The compound and the body start from the same shape, so one IsEqual target serves for the
    // undo.
    canvas.setNativeImportedShape(body.shape);
    turn("Top", "Bottom");
    EXPECT_NEAR(bounds(canvas.getNativeImportedShape())[1], -10.0, 1e-6);
    canvas.undo();
    EXPECT_TRUE(canvas.getNativeImportedShape().IsEqual(body.shape)) << "one undo brings the compound back";
    canvas.redo();
    EXPECT_NEAR(bounds(canvas.getNativeImportedShape())[2], -10.0, 1e-6);
}

TEST_F(CanvasTranslatePlane, ATransformThatFailsLeavesTheModelAsItWas)
{
    const geom::Line line(geom::Point(0, 0, 5), geom::Point(10, 0, 5));
    canvas.addModelEntity(line);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    canvas.getDocument()->addSolid(body);
    // A normal too short to give a direction: turning it throws.
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 1, 0)};
    // The smallest positive double is not zero, yet its square underflows to zero, so the length
    // comes out as zero when computed from squares.
    spline.normal = geom::Point(std::numeric_limits<double>::denorm_min(), 0, 0);
    canvas.addModelEntity(spline);
    const std::string plane = std::get<geom::Spline>(canvas.getEntities()[1]).plane;

    turn("Top", "Bottom");
    ASSERT_EQ(shown, 1);
    // A line, a body and the bad spline share the model, so a turn applied halfway would show in
    // one of these checks. The failed turn must leave no undo step either.
    EXPECT_TRUE(geom::areEntitiesEqual(canvas.getEntities()[0], line));
    EXPECT_EQ(std::get<geom::Spline>(canvas.getEntities()[1]).plane, plane);
    EXPECT_TRUE(canvas.getImportedSolids()[0].shape.IsEqual(body.shape));
    EXPECT_EQ(undoSteps(), 0);
}

} // namespace
