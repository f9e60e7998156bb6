#pragma once

// The real main window under Xvfb for the dimension tools: tools started
// from the ribbon's "Drafting" buttons, real clicks at model points.

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TColStd_ListOfInteger.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/mainwindow.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/dimension/dimensiontools.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace dimtest {

class DimensionWindowTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        registerDimensionTools();
        geom::LevelsManager::instance()->reset();
        previous = ui::Prompter::setHandler(
            [](const ui::Prompter::Request&) { return ui::Prompter::Answer{QMessageBox::No, {}, true}; });
    }
    void TearDown() override
    {
        ui::Prompter::setHandler(previous);
        geom::LevelsManager::instance()->reset();
    }

    void showWindow(MainWindow& window)
    {
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        CanvasWidget* canvas = window.canvas();
        waitFor([canvas] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
    }

    // The widget position (logical pixels) where the view shows a model point.
    static QPoint widgetPoint(CanvasWidget* canvas, double x, double y, double z = 0)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
    }
    // The move goes straight to the canvas: a pointer warp on the X server
    // may arrive after the click that follows it.
    static void moveTo(CanvasWidget* canvas, const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
    }
    static void hover(CanvasWidget* canvas, double x, double y, double z = 0)
    {
        moveTo(canvas, widgetPoint(canvas, x, y, z));
        QCoreApplication::processEvents();
    }
    static void clickAt(CanvasWidget* canvas, double x, double y, double z = 0)
    {
        const QPoint at = widgetPoint(canvas, x, y, z);
        moveTo(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Starts a "Drafting" tool from its ribbon button; its panel shows in
    // the Properties tab under `title`.
    static void startFromRibbon(MainWindow& window, const QString& label, const QString& title)
    {
        ASSERT_TRUE(ribbon::clickButton(window, "Drafting", label)) << label.toStdString();
        QTest::qWait(20);
        QWidget* properties = window.managerTabs()->widget(0);
        bool shown = false;
        for (QLabel* candidate : properties->findChildren<QLabel*>())
            shown = shown || (candidate->text() == title && candidate->isVisible());
        EXPECT_TRUE(shown) << title.toStdString();
    }

    // A body box from (x, 0, 0), shown and snapped to like an imported one.
    static ImportedSolidBody& addBox(CanvasWidget* canvas, double dx, double dy, double dz, double x = 0)
    {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), dx, dy, dz).Shape();
        body.aisShape = new AIS_Shape(body.shape);
        body.name = "Box";
        canvas->getImportedSolids().push_back(body);
        canvas->rebuildSolidSnapEntities();
        canvas->updateLevelCounts();
        canvas->triggerUpdate();
        return canvas->getImportedSolids().back();
    }

    static std::vector<int> activeModes(CanvasWidget* canvas, const ImportedSolidBody& body)
    {
        TColStd_ListOfInteger modes;
        canvas->getAISContext()->ActivatedModes(body.aisShape, modes);
        std::vector<int> result(modes.begin(), modes.end());
        std::sort(result.begin(), result.end());
        return result;
    }

    static const geom::Dimension* lastDimension(CanvasWidget* canvas)
    {
        const std::vector<geom::Entity>& entities = canvas->getEntities();
        return entities.empty() ? nullptr : std::get_if<geom::Dimension>(&entities.back());
    }

    ui::Prompter::Handler previous;
};

} // namespace dimtest
