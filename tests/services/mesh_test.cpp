#include "services/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vortak::toolpath;
using vortak::core::Vec3;
using vortak::model::Tool;

namespace {

constexpr double kNone = -1e9;

Tool cutter(int type, double diameter, double cornerRadius = 0.0)
{
    Tool tool;
    tool.type = type;
    tool.diameter = diameter;
    tool.cornerRadius = cornerRadius;
    return tool;
}

// A pointed cutter: a cone of `angle` (included, degrees) from a flat of
// `tip` diameter.
Tool cone(double diameter, double angle, double tip = 0.0)
{
    Tool tool = cutter(vortak::model::kConeCutterType, diameter);
    tool.coneAngle = angle;
    tool.tipDiameter = tip;
    return tool;
}

const Tool kFlat = cutter(0, 10);
const Tool kBall = cutter(1, 10);
const Tool kBull = cutter(2, 10, 2);
const Tool kVee = cone(10, 90);        // a chamfer mill: the flank rises 1 mm per mm
const Tool kDrill = cone(10, 118);     // rises 0.6 mm per mm
const Tool kBlunt = cone(10, 90, 1.0); // a 1 mm flat at the tip

// How far the cutter's surface lies above its tip at a distance d from its
// axis, and how far out it reaches, from the tool's own figures.
struct Profile {
    double reach;
    double rc = 0.0;  // corner radius
    double tip = 0.0; // flat radius of a cone
    double rise = 0.0;

    double lift(double d) const
    {
        if (rise > 0.0)
            return std::max(0.0, d - tip) * rise;
        const double e = std::max(0.0, d - (reach - rc));
        return rc - std::sqrt(std::max(0.0, rc * rc - e * e));
    }
};

Profile profileOf(const Tool& tool)
{
    Profile p{tool.diameter / 2.0};
    if (tool.type == 1)
        p.rc = p.reach;
    else if (tool.type == 2)
        p.rc = tool.cornerRadius;
    else if (tool.type == vortak::model::kConeCutterType) {
        p.tip = tool.tipDiameter / 2.0;
        p.rise = 1.0 / std::tan(tool.coneAngle / 2.0 * M_PI / 180.0);
        p.reach = std::min(p.reach, p.tip + tool.fluteLength / p.rise);
    }
    return p;
}

// The cutter's rest height found the slow way: over a dense lattice of points
// of the triangle, each lifting the cutter by its own profile.
double sampledDrop(const Triangle3D& t, double x, double y, const Tool& tool, int n)
{
    const Profile profile = profileOf(tool);
    double best = kNone;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; i + j <= n; ++j) {
            const double u = double(i) / n, v = double(j) / n;
            const Vec3 p = t.a + (t.b - t.a) * u + (t.c - t.a) * v;
            const double d = std::hypot(p.x - x, p.y - y);
            if (d > profile.reach)
                continue;
            best = std::max(best, p.z - profile.lift(d));
        }
    }
    return best;
}

double sampledDrop(const Mesh3D& mesh, double x, double y, const Tool& tool, int n)
{
    double best = kNone;
    for (const Triangle3D& t : mesh.triangles)
        best = std::max(best, sampledDrop(t, x, y, tool, n));
    return best;
}

} // namespace

TEST(MeshTest, EmptyMeshGivesNoContactAndNoSlices)
{
    const Mesh3D mesh;
    EXPECT_EQ(mesh.dropCutter(0, 0, kBall, 0.0), kNone);
    EXPECT_TRUE(mesh.sliceZ(0.0).empty());
    EXPECT_EQ(mesh.triangleCount(), 0u);
}

TEST(MeshTest, TriangleNormalFollowsWinding)
{
    const Triangle3D up(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    EXPECT_DOUBLE_EQ(up.normal.z, 1.0);
    const Triangle3D down(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0));
    EXPECT_DOUBLE_EQ(down.normal.z, -1.0);
    const Triangle3D flat(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2));
    EXPECT_EQ(flat.normal.z, 1.0); // degenerate: straight up
    EXPECT_EQ(up.maxX(), 1.0);
    EXPECT_EQ(up.minY(), 0.0);
}

