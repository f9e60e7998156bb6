// The operation dialog and the tool library manager together.
#include "dialogfixture.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "cam/panels/toolmanagerdialog.h"

using namespace dialogtest;

namespace {

// Walks the whole tree, nested items included, and makes the item whose column 0 carries the id
// under Qt::UserRole the current one. An id that is not found leaves the current row as it was, so
// the caller would then act on another tool.
void chooseRow(QWidget* manager, const QString& id)
{
    auto* tree = manager->findChild<QTreeWidget*>();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == id)
            tree->setCurrentItem(*it);
    }
}

QDoubleSpinBox* diameterField(QWidget* manager)
{
    return manager->findChild<QDoubleSpinBox*>("diameterSpin");
}

} // namespace

// The library holds a 10 mm cutter while the project holds a 20 mm one under the same id. The pick
// must take the 10 mm shown in the manager, store it under an id of its own and leave the 20 mm
// tool as it is.
TEST_F(DialogTest, LibraryPickCopiesTheLibraryCutterTheUserSaw)
{
    addProjectTool(cam::ToolType::EndMill, 1);
    const auto library = makeTool(cam::ToolType::EndMill, 30, "L");
    library->diameter = 10;
    cam::ToolLibrary::instance().addTool(library);
    // A project tool adopted under the library id, with another diameter.
    const auto adopted = cam::copyTool(*library);
    adopted->diameter = 20;
    cam::ToolLibrary::instance().registerActiveTool(adopted);

    auto op = makeOperation(cam::OperationType::Contour);
    cam::CamOperationDialog dialog(op, &canvas);
    double shown = 0;
    // Queued before the call below because openToolLibrary blocks while the modal manager is open;
    // the lambda runs inside that nested event loop and drives the manager from there.
    QTimer::singleShot(0, [&] {
        QWidget* manager = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<cam::ToolManagerDialog*>(manager), nullptr);
        chooseRow(manager, library->id);
        shown = diameterField(manager)->value();
        button(*manager, "Select Tool")->click();
    });
    dialog.openToolLibrary();
    EXPECT_EQ(shown, 10);
    EXPECT_EQ(adopted->diameter, 20);
    const auto picked = cam::ToolLibrary::instance().getTool(op->toolId);
    ASSERT_NE(picked, nullptr);
    // The library id already belongs to the 20 mm project tool, so reusing it would make the
    // operation resolve to the wrong diameter.
    EXPECT_NE(picked->id, library->id);
    EXPECT_EQ(picked->diameter, 10);
}

// K has no project copy, so an operation on it depends on the library entry and turns dirty when
// that changes. L has a registered copy under the same id, so editing the library entry must leave
// its operation clean.
TEST_F(DialogTest, ManagingToolsMarksOperationsOnChangedLibraryCutters)
{
    const auto own = addProjectTool(cam::ToolType::EndMill, 1);
    const auto k = makeTool(cam::ToolType::EndMill, 31, "K");
    cam::ToolLibrary::instance().addTool(k);
    const auto l = makeTool(cam::ToolType::EndMill, 32, "L");
    cam::ToolLibrary::instance().addTool(l);
    cam::ToolLibrary::instance().registerActiveTool(cam::copyTool(*l));

    auto onK = makeOperation(cam::OperationType::Contour);
    onK->toolId = k->id;
    auto onL = makeOperation(cam::OperationType::Contour);
    onL->toolId = l->id;
    canvas.document->getOperations() = {onK, onL};
    auto op = makeOperation(cam::OperationType::Contour);
    cam::CamOperationDialog dialog(op, &canvas);
    // Cleared after the dialog is built, so that a flag set during the setup cannot pass for the
    // effect of the edits.
    onK->isDirty = false;
    onL->isDirty = false;
    auto editInManager = [&] {
        QWidget* manager = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<cam::ToolManagerDialog*>(manager), nullptr);
        chooseRow(manager, l->id);
        diameterField(manager)->setValue(3);
        button(*manager, "Save Library")->click();
        chooseRow(manager, k->id);
        diameterField(manager)->setValue(4);
        button(*manager, "Save Library")->click();
        button(*manager, "Close")->click();
    };
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == "Manage tools...")
                menu->setActiveAction(action);
        }
        // Queued before the key press: Return triggers the action that opens the modal manager,
        // and a statement after keyClick could run too late to reach it.
        QTimer::singleShot(0, editInManager);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTableWidget* tools = table(dialog, 6);
    const QRect first = tools->visualItemRect(tools->item(0, 0));
    dialog.resize(850, 620);
    dialog.showToolManagerContext(QPoint(first.center().x(), first.bottom() + 20));
    EXPECT_TRUE(onK->isDirty);
    EXPECT_FALSE(onL->isDirty);
    EXPECT_EQ(cam::ToolLibrary::instance().getLibraryTool(k->id)->diameter, 4);
}

TEST_F(DialogTest, DrillToolListKeepsEveryPickedToolInSight)
{
    addProjectTool(cam::ToolType::Drill, 1, "Drill 6.8");
    const auto tap = makeTool(cam::ToolType::Tap, 30, "Tap M8");
    const auto threadMill = makeTool(cam::ToolType::ThreadMill, 31, "Thread Mill M8");
    for (const auto& tool : {tap, threadMill})
        cam::ToolLibrary::instance().addTool(tool);

    cam::CamOperationDialog dialog(makeOperation(cam::OperationType::Drill), &canvas);
    dialog.show();
    dialog.onCategoryChanged(1);
    QTableWidget* tools = table(dialog, 6);
    ASSERT_NE(tools, nullptr);
    // The list grows from round to round: the second one measures the rows with the tap from the
    // first still in place.
    for (const auto& picked : {tap, threadMill}) {
        QTimer::singleShot(0, [&] {
            QWidget* manager = QApplication::activeModalWidget();
            ASSERT_NE(qobject_cast<cam::ToolManagerDialog*>(manager), nullptr);
            chooseRow(manager, picked->id);
            button(*manager, "Select Tool")->click();
        });
        dialog.openToolLibrary();
        // Lets pending layout and scroll events run, since the cell rectangles read below depend
        // on them.
        QApplication::processEvents();
        SCOPED_TRACE(picked->name.toStdString());
        // The newest pick is expected as the last row and as the current one.
        ASSERT_EQ(tools->currentRow(), tools->rowCount() - 1);
        for (int row = 0; row < tools->rowCount(); ++row) {
            const QRect cell = tools->visualItemRect(tools->item(row, 0));
            // The whole cell has to lie inside the viewport, so a row that is cut off at an edge
            // fails as well.
            EXPECT_TRUE(tools->viewport()->rect().contains(cell))
                << "row " << row << " at " << cell.top() << ".." << cell.bottom() << " of "
                << tools->viewport()->height();
        }
    }
}
