/*
 * Checks how the five Z heights of a 2D milling operation are resolved, validated and used for
 * chamfers. Resolution turns a mode and an offset per height into an absolute value: mode 0 keeps
 * the stored value, 1 refers to the geometry's Z and 2 to the top of stock. Validation then looks
 * at the order of the absolute values, and the chamfer calculation derives width, offset and tip
 * height from them. Refusals are compared by their full text, so rewording a message means
 * changing it here too.
 */
#include <gtest/gtest.h>

#include "cam/generation2d/mill2dheights.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

const char* const kUnsafePlanes =
    "Unsafe Z planes: require Clearance >= Retract >= Feed Plane >= Top of Stock. Check resolved "
    "absolute Z values.";
const char* const kUnsafeDrillPlanes =
    "Unsafe drilling/tapping Z planes: require Clearance >= Retract (R plane) >= Top of Stock. "
    "Feed Plane is not used by canned cycles.";

// Shared by the tests and left unchanged; it serves as the tool with a valid diameter, and in the
// chamfer test as one without an included angle.
cam::EndMill endMill;

} // namespace

TEST(Mill2DHeights, ResolvesRelativeModes)
{
    cam::PocketOperation op;
    op.zReferenceModes[cam::ZRefDepth] = 2;
    op.zReferenceOffsets[cam::ZRefDepth] = -5.0;
    cam::resolveMill2DZ(op);
    // Top of stock 0.5 plus the offset of -5.
    EXPECT_DOUBLE_EQ(op.depth, -4.5);
    EXPECT_EQ(op.zReferenceModes[cam::ZRefDepth], 2); // mode and offset are kept for next time
    // Resolving twice must not drift: the depth comes from the offset again, not from the depth
    // already written.
    cam::resolveMill2DZ(op);
    EXPECT_DOUBLE_EQ(op.depth, -4.5);

    // The top of stock from the geometry, and a clearance relative to it.
    cam::ContourOperation contour;
    contour.chains.push_back(gentest::polygon({{0, 0, 10}, {10, 0, 10}, {10, 10, 10}}));
    contour.zReferenceModes[cam::ZRefTopOfStock] = 1;
    contour.zReferenceModes[cam::ZRefClearance] = 2;
    contour.zReferenceOffsets[cam::ZRefClearance] = 40.0;
    contour.retractHeight = 33.0; // mode 0: unchanged
    cam::resolveMill2DZ(contour);
    // The top of stock has to be resolved first, since the clearance builds on it: 10 + 40 = 50,
    // whereas the stored top of 0.5 would give 40.5.
    EXPECT_DOUBLE_EQ(contour.topOfStock, 10.0);
    EXPECT_DOUBLE_EQ(contour.clearanceHeight, 50.0);
    EXPECT_DOUBLE_EQ(contour.retractHeight, 33.0);
}

TEST(Mill2DHeights, ResolvedHeightsLeaveTheOperationAsItIs)
{
    // What the post checks against the stored heights: the same values the
    // resolution writes, without touching the operation.
    cam::ContourOperation contour;
    contour.chains.push_back(gentest::polygon({{0, 0, 10}, {10, 0, 10}, {10, 10, 10}}));
    contour.zReferenceModes[cam::ZRefTopOfStock] = 1;
    contour.zReferenceModes[cam::ZRefClearance] = 2;
    contour.zReferenceOffsets[cam::ZRefClearance] = 40.0;
    contour.zReferenceModes[cam::ZRefDepth] = 1;
    contour.zReferenceOffsets[cam::ZRefDepth] = -3.0;
    const cam::Mill2DHeights heights = cam::resolvedMill2DHeights(contour);
    // These are still the stored values, although the resolved top is 10 and the resolved depth 7.
    EXPECT_DOUBLE_EQ(contour.topOfStock, 0.5);
    EXPECT_DOUBLE_EQ(contour.clearanceHeight, 50.0);
    EXPECT_DOUBLE_EQ(contour.depth, 0.0);
    cam::resolveMill2DZ(contour);
    // The order must match the ZRef indices: clearance, retract, feed, top of stock, depth. The
    // comparison is exact, so both functions have to compute the heights in the same way.
    const cam::Mill2DHeights written{{contour.clearanceHeight, contour.retractHeight, contour.feedHeight,
                                      contour.topOfStock, contour.depth}};
    EXPECT_EQ(heights, written);
    EXPECT_DOUBLE_EQ(heights[cam::ZRefDepth], 7.0);

    // A failed resolution changes nothing either.
    cam::PocketOperation pocket;
    pocket.zReferenceModes[cam::ZRefTopOfStock] = 1; // no geometry to refer to
    // Not a valid mode either. The top of stock must keep its value whichever of the two settings
    // causes the error.
    pocket.zReferenceModes[cam::ZRefDepth] = 9;
    EXPECT_FALSE(errorOf([&] { cam::resolveMill2DZ(pocket); }).empty());
    EXPECT_DOUBLE_EQ(pocket.topOfStock, 0.5);
}