TEST(MeshTest, CuttersRestOnTheBoxTopAndItsEdges)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    ASSERT_EQ(box.triangleCount(), 2u);
    for (const Tool& tool : {kFlat, kBall, kBull})
        EXPECT_DOUBLE_EQ(box.dropCutter(50, 50, tool, 0.0), 20.0) << tool.type;

    EXPECT_DOUBLE_EQ(box.dropCutter(105, 50, kFlat, 0.0), 20.0);  // rim touches the edge
    EXPECT_EQ(box.dropCutter(105.1, 50, kFlat, 0.0), kNone);
    EXPECT_DOUBLE_EQ(box.dropCutter(105, 50, kBall, 0.0), 15.0);  // edge level with the ball centre
    EXPECT_DOUBLE_EQ(box.dropCutter(101, 50, kBull, 0.0), 20.0);  // still on the flat bottom (rf = 3)
    // Allowance widens the cutter and offsets the surface.
    EXPECT_DOUBLE_EQ(box.dropCutter(106, 50, kFlat, 1.0), 20.0);
}

TEST(MeshTest, EdgesAreTestedEverywhereNotAtSamples)
{
    // Between the points 6.25 mm apart that sampling an edge would test.
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    EXPECT_DOUBLE_EQ(box.dropCutter(104.99, 53.125, kFlat, 0.0), 20.0);
    EXPECT_NEAR(box.dropCutter(103, 53.125, kBall, 0.0), 20.0 + 4.0 - 5.0, 1e-9);
    // Bull nose: the torus (rf 3, rc 2) meets the edge 4 mm away at sqrt(4 - 1) below its flat.
    EXPECT_NEAR(box.dropCutter(104, 53.125, kBull, 0.0), 20.0 + std::sqrt(3.0) - 2.0, 1e-9);
}

TEST(MeshTest, SlopedFacesCarryTheCutterOnItsUphillSide)
{
    // Rising 0.5 mm per mm along X: z = x / 2.
    const Mesh3D ramp = Mesh3D::createRamp(0, 100, 0, 100, 0, 50);
    const double root = std::sqrt(1.25);
    EXPECT_NEAR(ramp.dropCutter(50, 50, kFlat, 0.0), 27.5, 1e-9);                    // rim at x = 55
    EXPECT_NEAR(ramp.dropCutter(50, 50, kBall, 0.0), 25.0 + 5.0 * root - 5.0, 1e-9);
    EXPECT_NEAR(ramp.dropCutter(50, 50, kBull, 0.0), 25.0 + 1.5 + 2.0 * root - 2.0, 1e-9);
}

