#include "tests/support/glcanvas.h"

#include "tools/sketch/sketchtools.h"

namespace {

using gltest::GlCanvasTest;

bool dimensionBlue(QRgb p)
{
    return qBlue(p) >= 200 && qRed(p) <= 140 && qGreen(p) >= 120;
}

class DimensionText : public GlCanvasTest {};

// A horizontal dimension -50..50 with its line at y = 20: the number sits
// clear above the line, so the line's row never crosses a glyph and
// nothing of the label hangs below it.
TEST_F(DimensionText, LabelSitsAboveItsDimensionLine)
{
    registerSketchTools();
    CanvasWidget canvas;
    showWithView(canvas);
    geom::Dimension d(geom::Horizontal, geom::Point(-50, 0, 0), geom::Point(50, 0, 0), geom::Point(0, 20, 0),
                      100, "");
    d.lineThickness = 1.0;
    d.textHeight = 16.0;
    canvas.getEntities() = {d};
    canvas.setCameraView(0);
    ASSERT_NO_THROW(canvas.triggerUpdate());
    // 160 mm across the 800 px view: 5 px a millimetre.
    canvas.getAISView()->SetSize(160);
    canvas.triggerUpdate(); // the dimension drawn for that scale
    const QImage image = dump(canvas, "dimension-text");
    ASSERT_FALSE(image.isNull());

    const QPoint left = project(canvas, -50, 20, 0);
    const QPoint right = project(canvas, 50, 20, 0);
    const QPoint anchor = project(canvas, 0, 20, 0);
    ASSERT_GT(right.x() - left.x(), 200) << "the dimension spans enough of the view";
    // The line's own row, found at a quarter of its length (clear of the text).
    int row = -1;
    const int quarter = left.x() + (right.x() - left.x()) / 4;
    for (int y = anchor.y() - 3; y <= anchor.y() + 3 && row < 0; ++y)
        if (dimensionBlue(image.pixel(quarter, y)))
            row = y;
    ASSERT_GE(row, 0) << "the dimension line";

    // The label's pixels: blue in the columns around the anchor, away from
    // the line's row and above the arrowheads' reach.
    int above = 0, below = 0;
    for (int x = anchor.x() - 60; x <= anchor.x() + 60; ++x)
        for (int dy = 2; dy <= 30; ++dy) {
            above += dimensionBlue(image.pixel(x, row - dy));
            below += dimensionBlue(image.pixel(x, row + dy));
        }
    EXPECT_GT(above, 20) << "the number above the line";
    EXPECT_EQ(below, 0) << "nothing of the number below the line";
    // The glyphs keep a gap of a few pixels over the line.
    int touching = 0;
    for (int x = anchor.x() - 60; x <= anchor.x() + 60; ++x)
        touching += dimensionBlue(image.pixel(x, row - 2));
    EXPECT_EQ(touching, 0) << "the line touches or strikes the number";
}

} // namespace
