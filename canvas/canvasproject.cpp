/*
 * Keeps what the canvas shows in step with the document when operations change and when a project
 * is cleared, loaded or saved. Loading runs in a fixed order: check the file, clear the old
 * project, read the new one, then build tools, body presentations, chains, stock and toolpaths
 * from the document's lists. Flowline and cavity operations that have faces but no chains get
 * theirs by sampling the face edges. The file also renders the current view to an image.
 */
#include "canvas/canvaswidget.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <Image_AlienPixMap.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/levelsmanager.h"
#include "services/logger.h"

void CanvasWidget::addCamOperation(std::shared_ptr<cam::Operation> operation)
{
    if (!operation)
        return;
    m_document->addOperation(operation);
    emit camOperationAdded(operation);
}

void CanvasWidget::setCamOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    // Handing back the list the document holds announces an edit made in
    // place; the setter alone would record nothing for it.
    const bool same = operations == m_document->getOperations();
    // The comparison has to come before this call, because afterwards the document would hold the
    // very list it is compared with.
    m_document->setOperations(operations);
    updateToolpathAIS();
    if (same)
        m_document->markChangedOutsideUndo();
    emit camOperationsLoaded(getCamOperations());
}

namespace {

// Sample points of one face edge, in the wire's direction; empty for an edge
// that cannot be followed.
std::vector<geom::Point> edgeSamples(const TopoDS_Edge& edge, int curvedCount)
{
    std::vector<geom::Point> points;
    // A degenerated edge, such as the pole of a sphere, has no 3D curve to sample.
    if (edge.IsNull() || BRep_Tool::Degenerated(edge))
        return points;
    BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter();
    const double last = curve.LastParameter();
    // This measures the parameter range, not a length in model units.
    if (last - first < 1e-6)
        return points;
    // n counts segments, so a straight edge yields 5 points and a curved one with curvedCount 24
    // yields 25. Both ends are included, which lets neighbouring edges meet.
    const int n = curve.GetType() == GeomAbs_Line ? 4 : curvedCount;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const gp_Pnt p = curve.Value(first + (double(i) / n) * (last - first));
        points.emplace_back(p.X(), p.Y(), p.Z());
    }
    // The curve runs by its own parameter whatever the edge's orientation, so the points of a
    // reversed edge are turned round to follow the wire.
    if (edge.Orientation() == TopAbs_REVERSED)
        std::reverse(points.begin(), points.end());
    return points;
}

// Adds one chain per wire, so a face with two holes gives three. An operation that already has
// chains is left alone, which makes repeated calls harmless to existing chains and avoids
// duplicate lines in op.geometry.
template <typename Op>
void chainsFromFaces(Op& op, int curvedCount)
{
    if (!op.chains.empty() || !op.hasSelectedFaces())
        return;
    for (const TopoDS_Face& face : op.selectedFaces) {
        if (face.IsNull())
            continue;
        for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
            geom::GeometryChain chain;
            for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
                const std::vector<geom::Point> points = edgeSamples(TopoDS::Edge(edges.Current()), curvedCount);
                // Starting at 1 joins each point to the one before it: 5 points give 4 lines, and
                // an empty sample list gives none.
                for (std::size_t i = 1; i < points.size(); ++i) {
                    geom::Line line(points[i - 1], points[i]);
                    geom::ChainElement element;
                    element.entity = line;
                    element.reversed = false;
                    chain.elements.push_back(element);
                    op.geometry.push_back(line);
                }
            }
            chain.isClosed = true;
            op.chains.push_back(std::move(chain));
        }
    }
}

} // namespace

void CanvasWidget::rebuildChainsFromFaces()
{
    for (const std::shared_ptr<cam::Operation>& op : getCamOperations()) {
        if (!op)
            continue;
        // The try sits inside the loop so that an OCCT failure in one operation is logged and the
        // remaining ones are still rebuilt.
        try {
            if (auto* flowline = dynamic_cast<cam::FlowlineOperation*>(op.get()))
                chainsFromFaces(*flowline, 24);
            else if (auto* cavity = dynamic_cast<cam::CavityMillOperation*>(op.get()))
                chainsFromFaces(*cavity, 32);
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().warning(
                QStringLiteral("Cannot rebuild chains from faces: %1").arg(failure.GetMessageString()).toStdString());
        }
    }
}

