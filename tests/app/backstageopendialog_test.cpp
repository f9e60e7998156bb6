#include "app/backstageopendialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "app/recentfilesmanager.h"
#include "app/startup.h"

#include <algorithm>

// Takes the URLs the page hands to the system opener.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by its slot name, so openUrl has to stay a slot under that name. The
    // registration holds for the whole process, so no file manager starts while a catcher lives.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    // Without this, Qt would keep routing file URLs to a catcher that is gone.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened << url; }
};

namespace {

// Gives each test an empty temporary folder and empty recent lists. The manager is used through
// static calls, so entries left by one test would otherwise shift the row numbers and counts in
// the next.
class OpenPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RecentFilesManager::clearRecentFiles();
        RecentFilesManager::clearRecentFolders();
    }

    // Creates a one-byte file, with its parent folders, and returns its path with native
    // separators, the form in which the tests compare rows and recent entries. The file has to
    // exist for its row to show a time instead of "(File not found)".
    QString touch(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return QDir::toNativeSeparators(path);
    }

    // Looked up by object name, because the page holds two lists of the same class.
    static QListWidget* documents(BackstageOpenDialog& page)
    {
        return page.findChild<QListWidget*>("recentDocumentsList");
    }
    static QListWidget* folders(BackstageOpenDialog& page) { return page.findChild<QListWidget*>("recentFoldersList"); }

    // The text must match exactly, including the leading blanks and the emoji of the sidebar
    // buttons; null when no button has it.
    static QPushButton* button(BackstageOpenDialog& page, const QString& text)
    {
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Every label text of a row, joined.
    static QString rowText(QListWidget* list, int row)
    {
        QStringList texts;
        if (QWidget* widget = list->itemWidget(list->item(row))) {
            // findChildren leaves out the widget itself, so a row that is just a label has to be
            // read here.
            if (auto* self = qobject_cast<QLabel*>(widget))
                texts << self->text();
            for (QLabel* label : widget->findChildren<QLabel*>())
                texts << label->text();
        }
        return texts.join('|');
    }

    // The paths come from the items' user data, not from the visible text. A row without a path,
    // such as a placeholder, still counts and gives an empty string.
    static QStringList rowPaths(QListWidget* list)
    {
        QStringList paths;
        for (int i = 0; i < list->count(); ++i)
            paths << list->item(i)->data(Qt::UserRole).toString();
        return paths;
    }

    // Opens the row's context menu and picks the entry.
    static void choose(QListWidget* list, int row, const QString& entry)
    {
        bool found = false;
        // Queued before the menu is asked for, because the menu is expected to hold the emit below
        // until it closes. The timer then fires inside the menu's own event loop, and found is
        // settled by the time it is checked.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->text() == entry) {
                    found = true;
                    action->trigger();
                }
            // Triggering an action from code does not close its menu, so it is closed here, also
            // when the entry was not in it.
            menu->close();
        });
        // The signal carries a position in the list's viewport, so the row's centre there tells
        // the page which item is meant.
        emit list->customContextMenuRequested(list->visualItemRect(list->item(row)).center());
        EXPECT_TRUE(found) << entry.toStdString();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OpenPageTest, PlaceholdersSayWhetherNothingIsRecordedOrNothingMatches)
{
    BackstageOpenDialog page;
    EXPECT_EQ(page.windowTitle(), "Open - Lumora");
    EXPECT_EQ(page.size(), QSize(920, 620));
    EXPECT_EQ(page.minimumSize(), QSize(800, 500));
    page.show();
    // The placeholder takes up a row of its own, so an empty list counts 1, not 0.
    ASSERT_EQ(documents(page)->count(), 1);
    EXPECT_EQ(rowText(documents(page), 0), "No recent documents found.");
    EXPECT_EQ(rowText(folders(page), 0), "No recent folders recorded.");

    // The placeholder is no choice: the page stays open.
    emit documents(page)->itemDoubleClicked(documents(page)->item(0));
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(page.getSelectedFilePath().isEmpty());

    RecentFilesManager::addRecentFile(touch("work/job.zorpa"));
    BackstageOpenDialog filled;
    filled.show();
    filled.findChild<QLineEdit*>()->setText("zzz");
    EXPECT_EQ(rowText(documents(filled), 0), "No matching documents found.");
    // The filter text stays in force across the switch, so the folder list reports no match
    // although the document's folder is recorded.
    button(filled, QString::fromUtf8("  📁  Recent Folders"))->click();
    EXPECT_EQ(filled.findChild<QStackedWidget*>()->currentIndex(), 1);
    EXPECT_EQ(rowText(folders(filled), 0), "No matching folders found.");
}

