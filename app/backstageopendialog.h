#pragma once

#include <QDialog>
#include <QString>

struct RecentFileInfo;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPoint;
class QPushButton;
class QStackedWidget;

// The Open page: recent documents and recent folders with a filter, or a
// request to browse the computer. It opens nothing itself; it records the
// choice, emits a signal and closes Accepted, and its owner acts on it.
class BackstageOpenDialog : public QDialog {
    Q_OBJECT

public:
    explicit BackstageOpenDialog(QWidget* parent = nullptr);
    ~BackstageOpenDialog() override;

    QString getSelectedFilePath() const { return m_selectedFilePath; }
    QString getSelectedFolderPath() const { return m_selectedFolderPath; }

signals:
    void fileSelected(const QString& path);
    void folderSelected(const QString& path);
    void browseRequested();

private slots:
    void onCategoryChanged(int index);
    void onSearchTextChanged(const QString& text);
    void onFileItemDoubleClicked(QListWidgetItem* item);
    void onFileItemClicked(QListWidgetItem* item);
    void onFolderItemDoubleClicked(QListWidgetItem* item);
    void onFolderItemClicked(QListWidgetItem* item);
    void onBrowseComputerClicked();
    void onClearRecentFilesClicked();
    void onClearRecentFoldersClicked();
    void showFileContextMenu(const QPoint& pos);
    void showFolderContextMenu(const QPoint& pos);

private:
    void setupUi();
    void populateRecentFiles(const QString& filter);
    void populateRecentFolders(const QString& filter);
    QWidget* createFileItemWidget(const RecentFileInfo& info);
    QWidget* createFolderItemWidget(const QString& path);

    QPushButton* m_recentDocumentsButton = nullptr;
    QPushButton* m_recentFoldersButton = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListWidget* m_filesList = nullptr;
    QListWidget* m_foldersList = nullptr;
    QString m_selectedFilePath;
    QString m_selectedFolderPath;
};
