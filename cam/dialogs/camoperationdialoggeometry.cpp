// The Toolpath Type page: the operation's chains, and deleting and reversing
// them so that a failed edit leaves the operation as it was.

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include <algorithm>
#include <stdexcept>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialoghelpers.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"
#include "ui/prompter.h"

namespace cam {

using namespace dialoghelpers;
using namespace dialogwidgets;

// Builds the table and its buttons. Delete and Reverse change the operation here through
// runChainEdit, while Add, Re-select and Manage Holes hide the dialog and emit a request, leaving
// the work to the receiver of the signal.
void CamOperationDialog::setupGeometryPage()
{
    geometryPage = new QWidget(this);
    auto* layout = new QVBoxLayout(geometryPage);
    layout->addWidget(titleLabel(QStringLiteral("Geometry & Chain Management"), geometryPage));

    chainsTable = new QTableWidget(0, 4, geometryPage);
    chainsTable->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Role / Type"),
                                            QStringLiteral("Entities"), QStringLiteral("Direction")});
    chainsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    chainsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    chainsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(chainsTable);
    // Filled before itemSelectionChanged is connected at the end of this method, so selecting the
    // first row during setup does not emit chainModified.
    refreshChainsTable();

    auto* row = new QHBoxLayout();
    // Without an operation the type falls back to Transform, which matches none of the special
    // cases below and gives the plain button row.
    const OperationType type = operation ? operation->type : OperationType::Transform;
    if (type == OperationType::Drill || type == OperationType::Thread) {
        manageHolesButton = styledButton(QString::fromUcs4(U"\U0001F3AF") +
                                             QStringLiteral(" Mask on Arc / Manage Holes..."),
                                         QStringLiteral("#0284c7"), "6px 14px", geometryPage);
        row->addWidget(manageHolesButton);
        connect(manageHolesButton, &QPushButton::clicked, this, [this] {
            hide();
            emit manageHolesRequested();
        });
    }
    addChainButton = styledButton(QStringLiteral("Add Chain..."), QStringLiteral("#0d9488"), "6px 12px", geometryPage);
    deleteChainButton =
        styledButton(QStringLiteral("Delete Chain"), QStringLiteral("#dc2626"), "6px 12px", geometryPage);
    reverseChainButton =
        styledButton(QStringLiteral("Reverse Direction"), QStringLiteral("#d97706"), "6px 12px", geometryPage);
    reselectButton = styledButton(QStringLiteral("Re-select All"), QStringLiteral("#475569"), "6px 12px", geometryPage);
    row->addWidget(addChainButton);
    row->addWidget(deleteChainButton);
    row->addWidget(reverseChainButton);
    row->addWidget(reselectButton);
    // For Contour Area the button row is handed to addContourAreaGeometryRows together with the
    // layout, so it must not be added to the layout here as well.
    if (type == OperationType::ContourArea)
        addContourAreaGeometryRows(layout, row);
    else
        layout->addLayout(row);

    connect(addChainButton, &QPushButton::clicked, this, [this] {
        hide();
        emit addChainRequested();
    });
    connect(deleteChainButton, &QPushButton::clicked, this, &CamOperationDialog::onDeleteSelectedChain);
    connect(reverseChainButton, &QPushButton::clicked, this, &CamOperationDialog::onReverseSelectedChain);
    connect(reselectButton, &QPushButton::clicked, this, [this] {
        hide();
        emit reselectGeometryRequested();
    });
    // A mere change of selection also emits chainModified, so receivers must not take the signal
    // as proof that the geometry changed.
    connect(chainsTable, &QTableWidget::itemSelectionChanged, this, &CamOperationDialog::chainModified);
}