TEST(Mill2DHeights, LeavesOtherOperationsAlone)
{
    cam::CavityMillOperation cavity;
    // Mode 7 would be refused for a 2D operation; here it must be ignored because a cavity mill is
    // not one.
    cavity.zReferenceModes = {{7, 7, 7, 7, 7}};
    const double depth = cavity.depth;
    EXPECT_NO_THROW(cam::resolveMill2DZ(cavity));
    EXPECT_EQ(cavity.depth, depth);
    EXPECT_FALSE(cam::isMill2D(cavity));
    EXPECT_TRUE(cam::isMill2D(cam::EngravingOperation()));
    EXPECT_FALSE(cam::usesFeedPlane(cam::DrillOperation()));
}

TEST(Mill2DHeights, RefusesInvalidModes)
{
    struct Case {
        int index;
        int mode;
    };
    // The top of stock cannot refer to itself, so mode 2 is invalid for that index alone; 3 and -1
    // lie on either side of the valid range 0 to 2.
    for (const Case c : {Case{cam::ZRefTopOfStock, 2}, Case{cam::ZRefClearance, 3},
                         Case{cam::ZRefDepth, -1}}) {
        cam::FacingOperation op;
        op.zReferenceModes[c.index] = c.mode;
        EXPECT_EQ(errorOf([&] { cam::resolveMill2DZ(op); }), "Invalid Z reference mode.")
            << "index " << c.index << " mode " << c.mode;
    }
    cam::FacingOperation op;
    // The mode is 0 here, so stored absolute values are checked for being finite as well.
    op.depth = std::numeric_limits<double>::infinity();
    EXPECT_EQ(errorOf([&] { cam::resolveMill2DZ(op); }), "Z parameters must be finite.");
}

TEST(Mill2DHeights, ValidatesPlaneOrder)
{
    cam::FacingOperation op;
    EXPECT_NO_THROW(cam::validateMill2DHeights(op, endMill));
    op.feedHeight = 30.0; // above the retract
    EXPECT_EQ(errorOf([&] { cam::validateMill2DHeights(op, endMill); }), kUnsafePlanes);

    // Equal planes and a depth at the top are accepted.
    op.clearanceHeight = op.retractHeight = op.feedHeight = op.topOfStock = op.depth = 3.0;
    EXPECT_NO_THROW(cam::validateMill2DHeights(op, endMill));
    // Just over the top of 3.0; only the depth is wrong, so the planes message must not appear.
    op.depth = 3.1;
    EXPECT_EQ(errorOf([&] { cam::validateMill2DHeights(op, endMill); }),
              "Absolute final Depth must not exceed Top of Stock. Choose a relative reference "
              "explicitly when needed.");

    // A drill has no feed plane; its R plane must still be above the top.
    cam::DrillOperation drill;
    // Far above the other planes, which would be refused for an operation that uses the feed
    // plane.
    drill.feedHeight = 100.0;
    EXPECT_NO_THROW(cam::validateMill2DHeights(drill, endMill));
    drill.topOfStock = 30.0;
    EXPECT_EQ(errorOf([&] { cam::validateMill2DHeights(drill, endMill); }), kUnsafeDrillPlanes);

    cam::EndMill broken;
    broken.diameter = 0.0;
    EXPECT_EQ(errorOf([&] { cam::validateMill2DHeights(cam::FacingOperation(), broken); }),
              "A positive, finite cutter diameter is required.");
}

TEST(Mill2DHeights, ChamferDepthIsTheEdgeAndStepMustBeUsable)
{
    cam::ContourOperation contour;
    // For method 2 the depth names the chamfer's lower edge, which may lie above the stored top of
    // stock. Back at method 0, the same depth is refused.
    contour.depth = 2.0; // above the top of stock 0.5
    contour.method = 2;
    EXPECT_NO_THROW(cam::validateMill2DHeights(contour, endMill));
    contour.method = 0;
    EXPECT_FALSE(errorOf([&] { cam::validateMill2DHeights(contour, endMill); }).empty());

    cam::FacingOperation op;
    op.useDepthCuts = true;
    // The limit itself is excluded: 0.001 fails and 0.0011 passes.
    op.maxRoughingStepDown = 0.001;
    EXPECT_EQ(errorOf([&] { cam::validateMill2DHeights(op, endMill); }),
              "Depth cuts require a finite rough step greater than 0.001 mm.");
    op.maxRoughingStepDown = 0.0011;
    EXPECT_NO_THROW(cam::validateMill2DHeights(op, endMill));
}