TEST_F(OpenPageTest, FilterMatchesNameOrFolderIgnoringCaseAndFollowsThePageShown)
{
    const QString job = touch("work/job.zorpa");
    const QString part = touch("other/part.step");
    RecentFilesManager::addRecentFile(job);
    RecentFilesManager::addRecentFile(part);
    BackstageOpenDialog page;
    page.show();
    // The newest entry comes first: part was recorded after job.
    EXPECT_EQ(rowPaths(documents(page)), (QStringList{part, job}));

    auto* filter = page.findChild<QLineEdit*>();
    // "WORK" finds job by its folder and "PART.STEP" finds part by its name, both in another case.
    // "o" finds both, and the last text leaves just the placeholder, whose path is empty.
    const struct {
        const char* text;
        QStringList paths;
    } cases[] = {
        {"WORK", {job}},
        {"PART.STEP", {part}},
        {"o", {part, job}},
        // Folder and name are matched apart, never the whole path.
        {"work/job", {QString()}},
    };
    for (const auto& c : cases) {
        filter->setText(c.text);
        EXPECT_EQ(rowPaths(documents(page)), c.paths) << c.text;
    }

    // One text filters both lists: of the two recorded folders it leaves work, and back on the
    // documents it still leaves job alone.
    filter->setText("WORK");
    button(page, QString::fromUtf8("  📁  Recent Folders"))->click();
    EXPECT_EQ(rowPaths(folders(page)), QStringList{QDir::toNativeSeparators(QFileInfo(job).absolutePath())});
    button(page, QString::fromUtf8("  🕒  Recent Documents"))->click();
    EXPECT_TRUE(button(page, QString::fromUtf8("  🕒  Recent Documents"))->isChecked());
    EXPECT_FALSE(button(page, QString::fromUtf8("  📁  Recent Folders"))->isChecked());
    EXPECT_EQ(rowPaths(documents(page)), QStringList{job});
}

TEST_F(OpenPageTest, RowsShowBadgeByEndingTimeOrMissingAndFolderNames)
{
    // The badge follows the ending whatever its case, so "part.STEP" and "p.stp" share one; an
    // ending without a badge of its own, such as .txt, gets "CAD".
    const struct {
        const char* name;
        const char* badge;
    } cases[] = {
        {"job.zorpa", "CAM"}, {"old.krex", "CAM"}, {"part.STEP", "STEP"}, {"p.stp", "STEP"},
        {"m.iges", "IGES"},   {"m.IGS", "IGES"},   {"d.dxf", "DXF"},       {"notes.txt", "CAD"},
    };
    for (const auto& c : cases)
        RecentFilesManager::addRecentFile(touch(c.name));
    // This path is never created, and being recorded last it lands in row 0.
    const QString gone = QDir::toNativeSeparators(dir.filePath("gone.zorpa"));
    RecentFilesManager::addRecentFile(gone);
    RecentFilesManager::addRecentFolder(QStringLiteral("/"));

    BackstageOpenDialog page;
    QListWidget* list = documents(page);
    // The eight files of the table and the missing one.
    ASSERT_EQ(list->count(), 9);
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d (AM|PM)$"));
    for (const auto& c : cases) {
        const int row = rowPaths(list).indexOf(QDir::toNativeSeparators(dir.filePath(c.name)));
        ASSERT_GE(row, 0) << c.name;
        QWidget* widget = list->itemWidget(list->item(row));
        EXPECT_EQ(widget->findChild<QLabel*>("badge")->text(), c.badge) << c.name;
        EXPECT_TRUE(time.match(widget->findChild<QLabel*>("status")->text()).hasMatch()) << c.name;
        EXPECT_EQ(list->item(row)->sizeHint().height(), 56);
    }
    EXPECT_EQ(list->itemWidget(list->item(0))->findChild<QLabel*>("status")->text(), "(File not found)");

    // A root has no last name: its whole path is shown.
    QListWidget* shelf = folders(page);
    // The nine documents share one folder, which is recorded once; "/" was added after them and so
    // comes first.
    ASSERT_EQ(shelf->count(), 2);
    EXPECT_EQ(shelf->itemWidget(shelf->item(0))->findChild<QLabel*>("name")->text(), "/");
    EXPECT_EQ(shelf->itemWidget(shelf->item(1))->findChild<QLabel*>("name")->text(), QFileInfo(dir.path()).fileName());
}

