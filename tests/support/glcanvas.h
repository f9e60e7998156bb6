#pragma once

// Fixture of the 3D-view tests (files *_gltest.cpp, run under Xvfb on the
// xcb platform). It fails, never skips, when there is no view.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <gtest/gtest.h>

#include <cstdlib>

#include "canvas/canvaswidget.h"

namespace gltest {

class GlCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OpenCASCADE's coloured console messages would fill the test logs.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "3D-view tests need the xcb platform (run them under xvfb-run)";
        ASSERT_TRUE(screenshots.isValid());
    }

    // Turns the event loop until `done` or `ms` have passed.
    static void waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Shows the canvas and waits up to 5 s for its view.
    static void showWithView(CanvasWidget& canvas, int width = 800, int height = 600)
    {
        canvas.resize(width, height);
        canvas.show();
        waitFor([&canvas] { return !canvas.getAISView().IsNull(); });
        ASSERT_FALSE(canvas.getAISView().IsNull()) << "no 3D view came up within 5 s";
        ASSERT_FALSE(canvas.getAISContext().IsNull());
        QCoreApplication::processEvents();
    }

    // The view's pixels as the screen shows them; a copy stays in
    // build/gl-screenshots for review.
    QImage dump(CanvasWidget& canvas, const QString& name)
    {
        const opencascade::handle<V3d_View> view = canvas.getAISView();
        if (view.IsNull())
            return {};
        view->Redraw();
        const QString path = screenshots.filePath(name + ".png");
        if (!view->Dump(path.toUtf8().constData()))
            return {};
#ifdef LUMORA_GL_SCREENSHOT_DIR
        const QString kept = QStringLiteral(LUMORA_GL_SCREENSHOT_DIR);
        QDir().mkpath(kept);
        QFile::remove(kept + "/" + name + ".png");
        QFile::copy(path, kept + "/" + name + ".png");
#endif
        QImage image(path);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Device pixel of a model point.
    static QPoint project(CanvasWidget& canvas, double x, double y, double z)
    {
        Standard_Integer px = 0, py = 0;
        canvas.getAISView()->Convert(x, y, z, px, py);
        return QPoint(px, py);
    }

    static bool near(QRgb pixel, int r, int g, int b, int tolerance = 3)
    {
        return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
               std::abs(qBlue(pixel) - b) <= tolerance;
    }

    // Whether a pixel within `radius` of `at` has the colour.
    static bool nearAround(const QImage& image, QPoint at, int r, int g, int b, int radius = 1)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (image.rect().contains(p) && near(image.pixel(p), r, g, b))
                    return true;
            }
        return false;
    }

    QTemporaryDir screenshots;
};

} // namespace gltest
