/*
 * Helpers that carry a face pick from the mouse to an operation. setBodySelectionMode() makes the
 * displayed bodies pickable, detectFace() turns a mouse event into a face, and showFaceHighlight()
 * draws the picked set. The faces are then reduced to what can be stored: body and position pairs,
 * a Z range and boundary chains. facesFromReferences() goes the other way and finds the faces
 * again from stored pairs. The two classes at the top are independent of this and only place and
 * drag the guidance dialog.
 */
#include "cam/tools/facepicking.h"

#include <algorithm>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWidget>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRep_Builder.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/faceboundarychains.h"
#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "geometry/presentation/solidpresentation.h"

namespace cam {

// The start value has to count as unset under the chosen rule: (-1, -1) for NegativeCoordinate,
// and (0, 0), a null QPoint, for AtOrigin.
GuidancePosition::GuidancePosition(Unset rule)
    : m_rule(rule), m_position(rule == Unset::NegativeCoordinate ? QPoint(-1, -1) : QPoint())
{
}

bool GuidancePosition::isSet() const
{
    // On a screen left of the primary one x can be negative: a dialog left at (-200, 50) counts as
    // never placed here, while the AtOrigin rule would keep it.
    if (m_rule == Unset::NegativeCoordinate)
        return m_position.x() >= 0 && m_position.y() >= 0;
    return !m_position.isNull();
}

void GuidancePosition::place(QWidget& dialog, const QPoint& fallback)
{
    if (!isSet())
        m_position = fallback;
    dialog.move(m_position);
}

DialogDragFilter::DialogDragFilter(QWidget* dialog, GuidancePosition* store, bool passButtons)
    : QObject(dialog), m_dialog(dialog), m_store(store), m_passButtons(passButtons)
{
}

bool DialogDragFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog is held through a QPointer, which turns null once the dialog is destroyed; events
    // that still arrive then take the default path.
    if (!m_dialog || !event)
        return QObject::eventFilter(watched, event);
    if (m_passButtons && qobject_cast<QAbstractButton*>(watched))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        m_pressGlobal = mouse->globalPosition().toPoint();
        m_pressDialogPos = m_dialog->pos();
        // Returning true consumes the press, so the watched widget does not see the start of a
        // drag.
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragging || !(mouse->buttons() & Qt::LeftButton))
            break;
        // Measured from the press, not from the last move, so steps cannot add up to a drift.
        // Pressed at (500, 300) with the dialog at (100, 100), a mouse at (520, 290) puts the
        // dialog at (120, 90).
        const QPoint position = m_pressDialogPos + (mouse->globalPosition().toPoint() - m_pressGlobal);
        m_dialog->move(position);
        if (m_store)
            m_store->store(position);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragging || mouse->button() != Qt::LeftButton)
            break;
        m_dragging = false;
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void showFaceHighlight(const opencascade::handle<AIS_InteractiveContext>& context,
                       opencascade::handle<AIS_Shape>& highlight, const std::vector<TopoDS_Face>& faces,
                       const FaceHighlightStyle& style)
{
    // Without a context there is nothing to remove the old presentation from, so only the handle
    // is dropped.
    if (context.IsNull()) {
        highlight.Nullify();
        return;
    }
    if (!highlight.IsNull()) {
        context->Remove(highlight, Standard_False);
        highlight.Nullify();
    }
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    // Stays false when the list is empty or holds null faces only; an empty compound is then not
    // displayed and the highlight remains null.
    bool any = false;
    for (const TopoDS_Face& face : faces) {
        if (face.IsNull())
            continue;
        builder.Add(compound, face);
        any = true;
    }
    if (any) {
        highlight = new AIS_Shape(compound);
        geom::configureSolidPresentation(highlight);
        highlight->SetColor(Quantity_Color(style.red, style.green, style.blue, Quantity_TOC_RGB));
        // Mode 1 is the shaded display of an AIS_Shape; in wireframe the colour and transparency
        // would not fill the faces.
        highlight->SetDisplayMode(1);
        highlight->SetTransparency(style.transparency);
        const opencascade::handle<Prs3d_Drawer>& drawer = highlight->Attributes();
        drawer->SetFaceBoundaryDraw(Standard_True);
        drawer->SetFaceBoundaryAspect(
            new Prs3d_LineAspect(Quantity_Color(static_cast<Quantity_NameOfColor>(503)), Aspect_TOL_SOLID, 2.5));
        // The faces are the body's own: drawn from its display mesh.
        canvas::useDisplayMesh(highlight);
        context->Display(highlight, Standard_False);
        // The highlight lies over the faces; it must never take their picks.
        context->Deactivate(highlight);
    }
    // Needed without faces too: the removal and the display above both defer their redraw to this
    // one call.
    context->UpdateCurrentViewer();
}

bool removeFaceHighlight(const opencascade::handle<AIS_InteractiveContext>& context,
                         opencascade::handle<AIS_Shape>& highlight)
{
    if (highlight.IsNull())
        return false;
    if (!context.IsNull()) {
        context->Remove(highlight, Standard_False);
        context->UpdateCurrentViewer();
    }
    highlight.Nullify();
    return true;
}

