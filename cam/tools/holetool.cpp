/*
 * Lets the user choose holes on the canvas and in a list dialog, then set up and generate the
 * operation in a second dialog. A scan fills m_candidates, the hole dialog receives that list, its
 * selected points are written into the working operation, and the markers are redrawn. Because the
 * operation is written from the dialog, a list changed here must reach the dialog before
 * applySelectedHolesToOperation runs. The stored operation comes into play only when a generated
 * result is handed over. Pick modes decide what a mouse click means, and leaving one keeps the
 * tool running.
 */
#include "cam/tools/holetool.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/toolgeneration.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

// A stored hole and a scanned one within this planar distance are one hole.
constexpr double kSameHole = 0.2;

// An empty list gives false, so nothing is preselected for an operation without holes.
bool nearAny(const geom::Point& p, const std::vector<geom::Point>& points)
{
    return std::any_of(points.begin(), points.end(),
                       [&p](const geom::Point& q) { return p.distanceTo(q) < kSameHole; });
}

QString noHolesText()
{
    return HoleTool::tr("Please select at least one hole before proceeding.\n"
                        "Use 'Mask on Arc', 'Window Select', or check a diameter row.");
}

} // namespace

// Only keeps the two operations; scanning and building the dialogs wait for onActivate.
HoleTool::HoleTool(CanvasWidget* canvas, std::shared_ptr<cam::Operation> working,
                   std::shared_ptr<cam::Operation> stored)
    : ToolBase(canvas), m_operation(std::move(working)), m_stored(std::move(stored))
{
}

// The dialogs go through deleteLater because the tool may end while one of them is still
// delivering a signal: toolFinished is emitted from inside their rejected handlers.
HoleTool::~HoleTool()
{
    m_markers.clear();
    if (m_holeDialog)
        m_holeDialog->deleteLater();
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

cam::DrillHoleSelectionDialog* HoleTool::holeDialog() const
{
    return m_holeDialog.data();
}

cam::CamOperationDialog* HoleTool::operationDialog() const
{
    return m_operationDialog.data();
}

QWidget* HoleTool::getPropertiesPanel()
{
    return nullptr;
}

bool HoleTool::handlesEscape() const
{
    // A pick mode ends on Escape; the tool itself stays.
    return m_pickMode != Idle;
}

// Each dialog is built once and reused on later activations, so its signals are not connected
// twice. A new operation starts with choosing holes, an edited one with its settings and its holes
// already marked.
void HoleTool::onActivate()
{
    if (!m_holeDialog) {
        m_holeDialog = new cam::DrillHoleSelectionDialog(canvas);
        m_holeDialog->setModal(false);
        connect(m_holeDialog, &cam::DrillHoleSelectionDialog::maskOnArcRequested, this,
                &HoleTool::onMaskOnArcRequested);
        connect(m_holeDialog, &cam::DrillHoleSelectionDialog::windowSelectRequested, this,
                &HoleTool::onWindowSelectRequested);
        connect(m_holeDialog, &cam::DrillHoleSelectionDialog::pickHoleRequested, this,
                &HoleTool::onPickHoleRequested);
        connect(m_holeDialog, &cam::DrillHoleSelectionDialog::selectionUpdated, this,
                &HoleTool::onHoleSelectionUpdated);
        connect(m_holeDialog, &QDialog::accepted, this, &HoleTool::onHolesAccepted);
        connect(m_holeDialog, &QDialog::rejected, this, &HoleTool::onHolesRejected);
        // Called after the connections, so a signal raised in here already reaches the tool.
        holeDialogCreated();
    }
    if (!m_operationDialog) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
                &HoleTool::onReselectGeometry);
        connect(m_operationDialog, &cam::CamOperationDialog::manageHolesRequested, this,
                &HoleTool::openHoleSelectionDialog);
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &HoleTool::onGenerateToolpath);
        // Cancel ends the pick, and the hole order shown for it goes too.
        connect(m_operationDialog, &QDialog::rejected, this, [this] {
            m_markers.clear();
            emit toolFinished();
        });
    }
    if (!isEditing()) {
        openHoleSelectionDialog();
        return;
    }
    rescan(true);
    // The hole dialog needs the list even while hidden, because updateMarkers and
    // applySelectedHolesToOperation read the selection from it.
    m_holeDialog->setAllCandidates(m_candidates);
    presetSortMethod();
    updateMarkers();
    showOperationDialog();
}

