#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include "cam/dialogs/wireframechainingdialog.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"

class CanvasWidget;
class QMouseEvent;

namespace cam {

class CamOperationDialog;
class Operation;

// What chain picking needs of the view: distances and positions in logical
// widget pixels.
class ChainProjector {
public:
    virtual ~ChainProjector();
    // Distance from the widget position to the entity's drawn geometry;
    // 1e9 when nothing can be measured.
    virtual double entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const = 0;
    // The logical pixel of a model point; nothing while there is no view.
    virtual std::optional<QPoint> projectToWidget(const geom::Point& point) const = 0;
};

// Over the canvas's hit testing and its view projection, divided by the
// widget's device pixel ratio.
class CanvasChainProjector : public ChainProjector {
public:
    explicit CanvasChainProjector(const CanvasWidget* canvas);
    double entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const override;
    std::optional<QPoint> projectToWidget(const geom::Point& point) const override;

private:
    const CanvasWidget* canvas;
};

// Where the chain tools differ. The defaults are the contour and engraving
// tool's rules.
struct ChainPickingOptions {
    // Ends this close (mm, 3D) join while growing; also the closure test of
    // Chain and Partial picks.
    double joinTolerance = 0.1;
    // A picked circle or ellipse still grows from its start point.
    bool growFromCircles = true;
    // Growth stops as soon as the chain is back at its start.
    bool stopWhenClosed = false;
    // Splines are compared on their samples; otherwise control-point count,
    // degree and end control points decide.
    bool sampledSplineEquality = true;
    // Window mode selects enclosed strokes; otherwise a drag only shows the
    // rubber band.
    bool windowSelectsStrokes = true;
    // Partial picking; otherwise a Partial press does nothing.
    bool partialPicking = true;
    // OK stores a non-empty pending list as a closed chain whatever its
    // shape; otherwise it is closed only when its ends meet.
    bool confirmClosesPending = false;
    // Joins, the closed test and the stop test need a distance below the
    // tolerance; otherwise equal to it is enough.
    bool strictTolerance = false;
    // Above zero: a picked circle, ellipse or periodic spline, or an entity
    // whose own ends lie closer than this (mm, 3D), is a whole loop and
    // does not grow.
    double closedEntityTolerance = 0.0;
    // Circle and ellipse tangents from their own frame (normal x x axis) and
    // spline legs by their 3D length; otherwise circles run along +y and
    // spline legs are divided by their length in the plane.
    bool tangents3D = false;
};

// Chain picking on the canvas for the chain-based machining tools. Owned by
// the tool; it writes the chains straight into the operation, the drawing's
// selection flags and the canvas's direction arrows. The tool forwards its
// mouse hooks and the dialogs' signals here and keeps both dialogs.
class ChainPicker : public QObject {
    Q_OBJECT

public:
    explicit ChainPicker(CanvasWidget* canvas, ChainPickingOptions options = {});
    ~ChainPicker() override;

    // The canvas adapter unless a projector is installed; null restores it.
    void setProjector(std::unique_ptr<ChainProjector> projector);
    const ChainProjector& projector() const;

    // The operation whose chains are picked; may change while picking (an
    // edit works on a copy).
    void setOperation(std::shared_ptr<cam::Operation> operation);
    std::shared_ptr<cam::Operation> operation() const { return op; }
    // The owner's dialogs; either may be null.
    void setDialogs(cam::WireframeChainingDialog* chaining, cam::CamOperationDialog* operationDialog);

    const ChainPickingOptions& options() const { return opts; }

    // Picking state.
    cam::ChainingMode mode() const { return chainingMode; }
    const std::vector<geom::Entity>& pendingEntities() const { return pending; }
    bool isPendingReversed() const { return pendingReversed; }
    int selectedChainIndex() const { return selectedChain; }
    bool isPartialActive() const { return partialActive; }
    int partialFirstIndex() const { return partialFirst; }
    bool isDragging() const { return dragging; }

