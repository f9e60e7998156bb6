#pragma once

// The solid tools in the real main window: a fixed top view at 4 pixels per
// millimetre around the origin, clicks at projected model points, tools
// started from their ribbon buttons and rectangles drawn with the line tool.

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUndoStack>

#include <Graphic3d_Camera.hxx>
#include <V3d_View.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/mainwindow.h"
#include "canvas/canvaswidget.h"
#include "tests/app/promptlog.h"
#include "tests/support/glcanvas.h"
#include "tests/support/shapemeasure.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace solidroad {

class SolidToolsTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        window = std::make_unique<MainWindow>();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->canvas();
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
    }
    void TearDown() override
    {
        window.reset();
    }

    void topView()
    {
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        // Straight down on the origin with +Y up, whatever view came before.
        const opencascade::handle<Graphic3d_Camera> camera = view->Camera();
        camera->SetEyeAndCenter(gp_Pnt(0, 0, 500), gp_Pnt(0, 0, 0));
        camera->SetUp(gp_Dir(0, 1, 0));
        view->SetScale(4000.0 / std::min(canvas->width(), canvas->height()));
        // Whole pixels on whole quarter millimetres: correct the scale from
        // two pixels 400 apart, then shift the camera until the origin's pixel
        // reads back as the origin, so clicks at projected points land on
        // them exactly.
        for (int i = 0; i < 3; ++i) {
            Standard_Integer px = 0, py = 0;
            view->Convert(0, 0, 0, px, py);
            const double across = canvas->intersectRayWithActivePlane(px + 400, py).X() -
                                  canvas->intersectRayWithActivePlane(px, py).X();
            view->SetScale(view->Scale() * across / 100.0);
            view->Convert(0, 0, 0, px, py);
            const gp_Pnt hit = canvas->intersectRayWithActivePlane(px, py);
            const gp_Vec shift(-hit.X(), -hit.Y(), 0);
            camera->SetEyeAndCenter(camera->Eye().Translated(shift), camera->Center().Translated(shift));
        }
        view->Redraw();
        canvas->triggerUpdate();
        ASSERT_NEAR(canvas->getWorldUnitsPerPixel(), 0.25, 0.01);
        Standard_Integer px = 0, py = 0;
        view->Convert(10, 20, 0, px, py);
        const gp_Pnt hit = canvas->intersectRayWithActivePlane(px, py);
        ASSERT_NEAR(hit.X(), 10.0, 1e-9);
        ASSERT_NEAR(hit.Y(), 20.0, 1e-9);
    }
    QPoint widgetPoint(double x, double y, double z) const
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
    }
    // The move goes straight to the canvas so that it arrives before the click.
    void moveAt(double x, double y, double z = 0)
    {
        const QPoint at = widgetPoint(x, y, z);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
    }
    void clickAt(double x, double y, double z = 0)
    {
        moveAt(x, y, z);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widgetPoint(x, y, z));
        QCoreApplication::processEvents();
    }
    void start(const QString& category, const QString& button, ToolType type)
    {
        ASSERT_TRUE(ribbon::clickButton(*window, category, button)) << button.toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(canvas->getActiveToolType(), type) << button.toStdString();
    }
    template <class Widget>
    Widget* shown(const QString& text) const
    {
        for (Widget* candidate : window->findChildren<Widget*>())
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        return nullptr;
    }
    void press(const QString& text)
    {
        QCoreApplication::processEvents();
        auto* button = shown<QPushButton>(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Lines from `from` through the `legs` (length, angle in degrees) with
    // the line tool's locked fields, started from the ribbon.
    void drawLines(geom::Point from, const std::vector<std::pair<double, double>>& legs)
    {
        start("Draw", "Line", Tool_Line);
        shown<QRadioButton>("Multi-line")->click();
        ui::CalculatorDoubleSpinBox* length = nullptr;
        ui::CalculatorDoubleSpinBox* angle = nullptr;
        for (auto* field : window->findChildren<ui::CalculatorDoubleSpinBox*>()) {
            if (!field->isVisible() || field->decimals() != 3)
                continue;
            if (field->maximum() >= 1000000.0 - 1)
                length = field;
            else if (field->minimum() <= -360.0 && field->maximum() >= 360.0)
                angle = field;
        }
        ASSERT_NE(length, nullptr);
        ASSERT_NE(angle, nullptr);
        for (QCheckBox* lock : window->findChildren<QCheckBox*>())
            if (lock->isVisible() && lock->text() == "Lock")
                lock->setChecked(true);
        clickAt(from.x, from.y);
        geom::Point at = from;
        for (const auto& [len, degrees] : legs) {
            length->setValue(len);
            angle->setValue(degrees);
            at = geom::Point(at.x + len * std::cos(degrees * M_PI / 180.0), at.y + len * std::sin(degrees * M_PI / 180.0), 0);
            // Beside the end: the locks place it.
            clickAt(at.x + 1.75, at.y + 2.25);
        }
        QTest::keyClick(canvas, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    void drawRectangle(double x0, double y0, double x1, double y1)
    {
        const std::size_t before = canvas->getEntities().size();
        drawLines(geom::Point(x0, y0, 0), {{x1 - x0, 0}, {y1 - y0, 90}, {x1 - x0, 180}, {y1 - y0, 270}});
        ASSERT_EQ(canvas->getEntities().size(), before + 4);
    }

    int steps() const { return canvas->getDocument()->getUndoStack()->count(); }
    static double volume(const TopoDS_Shape& shape) { return shapemeasure::volume(shape); }
    static double area(const TopoDS_Shape& shape) { return shapemeasure::area(shape); }
    // Sum of the channel differences from the view's background.
    static int offBackground(QRgb pixel)
    {
        return std::abs(qRed(pixel) - 80) + std::abs(qGreen(pixel) - 89) + std::abs(qBlue(pixel) - 97);
    }

    std::unique_ptr<MainWindow> window;
    CanvasWidget* canvas = nullptr;
};

} // namespace solidroad
