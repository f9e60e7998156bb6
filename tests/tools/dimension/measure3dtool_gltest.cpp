// The 3D measuring tool in the real main window: picks on two boxes, the
// panel's texts, the dashed distance line on screen and the filters.
#include <QPushButton>
#include <QRadioButton>

#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>

#include "tests/tools/dimension/dimensionwindow.h"
#include "tools/dimension/measure3dtool.h"

namespace {

// Finds the tool's widgets in the Properties tab, clicks at model points and counts orange pixels,
// the colour in which the distance line is drawn.
class Measure3DToolTest : public dimtest::DimensionWindowTest {
protected:
    // Wide enough for the whole "Drafting" row: without a window manager the
    // maximized window keeps 1024 px and the last buttons overflow.
    void showWide(MainWindow& window)
    {
        // A fatal assertion only leaves the function it stands in; the wrapper makes this one
        // return too, instead of resizing a window that never came up.
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        window.resize(1280, 1000);
        QTest::qWait(100);
    }
    // Recognised by its traits, not by a name: visible, word wrapped and set to rich text
    // explicitly. Null when no label fits. The tests keep the pointer and read its text again
    // after each pick, so they rely on the panel updating this label in place.
    static QLabel* infoLabel(MainWindow& window)
    {
        for (QLabel* label : window.managerTabs()->widget(0)->findChildren<QLabel*>())
            if (label->textFormat() == Qt::RichText && label->wordWrap() && label->isVisible())
                return label;
        return nullptr;
    }
    // Matches the whole button text, and gives null when there is none, so a caller that clicks
    // the result at once depends on the exact wording.
    static QRadioButton* filter(MainWindow& window, const QString& text)
    {
        for (QRadioButton* b : window.managerTabs()->widget(0)->findChildren<QRadioButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // The move comes first so that the canvas has seen the pointer at this spot before the button
    // goes down. Events are processed at the end, so the caller can read the panel straight away.
    static void press(CanvasWidget* canvas, Qt::MouseButton button, double x, double y, double z)
    {
        const QPoint at = widgetPoint(canvas, x, y, z);
        moveTo(canvas, at);
        QTest::mouseClick(canvas, button, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }

    // Orange pixels within 1 px of the segment a-b on screen.
    int orangeAlong(CanvasWidget* canvas, const gp_Pnt& a, const gp_Pnt& b, const QString& name)
    {
        const QImage image = dump(*canvas, name);
        int count = 0;
        // Takes 201 evenly spaced samples, interpolated in model space and then projected. The
        // result is the number of samples that hit orange, not of pixels, and so does not grow
        // with the zoom.
        for (int i = 0; i <= 200; ++i) {
            const double t = i / 200.0;
            const QPoint p = project(*canvas, a.X() + t * (b.X() - a.X()), a.Y() + t * (b.Y() - a.Y()),
                                     a.Z() + t * (b.Z() - a.Z()));
            if (nearAround(image, p, 255, 165, 0))
                ++count;
        }
        return count;
    }
    // Looks at the whole image, because a line that should be gone could be left anywhere. A
    // result of 0 also needs a scene with nothing else in this orange.
    static int orangeAnywhere(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += near(image.pixel(x, y), 255, 165, 0) ? 1 : 0;
        return count;
    }
};

// Walks through the tool's states in one run: nothing picked, one element, a measured pair, a
// third pick, cleared, then another filter and another tool. Each step builds on the state left by
// the one before, so the order can't be changed freely.
TEST_F(Measure3DToolTest, MeasuresBetweenTwoFacesFromTheRibbon)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWide(window));
    CanvasWidget* canvas = window.canvas();
    addBox(canvas, 10, 10, 10, 0);
    addBox(canvas, 10, 10, 10, 30);
    // Taken only once both boxes are in the container, since a further push_back could move its
    // elements and leave these references dangling.
    const ImportedSolidBody& a = canvas->getImportedSolids()[0];
    const ImportedSolidBody& b = canvas->getImportedSolids()[1];
    canvas->setCameraView(0);
    canvas->zoomToFit();
    QTest::qWait(50);

    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Analyze 3D", "3D Analyze & Measure"));
    ASSERT_NE(dynamic_cast<Measure3DTool*>(canvas->getActiveTool()), nullptr);
    QLabel* info = infoLabel(window);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->text().contains("Click on any 3D elements"));
    for (const char* text : {"Auto (Vertex/Edge/Face)", "Faces Only", "Edges Only", "Vertices Only"})
        ASSERT_NE(filter(window, text), nullptr) << text;
    EXPECT_TRUE(filter(window, "Auto (Vertex/Edge/Face)")->isChecked());
    // activeModes() sorts its result, so the list can be compared directly: vertices, edges and
    // faces are all pickable in Auto.
    EXPECT_EQ(activeModes(canvas, a), (std::vector<int>{1, 2, 4}));

    filter(window, "Faces Only")->click();
    // Checked on the second box, while Auto was checked on the first: the filter has to reach the
    // bodies in the document, not just one.
    EXPECT_EQ(activeModes(canvas, b), (std::vector<int>{4}));
    // Measuring must leave the document alone, so both counts are compared again after the
    // selection is cleared.
    const std::size_t entities = canvas->getEntities().size();
    const int steps = canvas->getDocument()->getUndoStack()->count();

