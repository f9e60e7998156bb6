#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QString>

#include <AIS_Shape.hxx>
#include <TopoDS_Face.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/editsnapshot.h"
#include "tools/toolbase.h"

class QDialog;
class QLabel;
class QPushButton;

namespace cam {
class CamOperationDialog;
class Tool;
} // namespace cam

// Creates or edits a 3D cavity roughing operation (value 50). Floor and
// cavity faces of the imported solids are toggled by clicks (sheet bodies
// become protected caps), or the whole solid is roughed; the operation
// dialog sets the cutter and may ask for an entry point or a machining
// boundary. Generation runs on a worker behind a cancellable progress
// dialog. The operation is edited in place.
class CavityMillTool : public ToolBase {
    Q_OBJECT
public:
    explicit CavityMillTool(CanvasWidget* canvas);
    CavityMillTool(CanvasWidget* canvas, std::shared_ptr<cam::CavityMillOperation> operation);
    ~CavityMillTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    Quantity_NameOfColor getPreviewColor() const override;
    std::vector<int> solidSelectionModes() const override;
    bool handlesEscape() const override;
    void onActivate() override;
    void onDeactivate() override;

    std::shared_ptr<cam::CavityMillOperation> operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }
    bool isPickingEntryPoint() const { return m_pickingEntryPoint; }
    bool isPickingBoundary() const { return m_pickingBoundary; }
    const std::vector<TopoDS_Face>& selectedFaces() const { return m_selectedFaces; }
    // Null until first shown.
    QDialog* guidanceDialog() const;
    QLabel* guidanceLabel() const { return m_guidanceLabel; }
    cam::CamOperationDialog* operationDialog() const;
    const opencascade::handle<AIS_Shape>& faceHighlight() const { return m_faceHighlight; }

    // Finds the solid to rough and takes the heights from it.
    void autoDetectSolidAndBounds();
    // Picks the face, or drops it when picked; false for a null face.
    bool addOrToggleFace(const TopoDS_Face& face);

public slots:
    void onReselectGeometry();
    void onPickEntryPointRequested();
    void onPickMachiningBoundaryRequested();
    void onGenerateToolpath();
    void onRoughFullSolid();
    void onClearSelection();
    void onOpenParameters();

private:
    void createGuidanceDialog();
    void positionGuidanceDialog();
    void updateGuidanceDialogText();
    void highlightSelectedFaces();
    void clearFaceHighlights();
    void setGuidanceText(const QString& text, const QString& style);
    // The Full Solid text, Clear off and Parameters on.
    void showFullSolidMode();
    void showGuidanceDialog();
    void showOperationDialog(bool activate = true);
    void endBoundaryPick();
    void endEntryPick();
    // Warns under the generation title, marks the operation dirty and
    // brings the parameters back.
    void generationStopped(const QString& text);
    // The worker run behind the progress dialog; the result is committed
    // into the operation only when it succeeded.
    cam::BackgroundGenerationResult runGeneration();

    std::shared_ptr<cam::CavityMillOperation> m_operation;
    bool m_editing = false;
    bool m_pickingEntryPoint = false;
    bool m_pickingBoundary = false;
    bool m_generating = false;
    bool m_parametersShown = false; // when last deactivated
    // An edited operation as it was: ending without a result puts it back.
    cam::EditSnapshot m_edit;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    QPointer<QDialog> m_guidanceDialog;
    QLabel* m_guidanceLabel = nullptr;
    QPushButton* m_fullSolidButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_parametersButton = nullptr;
    std::vector<TopoDS_Face> m_selectedFaces;
    opencascade::handle<AIS_Shape> m_faceHighlight;
};
