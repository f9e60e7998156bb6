#include "simulation/contourstockmesh.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <QJsonObject>
#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "simulation/contourstockengine.h"

namespace {

using State = cam::StockSurfaceState;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

cam::CutterProfile flatMill()
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 0}, {"diameter", 10.0}, {"fluteLength", 25.0}, {"overallLength", 60.0}});
}

double area(const cam::StockSurfaceTriangle& t)
{
    return 0.5 * gp_Vec(t.vertices[0], t.vertices[1]).Crossed(gp_Vec(t.vertices[0], t.vertices[2])).Magnitude();
}

struct Tally {
    std::map<State, double> area;
    std::map<State, int> count;
    // Horizontal and vertical parts of each class.
    std::map<State, double> capArea;
    std::map<State, int> wallCount;
};

Tally tally(const cam::ContourStockFrame& frame)
{
    Tally t;
    for (const auto& tri : frame->triangles) {
        t.area[tri.state] += area(tri);
        ++t.count[tri.state];
        if (std::fabs(tri.normal.Z()) > 0.5)
            t.capArea[tri.state] += area(tri);
        else
            ++t.wallCount[tri.state];
    }
    return t;
}

// Corners counter-clockwise seen from the normal's side; unit normal.
void expectWound(const cam::ContourStockFrame& frame)
{
    for (const auto& tri : frame->triangles) {
        const gp_Vec n = gp_Vec(tri.vertices[0], tri.vertices[1]).Crossed(gp_Vec(tri.vertices[0], tri.vertices[2]));
        ASSERT_GT(n.Magnitude(), 0.0);
        EXPECT_GT(n.Normalized().Dot(gp_Vec(tri.normal)), 0.999);
    }
}

// Layers 0..15 and 15..20 of the 100 x 100 x 20 blank with a 10 mm hole
// plunged to Z 15.
class ContourStockMeshCut : public ::testing::Test {
protected:
    void build(const TopoDS_Shape& target)
    {
        engine.initialize(box(0, 0, 0, 100, 100, 20), target, {15}, 0.05);
        ASSERT_TRUE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), flatMill()));
    }

    cam::ContourStockEngine engine;
};

} // namespace

TEST(ContourStockMesh, EmptyEngineGivesAnEmptyFrame)
{
    cam::ContourStockEngine e;
    const cam::ContourStockFrame frame = e.mesh();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->triangles.empty());
    EXPECT_EQ(frame->comparisonTolerance, 0.05);
    EXPECT_EQ(cam::possibleGougeArea(frame), 0.0);
    EXPECT_EQ(cam::possibleGougeArea(nullptr), 0.0);
    EXPECT_EQ(cam::ContourStockMesh().comparisonTolerance, 0.05);
}

TEST(ContourStockMesh, UncutBlankIsAllRaw)
{
    std::vector<double> levels;
    for (int k = 1; k < 40; ++k)
        levels.push_back(0.5 * k);
    for (std::size_t layers : {1u, 40u}) {
        cam::ContourStockEngine e;
        e.initialize(box(0, 0, 0, 100, 100, 20), TopoDS_Shape(), layers == 1 ? std::vector<double>{} : levels, 0.07);
        const cam::ContourStockFrame frame = e.mesh();
        // Two caps of two triangles and two per wall per layer; no caps
        // between identical layers.
        EXPECT_EQ(frame->triangles.size(), 4 + 8 * layers);
        EXPECT_EQ(frame->comparisonTolerance, 0.07);
        const Tally t = tally(frame);
        EXPECT_EQ(t.count.size(), 1u);
        EXPECT_NEAR(t.area.at(State::RawStock), 28000.0, 0.01);
        expectWound(frame);
        // Normals point out of the block.
        for (const auto& tri : frame->triangles) {
            const gp_Pnt c((tri.vertices[0].XYZ() + tri.vertices[1].XYZ() + tri.vertices[2].XYZ()) / 3.0);
            EXPECT_GT(gp_Vec(gp_Pnt(50, 50, 10), c).Dot(gp_Vec(tri.normal)), 0.0);
        }
    }
}

