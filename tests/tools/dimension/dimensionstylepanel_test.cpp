/*
 * Checks the panel rows through which a dimension tool's text height, arrow size, line thickness
 * and decimals are edited. A small probe tool hands its own members to addDimensionStylePanel, and
 * the tests edit the resulting fields to see that the probe changes while the canvas's defaults
 * stay put. Other tests look at the panels of the real tools, including the smart dimension tool,
 * which builds rows of its own. Editors are found by their row label, so renaming a label breaks
 * the lookup.
 */
#include "tools/dimension/dimensionstylepanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "tests/tools/dimension/dimensionfixture.h"
#include "tools/dimension/callouttools.h"
#include "tools/dimension/ordinatedimensiontool.h"
#include "tools/dimension/smartdimensiontool.h"
#include "ui/calculatorspinbox.h"

namespace {

// A tool that owns a style and counts the canvas's refreshes through its preview.
class StyleProbe : public ToolBase {
public:
    explicit StyleProbe(CanvasWidget* canvas) : ToolBase(canvas) {}
    std::vector<geom::Entity> getPreviewEntities() const override
    {
        ++refreshes;
        return {};
    }
    QWidget* getPropertiesPanel() override
    {
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        // The members themselves are passed, not copies, so an edit in the panel shows up in the
        // probe at once.
        addDimensionStylePanel(layout, this, canvas, textHeight, arrowSize, lineThickness, decimals);
        return scrollDimensionProperties(content);
    }
    double textHeight = 16.0;
    double arrowSize = 2.5;
    double lineThickness = 1.5;
    int decimals = 2;
    // Mutable because the preview function that counts is const.
    mutable int refreshes = 0;
};

class DimensionStylePanelTest : public dimtest::DimensionToolTest {
protected:
    // Searches each form layout below the panel for a row with this label. The result is null when
    // no row matches or when the editor is of another type.
    template <class Field>
    static Field* field(QWidget* panel, const QString& label)
    {
        for (QFormLayout* form : panel->findChildren<QFormLayout*>())
            for (int row = 0; row < form->rowCount(); ++row) {
                // A row may have no item in its label column, so the item is tested before its
                // widget is asked for.
                auto* text = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                                       ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                                       : nullptr);
                if (text && text->text() == label)
                    return qobject_cast<Field*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            }
        return nullptr;
    }
    static void type(ui::CalculatorDoubleSpinBox* box, const QString& text)
    {
        // Selecting everything makes the typed text replace the old value; Return then commits it.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

TEST_F(DimensionStylePanelTest, FreshToolsShowTheCanvasDefaults)
{
    // The ordinate tool comes first and last: its second panel has to show 16.000 and two decimals
    // again although the first one was set to 9 and one decimal.
    for (const ToolType type : {Tool_OrdinateDimension, Tool_SymmetricDimension, Tool_ChamferCallout,
                                Tool_RadiusCallout, Tool_OrdinateDimension}) {
        start<ToolBase>(type);
        ASSERT_TRUE(qobject_cast<QScrollArea*>(panel.get())) << type;
        auto* text = field<ui::CalculatorDoubleSpinBox>(panel.get(), "Text Font Size:");
        auto* arrow = field<ui::CalculatorDoubleSpinBox>(panel.get(), "Arrowhead Size:");
        auto* thickness = field<ui::CalculatorDoubleSpinBox>(panel.get(), "Line Thickness:");
        auto* places = field<QComboBox>(panel.get(), "Decimal Places:");
        ASSERT_TRUE(text && arrow && thickness && places) << type;
        EXPECT_EQ(text->text(), "16.000");
        EXPECT_EQ(arrow->text(), "2.500");
        EXPECT_EQ(thickness->text(), "1.500");
        EXPECT_EQ(places->currentText(), "2");
        // What this use changes is gone with the tool.
        text->setValue(9);
        places->setCurrentIndex(0);
    }
}

TEST_F(DimensionStylePanelTest, EditsTheToolsOwnValues)
{
    // 50 lies above the field's upper limit of 30, which separates what is shown from what is
    // stored.
    canvas.m_dimTextHeight = 50;
    auto* probe = new StyleProbe(&canvas);
    probe->textHeight = 50;
    canvas.setActiveTool(probe);
    // Read after the tool is installed, so refreshes caused by installing it do not count.
    const int refreshes = probe->refreshes;
    std::unique_ptr<QWidget> built(probe->getPropertiesPanel());
    EXPECT_EQ(probe->refreshes, refreshes) << "building the panel refreshes nothing";
    auto* text = field<ui::CalculatorDoubleSpinBox>(built.get(), "Text Font Size:");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "30.000") << "shown clamped";
    EXPECT_DOUBLE_EQ(probe->textHeight, 50) << "kept until edited";
    EXPECT_DOUBLE_EQ(canvas.m_dimTextHeight, 50);

    // The box evaluates arithmetic: 12 / 2 is committed as 6, and the canvas has to refresh.
    type(text, "12/2");
    EXPECT_DOUBLE_EQ(probe->textHeight, 6);
    EXPECT_GT(probe->refreshes, refreshes);
    type(text, "40");
    EXPECT_DOUBLE_EQ(probe->textHeight, 6) << "out of range is refused";
    EXPECT_DOUBLE_EQ(canvas.m_dimTextHeight, 50) << "the canvas's default is never touched";

    auto* places = field<QComboBox>(built.get(), "Decimal Places:");
    // The items begin at one decimal, so index 0 means 1 and index 3 means 4.
    places->setCurrentIndex(0);
    EXPECT_EQ(probe->decimals, 1);
    // The panel outlives the tool here. The change that follows must get by without the tool's
    // members, and probe is not read again.
    canvas.setActiveTool(nullptr);
    places->setCurrentIndex(2); // the tool is gone: nothing to write into
}

TEST_F(DimensionStylePanelTest, NextDimensionCarriesTheChosenDecimals)
{
    start<OrdinateDimensionTool>(Tool_OrdinateDimension);
    // The fourth item, four decimals, is chosen before the first click; the dimension placed by
    // the second click has to carry it.
    field<QComboBox>(panel.get(), "Decimal Places:")->setCurrentIndex(3);
    click(10, 10);
    click(10, 40);
    EXPECT_EQ(lastDimension().decimalPlaces, 4);
}

TEST_F(DimensionStylePanelTest, SmartPanelKeepsItsOwnRows)
{
    // Set before the tool starts, because the tool takes its first values from the canvas.
    canvas.m_dimDecimalPlaces = 6;
    auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->findChild<QGroupBox*>(), nullptr) << "no shared appearance group";
    const QList<ui::CalculatorDoubleSpinBox*> fields = panel->findChildren<ui::CalculatorDoubleSpinBox*>();
    ASSERT_EQ(fields.size(), 3);
    // The fields are told apart by position; the steps of 1, 1 and 0.1 confirm the order before
    // fields[0] is used as the text height.
    EXPECT_DOUBLE_EQ(fields[0]->singleStep(), 1.0);
    EXPECT_DOUBLE_EQ(fields[1]->singleStep(), 1.0);
    EXPECT_DOUBLE_EQ(fields[2]->singleStep(), 0.1);
    QComboBox* places = panel->findChild<QComboBox*>();
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(places->itemText(0), "1 Place  (x.x)");
    EXPECT_EQ(places->itemText(3), "4 Places (x.xxxx)");
    // With nothing selected, the tool keeps its six decimals until the user picks an item.
    EXPECT_EQ(places->currentIndex(), -1) << "six decimals match no item";
    EXPECT_EQ(tool->decimals(), 6);
    places->setCurrentIndex(1);
    EXPECT_EQ(tool->decimals(), 2);
    fields[0]->setValue(20);
    EXPECT_DOUBLE_EQ(tool->textHeight(), 20);
    EXPECT_DOUBLE_EQ(canvas.m_dimTextHeight, 16);
}

} // namespace
