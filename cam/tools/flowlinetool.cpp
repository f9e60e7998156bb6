/*
 * Lets the user pick faces of the imported solids and turns them into a flowline operation with a
 * toolpath. A click goes through addOrToggleFace, which updates m_selectedFaces, copies it into
 * the operation, then derives the surface description, heights and boundary chains before
 * refreshing highlight and guidance text. The guidance dialog leads to the parameters dialog,
 * whose signals come back here to reselect, add faces or generate. Generation runs in a nested
 * event loop, so the tool must check that it still exists afterwards. Escape or rejecting the
 * parameters restores an edited operation before toolFinished is emitted; a usable toolpath
 * releases that snapshot instead.
 */
#include "cam/tools/flowlinetool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

#include <AIS_InteractiveContext.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Cone.hxx>
#include <gp_Pnt2d.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/guidancedialog.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A cone whose u range reaches this value counts as a full turn even when the kernel does not
// report it closed. A half cone spans about 3.14 and falls well short.
constexpr double kClosedConeRange = 6.233185307179586; // 2 pi - 0.05
// About 11.5 degrees. Two faces whose normals at the shared edge differ by less than this are
// taken as one smooth surface.
constexpr double kTangentAngle = 0.2;                  // radians
constexpr int kCurvedSegments = 24;
const char* const kIdleText = "Click one or more surfaces to machine (Hold Shift for Tangent faces).";

// Where the user last left any flowline tool's guidance dialog; a negative
// coordinate is unset.
cam::GuidancePosition& lastGuidancePosition()
{
    // The function-local static is shared by every flowline tool in the process, so a new tool
    // opens its dialog where the previous one was left.
    static cam::GuidancePosition position(cam::GuidancePosition::Unset::NegativeCoordinate);
    return position;
}

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// The face's outward normal at the (u, v) parameters; false when the
// derivatives do not give one.
bool normalAt(const BRepAdaptor_Surface& surface, const TopoDS_Face& face, double u, double v, gp_Vec& normal)
{
    // D1 gives the two partial derivatives, and their cross product is the surface's own normal. A
    // face may use its surface reversed, so the orientation flag decides whether the vector is
    // flipped to point out of the solid.
    gp_Pnt p;
    gp_Vec du, dv;
    surface.D1(u, v, p, du, dv);
    gp_Vec n = du.Crossed(dv);
    if (face.Orientation() == TopAbs_REVERSED)
        n.Reverse();
    // At a degenerate point such as a cone's apex one derivative vanishes and the cross product is
    // almost zero. Normalizing it would fail or give a meaningless direction, so the caller's
    // vector is left untouched.
    if (n.Magnitude() <= 1e-6)
        return false;
    normal = n.Normalized();
    return true;
}

// The normal of the face at the middle of the edge's curve on it.
bool normalAlongEdge(const TopoDS_Edge& edge, const TopoDS_Face& face, gp_Vec& normal)
{
    double first = 0.0;
    double last = 0.0;
    // The edge's 2D curve lies in the face's parameter space, so its middle point gives (u, v)
    // directly with no projection of a 3D point. An edge without such a curve on this face has no
    // answer here.
    const opencascade::handle<Geom2d_Curve> curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (curve.IsNull())
        return false;
    const gp_Pnt2d uv = curve->Value(0.5 * (first + last));
    const BRepAdaptor_Surface surface(face, Standard_False);
    return normalAt(surface, face, uv.X(), uv.Y(), normal);
}

// The continuity stored in the model is tried first because it costs nothing to read. An edge with
// no stored smoothness reads as C0, so the normals of both faces at mid-edge then decide: 5
// degrees apart passes, 90 degrees at a box edge does not. If either normal cannot be found, the
// faces count as not tangent.
bool tangentAcross(const TopoDS_Edge& edge, const TopoDS_Face& f, const TopoDS_Face& g)
{
    if (BRep_Tool::Continuity(edge, f, g) > GeomAbs_C0)
        return true;
    gp_Vec nf, ng;
    if (!normalAlongEdge(edge, f, nf) || !normalAlongEdge(edge, g, ng))
        return false;
    return nf.Angle(ng) < kTangentAngle;
}

// IsSame ignores orientation, so a face reached through a neighbour's edge still matches the same
// face picked with the mouse, even if one of them is reversed.
bool holds(const std::vector<TopoDS_Face>& faces, const TopoDS_Shape& face)
{
    return std::any_of(faces.begin(), faces.end(), [&face](const TopoDS_Face& f) { return f.IsSame(face); });
}

} // namespace