TopoDS_Face detectFace(CanvasWidget* canvas, const QMouseEvent* event)
{
    if (!canvas || !event)
        return TopoDS_Face();
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const opencascade::handle<V3d_View> view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return TopoDS_Face();
    const double ratio = canvas->devicePixelRatioF();
    const QPointF position = event->position();
    try {
        // Qt reports logical pixels but the view works in device pixels: at a ratio of 1.5 the
        // position (200, 100) is looked up at (300, 150).
        context->MoveTo(static_cast<int>(position.x() * ratio), static_cast<int>(position.y() * ratio), view,
                        Standard_True);
        if (!context->HasDetected())
            return TopoDS_Face();
        // The cast gives null for an owner that does not come from a BRep shape, so other objects
        // under the mouse count as no face.
        const auto owner = opencascade::handle<StdSelect_BRepOwner>::DownCast(context->DetectedOwner());
        if (owner.IsNull() || !owner->HasShape())
            return TopoDS_Face();
        const TopoDS_Shape& shape = owner->Shape();
        // While bodies are pickable as a whole the owner's shape is the body itself, which is
        // rejected here unless the body is a single face.
        if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE)
            return TopoDS_Face();
        return TopoDS::Face(shape);
    } catch (const Standard_Failure&) {
        return TopoDS_Face();
    }
}

void setBodySelectionMode(CanvasWidget* canvas, int mode, bool deactivateFirst, bool redraw)
{
    if (!canvas)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    for (ImportedSolidBody& body : canvas->getImportedSolids()) {
        if (body.aisShape.IsNull() || !context->IsDisplayed(body.aisShape))
            continue;
        // With deactivateFirst every selection mode of the body is switched off before the new
        // one. Without it only the face mode is, and only on the way to mode 0; activating mode 4
        // that way leaves an active mode 0 in place.
        if (deactivateFirst)
            context->Deactivate(body.aisShape);
        else if (mode == 0)
            context->Deactivate(body.aisShape, AIS_Shape::SelectionMode(TopAbs_FACE));
        context->Activate(body.aisShape, mode, Standard_False);
    }
    context->ClearSelected(redraw ? Standard_True : Standard_False);
}

bool exactZRange(const TopoDS_Shape& shape, double& zMin, double& zMax, bool withTolerance)
{
    if (shape.IsNull())
        return false;
    Bnd_Box box;
    try {
        BRepBndLib::AddOptimal(shape, box, Standard_False, withTolerance ? Standard_True : Standard_False);
    } catch (const Standard_Failure&) {
        return false;
    }
    // Bnd_Box::Get raises an exception on a void box, so this test has to come first.
    if (box.IsVoid())
        return false;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    zMin = z0;
    zMax = z1;
    return true;
}

bool exactZRange(const std::vector<TopoDS_Face>& faces, double& zMin, double& zMax, bool withTolerance)
{
    bool found = false;
    double low = 0.0;
    double high = 0.0;
    for (const TopoDS_Face& face : faces) {
        double a = 0.0;
        double b = 0.0;
        // A face without a usable range is skipped and does not fail the whole list. Faces at
        // -10..0 and -25..-5 give -25..0.
        if (!exactZRange(face, a, b, withTolerance))
            continue;
        low = found ? std::min(low, a) : a;
        high = found ? std::max(high, b) : b;
        found = true;
    }
    if (found) {
        zMin = low;
        zMax = high;
    }
    return found;
}

void raiseSafeHeights(double topOfStock, double& retractHeight, double& clearanceHeight)
{
    // The order matters, as the second test uses the raised retract height. With retract 10 and
    // clearance 30, a top of 10 gives 15 and leaves 30, while a top of 28 gives 33 and then 53.
    // Heights are never lowered.
    if (topOfStock >= retractHeight)
        retractHeight = topOfStock + 5.0;
    if (retractHeight >= clearanceHeight)
        clearanceHeight = retractHeight + 20.0;
}

void faceBoundaryGeometry(const std::vector<TopoDS_Face>& faces, int curvedSegments, bool sortByArea,
                          std::vector<geom::GeometryChain>& chains, std::vector<geom::Entity>& entities)
{
    chains = faceBoundaryChains(faces, curvedSegments, sortByArea);
    entities.clear();
    for (const geom::GeometryChain& chain : chains) {
        for (const geom::ChainElement& element : chain.elements)
            entities.push_back(element.entity);
    }
}

std::vector<FaceReference> faceReferences(const std::vector<TopoDS_Face>& faces,
                                          const std::vector<ImportedSolidBody>& bodies, bool firstBodyOnly)
{
    std::vector<FaceReference> references;
    for (const TopoDS_Face& face : faces) {
        if (face.IsNull())
            continue;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const TopoDS_Shape& body = bodies[i].shape;
            if (body.IsNull())
                continue;
            int position = 0;
            bool matched = false;
            // The position counts every visit of the explorer, starting at 0. IsSame ignores
            // orientation, so a face reversed within the body still matches. faceAtPosition() has
            // to count in the same order for a stored pair to lead back to its face.
            for (TopExp_Explorer it(body, TopAbs_FACE); it.More(); it.Next(), ++position) {
                if (it.Current().IsSame(face)) {
                    references.emplace_back(static_cast<int>(i), position);
                    matched = true;
                    break;
                }
            }
            if (matched && firstBodyOnly)
                break;
        }
    }
    return references;
}

std::vector<TopoDS_Face> facesFromReferences(const std::vector<FaceReference>& references,
                                             const std::vector<ImportedSolidBody>& bodies)
{
    std::vector<TopoDS_Face> faces;
    for (const FaceReference& reference : references) {
        // Skipped references leave no gap, so the result can be shorter than the input and its
        // indices need not match.
        if (reference.first < 0 || reference.first >= static_cast<int>(bodies.size()))
            continue;
        const TopoDS_Face face = faceAtPosition(bodies[static_cast<std::size_t>(reference.first)].shape,
                                                reference.second);
        if (!face.IsNull())
            faces.push_back(face);
    }
    return faces;
}

bool isSheetBody(const TopoDS_Shape& shape)
{
    // Only the outermost shape type is tested: a shell or compound that holds a single face gives
    // false.
    return !shape.IsNull() && shape.ShapeType() == TopAbs_FACE;
}

} // namespace cam