// Rebuilds the rows from the operation, but may also write to it: loose geometry is wrapped in a
// chain first. It runs at setup, after a chain edit, and again when runChainEdit has put back the
// old state.
void CamOperationDialog::refreshChainsTable()
{
    if (!chainsTable || !operation)
        return;
    // Read before the rows are cleared, since clearing them loses the current row.
    const int remembered = chainsTable->currentRow();
    if (operation->type == OperationType::ContourArea) {
        // Contour Area lists machining surfaces, not chains.
        refreshContourAreaSurfaces();
        return;
    }
    chainsTable->setRowCount(0);

    // An operation with geometry but no chains gets one chain holding the lot, marked closed and
    // unreversed. Three loose lines thus show as one row, "Chain 1", with 3 entities, Forward. The
    // closed mark matters later, when reverseSelectedChain decides which element stays first.
    if (operation->chains.empty() && !operation->geometry.empty()) {
        geom::GeometryChain chain;
        for (const geom::Entity& entity : operation->geometry)
            chain.elements.push_back(geom::ChainElement{entity, false});
        chain.isClosed = true;
        operation->chains.push_back(std::move(chain));
    }
    // Comes before the count is taken, so that a change it makes to the chains is reflected in the
    // rows.
    chainSelectedFaces();

    const int count = static_cast<int>(operation->chains.size());
    for (int i = 0; i < count; ++i) {
        const geom::GeometryChain& chain = operation->chains[static_cast<std::size_t>(i)];
        chainsTable->insertRow(i);
        chainsTable->setItem(i, 0, new QTableWidgetItem(QStringLiteral("Chain %1").arg(i + 1)));
        // roleText takes the zero-based index while the first column counts from one, so the
        // second row of a pocket reads "Chain 2" and "Island 1".
        chainsTable->setItem(i, 1, new QTableWidgetItem(roleText(operation->type, i)));
        // This count is the number of entities and hides the outer row count within the loop body.
        // The loop condition and the selection code after the loop use the outer one.
        const std::size_t count = chain.elements.size();
        chainsTable->setItem(
            i, 2, new QTableWidgetItem((count == 1 ? QStringLiteral("%1 entity") : QStringLiteral("%1 entities")).arg(count)));
        // The first element stands for the whole chain, which works because reverseSelectedChain
        // flips every element together. An empty chain shows as Forward.
        const bool reversed = !chain.elements.empty() && chain.elements.front().reversed;
        chainsTable->setItem(i, 3, new QTableWidgetItem(reversed ? QStringLiteral("Reversed")
                                                                 : QStringLiteral("Forward")));
    }
    // The row number is restored, not the chain. After deleting row 1 of three, row 1 is selected
    // again and now holds the former third chain; after deleting row 2, that number is out of
    // range and row 0 is taken.
    if (remembered >= 0 && remembered < count)
        chainsTable->selectRow(remembered);
    else if (count > 0)
        chainsTable->selectRow(0);
    refreshStoredValueFields();
}

// Compares the operation with the value last loaded, not with the field. With 10 loaded and 12
// typed, the 12 stays while the operation still holds 10; once the operation changes to 8, the
// field shows 8. The operation must not be null here, which refreshChainsTable checks before
// calling.
void CamOperationDialog::refreshStoredValueFields()
{
    // Only values the operation changed since the fields took them (a canvas
    // tool storing picked holes) arrive; what the user typed but has not yet
    // generated stays.
    if (auto* thread = dynamic_cast<const ThreadOperation*>(operation.get());
        thread && threadDiameterSpin && thread->threadDiameter > 0.01 &&
        thread->threadDiameter != loadedThreadDiameter) {
        threadDiameterSpin->setValue(thread->threadDiameter);
        loadedThreadDiameter = thread->threadDiameter;
    }
    // The follow rule stays active: a stock-relative height keeps its shown
    // offset, as when the user types a new top.
    if (topOfStockSpin && operation->topOfStock != loadedTopOfStock) {
        topOfStockSpin->setValue(operation->topOfStock);
        loadedTopOfStock = operation->topOfStock;
    }
    // Cavity Mill stores its depth relative to the top, while the field shows the sum: top 5 and
    // depth -20 show as -15. A changed top therefore changes this value even when the stored depth
    // is the same.
    const double depth = operation->type == OperationType::CavityMill ? operation->topOfStock + operation->depth
                                                                      : operation->depth;
    if (depthSpin && depth != loadedDepth) {
        depthSpin->setValue(depth);
        loadedDepth = depth;
    }
}