    // The tool's mouse hooks: presses only with the left button and while
    // the chaining dialog is shown; moves hover or drag the window; a left
    // release ends a drag and runs the window selection.
    void mousePress(const geom::Point& point, QMouseEvent* event);
    void mouseMove(const geom::Point& point, QMouseEvent* event);
    void mouseRelease(const geom::Point& point, QMouseEvent* event);

    void handleChainSelection(const geom::Point& point, QMouseEvent* event);
    void handlePartialSelection(const geom::Point& point, QMouseEvent* event);
    void handlePointSelection(const geom::Point& point, QMouseEvent* event);
    // The window from press to release in widget pixels; ctrl removes.
    void handleWindowSelection(const QPoint& press, const QPoint& release, bool ctrl);
    // Stores a chain the tool built itself (solid edges) with the entities
    // it appends to the operation's geometry, selects it and refreshes.
    void addPickedChain(geom::GeometryChain chain, const std::vector<geom::Entity>& entities);

    // Ends picking when the tool goes: rubber band, drag, pending list,
    // canvas selection and arrows.
    void endPicking();

    // Entity index nearest to the widget position within 10 pixels (strokes
    // only), or -1.
    int nearestEntity(const QPoint& widgetPoint) const;
    // The first stroke within 8 pixels, or -1.
    int hoverEntity(const QPoint& widgetPoint) const;

public slots:
    void onChainingModeChanged(cam::ChainingMode mode);
    void onReverseDirectionClicked();
    void onChainingConfirmed();
    void onChainingCanceled();
    void onAddChainRequested();
    void onReselectGeometry();
    void highlightOperationGeometry();
    void updateVisualArrows();

signals:
    // Cancel in the chaining dialog with no chains to review: the tool ends.
    void pickingCanceled();

private:
    bool within(double distance, double tolerance) const;
    void growChain(std::vector<int> picked, int stopAt);
    geom::GeometryChain buildChain(double closeTolerance, bool closeCircles, bool closeEllipses) const;
    void storeChain(geom::GeometryChain chain);
    void rebuildGeometry();
    void markStoredChainEntities();
    void clearPartial();
    bool chainingDialogVisible() const;
    void showChainingDialog();
    void showOperationDialog();
    void refreshCanvas();

    CanvasWidget* canvas;
    ChainPickingOptions opts;
    std::unique_ptr<ChainProjector> customProjector;
    CanvasChainProjector canvasProjector;
    std::shared_ptr<cam::Operation> op;
    QPointer<cam::WireframeChainingDialog> chainingDialog;
    QPointer<cam::CamOperationDialog> operationDialog;

    cam::ChainingMode chainingMode = cam::ChainingMode::Chain;
    std::vector<geom::Entity> pending;
    bool pendingReversed = false;
    int selectedChain = -1;
    bool partialActive = false;
    int partialFirst = -1;
    bool dragging = false;
    QPoint windowStart;
    QPoint windowEnd;
};

// The picking rules on single entities. Start and end are the entity's own,
// whatever chain it sits in: a circle and an ellipse start and end on their
// x axis, a dimension at the origin.
geom::Point getStartPoint(const geom::Entity& entity);
geom::Point getEndPoint(const geom::Entity& entity);
// Lines, arcs and splines turn round; the rest stay as they are.
geom::Entity reverseEntity(const geom::Entity& entity);
// Same geometry within 1e-4 whatever the direction; dimensions never match.
// Splines also compare their samples at 0.01 mm unless sampled is false.
bool entitiesEqual(const geom::Entity& a, const geom::Entity& b, bool sampled = true);
// Unit direction of travel at the start or the end of an element; tangents3D
// as the picking option of that name.
geom::Point getEntityTangent(const geom::Entity& entity, bool reversed, bool atStart, bool tangents3D = false);

} // namespace cam
