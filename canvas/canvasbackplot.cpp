// Backplot display: the cutter at the player's position and the quick-verify
// trail it has swept.
#include "canvas/canvaswidget.h"

#include <QTimer>

#include <AIS_Triangulation.hxx>
#include <Graphic3d_AspectFillArea3d.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_ShadingAspect.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <gp_Trsf.hxx>

#include "cam/model/toollibrary.h"
#include "canvas/backplotmoves.h"
#include "services/logger.h"
#include "ui/prompter.h"

namespace {

// The largest size_t value, which fails every "index < size" test and differs from the index of
// any real operation.
constexpr std::size_t kNoOperation = static_cast<std::size_t>(-1);

// The location is set, not added to the previous one, so repeated calls do not accumulate. It is a
// pure translation from the origin, which means that the shape's own origin lands on the given
// point.
void placeAt(const opencascade::handle<AIS_InteractiveContext>& context, const opencascade::handle<AIS_Shape>& shape,
             const cam::MovePoint& at)
{
    gp_Trsf move;
    move.SetTranslation(gp_Vec(at.x, at.y, at.z));
    context->SetLocation(shape, TopLoc_Location(move));
}

// One chunk of the trail: flat, unlit, semi-transparent orange.
opencascade::handle<AIS_InteractiveObject> trailPresentation(const opencascade::handle<Poly_Triangulation>& mesh)
{
    opencascade::handle<AIS_Triangulation> trail = new AIS_Triangulation(mesh);
    // The array holds one colour per mesh node and starts at 1, as the node numbers of a
    // triangulation do.
    opencascade::handle<TColStd_HArray1OfInteger> colours = new TColStd_HArray1OfInteger(1, mesh->NbNodes());
    // Alpha, blue, green, red from the high byte down.
    colours->Init(static_cast<Standard_Integer>(0xA5008CFFu));
    trail->SetColors(colours);
    const opencascade::handle<Prs3d_Drawer>& drawer = trail->Attributes();
    // Gives the trail a shading aspect of its own. Without it the settings below would go to the
    // aspect shared through the context's default drawer and change other objects.
    drawer->SetupOwnShadingAspect();
    const opencascade::handle<Graphic3d_AspectFillArea3d>& aspect = drawer->ShadingAspect()->Aspect();
    aspect->SetShadingModel(Graphic3d_TOSM_UNLIT);
    drawer->ShadingAspect()->SetColor(Quantity_Color(1.0, 0.55, 0.0, Quantity_TOC_RGB));
    aspect->SetInteriorColor(Quantity_Color(1.0, 0.55, 0.0, Quantity_TOC_RGB));
    aspect->SetAlphaMode(Graphic3d_AlphaMode_Blend, 0.5f);
    aspect->SetDrawEdges(false);
    trail->SetDisplayMode(0);
    // Matches the node colours: alpha 0xA5 is 165 of 255, about 0.65 opaque, or 0.35 transparent.
    trail->SetTransparency(0.35);
    return trail;
}

} // namespace

// Builds the cutter for an index into the operation list, without displaying it. An index out of
// range or an empty entry passes a null tool on to the shape builder. The result is null when no
// solid comes back, so callers must test it.
opencascade::handle<AIS_Shape> CanvasWidget::makeBackplotCutter(std::size_t operation) const
{
    std::shared_ptr<cam::Tool> tool;
    if (operation < m_backplotOperations.size() && m_backplotOperations[operation])
        tool = cam::ToolLibrary::instance().getTool(m_backplotOperations[operation]->toolId);
    const TopoDS_Shape solid = buildToolShape(tool);
    if (solid.IsNull())
        return {};
    opencascade::handle<AIS_Shape> cutter = new AIS_Shape(solid);
    cutter->SetColor(Quantity_Color(0.9, 0.95, 1.0, Quantity_TOC_RGB));
    cutter->SetTransparency(0.25);
    const opencascade::handle<Prs3d_Drawer>& drawer = cutter->Attributes();
    drawer->SetFaceBoundaryDraw(true);
    drawer->SetFaceBoundaryAspect(
        new Prs3d_LineAspect(Quantity_Color(0.1, 0.1, 0.2, Quantity_TOC_RGB), Aspect_TOL_SOLID, 2.0));
    return cutter;
}

