#pragma once

#include <string>
#include <vector>

#include <gp_Trsf.hxx>

#include "geometry/geometry.h"

// The per-kind rules of the rotate tool (and the mirror tool's picking), one
// visitor per rule. Hit tests and boxes work in a plane's 2D frame: callers
// map the entity with geom::entityTo2D and the click with geom::to2D.
namespace edit {

// A click in the entity's plane frame, the pick tolerance and what the test
// found.
struct HitTestContext {
    geom::Point click;
    float tolerance = 0.0f;
    bool hit = false;
};

// A 2D box that only ever grows.
struct BoxAccumulator {
    double minX = 1e9;
    double maxX = -1e9;
    double minY = 1e9;
    double maxY = -1e9;
    void add(double x, double y);
    bool empty() const { return maxX < minX; }
};

// Planar distance from p to the segment a-b; to a when a and b coincide.
double distToSegmentR(const geom::Point& p, const geom::Point& a, const geom::Point& b);

bool readSelection(const geom::Entity& entity);                    // R1
int readLevel(const geom::Entity& entity);                         // R2
std::string readPlane(const geom::Entity& entity);                 // R3, "Top" when empty
void hitTest(const geom::Entity& planar, HitTestContext& context); // R4
void toggleSelection(geom::Entity& entity);                        // R5
void addGizmoBounds(const geom::Entity& planar, BoxAccumulator& box);     // R6
void addBasePointBounds(const geom::Entity& planar, BoxAccumulator& box); // R7
void rotateEntity(geom::Entity& entity, const gp_Trsf& rotation);         // R8
void rotatedCopy(geom::Entity& entity, const gp_Trsf& rotation);          // R9
void deselect(geom::Entity& entity);                                      // R10

// R7 over the entities, each in its own plane ("Top" when empty).
BoxAccumulator basePointBox(const std::vector<geom::Entity>& entities);

// Whether the model point hits the entity, tested in the entity's own plane.
bool entityHit(const geom::Entity& entity, const geom::Point& click, float tolerance);
// The first entity on a visible level that the model point hits, or -1.
int firstHit(const std::vector<geom::Entity>& entities, const geom::Point& click, float tolerance);

// Ten device pixels in millimetres at the view's zoom.
float pickTolerance(double devicePixelRatio, float zoom);

} // namespace edit
