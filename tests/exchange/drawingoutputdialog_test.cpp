// The drawing print and PDF dialog headless: what it collects from the
// canvas, the extent and zoom rules, the page it paints, and the PDF and
// print flows with their failures.
#include "exchange/drawingoutputdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "exchange/drawingpreviewwidget.h"
#include "tests/app/promptlog.h"
#include "tests/exchange/pdftools.h"
#include "tests/support/pixels.h"

namespace {

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// With radius 5 this prints as R5.00, or as a diameter of 10.00 when the flag is set; the two
// decimals come from decimalPlaces.
geom::Dimension circular(double radius, bool diameter = false)
{
    geom::Dimension d(geom::Circular, geom::Point(50, 25, 0), geom::Point(55, 25, 0), geom::Point(60, 30, 0), radius,
                      "");
    d.displayAsDiameter = diameter;
    d.decimalPlaces = 2;
    return d;
}

// The limit below is the grey value under which a pixel counts as dark. Tests raise it from 128 to
// 200 where a thin line is smoothed over two pixels and never gets darker than grey.
bool darkNear(const QImage& image, int x, int y, int radius, int below = 128)
{
    return pixels::darkNear(image, QPoint(x, y), radius, below);
}

// Paints the page at a chosen pixel size with no window or printer. The image starts out white, so
// a white pixel means either bare paper or a text box. The usual 1100 x 778 matches A4 landscape,
// as 1100 * 210 / 297 is 777.8.
QImage paintedPage(const DrawingOutputDialog& dialog, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    dialog.paintPage(painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

// Finds a child widget by the text it shows at this moment and returns null when none matches.
// Tests that go on to change the text must keep the pointer, since a second search for the old
// text would fail.
template <typename T>
T* withText(QWidget& parent, const QString& text)
{
    for (T* candidate : parent.findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Gives each test an empty canvas and a temporary folder for the files it writes.
class DrawingOutput : public ::testing::Test {
protected:
    // The levels manager is one instance for the whole program, so levels added or hidden by one
    // test would otherwise appear in the dialog of the next.
    void SetUp() override
    {
        geom::LevelsManager::instance()->reset();
        ASSERT_TRUE(folder.isValid());
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    CanvasWidget canvas;
    QTemporaryDir folder;
};

TEST_F(DrawingOutput, OrientationFollowsTheExtent)
{
    struct Case {
        geom::Line entity;
        bool landscape;
        QRectF bounds;
    };
    // The margin is 8 % of the longer side, at least 3 mm.
    const Case cases[] = {
        {line(0, 0, 100, 50), true, QRectF(-8, -8, 116, 66)},
        {line(0, 0, 50, 100), false, QRectF(-8, -8, 66, 116)},
        {line(0, 0, 10, 10), false, QRectF(-3, -3, 16, 16)},
    };
    for (const Case& c : cases) {
        // The entities are put in place before the dialog is created, and each case gets a new
        // dialog, so zoom and shift start from their defaults.
        canvas.getEntities() = {c.entity};
        DrawingOutputDialog dialog(&canvas);
        // The 10 x 10 line shows both edge cases: 8 % of 10 is 0.8, so the minimum of 3 applies
        // and gives 16 x 16, and a square extent counts as portrait.
        EXPECT_EQ(dialog.isLandscape(), c.landscape);
        EXPECT_EQ(dialog.visibleBounds(), c.bounds);
        EXPECT_EQ(dialog.paperSizeMm(), c.landscape ? QSizeF(297, 210) : QSizeF(210, 297));
        EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 1.0);
        EXPECT_EQ(dialog.shift(), QPointF(0, 0));
    }
}

// A closed outline from the origin, so a row through its middle meets the left and right sides and
// nothing in between.
std::vector<geom::Entity> rectangle(double w, double h)
{
    return {line(0, 0, w, 0), line(w, 0, w, h), line(w, h, 0, h), line(0, h, 0, 0)};
}

// The dark pixels' first and last column along a row.
std::pair<int, int> darkSpan(const QImage& image, int y)
{
    // Both ends stay at -1 when the row has no dark pixel. The width would then come out as 0 and
    // fail the comparison in the tests.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 160) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

// At 100 % one drawing millimetre is one paper millimetre, whatever the
// drawing's size; the zoom is a plain scale and the page says which.
TEST_F(DrawingOutput, PaintsTheDrawingFullScaleAndSaysItsScale)
{
    canvas.getEntities() = rectangle(60, 30);
    DrawingOutputDialog dialog(&canvas);
    ASSERT_TRUE(dialog.isLandscape());
    // A4 landscape at 1100 pixels: 1100 / 297 pixels per paper millimetre.
    const double perMm = 1100.0 / 297.0;
    const QImage page = paintedPage(dialog, 1100, 778);
    // Row 389 is the middle of the 778 pixel page, where the two upright sides of the rectangle
    // are crossed. 60 mm at 3.70 pixels each are about 222 pixels.
    const auto [left, right] = darkSpan(page, 389);
    EXPECT_NEAR(right - left, 60 * perMm, 2.0) << "60 mm wide on paper";
    EXPECT_NEAR((left + right) / 2.0, 550, 2.0) << "centred on the page";
    EXPECT_EQ(page.pixel(550, 389), qRgb(255, 255, 255));

    // The PDF, at 72 points to the inch, and the printer get the same page.
    PromptLog prompts;
    // The answer for the file chooser has to be queued before the click, because the click runs
    // the whole export before it returns.
    prompts.choosePath(path("rect.pdf"));
    withText<QPushButton>(dialog, "Save PDF...")->click();
    const QImage pdf = pdftest::firstPage(path("rect.pdf"));
    // A4 landscape in points: 297 / 25.4 * 72 is 841.9 and 210 / 25.4 * 72 is 595.3. On this page
    // the 60 mm are about 170 pixels.
    ASSERT_EQ(pdf.size(), QSize(842, 595));
    const auto [pdfLeft, pdfRight] = darkSpan(pdf, 297);
    EXPECT_NEAR(pdfRight - pdfLeft, 60 / 25.4 * 72, 2.0) << "60 mm in the PDF";
    EXPECT_TRUE(pdftest::text(path("rect.pdf")).contains("Scale 1:1"));

    dialog.setZoom(0.5);
    const auto [halfLeft, halfRight] = darkSpan(paintedPage(dialog, 1100, 778), 389);
    EXPECT_NEAR(halfRight - halfLeft, 30 * perMm, 2.0);

    // The scale note sits in the printable area's lower right corner.
    const double margin = 1100 * 7.0 / 297.0;
    // The 7 mm margin is about 26 pixels, so the searched area begins at (954, 722) and ends just
    // short of the margin on both sides.
    const QRect corner(int(1100 - margin - 120), int(778 - margin - 30), 118, 28);
    EXPECT_GT(pixels::count(page, corner, 0, 0, 0, 120), 0) << "the scale note";
    struct Case {
        double zoom;
        const char* text;
    };
    // Enlargements put the factor in front and reductions behind, where it is the reciprocal: 0.25
    // gives 1:4, and 0.75 gives 1.333, shown as 1.33. At most two decimals are shown and trailing
    // zeros are left out.
    for (const Case& c : {Case{1.0, "Scale 1:1"}, Case{2.0, "Scale 2:1"}, Case{0.25, "Scale 1:4"},
                          Case{1.32, "Scale 1.32:1"}, Case{0.75, "Scale 1:1.33"}})
        EXPECT_EQ(DrawingOutputDialog::scaleText(c.zoom), c.text) << c.zoom;
}

TEST_F(DrawingOutput, FitFillsThePaperAndZoomCutsAtTheMargin)
{
    canvas.getEntities() = {line(0, 0, 100, 50)};
    DrawingOutputDialog dialog(&canvas);
    // The extent 116 x 66 mm fills 283 of the printable 297 - 14 mm.
    withText<QPushButton>(dialog, "Fit and center")->click();
    // 283 / 116 is 2.4397, and the zoom takes the whole percent below it. Rounding to 2.44 would
    // need 283.04 mm and cut into the margin. The height does not limit here, as 66 * 2.43 is
    // about 160 of the printable 196 mm.
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 2.43);
    EXPECT_NE(withText<QLabel>(dialog, "243%"), nullptr);

    // At 400 % the line runs off the page and stops at the 7 mm margin.
    dialog.setZoom(4.0);
    const QImage zoomed = paintedPage(dialog, 1100, 778);
    // At 400 % a millimetre is 14.8 pixels, and the line climbs half as fast as it runs. From the
    // page centre (550, 389) it passes (40, 644), inside the printable area, and would reach (10,
    // 659), which lies in the margin of 26 pixels.
    EXPECT_TRUE(darkNear(zoomed, 40, 644, 2));
    EXPECT_FALSE(darkNear(zoomed, 10, 659, 4)) << "nothing is drawn into the margin";

    // All levels unticked: a blank page.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        box->setChecked(false);
    // With nothing to print there is no extent to measure, so a box of 100 x 100 around the origin
    // takes its place and later scaling never divides by an empty size.
    EXPECT_EQ(dialog.visibleBounds(), QRectF(-50, -50, 100, 100));
    const QImage blank = paintedPage(dialog, 1100, 778);
    EXPECT_FALSE(darkNear(blank, 550, 389, 40));
}

TEST_F(DrawingOutput, CollectsTheCurrentPlaneAnd3DOnly)
{
    // The canvas keeps its initial plane, which the top line matches. The line on Front is left
    // out, while one marked 3D is taken whatever the plane.
    geom::Line front = line(0, 0, 10, 0);
    front.plane = "Front";
    geom::Line top = line(0, 0, 10, 0);
    top.plane = "top";
    geom::Line model = line(0, 0, 10, 0);
    model.plane = "3D";
    model.level = 3;
    // An imported text without a label and a dimension without text or
    // outline print nothing and are dropped.
    geom::Dimension emptyText(geom::ImportedText, geom::Point(), geom::Point(), geom::Point(), 0.0, "");
    emptyText.level = 4;
    canvas.getEntities() = {front, top, model, emptyText};

    DrawingOutputDialog dialog(&canvas);
    // Two of the four entities remain, in the order they have on the canvas.
    ASSERT_EQ(dialog.printItems().size(), 2);
    EXPECT_EQ(dialog.printItems()[0].level, 1);
    EXPECT_EQ(dialog.printItems()[1].level, 3);
    // A horizontal line has a bounding box without height. The item must still count as something
    // to print.
    EXPECT_EQ(dialog.printItems()[0].path.boundingRect(), QRectF(0, 0, 10, 0));
    QStringList listed;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        listed << box->text();
    // Level 1 is known to the manager and shows its number and name. Level 3 was never added
    // there, so the list falls back to a plain name. Level 4 is missing because its one entity was
    // dropped.
    EXPECT_EQ(listed, (QStringList{"1 \u2014 Level 1", "Level 3"}));
}

// Needs the imported text presentation (the glyph outlines of a kind-8
// label) to pass: without it the label alone is printed.
TEST_F(DrawingOutput, ImportedTextPrintsItsOutlinesAndItsLabelOnAWhiteBox)
{
    const geom::Point at(20, 10, 0);
    geom::Dimension text(geom::ImportedText, at, at, at, 0.0, "HELLO");
    text.plane = "3D";
    text.textHeight = 10.0;
    canvas.getEntities() = {line(0, 0, 100, 50), text};
    DrawingOutputDialog dialog(&canvas);
    ASSERT_EQ(dialog.printItems().size(), 2);
    const DrawingOutputDialog::PrintItem& item = dialog.printItems()[1];
    EXPECT_EQ(item.text, "HELLO");
    EXPECT_EQ(item.textPos, QPointF(20, 10));
    EXPECT_FALSE(item.vertical);
    const QRectF outline = item.path.boundingRect();
    EXPECT_FALSE(item.path.isEmpty()) << "the glyph outlines";
    // The outlines begin at the text position, x = 20, and run about 33 mm to the right for five
    // letters of height 10.
    EXPECT_NEAR(outline.left(), 20, 1.0);
    EXPECT_NEAR(outline.right(), 53, 2.0);

    // The label is printed on its white box, centred on the text position,
    // over the line that passes there; the line shows on both sides.
    const QImage page = paintedPage(dialog, 1100, 778);
    const double s = 1100 / 297.0;
    // Converts drawing millimetres to page pixels at full scale. The middle of the extent, (50,
    // 25), lies on the page centre, and y is subtracted because it grows upwards in the drawing
    // and downwards on the page.
    const auto onPage = [s](double x, double y) { return QPoint(int(550 + s * (x - 50)), int(389 - s * (y - 25))); };
    // Both probes lie on the line from (0, 0) to (100, 50), one on each side of the text. The
    // second is at x = 60, beyond the end of the outlines near 53.
    EXPECT_TRUE(darkNear(page, onPage(5, 2.5).x(), onPage(5, 2.5).y(), 1));
    EXPECT_TRUE(darkNear(page, onPage(60, 30).x(), onPage(60, 30).y(), 1));
    // Counts dark pixels in a window of 10 x 2 mm around the text position. The rows run from y =
    // 11 to y = 9, since the larger drawing value is the smaller row.
    int dark = 0;
    for (int x = onPage(15, 0).x(); x <= onPage(25, 0).x(); ++x)
        for (int y = onPage(0, 11).y(); y <= onPage(0, 9).y(); ++y)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 0) << "the label's glyphs";
}

TEST_F(DrawingOutput, TextsSitOnWhiteBoxesThatHideTheLineWork)
{
    // Probe lines through the two text positions; the texts' boxes cut
    // gaps into them. The extent (-8, -8) 116 x 66 puts (50, 25) at the page
    // centre, at full scale.
    const geom::Point two(30, 25, 0);
    // This kind prints two lines, one for x and one for y, and so needs a box of double height.
    geom::Dimension coordinates(geom::PointCoordinates, two, two, two, 12.5, "");
    coordinates.leaderDogleg = two;
    coordinates.secondaryValue = -3.0;
    coordinates.decimalPlaces = 1;
    const geom::Point up(75, 25, 0);
    geom::Dimension vertical(geom::Vertical, up, up, up, 0.0, "UP");
    // The horizontal line passes through both texts and an upright one through each of them, so
    // every side of a box has a line that must stop at it.
    canvas.getEntities() = {line(0, 25, 100, 25), line(30, 0, 30, 50), line(75, 0, 75, 50), coordinates, vertical};
    DrawingOutputDialog dialog(&canvas);
    // The conversion below relies on (50, 25) being the page centre. If the texts widened the
    // extent, each probe would miss its place, so this is asserted first.
    ASSERT_EQ(dialog.visibleBounds(), QRectF(-8, -8, 116, 66));
    const QImage page = paintedPage(dialog, 1100, 778);
    const double s = 1100 / 297.0;
    const auto onPage = [s](double x, double y) { return QPointF(550 + s * (x - 50), 389 - s * (y - 25)); };

    QFont font;
    // The expected box edges are computed from this font, so they hold as long as the page is
    // painted with the same family and pixel size.
    font.setFamily("Arial");
    font.setPixelSize(14);
    const QFontMetricsF metrics(font, const_cast<QImage*>(&page));
    // Two lines: the box is two line heights high, W + 4 wide.
    const double w = std::max(metrics.horizontalAdvance("X 12.5"), metrics.horizontalAdvance("Y -3.0"));
    const QPointF a = onPage(30, 25);
    // The box reaches w / 2 + 2 to the left of the text position. One pixel inside that edge the
    // horizontal line must be hidden, and 8 pixels from the text's end it must be visible again.
    EXPECT_EQ(page.pixel(int(a.x() - w / 2 - 1), int(a.y())), qRgb(255, 255, 255)) << "inside the box's left end";
    // Axis-parallel one-pixel lines on a pixel edge read as grey.
    EXPECT_TRUE(darkNear(page, int(a.x() - w / 2 - 8), int(a.y()), 1, 200)) << "the line left of the box";
    const double h = 2 * metrics.height();
    // The upper edge lies one line height above the position. One pixel below it is white, and 6
    // pixels above it the upright line shows.
    EXPECT_EQ(page.pixel(int(a.x()), int(a.y() - h / 2 + 1)), qRgb(255, 255, 255)) << "inside the box's top";
    EXPECT_TRUE(darkNear(page, int(a.x()), int(a.y() - h / 2 - 6), 1, 200)) << "the line above the box";

    // Turned by -90 degrees: the box stands along the vertical probe.
    const double upWidth = metrics.horizontalAdvance("UP");
    const QPointF b = onPage(75, 25);
    // After the turn the text's width runs up the page, so the end of the box is found from
    // upWidth in the y direction.
    EXPECT_EQ(page.pixel(int(b.x()), int(b.y() - upWidth / 2 - 1)), qRgb(255, 255, 255)) << "inside the box's top end";
    EXPECT_TRUE(darkNear(page, int(b.x()), int(b.y() - upWidth / 2 - 8), 1, 200)) << "the line above the turned box";
    // Sideways the turned box is just one line height wide, so the horizontal line reappears 3
    // pixels beyond half of that height.
    EXPECT_TRUE(darkNear(page, int(b.x() + metrics.height() / 2 + 3), int(b.y()), 1, 200)) << "the horizontal probe";
}

TEST_F(DrawingOutput, HiddenLevelIsListedUntickedAndPrintsOnceTicked)
{
    geom::LevelsManager::instance()->addLevel(5, "Notes");
    // The level is hidden before the dialog is created, which is what leaves its box unticked at
    // the start.
    geom::LevelsManager::instance()->setLevelVisible(5, false);
    geom::Line hidden = line(200, 0, 300, 0);
    hidden.level = 5;
    canvas.getEntities() = {line(0, 0, 100, 50), hidden};

    DrawingOutputDialog dialog(&canvas);
    QCheckBox* notes = withText<QCheckBox>(dialog, "5 \u2014 Notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->isChecked());
    EXPECT_FALSE(dialog.printedLevels().contains(5));
    // The hidden line reaches to x = 300 but does not count: the extent is that of the visible
    // line with its margin of 8.
    EXPECT_EQ(dialog.visibleBounds(), QRectF(-8, -8, 116, 66));

    notes->setChecked(true);
    EXPECT_TRUE(dialog.printedLevels().contains(5));
    // Ticking the box measures the extent again. The longer side is now 300, and 8 % of it adds a
    // margin of 24.
    EXPECT_EQ(dialog.visibleBounds().right(), 300 + 24);
}

TEST_F(DrawingOutput, ZoomClampsAndSnapsThroughTheSlider)
{
    canvas.getEntities() = {line(0, 0, 100, 50)};
    DrawingOutputDialog dialog(&canvas);
    auto* slider = dialog.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // The label is looked up once while it reads 100% and then kept, because its text changes with
    // the zoom.
    QLabel* label = withText<QLabel>(dialog, "100%");
    ASSERT_NE(label, nullptr);

    // A value above the range is cut to the upper limit of 400 % and not refused.
    dialog.setZoom(10);
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 4.0);
    EXPECT_EQ(label->text(), "400%");
    // The slider counts in whole percent, so its value 25 stands for the factor 0.25.
    slider->setValue(25);
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 0.25);
    EXPECT_EQ(label->text(), "25%");

    // Two wheel notches from 100 %: 1.15, then 1.3225 snapped to 1.32.
    dialog.setZoom(1.0);
    EXPECT_EQ(label->text(), "100%");
    for (const char* expected : {"115%", "132%"}) {
        const QPointF at(100, 100);
        // An angle of 120 is one notch of an ordinary wheel in Qt. sendEvent delivers the event at
        // once, so the label can be read right after it.
        QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(dialog.previewWidget(), &wheel);
        EXPECT_EQ(label->text(), expected);
    }
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 1.32);

    // Below the slider's step from 100 % the zoom keeps its value; from
    // elsewhere it snaps.
    dialog.setZoom(1.004);
    // The zoom was 1.32 before, so the slider had to move from 132 to 100, and the zoom ends on
    // the slider's whole percent.
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 1.0);
    // The same call once more, now with the slider already at 100. A QSlider reports no change
    // when it is given the value it has, so nothing replaces 1.004 this time.
    dialog.setZoom(1.004);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 1.004);
    EXPECT_EQ(label->text(), "100%");
}

