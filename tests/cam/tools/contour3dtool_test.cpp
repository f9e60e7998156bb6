// The 3D contour tool on a canvas without a 3D view: solid edges are handed
// to addSolidEdgeChain as a pick would find them, drawing entities are
// clicked through a fixed top projection (5 px per mm, origin at (300, 200)).
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopExp.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/chainoperations.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/camtools.h"
#include "cam/tools/chainpicking.h"
#include "cam/tools/contour3dtool.h"
#include "cam/tools/operationtools.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "geometry/repeatedcurves.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

// The straight edge between the two points, whichever way it runs.
TopoDS_Edge edgeBetween(const TopoDS_Shape& shape, const gp_Pnt& a, const gp_Pnt& b)
{
    // The explorer reaches an edge once for each face that uses it, so a shared edge turns up more
    // than once and the first hit is returned, with the orientation it has in that face. A caller
    // may rely on where the edge lies but not on which way it runs.
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
        TopoDS_Vertex v1, v2;
        TopExp::Vertices(edge, v1, v2);
        const gp_Pnt p1 = BRep_Tool::Pnt(v1), p2 = BRep_Tool::Pnt(v2);
        // Both orders of the ends are tried because the vertices come back in the order of the
        // curve, which need not be the order of a and b. An edge closed on itself has one vertex
        // for both ends, so it cannot match two different points.
        if ((p1.Distance(a) < 1e-7 && p2.Distance(b) < 1e-7) || (p1.Distance(b) < 1e-7 && p2.Distance(a) < 1e-7))
            return edge;
    }
    // A null edge means no match. SetUp turns that into a fatal failure, so a changed part is
    // noticed there and not later as a refused pick.
    return {};
}

// A line at Z 0 for the drawing. It keeps the default plane, so linesOn3D does not count it and a
// test can tell drawn lines from those made out of solid edges.
geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// Gives every test a chamfer cutter in the tool library, a canvas with a known projection and a
// pocketed block whose rim edge is ready to be picked. The tests drive the tool through its public
// methods and dialogs, then read the operation and the drawing.
class Contour3DToolTest : public cam3dtest::Cam3DToolTest {
public:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        chamfer = cam::createTool(cam::ToolType::ChamferMill);
        chamfer->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        chamfer->name = "Chamfer Mill D10 90deg 3F";
        chamfer->diameter = 10;
        chamfer->number = 1;
        if (auto* mill = dynamic_cast<cam::ChamferMill*>(chamfer.get())) {
            // At 90 degrees included the cone gains 1 mm of radius per millimetre of height: from
            // 0.25 at the tip it reaches the full 5 after 4.75 mm. The 20 mm chamfer in the
            // failure test is therefore far out of its reach.
            mill->includedAngle = 90;
            mill->tipDiameter = 0.5;
        }
        cam::ToolLibrary::instance().addTool(chamfer);
        canvas.resize(600, 400);
        // The scale and size here and the constants in pixel() belong together: 600 by 400 puts
        // the origin at the centre (300, 200). Change one without the other and the clicks miss
        // their entities.
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
        block = cam3dparts::pocketBlock();
        addBody(block);
        rim = edgeBetween(block, gp_Pnt(15, 10, 0), gp_Pnt(45, 10, 0));
        // A fatal failure in SetUp keeps the test body from running, so the tests use rim without
        // checking it again.
        ASSERT_FALSE(rim.IsNull());
    }

    // The pointer is good only while the tool is active: a change of tool or a finished generation
    // ends it. A function that returns a value cannot use ASSERT, so the check here is an EXPECT
    // and the callers assert on the result before using it.
    Contour3DTool* start()
    {
        canvas.setTool(Tool_Contour3D);
        auto* tool = dynamic_cast<Contour3DTool*>(canvas.getActiveTool());
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    // Screen Y grows downwards, hence the minus: (10, 15) in the drawing becomes pixel (350, 125).
    // Rounding puts the click within half a pixel, or 0.1 mm, of the point in each direction.
    static QPoint pixel(double x, double y)
    {
        return QPoint(static_cast<int>(std::lround(300 + 5 * x)), static_cast<int>(std::lround(200 - 5 * y)));
    }
    void click(double x, double y)
    {
        // The move comes first so that the canvas has seen the pointer at this place before the
        // button goes down.
        QTest::mouseMove(&canvas, pixel(x, y));
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x, y));
    }

    std::size_t linesOn3D() const
    {
        std::size_t n = 0;
        // The cast is there because this method is const while the entities are asked for on a
        // non-const canvas; the loop only reads them. Lines are told apart by their plane, "3D"
        // being the mark that the solid-edge lines carry.
        for (const geom::Entity& e : const_cast<CanvasWidget&>(canvas).getEntities())
            if (const auto* l = std::get_if<geom::Line>(&e); l && l->plane == "3D")
                ++n;
        return n;
    }

    TopoDS_Shape block;
    TopoDS_Edge rim;
    std::shared_ptr<cam::Tool> chamfer;
};