TEST_F(ContourStockMeshCut, CutFaceClassesWithoutTarget)
{
    build(TopoDS_Shape());
    const cam::ContourStockFrame frame = engine.mesh();
    const Tally t = tally(frame);
    EXPECT_EQ(t.count.size(), 2u);
    // The floor disk at Z 15 and the hole's 158 walls.
    EXPECT_NEAR(t.area.at(State::CutStock), 235.588, 0.01);
    EXPECT_NEAR(t.capArea.at(State::CutStock), 78.519, 0.001);
    EXPECT_EQ(t.wallCount.at(State::CutStock), 316);
    EXPECT_NEAR(t.area.at(State::RawStock), 27921.48, 0.01);
    EXPECT_EQ(cam::possibleGougeArea(frame), 0.0);
    expectWound(frame);
    // The floor faces up at 15, the hole walls point into the hole.
    for (const auto& tri : frame->triangles) {
        if (tri.state != State::CutStock)
            continue;
        if (std::fabs(tri.normal.Z()) > 0.5) {
            EXPECT_EQ(tri.normal.Z(), 1.0);
            EXPECT_NEAR(tri.vertices[0].Z(), 15.0, 1e-12);
        } else {
            const gp_Pnt c((tri.vertices[0].XYZ() + tri.vertices[1].XYZ() + tri.vertices[2].XYZ()) / 3.0);
            EXPECT_GT(gp_Vec(c, gp_Pnt(50, 50, c.Z())).Dot(gp_Vec(tri.normal)), 0.0);
        }
    }
}

TEST_F(ContourStockMeshCut, FinishComparison)
{
    const struct {
        const char* name;
        double targetTop;
        State floor;
    } rows[] = {
        {"floor 0.03 above the part", 14.97, State::WithinTolerance},
        {"floor 0.06 into the part", 15.06, State::PossibleGouge},
    };
    for (const auto& row : rows) {
        build(box(10, 10, 1, 90, 90, row.targetTop));
        const cam::ContourStockFrame frame = engine.mesh();
        const Tally t = tally(frame);
        EXPECT_EQ(t.count.size(), 3u) << row.name;
        EXPECT_NEAR(t.area.at(row.floor), 78.519, 0.001) << row.name;
        EXPECT_NEAR(t.capArea.at(row.floor), 78.519, 0.001) << row.name;
        EXPECT_EQ(t.wallCount.at(State::CutStock), 316) << row.name;
        EXPECT_NEAR(t.area.at(State::CutStock), 235.588 - 78.519, 0.01) << row.name;
        EXPECT_NEAR(t.area.at(State::RawStock), 27921.48, 0.01) << row.name;
        EXPECT_NEAR(cam::possibleGougeArea(frame), row.floor == State::PossibleGouge ? 78.519 : 0.0, 0.001)
            << row.name;
    }
}

TEST(ContourStockMesh, WallsAgainstTheTarget)
{
    // The wall of a slot at X 45 against a part reaching X 45.03, 45.05
    // (the wall lies on the part shrunk by the tolerance), 45.2 and 44.8.
    const struct {
        const char* name;
        double partEdge;
        State wall;
    } rows[] = {
        {"within tolerance", 45.03, State::WithinTolerance},
        {"on the shrunk outline", 45.05, State::PossibleGouge},
        {"into the part", 45.2, State::PossibleGouge},
        {"clear of the part", 44.8, State::CutStock},
    };
    for (const auto& row : rows) {
        cam::ContourStockEngine e;
        // The part covers X 0..partEdge (and stands beside the slot).
        e.initialize(box(0, 0, 0, 100, 100, 20), box(-10, -10, 0, row.partEdge, 110, 20), {15}, 0.05);
        ASSERT_TRUE(e.cutSegment(gp_Pnt(50, -20, 10), gp_Pnt(50, 120, 10), 5.0));
        const cam::ContourStockFrame frame = e.mesh();
        int found = 0;
        for (const auto& tri : frame->triangles) {
            // The slot wall at X 45 faces +X.
            if (tri.normal.X() > 0.9 && std::fabs(tri.vertices[0].X() - 45.0) < 1e-9) {
                EXPECT_EQ(tri.state, row.wall) << row.name;
                ++found;
            }
        }
        EXPECT_GT(found, 0) << row.name;
    }
}

