/*
 * Provides the base class of the dimension tool tests. SetUp registers the tools, clears the
 * levels and fixes the scale; start() then installs a tool, and click() and moveTo() turn model
 * coordinates into whole pixels and send the events, after which a test reads the canvas's
 * entities. The scale in ppm and the canvas's projection have to agree, so both are changed
 * through setPixelsPerMm.
 */
#pragma once

// An offscreen canvas on "Top" at depth 0 behind a fixed projection (origin
// at the widget centre), with real mouse events at model points.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "tools/dimension/dimensiontools.h"
#include "tools/sketch/sketchtools.h"

namespace dimtest {

inline const geom::Point kZ(0, 0, 1);
inline const geom::Point kX(1, 0, 0);

class DimensionToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerDimensionTools();
        geom::LevelsManager::instance()->reset();
        canvas.resize(kWidth, kHeight);
        setPixelsPerMm(2.0);
    }
    // The levels manager is one shared instance that outlives the test, so a level hidden here
    // would otherwise reach the next one.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    void setPixelsPerMm(double value)
    {
        ppm = value;
        auto projection = std::make_unique<FixedProjection>(value, kWidth, kHeight);
        // The plain pointer is taken before the move hands the projection to the canvas, and is
        // renewed on each call because the old projection is replaced.
        fixed = projection.get();
        canvas.setViewProjection(std::move(projection));
    }

    // Installs the tool and keeps the panel it announced.
    template <class Tool>
    Tool* start(ToolType type)
    {
        // The spy has to exist before setTool, or it would miss the panel announced during that
        // call.
        QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);
        canvas.setTool(type);
        panel.reset(panels.count() ? panels.last().at(0).value<QWidget*>() : nullptr);
        // Null when the active tool is of another type, so callers check it before use.
        return dynamic_cast<Tool*>(canvas.getActiveTool());
    }

    // Widget pixel of an in-plane point (screen right and up as the plane's x, y).
    QPoint pixel(double x, double y) const
    {
        // Screen y grows downwards, hence the minus: at 2 pixels per mm, (10, 10) becomes pixel
        // (420, 280).
        return QPoint(static_cast<int>(std::lround(kWidth / 2.0 + ppm * x)),
                      static_cast<int>(std::lround(kHeight / 2.0 - ppm * y)));
    }
    void moveToPixel(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    }
    void clickPixel(const QPoint& at)
    {
        // Moving first lets the canvas update its hover before the button goes down.
        moveToPixel(at);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    }
    void moveTo(double x, double y) { moveToPixel(pixel(x, y)); }
    void click(double x, double y) { clickPixel(pixel(x, y)); }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    int undoSteps() { return canvas.getDocument()->getUndoStack()->count(); }
    const geom::Dimension& lastDimension()
    {
        // Stands in after a failed check, so callers can still read fields through the reference.
        static const geom::Dimension none(geom::Smart, {}, {}, {}, 0, "none");
        const auto* dimension = entities().empty() ? nullptr : std::get_if<geom::Dimension>(&entities().back());
        EXPECT_NE(dimension, nullptr);
        return dimension ? *dimension : none;
    }

    static void expectPoint(const geom::Point& p, double x, double y, double z, double tolerance = 1e-6)
    {
        EXPECT_NEAR(p.x, x, tolerance);
        EXPECT_NEAR(p.y, y, tolerance);
        EXPECT_NEAR(p.z, z, tolerance);
    }

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    CanvasWidget canvas;
    FixedProjection* fixed = nullptr;
    double ppm = 2.0;
    // Declared after the canvas and therefore destroyed before it.
    std::unique_ptr<QWidget> panel;
};

} // namespace dimtest
