#pragma once

#include <cstddef>

#include <QString>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace ui {
class CalculatorSpinBox;
}

// Pieces the transform tools' panels share beside editsupport.h's. Texts arrive as shown: the
// callers translate theirs (the mirror tool's stay plain).
namespace edit {

// The selection step's body: the grey hint while nothing is selected, else
// the count line and the accept button, which it returns (null with the hint).
QPushButton* addSelectionSummary(QVBoxLayout* layout, const QString& hint, const QString& countLine,
                                 std::size_t entities, int solids, bool anything, const QString& acceptText);

// The "Operation" group: in place or copy and, when `copiesLabel` is not
// empty, a copies field of 1 to 1000 enabled in copy mode.
struct CopyModeGroup {
    QGroupBox* group = nullptr;
    QRadioButton* inPlace = nullptr;
    QRadioButton* copy = nullptr;
    ui::CalculatorSpinBox* copies = nullptr;
};
CopyModeGroup makeCopyModeGroup(const QString& title, const QString& inPlaceText, const QString& copyText,
                                const QString& copiesLabel, bool isCopy, int copyCount);

} // namespace edit
