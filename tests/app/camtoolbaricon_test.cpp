/*
 * Asks camToolbarIcon for icons by name, renders each to a 32 by 32 image and judges the pixels
 * themselves, with no stored reference pictures. The shared rendering helper feeds three checks:
 * that a known name paints something on a clear ground, that related icons agree outside the
 * strokes they add, and that strokes carry the expected colours. QPixmap needs a running GUI
 * application, so one must exist before these tests start.
 */
#include "app/camtoolbaricon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstdlib>

namespace {

// Format_ARGB32 stores colour not multiplied by alpha, so a half transparent edge pixel still
// reads as its pen's full colour. One common format also lets whole images be compared with ==.
QImage pixels(const QString& name)
{
    return camToolbarIcon(name).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

const QStringList kNames{"Stock Setup", "Rest Mill",     "Z-Level",     "Contour Area",        "Flowcut",
                         "Cavity Mill", "3D Roughing",   "Flowline",    "3D Flowline",         "3D Surface Flowline",
                         "Facing",      "Contour",       "Engraving",   "Pocket",              "Drill",
                         "Taper Contour", "Thread"};

} // namespace

TEST(CamToolbarIcon, KnownNamesPaintA32PixelIconAndOthersGetNone)
{
    for (const QString& name : kNames) {
        const QIcon icon = camToolbarIcon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32)) << name.toStdString();
        const QImage image = pixels(name);
        // Counts pixels with any opacity at all among the 1024, so faint stroke edges count too.
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 40) << name.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the background stays transparent: " << name.toStdString();
    }
    // Near misses in case, spacing or spelling: the lookup takes exact names and does not trim or
    // fold them.
    for (const char* other : {"", "pocket", "Pocket ", " Facing", "Engrave", "Post Process"})
        EXPECT_TRUE(camToolbarIcon(other).isNull()) << other;
}

TEST(CamToolbarIcon, SharedDrawingsMatchAndTheAdditionsDiffer)
{
    EXPECT_EQ(pixels("Cavity Mill"), pixels("3D Roughing"));
    EXPECT_EQ(pixels("Flowline"), pixels("3D Surface Flowline"));

    // Each variant adds strokes in one area only; the rest is identical.
    struct Variant {
        QString base;
        QString with;
        // The pixels that may differ; QRect(0, 25, 32, 7) spans rows 25 to 31 over the full width.
        QRect added;
    };
    const std::vector<Variant> variants = {
        {"Pocket", "Cavity Mill", QRect(0, 25, 32, 7)},       // the muted base lines
        {"Contour", "Taper Contour", QRect(6, 18, 21, 8)},    // the two taper strokes
        {"Drill", "Thread", QRect(0, 6, 32, 17)},             // the thread arc
    };
    for (const Variant& v : variants) {
        const QImage base = pixels(v.base);
        const QImage with = pixels(v.with);
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (base.pixel(x, y) != with.pixel(x, y)) {
                    ++differing;
                    EXPECT_TRUE(v.added.contains(x, y)) << v.with.toStdString() << " at " << x << "," << y;
                }
        // Without a lower bound, two identical icons would pass, since the loop only objects to
        // differences outside the area.
        EXPECT_GT(differing, 5) << v.with.toStdString();
    }
}

TEST(CamToolbarIcon, StrokesUseTheThreeIconColours)
{
    // On a transparent ground a stroke's edge pixels keep its pen's colour
    // and only lose opacity.
    const auto pen = [](const QImage& image, int x, int y, int r, int g, int b) {
        // Nearly clear pixels are turned down, because their colour is rounded too coarsely to
        // compare; the tolerance of 3 a channel absorbs the rest.
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) > 100 && std::abs(qRed(p) - r) <= 3 && std::abs(qGreen(p) - g) <= 3
            && std::abs(qBlue(p) - b) <= 3;
    };
    EXPECT_TRUE(pen(pixels("Facing"), 3, 18, 56, 189, 248)) << "primary edge";
    EXPECT_TRUE(pen(pixels("Engraving"), 23, 12, 251, 191, 36)) << "accent arrow";
    EXPECT_TRUE(pen(pixels("Drill"), 16, 30, 148, 163, 184)) << "muted base";
}