void CanvasWidget::syncVisualsFromDocument()
{
    if (!m_document)
        return;
    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    // The library is a shared instance, so tools registered for an earlier state of the document
    // must go before the current ones are added.
    library.clearActiveTools();
    for (const std::shared_ptr<cam::Tool>& tool : m_document->getDocumentTools())
        if (tool)
            library.registerActiveTool(tool);

    // The lists are the document's own; only presentations are made here.
    // Bodies may still carry presentations of an earlier sync.
    if (!m_context.IsNull()) {
        for (ImportedSolidBody& body : getImportedSolids()) {
            // The context holds its own reference to a displayed object. Dropping our handle first
            // would leave the old shape on screen with nothing left to remove it by.
            if (!body.aisShape.IsNull())
                m_context->Remove(body.aisShape, false);
            body.aisShape.Nullify();
            presentRestoredBody(body);
        }
    }
    // A view-less canvas still keeps chains, levels and panel in step.
    rebuildChainsFromFaces();
    updateStockVisuals();
    updateToolpathAIS();
    updateWorkpieceVisuals();
    rebuildSolidSnapEntities();
    m_orderedChainIndices.clear();
    m_hoveredEntity = -1;
    m_visualStates.clear();
    m_displayStale = true;
    updateLevelCounts();
    triggerUpdate();
    emit camOperationsLoaded(getCamOperations());
}

// Empties the list of bodies as well as the view. Presentations are removed first, because the
// list holds the handles needed to find them. The snap entities and shapes taken from the bodies
// are dropped with it.
void CanvasWidget::clearImportedSolids()
{
    if (!m_context.IsNull())
        for (const ImportedSolidBody& body : getImportedSolids())
            if (!body.aisShape.IsNull())
                m_context->Remove(body.aisShape, false);
    getImportedSolids().clear();
    m_solidSnapEntities.clear();
    m_solidSnapShapes.clear();
}

void CanvasWidget::clearAllVisuals()
{
    if (!m_context.IsNull()) {
        // Selection and detection are cleared while the objects they refer to are still in the
        // context.
        m_context->ClearSelected(false);
        m_context->ClearDetected(false);
    }
    removeEntityPresentations();
    clearChainingArrows();
    clearImportedSolids();
    m_nativeImportedShape.Nullify();
    removeCamPresentations();
    removeSimulationObjects();
    clearBackplotState();
    m_visualStates.clear();
}

void CanvasWidget::clearAll()
{
    setTool(Tool_Select);
    cam::ToolLibrary::instance().clearActiveTools();
    clearAllVisuals();
    // A display left running would show bodies of the old project on its stop.
    m_simulationActive = false;
    m_simulationHiddenSolids.clear();
    m_document->clearAll();
    // Clearing keeps the same document object, so a snapshot step left on the stack would still
    // take it for its own and could bring the old drawing back.
    if (QUndoStack* stack = m_document->getUndoStack())
        stack->clear();
    m_orderedChainIndices.clear();
    m_geometryFlags.clear();
    m_hoveredEntity = -1;
    m_displayStale = true;
    geom::LevelsManager::instance()->reset();
    updateLevelCounts();
    triggerUpdate();
    emit camOperationsLoaded(getCamOperations());
}

bool CanvasWidget::saveProject(const QString& path)
{
    if (!m_document)
        return false;
    validateCamOperationsGeometry();
    // The lists are the document's own: nothing to hand over but the check.
    return m_document->saveToFile(path);
}

bool CanvasWidget::loadProject(const QString& path)
{
    if (!m_document)
        return false;
    // The check comes before clearAll, so a file refused here leaves the open project untouched.
    // If loadFromFile fails later, the old project is already gone.
    if (!core::CadCamDocument::validateProjectFile(path, nullptr))
        return false;
    clearAll();
    const bool loaded = m_document->loadFromFile(path);
    if (loaded) {
        syncVisualsFromDocument();
        zoomToFit();
        // A result the project no longer supports (a chain naming a skipped
        // entity, a contour area whose fingerprint differs) is marked and
        // undrawn now, not when its row is next selected; finding it is no
        // edit of the user's.
        validateCamOperationsGeometry();
        m_document->setModified(false);
    }
    return loaded;
}

// Goes through a temporary PNG because Dump writes to a file. A missing view, an unusable folder
// or a failed dump gives a null image, so callers should test isNull.
QImage CanvasWidget::captureSetupView() const
{
    if (m_view.IsNull())
        return QImage();
    QTemporaryDir folder;
    if (!folder.isValid())
        return QImage();
    const QString file = folder.filePath(QStringLiteral("setup-view.png"));
    try {
        if (!m_view->Dump(QFile::encodeName(file).constData(), Graphic3d_BT_RGB))
            return QImage();
    } catch (const Standard_Failure&) {
        return QImage();
    }
    // The pixels are read into memory here, before the folder's destructor deletes the file.
    return QImage(file);
}