TEST_F(DrawingOutput, DimensionTexts)
{
    // The points stay at their defaults, because the text depends on the type, the values and the
    // decimals and not on where the dimension lies.
    const auto dimension = [](geom::DimensionType type, double value, int decimals) {
        geom::Dimension d(type, geom::Point(), geom::Point(), geom::Point(), value, "");
        d.decimalPlaces = decimals;
        return d;
    };
    geom::Dimension diameter = circular(5, true);
    geom::Dimension point = dimension(geom::PointCoordinates, 12.5, 1);
    point.secondaryValue = -3.0;
    geom::Dimension chamfer = dimension(geom::ChamferCallout, 1.5, 1);
    // With a chamfer distance of 0 the measured value is printed instead, which gives the 1.5 of
    // the first two callouts.
    chamfer.chamferDistance = 0.0;
    geom::Dimension angled = chamfer;
    // An angle of 30 changes the short form C1.5 into the form with distance and angle.
    angled.chamferAngle = 30.0;
    geom::Dimension byDistance = angled;
    // A distance above 0 takes precedence over the measured value, so 2.0 is printed and not 1.5.
    byDistance.chamferDistance = 2.0;
    geom::Dimension labelled = chamfer;
    // A label replaces the computed text altogether.
    labelled.label = "SEE NOTE 3";
    geom::Dimension turning = dimension(geom::TurningOrdinate, 40, 0);
    turning.secondaryValue = -12;
    // The circular dimension doubles its radius of 5 to 10.00, while the symmetric and turning
    // ones hold a diameter already and print 20 and 40 as they are. Each value is rounded to its
    // own decimals, so 42.126 becomes 42.13. Imported text has no computed text and gives an empty
    // string.
    const std::vector<std::pair<geom::Dimension, QString>> cases = {
        {circular(5), "R5.00"},
        {diameter, "\u00D810.00"},
        {dimension(geom::Horizontal, 42.126, 2), "42.13"},
        {dimension(geom::Angular, 30, 1), "30.0\u00B0"},
        {point, "X 12.5\nY -3.0"},
        {dimension(geom::OrdinateX, 7, 0), "X 7"},
        {dimension(geom::OrdinateY, 7, 0), "Y 7"},
        {dimension(geom::SymmetricDiameter, 20, 1), "\u00D820.0"},
        {chamfer, "C1.5"},
        {angled, "1.5 x 30.0\u00B0"},
        {byDistance, "2.0 x 30.0\u00B0"},
        {labelled, "SEE NOTE 3"},
        {dimension(geom::RadiusCallout, 3, 2), "R3.00"},
        {turning, "\u00D840\nZ -12"},
        {dimension(geom::ImportedText, 0.3, 2), ""},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(DrawingOutputDialog::dimensionText(d), text) << int(d.dimType);
}

TEST_F(DrawingOutput, SavePdfWritesOneA4PageWithTheDrawing)
{
    canvas.getEntities() = {line(0, 0, 100, 50), circular(5)};
    DrawingOutputDialog dialog(&canvas);
    PromptLog prompts;
    // The chosen name has no suffix, so the dialog has to add .pdf itself. The message and the
    // file on disk are both checked under the completed name.
    prompts.choosePath(path("out"));
    withText<QPushButton>(dialog, "Save PDF...")->click();

    // One request is the file chooser and the other the message afterwards; nothing else may be
    // asked in between.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(prompts.requests[0].text, "Save drawing as PDF");
    EXPECT_EQ(prompts.requests[0].value, QDir(ui::Prompter::startFolder()).filePath("drawing.pdf"));
    EXPECT_EQ(prompts.requests[0].filter, "PDF files (*.pdf)");
    EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Information);
    EXPECT_EQ(prompts.requests[1].title, "PDF export");
    EXPECT_EQ(prompts.requests[1].text, "PDF saved to:\n" + path("out.pdf"));

    const QString info = pdftest::info(path("out.pdf"));
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+842 x 595 pts \\(A4\\)"))) << info.toStdString();
    const QImage page = pdftest::firstPage(path("out.pdf"));
    ASSERT_EQ(page.size(), QSize(842, 595));
    // The centre of the page in points is the drawing's (50, 25), a point on the line.
    EXPECT_TRUE(darkNear(page, 421, 297, 2));
    // Finding the words in the extracted text shows that they are stored as text and not just as
    // painted shapes.
    const QString text = pdftest::text(path("out.pdf"));
    EXPECT_TRUE(text.contains("R5.00"));
    EXPECT_TRUE(text.contains("Scale 1:1")) << text.toStdString();

    // The name without the suffix must not be left behind as a second file.
    EXPECT_FALSE(QDir(folder.path()).entryList(QDir::Files).contains("out"));
}