TEST_F(Contour3DToolTest, RegisteredForItsCanvasValueAndOperationType)
{
    Contour3DTool* tool = start();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{2});
    ASSERT_NE(tool->chainingDialog(), nullptr);
    EXPECT_TRUE(tool->chainingDialog()->isVisible());
    EXPECT_EQ(tool->chainingDialog()->windowTitle(), "Chaining - 3D Wireframe Chamfer");

    const cam::OperationToolEntry entry = cam::operationTool(cam::OperationType::Contour3D);
    // Both callables are checked before make is used below, so an entry that is not registered
    // stops the test here.
    ASSERT_TRUE(entry.make);
    ASSERT_TRUE(entry.rechain);
    std::unique_ptr<ToolBase> edit = entry.make(&canvas, std::make_shared<cam::Contour3DOperation>());
    EXPECT_NE(dynamic_cast<Contour3DTool*>(edit.get()), nullptr);
    // The operation's real type decides: a Contour3DOperation yields the tool, a plain
    // ContourOperation yields null and no tool that would work on the wrong data.
    EXPECT_EQ(entry.make(&canvas, std::make_shared<cam::ContourOperation>()), nullptr);
}

TEST_F(Contour3DToolTest, RimEdgeBringsInItsFaceWireOrAloneInPointMode)
{
    struct Case {
        cam::ChainingMode mode;
        std::size_t lines;
        bool closed;
    };
    // The straight rim edge alone becomes two lines, which form an open chain. In Chain mode the
    // wire around it comes along and gives eight, as four straight edges at two lines each would,
    // and closes.
    const Case cases[] = {{cam::ChainingMode::Chain, 8, true}, {cam::ChainingMode::Point, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        // The mode has to be set before the edge is handed over, since it decides how much of the
        // wire that call brings in.
        tool->chainingDialog()->setMode(c.mode);
        const std::size_t before = canvas.getEntities().size();
        ASSERT_TRUE(tool->addSolidEdgeChain(rim));
        const auto op = tool->operation();
        ASSERT_EQ(op->chains.size(), 1u);
        const geom::GeometryChain& chain = op->chains[0];
        EXPECT_EQ(chain.elements.size(), c.lines);
        EXPECT_EQ(chain.isClosed, c.closed);
        for (const geom::ChainElement& element : chain.elements) {
            const auto* l = std::get_if<geom::Line>(&element.entity);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->plane, "3D");
            EXPECT_NEAR(l->start.z, 0, 1e-9);
            EXPECT_NEAR(l->end.z, 0, 1e-9);
            // The pocket's rim, not the block's outline.
            EXPECT_GE(l->start.x, 15 - 1e-9);
            EXPECT_LE(l->start.x, 45 + 1e-9);
        }
        // The same lines are held in three places: in the chain with their direction, in the
        // operation's geometry and as entities of the drawing. The checks here cover the last two,
        // and the picker must point at the chain just added.
        EXPECT_EQ(op->geometry.size(), c.lines);
        ASSERT_EQ(canvas.getEntities().size(), before + c.lines);
        EXPECT_EQ(linesOn3D(), c.lines);
        EXPECT_EQ(tool->picker().selectedChainIndex(), 0);

        // One pick, one snapshot: one Undo takes all its lines away.
        canvas.undo();
        EXPECT_EQ(canvas.getEntities().size(), before);
        // Leaving for the select tool ends this one, so that the next case starts with an
        // operation that has no chains.
        canvas.setTool(Tool_Select);
    }
}

