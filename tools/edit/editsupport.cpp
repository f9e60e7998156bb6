/*
 * Reads and writes entity flags, measures how far a point lies from an entity in a plane's 2D
 * frame, runs code under an exception guard and builds panel widgets. The pick path runs from
 * pickDistance through PlaneFrame::map, or through geom::entityTo2D for arcs, and ends in
 * arcOrEndDistance or a plain distance.
 */
#include "tools/edit/editsupport.h"

#include <cmath>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <Standard_Failure.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "document/levelsmanager.h"
#include "geometry/trimengine.h"
#include "services/logger.h"

namespace edit {

bool onReferencePlane(const geom::Entity& entity)
{
    static const std::string reference("Reference");
    return canvas::entityPlane(entity) == reference;
}

bool onVisibleLevel(const geom::Entity& entity)
{
    return geom::LevelsManager::instance()->isLevelVisible(canvas::entityLevel(entity));
}

bool isSelected(const geom::Entity& entity)
{
    return canvas::entitySelected(entity);
}

void setSelected(geom::Entity& entity, bool selected)
{
    // Each kind in the variant needs a selected member; a new kind without one fails to compile.
    std::visit([selected](auto& v) { v.selected = selected; }, entity);
}

bool clearSelection(std::vector<geom::Entity>& entities)
{
    bool any = false;
    for (geom::Entity& entity : entities) {
        // Read before the flag is cleared on the next line, or the result would always be false.
        any = any || isSelected(entity);
        setSelected(entity, false);
    }
    return any;
}

void takeOver(geom::Entity& result, const geom::Entity& picked)
{
    const int level = canvas::entityLevel(picked);
    const std::string plane = canvas::entityPlane(picked);
    std::visit(
        [&](auto& v) {
            v.level = level;
            v.plane = plane;
            v.selected = false;
        },
        result);
}

// Example with centre (0, 0), radius 10 and a sweep from 0 to 90 degrees: (9, 12) lies within the
// sweep and gives 15 - 10 = 5; (13, -4) lies outside it and gives 5, the distance to the end at
// (10, 0).
double arcOrEndDistance(const geom::Point& p, const geom::Arc& arc)
{
    if (arc.containsAngle(std::atan2(p.y - arc.center.y, p.x - arc.center.x)))
        return std::abs(p.distanceTo(arc.center) - arc.radius);
    return std::min(p.distanceTo(arc.startPoint()), p.distanceTo(arc.endPoint()));
}

PlaneFrame::PlaneFrame(const std::string& plane) : m_name(plane)
{
    // The names geom::to2D permutes coordinates for.
    m_keeps = plane != "Right" && plane != "Left" && plane != "Front" && plane != "Back";
}

const geom::Point& PlaneFrame::map(const geom::Point& p, geom::Point& store) const
{
    // The result refers to p or to store, so both must outlive its use.
    if (m_keeps)
        return p;
    store = geom::to2D(p, m_name);
    return store;
}

double pickDistance(const geom::Point& p, const geom::Entity& entity, const PlaneFrame& frame)
{
    // Two stores, because a line needs both mapped ends at once.
    geom::Point a, b;
    if (const auto* point = std::get_if<geom::Point>(&entity))
        return p.distanceTo(frame.map(*point, a));
    if (const auto* line = std::get_if<geom::Line>(&entity))
        return geom::distanceToLineSegment(p, frame.map(line->start, a), frame.map(line->end, b));
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return std::abs(p.distanceTo(frame.map(circle->center, a)) - circle->radius);
    if (std::holds_alternative<geom::Arc>(entity))
        return arcOrEndDistance(p, std::get<geom::Arc>(geom::entityTo2D(entity, frame.name())));
    // Callers must sort out the negative value before looking for the smallest distance, or it
    // would win.
    return -1.0;
}

std::string activePlane(const CanvasWidget* canvas)
{
    return canvas->currentDrawingPlane().toStdString();
}

bool guarded(const char* what, const std::function<void()>& body)
{
    // Catches only these two families; other exceptions pass through. What body did before it
    // threw is not undone.
    try {
        body();
        return true;
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.what());
    }
    return false;
}

QWidget* newPanel(const QString& title, QVBoxLayout*& layout)
{
    auto* panel = new QWidget();
    // The layout belongs to the panel, so the pointer handed back is good only while the panel
    // lives.
    layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title)));
    return panel;
}

QLabel* hintLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #8a909d;"));
    return label;
}

QLabel* stepLabel(const QString& text)
{
    // The text is placed inside markup, so an angle bracket in it can be read as a tag.
    auto* label = new QLabel(QStringLiteral("<font color='#8a909d'>%1</font>").arg(text));
    label->setWordWrap(true);
    return label;
}

QPushButton* finishButton(const QString& text, bool spaced)
{
    auto* button = new QPushButton(QStringLiteral("\u2714 ") + text);
    button->setStyleSheet(spaced ? QStringLiteral("background-color: #2563eb; color: white; font-weight: bold; "
                                                  "padding: 6px; margin-top: 10px;")
                                 : QStringLiteral("background-color: #2563eb; color: white; font-weight: bold; "
                                                  "padding: 6px;"));
    return button;
}

} // namespace edit
