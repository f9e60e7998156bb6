/*
 * Checks how the boundary wires of CAD faces become closed chains of short lines. The faces are
 * built with Open CASCADE: a rectangle, a disc and a drilled plate whose top has two wires. Chains
 * are judged by line count and enclosed area, and for faces made from a single wire also by
 * whether the lines join up. The sort argument orders chains by area, largest first, and also
 * decides whether a wire that yields no lines keeps its place.
 */
#include "cam/model/faceboundarychains.h"

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>

#include <cmath>

namespace {

// Assumes that the element holds a line; std::get throws for any other kind, which fails the test.
const geom::Line& lineAt(const geom::GeometryChain& chain, std::size_t i)
{
    return std::get<geom::Line>(chain.elements[i].entity);
}

// Every line starts where the previous one ended, and the last meets the first.
void expectContinuousLoop(const geom::GeometryChain& chain)
{
    // The loop below would pass on an empty chain without checking anything. A fatal failure
    // leaves only this helper, not the calling test.
    ASSERT_FALSE(chain.elements.empty());
    for (std::size_t i = 0; i < chain.elements.size(); ++i) {
        const geom::Point& end = lineAt(chain, i).end;
        // The modulo pairs the last line with the first, so the closing joint is tested like the
        // others.
        const geom::Point& next = lineAt(chain, (i + 1) % chain.elements.size()).start;
        EXPECT_NEAR(end.distanceTo3D(next), 0.0, 1e-7) << "line " << i;
        EXPECT_FALSE(chain.elements[i].reversed);
    }
}

// The top face (Z 0) of a 60 x 40 block with a radius-5 hole through it.
TopoDS_Face plateTopWithHole()
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -10), gp_Pnt(60, 40, 0)).Shape();
    // The pin runs from z -20 to 20, well past both sides of the block, so the cut has no
    // coinciding end faces.
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -20), gp_Dir(0, 0, 1)), 5, 40).Shape();
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(block, pin).Shape();
    for (TopExp_Explorer it(plate, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face face = TopoDS::Face(it.Current());
        int wires = 0;
        for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
            ++wires;
        // The outer edge and the hole make two wires. The bottom face has two as well, so the
        // height of a point on one edge tells them apart: 0 on top, -10 below.
        if (wires == 2) {
            BRepAdaptor_Curve probe(TopoDS::Edge(TopExp_Explorer(face, TopAbs_EDGE).Current()));
            if (std::abs(probe.Value(probe.FirstParameter()).Z()) < 1e-9)
                return face;
        }
    }
    return {};
}

} // namespace

TEST(FaceBoundaryChains, SamplesLinesAndCurvesPerWire)
{
    const TopoDS_Face plate = plateTopWithHole();
    ASSERT_FALSE(plate.IsNull());
    const TopoDS_Face rectangle = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)), 0, 50, 0, 30);
    const TopoDS_Wire circle =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 8)));
    const TopoDS_Face disc = BRepBuilderAPI_MakeFace(circle);

    struct Case {
        const char* name;
        TopoDS_Face face;
        int curved;
        bool sort;
        std::vector<std::size_t> sizes;
        std::vector<double> areas;
        // Faces built from one wire keep their edges in running order; a
        // boolean's result may store them in any order.
        bool running;
    };
    const double pi = std::acos(-1.0);
    // A 32-gon of radius 5 and a 24-gon of radius 8.
    const double hole = 0.5 * 32 * 25 * std::sin(2 * pi / 32);
    // The area belongs to the polygon, n / 2 * r * r * sin(2 pi / n). For the disc that is about
    // 198.8, against 201.1 for the true circle, so a wrong number of pieces fails the area check
    // too.
    const double discArea = 0.5 * 24 * 64 * std::sin(2 * pi / 24);
    // Four straight edges give 16 lines with the curve count at 24 and at 32, so that count
    // affects only curved edges.
    const std::vector<Case> cases = {
        {"rectangle", rectangle, 24, false, {16}, {1500}, true},
        {"disc", disc, 24, false, {24}, {discArea}, true},
        {"plate with hole, largest first", plate, 32, true, {16, 32}, {2400, hole}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<geom::GeometryChain> chains = cam::faceBoundaryChains({c.face}, c.curved, c.sort);
        // Fatal, since the sizes and areas are indexed by chain below.
        ASSERT_EQ(chains.size(), c.sizes.size());
        for (std::size_t i = 0; i < chains.size(); ++i) {
            EXPECT_TRUE(chains[i].isClosed);
            EXPECT_EQ(chains[i].elements.size(), c.sizes[i]);
            EXPECT_NEAR(cam::chainAreaXY(chains[i]), c.areas[i], 1e-6);
            if (c.running)
                expectContinuousLoop(chains[i]);
        }
    }
    // The rectangle lies at the face's height.
    const auto flat = cam::faceBoundaryChains({rectangle}, 24, false);
    EXPECT_DOUBLE_EQ(lineAt(flat[0], 0).start.z, 5.0);
}

TEST(FaceBoundaryChains, EmptyWiresKeptOnlyInWireOrder)
{
    // A face whose only wire holds a degenerated edge gives no line.
    const TopoDS_Face rectangle = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 10, 0, 10);
    TopoDS_Edge degenerated = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
    BRep_Builder().Degenerated(degenerated, true);
    TopoDS_Wire wire;
    BRep_Builder().MakeWire(wire);
    BRep_Builder().Add(wire, degenerated);
    // The copy keeps the rectangle's surface but none of its wires, so the degenerated edge
    // becomes its only boundary.
    TopoDS_Face empty = TopoDS::Face(rectangle.EmptyCopied());
    BRep_Builder().Add(empty, wire);

    const auto kept = cam::faceBoundaryChains({empty, TopoDS_Face(), rectangle}, 24, false);
    // Three faces but two chains: the null face adds nothing, while the wire without lines keeps
    // an empty, closed chain at its index.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].elements.empty());
    EXPECT_TRUE(kept[0].isClosed);
    EXPECT_EQ(kept[1].elements.size(), 16u);

    const auto dropped = cam::faceBoundaryChains({empty, rectangle}, 32, true);
    // With sorting on, the empty chain is dropped, so an index no longer tells which wire a chain
    // came from.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].elements.size(), 16u);
}