TEST_F(DrawingOutput, PdfNamesAndFailures)
{
    canvas.getEntities() = {line(0, 0, 100, 50)};
    DrawingOutputDialog dialog(&canvas);
    QPushButton* save = withText<QPushButton>(dialog, "Save PDF...");

    {
        PromptLog prompts;
        // A suffix in capitals counts as present. Adding another would write out.PDF.pdf, which is
        // checked below.
        prompts.choosePath(path("out.PDF"));
        save->click();
        EXPECT_EQ(prompts.requests.back().text, "PDF saved to:\n" + path("out.PDF"));
        EXPECT_GT(QFile(path("out.PDF")).size(), 0);
        EXPECT_FALSE(QFile::exists(path("out.PDF.pdf")));
    }
    {
        // A folder named like the target is no written PDF.
        ASSERT_TRUE(QDir(folder.path()).mkdir("drawing.pdf"));
        PromptLog prompts;
        // The target is taken by a folder of the same name, so the file cannot be created. A check
        // that merely asks whether the path exists would report success here.
        prompts.choosePath(path("drawing.pdf"));
        save->click();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(prompts.requests[1].title, "PDF export");
        EXPECT_EQ(prompts.requests[1].text, "The PDF could not be written.");
    }
    {
        // A folder that does not exist.
        PromptLog prompts;
        prompts.choosePath(path("missing/out.pdf"));
        save->click();
        EXPECT_EQ(prompts.requests.back().text, "The PDF could not be written.");
        // The export must not create the missing folder on its way to the failure.
        EXPECT_FALSE(QFile::exists(path("missing")));
    }
    {
        PromptLog prompts;
        // An empty path is what the chooser returns when it is cancelled.
        prompts.choosePath({});
        save->click();
        EXPECT_EQ(prompts.requests.size(), 1u) << "a cancelled chooser says nothing";
    }
}

