#include "simulation/shapeslicer.h"

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeShell.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "simulation/contourstockengine.h"

namespace {

constexpr double kScale = 1000000.0;
constexpr double kPi = 3.14159265358979323846;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

double area(const clip::Paths& paths)
{
    double a = 0.0;
    for (const clip::Path& p : paths)
        a += clip::Clipper::Area(p);
    return a / (kScale * kScale);
}

// A ring standing on edge, its axis along Y.
TopoDS_Shape ring() { return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp::DY()), 4.0, 1.5).Shape(); }

double ringDistance(double x, double y, double z) { return std::abs(std::hypot(std::hypot(x, z) - 4.0, y) - 1.5); }

// The largest distance of a section vertex from the solid's surface.
double worstDeviation(const clip::Paths& paths, const std::function<double(double, double)>& distance)
{
    double worst = 0.0;
    for (const clip::Path& path : paths) {
        for (const clip::IntPoint& p : path)
            worst = std::max(worst, distance(p.X / kScale, p.Y / kScale));
    }
    return worst;
}

// A solid's sections as the layered stock takes them: every vertex within
// 0.002 mm of the surface (twice the mesh's deflection), the area of the
// true section, and no loop left open.
TEST(ShapeSlicer, SectionsLieOnTheSurfaceOfEveryKindOfFace)
{
    // A ring standing on edge (axis along Y), R 4, r 1.5: a plane at z
    // cuts its tube in two loops, or one near its top, curves the kernel
    // only walks.
    const TopoDS_Shape torus = ring();
    const auto torusDistance = [](double z) { return [z](double x, double y) { return ringDistance(x, y, z); }; };
    // Area of {(x, y): (hypot(x, z) - 4)^2 + y^2 <= 1.5^2} by strips in x.
    const auto torusArea = [](double z) {
        double a = 0.0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            const double x = -5.5 + 11.0 * (i + 0.5) / n;
            const double q = std::hypot(x, z) - 4.0;
            if (std::abs(q) < 1.5)
                a += 2.0 * std::sqrt(2.25 - q * q) * 11.0 / n;
        }
        return a;
    };
    const TopoDS_Shape holed =
        BRepAlgoAPI_Cut(box(0, 0, 0, 40, 30, 10),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -1), gp::DZ()), 5.0, 12.0).Shape())
            .Shape();
    struct Row {
        std::string name;
        TopoDS_Shape shape;
        double z;
        std::function<double(double, double)> distance;
        double area;
    };
    const std::vector<Row> rows{
        {"plate with a bore", holed, 4.0,
         [](double x, double y) {
             const double toBore = std::abs(std::hypot(x - 20, y - 15) - 5.0);
             const double toSide = std::min({std::abs(x), std::abs(x - 40), std::abs(y), std::abs(y - 30)});
             return std::min(toBore, toSide);
         },
         1200.0 - kPi * 25.0},
        {"ring at 1", torus, 1.0, torusDistance(1.0), torusArea(1.0)},
        {"ring near its top", torus, 5.2, torusDistance(5.2), torusArea(5.2)},
    };
    for (const Row& row : rows) {
        const auto slicer = cam::makeShapeSlicer(row.shape, 0.01);
        ASSERT_TRUE(slicer->meshed()) << row.name;
        const clip::Paths mesh = slicer->at(row.z);
        EXPECT_LE(worstDeviation(mesh, row.distance), 0.002) << row.name;
        EXPECT_NEAR(area(mesh), row.area, 0.005 * row.area) << row.name;
        // The kernel's section of the same plane.
        const clip::Paths kernel = cam::section(row.shape, row.z);
        EXPECT_EQ(mesh.size(), kernel.size()) << row.name;
    }
    // A box gives its corners exactly.
    const clip::Paths square = cam::makeShapeSlicer(box(0, 0, 0, 10, 20, 5), 0.01)->at(2.5);
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(square[0].size(), 4u);
    EXPECT_DOUBLE_EQ(area(square), 200.0);
    // Above or below the solid: nothing.
    EXPECT_TRUE(cam::makeShapeSlicer(torus, 0.01)->at(5.6).empty());
}

