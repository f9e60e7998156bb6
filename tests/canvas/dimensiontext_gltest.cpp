#include "tests/support/glcanvas.h"

#include "tools/sketch/sketchtools.h"

namespace {

using gltest::GlCanvasTest;

bool dimensionBlue(QRgb p)
{
    return qBlue(p) >= 200 && qRed(p) <= 140 && qGreen(p) >= 120;
}

class DimensionText : public GlCanvasTest {};

// A 100 mm dimension with its line through the text position, seen from
// the top at 5 px a millimetre. The number stands wholly on one side of the
// line with a gap (above a horizontal line, left of a vertical one): the
// line never crosses or touches a glyph.
TEST_F(DimensionText, NumberStandsClearOfItsLine)
{
    struct Case {
        const char* name;
        geom::DimensionType kind;
        geom::Point p1, p2, text;
    };
    const Case cases[] = {
        {"horizontal", geom::Horizontal, geom::Point(-50, 0, 0), geom::Point(50, 0, 0), geom::Point(0, 20, 0)},
        {"vertical", geom::Vertical, geom::Point(0, -50, 0), geom::Point(0, 50, 0), geom::Point(20, 0, 0)},
    };
    registerSketchTools();
    CanvasWidget canvas;
    showWithView(canvas);
    for (const Case& c : cases) {
        geom::Dimension d(c.kind, c.p1, c.p2, c.text, 100, "");
        d.lineThickness = 1.0;
        d.textHeight = 16.0;
        canvas.getEntities() = {d};
        canvas.setCameraView(0);
        ASSERT_NO_THROW(canvas.triggerUpdate());
        // 160 mm across the 800 px view.
        canvas.getAISView()->SetSize(160);
        canvas.triggerUpdate(); // the dimension drawn for that scale
        const QImage image = dump(canvas, QStringLiteral("dimension-text-") + c.name);
        ASSERT_FALSE(image.isNull());

        const bool vertical = c.kind == geom::Vertical;
        const QPoint anchor = project(canvas, c.text.x, c.text.y, 0);
        // u runs along the line, v across it, negative on the number's side.
        const auto blueAt = [&](int u, int v) {
            const QPoint p = vertical ? anchor + QPoint(v, u) : anchor + QPoint(u, v);
            return image.rect().contains(p) && dimensionBlue(image.pixel(p));
        };
        // The line itself, found at a quarter of its length (clear of the text).
        int line = -100;
        for (int v = -3; v <= 3 && line == -100; ++v)
            if (blueAt(vertical ? -125 : 125, v))
                line = v;
        ASSERT_NE(line, -100) << c.name << ": the dimension line";

        int beside = 0, across = 0, touching = 0;
        for (int u = -60; u <= 60; ++u) {
            for (int v = 2; v <= 30; ++v) {
                beside += blueAt(u, line - v);
                across += blueAt(u, line + v);
            }
            touching += blueAt(u, line - 2);
        }
        EXPECT_GT(beside, 20) << c.name << ": the number beside the line";
        EXPECT_EQ(across, 0) << c.name << ": part of the number across the line";
        EXPECT_EQ(touching, 0) << c.name << ": the line touches or strikes the number";
    }
}

} // namespace
