#include "canvas/stepigesreader.h"

#include <cmath>
#include <map>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <BRep_Tool.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include <gtest/gtest.h>

#include "canvas/canvaswidget.h"
#include "tests/canvas/stepfixtures.h"

namespace {

class StepIgesReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        ASSERT_TRUE(dir.isValid());
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

double minX(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return x0;
}

bool meshed(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        if (BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location).IsNull())
            return false;
    }
    return true;
}

TEST(StepIgesPath, StepOnlyForStepSuffixesInAnyCase)
{
    const std::map<QString, bool> cases = {{"PART.STP", true},  {"part.Step", true}, {"a/b.stp", true},
                                           {"part.igs", false}, {"part.iges", false}, {"part.step.txt", false},
                                           {"part", false}};
    for (const auto& [path, step] : cases)
        EXPECT_EQ(canvas::isStepPath(path), step) << path.toStdString();
}

// The product structure: instance names and placements, parts of one label,
// layers as levels, a layer name without digits kept for the run.
TEST_F(StepIgesReader, AssemblyGivesNamedBodiesOnLayerLevels)
{
    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("asm.STP")));
    canvas::StepIgesContent content;
    ASSERT_TRUE(canvas::readStepOrIges(file("asm.STP"), 1, {}, {}, content));

    const std::vector<std::pair<std::string, int>> expected = {
        {"Left", 1},           {"Right", 1}, {"Bracket - Part 1", 1}, {"Bracket - Part 2", 1},
        {"Bracket - Part 3", 1}, {"12", 12}, {"Layer 7", 7},         {"Holes", 2}};
    ASSERT_EQ(content.bodies.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(content.bodies[i].name, expected[i].first) << i;
        EXPECT_EQ(content.bodies[i].level, expected[i].second) << content.bodies[i].name;
        EXPECT_TRUE(meshed(content.bodies[i].shape)) << content.bodies[i].name;
    }
    EXPECT_NEAR(minX(content.bodies[0].shape), 0.0, 1e-6);
    EXPECT_NEAR(minX(content.bodies[1].shape), 30.0, 1e-6);
    EXPECT_NEAR(minX(content.bodies[3].shape), 15.0, 1e-6);
    EXPECT_FALSE(content.shape.IsNull());
    EXPECT_TRUE(content.entities.empty());
    ASSERT_EQ(content.layerLevels.count("Holes"), 1u);

    // Later in the run, with levels 1 and 2 in use, "Holes" keeps level 2
    // while unlayered bodies move to the first free level.
    canvas::StepIgesContent again;
    ASSERT_TRUE(canvas::readStepOrIges(file("asm.STP"), 1, {1, 2}, content.layerLevels, again));
    ASSERT_EQ(again.bodies.size(), expected.size());
    EXPECT_EQ(again.bodies[0].level, 3);
    EXPECT_EQ(again.bodies[7].level, 2);
    EXPECT_EQ(again.layerLevels, content.layerLevels);
}

TEST_F(StepIgesReader, IgesSolidsGetNumberedNamesOnConsecutiveLevelsFromTheBase)
{
    ASSERT_TRUE(stepfixtures::writeIges(
        file("three.igs"),
        {stepfixtures::cube(0, 0, 0), stepfixtures::cube(20, 0, 0), stepfixtures::cube(40, 0, 0)}));
    struct Case {
        int active;
        std::set<int> used;
        int firstLevel;
    };
    for (const Case& c : {Case{1, {}, 1}, Case{1, {1}, 2}, Case{3, {1, 3, 4}, 5}}) {
        canvas::StepIgesContent content;
        ASSERT_TRUE(canvas::readStepOrIges(file("three.igs"), c.active, c.used, {}, content));
        ASSERT_EQ(content.bodies.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(content.bodies[k].name, "Solid " + std::to_string(k + 1));
            EXPECT_EQ(content.bodies[k].level, c.firstLevel + k) << "active " << c.active;
            EXPECT_EQ(TopExp_Explorer(content.bodies[k].shape, TopAbs_SOLID).More(), true);
        }
    }
}