TEST(MeshTest, ConesRestByTheirFlankOnFlatsEdgesCornersAndSlopes)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Mesh3D ramp = Mesh3D::createRamp(0, 100, 0, 100, 0, 50);   // z = x / 2
    const Mesh3D steep = Mesh3D::createRamp(0, 100, 0, 100, 0, 200); // z = 2 x
    const double drillRise = 1.0 / std::tan(59.0 * M_PI / 180.0);
    Tool shortFlutes = cone(10, 60);
    shortFlutes.fluteLength = 2.0; // the cone ends 1.155 mm out
    const struct {
        const char* name;
        const Mesh3D* mesh;
        Tool tool;
        double x, y;
        double z;
    } rows[] = {
        {"on the top", &box, kVee, 50, 50, 20.0},
        {"flank on the edge", &box, kVee, 103, 50, 17.0},
        {"between the points an edge was once sampled at", &box, kVee, 104.99, 53.125, 15.01},
        {"rim on the edge", &box, kVee, 105, 50, 15.0},
        {"beyond the rim", &box, kVee, 105.1, 50, kNone},
        {"flank on the corner", &box, kVee, 103, 104, 15.0},
        {"drill flank on the edge", &box, kDrill, 103, 50, 20.0 - 3.0 * drillRise},
        {"flat tip still on the edge", &box, kBlunt, 100.5, 50, 20.0},
        {"blunt flank on the edge", &box, kBlunt, 103, 50, 17.5},
        {"cone ending with its flutes", &box, shortFlutes, 101, 50, 20.0 - std::sqrt(3.0)},
        {"past the end of its flutes", &box, shortFlutes, 101.2, 50, kNone},
        {"shallow slope: on the point", &ramp, kVee, 50, 50, 25.0},
        {"shallow slope: on the flat tip's edge", &ramp, kBlunt, 50, 50, 25.25},
        {"slope under the drill's flank", &ramp, kDrill, 50, 50, 25.0},
        {"steep slope: on the rim uphill", &steep, kVee, 50, 50, 105.0},
        {"steep slope under the drill", &steep, kDrill, 50, 50, 110.0 - 5.0 * drillRise},
        {"steep slope under the blunt cone", &steep, kBlunt, 50, 50, 105.5},
    };
    for (const auto& row : rows) {
        if (row.z == kNone)
            EXPECT_EQ(row.mesh->dropCutter(row.x, row.y, row.tool, 0.0), kNone) << row.name;
        else
            EXPECT_NEAR(row.mesh->dropCutter(row.x, row.y, row.tool, 0.0), row.z, 1e-9) << row.name;
    }
    // A cone of no usable angle is held as the cylinder as wide.
    EXPECT_DOUBLE_EQ(box.dropCutter(103, 50, cone(10, 180), 0.0), 20.0);
    EXPECT_DOUBLE_EQ(box.dropCutter(103, 50, cone(10, 90, 12), 0.0), 20.0);
}

// A coarse drill point and a bore through a plate: each with its own
// triangles, every cone against the lattice search at points over the
// point, its rim and the plate.
TEST(MeshTest, ConesMatchADenseSearchInAPointedHoleAndOnABoresRim)
{
    const int n = 8;
    auto ring = [n](double radius, int i, double z) {
        const double a = 2.0 * M_PI * i / n;
        return Vec3(radius * std::cos(a), radius * std::sin(a), z);
    };
    // A drill point 3.4 mm in radius, 2.043 deep, in a plate at Z 0.
    Mesh3D point;
    for (int i = 0; i < n; ++i) {
        point.addTriangle(Triangle3D(Vec3(0, 0, -2.043), ring(3.4, i, 0), ring(3.4, i + 1, 0)));
        point.addTriangle(Triangle3D(ring(3.4, i, 0), ring(8, i, 0), ring(8, i + 1, 0)));
        point.addTriangle(Triangle3D(ring(3.4, i, 0), ring(8, i + 1, 0), ring(3.4, i + 1, 0)));
    }
    // A bore of radius 3 through it, with its wall.
    Mesh3D bore;
    for (int i = 0; i < n; ++i) {
        bore.addTriangle(Triangle3D(ring(3, i, 0), ring(8, i, 0), ring(8, i + 1, 0)));
        bore.addTriangle(Triangle3D(ring(3, i, 0), ring(8, i + 1, 0), ring(3, i + 1, 0)));
        bore.addTriangle(Triangle3D(ring(3, i, 0), ring(3, i + 1, 0), ring(3, i, -5)));
        bore.addTriangle(Triangle3D(ring(3, i + 1, 0), ring(3, i + 1, -5), ring(3, i, -5)));
    }
    for (Mesh3D* mesh : {&point, &bore})
        mesh->buildIndex();
    const Tool tools[] = {cone(6.8, 118), kVee, kBlunt, cone(3, 60, 0.2)};
    const double spots[][2] = {{0, 0}, {0.7, -0.4}, {2.5, 1.0}, {-3.3, 0.2}, {4.2, 2.9}, {0, 6.5}};
    for (const Mesh3D* mesh : {&point, &bore}) {
        for (const Tool& tool : tools) {
            for (const auto& spot : spots) {
                const double exact = mesh->dropCutter(spot[0], spot[1], tool, 0.0);
                const double sampled = sampledDrop(*mesh, spot[0], spot[1], tool, 300);
                if (sampled == kNone) {
                    EXPECT_EQ(exact, kNone); // a small cone over the bore
                    continue;
                }
                EXPECT_GE(exact, sampled - 1e-7) << tool.coneAngle << " at " << spot[0] << ", " << spot[1];
                EXPECT_LE(exact, sampled + 0.03 * (1.0 + profileOf(tool).rise))
                    << tool.coneAngle << " at " << spot[0] << ", " << spot[1];
            }
        }
    }
    // The drill of the point's own angle would sit on its apex, but the
    // octagon's rim stands 3.4 cos 22.5° from the axis, inside its flank.
    EXPECT_NEAR(point.dropCutter(0, 0, cone(6.8, 118), 0.0), -3.4 * std::cos(M_PI / n) / std::tan(59.0 * M_PI / 180.0),
                1e-9);
    // Over the bore the 90° cone hangs on its rim: its flank meets the
    // octagon's sides 3 cos 22.5° from the axis.
    EXPECT_NEAR(bore.dropCutter(0, 0, kVee, 0.0), -3.0 * std::cos(M_PI / n), 1e-9);
}

