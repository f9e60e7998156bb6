#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <AIS_Shape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/operation.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/editsnapshot.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"
#include "tools/toolbase.h"

namespace cam {
class GuidancePosition;
} // namespace cam

// Base of the face-picking machining tools (rest mill, Z-level, contour
// area, flowcut): faces of the imported bodies are picked in the 3D view and
// highlighted, a floating guidance dialog offers Full Solid, Clear,
// Parameters and Generate, and the picked faces give the operation its
// heights and boundary chains. The subclass owns the operation and its
// parameters dialog; the base only hides, shows and finally deletes that
// dialog.
class CAM3DToolBase : public ToolBase {
    Q_OBJECT
public:
    CAM3DToolBase(CanvasWidget* canvas, const QString& displayName);
    ~CAM3DToolBase() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Faces while active, so a rebuilt presentation keeps them pickable.
    std::vector<int> solidSelectionModes() const override;
    void onActivate() override;
    void onDeactivate() override;

    // A null face changes nothing and gives false; a picked face is dropped,
    // another one appended.
    virtual bool addOrToggleFace(const TopoDS_Face& face);
    virtual void clearFaceSelection();
    virtual void selectFullSolid();
    virtual void highlightSelectedFaces();
    virtual void clearFaceHighlights();
    virtual void createGuidanceDialog();
    virtual void positionGuidanceDialog();
    virtual void updateGuidanceDialogText();
    virtual void onFaceSelectionChanged();
    virtual void onGenerateToolpath() = 0;
    virtual void onOpenParameters() = 0;

    // Chooses the target once: the workpiece part, else the body at
    // targetSolidIndex (body 0 when out of range), without an index every
    // solid body (cam::modelPartSolids), else the imported shape. A target of
    // several bodies keeps index -1.
    void autoDetectSolidAndBounds();
    // depth: lowest Z of the picked faces; stockTop: highest Z of the
    // target; each from exact bounds and only when its source exists.
    void calculateDepthAndStockTop(double& depth, double& stockTop) const;
    // The picked faces' boundaries as closed chains of lines, largest area
    // first, and the flat list of those lines.
    void extractChainsFromSelectedFaces(std::vector<geom::GeometryChain>& chains,
                                        std::vector<geom::Entity>& entities) const;

    const QString& displayName() const { return m_displayName; }
    const std::vector<TopoDS_Face>& selectedFaces() const { return m_selectedFaces; }
    const TopoDS_Shape& targetSolid() const { return m_targetSolid; }
    int targetSolidIndex() const { return m_targetSolidIndex; }
    const opencascade::handle<AIS_Shape>& faceHighlight() const { return m_faceHighlight; }
    QDialog* guidanceDialog() const { return m_guidanceDialog.data(); }
    QLabel* guidanceLabel() const { return m_guidanceLabel.data(); }
    QPushButton* fullSolidButton() const { return m_fullSolidButton.data(); }
    QPushButton* clearButton() const { return m_clearButton.data(); }
    QPushButton* parametersButton() const { return m_parametersButton.data(); }
    QPushButton* generateButton() const { return m_generateButton.data(); }
    cam::CamOperationDialog* operationDialog() const { return m_operationDialog.data(); }

    // Where the guidance dialog of every tool of this family was left.
    static cam::GuidancePosition& guidancePosition();

public slots:
    void onReselectGeometry();

protected:
    void setTargetSolid(const TopoDS_Shape& shape, int index);
    void setSelectedFaces(std::vector<TopoDS_Face> faces) { m_selectedFaces = std::move(faces); }
    void setGuidanceText(const QString& text);
    void showGuidanceDialog();
    void hideGuidanceDialog();
    void showOperationDialog();
    void focusCanvas(Qt::CursorShape cursor);

    // Depth and top of stock from the picked faces and the target, then the
    // safe heights raised above the top.
    void applyFaceHeights(cam::Operation& operation) const;
    // The references of the picked faces in the canvas's bodies. targetIndex
    // becomes the body of the last match; with skipSheets a sheet body never
    // becomes the target.
    std::vector<cam::FaceReference> selectedFaceReferences(int& targetIndex, bool skipSheets) const;
    std::vector<TopoDS_Face> facesOf(const std::vector<cam::FaceReference>& references) const;
    // The parameters dialog on the operation, made and connected once: re-pick,
    // generate, and its Cancel ending the tool.
    cam::CamOperationDialog* ensureOperationDialog(const std::shared_ptr<cam::Operation>& operation);
    // The guidance bar's word for the operation's cutter: the library tool's
    // name, `none` without an id, the id of a tool not in the library.
    static QString cutterText(const QString& toolId, const QString& none);
    // Hides the guidance dialog and shows the parameters reloaded.
    void openOperationDialog();
    // The canvas's toolpath and drawing display after a result.
    void refreshDisplays();
    // A background generation of the operation over the canvas's stock and
    // the workpiece's check shapes, its dialog on the canvas.
    cam::BackgroundGeneration backgroundGeneration(const std::shared_ptr<cam::Operation>& operation,
                                                   const QString& title, const QString& label) const;
    // A generated operation to the canvas: added when new, announced as
    // changed when edited; then the displays refreshed.
    void handOver(const std::shared_ptr<cam::Operation>& operation, bool editing);
    // An edited operation's faces as the tool's picks: its faces, or when it
    // holds only references, the faces they name (written back).
    void restoreSelectedFaces(std::vector<TopoDS_Face>& operationFaces,
                              const std::vector<cam::FaceReference>& references);
    // The closed drawing chain under the mouse for a machining boundary;
    // without one, the picker's reason in an information box under
    // missTitle.
    bool pickBoundaryChain(const QMouseEvent* event, const QString& missTitle, geom::GeometryChain& chain) const;
    // Leaves a boundary pick: preview cleared, guidance hidden, the
    // parameters shown again.
    void returnToOperationDialog();
    // An existing operation taken for editing: ending the tool without a
    // result (Cancel, Escape, another tool) puts it back as it is now.
    void holdEdit(const std::shared_ptr<cam::Operation>& operation);

private:
    QString m_displayName;
    std::vector<TopoDS_Face> m_selectedFaces;
    TopoDS_Shape m_targetSolid;
    int m_targetSolidIndex = -1;
    opencascade::handle<AIS_Shape> m_faceHighlight;
    QPointer<QDialog> m_guidanceDialog;
    QPointer<QLabel> m_guidanceLabel;
    QPointer<QPushButton> m_fullSolidButton;
    QPointer<QPushButton> m_clearButton;
    QPointer<QPushButton> m_parametersButton;
    QPointer<QPushButton> m_generateButton;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    bool m_active = false;
    bool m_parametersShown = false; // when last deactivated
    cam::EditSnapshot m_edit;
};
