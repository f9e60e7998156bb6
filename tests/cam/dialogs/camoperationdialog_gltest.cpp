// The dialog in a real window: the button colours reach the screen.
#include "dialogfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QTest>

using namespace dialogtest;

namespace {

QImage grab(QWidget& window, const QString& name)
{
    QTest::qWait(300);
    QCoreApplication::processEvents();
    const QImage image =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
    image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/" + name + ".png");
#endif
    return image;
}

// Colour 6 px inside the button's left edge at mid-height.
QColor sample(const QImage& image, QWidget& window, QPushButton* button)
{
    const QPoint logical = button->mapTo(&window, QPoint(6, button->height() / 2));
    const qreal ratio = image.devicePixelRatio() > 0 ? window.devicePixelRatioF() : 1.0;
    const QPoint pixel(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
    return image.rect().contains(pixel) ? QColor(image.pixel(pixel)) : QColor();
}

void expectNear(const QColor& actual, const char* expected, const char* what)
{
    const QColor want(expected);
    EXPECT_TRUE(actual.isValid()) << what;
    EXPECT_LE(std::abs(actual.red() - want.red()), 10) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.green() - want.green()), 10) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.blue() - want.blue()), 10) << what << " " << actual.name().toStdString();
}

} // namespace

TEST_F(DialogTest, ShownContourDialogPaintsItsButtonColours)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run on xcb";
    addProjectTool(cam::ToolType::EndMill, 1, "Flat 6");
    addProjectTool(cam::ToolType::BullNoseMill, 2, "Bull 10");
    auto op = makeOperation(cam::OperationType::Contour);
    op->geometry = {geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)),
                    geom::Line(geom::Point(10, 0, 0), geom::Point(0, 0, 0))};
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const QImage first = grab(dialog, "operationdialog_geometry");
    ASSERT_FALSE(first.isNull());
    const std::pair<const char*, const char*> buttons[] = {{"Generate Toolpath", "#2563eb"},
                                                           {"Add Chain...", "#0d9488"},
                                                           {"Delete Chain", "#dc2626"},
                                                           {"Reverse Direction", "#d97706"},
                                                           {"Re-select All", "#475569"}};
    for (const auto& [text, colour] : buttons) {
        QPushButton* b = button(dialog, text);
        ASSERT_NE(b, nullptr) << text;
        ASSERT_TRUE(b->isVisible()) << text;
        expectNear(sample(first, dialog, b), colour, text);
    }

    dialog.findChild<QListWidget*>()->setCurrentRow(1);
    const QImage toolPage = grab(dialog, "operationdialog_tool");
    QPushButton* library = button(dialog, "Select Tool from Library...");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->isVisible());
    expectNear(sample(toolPage, dialog, library), "#0284c7", "Select Tool from Library...");
    EXPECT_FALSE(button(dialog, "Add Chain...")->isVisible());
}
