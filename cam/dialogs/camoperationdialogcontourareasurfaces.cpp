// The Contour Area form of the Toolpath Type page: machining surfaces instead
// of chains, the selection summary and the machining-boundary row; deleting
// a surface and reversing the direction of all surfaces.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/generation3d/contourareabinding.h"
#include "cam/model/operations.h"

namespace cam {

namespace {

// Edges of the shape as the exploration meets them (an edge shared by two
// faces of a solid counts twice), without degenerated edges and, for a face,
// without its seams.
int boundaryEdgeCount(const TopoDS_Shape& shape)
{
    // The shape must not be null, because asking a null shape for its type throws. Only a face may
    // be cast to a face; for other shapes the variable stays null and the isFace test below keeps
    // it from being used.
    const bool isFace = shape.ShapeType() == TopAbs_FACE;
    const TopoDS_Face face = isFace ? TopoDS::Face(shape) : TopoDS_Face();
    int count = 0;
    for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        // Degenerated edges have no length in space, such as the poles of a sphere.
        if (BRep_Tool::Degenerated(edge))
            continue;
        // A seam lies twice on its face. The side of a cylinder is visited as two circles plus the
        // seam in both directions, and counts 2. For a solid this test is skipped, so a box counts
        // 24: twelve edges, each met from two faces.
        if (isFace && BRep_Tool::IsClosed(edge, face))
            continue;
        ++count;
    }
    return count;
}

} // namespace

// Completes the geometry page for surface selection. The table and the reverse button must already
// exist, as they are only renamed and relabelled here, while the boundary controls are created
// here. Other methods test boundaryCheck for null before using it.
void CamOperationDialog::addContourAreaGeometryRows(QVBoxLayout* layout, QHBoxLayout* buttons)
{
    QWidget* page = geometryPage;
    chainsTable->setObjectName(QStringLiteral("areaGeometryTable"));
    reverseChainButton->setToolTip(tr("Reverse contour direction and parallel cutting angle for all selected "
                                      "surfaces."));
    auto* display = new QPushButton(tr("Display"), page);
    buttons->addWidget(display);
    connect(display, &QPushButton::clicked, this, [this] { emit displayGeometryRequested(); });
    layout->addLayout(buttons);

    auto* summary = new QLabel(page);
    // refreshContourAreaSurfaces finds the label by this name to write the selection count.
    summary->setObjectName(QStringLiteral("areaGeometrySummary"));
    layout->addWidget(summary);
    boundaryCheck = new QCheckBox(tr("Use selected closed XY boundary (tool centres)"), page);
    layout->addWidget(boundaryCheck);
    selectBoundaryButton = new QPushButton(tr("Select boundary chain..."), page);
    layout->addWidget(selectBoundaryButton);
    boundaryStatusLabel = new QLabel(page);
    layout->addWidget(boundaryStatusLabel);
    clearBoundaryButton = new QPushButton(tr("Clear boundary"), page);
    layout->addWidget(clearBoundaryButton);
    connect(selectBoundaryButton, &QPushButton::clicked, this, [this] {
        // The dialog is hidden, not closed, before the request goes out, so its controls and
        // unsaved entries survive the picking.
        hide();
        emit pickMachiningBoundaryRequested();
    });
    // Not a slot: the clear is connected by member pointer.
    connect(clearBoundaryButton, &QPushButton::clicked, this, &CamOperationDialog::clearMachiningBoundarySelection);

    // The refresh comes before the stored flag is set, in the same order as in
    // loadContourAreaFields, so the stored flag has the last word.
    refreshMachiningBoundarySelection();
    if (const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get()))
        boundaryCheck->setChecked(area->useMachiningBoundary);
    refreshChainsTable();
}

