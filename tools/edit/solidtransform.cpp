#include "tools/edit/solidtransform.h"

#include <cmath>
#include <set>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Prs3d_Drawer.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>

#include <QCoreApplication>

#include "canvas/canvaswidget.h"
#include "geometry/presentation/solidpresentation.h"
#include "services/logger.h"
#include "ui/prompter.h"

namespace {

std::function<void()>& transformHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

namespace edit {

std::function<void()> setSolidTransformHook(std::function<void()> hook)
{
    std::function<void()> previous = std::move(transformHook());
    transformHook() = std::move(hook);
    return previous;
}

TopoDS_Shape transformAndMesh(const TopoDS_Shape& shape, const gp_Trsf& transformation, bool mesh)
{
    if (transformHook())
        transformHook()();
    TopoDS_Shape moved = BRepBuilderAPI_Transform(shape, transformation, false).Shape();
    if (mesh)
        BRepMesh_IncrementalMesh mesher(moved, 0.01, false, 0.5, false);
    return moved;
}

opencascade::handle<AIS_Shape> presentationLike(const TopoDS_Shape& shape,
                                                const opencascade::handle<AIS_Shape>& source,
                                                const opencascade::handle<AIS_InteractiveContext>& context)
{
    if (context.IsNull())
        return {};
    opencascade::handle<AIS_Shape> presentation = new AIS_Shape(shape);
    geom::configureSolidPresentation(presentation);
    Quantity_Color color(Quantity_NOC_GRAY80);
    Graphic3d_NameOfMaterial material = Graphic3d_NOM_ALUMINIUM;
    if (!source.IsNull()) {
        if (source->HasColor())
            source->Color(color);
        if (source->HasMaterial())
            material = source->Material();
    }
    context->SetColor(presentation, color, false);
    context->SetMaterial(presentation, Graphic3d_MaterialAspect(material), false);
    if (!source.IsNull()) {
        if (source->IsTransparent())
            context->SetTransparency(presentation, source->Transparency(), false);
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
    for (std::size_t i = 0; i < solids.size(); ++i)
        if (!solids[i].aisShape.IsNull() && context->IsSelected(solids[i].aisShape))
            indices.push_back(static_cast<int>(i));
    return indices;
}

std::vector<int> validSolidIndices(CanvasWidget* canvas, const std::vector<int>& indices)
{
    std::vector<int> valid;
    const int count = static_cast<int>(canvas->getImportedSolids().size());
    for (int index : indices)
        if (index >= 0 && index < count)
            valid.push_back(index);
    return valid;
}

bool transformBodies(CanvasWidget* canvas, const std::vector<BodyTransform>& jobs, std::vector<TopoDS_Shape>& shapes,
                     const QString& title)
{
    std::string failure;
    try {
        const std::vector<ImportedSolidBody>& solids = canvas->getImportedSolids();
        shapes.clear();
        shapes.reserve(jobs.size());
        // A rigid move shares its source's faces, triangulation included:
        // once one move of a body is meshed, every other one is too.
        std::set<int> meshed;
        for (const BodyTransform& job : jobs) {
            const bool rigid = !job.transformation.IsNegative() &&
                               std::abs(job.transformation.ScaleFactor() - 1.0) < 1e-12;
            const bool mesh = !rigid || !meshed.count(job.index);
            shapes.push_back(transformAndMesh(solids[job.index].shape, job.transformation, mesh));
            if (rigid)
                meshed.insert(job.index);
        }
        return true;
    } catch (const Standard_Failure& e) {
        failure = e.GetMessageString() ? e.GetMessageString() : "kernel failure";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    shapes.clear();
    vortak::core::Logger::instance().warning(title.toStdString() + ": solids not transformed: " + failure);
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
        context->ResetLocation(shape);
        context->Redisplay(shape, false);
    }
}

void replaceBodies(CanvasWidget* canvas, const std::vector<int>& indices, const std::vector<TopoDS_Shape>& shapes)
{
    if (indices.empty())
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    std::vector<ImportedSolidBody> bodies = canvas->getImportedSolids();
    for (std::size_t i = 0; i < indices.size() && i < shapes.size(); ++i) {
        ImportedSolidBody& body = bodies[indices[i]];
        const opencascade::handle<AIS_Shape> old = body.aisShape;
        body.shape = shapes[i];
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
    canvas->applySolidSelectionModes();
    canvas->rebuildSolidSnapEntities();
}

void addBodyCopy(CanvasWidget* canvas, int source, const TopoDS_Shape& shape, int level, const std::string& name)
{
    ImportedSolidBody body;
    body.shape = shape;
    body.level = level;
    body.name = name;
    body.aisShape = presentationLike(shape, canvas->getImportedSolids()[source].aisShape, canvas->getAISContext());
    canvas->addSolidBody(std::move(body));
}

gp_Dir planeNormal(const QString& plane)
{
    const QString name = plane.toLower();
    if (name == "front" || name == "back")
        return gp_Dir(0, -1, 0);
    if (name == "right" || name == "left")
        return gp_Dir(1, 0, 0);
    return gp_Dir(0, 0, 1);
}

} // namespace edit
