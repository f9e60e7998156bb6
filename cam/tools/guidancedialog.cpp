/*
 * Builds the small frameless dark dialog that tells the user what to pick while a canvas tool is
 * active. buildGuidanceDialog creates the window with its header, instruction label and an empty
 * button row, and returns the parts in a GuidanceDialog; the two button functions then append to
 * that row, left to right in call order. Dragging is not handled here: callers install their own
 * event filter on the returned parts.
 */
#include "cam/tools/guidancedialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cam {

const char* const kGuidanceIdleStyle = "color: #94a3b8; font-size: 11px;";
const char* const kGuidanceDoneStyle = "color: #4ade80; font-weight: bold; font-size: 11px;";
const char* const kGuidanceModeStyle = "color: #38bdf8; font-weight: bold; font-size: 11px;";

GuidanceDialog buildGuidanceDialog(QWidget* parent, const QString& title, const QString& instruction)
{
    GuidanceDialog g;
    g.dialog = new QDialog(parent, Qt::Tool | Qt::FramelessWindowHint);
    // Showing the dialog does not take activation from the main window, and with NoFocus set as
    // well, key presses can keep going to the canvas.
    g.dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    g.dialog->setFocusPolicy(Qt::NoFocus);
    g.dialog->setStyleSheet(
        "QDialog { background-color: #0f172a; border: 1px solid #0284c7; border-radius: 8px; }");
    // The window has no title bar, so the move cursor, repeated on the header and labels, hints
    // that the surface itself can be dragged.
    g.dialog->setCursor(Qt::SizeAllCursor);

    auto* layout = new QVBoxLayout(g.dialog);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    g.header = new QWidget(g.dialog);
    g.header->setCursor(Qt::SizeAllCursor);
    auto* headerRow = new QHBoxLayout(g.header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    g.title = new QLabel(title, g.header);
    g.title->setStyleSheet("font-size: 13px; font-weight: bold; color: #38bdf8;");
    g.title->setCursor(Qt::SizeAllCursor);
    g.badge = new QLabel(QStringLiteral("⠿ Drag"), g.header);
    g.badge->setStyleSheet("font-size: 10px; font-weight: bold; color: #94a3b8; background-color: #1e293b; "
                           "border: 1px solid #334155; border-radius: 3px; padding: 2px 6px;");
    g.badge->setCursor(Qt::SizeAllCursor);
    headerRow->addWidget(g.title);
    headerRow->addStretch();
    headerRow->addWidget(g.badge);
    layout->addWidget(g.header);

    g.instruction = new QLabel(instruction, g.dialog);
    g.instruction->setWordWrap(true);
    g.instruction->setStyleSheet(kGuidanceIdleStyle);
    g.instruction->setCursor(Qt::SizeAllCursor);
    layout->addWidget(g.instruction);

    // Created without a parent; addLayout hands ownership to the dialog's layout.
    g.buttons = new QHBoxLayout();
    g.buttons->setSpacing(6);
    layout->addLayout(g.buttons);
    return g;
}

void showRaised(QWidget* window, bool activate)
{
    // Callers may pass a dialog that was never created or is already gone. Raising only changes
    // the stacking order; keyboard activation is taken only on request.
    if (!window)
        return;
    window->show();
    window->raise();
    if (activate)
        window->activateWindow();
}

namespace {

QPushButton* addButton(const GuidanceDialog& guidance, const QString& text, const QString& style)
{
    // The dialog owns the button, so callers hold plain pointers that are valid only as long as
    // the dialog lives.
    auto* button = new QPushButton(text, guidance.dialog);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    guidance.buttons->addWidget(button);
    return button;
}

} // namespace

QPushButton* addSecondaryGuidanceButton(const GuidanceDialog& guidance, const QString& text,
                                        const QString& textColour, bool disabledLook)
{
    QString style = QStringLiteral("QPushButton { background-color: #334155; color: %1; font-weight: bold; "
                                   "border-radius: 4px; padding: 5px 10px; }")
                        .arg(textColour);
    // With a disabled look, hover is limited to enabled buttons, so a greyed button does not light
    // up under the mouse.
    if (disabledLook)
        style += QStringLiteral("QPushButton:disabled { background-color: #1e293b; color: #64748b; }"
                                "QPushButton:hover:!disabled { background-color: #475569; }");
    else
        style += QStringLiteral("QPushButton:hover { background-color: #475569; }");
    return addButton(guidance, text, style);
}

QPushButton* addPrimaryGuidanceButton(const GuidanceDialog& guidance, const QString& text)
{
    return addButton(guidance, text,
                     QStringLiteral("QPushButton { background-color: #0284c7; color: white; font-weight: bold; "
                                    "border-radius: 4px; padding: 5px 14px; }"
                                    "QPushButton:disabled { background-color: #1e293b; color: #64748b; }"
                                    "QPushButton:hover:!disabled { background-color: #0369a1; }"));
}

} // namespace cam