// Rebuilds the table and the summary from the operation, so callers change the model first and
// then refresh.
void CamOperationDialog::refreshContourAreaSurfaces()
{
    const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get());
    if (!area || !chainsTable)
        return;
    // Keeps listeners from reacting to a half-built table. The earlier blocking state is saved and
    // put back at the end, so a caller that had already blocked signals stays blocked.
    const bool blocked = chainsTable->blockSignals(true);
    // Must be read before the rows are removed, which resets the current row to -1.
    const int remembered = chainsTable->currentRow();
    chainsTable->setRowCount(0);
    // An empty face list has two meanings. It stands for the full solid as long as the selection
    // was not cleared and a target shape exists; otherwise nothing is listed and the summary shows
    // 0.
    const bool fullSolid = area->selectedFaces.empty() && !area->areaSelectionCleared && !area->targetShape.IsNull();
    const int rows = fullSolid ? 1 : static_cast<int>(area->selectedFaces.size());
    chainsTable->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Role / Type"),
                                            QStringLiteral("Entities"), QStringLiteral("Direction")});
    // Built once, because direction and angle belong to the operation and not to a surface; for
    // example "Climb / Parallel 45.00 deg".
    const QString direction = (area->climbMilling ? QStringLiteral("Climb") : QStringLiteral("Conventional")) +
                              QStringLiteral(" / Parallel %1 deg").arg(area->cuttingAngle, 0, 'f', 2);
    chainsTable->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const TopoDS_Shape& shape = fullSolid ? area->targetShape : area->selectedFaces[static_cast<std::size_t>(r)];
        chainsTable->setItem(r, 0, new QTableWidgetItem(fullSolid ? QStringLiteral("Full Solid")
                                                                  : QStringLiteral("Chain %1").arg(r + 1)));
        chainsTable->setItem(r, 1, new QTableWidgetItem(QStringLiteral("Machining surface")));
        chainsTable->setItem(r, 2, new QTableWidgetItem(QStringLiteral("%1 boundary edges")
                                                            .arg(shape.IsNull() ? 0 : boundaryEdgeCount(shape))));
        chainsTable->setItem(r, 3, new QTableWidgetItem(direction));
    }
    // After the last of three rows is deleted, the remembered row 2 is clamped to 1; a remembered
    // -1 becomes 0. With no rows the upper bound would be -1, below the lower one, which clamp
    // does not allow.
    if (rows > 0)
        chainsTable->selectRow(std::clamp(remembered, 0, rows - 1));
    if (auto* summary = findChild<QLabel*>(QStringLiteral("areaGeometrySummary"))) {
        summary->setText(fullSolid ? QStringLiteral("Selection: Full Solid")
                                   : QStringLiteral("Selected machining surfaces: %1").arg(rows));
    }
    chainsTable->blockSignals(blocked);
}

void CamOperationDialog::deleteContourAreaSurface()
{
    auto* area = dynamic_cast<ContourAreaOperation*>(operation.get());
    if (!area || !chainsTable)
        return;
    const int row = chainsTable->currentRow();
    if (area->selectedFaces.empty()) {
        // The full solid (or nothing) was listed: machine no surface.
        area->areaSelectionCleared = true;
        // The flag set above is what keeps the next refresh from listing the full solid again.
        // This branch ignores the current row, as there is no face to choose.
        area->selectedFaceIndices.clear();
        invalidateContourArea(*area);
    } else if (row >= 0 && row < static_cast<int>(area->selectedFaces.size())) {
        // Table rows are filled in list order, so the row number is also the index of the face.
        removeContourAreaSurface(*area, row);
    } else {
        // No valid row: nothing changed, so neither a refresh nor a signal follows.
        return;
    }
    refreshChainsTable();
    emit chainModified();
}

// Reverses the whole operation, not just the current surface, although a current row is required.
void CamOperationDialog::reverseContourAreaSurfaces()
{
    auto* area = dynamic_cast<ContourAreaOperation*>(operation.get());
    if (!area || !chainsTable || chainsTable->currentRow() < 0)
        return;
    // Reverse what the user sees, including values not yet generated.
    auto* angle = findChild<QDoubleSpinBox*>(QStringLiteral("areaAngle"));
    auto* climb = findChild<QComboBox*>(QStringLiteral("areaClimb"));
    // Displayed values go into the operation first; otherwise the reversal would start from stale
    // numbers and the write-back below would discard the user's edits. If a control is absent, the
    // stored value is reversed instead.
    if (angle)
        area->cuttingAngle = angle->value();
    if (climb)
        area->climbMilling = climb->currentIndex() == 0;
    reverseContourAreaDirection(*area);
    if (climb)
        climb->setCurrentIndex(area->climbMilling ? 0 : 1);
    if (angle)
        angle->setValue(area->cuttingAngle);
    refreshChainsTable();
    emit chainModified();
}

} // namespace cam
