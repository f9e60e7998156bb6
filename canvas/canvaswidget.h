#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <AIS_InteractiveContext.hxx>
#include <AIS_InteractiveObject.hxx>
#include <AIS_RubberBand.hxx>
#include <AIS_Shape.hxx>
#include <AIS_TextLabel.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <Aspect_TypeOfLine.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Quantity_Color.hxx>
#include <Quantity_NameOfColor.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "canvas/displaychanges.h"
#include "canvas/quickverify.h"
#include "canvas/viewprojection.h"
#include "cam/dialogs/operationdialogcanvas.h"
#include "cam/model/operation.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"
#include "cam/model/workpiecemanager.h"
#include "simulation/display/ais_zmapmesh.h"
#include "document/document.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"
#include "geometry/snapper.h"
#include "tools/toolbase.h"
#include "tools/tooltype.h"

class QDialog;
class QUndoCommand;
struct WholeModelState;

// The one 2D/3D view of the program. The model lives in the document it is
// given; the canvas holds only what the view and the interaction need: the
// viewer handles, the presentations it shows, the active tool, the drawing
// plane and the depths. The 3D view is made on the event-loop turn after the
// first show, and only on the xcb platform; until then, and without it,
// everything but the view works. The operation dialogs reach it through
// cam::OperationDialogCanvas.
class CanvasWidget : public QWidget, public cam::OperationDialogCanvas {
    Q_OBJECT
public:
    // What was last applied to one entity's presentation.
    struct VisualState {
        Quantity_Color color;
        Aspect_TypeOfLine lineType = Aspect_TOL_SOLID;
        bool dirty = true;
    };

    // One body as an undo snapshot keeps it: the shape is shared, not copied.
    struct SolidBodyState {
        TopoDS_Shape shape;
        int level = 1;
        std::string name;
    };
    // The drawing as one undo step restores it, selection flags included.
    struct UndoState {
        std::vector<geom::Entity> entities;
        std::vector<SolidBodyState> solids;
    };
    // Entities a tool appended as one undo step of its own, which it may
    // take back unseen (takeBackAppended).
    struct AppendedStep {
        std::uint64_t step = 0; // the snapshot's serial
        std::size_t first = 0;  // where the entities went in the list
        std::vector<geom::Entity> entities;
    };

    // The direction arrows of one chain.
    struct ChainingArrowInfo {
        bool showEndArrow = false;
        geom::Point startPoint{0.0, 0.0, 0.0};
        geom::Point startDirection{0.0, 0.0, 0.0};
        geom::Point endPoint{0.0, 0.0, 0.0};
        geom::Point endDirection{0.0, 0.0, 0.0};
        bool highlighted = true;
        double scale = 1.0;
    };

    // Asks for the target level of "Change Level..."; false when cancelled.
    // The shell installs its dialog; without one the entry is disabled.
    using ChangeLevelPrompt = std::function<bool(int startLevel, int& level, bool& move)>;

    // Makes the graphic driver when the view is created; the default makes an
    // OpenGl_GraphicDriver. Tests install one that fails.
    using GraphicDriverFactory =
        std::function<opencascade::handle<OpenGl_GraphicDriver>(const opencascade::handle<Aspect_DisplayConnection>&)>;

    explicit CanvasWidget(QWidget* parent = nullptr);
    ~CanvasWidget() override;

    QPaintEngine* paintEngine() const override;

    // The document and its model. The lists are the document's own.
    std::shared_ptr<core::CadCamDocument> getDocument() const override { return m_document; }
    // Switches to another document and rebuilds the display from it; a null
    // document is refused.
    void setDocument(std::shared_ptr<core::CadCamDocument> document);
    std::vector<geom::Entity>& getEntities() { return m_document->getEntities(); }
    std::vector<ImportedSolidBody>& getImportedSolids() { return m_document->getSolids(); }
    std::vector<std::shared_ptr<cam::Operation>>& getCamOperations() override { return m_document->getOperations(); }
    const cam::Stock& getStock() const { return m_document->getStock(); }