FlowlineTool::FlowlineTool(CanvasWidget* canvas)
    : ToolBase(canvas), m_operation(std::make_shared<cam::FlowlineOperation>())
{
}

// A null operation is accepted: the tool then starts a fresh one and behaves as in creation, with
// m_editing false.
FlowlineTool::FlowlineTool(CanvasWidget* canvas, std::shared_ptr<cam::FlowlineOperation> operation)
    : ToolBase(canvas), m_operation(operation ? operation : std::make_shared<cam::FlowlineOperation>()),
      m_editing(operation != nullptr)
{
    // The snapshot is taken before the faces are filled in below, so restoring it gives back the
    // operation as it was handed in.
    if (m_editing)
        m_edit.hold(canvas, m_operation);
    cam::FlowlineOperation& op = *m_operation;
    // The full face list wins, then the single face, then the stored references, which need the
    // canvas to be resolved against its imported solids. Only the last case writes the faces back
    // into the operation.
    if (!op.selectedFaces.empty()) {
        m_selectedFaces = op.selectedFaces;
    } else if (!op.selectedFace.IsNull()) {
        m_selectedFaces = {op.selectedFace};
    } else if (!op.selectedFaceIndices.empty() && canvas) {
        // A loaded project keeps only the references.
        m_selectedFaces = cam::facesFromReferences(op.selectedFaceIndices, canvas->getImportedSolids());
        if (!m_selectedFaces.empty()) {
            op.selectedFaces = m_selectedFaces;
            op.selectedFace = m_selectedFaces.front();
            op.hasSelectedFace = true;
        }
    }
}

