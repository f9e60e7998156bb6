#pragma once

// The face tools in the real main window: a part written as STEP and
// imported through File > "Import STEP/IGES...", the workpiece part set in
// code, the tools started from the ribbon's "Mill Contour (3D)" mode, clicks
// at projected face points, the cutter picked in the tool library, and the
// toolpath seen in the view.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <STEPControl_Writer.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <limits>

#include "app/mainwindow.h"
#include "cam/model/workpiecemanager.h"
#include "tests/app/contourroad.h"
#include "tests/support/ribbon.h"

namespace road3d {

class FaceToolsRoadTest : public road::RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            ui::Prompter::Answer answer{QMessageBox::Ok, {}, true};
            if (request.kind == ui::Prompter::Kind::OpenFile)
                answer.value = openPath;
            if (request.title == "Safety Verification Warning")
                answer.button = QMessageBox::Yes;
            return answer;
        });
    }

    // Writes the shape as a STEP file in the test folder.
    QString writeStep(const TopoDS_Shape& shape, const QString& name)
    {
        const QString path = folder.filePath(name + ".step");
        STEPControl_Writer writer;
        writer.Transfer(shape, STEPControl_AsIs);
        EXPECT_EQ(writer.Write(path.toUtf8().constData()), IFSelect_RetDone);
        return path;
    }

    // A menu text as shown: mnemonics dropped, a doubled '&' kept as one.
    static QString shownText(const QAction* action)
    {
        return QString(action->text()).replace("&&", "\x01").remove('&').replace("\x01", "&");
    }

    static QAction* menuAction(QMainWindow& window, const QString& menuTitle, const QStringList& path)
    {
        for (QAction* top : window.menuBar()->actions()) {
            if (shownText(top) != menuTitle || !top->menu())
                continue;
            QMenu* menu = top->menu();
            for (int i = 0; i < path.size(); ++i) {
                QAction* found = nullptr;
                for (QAction* action : menu->actions())
                    if (shownText(action) == path[i])
                        found = action;
                if (!found)
                    return nullptr;
                if (i + 1 == path.size())
                    return found;
                menu = found->menu();
                if (!menu)
                    return nullptr;
            }
        }
        return nullptr;
    }

    // File > "Import STEP/IGES..." with the file chooser answered; the one
    // body becomes the workpiece part.
    void importPart(MainWindow& window, const TopoDS_Shape& shape, const QString& name)
    {
        importFile(window, writeStep(shape, name));
    }

    // The same with a file on disk.
    void importFile(MainWindow& window, const QString& path)
    {
        openPath = path;
        QAction* import = menuAction(window, "File", {"Import STEP/IGES..."});
        ASSERT_NE(import, nullptr);
        import->trigger();
        CanvasWidget* canvas = window.canvas();
        waitFor([canvas] { return !canvas->getImportedSolids().empty(); });
        ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
        cam::WorkpieceManager workpiece = canvas->getWorkpiece();
        workpiece.setPartShape(canvas->getImportedSolids()[0].shape, 0, "Part");
        canvas->setWorkpiece(workpiece);
        QTest::qWait(50);
    }

    // The ribbon's 3D mode (or its 2D mode), then the tool's button.
    static bool startFromRibbon(MainWindow& window, const QString& label, bool contour3D = true)
    {
        if (!ribbon::clickTab(window, "Machining"))
            return false;
        QPushButton* mode = road::childWithText<QPushButton>(
            &window, QString::fromUtf8(contour3D ? "🧊 Mill Contour (3D)" : "📐 Mill Planar (2D)"));
        if (!mode)
            return false;
        mode->click();
        QTest::qWait(50);
        return ribbon::clickButton(window, "Machining", label);
    }

    // A move and a click where the view shows the model point.
    static void clickModel(CanvasWidget* canvas, double x, double y, double z)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        const QPoint at(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
        QTest::mouseMove(canvas, at);
        QTest::qWait(20);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(20);
    }

    // "Select Tool from Library..." in the dialog, answered with the
    // library tool of that name.
    void pickCutter(QWidget* dialog, const QString& name)
    {
        QString id;
        for (const auto& tool : cam::ToolLibrary::instance().getTools())
            if (tool->name == name)
                id = tool->id;
        ASSERT_FALSE(id.isEmpty()) << name.toStdString();
        chooseLibraryCutter(dialog, id);
    }

    // "Generate Toolpath" in the dialog; every box shown meanwhile fails.
    void generate(QWidget* dialog)
    {
        const std::size_t before = requests.size();
        QPushButton* button = road::childWithText<QPushButton>(dialog, "Generate Toolpath");
        ASSERT_NE(button, nullptr);
        button->click();
        for (std::size_t i = before; i < requests.size(); ++i)
            ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();
    }

    static QStringList managerRows(MainWindow& window)
    {
        QStringList rows;
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        auto* list = manager ? manager->findChild<QListWidget*>() : nullptr;
        for (int i = 0; list && i < list->count(); ++i)
            rows.append(list->item(i)->text());
        return rows;
    }

    // Toolpath-cyan pixels inside the projected box of the stock (grown by
    // `grow` mm for paths that run round it), in the top view.
    int cyanInStock(CanvasWidget* canvas, const QString& screenshot, double grow = 0.0)
    {
        canvas->setCameraView(0);
        canvas->zoomToFit();
        QTest::qWait(100);
        const QImage image = dump(*canvas, screenshot);
        EXPECT_FALSE(image.isNull());
        const cam::Stock& stock = canvas->getWorkpiece().getStock();
        const cam::StockZRange z = cam::stockZRange(stock);
        int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(),
            bottom = right;
        for (const double x : {stock.xOrigin - grow, stock.xOrigin + stock.finalXLength() + grow})
            for (const double y : {stock.yOrigin - grow, stock.yOrigin + stock.finalYLength() + grow})
                for (const double h : {z.bottom, z.top}) {
                    const QPoint p = project(*canvas, x, y, h);
                    left = std::min(left, p.x());
                    right = std::max(right, p.x());
                    top = std::min(top, p.y());
                    bottom = std::max(bottom, p.y());
                }
        return road::cyanPixels(image, QRect(QPoint(left, top), QPoint(right, bottom)));
    }

    // Pixels of the face highlight's yellow edges near the projected box of
    // the model points, in the view as drawn (its fill washes out under the
    // light on a face seen square on).
    int highlightPixels(CanvasWidget* canvas, const QString& screenshot, const std::vector<gp_Pnt>& corners)
    {
        QTest::qWait(100);
        const QImage image = dump(*canvas, screenshot);
        EXPECT_FALSE(image.isNull());
        QRect box;
        for (const gp_Pnt& p : corners)
            box |= QRect(project(*canvas, p.X(), p.Y(), p.Z()), QSize(1, 1));
        box.adjust(-4, -4, 4, 4);
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                if (!image.rect().contains(x, y))
                    continue;
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 80)
                    ++count;
            }
        return count;
    }

    // A click on a row of the Toolpaths panel.
    static void clickRow(MainWindow& window, int row = 0)
    {
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        auto* list = manager ? manager->findChild<QListWidget*>() : nullptr;
        ASSERT_TRUE(list && list->count() > row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
        QTest::qWait(50);
    }

    QString openPath;
};

} // namespace road3d
