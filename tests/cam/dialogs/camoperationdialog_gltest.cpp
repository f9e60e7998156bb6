// The dialog in a real window: the button colours reach the screen.
#include "dialogfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dialogtest;

namespace {

// Colour `inset` px inside the button's left edge at mid-height.
QColor sample(const QImage& image, QWidget& window, QWidget* button, int inset = 6)
{
    // The button's point is mapped into window coordinates and then scaled, because a grabbed
    // image is in device pixels. At a ratio of 2, logical (100, 50) is read at pixel (200, 100).
    const QPoint logical = button->mapTo(&window, QPoint(inset, button->height() / 2));
    const qreal ratio = window.devicePixelRatioF();
    const QPoint pixel(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
    // A point outside the image gives an invalid colour, which near() and expectNear() both
    // reject.
    return image.rect().contains(pixel) ? QColor(image.pixel(pixel)) : QColor();
}

// Allows a difference of 10 in each channel, so a red of 37 accepts 27 to 47.
bool near(const QColor& actual, const QColor& want)
{
    return actual.isValid() && std::abs(actual.red() - want.red()) <= 10 &&
           std::abs(actual.green() - want.green()) <= 10 && std::abs(actual.blue() - want.blue()) <= 10;
}

using Expected = std::vector<std::pair<QWidget*, QColor>>;

// The window's screen pixels. Other display tests share the X server and
// may map windows over this one: raise it and grab again until the expected
// colours show or a few tries have passed.
QImage grab(QWidget& window, const QString& name, const Expected& expected, int inset = 6)
{
    QImage image;
    for (int attempt = 0; attempt < 10; ++attempt) {
        window.raise();
        // The first wait is longer to let the window be mapped and painted. If the colours never
        // show, the waits add up to 300 + 9 * 150 = 1650 ms.
        QTest::qWait(attempt == 0 ? 300 : 150);
        QCoreApplication::processEvents();
        // Reads what is on the screen, so a window lying on top would be captured as well. That is
        // the reason for raising the window before each attempt.
        image = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // With an empty expectation list this stays true and the loop ends after one grab. Such a
        // caller has to do its own retrying.
        bool all = true;
        for (const auto& [button, colour] : expected)
            all = all && near(sample(image, window, button, inset), colour);
        if (all)
            break;
    }
#ifdef LUMORA_GL_SCREENSHOT_DIR
    // Saved whether or not the colours matched, so a failing run leaves its last picture behind.
    QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
    image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/" + name + ".png");
#endif
    // The last image is returned even when the colours never appeared. Callers must sample it
    // again to turn that into a test failure.
    return image;
}

// Same tolerance as near(), but each channel is checked on its own and the failure text names the
// widget and the colour found.
void expectNear(const QColor& actual, const char* expected, const char* what)
{
    const QColor want(expected);
    EXPECT_TRUE(actual.isValid()) << what;
    EXPECT_LE(std::abs(actual.red() - want.red()), 10) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.green() - want.green()), 10) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.blue() - want.blue()), 10) << what << " " << actual.name().toStdString();
}

} // namespace

TEST_F(DialogTest, ShownContourDialogPaintsItsButtonColours)
{
    // The colours are read back from a real X server, so the test stops here on another platform
    // plugin.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    addProjectTool(cam::ToolType::EndMill, 1, "Flat 6");
    addProjectTool(cam::ToolType::BullNoseMill, 2, "Bull 10");
    auto op = makeOperation(cam::OperationType::Contour);
    op->geometry = {geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)),
                    geom::Line(geom::Point(10, 0, 0), geom::Point(0, 0, 0))};
    cam::CamOperationDialog dialog(op, &canvas);
    // The bottom right corner, away from the other display tests' windows.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Places the window 870 by 660 in from the bottom right corner. On a 1280 x 1024 screen that
    // is (410, 364); on a smaller screen max() keeps the corner from going negative.
    dialog.move(std::max(0, screen.width() - 870), std::max(0, screen.height() - 660));
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Grabbing has to wait until the window system has exposed the window, or there would be
    // nothing painted to read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const std::pair<const char*, const char*> buttons[] = {{"Generate Toolpath", "#2563eb"},
                                                           {"Add Chain...", "#0d9488"},
                                                           {"Delete Chain", "#dc2626"},
                                                           {"Reverse Direction", "#d97706"},
                                                           {"Re-select All", "#475569"}};
    Expected expected;
    for (const auto& [text, colour] : buttons) {
        // Looked up by text and required to be visible, since a button on another page would have
        // no pixels to sample.
        QPushButton* b = button(dialog, text);
        ASSERT_NE(b, nullptr) << text;
        ASSERT_TRUE(b->isVisible()) << text;
        expected.emplace_back(b, QColor(colour));
    }
    const QImage first = grab(dialog, "operationdialog_geometry", expected);
    ASSERT_FALSE(first.isNull());
    for (const auto& [text, colour] : buttons)
        expectNear(sample(first, dialog, button(dialog, text)), colour, text);

    // Row 1 is the Tool page. Leaving the first page hides its buttons, which the check on "Add
    // Chain..." confirms at the end.
    dialog.findChild<QListWidget*>()->setCurrentRow(1);
    QPushButton* library = button(dialog, "Select Tool from Library...");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->isVisible());
    const QImage toolPage = grab(dialog, "operationdialog_tool", {{library, QColor("#0284c7")}});
    expectNear(sample(toolPage, dialog, library), "#0284c7", "Select Tool from Library...");
    EXPECT_FALSE(button(dialog, "Add Chain...")->isVisible());
}