TEST(MeshTest, FacesAreMetFromAboveWhateverTheirWinding)
{
    // A sloped triangle and its twin with two corners swapped (normal down):
    // the cutter far from every edge rests on the face at the same height.
    const Vec3 a(0, 0, 10), b(100, 0, 30), c(0, 100, 10);
    const Triangle3D up(a, b, c);
    const Triangle3D down(a, c, b);
    ASSERT_GT(up.normal.z, 0.0);
    ASSERT_LT(down.normal.z, 0.0);
    for (const Tool& tool : {kFlat, kBall, kBull}) {
        Mesh3D upMesh, downMesh;
        upMesh.addTriangle(up);
        downMesh.addTriangle(down);
        const double face = upMesh.dropCutter(25, 25, tool, 0.0);
        EXPECT_GT(face, 15.0) << tool.type; // on the face, well above its low edge
        EXPECT_NEAR(downMesh.dropCutter(25, 25, tool, 0.0), face, 1e-12) << tool.type;
        EXPECT_NEAR(downMesh.dropCutterTriangle(down, 25, 25, tool, 0.5),
                    upMesh.dropCutterTriangle(up, 25, 25, tool, 0.5), 1e-12)
            << tool.type;
    }

    // A vertical triangle is touched only by its edges and corners.
    Mesh3D wall;
    wall.addTriangle(Triangle3D(Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(0, 5, 8)));
    EXPECT_DOUBLE_EQ(wall.dropCutter(3, 5, kFlat, 0.0), 8.0);
    EXPECT_EQ(wall.dropCutter(6, 5, kFlat, 0.0), kNone);
}

