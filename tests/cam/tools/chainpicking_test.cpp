/*
 * Feeds synthetic mouse events to a cam::ChainPicker and checks what reaches the operation, the
 * canvas and the dialogs. A test puts entities on the canvas, presses at a model point or drags a
 * pixel window, then reads the stored chains, the flat geometry list, the selected flags and the
 * arrows. The fixture connects the chaining dialog's mode to the picker and keeps the dialog
 * visible, since a hidden one blocks picking. Prompts are recorded instead of shown. The last test
 * needs no fixture and checks the free functions for ends, equality, reversal and tangents that
 * chain building rests on.
 */
#include "cam/tools/chainpicking.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/operations.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "geometry/chain.h"
#include "geometry/strokes.h"
#include "tests/cam/tools/topviewprojector.h"
#include "ui/prompter.h"

namespace {

using cam::ChainingMode;
using chaintest::TopViewProjector;

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// The axis points along +x, so the circle's own start and end both lie at (x + r, y): circle(100,
// 10, 8) starts at (108, 10).
geom::Circle circle(double x, double y, double r)
{
    return geom::Circle(geom::Point(x, y, 0), r, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
}

// Expects four poles. The end knots have multiplicity 4, which is degree 3 plus one, so the curve
// starts on the first pole and ends on the last, leaving along the first leg of the control
// polygon.
geom::Spline cubic(std::vector<geom::Point> poles)
{
    geom::Spline s;
    s.controlPoints = std::move(poles);
    s.knots = {0.0, 1.0};
    s.multiplicities = {4, 4};
    return s;
}

// The flag lives in the variant's alternatives, not in the variant, so it takes a visit to read
// it. An entity type without a selected member would not compile here.
bool selected(const geom::Entity& e)
{
    return std::visit([](const auto& v) { return v.selected; }, e);
}

// Start and end of a line element as stored.
void expectLine(const geom::Entity& e, double x1, double y1, double x2, double y2, const char* what)
{
    // Guards the std::get below, which would throw on another type. A fatal assertion in a helper
    // returns from the helper alone, so the calling test goes on.
    ASSERT_TRUE(std::holds_alternative<geom::Line>(e)) << what;
    const geom::Line& l = std::get<geom::Line>(e);
    EXPECT_NEAR(l.start.x, x1, 1e-9) << what;
    EXPECT_NEAR(l.start.y, y1, 1e-9) << what;
    EXPECT_NEAR(l.end.x, x2, 1e-9) << what;
    EXPECT_NEAR(l.end.y, y2, 1e-9) << what;
}

// The engine over an offscreen canvas, seen from the top; the chaining
// dialog is shown as the tool shows it and drives the mode.
class ChainPicking : public ::testing::Test {
protected:
    // Runs before each test. The levels manager is a process-wide singleton, so hidden levels left
    // by another test would change what a window picks.
    void SetUp() override
    {
        geom::LevelsManager::instance()->reset();
        // Answers with OK at once, so no test waits for a user, and keeps the request so that
        // warnings can be counted. The lambda holds this fixture's address, which is why TearDown
        // has to replace it.
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            prompts.push_back(request);
            ui::Prompter::Answer answer;
            answer.button = QMessageBox::Ok;
            answer.accepted = true;
            return answer;
        });
        picker.setProjector(std::make_unique<TopViewProjector>());
        picker.setOperation(op);
        // The null second dialog stands for picking without an operation dialog; the test of
        // confirm and cancel passes a real one.
        picker.setDialogs(&chaining, nullptr);
        // Without this connection setMode() on the dialog would not reach the picker, and the
        // partial and window tests would click in the wrong mode.
        QObject::connect(&chaining, &cam::WireframeChainingDialog::modeChanged, &picker,
                         &cam::ChainPicker::onChainingModeChanged);
        // Presses are ignored while this dialog is hidden, so it has to be visible before the
        // first click.
        chaining.show();
    }
    void TearDown() override
    {
        // Drops the handler while the fixture is still alive; it captures this and would dangle
        // for the next prompt.
        ui::Prompter::setHandler({});
        geom::LevelsManager::instance()->reset();
    }

    // Returns the canvas's own vector. Positions in it are the indices that hoverEntity() and
    // nearestEntity() report, so the order of insertion matters. Adding entities may invalidate
    // references taken earlier.
    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    // Draws a loop of 160 mm counterclockwise, each line starting exactly where the one before
    // ends, so following the lines as drawn needs no reversal.
    void addRectangle()
    {
        entities().push_back(line(0, 0, 50, 0));   // A
        entities().push_back(line(50, 0, 50, 30)); // B
        entities().push_back(line(50, 30, 0, 30)); // C
        entities().push_back(line(0, 30, 0, 0));   // D
    }