FlowlineTool::~FlowlineTool()
{
    // The highlight is an object in the canvas's context, not owned by this tool alone, so it
    // would stay on screen if it were not removed here.
    if (canvas)
        cam::removeFaceHighlight(canvas->getAISContext(), m_faceHighlight);
    // Deletion is deferred because the tool can be ended from a signal of its own dialog, such as
    // rejected, while that dialog is still on the call stack. The QPointers read null if the
    // canvas, their parent, has already destroyed them.
    if (m_guidanceDialog)
        m_guidanceDialog->deleteLater();
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

QDialog* FlowlineTool::guidanceDialog() const
{
    return m_guidanceDialog.data();
}

cam::CamOperationDialog* FlowlineTool::operationDialog() const
{
    return m_operationDialog.data();
}

QWidget* FlowlineTool::getPropertiesPanel()
{
    return nullptr;
}

std::vector<int> FlowlineTool::solidSelectionModes() const
{
    // Mode 4 is the face selection mode of AIS_Shape; mode 0, set again on deactivation, selects
    // the shape as a whole.
    return {4};
}

// --- Activation ---------------------------------------------------------------

void FlowlineTool::onActivate()
{
    cam::setBodySelectionMode(canvas, 4, false, false);
    createGuidanceDialog();
    if (m_editing) {
        // Faces restored by the constructor have not been turned into chains yet. Chains that came
        // with the operation are kept, and the parameters dialog opened below needs them for its
        // table.
        if (m_operation->chains.empty() && !m_selectedFaces.empty())
            syncOperationChains();
        if (m_guidanceDialog)
            m_guidanceDialog->hide();
        onOpenParameters();
    } else {
        showGuidanceDialog();
        canvas->setCursor(Qt::CrossCursor);
        canvas->setFocus();
    }
    // This comes after both branches because faces can already be present in either: from a loaded
    // operation, or from an earlier activation of the same tool.
    if (!m_selectedFaces.empty())
        highlightSelectedFaces();
}

void FlowlineTool::onDeactivate()
{
    // The dialogs are only hidden, and m_selectedFaces is kept, so a later activation can continue
    // with the same selection.
    clearFaceHighlights();
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    cam::setBodySelectionMode(canvas, 0, false, false);
    canvas->setCursor(Qt::ArrowCursor);
}

// --- Guidance dialog ----------------------------------------------------------

void FlowlineTool::createGuidanceDialog()
{
    // Called from onActivate and onAddChain, so it must do nothing the second time; otherwise the
    // buttons would be built and connected again.
    if (m_guidanceDialog)
        return;
    const cam::GuidanceDialog g =
        cam::buildGuidanceDialog(canvas, QStringLiteral("🌊 3D Surface Flowline Selection"), tr(kIdleText));
    m_guidanceDialog = g.dialog;
    m_guidanceLabel = g.instruction;
    m_tangentFacesButton = cam::addSecondaryGuidanceButton(g, QStringLiteral("🔗 Tangent Faces"), "#38bdf8", true);
    m_clearButton = cam::addSecondaryGuidanceButton(g, QStringLiteral("🗑️ Clear"), "#f87171", true);
    m_parametersButton = cam::addPrimaryGuidanceButton(g, QStringLiteral("⚙️ Parameters / Finish"));
    connect(m_tangentFacesButton, &QPushButton::clicked, this, &FlowlineTool::onSelectTangentFaces);
    connect(m_clearButton, &QPushButton::clicked, this, &FlowlineTool::onClearSelection);
    connect(m_parametersButton, &QPushButton::clicked, this, &FlowlineTool::onOpenParameters);
    m_guidanceDialog->adjustSize();
    // Buttons pass through, so the filter may sit on every part of the dialog.
    auto* filter = new cam::DialogDragFilter(m_guidanceDialog, &lastGuidancePosition(), true);
    for (QObject* watched : std::initializer_list<QObject*>{m_guidanceDialog, g.header, g.title, g.badge,
                                                             g.instruction})
        watched->installEventFilter(filter);
    // Runs last because it also sets the enabled state of the three buttons, which must exist by
    // then.
    updateGuidanceDialogText();
}

void FlowlineTool::positionGuidanceDialog()
{
    if (!m_guidanceDialog || !canvas)
        return;
    // The fallback sits near the canvas's upper right corner but never less than 20 pixels from
    // its left edge: a width of 1200 gives x = 780, a width of 400 gives 20 instead of -20.
    const QPoint fallback = canvas->mapToGlobal(QPoint(std::max(20, canvas->width() - 420), 40));
    lastGuidancePosition().place(*m_guidanceDialog, fallback);
}

void FlowlineTool::showGuidanceDialog()
{
    if (!m_guidanceDialog)
        return;
    positionGuidanceDialog();
    cam::showRaised(m_guidanceDialog, false);
}

void FlowlineTool::updateGuidanceDialogText()
{
    if (!m_guidanceLabel)
        return;
    const bool any = !m_selectedFaces.empty();
    if (any) {
        // The figures are read from the operation, not from the faces, so callers update the
        // operation first and this text last.
        m_guidanceLabel->setText(QStringLiteral("✅ %1 Surface(s) Selected | Incline: %2° | Top Z: %3 mm, Depth: %4 mm")
                                     .arg(m_selectedFaces.size())
                                     .arg(m_operation->faceAngle, 0, 'f', 1)
                                     .arg(m_operation->topOfStock, 0, 'f', 2)
                                     .arg(m_operation->depth, 0, 'f', 2));
        m_guidanceLabel->setStyleSheet(cam::kGuidanceDoneStyle);
    } else {
        m_guidanceLabel->setText(tr(kIdleText));
        m_guidanceLabel->setStyleSheet(cam::kGuidanceIdleStyle);
    }
    // With nothing selected all three buttons are disabled. This also covers the Enter key, which
    // clicks the parameters button, since a disabled button ignores click().
    for (QPushButton* button : {m_tangentFacesButton, m_clearButton, m_parametersButton})
        if (button)
            button->setEnabled(any);
}

// --- Faces --------------------------------------------------------------------

bool FlowlineTool::addOrToggleFace(const TopoDS_Face& face)
{
    if (face.IsNull())
        return false;
    // Clicking a picked face again removes it. Order matters in this list: the front face is the
    // one the surface description is taken from, so dropping it makes the next face the reference.
    const auto found = std::find_if(m_selectedFaces.begin(), m_selectedFaces.end(),
                                    [&face](const TopoDS_Face& f) { return f.IsSame(face); });
    if (found != m_selectedFaces.end())
        m_selectedFaces.erase(found);
    else
        m_selectedFaces.push_back(face);

    cam::FlowlineOperation& op = *m_operation;
    // The old toolpath stays for display but no longer fits the faces.
    op.isDirty = true;
    if (m_selectedFaces.empty()) {
        op.hasSelectedFace = false;
        op.selectedFaces.clear();
    } else {
        op.selectedFace = m_selectedFaces.front();
        op.hasSelectedFace = true;
        op.selectedFaces = m_selectedFaces;
        // describeSurface must come first: takeHeights reads the closed-cone flag and the cone
        // centre it sets, and may then replace the angles it computed.
        describeSurface();
        takeHeights();
    }
    syncOperationChains();
    highlightSelectedFaces();
    updateGuidanceDialogText();
    return true;
}

void FlowlineTool::describeSurface()
{
    cam::FlowlineOperation& op = *m_operation;
    // Both flags are cleared up front, since only a single closed cone with a near-vertical axis
    // sets them again. Otherwise they would survive from a previously picked cone.
    op.isConicalSurface = false;
    op.isClosedRevolved = false;
    const TopoDS_Face& first = m_selectedFaces.front();
    // Restricting the adaptor to the face makes its first and last parameters those of the trimmed
    // patch, so the midpoints used below relate to the face and not to an unbounded cylinder or
    // cone.
    const BRepAdaptor_Surface surface(first, Standard_True);
    gp_Vec n(0.0, 1.0, 0.0);
    bool useNormal = true;
    switch (surface.GetType()) {
    case GeomAbs_Plane: {
        // A plane has the same normal everywhere, so its axis is used directly and only needs
        // turning for a reversed face.
        gp_Dir axis = surface.Plane().Axis().Direction();
        if (first.Orientation() == TopAbs_REVERSED)
            axis.Reverse();
        n = gp_Vec(axis);
        op.isCurvedSurface = false;
        useNormal = false;
        break;
    }
    case GeomAbs_Cone:
        op.isCurvedSurface = true;
        if (m_selectedFaces.size() == 1) {
            const gp_Cone cone = surface.Cone();
            const gp_Ax1 axis = cone.Axis();
            const bool closed =
                surface.IsUClosed() || surface.LastUParameter() - surface.FirstUParameter() >= kClosedConeRange;
            // 0.95 allows the axis to lean about 18 degrees from Z, up or down. A partial cone, or
            // one picked along with other faces, is treated as an ordinary curved surface.
            if (std::abs(axis.Direction().Z()) > 0.95 && closed) {
                op.isConicalSurface = true;
                op.isClosedRevolved = true;
                // Only X and Y matter, because the centre serves to measure horizontal radii.
                op.coneCenter = geom::Point(axis.Location().X(), axis.Location().Y(), 0.0);
                op.coneAngleDeg = degrees(cone.SemiAngle());
            }
        }
        break;
    case GeomAbs_Cylinder:
        op.isCurvedSurface = true;
        op.filletRadius = surface.Cylinder().Radius();
        break;
    default:
        op.isCurvedSurface = true;
        break;
    }
    // The normal at the middle of the parameter range stands for the whole curved face. If it
    // cannot be computed, the +Y default above remains.
    if (useNormal) {
        gp_Vec normal;
        const double u = 0.5 * (surface.FirstUParameter() + surface.LastUParameter());
        const double v = 0.5 * (surface.FirstVParameter() + surface.LastVParameter());
        if (normalAt(surface, first, u, v, normal))
            n = normal;
    }
    op.faceNormal = geom::Point(n.X(), n.Y(), n.Z());
    // The angle is measured from horizontal and ignores which way the face points: a flat top or
    // bottom gives 0, a normal with Z of 0.866 gives 30, a vertical wall 90. The clamp keeps a
    // rounding result just above 1 from making acos return NaN.
    op.faceAngle = degrees(std::acos(std::clamp(std::abs(n.Z()), 0.0, 1.0)));
}

void FlowlineTool::takeHeights()
{
    cam::FlowlineOperation& op = *m_operation;
    // The range starts inverted, so if no extent is found the zMin < zMax test below fails and the
    // previous heights stay.
    double zMin = 1e9;
    double zMax = -1e9;
    cam::exactZRange(m_selectedFaces, zMin, zMax);
    // The stock top comes from the highest point of all imported bodies, not only the picked
    // faces, so that clearance and retract lie above the whole model.
    double modelTop = zMax;
    for (const ImportedSolidBody& body : canvas->getImportedSolids()) {
        double low = 0.0;
        double high = 0.0;
        if (cam::exactZRange(body.shape, low, high))
            modelTop = std::max(modelTop, high);
    }
    if (zMin < zMax) {
        // For faces from Z 5 to 20 on a model reaching 30, this sets top 30, depth 5, clearance
        // 45, retract 32 and feed 21.
        op.topOfStock = modelTop;
        op.depth = zMin;
        op.clearanceHeight = modelTop + 15.0;
        op.retractHeight = std::max(modelTop + 2.0, zMax + 2.0);
        op.feedHeight = zMax + 1.0;
    }
    if (m_selectedFaces.size() != 1 || !op.isClosedRevolved)
        return;
    const BRepAdaptor_Surface surface(m_selectedFaces.front(), Standard_True);
    if (surface.GetType() != GeomAbs_Cone)
        return;
    // Holding u fixed and taking both ends of v gives the two ends of one straight line on the
    // cone. Their horizontal distances from the centre are the end radii, and comparing Z tells
    // which is the top, since v may run either way.
    const double u = 0.5 * (surface.FirstUParameter() + surface.LastUParameter());
    const gp_Pnt a = surface.Value(u, surface.FirstVParameter());
    const gp_Pnt b = surface.Value(u, surface.LastVParameter());
    const auto radius = [&op](const gp_Pnt& p) { return std::hypot(p.X() - op.coneCenter.x, p.Y() - op.coneCenter.y); };
    const bool aHigher = a.Z() > b.Z();
    op.coneRadiusTop = radius(aHigher ? a : b);
    op.coneRadiusBottom = radius(aHigher ? b : a);
    // Radii of 5 at the top and 15 at the bottom over a height of 10 give atan2(10, 10), so 45
    // degrees. This replaces both angles from describeSurface; a nearly flat range is skipped.
    if (zMin + 0.0001 < zMax) {
        op.coneAngleDeg = degrees(std::atan2(std::abs(op.coneRadiusBottom - op.coneRadiusTop), zMax - zMin));
        op.faceAngle = op.coneAngleDeg;
    }
}

void FlowlineTool::onSelectTangentFaces()
{
    if (m_selectedFaces.empty() || !canvas)
        return;
    bool added = false;
    try {
        for (const ImportedSolidBody& body : canvas->getImportedSolids()) {
            if (body.shape.IsNull())
                continue;
            TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
            // Builds, for each edge of the body, the list of faces that meet there. Edges match
            // regardless of orientation, so the lookup works from either side.
            TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
            // Faces added in this pass wait for the next press.
            const std::vector<TopoDS_Face> snapshot = m_selectedFaces;
            for (const TopoDS_Face& f : snapshot) {
                for (TopExp_Explorer edges(f, TopAbs_EDGE); edges.More(); edges.Next()) {
                    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
                    // A selected face may belong to another body, whose edges are not in this map,
                    // and FindFromKey throws for a missing key.
                    if (!edgeFaces.Contains(edge))
                        continue;
                    for (const TopoDS_Shape& neighbour : edgeFaces.FindFromKey(edge)) {
                        if (neighbour.IsSame(f) || holds(m_selectedFaces, neighbour))
                            continue;
                        const TopoDS_Face g = TopoDS::Face(neighbour);
                        if (!tangentAcross(edge, f, g))
                            continue;
                        m_selectedFaces.push_back(g);
                        added = true;
                    }
                }
            }
        }
    } catch (const Standard_Failure&) {
        // What was found before the kernel gave up still counts.
    }
    // When nothing was found the operation is left alone, so an up-to-date toolpath is not marked
    // dirty for no reason.
    if (!added)
        return;
    m_operation->selectedFaces = m_selectedFaces;
    m_operation->isDirty = true;
    syncOperationChains();
    highlightSelectedFaces();
    updateGuidanceDialogText();
}

void FlowlineTool::syncOperationChains()
{
    cam::FlowlineOperation& op = *m_operation;
    // Old boundaries are dropped before the helper fills in the new ones, so the chains match the
    // current selection. The face references are rebuilt too, since runGeneration uses them to
    // find the bodies.
    op.chains.clear();
    op.geometry.clear();
    op.selectedFaceIndices = cam::faceReferences(m_selectedFaces, canvas->getImportedSolids(), true);
    cam::faceBoundaryGeometry(m_selectedFaces, kCurvedSegments, false, op.chains, op.geometry);
}

void FlowlineTool::highlightSelectedFaces()
{
    const auto context = canvas->getAISContext();
    if (context.IsNull())
        return;
    cam::showFaceHighlight(context, m_faceHighlight, m_selectedFaces, cam::kFlowlineFaceHighlight);
    canvas->update();
}

void FlowlineTool::clearFaceHighlights()
{
    const auto context = canvas->getAISContext();
    if (context.IsNull())
        return;
    cam::removeFaceHighlight(context, m_faceHighlight);
    context->ClearSelected(Standard_True);
    canvas->update();
}

// --- Mouse and keys -----------------------------------------------------------

void FlowlineTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    if (!event)
        return;
    if (!cam::detectFace(canvas, event).IsNull()) {
        canvas->setCursor(Qt::PointingHandCursor);
        QToolTip::showText(event->globalPosition().toPoint(),
                           QStringLiteral("🎯 Click to add/toggle Surface (Shift for Tangent)"));
    } else {
        canvas->setCursor(Qt::CrossCursor);
    }
}

void FlowlineTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    try {
        const TopoDS_Face face = cam::detectFace(canvas, event);
        if (face.IsNull())
            return;
        // A newly picked face has to be in the selection before the Shift step, which grows
        // outward from the faces already held.
        addOrToggleFace(face);
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            onSelectTangentFaces();
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(canvas, tr("Flowline"), QString::fromUtf8(e.GetMessageString()));
    } catch (const std::exception& e) {
        ui::Prompter::warning(canvas, tr("Flowline"), QString::fromUtf8(e.what()));
    }
}

void FlowlineTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void FlowlineTool::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    if (event->key() == Qt::Key_Escape) {
        // Restoring comes before the tool is shut down, and toolFinished is emitted last, once the
        // dialogs and highlight are gone.
        m_edit.restore();
        onDeactivate();
        emit toolFinished();
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_selectedFaces.empty()
               && m_parametersButton) {
        m_parametersButton->click();
    }
}

// --- Slots --------------------------------------------------------------------

void FlowlineTool::onOpenParameters()
{
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    // Creation and connections happen once; connecting on each opening would make one click run a
    // slot several times. The refresh below runs every time, because picks may have changed
    // heights and chains while the dialog was hidden.
    if (!m_operationDialog) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
                &FlowlineTool::onReselectGeometry);
        connect(m_operationDialog, &cam::CamOperationDialog::addChainRequested, this, &FlowlineTool::onAddChain);
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &FlowlineTool::onGenerateToolpath);
        connect(m_operationDialog, &QDialog::rejected, this, [this] {
            m_edit.restore();
            onDeactivate();
            emit toolFinished();
        });
    }
    m_operationDialog->updateFromOperation();
    m_operationDialog->refreshChainsTable();
    cam::showRaised(m_operationDialog, true);
}