TEST(MeshTest, RewoundMeshGivesTheSameRestHeights)
{
    // A wavy surface whose triangles are wound face up, and the same surface
    // with a random half of them wound face down, as meshes from outside are.
    auto z = [](double x, double y) { return 6.0 * std::sin(x / 6.0) * std::cos(y / 5.0) + 0.05 * x; };
    Mesh3D consistent, rewound;
    std::mt19937 random(11);
    std::bernoulli_distribution flip(0.5);
    int flipped = 0;
    const int n = 36;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x0 = -45 + i * 2.5, y0 = -45 + j * 2.5, x1 = x0 + 2.5, y1 = y0 + 2.5;
            const Vec3 a(x0, y0, z(x0, y0)), b(x1, y0, z(x1, y0)), c(x1, y1, z(x1, y1)), d(x0, y1, z(x0, y1));
            for (const Triangle3D& t : {Triangle3D(a, b, c), Triangle3D(a, c, d)}) {
                consistent.addTriangle(t);
                const bool down = flip(random);
                flipped += down;
                rewound.addTriangle(down ? Triangle3D(t.a, t.c, t.b) : t);
            }
        }
    }
    ASSERT_EQ(consistent.triangleCount(), 2u * n * n);
    ASSERT_GT(flipped, n * n / 2);
    consistent.buildIndex(5.0);
    rewound.buildIndex(5.0);

    struct Case {
        const char* name;
        Tool tool;
    };
    const Case cases[] = {{"flat", cutter(0, 6)}, {"ball", cutter(1, 3)}, {"bull nose", cutter(2, 8, 1.5)}};
    for (const Case& c : cases) {
        int differing = 0;
        for (double x = -44.0; x <= 44.0; x += 0.8) {
            for (double y = -44.0; y <= 44.0; y += 0.8) {
                const double want = consistent.dropCutter(x, y, c.tool, 0.0);
                ASSERT_GT(want, -20.0) << c.name;
                if (std::fabs(rewound.dropCutter(x, y, c.tool, 0.0) - want) > 1e-9)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(MeshTest, ExactContactsMatchADenseSearchOnRandomTriangles)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-12.0, 12.0);
    std::uniform_real_distribution<double> height(-6.0, 6.0);
    const Tool tools[] = {kFlat, kBall, kBull, cutter(2, 8, 3.5), cutter(1, 3), kVee, kDrill, kBlunt, cone(6, 60, 0.2)};
    int contacts = 0;
    for (int trial = 0; trial < 150; ++trial) {
        Triangle3D t(Vec3(coord(random), coord(random), height(random)),
                     Vec3(coord(random), coord(random), height(random)),
                     Vec3(coord(random), coord(random), height(random)));
        // Faces that look down touch by their edges only; keep them all up.
        if (t.normal.z < 0)
            t = Triangle3D(t.a, t.c, t.b);
        Mesh3D mesh;
        mesh.addTriangle(t);
        const double x = coord(random) * 0.8, y = coord(random) * 0.8;
        for (const Tool& tool : tools) {
            const double exact = mesh.dropCutterTriangle(t, x, y, tool, 0.0);
            const double sampled = sampledDrop(t, x, y, tool, 400);
            if (sampled == kNone && exact == kNone)
                continue;
            ++contacts;
            // Never below any point of the triangle, and no higher than the
            // lattice spacing allows.
            ASSERT_GE(exact, sampled - 1e-7) << "trial " << trial << " type " << tool.type;
            ASSERT_LE(exact, sampled + 0.05 * (1.0 + profileOf(tool).rise))
                << "trial " << trial << " type " << tool.type;
        }
    }
    EXPECT_GT(contacts, 600);
}

TEST(MeshTest, GridQueriesEqualAFullScan)
{
    // A wavy surface of many small triangles with an index, and the same
    // triangles without one (every triangle is a candidate).
    Mesh3D indexed;
    const int n = 40;
    auto z = [](double x, double y) { return 3.0 * std::sin(x / 7.0) * std::cos(y / 5.0); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x0 = -50 + i * 2.5, y0 = -50 + j * 2.5, x1 = x0 + 2.5, y1 = y0 + 2.5;
            const Vec3 a(x0, y0, z(x0, y0)), b(x1, y0, z(x1, y0)), c(x1, y1, z(x1, y1)), d(x0, y1, z(x0, y1));
            indexed.addTriangle(Triangle3D(a, b, c));
            indexed.addTriangle(Triangle3D(a, c, d));
        }
    }
    Mesh3D scanned = indexed;
    indexed.buildIndex(7.0);
    ASSERT_TRUE(scanned.grid.empty());

    std::mt19937 random(3);
    std::uniform_real_distribution<double> coord(-60.0, 60.0);
    for (int q = 0; q < 300; ++q) {
        const double x = coord(random), y = coord(random);
        for (const Tool& tool : {kFlat, kBall, kBull, cutter(0, 44), kVee, kBlunt})
            ASSERT_EQ(indexed.dropCutter(x, y, tool, 0.5), scanned.dropCutter(x, y, tool, 0.5)) << x << " " << y;
    }
}

