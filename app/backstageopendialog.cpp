/*
 * Shows two filterable lists, recent files and recent folders, on the pages of a stack, with a
 * sidebar to switch between them. The rows are rebuilt from RecentFilesManager whenever the
 * filter, the page or the stored list changes; nothing is cached here but the selected paths. Each
 * real row carries its path as item data, and the click, double-click and menu handlers read it
 * back from there. A final choice stores the path, emits a signal and then accepts the dialog, in
 * that order.
 */
#include "app/backstageopendialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/recentfilesmanager.h"

namespace {

// The selectors hang on the object name sidebarFrame, so renaming the frame in setupUi would drop
// the whole look. The :checked rule is what marks the current category.
const char* const kSidebarSheet =
    "QFrame#sidebarFrame { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #1565c0, stop: 1 #0d47a1);"
    " border: none; }"
    "QFrame#sidebarFrame QPushButton { text-align: left; color: #e3f2fd; font-size: 14px; font-weight: 500;"
    " padding: 12px 18px; border: none; border-radius: 6px; margin: 3px 10px; background: transparent; }"
    "QFrame#sidebarFrame QPushButton:hover { background-color: rgba(255, 255, 255, 38); color: white; }"
    "QFrame#sidebarFrame QPushButton:checked { background-color: white; color: #0d47a1; font-weight: bold; }";

// Set on the back button itself, which lets it win over the sidebar's general QPushButton rules.
// The radius of 18 is half of the button's fixed 36 pixels and makes it a circle.
const char* const kBackButtonSheet =
    "QPushButton { color: white; font-size: 18px; font-weight: bold; text-align: center;"
    " background-color: rgba(255, 255, 255, 31);"
    " border: none; border-radius: 18px; padding: 0px; margin: 0px; }"
    "QPushButton:hover { background-color: rgba(255, 255, 255, 71); }";

const char* const kFilterSheet =
    "QLineEdit { background-color: white; border: 1px solid #cbd5e1; border-radius: 8px; padding: 8px 14px;"
    " font-size: 13px; color: #1e293b; }"
    "QLineEdit:focus { border: 2px solid #2563eb; }";

const char* const kBrowseSheet =
    "QPushButton { color: white; font-weight: 600; font-size: 13px; background-color: #2563eb; border-radius: 8px;"
    " padding: 8px 18px; border: none; }"
    "QPushButton:hover { background-color: #1d4ed8; }"
    "QPushButton:pressed { background-color: #1e40af; }";

const char* const kClearSheet =
    "QPushButton { background: transparent; color: #ef4444; font-size: 12px; font-weight: 500;"
    " border: 1px solid #fca5a5; border-radius: 5px; padding: 4px 10px; }"
    "QPushButton:hover { background-color: #fee2e2; }";

const char* const kListSheet =
    "QListWidget { background-color: white; border: 1px solid #e2e8f0; border-radius: 8px; padding: 4px;"
    " outline: none; }"
    "QListWidget::item { border-bottom: 1px solid #f1f5f9; border-radius: 6px; margin: 2px 4px; }"
    "QListWidget::item:hover { background-color: #f0fdf4; border: 1px solid #86efac; }"
    "QListWidget::item:selected { background-color: #e0f2fe; border: 1px solid #38bdf8; }";

const char* const kMenuSheet =
    "QMenu { background-color: white; border: 1px solid #cbd5e1; border-radius: 6px; padding: 4px; }"
    "QMenu::item { font-size: 12px; color: #1e293b; padding: 6px 20px; border-radius: 4px; }"
    "QMenu::item:selected { background-color: #2563eb; color: white; }";

const char* const kPlaceholderSheet = "color: #94a3b8; font-size: 13px; padding: 30px; font-style: italic;";

// What the coloured square at the left of a file row shows. The strings are literals, so copies of
// a Badge can share the pointers freely.
struct Badge {
    const char* text;
    const char* colour;
    // Font size in pixels; the four-letter texts use 10 to fit the 48-pixel label.
    int size;
};

// The comparison is case-sensitive and expects a lower-case suffix without a dot: "stp" gives the
// STEP badge, while "STP" would fall through to the grey CAD one.
Badge badgeFor(const QString& suffix)
{
    if (suffix == QLatin1String("zorpa") || suffix == QLatin1String("krex"))
        return {"CAM", "#2563eb", 11};
    if (suffix == QLatin1String("step") || suffix == QLatin1String("stp"))
        return {"STEP", "#059669", 10};
    if (suffix == QLatin1String("iges") || suffix == QLatin1String("igs"))
        return {"IGES", "#7c3aed", 10};
    if (suffix == QLatin1String("dxf"))
        return {"DXF", "#d97706", 11};
    return {"CAD", "#475569", 10};
}

// The system opener gets nothing but an existing absolute folder: a stored
// path is outside input, and a file handed to it would be run or opened.
void openFolderInFileManager(const QString& folder)
{
    const QFileInfo info(folder);
    // A relative path would be resolved against the working directory, so it is refused. isDir()
    // is also false for a folder that no longer exists, in which case the request is dropped
    // without a message.
    if (!info.isAbsolute() || !info.isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// Gives an empty string both for a null item, as when the click hits blank space, and for a
// placeholder row, which has no path data. The handlers rely on that one test to ignore both.
QString itemPath(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Adds the message row of an empty list. It deliberately gets no Qt::UserRole data, since that is
// how itemPath tells it from a real entry; giving it some would make the message selectable as a
// path.
void addPlaceholder(QListWidget* list, const QString& text)
{
    auto* item = new QListWidgetItem(list);
    item->setSizeHint(QSize(0, 80));
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(kPlaceholderSheet));
    // The label is created without a parent because the list takes ownership of it here.
    list->setItemWidget(item, label);
}

QPushButton* makeSidebarButton(const QString& text, bool checkable, QWidget* parent)
{
    // The parent owns the button. The caller connects it, and for a checkable one also keeps the
    // checked state right, as no button group does it.
    auto* button = new QPushButton(text, parent);
    button->setCheckable(checkable);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A page of the stack: a title row with its clear button over the list.
QWidget* makePage(const QString& title, QPushButton* clearButton, QListWidget* list)
{
    // The page, the clear button and the list all arrive or start without a parent. The layouts
    // adopt the button and the list into the page, and the stack adopts the page when the caller
    // adds it.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* label = new QLabel(title, page);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #1e293b;"));
    header->addWidget(label);
    header->addStretch();
    clearButton->setCursor(Qt::PointingHandCursor);
    clearButton->setStyleSheet(QString::fromLatin1(kClearSheet));
    header->addWidget(clearButton);
    layout->addLayout(header);
    // Without this policy the list would not emit customContextMenuRequested, and the context
    // menus would not appear.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setStyleSheet(QString::fromLatin1(kListSheet));
    layout->addWidget(list, 1);
    return page;
}

} // namespace

// setupUi must run first, because the populate methods write to the lists it creates. Both lists
// are filled at once with an empty filter, which lets everything through.
BackstageOpenDialog::BackstageOpenDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Open - Lumora"));
    // Removes the "?" button that some platforms put in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(920, 620);
    setMinimumSize(800, 500);
    setupUi();
    populateRecentFiles(QString());
    populateRecentFolders(QString());
}

BackstageOpenDialog::~BackstageOpenDialog() = default;

// Builds the widgets and then wires them. The signals are connected last, when each member that a
// slot touches already exists.
void BackstageOpenDialog::setupUi()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebarFrame"));
    sidebar->setFixedWidth(240);
    sidebar->setStyleSheet(QString::fromLatin1(kSidebarSheet));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(10, 16, 10, 20);
    side->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(5, 0, 5, 10);
    auto* back = new QPushButton(QStringLiteral("←"), sidebar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFixedSize(36, 36);
    back->setToolTip(tr("Return / Close (Esc)"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QString::fromLatin1(kBackButtonSheet));
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(back);
    header->addSpacing(10);
    auto* title = new QLabel(QStringLiteral("Open"), sidebar);
    title->setStyleSheet(
        QStringLiteral("color: white; font-size: 24px; font-weight: bold; font-family: 'Segoe UI', sans-serif;"));
    header->addWidget(title);
    header->addStretch();
    side->addLayout(header);
    side->addSpacing(12);

    m_recentDocumentsButton = makeSidebarButton(tr("  🕒  Recent Documents"), true, sidebar);
    // Matches the page the stack starts on, which is index 0.
    m_recentDocumentsButton->setChecked(true);
    m_recentFoldersButton = makeSidebarButton(tr("  📁  Recent Folders"), true, sidebar);
    // Not checkable, because it leaves the dialog instead of switching to a page.
    m_browseButton = makeSidebarButton(tr("  💻  Computer / Browse..."), false, sidebar);
    side->addWidget(m_recentDocumentsButton);
    side->addWidget(m_recentFoldersButton);
    side->addWidget(m_browseButton);
    side->addStretch();
    root->addWidget(sidebar);

    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("contentFrame"));
    content->setStyleSheet(QStringLiteral("QFrame#contentFrame { background-color: #f8fafc; border: none; }"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(28, 24, 28, 20);
    body->setSpacing(16);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    m_searchEdit = new QLineEdit(content);
    m_searchEdit->setPlaceholderText(tr("🔍  Filter recent files by name or path..."));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setStyleSheet(QString::fromLatin1(kFilterSheet));
    searchRow->addWidget(m_searchEdit, 1);
    auto* browsePc = new QPushButton(tr("📂 Browse PC..."), content);
    browsePc->setCursor(Qt::PointingHandCursor);
    browsePc->setStyleSheet(QString::fromLatin1(kBrowseSheet));
    searchRow->addWidget(browsePc);
    body->addLayout(searchRow);

    m_stack = new QStackedWidget(content);
    m_filesList = new QListWidget;
    m_filesList->setObjectName(QStringLiteral("recentDocumentsList"));
    auto* clearFiles = new QPushButton(tr("Clear Recent Files"));
    // The order of the two addWidget calls fixes the page numbers: files are 0 and folders 1.
    // onCategoryChanged, onSearchTextChanged and the button connections depend on these numbers.
    m_stack->addWidget(makePage(tr("Recent Documents"), clearFiles, m_filesList));
    m_foldersList = new QListWidget;
    m_foldersList->setObjectName(QStringLiteral("recentFoldersList"));
    auto* clearFolders = new QPushButton(tr("Clear Recent Folders"));
    m_stack->addWidget(makePage(tr("Recent Folders"), clearFolders, m_foldersList));
    body->addWidget(m_stack, 1);
    root->addWidget(content, 1);

    // Uses clicked and not toggled: onCategoryChanged calls setChecked on both buttons, which
    // emits toggled but not clicked, so the slot does not call itself again.
    connect(m_recentDocumentsButton, &QPushButton::clicked, this, [this] { onCategoryChanged(0); });
    connect(m_recentFoldersButton, &QPushButton::clicked, this, [this] { onCategoryChanged(1); });
    connect(m_browseButton, &QPushButton::clicked, this, &BackstageOpenDialog::onBrowseComputerClicked);
    connect(browsePc, &QPushButton::clicked, this, &BackstageOpenDialog::onBrowseComputerClicked);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &BackstageOpenDialog::onSearchTextChanged);
    connect(m_filesList, &QListWidget::itemClicked, this, &BackstageOpenDialog::onFileItemClicked);
    connect(m_filesList, &QListWidget::itemDoubleClicked, this, &BackstageOpenDialog::onFileItemDoubleClicked);
    connect(m_filesList, &QListWidget::customContextMenuRequested, this, &BackstageOpenDialog::showFileContextMenu);
    connect(m_foldersList, &QListWidget::itemClicked, this, &BackstageOpenDialog::onFolderItemClicked);
    connect(m_foldersList, &QListWidget::itemDoubleClicked, this, &BackstageOpenDialog::onFolderItemDoubleClicked);
    connect(m_foldersList, &QListWidget::customContextMenuRequested, this,
            &BackstageOpenDialog::showFolderContextMenu);
    connect(clearFiles, &QPushButton::clicked, this, &BackstageOpenDialog::onClearRecentFilesClicked);
    connect(clearFolders, &QPushButton::clicked, this, &BackstageOpenDialog::onClearRecentFoldersClicked);
}

// Rebuilds the list from the stored entries. The filter is a case-insensitive substring of the
// name or the directory: "BRACK" keeps "bracket.step", and "jobs" keeps any file whose directory
// contains it. clear() deletes the old items, so an item pointer taken before this call must not
// be used after it.
void BackstageOpenDialog::populateRecentFiles(const QString& filter)
{
    m_filesList->clear();
    int added = 0;
    for (const RecentFileInfo& info : RecentFilesManager::getRecentFileInfoList()) {
        if (!filter.isEmpty() && !info.fileName.contains(filter, Qt::CaseInsensitive)
            && !info.directory.contains(filter, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(m_filesList);
        // The path travels with the item and not with the row widget, which is for display only.
        item->setData(Qt::UserRole, info.filePath);
        // The height is the 40-pixel badge plus the row's margins of 8 above and 8 below, which
        // makes 56. Change them together, or the row is cut off.
        item->setSizeHint(QSize(0, 56));
        m_filesList->setItemWidget(item, createFileItemWidget(info));
        ++added;
    }
    // Counts the rows that were added and not the stored entries, so a filter that rejects them
    // all also shows a message. The wording tells an empty history from a filter without a match.
    if (added == 0)
        addPlaceholder(m_filesList,
                       filter.isEmpty() ? tr("No recent documents found.") : tr("No matching documents found."));
}

// Works as populateRecentFiles does, but tests the whole path as stored. A filter that includes a
// separator must therefore use the same kind of slash as the stored text.
void BackstageOpenDialog::populateRecentFolders(const QString& filter)
{
    m_foldersList->clear();
    int added = 0;
    for (const QString& folder : RecentFilesManager::getRecentFolders()) {
        if (!filter.isEmpty() && !folder.contains(filter, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(m_foldersList);
        item->setData(Qt::UserRole, folder);
        item->setSizeHint(QSize(0, 56));
        m_foldersList->setItemWidget(item, createFolderItemWidget(folder));
        ++added;
    }
    if (added == 0)
        addPlaceholder(m_foldersList,
                       filter.isEmpty() ? tr("No recent folders recorded.") : tr("No matching folders found."));
}

// Returns a row without a parent; the caller must hand it to setItemWidget, which takes ownership.
// The labels inside get the row as parent and go with it.
QWidget* BackstageOpenDialog::createFileItemWidget(const RecentFileInfo& info)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 14, 8);
    layout->setSpacing(14);

    const Badge badge = badgeFor(info.suffix);
    auto* badgeLabel = new QLabel(QString::fromLatin1(badge.text), row);
    badgeLabel->setObjectName(QStringLiteral("badge"));
    badgeLabel->setFixedSize(48, 40);
    badgeLabel->setAlignment(Qt::AlignCenter);
    // The first arg fills %1 with the colour and the second fills %2 with the size. For "dxf" this
    // gives background #d97706 and an 11px font.
    badgeLabel->setStyleSheet(
        QStringLiteral("background-color: %1; color: white; font-weight: bold; font-size: %2px; border-radius: 6px;")
            .arg(QLatin1String(badge.colour))
            .arg(badge.size));
    layout->addWidget(badgeLabel);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new QLabel(info.fileName, row);
    name->setObjectName(QStringLiteral("name"));
    // The palette's text colour: the program's dark style gives the rows a
    // dark background, on which a dark name cannot be read.
    name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    auto* folder = new QLabel(info.directory, row);
    folder->setStyleSheet(QStringLiteral("font-size: 11px; color: #64748b;"));
    column->addWidget(name);
    column->addWidget(folder);
    layout->addLayout(column, 1);

    auto* status = new QLabel(row);
    status->setObjectName(QStringLiteral("status"));
    // A missing file keeps its row and can still be chosen, since the handlers do not look at this
    // flag. A file that exists but has no valid date gets an empty status.
    if (!info.exists) {
        status->setText(tr("(File not found)"));
        status->setStyleSheet(QStringLiteral("font-size: 11px; font-style: italic; color: #ef4444;"));
    } else if (info.lastModified.isValid()) {
        // The C locale keeps AM and PM in English whatever the system language. With AP in the
        // format, hh counts twelve hours, so 15:05 shows as "03:05 PM".
        status->setText(QLocale::c().toString(info.lastModified, QStringLiteral("yyyy-MM-dd  hh:mm AP")));
        status->setStyleSheet(QStringLiteral("font-size: 11px; color: #94a3b8;"));
    }
    layout->addWidget(status);
    return row;
}

// Ownership is as for a file row. The 40-pixel icon and the margins of 8 again add up to the 56
// pixels set in populateRecentFolders.
QWidget* BackstageOpenDialog::createFolderItemWidget(const QString& path)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 14, 8);
    layout->setSpacing(14);

    auto* icon = new QLabel(QStringLiteral("📁"), row);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 22px; background-color: #f1f5f9; border-radius: 6px;"));
    layout->addWidget(icon);

    // On Windows, backslashes are turned into slashes before the last part is taken:
    // "C:\parts\jobs" shows as "jobs". "C:\" has nothing after its last slash, so the name is
    // empty and the full path stands in.
    QString shown = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    if (shown.isEmpty())
        shown = path; // a drive or file-system root
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new QLabel(shown, row);
    name->setObjectName(QStringLiteral("name"));
    name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    auto* full = new QLabel(path, row);
    full->setStyleSheet(QStringLiteral("font-size: 11px; color: #64748b;"));
    column->addWidget(name);
    column->addWidget(full);
    layout->addLayout(column, 1);

    auto* hint = new QLabel(tr("Open in File Dialog →"), row);
    hint->setStyleSheet(QStringLiteral("font-size: 11px; color: #2563eb; font-weight: 500;"));
    layout->addWidget(hint);
    return row;
}

// Switches to page 0 for files or 1 for folders and refills it with the current filter, as it may
// have changed while the page was hidden.
void BackstageOpenDialog::onCategoryChanged(int index)
{
    // Both states are set on each call because the buttons are not exclusive. A click on the
    // category already shown would have unchecked it, and this checks it again.
    m_recentDocumentsButton->setChecked(index == 0);
    m_recentFoldersButton->setChecked(index == 1);
    m_stack->setCurrentIndex(index);
    if (index == 0)
        populateRecentFiles(m_searchEdit->text());
    else
        populateRecentFolders(m_searchEdit->text());
}

// Refills just the visible list at each change of the text. The hidden one catches up in
// onCategoryChanged.
void BackstageOpenDialog::onSearchTextChanged(const QString& text)
{
    if (m_stack->currentIndex() == 0)
        populateRecentFiles(text);
    else
        populateRecentFolders(text);
}

// The path is stored before the signal goes out, so a slot that calls getSelectedFilePath already
// gets the new value. The local copy also stays valid if the list is rebuilt meanwhile.
void BackstageOpenDialog::onFileItemDoubleClicked(QListWidgetItem* item)
{
    const QString path = itemPath(item);
    if (path.isEmpty())
        return;
    m_selectedFilePath = path;
    emit fileSelected(path);
    accept();
}

// A single click records the path without closing the dialog or emitting anything. A click on the
// placeholder leaves the earlier choice in place, and so does filtering the chosen row away.
void BackstageOpenDialog::onFileItemClicked(QListWidgetItem* item)
{
    const QString path = itemPath(item);
    if (!path.isEmpty())
        m_selectedFilePath = path;
}

// Same order as for a file, but with its own member. The file path from an earlier click is not
// reset, so the emitted signal is what tells which kind was opened.
void BackstageOpenDialog::onFolderItemDoubleClicked(QListWidgetItem* item)
{
    const QString path = itemPath(item);
    if (path.isEmpty())
        return;
    m_selectedFolderPath = path;
    emit folderSelected(path);
    accept();
}

// Remembers the folder and leaves the dialog open, like onFileItemClicked.
void BackstageOpenDialog::onFolderItemClicked(QListWidgetItem* item)
{
    const QString path = itemPath(item);
    if (!path.isEmpty())
        m_selectedFolderPath = path;
}

// Serves both the sidebar entry and the button beside the filter. It sets no path, so an Accepted
// result does not by itself mean that a file or folder was chosen.
void BackstageOpenDialog::onBrowseComputerClicked()
{
    emit browseRequested();
    accept();
}

// The list on screen is a snapshot of the store, so it has to be rebuilt after the store is
// cleared. The filter text stays, and with it the choice of placeholder message.
void BackstageOpenDialog::onClearRecentFilesClicked()
{
    RecentFilesManager::clearRecentFiles();
    populateRecentFiles(m_searchEdit->text());
}

void BackstageOpenDialog::onClearRecentFoldersClicked()
{
    RecentFilesManager::clearRecentFolders();
    populateRecentFolders(m_searchEdit->text());
}

// The position is in the coordinates of the list's viewport, which is what itemAt expects and why
// the viewport maps it to the screen below. Blank space and the placeholder give no path and so no
// menu.
void BackstageOpenDialog::showFileContextMenu(const QPoint& pos)
{
    const QString path = itemPath(m_filesList->itemAt(pos));
    if (path.isEmpty())
        return;
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(kMenuSheet));
    // The path is captured by value, because the item it came from may be deleted by a refill.
    // This action does the same as a double click on the row.
    connect(menu.addAction(tr("Open in Lumora")), &QAction::triggered, this, [this, path] {
        m_selectedFilePath = path;
        emit fileSelected(path);
        accept();
    });
    // The parent folder is opened, not the file itself. It may still exist when the file is gone;
    // if not, openFolderInFileManager does nothing.
    connect(menu.addAction(tr("Open Containing Folder in Explorer")), &QAction::triggered, this,
            [path] { openFolderInFileManager(QFileInfo(path).absolutePath()); });
    connect(menu.addAction(tr("Copy Full File Path")), &QAction::triggered, this,
            [path] { QGuiApplication::clipboard()->setText(path); });
    menu.addSeparator();
    connect(menu.addAction(tr("Remove from Recent List")), &QAction::triggered, this, [this, path] {
        // Removal goes through the manager first, and the refill then reads the shortened list
        // back.
        RecentFilesManager::removeRecentFile(path);
        populateRecentFiles(m_searchEdit->text());
    });
    // exec blocks until the menu closes, which is what allows the menu to live on the stack.
    menu.exec(m_filesList->viewport()->mapToGlobal(pos));
}

// The counterpart of showFileContextMenu for the folder list. The stored path is already a folder,
// so it goes to the file manager as it is, without taking its parent.
void BackstageOpenDialog::showFolderContextMenu(const QPoint& pos)
{
    const QString path = itemPath(m_foldersList->itemAt(pos));
    if (path.isEmpty())
        return;
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(kMenuSheet));
    connect(menu.addAction(tr("Browse Files in this Folder...")), &QAction::triggered, this, [this, path] {
        m_selectedFolderPath = path;
        emit folderSelected(path);
        accept();
    });
    connect(menu.addAction(tr("Open in File Explorer")), &QAction::triggered, this,
            [path] { openFolderInFileManager(path); });
    connect(menu.addAction(tr("Copy Folder Path")), &QAction::triggered, this,
            [path] { QGuiApplication::clipboard()->setText(path); });
    menu.addSeparator();
    connect(menu.addAction(tr("Remove from List")), &QAction::triggered, this, [this, path] {
        // As with files, the store changes first and the visible list follows, with the filter
        // kept.
        RecentFilesManager::removeRecentFolder(path);
        populateRecentFolders(m_searchEdit->text());
    });
    menu.exec(m_foldersList->viewport()->mapToGlobal(pos));
}