TEST(ContourStockMesh, CachesAreReusedAndFramesStay)
{
    std::vector<double> levels;
    for (int k = 1; k < 10; ++k)
        levels.push_back(2.0 * k);
    cam::ContourStockEngine e;
    e.initialize(box(0, 0, 0, 100, 100, 20), box(10, 10, 0, 90, 90, 11), levels, 0.05);
    const cam::ContourStockFrame first = e.mesh();
    const std::vector<cam::StockSurfaceTriangle> firstTriangles(first->triangles.begin(), first->triangles.end());
    const auto cachedBottom = e.getLayers()[0].meshCache;
    // The frame holds the layers' own lists, not copies of them.
    ASSERT_TRUE(cachedBottom);
    EXPECT_EQ(first->triangles.runs()[0], cachedBottom);
    ASSERT_TRUE(e.cutSegment(gp_Pnt(20, 50, 12), gp_Pnt(80, 50, 12), flatMill()));
    const cam::ContourStockFrame second = e.mesh();
    // Untouched layers keep their very lists, and the new frame shares them.
    EXPECT_EQ(e.getLayers()[0].meshCache, cachedBottom);
    EXPECT_EQ(second->triangles.runs()[0], cachedBottom);
    // The frame sent earlier is unchanged.
    ASSERT_EQ(first->triangles.size(), firstTriangles.size());
    for (std::size_t i = 0; i < firstTriangles.size(); ++i)
        EXPECT_TRUE(first->triangles[i].vertices[0].IsEqual(firstTriangles[i].vertices[0], 0.0));
    // A rebuild from nothing gives the same surface.
    cam::ContourStockEngine fresh = e;
    fresh.clearMeshCache();
    const cam::ContourStockFrame rebuilt = fresh.mesh();
    ASSERT_EQ(rebuilt->triangles.size(), second->triangles.size());
    const Tally a = tally(second), b = tally(rebuilt);
    EXPECT_EQ(a.count, b.count);
    for (const auto& [state, value] : a.area)
        EXPECT_NEAR(b.area.at(state), value, 1e-9);
    EXPECT_TRUE(a.area.count(State::WithinTolerance) || a.area.count(State::PossibleGouge));
}

TEST(ContourStockMesh, FrameTravelsByItsTypeName)
{
    const QMetaType type = QMetaType::fromName("cam::ContourStockFrame");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<cam::ContourStockFrame>());
    auto mesh = std::make_shared<cam::ContourStockMesh>();
    mesh->comparisonTolerance = 0.2;
    const cam::ContourStockFrame frame = mesh;
    const QVariant v = QVariant::fromValue(frame);
    EXPECT_EQ(v.value<cam::ContourStockFrame>(), frame);
}

