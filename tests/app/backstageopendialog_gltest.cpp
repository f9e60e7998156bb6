// The Open page in a real window on the display: what the screen shows, and
// that browsing is asked while the page is still on it.
#include "app/backstageopendialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "app/recentfilesmanager.h"

namespace {

// The page as the screen shows it, in page coordinates.
QImage grabPage(const BackstageOpenDialog& page)
{
    QCoreApplication::processEvents();
    const QRect area = page.geometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
    image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR "/open-page.png"));
#endif
    return image;
}

::testing::AssertionResult near(const QImage& image, QPoint at, int r, int g, int b, int tolerance)
{
    if (!image.rect().contains(at))
        return ::testing::AssertionFailure() << "outside the grab";
    const QRgb pixel = image.pixel(at);
    if (std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << at.x() << "," << at.y() << ") is (" << qRed(pixel) << ","
                                         << qGreen(pixel) << "," << qBlue(pixel) << ")";
}

QPushButton* button(BackstageOpenDialog& page, const QString& text)
{
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A point of `widget` in page coordinates.
QPoint on(BackstageOpenDialog& page, QWidget* widget, QPoint local)
{
    return widget->mapTo(&page, local);
}

} // namespace

TEST(OpenPageOnScreen, ShowsItsSidebarAndRowsAndStaysShownWhileBrowsingIsAsked)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile job(dir.filePath("job.zorpa"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.write("{}");
    job.close();
    RecentFilesManager::clearRecentFiles();
    RecentFilesManager::clearRecentFolders();
    RecentFilesManager::addRecentFile(job.fileName());

    BackstageOpenDialog page;
    page.move(40, 40);
    QImage shown;
    QImage whileAsked;
    QObject::connect(&page, &BackstageOpenDialog::browseRequested, [&] { whileAsked = grabPage(page); });
    // A page that never came up must not hold the test until its time-out.
    QTimer::singleShot(10000, &page, &QDialog::reject);
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitForWindowExposed(&page))
            return;
        QTest::qWait(400);
        shown = grabPage(page);
        QTest::mouseClick(button(page, QString::fromUtf8("📂 Browse PC...")), Qt::LeftButton);
    });
    EXPECT_EQ(page.exec(), QDialog::Accepted);
    ASSERT_FALSE(shown.isNull()) << "the page never showed";
    EXPECT_EQ(shown.size(), QSize(920, 620));

    // The sidebar's gradient runs from #1565c0 at the top left to #0d47a1 at
    // the bottom right of its 240 px; the content area is #f8fafc.
    EXPECT_TRUE(near(shown, {3, 3}, 0x15, 0x65, 0xc0, 4));
    EXPECT_TRUE(near(shown, {236, 616}, 0x0d, 0x47, 0xa1, 4));
    EXPECT_TRUE(near(shown, {250, 300}, 0xf8, 0xfa, 0xfc, 2));
    EXPECT_TRUE(near(shown, {236, 300}, 0x11, 0x56, 0xb1, 12));

    // The checked page button is white, the other one shows the gradient.
    QPushButton* documents = button(page, QString::fromUtf8("  🕒  Recent Documents"));
    QPushButton* folders = button(page, QString::fromUtf8("  📁  Recent Folders"));
    ASSERT_TRUE(documents && folders);
    EXPECT_TRUE(near(shown, on(page, documents, {documents->width() - 14, 6}), 255, 255, 255, 2));
    const QRgb other = shown.pixel(on(page, folders, {folders->width() - 14, 6}));
    EXPECT_GT(qBlue(other), qRed(other) + 100);

    // The recent project's row carries the blue "CAM" badge; the browse
    // button is #2563eb.
    auto* list = page.findChild<QListWidget*>("recentDocumentsList");
    ASSERT_EQ(list->count(), 1);
    QLabel* badge = list->itemWidget(list->item(0))->findChild<QLabel*>("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(near(shown, on(page, badge, {4, badge->height() / 2}), 0x25, 0x63, 0xeb, 3));
    QPushButton* browse = button(page, QString::fromUtf8("📂 Browse PC..."));
    EXPECT_TRUE(near(shown, on(page, browse, {6, browse->height() / 2}), 0x25, 0x63, 0xeb, 3));

    // Browsing was asked while the page was still on the screen.
    ASSERT_FALSE(whileAsked.isNull());
    EXPECT_TRUE(near(whileAsked, {3, 3}, 0x15, 0x65, 0xc0, 4));
    EXPECT_TRUE(near(whileAsked, {250, 300}, 0xf8, 0xfa, 0xfc, 2));
    EXPECT_FALSE(page.isVisible());
}

TEST(OpenPageOnScreen, ADoubleClickOnARecentRowChoosesIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile job(dir.filePath("job.zorpa"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.close();
    RecentFilesManager::clearRecentFiles();
    RecentFilesManager::addRecentFile(job.fileName());

    BackstageOpenDialog page;
    page.move(40, 40);
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitForWindowExposed(&page))
            return;
        auto* list = page.findChild<QListWidget*>("recentDocumentsList");
        // Through the window, as the display delivers clicks: the toolkit
        // turns the second press into the double click.
        const QPoint row = list->viewport()->mapTo(&page, list->visualItemRect(list->item(0)).center());
        QTest::mouseDClick(page.windowHandle(), Qt::LeftButton, {}, row);
    });
    // Nothing may keep the page up when the click missed.
    QTimer::singleShot(5000, &page, &QDialog::reject);
    EXPECT_EQ(page.exec(), QDialog::Accepted);
    EXPECT_EQ(page.getSelectedFilePath().toStdString(), QDir::toNativeSeparators(job.fileName()).toStdString());
}
