/*
 * Checks chainsOnEdges, which tells whether chains of drawing elements run along the edges of a
 * solid. The cases hold chains against a 20 x 10 x 5 block and a cylinder of radius 8 and height
 * 6, and a single element off the edges is enough to turn the answer to false.
 */
#include "document/solidreferences.h"

#include <cmath>

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

namespace {

// Builds one chain in the given order, with no element marked as reversed.
geom::GeometryChain chainOf(const std::vector<geom::Entity>& entities)
{
    geom::GeometryChain chain;
    for (const geom::Entity& entity : entities)
        chain.elements.push_back({entity, false});
    return chain;
}

geom::Line line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    geom::Line l(geom::Point(x0, y0, z0), geom::Point(x1, y1, z1));
    l.plane = "3D";
    return l;
}

// The top circle of the cylinder as the 3D chamfer's pick samples it.
std::vector<geom::Entity> sampledCircle(double radius, double z, int steps)
{
    std::vector<geom::Entity> lines;
    for (int i = 0; i < steps; ++i) {
        // Consecutive lines share their end angle, so the chain closes after the last step. With
        // radius 8 and 32 steps the middle of a chord lies about 0.039 inside the circle.
        const double a = 2 * M_PI * i / steps, b = 2 * M_PI * (i + 1) / steps;
        lines.push_back(line(radius * std::cos(a), radius * std::sin(a), z, radius * std::cos(b),
                             radius * std::sin(b), z));
    }
    return lines;
}

TEST(SolidReferences, ChainsOnEdgesAreThoseSampledFromTheBodysEdges)
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 20, 10, 5).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 8, 6).Shape();
    const geom::Arc arc(geom::Point(0, 0, 6), 8, 0, 90, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    struct Case {
        const char* name;
        std::vector<geom::GeometryChain> chains;
        TopoDS_Shape shape;
        bool onEdges;
    };
    // The chords of the sampled circle are accepted although they leave it by more than the 0.01
    // that refuses the raised line. The arc lies on the same circle and is still refused. No
    // chains and an empty shape both give false, so there is no answer true for want of anything
    // to compare.
    const std::vector<Case> cases = {
        {"top edges of the block",
         {chainOf({line(0, 0, 5, 20, 0, 5), line(20, 0, 5, 20, 10, 5)}), chainOf({line(0, 10, 0, 0, 0, 0)})},
         block, true},
        {"part of an edge", {chainOf({line(2, 0, 5, 7, 0, 5)})}, block, true},
        {"sampled top circle", {chainOf(sampledCircle(8, 6, 32))}, cylinder, true},
        {"diagonal across the top face", {chainOf({line(0, 0, 5, 20, 10, 5)})}, block, false},
        {"an edge 0.01 above", {chainOf({line(0, 0, 5.01, 20, 0, 5.01)})}, block, false},
        {"one element off the body", {chainOf({line(0, 0, 5, 20, 0, 5), line(20, 0, 5, 30, 0, 5)})}, block, false},
        {"the block's edges against the cylinder", {chainOf({line(0, 0, 5, 20, 0, 5)})}, cylinder, false},
        {"an arc on the circle", {chainOf({arc})}, cylinder, false},
        {"no chain", {}, block, false},
        {"no body", {chainOf({line(0, 0, 5, 20, 0, 5)})}, TopoDS_Shape(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::chainsOnEdges(c.chains, c.shape), c.onEdges) << c.name;
}

} // namespace
