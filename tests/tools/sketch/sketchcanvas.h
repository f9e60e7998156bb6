#pragma once

// The drawing tools' offscreen fixture: a canvas on "Top" at 10 pixels per
// millimetre, 400 x 300 pixels with the origin at (200, 150), level 3
// active, driven by QTest clicks and sent moves without a 3D view.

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
#include "tools/toolbase.h"

namespace sketchtest {

constexpr double kPi = 3.14159265358979323846;

class SketchCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        geom::LevelsManager::instance()->addLevel(3, "Three");
        geom::LevelsManager::instance()->setLevelActive(3);
        canvas.resize(400, 300);
        auto fixed = std::make_unique<FixedProjection>(10.0, 400, 300);
        projection = fixed.get();
        canvas.setViewProjection(std::move(fixed));
    }
    void TearDown() override
    {
        panel.reset();
        geom::LevelsManager::instance()->reset();
    }

    // Installs the tool and keeps the panel it hands over, as the main
    // window would.
    template <class Tool>
    Tool* install(ToolType type)
    {
        QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);
        canvas.setTool(type);
        panel.reset(panels.count() ? panels.last().at(0).value<QWidget*>() : nullptr);
        return dynamic_cast<Tool*>(canvas.getActiveTool());
    }

    // A side view of the named plane at the construction depth: the plane's
    // in-plane x to the right and y up.
    void onPlane(const QString& plane, double depth)
    {
        canvas.setActiveDrawingPlane(plane);
        canvas.setConstructionDepth(depth);
        if (plane == "Front")
            projection->setAxes(gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
        else if (plane == "Right")
            projection->setAxes(gp_Dir(-1, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1));
    }
    // Turns the view to look at the front: screen right is +X, up is +Z.
    void lookAtFront() { onPlane("Front", canvas.constructionDepth()); }

    static QPoint pixel(double x, double y)
    {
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
        moveTo(x, y);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x, y));
    }
    // A left press straight to the tool, for points finer than a pixel.
    static void pressOn(ToolBase* tool, double x, double y)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        tool->mousePressEvent(geom::Point(x, y, 0), &press);
    }
    void pressReturn() { QTest::keyClick(&canvas, Qt::Key_Return); }
    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    int steps() { return canvas.getDocument()->getUndoStack()->count(); }

    // The panel's fields in the order they were built.
    template <class Field>
    Field* field(int index) const
    {
        const QList<Field*> fields = panel->findChildren<Field*>();
        return index < fields.size() ? fields[index] : nullptr;
    }
    template <class Widget>
    Widget* withText(const QString& text) const
    {
        for (Widget* candidate : panel->findChildren<Widget*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    // Types a value into a field and leaves it, as the user does.
    template <class Field>
    static void type(Field* field, double value)
    {
        field->setValue(value);
        emit field->editingFinished();
    }

    CanvasWidget canvas;
    FixedProjection* projection = nullptr;
    std::unique_ptr<QWidget> panel;
};

} // namespace sketchtest
