// Boundary picking through a fixed top projection: model (x, y) shows at
// widget pixel (300 + 5x, 200 - 5y).
#include "cam/tools/machiningboundary.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"

namespace {

// The three refusals, in the order the tests meet them: no usable geometry at all, a click too far
// from it, and a line whose chain does not close.
const char* const kNoBoundary = "Draw a closed 2D boundary first.";
const char* const kOffLine = "Click directly on a 2D boundary line.";
const char* const kOpen = "Boundary must be one complete closed chain. Join its open ends first.";

// Provides a canvas whose projection puts the model origin at its middle, (300, 200), so expected
// pixel distances can be worked out by hand.
class MachiningBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.resize(600, 400);
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
    }

    // Joins neighbouring corners, so n corners give n - 1 lines. It does not close the shape: a
    // closed one must repeat its first corner at the end, as addRectangle() does.
    void addPolyline(const std::vector<geom::Point>& corners)
    {
        for (std::size_t i = 0; i + 1 < corners.size(); ++i)
            canvas.getEntities().push_back(geom::Line(corners[i], corners[i + 1]));
    }
    void addRectangle() { addPolyline({{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}, {0, 0, 0}}); }

    // The message of a refused pick, or "" when it succeeded.
    std::string pick(const QPoint& at, geom::GeometryChain& chain)
    {
        QString message;
        // Each pick also checks that the return value and the message agree: success must leave
        // the message empty and a refusal must fill it.
        const bool ok = cam::pickMachiningBoundary(&canvas, at, chain, message);
        EXPECT_EQ(ok, message.isEmpty());
        return message.toStdString();
    }

    CanvasWidget canvas;
};

TEST_F(MachiningBoundaryTest, PicksOnlyAClosedChainUnderTheMouse)
{
    geom::GeometryChain chain;
    // A dummy element makes an overwritten chain visible, as its size would change from 1 to 4.
    chain.elements.push_back({geom::Line({1, 2, 3}, {4, 5, 6}), false});
    const geom::GeometryChain untouched = chain;

    EXPECT_EQ(pick({400, 212}, chain), kNoBoundary);
    canvas.getEntities().push_back(geom::Point(10, 10, 0));
    canvas.getEntities().push_back(
        geom::Dimension(geom::Horizontal, {0, 0, 0}, {50, 0, 0}, {25, -2, 0}, 50, "50"));
    EXPECT_EQ(pick({400, 212}, chain), kNoBoundary) << "points and dimensions are no boundary";

    addRectangle();
    // The bottom line shows at y = 200: 12 pixels pass, 13 do not.
    EXPECT_EQ(pick({400, 213}, chain), kOffLine);
    ASSERT_EQ(chain.elements.size(), untouched.elements.size()) << "a refusal writes no chain";
    // The click touches only the bottom line, but the whole rectangle is collected.
    EXPECT_EQ(pick({400, 212}, chain), "");
    EXPECT_TRUE(chain.isClosed);
    EXPECT_EQ(chain.elements.size(), 4u);
    // Index 2 is the bottom line, as the point and the dimension were added before it. It shows at
    // y = 200, so 212 is 12 px away.
    EXPECT_DOUBLE_EQ(cam::machiningBoundaryScreenDistance(&canvas, canvas.getEntities()[2], {400, 212}), 12.0);

    // Without a projection there is no screen distance; infinity keeps such an entity out of any
    // pixel limit.
    CanvasWidget noView;
    EXPECT_EQ(cam::machiningBoundaryScreenDistance(&noView, canvas.getEntities()[2], {400, 212}),
              std::numeric_limits<double>::infinity());
}

TEST_F(MachiningBoundaryTest, OpenPolylinesAreRefusedAndALoneCircleIsABoundary)
{
    geom::GeometryChain chain;
    // Three lines with the left side missing. The click lies right on the bottom line, so the
    // refusal is about the open ends and not the distance.
    addPolyline({{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}});
    EXPECT_EQ(pick({400, 200}, chain), kOpen);

    canvas.getEntities().clear();
    canvas.getEntities().push_back(geom::Circle(geom::Point(0, 0, 0), 10, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    // A radius of 10 shows as 50 px, which puts this pixel exactly on the rim. A circle closes on
    // itself and needs no partner.
    EXPECT_EQ(pick({350, 200}, chain), "");
    EXPECT_TRUE(chain.isClosed);
    EXPECT_EQ(chain.elements.size(), 1u);
}

TEST_F(MachiningBoundaryTest, ThePreviewHoldsModelGeometry)
{
    // An empty chain gives an empty preview rather than an error.
    EXPECT_TRUE(cam::machiningBoundaryPreview({}).empty());
    addRectangle();
    geom::GeometryChain chain;
    ASSERT_EQ(pick({400, 200}, chain), "");
    const std::vector<geom::Entity> preview = cam::machiningBoundaryPreview(chain);
    ASSERT_EQ(preview.size(), 4u);
    // The preview follows the chain's order one to one and keeps model coordinates, not pixels.
    for (std::size_t i = 0; i < preview.size(); ++i) {
        EXPECT_EQ(std::get<geom::Line>(preview[i]).plane, "3D");
        EXPECT_EQ(std::get<geom::Line>(preview[i]).start.x, std::get<geom::Line>(chain.elements[i].entity).start.x);
    }
}

} // namespace