TEST_F(DrawingOutput, PrintGoesThroughThePrintDialogAndReportsAFailedPrinter)
{
    canvas.getEntities() = {line(0, 0, 100, 50)};
    DrawingOutputDialog dialog(&canvas);
    QPushButton* print = withText<QPushButton>(dialog, "Print...");
    QString target;
    bool accept = true;
    QPageLayout seen;
    // Replaces the print dialog, which would wait for a user, by a function that notes the page
    // layout and sends the output to a PDF file. It reads target and accept by reference, so each
    // block below sets them before it clicks.
    const auto previous = DrawingOutputDialog::setPrintDialogRunner([&](QPrinter& printer, QWidget* parent) {
        EXPECT_EQ(parent, &dialog);
        // The layout is noted before the output format changes, so it is the one the dialog itself
        // prepared.
        seen = printer.pageLayout();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return accept;
    });

    target = path("printed.pdf");
    {
        PromptLog prompts;
        print->click();
        // A successful print shows no message, unlike the PDF export, which names the file it
        // saved.
        EXPECT_TRUE(prompts.requests.empty());
        EXPECT_EQ(seen.pageSize().id(), QPageSize::A4);
        EXPECT_EQ(seen.orientation(), QPageLayout::Landscape);
        // The printer gets no margins of its own because the page painter keeps the 7 mm itself.
        // Margins on both sides would move the drawing or change its scale.
        EXPECT_EQ(seen.margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));
        EXPECT_TRUE(pdftest::info(target).contains("842 x 595 pts (A4)"));
    }
    {
        accept = false;
        target = path("cancelled.pdf");
        PromptLog prompts;
        print->click();
        EXPECT_TRUE(prompts.requests.empty());
        // When the dialog is cancelled the painting must not start, and so no file appears.
        EXPECT_FALSE(QFile::exists(target));
    }
    {
        accept = true;
        // A file in a folder that does not exist keeps the printer from starting, which stands for
        // any printer that fails.
        target = path("missing/printed.pdf");
        PromptLog prompts;
        print->click();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(prompts.requests[0].title, "Print");
        EXPECT_EQ(prompts.requests[0].text, "The drawing could not be printed.");
    }
    // The runner is shared by all dialogs, and the one set here refers to local variables of this
    // test, so the former one has to be put back before they go away.
    DrawingOutputDialog::setPrintDialogRunner(previous);
}

