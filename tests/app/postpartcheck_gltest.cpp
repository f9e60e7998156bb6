// Posting from the Toolpaths panel in the real main window under Xvfb: a
// slot fed 5 mm into the model's block is warned about, and the summary
// box on screen gives the gouges it found; a plate machined as modelled
// posts without a gouge, and its pocket run 2 mm deep is named by its
// number in the list and its deepest point.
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
#include "tests/post/platefixture.h"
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


// What a post from the panel showed: the prompts' titles and texts, and
// the message box each showed on screen.
struct PanelPost {
    QStringList titles;
    QStringList texts;
    QList<QImage> shown;
};

// Clicks the rows (the first, then the others with Ctrl) and the panel's
// post button, as the user does; the post dialog takes `file` and posts,
// every prompt is shown on screen in a box of its own and answered Yes.
PanelPost postFromPanel(MainWindow& window, const std::vector<int>& rows, const QString& file, const QString& shot)
{
    PanelPost result;
    auto* list = window.toolpathManager()->findChild<QListWidget*>();
    EXPECT_NE(list, nullptr);
    if (!list)
        return result;
    // The panel's tab, clicked as the user does.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        const int index = tabs->indexOf(window.toolpathManager());
        if (index >= 0)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    }
    QTest::qWait(50);
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                          list->visualItemRect(list->item(rows[i])).center());

    apptest::PromptLog prompts;
    prompts.press(QMessageBox::Yes); // a warning: post anyway
    prompts.onRequest = [&](const ui::Prompter::Request& request) {
        QMessageBox box(QMessageBox::Information, request.title, request.text, QMessageBox::Ok, &window);
        box.setTextFormat(request.format);
        box.show();
        if (!QTest::qWaitForWindowExposed(&box))
            return;
        QTest::qWait(150);
        const QImage image = box.screen()->grabWindow(box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        result.shown.push_back(image);
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
        image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR "/%1_%2.png").arg(shot).arg(result.shown.size()));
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
        dialog->findChild<QLineEdit*>(QStringLiteral("outputPathEdit"))->setText(file);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Post Process"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    drive.start(50);

    QToolButton* post = panelButton(*window.toolpathManager(), QStringLiteral("⚙️ Post G1"));
    EXPECT_NE(post, nullptr);
    if (post) {
        EXPECT_TRUE(post->isEnabled());
        QTest::mouseClick(post, Qt::LeftButton);
    }
    drive.stop();
    EXPECT_TRUE(posted) << prompts.titles().join(", ").toStdString();
    result.titles = prompts.titles();
    for (const ui::Prompter::Request& request : prompts.requests)
        result.texts << request.text;
    return result;
}

// Pixels of the box that are not its background: its text is drawn.
int drawnPixels(const QImage& shown)
{
    const QRgb ground = shown.pixel(shown.width() - 3, shown.height() / 2);
    return shown.width() * shown.height()
        - pixels::count(shown, shown.rect(), qRed(ground), qGreen(ground), qBlue(ground), 60);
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

    QTemporaryDir out;
    const PanelPost post = postFromPanel(window, {0}, out.filePath("slot.nc"), QStringLiteral("postpartcheck"));
    ASSERT_EQ(post.titles, (QStringList{"Safety Verification Warning", "Post Processing Complete"}));
    EXPECT_TRUE(post.texts[0].contains("Op #1 [Slot]: Gouge at move #1: the cutter runs 5.000 mm below "
                                       "the part's surface at (20.000, 50.000, -5.000); 2 moves cut into "
                                       "the part."))
        << post.texts[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath("slot.nc")));

    // The box on screen: it reads the counts found, and its text is drawn.
    EXPECT_TRUE(post.texts[1].contains(QStringLiteral("• Collisions: 0<br>• Gouges: 2<br>")))
        << post.texts[1].toStdString();
    ASSERT_EQ(post.shown.size(), 2);
    EXPECT_GT(drawnPixels(post.shown[1]), 2000) << "the summary's text is drawn";
    cam::ToolLibrary::instance().clearActiveTools();
}

