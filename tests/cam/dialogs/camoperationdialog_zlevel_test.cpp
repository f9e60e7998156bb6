// The Z-Level Profile rows of the Cut Parameters page.
#include "dialogfixture.h"
#include "pagehelpers.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "cam/generation3d/zlevelgenerator.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

// A 60 x 60 x 10 base with a radius-1 boss from Z 10 to 35 at (30, 30);
// the boss wall is the face to finish. A slim boss keeps the contours short,
// so the generator's collision checks stay quick.
struct Boss {
    TopoDS_Shape part;
    TopoDS_Face wall;
    // The wall is taken from the fused shape, not from the cylinder primitive, so it belongs to
    // the same part that contours() hands to the generator. The base has only flat faces, so the
    // cylinder test can match nothing but the boss wall.
    Boss()
    {
        const TopoDS_Shape base = BRepPrimAPI_MakeBox(60, 60, 10).Shape();
        const TopoDS_Shape boss =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 30, 10), gp_Dir(0, 0, 1)), 1, 25).Shape();
        part = BRepAlgoAPI_Fuse(base, boss).Shape();
        for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next()) {
            if (BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType() == GeomAbs_Cylinder)
                wall = TopoDS::Face(ex.Current());
        }
    }
};

// Reads and writes the five rows by label, always in the order of kRows. The C locale set before a
// dialog exists makes its spin boxes use a decimal point whatever the machine's settings.
class ZLevelSectionTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }

    // The page has to be switched first: field() skips labels on stack pages that are not current
    // and would return null, which the callers dereference.
    static QDoubleSpinBox* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        return field<QDoubleSpinBox>(dialog, label);
    }

    static std::vector<double> shown(cam::CamOperationDialog& dialog)
    {
        std::vector<double> values;
        for (const char* label : kRows)
            values.push_back(cut(dialog, label)->value());
        return values;
    }

    // The labels must match the dialog's texts exactly, colon included. The order is shared with
    // the expected lists, the `stored` list and `typed` below, so a reordered row has to be moved
    // in all of them.
    static constexpr const char* kRows[] = {"Z Stepdown per Pass:", "Steep Wall Angle Limit:",
                                            "Stock to Leave on Walls:", "Lead-in arc radius:",
                                            "Lead-out arc radius:"};
};

// Contours of the boss wall at each level, running in the operation's
// cut direction.
std::vector<std::vector<geom::Point>> contours(const std::shared_ptr<cam::ZLevelProfileOperation>& op,
                                               const std::shared_ptr<cam::Tool>& tool, const Boss& boss)
{
    std::vector<std::vector<geom::Point>> result;
    cam::ZLevelGenerator::generate(op, tool, boss.part, {}, false, &result);
    return result;
}

// Shoelace sum, twice the enclosed area: positive for a counter-clockwise loop seen from +Z. The
// unit square (0,0), (1,0), (1,1), (0,1), (0,0) gives 0 + 1 + 1 + 0 = 2. No term joins the last
// point to the first, so the loop must repeat its first point at the end. An empty loop gives 0.
double signedArea(const std::vector<geom::Point>& loop)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i)
        a += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return a;
}

} // namespace

TEST_F(ZLevelSectionTest, NewOperationShowsDefaultsWithoutCutDirection)
{
    auto op = makeOperation(OperationType::ZLevelProfile);
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_EQ(shown(dialog), (std::vector<double>{0.5, 30, 0, 2, 2}));
    bool note = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        note |= label->text() == "Choose a flat, ball or bull-nose mill. Entry and exit stay off the finish wall.";
    EXPECT_TRUE(note);
    // A combo offering "Climb" may exist for other operation types but must be hidden here.
    // isHidden() tells this even though the dialog itself is never shown, when isVisible() would
    // be false for every widget.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        EXPECT_TRUE(combo->findText("Climb") < 0 || combo->isHidden());
    showPage(dialog, "Depth Parameters");
    EXPECT_NE(field<QDoubleSpinBox>(dialog, "Top tool-tip Z:"), nullptr);
    EXPECT_NE(field<QDoubleSpinBox>(dialog, "Bottom tool-tip Z:"), nullptr);
}