void FlowlineTool::onAddChain()
{
    // Unlike onReselectGeometry, this keeps the faces already chosen, and further clicks add to
    // them or toggle them.
    if (m_operationDialog)
        m_operationDialog->hide();
    cam::setBodySelectionMode(canvas, 4, false, false);
    createGuidanceDialog();
    updateGuidanceDialogText();
    showGuidanceDialog();
    highlightSelectedFaces();
    canvas->setCursor(Qt::CrossCursor);
    canvas->setFocus();
}

void FlowlineTool::onClearSelection()
{
    m_selectedFaces.clear();
    cam::FlowlineOperation& op = *m_operation;
    op.selectedFaces.clear();
    op.selectedFace = TopoDS_Face();
    op.hasSelectedFace = false;
    op.chains.clear();
    op.isDirty = true;
    cam::removeFaceHighlight(canvas->getAISContext(), m_faceHighlight);
    updateGuidanceDialogText();
    canvas->update();
}

void FlowlineTool::onReselectGeometry()
{
    if (m_operationDialog)
        m_operationDialog->hide();
    // Clears the tool's list and the operation's copies together, so generation cannot pick up
    // faces the user has discarded. The old toolpath is only marked dirty.
    m_selectedFaces.clear();
    cam::FlowlineOperation& op = *m_operation;
    op.selectedFaces.clear();
    op.selectedFace = TopoDS_Face();
    op.hasSelectedFace = false;
    op.chains.clear();
    op.geometry.clear();
    op.isDirty = true;
    cam::removeFaceHighlight(canvas->getAISContext(), m_faceHighlight);
    cam::setBodySelectionMode(canvas, 4, false, true);
    if (m_guidanceDialog) {
        updateGuidanceDialogText();
        showGuidanceDialog();
    }
    canvas->setCursor(Qt::CrossCursor);
    canvas->setFocus();
}

