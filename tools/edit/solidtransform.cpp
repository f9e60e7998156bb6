/*
 * Builds moved, scaled or mirrored versions of solid bodies and puts them into the canvas and its
 * document. A commit runs in two halves: transformBodies() computes the new shapes without
 * touching the bodies, then replaceBodies() or addBodyCopy() installs them, with the caller's undo
 * snapshot taken in between. Both installers take colour, material and edges from the old body
 * through presentationLike(). The hook is the state kept between calls, and transformedShape()
 * runs it before each transform.
 */
#include "tools/edit/solidtransform.h"

#include <cmath>

#include <BRepBuilderAPI_Transform.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Prs3d_Drawer.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>

#include <QCoreApplication>

#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "canvas/displaymeshwork.h"
#include "geometry/presentation/solidpresentation.h"
#include "services/logger.h"
#include "ui/prompter.h"

namespace {

// Held in a function so that it is constructed on first use. The reference lets
// setSolidTransformHook() replace the very object that transformedShape() calls.
std::function<void()>& transformHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

namespace edit {

std::function<void()> setSolidTransformHook(std::function<void()> hook)
{
    // Taken out before the new hook goes in, so a caller can hand the returned one back later to
    // restore it.
    std::function<void()> previous = std::move(transformHook());
    transformHook() = std::move(hook);
    return previous;
}

TopoDS_Shape transformedShape(const TopoDS_Shape& shape, const gp_Trsf& transformation)
{
    // An empty hook is skipped. What a hook throws passes through here to the handlers in
    // transformBodies(), just as a kernel exception does.
    if (transformHook())
        transformHook()();
    // Rigid means no mirroring and a scale of 1 within 1e-12. A translation by (5, 0, 0) has scale
    // 1 and passes; a scale of 1.001 is off by 1e-3 and does not.
    const bool rigid = !transformation.IsNegative() && std::abs(transformation.ScaleFactor() - 1.0) < 1e-12;
    // Only a copy of its own may be meshed off the window's thread: meshing
    // a shape that shares the source's faces would write into a shown body.
    const bool keepsMesh = rigid && canvas::hasDisplayMesh(shape);
    // The last argument asks for copied geometry. A rigid move of a meshed shape passes false and
    // shares faces; a rigid move of an unmeshed shape passes true, since its result still has to
    // be meshed.
    return BRepBuilderAPI_Transform(shape, transformation, !keepsMesh).Shape();
}

opencascade::handle<AIS_Shape> presentationLike(const TopoDS_Shape& shape,
                                                const opencascade::handle<AIS_Shape>& source,
                                                const opencascade::handle<AIS_InteractiveContext>& context)
{
    // addBodyCopy() passes the canvas context on unchecked and relies on this exit: its body then
    // has a shape but a null presentation.
    if (context.IsNull())
        return {};
    opencascade::handle<AIS_Shape> presentation = new AIS_Shape(shape);
    geom::configureSolidPresentation(presentation);
    // Fallbacks that stand unless the source has a colour or material of its own; each is replaced
    // independently of the other.
    Quantity_Color color(Quantity_NOC_GRAY80);
    Graphic3d_NameOfMaterial material = Graphic3d_NOM_ALUMINIUM;
    if (!source.IsNull()) {
        if (source->HasColor())
            source->Color(color);
        if (source->HasMaterial())
            material = source->Material();
    }
    // The false arguments here and below hold back the redraw, so many bodies can change before
    // the view is drawn once.
    context->SetColor(presentation, color, false);
    context->SetMaterial(presentation, Graphic3d_MaterialAspect(material), false);
    if (!source.IsNull()) {
        if (source->IsTransparent())
            context->SetTransparency(presentation, source->Transparency(), false);
        // The boundary aspect is a handle, so both presentations refer to the same line aspect
        // afterwards; editing it through one shows in the other.
        const opencascade::handle<Prs3d_Drawer>& from = source->Attributes();
        const opencascade::handle<Prs3d_Drawer>& to = presentation->Attributes();
        to->SetFaceBoundaryDraw(from->FaceBoundaryDraw());
        to->SetFaceBoundaryAspect(from->FaceBoundaryAspect());
    }
    return presentation;
}

void displayShaded(const opencascade::handle<AIS_InteractiveContext>& context,
                   const opencascade::handle<AIS_Shape>& shape)
{
    if (context.IsNull() || shape.IsNull())
        return;
    // The mesh has to exist before the presentation is told to use it, and both must happen before
    // Display() computes the shaded view.
    canvas::ensureDisplayMesh(shape->Shape());
    canvas::useDisplayMesh(shape);
    // Selection mode 0 makes the shape pickable as a whole.
    context->Display(shape, AIS_Shaded, 0, false);
    context->SetDisplayMode(shape, AIS_Shaded, false);
}

std::vector<int> selectedSolidIndices(CanvasWidget* canvas)
{
    std::vector<int> indices;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return indices;
    const std::vector<ImportedSolidBody>& solids = canvas->getImportedSolids();
    // The results are positions in the canvas's body list, so they go stale when bodies are
    // removed. Callers that keep them filter them through validSolidIndices() before use.
    for (std::size_t i = 0; i < solids.size(); ++i)
        if (!solids[i].aisShape.IsNull() && context->IsSelected(solids[i].aisShape))
            indices.push_back(static_cast<int>(i));
    return indices;
}

std::vector<int> validSolidIndices(CanvasWidget* canvas, const std::vector<int>& indices)
{
    std::vector<int> valid;
    const int count = static_cast<int>(canvas->getImportedSolids().size());
    // Checks the range and nothing else: with three bodies, {0, 3, -1, 2} becomes {0, 2}.
    // Duplicates stay in.
    for (int index : indices)
        if (index >= 0 && index < count)
            valid.push_back(index);
    return valid;
}

// Job indices are used unchecked, so they must come from validSolidIndices() or an equal check. On
// each false return `shapes` is empty, which keeps a caller from installing half a result.
bool transformBodies(CanvasWidget* canvas, const std::vector<BodyTransform>& jobs, std::vector<TopoDS_Shape>& shapes,
                     const QString& title)
{
    QString failure;
    bool transformed = false;
    shapes.clear();
    try {
        const std::vector<ImportedSolidBody>& solids = canvas->getImportedSolids();
        shapes.reserve(jobs.size());
        for (const BodyTransform& job : jobs)
            shapes.push_back(transformedShape(solids[job.index].shape, job.transformation));
        transformed = true;
    } catch (const Standard_Failure& e) {
        // A kernel exception may carry no message, and building a string from null must be
        // avoided.
        failure = QString::fromUtf8(e.GetMessageString() ? e.GetMessageString() : "kernel failure");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (transformed) {
        // Rigid moves carry their mesh; the rest is meshed once, at the
        // display values, while the window stays live.
        const ui::BackgroundWorkResult meshing = canvas::meshForDisplayAside(canvas, title, shapes);
        if (meshing.finished())
            return true;
        // Cancelling is the user's choice, so it leaves without the log entry and the warning
        // below.
        if (meshing.cancelled()) {
            shapes.clear();
            return false;
        }
        // Neither finished nor cancelled: the meshing failed, and its message takes the same exit
        // as a transform failure.
        failure = meshing.message;
    }
    shapes.clear();
    vortak::core::Logger::instance().warning(title.toStdString() + ": solids not transformed: " +
                                             failure.toStdString());
    ui::Prompter::warning(canvas, title,
                          QCoreApplication::translate("edit", "The selected solids could not be transformed. "
                                                              "Nothing was changed."));
    return false;
}

void resetBodyLocations(CanvasWidget* canvas, const std::vector<int>& indices)
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    for (int index : indices) {
        const opencascade::handle<AIS_Shape>& shape = canvas->getImportedSolids()[index].aisShape;
        if (shape.IsNull())
            continue;
        // Redisplay follows the reset so that the presentation is rebuilt at the body's own place.
        // The indices are not range-checked here.
        context->ResetLocation(shape);
        context->Redisplay(shape, false);
    }
}

void replaceBodies(CanvasWidget* canvas, const std::vector<int>& indices, const std::vector<TopoDS_Shape>& shapes)
{
    if (indices.empty())
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    // Edited as a copy, so the document receives all replacements in one setSolids() call.
    std::vector<ImportedSolidBody> bodies = canvas->getImportedSolids();
    for (std::size_t i = 0; i < indices.size() && i < shapes.size(); ++i) {
        ImportedSolidBody& body = bodies[indices[i]];
        // This handle keeps the old presentation alive after the body's own handle is overwritten;
        // it is needed for the look and then for Remove().
        const opencascade::handle<AIS_Shape> old = body.aisShape;
        body.shape = shapes[i];
        // A body without a presentation gets its new shape only and stays undisplayed.
        if (!old.IsNull() && !context.IsNull()) {
            body.aisShape = presentationLike(body.shape, old, context);
            context->Remove(old, false);
            displayShaded(context, body.aisShape);
        }
    }
    {
        core::CadCamDocument::CommandScope scope(canvas->getDocument().get());
        canvas->getDocument()->setSolids(bodies);
    }
    // The presentations just made are new objects, so selection modes and snap entities are set up
    // again after the list is in place.
    canvas->applySolidSelectionModes();
    canvas->rebuildSolidSnapEntities();
}

void addBodyCopy(CanvasWidget* canvas, int source, const TopoDS_Shape& shape, int level, const std::string& name)
{
    ImportedSolidBody body;
    body.shape = shape;
    body.level = level;
    body.name = name;
    // The look is read from the source before the list grows. The source index is not checked.
    body.aisShape = presentationLike(shape, canvas->getImportedSolids()[source].aisShape, canvas->getAISContext());
    canvas->addSolidBody(std::move(body));
}

gp_Dir planeNormal(const QString& plane)
{
    // Compared in lower case, so "Front" and "front" agree. An unknown or empty name ends at the Z
    // direction.
    const QString name = plane.toLower();
    if (name == "front" || name == "back")
        return gp_Dir(0, -1, 0);
    if (name == "right" || name == "left")
        return gp_Dir(1, 0, 0);
    return gp_Dir(0, 0, 1);
}

} // namespace edit
