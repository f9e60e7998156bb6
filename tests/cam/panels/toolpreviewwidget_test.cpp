/*
 * Paints ToolPreviewWidget into an image and compares single pixels, rows and pixel counts with
 * the expected drawing. render() first fills the image with a marker colour, so that untouched
 * pixels can be told from painted ones. The helpers judge colours by comparing channels, and the
 * tests apply them at fixed rows and columns, mostly at the minimum size of 150 by 300.
 */
#include "cam/panels/toolpreviewwidget.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QColor kMarker(255, 0, 255);

QImage render(const std::shared_ptr<cam::Tool>& tool, int width = 150, int height = 300)
{
    cam::ToolPreviewWidget preview;
    preview.resize(width, height);
    preview.setTool(tool);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kMarker);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the background, so the
    // marker survives wherever the widget itself paints nothing.
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool gold(QRgb pixel)
{
    // The shank is grey with equal channels and the background has more blue than red, so a large
    // surplus of red singles out the gold part.
    return qRed(pixel) > qBlue(pixel) + 100;
}

// Flute lines darken the gold part: count the dips along one row.
int lineCount(const QImage& image, int y, int from, int to)
{
    int lines = 0;
    bool inDip = false;
    for (int x = from; x <= to; ++x) {
        const int here = qRed(image.pixel(x, y));
        // A pixel has to be darker than both neighbours three columns away. At a plain edge one of
        // them is just as dark, so the edge is not counted as a line.
        const int around = std::min(qRed(image.pixel(x - 3, y)), qRed(image.pixel(x + 3, y)));
        const bool dip = here < around - 15;
        if (dip && !inDip)
            ++lines;
        inDip = dip;
    }
    return lines;
}

// Pixels of a row that are wholly gold.
int goldWidth(const QImage& image, int y)
{
    const int background = qBlue(image.pixel(2, y));
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += qBlue(image.pixel(x, y)) < background - 100 ? 1 : 0;
    return count;
}

TEST(ToolPreviewWidget, NullToolPaintsNothing)
{
    const QImage image = render(nullptr);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 5)
            ASSERT_EQ(image.pixelColor(x, y), kMarker);
    }
}

TEST(ToolPreviewWidget, EndMillSpansTheFrameAtMinimumSize)
{
    cam::ToolPreviewWidget widget;
    EXPECT_EQ(widget.minimumSize(), QSize(150, 300));
    const QImage image = render(std::make_shared<cam::EndMill>());
    const int x = 75 - 10;
    // Background gradient at the top corner, the dark shank from row 30.
    EXPECT_NEAR(qRed(image.pixel(4, 0)), 210, 2);
    EXPECT_GT(qBlue(image.pixel(x, 29)), qRed(image.pixel(x, 29)));
    EXPECT_NEAR(qRed(image.pixel(x, 30)), 122, 3);
    EXPECT_EQ(qRed(image.pixel(x, 30)), qBlue(image.pixel(x, 30)));
    EXPECT_FALSE(gold(image.pixel(x, 169)));
    EXPECT_TRUE(gold(image.pixel(x, 170)));
    EXPECT_TRUE(gold(image.pixel(x, 269)));
    EXPECT_FALSE(gold(image.pixel(x, 270)));
    // A tall widget centres the drawing; the top margin never drops below 20.
    const QImage tall = render(std::make_shared<cam::EndMill>(), 200, 600);
    // The drawing is 240 rows high, 140 of shank and 100 of gold. At height 300 that leaves a
    // margin of 30, and at 600 it leaves (600 - 240) / 2 = 180.
    EXPECT_NEAR(qRed(tall.pixel(90, 180)), 122, 3);
    EXPECT_GT(qBlue(tall.pixel(90, 179)), qRed(tall.pixel(90, 179)));
}

TEST(ToolPreviewWidget, SpotDrillPointAndGoldPart)
{
    const QImage image = render(std::make_shared<cam::SpotDrill>()); // 90 degrees
    const int bottom = 270;
    EXPECT_FALSE(gold(image.pixel(65, bottom - 41)));
    EXPECT_TRUE(gold(image.pixel(65, bottom - 40)));
    // The flank runs from 25 px above the bottom at the edge to the point.
    EXPECT_TRUE(gold(image.pixel(50, bottom - 27)));
    EXPECT_FALSE(gold(image.pixel(50, bottom - 22)));
    EXPECT_TRUE(gold(image.pixel(75, bottom - 2)));
}

TEST(ToolPreviewWidget, FluteLinesAndHeldAngles)
{
    struct Case {
        int flutes;
        int lines;
    };
    // One line fewer than there are flutes, but at least one.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 3}, Case{3, 2}}) {
        auto mill = std::make_shared<cam::EndMill>();
        mill->flutes = c.flutes;
        EXPECT_EQ(lineCount(render(mill), 220, 53, 92), c.lines) << c.flutes;
    }

    auto chamfer = std::make_shared<cam::ChamferMill>();
    chamfer->diameter = 10;
    chamfer->tipDiameter = 0.2;
    EXPECT_EQ(goldWidth(render(chamfer), 269), 2);
    chamfer->tipDiameter = 1;
    EXPECT_EQ(goldWidth(render(chamfer), 269), 4);

    // A stored angle of 0 would put the point at infinity.
    auto flat = std::make_shared<cam::SpotDrill>();
    flat->tipAngle = 0;
    auto held = std::make_shared<cam::SpotDrill>();
    held->tipAngle = 1;
    EXPECT_EQ(render(flat), render(held));
    auto flatChamfer = std::make_shared<cam::ChamferMill>();
    flatChamfer->includedAngle = 0;
    auto heldChamfer = std::make_shared<cam::ChamferMill>();
    heldChamfer->includedAngle = 1;
    EXPECT_EQ(render(flatChamfer), render(heldChamfer));
}

TEST(ToolPreviewWidget, EveryTypePaintsInsideTheWidget)
{
    for (int type = -1; type <= 11; ++type) {
        auto tool = cam::createTool(static_cast<cam::ToolType>(type));
        // An absurd flute count must neither stall the painting nor keep it from drawing.
        tool->flutes = 1000000;
        const QImage image = render(tool);
        EXPECT_NE(image.pixelColor(75, 100), kMarker) << type;
    }
}

} // namespace
