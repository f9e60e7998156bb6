/*
 * Lets the user click parts of solids, keeps up to two of them, and reports their properties and
 * the shortest distance between them. A left click goes through detection in the viewer to pick(),
 * which fills the first or second slot; completing a pair runs measure(), and the panel text is
 * then rebuilt from the stored state. The two picks, the distance result and the dashed line
 * belong together, so whatever drops a pair must also drop its result and line. Exceptions from
 * the geometry kernel are caught and logged here, because Qt does not support throwing out of
 * event handlers.
 */
#include "tools/dimension/measure3dtool.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <AIS_InteractiveContext.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Quantity_Color.hxx>
#include <SelectMgr_EntityOwner.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <Standard_Failure.hxx>
#include <V3d_View.hxx>

#include <cmath>
#include <exception>
#include <string>

#include "canvas/canvaswidget.h"
#include "services/logger.h"
#include "tools/dimension/shapeinfo.h"

namespace {

void logFailure(const char* what, const std::string& message)
{
    vortak::core::Logger::instance().error(std::string(what) + message);
}

} // namespace

Measure3DTool::Measure3DTool(CanvasWidget* canvas) : ToolBase(canvas) {}

Measure3DTool::~Measure3DTool()
{
    firstPick.Nullify();
    secondPick.Nullify();
    // The canvas may already be tearing down its context; only forget the line.
    distanceLine.Nullify();
}

std::vector<int> Measure3DTool::solidSelectionModes() const
{
    // 7 is the sum of the single modes 1 (vertex), 2 (edge) and 4 (face). It has to be split into
    // that list, since the viewer activates each mode by its own number.
    if (selectionFilter == 7)
        return {1, 2, 4};
    return {selectionFilter};
}

void Measure3DTool::onActivate()
{
    clearSelection();
    applySelectionFilter();
}

void Measure3DTool::onDeactivate()
{
    // The canvas gives the bodies the next tool's modes after the switch.
    clearSelection();
    if (canvas)
        canvas->update();
}

void Measure3DTool::mouseMoveEvent(const geom::Point&, QMouseEvent*) {}

// Takes the line out of the viewer without redrawing, so the caller has to trigger the update.
// With no context left, only the handle is dropped.
void Measure3DTool::removeDistanceLine()
{
    if (distanceLine.IsNull())
        return;
    const auto context = canvas ? canvas->getAISContext() : nullptr;
    if (!context.IsNull())
        context->Remove(distanceLine, false);
    distanceLine.Nullify();
}

// Returns the tool to its empty state. The picks and the result are reset before the viewer calls,
// so a failure there cannot leave an old pair behind.
void Measure3DTool::clearSelection()
{
    firstPick.Nullify();
    secondPick.Nullify();
    distanceDone = false;
    try {
        removeDistanceLine();
        const auto context = canvas ? canvas->getAISContext() : nullptr;
        // Passing true redraws the viewer at once, which also makes the line removed above
        // disappear.
        if (!context.IsNull())
            context->ClearSelected(true);
    } catch (const Standard_Failure& e) {
        logFailure("Measure clear failed: ", e.GetMessageString());
    } catch (const std::exception& e) {
        logFailure("Measure clear failed: ", e.what());
    }
    // Covers the case where Remove() threw before the handle was reset; a stale handle would be
    // removed again next time.
    distanceLine.Nullify();
    updatePropertiesPanel();
}

// Set selectionFilter before calling this: the canvas call carries no modes itself, and
// solidSelectionModes() is where the tool gives them out.
void Measure3DTool::applySelectionFilter()
{
    if (!canvas || canvas->getAISContext().IsNull())
        return;
    try {
        canvas->applySolidSelectionModes();
    } catch (const Standard_Failure& e) {
        logFailure("Measure filter failed: ", e.GetMessageString());
    } catch (const std::exception& e) {
        logFailure("Measure filter failed: ", e.what());
    }
    canvas->update();
}

void Measure3DTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (!canvas || !event || event->button() != Qt::LeftButton)
        return;
    try {
        pick(event);
    } catch (const Standard_Failure& e) {
        logFailure("Measure pick failed: ", e.GetMessageString());
    } catch (const std::exception& e) {
        logFailure("Measure pick failed: ", e.what());
    }
}