// The index a cutter gets only narrows its candidates: rest heights equal
// those of the 10 mm index and of no index at all, bit for bit.
TEST(MeshTest, PerCutterIndexGivesTheSameZAsAFixedOne)
{
    Mesh3D fine;
    const int n = 80;
    auto z = [](double x, double y) { return 2.0 * std::sin(x / 3.0) * std::cos(y / 2.0) + 0.1 * x; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x0 = i * 0.5, y0 = j * 0.5, x1 = x0 + 0.5, y1 = y0 + 0.5;
            const Vec3 a(x0, y0, z(x0, y0)), b(x1, y0, z(x1, y0)), c(x1, y1, z(x1, y1)), d(x0, y1, z(x0, y1));
            fine.addTriangle(Triangle3D(a, b, c));
            fine.addTriangle(Triangle3D(a, c, d));
        }
    }
    Mesh3D fixed = fine;
    Mesh3D scanned = fine;
    fixed.buildIndex(10.0);
    fine.buildIndex();
    EXPECT_TRUE(fine.grid.empty());

    std::mt19937 random(5);
    std::uniform_real_distribution<double> coord(-3.0, 43.0);
    const Tool tools[] = {cutter(1, 3), cutter(0, 3), cutter(2, 4, 1), kBall, cutter(0, 44), cutter(1, 0.5),
                          kDrill, cone(3, 60, 0.2)};
    for (int q = 0; q < 400; ++q) {
        const double x = coord(random), y = coord(random);
        for (const Tool& tool : tools) {
            const double expected = fixed.dropCutter(x, y, tool, 0.0);
            ASSERT_EQ(fine.dropCutter(x, y, tool, 0.0), expected) << tool.type << " " << tool.diameter;
            ASSERT_EQ(scanned.dropCutter(x, y, tool, 0.0), expected) << tool.type << " " << tool.diameter;
        }
    }
    // A copy shares what was built and answers the same.
    const Mesh3D copy = fine;
    EXPECT_EQ(copy.dropCutter(20, 20, cutter(1, 3), 0.0), fixed.dropCutter(20, 20, cutter(1, 3), 0.0));
}

// The cell follows the cutter within 1..10 mm unless the mesh is so dense
// that a cell would hold more than about 64 triangles.
TEST(MeshTest, IndexCellFollowsCutterAndDensity)
{
    auto grid = [](double size, int n) {
        Mesh3D m;
        const double step = size / n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Vec3 a(i * step, j * step, 0), b(a.x + step, a.y, 0), c(a.x + step, a.y + step, 0),
                    d(a.x, a.y + step, 0);
                m.addTriangle(Triangle3D(a, b, c));
                m.addTriangle(Triangle3D(a, c, d));
            }
        return m;
    };
    const Mesh3D sparse = grid(100, 10);  // 0.02 triangles per mm²
    const Mesh3D dense = grid(20, 80);    // 32 triangles per mm²
    const struct {
        const Mesh3D* mesh;
        double radius;
        double cell;
    } rows[] = {
        {&sparse, 1.5, 3.0}, {&sparse, 0.2, 1.0}, {&sparse, 22.0, 10.0}, {&sparse, 1.3, 2.5},
        {&dense, 1.5, 1.25}, {&dense, 0.2, 1.0}, {&dense, 22.0, 1.25},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.mesh->indexCellFor(row.radius), row.cell) << row.radius;
    EXPECT_EQ(Mesh3D().indexCellFor(1.5), 3.0);
}