TEST_F(ZLevelSectionTest, StoredValuesLoadClampedAndStoreAsShown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double stepDown, steep, leadIn;
        std::vector<double> expected;
    };
    // A stepdown of 0, 0.001 or NaN falls back to the default 0.5, while 0.002 is kept as a value
    // and raised to the minimum. An angle of 95 drops to 90 and a lead-in radius of 0 rises to
    // 0.1. The wall stock and lead-out radius are not set, so they show their defaults 0 and 2.
    const Case cases[] = {
        {0.0, 30, 0.0, {0.5, 30, 0, 0.1, 2}},
        {0.001, 95, 2, {0.5, 90, 0, 2, 2}},
        // Below the field's minimum of 0.01.
        {0.002, 30, 2, {0.01, 30, 0, 2, 2}},
        {nan, 30, 2, {0.5, 30, 0, 2, 2}},
    };
    // One tool serves all the cases. No table row is selected, yet Generate must not raise a
    // prompt.
    addProjectTool(cam::ToolType::EndMill, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepDown);
        auto op = std::static_pointer_cast<cam::ZLevelProfileOperation>(makeOperation(OperationType::ZLevelProfile));
        op->stepDown = c.stepDown;
        op->steepAngleThreshold = c.steep;
        op->leadInArcRadius = c.leadIn;
        // Neither of these two has a row among kRows. Both values differ from those of a fresh
        // operation (0 and true), so a Generate that reset them would be caught below.
        op->stockToLeaveFloors = 0.3;
        op->optimizeOrder = false;
        cam::CamOperationDialog dialog(op, &canvas);
        EXPECT_EQ(shown(dialog), c.expected);
        button(dialog, "Generate Toolpath")->click();
        EXPECT_TRUE(requests.empty());
        // Before the click only the page holds the corrected values; Generate must write them
        // back, so the same expected list applies to the operation. The NaN case can pass only if
        // the NaN is gone, as NaN equals nothing.
        const std::vector<double> stored{op->stepDown, op->steepAngleThreshold, op->stockToLeaveWalls,
                                         op->leadInArcRadius, op->leadOutArcRadius};
        EXPECT_EQ(stored, c.expected);
        EXPECT_DOUBLE_EQ(op->stockToLeaveFloors, 0.3);
        EXPECT_FALSE(op->optimizeOrder);
    }
}