void Measure3DTool::pick(QMouseEvent* event)
{
    const auto context = canvas->getAISContext();
    const auto view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return;
    const double ratio = canvas->devicePixelRatioF();
    const QPointF at = event->position();
    // Qt gives the position in logical pixels and the viewer works in device pixels. At a ratio of
    // 2, a click at (150.5, 80) is looked up at (301, 160). Detecting here ties the pick to the
    // click and not to an earlier cursor position.
    context->MoveTo(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio), view, false);
    if (!context->HasDetected())
        return;
    // Only owners that stand for a piece of a shape can be measured; a click on anything else
    // leaves the current picks as they are.
    const auto owner = opencascade::handle<StdSelect_BRepOwner>::DownCast(context->DetectedOwner());
    if (owner.IsNull() || owner->Shape().IsNull())
        return;
    const TopoDS_Shape picked = owner->Shape();

    bool pairCompleted = false;
    if (firstPick.IsNull()) {
        firstPick = picked;
    } else if (secondPick.IsNull()) {
        // IsSame() compares geometry and location but ignores orientation, so an edge shared by
        // two faces counts as one element whichever face it came from. Clicking the first element
        // again therefore does not complete a pair.
        if (!picked.IsSame(firstPick)) {
            secondPick = picked;
            pairCompleted = true;
        }
    } else {
        // A third click starts over with the new element as the first pick. The old distance and
        // line described the previous pair and go with it.
        firstPick = picked;
        secondPick.Nullify();
        distanceDone = false;
        removeDistanceLine();
    }
    context->SelectDetected(AIS_SelectionScheme_XOR);
    // Must run before the panel update below, which reads distanceDone and distance.
    if (pairCompleted)
        measure();
    updatePropertiesPanel();
    canvas->update();
}

// Needs both picks set and a valid canvas, which pick() ensures. Leaving early with distanceDone
// still false makes the panel show its failure message.
void Measure3DTool::measure()
{
    distanceDone = false;
    const auto context = canvas->getAISContext();
    try {
        BRepExtrema_DistShapeShape extrema(firstPick, secondPick);
        if (!extrema.IsDone())
            return;
        // Set before the line is considered, so a valid distance is reported even when no line
        // gets drawn.
        distanceDone = true;
        distance = extrema.Value();
        if (extrema.NbSolution() < 1)
            return;
        // Several point pairs can share the minimum, as between two parallel faces; the first pair
        // is the one drawn.
        const gp_Pnt a = extrema.PointOnShape1(1);
        const gp_Pnt b = extrema.PointOnShape2(1);
        // Touching shapes give coincident points, from which no edge can be built. A gap of
        // 0.00004 also stops here: the panel shows it as 0.0000 mm, without a line.
        if (a.Distance(b) <= 1e-4)
            return;
        removeDistanceLine();
        const Quantity_Color orange(static_cast<Quantity_NameOfColor>(356));
        opencascade::handle<AIS_Shape> line = new AIS_Shape(BRepBuilderAPI_MakeEdge(a, b).Edge());
        line->SetColor(orange);
        line->SetWidth(3.0);
        // The aspects are set before Display(), which builds the presentation from them.
        line->Attributes()->SetLineAspect(new Prs3d_LineAspect(orange, Aspect_TOL_DASH, 3.0));
        line->Attributes()->SetWireAspect(new Prs3d_LineAspect(orange, Aspect_TOL_DASH, 3.0));
        if (!context.IsNull()) {
            context->Display(line, false);
            // Display() also makes the line selectable. Without this, a later click near it could
            // pick the line instead of the solid.
            context->Deactivate(line);
        }
        distanceLine = line;
    } catch (const Standard_Failure& e) {
        // A failure while building or showing the line lands here too, so it withdraws a distance
        // that was already computed.
        distanceDone = false;
        logFailure("Measure distance failed: ", e.GetMessageString());
    } catch (const std::exception& e) {
        distanceDone = false;
        logFailure("Measure distance failed: ", e.what());
    }
}