    // Tools.
    void setTool(ToolType type);
    // Installs a tool made by the caller, which the canvas then owns; no tool
    // signal is connected and the stored type stays.
    void setActiveTool(ToolBase* tool);
    ToolBase* getActiveTool() const { return m_activeTool.get(); }
    ToolType getActiveToolType() const { return m_activeToolType; }
    // A pick that needs the canvas for a while (the workpiece and stock
    // set-ups): the tool in use, unless it is Select, is set aside
    // deactivated, with its operation, picks and dialogs, and Select stands
    // in. Another tool set with setTool drops it.
    void setToolAside();
    // The tool set aside back in use, activated again; false without one.
    bool resumeToolSetAside();
    // Whether this tool is the one set aside; true already while it is
    // deactivated on the way there.
    bool isToolSetAside(const ToolBase* tool) const { return tool && m_toolAside.get() == tool; }
    // Escape's cancel: clears the selection flags the active tool set (those
    // not set when it started); true when any changed.
    bool clearToolSelection();

    // View.
    opencascade::handle<AIS_InteractiveContext> getAISContext() const { return m_context; }
    opencascade::handle<V3d_View> getAISView() const { return m_view; }
    void setCameraView(int view);
    void setShadingMode(int mode);
    void updateAxesVisibility();
    bool axesVisible() const { return m_axesVisible; }
    void setAxesVisible(bool visible) { m_axesVisible = visible; }
    static GraphicDriverFactory setGraphicDriverFactory(GraphicDriverFactory factory);
    // The view math; a fixed projection installed here replaces the view's
    // (tests, benchmarks). Null without either.
    void setViewProjection(std::unique_ptr<ViewProjection> projection);
    const ViewProjection* viewProjection() const;
    // The view's scale, 0 without a view.
    double getViewScale() const;

    // Drawing planes.
    QString currentDrawingPlane() const { return m_activeDrawingPlane; }
    // The plane whose coordinates the last mouseCoordinateChanged carried:
    // the active plane, or the plane the view looks at when it sees the
    // active one edge-on.
    QString coordinatePlane() const
    {
        return m_coordinatePlane.isEmpty() ? m_activeDrawingPlane : m_coordinatePlane;
    }
    void setActiveDrawingPlane(const QString& name);
    double constructionDepth() const { return m_constructionDepth; }
    void setConstructionDepth(double depth);
    double drawingDepth() const { return m_drawingDepth; }
    // Device pixels; the hit of the pick ray on the active plane at the
    // drawing depth, the origin without a view.
    gp_Pnt intersectRayWithActivePlane(double x, double y) const;
    double getWorldUnitsPerPixel() const;
    float getZoom() const;

    // Display.
    void triggerUpdate();
    // Gives every displayed body the active tool's selection modes ({0}
    // without a tool). Rebuilt presentations start in mode 0, so the sync,
    // tool switches and new bodies call it.
    void applySolidSelectionModes();
    void updateAISObject(std::size_t index);
    void setDraftingPreview(const std::vector<geom::Entity>& entities);
    void clearDraftingPreview() override;
    const std::vector<geom::Entity>& draftingPreview() const { return m_draftingPreview; }
    void clear2DAISVisuals();
    QPainterPath printableEntityPath(const geom::Entity& entity, const QString& planeName) const;
    int getHoveredEntity() const { return m_hoveredEntity; }
    void setHoveredEntity(int index) { m_hoveredEntity = index; }
    // The presentation and label shown for an entity, null for none.
    opencascade::handle<AIS_InteractiveObject> entityPresentation(std::size_t index) const;
    opencascade::handle<AIS_InteractiveObject> dimensionLabel(std::size_t index) const;
    const std::vector<opencascade::handle<AIS_InteractiveObject>>& previewObjects() const { return m_previewObjects; }
    // Previews of more entities than this show their plain line work as one
    // presentation.
    static constexpr std::size_t kGroupedPreviewSize = 300;
    // Refreshes that found the drawing, a selection flag or (with dimensions)
    // the view scale changed, and entity presentations built so far.
    int displayChangeCount() const { return m_displayChanges; }
    int presentationBuildCount() const { return m_presentationsBuilt; }

