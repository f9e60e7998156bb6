/*
 * Lets a test run an edit tool on its own and look at the results. A test fills entities(), calls
 * start() and sends input, then reads back the entities, the number of undo steps and the panel.
 * Pointer events are passed directly to the active tool with an exact model point, so the canvas
 * does not process them first, whereas keys are sent as Qt events to the chosen widget. A tool
 * must be active before any pointer helper is used.
 */
#pragma once

// The offscreen fixture of the edit tool tests: a canvas without a view
// behind a fixed top projection of 1 pixel per millimetre (the origin at
// pixel (200, 150)), the tools registered, the prompt seam answered and
// recorded, and the latest properties panel kept.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "tools/edit/edittools.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace edittest {

const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);
constexpr double kPi = 3.14159265358979323846;

inline geom::Line line(double x1, double y1, double x2, double y2, double z = 0)
{
    return geom::Line(geom::Point(x1, y1, z), geom::Point(x2, y2, z));
}

// The text must match exactly, including any markup or symbols, and the first match wins. A null
// parent gives null, so it can be called before a panel has appeared.
template <typename T>
T* withText(QWidget* parent, const QString& text)
{
    if (!parent)
        return nullptr;
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

inline bool selected(const geom::Entity& e)
{
    // The generic visitor compiles only while every kind of entity has a selected member.
    return std::visit([](const auto& v) { return v.selected; }, e);
}

class EditToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerEditTools();
        geom::LevelsManager::instance()->reset();
        canvas.resize(400, 300);
        canvas.setViewProjection(std::make_unique<FixedProjection>(1.0, 400, 300));
        // Connected before any tool starts, so that the first tool's panel is caught too.
        QObject::connect(&canvas, &CanvasWidget::propertiesPanelRequested, [this](QWidget* next) {
            if (panel)
                panel->deleteLater();
            panel = next;
        });
        // The handler answers each prompt with OK, so no dialog can block the test. It captures
        // this fixture, which is why TearDown has to put the previous handler back.
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            prompts.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
    }
    void TearDown() override
    {
        ui::Prompter::setHandler(previous);
        geom::LevelsManager::instance()->reset();
        // The QPointer turns null if the panel has already been destroyed, and deleting null does
        // nothing.
        delete panel.data();
    }

    template <typename Tool>
    Tool* start(ToolType type)
    {
        canvas.setTool(type);
        auto* tool = dynamic_cast<Tool*>(canvas.getActiveTool());
        // EXPECT is used because ASSERT cannot return from a function with a result. A tool of the
        // wrong type therefore fails the test and comes back as null.
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    template <typename T>
    T& at(std::size_t i)
    {
        return std::get<T>(entities().at(i));
    }
    // Counts the commands held by the stack. Undoing does not lower this number, as an undone
    // command stays there for redo.
    int steps() { return canvas.getDocument()->getUndoStack()->count(); }
    void undo() { canvas.getDocument()->getUndoStack()->undo(); }

    // Pixel y grows downwards, so model y is subtracted: (50, 21) becomes pixel (250, 129).
    // Fractions are rounded here, while the tool still gets the exact model point.
    static QPoint pixel(const geom::Point& p) { return QPoint(200 + qRound(p.x), 150 - qRound(p.y)); }

    // Pointer events straight to the active tool, with this model point.
    void move(const geom::Point& p, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pixel(p)), QPointF(pixel(p)), Qt::NoButton, Qt::NoButton,
                          modifiers);
        canvas.getActiveTool()->mouseMoveEvent(p, &event);
    }
    void press(const geom::Point& p, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(pixel(p)), QPointF(pixel(p)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        canvas.getActiveTool()->mousePressEvent(p, &event);
    }
    void release(const geom::Point& p, Qt::KeyboardModifiers modifiers = {})
    {
        // On a release Qt names the button that went up but no longer lists it as held, hence
        // LeftButton followed by NoButton.
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(pixel(p)), QPointF(pixel(p)), Qt::LeftButton,
                          Qt::NoButton, modifiers);
        canvas.getActiveTool()->mouseReleaseEvent(p, &event);
    }
    void click(const geom::Point& p, Qt::KeyboardModifiers modifiers = {})
    {
        // The move comes first so that the tool hovers the entity before the press, as with a real
        // mouse.
        move(p, modifiers);
        press(p, modifiers);
        release(p, modifiers);
    }
    void key(QObject* target, int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    void clickButton(const QString& text)
    {
        QAbstractButton* button = withText<QAbstractButton>(panel, text);
        // A failed ASSERT leaves only this helper. The calling test carries on with its next line.
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
    }
    bool panelShows(const QString& text) { return withText<QLabel>(panel, text) != nullptr; }

    CanvasWidget canvas;
    QPointer<QWidget> panel;
    std::vector<ui::Prompter::Request> prompts;
    ui::Prompter::Handler previous;
};

} // namespace edittest