// The chunks and their recorded ends are parallel vectors and must be emptied together. The
// computed trail points stay, so the chunks can be built again from them. Redrawing the viewer is
// left to the caller.
void CanvasWidget::removeQuickVerifyChunks()
{
    if (!m_context.IsNull())
        for (const opencascade::handle<AIS_InteractiveObject>& chunk : m_quickVerifyChunks)
            if (!chunk.IsNull())
                m_context->Remove(chunk, false);
    m_quickVerifyChunks.clear();
    m_quickVerifyChunkEnds.clear();
}

void CanvasWidget::removeBackplotObjects()
{
    if (!m_context.IsNull() && !m_backplotToolShape.IsNull())
        m_context->Remove(m_backplotToolShape, false);
    // The handle is dropped even without a context, because a null cutter is how the other methods
    // know that no backplot is on display.
    m_backplotToolShape.Nullify();
    removeQuickVerifyChunks();
}

// Returns all playback data to its idle values, but leaves the quick-verify switch as it is and
// does not redraw the viewer.
void CanvasWidget::clearBackplotState()
{
    removeBackplotObjects();
    m_backplotOperations.clear();
    m_backplotMoves.clear();
    m_backplotMoveOperations.clear();
    m_backplotCurrentOperation = kNoOperation;
    // Position (1, 0) is the end of move 0, the first position a player can report.
    m_backplotMoveIndex = 1;
    m_backplotMoveFraction = 0.0;
    m_backplotRedrawPending = false;
    m_quickVerifyTrail = {};
    m_quickVerifyNoticeShown = false;
}