    // Entity list editing. addEntity lifts plane-local geometry into the
    // active plane at the drawing depth and names the plane; addModelEntity
    // keeps model coordinates and the plane name. Neither takes an undo
    // snapshot: callers push one first.
    void addEntity(geom::Entity entity);
    void addModelEntity(geom::Entity entity);
    // Appends all, then recounts and rebuilds once.
    void addModelEntities(std::vector<geom::Entity> entities);
    // The plane-local twin of addModelEntities: each entity is lifted and
    // tagged as addEntity does, then all are appended with one recount and
    // one refresh.
    void addEntities(std::vector<geom::Entity> entities);
    void removeEntity(int index);
    // Erases the entities at these indices (any order, repeats and indices
    // out of range ignored) without an undo snapshot: only their
    // presentations go, the others are renumbered. Callers push a snapshot
    // first and re-check the operations and level counts afterwards.
    void eraseEntities(std::vector<std::size_t> indices);
    // Takes one body out of the list and the view without an undo snapshot;
    // the imported compound goes with the last body. An index out of range
    // is ignored.
    void eraseSolidBody(int index);
    // The same for every body selected in the view; false when none was.
    bool eraseSelectedSolidBodies();
    std::vector<geom::Entity> getSelectedEntities() const;
    void clearSelectedEntities();
    void unselectLastEntity();
    void reverseSelectedEntities();
    void transformSelectedEntities(double dx, double dy, double dz, bool);
    void clearSelectedEntitiesTransformations();
    bool createSheetSurface();
    // Appends a body with no undo snapshot (callers push one first). A body
    // without a presentation gets a default shaded one when the view exists.
    void addSolidBody(ImportedSolidBody body);
    // Replaces the whole entity list as one undo step titled `text`; bodies,
    // stock and operations stay. One undo brings the old list back, its
    // selection flags included.
    void commitDrawingEdit(const std::vector<geom::Entity>& entities, const QString& text);
    void updateLevelCounts();
    void rebuildSolidSnapEntities();
    const std::vector<geom::Entity>& solidSnapEntities() const { return m_solidSnapEntities; }
    // Marks operations whose geometry no longer matches the drawing dirty
    // and drops results that can no longer be trusted.
    void validateCamOperationsGeometry();

