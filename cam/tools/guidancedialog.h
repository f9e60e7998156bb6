#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace cam {

// The floating, frameless instruction window of the face tools: a header
// with the tool's title and a drag badge, the word-wrapped instruction and a
// row of buttons. The caller installs its drag filter and sizes the dialog
// once its buttons are in.
struct GuidanceDialog {
    QDialog* dialog = nullptr;
    QWidget* header = nullptr;
    QLabel* title = nullptr;
    QLabel* badge = nullptr;
    QLabel* instruction = nullptr;
    QHBoxLayout* buttons = nullptr;
};

GuidanceDialog buildGuidanceDialog(QWidget* parent, const QString& title, const QString& instruction);

// A button of the row. Secondary buttons are slate with `textColour`; with
// `disabledLook` they also get the greyed disabled style.
QPushButton* addSecondaryGuidanceButton(const GuidanceDialog& guidance, const QString& text,
                                        const QString& textColour, bool disabledLook);
QPushButton* addPrimaryGuidanceButton(const GuidanceDialog& guidance, const QString& text);

// Shows and raises the window, and activates it when asked; null is ignored.
void showRaised(QWidget* window, bool activate);

// Instruction styles: waiting for a pick, picks made, a special mode.
extern const char* const kGuidanceIdleStyle;
extern const char* const kGuidanceDoneStyle;
extern const char* const kGuidanceModeStyle;

} // namespace cam
