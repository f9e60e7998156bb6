// The manager in a real window: the preview's gradients reach the screen.
#include "cam/panels/toolmanagerdialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cam/model/toollibrary.h"
#include "cam/panels/toolpreviewwidget.h"

namespace {

// Starts each test with an empty shared library, so that building the dialog fills in the
// catalogue. The platform check comes first because these tests read pixels back from a real X
// screen.
class ToolManagerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // Walks a copy of the list, since removeTool changes the library's own list during the
        // loop.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }
};

// Finds a row by the cutter's stored name, since the visible row text also carries its size. Rows
// whose id finds no cutter, such as group headings, are passed over; null means no match.
QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString id = (*it)->data(0, Qt::UserRole).toString();
        const auto tool = cam::ToolLibrary::instance().getLibraryTool(id);
        if (tool && tool->name == name)
            return *it;
    }
    return nullptr;
}

// The preview's frame, in the preview's own pixels.
struct Frame {
    int width;
    int height;
    double cx;
    double top;
    double bottom;
};

// The drawing band is 240 pixels high and centred, but starts no higher than 20. A preview 600
// high gives 180 to 420; one 260 high gives 20 to 260 instead of 10 to 250.
Frame frameOf(const QWidget* preview)
{
    Frame frame{preview->width(), preview->height(), preview->width() / 2.0, 0, 0};
    frame.top = std::max(20.0, (frame.height - 240.0) / 2.0);
    frame.bottom = frame.top + 240.0;
    return frame;
}

class Grabbed {
public:
    // Keeps references only, so the window and the preview must outlive this object.
    Grabbed(QWidget& window, const QWidget* preview) : window(window), preview(preview) {}

    // Other display tests may share the X server: raise and grab again
    // until the preview's top left corner shows its gradient.
    void grab(const QString& name)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            window.raise();
            window.activateWindow();
            QTest::qWait(attempt == 0 ? 300 : 150);
            QCoreApplication::processEvents();
            // Reads the screen and not the widget, so a window covering the dialog would show up
            // in the image.
            image = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            if (distance(at(4, 4), QColor(210, 214, 223)) <= 4)
                break;
        }
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
        image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/" + name + ".png");
#endif
    }

    // The screen colour at a point of the preview.
    QColor at(double x, double y) const
    {
        // Maps a preview point to the window and then to device pixels: at ratio 2, origin 500 and
        // x 4 give pixel 1008. A point outside the image gives an invalid colour.
        const QPoint origin = preview->mapTo(&window, QPoint());
        const qreal ratio = window.devicePixelRatioF();
        const QPoint pixel(static_cast<int>(std::floor((origin.x() + x) * ratio)),
                           static_cast<int>(std::floor((origin.y() + y) * ratio)));
        return image.rect().contains(pixel) ? QColor(image.pixel(pixel)) : QColor();
    }

    // Largest difference in a single channel: (210, 214, 223) against (206, 214, 220) is 4. An
    // invalid colour counts as 1000, so it fails whatever tolerance is used here.
    static int distance(const QColor& a, const QColor& b)
    {
        if (!a.isValid())
            return 1000;
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                         std::abs(a.blue() - b.blue())});
    }

    QImage image;

private:
    QWidget& window;
    const QWidget* preview;
};

// Straight blend from the top colour to the bottom one; half way down it gives (192, 197, 208).
QColor backgroundAt(double y, int height)
{
    const double t = y / height;
    return QColor(qRound(210 + t * (174 - 210)), qRound(214 + t * (180 - 214)), qRound(223 + t * (192 - 223)));
}

// A macro and not a function, so that a failure is reported at the line of the check, with both
// colours by name.
#define EXPECT_COLOUR(actual, expected, tolerance)                                                             \
    EXPECT_LE(Grabbed::distance((actual), (expected)), (tolerance))                                            \
        << (actual).name().toStdString() << " wanted " << QColor(expected).name().toStdString()

TEST_F(ToolManagerDisplayTest, PreviewOfTheCatalogueCuttersReachesTheScreen)
{
    cam::ToolManagerDialog dialog(false, nullptr);
    ASSERT_EQ(cam::ToolLibrary::instance().getTools().size(), 151);
    // The top left corner: the operation dialog's display test uses the
    // bottom right one.
    dialog.move(0, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(1150, 720));

    auto* tree = dialog.findChild<QTreeWidget*>();
    auto* preview = dialog.findChild<cam::ToolPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    QTreeWidgetItem* spot = rowNamed(tree, "Spot Drill D10 90deg");
    ASSERT_NE(spot, nullptr);
    tree->setCurrentItem(spot);
    ASSERT_TRUE(preview->isVisible());

    Grabbed screen(dialog, preview);
    screen.grab("toolmanager_spotdrill");
    ASSERT_FALSE(screen.image.isNull());
    // Measured once and used for both cutters, as the dialog keeps its size between the two grabs.
    const Frame f = frameOf(preview);
    EXPECT_COLOUR(screen.at(4, 4), QColor(210, 214, 223), 4);
    EXPECT_COLOUR(screen.at(f.cx - 10, f.top + 70), QColor(122, 122, 122), 8);
    EXPECT_COLOUR(screen.at(f.cx - 10, f.bottom - 70), QColor(156, 163, 175), 8);
    EXPECT_COLOUR(screen.at(f.cx - 10, f.bottom - 32), QColor(253, 224, 71), 8);
    EXPECT_COLOUR(screen.at(f.cx, f.bottom - 5), QColor(243, 201, 39), 10);
    // Fifteen pixels off centre this close to the end is already background, while the centre is
    // still cutter: the tip has narrowed.
    EXPECT_COLOUR(screen.at(f.cx - 15, f.bottom - 5), backgroundAt(f.bottom - 5, f.height), 6);
    EXPECT_COLOUR(screen.at(f.cx - 40, f.top + 70), backgroundAt(f.top + 70, f.height), 6);

    QTreeWidgetItem* mill = rowNamed(tree, "End Mill D10 4F");
    ASSERT_NE(mill, nullptr);
    tree->setCurrentItem(mill);
    screen.grab("toolmanager_endmill");
    const double y = f.bottom - 50;
    // How much darker a column is than the mean of the points three pixels to its left and right:
    // 180 around and 150 at x give 30. Comparing with near neighbours cancels slow shading across
    // the body.
    auto dip = [&](double x) {
        const double around = (screen.at(x - 3, y).red() + screen.at(x + 3, y).red()) / 2.0;
        return around - screen.at(x, y).red();
    };
    for (double x : {f.cx - 12.5, f.cx, f.cx + 12.5})
        EXPECT_GE(dip(x), 25) << x - f.cx;
    // Control point between two dark lines; without it a generally noisy picture could pass the
    // checks above.
    EXPECT_LT(dip(f.cx + 6), 10);
}

} // namespace