    // Sends a press without a release, which is enough for a pick. The model point and its pixel
    // are passed together and must agree: the pixel serves hit testing in the projector, the model
    // point tells which end is nearer.
    void click(double x, double y, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = TopViewProjector::pixel(x, y);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), button, button, Qt::NoModifier);
        picker.mousePress(geom::Point(x, y, 0), &press);
    }
    // Takes opposite corners in model millimetres and turns them into pixels, so a test can
    // compare the window with entity coordinates directly.
    void window(double x1, double y1, double x2, double y2, bool ctrl = false)
    {
        windowPixels(TopViewProjector::pixel(x1, y1), TopViewProjector::pixel(x2, y2), ctrl);
    }
    // Plays a full drag of press, move and release. The model points are all zero, so the window
    // can come from the pixels alone. The dialog is left in Window mode, so a later click() in the
    // same test would start a window instead of a pick.
    void windowPixels(const QPoint& from, const QPoint& to, bool ctrl = false)
    {
        chaining.setMode(ChainingMode::Window);
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                          mods);
        picker.mousePress(geom::Point(0, 0, 0), &press);
        // Qt reports no causing button for a move but lists the held one; the release below is the
        // other way round. The modifiers are repeated on all three events, so Ctrl counts as held
        // throughout.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, mods);
        picker.mouseMove(geom::Point(0, 0, 0), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(to), Qt::LeftButton, Qt::NoButton,
                            mods);
        picker.mouseRelease(geom::Point(0, 0, 0), &release);
    }
    // geometry holds the chains' entity copies, chain after chain.
    void expectGeometryFollowsChains()
    {
        // Runs through the flat list in step with the nested loops, so a wrong order fails as well
        // as a wrong entity.
        std::size_t k = 0;
        for (const geom::GeometryChain& chain : op->chains)
            for (const geom::ChainElement& element : chain.elements) {
                // Stops before the index below would run past a list that is too short.
                ASSERT_LT(k, op->geometry.size());
                EXPECT_TRUE(geom::areEntitiesEqual(op->geometry[k++], element.entity));
            }
        // Catches leftover entries, for example from a chain that was removed without its
        // geometry.
        EXPECT_EQ(k, op->geometry.size());
    }

    // Must stay the first member: the dialog and the picker are built with its address, and
    // members are destroyed in reverse order, so the canvas outlives both.
    CanvasWidget canvas;
    cam::WireframeChainingDialog chaining{&canvas};
    cam::ChainPicker picker{&canvas};
    std::shared_ptr<cam::ContourOperation> op = std::make_shared<cam::ContourOperation>();
    // Holds the warnings raised during the test; an empty list is itself checked where a window
    // should fail quietly.
    std::vector<ui::Prompter::Request> prompts;
};

// Clicks line B, which runs from (50, 0) to (50, 30), on either side of its middle at y = 15. The
// end nearer to the click becomes the chain's start, so y = 5 runs upwards and y = 25 runs
// downwards.
TEST_F(ChainPicking, ChainClickFollowsTheLoopFromTheNearerEnd)
{
    struct Case {
        double clickY;
        // Expected lines in chain order: x1, y1, x2, y2.
        double lines[4][4];
    };
    const Case cases[] = {
        // Nearer B's start: B, C, D, A as drawn.
        {5, {{50, 0, 50, 30}, {50, 30, 0, 30}, {0, 30, 0, 0}, {0, 0, 50, 0}}},
        // Nearer its end: B, A, D, C, each a reversed copy.
        {25, {{50, 30, 50, 0}, {50, 0, 0, 0}, {0, 0, 0, 30}, {0, 30, 50, 30}}},
    };
    // All cases share one fixture, so the canvas and the operation are emptied each round.
    // Otherwise the second click would hit the chain stored by the first and remove it.
    for (const Case& c : cases) {
        entities().clear();
        op->chains.clear();
        op->geometry.clear();
        addRectangle();
        click(50, c.clickY);
        ASSERT_EQ(op->chains.size(), 1u) << c.clickY;
        const geom::GeometryChain& chain = op->chains[0];
        EXPECT_TRUE(chain.isClosed);
        ASSERT_EQ(chain.elements.size(), 4u);
        ASSERT_EQ(op->geometry.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const double* l = c.lines[i];
            // The direction taken from the click is in the copied coordinates, which are already
            // swapped in the second case. The flag stays false there, since setting it too would
            // turn the line back.
            EXPECT_FALSE(chain.elements[i].reversed) << i;
            expectLine(chain.elements[i].entity, l[0], l[1], l[2], l[3], "element");
            expectLine(op->geometry[i], l[0], l[1], l[2], l[3], "geometry");
        }
        for (const geom::Entity& e : entities())
            EXPECT_TRUE(selected(e));
        // A click in chain mode stores its chain in the operation at once and leaves nothing
        // waiting for a confirmation.
        EXPECT_TRUE(picker.pendingEntities().empty());
        EXPECT_EQ(picker.selectedChainIndex(), 0);
        // A closed chain gets its start arrow only, highlighted while picking.
        ASSERT_EQ(canvas.chainingArrows().size(), 1u);
        EXPECT_FALSE(canvas.chainingArrows()[0].showEndArrow);
        EXPECT_TRUE(canvas.chainingArrows()[0].highlighted);
        // The arrow follows the first element as it is run: B goes up from its start (+1) and down
        // from its end (-1).
        EXPECT_NEAR(canvas.chainingArrows()[0].startDirection.y, c.clickY < 15 ? 1.0 : -1.0, 1e-12);
    }
}

