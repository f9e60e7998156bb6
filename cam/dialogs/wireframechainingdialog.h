#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace cam {

// How a click or drag on the canvas picks geometry while the chaining
// dialog is shown. The values are the dialog's button ids.
enum class ChainingMode : int {
    Chain = 0,
    Partial = 1,
    Window = 2,
    Point = 3,
};

// The small floating window of the chain-based canvas tools: selection
// method, Reverse Direction, OK and Cancel, and for pockets a boundary or
// islands switch. It holds no geometry; the owning tool does the picking
// and listens to the signals.
class WireframeChainingDialog : public QDialog {
    Q_OBJECT

public:
    explicit WireframeChainingDialog(QWidget* parent);
    ~WireframeChainingDialog() override;

    // Clicks the mode's button, so modeChanged follows as for a user click.
    void setMode(cam::ChainingMode mode);
    cam::ChainingMode currentMode() const;
    // Reversing is the tool's job; the dialog keeps no direction.
    bool isReverseDirection() const;

    bool isIslandsMode() const;
    void setPocketingMode(bool on);
    void setBoundarySelected(bool selected);
    void setIslandCount(int count);
    void setIslandsMode(bool islands);

    // For the owning tool's tests.
    QPushButton* modeButton(cam::ChainingMode mode) const;
    QPushButton* boundaryButton() const { return boundaryBtn; }
    QPushButton* islandsButton() const { return islandsBtn; }
    QPushButton* reverseButton() const { return reverseBtn; }
    QPushButton* okButton() const { return okBtn; }
    QPushButton* cancelButton() const { return cancelBtn; }
    QGroupBox* pocketGroup() const { return pocketBox; }
    QLabel* boundaryStatusLabel() const { return boundaryLabel; }
    QLabel* islandCountLabel() const { return islandLabel; }
    QLabel* instructionLabel() const { return instructionText; }

signals:
    void modeChanged(cam::ChainingMode mode);
    void reverseDirectionClicked();
    void selectionConfirmed();
    void selectionCanceled();
    void targetModeChanged(bool islands);

private:
    QButtonGroup* modeGroup = nullptr;
    QPushButton* chainBtn = nullptr;
    QPushButton* partialBtn = nullptr;
    QPushButton* windowBtn = nullptr;
    QPushButton* pointBtn = nullptr;
    QGroupBox* pocketBox = nullptr;
    QPushButton* boundaryBtn = nullptr;
    QPushButton* islandsBtn = nullptr;
    QLabel* boundaryLabel = nullptr;
    QLabel* islandLabel = nullptr;
    QLabel* instructionText = nullptr;
    QPushButton* reverseBtn = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    bool pocketingMode = false;
    bool islandsMode = false;
};

} // namespace cam

Q_DECLARE_METATYPE(cam::ChainingMode)
