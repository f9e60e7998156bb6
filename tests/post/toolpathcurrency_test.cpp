/*
 * Checks that a contour area path is posted only while it still belongs to the operation and tool
 * it was generated for. One operation is generated first, and the later cases copy that result and
 * alter the copy. Each state goes both to contourAreaToolpathCurrent and, through postRefusal, to
 * the Fanuc post, so the query and the export have to agree.
 */
#include "post/toolpathcurrency.h"

#include <gtest/gtest.h>

#include "cam/generation3d/contourareagenerator.h"
#include "cam/model/stock.h"
#include "post/fanucdialect.h"
#include "tests/cam/generation3d/contourareafixtures.h"

using namespace areatest;

namespace {

// An empty string means that a program with a G1 came out. A program without one gets its own
// text, so that an empty export cannot pass for a good one.
std::string postRefusal(const std::shared_ptr<cam::ContourAreaOperation>& op, const std::shared_ptr<cam::Tool>& tool)
{
    cam::PostConfig config;
    config.documentTools = {tool};
    config.outputToolList = false;
    cam::FanucPostProcessor post(config);
    try {
        const QString program = post.generateGCode({op});
        if (!program.contains("G1"))
            return "(no cutting moves)";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(ContourAreaPosting, PostsOnlyTheResultThatStillMatches)
{
    const std::vector<ImportedSolidBody> bodies{body(domePart())};
    auto op = domeOperation(bodies);
    auto tool = ballMill();
    ASSERT_NO_THROW(cam::ContourAreaGenerator::generate(op, tool, op->targetShape, cam::Stock(), {}, {}));
    EXPECT_TRUE(cam::contourAreaToolpathCurrent(*op, *tool));
    EXPECT_EQ(postRefusal(op, tool), "");

    // As after reloading the project: the geometry is rebound, nothing changed.
    cam::rebindContourAreaGeometry(*op, bodies);
    EXPECT_TRUE(cam::contourAreaToolpathCurrent(*op, *tool));
    EXPECT_EQ(postRefusal(op, tool), "");

    // The copy keeps the path made with the old stepover, which is what makes it stale.
    auto edited = std::make_shared<cam::ContourAreaOperation>(*op);
    edited->stepover = 0.6;
    EXPECT_FALSE(cam::contourAreaToolpathCurrent(*edited, *tool));
    EXPECT_EQ(postRefusal(edited, tool),
              "Contour Area tool, geometry, assembly or path has changed. Regenerate before NC export.");

    // A fingerprint that cannot be computed is no match, and no throw.
    auto unsampled = std::make_shared<cam::ContourAreaOperation>(*op);
    geom::ChainElement line;
    line.entity = geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0));
    unsampled->machiningBoundary.elements = {line};
    unsampled->tolerance = 2.0;
    // Starts as true, so the check below fails unless the call really returns false.
    bool current = true;
    EXPECT_NO_THROW(current = cam::contourAreaToolpathCurrent(*unsampled, *tool));
    EXPECT_FALSE(current);
    EXPECT_EQ(postRefusal(unsampled, tool),
              "Contour Area tool, geometry, assembly or path has changed. Regenerate before NC export.");
}

} // namespace