// Falls back to chain 0 when no valid row is current, and gives -1 when there are no chains.
// Contour Area rows are surfaces, so their row is returned without comparing it with the chains
// and may be -1. Deleting and reversing read the current row themselves, so this fallback cannot
// make them act on an unselected chain.
int CamOperationDialog::getSelectedChainIndex() const
{
    if (!chainsTable || !operation)
        return -1;
    const int row = chainsTable->currentRow();
    if (operation->type == OperationType::ContourArea)
        return row;
    if (row >= 0 && row < static_cast<int>(operation->chains.size()))
        return row;
    return operation->chains.empty() ? -1 : 0;
}

void CamOperationDialog::setSelectedChainIndex(int index)
{
    if (chainsTable && index >= 0 && index < chainsTable->rowCount())
        chainsTable->selectRow(index);
}

// Flattens the chains in order, so [a, b] and [c] give a, b, c. The reversed flags stay behind in
// the chain elements. The list is built aside and moved in last, so a failure while copying leaves
// the old geometry in place.
void CamOperationDialog::rebuildGeometryFromChains()
{
    std::vector<geom::Entity> geometry;
    for (const geom::GeometryChain& chain : operation->chains) {
        for (const geom::ChainElement& element : chain.elements)
            geometry.push_back(element.entity);
    }
    operation->geometry = std::move(geometry);
}

namespace {

// What a chain edit may change, to put back when the edit fails half-way.
struct ChainState {
    // Copies by value, so later changes to the operation do not reach the saved state. The full
    // clone is made for Contour Area alone, and the face fields are filled for Flowline alone.
    explicit ChainState(const Operation& op) : chains(op.chains), geometry(op.geometry), dirty(op.isDirty)
    {
        // A surface edit also changes references, direction and the result.
        if (dynamic_cast<const ContourAreaOperation*>(&op))
            whole = op.clone();
        if (const auto* flowline = dynamic_cast<const FlowlineOperation*>(&op)) {
            faces = flowline->selectedFaces;
            face = flowline->selectedFace;
            hasFace = flowline->hasSelectedFace;
        }
    }

    void restore(Operation& op) const
    {
        // The full copy is tried first. If there is none, or assignOperation reports false, the
        // saved parts are put back one by one.
        if (whole && assignOperation(op, *whole))
            return;
        op.chains = chains;
        op.geometry = geometry;
        op.isDirty = dirty;
        if (auto* flowline = dynamic_cast<FlowlineOperation*>(&op)) {
            flowline->selectedFaces = faces;
            flowline->selectedFace = face;
            flowline->hasSelectedFace = hasFace;
        }
    }

    std::vector<geom::GeometryChain> chains;
    std::vector<geom::Entity> geometry;
    bool dirty;
    std::vector<TopoDS_Face> faces;
    TopoDS_Face face;
    bool hasFace = false;
    std::shared_ptr<Operation> whole;
};

} // namespace

// Runs an edit method with a snapshot taken beforehand. On failure the operation is restored, the
// table is redrawn from it, and the message is shown, in that order, so that the table already
// matches the data when the warning appears.
void CamOperationDialog::runChainEdit(const QString& title, void (CamOperationDialog::*edit)())
{
    if (!operation)
        return;
    const ChainState before(*operation);
    auto fail = [&](const QString& message) {
        before.restore(*operation);
        // Redrawing selects a row, which would emit chainModified for an edit that was undone. The
        // earlier blocking state is put back afterwards.
        const bool blocked = chainsTable ? chainsTable->blockSignals(true) : false;
        // A second failure while redrawing is dropped so that the user still sees the message of
        // the first one.
        try {
            refreshChainsTable();
        } catch (...) {
        }
        if (chainsTable)
            chainsTable->blockSignals(blocked);
        ui::Prompter::warning(this, title, message);
    };
    try {
        (this->*edit)();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        fail(QString::fromUtf8(e.GetMessageString()));
    }
}

