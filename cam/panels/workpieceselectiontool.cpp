/*
 * Turns clicks on imported solids into a part, check or blank selection, by the target given at
 * construction. onActivate shows a guidance panel over the canvas, mouse moves drive the viewer's
 * hover highlight, and a left click looks up the body under the pointer, recolours it and emits
 * the result at once; part and check picks are also kept in lists. Bodies are known by their
 * position in the canvas's list of imported solids. Part and check picking run until Done, Enter,
 * Esc or a right click, while a blank pick ends the tool itself.
 */
#include "cam/panels/workpieceselectiontool.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <AIS_InteractiveContext.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <V3d_View.hxx>

#include <algorithm>
#include <cmath>

#include "canvas/canvaswidget.h"
#include "tools/sketch/solidpick.h"

namespace cam {

namespace {

// The build stops here if an OCCT release gives these colours other numbers.
static_assert(int(Quantity_NOC_ROYALBLUE) == 416, "part solids use named colour 416");
static_assert(int(Quantity_NOC_ORANGE) == 356, "check solids use named colour 356");
static_assert(int(Quantity_NOC_GOLD) == 122, "the blank uses named colour 122");

// Qt reports the pointer in logical pixels, while the viewer works in device pixels: 100.5 at a
// ratio of 1.5 becomes 151.
int device(double value, double ratio)
{
    return int(std::lround(value * ratio));
}

} // namespace

WorkpieceSelectionTool::WorkpieceSelectionTool(CanvasWidget* canvas, SelectionTarget target)
    : ToolBase(canvas), m_target(target)
{
}

WorkpieceSelectionTool::~WorkpieceSelectionTool()
{
    // Deferred, as the tool may be destroyed in answer to toolFinished while the panel's Done
    // button is still handling its click.
    if (m_panel)
        m_panel->deleteLater();
}

// Call it before onActivate, which colours the bodies from this list; nothing here redraws. {3, 5,
// 3} is kept as {3, 5}, in order of first appearance.
void WorkpieceSelectionTool::setCheckSolids(const std::vector<int>& indices)
{
    // Once each: a solid listed twice by an older project goes with one click.
    m_checkIndices.clear();
    for (int index : indices)
        if (std::find(m_checkIndices.begin(), m_checkIndices.end(), index) == m_checkIndices.end())
            m_checkIndices.push_back(index);
}

std::vector<int> WorkpieceSelectionTool::solidSelectionModes() const
{
    // Mode 0 picks the shape as a whole, beside the mode for its solids.
    return {AIS_Shape::SelectionMode(TopAbs_SOLID), 0};
}

void WorkpieceSelectionTool::buildPanel()
{
    m_panel = new QDialog(canvas, Qt::Tool | Qt::FramelessWindowHint);
    // Shown without activation, and with no focus for the panel or its button, so the keyboard
    // stays with the canvas and Enter and Esc can reach keyPressEvent.
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setFocusPolicy(Qt::NoFocus);
    m_panel->setObjectName(QStringLiteral("workpieceGuidancePanel"));
    m_panel->setStyleSheet(
        QStringLiteral("QDialog { background-color: #0f172a; border: 1px solid #334155; border-radius: 6px; }"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    QString title;
    switch (m_target) {
    case PartSolids:
        title = tr("🎯 Specify Part Solid");
        break;
    case CheckSolids:
        title = tr("🛡️ Specify Check / Fixture Solids");
        break;
    case BlankSolid:
        title = tr("📦 Specify Blank Solid");
        break;
    }
    auto* titleLabel = new QLabel(title, m_panel);
    titleLabel->setObjectName(QStringLiteral("guidanceTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: #38bdf8;"));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    m_message = new QLabel(m_panel);
    m_message->setObjectName(QStringLiteral("guidanceMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px;"));
    layout->addWidget(m_message);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto* done = new QPushButton(tr("Done / Finish"), m_panel);
    done->setFocusPolicy(Qt::NoFocus);
    done->setStyleSheet(QStringLiteral("background-color: #0284c7; color: white; font-weight: bold; padding: 4px "
                                       "12px; border-radius: 4px;"));
    connect(done, &QPushButton::clicked, this, &ToolBase::toolFinished);
    buttonRow->addWidget(done);
    layout->addLayout(buttonRow);
}

void WorkpieceSelectionTool::updatePanelText()
{
    if (!m_message)
        return;
    switch (m_target) {
    case PartSolids:
        m_message->setText((m_partIndices.size() == 1
                                ? tr("Click each finished part solid. Click again to remove.\n%1 part selected. Press "
                                     "Done or Enter when finished.")
                                : tr("Click each finished part solid. Click again to remove.\n%1 parts selected. Press "
                                     "Done or Enter when finished."))
                               .arg(m_partIndices.size()));
        break;
    case CheckSolids:
        m_message->setText(tr("Click clamps, vise jaws, or fixture solids to protect them.\n%1 fixtures currently "
                              "selected.\n(Click 'Done' or press Enter to finish)")
                               .arg(m_checkIndices.size()));
        break;
    case BlankSolid:
        m_message->setText(tr("Click a 3D solid model to select it as the raw blank stock.\n(Right-click or Esc to "
                              "cancel)"));
        break;
    }
}

void WorkpieceSelectionTool::onActivate()
{
    if (!canvas)
        return;
    if (!m_panel)
        buildPanel();
    updatePanelText();
    // Sized after the text is set, since the centring below needs the final width: a 300 px panel
    // on a 1000 px canvas starts 350 px from its left edge, 20 px below the top.
    m_panel->adjustSize();
    const QPoint topCentre = canvas->mapToGlobal(QPoint(canvas->width() / 2, 0));
    m_panel->move(topCentre.x() - m_panel->width() / 2, topCentre.y() + 20);
    m_panel->show();
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (!context.IsNull()) {
        context->ClearSelected(false);
        if (m_target == CheckSolids) {
            // The view shows the selection the pick starts from, not only
            // what was stored before the dialog opened.
            const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                const int index = int(i);
                const bool selected =
                    std::find(m_checkIndices.begin(), m_checkIndices.end(), index) != m_checkIndices.end();
                // A solid stored in the workpiece but missing from the list is visited too, to
                // lose its check colour; bodies in neither are left alone.
                if (selected || canvas->getWorkpiece().isCheckSolid(index))
                    showCheck(index, selected);
            }
        }
        canvas->update();
    }
}

// Check solids do not go through m_savedColors; the colour to go back to is asked of the canvas.
void WorkpieceSelectionTool::showCheck(int index, bool selected)
{
    const opencascade::handle<AIS_Shape> shape = bodyPresentation(index);
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (shape.IsNull() || context.IsNull())
        return;
    // A removed check solid takes the colour of a body that is none, even
    // while the stored workpiece still lists it.
    context->SetColor(shape, selected ? Quantity_Color(Quantity_NOC_ORANGE) : canvas->workpieceBodyColor(index, false),
                      true);
    canvas->update();
}

// Puts away the panel and the viewer's selection. The pick lists and body colours stay as they
// are, and the panel is used again at the next activation.
void WorkpieceSelectionTool::onDeactivate()
{
    if (m_panel)
        m_panel->hide();
    if (!canvas)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (!context.IsNull()) {
        context->ClearSelected(false);
        canvas->update();
    }
}

void WorkpieceSelectionTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    if (!canvas)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const opencascade::handle<V3d_View> view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return;
    const double ratio = canvas->devicePixelRatioF();
    // MoveTo tells the viewer what lies under the pointer; SelectDetected in mousePressEvent acts
    // on that detection.
    context->MoveTo(device(event->position().x(), ratio), device(event->position().y(), ratio), view, true);
}

opencascade::handle<AIS_Shape> WorkpieceSelectionTool::bodyPresentation(int index) const
{
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    if (index < 0 || index >= int(bodies.size()))
        return nullptr;
    return bodies[std::size_t(index)].aisShape;
}

void WorkpieceSelectionTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (!canvas)
        return;
    if (event->button() == Qt::RightButton) {
        emit toolFinished();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    // The nearest body under the pointer: a stock drawn over the part is
    // looked through, and every body is shown on its own.
    const solidpick::Hit hit = solidpick::pickBody(canvas, event->position().toPoint());
    // Selected and dropped again, what lies under the pointer loses its
    // hover highlight until the pointer moves: the new colour shows at once.
    context->SelectDetected(AIS_SelectionScheme_Replace);
    context->ClearSelected(false);
    // Tested after the clearing above, so a click on empty space also empties the viewer's
    // selection, but changes no pick list.
    if (!hit.found())
        return;
    const int index = hit.body;
    const ImportedSolidBody& body = canvas->getImportedSolids()[std::size_t(index)];
    // Copies, not references into the body: a receiver of the signals below may change the
    // canvas's list, and these must outlive that.
    const opencascade::handle<AIS_Shape> picked = body.aisShape;
    const TopoDS_Shape shape = body.shape;
    const QString name = QString::fromStdString(body.name);

    if (m_target == PartSolids) {
        const auto it = std::find(m_partIndices.begin(), m_partIndices.end(), index);
        if (it != m_partIndices.end()) {
            // Indices, shapes and names are parallel lists and must change together. With indices
            // {4, 7, 9} a second click on 7 gives position 1, which is removed from all three. The
            // position is worked out before erase makes the iterator invalid.
            const std::size_t at = std::size_t(it - m_partIndices.begin());
            m_partIndices.erase(it);
            m_partShapes.erase(m_partShapes.begin() + long(at));
            m_partNames.removeAt(int(at));
            restoreHighlight(picked);
        } else {
            m_partIndices.push_back(index);
            m_partShapes.push_back(shape);
            m_partNames.append(name);
            applyHighlight(picked, Quantity_NOC_ROYALBLUE);
        }
        updatePanelText();
        // The receiver gets the whole selection each time, empty once the last part is removed;
        // the check branch below reports just the one solid and its new state.
        emit partSelectionChanged(m_partShapes, m_partIndices, m_partNames);
    } else if (m_target == CheckSolids) {
        const auto it = std::find(m_checkIndices.begin(), m_checkIndices.end(), index);
        // Settled before the list changes, since push_back and erase can make the iterator
        // invalid.
        const bool added = it == m_checkIndices.end();
        if (added)
            m_checkIndices.push_back(index);
        else
            m_checkIndices.erase(it);
        showCheck(index, added);
        updatePanelText();
        emit checkSolidToggled(shape, index, name, added);
    } else {
        applyHighlight(picked, Quantity_NOC_GOLD);
        // The pick is reported before toolFinished, and nothing of the tool is used after that,
        // since a receiver may put the tool away.
        emit blankSolidSelected(shape, index, name);
        emit toolFinished();
    }
}

void WorkpieceSelectionTool::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // All three keys only end the tool. Esc takes back no pick, since each was signalled when it
    // was made.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
        emit toolFinished();
}

