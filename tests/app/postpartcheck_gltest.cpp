// Posting from the Toolpaths panel in the real main window under Xvfb: a
// slot fed 5 mm into the model's block is warned about, and the summary
// box on screen gives the gouges it found.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <BRepPrimAPI_MakeBox.hxx>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/canvaswidget.h"
#include "post/postprocessordialog.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/support/pixels.h"
#include "tests/support/toolpathmoves.h"
#include "tools/sketch/sketchtools.h"

namespace {

using testsupport::feed;
using testsupport::rapid;

QToolButton* panelButton(QWidget& panel, const QString& text)
{
    for (QToolButton* button : panel.findChildren<QToolButton*>())
        if (button->isVisible() && button->defaultAction() && button->defaultAction()->text() == text)
            return button;
    return nullptr;
}

} // namespace

TEST(PostPartCheckGl, APostFromTheToolpathsPanelShowsTheGougesItFound)
{
    registerSketchTools();
    auto mill = std::make_shared<cam::EndMill>();
    mill->id = "end-mill-6";
    mill->diameter = 6.0;
    cam::ToolLibrary::instance().registerActiveTool(mill);
    MainWindow window;
    apptest::showWithView(window);
    CanvasWidget* canvas = window.canvas();

    // A block 100 x 100 with its top at Z 0, and a slot 5 mm into it along
    // the line it was drawn on.
    ImportedSolidBody block;
    block.shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -20), gp_Pnt(100, 100, 0)).Shape();
    block.name = "Block";
    canvas->addSolidBody(block);
    const geom::Line line(geom::Point(20, 50, 0), geom::Point(80, 50, 0));
    canvas->addEntity(line);
    auto slot = std::make_shared<cam::ContourOperation>();
    slot->name = "Slot";
    slot->toolId = "end-mill-6";
    slot->topOfStock = 0.0;
    slot->depth = -5.0;
    geom::GeometryChain chain;
    chain.elements.push_back({line, false});
    slot->chains = {chain};
    slot->toolpath = {rapid(20, 50, 10), feed(20, 50, -5), feed(80, 50, -5), rapid(80, 50, 10)};
    slot->isDirty = false;
    canvas->addCamOperation(slot);
    window.toolpathManager()->updateList();
    auto* list = window.toolpathManager()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    // The panel's tab, clicked as the user does.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        const int index = tabs->indexOf(window.toolpathManager());
        if (index >= 0)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    }
    QTest::qWait(50);
    // The operation and the panel's post button, clicked as the user does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

    QTemporaryDir out;
    apptest::PromptLog prompts;
    prompts.press(QMessageBox::Yes); // the warning: post anyway
    // The summary as the box shows it, on screen.
    QImage shown;
    QString shownText;
    prompts.onRequest = [&](const ui::Prompter::Request& request) {
        if (request.title != QLatin1String("Post Processing Complete"))
            return;
        QMessageBox box(QMessageBox::Information, request.title, request.text, QMessageBox::Ok, &window);
        box.setTextFormat(request.format);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QTest::qWait(150);
        for (QLabel* label : box.findChildren<QLabel*>())
            if (label->text().contains(QLatin1String("Verification Summary")))
                shownText = label->text();
        shown = box.screen()->grabWindow(box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
        shown.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR "/postpartcheck_summary.png"));
#endif
    };
    // The dialog is modal: fill in its path and post once it is up.
    bool posted = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<cam::PostProcessorDialog*>(QApplication::activeModalWidget());
        if (!dialog || posted)
            return;
        posted = true;
        dialog->findChild<QLineEdit*>(QStringLiteral("outputPathEdit"))->setText(out.filePath("slot.nc"));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Post Process"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    drive.start(50);

    QToolButton* post = panelButton(*window.toolpathManager(), QStringLiteral("⚙️ Post G1"));
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(post->isEnabled());
    QTest::mouseClick(post, Qt::LeftButton);
    drive.stop();

    ASSERT_TRUE(posted) << prompts.titles().join(", ").toStdString();
    const QStringList titles = prompts.titles();
    ASSERT_EQ(titles, (QStringList{"Safety Verification Warning", "Post Processing Complete"}));
    EXPECT_TRUE(prompts.requests[0].text.contains("Op #1 [Slot]: Gouge at move #1: the cutter runs 5.000 mm below "
                                                  "the part's surface at (20.000, 50.000, -5.000); 2 moves cut into "
                                                  "the part."))
        << prompts.requests[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath("slot.nc")));

    // The box on screen: its label reads the counts found, and its text is drawn.
    EXPECT_TRUE(shownText.contains(QStringLiteral("• Collisions: 0<br>• Gouges: 2<br>"))) << shownText.toStdString();
    ASSERT_FALSE(shown.isNull());
    const QRgb ground = shown.pixel(shown.width() - 3, shown.height() / 2);
    const int text = shown.width() * shown.height()
        - pixels::count(shown, shown.rect(), qRed(ground), qGreen(ground), qBlue(ground), 60);
    EXPECT_GT(text, 2000) << "the summary's text is drawn";
    cam::ToolLibrary::instance().clearActiveTools();
}