// Under the program's dark style the rows are dark: the file and folder
// names must stand out from them.
TEST_F(OpenPageTest, NamesStandOutFromTheirRowsUnderTheProgramsStyle)
{
    RecentFilesManager::addRecentFile(touch("job.zorpa"));
    RecentFilesManager::addRecentFolder(dir.path());
    // The style sheet applies to the whole application, so it is set before the page is built and
    // taken off again below, after the page's block has ended.
    qApp->setStyleSheet(startup::globalStyleSheet(QStringLiteral("Sans")));
    {
        BackstageOpenDialog page;
        page.show();
        QApplication::processEvents();
        for (QListWidget* list : {documents(page), folders(page)}) {
            ASSERT_EQ(list->count(), 1);
            QLabel* name = list->itemWidget(list->item(0))->findChild<QLabel*>("name");
            ASSERT_NE(name, nullptr);
            // Compares the darkest and brightest gray in the label's own picture. Text of gray 60
            // on a row of gray 40 would give a spread of 20 and fail, while 230 on 40 gives 190
            // and passes. An empty picture keeps the starting values, 0 - 255 = -255, and fails
            // too.
            const QImage image = name->grab().toImage();
            int darkest = 255;
            int brightest = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
                    brightest = std::max(brightest, qGray(image.pixel(x, y)));
                }
            EXPECT_GT(brightest - darkest, 120) << name->text().toStdString();
        }
    }
    qApp->setStyleSheet(QString());
}

TEST_F(OpenPageTest, ClicksRecordTheChoiceAndBrowsingIsAskedBeforeThePageCloses)
{
    const QString job = touch("job.zorpa");
    RecentFilesManager::addRecentFile(job);
    const QString folder = QDir::toNativeSeparators(dir.path());
    {
        BackstageOpenDialog page;
        page.show();
        QSignalSpy files(&page, &BackstageOpenDialog::fileSelected);
        // A single click just stores the path: no signal, and the page stays open. The double
        // click is what emits fileSelected and accepts the dialog.
        emit documents(page)->itemClicked(documents(page)->item(0));
        EXPECT_EQ(page.getSelectedFilePath(), job);
        EXPECT_TRUE(page.isVisible());
        EXPECT_EQ(files.count(), 0);
        emit documents(page)->itemDoubleClicked(documents(page)->item(0));
        ASSERT_EQ(files.count(), 1);
        EXPECT_EQ(files.at(0).at(0).toString(), job);
        EXPECT_EQ(page.result(), QDialog::Accepted);
        EXPECT_FALSE(page.isVisible());
    }
    {
        BackstageOpenDialog page;
        page.show();
        QSignalSpy chosen(&page, &BackstageOpenDialog::folderSelected);
        // Nobody added this folder directly: recording the file above recorded its folder as well.
        emit folders(page)->itemClicked(folders(page)->item(0));
        EXPECT_EQ(page.getSelectedFolderPath(), folder);
        EXPECT_TRUE(page.isVisible());
        emit folders(page)->itemDoubleClicked(folders(page)->item(0));
        EXPECT_EQ(chosen.count(), 1);
        EXPECT_EQ(page.result(), QDialog::Accepted);
        // A chosen folder leaves the file path empty, so a caller can tell the two kinds of choice
        // apart.
        EXPECT_TRUE(page.getSelectedFilePath().isEmpty());
    }
    for (const QString& text : {QString::fromUtf8("📂 Browse PC..."), QString::fromUtf8("  💻  Computer / Browse...")}) {
        BackstageOpenDialog page;
        page.show();
        bool openWhenAsked = false;
        // The state is sampled inside the signal, since after the click the page is closed either
        // way. A page that accepted first and asked afterwards would leave openWhenAsked false.
        QObject::connect(&page, &BackstageOpenDialog::browseRequested,
                         [&] { openWhenAsked = page.isVisible() && page.result() != QDialog::Accepted; });
        button(page, text)->click();
        EXPECT_TRUE(openWhenAsked) << text.toStdString();
        EXPECT_EQ(page.result(), QDialog::Accepted) << text.toStdString();
        EXPECT_FALSE(page.isVisible());
    }
    {
        BackstageOpenDialog page;
        page.show();
        page.findChild<QPushButton*>("backButton")->click();
        EXPECT_EQ(page.result(), QDialog::Rejected);
        EXPECT_FALSE(page.isVisible());
    }
}

TEST_F(OpenPageTest, ClearButtonsEmptyOnlyTheirOwnList)
{
    RecentFilesManager::addRecentFile(touch("job.zorpa"));
    BackstageOpenDialog page;
    page.show();
    button(page, "Clear Recent Files")->click();
    EXPECT_EQ(rowText(documents(page), 0), "No recent documents found.");
    EXPECT_TRUE(RecentFilesManager::getRecentFiles().isEmpty());
    // The folder came in with the file and must survive the clearing of the files, both in the
    // record and on the page.
    EXPECT_EQ(RecentFilesManager::getRecentFolders().size(), 1);
    EXPECT_EQ(rowPaths(folders(page)), QStringList{QDir::toNativeSeparators(dir.path())});
    button(page, "Clear Recent Folders")->click();
    EXPECT_EQ(rowText(folders(page), 0), "No recent folders recorded.");
    EXPECT_TRUE(RecentFilesManager::getRecentFolders().isEmpty());
}

