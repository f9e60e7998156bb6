/*
 * Finds the body under a click, measures its exact axis-aligned box and adds the edges of that box
 * to the canvas as lines. A click runs from mousePressEvent to addBoxOf, which measures in the
 * background and then builds the lines and changes the canvas itself. boxLines gives the same
 * lines directly, without the wait dialog or any change to the canvas. m_mode is read when the
 * lines are built, after the measuring.
 */
#include "tools/sketch/boundingboxtool.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include <QMouseEvent>
#include <QPointer>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <Standard_Failure.hxx>
#include <Bnd_Box.hxx>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchpanel.h"
#include "tools/sketch/solidpick.h"
#include "ui/backgroundwork.h"
#include "ui/prompter.h"

namespace {

// Lines shorter than this are dropped: a flat body has no real verticals.
constexpr double kMinimumLength = 0.0001;

} // namespace

BoundingBoxTool::BoundingBoxTool(CanvasWidget* canvas) : ToolBase(canvas) {}

Bnd_Box BoundingBoxTool::exactBox(const TopoDS_Shape& shape)
{
    // The exact geometry, not the display mesh, which would pad the box.
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
    return box;
}

std::vector<geom::Entity> BoundingBoxTool::boxLines(const TopoDS_Shape& shape) const
{
    return linesOfBox(exactBox(shape));
}

std::vector<geom::Entity> BoundingBoxTool::linesOfBox(const Bnd_Box& box) const
{
    // Bnd_Box::Get throws on a void box, so this test has to come first.
    if (box.IsVoid())
        return {};
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);

    std::vector<std::pair<geom::Point, geom::Point>> ends;
    if (m_mode == Rectangle2D) {
        // The rectangle takes only X and Y from the body; its height is the construction depth.
        const double z = canvas->constructionDepth();
        const geom::Point a(x0, y0, z), b(x1, y0, z), c(x1, y1, z), d(x0, y1, z);
        ends = {{a, b}, {b, c}, {c, d}, {d, a}};
    } else {
        const geom::Point p[] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                 {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        // Bottom ring, top ring, then the four verticals. For a body of zero height the verticals
        // have no length and the top ring repeats the bottom one, so the loop below leaves four
        // lines of the twelve.
        ends = {{p[0], p[1]}, {p[1], p[2]}, {p[2], p[3]}, {p[3], p[0]}, {p[4], p[5]}, {p[5], p[6]},
                {p[6], p[7]}, {p[7], p[4]}, {p[0], p[4]}, {p[1], p[5]}, {p[2], p[6]}, {p[3], p[7]}};
    }
    std::vector<geom::Entity> lines;
    for (const auto& [from, to] : ends) {
        if (from.distanceTo3D(to) <= kMinimumLength)
            continue;
        geom::Line line(from, to);
        // Model geometry: flat lines belong to the top frame, others stay 3D.
        line.plane = std::abs(to.z - from.z) < kMinimumLength ? "Top" : "3D";
        bool repeated = false;
        for (const geom::Entity& made : lines)
            repeated = repeated || geom::areEntitiesEqual(made, line);
        if (!repeated)
            lines.push_back(line);
    }
    return lines;
}

bool BoundingBoxTool::addBoxOf(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return false;
    // The exact box of a large body takes seconds: it is measured off the GUI
    // thread on a copy (the display may mesh the body's own faces meanwhile).
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, Standard_True, Standard_False).Shape();
    // The tool may be destroyed while the background work is waited for. This pointer is tested
    // before a member is used again.
    const QPointer<QObject> self(this);
    ui::BackgroundWorkResult run;
    const std::optional<Bnd_Box> box = ui::runInBackground<Bnd_Box>(
        {canvas, tr("Bounding Box"), tr("Measuring the body..."), 300}, [copy] {
            // Kernel failures leave the worker as a standard exception that carries their text,
            // with a fixed sentence where the text is missing or empty.
            try {
                return exactBox(copy);
            } catch (const Standard_Failure& e) {
                const char* text = e.GetMessageString();
                throw std::runtime_error(text && *text ? text : "The geometry kernel failed.");
            }
        },
        &run);
    if (!self || run.cancelled())
        return false;
    if (!box) {
        ui::Prompter::warning(canvas, tr("Bounding Box"), run.message);
        return false;
    }
    std::vector<geom::Entity> lines = linesOfBox(*box);
    // Leaving before pushUndoState keeps an empty result from adding an undo step that changes
    // nothing.
    if (lines.empty())
        return false;
    canvas->pushUndoState();
    canvas->addModelEntities(std::move(lines));
    canvas->triggerUpdate();
    return true;
}

void BoundingBoxTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The pick works from the position in the view, not from the point on the plane, and takes it
    // out of the event before the guarded call.
    const QPoint at = event->position().toPoint();
    sketchpanel::guardedSlot("Bounding box", [this, at] {
        const solidpick::Hit hit = solidpick::pickBody(canvas, at);
        // The shape is passed by reference into the canvas's list, but addBoxOf reads it only
        // until its copy is made, before the wait begins.
        if (hit.found())
            addBoxOf(canvas->getImportedSolids()[hit.body].shape);
    });
}

QWidget* BoundingBoxTool::getPropertiesPanel()
{
    // The chosen id is stored as the mode without a check, so the order of the two labels has to
    // stay in step with Mode.
    return solidpick::choicePanel(
        tr("Bounding Box Tool"), tr("Box Type:"), {tr("2D Rectangle"), tr("3D Wireframe Box")}, m_mode,
        tr("Click on a 3D solid model in the view to generate a bounding box around it on the active level.") +
            QStringLiteral("\n\n") + tr("Press ESC to close."),
        this, [this](int id) { setMode(id); });
}
