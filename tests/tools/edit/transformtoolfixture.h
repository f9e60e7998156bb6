/*
 * Drives the transform tools on a bare canvas by sending it mouse and key events at pixels worked
 * out from model coordinates. Setup registers the tools, clears the shared level state and gives
 * the canvas a fixed size and projection; pixel() repeats that mapping by hand, so both must
 * change together. Panels the canvas announces are kept in order of arrival, and control()
 * searches the newest. Teardown leaves the active tool before it resets the levels and the prompt
 * handler, because those are shared with the tests that follow.
 */
#pragma once

// The offscreen canvas of the transform tool tests: "Top" at 10 pixels per
// millimetre, the origin at pixel (200, 150), looking down Z.

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/edit/edittools.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace transformtest {

class TransformToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerEditTools();
        geom::LevelsManager::instance()->reset();
        canvas.resize(400, 300);
        canvas.setViewProjection(std::make_unique<FixedProjection>(10.0, 400, 300));
        // The unique_ptr takes ownership of each announced panel. A null announcement is skipped,
        // so the last real panel stays reachable through control().
        QObject::connect(&canvas, &CanvasWidget::propertiesPanelRequested, &canvas, [this](QWidget* panel) {
            if (panel)
                panels.emplace_back(panel);
        });
    }
    void TearDown() override
    {
        canvas.setTool(Tool_Select);
        geom::LevelsManager::instance()->reset();
        ui::Prompter::setHandler({});
    }

    template <typename Tool>
    Tool* install(ToolType type)
    {
        canvas.setTool(type);
        // Null when the active tool is not a Tool, so callers must check the result before using
        // it.
        return dynamic_cast<Tool*>(canvas.getActiveTool());
    }

    static QPoint pixel(double x, double y)
    {
        // Widget y grows downwards, hence the minus sign: (2, 3) becomes 200 + 20 and 150 - 30,
        // pixel (220, 120).
        return QPoint(static_cast<int>(std::lround(200 + 10 * x)), static_cast<int>(std::lround(150 - 10 * y)));
    }
    void moveTo(double x, double y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        const QPoint at = pixel(x, y);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    }
    void click(double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The hover comes first, so the tool has seen the cursor at this point before the button
        // goes down.
        moveTo(x, y);
        QTest::mouseClick(&canvas, Qt::LeftButton, modifiers, pixel(x, y));
    }
    void press(Qt::Key key) { QTest::keyClick(&canvas, key); }

    // The newest panel's button or field with that text.
    template <typename T = QAbstractButton>
    T* control(const QString& text)
    {
        if (panels.empty())
            return nullptr;
        for (T* candidate : panels.back()->findChildren<T*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QWidget* panel() { return panels.empty() ? nullptr : panels.back().get(); }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    int steps() { return canvas.getDocument()->getUndoStack()->count(); }
    static bool selected(const geom::Entity& e)
    {
        return std::visit([](const auto& v) { return v.selected; }, e);
    }
    static geom::Line line(double x0, double y0, double z0, double x1, double y1, double z1, bool isSelected = false)
    {
        geom::Line l(geom::Point(x0, y0, z0), geom::Point(x1, y1, z1));
        l.plane = "Top";
        l.selected = isSelected;
        return l;
    }
    static void expectPoint(const geom::Point& p, double x, double y, double z, double tolerance = 1e-9)
    {
        EXPECT_NEAR(p.x, x, tolerance);
        EXPECT_NEAR(p.y, y, tolerance);
        EXPECT_NEAR(p.z, z, tolerance);
    }

    // Declared before panels: members are destroyed in reverse order, so the panels go while the
    // canvas still exists.
    CanvasWidget canvas;
    std::vector<std::unique_ptr<QWidget>> panels;
};

} // namespace transformtest