    // Operations. Both go through the document, which counts them as changes
    // outside the undo history.
    void addCamOperation(std::shared_ptr<cam::Operation> operation);
    // Also how an operation edited in place is announced.
    void setCamOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations);

    // Toolpath display, rebuilt on request: per shown operation one feed
    // and (when shown) one rapid compound.
    void updateToolpathAIS();
    void setShowRapidMoves(bool show) { m_showRapidMoves = show; }
    bool showRapidMoves() const { return m_showRapidMoves; }
    const std::vector<opencascade::handle<AIS_Shape>>& toolpathPresentations() const { return m_toolpathShapes; }

    // Stock and workpiece display.
    void setStock(const cam::Stock& stock);
    void updateStockVisuals();
    // The stock solid last built for display; kept while the stock is hidden.
    const TopoDS_Shape& getBuiltStockShape() const { return m_builtStockShape; }
    opencascade::handle<AIS_Shape> stockPresentation() const { return m_aisStock; }
    cam::WorkpieceManager& getWorkpiece() { return m_document->getWorkpiece(); }
    const cam::WorkpieceManager& getWorkpiece() const { return m_document->getWorkpiece(); }
    void setWorkpiece(const cam::WorkpieceManager& workpiece);
    void setWorkpiecePartPreview(bool on, const std::vector<int>& solids);
    void updateWorkpieceVisuals();
    // The colour the workpiece colouring gives the body at this index, as
    // a check solid or not; a pick tool shows its own selection with it.
    Quantity_Color workpieceBodyColor(int index, bool asCheck) const;
    // The cutter solid, tip at the origin, axis +Z; a 1 by 10 cylinder
    // without a tool, null (and a log line) when the tool cannot be built.
    static TopoDS_Shape buildToolShape(std::shared_ptr<cam::Tool> tool);

    // Moves drawing, bodies, operations (toolpaths included, marked dirty)
    // and stock origin as one undo step; non-finite offsets change nothing.
    void translateAll(double dx, double dy, double dz);
    // Turns drawing and bodies from one named drawing plane's orientation
    // into another's, chosen in a small dialog, as one undo step.
    void translateToPlane();
    // Runs that dialog and returns its result; the default is exec(). Tests
    // install one that answers it.
    using PlaneDialogRunner = std::function<int(QDialog& dialog)>;
    static PlaneDialogRunner setPlaneDialogRunner(PlaneDialogRunner runner);
    // One side of such a move; the undo command calls it.
    void applyWholeModelState(const WholeModelState& state);

    // Project hand-over. The document does all the file work.
    void syncVisualsFromDocument();
    void clearAllVisuals();
    void clearAll();
    void clearImportedSolids();
    bool saveProject(const QString& path);
    bool loadProject(const QString& path);
    // Reads a STEP or IGES file into the drawing as one undo step; false
    // when nothing was read or added. Shows no message of its own but the
    // refusal of a model too large to display. With replaceModel
    // the file opens as a new model instead: the open model and its undo
    // history are cleared only right before the commit, so a file that
    // fails leaves them as they were.
    bool importStepOrIges(const QString& path, bool replaceModel = false);
    // True when the last import ended by the user's Cancel or by a refusal
    // already shown: the caller then adds no failure box of its own.
    bool lastImportAnswered() const { return m_lastImportAnswered; }
    // Reads a DXF drawing through its review dialog and commits it as one
    // undo step; with replaceDrawing the model is cleared only right before
    // that commit. False when cancelled or refused (the import shows its own
    // messages); the model is then unchanged.
    bool importDxf(const QString& path, bool replaceDrawing = false);
    // Runs the DXF review dialog and returns its result; the default is
    // exec(). Tests install one that fills it in and presses its buttons.
    using DxfReviewRunner = std::function<int(QDialog& dialog)>;
    static DxfReviewRunner setDxfReviewRunner(DxfReviewRunner runner);
    // The view as an image; null without a view.
    QImage captureSetupView() const;

    // Undo: canvas snapshots are commands on the document's stack, beside
    // the document's own snapshot commands.
    void pushUndoState();
    // pushUndoState, then the entities appended in model coordinates as
    // addModelEntities does; the result names the step and the entities.
    AppendedStep appendModelEntitiesAsStep(std::vector<geom::Entity> entities);
    // Takes such steps back as if they had never been made: the entities of
    // those still in effect leave the drawing (no snapshot), and the steps
    // standing at the current point of the history leave it without being
    // run, so undo, redo and the modified flag are as before them. Entities
    // no longer where a step put them stay.
    void takeBackAppended(const std::vector<AppendedStep>& steps);
    void pushCommand(QUndoCommand* command);
    bool canUndo() const;
    bool canRedo() const;
    UndoState captureUndoState() const;
    // Puts a snapshot back into the document and refreshes the display.
    void restoreUndoState(const UndoState& state);
    void restoreSolidsState(const std::vector<SolidBodyState>& states);

    // Screen-space hit tests in logical widget pixels (each is described in
    // canvas/hittesting.h); 1e9 and false without a view or projection.
    double entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const;
    bool dimensionLabelHit(const geom::Dimension& dimension, const QPoint& widgetPoint) const;
    bool dimensionDoglegHit(const geom::Dimension& dimension, const QPoint& widgetPoint) const;
    // Selects entities whose key points lie in the rectangle (logical
    // pixels, edges included) and rectangle-selects solids; true when an
    // entity was set selected.
    bool selectEntitiesInBox(int left, int top, int right, int bottom, bool clearFirst);
    void showRubberBand(int x1, int y1, int x2, int y2);
    void hideRubberBand();
    opencascade::handle<AIS_RubberBand> rubberBand() const { return m_rubberBand; }

    void setChangeLevelPrompt(ChangeLevelPrompt prompt) { m_changeLevelPrompt = std::move(prompt); }
    void changeSelectionLevel();
    void redrawRefresh();

    // Chaining arrows.
    void updateChainingArrowsList(const std::vector<ChainingArrowInfo>& arrows);
    void updateChainingArrows(bool showEndArrow, const geom::Point& startPoint, const geom::Point& startDirection,
                              const geom::Point& endPoint, const geom::Point& endDirection);
    void clearChainingArrows();
    void refreshChainingArrows();
    const std::vector<opencascade::handle<AIS_InteractiveObject>>& chainingArrowObjects() const
    {
        return m_chainingArrowObjects;
    }
    // What the last update was asked to draw.
    const std::vector<ChainingArrowInfo>& chainingArrows() const { return m_chainingArrows; }

    // The compound of the last STEP/IGES import; null once no body remains.
    const TopoDS_Shape& getNativeImportedShape() const { return m_nativeImportedShape; }
    void setNativeImportedShape(const TopoDS_Shape& shape) { m_nativeImportedShape = shape; }

    bool isPanning() const { return m_isPanning; }
    bool isRotating() const { return m_isRotating; }
    bool isPickingXYCoordinate() const { return m_pickingXYCoordinate; }
    QString zPickHoverInfo() const { return m_zPickHoverInfo; }

    // Snapping and chaining state read by the tools.
    geom::Snapper& getSnapper() { return m_snapper; }
    const geom::SnapResult& getCurrentSnap() const { return m_currentSnap; }
    QString chainingMethod() const { return m_chainingMethod; }
    bool isChainSelectionMode() const { return m_chainSelectionMode; }
    void setChainSelectionMode(bool on) { m_chainSelectionMode = on; }
    bool isChainingActive() const { return m_chainingActive; }
    void setOrderedChainIndices(const std::vector<int>& indices) { m_orderedChainIndices = indices; }
    const std::vector<int>& orderedChainIndices() const { return m_orderedChainIndices; }
    void emitSelectionChanged() { emit selectionChanged(); }

    // Style given to new dimensions; the dimension tools copy it.
    double m_dimTextHeight = 16.0;
    double m_dimArrowSize = 2.5;
    double m_dimLineThickness = 1.5;
    int m_dimDecimalPlaces = 2;

    // Simulation display: the simulated stock, cutter and finished part
    // replace the bodies and the stock solid while a simulation runs.
    bool isSimulationActive() const { return m_simulationActive; }
    opencascade::handle<cam::AIS_ZMapMesh> simulationStock() const { return m_simulationStockMesh; }
    opencascade::handle<AIS_Shape> simulationCutter() const { return m_simulationToolShape; }
    opencascade::handle<AIS_Shape> simulationFinishedPart() const { return m_simulationFinishedPart; }
    // Cutter redraws after position updates, for tests of their coalescing.
    int simulationRedrawCount() const { return m_simulationRedraws; }

    // Backplot display: the cutter the player moves and, with quick verify
    // on, the trail it has swept, drawn in chunks of consecutive moves.
    opencascade::handle<AIS_Shape> backplotCutter() const { return m_backplotToolShape; }
    const std::vector<cam::ToolpathMove>& backplotMoves() const { return m_backplotMoves; }
    const canvas::QuickVerifyTrail& quickVerifyTrail() const { return m_quickVerifyTrail; }
    // The chunk presentations shown (null entries for chunks with nothing to draw).
    const std::vector<opencascade::handle<AIS_InteractiveObject>>& quickVerifyChunks() const
    {
        return m_quickVerifyChunks;
    }
    int backplotRedrawCount() const { return m_backplotRedraws; }
    // Tests lower the trail's point cap to reach it with a small program.
    void setQuickVerifyPointCap(std::size_t cap) { m_quickVerifyPointCap = cap; }