// A cylinder's side runs over its seam once each way: a rim picked there
// brings in its flat face's circle, never the seam and the other rim.
TEST_F(Contour3DToolTest, ACylinderRimBringsInItsFlatFacesCircle)
{
    // Radius 10 and height 25 from Z -25, so the top rim lies at Z 0 and the bottom one at -25.
    // The solid has three edges: two full circles and the straight seam on its side.
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(100, 0, -25), gp::DZ()), 10, 25).Shape();
    addBody(cylinder);
    struct Case {
        const char* what;
        bool seam;
        std::size_t lines;
    };
    for (const Case& c : {Case{"top rim", false, 32u}, Case{"seam", true, 2u}}) {
        SCOPED_TRACE(c.what);
        TopoDS_Edge picked;
        for (TopExp_Explorer ex(cylinder, TopAbs_EDGE); ex.More() && picked.IsNull(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            const bool straight = BRepAdaptor_Curve(edge).GetType() == GeomAbs_Line;
            // The curve type separates the seam from the circles. For a rim, the point at
            // parameter 0 must also lie at the top, which rejects the bottom circle at Z -25. The
            // loop stops at the first edge that fits.
            if (straight == c.seam && (c.seam || BRepAdaptor_Curve(edge).Value(0).Z() > -1e-9))
                picked = edge;
        }
        ASSERT_FALSE(picked.IsNull());
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->addSolidEdgeChain(picked));
        const geom::GeometryChain& chain = tool->operation()->chains.at(0);
        EXPECT_EQ(chain.elements.size(), c.lines);
        // The wire of the side face passes the seam twice, so a chain built from that face would
        // show a repeated curve here. The picked seam gives its own two lines and nothing else.
        EXPECT_FALSE(geom::findRepeatedCurve(chain));
        if (!c.seam) {
            EXPECT_TRUE(chain.isClosed);
            for (const geom::ChainElement& element : chain.elements)
                EXPECT_NEAR(std::get<geom::Line>(element.entity).start.z, 0.0, 1e-9);
        }
        canvas.setTool(Tool_Select);
    }
}