void Measure3DTool::updatePropertiesPanel()
{
    // The label is gone when no panel has been built yet or the panel was destroyed; the picks
    // keep working without it.
    if (!infoLabel)
        return;
    QString text;
    try {
        if (firstPick.IsNull()) {
            text = "<div style='color: #94a3b8; font-style: italic;'>Click on any 3D elements (vertices, edges, "
                   "faces) to analyze them. Select a second element to measure the minimum distance between "
                   "them.</div>";
        } else {
            text += "<div style='background-color: #0f172a; padding: 8px; border-radius: 4px; border-left: 3px "
                    "solid #38bdf8; margin-bottom: 10px;'>";
            text += "<span style='color: #38bdf8; font-weight: bold;'>[Selected Element 1]</span><br>";
            text += shapeInfoText(firstPick) + "</div>";
            if (secondPick.IsNull()) {
                text += "<div style='color: #94a3b8; font-style: italic; margin-top: 10px;'>Click a second element "
                        "to measure distance...</div>";
            } else {
                text += "<div style='background-color: #0f172a; padding: 8px; border-radius: 4px; border-left: 3px "
                        "solid #10b981; margin-bottom: 10px;'>";
                text += "<span style='color: #10b981; font-weight: bold;'>[Selected Element 2]</span><br>";
                text += shapeInfoText(secondPick) + "</div>";
                if (!distanceDone) {
                    text += "<div style='color: #ef4444;'>Failed to compute distance between shapes.</div>";
                } else {
                    text += "<div style='background-color: #1e1b4b; padding: 10px; border-radius: 4px; border: 1px "
                            "solid #c084fc; text-align: center;'>";
                    text += "<span style='color: #c084fc; font-weight: bold; font-size: 13px;'>MINIMUM "
                            "DISTANCE</span><br>";
                    // Fixed notation with four decimals: 12.34567 reads 12.3457 mm.
                    text += QString("<span style='color: #f472b6; font-weight: bold; font-size: 18px;'>%1 mm</span>")
                                .arg(QString::number(distance, 'f', 4));
                    text += "</div>";
                }
            }
        }
    } catch (const Standard_Failure& e) {
        logFailure("Measure panel failed: ", e.GetMessageString());
    } catch (const std::exception& e) {
        logFailure("Measure panel failed: ", e.what());
    }
    // Reached after a caught exception too, in which case the label shows the text assembled up to
    // that point.
    infoLabel->setText(text);
}

QWidget* Measure3DTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    auto* title = new QLabel("3D Analyze & Measure", panel);
    title->setStyleSheet("font-weight: bold; font-size: 13px; color: #f8fafc;");
    layout->addWidget(title);
    auto* filterLabel = new QLabel("Select Filter:", panel);
    filterLabel->setStyleSheet("color: #94a3b8; font-weight: bold; font-size: 11px;");
    layout->addWidget(filterLabel);

    auto* group = new QButtonGroup(panel);
    group->setExclusive(true);
    const struct {
        const char* text;
        int filter;
    } filters[] = {{"Auto (Vertex/Edge/Face)", 7}, {"Faces Only", 4}, {"Edges Only", 2}, {"Vertices Only", 1}};
    std::vector<std::pair<QRadioButton*, int>> buttons;
    for (const auto& f : filters) {
        auto* radio = new QRadioButton(f.text, panel);
        radio->setStyleSheet("color: #cbd5e1; font-size: 11px;");
        // Checked before the signals are connected below, so building the panel does not clear a
        // running measurement.
        radio->setChecked(f.filter == selectionFilter);
        group->addButton(radio);
        layout->addWidget(radio);
        buttons.emplace_back(radio, f.filter);
    }
    for (const auto& [radio, filter] : buttons) {
        const int value = filter;
        connect(radio, &QRadioButton::toggled, this, [this, value](bool on) {
            // Switching filters makes toggled fire twice, off for the old button and on for the
            // new one. Only the second may act, or the selection would be cleared twice.
            if (!on)
                return;
            // The new filter is stored first because applySelectionFilter() depends on it. The
            // picks are dropped since they were made under the old filter.
            selectionFilter = value;
            clearSelection();
            applySelectionFilter();
        });
    }
    layout->addSpacing(5);

    auto* label = new QLabel(panel);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet("color: #cbd5e1; font-size: 11px; background-color: #1e293b; padding: 8px; border-radius: "
                         "4px; border: 1px solid #334155;");
    layout->addWidget(label);
    // From here on updates go to this label; if a panel is built again, the newest one receives
    // them.
    infoLabel = label;

    auto* clear = new QPushButton("Clear Selection", panel);
    clear->setStyleSheet("QPushButton {  background-color: #ef4444;  color: white;  font-weight: bold;  "
                         "border-radius: 4px;  padding: 6px;}QPushButton:hover { background-color: #f87171; }");
    connect(clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    layout->addWidget(clear);
    layout->addStretch();

    // Fills the new label from the current state, so a panel opened after a pick shows that pick
    // at once.
    updatePropertiesPanel();
    return panel;
}