// Brackets the default join tolerance: a gap of 0.09 mm gives one chain of two lines, a gap of
// 0.11 mm leaves the clicked line alone.
TEST_F(ChainPicking, EndsJoinWithinATenthOfAMillimetre)
{
    struct Case {
        double gap;
        std::size_t elements;
        bool endArrow;
    };
    for (const Case& c : {Case{0.09, 2, true}, Case{0.11, 1, true}}) {
        entities().clear();
        op->chains.clear();
        op->geometry.clear();
        entities().push_back(line(0, 0, 20, 0));
        entities().push_back(line(20 + c.gap, 0, 40, 0));
        // Close to the first line's start, so the chain leaves through x = 20, where the gap is.
        click(2, 0);
        ASSERT_EQ(op->chains.size(), 1u) << c.gap;
        EXPECT_EQ(op->chains[0].elements.size(), c.elements) << c.gap;
        EXPECT_FALSE(op->chains[0].isClosed);
        // The selected flag has to follow membership: the second line is marked if it was joined
        // and left unmarked if not.
        EXPECT_EQ(selected(entities()[1]), c.elements == 2) << c.gap;
        ASSERT_EQ(canvas.chainingArrows().size(), 1u);
        // In both cases the chain's ends lie 20 mm or more apart, so the open chain shows its end
        // arrow.
        EXPECT_EQ(canvas.chainingArrows()[0].showEndArrow, c.endArrow);
    }
}

TEST_F(ChainPicking, NearlyClosedChainIsOpenButShowsNoEndArrow)
{
    // A U whose ends are 0.3 mm apart, and a circle on its own.
    entities().push_back(line(0, 0, 40, 0));
    entities().push_back(line(40, 0, 40, 20));
    entities().push_back(line(40, 20, 0, 20));
    // Ends at y = 0.3, beyond the 0.1 mm join tolerance, so the loop does not close, yet it is
    // close enough to the start at the origin for the end arrow to be left out.
    entities().push_back(line(0, 20, 0, 0.3));
    entities().push_back(circle(100, 10, 8));
    click(20, 0);
    // The circle's right side, 100 + 8. It is too far from the U to join it and becomes a second
    // chain.
    click(108, 10);
    ASSERT_EQ(op->chains.size(), 2u);
    EXPECT_FALSE(op->chains[0].isClosed);
    EXPECT_EQ(op->chains[0].elements.size(), 4u);
    EXPECT_TRUE(op->chains[1].isClosed);
    ASSERT_EQ(op->chains[1].elements.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<geom::Circle>(op->chains[1].elements[0].entity));
    ASSERT_EQ(canvas.chainingArrows().size(), 2u);
    // The end arrow therefore does not simply follow isClosed: this chain is open and still has
    // none.
    EXPECT_FALSE(canvas.chainingArrows()[0].showEndArrow);
    // Only the latest pick is highlighted.
    EXPECT_FALSE(canvas.chainingArrows()[0].highlighted);
    EXPECT_TRUE(canvas.chainingArrows()[1].highlighted);
    expectGeometryFollowsChains();
}

TEST_F(ChainPicking, DimensionsAndTextLabelsAreNeverPickedOrGrown)
{
    addRectangle();
    entities().push_back(
        geom::Dimension(geom::Horizontal, geom::Point(100, 100, 0), geom::Point(150, 100, 0),
                        geom::Point(125, 110, 0), 50.0, ""));
    // All three points of the label coincide, so it has no extent of its own apart from its text.
    const geom::Point insertion(120, -60, 0);
    geom::Dimension text(geom::ImportedText, insertion, insertion, insertion, 0.0, "LABEL");
    text.textHeight = 5.0;
    entities().push_back(text);

    // From the origin corner the loop comes back to the origin, where the
    // dimensions start and end by the picking rule.
    click(2, 0);
    ASSERT_EQ(op->chains.size(), 1u);
    // Four, not six: growth passes through the origin, and counting the dimension and the label as
    // candidates there would append them.
    EXPECT_EQ(op->chains[0].elements.size(), 4u);
    EXPECT_EQ(op->geometry.size(), 4u);
    for (const geom::GeometryChain& chain : op->chains)
        for (const geom::ChainElement& element : chain.elements)
            EXPECT_TRUE(geom::isStroke(element.entity));
    EXPECT_FALSE(selected(entities()[4]));
    EXPECT_FALSE(selected(entities()[5]));

    // A click right on the dimension picks nothing and hovers nothing.
    const TopViewProjector projector;
    QPoint onDimension;
    bool found = false;
    // Searches for a pixel the projector itself places on the dimension. The measured points are
    // at pixel y = 100 and the dimension line at y = 90, with x from 300 to 350, so the scanned
    // block covers them with a margin. This keeps the test from passing merely because the click
    // missed.
    for (int x = 290; x <= 360 && !found; ++x)
        for (int y = 80; y <= 110 && !found; ++y)
            if (projector.entityScreenDistance(entities()[4], QPoint(x, y)) < 0.5) {
                onDimension = QPoint(x, y);
                found = true;
            }
    ASSERT_TRUE(found);
    // Undoes TopViewProjector::pixel(), which puts the origin at (200, 200) with y downwards:
    // pixel (300, 90) gives the model point (100, 110). click() then projects it back to the same
    // pixel.
    const double mx = onDimension.x() - 200.0;
    const double my = 200.0 - onDimension.y();
    click(mx, my);
    EXPECT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 4u);
    EXPECT_TRUE(picker.pendingEntities().empty());
    // Both searches answer -1 when no stroke is in reach. They are asked directly because an
    // unchanged chain count alone would not show which of them skipped the dimension.
    EXPECT_EQ(picker.nearestEntity(onDimension), -1);
    EXPECT_EQ(picker.hoverEntity(onDimension), -1);
}