TEST_F(Contour3DToolTest, EveryEdgeClickAddsAChainAndReverseTurnsTheNextOneBeforeAnyPick)
{
    Contour3DTool* tool = start();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    // A copy, not a reference: Reverse changes the stored chain in place, and the order from
    // before it is needed for the comparisons down to the end of the test.
    const geom::GeometryChain forward = tool->operation()->chains[0];

    // A target exists: Reverse turns that chain, start element included.
    tool->onReverseDirectionClicked();
    const geom::GeometryChain& turned = tool->operation()->chains[0];
    ASSERT_EQ(turned.elements.size(), forward.elements.size());
    const std::size_t n = forward.elements.size();
    // Reversing turns the order round and sets a flag on each element, while the entities stay as
    // they were. With eight elements, turned[0] holds the line of forward[7] and turned[7] that of
    // forward[0].
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(turned.elements[i].reversed);
        EXPECT_TRUE(cam::entitiesEqual(turned.elements[i].entity, forward.elements[n - 1 - i].entity));
    }
    // Reverse with a target acts at once and must not arm anything as well, or the following pick
    // would be turned too.
    EXPECT_FALSE(tool->isPendingReversed());

    // Reselect: no target, so Reverse arms the next solid-edge chain.
    tool->onReselectGeometry();
    EXPECT_TRUE(tool->operation()->chains.empty());
    EXPECT_EQ(linesOn3D(), 8u) << "lines made from edges stay in the drawing";
    tool->onReverseDirectionClicked();
    EXPECT_TRUE(tool->isPendingReversed());
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    // Two picks after a single Reverse: both chains must come out reversed, so a solid-edge pick
    // does not use up the armed state.
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    const auto op = tool->operation();
    ASSERT_EQ(op->chains.size(), 2u) << "the same edge again is another chain";
    // Eight lines stayed from the first pick and the two new picks add eight each, which makes 24.
    EXPECT_EQ(linesOn3D(), 24u);
    for (const geom::GeometryChain& chain : op->chains) {
        ASSERT_EQ(chain.elements.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(chain.elements[i].reversed);
            EXPECT_TRUE(cam::entitiesEqual(chain.elements[i].entity, forward.elements[n - 1 - i].entity));
        }
        EXPECT_TRUE(chain.isClosed);
    }
    // The geometry keeps the lines in the order they were made.
    ASSERT_EQ(op->geometry.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_TRUE(cam::entitiesEqual(op->geometry[i], forward.elements[i].entity));

    // A drawing-entity pick disarms it.
    tool->onReverseDirectionClicked();
    tool->onReselectGeometry();
    tool->onReverseDirectionClicked();
    // The Reverse before the last Reselect still had a target; this one has none and arms the
    // flag. It must be seen set here, or finding it cleared after the click would prove nothing.
    ASSERT_TRUE(tool->isPendingReversed());
    // The line lies well away from the block's rim, so the click at X 110 can only mean this
    // entity. Reselect has emptied the operation, which is why one chain is expected afterwards.
    canvas.getEntities().push_back(line(100, 0, 120, 0));
    click(110, 0);
    EXPECT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_FALSE(tool->isPendingReversed());
}

