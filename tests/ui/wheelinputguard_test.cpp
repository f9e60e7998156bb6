/*
 * Sends synthetic wheel events to input fields and checks that their values stay put while the
 * surrounding page or table scrolls instead. The fixture installs the guard on the application
 * once, then builds a fresh scrolling page for each test. The one test outside the fixture puts a
 * guard of its own directly on a slider that has no page around it.
 */
#include "ui/wheelinputguard.h"

#include "ui/calculatorspinbox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Turns the wheel one notch down over the centre of w.
bool wheelDown(QWidget* w)
{
    const QPointF local = QRectF(w->rect()).center();
    // A delta of -120 is one standard notch towards the user, and the pixel delta stays empty as
    // with a plain mouse wheel.
    QWheelEvent event(local, QPointF(w->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivery is synchronous, so the accepted flag can be read as soon as this returns.
    QCoreApplication::sendEvent(w, &event);
    return event.isAccepted();
}

class WheelInputGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite. The cast result is dereferenced directly,
        // so a QApplication must already exist by then.
        ui::installWheelInputGuard(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }

    // A short scrolling page whose first row holds the fields.
    void SetUp() override
    {
        area.resize(300, 200);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        spin = new ui::CalculatorSpinBox;
        spin->setRange(0, 10);
        // The value lies mid-range, so a notch that did reach the field would change it instead of
        // stopping at a limit. The combo and the slider start away from their ends for the same
        // reason.
        spin->setValue(5);
        combo = new QComboBox;
        // With this many rows the popup cannot show the whole list, which gives its scroll bar the
        // range that the popup test asserts.
        for (int i = 0; i < 200; ++i)
            combo->addItem(QString::number(i));
        combo->setCurrentIndex(5);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        label = new QLabel("Depth");
        layout->addWidget(spin);
        layout->addWidget(combo);
        layout->addWidget(slider);
        layout->addWidget(label);
        // Makes the page far taller than the 200 pixel viewport, so the vertical bar has room for
        // several notches.
        layout->addSpacing(2000);
        // The scroll area takes ownership of the page and, through it, of the fields, so the raw
        // pointers are never deleted here.
        area.setWidget(page);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    int pageScroll() const { return area.verticalScrollBar()->value(); }

    QScrollArea area;
    ui::CalculatorSpinBox* spin = nullptr;
    QComboBox* combo = nullptr;
    QSlider* slider = nullptr;
    QLabel* label = nullptr;
};

TEST_F(WheelInputGuardTest, WheelOverSpinBoxScrollsPage)
{
    EXPECT_TRUE(wheelDown(spin));
    EXPECT_GT(pageScroll(), 0);
    EXPECT_EQ(spin->value(), 5);

    // Over the spin box's line edit the walk reaches the spin box.
    const int before = pageScroll();
    wheelDown(spin->findChild<QLineEdit*>());
    EXPECT_GT(pageScroll(), before);
    EXPECT_EQ(spin->value(), 5);
}

TEST_F(WheelInputGuardTest, WheelOverClosedComboAndSliderScrollsPage)
{
    wheelDown(combo);
    // The page starts at 0 in each test, so any positive value proves movement; the second half
    // needs the scroll reached so far as its baseline.
    EXPECT_GT(pageScroll(), 0);
    EXPECT_EQ(combo->currentIndex(), 5);

    const int before = pageScroll();
    wheelDown(slider);
    EXPECT_GT(pageScroll(), before);
    EXPECT_EQ(slider->value(), 50);
}

TEST_F(WheelInputGuardTest, OpenComboPopupStillScrolls)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    // Without a scroll range the later comparison could not tell a blocked wheel from a list that
    // fits.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);

    const int before = view->verticalScrollBar()->value();
    wheelDown(view->viewport());
    EXPECT_GT(view->verticalScrollBar()->value(), before);
    EXPECT_EQ(pageScroll(), 0);
    combo->hidePopup();
}

TEST_F(WheelInputGuardTest, ScrollBarsAndOrdinaryWidgetsAreLeftAlone)
{
    // A label does not take the wheel; the guard does not take it either, so it
    // stays unaccepted for the toolkit to pass on.
    EXPECT_FALSE(wheelDown(label));
    EXPECT_EQ(pageScroll(), 0);

    wheelDown(area.verticalScrollBar());
    EXPECT_GT(pageScroll(), 0);
}

TEST(WheelInputGuard, FieldOutsideAnyPageSwallowsTheWheel)
{
    QWidget dialog;
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setRange(0, 100);
    slider->setValue(50);
    dialog.show();

    ui::WheelInputGuard guard(nullptr);
    slider->installEventFilter(&guard);
    // With no page to scroll, the event must still count as handled and the slider must keep its
    // value.
    EXPECT_TRUE(wheelDown(slider));
    EXPECT_EQ(slider->value(), 50);
}

TEST_F(WheelInputGuardTest, SpinBoxInTableScrollsTable)
{
    QTableWidget table(100, 1);
    table.resize(200, 150);
    auto* cell = new ui::CalculatorSpinBox;
    cell->setRange(0, 10);
    cell->setValue(5);
    // The table takes ownership of the cell widget. Its own scroll area is the page here, and the
    // fixture's area plays no part.
    table.setCellWidget(0, 0, cell);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    wheelDown(cell);
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
    EXPECT_EQ(cell->value(), 5);
}

} // namespace
