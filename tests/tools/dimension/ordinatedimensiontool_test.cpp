/*
 * Drives the ordinate and symmetric dimension tools with clicks and keys, and checks the
 * dimensions they leave in the document. A dimension takes two clicks, first the feature and then
 * the text position; after that the tool waits for the next feature. Reference picks come before
 * that: a datum for ordinates, a diameter axis and a Z face for turning, a centerline for
 * symmetric diameters. Without such a pick the reference stays at zero. The tests also cover the
 * mode keys, the panel's texts and leaving with Escape.
 */
#include "tools/dimension/ordinatedimensiontool.h"
#include "tools/dimension/symmetricdimensiontool.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "canvas/dimensionlabels.h"
#include "tests/tools/dimension/dimensionfixture.h"

namespace {

class OrdinateDimensionToolTest : public dimtest::DimensionToolTest {
protected:
    // The label is known only by how its text begins, so new wording there makes this return null.
    QLabel* statusLabel()
    {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Datum:")) || label->text().startsWith("Centerline"))
                return label;
        return nullptr;
    }
    template <class T>
    T* childWithText(const QString& text)
    {
        for (T* child : panel->findChildren<T*>())
            if (child->text() == text)
                return child;
        return nullptr;
    }
    // D arms the datum pick and the following click sets it, so the next click a test makes is
    // already a feature. The check is an EXPECT because googletest's ASSERT macros need a function
    // that returns void.
    OrdinateDimensionTool* startWithDatum(double x, double y)
    {
        auto* tool = start<OrdinateDimensionTool>(Tool_OrdinateDimension);
        QTest::keyClick(&canvas, Qt::Key_D);
        EXPECT_EQ(tool->step(), OrdinateDimensionTool::PickDatum);
        click(x, y);
        return tool;
    }
};

TEST_F(OrdinateDimensionToolTest, OrdinatesFromADatum)
{
    const struct {
        // Text position, then the expected result for feature (30, 20) and datum (10, 5): X is 30
        // - 10 = 20, Y is 20 - 5 = 15. Text at (31, 50) is further off in y, which gives an X
        // ordinate; (60, 21) is further off in x and gives Y; (45, 35) is 15 off both ways, and
        // the tie goes to X. The doglegs lie 0.7 of the way along the longer offset, such as 20 +
        // 0.7 * 30 = 41.
        double mx, my;
        geom::DimensionType kind;
        double value, doglegX, doglegY;
    } cases[] = {{31, 50, geom::OrdinateX, 20, 31, 41}, {60, 21, geom::OrdinateY, 15, 51, 21},
                 {45, 35, geom::OrdinateX, 20, 45, 30.5}};
    auto* tool = startWithDatum(10, 5);
    ASSERT_NE(tool, nullptr);
    for (const auto& c : cases) {
        click(30, 20);
        ASSERT_EQ(tool->step(), OrdinateDimensionTool::Place);
        click(c.mx, c.my);
        EXPECT_EQ(tool->step(), OrdinateDimensionTool::PickFeature) << "the tool stays for the next feature";
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, c.kind) << c.mx;
        EXPECT_DOUBLE_EQ(d.value, c.value);
        expectPoint(d.leaderDogleg, c.doglegX, c.doglegY, 0);
        expectPoint(d.datumPoint, 10, 5, 0);
        expectPoint(d.textPosition, c.mx, c.my, 0);
        EXPECT_TRUE(d.hasRelativeCoordinates);
    }
    // The first dimension is still in place after two more, and its label has two decimals.
    EXPECT_EQ(canvas::dimensionLabelText(std::get<geom::Dimension>(entities()[0])), "X 20.00");
}

TEST_F(OrdinateDimensionToolTest, ModeKeysChangeThePreviewInPlace)
{
    auto* tool = startWithDatum(10, 5);
    click(30, 20);
    moveTo(31, 50);
    // The dimension is the last preview entity; std::get throws if something else is put behind
    // it.
    const auto previewKind = [tool] {
        const std::vector<geom::Entity> preview = tool->getPreviewEntities();
        return std::get<geom::Dimension>(preview.back()).dimType;
    };
    EXPECT_EQ(previewKind(), geom::OrdinateX);
    // Each key expects another kind than the one before it, so a key that is ignored shows up. The
    // mouse stays still meanwhile: the preview has to change from the key alone.
    const struct {
        Qt::Key key;
        geom::DimensionType kind;
    } keys[] = {{Qt::Key_Y, geom::OrdinateY}, {Qt::Key_C, geom::PointCoordinates}, {Qt::Key_X, geom::OrdinateX},
                {Qt::Key_T, geom::TurningOrdinate}, {Qt::Key_A, geom::OrdinateX}};
    for (const auto& k : keys) {
        QTest::keyClick(&canvas, k.key);
        EXPECT_EQ(previewKind(), k.kind) << k.key;
    }
    // Both coordinates go into one dimension, X 30 - 10 = 20 as the value and Y 20 - 5 = 15 as the
    // secondary value. Here the dogleg lies halfway in x, between 30 and 31.
    QTest::keyClick(&canvas, Qt::Key_C);
    click(31, 50);
    EXPECT_DOUBLE_EQ(lastDimension().value, 20);
    EXPECT_DOUBLE_EQ(lastDimension().secondaryValue, 15);
    expectPoint(lastDimension().leaderDogleg, 30.5, 50, 0);
}