TEST_F(Contour3DToolTest, DrawingEntitiesChainWithHalfMillimetreJointsAndClosedEntitiesStayAlone)
{
    struct Case {
        const char* name;
        std::vector<geom::Entity> entities;
        double clickX, clickY;
        std::size_t elements;
        bool closed;
    };
    // Each side of a 40 by 30 rectangle stops short of the next corner by this much. With g the
    // first side ends at X 39.7 and the next starts at 40: 0.3 is within the half millimetre, so
    // all four join and close. With h the gap is 0.6 and the clicked side stays alone.
    const double g = 0.3, h = 0.6;
    const Case cases[] = {
        {"0.3 mm gaps join",
         {line(0, 0, 40 - g, 0), line(40, 0, 40, 30 - g), line(40, 30, g, 30), line(0, 30, 0, g)},
         20, 0, 4, true},
        {"0.6 mm gaps do not",
         {line(0, 0, 40 - h, 0), line(40, 0, 40, 30 - h), line(40, 30, h, 30), line(0, 30, 0, h)},
         20, 0, 1, false},
        {"circle",
         {geom::Circle(geom::Point(20, 15, 0), 10, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
          line(30, 15, 50, 15)},
         10, 15, 1, true},
        {"ellipse",
         {geom::Ellipse(geom::Point(20, 15, 0), 12, 6, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
          line(32, 15, 50, 15)},
         8, 15, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The circle and the ellipse are clicked at their leftmost points, X 20 - 10 = 10 and 20 -
        // 12 = 8. The extra line starts exactly on the opposite side, at 30 or 32, where a joint
        // would be found if closed entities took part in chaining.
        canvas.getEntities() = c.entities;
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        click(c.clickX, c.clickY);
        const auto op = tool->operation();
        ASSERT_EQ(op->chains.size(), 1u);
        EXPECT_EQ(op->chains[0].elements.size(), c.elements);
        EXPECT_EQ(op->chains[0].isClosed, c.closed);
        // Drawing entities are chained as they are; no "3D" lines are made from them.
        EXPECT_EQ(linesOn3D(), 0u);
        // A second click on the stored chain takes it away.
        click(c.clickX, c.clickY);
        EXPECT_TRUE(op->chains.empty());
        EXPECT_TRUE(op->geometry.empty());
        canvas.setTool(Tool_Select);
    }
}

TEST_F(Contour3DToolTest, TheRimChainIsChamferedTwoMillimetresDownAndAddedOnce)
{
    Contour3DTool* tool = start();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    // OK in the chaining dialog leads on to the operation dialog. The cutter is then set straight
    // on the operation, because generation refuses to run without one.
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    const auto op = tool->operation();
    op->toolId = chamfer->id;
    // Generating ends the tool, so the raw pointer must not be used after events have run. The
    // QPointer turns null when the tool is destroyed, and op keeps the operation readable.
    QPointer<Contour3DTool> alive(tool);
    tool->onGenerateToolpath();
    EXPECT_TRUE(requests.empty());
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->isDirty);
    int feeds = 0;
    // The rim lies at Z 0, so cutting moves two millimetres down have Z -2. More than eight of
    // them are expected, eight being the number of lines in the chain.
    for (const cam::ToolpathMove& move : op->toolpath)
        if (!move.rapid && std::abs(move.position.z + 2.0) < 1e-6)
            ++feeds;
    EXPECT_GT(feeds, 8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull()) << "the tool ends after generating";
}

TEST_F(Contour3DToolTest, FailuresWarnKeepTheToolAndAddNothing)
{
    struct Case {
        const char* name;
        bool pick;
        bool cutter;
        double chamferWidth;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"no cutter", true, false, 1.0, "Toolpath", "Select a cutter before generating."},
        {"no chain", false, true, 1.0, "Toolpath", "Pick at least one chain before generating."},
        {"unreachable chamfer", true, true, 20.0, "3D contour generation stopped",
         "Chamfer width and tip clearance exceed the cutter's conical cutting diameter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The warnings collect in requests over the whole test, so each case empties the list and
        // can then ask for exactly one.
        requests.clear();
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        if (c.pick) {
            ASSERT_TRUE(tool->addSolidEdgeChain(rim));
        }
        tool->chainingDialog()->okButton()->click();
        const auto op = tool->operation();
        op->toolId = c.cutter ? chamfer->id : QString();
        op->chamferWidth = c.chamferWidth;
        // Hidden on purpose: the dialog found visible further down must have been brought back by
        // the refusal and not simply have stayed open.
        tool->operationDialog()->hide();
        tool->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, c.title);
        EXPECT_EQ(requests[0].text, c.text);
        EXPECT_TRUE(canvas.getCamOperations().empty());
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
        EXPECT_TRUE(tool->operationDialog()->isVisible()) << "the dialog comes back";
        // An end of the tool that was put off until events run would happen here, so the check for
        // the active tool has to come after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool) << "the tool stays";
        canvas.setTool(Tool_Select);
    }
}

// The lines a solid-edge pick puts into the drawing stay only with a
// generated operation: a tool that ends without one takes them back, with
// their undo steps and the modified flag, however it ends.
TEST_F(Contour3DToolTest, AToolEndedWithoutAnOperationLeavesNoLinesAndNoUndoStep)
{
    const std::function<void(Contour3DTool*)> ends[] = {
        [](Contour3DTool* tool) {
            // Cancel goes back to the operation dialog while there is a
            // chain; Cancel there ends the tool.
            tool->chainingDialog()->cancelButton()->click();
            ASSERT_TRUE(tool->operationDialog()->isVisible());
            tool->operationDialog()->reject();
        },
        [this](Contour3DTool*) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &escape);
        },
        [this](Contour3DTool*) { canvas.setTool(Tool_Line); },
    };
    const QUndoStack* stack = canvas.getDocument()->getUndoStack();
    for (const auto& end : ends) {
        // The previous round may have left the line tool active. Going back to select first gives
        // each round the same start, and the counts and the cleared modified flag are taken only
        // then.
        canvas.setTool(Tool_Select);
        canvas.getDocument()->setModified(false);
        const std::size_t before = canvas.getEntities().size();
        const int steps = stack->count();
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->addSolidEdgeChain(rim));
        ASSERT_EQ(linesOn3D(), 8u);
        // Set aside for a stock pick and back, it keeps them.
        canvas.setToolAside();
        ASSERT_TRUE(canvas.resumeToolSetAside());
        EXPECT_EQ(linesOn3D(), 8u);
        // A failed ASSERT inside one of the endings returns only from that lambda; this wrapper
        // carries it over to the test.
        ASSERT_NO_FATAL_FAILURE(end(tool));
        QCoreApplication::processEvents();
        // The old tool may be gone by now, so its pointer is only compared and not followed.
        EXPECT_NE(dynamic_cast<Contour3DTool*>(canvas.getActiveTool()), tool);
        EXPECT_EQ(canvas.getEntities().size(), before);
        EXPECT_EQ(linesOn3D(), 0u);
        EXPECT_EQ(stack->count(), steps) << "no undo step left to bring them back";
        EXPECT_FALSE(canvas.getDocument()->isModified());
        EXPECT_TRUE(canvas.getCamOperations().empty());
    }

    // A pick undone while the tool runs is not brought back by a redo.
    Contour3DTool* tool = start();
    ASSERT_NE(tool, nullptr);
    const int steps = stack->count();
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    canvas.undo();
    canvas.setTool(Tool_Select);
    EXPECT_FALSE(canvas.canRedo());
    // An undo stack counts undone steps as well, so an equal count means the undone pick was
    // removed and not merely left behind for a redo.
    EXPECT_EQ(stack->count(), steps);
    EXPECT_EQ(linesOn3D(), 0u);

    // Generated, the operation keeps its lines, one undo step per pick.
    tool = start();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->addSolidEdgeChain(rim));
    tool->chainingDialog()->okButton()->click();
    tool->operation()->toolId = chamfer->id;
    tool->onGenerateToolpath();
    QCoreApplication::processEvents();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(linesOn3D(), 8u);
    // One pick added one step, and storing the generated operation added none of its own.
    EXPECT_EQ(stack->count(), steps + 1);
}

