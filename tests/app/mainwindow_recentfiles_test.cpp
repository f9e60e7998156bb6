// The main window's recent-projects submenu, its Open page and a project
// that fails to load.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "app/backstageopendialog.h"
#include "app/recentfilesmanager.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "tests/app/promptlog.h"
#include "ui/prompter.h"

namespace {

// Checks how the main window remembers, lists and reopens projects, using real files in a
// temporary folder and scripted answers to its dialogs. The recent lists sit behind static
// functions and are shared by all windows, so the fixture empties them before it builds one. Tests
// save a drawing, then reopen it through the submenu, by path or through the modal Open page, and
// compare the window's path, title and entities with the recorded prompts. Answers have to be
// queued before the call that asks for them.
ui::Prompter::Answer path(const QString& value)
{
    // The last field marks the chooser as accepted; a cancelled one is written below as an empty
    // value with false.
    return {QMessageBox::NoButton, value, true};
}

// The bar also holds plain actions such as Undo, so entries without a menu are skipped. The result
// is null if no submenu has that text.
QMenu* recentMenu(MainWindow& window)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->text() == "Recent Projects")
                    return action->menu();
    return nullptr;
}

// Separators become "---", so that one list comparison checks both the texts and the place of the
// dividing line.
QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// A file that cannot be opened reads as empty.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the Open page modally and lets `drive` act on it once it is up.
void runOpenPage(MainWindow& window, const std::function<void(BackstageOpenDialog&)>& drive)
{
    bool driven = false;
    // Queued before the call that blocks, the timer fires in the page's own event loop. The
    // callback must make the page close, or onOpenProject would not return. If no page is up,
    // driven stays false and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* page = qobject_cast<BackstageOpenDialog*>(QApplication::activeModalWidget())) {
            driven = true;
            drive(*page);
        }
    });
    window.onOpenProject();
    EXPECT_TRUE(driven);
}

class RecentProjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Cleared before the window is built, so that its submenu starts out with no projects.
        RecentFilesManager::clearRecentFiles();
        RecentFilesManager::clearRecentFolders();
        window = std::make_unique<MainWindow>();
    }

    // Draws a line and saves it under `name` in the test folder.
    QString saveLineAs(const QString& name)
    {
        // Each call adds another line to the same drawing, so a second save in one test holds two.
        // The returned path includes the ending the window appends: "job" comes back as job.zorpa.
        window->canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
        PromptLog prompts;
        prompts.answers.push_back(path(folder.filePath(name)));
        EXPECT_TRUE(window->onSaveProjectAs());
        return window->currentProjectPath();
    }

    // Declared before the window and therefore destroyed after it, so the folder exists for as
    // long as the window does.
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(RecentProjectsTest, SavedProjectsAreListedNewestFirstAndClearEmptiesTheSubmenu)
{
    // This pointer is used again after every save and after clearing, so the window has to refill
    // the same menu object instead of replacing it.
    QMenu* menu = recentMenu(*window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), QStringList{"No Recent Projects"});
    EXPECT_FALSE(menu->actions().first()->isEnabled());

    const QString job = saveLineAs("job");
    EXPECT_TRUE(window->windowTitle().endsWith(" [job.zorpa]")) << window->windowTitle().toStdString();
    const QString where = QDir::toNativeSeparators(folder.path());
    EXPECT_EQ(entries(menu), (QStringList{"&1  job.zorpa  (" + where + ")", "---", "Clear Recent Projects"}));

    saveLineAs("second");
    EXPECT_EQ(entries(menu).first(), "&1  second.zorpa  (" + where + ")");
    EXPECT_EQ(entries(menu)[1], "&2  job.zorpa  (" + where + ")");

    menu->actions().last()->trigger();
    // Gives a refill that was queued by the click the chance to run before the entries are read.
    QApplication::processEvents();
    EXPECT_EQ(entries(menu), QStringList{"No Recent Projects"});
    // Clearing the projects leaves the folders alone, and two saves into one folder have listed it
    // once.
    EXPECT_EQ(RecentFilesManager::getRecentFolders(), QStringList{where});

    // A window built with twelve recent files lists the newest ten.
    for (int i = 1; i <= 12; ++i)
        RecentFilesManager::addRecentFile(folder.filePath(QStringLiteral("p%1.zorpa").arg(i)));
    // The twelve names were never written to disk, so listing does not depend on the files
    // existing. Newest first puts p12 at index 0 and p3 at index 9; ten projects, a separator and
    // the clear entry make 12.
    MainWindow fresh;
    const QStringList listed = entries(recentMenu(fresh));
    ASSERT_EQ(listed.size(), 12);
    EXPECT_EQ(listed[0], "&1  p12.zorpa  (" + where + ")");
    EXPECT_EQ(listed[9], "&10  p3.zorpa  (" + where + ")");
    EXPECT_EQ(listed.mid(10), (QStringList{"---", "Clear Recent Projects"}));
}

TEST_F(RecentProjectsTest, ADeletedRecentFileGivesFileNotFoundAndLeavesTheSubmenu)
{
    const QString job = saveLineAs("job");
    // Starting a new project empties the current path, so the last check shows that the failed
    // open did not set it.
    window->onNewProject();
    ASSERT_TRUE(QFile::remove(job));
    QMenu* menu = recentMenu(*window);
    ASSERT_EQ(menu->actions().size(), 3);

    PromptLog prompts;
    menu->actions().first()->trigger();
    QApplication::processEvents();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Critical);
    EXPECT_EQ(prompts.requests[0].title, "File Not Found");
    EXPECT_EQ(prompts.requests[0].text, "The selected file does not exist:\n" + job);
    EXPECT_EQ(entries(menu), QStringList{"No Recent Projects"});
    EXPECT_TRUE(RecentFilesManager::getRecentFiles().isEmpty());
    EXPECT_TRUE(window->currentProjectPath().isEmpty());
}

