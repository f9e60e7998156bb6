/*
 * Declares the form for sending geometry to another level: radio pairs, check boxes and a level
 * number and name, read back through const getters. The slots are private, so outside code works
 * with it through the constructor, the getters and what QDialog offers.
 */
#pragma once

#include <string>

#include <QDialog>

// Forward declarations are enough here, since the class holds these widgets only by pointer.
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class CalculatorSpinBox;
}

// Asks whether the selected geometry is moved or copied, and to which level.
// It only collects the choice; the canvas applies it.
class ChangeLevelsDialog : public QDialog {
    Q_OBJECT

public:
    ChangeLevelsDialog(int startLevel, QWidget* parent = nullptr);
    ~ChangeLevelsDialog() override;

    bool isMoveOperation() const;
    bool isUseActiveLevel() const;
    int getLevelNumber() const;
    std::string getLevelName() const;
    bool isForceVisibilityChecked() const;
    bool isForceVisibilityOn() const;

private slots:
    void onUseActiveLevelToggled(bool checked);
    void onSelectLevelClicked();
    void onForceVisibilityToggled(bool checked);
    void onOkClicked();

private:
    QRadioButton* m_moveRadio = nullptr;
    QRadioButton* m_copyRadio = nullptr;
    QCheckBox* m_useActiveLevel = nullptr;
    ui::CalculatorSpinBox* m_levelNumber = nullptr;
    QLineEdit* m_levelName = nullptr;
    QPushButton* m_selectButton = nullptr;
    QCheckBox* m_forceVisibility = nullptr;
    QRadioButton* m_visibilityOn = nullptr;
    QRadioButton* m_visibilityOff = nullptr;
    int m_startLevel = 1;
};
