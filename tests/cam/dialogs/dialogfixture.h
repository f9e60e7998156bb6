/*
 * Gives each dialog test an empty tool library, a fresh document behind the canvas and a prompt
 * handler that answers at once, so no message box waits for a user. A test adds tools and
 * operations, builds a dialog on the canvas, drives it through the widget look-ups and then reads
 * the recorded prompts. The look-ups go by visible text or column count and return null when
 * nothing matches. The library and the prompt handler are global, so they are reset both before
 * and after a test.
 */
#pragma once

// Shared set-up of the operation dialog tests: a canvas stand-in over a real
// document, an empty tool library and a recording prompt handler.

#include <QApplication>
#include <QFormLayout>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/operationdialogcanvas.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "document/document.h"
#include "document/operationrecords.h"
#include "ui/prompter.h"

namespace dialogtest {

// A widget as well as a dialog canvas, so one object can serve as both. Z picking does nothing:
// neither of its callbacks ever runs. The operation list is returned by reference, so changes made
// through it reach the document.
class TestCanvas : public QWidget, public cam::OperationDialogCanvas {
public:
    std::shared_ptr<core::CadCamDocument> getDocument() const override { return document; }
    std::vector<std::shared_ptr<cam::Operation>>& getCamOperations() override { return document->getOperations(); }
    void startZCoordinatePicking(const QString&, std::function<void(double)>, std::function<void()>) override {}
    void clearDraftingPreview() override {}

    std::shared_ptr<core::CadCamDocument> document = std::make_shared<core::CadCamDocument>();
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emptyLibrary();
        // The handler captures this fixture, so TearDown must remove it before the fixture is
        // destroyed. `nextAnswer` is read at each prompt, and a test can change it between two
        // prompts.
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            ui::Prompter::Answer answer;
            answer.button = nextAnswer;
            answer.accepted = true;
            return answer;
        });
    }

    void TearDown() override
    {
        ui::Prompter::setHandler({});
        emptyLibrary();
    }

    static void emptyLibrary()
    {
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // `auto` makes a copy of the list, so removing tools from the library does not disturb the
        // loop.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }

    // The tool is only built, not registered anywhere. Its number doubles as both offsets, and the
    // fresh UUID keeps tools with equal names and numbers apart.
    static std::shared_ptr<cam::Tool> makeTool(cam::ToolType type, int number, const QString& name = "Cutter")
    {
        std::shared_ptr<cam::Tool> tool = cam::createTool(type);
        tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tool->name = name;
        tool->number = number;
        tool->lengthOffset = number;
        tool->diameterOffset = number;
        return tool;
    }

    // Puts the tool into the canvas document, not into the shared library.
    std::shared_ptr<cam::Tool> addProjectTool(cam::ToolType type, int number, const QString& name = "Cutter")
    {
        std::shared_ptr<cam::Tool> tool = makeTool(type, number, name);
        canvas.document->addDocumentTool(tool);
        return tool;
    }

    static std::shared_ptr<cam::Operation> makeOperation(cam::OperationType type)
    {
        return core::createOperation(static_cast<int>(type));
    }

    // "Delete tool from active list..." of the tool table's context menu on `row`.
    static void deleteToolRow(cam::CamOperationDialog& dialog, int row)
    {
        QTableWidget* tools = table(dialog, 6);
        ASSERT_NE(tools, nullptr);
        const QPoint pos = tools->visualItemRect(tools->item(row, 0)).center();
        // Armed before the menu is opened, because it has to fire while the menu is up. It marks
        // the wanted action and sends Return to trigger it. A failed assertion in here leaves only
        // the lambda.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == "Delete tool from active list...")
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        dialog.showToolManagerContext(pos);
    }

    // The table with the given number of columns: 4 for chains, 6 for tools.
    static QTableWidget* table(QWidget& dialog, int columns)
    {
        for (QTableWidget* candidate : dialog.findChildren<QTableWidget*>()) {
            if (candidate->columnCount() == columns)
                return candidate;
        }
        return nullptr;
    }

    static QPushButton* button(QWidget& dialog, const QString& text)
    {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // The operation name field: the first line edit that is not part of a
    // spin box.
    static QLineEdit* nameField(QWidget& dialog)
    {
        for (QLineEdit* candidate : dialog.findChildren<QLineEdit*>()) {
            if (!qobject_cast<QAbstractSpinBox*>(candidate->parentWidget()))
                return candidate;
        }
        return nullptr;
    }

    // The field labelled `label` in a form of the dialog; of the pages of a
    // stack only the current one counts.
    template <typename Field>
    static Field* field(QWidget& dialog, const QString& label)
    {
        for (QLabel* candidate : dialog.findChildren<QLabel*>()) {
            QWidget* page = candidate->parentWidget();
            auto* stack = page ? qobject_cast<QStackedWidget*>(page->parentWidget()) : nullptr;
            // Only a label whose parent is itself a page of a stack is filtered. Elsewhere `stack`
            // is null and the label counts.
            if (stack && stack->currentWidget() != page)
                continue;
            if (candidate->text() == label) {
                // The label leads to its field through its buddy, which QFormLayout sets for rows
                // added with a text. A buddy of another type does not end the search, so a later
                // label with the same text can still match.
                if (auto* found = qobject_cast<Field*>(candidate->buddy()))
                    return found;
            }
        }
        return nullptr;
    }

    TestCanvas canvas;
    // Grows with each prompt and is not cleared between the steps of a test.
    std::vector<ui::Prompter::Request> requests;
    QMessageBox::StandardButton nextAnswer = QMessageBox::Ok;
};

} // namespace dialogtest