TEST_F(DialogTest, ShownDepthPageHasTheStyledPickButtonsAndModeCombos)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    addProjectTool(cam::ToolType::EndMill, 1, "Flat 10");
    auto op = makeOperation(cam::OperationType::Contour);
    // Corners of a closed 50 x 30 rectangle at Z -2, joined in order by the four lines below.
    const geom::Point a(0, 0, -2), b(50, 0, -2), c(50, 30, -2), d(0, 30, -2);
    op->geometry = {geom::Line(a, b), geom::Line(b, c), geom::Line(c, d), geom::Line(d, a)};
    cam::CamOperationDialog dialog(op, &canvas);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    dialog.move(std::max(0, screen.width() - 870), std::max(0, screen.height() - 660));
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    auto* list = dialog.findChild<QListWidget*>();
    // The Depth page is the last entry, and checking its text first makes sure the row selected
    // next is the right one.
    ASSERT_EQ(list->item(list->count() - 1)->text(), "Depth Parameters");
    list->setCurrentRow(list->count() - 1);

    // Drive the page: Retract relative to the geometry, shown as 15 above it.
    auto* retractMode = dialog.findChild<QComboBox*>("zReferenceMode1");
    ASSERT_NE(retractMode, nullptr);
    // Index 1 is the entry "Incremental", which is read back at the end of the test.
    retractMode->setCurrentIndex(1);

    // The symbol lies above U+FFFF and takes two QChars, so it is converted from UCS-4 rather than
    // built from a single QChar.
    const QString pick = QString::fromUcs4(U"\U0001F3AF") + QStringLiteral(" Pick");
    std::vector<QPushButton*> picks;
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == pick)
            picks.push_back(candidate);
    }
    // One button for each of the combos zReferenceMode0 to zReferenceMode4, which the loop below
    // relies on when it indexes picks.
    ASSERT_EQ(picks.size(), 5u);
    Expected expected;
    for (QPushButton* b : picks) {
        ASSERT_TRUE(b->isVisible());
        expected.emplace_back(b, QColor("#1e293b"));
    }
    // Sampled 4 px inside the edge here, and the checks that follow must use the same inset to
    // read the pixels grab() waited for.
    const QImage image = grab(dialog, "operationdialog_depth", expected, 4);
    ASSERT_FALSE(image.isNull());
    for (QPushButton* b : picks)
        expectNear(sample(image, dialog, b, 4), "#1e293b", "Pick");

    // Each mode combo sits in its row, right of the field and left of the
    // row's pick button.
    for (int i = 0; i < 5; ++i) {
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("zReferenceMode%1").arg(i));
        ASSERT_NE(combo, nullptr) << i;
        EXPECT_TRUE(combo->isVisible()) << i;
        // Both rectangles are mapped into dialog coordinates, so they can be compared even if the
        // widgets have different parents.
        const QRect box(combo->mapTo(&dialog, QPoint(0, 0)), combo->size());
        // Pairs button i with combo i, which holds as long as the buttons are found in the order
        // of the rows.
        const QRect button(picks[static_cast<std::size_t>(i)]->mapTo(&dialog, QPoint(0, 0)),
                           picks[static_cast<std::size_t>(i)]->size());
        EXPECT_LT(box.right(), button.left()) << i;
        // Centres closer than one combo height count as the same row, so slightly different widget
        // heights do not matter.
        EXPECT_LT(std::abs(box.center().y() - button.center().y()), box.height()) << i;
    }
    EXPECT_EQ(retractMode->currentText(), "Incremental");
}