// The cut direction is not on the page, so Generate keeps the stored one
// (a conventional operation stays conventional).
TEST_F(ZLevelSectionTest, RoundTripGeneratesTheBossContours)
{
    const Boss boss;
    auto tool = addProjectTool(cam::ToolType::EndMill, 1, "D6");
    tool->diameter = 6;
    tool->fluteLength = 30;
    tool->overallLength = 60;
    tool->shankDiameter = 6;
    auto op = std::static_pointer_cast<cam::ZLevelProfileOperation>(makeOperation(OperationType::ZLevelProfile));
    op->selectedFaces = {boss.wall};
    op->climbMilling = false;
    {
        // The inner block destroys this dialog before the operation is read and reopened, so the
        // checks see only what Generate stored.
        cam::CamOperationDialog dialog(op, &canvas);
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        // In kRows order, and each different from its default (0.5, 30, 0, 2, 2), so a row that is
        // not stored cannot pass by luck.
        const double typed[] = {2, 45, 0.2, 1.5, 3};
        for (int i = 0; i < 5; ++i)
            cut(dialog, kRows[i])->setValue(typed[i]);
        showPage(dialog, "Depth Parameters");
        field<QDoubleSpinBox>(dialog, "Top tool-tip Z:")->setValue(30);
        field<QDoubleSpinBox>(dialog, "Bottom tool-tip Z:")->setValue(28);
        // The six-column table lists the tools; row 0 is the one added above, which the toolId
        // check confirms.
        table(dialog, 6)->selectRow(0);
        button(dialog, "Generate Toolpath")->click();
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(generated.count(), 1);
    }
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->toolId, tool->id);
    EXPECT_DOUBLE_EQ(op->stepDown, 2);
    EXPECT_DOUBLE_EQ(op->steepAngleThreshold, 45);
    EXPECT_DOUBLE_EQ(op->stockToLeaveWalls, 0.2);
    EXPECT_DOUBLE_EQ(op->leadInArcRadius, 1.5);
    EXPECT_DOUBLE_EQ(op->leadOutArcRadius, 3);
    // The two tool-tip heights of the page are stored in the general topOfStock and depth fields,
    // as absolute Z values.
    EXPECT_DOUBLE_EQ(op->topOfStock, 30);
    EXPECT_DOUBLE_EQ(op->depth, 28);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_DOUBLE_EQ(op->stockToLeaveFloors, 0);
    EXPECT_TRUE(op->optimizeOrder);
    {
        cam::CamOperationDialog reopened(op, &canvas);
        EXPECT_EQ(shown(reopened), (std::vector<double>{2, 45, 0.2, 1.5, 3}));
    }

    // Two conventional (counter-clockwise) contours 4.2 mm from the axis
    // (boss, cutter radius and wall stock); two levels keep the run short.
    const auto strokes = contours(op, tool, boss);
    // From 30 down to 28 with a stepdown of 2 leaves the levels 30 and 28. The assertion also
    // guards the index into `levels`.
    ASSERT_EQ(strokes.size(), 2u);
    const double levels[] = {30, 28};
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        ASSERT_GE(strokes[i].size(), 3u);
        for (const geom::Point& p : strokes[i]) {
            EXPECT_NEAR(p.z, levels[i], 1e-9);
            // 1 for the boss, 3 for half the cutter diameter and 0.2 for the stock make 4.2. The
            // 0.01 allows for contours made of points along a circle.
            EXPECT_NEAR(std::hypot(p.x - 30, p.y - 30), 4.2, 0.01);
        }
        EXPECT_GT(signedArea(strokes[i]), 0.0);
    }

    // The same values set in code give the same contours.
    auto coded = std::static_pointer_cast<cam::ZLevelProfileOperation>(makeOperation(OperationType::ZLevelProfile));
    // The floor stock and order flag are left at their defaults, which the checks above showed
    // `op` to have as well, so both operations give the generator equal settings.
    coded->selectedFaces = {boss.wall};
    coded->toolId = tool->id;
    coded->climbMilling = false;
    coded->stepDown = 2;
    coded->steepAngleThreshold = 45;
    coded->stockToLeaveWalls = 0.2;
    coded->leadInArcRadius = 1.5;
    coded->leadOutArcRadius = 3;
    coded->topOfStock = 30;
    coded->depth = 28;
    const auto codedStrokes = contours(coded, tool, boss);
    // Sizes are asserted before the points are indexed, here and for each contour; a mismatch ends
    // the test instead of reading past the end.
    ASSERT_EQ(codedStrokes.size(), strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        ASSERT_EQ(codedStrokes[i].size(), strokes[i].size());
        for (std::size_t k = 0; k < strokes[i].size(); ++k) {
            EXPECT_DOUBLE_EQ(codedStrokes[i][k].x, strokes[i][k].x);
            EXPECT_DOUBLE_EQ(codedStrokes[i][k].y, strokes[i][k].y);
            EXPECT_DOUBLE_EQ(codedStrokes[i][k].z, strokes[i][k].z);
        }
    }
    EXPECT_EQ(coded->toolpath.size(), op->toolpath.size());
}