TEST_F(DrawingOutput, PreviewShowsThePageAndDragsTheDrawing)
{
    canvas.getEntities() = {line(0, 0, 50, 100)};
    DrawingOutputDialog dialog(&canvas);
    DrawingPreviewWidget* preview = dialog.previewWidget();
    // The minimum size is lifted first, because it could keep the widget from taking the small
    // size that the numbers below are made for.
    preview->setMinimumSize(0, 0);
    preview->resize(556, 536);
    // The page keeps 18 pixels free above and below: 536 - 36 is 500. Its width follows from A4
    // portrait, 500 * 210 / 297 = 353.5, and centring leaves (556 - 353.5) / 2 = 101.2 on the
    // left.
    const QRectF page = preview->pageRect();
    EXPECT_NEAR(page.width(), 353.5, 0.2);
    EXPECT_NEAR(page.height(), 500.0, 1e-9);
    EXPECT_NEAR(page.left(), 101.2, 0.2);
    EXPECT_NEAR(page.top(), 18.0, 1e-9);

    // On screen the layout gives the preview its own size.
    dialog.show();
    // The layout and the first painting happen in the event loop, so the page rectangle is asked
    // for again afterwards and the former one is no longer used.
    QApplication::processEvents();
    const QRectF shownPage = preview->pageRect();
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(39, 45, 54));
    EXPECT_EQ(shown.pixel(shownPage.left() + 10, shownPage.top() + 10), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(int(shownPage.left()), int(shownPage.center().y())), qRgb(170, 177, 186))
        << "the page border";
    // A half-pixel pen on a small page: antialiased grey.
    EXPECT_TRUE(darkNear(shown, int(shownPage.center().x()), int(shownPage.center().y()), 1, 200)) << "the line";

    // Sends a mouse event straight to the preview. Move events carry no held button here, so the
    // drag has to rest on the press that the widget remembers.
    const auto mouse = [preview](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        QMouseEvent event(type, at, preview->mapToGlobal(at), button, type == QEvent::MouseMove ? Qt::NoButton : button,
                          Qt::NoModifier);
        QApplication::sendEvent(preview, &event);
    };
    // Outside the paper nothing starts.
    mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(80, 50), Qt::NoButton);
    EXPECT_FALSE(preview->isDragging());
    EXPECT_EQ(dialog.shift(), QPointF(0, 0));

    const QPointF start = shownPage.center();
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_TRUE(preview->isDragging());
    EXPECT_EQ(preview->cursor().shape(), Qt::ClosedHandCursor);
    // The shift is kept as a fraction of the page and not in pixels. Moving by a tenth of its
    // width and a quarter of its height gives 0.1 and 0.25 at any preview size.
    mouse(QEvent::MouseMove, start + QPointF(shownPage.width() / 10, shownPage.height() / 4), Qt::NoButton);
    mouse(QEvent::MouseButtonRelease, start, Qt::RightButton);
    EXPECT_TRUE(preview->isDragging()) << "a right release does not end the drag";
    // The release is reported at the starting point, yet the shift stays at the last move: letting
    // go ends the drag and does not move the drawing.
    mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton);
    EXPECT_FALSE(preview->isDragging());
    EXPECT_EQ(preview->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_NEAR(dialog.shift().x(), 0.1, 1e-9);
    EXPECT_NEAR(dialog.shift().y(), 0.25, 1e-9);

    withText<QPushButton>(dialog, "Fit and center")->click();
    // Fitting also discards the shift, which brings the dragged drawing back to the middle of the
    // page.
    EXPECT_EQ(dialog.shift(), QPointF(0, 0));
}

} // namespace