TEST(MeshTest, IndexCellsAndKeys)
{
    Mesh3D mesh;
    mesh.addTriangle(Triangle3D(Vec3(-5, 1, 0), Vec3(15, 1, 0), Vec3(0, 2, 0)));
    mesh.buildIndex(0.2);
    EXPECT_EQ(mesh.cellSize, 1.0);

    mesh.buildIndex(10.0);
    EXPECT_EQ(mesh.grid.size(), 3u);
    for (int ix : {-1, 0, 1})
        EXPECT_EQ(mesh.grid.count(mesh.cellKey(ix, 0)), 1u) << ix;

    EXPECT_NE(mesh.cellKey(-1, 0), mesh.cellKey(0, -1));
    EXPECT_NE(mesh.cellKey(-1, -1), mesh.cellKey(0, -1));
    EXPECT_EQ(mesh.cellKey(0, -1), 0xFFFFFFFFll);
    EXPECT_EQ(mesh.cellKey(1, 2), (1ll << 32) | 2);
}

TEST(MeshTest, TrianglesAddedAfterTheIndexWaitForARebuild)
{
    Mesh3D mesh = Mesh3D::createBox(0, 10, 0, 10, 0, 5);
    mesh.addTriangle(Triangle3D(Vec3(100, 100, 9), Vec3(110, 100, 9), Vec3(100, 110, 9)));
    EXPECT_EQ(mesh.boundsMax.z, 9.0);
    EXPECT_EQ(mesh.dropCutter(102, 102, kFlat, 0.0), kNone);
    mesh.buildIndex(10.0);
    EXPECT_EQ(mesh.dropCutter(102, 102, kFlat, 0.0), 9.0);

    mesh.clear();
    EXPECT_EQ(mesh.triangleCount(), 0u);
    EXPECT_TRUE(mesh.grid.empty());
    EXPECT_EQ(mesh.boundsMin.x, 1e9);
    EXPECT_EQ(mesh.cellSize, 10.0);
    EXPECT_EQ(mesh.dropCutter(5, 5, kFlat, 0.0), kNone);
}

TEST(MeshTest, HemisphereSizeAndShape)
{
    EXPECT_EQ(Mesh3D::createHemisphere(Vec3(), 10, 16).triangleCount(), 256u);
    EXPECT_EQ(Mesh3D::createHemisphere(Vec3(), 10, 4).triangleCount(), 64u);

    const Mesh3D dome = Mesh3D::createHemisphere(Vec3(0, 0, 0), 50, 64);
    EXPECT_NEAR(dome.dropCutter(0, 0, kBall, 0.0), 50.0, 1e-9);
    // The ball centre stays 55 mm from the sphere centre; facets lie a little inside.
    const double onSphere = std::sqrt(55.0 * 55.0 - 20.0 * 20.0) - 5.0;
    EXPECT_NEAR(dome.dropCutter(20, 0, kBall, 0.0), onSphere, 0.15);
    EXPECT_LE(dome.dropCutter(20, 0, kBall, 0.0), onSphere + 1e-9);
}

TEST(MeshTest, SliceZ)
{
    const Mesh3D ramp = Mesh3D::createRamp(0, 100, 0, 100, 0, 50);
    const auto cut = ramp.sliceZ(25.0);
    ASSERT_EQ(cut.size(), 2u);
    for (const auto& [p, q] : cut) {
        EXPECT_NEAR(p.x, 50.0, 1e-9);
        EXPECT_NEAR(q.x, 50.0, 1e-9);
        EXPECT_DOUBLE_EQ(p.z, 25.0);
    }
    EXPECT_TRUE(ramp.sliceZ(60.0).empty());

    // Lying in the plane, or touching it at one corner only: no segment.
    EXPECT_TRUE(Mesh3D::createBox(0, 10, 0, 10, 0, 20).sliceZ(20.0).empty());
    Mesh3D corner;
    corner.addTriangle(Triangle3D(Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(0, 1, 1)));
    EXPECT_TRUE(corner.sliceZ(0.0).empty());
}
