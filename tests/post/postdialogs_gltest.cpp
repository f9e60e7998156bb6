// Both post dialogs in real windows under Xvfb: what the screen shows of
// their dark palette, groups, chosen controller and read-only form.
#include "custompostfixtures.h"
#include "postfixtures.h"
#include "promptrecorder.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "post/postmanagerdialog.h"
#include "post/postprocessordialog.h"
#include "tests/support/pixels.h"

using namespace posttest;

namespace {

class PostDialogsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "window tests need the xcb platform (run them under xvfb-run)";
        nameApplication();
        ASSERT_TRUE(out.isValid());
    }

    // The window's pixels as the screen shows them; a copy stays in
    // build/gl-screenshots for review.
    static QImage grab(QWidget& window, const QString& name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        const QImage image =
            window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
        image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/" + name + ".png");
#endif
        return image;
    }

    static bool near(QRgb pixel, int r, int g, int b, int tolerance = 6)
    {
        return pixels::near(pixel, r, g, b, tolerance);
    }

    // Pixels of the colour inside a rectangle of the image.
    static int count(const QImage& image, const QRect& rect, int r, int g, int b, int tolerance = 12)
    {
        return pixels::count(image, rect, r, g, b, tolerance);
    }

    static QRect rectIn(QWidget& window, QWidget* widget)
    {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }

    static QGroupBox* group(QWidget& window, const QString& title)
    {
        for (QGroupBox* box : window.findChildren<QGroupBox*>()) {
            // "&&" shows as "&"; a single one would underline the next letter.
            if (box->title().replace(QLatin1String("&&"), QLatin1String("&")) == title)
                return box;
        }
        return nullptr;
    }

    QTemporaryDir out;
    PromptRecorder prompts;
};

} // namespace

