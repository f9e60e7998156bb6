// The painted command icons: which key paints what, shared drawings, and the
// transparent icon for keys nobody paints.
#include "app/toolicons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <map>

#include "app/camtoolbaricon.h"
#include "app/mainwindow.h"

namespace {

// Renders at 32x32 and converts to one fixed format, so that comparing two results with ==
// compares their colours and not the way each icon happened to store them.
QImage pixels(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Asks createIconForTool afresh on each call, so two calls with one key also show whether the
// painting is repeatable.
QImage pixels(const QString& key)
{
    return pixels(createIconForTool(key));
}

// Stops at the first pixel with any alpha. An image of size zero counts as transparent too, which
// is why the test for unknown keys checks the icon's size first.
bool transparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Opaque pixels of exactly that colour.
int count(const QImage& image, QRgb colour)
{
    // The comparison adds 1 or 0. With alpha forced to 255 in the wanted colour, half-covered
    // pixels at a smoothed edge don't count.
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            found += image.pixel(x, y) == (colour | 0xff000000u);
    return found;
}

// Every key painted here, with the keys that share one drawing grouped.
const std::vector<QStringList> kDrawings = {
    {"Line"},      {"Circle"},    {"Rectangle"},     {"Arc"},          {"Polygon"},
    {"Point"},     {"Spline"},    {"Ellipse"},       {"Bolt Circle"},  {"Bounding Box"},
    {"Move", "Translate"},        {"Rotate"},        {"Trim"},         {"Extend"},
    {"Offset"},    {"Fillet"},    {"Chamfer"},       {"Scale"},        {"Mirror"},
    {"Delete"},    {"Undo"},      {"Redo"},          {"Close Arc"},    {"Curve on Edge"},
    {"Smart Dimension"},          {"Horizontal"},    {"Vertical"},     {"Circular"},
    {"Angular"},   {"Parallel"},  {"Settings"},      {"Analyze 3D"},
    {"3D Surface Chamfer", "3D Chamfer", "3D Contour", "3D Face Chamfer"},
};

} // namespace

TEST(ToolIcons, EveryKeyPaintsItsOwnDrawingAndAliasesShareOne)
{
    std::vector<QImage> drawn;
    for (const QStringList& keys : kDrawings) {
        // The group's first key gives the reference image for its aliases and for the comparison
        // with other groups.
        const QImage first = pixels(keys[0]);
        EXPECT_EQ(first.size(), QSize(32, 32)) << keys[0].toStdString();
        EXPECT_FALSE(transparent(first)) << keys[0].toStdString();
        EXPECT_EQ(qAlpha(first.pixel(0, 31)), 0) << "the background stays clear: " << keys[0].toStdString();
        // The loop includes keys[0] itself, so painting the same key twice must give identical
        // pixels.
        for (const QString& alias : keys)
            EXPECT_EQ(pixels(alias), first) << alias.toStdString() << " and " << keys[0].toStdString();
        // Comparing with the earlier groups is enough to meet each pair once. Index i fits both
        // lists because one image is stored per group, in order.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_NE(drawn[i], first) << keys[0].toStdString() << " repeats " << kDrawings[i][0].toStdString();
        drawn.push_back(first);
    }
}

TEST(ToolIcons, MachiningKeysComeFromTheCamPainterAndUnknownKeysStayClear)
{
    for (const char* key : {"Facing", "Contour", "Stock Setup", "Thread"})
        EXPECT_EQ(pixels(key), pixels(camToolbarIcon(key))) << key;

    // Compared exactly: a case difference is unknown too.
    for (const char* key : {"", "line", "Unknown", "Line ", "3d chamfer"}) {
        const QIcon icon = createIconForTool(key);
        EXPECT_FALSE(icon.isNull()) << key;
        // value(0) gives an invalid QSize when the icon has no sizes, so that case fails the check
        // instead of reading past the list.
        EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32)) << key;
        EXPECT_TRUE(transparent(pixels(icon))) << key;
    }
}

TEST(ToolIcons, PaletteColoursLandWhereTheDrawingsPutThem)
{
    const QImage point = pixels("Point");
    EXPECT_EQ(point.pixel(16, 16), qRgba(16, 185, 129, 255));
    EXPECT_EQ(qAlpha(point.pixel(12, 12)), 0);

    const QImage bin = pixels("Delete");
    // A lower bound and not an exact count, since smoothed edge pixels differ from the pure red.
    EXPECT_GT(count(bin, qRgb(239, 68, 68)), 20);
    EXPECT_EQ(count(bin, qRgb(56, 189, 248)), 0);

    // The rectangle's 2.5 top edge at y 6 covers rows 5 and 6 fully.
    const QImage rectangle = pixels("Rectangle");
    // Centred on y 6, a 2.5 stroke runs from 4.75 to 7.25. Row 5 (5 to 6) and row 6 (6 to 7) are
    // fully covered and keep the pure colour, while rows 4 and 7 are covered by a quarter and
    // would blend.
    EXPECT_EQ(rectangle.pixel(16, 5), qRgba(56, 189, 248, 255));
    EXPECT_EQ(qAlpha(rectangle.pixel(16, 16)), 0);

    // End-point dots in amber over the blue stroke.
    const QImage line = pixels("Line");
    // Image y grows downwards, so the line runs from the lower left (5, 25) to the upper right
    // (26, 5).
    EXPECT_EQ(line.pixel(5, 25), qRgba(251, 191, 36, 255));
    EXPECT_EQ(line.pixel(26, 5), qRgba(251, 191, 36, 255));
}

TEST(ToolIcons, UndoAndRedoActionsCarryTheirIcons)
{
    MainWindow window;
    std::map<QString, QAction*> found;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu() && menu->text() == "&Edit")
            for (QAction* action : menu->menu()->actions())
                found[action->text()] = action;
    // Looking up a missing text in the map inserts a null pointer, so a renamed action stops the
    // test here, before icon() is called on it.
    ASSERT_TRUE(found["&Undo"] && found["&Redo"]);
    EXPECT_EQ(pixels(found["&Undo"]->icon()), pixels("Undo"));
    EXPECT_EQ(pixels(found["&Redo"]->icon()), pixels("Redo"));
}
