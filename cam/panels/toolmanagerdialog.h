#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace cam {

// The tool library dialog. In select mode it hands back the id of one
// library tool ("Select Tool"); otherwise it only shows the library. It never
// edits, reseeds or saves the library.
class ToolManagerDialog : public QDialog {
    Q_OBJECT

public:
    ToolManagerDialog(bool selectMode, QWidget* parent);
    ~ToolManagerDialog() override;

    // The id taken when "Select Tool" was pressed; empty otherwise.
    QString getSelectedToolId() const;

private:
    void populate();
    QString currentToolId() const;
    void onCurrentChanged();
    void onSelect();

    bool selectMode;
    QTreeWidget* tree = nullptr;
    QPushButton* selectButton = nullptr;
    QString selectedToolId;
};

} // namespace cam
