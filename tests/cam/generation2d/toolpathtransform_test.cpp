/*
 * Exercises the code that copies finished toolpaths by translating, rotating or mirroring them.
 * Small helpers build clean source operations and a transform that names them by id; generate then
 * looks those ids up in an ordered operation list and fills the transform's generatedOperations
 * and toolpath. A source has to be generated, marked clean and placed before its transform, and a
 * chained transform needs its inner one generated first. After that, sourcesCurrent tells whether
 * the copies still match their sources, using hashes of the kind the last test rebuilds step by
 * step. Refusals are checked by their exact message and, in several cases, by the absence of
 * leftover copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/threadgenerator.h"
#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;
using Ops = std::vector<std::shared_ptr<cam::Operation>>;

namespace {

// Runs the real drill generator, so the path has the opening and closing rapids a transform
// demands of its source.
std::shared_ptr<cam::DrillOperation> drilled(std::vector<geom::Point> holes)
{
    // The flag is cleared by hand at the end because a dirty source is refused with a request to
    // regenerate it.
    auto op = std::make_shared<cam::DrillOperation>();
    op->holePoints = std::move(holes);
    op->toolId = QStringLiteral("t1");
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    op->isDirty = false; // as after a successful regeneration
    return op;
}

// A contour toolpath with one clockwise arc, cut on the left.
std::shared_ptr<cam::ContourOperation> contourWithArc()
{
    // The path is written by hand. The same rapid at Z 50 stands at both ends because a source
    // path must begin and end with a rapid at or above the retract height.
    auto op = std::make_shared<cam::ContourOperation>();
    cam::ToolpathMove up;
    up.rapid = true;
    up.position = geom::Point(10, 5, 50);
    cam::ToolpathMove arc;
    arc.isArc = true;
    arc.isCW = true;
    arc.position = geom::Point(20, 5, 0);
    arc.center = geom::Point(15, 3, 0);
    op->toolpath = {up, arc, up};
    op->isDirty = false;
    return op;
}

// Stores ids, not pointers: the sources must also be in the list given to generate, or they count
// as missing. Kind, method and counts stay at their defaults until a test sets them.
std::shared_ptr<cam::TransformOperation> transformOf(const Ops& sources)
{
    auto t = std::make_shared<cam::TransformOperation>();
    for (const auto& s : sources)
        t->transformSources.push_back(s->id);
    return t;
}

// The list is taken by value, so the caller's list stays as it was. The transform goes last
// because its sources have to come before it.
Ops with(Ops ops, const std::shared_ptr<cam::Operation>& last)
{
    ops.push_back(last);
    return ops;
}

// An operation with no parameters of its own: pathHash is then only the
// documented steps.
struct PlainOperation : cam::Operation {
    PlainOperation() : Operation(cam::OperationType::Facing) {}
    std::shared_ptr<cam::Operation> clone() const override
    {
        // Copying through the concrete type keeps the clone a PlainOperation instead of slicing it
        // to the base.
        return std::make_shared<PlainOperation>(*this);
    }
};

} // namespace

// A 3 by 2 grid has six cells, but cell 0:0 is the source itself, so five copies are expected.
// Columns run fastest: 1:0, 2:0, 0:1, 1:1, 2:1.
TEST(ToolpathTransform, RectangularPatternOfDrilling)
{
    auto drill = drilled({geom::Point(1, 2, 0)});
    auto t = transformOf({drill});
    t->translateMethod = 2;
    t->transformColumns = 3;
    t->transformRows = 2;
    t->transformPitchX = 10.0;
    t->transformPitchY = 20.0;
    const Ops ops = with({drill}, t);
    cam::transform::generate(*t, ops);

    ASSERT_EQ(t->generatedOperations.size(), 5u);
    const char* suffix[] = {":1:0", ":2:0", ":0:1", ":1:1", ":2:1"};
    const int ij[5][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int k = 0; k < 5; ++k) {
        const auto& copy = t->generatedOperations[k];
        // The id is built from transform id, source id, column and row, so it can be predicted for
        // each copy.
        EXPECT_EQ(copy->id, t->id + ":" + drill->id + suffix[k]);
        EXPECT_EQ(copy->name, QStringLiteral("Toolpath Transform / Drill"));
        EXPECT_FALSE(copy->isDirty);
        const auto* d = dynamic_cast<const cam::DrillOperation*>(copy.get());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->holePoints.size(), 1u);
        // Both the hole points and the moves have to shift. For the last copy, cell 2:1, the hole
        // at (1, 2) lands on x = 1 + 10 * 2 = 21 and y = 2 + 20 * 1 = 22.
        EXPECT_DOUBLE_EQ(d->holePoints[0].x, 1.0 + 10.0 * ij[k][0]);
        EXPECT_DOUBLE_EQ(d->holePoints[0].y, 2.0 + 20.0 * ij[k][1]);
        EXPECT_DOUBLE_EQ(copy->toolpath[0].position.x, 1.0 + 10.0 * ij[k][0]);
        EXPECT_EQ(copy->toolpath[0].position.z, drill->toolpath[0].position.z);
    }
    // The transform's own toolpath has as many moves as its five copies together.
    EXPECT_EQ(t->toolpath.size(), 5 * drill->toolpath.size());
    EXPECT_FALSE(t->isDirty);
    EXPECT_TRUE(cam::transform::sourcesCurrent(*t, ops));

    // One column and one row leave just the source's cell, so there is nothing to copy. The failed
    // run must also drop the five earlier copies and mark the transform dirty, or stale paths
    // would pass as current.
    t->transformColumns = 1;
    t->transformRows = 1;
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t, ops); }),
              "Pattern has no transformed instances.");
    EXPECT_TRUE(t->isDirty);
    EXPECT_TRUE(t->generatedOperations.empty());
    EXPECT_FALSE(cam::transform::sourcesCurrent(*t, ops));
}

// With no axis set, the mirror line is the X axis: y changes sign while x and z stay. The start
// point (10, 5) becomes (10, -5).
TEST(ToolpathTransform, MirrorAndRotate)
{
    auto contour = contourWithArc();
    auto t = transformOf({contour});
    t->transformKind = 2;
    t->transformInstances = 7; // a mirror makes one copy
    const Ops ops = with({contour}, t);
    cam::transform::generate(*t, ops);
    ASSERT_EQ(t->generatedOperations.size(), 1u);
    const auto& copy = t->generatedOperations[0];
    ASSERT_EQ(copy->toolpath.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(copy->toolpath[i].position.x, contour->toolpath[i].position.x);
        EXPECT_DOUBLE_EQ(copy->toolpath[i].position.y, -contour->toolpath[i].position.y);
        EXPECT_EQ(copy->toolpath[i].position.z, contour->toolpath[i].position.z);
    }
    EXPECT_FALSE(copy->toolpath[1].isCW);
    EXPECT_DOUBLE_EQ(copy->toolpath[1].center.y, -3.0);
    // Mirroring moves the cutter to the other side of the contour, so compensation has to swap
    // from 1 to 2 along with the arc direction.
    EXPECT_EQ(static_cast<const cam::ContourOperation&>(*copy).compensation, 2);

    // Every arc turns the other way, counter-clockwise ones too.
    auto ccw = contourWithArc();
    // The opposite start values, counter-clockwise with compensation 2, show that both are swapped
    // and not just set to fixed results.
    ccw->toolpath[1].isCW = false;
    ccw->compensation = 2;
    auto tc = transformOf({ccw});
    tc->transformKind = 2;
    cam::transform::generate(*tc, with({ccw}, tc));
    EXPECT_TRUE(tc->generatedOperations[0]->toolpath[1].isCW);
    EXPECT_EQ(static_cast<const cam::ContourOperation&>(*tc->generatedOperations[0]).compensation, 1);

    // Rotation: 90, 180 and 270 degrees about the pivot.
    t->transformKind = 1;
    t->transformInstances = 3;
    t->transformPivot = geom::Point(10, 0, 0);
    cam::transform::generate(*t, ops);
    ASSERT_EQ(t->generatedOperations.size(), 3u);
    // The first move (10, 5) lies at offset (0, 5) from the pivot (10, 0). A quarter turn makes
    // that (-5, 0), giving (5, 0); the next two give (10, -5) and (15, 0).
    const double expect[3][2] = {{5, 0}, {10, -5}, {15, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(t->generatedOperations[k]->id.endsWith(QStringLiteral(":%1:0").arg(k + 1)));
        EXPECT_NEAR(t->generatedOperations[k]->toolpath[0].position.x, expect[k][0], 1e-9);
        EXPECT_NEAR(t->generatedOperations[k]->toolpath[0].position.y, expect[k][1], 1e-9);
        // A rotation keeps the sense of an arc, unlike a mirror, so the clockwise arc stays
        // clockwise.
        EXPECT_TRUE(t->generatedOperations[k]->toolpath[1].isCW);
    }

    t->transformKind = 2;
    t->transformMirrorFirst = geom::Point(2, 3, 0);
    // The two points differ in Z alone. They coincide in XY and so define no mirror line, which
    // has to be refused.
    t->transformMirrorSecond = geom::Point(2, 3, 5);
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t, ops); }),
              "Mirror axis requires two distinct points.");
}

// A reflection reverses the hand of a helix, so the part would no longer fit its mating thread.
// The refusal must hold for a direct source and for one reached through a chain.
TEST(ToolpathTransform, MirroringAThreadIsRefused)
{
    auto thread = std::make_shared<cam::ThreadOperation>();
    thread->topOfStock = 10.0;
    thread->holeCenters = {geom::Point(5, 5, 0)};
    auto mill = std::make_shared<cam::ThreadMill>();
    mill->diameter = 6.0;
    cam::ThreadGenerator::generate(thread, mill);
    thread->isDirty = false;
    auto t = transformOf({thread});
    t->transformKind = 2;
    const Ops ops = with({thread}, t);
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t, ops); }),
              "Mirroring would turn a right-hand thread into a left-hand one; thread milling "
              "operations cannot be mirrored.");
    EXPECT_TRUE(t->generatedOperations.empty());

    // Also when the thread comes through another transform.
    auto inner = transformOf({thread});
    inner->transformDelta = geom::Point(50, 0, 0);
    inner->translateMethod = 1;
    auto outer = transformOf({inner});
    outer->transformKind = 2;
    const Ops chained = {thread, inner, outer};
    // The inner transform has to be generated first, since the outer one takes its copies as
    // input.
    cam::transform::generate(*inner, chained);
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*outer, chained); }),
              "Mirroring would turn a right-hand thread into a left-hand one; thread milling "
              "operations cannot be mirrored.");

    // Translating keeps the hand; the copy keeps its holes although its geometry is dropped.
    auto picked = std::make_shared<cam::ThreadOperation>(*thread);
    // The copy constructor also duplicates the id, so a new one is needed to tell this source from
    // the thread above.
    picked->id = cam::newOperationId();
    picked->holeCenters.clear();
    // The hole now comes from the picked circle at (7, 8), while the copied toolpath still belongs
    // to (5, 5). The expected x of 107 = 7 + 100 therefore proves that the centre was read from
    // the geometry.
    picked->geometry.push_back(gentest::circle(7, 8, 5));
    auto moved = transformOf({picked});
    moved->translateMethod = 1;
    moved->transformDelta = geom::Point(100, 0, 0);
    cam::transform::generate(*moved, with({picked}, moved));
    const auto* copy = dynamic_cast<const cam::ThreadOperation*>(moved->generatedOperations[0].get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->holeCenters.size(), 1u);
    EXPECT_DOUBLE_EQ(copy->holeCenters[0].x, 107.0);
    EXPECT_TRUE(copy->geometry.empty());
}

// Four sources with 100 instances make 400 copies and pass; five sources with 81 make 405 and are
// refused. The remaining cases each break one condition on the sources.
TEST(ToolpathTransform, CopyLimitsAndSourceChecks)
{
    Ops sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(drilled({geom::Point(i, 0, 0)}));
    auto t = std::make_shared<cam::TransformOperation>();
    // Four of the five sources are named at first; the fifth is added later to go over the limit.
    for (int i = 0; i < 4; ++i)
        t->transformSources.push_back(sources[i]->id);
    t->transformKind = 0;
    t->translateMethod = 1;
    t->transformInstances = 100;
    cam::transform::generate(*t, sources);
    EXPECT_EQ(t->generatedOperations.size(), 400u);

    t->transformSources.push_back(sources[4]->id);
    t->transformInstances = 81;
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t, sources); }),
              "Transform would create too many toolpath copies.");

    auto drill = drilled({geom::Point(0, 0, 0)});
    auto before = transformOf({drill});
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*before, {before, drill}); }),
              "Move source operations before their toolpath transform.");
    auto self = std::make_shared<cam::TransformOperation>();
    // A transform naming itself would feed on its own output, so it is treated as an unsupported
    // source.
    self->transformSources = {self->id};
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*self, {self}); }),
              "A transform source operation is missing or unsupported.");

    auto feedEnd = drilled({geom::Point(0, 0, 0)});
    // Turning the closing rapid into a feed move breaks the end condition alone, because the start
    // of the path is untouched.
    feedEnd->toolpath.back().rapid = false;
    auto t2 = transformOf({feedEnd});
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t2, {feedEnd}); }),
              "Source path must begin and end with a rapid at or above retract height.");

    auto dirty = drilled({geom::Point(0, 0, 0)});
    dirty->isDirty = true;
    auto t3 = transformOf({dirty});
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*t3, {dirty}); }),
              "Regenerate the source operation before transforming it.");
}

TEST(ToolpathTransform, ChainedTransformsAreBounded)
{
    // Each level multiplies the copies of the one below; a chain read from a
    // file must be refused, not fill the memory.
    std::vector<geom::Point> holes;
    for (int i = 0; i < 100; ++i)
        holes.push_back(geom::Point(i, 0, 0));
    auto drill = drilled(holes);
    drill->sortMethod = 3;
    auto inner = transformOf({drill});
    inner->translateMethod = 1;
    inner->transformDelta = geom::Point(0, 10, 0);
    inner->transformInstances = 100;
    // The outer transform has a single source, but that source stands for 100 copies. Eight
    // instances give 100 * 8 = 800, so the work grows with the product of the counts and not with
    // the number of sources named.
    auto outer = transformOf({inner});
    outer->translateMethod = 1;
    outer->transformDelta = geom::Point(0, 1000, 0);
    outer->transformInstances = 8;
    const Ops ops = {drill, inner, outer};
    cam::transform::generate(*inner, ops);
    ASSERT_EQ(inner->generatedOperations.size(), 100u);
    cam::transform::generate(*outer, ops);
    EXPECT_EQ(outer->generatedOperations.size(), 800u);

    outer->transformInstances = 100; // 10,000 copies of 600 moves
    EXPECT_EQ(errorOf([&] { cam::transform::generate(*outer, ops); }),
              "Transform would create too many toolpath copies.");
    // The 800 copies of the previous successful run must be gone too, so a refusal leaves neither
    // old nor partial output.
    EXPECT_TRUE(outer->isDirty);
    EXPECT_TRUE(outer->generatedOperations.empty());
    EXPECT_TRUE(outer->toolpath.empty());
}

// The circles are picked at x 10, 1, 5 but drilled at 1, 5, 10. The copy has to store its points
// in the drilled order, since its geometry is dropped and cannot supply them again.
TEST(ToolpathTransform, DrillCopiesKeepTheSourceOrder)
{
    auto drill = std::make_shared<cam::DrillOperation>();
    drill->geometry = {gentest::circle(10, 0, 2), gentest::circle(1, 0, 2), gentest::circle(5, 0, 2)};
    cam::DrillGenerator::generate(drill, std::make_shared<cam::Drill>());
    drill->isDirty = false;
    auto t = transformOf({drill});
    t->translateMethod = 1;
    t->transformDelta = geom::Point(0, 100, 0);
    cam::transform::generate(*t, with({drill}, t));
    const auto* copy = dynamic_cast<const cam::DrillOperation*>(t->generatedOperations[0].get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sortMethod, 3);
    ASSERT_EQ(copy->holePoints.size(), 3u);
    EXPECT_EQ(copy->holePoints[0].x, 1.0);
    EXPECT_EQ(copy->holePoints[1].x, 5.0);
    EXPECT_EQ(copy->holePoints[2].x, 10.0);
    EXPECT_EQ(copy->holePoints[0].y, 100.0);
    EXPECT_TRUE(copy->geometry.empty());

    // The axis orders are those of the drill generator.
    const std::vector<geom::Point> holes = {geom::Point(5, 0, 0), geom::Point(1, 1, 0),
                                            geom::Point(1, 0, 0)};
    for (cam::HoleSortMethod m : {cam::HoleSortMethod::XZigzag, cam::HoleSortMethod::YZigzag}) {
        const std::vector<geom::Point> a = cam::transform::orderedDrillHoles(holes, m);
        const std::vector<geom::Point> b = cam::DrillGenerator::sortHoles(holes, m);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y) << static_cast<int>(m) << " " << i;
    }
    // The hole (5, 0) comes second, between the two holes at x = 1. An order that grouped holes by
    // X could not give this, so the axis really follows the method asked for.
    EXPECT_EQ(cam::transform::orderedDrillHoles(holes, cam::HoleSortMethod::YZigzag)[1].x, 5.0);
}

TEST(ToolpathTransform, CurrencyFollowsEverythingThatReachesTheProgram)
{
    auto drill = drilled({geom::Point(1, 2, 0)});
    auto t = transformOf({drill});
    t->translateMethod = 1;
    t->transformDelta = geom::Point(10, 0, 0);
    const Ops ops = with({drill}, t);

    // Each change leaves the moves alone but reaches the G-code.
    const std::vector<std::function<void(cam::DrillOperation&)>> edits = {
        [](cam::DrillOperation& d) { d.name = QStringLiteral("Renamed"); },
        [](cam::DrillOperation& d) { d.dwellSeconds = 0.5; },
        [](cam::DrillOperation& d) { d.threadPitch = 1.25; },
        [](cam::DrillOperation& d) { d.tapFeedPerRev = true; },
        [](cam::DrillOperation& d) { d.cycleType = 1; }, // G82 moves like G81
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // The copy keeps the drill's id, so the transform still finds it, while edits leave the
        // shared drill unchanged.
        auto source = std::make_shared<cam::DrillOperation>(*drill);
        Ops list = {source, t};
        // Regenerating before each edit starts every round from a current state, so a failure
        // points to that edit alone.
        cam::transform::generate(*t, list);
        ASSERT_TRUE(cam::transform::sourcesCurrent(*t, list));
        edits[i](*source);
        // The new cycle type gets a fresh path, yet the moves equal the old ones, so the check has
        // to notice the cycle type itself.
        if (i == 4)
            cam::DrillGenerator::generate(source, std::make_shared<cam::Drill>());
        EXPECT_FALSE(cam::transform::sourcesCurrent(*t, list)) << "edit " << i;
    }

    // Display state does not count.
    cam::transform::generate(*t, ops);
    drill->isVisible = false;
    EXPECT_TRUE(cam::transform::sourcesCurrent(*t, ops));
    // The dirty flag alone makes the transform outdated, even though the moves have not changed.
    drill->isDirty = true;
    EXPECT_FALSE(cam::transform::sourcesCurrent(*t, ops));
    drill->isDirty = false;

    // Two transforms naming each other are never current.
    auto a = std::make_shared<cam::TransformOperation>();
    // The loop is put together by hand because no list order could place each transform before the
    // other. Copies, clean flags and hashes are filled in to look finished; the check must still
    // answer false, and must end instead of following the loop forever.
    auto b = std::make_shared<cam::TransformOperation>();
    a->transformSources = {b->id};
    b->transformSources = {a->id};
    a->generatedOperations = {drill};
    b->generatedOperations = {drill};
    a->isDirty = b->isDirty = false;
    a->sourcePathHashes = {cam::transform::pathHash(*b)};
    b->sourcePathHashes = {cam::transform::pathHash(*a)};
    EXPECT_FALSE(cam::transform::sourcesCurrent(*a, {a, b}));
}

// Rebuilds the hash independently, so a change to the seed, the multiplier, the order of the
// fields or the set of hashed fields makes this test fail.
TEST(ToolpathTransform, PathHashSeedAndPrime)
{
    PlainOperation op;
    op.name = QStringLiteral("Ab");
    op.toolId = QStringLiteral("7");
    op.forceToolChange = true;
    cam::ToolpathMove m;
    m.rapid = true;
    m.isCW = true;
    m.isPlunge = true; // not hashed
    m.position = geom::Point(1.5, -2, 3);
    op.toolpath = {m};

    std::uint64_t h = 1469598103934665603ULL;
    // The value is xored in before the multiplication, so the same values in another order give
    // another hash. Unsigned arithmetic wraps at 64 bits by definition.
    auto step = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; };
    // Doubles enter by their bit pattern, not their numeric value, so 0.0 and -0.0 would hash
    // differently. Copying with memcpy avoids reading a double through an integer pointer.
    auto real = [&step](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        step(bits);
    };
    // Name and tool id enter byte by byte with a bar between them, so "Ab" with "7" differs from
    // "A" with "b7".
    for (unsigned char c : std::string("Ab|7"))
        step(c);
    // The 1 stands for forceToolChange being set.
    step(1);
    // The test sets none of these five values, so they are the operation's defaults; changing a
    // default breaks the expected hash.
    for (double v : {50.0, 25.0, 10.0, 0.5, 0.0})
        real(v);
    // The move's position comes first, followed by three zeros for coordinates the test leaves
    // unset.
    for (double v : {1.5, -2.0, 3.0, 0.0, 0.0, 0.0})
        real(v);
    // The flags are packed into one number: rapid and isCW are set here and give 1 + 4 = 5.
    step(1 + 4);
    EXPECT_EQ(cam::transform::pathHash(op), h);

    // The helix flag must not affect the hash. It stays set for the next check, where compEnd
    // alone has to account for the difference.
    op.toolpath[0].isHelix = true;
    EXPECT_EQ(cam::transform::pathHash(op), h);
    op.toolpath[0].compEnd = true;
    EXPECT_NE(cam::transform::pathHash(op), h);
}