TEST_F(Contour3DToolTest, AnEditWorksOnACopyUntilItGenerates)
{
    auto stored = std::make_shared<cam::Contour3DOperation>();
    {
        // The block keeps the tool pointer from being used later, since this tool ends once it has
        // generated. Only the shared operation is carried out of it.
        Contour3DTool* tool = start();
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->addSolidEdgeChain(rim));
        stored = tool->operation();
        stored->toolId = chamfer->id;
        tool->chainingDialog()->okButton()->click();
        tool->onGenerateToolpath();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    const std::vector<cam::ToolpathMove> path = stored->toolpath;
    ASSERT_FALSE(path.empty());

    // Re-chain, reverse and leave: the stored operation is as it was.
    auto* edit = new Contour3DTool(&canvas, stored);
    canvas.setActiveTool(edit);
    edit->onReselectGeometry();
    ASSERT_TRUE(edit->addSolidEdgeChain(rim));
    edit->onReverseDirectionClicked();
    // The edit holds its own operation object. Reselect, pick and Reverse above changed that one,
    // and the checks on stored below show that nothing got through.
    EXPECT_NE(edit->operation(), stored);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    edit->keyPressEvent(&escape);
    canvas.setActiveTool(nullptr);
    ASSERT_EQ(stored->chains.size(), 1u);
    EXPECT_FALSE(stored->chains[0].elements.front().reversed);
    EXPECT_EQ(stored->toolpath.size(), path.size());
    EXPECT_FALSE(stored->isDirty);

    // Generating commits into the stored object, which is not added again.
    edit = new Contour3DTool(&canvas, stored);
    canvas.setActiveTool(edit);
    // No pick is needed first: the edit starts with the stored chain, which is the target that
    // Reverse turns. The cutter also comes from the stored operation.
    edit->onReverseDirectionClicked();
    edit->onGenerateToolpath();
    EXPECT_TRUE(requests.empty());
    // Still one operation and still the same object, so whatever else holds a pointer to it sees
    // the new path and the reversed chain.
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], stored);
    EXPECT_TRUE(stored->chains[0].elements.front().reversed);
    canvas.setActiveTool(nullptr);
}

} // namespace
