#pragma once

#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"

class CanvasWidget;
class QMouseEvent;
class QWidget;

// What the face-picking canvas tools (rest mill, Z-level, contour area,
// flowcut, flowline, cavity mill) share: the floating guidance dialog's
// position and drag, the highlight of the picked faces, the pick under the
// mouse, face references, the heights read from faces and the boundary
// chains traced along them.

namespace cam {

// Where one family of face tools last left its guidance dialog, in global
// screen coordinates. A new tool of the family reopens its dialog there.
class GuidancePosition {
public:
    enum class Unset {
        AtOrigin,           // (0, 0) counts as never placed
        NegativeCoordinate, // a coordinate below 0 counts as never placed
    };
    explicit GuidancePosition(Unset rule);

    bool isSet() const;
    QPoint value() const { return m_position; }
    void store(const QPoint& position) { m_position = position; }
    // Moves the dialog to the stored place, or, when none is set, to
    // `fallback` (global), which is then stored.
    void place(QWidget& dialog, const QPoint& fallback);

private:
    Unset m_rule;
    QPoint m_position;
};

// Lets the user drag a frameless dialog by any place that passes mouse
// presses on (labels, the dialog's own background). Every new position goes
// into the store when there is one. The dialog owns the filter.
class DialogDragFilter : public QObject {
public:
    // With passButtons every event of a push button reaches it untouched, so
    // the filter may also be installed on rows that hold buttons.
    DialogDragFilter(QWidget* dialog, GuidancePosition* store, bool passButtons = false);

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool isDragging() const { return m_dragging; }

private:
    QPointer<QWidget> m_dialog;
    GuidancePosition* m_store;
    bool m_passButtons;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressDialogPos;
};

// Colour and transparency of a tool's face highlight.
struct FaceHighlightStyle {
    double red;
    double green;
    double blue;
    double transparency;
};
constexpr FaceHighlightStyle kFaceToolHighlight{0.0, 0.9, 1.0, 0.35};
constexpr FaceHighlightStyle kCavityFaceHighlight{0.0, 0.9, 1.0, 0.4};
constexpr FaceHighlightStyle kFlowlineFaceHighlight{0.0, 0.95, 1.0, 0.4};

// Replaces `highlight` with one shaded presentation of all non-null faces,
// face boundaries drawn, that never takes a pick itself; null when there is
// no face. The viewer is updated without a full redraw of the context.
void showFaceHighlight(const opencascade::handle<AIS_InteractiveContext>& context,
                       opencascade::handle<AIS_Shape>& highlight, const std::vector<TopoDS_Face>& faces,
                       const FaceHighlightStyle& style);
// Removes the highlight and updates the viewer; false when there was none.
bool removeFaceHighlight(const opencascade::handle<AIS_InteractiveContext>& context,
                         opencascade::handle<AIS_Shape>& highlight);

// Runs the view's detection at the event's position (logical pixels times
// the device pixel ratio) with the dynamic highlight drawn, and returns the
// detected face; null without a view or when no face is under the mouse.
TopoDS_Face detectFace(CanvasWidget* canvas, const QMouseEvent* event);

// Makes the body presentations pickable by face (4) or as whole bodies (0)
// and clears the context's selection.
void setBodySelectionMode(CanvasWidget* canvas, int mode, bool deactivateFirst = true, bool redraw = false);

// The exact Z extent of the geometry, not of the display mesh: a face at
// Z -10 gives -10 (or -10 less its tolerance with withTolerance), not the
// mesh box's -10.005. False when the shapes are null or their box is void;
// the outputs are then left alone.
bool exactZRange(const TopoDS_Shape& shape, double& zMin, double& zMax, bool withTolerance = false);
bool exactZRange(const std::vector<TopoDS_Face>& faces, double& zMin, double& zMax, bool withTolerance = false);

// Keeps the safe heights above a new top of stock: retract becomes top + 5
// when the top reaches it, then clearance retract + 20 when the retract
// reaches it.
void raiseSafeHeights(double topOfStock, double& retractHeight, double& clearanceHeight);

// The boundaries of the faces as an operation stores them: the chains of
// faceBoundaryChains and, chain after chain, the flat list of their lines.
void faceBoundaryGeometry(const std::vector<TopoDS_Face>& faces, int curvedSegments, bool sortByArea,
                          std::vector<geom::GeometryChain>& chains, std::vector<geom::Entity>& entities);

// The reference (body, position in a face exploration of the body) of each
// face: for each body the first face that IsSame, so a face shared by two
// bodies gets two references, or with firstBodyOnly only the first.
std::vector<FaceReference> faceReferences(const std::vector<TopoDS_Face>& faces,
                                          const std::vector<ImportedSolidBody>& bodies, bool firstBodyOnly = false);
// The faces the references name, in their order; references to missing
// bodies or positions are skipped.
std::vector<TopoDS_Face> facesFromReferences(const std::vector<FaceReference>& references,
                                             const std::vector<ImportedSolidBody>& bodies);

// True for a body that is a single face (a sheet) rather than a solid.
bool isSheetBody(const TopoDS_Shape& shape);

} // namespace cam
