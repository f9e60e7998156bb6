#include "simulation/display/ais_zmapmesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr double kByte = 1.0 / 255.0 + 1e-9; // vertex colours are stored as bytes

void expectColour(const Quantity_Color& c, double r, double g, double b)
{
    EXPECT_NEAR(c.Red(), r, kByte);
    EXPECT_NEAR(c.Green(), g, kByte);
    EXPECT_NEAR(c.Blue(), b, kByte);
}

// A 10 x 10 node grid over 0..9 mm (1 mm spacing) at the stock top Z = 0.
std::vector<float> flatGrid() { return std::vector<float>(100, 0.0f); }

Handle(Graphic3d_ArrayOfTriangles) heightField(const std::vector<float>& grid, int w = 10, int h = 10)
{
    return cam::AIS_ZMapMesh::buildHeightFieldArray(grid, w, h, 0, 0, w - 1, h - 1, -5.0, 0.0);
}

cam::StockSurfaceTriangle triangle(double z, cam::StockSurfaceState state)
{
    cam::StockSurfaceTriangle t;
    t.vertices = {gp_Pnt(0, 0, z), gp_Pnt(1, 0, z), gp_Pnt(0, 1, z)};
    t.normal = gp_Dir(0, 0, 1);
    t.state = state;
    return t;
}

TEST(AisZMapMesh, FlatUncutGridSharesNodeVerticesAndClosesTheBlock)
{
    const auto array = heightField(flatGrid());
    ASSERT_FALSE(array.IsNull());
    EXPECT_EQ(array->VertexNumber(), 322);
    EXPECT_EQ(array->EdgeNumber(), 708);
    EXPECT_EQ(array->VertexNumberAllocated(), 322); // sized exactly before filling
    for (int v = 1; v <= 100; ++v) {
        expectColour(array->VertexColor(v), 0.64, 0.72, 0.79);
        EXPECT_NEAR(array->VertexNormal(v).Z(), 1.0, 1e-12);
    }
    // The bottom comes right after the nodes and faces down.
    EXPECT_NEAR(array->VertexNormal(101).Z(), -1.0, 1e-12);
    EXPECT_NEAR(array->Vertice(101).Z(), -5.0, 1e-12);
    // Every top triangle indexes the shared node vertices (1-based).
    for (int e = 1; e <= 162 * 3; ++e)
        EXPECT_LE(array->Edge(e), 100);
}

TEST(AisZMapMesh, CutNodesTakeTheCutColourBeyondHalfATenth)
{
    struct Case {
        float depth;
        double r, g, b;
    } cases[] = {
        {0.04f, 0.64, 0.72, 0.79},
        {0.06f, 0.097587, 0.230740, 0.571125}, // sRGB (88, 132, 199) as linear
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        auto grid = flatGrid();
        grid[5 * 10 + 5] = -c.depth;
        const auto array = heightField(grid);
        ASSERT_FALSE(array.IsNull());
        EXPECT_EQ(array->VertexNumber(), 322); // too shallow to be steep
        expectColour(array->VertexColor(5 * 10 + 5 + 1), c.r, c.g, c.b);
        expectColour(array->VertexColor(1), 0.64, 0.72, 0.79);
    }
}

TEST(AisZMapMesh, OnlyStepsAboveTheSteepnessLimitGetOwnWallVertices)
{
    // Limit is 1.5 x the 1 mm spacing. A lowered inner node touches 6 triangles.
    struct Case {
        float depth;
        int vertices;
    } cases[] = {{1.4f, 322}, {2.0f, 322 + 3 * 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        auto grid = flatGrid();
        grid[4 * 10 + 4] = -c.depth;
        const auto array = heightField(grid);
        ASSERT_FALSE(array.IsNull());
        EXPECT_EQ(array->VertexNumber(), c.vertices);
        EXPECT_EQ(array->EdgeNumber(), 708);
        for (int v = 101; v <= c.vertices - 222; ++v) {
            expectColour(array->VertexColor(v), 0.097587, 0.230740, 0.571125);
            const gp_Dir n = array->VertexNormal(v);
            EXPECT_GT(n.Z(), 0.0); // walls of a pit still face up and out
        }
    }
}

TEST(AisZMapMesh, MalformedGridsGiveNoArray)
{
    EXPECT_TRUE(heightField(std::vector<float>(5, 0.0f), 1, 5).IsNull());
    EXPECT_TRUE(heightField(std::vector<float>(99, 0.0f)).IsNull());
    EXPECT_TRUE(heightField({}, 0, 0).IsNull());
}

TEST(AisZMapMesh, ContourFrameWinsOverLaterGridsUntilCleared)
{
    Handle(cam::AIS_ZMapMesh) object = new cam::AIS_ZMapMesh();
    object->rebuildArray();
    EXPECT_TRUE(object->array().IsNull()); // empty object draws nothing

    auto mesh = std::make_shared<cam::ContourStockMesh>();
    mesh->triangles = {triangle(0.0, cam::StockSurfaceState::RawStock)};
    object->updateBoundary(mesh);
    object->updateMesh(flatGrid(), 10, 10, 0, 0, 9, 9, -5, 0);
    object->rebuildArray();
    ASSERT_FALSE(object->array().IsNull());
    EXPECT_EQ(object->array()->VertexNumber(), 3);

    object->updateBoundary({});
    object->rebuildArray();
    ASSERT_FALSE(object->array().IsNull());
    EXPECT_EQ(object->array()->VertexNumber(), 322);
}

TEST(AisZMapMesh, ContourColoursFollowClassAndShadeCutFacesByHeight)
{
    using S = cam::StockSurfaceState;
    cam::ContourStockMesh mesh;
    mesh.triangles = {triangle(0.0, S::CutStock), triangle(10.0, S::CutStock),
                      triangle(5.0, S::PossibleGouge), triangle(20.0, S::WithinTolerance),
                      triangle(0.0, S::RawStock), triangle(0.0, static_cast<S>(4))};
    const auto array = cam::AIS_ZMapMesh::buildContourArray(mesh);
    ASSERT_FALSE(array.IsNull());
    ASSERT_EQ(array->VertexNumber(), 18);
    EXPECT_EQ(array->EdgeNumber(), -1); // not indexed
    // Cut range is Z 0..10: the lowest cut face at 0.72, the highest at full shade.
    expectColour(array->VertexColor(1), 0.097587 * 0.72, 0.230740 * 0.72, 0.571125 * 0.72);
    expectColour(array->VertexColor(4), 0.097587, 0.230740, 0.571125);
    expectColour(array->VertexColor(7), 0.95, 0.12, 0.08); // gouge is never shaded
    expectColour(array->VertexColor(10), 0.88, 0.91, 0.94); // clamped above the range
    expectColour(array->VertexColor(13), 0.64, 0.72, 0.79);
    expectColour(array->VertexColor(16), 0.38, 0.47, 0.58);
    EXPECT_NEAR(array->VertexNormal(7).Z(), 1.0, 1e-12);

    // Without cut faces the range is all triangles; one height gives shade 1.
    cam::ContourStockMesh flat;
    flat.triangles = {triangle(3.0, S::WithinTolerance), triangle(3.0, S::RawStock)};
    const auto flatArray = cam::AIS_ZMapMesh::buildContourArray(flat);
    ASSERT_FALSE(flatArray.IsNull());
    expectColour(flatArray->VertexColor(1), 0.88, 0.91, 0.94);
    EXPECT_TRUE(cam::AIS_ZMapMesh::buildContourArray(cam::ContourStockMesh{}).IsNull());
}

} // namespace