void WorkpieceSelectionTool::applyHighlight(const opencascade::handle<AIS_Shape>& shape, Quantity_NameOfColor color)
{
    if (shape.IsNull() || !canvas || canvas->getAISContext().IsNull())
        return;
    const bool known = std::any_of(m_savedColors.begin(), m_savedColors.end(),
                                   [&](const SavedColor& saved) { return saved.shape == shape; });
    // Saved once per presentation: a second highlight without a restore in between would otherwise
    // record the highlight as the colour to go back to. The entry is kept after a restore and used
    // again.
    if (!known) {
        SavedColor saved{shape, Quantity_Color(), shape->HasColor()};
        if (saved.hadColor)
            shape->Color(saved.color);
        m_savedColors.push_back(saved);
    }
    canvas->getAISContext()->SetColor(shape, Quantity_Color(color), true);
    canvas->update();
}

void WorkpieceSelectionTool::restoreHighlight(const opencascade::handle<AIS_Shape>& shape)
{
    if (shape.IsNull() || !canvas || canvas->getAISContext().IsNull())
        return;
    // Back to the colour the canvas gave the body, not OCCT's default.
    const auto saved = std::find_if(m_savedColors.begin(), m_savedColors.end(),
                                    [&](const SavedColor& entry) { return entry.shape == shape; });
    // Where hadColor is false the saved colour is only a default value, so the body's own colour
    // is removed instead of set.
    if (saved != m_savedColors.end() && saved->hadColor)
        canvas->getAISContext()->SetColor(shape, saved->color, true);
    else
        canvas->getAISContext()->UnsetColor(shape, true);
    canvas->update();
}

} // namespace cam
