#pragma once

#include <vector>

#include <QDialog>

#include "cam/dialogs/holecandidate.h"
#include "cam/model/chainoperations.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace cam {

// The floating hole manager of the drill and thread tools. It keeps a copy
// of the tool's hole list, groups it by diameter, changes only the selected
// flags and the order of its copy, and tells the tool by signals; the tool
// reads the list back and writes the operation. It never touches the canvas.
class DrillHoleSelectionDialog : public QDialog {
    Q_OBJECT

public:
    explicit DrillHoleSelectionDialog(QWidget* parent);
    ~DrillHoleSelectionDialog() override;

    // Replaces the list and refills the table and summary; emits nothing.
    void setAllCandidates(const std::vector<cam::HoleCandidate>& candidates);
    const std::vector<cam::HoleCandidate>& getAllCandidates() const { return candidates; }
    std::vector<geom::Point> getSelectedHolePoints() const;
    std::vector<double> getSelectedHoleDiameters() const;

    cam::HoleSortMethod getSortMethod() const { return static_cast<cam::HoleSortMethod>(sortMethod); }
    void setSortMethod(cam::HoleSortMethod method);

    // Selects exactly the holes within tolerance of the diameter.
    void filterByDiameter(double diameter, double tolerance);
    // 0 none, 1 Mask on Arc, 2 Window Select, 3 Pick Single.
    void setActiveMode(int mode);
    void updateTableSelectionState();

    // For the tools' tests.
    QTableWidget* diameterTable() const { return table; }
    QLabel* summaryLabel() const { return summary; }
    QComboBox* sortCombo() const { return sortBox; }
    QPushButton* maskOnArcButton() const { return maskButton; }
    QPushButton* windowSelectButton() const { return windowButton; }
    QPushButton* pickSingleButton() const { return pickButton; }
    QPushButton* selectAllButton() const { return selectAllBtn; }
    QPushButton* deselectAllButton() const { return deselectAllBtn; }
    QPushButton* reverseOrderButton() const { return reverseBtn; }
    QPushButton* okButton() const { return okBtn; }
    QPushButton* cancelButton() const { return cancelBtn; }

signals:
    void maskOnArcRequested();
    void windowSelectRequested();
    void pickHoleRequested();
    void selectionUpdated();

public slots:
    void onTableItemChanged(QTableWidgetItem* item);
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onReverseOrderClicked();
    void onSortMethodChanged(int index);

private:
    void populateDiameterTable();
    void updateSummaryLabel();
    void resetModeButtons();

    std::vector<cam::HoleCandidate> candidates;
    int sortMethod = 0;
    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QComboBox* sortBox = nullptr;
    QPushButton* maskButton = nullptr;
    QPushButton* windowButton = nullptr;
    QPushButton* pickButton = nullptr;
    QPushButton* selectAllBtn = nullptr;
    QPushButton* deselectAllBtn = nullptr;
    QPushButton* reverseBtn = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    bool updating = false;
};

} // namespace cam