    // The middle of the first box's top face, 5 mm from each of its edges.
    press(canvas, Qt::LeftButton, 5, 5, 10);
    EXPECT_TRUE(info->text().contains("[Selected Element 1]"));
    EXPECT_TRUE(info->text().contains("Planar Face"));
    EXPECT_TRUE(info->text().contains("Click a second element to measure distance..."));

    // Middle and right clicks leave the pair alone.
    // Straight to the tool: the canvas keeps these buttons for its menu and panning.
    const QPoint other = widgetPoint(canvas, 35, 5, 10);
    // Puts the pointer over the second box first, so that there is a face under it which a wrongly
    // handled button could pick.
    moveTo(canvas, other);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(other), QPointF(canvas->mapToGlobal(other)), button,
                          button, Qt::NoModifier);
        canvas->getActiveTool()->mousePressEvent(geom::Point(35, 5, 10), &event);
    }
    EXPECT_FALSE(info->text().contains("[Selected Element 2]"));

    press(canvas, Qt::LeftButton, 35, 5, 10);
    EXPECT_TRUE(info->text().contains("[Selected Element 2]"));
    EXPECT_TRUE(info->text().contains("MINIMUM DISTANCE"));
    // The top faces end at x = 10 and start again at x = 30, at the same height: 30 - 10 = 20.
    EXPECT_TRUE(info->text().contains("20.0000 mm"));
    // The line runs between the closest points of the two top faces.
    BRepExtrema_DistShapeShape extrema(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).TopFace(),
                                       BRepPrimAPI_MakeBox(gp_Pnt(30, 0, 0), 10, 10, 10).TopFace());
    // The facing edges are parallel, so many point pairs are 20 mm apart. Only X is fixed by the
    // geometry; Y and Z are taken from the result.
    ASSERT_TRUE(extrema.IsDone());
    const gp_Pnt p1 = extrema.PointOnShape1(1), p2 = extrema.PointOnShape2(1);
    EXPECT_NEAR(p1.X(), 10, 1e-6);
    EXPECT_NEAR(p2.X(), 30, 1e-6);
    // Inside the gap only, away from the boxes' own outlines.
    const gp_Pnt gapStart(p1.X() + 1, p1.Y(), p1.Z()), gapEnd(p2.X() - 1, p2.Y(), p2.Z());
    // The stretch runs from x = 11 to x = 29. Asking for 20 of the 201 samples leaves room for the
    // gaps between the dashes.
    EXPECT_GE(orangeAlong(canvas, gapStart, gapEnd, "measure-line"), 20);

    // With a pair complete, the next pick starts a new one: it becomes element 1, and the old
    // second element and the line go away.
    press(canvas, Qt::LeftButton, 5, 5, 10);
    EXPECT_TRUE(info->text().contains("[Selected Element 1]"));
    EXPECT_FALSE(info->text().contains("[Selected Element 2]"));
    EXPECT_EQ(orangeAnywhere(dump(*canvas, "measure-third-pick")), 0);

    for (QPushButton* button : window.managerTabs()->widget(0)->findChildren<QPushButton*>())
        if (button->text() == "Clear Selection")
            button->click();
    EXPECT_TRUE(info->text().contains("Click on any 3D elements"));
    EXPECT_EQ(canvas->getEntities().size(), entities);
    EXPECT_EQ(canvas->getDocument()->getUndoStack()->count(), steps);

    // Edges only: a click inside a face finds nothing, one on an edge does.
    filter(window, "Edges Only")->click();
    EXPECT_EQ(activeModes(canvas, a), (std::vector<int>{2}));
    press(canvas, Qt::LeftButton, 5, 5, 10);
    EXPECT_TRUE(info->text().contains("Click on any 3D elements"));
    // The middle of the first box's top edge at y = 0.
    press(canvas, Qt::LeftButton, 5, 0, 10);
    EXPECT_TRUE(info->text().contains("<b>Type:</b> Edge"));

    // The filter survives an undo-style rebuild; the next tool gets its own modes.
    canvas->triggerUpdate();
    EXPECT_EQ(activeModes(canvas, a), (std::vector<int>{2}));
    // Mode 0 selects whole shapes, so both boxes must have lost the edge mode that the filter had
    // set.
    canvas->setTool(Tool_Select);
    EXPECT_EQ(activeModes(canvas, a), (std::vector<int>{0}));
    EXPECT_EQ(activeModes(canvas, b), (std::vector<int>{0}));
}

// The second box starts at x = 10, where the first one ends, so the two top faces share an edge.
// Their distance is 0 and there is no segment to draw.
TEST_F(Measure3DToolTest, TouchingFacesGiveZeroAndNoLine)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWide(window));
    CanvasWidget* canvas = window.canvas();
    addBox(canvas, 10, 10, 10, 0);
    addBox(canvas, 10, 10, 10, 10);
    canvas->setCameraView(0);
    canvas->zoomToFit();
    QTest::qWait(50);
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Analyze 3D", "3D Analyze & Measure"));
    QLabel* info = infoLabel(window);
    ASSERT_NE(info, nullptr);
    filter(window, "Faces Only")->click();
    press(canvas, Qt::LeftButton, 5, 5, 10);
    press(canvas, Qt::LeftButton, 15, 5, 10);
    EXPECT_TRUE(info->text().contains("0.0000 mm"));
    EXPECT_EQ(orangeAnywhere(dump(*canvas, "measure-touching")), 0);
}

} // namespace
