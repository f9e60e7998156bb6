/*
 * Checks the integer and double spin boxes that accept calculations, and the integer prompt built
 * on them. Text reaches a box in three ways: result() computes it or throws, fixup() replaces
 * refused text with the previous value, and enter() goes through the real line edit and the Enter
 * key. A refused entry never changes the value, and a visible field explains the refusal in a tool
 * tip. Prompt tests must queue their answer or install a handler before calling the prompt,
 * because the call returns only once it has been answered.
 */
#include "ui/calculatorspinbox.h"
#include "ui/integerprompt.h"
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// kRange refers to the value before rounding and kRounded to the value after it, so the two tell
// which of the checks refused an entry.
const char* const kWhole = "This field requires a whole number; fractional results are not rounded.";
const char* const kRange = "Result is outside the allowed range; it was not clamped.";
const char* const kRounded = "Rounded result is outside the allowed range.";

// Types text into the field and presses Enter, as a user would.
void enter(QAbstractSpinBox& box, const QString& text)
{
    // The line edit is the spin box's own child. setText replaces its whole content, so a test
    // with a prefix or suffix has to include them in the text.
    auto* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    QTest::keyClick(&box, Qt::Key_Return);
}

// Calls result() directly on a const box, so neither the value nor the displayed text changes.
// Being a template, it serves both the integer and the double box.
template <typename Box>
std::string errorOf(const Box& box, const QString& text)
{
    try {
        box.result(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// Shows values in a shifted reference: a typed v is stored as v + shift.
class ShiftedBox : public ui::CalculatorDoubleSpinBox {
public:
    explicit ShiftedBox(double shift) : shift(shift) {}
    double inputToStored(double value) const override { return value + shift; }
    // Makes the error remembered by the base class readable to the tests.
    QString error() const { return lastError; }

private:
    double shift;
};

class CalculatorSpinBoxTest : public ::testing::Test {
protected:
    // The tool tip is shared by the whole application, so one left open would upset the visibility
    // checks of later tests.
    void TearDown() override { QToolTip::hideText(); }
};

TEST_F(CalculatorSpinBoxTest, ConstructorSettings)
{
    ui::CalculatorSpinBox box;
    EXPECT_FALSE(box.keyboardTracking());
    EXPECT_EQ(box.correctionMode(), QAbstractSpinBox::CorrectToPreviousValue);
    EXPECT_EQ(box.toolTip(),
              "Calculator: +, -, *, / and parentheses. This field requires a whole-number result.");

    ui::CalculatorDoubleSpinBox doubleBox;
    EXPECT_EQ(doubleBox.decimals(), 3);
    EXPECT_FALSE(doubleBox.keyboardTracking());
    EXPECT_EQ(doubleBox.correctionMode(), QAbstractSpinBox::CorrectToPreviousValue);
    EXPECT_EQ(doubleBox.toolTip(), "Calculator: enter 45/2 or (40+5)/2, then Enter or Tab. The "
                                   "field's precision and range apply.");
}

TEST_F(CalculatorSpinBoxTest, IntegerResults)
{
    ui::CalculatorSpinBox box;
    box.setRange(1, 20);
    // Only the final result has to be whole: 2.5*2 is 5 and passes although an operand has a
    // fraction.
    EXPECT_EQ(box.result("2.5*2"), 5);
    // A result within a tiny distance of a whole number counts as whole, which absorbs
    // floating-point noise. Here the distance is 1e-10; the 1e-5 of "4.00001" below is already too
    // much.
    EXPECT_EQ(box.result("4.0000000001"), 4);
    EXPECT_EQ(box.result("20"), 20);
    EXPECT_EQ(errorOf(box, "7/2"), kWhole);
    EXPECT_EQ(errorOf(box, "4.00001"), kWhole);
    EXPECT_EQ(errorOf(box, "21"), kRange);
    EXPECT_EQ(errorOf(box, "0"), kRange);
    EXPECT_EQ(errorOf(box, "1e12"), kRange);  // far beyond int, still refused cleanly
    EXPECT_EQ(errorOf(box, "4/0"), "Cannot divide by zero.");
}

TEST_F(CalculatorSpinBoxTest, IntegerBoxRefusesFractionKeepsValueAndExplains)
{
    ui::CalculatorSpinBox box;
    box.setRange(0, 10);
    box.setValue(3);
    // The box has to be visible, since a hidden field restores its value without showing a tool
    // tip.
    box.show();

    enter(box, "7/2");
    EXPECT_EQ(box.value(), 3);
    EXPECT_EQ(box.text(), "3");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString(kWhole) + " Previous value kept: 3.");

    QToolTip::hideText();
    enter(box, "2*4");
    EXPECT_EQ(box.value(), 8);

    enter(box, "21");
    EXPECT_EQ(box.value(), 8);  // not clamped to 10
    EXPECT_EQ(QToolTip::text(), QString(kRange) + " Previous value kept: 8.");
}

// Letters typed into a field revert when the focus leaves it; the reason
// stays readable after the click that moved the focus: in the field's tool
// tip and on the main window's status bar. A valid entry clears it again.
TEST_F(CalculatorSpinBoxTest, ARevertOnLeavingSaysWhyInTheToolTipAndOnTheStatusBar)
{
    QMainWindow window;
    // The window takes ownership of its central widget, so the box is not deleted here.
    auto* box = new ui::CalculatorDoubleSpinBox;
    window.setCentralWidget(box);
    // QMainWindow creates its status bar on the first call, which gives the field a place to put
    // its message.
    window.statusBar();
    box->setValue(5.0);
    const QString tip = box->toolTip();
    window.show();
    // Typing over the selection goes through real key events, as a user's input would. The focus
    // event is then sent straight to the box, so the test does not depend on the window system
    // actually moving the focus.
    const auto leave = [box](const QString& text) {
        auto* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(box, &out);
    };
    leave("abc");
    EXPECT_DOUBLE_EQ(box->value(), 5.0);
    EXPECT_EQ(box->text(), "5.000");
    // The reason is added after the field's normal tool tip and does not replace it.
    EXPECT_TRUE(box->toolTip().startsWith(tip));
    EXPECT_TRUE(box->toolTip().endsWith("Previous value kept: 5.000.")) << box->toolTip().toStdString();
    EXPECT_TRUE(window.statusBar()->currentMessage().endsWith("Previous value kept: 5.000."))
        << window.statusBar()->currentMessage().toStdString();

    leave("2*3");
    EXPECT_DOUBLE_EQ(box->value(), 6.0);
    // An exact match with the original tip shows that the earlier reason was removed and not just
    // overwritten.
    EXPECT_EQ(box->toolTip(), tip);
}

TEST_F(CalculatorSpinBoxTest, HiddenFieldRestoresWithoutTooltip)
{
    ui::CalculatorSpinBox box;
    box.setRange(0, 10);
    box.setValue(3);
    QString input = "7/2";
    // fixup edits its argument in place. 7/2 is not whole, so the text is replaced by that of the
    // current value, 3.
    box.fixup(input);
    EXPECT_EQ(input, "3");
    EXPECT_FALSE(QToolTip::isVisible());

    int pos = 0;
    EXPECT_EQ(box.validate(input, pos), QValidator::Acceptable);
    QString typing = "7/";
    // An unfinished calculation has to be Intermediate. Invalid would make the line edit reject
    // the keystroke, and "7/2" could never be typed.
    EXPECT_EQ(box.validate(typing, pos), QValidator::Intermediate);
}

TEST_F(CalculatorSpinBoxTest, DoubleResults)
{
    ui::CalculatorDoubleSpinBox box;
    box.setRange(0.0, 1.0);
    // With the default three decimals, 0.33333... becomes 0.333.
    EXPECT_DOUBLE_EQ(box.result("1/3"), 0.333);
    // 1.0001 would round to 1.000, which is inside the range, but the range is checked before
    // rounding.
    EXPECT_EQ(errorOf(box, "1.0001"), kRange);

    box.setDecimals(2);
    box.setRange(0.0, 10.0);
    // 9.996 is inside the range and rounds to 10.00, exactly the upper limit, which is still
    // allowed.
    EXPECT_DOUBLE_EQ(box.result("9.996"), 10.0);
    EXPECT_EQ(errorOf(box, "10.004"), kRange);  // never rounded into range
    // This would round to zero, the lower limit, but it is already outside before rounding.
    EXPECT_EQ(errorOf(box, "-0.001"), kRange);
}

TEST_F(CalculatorSpinBoxTest, DoubleBoxRoundsToTenWithinRange)
{
    ui::CalculatorDoubleSpinBox box;
    box.setDecimals(2);
    box.setRange(0.0, 10.0);
    box.setValue(1.0);
    box.show();
    enter(box, "9.996");
    EXPECT_DOUBLE_EQ(box.value(), 10.0);
    // Rounding an accepted entry is not a refusal, so no explanation appears.
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(CalculatorSpinBoxTest, MappedRoundingCanLeaveTheRange)
{
    ShiftedBox box(5.0);
    box.setRange(0.0, 10.0);
    // The typed 3 is stored as 3 + 5 = 8. In the next check, 6 would be stored as 11, above the
    // maximum of 10.
    EXPECT_DOUBLE_EQ(box.result("3"), 8.0);
    EXPECT_EQ(errorOf(box, "6"), kRange);  // the range applies to the stored value

    // Off the decimals grid: 9.9955 is stored as 9.9995, inside, but rounds
    // to 10.00, which is stored as 10.004, outside.
    ShiftedBox offGrid(0.004);
    offGrid.setDecimals(2);
    offGrid.setRange(0.0, 10.0);
    // Rounding happens on the typed value: 9.994 becomes 9.99, and adding the shift of 0.004 gives
    // 9.994 again.
    EXPECT_DOUBLE_EQ(offGrid.result("9.994"), 9.994);
    EXPECT_EQ(errorOf(offGrid, "9.9955"), kRounded);
}

TEST_F(CalculatorSpinBoxTest, DoubleBoxRemembersLastError)
{
    ShiftedBox box(5.0);
    box.setRange(0.0, 10.0);
    box.setValue(7.0);
    QString input = "2/0";
    box.fixup(input);
    EXPECT_EQ(box.error(), "Cannot divide by zero.");
    // The refused text is replaced by the current value, written with the default three decimals.
    EXPECT_EQ(input, "7.000");

    input = "1";
    box.fixup(input);
    EXPECT_EQ(box.error(), "");
    // The text written back shows the stored value, 1 + 5 = 6, and not the 1 that was typed. The
    // accepted entry also cleared the earlier error.
    EXPECT_EQ(input, "6.000");
}

TEST_F(CalculatorSpinBoxTest, GermanLocaleWithPrefixAndSuffix)
{
    ui::CalculatorDoubleSpinBox box;
    box.setLocale(QLocale(QLocale::German, QLocale::Germany));
    box.setPrefix("X=");
    box.setSuffix(" mm");
    box.setRange(0.0, 100.0);
    box.setValue(1.0);
    box.show();

    enter(box, "X=12,5 mm");
    EXPECT_DOUBLE_EQ(box.value(), 12.5);
    EXPECT_EQ(box.text(), "X=12,500 mm");

    // The prefix and suffix are removed before evaluation, so they may surround a whole
    // calculation: (10+2.5)*2 is 25.
    enter(box, "X=(10+2,5)*2 mm");
    EXPECT_DOUBLE_EQ(box.value(), 25.0);

    // The prefix is matched case-sensitively, so "x=" stays and is refused.
    enter(box, "x=1 mm");
    EXPECT_DOUBLE_EQ(box.value(), 25.0);
    // The kept value is quoted in the field's locale and with its suffix, but without the prefix.
    EXPECT_EQ(QToolTip::text(),
              "Enter a complete calculation, for example 45/2. Previous value kept: 25,000 mm.");
}

TEST_F(CalculatorSpinBoxTest, LocaleMinusSignOfTheFieldsOwnTextIsAccepted)
{
    // Swedish writes negative numbers with U+2212, not the ASCII hyphen.
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    ui::CalculatorDoubleSpinBox box;
    box.setLocale(swedish);
    box.setRange(-100.0, 100.0);
    box.setValue(-12.5);
    box.show();
    // The rest of the test only means something if the field really displays this minus sign, so
    // it stops here otherwise.
    ASSERT_EQ(box.text(), QString::fromUtf8("\u2212" "12,500"));
    // A field has to be able to read back the text it displays itself, or leaving it unchanged
    // would count as an error.
    EXPECT_DOUBLE_EQ(box.result(box.text()), -12.5);
    QString text = box.text();
    int pos = 0;
    EXPECT_EQ(box.validate(text, pos), QValidator::Acceptable);

    // Pressing Enter on the unchanged field keeps it quietly.
    enter(box, box.text());
    EXPECT_DOUBLE_EQ(box.value(), -12.5);
    EXPECT_FALSE(QToolTip::isVisible());
    // The locale's minus works in a calculation as well: -2 * 3.5 is -7.
    enter(box, QString::fromUtf8("\u2212" "2*3,5"));
    EXPECT_DOUBLE_EQ(box.value(), -7.0);

    ui::CalculatorSpinBox integer;
    integer.setLocale(swedish);
    integer.setRange(-10, 10);
    integer.setValue(-4);
    EXPECT_EQ(integer.result(integer.text()), -4);
}

// Closes the prompt from inside its event loop.
void finishPrompt(const QString& text, bool accept)
{
    // The prompt blocks in its own event loop, so this has to be called before it. The zero timer
    // fires once that loop runs, after this function has returned, which is why text and accept
    // are captured by value.
    QTimer::singleShot(0, [text, accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->findChild<ui::CalculatorSpinBox*>();
        ASSERT_NE(box, nullptr);
        // An empty text leaves the field at the prompt's initial value.
        if (!text.isEmpty())
            enter(*box, text);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

TEST_F(CalculatorSpinBoxTest, IntegerPrompt)
{
    bool ok = false;
    finishPrompt("2*3", true);
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 0, 10, 1, &ok), 6);
    EXPECT_TRUE(ok);

    // The 9 is valid and entered before Cancel is clicked, yet the initial value 2 comes back and
    // ok is set to false.
    finishPrompt("9", false);
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 0, 10, 1, &ok), 2);
    EXPECT_FALSE(ok);

    // A refused entry keeps the initial value even when accepted.
    finishPrompt("7/2", true);
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 0, 10, 1), 2);
}

} // namespace

