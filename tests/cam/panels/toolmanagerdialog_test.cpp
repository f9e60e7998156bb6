/*
 * Drives the tool manager dialog against the shared tool library, in plain mode and in select
 * mode. A test first adds tools to the library, then builds the dialog and reads its tree and
 * buttons through the fixture's lookup helpers. The library is a singleton that outlives a test,
 * so the fixture empties it before and after each one. Where the dialog runs modally, the user's
 * actions must be queued before exec().
 */
#include "cam/panels/toolmanagerdialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "cam/model/toollibrary.h"

namespace {

class ToolManagerDialogTest : public ::testing::Test {
protected:
    void SetUp() override { empty(); }
    void TearDown() override { empty(); }

    static void empty()
    {
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // Iterates over a copy, so removing tools from the library can't disturb the loop.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }

    static std::shared_ptr<cam::Tool> add(cam::ToolType type, const QString& id)
    {
        auto tool = cam::createTool(type);
        tool->id = id;
        cam::ToolLibrary::instance().addTool(tool);
        return tool;
    }

    // Searches all descendants for the exact text. Null means no such button, which a test uses to
    // prove that plain mode has no "Select Tool".
    static QPushButton* button(QWidget& dialog, const QString& text)
    {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    static QTreeWidgetItem* row(QTreeWidget* tree, const QString& id)
    {
        // The iterator also visits nested items, so tool rows under a type row are found.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == id)
                return *it;
        }
        return nullptr;
    }
};

TEST_F(ToolManagerDialogTest, ToolsAreGroupedByType)
{
    add(cam::ToolType::EndMill, "a");
    add(cam::ToolType::Drill, "b");
    add(cam::ToolType::EndMill, "c");
    cam::ToolManagerDialog dialog(false, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Tool Manager");
    EXPECT_NE(button(dialog, "Close"), nullptr);
    EXPECT_EQ(button(dialog, "Select Tool"), nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_EQ(tree->columnCount(), 1);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* mills = tree->topLevelItem(0);
    EXPECT_EQ(mills->text(0), cam::toolTypeText(cam::ToolType::EndMill));
    // "a" and "c" share the group although "b" was added between them, and they keep the order
    // they were added in.
    ASSERT_EQ(mills->childCount(), 2);
    EXPECT_EQ(mills->child(0)->data(0, Qt::UserRole).toString(), "a");
    EXPECT_EQ(mills->child(1)->data(0, Qt::UserRole).toString(), "c");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), cam::toolTypeText(cam::ToolType::Drill));
    // A type row carries no id; this is what tells it from a tool row.
    EXPECT_TRUE(tree->topLevelItem(0)->data(0, Qt::UserRole).toString().isEmpty());
}

TEST_F(ToolManagerDialogTest, SelectModeAcceptsOnlyWithAToolRow)
{
    const auto drill = add(cam::ToolType::Drill, "drill-1");
    cam::ToolManagerDialog dialog(true, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Select Tool from Library");
    auto* tree = dialog.findChild<QTreeWidget*>();
    QPushButton* select = button(dialog, "Select Tool");
    ASSERT_NE(select, nullptr);
    ASSERT_NE(button(dialog, "Cancel"), nullptr);
    EXPECT_FALSE(select->isEnabled());
    // The top-level item is the type row, so making it current must leave the button disabled.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(select->isEnabled());

    // exec() blocks in its own event loop, so the zero timer fires only once that loop runs.
    QTimer::singleShot(0, [&] {
        tree->setCurrentItem(row(tree, "drill-1"));
        EXPECT_TRUE(select->isEnabled());
        select->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.getSelectedToolId(), "drill-1");
}

TEST_F(ToolManagerDialogTest, CancelLeavesNoSelection)
{
    add(cam::ToolType::EndMill, "a");
    cam::ToolManagerDialog dialog(true, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    QTimer::singleShot(0, [&] {
        tree->setCurrentItem(row(tree, "a"));
        button(dialog, "Cancel")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.getSelectedToolId().isEmpty());
    // Cancelling must leave the library's one tool in place.
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 1);
}

} // namespace