// Free edges: a 3/4 turn about X is an arc on "Right", a closed one a
// circle, a straight one a line on "Top", a B-spline nothing; without faces
// there is no body and no compound.
TEST_F(StepIgesReader, FreeCurvesBecomeSketchEntitiesOnTheActiveLevel)
{
    const TopoDS_Shape line = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge();
    const TopoDS_Shape circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(50, 0, 0), gp::DZ()), 3)).Edge();
    for (const char* name : {"curves.step", "curves.iges"}) {
        const QString path = file(name);
        const TopoDS_Compound curves = stepfixtures::compoundOf(
            {stepfixtures::threeQuarterArc(), circle, line, stepfixtures::bsplineEdge()});
        ASSERT_TRUE(canvas::isStepPath(path) ? stepfixtures::writeStep(path, curves)
                                             : stepfixtures::writeIges(path, {curves}));
        canvas::StepIgesContent content;
        ASSERT_TRUE(canvas::readStepOrIges(path, 4, {}, {}, content)) << name;
        EXPECT_TRUE(content.bodies.empty()) << name;
        EXPECT_TRUE(content.shape.IsNull()) << name;
        int arcs = 0, circles = 0, lines = 0;
        for (const geom::Entity& e : content.entities) {
            if (const auto* arc = std::get_if<geom::Arc>(&e)) {
                ++arcs;
                EXPECT_EQ(arc->plane, "Right");
                EXPECT_EQ(arc->level, 4);
                EXPECT_NEAR(arc->center.x, 0, 1e-6);
                EXPECT_NEAR(arc->center.y, 0, 1e-6);
                EXPECT_NEAR(arc->center.z, 20, 1e-6);
                EXPECT_NEAR(arc->radius, 5, 1e-6);
                // In the (y, z) frame of "Right" the turn runs counter-clockwise
                // through 270 degrees.
                double sweep = arc->ccw ? arc->endAngle - arc->startAngle : arc->startAngle - arc->endAngle;
                if (sweep < 0)
                    sweep += 2 * M_PI;
                EXPECT_TRUE(arc->ccw);
                EXPECT_NEAR(sweep, 1.5 * M_PI, 1e-6) << name;
            } else if (const auto* c = std::get_if<geom::Circle>(&e)) {
                ++circles;
                EXPECT_EQ(c->plane, "Top");
                EXPECT_NEAR(c->center.x, 50, 1e-6);
                EXPECT_NEAR(c->radius, 3, 1e-6);
            } else if (const auto* l = std::get_if<geom::Line>(&e)) {
                ++lines;
                EXPECT_EQ(l->plane, "Top");
                EXPECT_NEAR(std::abs(l->end.x - l->start.x), 10, 1e-6);
            }
        }
        EXPECT_EQ(arcs, 1) << name;
        EXPECT_EQ(circles, 1) << name;
        EXPECT_EQ(lines, 1) << name;
        EXPECT_EQ(content.entities.size(), 3u) << name;
    }
}