// With a prompt handler installed the integer prompt asks it and shows no
// dialog, so panels that use the prompt are answerable in tests.
TEST_F(CalculatorSpinBoxTest, IntegerPromptAsksAnInstalledHandler)
{
    std::vector<ui::Prompter::Request> requests;
    QString answer = QStringLiteral("6");
    bool accept = true;
    // The handler holds references to the locals above, so changing answer or accept steers the
    // next prompt without installing another handler.
    const ui::Prompter::Handler previous = ui::Prompter::setHandler([&](const ui::Prompter::Request& request) {
        requests.push_back(request);
        return ui::Prompter::Answer{QMessageBox::Ok, answer, accept};
    });
    bool ok = false;
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 1, 10, 1, &ok), 6);
    EXPECT_TRUE(ok);
    accept = false;
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 1, 10, 1, &ok), 2);
    EXPECT_FALSE(ok);
    // An answer outside the range counts as not given.
    accept = true;
    // The 11 is accepted by the handler but lies above the maximum of 10, so the result is the
    // same as for a cancelled prompt.
    answer = QStringLiteral("11");
    EXPECT_EQ(ui::getCalculatedInt(nullptr, "Add level", "Number:", 2, 1, 10, 1, &ok), 2);
    EXPECT_FALSE(ok);
    // The handler is restored before the ASSERT below, which could otherwise return early and
    // leave one installed that refers to destroyed locals.
    ui::Prompter::setHandler(previous);

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, ui::Prompter::Kind::Integer);
    EXPECT_EQ(requests[0].title, "Add level");
    EXPECT_EQ(requests[0].text, "Number:");
    EXPECT_EQ(requests[0].value, "2");
    EXPECT_EQ(requests[0].minimum, 1.0);
    EXPECT_EQ(requests[0].maximum, 10.0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