TEST_F(PostDialogsOnScreen, PostDialogShowsItsGroupsWithHaasChosen)
{
    cam::PostProcessorDialog dialog({contourOperation(), drillOperation()});
    dialog.setDocumentTools({flatTool(), drillTool()});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // Chosen the way a user does: one step down the controller list.
    auto* controller = dialog.findChild<QComboBox*>("controllerCombo");
    ASSERT_NE(controller, nullptr);
    controller->setFocus();
    QTest::keyClick(controller, Qt::Key_Down);
    ASSERT_EQ(controller->currentText(), "Haas CNC");
    auto* path = dialog.findChild<QLineEdit*>("outputPathEdit");
    ASSERT_TRUE(path->text().endsWith("/VORTAK_PART.nc"));

    const QImage image = grab(dialog, "post-dialog");
    ASSERT_EQ(image.size(), dialog.size());
    EXPECT_TRUE(near(image.pixel(3, 3), 0x0f, 0x17, 0x2a)) << "dialog background";
    EXPECT_TRUE(near(image.pixel(image.width() - 4, image.height() - 4), 0x0f, 0x17, 0x2a));

    for (const QString title : {"Machine Controller / Dialect", "Formatting & Capabilities", "Output File"}) {
        SCOPED_TRACE(title.toStdString());
        QGroupBox* box = group(dialog, title);
        ASSERT_NE(box, nullptr);
        const QRect frame = rectIn(dialog, box);
        // The title in #38bdf8 at the top left, the frame in #334155.
        EXPECT_GT(count(image, QRect(frame.left() + 8, frame.top(), 220, 18), 0x38, 0xbd, 0xf8, 30), 20);
        const QRect leftEdge(frame.left(), frame.top() + 20, 3, frame.height() - 30);
        EXPECT_GT(count(image, leftEdge, 0x33, 0x41, 0x55, 12), leftEdge.height() / 2);
    }

    // The fields in #1e293b with light text; the controller shows its text.
    const QRect combo = rectIn(dialog, controller);
    EXPECT_GT(count(image, combo, 0x1e, 0x29, 0x3b, 4), combo.width() * combo.height() / 2);
    EXPECT_GT(count(image, combo.adjusted(4, 4, -combo.width() / 2, -4), 0xf8, 0xfa, 0xfc, 60), 10);
    const QRect field = rectIn(dialog, path);
    EXPECT_GT(count(image, field, 0x1e, 0x29, 0x3b, 4), field.width() * field.height() / 2);
    EXPECT_GT(count(image, field.adjusted(4, 4, -4, -4), 0xf8, 0xfa, 0xfc, 60), 30) << "the path text";

    QPushButton* postButton = buttonNamed(dialog, "Post Process");
    ASSERT_NE(postButton, nullptr);
    const QRect button = rectIn(dialog, postButton);
    EXPECT_GT(count(image, button, 0x25, 0x63, 0xeb, 8), button.width() * button.height() / 3) << "primary button";

    // Enter in the path finishes it and runs no button.
    path->setFocus();
    path->setText(out.filePath("VORTAK_PART.nc"));
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(prompts.requests.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFileInfo::exists(out.filePath("VORTAK_PART.nc")));

    // Posting from the window writes the file and closes it.
    QTest::mouseClick(postButton, Qt::LeftButton);
    EXPECT_EQ(prompts.titles(), QStringList{"Post Processing Complete"});
    EXPECT_TRUE(QFileInfo::exists(out.filePath("VORTAK_PART.nc")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PostDialogsOnScreen, PostManagerShowsTheBuiltInsBesideTheDisabledForm)
{
    cam::PostManagerDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* table = dialog.findChild<QTableWidget*>("postTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 5);

    const QImage image = grab(dialog, "post-manager");
    ASSERT_EQ(image.size(), dialog.size());
    EXPECT_TRUE(near(image.pixel(3, 3), 0x0f, 0x17, 0x2a)) << "dialog background";

    // Five rows in the table's #1e293b, the first selected in #2563eb.
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QRect cell = table->visualItemRect(table->item(row, 1));
        ASSERT_TRUE(cell.isValid());
        const QRect onScreen(table->viewport()->mapTo(&dialog, cell.topLeft()), cell.size());
        EXPECT_GT(count(image, onScreen.adjusted(2, 2, -2, -2), 0xf8, 0xfa, 0xfc, 80), 10) << "the post name";
        if (row == 0)
            EXPECT_GT(count(image, onScreen, 0x25, 0x63, 0xeb, 8), onScreen.width() * onScreen.height() / 3);
        else
            EXPECT_GT(count(image, onScreen, 0x1e, 0x29, 0x3b, 4), onScreen.width() * onScreen.height() / 3);
    }

    // The built-in banner: #1e293b with bold #38bdf8 text.
    auto* banner = dialog.findChild<QLabel*>("banner");
    ASSERT_NE(banner, nullptr);
    const QRect bannerRect = rectIn(dialog, banner);
    EXPECT_GT(count(image, bannerRect, 0x1e, 0x29, 0x3b, 4), bannerRect.width() * bannerRect.height() / 2);
    EXPECT_GT(count(image, bannerRect, 0x38, 0xbd, 0xf8, 30), 50);
    // The form sits on the dark background, its labels light on it.
    auto* nameField = dialog.findChild<QWidget*>("nameEdit");
    ASSERT_NE(nameField, nullptr);
    const QRect labelColumn(bannerRect.left(), rectIn(dialog, nameField).top(),
                            rectIn(dialog, nameField).left() - bannerRect.left() - 4, nameField->height());
    EXPECT_GT(count(image, labelColumn, 0x0f, 0x17, 0x2a, 4), labelColumn.width() * labelColumn.height() / 2);
    EXPECT_GT(count(image, labelColumn, 0xe2, 0xe8, 0xf0, 40), 20) << "the label \"Post Name:\"";
    EXPECT_EQ(count(image, labelColumn, 0xef, 0xef, 0xef, 4), 0) << "no light window colour";

    // Right of the table, the read-only form in the disabled #182234.
    EXPECT_GT(bannerRect.left(), rectIn(dialog, table).right());
    for (const char* name : {"nameEdit", "extensionEdit", "workCoordinateEdit"}) {
        SCOPED_TRACE(name);
        auto* field = dialog.findChild<QWidget*>(name);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->isEnabled());
        const QRect r = rectIn(dialog, field);
        EXPECT_GT(count(image, r, 0x18, 0x22, 0x34, 4), r.width() * r.height() / 2);
        EXPECT_GT(r.left(), rectIn(dialog, table).right());
    }

    // Enter in a field runs no button.
    auto* description = dialog.findChild<QLineEdit*>("descriptionEdit");
    description->setEnabled(true);
    description->setFocus();
    QTest::keyClick(description, Qt::Key_Return);
    EXPECT_TRUE(prompts.requests.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    description->setEnabled(false);

    // A click on the GRBL row shows it, still read-only.
    const QRect grbl = table->visualItemRect(table->item(4, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, grbl.center());
    EXPECT_EQ(table->currentRow(), 4);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("nameEdit")->text(), "GRBL / LinuxCNC / OpenBuilds");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("nameEdit")->isEnabled());
    const QImage after = grab(dialog, "post-manager-grbl");
    const QRect grblOnScreen(table->viewport()->mapTo(&dialog, grbl.topLeft()), grbl.size());
    EXPECT_GT(count(after, grblOnScreen, 0x25, 0x63, 0xeb, 8), grblOnScreen.width() * grblOnScreen.height() / 3);
}