// The plate as the issue's user machined it, its seven operations made by
// their generators, posted together from the panel: no gouge, and the
// engraving's line; its pocket run 2 mm deep and posted alone is the third
// operation of the list, named by its deepest point.
TEST(PostPartCheckGl, ThePlatesOperationsPostWithoutGougesAndThePocketTooDeepIsNamedByItsNumber)
{
    using namespace platetest;
    registerSketchTools();
    const std::vector<std::shared_ptr<cam::Tool>> tools = {
        endMill("End Mill D16", 1, 16.0), endMill("End Mill D10", 2, 10.0), endMill("End Mill D8", 3, 8.0),
        drill("Drill D10 140", 4, 10.0, 140.0), drill("Drill D6.8 118", 5, 6.8, 118.0),
        chamferMill("Chamfer Mill D10 90", 6, 10.0, 90.0, 0.5), engraver("Engraving D3 60", 7, 3.0, 60.0, 0.2)};
    for (const auto& tool : tools)
        cam::ToolLibrary::instance().registerActiveTool(tool);
    MainWindow window;
    apptest::showWithView(window);
    CanvasWidget* canvas = window.canvas();
    ImportedSolidBody body;
    body.shape = plate();
    body.name = "Plate";
    canvas->addSolidBody(body);
    for (const std::vector<geom::Entity>& drawn :
         {rectangle(0, 0, 80, 60, 0), pocketOutline(), engravedL(),
          std::vector<geom::Entity>{geom::Line({10, 1, 0}, {70, 1, 0})}})
        for (const geom::Entity& entity : drawn)
            canvas->addEntity(entity);
    const std::vector<std::shared_ptr<cam::Operation>> program = {
        facing(tools[0]),    outline(tools[1]), pocket(tools[2]),   throughHole(tools[3]),
        blindHole(tools[4]), chamfer(tools[5]), engraving(tools[6])};
    for (const auto& op : program) {
        ASSERT_FALSE(op->toolpath.empty()) << op->name.toStdString();
        op->isDirty = false;
        canvas->addCamOperation(op);
    }
    window.toolpathManager()->updateList();

    QTemporaryDir out;
    const PanelPost all =
        postFromPanel(window, {0, 1, 2, 3, 4, 5, 6}, out.filePath("plate.nc"), QStringLiteral("plate_all"));
    ASSERT_EQ(all.titles, QStringList{"Post Processing Complete"}) << all.texts.join("\n").toStdString();
    EXPECT_TRUE(all.texts[0].contains("• Collisions: 0<br>• Gouges: 0<br>")) << all.texts[0].toStdString();
    EXPECT_TRUE(all.texts[0].contains(
        "<p>Op #7 [Engraving]: gouges not checked: an engraving cuts the part's surface by design.</p>"));
    ASSERT_EQ(all.shown.size(), 1);
    EXPECT_GT(drawnPixels(all.shown[0]), 2000) << "the summary's text is drawn";

    // The pocket 2 mm below its floor, as an edit leaves it.
    const auto deep = pocket(tools[2], 2.0);
    program[2]->depth = deep->depth;
    program[2]->toolpath = deep->toolpath;
    window.toolpathManager()->updateList();
    const PanelPost alone = postFromPanel(window, {2}, out.filePath("pocket.nc"), QStringLiteral("plate_pocket"));
    ASSERT_EQ(alone.titles, (QStringList{"Safety Verification Warning", "Post Processing Complete"}));
    EXPECT_TRUE(alone.texts[0].contains("<li><b>Op #3 [Pocket]: Gouge: the cutter runs below the part's surface "
                                        "first at move #"))
        << alone.texts[0].toStdString();
    EXPECT_TRUE(alone.texts[0].contains("; deepest 2.000 mm at move #")) << alone.texts[0].toStdString();
    EXPECT_TRUE(alone.texts[1].contains("• Gouges: 65<br>")) << alone.texts[1].toStdString();
    ASSERT_EQ(alone.shown.size(), 2);
    EXPECT_GT(drawnPixels(alone.shown[0]), 2000) << "the warning's text is drawn";
    cam::ToolLibrary::instance().clearActiveTools();
}
