#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "geometry/geometry.h"

class CanvasWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the edit tools share: entity flags, the pick rules every tool applies
// before its own hit test, and the pieces of their properties panels.
namespace edit {

// The bounding-box tool's reference geometry lies on this plane.
bool onReferencePlane(const geom::Entity& entity);
bool onVisibleLevel(const geom::Entity& entity);
bool isSelected(const geom::Entity& entity);
void setSelected(geom::Entity& entity, bool selected);
// Clears every entity's flag; true when one was set.
bool clearSelection(std::vector<geom::Entity>& entities);
// The entity's level and plane name, selection off: engine results that
// replace a picked entity keep what the user gave it.
void takeOver(geom::Entity& result, const geom::Entity& picked);

// In a plane's 2D frame (p and the arc already mapped): the radial distance
// within the sweep, else the nearer end's.
double arcOrEndDistance(const geom::Point& p, const geom::Arc& arc);
// geom::to2D for one plane with its name looked at once: a pointer move maps
// points of every entity of the drawing. On the planes that keep
// coordinates (Top, Bottom, "3D") the points are used as they are.
class PlaneFrame {
public:
    explicit PlaneFrame(const std::string& plane);
    const std::string& name() const { return m_name; }
    // p itself, or its mapped copy kept in `store`.
    const geom::Point& map(const geom::Point& p, geom::Point& store) const;

private:
    std::string m_name;
    bool m_keeps;
};

// The trim and extend pick distance of p (already in the plane) to a point,
// a line segment, a circle or an arc mapped into the plane; negative for the
// other kinds.
double pickDistance(const geom::Point& p, const geom::Entity& entity, const PlaneFrame& frame);

// The active plane's name as the engines take it.
std::string activePlane(const CanvasWidget* canvas);

// Runs a slot's body; a kernel or library failure is logged and reported
// through the return value instead of leaving the slot.
bool guarded(const char* what, const std::function<void()>& body);

// A parentless panel with a top-aligned vertical layout and its bold title.
QWidget* newPanel(const QString& title, QVBoxLayout*& layout);
// A word-wrapped grey hint.
QLabel* hintLabel(const QString& text);
// A word-wrapped hint in grey markup.
QLabel* stepLabel(const QString& text);
QPushButton* finishButton(const QString& text, bool spaced = true);

} // namespace edit