// Takes over the operations, builds the same move list as the player and shows the first cutter at
// the end of move 0. The position, the pending flag and the trail are all reset here, so nothing
// of an earlier run carries over.
void CanvasWidget::onBackplotStarted(const std::vector<std::shared_ptr<cam::Operation>>& ops)
{
    if (m_context.IsNull() || ops.empty())
        return;
    try {
        m_backplotOperations = ops;
        canvas::BackplotMoves moves = canvas::buildBackplotMoves(ops);
        m_backplotMoves = std::move(moves.moves);
        m_backplotMoveOperations = std::move(moves.operations);
        if (m_backplotMoves.empty())
            return;
        m_backplotMoveIndex = 1;
        m_backplotMoveFraction = 0.0;
        // A redraw queued by an earlier run may still fire; with the flag down it returns without
        // drawing.
        m_backplotRedrawPending = false;
        // Not necessarily 0: when the first operation in the list has no moves and the second has
        // some, this is 1.
        m_backplotCurrentOperation = m_backplotMoveOperations.front();
        const opencascade::handle<AIS_Shape> cutter = makeBackplotCutter(m_backplotCurrentOperation);
        if (cutter.IsNull())
            return;
        removeBackplotObjects();
        m_backplotToolShape = cutter;
        placeAt(m_context, m_backplotToolShape, m_backplotMoves.front().position);
        m_context->Display(m_backplotToolShape, false);
        // The trail is only computed when it has no points, so an old one must be emptied here or
        // it would be taken for that of the new moves.
        m_quickVerifyTrail = {};
        m_quickVerifyNoticeShown = false;
        triggerUpdate();
        m_context->UpdateCurrentViewer();
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(
            std::string("Cannot show the backplot: ") +
            (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
    } catch (const std::exception& error) {
        vortak::core::Logger::instance().warning(std::string("Cannot show the backplot: ") + error.what());
    }
}

// Accepts indices from 1 to the last move. Index 0 is refused because a move is drawn from the end
// of the one before it, and move 0 has none.
void CanvasWidget::onBackplotPositionChanged(int moveIndex, double fraction)
{
    if (m_context.IsNull() || m_backplotToolShape.IsNull() || m_backplotMoves.empty() || moveIndex < 1
        || moveIndex >= int(m_backplotMoves.size()))
        return;
    // The player can report faster than a redraw of a large trail or stock
    // takes: keep the latest position and draw once per event-loop turn.
    m_backplotMoveIndex = moveIndex;
    m_backplotMoveFraction = fraction;
    // Ten reports within one event-loop turn queue a single redraw, which shows the tenth.
    if (m_backplotRedrawPending)
        return;
    m_backplotRedrawPending = true;
    QTimer::singleShot(0, this, &CanvasWidget::redrawBackplot);
}

void CanvasWidget::redrawBackplot()
{
    // Starting, stopping or clearing the backplot lowers the flag, which cancels a call that is
    // already queued.
    if (!m_backplotRedrawPending)
        return;
    // Lowered before the work, so that an early return or an exception below cannot leave it
    // raised and block all later redraws.
    m_backplotRedrawPending = false;
    if (m_context.IsNull() || m_backplotToolShape.IsNull() || m_backplotMoves.empty())
        return;
    try {
        const int k = m_backplotMoveIndex;
        const std::size_t op =
            std::size_t(k) < m_backplotMoveOperations.size() ? m_backplotMoveOperations[std::size_t(k)] : 0;
        // Holds in both directions: stepping back over the border between two operations brings
        // back the earlier cutter.
        if (op != m_backplotCurrentOperation && op < m_backplotOperations.size()) {
            m_backplotCurrentOperation = op;
            const opencascade::handle<AIS_Shape> cutter = makeBackplotCutter(op);
            m_context->Remove(m_backplotToolShape, false);
            m_backplotToolShape = cutter;
            if (cutter.IsNull()) {
                // The old cutter has already been removed, so the viewer must be redrawn even
                // though there is no new one to place.
                triggerUpdate();
                m_context->UpdateCurrentViewer();
                return;
            }
        }
        // For move 3 and fraction 0.5 this is halfway from the end of move 2 to the end of move 3.
        const cam::MovePoint at = canvas::pointAlongMove(m_backplotMoves[std::size_t(k - 1)].position,
                                                         m_backplotMoves[std::size_t(k)], m_backplotMoveFraction);
        placeAt(m_context, m_backplotToolShape, at);
        // A cutter just exchanged is not on display yet. It is placed first and shown afterwards,
        // so it does not appear at the origin.
        if (!m_context->IsDisplayed(m_backplotToolShape))
            m_context->Display(m_backplotToolShape, false);
        if (m_quickVerifyEnabled)
            redrawQuickVerifyTrail(k);
        m_context->UpdateCurrentViewer();
        ++m_backplotRedraws;
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(
            std::string("Cannot move the backplot cutter: ") +
            (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
    } catch (const std::exception& error) {
        vortak::core::Logger::instance().warning(std::string("Cannot move the backplot cutter: ") + error.what());
    }
}

void CanvasWidget::onBackplotStopped()
{
    if (m_context.IsNull())
        return;
    m_backplotCurrentOperation = kNoOperation;
    // Cancels a redraw still waiting in the event loop.
    m_backplotRedrawPending = false;
    if (!m_backplotToolShape.IsNull()) {
        m_context->Remove(m_backplotToolShape, false);
        m_backplotToolShape.Nullify();
        m_backplotOperations.clear();
        m_backplotMoves.clear();
        m_backplotMoveOperations.clear();
    }
    removeQuickVerifyChunks();
    m_quickVerifyTrail = {};
    m_quickVerifyNoticeShown = false;
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

// Switching off removes the shown chunks but keeps the computed trail, so switching on again
// within the same run does not compute it anew.
void CanvasWidget::onQuickVerifyToggled(bool enabled)
{
    m_quickVerifyEnabled = enabled;
    if (!enabled) {
        if (!m_quickVerifyChunks.empty()) {
            removeQuickVerifyChunks();
            if (!m_context.IsNull())
                m_context->UpdateCurrentViewer();
        }
        return;
    }
    generateQuickVerifyData();
    // The notice appears once per run: starting, stopping and clearing the backplot reset the
    // flag. The total leaves out move 0, which is only the starting point, so a list of 500 moves
    // reads "of 499".
    if (m_quickVerifyTrail.capped && !m_quickVerifyNoticeShown) {
        m_quickVerifyNoticeShown = true;
        ui::Prompter::information(this, tr("Quick Verify"),
                                  tr("The quick verify trail covers moves 1 to %1 of %2. Use Verify (3D Solid "
                                     "Simulation) for the whole program.")
                                      .arg(m_quickVerifyTrail.lastCoveredMove)
                                      .arg(int(m_backplotMoves.size()) - 1));
    }
    // Repeats the current position, so the trail is drawn through the same queued redraw as a move
    // of the player.
    onBackplotPositionChanged(m_backplotMoveIndex, m_backplotMoveFraction);
}

// Computes the trail once per run and returns at once if it has points already. With fewer than
// two moves there is no travel to cover.
void CanvasWidget::generateQuickVerifyData()
{
    if (!m_quickVerifyTrail.points.empty() || m_backplotMoves.size() < 2)
        return;
    std::vector<double> radii;
    radii.reserve(m_backplotOperations.size());
    for (const std::shared_ptr<cam::Operation>& op : m_backplotOperations) {
        const std::shared_ptr<cam::Tool> tool = op ? cam::ToolLibrary::instance().getTool(op->toolId) : nullptr;
        // Every operation adds an entry, even a null one, so the operation index stored for a move
        // also finds its radius. A tool of diameter 12 gives 6; a missing tool counts as radius 5.
        radii.push_back(tool ? tool->diameter / 2.0 : 5.0);
    }
    m_quickVerifyTrail =
        canvas::buildQuickVerifyTrail(m_backplotMoves, m_backplotMoveOperations, radii, m_quickVerifyPointCap);
}

// Shows the trail up to the end of the given move. counts[k] is the number of trail points up to
// and including move k, and chunkStarts[c] is the first move of chunk c. Chunks before the current
// one are shown whole, the current one only as far as the move, so a step normally rebuilds one
// mesh, not the full trail.
void CanvasWidget::redrawQuickVerifyTrail(int moveIndex)
{
    const canvas::QuickVerifyTrail& trail = m_quickVerifyTrail;
    if (moveIndex < 1 || std::size_t(moveIndex) >= trail.counts.size())
        return;
    const int count = trail.counts[std::size_t(moveIndex)];
    // Fewer than three points make no triangle.
    if (count < 3 || std::size_t(count) > trail.points.size())
        return;
    const int current = canvas::quickVerifyChunkOf(trail, moveIndex);
    if (current < 0)
        return;
    // Going back drops the chunks past the current one.
    while (int(m_quickVerifyChunks.size()) > current + 1) {
        if (!m_quickVerifyChunks.back().IsNull())
            m_context->Remove(m_quickVerifyChunks.back(), false);
        m_quickVerifyChunks.pop_back();
        m_quickVerifyChunkEnds.pop_back();
    }
    m_quickVerifyChunks.resize(std::size_t(current) + 1);
    // The end -1 matches no real point count, so a new entry is always built in the loop below.
    m_quickVerifyChunkEnds.resize(std::size_t(current) + 1, -1);
    const int chunkCount = int(trail.chunkStarts.size());
    for (int c = 0; c <= current; ++c) {
        // With chunks starting at moves 1 and 101, counts[0] = 0, counts[100] = 400 and
        // counts[150] = 600, move 150 gives chunk 0 the range 0 to 400 and chunk 1 the range 400
        // to 600.
        const int first = trail.counts[std::size_t(trail.chunkStarts[std::size_t(c)] - 1)];
        const int end = c < current
                            ? (c + 1 < chunkCount ? trail.counts[std::size_t(trail.chunkStarts[std::size_t(c + 1)] - 1)]
                                                  : trail.counts.back())
                            : count;
        // Whole chunks are built once; only the current one changes.
        if (m_quickVerifyChunkEnds[std::size_t(c)] == end)
            continue;
        opencascade::handle<AIS_InteractiveObject>& shown = m_quickVerifyChunks[std::size_t(c)];
        if (!shown.IsNull())
            m_context->Remove(shown, false);
        shown.Nullify();
        // Recorded before the mesh is made, so a range that yields none is not tried again on each
        // redraw.
        m_quickVerifyChunkEnds[std::size_t(c)] = end;
        const opencascade::handle<Poly_Triangulation> mesh = canvas::trailTriangulation(trail.points, first, end);
        if (mesh.IsNull())
            continue;
        shown = trailPresentation(mesh);
        // Selection mode -1 keeps the trail out of picking.
        m_context->Display(shown, 0, -1, false);
    }
}
