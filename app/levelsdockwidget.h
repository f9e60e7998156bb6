#pragma once

#include <QWidget>

class CanvasWidget;
class QPushButton;
class QTableWidget;

// The Levels page of the Manager dock: the process-wide drawing levels as an
// editable table (active, number, name, visible, count), with buttons to add
// and delete levels and to move the selected geometry to the active level.
// The table is a view of the levels manager; it keeps no copy of its own.
class LevelsDockWidget : public QWidget {
    Q_OBJECT

public:
    LevelsDockWidget(CanvasWidget* canvas, QWidget* parent = nullptr);
    ~LevelsDockWidget() override;

public slots:
    void refreshLevelsTable();

private slots:
    void onAddLevelClicked();
    void onDeleteLevelClicked();
    void onMoveSelectedClicked();
    void onTableCellChanged(int row, int column);

private:
    int levelNumberAt(int row) const;

    CanvasWidget* m_canvas = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_moveButton = nullptr;
    // Set while the table is filled or put back, so the table's own change
    // signals are not taken for user edits.
    bool m_updating = false;
};