// --- Generation ---------------------------------------------------------------

cam::BackgroundGenerationResult FlowlineTool::runGeneration(const std::shared_ptr<cam::Tool>&)
{
    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    cam::FlowlineOperation& op = *m_operation;
    // The worker clones the operation with these shapes.
    op.partShape = workpiece.getPartShape();
    op.checkShapes = workpiece.getCheckShapes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    // With no part set on the workpiece, the bodies that own the picked faces stand in for it.
    // References to bodies 2, 2 and 0 give a compound of bodies 2 and 0; the set keeps a body from
    // being added twice, and indices out of range are skipped. If none remains, the part shape
    // stays null.
    if (op.partShape.IsNull() && !op.selectedFaceIndices.empty()) {
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        std::set<int> added;
        for (const cam::FaceReference& reference : op.selectedFaceIndices) {
            const int index = reference.first;
            if (index < 0 || index >= static_cast<int>(bodies.size()) || added.count(index))
                continue;
            const TopoDS_Shape& shape = bodies[static_cast<std::size_t>(index)].shape;
            if (shape.IsNull())
                continue;
            builder.Add(compound, shape);
            added.insert(index);
        }
        if (!added.empty())
            op.partShape = compound;
    }

    cam::BackgroundGeneration generation;
    generation.parent = canvas;
    generation.operation = m_operation;
    generation.stock = workpiece.getStock();
    generation.checkShapes = workpiece.getCheckShapes();
    generation.commit = cam::BackgroundGeneration::Commit::UnlessCancelled;
    generation.title = tr("Flowline - Generating Toolpath");
    generation.label = tr("Sampling trimmed CAD surfaces and building cutter paths...");
    return cam::runBackgroundGeneration(generation);
}