TEST_F(OrdinateDimensionToolTest, TurningDiameterAndZ)
{
    auto* tool = start<OrdinateDimensionTool>(Tool_OrdinateDimension);
    ASSERT_TRUE(panel);
    auto* turning = childWithText<QPushButton>("Switch to Turning Mode (\u00D8 & Z)");
    ASSERT_NE(turning, nullptr);
    turning->click();
    EXPECT_EQ(tool->mode(), OrdinateDimensionTool::Turning);
    childWithText<QPushButton>("Pick Diameter Axis (Centerline)...")->click();
    // Only y = 2 of this pick and x = 100 of the next one enter the result. The feature at (80,
    // 12.5) then gives the diameter 2 * (12.5 - 2) = 21 and the length 80 - 100 = -20, with its
    // sign kept.
    click(40, 2);
    childWithText<QPushButton>("Pick Length / Z Axis (Face Datum)...")->click();
    click(100, 30);
    click(80, 12.5);
    click(90, 40);
    const geom::Dimension& d = lastDimension();
    EXPECT_EQ(d.dimType, geom::TurningOrdinate);
    EXPECT_DOUBLE_EQ(d.value, 21);
    EXPECT_DOUBLE_EQ(d.secondaryValue, -20);
    EXPECT_EQ(canvas::dimensionLabelText(d), "\u00D821.00\nZ -20.00");
}

TEST_F(OrdinateDimensionToolTest, StatusTextUsesTheDecimals)
{
    auto* tool = startWithDatum(10, 5);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(statusLabel(), nullptr);
    EXPECT_EQ(statusLabel()->text(), "Datum: X 10.00, Y 5.00\nTurning centerline coordinate: 0.00\n\n"
                                     "Next: click a snapped feature to measure.");
    // The combo box for the decimals is told from the others by its four entries, the last being
    // "4"; index 3 therefore means four places.
    QComboBox* places = nullptr;
    for (QComboBox* combo : panel->findChildren<QComboBox*>())
        if (combo->count() == 4 && combo->itemText(3) == "4")
            places = combo;
    ASSERT_NE(places, nullptr);
    places->setCurrentIndex(3);
    QTest::keyClick(&canvas, Qt::Key_A);
    EXPECT_EQ(statusLabel()->text(), "Datum: X 10.0000, Y 5.0000\nTurning centerline coordinate: 0.0000\n\n"
                                     "Next: click a snapped feature to measure.");
}

TEST_F(OrdinateDimensionToolTest, SymmetricDiameters)
{
    auto* tool = start<SymmetricDimensionTool>(Tool_SymmetricDimension);
    ASSERT_NE(tool, nullptr);
    // Features on either side of the default centerline y = 0 give the same positive diameter, 2 *
    // 12.5 = 25. p2 is the foot of the feature on that line.
    for (const double y : {12.5, -12.5}) {
        click(40, y);
        click(60, 30);
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, geom::SymmetricDiameter);
        EXPECT_DOUBLE_EQ(d.value, 25);
        expectPoint(d.p2, 40, 0, 0);
        EXPECT_TRUE(d.isDiameterSymmetric);
        EXPECT_FALSE(d.symmetryAxisVertical);
        EXPECT_EQ(canvas::dimensionLabelText(d), "\u00D825.00");
    }
    QComboBox* axis = nullptr;
    for (QComboBox* combo : panel->findChildren<QComboBox*>())
        if (combo->count() == 2)
            axis = combo;
    ASSERT_NE(axis, nullptr);
    // Switching to a vertical axis makes the tool ask for a centerline again. The pick at (10,
    // -20) sets x = 10, so the feature at (4, 30) gives 2 * 6 = 12 with its foot at (10, 30).
    axis->setCurrentIndex(1);
    EXPECT_EQ(tool->step(), SymmetricDimensionTool::PickCenterline);
    EXPECT_DOUBLE_EQ(tool->centerlineCoord(), 0) << "kept until picked";
    click(10, -20);
    click(4, 30);
    click(-20, 30);
    const geom::Dimension& d = lastDimension();
    EXPECT_DOUBLE_EQ(d.value, 12);
    expectPoint(d.p2, 10, 30, 0);
    EXPECT_TRUE(d.symmetryAxisVertical);
    EXPECT_EQ(tool->step(), SymmetricDimensionTool::PickFeature);
}

TEST_F(OrdinateDimensionToolTest, EscapeWhilePlacingDropsTheDimension)
{
    for (const ToolType type : {Tool_OrdinateDimension, Tool_SymmetricDimension}) {
        start<ToolBase>(type);
        // No reference is picked first, so this click is taken as the feature and the tool is left
        // waiting for the text position.
        click(30, 20);
        ASSERT_TRUE(canvas.getActiveTool()->isDrawing());
        QTest::keyClick(&canvas, Qt::Key_Escape);
        EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
        EXPECT_TRUE(entities().empty());
    }
    // No datum was picked in this test, so the new tool has to start from the origin.
    auto* tool = start<OrdinateDimensionTool>(Tool_OrdinateDimension);
    expectPoint(tool->datum(), 0, 0, 0);
}

} // namespace