// Hides the dialogs instead of destroying them, so the next onActivate finds them again.
void HoleTool::onDeactivate()
{
    if (m_holeDialog)
        m_holeDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    m_markers.clear();
    canvas->clearSelectedEntities();
    if (const auto context = canvas->getAISContext(); !context.IsNull())
        context->ClearSelected(false);
    canvas->updateToolpathAIS();
}

// Rebuilds m_candidates from the model and carries over the choice stored in the operation, in
// three steps: select the scanned holes that match, append stored holes that have no match, then
// restore the stored order among the selected ones. Anything chosen but not yet written to the
// operation is lost here.
void HoleTool::rescan(bool preselect)
{
    const std::vector<geom::Point> stored = storedHoles();
    m_candidates = cam::scanAllHoles(*canvas, nullptr);
    for (cam::HoleCandidate& c : m_candidates)
        c.selected = preselect && nearAny(c.center, stored);
    // A stored hole the model lost stays chosen, marked, until the user
    // drops it: silently losing it would drill one hole fewer.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const geom::Point& p = stored[i];
        // Entries appended by this loop do not count as a match, so two lost holes at one place
        // both keep their entry.
        const bool matched = std::any_of(m_candidates.begin(), m_candidates.end(), [&p](const cam::HoleCandidate& c) {
            return !c.missingFromModel && c.center.distanceTo(p) < kSameHole;
        });
        if (matched)
            continue;
        cam::HoleCandidate lost;
        lost.center = p;
        lost.diameter = storedDiameter(i);
        // Equal heights mean that a lost hole brings no depth of its own.
        lost.topZ = lost.bottomZ = p.z;
        lost.selected = true;
        lost.missingFromModel = true;
        lost.orderIndex = static_cast<int>(m_candidates.size());
        m_candidates.push_back(lost);
    }
    // The chosen holes keep the order the operation stores (a manual drill
    // order, the thread's first hole) in the places the scan gave them.
    std::vector<std::size_t> places;
    std::vector<std::pair<std::size_t, cam::HoleCandidate>> chosen;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const cam::HoleCandidate& c = m_candidates[i];
        if (!c.selected)
            continue;
        // The rank is the position of the first stored hole at this place. A candidate without one
        // gets stored.size() and sorts to the end.
        std::size_t rank = 0;
        while (rank < stored.size() && c.center.distanceTo(stored[rank]) >= kSameHole)
            ++rank;
        places.push_back(i);
        chosen.emplace_back(rank, c);
    }
    // The sort must be stable: concentric candidates of different diameters share a rank and keep
    // their scan order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the selected entries trade places. If the scan gives A, B, C, D and the operation
    // stores D, A, the list becomes D, B, C, A.
    for (std::size_t k = 0; k < places.size(); ++k)
        m_candidates[places[k]] = chosen[k].second;
}

void HoleTool::onReselectGeometry()
{
    openHoleSelectionDialog();
}

// Starts the choice afresh from what the operation holds, with a new scan in case the model has
// changed, and leaves any pick mode.
void HoleTool::openHoleSelectionDialog()
{
    if (m_operationDialog)
        m_operationDialog->hide();
    // Without stored holes nothing is preselected and the list is the bare scan.
    rescan(!storedHoles().empty());
    if (m_holeDialog) {
        m_holeDialog->setAllCandidates(m_candidates);
        presetSortMethod();
        m_holeDialog->setActiveMode(0);
        m_holeDialog->move(canvas->mapToGlobal(QPoint(20, 60)));
        m_holeDialog->show();
        m_holeDialog->raise();
    }
    updateMarkers();
    m_pickMode = Idle;
    canvas->setCursor(Qt::ArrowCursor);
}