void FlowlineTool::onGenerateToolpath()
{
    // The progress dialog runs its own event loop, so another request can arrive during a run; the
    // flag turns it away. This and the next two checks return before the operation is changed.
    if (m_generating)
        return;
    if (cam::refuseDuringPanelRun(canvas, tr("Flowline")))
        return;
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(m_operation->toolId);
    if (!cutter) {
        ui::Prompter::warning(canvas, tr("No Tool Selected"), tr("Please select a tool before generating toolpath."));
        return;
    }
    cam::FlowlineOperation& op = *m_operation;
    // The selection is copied over once more because a tool opened on an operation with only a
    // single selectedFace has filled its own list but not the operation's.
    op.selectedFaces = m_selectedFaces;
    op.hasSelectedFace = !m_selectedFaces.empty();
    op.selectedFace = m_selectedFaces.empty() ? TopoDS_Face() : m_selectedFaces.front();
    syncOperationChains();

    m_generating = true;
    // Set before the run, because afterwards neither a member nor the op reference may be touched
    // until this pointer proves the tool still exists.
    const QPointer<FlowlineTool> alive(this);
    cam::BackgroundGenerationResult result;
    try {
        result = runGeneration(cutter);
    } catch (const Standard_Failure& e) {
        result.message = QString::fromUtf8(e.GetMessageString());
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    }
    // The nested loop may have ended the tool.
    if (!alive)
        return;
    m_generating = false;
    canvas->updateToolpathAIS();

    if (result.cancelled()) {
        op.isDirty = true;
        // showRaised accepts a null dialog, so generating without the parameters dialog open needs
        // no check here. The tool stays active and the user can adjust and retry.
        cam::showRaised(m_operationDialog, false);
        return;
    }
    if (!result.succeeded()) {
        if (m_operationDialog)
            m_operationDialog->updateFromOperation();
        cam::showRaised(m_operationDialog, false);
        const QString text =
            result.message.isEmpty() ? tr("Flowline calculation failed; no partial path was retained.") : result.message;
        ui::Prompter::warning(canvas, tr("Flowline"), text);
        return;
    }
    if (op.toolpath.empty()) {
        // An empty result is no current toolpath.
        op.isDirty = true;
        ui::Prompter::warning(canvas, tr("Toolpath Generation"),
                              tr("No toolpath moves could be generated. Please verify Z heights, tool diameter, "
                                 "and stepdown."));
        return;
    }
    // From here on the result is kept: without the release, a later restore would put the old
    // operation back over the new toolpath. A created operation joins the canvas only now, so
    // failed or cancelled runs leave no entry behind.
    m_edit.release();
    if (!m_editing)
        canvas->addCamOperation(m_operation);
    // Refreshed a second time because a new operation was not yet on the canvas at the first call.
    canvas->updateToolpathAIS();
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    emit toolFinished();
}
