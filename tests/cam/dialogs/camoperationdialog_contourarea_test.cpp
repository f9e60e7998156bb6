// The Contour Area pages: the named controls, their enable rule, the surface
// table, reload, write-back and refusals.
#include "pagetesting.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QSignalSpy>
#include <QTableWidget>

#include "cam/generation3d/contourareasignature.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

class ContourAreaPageTest : public PageTest {
protected:
    static std::shared_ptr<cam::ContourAreaOperation> newOperation()
    {
        return std::static_pointer_cast<cam::ContourAreaOperation>(makeOperation(OperationType::ContourArea));
    }

    template <typename Widget>
    static Widget* named(QWidget& dialog, const char* name)
    {
        return dialog.findChild<Widget*>(QString::fromLatin1(name));
    }

    static QDoubleSpinBox* spin(QWidget& dialog, const char* name) { return named<QDoubleSpinBox>(dialog, name); }
    static QComboBox* box(QWidget& dialog, const char* name) { return named<QComboBox>(dialog, name); }
    static QCheckBox* flag(QWidget& dialog, const char* name) { return named<QCheckBox>(dialog, name); }

    static QTableWidget* surfaces(QWidget& dialog) { return named<QTableWidget>(dialog, "areaGeometryTable"); }

    static QString summary(QWidget& dialog) { return named<QLabel>(dialog, "areaGeometrySummary")->text(); }

    static QStringList rowTexts(QTableWidget* table, int row)
    {
        QStringList texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->item(row, c)->text();
        return texts;
    }
};

TEST_F(ContourAreaPageTest, EnableRuleFollowsMethodAndPattern)
{
    // m, pattern; then enabled: pattern, stepover, min slope, steep step,
    // overlap, order, inward, climb, angle, zigzag.
    struct Case {
        int method, pattern;
        bool enabled[10];
    };
    const Case cases[] = {
        {0, 0, {true, true, true, false, false, false, false, false, true, true}},
        {0, 1, {true, true, true, false, false, false, true, true, false, false}},
        {1, 0, {false, false, false, true, false, false, false, true, false, false}},
        {1, 1, {false, false, false, true, false, false, false, true, false, false}},
        {2, 0, {true, true, true, true, true, true, false, true, true, true}},
        {2, 1, {true, true, true, true, true, true, true, true, false, false}},
    };
    const char* names[] = {"areaPattern", "areaStepover", "areaMinSlope", "areaSteepStepdown", "areaOverlap",
                           "areaOrder",   "areaInward",   "areaClimb",    "areaAngle",         "areaZigzag"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.pattern);
        auto op = newOperation();
        op->areaMethod = c.method;
        op->areaShallowPattern = c.pattern;
        cam::CamOperationDialog dialog(op, nullptr);
        for (int i = 0; i < 10; ++i) {
            QWidget* widget = named<QWidget>(dialog, names[i]);
            ASSERT_NE(widget, nullptr) << names[i];
            EXPECT_EQ(widget->isEnabled(), c.enabled[i]) << names[i];
        }
        for (const char* always : {"areaMaxSlope", "areaTolerance", "areaAllowance", "areaCheckClearance"})
            EXPECT_TRUE(spin(dialog, always)->isEnabled()) << always;
    }
    // The rule also runs when the user changes the combos.
    cam::CamOperationDialog dialog(newOperation(), nullptr);
    box(dialog, "areaMethod")->setCurrentIndex(1);
    EXPECT_FALSE(box(dialog, "areaPattern")->isEnabled());
    EXPECT_FALSE(spin(dialog, "areaStepover")->isEnabled());
    box(dialog, "areaMethod")->setCurrentIndex(0);
    box(dialog, "areaPattern")->setCurrentIndex(0);
    EXPECT_TRUE(spin(dialog, "areaAngle")->isEnabled());
    EXPECT_FALSE(box(dialog, "areaClimb")->isEnabled());
}

TEST_F(ContourAreaPageTest, FullSolidRowCountsTheBoxEdgesAndDeleteClearsTheSelection)
{
    auto op = newOperation();
    op->targetShape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QTableWidget* table = surfaces(dialog);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(rowTexts(table, 0), (QStringList{"Full Solid", "Machining surface", "24 boundary edges",
                                               "Climb / Parallel 0.00 deg"}));
    EXPECT_EQ(summary(dialog), "Selection: Full Solid");

    QSignalSpy modified(&dialog, &cam::CamOperationDialog::chainModified);
    button(dialog, "Delete Chain")->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(summary(dialog), "Selected machining surfaces: 0");
    EXPECT_TRUE(op->areaSelectionCleared);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(requests.empty());
}

} // namespace