TEST_F(RecentProjectsTest, AProjectThatFailsToLoadLeavesTheWindowUntitled)
{
    const QString a = saveLineAs("a.zorpa");
    const QString b = folder.filePath("b.zorpa");
    ASSERT_TRUE(QFile::copy(a, b));
    const QByteArray before = contents(a);
    const QStringList recent = RecentFilesManager::getRecentFiles();

    // b passes validation, then turns to garbage once the canvas is cleared
    // for the load.
    core::CadCamDocument* document = window->canvas()->getDocument().get();
    // The slot runs inside the signal, between validation and reading, which is the only moment
    // when a file that was accepted can still turn bad.
    const QMetaObject::Connection spoil = QObject::connect(document, &core::CadCamDocument::documentCleared, [&] {
        QFile file(b);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("{ garbage");
    });
    PromptLog prompts;
    window->openFileByPath(b);
    // Disconnected so that a later clearing of the document does not write to the file again.
    QObject::disconnect(spoil);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Open Error");
    EXPECT_EQ(prompts.requests[0].text, "Failed to open project file:\n" + b);
    // The drawing of a.zorpa is already gone at this point, so keeping its path would let a plain
    // Save replace that project with an empty one.
    EXPECT_TRUE(window->currentProjectPath().isEmpty());
    EXPECT_TRUE(window->windowTitle().endsWith(" [Untitled]")) << window->windowTitle().toStdString();
    EXPECT_EQ(RecentFilesManager::getRecentFiles(), recent);

    // Save now asks for a name instead of writing over a.zorpa.
    prompts.answers.push_back({QMessageBox::NoButton, {}, false});
    EXPECT_FALSE(window->onSaveProject());
    // The log keeps counting across calls: the first request was the error box, the second is the
    // chooser opened by Save.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(contents(a), before);
}

TEST_F(RecentProjectsTest, TheOpenPageOpensTheChosenDocumentBrowsedFileOrAFileFromTheFolder)
{
    const QString job = saveLineAs("job");
    window->onNewProject();
    ASSERT_TRUE(window->currentProjectPath().isEmpty());
    const QString where = QDir::toNativeSeparators(folder.path());

    // A recent document, double-clicked.
    runOpenPage(*window, [](BackstageOpenDialog& page) {
        auto* list = page.findChild<QListWidget*>("recentDocumentsList");
        // Emitting the signal takes the place of a mouse double-click. Item 0 is the most recent
        // project, the only one saved here.
        emit list->itemDoubleClicked(list->item(0));
    });
    EXPECT_EQ(window->currentProjectPath(), job);
    EXPECT_EQ(window->canvas()->getEntities().size(), 1u);
    // Resets the path, so that the next way of opening cannot pass on what this one left behind.
    window->onNewProject();

    // Browsing: the chooser comes up while the page is still shown.
    {
        PromptLog prompts;
        bool pageShown = false;
        // Visibility is sampled at the moment of the request, because the page has closed by the
        // time runOpenPage returns.
        prompts.onRequest = [&](const ui::Prompter::Request&) {
            auto* page = qobject_cast<BackstageOpenDialog*>(QApplication::activeModalWidget());
            pageShown = page && page->isVisible();
        };
        prompts.answers.push_back(path(job));
        runOpenPage(*window, [](BackstageOpenDialog& page) {
            for (QPushButton* button : page.findChildren<QPushButton*>())
                if (button->text() == QString::fromUtf8("📂 Browse PC..."))
                    button->click();
        });
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::OpenFile);
        EXPECT_EQ(prompts.requests[0].title, "Open Project / Model");
        EXPECT_TRUE(prompts.requests[0].filter.startsWith(
            "All Supported Files (*.zorpa *.krex *.step *.stp *.iges *.igs *.dxf);;"));
        EXPECT_TRUE(pageShown);
        EXPECT_EQ(window->currentProjectPath(), job);
    }
    window->onNewProject();

    // A recent folder: the chooser starts there.
    {
        PromptLog prompts;
        prompts.answers.push_back(path(job));
        runOpenPage(*window, [](BackstageOpenDialog& page) {
            auto* list = page.findChild<QListWidget*>("recentFoldersList");
            emit list->itemDoubleClicked(list->item(0));
        });
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Open File from Folder");
        // For a file chooser the request's value carries the place where it starts, here the
        // folder with native separators.
        EXPECT_EQ(prompts.requests[0].value, where);
        EXPECT_EQ(window->currentProjectPath(), job);
    }
    window->onNewProject();

    // Closing the page opens nothing; an unsaved drawing is asked about first.
    {
        PromptLog prompts;
        runOpenPage(*window, [](BackstageOpenDialog& page) { page.reject(); });
        EXPECT_TRUE(prompts.requests.empty());
        window->canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 5, 0)));
        prompts.answers.push_back({QMessageBox::Cancel, {}, false});
        runOpenPage(*window, [](BackstageOpenDialog& page) {
            auto* list = page.findChild<QListWidget*>("recentDocumentsList");
            emit list->itemDoubleClicked(list->item(0));
        });
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Save Project - Lumora");
        // The saved job also holds one line, so the entity count alone could not tell the two
        // drawings apart; the empty path shows that the unsaved one was kept.
        EXPECT_TRUE(window->currentProjectPath().isEmpty());
        EXPECT_EQ(window->canvas()->getEntities().size(), 1u);
    }
}