public slots:
    void onBackplotStarted(const std::vector<std::shared_ptr<cam::Operation>>& ops);
    void onBackplotStopped();
    void onBackplotPositionChanged(int moveIndex, double fraction);
    void onQuickVerifyToggled(bool enabled);
    void generateQuickVerifyData();

    void onSimulationStarted(const std::vector<std::shared_ptr<cam::Operation>>& ops);
    void onSimulationStopped();
    void onSimulationZMapInitialized(double minX, double minY, double maxX, double maxY, int width, int height,
                                     double baseZ, double stockMaxZ);
    void onSimulationZMapUpdated(const QVector<float>& grid);
    void onSimulationContourStockUpdated(cam::ContourStockFrame frame);
    void onSimulationToolPositionUpdated(double x, double y, double z);
    void onSimulationToolChanged(std::shared_ptr<cam::Tool> tool);
    void onSimulationFinishedPartVisibilityChanged(bool visible);

public slots:
    // Frames everything shown but the axes, a few percent of the view left
    // free round it; every open of a file fits once.
    void zoomToFit();
    void undo();
    void redo();
    void startZCoordinatePicking(const QString& prompt, std::function<void(double)> onPicked,
                                 std::function<void()> onCancelled) override;
    void cancelZCoordinatePicking();
    bool isPickingZCoordinate() const { return m_pickingZCoordinate; }
    void startXYCoordinatePicking(std::function<void(geom::Point)> onPicked, std::function<void()> onCancelled);
    void cancelXYCoordinatePicking();