namespace {

// A dialog shown in the screen's bottom right corner, on its cut page.
void showOnCutPage(cam::CamOperationDialog& dialog)
{
    // Row 2 is the cut page. It is chosen before show(), so the window takes its size with that
    // page in place.
    dialog.findChild<QListWidget*>()->setCurrentRow(2);
    dialog.show();
    // The whole window on the screen, however tall the page made it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame size includes the window's decoration and the final page height, so it is read
    // after show(), and the move comes last. A margin of 10 px stays free at the right and bottom.
    const QSize size = dialog.frameGeometry().size();
    dialog.move(std::max(0, screen.width() - size.width() - 10), std::max(0, screen.height() - size.height() - 10));
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

TEST_F(DialogTest, ShownThreadPageHasTheDiameterPickBesideItsField)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    cam::CamOperationDialog dialog(makeOperation(cam::OperationType::Thread), &canvas);
    showOnCutPage(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QPushButton* pick = nullptr;
    // The button is identified by its tool tip, which says what it picks. If several matched, the
    // last one would be used.
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->toolTip() == "Pick diameter interactively from circle, arc, or hole on canvas")
            pick = candidate;
    }
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(pick->isVisible());
    const QImage image = grab(dialog, "operationdialog_thread", {{pick, QColor("#1e293b")}}, 4);
    ASSERT_FALSE(image.isNull());
    expectNear(sample(image, dialog, pick, 4), "#1e293b", "diameter Pick");

    QDoubleSpinBox* diameter = field<QDoubleSpinBox>(dialog, "Major / Nominal Diameter:");
    ASSERT_NE(diameter, nullptr);
    const QRect fieldBox(diameter->mapTo(&dialog, QPoint(0, 0)), diameter->size());
    const QRect pickBox(pick->mapTo(&dialog, QPoint(0, 0)), pick->size());
    // The button must start to the right of the field's end, and the next check places both in the
    // same row.
    EXPECT_LT(fieldBox.right(), pickBox.left());
    EXPECT_LT(std::abs(fieldBox.center().y() - pickBox.center().y()), fieldBox.height());
}

TEST_F(DialogTest, ShownPocketPageDrawsTheWallFinishHeadingInBlue)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    cam::CamOperationDialog dialog(makeOperation(cam::OperationType::Pocket), &canvas);
    showOnCutPage(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QLabel* heading = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // text() returns the markup as it was set, so the bold tags are part of the comparison.
        if (label->text() == "<b>Wall Finish Pass</b>")
            heading = label;
    }
    ASSERT_NE(heading, nullptr);
    ASSERT_TRUE(heading->isVisible());
    const QColor blue("#38bdf8");
    // Counts the pixels near the heading's blue inside its rectangle. Text is thin and its edges
    // blend into the background, so one sampled point could easily miss a stroke; the count and
    // the wider tolerance of 40 per channel allow for that.
    auto bluePixels = [&](const QImage& image) {
        const qreal ratio = dialog.devicePixelRatioF();
        const QRect logical(heading->mapTo(&dialog, QPoint(0, 0)), heading->size());
        const QRect area(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                         qRound(logical.height() * ratio));
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Skips points off the image. A null image contains no point at all, so it counts
                // as 0 and the retry loop below can start with one.
                if (!image.rect().contains(x, y))
                    continue;
                const QColor c(image.pixel(x, y));
                count += std::abs(c.red() - blue.red()) <= 40 && std::abs(c.green() - blue.green()) <= 40 &&
                         std::abs(c.blue() - blue.blue()) <= 40;
            }
        }
        return count;
    };
    QImage image;
    // grab() gets no expected colours and returns after its first attempt, so the retrying happens
    // here, for up to ten grabs or until 20 blue pixels are found.
    for (int attempt = 0; attempt < 10 && bluePixels(image) < 20; ++attempt)
        image = grab(dialog, "operationdialog_pocket", {});
    EXPECT_GE(bluePixels(image), 20);
}