TEST_F(OpenPageTest, TheSystemOpenerGetsOnlyExistingFolders)
{
    const QString job = touch("real/job.zorpa");
    const QString plain = touch("plain.txt");
    // A recent document whose "folder" is a regular file.
    const QString odd = QDir::toNativeSeparators(QDir::fromNativeSeparators(plain) + "/job.zorpa");
    const QString realFolder = QDir::toNativeSeparators(QFileInfo(job).absolutePath());

    // Covers a real folder, a regular file in a folder's place, and a path that does not exist,
    // from either list. The regular file shows that existing is not enough: it must be a
    // directory.
    const struct {
        bool folderPage;
        QString stored;
        const char* entry;
        QString opened; // empty: nothing may be opened
    } cases[] = {
        {false, job, "Open Containing Folder in Explorer", realFolder},
        {false, odd, "Open Containing Folder in Explorer", {}},
        {true, realFolder, "Open in File Explorer", realFolder},
        {true, plain, "Open in File Explorer", {}},
        {true, QDir::toNativeSeparators(dir.filePath("missing")), "Open in File Explorer", {}},
    };
    // Each case starts from empty lists, so the stored entry is in row 0, and has its own catcher,
    // so URLs from an earlier case cannot count.
    for (const auto& c : cases) {
        RecentFilesManager::clearRecentFiles();
        RecentFilesManager::clearRecentFolders();
        if (c.folderPage)
            RecentFilesManager::addRecentFolder(c.stored);
        else
            RecentFilesManager::addRecentFile(c.stored);
        UrlCatcher catcher;
        BackstageOpenDialog page;
        page.show();
        if (c.folderPage)
            button(page, QString::fromUtf8("  📁  Recent Folders"))->click();
        choose(c.folderPage ? folders(page) : documents(page), 0, c.entry);
        // Comparing whole lists also catches a folder opened twice, and an empty list demands that
        // the opener was not called.
        QList<QUrl> expected;
        if (!c.opened.isEmpty())
            expected << QUrl::fromLocalFile(QDir::fromNativeSeparators(c.opened));
        EXPECT_EQ(catcher.opened, expected) << c.stored.toStdString();
        EXPECT_TRUE(page.isVisible());
    }
}

TEST_F(OpenPageTest, ContextMenusChooseCopyAndRemove)
{
    const QString job = touch("job.zorpa");
    const QString other = touch("other.zorpa");
    RecentFilesManager::addRecentFile(job);
    RecentFilesManager::addRecentFile(other);
    const QString folder = QDir::toNativeSeparators(dir.path());
    // Recorded last, so it takes row 0 and pushes the temporary folder to row 1.
    RecentFilesManager::addRecentFolder(dir.filePath("second"));

    BackstageOpenDialog page;
    page.show();
    choose(documents(page), 0, "Copy Full File Path");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), other);
    choose(documents(page), 0, "Remove from Recent List");
    EXPECT_EQ(RecentFilesManager::getRecentFiles(), QStringList{job});
    // The page's own list must follow the removal at once, not just the stored record.
    EXPECT_EQ(rowPaths(documents(page)), QStringList{job});

    button(page, QString::fromUtf8("  📁  Recent Folders"))->click();
    choose(folders(page), 1, "Copy Folder Path");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);
    // Removes "second", which moves the temporary folder up to row 0 for the browse entry below.
    choose(folders(page), 0, "Remove from List");
    EXPECT_EQ(rowPaths(folders(page)), QStringList{folder});
    EXPECT_TRUE(page.isVisible());

    QSignalSpy chosenFolder(&page, &BackstageOpenDialog::folderSelected);
    choose(folders(page), 0, "Browse Files in this Folder...");
    EXPECT_EQ(chosenFolder.count(), 1);
    EXPECT_EQ(page.getSelectedFolderPath(), folder);
    EXPECT_EQ(page.result(), QDialog::Accepted);

    // The first page was accepted and closed by browsing, so opening a file needs a new one. Its
    // row 0 is job, because other was removed above.
    BackstageOpenDialog again;
    again.show();
    QSignalSpy chosenFile(&again, &BackstageOpenDialog::fileSelected);
    choose(documents(again), 0, "Open in Lumora");
    EXPECT_EQ(chosenFile.count(), 1);
    EXPECT_EQ(again.getSelectedFilePath(), job);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

#include "backstageopendialog_test.moc"