void CamOperationDialog::onDeleteSelectedChain()
{
    runChainEdit(QStringLiteral("Delete Chain"), &CamOperationDialog::deleteSelectedChain);
}

void CamOperationDialog::onReverseSelectedChain()
{
    runChainEdit(QStringLiteral("Reverse Direction"), &CamOperationDialog::reverseSelectedChain);
}

// Builds the shortened lists aside and then moves them into the operation. With no valid current
// row nothing is deleted. The table is refreshed before chainModified goes out, so a receiver
// asking for the selected index gets one that fits the new list.
void CamOperationDialog::deleteSelectedChain()
{
    if (operation && operation->type == OperationType::ContourArea) {
        deleteContourAreaSurface();
        return;
    }
    if (!operation || !chainsTable)
        return;
    const int row = chainsTable->currentRow();
    if (row < 0 || row >= static_cast<int>(operation->chains.size()))
        return;
    // Work on copies so that a failure leaves the operation as it was.
    std::vector<geom::GeometryChain> chains = operation->chains;
    chains.erase(chains.begin() + row);
    std::vector<geom::Entity> geometry;
    // Flattened from the local copy, because rebuildGeometryFromChains reads the operation's own
    // chains, which still include the deleted one at this point.
    for (const geom::GeometryChain& chain : chains) {
        for (const geom::ChainElement& element : chain.elements)
            geometry.push_back(element.entity);
    }
    if (auto* flowline = dynamic_cast<FlowlineOperation*>(operation.get())) {
        std::vector<TopoDS_Face> faces = flowline->selectedFaces;
        // Faces pair with chains by position. With three chains and two faces, deleting row 2
        // removes a chain but no face.
        if (row < static_cast<int>(faces.size()))
            faces.erase(faces.begin() + row);
        flowline->selectedFaces = std::move(faces);
        // Keeps the single face equal to the first of the list, and clears it together with its
        // flag when the list runs empty, so a deleted face does not linger there.
        if (!flowline->selectedFaces.empty()) {
            flowline->selectedFace = flowline->selectedFaces.front();
            flowline->hasSelectedFace = true;
        } else {
            flowline->selectedFace = TopoDS_Face();
            flowline->hasSelectedFace = false;
        }
    }
    operation->chains = std::move(chains);
    // The geometry has to shrink along with the chains: if the last chain went but its entities
    // stayed, refreshChainsTable would wrap them in a new chain.
    operation->geometry = std::move(geometry);
    // The toolpath no longer matches the geometry.
    operation->isDirty = true;
    refreshChainsTable();
    emit chainModified();
}

void CamOperationDialog::reverseSelectedChain()
{
    if (operation && operation->type == OperationType::ContourArea) {
        reverseContourAreaSurfaces();
        return;
    }
    if (!operation || !chainsTable)
        return;
    const int row = chainsTable->currentRow();
    if (row < 0 || row >= static_cast<int>(operation->chains.size()))
        return;
    std::vector<geom::GeometryChain> chains = operation->chains;
    geom::GeometryChain& chain = chains[static_cast<std::size_t>(row)];
    // Reversing takes both steps, flipping the flags and turning the order round. An open chain A,
    // B, C becomes C, B, A and a closed one becomes A, C, B, with the three flags flipped in
    // either case.
    for (geom::ChainElement& element : chain.elements)
        element.reversed = !element.reversed;
    // A closed chain keeps its first element, so its start point stays.
    if (chain.isClosed && chain.elements.size() >= 2)
        std::reverse(chain.elements.begin() + 1, chain.elements.end());
    else
        std::reverse(chain.elements.begin(), chain.elements.end());
    operation->chains = std::move(chains);
    // Must follow the assignment above, since it reads the operation's chains. The entities then
    // stand in the new cutting order.
    rebuildGeometryFromChains();
    operation->isDirty = true;
    refreshChainsTable();
    emit chainModified();
}

} // namespace cam