signals:
    void selectionChanged();
    void activeDrawingPlaneChanged(const QString& plane);
    void constructionDepthChanged(double depth);
    void undoRedoStateChanged();
    void propertiesPanelRequested(QWidget* panel);
    void mouseCoordinateChanged(double x, double y);
    void levelCountsUpdated();
    void camOperationAdded(std::shared_ptr<cam::Operation> op);
    void camOperationsLoaded(const std::vector<std::shared_ptr<cam::Operation>>& ops);
    void viewChanged();
    // A short word for the status bar: what a click did or why it did
    // nothing.
    void statusMessage(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void initOCCT();
    void createView();
    void releaseView();
    void removeAllPresentations();
    void installTool(std::unique_ptr<ToolBase> tool);
    void connectTool(ToolBase* tool);
    std::unique_ptr<ToolBase> makeTool(ToolType type);

    void syncAISEntities();
    void rememberSelectionAtToolStart();
    void presentEntity(std::size_t index, const geom::Entity& entity, double scale);
    void rebuildDimensionPresentations();
    void displayUnselectable(const opencascade::handle<AIS_InteractiveObject>& object);
    void syncDimensionTextLabel(std::size_t index, const geom::Dimension& dimension);
    void updatePreviewAIS(const std::vector<geom::Entity>& entities, const QString& plane, double depth,
                          Quantity_NameOfColor color, Aspect_TypeOfLine lineType, bool modelCoordinates = false);
    void removeEntityPresentations();
    void connectUndoStack();
    void appendEntity(geom::Entity entity, bool remember = true);
    void appendEntities(std::vector<geom::Entity> entities);
    // An entity as addEntity stores it: lifted when plane-local, on the
    // active plane and level.
    geom::Entity placedEntity(geom::Entity entity) const;
    void afterEntitiesAdded();
    // Takes the presentations and labels of these entities off the view.
    void dropPresentations(const std::vector<std::size_t>& keys);
    void afterEntitiesRemoved(const std::vector<std::size_t>& removed);
    void deleteSelection();
    void presentRestoredBody(ImportedSolidBody& body);
    // Runs a change of the body list; the operations that machined a body it
    // took lose their toolpath, which then leaves the view at once.
    void changeBodies(const std::function<void()>& change);
    void refreshAfterUndo();
    // The snapshot of pushUndoState; returns the step's serial.
    std::uint64_t pushSnapshotStep();
    void showContextMenu(const QPoint& globalPos);
    void updateSnapMarker(const geom::SnapResult& snap);
    void updateZPickReadout(const QPoint& position);
    geom::Point toolPoint(const geom::Point& model) const;
    // The plane hit, coordinate readout, detection and snap at a pointer
    // position, as every move, press and release finds them.
    void trackPointer(const QPoint& position);
    bool entityLevelVisible(const geom::Entity& entity) const;
    void rebuildChainsFromFaces();
    void removeCamPresentations();

    // Model.
    std::shared_ptr<core::CadCamDocument> m_document;
    std::vector<geom::Entity> m_draftingPreview;
    std::vector<int> m_orderedChainIndices;
    // The selection flags when the active tool started, by entity index.
    std::vector<bool> m_selectionAtToolStart;
    QString m_chainingMethod = QStringLiteral("Chain");
    bool m_chainSelectionMode = false;
    bool m_chainingActive = false;
    std::vector<geom::Entity> m_solidSnapEntities;
    std::vector<TopoDS_Shape> m_solidSnapShapes;
    std::vector<ChainingArrowInfo> m_chainingArrows;
    std::vector<opencascade::handle<AIS_InteractiveObject>> m_chainingArrowObjects;
    ChangeLevelPrompt m_changeLevelPrompt;
    TopoDS_Shape m_nativeImportedShape;
    QMetaObject::Connection m_undoIndexConnection;
    bool m_inUndoStep = false;
    // Operations the geometry check flagged while their toolpath was
    // current, by id, with a print of the operation at that moment: an undo
    // or redo that makes their chains match again makes them current again
    // when nothing else of them changed.
    struct GeometryFlag {
        std::weak_ptr<cam::Operation> operation;
        QByteArray print;
    };
    std::map<QString, GeometryFlag> m_geometryFlags;
    // After an undo or redo step; true when an operation became current.
    bool clearMatchedGeometryFlags();

    // Viewer, released in reverse order.
    opencascade::handle<Aspect_DisplayConnection> m_displayConnection;
    opencascade::handle<OpenGl_GraphicDriver> m_graphicDriver;
    opencascade::handle<V3d_Viewer> m_viewer;
    opencascade::handle<V3d_View> m_view;
    opencascade::handle<AIS_InteractiveContext> m_context;
    bool m_viewStartTried = false;
    bool m_axesVisible = true;
    std::array<opencascade::handle<AIS_Shape>, 3> m_axisShapes;
    std::array<opencascade::handle<AIS_TextLabel>, 3> m_axisLabels;
    std::unique_ptr<V3dViewProjection> m_viewProjection;
    std::unique_ptr<ViewProjection> m_testProjection;

    // Presentations of this canvas, keyed by entity index.
    std::map<std::size_t, opencascade::handle<AIS_InteractiveObject>> m_aisEntities;
    std::map<std::size_t, opencascade::handle<AIS_InteractiveObject>> m_aisTextLabels;
    std::vector<opencascade::handle<AIS_InteractiveObject>> m_previewObjects;
    opencascade::handle<AIS_Shape> m_snapMarker;
    std::vector<VisualState> m_visualStates;
    bool m_visualsDirty = true;
    // Presentations a batch add built before it tells the refresh.
    std::size_t m_pendingPresented = 0;
    std::vector<std::pair<int, bool>> m_appliedLevelVisibility;
    int m_appliedHover = -1;
    canvas::DisplayCache m_displayCache;
    bool m_displayStale = false;
    int m_displayChanges = 0;
    int m_presentationsBuilt = 0;

    // CAM display.
    std::vector<opencascade::handle<AIS_Shape>> m_toolpathShapes;
    bool m_showRapidMoves = true;
    opencascade::handle<AIS_Shape> m_aisStock;
    TopoDS_Shape m_builtStockShape;
    bool m_workpiecePartPreview = false;
    std::vector<int> m_workpiecePreviewSolids;

    // Backplot display.
    void removeBackplotObjects();
    void removeQuickVerifyChunks();
    void clearBackplotState();
    void redrawBackplot();
    void redrawQuickVerifyTrail(int moveIndex);
    opencascade::handle<AIS_Shape> makeBackplotCutter(std::size_t operation) const;
    std::vector<std::shared_ptr<cam::Operation>> m_backplotOperations;
    std::vector<cam::ToolpathMove> m_backplotMoves;
    std::vector<std::size_t> m_backplotMoveOperations;
    std::size_t m_backplotCurrentOperation = static_cast<std::size_t>(-1);
    int m_backplotMoveIndex = 1;
    double m_backplotMoveFraction = 0.0;
    opencascade::handle<AIS_Shape> m_backplotToolShape;
    bool m_backplotRedrawPending = false;
    int m_backplotRedraws = 0;
    bool m_quickVerifyEnabled = false;
    canvas::QuickVerifyTrail m_quickVerifyTrail;
    std::vector<opencascade::handle<AIS_InteractiveObject>> m_quickVerifyChunks;
    // The end point each shown chunk was built up to.
    std::vector<int> m_quickVerifyChunkEnds;
    std::size_t m_quickVerifyPointCap = canvas::kQuickVerifyPointCap;
    bool m_quickVerifyNoticeShown = false;

    // Simulation display.
    void removeSimulationObjects();
    void redrawSimulationCutter();
    bool m_simulationActive = false;
    std::vector<opencascade::handle<AIS_Shape>> m_simulationHiddenSolids;
    opencascade::handle<cam::AIS_ZMapMesh> m_simulationStockMesh;
    opencascade::handle<AIS_Shape> m_simulationToolShape;
    opencascade::handle<AIS_Shape> m_simulationFinishedPart;
    int m_zmapWidth = 0;
    int m_zmapHeight = 0;
    double m_zmapMinX = 0.0;
    double m_zmapMinY = 0.0;
    double m_zmapMaxX = 0.0;
    double m_zmapMaxY = 0.0;
    double m_zmapBaseZ = 0.0;
    double m_zmapStockMaxZ = 0.0;
    gp_Pnt m_simulationToolPosition;
    bool m_simulationRedrawPending = false;
    int m_simulationRedraws = 0;

    // Input and tools.
    std::unique_ptr<ToolBase> m_activeTool;
    ToolType m_activeToolType = Tool_Select;
    std::unique_ptr<ToolBase> m_toolAside;
    ToolType m_toolAsideType = Tool_Select;
    geom::SnapResult m_currentSnap;
    geom::Snapper m_snapper;
    int m_hoveredEntity = -1;
    QPoint m_lastMousePos;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
    // The last right press went to the tool: its release does too, and
    // opens no menu, even when the tool ended meanwhile.
    bool m_rightPressTaken = false;
    bool m_isPanning = false;
    bool m_isRotating = false;
    geom::Point m_currentWorldPoint{0.0, 0.0, 0.0};
    opencascade::handle<AIS_RubberBand> m_rubberBand;

    // Coordinate picks for dialog fields.
    bool m_pickingZCoordinate = false;
    bool m_lastImportAnswered = false;
    QString m_zPickPrompt;
    std::function<void(double)> m_zPickCallback;
    std::function<void()> m_zPickCancelCallback;
    double m_zPickHoverZ = 0.0;
    geom::Point m_zPickHoverPoint{0.0, 0.0, 0.0};
    QString m_zPickHoverInfo;
    bool m_pickingXYCoordinate = false;
    std::function<void(geom::Point)> m_xyPickCallback;
    std::function<void()> m_xyPickCancelCallback;

    // Drawing plane.
    QString m_activeDrawingPlane = QStringLiteral("Top");
    // Empty while the pointer meets the active plane.
    QString m_coordinatePlane;
    double m_constructionDepth = 0.0;
    double m_drawingDepth = 0.0;
};