void HoleTool::onHolesAccepted()
{
    // Written first, so that the check below sees the current choice and not an earlier one.
    applySelectedHolesToOperation();
    if (storedHoles().empty()) {
        ui::Prompter::warning(m_holeDialog, tr("No Holes Selected"), noHolesText());
        // QDialog::accept has already hidden the dialog when this runs, so it has to be shown
        // again for the user to go on.
        m_holeDialog->show();
        return;
    }
    m_holeDialog->hide();
    updateMarkers();
    if (m_operationDialog) {
        // The holes were written to the operation behind this dialog's back, so its table has to
        // be refreshed before it appears.
        m_operationDialog->refreshChainsTable();
        showOperationDialog();
    }
}

void HoleTool::onHolesRejected()
{
    // While editing, rejecting the hole dialog only leads back to the settings; for a new
    // operation it ends the tool.
    if (isEditing() && m_operationDialog) {
        m_holeDialog->hide();
        showOperationDialog();
        return;
    }
    m_markers.clear();
    emit toolFinished();
}

void HoleTool::showOperationDialog()
{
    if (!m_operationDialog)
        return;
    m_operationDialog->show();
    m_operationDialog->raise();
    m_operationDialog->activateWindow();
}

// Changes the mode, the dialog's display and the cursor together so they cannot disagree. The
// display number is 0 for no mode, 1 for the arc mask, 2 for the window and 3 for single picks.
void HoleTool::setPickMode(int mode, int display, Qt::CursorShape cursor)
{
    m_pickMode = mode;
    if (m_holeDialog)
        m_holeDialog->setActiveMode(display);
    canvas->setCursor(cursor);
}

void HoleTool::endPickMode()
{
    setPickMode(Idle, 0, Qt::ArrowCursor);
}

void HoleTool::onMaskOnArcRequested()
{
    setPickMode(MaskOnArc, 1, Qt::CrossCursor);
    // The request comes from the dialog, which would otherwise keep the keyboard focus and with it
    // Escape and Return.
    canvas->setFocus();
}

void HoleTool::onWindowSelectRequested()
{
    setPickMode(WindowSelect, 2, Qt::CrossCursor);
    canvas->setFocus();
}

void HoleTool::onPickHoleRequested()
{
    // A second request switches the mode off. Single picking needs this because, unlike the other
    // two modes, it stays on after a click.
    if (m_pickMode == PickSingle) {
        endPickMode();
        return;
    }
    setPickMode(PickSingle, 3, Qt::PointingHandCursor);
    canvas->setFocus();
}

// Brings m_candidates back in line with the dialog, which may have changed the selection or the
// order. Hit tests and the depth search work on m_candidates.
void HoleTool::takeDialogList()
{
    if (m_holeDialog)
        m_candidates = m_holeDialog->getAllCandidates();
}

void HoleTool::onHoleSelectionUpdated()
{
    // Has to come before the operation is written, as the depths are taken from m_candidates.
    takeDialogList();
    applySelectedHolesToOperation();
    updateMarkers();
}

void HoleTool::toggleNearest(const QPoint& pos)
{
    const int index = cam::findCandidateNearScreenPos(*canvas, m_candidates, pos, nullptr);
    if (index < 0)
        return;
    m_candidates[static_cast<std::size_t>(index)].selected = !m_candidates[static_cast<std::size_t>(index)].selected;
    // The dialog must know the new selection before the next line, which reads it from there.
    if (m_holeDialog)
        m_holeDialog->setAllCandidates(m_candidates);
    applySelectedHolesToOperation();
    updateMarkers();
}

void HoleTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (!event)
        return;
    const QPoint pos = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    const bool right = event->button() == Qt::RightButton;
    switch (m_pickMode) {
    case WindowSelect:
        if (left) {
            m_dragging = true;
            m_dragStart = m_dragEnd = pos;
            canvas->showRubberBand(pos.x(), pos.y(), pos.x(), pos.y());
        } else if (right) {
            endPickMode();
        }
        return;
    case MaskOnArc:
        if (left) {
            // A negative value means that no diameter is known yet. A hole within reach of the
            // click takes precedence over the entities searched below.
            double diameter = -1;
            const int index = cam::findCandidateNearScreenPos(*canvas, m_candidates, pos, nullptr);
            if (index >= 0)
                diameter = m_candidates[static_cast<std::size_t>(index)].diameter;
            // Any circle or arc under the click names the diameter, also one
            // too short to be a hole itself.
            for (const geom::Entity& entity : canvas->getEntities()) {
                // Ends the search at the first circle or arc within 15 pixels; a nearby entity of
                // another kind leaves the value negative and the loop goes on.
                if (diameter >= 0)
                    break;
                if (canvas->entityScreenDistance(entity, pos) >= 15.0)
                    continue;
                if (const auto* circle = std::get_if<geom::Circle>(&entity))
                    diameter = 2 * circle->radius;
                else if (const auto* arc = std::get_if<geom::Arc>(&entity))
                    diameter = 2 * arc->radius;
            }
            if (diameter > 0 && m_holeDialog) {
                // The dialog selects by diameter with a tolerance of 0.05, so its list has to be
                // taken back before the operation and the markers follow.
                m_holeDialog->filterByDiameter(diameter, 0.05);
                takeDialogList();
                applySelectedHolesToOperation();
                updateMarkers();
            }
            // The mode ends after one click, whether or not a diameter was found.
            endPickMode();
            if (m_holeDialog)
                m_holeDialog->raise();
        } else if (right) {
            endPickMode();
        }
        return;
    case PickSingle:
        if (left)
            toggleNearest(pos);
        else if (right)
            endPickMode();
        return;
    default:
        break;
    }
    if (left && idleClickToggles()) {
        toggleNearest(pos);
    } else if (right) {
        // An idle right click brings back a hidden hole dialog; if that is already visible, the
        // operation dialog comes up.
        if (m_holeDialog && !m_holeDialog->isVisible()) {
            m_holeDialog->show();
            m_holeDialog->raise();
        } else {
            showOperationDialog();
        }
    }
}

void HoleTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    if (!m_dragging || !event)
        return;
    m_dragEnd = event->position().toPoint();
    // Normalised so that a drag to the left or upwards also gives a proper rectangle.
    const QRect r = QRect(m_dragStart, m_dragEnd).normalized();
    canvas->showRubberBand(r.left(), r.top(), r.right(), r.bottom());
}

void HoleTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    // Releasing another button during the drag leaves the window open.
    if (!m_dragging || !event || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_dragEnd = event->position().toPoint();
    canvas->hideRubberBand();
    const QRect window = QRect(m_dragStart, m_dragEnd).normalized();
    // QRect counts both border pixels, so a drag from 10 to 18 is 9 wide and just enough. A
    // smaller one counts as a click and selects nothing, but still ends the mode.
    if (window.width() >= 9 && window.height() >= 9 && canvas->viewProjection()) {
        // The window only adds to the selection.
        for (const std::size_t i : cam::candidatesInWindow(*canvas, m_candidates, window))
            m_candidates[i].selected = true;
        if (m_holeDialog)
            m_holeDialog->setAllCandidates(m_candidates);
        applySelectedHolesToOperation();
        updateMarkers();
    }
    endPickMode();
    if (m_holeDialog)
        m_holeDialog->raise();
}

void HoleTool::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // The first Escape leaves the pick mode, the next one ends the tool.
        if (m_pickMode != Idle) {
            endPickMode();
            return;
        }
        m_markers.clear();
        if (m_holeDialog)
            m_holeDialog->hide();
        emit toolFinished();
        return;
    }
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !returnAccepts())
        return;
    // In a pick mode Return only ends the mode; it takes another Return to accept the holes.
    if (m_pickMode != Idle) {
        endPickMode();
        return;
    }
    if (m_holeDialog && m_holeDialog->isVisible())
        m_holeDialog->accept();
    else
        showOperationDialog();
}

