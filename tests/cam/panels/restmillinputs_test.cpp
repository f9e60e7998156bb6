// A Rest Mill is told when the roughings it takes its stock from change:
// the panel marks it at its next refresh, whatever path changed them.
#include <functional>
#include <memory>
#include <vector>

#include <QListWidget>

#include <gtest/gtest.h>

#include "cam/model/surfaceoperations.h"
#include "cam/panels/restmillinputs.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "tests/cam/panels/panelstesting.h"

using namespace panels_test;

namespace {

using Ops = std::vector<std::shared_ptr<cam::Operation>>;

// Three moves at x = 0, 1 and 2 on one height. A different z changes all of them, so path(1.5) in
// place of path(1.0) stands for a regenerated roughing.
std::vector<cam::ToolpathMove> path(double z)
{
    std::vector<cam::ToolpathMove> moves(3);
    for (std::size_t i = 0; i < moves.size(); ++i)
        moves[i].position = cam::MovePoint(static_cast<double>(i), 0.0, z);
    return moves;
}

template <class Op>
std::shared_ptr<Op> generatedRoughing(const QString& name, double z)
{
    auto op = std::make_shared<Op>();
    op->name = name;
    op->toolId = kEndMillId;
    op->targetSolidIndex = 0;
    op->toolpath = path(z);
    // The diameter equals that of the installed end mill and the operation is not dirty, so it
    // looks like one whose generation has finished.
    op->generatedToolDiameter = 10.0;
    op->isDirty = false;
    return op;
}

// The panel over its own list [C1, C2, R1, F, R2]: two Cavity Mills, a Rest
// Mill, a Contour and a second Rest Mill, all current.
class RestMillInputsTest : public LibraryFixture {
public:
    void SetUp() override
    {
        // The tools go in first because the operations made by build() refer to the end mill by
        // id.
        LibraryFixture::SetUp();
        build();
    }

    // Also called before each table case, so that changes from one case do not leak into the next.
    // The panel itself stays the same and is handed five new operations.
    void build()
    {
        c1 = generatedRoughing<cam::CavityMillOperation>("C1", 1.0);
        c2 = generatedRoughing<cam::CavityMillOperation>("C2", 2.0);
        r1 = generatedRoughing<cam::RestMillOperation>("R1", 3.0);
        f = contour("F");
        f->toolpath = path(4.0);
        f->isDirty = false;
        r2 = generatedRoughing<cam::RestMillOperation>("R2", 5.0);
        panel.setOperations({c1, c2, r1, f, r2});
        list = panel.findChild<QListWidget*>();
    }

    // Reads the mark from the row's text, so it can be checked separately from isDirty. The row
    // must exist, as item() returns null for one out of range.
    bool marked(int row) const { return list->item(row)->text().endsWith(" ❌ [Needs Regen]"); }
    // Searches by pointer, so the result follows moves and deletions. An operation that is not in
    // the panel gives the list's size, which is not a valid row.
    int rowOf(const std::shared_ptr<cam::Operation>& op)
    {
        const Ops& ops = panel.operations();
        return static_cast<int>(std::find(ops.begin(), ops.end(), op) - ops.begin());
    }