TEST(Mill2DHeights, GeometryReferenceZ)
{
    cam::ContourOperation none;
    EXPECT_EQ(errorOf([&] { cam::chainReferenceZ(none); }),
              "Select geometry before using chain-relative Z.");

    cam::ContourOperation dim;
    geom::GeometryChain chain;
    chain.elements.push_back({geom::Dimension(geom::Smart, geom::Point(0, 0, 0), geom::Point(1, 0, 0),
                                              geom::Point(0, 1, 0), 1.0, "1"),
                              false});
    dim.chains.push_back(chain);
    EXPECT_EQ(errorOf([&] { cam::chainReferenceZ(dim); }), "Unsupported geometry for chain-relative Z.");

    cam::ContourOperation tilted;
    // The normal points along Y, so the circle stands upright and has no single Z.
    tilted.geometry.push_back(geom::Circle(geom::Point(0, 0, 0), 5, geom::Point(0, 1, 0), geom::Point(1, 0, 0)));
    EXPECT_EQ(errorOf([&] { cam::chainReferenceZ(tilted); }), "Chain-relative Z requires horizontal circles.");

    cam::ContourOperation steps;
    steps.geometry.push_back(gentest::line(0, 0, 1, 0, 0.0));
    // The shared corner jumps by 0.001, a hundred times the tolerance of 1e-5.
    steps.geometry.push_back(gentest::line(1, 0, 2, 0, 0.001));
    EXPECT_EQ(errorOf([&] { cam::chainReferenceZ(steps); }),
              "Relative chain Z requires coplanar geometry at one Z level. Split different-height "
              "chains into separate operations.");

    // Successive points within 1e-5 pass; the result is the last point's Z.
    cam::ContourOperation creep;
    // Each point is compared with the one before it, not with the first: both steps are 0.000009
    // and pass, although the total of 0.000018 is more than the tolerance.
    creep.geometry.push_back(geom::Point(0, 0, 0.0));
    creep.geometry.push_back(geom::Point(1, 0, 0.000009));
    creep.geometry.push_back(geom::Point(2, 0, 0.000018));
    EXPECT_DOUBLE_EQ(cam::chainReferenceZ(creep), 0.000018);

    // A drill with chains keeps to the chains and never reads its holes.
    cam::DrillOperation drill;
    drill.chains.push_back(gentest::polygon({{0, 0, 4}, {1, 0, 4}, {1, 1, 4}}));
    drill.holePoints.push_back(geom::Point(0, 0, 9));
    EXPECT_DOUBLE_EQ(cam::chainReferenceZ(drill), 4.0);
    // Without chains the hole points supply the height.
    drill.chains.clear();
    EXPECT_DOUBLE_EQ(cam::chainReferenceZ(drill), 9.0);
}

TEST(Mill2DHeights, ChamferGeometry)
{
    cam::ChamferMill mill;
    mill.diameter = 10.0;

    // Method 2: the geometry is the upper edge, the depth the lower one.
    cam::ContourOperation op;
    op.method = 2;
    op.geometry.push_back(gentest::line(0, 0, 10, 0, 10.0));
    op.depth = 8.0;
    op.chamferTipClearance = 1.0;
    cam::ChamferDepth c = cam::calculateChamferDepth(op, mill);
    // The results match a cone of 45 degrees per side, where height and width are equal. The drop
    // from 10 to 8 gives width 2, the tip clearance of 1 shifts the edge by 1, and the tip goes to
    // 8 - 1 = 7.
    EXPECT_NEAR(c.width, 2.0, 1e-12);
    EXPECT_NEAR(c.edgeOffset, 1.0, 1e-12);
    EXPECT_NEAR(c.tipZ, 7.0, 1e-12);

    // Method 3: the width is given, the depth is the original edge.
    op.method = 3;
    op.chamferWidth = 1.0;
    op.chamferTipClearance = 0.5;
    op.depth = -2.0;
    c = cam::calculateChamferDepth(op, mill);
    // The tip lies below the original edge by the width and the clearance: -2 - 1 - 0.5 = -3.5.
    EXPECT_NEAR(c.tipZ, -3.5, 1e-12);
    EXPECT_NEAR(c.edgeOffset, 0.5, 1e-12);

    // Width plus offset exactly at the cone's radius passes, beyond it fails.
    op.chamferWidth = 4.5;
    // 4.5 + 0.5 equals the radius of 5; the next value gives 5.1 and is refused.
    EXPECT_NO_THROW(cam::calculateChamferDepth(op, mill));
    op.chamferWidth = 4.6;
    EXPECT_EQ(errorOf([&] { cam::calculateChamferDepth(op, mill); }),
              "Chamfer width and tip clearance exceed the cutter's conical cutting diameter.");

    // The end mill is unsuitable too, so this message also shows that compensation is checked
    // before the cutter type.
    op.compensation = 0;
    EXPECT_EQ(errorOf([&] { cam::calculateChamferDepth(op, endMill); }),
              "2D Chamfer requires Left or Right edge compensation; a centered tool cannot honor "
              "chamfer width/tip clearance.");
    op.compensation = 1;
    EXPECT_EQ(errorOf([&] { cam::calculateChamferDepth(op, endMill); }),
              "2D Chamfer requires a chamfer, spot/drill or engraving cutter with a defined included "
              "angle.");
    // Nearly flat and nearly needle-shaped cones are both refused. The width is still the
    // excessive 4.6, so the angle must be checked before the width.
    for (double angle : {179.0, 1.0}) {
        mill.includedAngle = angle;
        EXPECT_EQ(errorOf([&] { cam::calculateChamferDepth(op, mill); }),
                  "2D Chamfer requires valid cutter angle/diameters and nonnegative bottom offset.");
    }
}
