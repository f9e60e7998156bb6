#pragma once

#include <memory>
#include <vector>

#include <QPointer>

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
} // namespace cam

// Creates or edits a 3D surface flowline operation (value 49). Clicks toggle
// faces of the imported solids; Shift (or "Tangent Faces") adds the faces
// that continue them smoothly. Every change re-derives the surface
// description of the first face, the heights, the face references and the
// boundary chains. Generation runs on a worker behind a progress dialog.
class FlowlineTool : public ToolBase {
    Q_OBJECT
public:
    explicit FlowlineTool(CanvasWidget* canvas);
    // Restores the faces from the operation, or from its references.
    FlowlineTool(CanvasWidget* canvas, std::shared_ptr<cam::FlowlineOperation> operation);
    ~FlowlineTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<int> solidSelectionModes() const override;
    void onActivate() override;
    void onDeactivate() override;

    std::shared_ptr<cam::FlowlineOperation> operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }
    const std::vector<TopoDS_Face>& selectedFaces() const { return m_selectedFaces; }
    // Null until the first activation.
    QDialog* guidanceDialog() const;
    QLabel* guidanceLabel() const { return m_guidanceLabel; }
    QPushButton* tangentFacesButton() const { return m_tangentFacesButton; }
    QPushButton* parametersButton() const { return m_parametersButton; }
    cam::CamOperationDialog* operationDialog() const;

    // Picks the face, or drops it when picked; false for a null face.
    bool addOrToggleFace(const TopoDS_Face& face);

public slots:
    void onReselectGeometry();
    void onAddChain();
    void onGenerateToolpath();
    void onSelectTangentFaces();
    void onClearSelection();
    void onOpenParameters();

private:
    void createGuidanceDialog();
    void positionGuidanceDialog();
    void updateGuidanceDialogText();
    void syncOperationChains();
    void highlightSelectedFaces();
    void clearFaceHighlights();
    void showGuidanceDialog();
    // The surface description of the first face and the heights of all.
    void describeSurface();
    void takeHeights();
    // The worker run behind the progress dialog; every result but a
    // cancelled one is committed into the operation.
    cam::BackgroundGenerationResult runGeneration(const std::shared_ptr<cam::Tool>& cutter);

    std::shared_ptr<cam::FlowlineOperation> m_operation;
    bool m_editing = false;
    bool m_generating = false;
    // An edited operation as it was: ending without a result puts it back.
    cam::EditSnapshot m_edit;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    QPointer<QDialog> m_guidanceDialog;
    QLabel* m_guidanceLabel = nullptr;
    QPushButton* m_tangentFacesButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_parametersButton = nullptr;
    std::vector<TopoDS_Face> m_selectedFaces;
    opencascade::handle<AIS_Shape> m_faceHighlight;
};