TEST_F(ChainPicking, ClickOnAStoredChainRemovesIt)
{
    addRectangle();
    entities().push_back(circle(100, 15, 10));
    click(25, 0);
    click(110, 15);
    ASSERT_EQ(op->chains.size(), 2u);
    // The chain was picked through A, but a press on another of its elements removes it as a
    // whole.
    click(25, 30); // C of the rectangle
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<geom::Circle>(op->chains[0].elements[0].entity));
    // The flat list loses the rectangle's four lines as well, so the circle moves up to index 0.
    ASSERT_EQ(op->geometry.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<geom::Circle>(op->geometry[0]));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(selected(entities()[i])) << i;
    EXPECT_TRUE(selected(entities()[4]));
    // The selected index is cleared rather than left pointing at a chain that has moved or gone.
    EXPECT_EQ(picker.selectedChainIndex(), -1);

    // Right presses and presses while the dialog is hidden never pick.
    click(25, 30, Qt::RightButton);
    // C is free again after the removal, so a left press here would store a new chain. That is
    // what makes the unchanged count meaningful, here and after hiding the dialog.
    EXPECT_EQ(op->chains.size(), 1u);
    chaining.hide();
    click(25, 30);
    EXPECT_EQ(op->chains.size(), 1u);
}

// The first click keeps one entity pending, the second names the last entity of the run. Each line
// is 20 mm long, so x = 50 falls on the third, while x = 12 falls on the first again.
TEST_F(ChainPicking, PartialPicksFromTheFirstToTheSecondEntity)
{
    struct Case {
        const char* name;
        bool reverseBetween;
        double secondX;
    };
    const Case cases[] = {{"forward", false, 50}, {"reversed", true, 50}, {"same entity", false, 12}};
    for (const Case& c : cases) {
        entities().clear();
        op->chains.clear();
        op->geometry.clear();
        // The open run A-B-C-D, A's free end at the origin.
        for (int i = 0; i < 4; ++i)
            entities().push_back(line(20 * i, 0, 20 * (i + 1), 0));
        chaining.setMode(ChainingMode::Partial);
        click(2, 0);
        // Between the two clicks nothing is stored yet; the picked entity is held in the pending
        // list.
        EXPECT_TRUE(picker.isPartialActive()) << c.name;
        ASSERT_EQ(picker.pendingEntities().size(), 1u);
        if (c.reverseBetween)
            picker.onReverseDirectionClicked();
        // Completes the run. Reversing beforehand acts on the pending entity, as the operation has
        // no chain at that point.
        click(c.secondX, 0);
        EXPECT_FALSE(picker.isPartialActive()) << c.name;
        // The second click hit the first entity again. The partial pick ends, but its single
        // entity stays pending instead of being stored as a chain.
        if (c.secondX < 20) {
            EXPECT_TRUE(op->chains.empty()) << c.name;
            EXPECT_EQ(picker.pendingEntities().size(), 1u) << c.name;
            continue;
        }
        ASSERT_EQ(op->chains.size(), 1u) << c.name;
        const geom::GeometryChain& chain = op->chains[0];
        ASSERT_EQ(chain.elements.size(), 3u) << c.name;
        EXPECT_FALSE(chain.isClosed);
        for (int i = 0; i < 3; ++i) {
            const int drawn = c.reverseBetween ? 2 - i : i;
            EXPECT_EQ(chain.elements[i].reversed, c.reverseBetween) << c.name << i;
            // The coordinates stay as drawn and the reversed flag carries the direction, unlike a
            // chain click near an end, which stores swapped copies with the flag false.
            expectLine(chain.elements[i].entity, 20 * drawn, 0, 20 * (drawn + 1), 0, c.name);
        }
        // The run stops at the second clicked entity, although the fourth line would join on.
        EXPECT_FALSE(selected(entities()[3])) << c.name;
        EXPECT_TRUE(picker.pendingEntities().empty());
    }
}