// The layered stock of a ring target: its layers' target sections lie on
// the surface within 0.002 mm, as the kernel's sections of it do.
TEST(ShapeSlicer, LayeredStockTargetSectionsFollowTheSurface)
{
    cam::ContourStockEngine e;
    e.initialize(box(-6, -2, -3, 6, 2, 3), ring(), {-2.0, -1.0, 0.0, 1.0, 2.0}, 0.01);
    ASSERT_EQ(e.getLayers().size(), 6u);
    for (const auto& layer : e.getLayers()) {
        const double z = 0.5 * (layer.zBottom + layer.zTop);
        const double worst =
            worstDeviation(layer.targetSection, [z](double x, double y) { return ringDistance(x, y, z); });
        EXPECT_LE(worst, 0.002) << "layer at " << z;
        EXPECT_FALSE(layer.targetSection.empty()) << "layer at " << z;
    }
}

// A shell left open gives mesh loops that do not close: its sections are
// the kernel's.
TEST(ShapeSlicer, AnOpenShellTakesTheKernelSection)
{
    const TopoDS_Shape solid = box(0, 0, 0, 10, 10, 10);
    TopoDS_Shape open;
    for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
        open = ex.Current();
        break;
    }
    const auto slicer = cam::makeShapeSlicer(open, 0.01);
    EXPECT_EQ(slicer->at(5.0), cam::section(open, 5.0));
}

// Told to stop while it meshes, a slicer holds nothing; told to go on, it
// meshes as it would unasked.
TEST(ShapeSlicer, MeshingStopsWhenAsked)
{
    const TopoDS_Shape torus = ring();
    std::size_t asked = 0;
    const cam::ShapeSlicer stopped(torus, 0.001, cam::ShapeSlicer::kTriangleBudget, [&] { return ++asked < 2; });
    EXPECT_TRUE(stopped.cancelled());
    EXPECT_FALSE(stopped.meshed());
    EXPECT_EQ(asked, 2u);

    const cam::ShapeSlicer unasked(torus, 0.001);
    const cam::ShapeSlicer going(torus, 0.001, cam::ShapeSlicer::kTriangleBudget, [] { return true; });
    EXPECT_FALSE(going.cancelled());
    EXPECT_TRUE(going.meshed());
    EXPECT_EQ(going.triangleCount(), unasked.triangleCount());
    EXPECT_EQ(going.at(1.0), unasked.at(1.0));
}

// A body that would mesh past the triangle budget: a coarser mesh whose
// sections still lie within twice the asked deflection, or the kernel's
// sections once even that would not fit.
TEST(ShapeSlicer, ALargeBodyKeepsItsMeshWithinTheBudget)
{
    // A ball of radius 5 takes some 50,000 triangles at 0.001 mm.
    const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(5.0).Shape();
    const double z = 1.0;
    const auto ballDistance = [z](double x, double y) { return std::abs(std::sqrt(x * x + y * y + z * z) - 5.0); };
    struct Row {
        std::string name;
        std::size_t budget;
        bool meshed;
        bool coarser;
    };
    const std::vector<Row> rows{
        {"within the budget", cam::ShapeSlicer::kTriangleBudget, true, false},
        {"over the budget", 30000, true, true},
        {"far over the budget", 20000, false, false},
    };
    for (const Row& row : rows) {
        const cam::ShapeSlicer slicer(ball, 0.001, row.budget);
        ASSERT_EQ(slicer.meshed(), row.meshed) << row.name;
        const clip::Paths at = slicer.at(z);
        if (!row.meshed) {
            EXPECT_EQ(at, cam::section(ball, z)) << row.name;
            continue;
        }
        EXPECT_LE(slicer.triangleCount(), row.budget) << row.name;
        if (row.coarser) {
            EXPECT_GT(slicer.meshDeflection(), 0.001) << row.name;
            EXPECT_LE(slicer.meshDeflection(), 0.002) << row.name;
        } else {
            EXPECT_DOUBLE_EQ(slicer.meshDeflection(), 0.001) << row.name;
        }
        EXPECT_LE(worstDeviation(at, ballDistance), 0.002) << row.name;
        EXPECT_NEAR(area(at), kPi * 24.0, 0.002 * kPi * 24.0) << row.name;
    }

    // A ball two metres across would take some ten million triangles: the
    // layered stock's slicer hands it to the kernel at once.
    const TopoDS_Shape large = BRepPrimAPI_MakeSphere(1000.0).Shape();
    const auto slicer = cam::makeShapeSlicer(large, 0.01);
    EXPECT_FALSE(slicer->meshed());
    EXPECT_EQ(slicer->at(500.0), cam::section(large, 500.0));
}

} // namespace
