/*
 * Gives each test a fresh canvas with a fixed projection, so that plane coordinates in millimetres
 * map to known pixels and tools can be driven by synthetic mouse and key events. SetUp registers
 * the tools and resets the shared LevelsManager singleton, which TearDown resets again so that
 * levels do not leak into the next test. A test may call onPlane() first, then start() to install
 * a tool and take over its panel, then click and inspect entities() or steps(). withText()
 * searches that panel, so it needs a start() that delivered one.
 */
#pragma once

// The canvas the sketch tool tests draw on: 400 by 300 pixels at 10 pixels
// per millimetre, the plane's origin at (200, 150), level 2 active.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchtools.h"

class SketchToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        geom::LevelsManager::instance()->addLevel(2, "Two");
        geom::LevelsManager::instance()->setLevelActive(2);
        canvas.resize(400, 300);
        auto fixed = std::make_unique<FixedProjection>(10.0, 400, 300);
        // The canvas takes ownership on the next line; this raw pointer is kept so that onPlane()
        // can turn the view later.
        projection = fixed.get();
        canvas.setViewProjection(std::move(fixed));
    }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // Installs the tool and keeps the panel the canvas handed out.
    template <typename Tool>
    Tool* start(ToolType type)
    {
        // The spy must be connected before setTool(), because the panel arrives by a signal sent
        // during that call.
        QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);
        canvas.setTool(type);
        panel.reset(panels.count() ? panels.last().at(0).value<QWidget*>() : nullptr);
        // Null when the active tool is not of the requested type.
        return dynamic_cast<Tool*>(canvas.getActiveTool());
    }

    // A side view of the named plane at the construction depth: the plane's
    // in-plane x to the right and y up.
    void onPlane(const QString& plane, double depth)
    {
        canvas.setActiveDrawingPlane(plane);
        canvas.setConstructionDepth(depth);
        // Other plane names leave the projection's axes as they were.
        if (plane == "Front")
            projection->setAxes(gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
        else if (plane == "Right")
            projection->setAxes(gp_Dir(-1, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1));
    }

    static QPoint pixel(double x, double y)
    {
        // Widget y grows downwards, so y is subtracted: (3, 2) becomes pixel (230, 130). Rounding
        // limits positions to steps of 0.1 mm.
        return QPoint(static_cast<int>(std::lround(200 + 10 * x)), static_cast<int>(std::lround(150 - 10 * y)));
    }
    void moveTo(double x, double y)
    {
        const QPoint at = pixel(x, y);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    }
    void click(double x, double y)
    {
        // The move comes first so that the canvas has seen the cursor at this position before the
        // press.
        moveTo(x, y);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x, y));
    }
    void pressReturn() { QTest::keyClick(&canvas, Qt::Key_Return); }

    template <typename Widget>
    Widget* withText(const QString& text) const
    {
        for (Widget* candidate : panel->findChildren<Widget*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    int steps() { return canvas.getDocument()->getUndoStack()->count(); }

    CanvasWidget canvas;
    FixedProjection* projection = nullptr;
    // Declared after the canvas and therefore destroyed before it.
    std::unique_ptr<QWidget> panel;
};