TEST_F(ChainPicking, WindowAddsEnclosedStrokesAndCtrlWindowRemovesThem)
{
    addRectangle();
    entities().push_back(circle(100, 15, 10));
    // Plants an old toolpath and a clean flag, so the checks below can show that a change of
    // chains drops the toolpath and marks the operation dirty.
    op->toolpath.resize(3);
    op->isDirty = false;

    // Encloses the rectangle and the circle, which reaches from x = 90 to 110 and from y = 5 to
    // 25. The strokes are grouped by joining ends, giving two chains from five entities.
    window(-5, -5, 115, 40);
    ASSERT_EQ(op->chains.size(), 2u);
    EXPECT_EQ(chaining.windowTitle(), "2 chains - Window adds, Ctrl+Window removes");
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->geometry.size(), 5u);
    for (const geom::Entity& e : entities())
        EXPECT_TRUE(selected(e));
    EXPECT_TRUE(op->chains[0].isClosed);
    EXPECT_TRUE(op->chains[1].isClosed);

    // The same window again adds nothing twice.
    window(-5, -5, 115, 40);
    EXPECT_EQ(op->geometry.size(), 5u);

    // Holds the circle entirely and stays clear of the rectangle, whose right side is at x = 50,
    // so just one of the two chains goes.
    window(85, 0, 115, 30, true);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 4u);
    EXPECT_EQ(op->geometry.size(), 4u);
    EXPECT_FALSE(selected(entities()[4]));
    EXPECT_EQ(chaining.windowTitle(), "1 chains - Window adds, Ctrl+Window removes");

    // Half of the circle inside, or a window two pixels wide: nothing.
    window(85, 0, 100, 30);
    EXPECT_EQ(op->chains.size(), 1u);
    const QPoint corner = TopViewProjector::pixel(-5, -5);
    // Adds one pixel in x to the corner and 100 in y. The window's height is ample, so its width
    // is what makes it too small to count.
    windowPixels(corner, corner + QPoint(1, -100));
    EXPECT_EQ(op->chains.size(), 1u);
    EXPECT_TRUE(prompts.empty());
    // A window that is rejected still has to end the drag on release; otherwise the next move
    // would continue it.
    EXPECT_FALSE(picker.isDragging());
}

TEST_F(ChainPicking, WindowSkipsHiddenLevelsAndKeepsChainsOnFailure)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    // Lies inside the window just like the visible line at y = 20, so its level is the sole reason
    // for leaving it out.
    geom::Line hidden = line(10, 10, 30, 10);
    hidden.level = 2;
    entities().push_back(hidden);
    entities().push_back(line(10, 20, 30, 20));
    window(0, 0, 40, 30);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_NEAR(std::get<geom::Line>(op->chains[0].elements[0].entity).start.y, 20, 1e-12);

    // A stroke that cannot be sampled stops the selection with a warning.
    entities().push_back(line(60, 60, 60, 60));
    // Reset so that the failing window below can be seen to leave the operation untouched.
    op->isDirty = false;
    // This Ctrl window encloses the stored line and would normally remove it. The zero-length line
    // lies outside at (60, 60) and stops the selection all the same, so chains and geometry stay
    // as they were.
    window(0, 0, 40, 30, true);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Stroke selection");
    EXPECT_FALSE(prompts[0].text.isEmpty());
    EXPECT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->geometry.size(), 1u);
    EXPECT_FALSE(op->isDirty);
}

// Covers both ways of turning a chain: an open one has its order reversed from end to end, a
// closed one keeps its first element and reverses the rest. In both cases the flags are inverted
// and the stored coordinates are kept.
TEST_F(ChainPicking, ReverseTurnsTheSelectedChain)
{
    // The closed triangle A, B, C, and an open run of two.
    geom::GeometryChain closed;
    closed.isClosed = true;
    closed.elements = {{line(0, 0, 10, 0), false}, {line(10, 0, 5, 8), false}, {line(5, 8, 0, 0), false}};
    geom::GeometryChain open;
    // The mixed flags show that reversing inverts each flag instead of setting it: false, true
    // becomes false, true again, with the two lines exchanged.
    open.elements = {{line(20, 0, 30, 0), false}, {line(30, 0, 40, 0), true}};
    op->chains = {closed, open};

    picker.onReverseDirectionClicked(); // no chain selected: the last
    ASSERT_EQ(op->chains[1].elements.size(), 2u);
    expectLine(op->chains[1].elements[0].entity, 30, 0, 40, 0, "open first");
    EXPECT_FALSE(op->chains[1].elements[0].reversed);
    EXPECT_TRUE(op->chains[1].elements[1].reversed);

    chaining.hide();
    // Pick the triangle so that it is the selected chain.
    op->chains.erase(op->chains.begin());
    // The stored triangle was erased first, because a press on a line that belongs to a stored
    // chain would remove that chain instead of picking a new one.
    entities() = {line(0, 0, 10, 0), line(10, 0, 5, 8), line(5, 8, 0, 0)};
    chaining.show();
    // Exactly the middle of A. The coordinates expected below need A to be taken as drawn, so a
    // tie goes to the line's start.
    click(5, 0);
    ASSERT_EQ(op->chains.size(), 2u);
    ASSERT_EQ(picker.selectedChainIndex(), 1);
    picker.onReverseDirectionClicked();
    const geom::GeometryChain& turned = op->chains[1];
    ASSERT_EQ(turned.elements.size(), 3u);
    // A, B, C turns into A, C, B. Run backwards, A leads from (10, 0) to the origin, C on to (5,
    // 8) and B back to (10, 0), so the loop still joins up and starts on the same entity.
    expectLine(turned.elements[0].entity, 0, 0, 10, 0, "A");
    expectLine(turned.elements[1].entity, 5, 8, 0, 0, "C");
    expectLine(turned.elements[2].entity, 10, 0, 5, 8, "B");
    for (const geom::ChainElement& element : turned.elements)
        EXPECT_TRUE(element.reversed);
    EXPECT_TRUE(turned.isClosed);
    expectGeometryFollowsChains();
    // The arrow now leaves A's end towards its start.
    EXPECT_NEAR(canvas.chainingArrows()[1].startDirection.x, -1.0, 1e-12);
}