// The Surface Flow page's flip buttons and surface card, and the Entry page's
// pick button, in their colours on the screen.
TEST_F(DialogTest, ShownSurfaceFlowAndEntryPagesPaintTheirColours)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    // Shows the dialog on the cut page first and then moves to the page with the given name, so
    // the caller need not know its row number.
    const auto showPageNamed = [](cam::CamOperationDialog& dialog, const QString& name) {
        showOnCutPage(dialog);
        auto* list = dialog.findChild<QListWidget*>();
        list->setCurrentRow(list->row(list->findItems(name, Qt::MatchExactly).value(0)));
    };
    {
        cam::CamOperationDialog dialog(makeOperation(cam::OperationType::Flowline), &canvas);
        showPageNamed(dialog, "Surface Flow");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Expected expected;
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            // Keeps only the flip buttons that are on the screen; four are expected.
            if (b->text().endsWith(" Flip") && b->isVisible())
                expected.emplace_back(b, QColor("#0284c7"));
        }
        ASSERT_EQ(expected.size(), 4u);
        QFrame* card = nullptr;
        for (QFrame* frame : dialog.findChildren<QFrame*>()) {
            // The card is recognised by the start of its style sheet. QLabel derives from QFrame,
            // so labels are searched as well, and the style test is what singles out the card.
            if (frame->styleSheet().startsWith("background-color: #1e293b") && frame->isVisible())
                card = frame;
        }
        ASSERT_NE(card, nullptr);
        expected.emplace_back(card, QColor("#1e293b"));
        // The list mixes the four buttons and the card, and all five are sampled 3 px inside their
        // left edge.
        const QImage image = grab(dialog, "operationdialog_surfaceflow", expected, 3);
        ASSERT_FALSE(image.isNull());
        for (const auto& [widget, colour] : expected)
            EXPECT_TRUE(near(sample(image, dialog, widget, 3), colour))
                << sample(image, dialog, widget, 3).name().toStdString();
    }
    // The Flowline dialog went out of scope with the block above, so it cannot cover this one.
    cam::CamOperationDialog dialog(makeOperation(cam::OperationType::Pocket), &canvas);
    showPageNamed(dialog, "Entry (Helix)");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* pick = button(dialog, "Select Entry Point on Canvas");
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(pick->isVisible());
    const QImage image = grab(dialog, "operationdialog_entry", {{pick, QColor("#0284c7")}}, 4);
    ASSERT_FALSE(image.isNull());
    expectNear(sample(image, dialog, pick, 4), "#0284c7", "entry pick");
}

// Contour Area builds its Tool, Cut Parameters and Depth Parameters pages
// inside scroll areas: their styled buttons still reach the screen.
TEST_F(DialogTest, ShownContourAreaDialogPaintsItsScrolledPages)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    addProjectTool(cam::ToolType::BallMill, 1, "Ball 6");
    auto op = makeOperation(cam::OperationType::ContourArea);
    cam::CamOperationDialog dialog(op, &canvas);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    dialog.move(std::max(0, screen.width() - 870), std::max(0, screen.height() - 660));
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const std::pair<const char*, const char*> buttons[] = {{"Delete Chain", "#dc2626"},
                                                           {"Reverse Direction", "#d97706"}};
    Expected expected;
    for (const auto& [text, colour] : buttons)
        expected.emplace_back(button(dialog, text), QColor(colour));
    // No row has been selected yet, so this is the page the dialog opens on.
    const QImage geometry = grab(dialog, "operationdialog_contourarea_geometry", expected);
    for (const auto& [text, colour] : buttons)
        expectNear(sample(geometry, dialog, button(dialog, text)), colour, text);
    EXPECT_TRUE(button(dialog, "Display")->isVisible());
    EXPECT_TRUE(button(dialog, "Select boundary chain...")->isVisible());

    auto* list = dialog.findChild<QListWidget*>();
    // Rows 1, 2 and 3 are the Tool, Cut Parameters and Depth Parameters pages, visited in that
    // order.
    list->setCurrentRow(1);
    QPushButton* library = button(dialog, "Select Tool from Library...");
    ASSERT_TRUE(library->isVisible());
    const QImage toolPage = grab(dialog, "operationdialog_contourarea_tool", {{library, QColor("#0284c7")}});
    expectNear(sample(toolPage, dialog, library), "#0284c7", "Select Tool from Library...");

    list->setCurrentRow(2);
    auto* method = dialog.findChild<QComboBox*>("areaMethod");
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->isVisible());
    // Choosing the second method must lock the stepover field at once, without leaving the page.
    method->setCurrentIndex(1);
    EXPECT_FALSE(dialog.findChild<QDoubleSpinBox*>("areaStepover")->isEnabled());

    list->setCurrentRow(3);
    const QString pick = QString::fromUcs4(U"\U0001F3AF") + QStringLiteral(" Pick");
    Expected picks;
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        // Only the visible buttons are collected, because grab() could not find the colour of one
        // on a hidden page.
        if (candidate->text() == pick && candidate->isVisible())
            picks.emplace_back(candidate, QColor("#1e293b"));
    }
    // Checked before the grab, as an empty list would let the colour checks pass without testing
    // anything.
    ASSERT_EQ(picks.size(), 5u);
    const QImage depth = grab(dialog, "operationdialog_contourarea_depth", picks, 4);
    for (const auto& [b, colour] : picks)
        expectNear(sample(depth, dialog, b, 4), "#1e293b", "Pick");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("areaKeepToolDown")->isVisible());
}