TEST_F(StepIgesReader, UnreadableFilesAreRefused)
{
    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("good.step")));
    ASSERT_TRUE(stepfixtures::writeTruncated(file("good.step"), file("truncated.step")));
    {
        QFile text(file("notes.step"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("These are not the solids you are looking for.\n");
    }
    QFile::copy(file("notes.step"), file("notes.igs"));
    QFile(file("empty.stp")).open(QIODevice::WriteOnly);
    for (const char* name : {"missing.step", "missing.igs", "truncated.step", "notes.step", "notes.igs", "empty.stp"}) {
        canvas::StepIgesContent content;
        EXPECT_FALSE(canvas::readStepOrIges(file(name), 1, {}, {}, content)) << name;
    }
}

// A model some 10 m across is meshed relative to its size: the read keeps
// under 1 GB of data in a child process where more would fail.
//
// In a child process of its own: writes the plate, caps the data memory at
// 1 GB and reads it; exits 0 when it read one body with every face meshed.
// At 0.01 mm the plate takes some 24 million triangles and 4 GB.
void readPlateUnderCap(const QString& path)
{
    if (!stepfixtures::writeStep(path, stepfixtures::filletedPlate()))
        _exit(2);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
    setrlimit(RLIMIT_DATA, &limit);
    canvas::StepIgesContent content;
    bool ok = false;
    try {
        ok = canvas::readStepOrIges(path, 1, {}, {}, content);
    } catch (...) {
        _exit(3);
    }
    if (!ok || content.bodies.size() != 1)
        _exit(4);
    // A mesher out of memory drops faces silently: every face must be shown.
    for (TopExp_Explorer it(content.bodies.front().shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        if (BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location).IsNull())
            _exit(5);
    }
    _exit(0);
}

TEST_F(StepIgesReader, LargeModelImportsUnderAMemoryCap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readPlateUnderCap(file("plate.step")), ::testing::ExitedWithCode(0), "");
}

// The estimate decides before any triangle is made; a cancel stops the read.
TEST_F(StepIgesReader, TooLargeOrCancelledReadsGiveNothing)
{
    ASSERT_TRUE(stepfixtures::writeIges(file("one.igs"), {stepfixtures::cube(0, 0, 0)}));
    const double previous = canvas::setTriangleEstimateOverride(25.4e6);
    canvas::ReadProgress refused;
    canvas::StepIgesContent content;
    EXPECT_FALSE(canvas::readStepOrIges(file("one.igs"), 1, {}, {}, content, &refused));
    canvas::setTriangleEstimateOverride(previous);
    EXPECT_EQ(refused.refusal, "This model is too large to display at full detail (about 25 million triangles); it "
                               "was not imported.");
    EXPECT_TRUE(content.bodies.empty());

    canvas::ReadProgress cancelled;
    cancelled.cancel();
    EXPECT_FALSE(canvas::readStepOrIges(file("one.igs"), 1, {}, {}, content, &cancelled));
    EXPECT_TRUE(cancelled.refusal.isEmpty());
    EXPECT_TRUE(content.bodies.empty());

    canvas::ReadProgress watched;
    ASSERT_TRUE(canvas::readStepOrIges(file("one.igs"), 1, {}, {}, content, &watched));
    EXPECT_EQ(content.bodies.size(), 1u);
    EXPECT_GT(watched.fraction(), 0.9);
}

// The display deflection follows the body's size; the estimate grows as
// the deflection shrinks and counts curved faces by their radius.
TEST(StepIgesDisplayMesh, DeflectionAndEstimateFollowTheBody)
{
    EXPECT_DOUBLE_EQ(canvas::displayDeflection(stepfixtures::cube(0, 0, 0)), 0.01);
    const TopoDS_Shape big = BRepPrimAPI_MakeBox(3000, 4000, 12000).Shape();
    EXPECT_NEAR(canvas::displayDeflection(big), 0.0005 * 13000, 1e-6);
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(10, 100).Shape();
    const double fine = canvas::estimateTriangles(pin, 0.01);
    const double coarse = canvas::estimateTriangles(pin, 1.0);
    // The side: 2 pi 10 x 100 mm² in triangles of sides sqrt(8 x 10 x d);
    // each cap a few along its one edge.
    EXPECT_NEAR(fine, 2 * 2 * M_PI * 10 * 100 / 0.8 + 8, 1.0);
    EXPECT_LT(coarse, fine / 10);
    EXPECT_LT(canvas::estimateTriangles(big, 6.5), 100.0);
}

// Without a 3D view there is nothing to show the bodies in.
TEST_F(StepIgesReader, CanvasWithoutViewImportsNothing)
{
    ASSERT_TRUE(stepfixtures::writeAssemblyStep(file("asm.step")));
    CanvasWidget canvas;
    EXPECT_FALSE(canvas.importStepOrIges(file("asm.step")));
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_FALSE(canvas.canUndo());
}

} // namespace
