/*
 * Gives the dialog's pages shared wording, button styling, tool-page lookup and guarded ways to
 * set fields and run actions. The functions keep no state of their own. The quiet setters suspend
 * a field's signals for one assignment, so code can load values without setting off the handlers
 * meant for user input. guarded turns a failure inside an action into a warning box, so a slot can
 * pass its work in as a callable.
 */
#pragma once

// Small helpers the operation dialog's page files share.

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <Standard_Failure.hxx>

#include <exception>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "ui/prompter.h"

namespace cam::dialoghelpers {

// The index is zero-based and matters for Pocket and Cavity Mill alone: index 0 is the outer
// boundary and index 2 is "Island 2". Types without their own case read "Contour".
inline QString roleText(OperationType type, int index)
{
    switch (type) {
    case OperationType::Facing: return QStringLiteral("Stock Boundary");
    case OperationType::Pocket:
    case OperationType::CavityMill:
        return index == 0 ? QStringLiteral("Cavity Boundary") : QStringLiteral("Island %1").arg(index);
    case OperationType::Drill: return QStringLiteral("Hole Pattern");
    case OperationType::TaperContour: return QStringLiteral("Taper Profile");
    case OperationType::Thread: return QStringLiteral("Thread Hole");
    case OperationType::Contour3D: return QStringLiteral("3D Wireframe Chamfer");
    case OperationType::Flowline: return QStringLiteral("Surface Flowline");
    case OperationType::Engraving: return QStringLiteral("Engraving stroke");
    default: return QStringLiteral("Contour");
    }
}

// Six significant digits, not six decimals: 12.5 stays "12.5", 0.1234567 becomes "0.123457", and
// 1234567 turns into "1.23457e+06".
inline QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}


inline QPushButton* styledButton(const QString& text, const QString& colour, const char* padding, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold; padding: %2; "
                                         "border-radius: 4px;")
                              .arg(colour, QString::fromLatin1(padding)));
    return button;
}



// Tool-settings pages, in the order of the type-specific stack.
enum ToolPage { NoPage = 0, ThreadMillPage, TapPage, BullNosePage, ChamferPage, DrillPage, EngravingPage,
                FaceMillPage, SlotMillPage };

// The first matching cast wins, so where one tested type derives from another, the derived one has
// to be tested first. The result doubles as an index into the page stack, so the enum order must
// follow the stack; a tool matching none gets page 0.
inline ToolPage toolPageFor(const Tool& tool)
{
    if (dynamic_cast<const ThreadMill*>(&tool))
        return ThreadMillPage;
    if (dynamic_cast<const Tap*>(&tool))
        return TapPage;
    if (dynamic_cast<const BullNoseMill*>(&tool))
        return BullNosePage;
    if (dynamic_cast<const ChamferMill*>(&tool))
        return ChamferPage;
    if (dynamic_cast<const Drill*>(&tool))
        return DrillPage;
    if (dynamic_cast<const EngravingTool*>(&tool))
        return EngravingPage;
    if (dynamic_cast<const FaceMill*>(&tool))
        return FaceMillPage;
    if (dynamic_cast<const SlotMill*>(&tool))
        return SlotMillPage;
    return NoPage;
}

// Sets a field without running its change handlers.
template <typename Field, typename Value>
void setQuietly(Field* field, const Value& value)
{
    if (!field)
        return;
    // blockSignals returns the former state, and that is what gets restored. A field already
    // blocked by a caller thus stays blocked afterwards.
    const bool blocked = field->blockSignals(true);
    field->setValue(value);
    field->blockSignals(blocked);
}

// The text counterpart of setQuietly, needed because QLineEdit has setText and no setValue. A null
// field is skipped here too.
inline void setTextQuietly(QLineEdit* field, const QString& text)
{
    if (!field)
        return;
    const bool blocked = field->blockSignals(true);
    field->setText(text);
    field->blockSignals(blocked);
}

// Runs a GUI action so that no exception leaves a Qt slot; failures are shown
// in a warning box with the given title.
template <typename Action>
void guarded(QWidget* parent, const QString& title, Action action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::Prompter::warning(parent, title, QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(parent, title, QString::fromUtf8(e.GetMessageString()));
    }
}

} // namespace cam::dialoghelpers
