/*
 * Checks scaling of the selected entities by a factor that is typed in or worked out from a
 * measured and a required length. The tool remembers the drawing it was opened on, so a change
 * made behind its back causes a refusal with a prompt in place of a scale. A successful Apply also
 * marks the operations that used the old geometry as dirty and empties their toolpaths, while
 * unrelated operations keep theirs.
 */
#include "tests/tools/edit/transformtoolfixture.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "cam/model/chainoperations.h"
#include "tests/app/promptlog.h"
#include "tools/edit/scaletool.h"

namespace {

using transformtest::TransformToolTest;

class ScaleToolTest : public TransformToolTest {
protected:
    // The panel field labelled `label`.
    QDoubleSpinBox* field(const QString& label)
    {
        // Finds the field through its label's buddy, so a label without one gives null, just as an
        // unknown text does.
        for (QLabel* candidate : panel()->findChildren<QLabel*>())
            if (candidate->text() == label)
                return qobject_cast<QDoubleSpinBox*>(candidate->buddy());
        return nullptr;
    }
    void useRatio(double measured, double required)
    {
        // Both lengths must be in place before the button is pressed, as it divides them at that
        // moment: 40 measured and 10 required give 0.25.
        field("Measured length")->setValue(measured);
        field("Required length")->setValue(required);
        control("Use required / measured")->click();
    }
    PromptLog prompts;
};

// Each refusal tells why under "Scale" and leaves drawing and stack alone.
TEST_F(ScaleToolTest, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        // Runs after the tool is installed, so that the drawing no longer matches what the tool
        // saw when it opened.
        std::function<void()> meddle;
        QString message;
    };
    // The deleted entity is the unselected line, so changes outside the selection are refused too.
    // The moved line keeps the entity count, which leaves only its geometry to give it away. The
    // last ratio, 1e9 / 1e-9 = 1e18, is refused by the ratio button itself.
    const std::vector<Case> cases = {
        {"an entity deleted", [this] { entities().pop_back(); },
         "Drawing changed. Cancel and select again."},
        {"a selected line moved in place",
         [this] { std::get<geom::Line>(entities()[0]).end.x = 50; },
         "Selection geometry changed. Cancel and select again."},
        {"a ratio out of range", [this] { useRatio(1e-9, 1e9); },
         "The requested ratio is outside the supported scale range. No geometry was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entities() = {line(0, 0, 0, 10, 0, 0, true), line(0, 5, 0, 10, 5, 0)};
        prompts.requests.clear();
        auto* tool = install<ScaleTool>(Tool_Scale);
        field("Scale factor")->setValue(2.0);
        c.meddle();
        // Copied after the meddling, so the comparison shows only what the tool changed.
        const std::vector<geom::Entity> before = entities();
        // The ratio case has already prompted. Pressing Apply as well would scale by the valid
        // factor of 2 that is still set.
        if (c.message != "The requested ratio is outside the supported scale range. No geometry was changed.")
            control("Apply selected scale")->click();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Scale");
        EXPECT_EQ(prompts.requests[0].text, c.message);
        EXPECT_DOUBLE_EQ(tool->factor(), 2.0);
        EXPECT_EQ(steps(), 0);
        ASSERT_EQ(entities().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(geom::areEntitiesEqual(entities()[i], before[i]));
        EXPECT_EQ(canvas.getActiveTool(), tool);
    }
}

TEST_F(ScaleToolTest, ApplyScalesAndFlagsOperationsOnTheOldGeometry)
{
    const geom::Line scaled = line(10, 0, 0, 20, 0, 0, true);
    geom::Circle hole(geom::Point(30, 0, 0), 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    hole.plane = "Top";
    hole.selected = true;
    const geom::Line kept = line(0, 40, 0, 10, 40, 0);
    entities() = {scaled, hole, kept};
    // Each operation gets a toolpath of one move, so that clearing it can be seen.
    cam::ToolpathMove move;
    move.position = cam::MovePoint(1, 1, 1);
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->chains.push_back({{{scaled, false}}, false});
    pocket->toolpath = {move};
    pocket->isDirty = false;
    auto drill = std::make_shared<cam::DrillOperation>();
    // The drill is tied to the circle only by a hole point at its centre, unlike the pocket, which
    // holds the line in a chain.
    drill->holePoints = {geom::Point(30, 0, 0)};
    drill->toolpath = {move};
    drill->isDirty = false;
    auto other = std::make_shared<cam::ContourOperation>();
    other->chains.push_back({{{kept, false}}, false});
    other->toolpath = {move};
    other->isDirty = false;
    canvas.getCamOperations() = {pocket, drill, other};

    auto* tool = install<ScaleTool>(Tool_Scale);
    ASSERT_NE(tool, nullptr);
    useRatio(40, 10);
    EXPECT_DOUBLE_EQ(tool->factor(), 0.25);
    // The typed factor replaces the 0.25 from the ratio, and Apply uses 2 alone.
    field("Scale factor")->setValue(2.0);
    control("Apply selected scale")->click();

    // The scale is about the origin, so positions double as well as sizes: x from 10 to 20, the
    // circle's centre from 30 to 60 and its radius from 2 to 4.
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 0, 0);
    expectPoint(std::get<geom::Circle>(entities()[1]).center, 60, 0, 0);
    EXPECT_DOUBLE_EQ(std::get<geom::Circle>(entities()[1]).radius, 4);
    EXPECT_EQ(canvas.getDocument()->getUndoStack()->undoText(), "Scale selected drawing entities");
    EXPECT_TRUE(pocket->isDirty);
    EXPECT_TRUE(pocket->toolpath.empty());
    // The chain keeps the old line. The operation is only flagged, not moved along with the
    // drawing.
    expectPoint(std::get<geom::Line>(pocket->chains[0].elements[0].entity).start, 10, 0, 0);
    EXPECT_TRUE(drill->isDirty);
    EXPECT_TRUE(drill->toolpath.empty());
    EXPECT_FALSE(other->isDirty);
    EXPECT_EQ(other->toolpath.size(), 1u);
    EXPECT_TRUE(prompts.requests.empty());
}

TEST_F(ScaleToolTest, WithoutASelectionNothingCanBeApplied)
{
    entities() = {line(0, 0, 0, 10, 0, 0)};
    auto* tool = install<ScaleTool>(Tool_Scale);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(control<QLabel>("Scale 0 selected drawing entities only. Other drawings, layers and solids are "
                                "unchanged. Green is the proposed geometry. Select entities before opening Scale."));
    // Enter is tried as well below, since it could reach the tool without the disabled button.
    EXPECT_FALSE(control("Apply selected scale")->isEnabled());
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    press(Qt::Key_Return);
    EXPECT_EQ(steps(), 0);
}

} // namespace