TEST(ContourStockMesh, SurfaceOfACutStockIsClosed)
{
    // A wavy ball raster leaves caps full of slivers and tiny edges. However
    // they are triangulated, a closed surface has a zero area-weighted
    // normal sum, and the up caps cover as much as the down caps.
    std::vector<double> levels;
    for (int k = 1; k < 20; ++k)
        levels.push_back(10.0 + 0.5 * k);
    cam::ContourStockEngine e;
    e.initialize(box(0, 0, 0, 100, 100, 20), TopoDS_Shape(), levels, 0.05);
    const cam::CutterProfile ball = cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 6.0}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
    gp_Pnt at(10, 10, 18);
    for (int i = 0; i < 40; ++i) {
        const gp_Pnt next(10 + 80 * ((i / 8) % 2 == 0 ? (i % 8) / 7.0 : 1 - (i % 8) / 7.0), 10 + 3.4 * i,
                          14 + 1.5 * std::sin(0.7 * i));
        e.cutSegment(at, next, ball);
        at = next;
    }
    const cam::ContourStockFrame frame = e.mesh();
    gp_Vec sum(0, 0, 0);
    double up = 0, down = 0;
    for (const auto& tri : frame->triangles) {
        const gp_Vec n = gp_Vec(tri.vertices[0], tri.vertices[1]).Crossed(gp_Vec(tri.vertices[0], tri.vertices[2])) / 2;
        sum += n;
        if (tri.normal.Z() > 0.5)
            up += n.Magnitude();
        else if (tri.normal.Z() < -0.5)
            down += n.Magnitude();
    }
    EXPECT_GT(tally(frame).count.at(State::CutStock), 500);
    EXPECT_NEAR(up, down, 1e-4);
    EXPECT_NEAR(up, 10000.0, 1e-4);
    EXPECT_LT(sum.Magnitude(), 1e-4);
    expectWound(frame);
}

namespace {

// FNV-1a over every coordinate, normal and state in order.
std::uint64_t digest(const cam::ContourStockFrame& frame)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](double v) {
        unsigned char bytes[sizeof(double)];
        std::memcpy(bytes, &v, sizeof(v));
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    };
    for (const auto& tri : frame->triangles) {
        for (const gp_Pnt& p : tri.vertices) {
            mix(p.X());
            mix(p.Y());
            mix(p.Z());
        }
        mix(tri.normal.X());
        mix(tri.normal.Y());
        mix(tri.normal.Z());
        mix(static_cast<double>(tri.state));
    }
    return h;
}

} // namespace

TEST(ContourStockMesh, LayersHoldTheSurfaceCompactly)
{
    // Ball passes into a pocketed target leave caps and walls of every class.
    std::vector<double> levels;
    for (int k = 1; k < 10; ++k)
        levels.push_back(2 * k);
    cam::ContourStockEngine e;
    e.initialize(box(0, 0, 0, 100, 100, 20), box(10, 10, 0, 90, 90, 11), levels, 0.05);
    const cam::CutterProfile ball = cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 6.0}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
    gp_Pnt at(5, 5, 25);
    for (int i = 0; i < 6; ++i) {
        const gp_Pnt next(i % 2 == 0 ? 95 : 5, 5 + 16 * i, 8 + i);
        e.cutSegment(at, next, ball);
        at = next;
    }
    const cam::ContourStockFrame frame = e.mesh();
    const Tally t = tally(frame);
    for (State s : {State::RawStock, State::CutStock, State::WithinTolerance, State::PossibleGouge})
        EXPECT_GT(t.count.count(s), 0u) << int(s);
    EXPECT_NEAR(cam::possibleGougeArea(frame), t.area.at(State::PossibleGouge), 1e-9);

    // Every coordinate, normal and class of this surface, in order: how the
    // layers store it must not change a bit of what is read.
    // The figures were read from the same cuts kept as whole triangles
    // (the digest again once sections came from the solids' meshes, which
    // start each outline at another corner).
    EXPECT_EQ(frame->triangles.size(), 26663u);
    EXPECT_EQ(digest(frame), 13047161587857852238ull);

    // The layers' runs take well under a third of whole triangles' room.
    e.clearMeshCache();
    const std::size_t plain = e.memoryUsage();
    const cam::ContourStockFrame rebuilt = e.mesh();
    EXPECT_EQ(digest(rebuilt), digest(frame));
    const double perTriangle = double(e.memoryUsage() - plain) / double(rebuilt->triangles.size());
    EXPECT_LT(perTriangle, sizeof(cam::StockSurfaceTriangle) / 3.0);
}