// The pixel is 6 away from the first line and 1 away from the second. Hovering stops at the first
// stroke in list order that is close enough, while nearestEntity() compares distances, so the two
// give different answers.
TEST_F(ChainPicking, HoverTakesTheFirstStrokeUnderEightPixels)
{
    entities().push_back(line(0, 6, 40, 6));
    entities().push_back(line(0, 1, 40, 1));
    const QPoint at = TopViewProjector::pixel(20, 0);
    EXPECT_EQ(picker.hoverEntity(at), 0);
    EXPECT_EQ(picker.nearestEntity(at), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    picker.mouseMove(geom::Point(20, 0, 0), &move);
    // A move without a button held passes the hover result, not the nearest entity, on to the
    // canvas.
    EXPECT_EQ(canvas.getHoveredEntity(), 0);
}

TEST_F(ChainPicking, ConfirmStoresThePendingChainAndCancelEndsWithoutChains)
{
    cam::CamOperationDialog operationDialog(op, &canvas);
    picker.setDialogs(&chaining, &operationDialog);
    // Counts how often picking is given up as a whole, as opposed to a cancel that merely goes
    // back to the operation dialog.
    QSignalSpy canceled(&picker, &cam::ChainPicker::pickingCanceled);
    entities().push_back(circle(0, 0, 10));

    // The operation has no chain yet, so there is nothing to go back to and the signal is sent.
    picker.onChainingCanceled();
    EXPECT_EQ(canceled.count(), 1);

    chaining.setMode(ChainingMode::Partial);
    // In Partial mode the circle stays pending after one click, which leaves onChainingConfirmed()
    // something to store.
    click(10, 0);
    ASSERT_EQ(picker.pendingEntities().size(), 1u);
    // Moves the pending circle into the operation and swaps the dialogs; the operation dialog
    // comes up with the new chain selected.
    picker.onChainingConfirmed();
    EXPECT_FALSE(chaining.isVisible());
    EXPECT_TRUE(operationDialog.isVisible());
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_TRUE(op->chains[0].isClosed);
    EXPECT_EQ(operationDialog.getSelectedChainIndex(), 0);
    EXPECT_TRUE(selected(entities()[0]));

    // Add Chain returns to picking with the chain kept; Cancel goes back.
    picker.onAddChainRequested();
    EXPECT_TRUE(chaining.isVisible());
    EXPECT_FALSE(operationDialog.isVisible());
    EXPECT_TRUE(selected(entities()[0]));
    picker.onChainingCanceled();
    // Still one: with a chain stored, cancelling returns to the operation dialog without the
    // signal.
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_FALSE(chaining.isVisible());
    EXPECT_TRUE(operationDialog.isVisible());

    // Reselect starts from nothing.
    picker.onReselectGeometry();
    // Unlike adding a chain, reselecting empties the operation and clears the selected flags
    // before it swaps the dialogs back.
    EXPECT_TRUE(op->chains.empty());
    EXPECT_TRUE(op->geometry.empty());
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_TRUE(chaining.isVisible());
    EXPECT_FALSE(operationDialog.isVisible());
}

// The scale is the chain's length divided by 500: 160 mm gives 0.32. For 1 mm that would be 0.002,
// and 0.008 is expected instead, so very short chains keep a visible arrow.
TEST_F(ChainPicking, EngravingArrowsScaleWithTheChainLength)
{
    auto engraving = std::make_shared<cam::EngravingOperation>();
    picker.setOperation(engraving);
    addRectangle(); // 160 mm round
    entities().push_back(line(100, 0, 100, 1)); // 1 mm
    click(25, 0);
    click(100, 0.5);
    ASSERT_EQ(canvas.chainingArrows().size(), 2u);
    EXPECT_NEAR(canvas.chainingArrows()[0].scale, 160.0 / 500.0, 1e-6);
    EXPECT_NEAR(canvas.chainingArrows()[1].scale, 0.008, 1e-12);
    EXPECT_TRUE(canvas.chainingArrows()[1].showEndArrow);
    picker.setOperation(op);
    // The contour operation has no chains, so rebuilding the arrows removes the ones left from the
    // engraving.
    picker.updateVisualArrows();
    EXPECT_TRUE(canvas.chainingArrows().empty());
}

// Runs the same drawing through two pickers that differ in their options alone, so each difference
// in the counts comes from a growth rule.
TEST_F(ChainPicking, GrowthRulesFollowTheToolsOptions)
{
    // The contour rules against the pocket's: 0.5 mm joints, no growth from
    // a clicked circle, growth ends once the loop is closed.
    cam::ChainPickingOptions pocket;
    pocket.joinTolerance = 0.5;
    pocket.growFromCircles = false;
    pocket.stopWhenClosed = true;
    struct Case {
        const char* name;
        bool pocketRules;
        std::size_t loopElements;
        bool loopClosed;
        std::size_t gapElements;
        std::size_t circleElements;
    };
    const Case cases[] = {
        // The spur at the loop's start is appended after the loop closes.
        {"contour", false, 5, false, 1, 2},
        {"pocket", true, 4, true, 2, 1},
    };
    for (const Case& c : cases) {
        // A picker of its own, because the options are given at construction. It shares the canvas
        // and the visible dialog with the fixture's picker, which gets no events here.
        cam::ChainPicker own(&canvas, c.pocketRules ? pocket : cam::ChainPickingOptions{});
        own.setProjector(std::make_unique<TopViewProjector>());
        own.setDialogs(&chaining, nullptr);
        entities().clear();
        addRectangle();
        entities().push_back(line(0, 0, -10, 0));            // spur at A's start
        entities().push_back(line(100, 0, 120, 0));
        entities().push_back(line(120.4, 0, 140, 0));        // 0.4 mm gap
        entities().push_back(circle(200, 0, 10));
        entities().push_back(line(210, 0, 230, 0));          // from the circle's start
        // Gives every click a fresh operation, so chains[0] is always the one just picked and no
        // press can hit an earlier chain and remove it. Returning the shared pointer lets each
        // result be checked afterwards.
        const auto pick = [&](double x, double y) {
            auto target = std::make_shared<cam::ContourOperation>();
            own.setOperation(target);
            const QPoint at = TopViewProjector::pixel(x, y);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            own.mousePress(geom::Point(x, y, 0), &press);
            return target;
        };
        // From A near its start the growth goes A, B, C, D back to the origin. Contour rules then
        // run on to the spur and end open at (-10, 0) with 5 elements; pocket rules stop at the
        // closed loop with 4.
        auto loop = pick(10, 0);
        ASSERT_EQ(loop->chains.size(), 1u) << c.name;
        EXPECT_EQ(loop->chains[0].elements.size(), c.loopElements) << c.name;
        EXPECT_EQ(loop->chains[0].isClosed, c.loopClosed) << c.name;
        // The 0.4 mm gap lies between the two tolerances: 0.1 mm leaves the line alone, 0.5 mm
        // joins the next one.
        auto gap = pick(101, 0);
        ASSERT_EQ(gap->chains.size(), 1u) << c.name;
        EXPECT_EQ(gap->chains[0].elements.size(), c.gapElements) << c.name;
        // Clicks the circle opposite its start at (210, 0), where the extra line begins. The line
        // is joined through that start, not through the clicked side, and just when growth from
        // circles is allowed.
        auto round = pick(190, 0);
        ASSERT_EQ(round->chains.size(), 1u) << c.name;
        EXPECT_EQ(round->chains[0].elements.size(), c.circleElements) << c.name;
        // Holds for both rule sets: the chain begun on the circle counts as closed even with the
        // line appended.
        EXPECT_TRUE(round->chains[0].isClosed) << c.name;
    }
}

TEST_F(ChainPicking, ClosedEntityToleranceKeepsNearlyClosedEntitiesAlone)
{
    // An arc whose ends lie 0.1 mm apart and a line on from its end: with
    // the tolerance the arc is a loop of its own, without it the line joins.
    const double r = 10, gap = 0.1;
    // Leaves out gap / r = 0.01 rad of the full turn. On a radius of 10 this puts the ends about
    // 0.1 mm apart.
    const double sweep = 2 * M_PI - gap / r;
    const geom::Arc arc(geom::Point(0, 0, 0), r, 0.0, sweep, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    const geom::Point end = arc.endPoint();
    struct Case {
        double tolerance;
        std::size_t elements;
    };
    for (const Case c : {Case{0.0, 2}, Case{0.2, 1}}) {
        cam::ChainPickingOptions options;
        // Smaller than the arc's 0.1 mm gap, so the arc's own ends do not join by this tolerance
        // and closedEntityTolerance alone decides.
        options.joinTolerance = 0.05;
        options.closedEntityTolerance = c.tolerance;
        cam::ChainPicker own(&canvas, options);
        own.setProjector(std::make_unique<TopViewProjector>());
        own.setDialogs(&chaining, nullptr);
        auto target = std::make_shared<cam::ContourOperation>();
        own.setOperation(target);
        entities().clear();
        entities().push_back(arc);
        // Starts exactly on the arc's end, so it joins under the tightest tolerance unless the arc
        // is taken as closed.
        entities().push_back(line(end.x, end.y, end.x - 20, end.y - 20));
        // Nearer the arc's start, so it runs on into the line.
        const QPoint at = TopViewProjector::pixel(0, 10);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        own.mousePress(geom::Point(0, 10, 0), &press);
        ASSERT_EQ(target->chains.size(), 1u) << c.tolerance;
        EXPECT_EQ(target->chains[0].elements.size(), c.elements) << c.tolerance;
    }
}

// Checks the geometry rules directly, without picker or canvas. The expected values are worked out
// by hand from the entities' definitions.
TEST(ChainEntityRules, OwnEndsEqualityAndTangents)
{
    const geom::Circle c = circle(10, 0, 5);
    EXPECT_NEAR(cam::getStartPoint(c).x, 15, 1e-12);
    EXPECT_NEAR(cam::getEndPoint(c).x, 15, 1e-12);
    // The axis here is +y, so the ellipse starts and ends at 8 along y, the first of its two
    // radii.
    const geom::Ellipse e(geom::Point(0, 0, 0), 8, 3, geom::Point(0, 0, 1), geom::Point(0, 1, 0));
    EXPECT_NEAR(cam::getStartPoint(e).y, 8, 1e-12);
    EXPECT_NEAR(cam::getEndPoint(e).y, 8, 1e-12);
    const geom::Dimension d(geom::Horizontal, geom::Point(5, 5, 0), geom::Point(9, 5, 0), geom::Point(7, 8, 0), 4,
                            "");
    // A dimension reports the origin for its ends, not its measured points at (5, 5) and (9, 5).
    // Code that joins ends therefore has to leave dimensions out first.
    EXPECT_NEAR(cam::getStartPoint(d).distanceTo3D(geom::Point(0, 0, 0)), 0, 1e-12);
    // Not equal even to itself, so a lookup by equality cannot find a dimension.
    EXPECT_FALSE(cam::entitiesEqual(d, d));

    // Same ends, count and degree, different middle: the kernel's test
    // calls them equal, the samples do not.
    const geom::Spline s1 = cubic({{0, 0, 0}, {10, 10, 0}, {20, 10, 0}, {30, 0, 0}});
    const geom::Spline s2 = cubic({{0, 0, 0}, {10, -10, 0}, {20, -10, 0}, {30, 0, 0}});
    EXPECT_TRUE(geom::areEntitiesEqual(s1, s2));
    EXPECT_FALSE(cam::entitiesEqual(s1, s2));
    // With the third argument false the samples are not compared, and the result agrees with the
    // kernel's test again.
    EXPECT_TRUE(cam::entitiesEqual(s1, s2, false));
    // Equality ignores direction, so an entity still matches its reversed copy in a chain.
    EXPECT_TRUE(cam::entitiesEqual(s1, cam::reverseEntity(s1)));

    const geom::Arc arc(geom::Point(0, 0, 0), 10, 0.0, 1.5707963267948966, true, geom::Point(0, 0, 1),
                        geom::Point(1, 0, 0));
    // Reversing swaps the two angles and flips ccw together. Doing one without the other would
    // describe the remaining three quarters of the circle.
    const geom::Arc turned = std::get<geom::Arc>(cam::reverseEntity(arc));
    EXPECT_DOUBLE_EQ(turned.startAngle, arc.endAngle);
    EXPECT_FALSE(turned.ccw);
    EXPECT_TRUE(cam::entitiesEqual(arc, turned));
    EXPECT_NEAR(cam::getStartPoint(turned).y, 10, 1e-9);

    // One tangent query and its answer. atStart refers to the start of the run, not of the entity:
    // the reversed arc starts at its 90 degree end, and its ccw direction (-1, 0) there turns into
    // (1, 0).
    struct Tangent {
        geom::Entity entity;
        bool reversed;
        bool atStart;
        double x, y;
    };
    const Tangent tangents[] = {
        {line(0, 0, 0, 4), false, true, 0, 1},
        {line(0, 0, 0, 4), true, false, 0, -1},
        {c, false, true, 0, 1},
        {c, true, true, 0, -1},
        {arc, false, true, 0, 1},  // ccw from angle 0
        {arc, false, false, -1, 0}, // ccw at 90 degrees
        {arc, true, true, 1, 0},    // run backwards from 90 degrees
        {s1, false, true, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
        {s1, true, true, -1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
        {d, false, true, 1, 0},
    };
    int i = 0;
    for (const Tangent& t : tangents) {
        // Without the fourth argument the tangent is the planar one. The dimension in the last row
        // has no direction of its own and yields (1, 0).
        const geom::Point v = cam::getEntityTangent(t.entity, t.reversed, t.atStart);
        EXPECT_NEAR(v.x, t.x, 1e-9) << i;
        EXPECT_NEAR(v.y, t.y, 1e-9) << i;
        ++i;
    }

    // 3D tangents: circles and ellipses from normal x x axis, spline legs
    // by their 3D length.
    const geom::Circle front(geom::Point(0, 0, 0), 5, geom::Point(0, -1, 0), geom::Point(1, 0, 0));
    const geom::Ellipse tilted(geom::Point(0, 0, 0), 8, 3, geom::Point(0, 0, 1), geom::Point(0, 1, 0));
    // The first leg is (3, 0, 4) with length 5, hence the tangent (0.6, 0, 0.8).
    const geom::Spline rising = cubic({{0, 0, 0}, {3, 0, 4}, {6, 0, 4}, {9, 0, 0}});
    struct Tangent3D {
        geom::Entity entity;
        bool reversed;
        bool atStart;
        double x, y, z;
    };
    const Tangent3D tangents3D[] = {
        {front, false, true, 0, 0, 1},
        {front, true, true, 0, 0, -1},
        {tilted, false, true, -1, 0, 0},
        {tilted, true, false, 1, 0, 0},
        {rising, false, true, 0.6, 0, 0.8},
        {line(0, 0, 0, 4), false, true, 0, 1, 0},
    };
    i = 0;
    for (const Tangent3D& t : tangents3D) {
        // The last argument asks for the 3D tangent, so z is checked as well.
        const geom::Point v = cam::getEntityTangent(t.entity, t.reversed, t.atStart, true);
        EXPECT_NEAR(v.x, t.x, 1e-9) << i;
        EXPECT_NEAR(v.y, t.y, 1e-9) << i;
        EXPECT_NEAR(v.z, t.z, 1e-9) << i;
        ++i;
    }
}

} // namespace
