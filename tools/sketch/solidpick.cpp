/*
 * Finds which solid of the drawing lies under a widget point and builds the small panel in which a
 * pick tool offers its choices. The pick goes through the kernel's own detection: the point is
 * scaled, the view's detection is moved there, and the detected owners are matched against the
 * canvas's bodies.
 */
#include "tools/sketch/solidpick.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <AIS_InteractiveContext.hxx>
#include <StdSelect_BRepOwner.hxx>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchpanel.h"

namespace solidpick {

Hit pickBody(CanvasWidget* canvas, const QPoint& widgetPoint)
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const opencascade::handle<V3d_View> view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return {};
    // Qt gives logical pixels: at a ratio of 1.5 the point (100, 41) becomes (150, 61), the cast
    // cutting off the half.
    const double ratio = canvas->devicePixelRatioF();
    // The final false stops the kernel from redrawing the view for a mere query.
    context->MoveTo(static_cast<int>(widgetPoint.x() * ratio), static_cast<int>(widgetPoint.y() * ratio), view,
                    false);
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    for (context->InitDetected(); context->MoreDetected(); context->NextDetected()) {
        const auto owner = opencascade::handle<StdSelect_BRepOwner>::DownCast(context->DetectedCurrentOwner());
        if (owner.IsNull() || !owner->HasShape())
            continue;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // Identity of the displayed object decides, not equal geometry. The index returned
            // holds only while the body list stays unchanged.
            if (!bodies[i].aisShape.IsNull() && owner->Selectable() == bodies[i].aisShape)
                return Hit{static_cast<int>(i), owner->Shape()};
        }
    }
    return {};
}

QWidget* choicePanel(const QString& title, const QString& caption, const QStringList& choices, int checked,
                     const QString& hint, QObject* context, const std::function<void(int)>& chosen)
{
    // Made without a parent, so the caller must take ownership.
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: #f8fafc;"));
    layout->addWidget(heading);
    auto* label = new QLabel(caption);
    label->setStyleSheet(QStringLiteral("color: #cbd5e1; font-weight: bold;"));
    layout->addWidget(label);
    sketchpanel::addRadioButtons(panel, layout, choices, checked, context, chosen, QStringLiteral("color: #cbd5e1;"));
    auto* note = new QLabel(hint);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px;"));
    layout->addWidget(note);
    layout->addStretch();
    return panel;
}

} // namespace solidpick