    cam::ToolpathManagerWidget panel;
    QListWidget* list = nullptr;
    std::shared_ptr<cam::CavityMillOperation> c1, c2;
    std::shared_ptr<cam::RestMillOperation> r1, r2;
    std::shared_ptr<cam::ContourOperation> f;
};

TEST_F(RestMillInputsTest, AChangedRoughingMarksTheRestMillsAfterIt)
{
    struct Case {
        const char* change;
        std::function<void(RestMillInputsTest&)> apply;
        bool r1Marked;
        bool r2Marked;
    };
    // What counts is which roughings stand ahead of a Rest Mill, and in what order. R1 has C1 and
    // C2 ahead of it, R2 has C1, C2 and R1. So a change to a cavity marks both, a change to R1
    // marks R2 alone, and the Contour marks neither.
    const std::vector<Case> cases = {
        {"cavity regenerated",
         [](RestMillInputsTest& t) {
             t.c1->toolpath = path(1.5);
             t.panel.updateList();
         },
         true, true},
        {"cavity edited and left to regenerate",
         [](RestMillInputsTest& t) {
             t.c1->stepoverPercentage = 40.0;
             t.c1->isDirty = true;
             t.panel.sourceOperationEdited(t.c1);
         },
         true, true},
        {"cavity edited and regenerated to the same moves",
         [](RestMillInputsTest& t) {
             // Neither the path nor the dirty flag changes here, so comparing moves alone would
             // miss this edit.
             t.c1->stepoverPercentage = 40.0;
             t.panel.sourceOperationEdited(t.c1);
         },
         true, true},
        {"cavity deleted",
         [](RestMillInputsTest& t) {
             // The rows below move up by one, R1 from 2 to 1 and R2 from 4 to 3, which is why the
             // checks look the rows up again.
             t.list->setCurrentRow(0);
             t.panel.deleteOperation();
         },
         true, true},
        {"cavities swapped",
         [](RestMillInputsTest& t) {
             // The list becomes [C2, C1, R1, F, R2]. The roughings are the same, so the new order
             // alone has to set the marks.
             t.list->setCurrentRow(1);
             t.panel.moveOperationUp();
         },
         true, true},
        {"rest mill moved above a cavity",
         [](RestMillInputsTest& t) {
             // This gives [C1, R1, C2, F, R2]: R1 no longer has C2 ahead of it, and R2 sees its
             // roughings in another order.
             t.list->setCurrentRow(2);
             t.panel.moveOperationUp();
         },
         true, true},
        {"first rest mill regenerated",
         [](RestMillInputsTest& t) {
             // A Rest Mill's new path must not mark itself, just the Rest Mill after it.
             t.r1->toolpath = path(3.5);
             t.panel.updateList();
         },
         false, true},
        {"cavity renamed",
         [](RestMillInputsTest& t) {
             t.c1->name = "Roughing";
             t.panel.updateList();
         },
         false, false},
        {"contour between them regenerated",
         [](RestMillInputsTest& t) {
             t.f->toolpath = path(4.5);
             t.panel.updateList();
         },
         false, false},
        {"second rest mill moved above the contour",
         [](RestMillInputsTest& t) {
             // R2 passes the Contour to row 3 and still has C1, C2 and R1 ahead of it in the same
             // order.
             t.list->setCurrentRow(4);
             t.panel.moveOperationUp();
         },
         false, false},
        {"project reopened: new objects, same ids, current paths",
         [](RestMillInputsTest& t) {
             Ops reopened;
             for (const auto& op : t.panel.operations())
                 reopened.push_back(op->clone());
             // A height of 1.0001 against 1.0 stands for the rounding of saved text and must not
             // count as a change.
             reopened[0]->toolpath = path(1.0001); // as read back from text
             // The fixture's pointers move to the clones, because the checks after the case must
             // read the objects the panel now holds. The casts fit since rows 2 and 4 are Rest
             // Mills.
             t.r1 = std::static_pointer_cast<cam::RestMillOperation>(reopened[2]);
             t.r2 = std::static_pointer_cast<cam::RestMillOperation>(reopened[4]);
             t.panel.setOperations(reopened);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        build();
        ASSERT_FALSE(marked(rowOf(r1)));
        ASSERT_FALSE(marked(rowOf(r2)));
        c.apply(*this);
        // The flag and the row text are checked separately, so a mark that is set but not shown,
        // or shown but not set, fails the case.
        EXPECT_EQ(r1->isDirty, c.r1Marked);
        EXPECT_EQ(marked(rowOf(r1)), c.r1Marked);
        EXPECT_EQ(r2->isDirty, c.r2Marked);
        EXPECT_EQ(marked(rowOf(r2)), c.r2Marked);
        // Marked, not emptied: the old path stays until it is regenerated.
        EXPECT_FALSE(r1->toolpath.empty());
        EXPECT_FALSE(r2->toolpath.empty());
    }
}

TEST_F(RestMillInputsTest, ARegeneratedRestMillIsCurrentAgainAgainstTheNewRoughing)
{
    c1->toolpath = path(1.5);
    panel.updateList();
    ASSERT_TRUE(r1->isDirty);
    // What a commit of the Rest Mill's own run does.
    r1->toolpath = path(3.25);
    // Both flags are cleared by hand, so a mark seen after the next refresh must come from that
    // refresh.
    r1->isDirty = false;
    r2->isDirty = false;
    panel.updateList();
    EXPECT_FALSE(r1->isDirty);
    EXPECT_FALSE(marked(rowOf(r1)));
    // A second refresh with nothing changed must not bring the mark back.
    panel.updateList();
    EXPECT_FALSE(r1->isDirty);
    // The height goes from 1.5 to 1.75, which shows that the panel still watches the roughing
    // after the Rest Mill became current again.
    c1->toolpath = path(1.75);
    panel.updateList();
    EXPECT_TRUE(r1->isDirty);
}

} // namespace