// Writes each non-empty group as one open chain and all points, in the same order, as geometry.
// The groups {A, B}, {} and {C} give two chains and the geometry A, B, C.
void HoleTool::setPointChains(cam::Operation& op, const std::vector<std::vector<geom::Point>>& chains)
{
    // Chains and geometry stay one list: the generators fall back to the
    // geometry's points when no hole is listed.
    op.chains.clear();
    op.geometry.clear();
    for (const std::vector<geom::Point>& points : chains) {
        if (points.empty())
            continue;
        geom::GeometryChain chain;
        chain.isClosed = false;
        for (const geom::Point& p : points) {
            chain.elements.push_back(geom::ChainElement{p, false});
            op.geometry.push_back(p);
        }
        op.chains.push_back(chain);
    }
}

void HoleTool::applySelectedHolesToOperation()
{
    // Without the dialog there is no selection to read, and the operation keeps its holes.
    if (!m_holeDialog)
        return;
    writeHoles(m_holeDialog->getSelectedHolePoints(), m_holeDialog->getSelectedHoleDiameters());
    // Holes of bodies carry their depth; a depth the user set stays.
    double top = -1e9;
    double bottom = 1e9;
    bool found = false;
    for (const cam::HoleCandidate& c : m_candidates) {
        // Drawing circles and single rims have equal heights and say nothing about depth.
        if (!c.selected || std::abs(c.topZ - c.bottomZ) <= 0.01)
            continue;
        found = true;
        top = std::max(top, c.topZ);
        bottom = std::min(bottom, c.bottomZ);
    }
    // Both values are Z heights, not lengths: selected holes from 0 to -10 and from 5 to -20 give
    // a top of 5 and a depth of -20.
    if (found && m_operation->depth == 0.0) {
        m_operation->topOfStock = top;
        m_operation->depth = bottom;
    }
}

void HoleTool::updateMarkers()
{
    // The markers are numbered in machining order, which can differ from the order in the dialog.
    const std::vector<geom::Point> points =
        machiningOrder(m_holeDialog ? m_holeDialog->getSelectedHolePoints() : storedHoles());
    std::vector<bool> missing;
    missing.reserve(points.size());
    for (const geom::Point& p : points)
        missing.push_back(std::any_of(m_candidates.begin(), m_candidates.end(), [&p](const cam::HoleCandidate& c) {
            return c.missingFromModel && c.selected && c.center.distanceTo(p) < 1e-9;
        }));
    m_markers.update(*canvas, points, missing);
}

void HoleTool::onGenerateToolpath()
{
    // The event loop of a running generation can deliver a second request, which is dropped here.
    if (m_generating)
        return;
    // Writes the dialog's current choice once more, so the checks and the run below work on what
    // the user sees selected.
    applySelectedHolesToOperation();
    // Refusals keep the tool and the chosen holes: the user fixes the one
    // missing thing instead of starting over.
    if (!cam::ToolLibrary::instance().getTool(m_operation->toolId)) {
        ui::Prompter::warning(canvas, tr("Toolpath"), tr("Select a cutter before generating."));
        showOperationDialog();
        return;
    }
    // Without a hole the thread generator would fall back to a stale centre.
    if (storedHoles().empty()) {
        ui::Prompter::warning(canvas, tr("No Holes Selected"), noHolesText());
        showOperationDialog();
        return;
    }
    // The run turns an event loop: the tool may be replaced meanwhile.
    const QPointer<HoleTool> self(this);
    m_generating = true;
    const bool generated = cam::generateToolOperation(canvas, m_operation, failureTitle(), QPointer<QObject>(this));
    // If the tool was destroyed during the run, no member may be touched any more, not even
    // m_generating.
    if (!self)
        return;
    m_generating = false;
    // After a failure the tool stays with its holes and settings, so the user can change them and
    // try again.
    if (!generated) {
        showOperationDialog();
        return;
    }
    // Reached only after a successful run, so a failed or refused one never touches the stored
    // operation from here. toolFinished comes last because its receiver may dispose of the tool.
    cam::handOverOperation(canvas, m_stored, m_operation);
    m_markers.clear();
    emit toolFinished();
}
