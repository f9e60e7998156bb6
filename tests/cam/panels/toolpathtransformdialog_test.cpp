/*
 * Checks the transform dialog without a real canvas: which sources it offers, which input it
 * refuses, and what saving writes back to the transform. Prompts records message boxes,
 * PickingCanvas keeps the picking callbacks so that a test can play the user's click or Escape,
 * and Project supplies five operations with the transform in the middle. The dialogs work directly
 * on the transform passed in, so the tests read their results from it after save or after the
 * blocking run.
 */
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QComboBox>

#include <gtest/gtest.h>

#include "cam/panels/toolpathcanvas.h"
#include "cam/panels/toolpathtransformdialog.h"
#include "tests/cam/panels/panelstesting.h"
#include "ui/prompter.h"

using namespace panels_test;

namespace {

using Ops = std::vector<std::shared_ptr<cam::Operation>>;

// Answers every message box and keeps what was asked.
class Prompts {
public:
    Prompts()
    {
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& r) {
            asked.append(r.title + " / " + r.text);
            ui::Prompter::Answer answer;
            answer.button = QMessageBox::Ok;
            return answer;
        });
    }
    // Puts the earlier handler back, so no later prompt reaches a destroyed object.
    ~Prompts() { ui::Prompter::setHandler(previous); }
    QStringList asked;
    ui::Prompter::Handler previous;
};

// A canvas seam that picks on request.
class PickingCanvas : public cam::ToolpathCanvas {
public:
    CanvasWidget* widget() const override { return nullptr; }
    std::shared_ptr<core::CadCamDocument> document() const override { return nullptr; }
    std::vector<std::shared_ptr<cam::Operation>>& operations() override { return ops; }
    const std::vector<geom::Entity>& entities() override { return noEntities; }
    std::vector<ImportedSolidBody>& importedSolids() override { return noSolids; }
    TopoDS_Shape nativeImportedShape() const override { return {}; }
    cam::WorkpieceManager workpiece() const override { return {}; }
    void addCamOperation(std::shared_ptr<cam::Operation> op) override { ops.push_back(op); }
    void validateCamOperationsGeometry() override {}
    void operationsChanged() override {}
    void updateToolpathAIS() override {}
    void setShowRapidMoves(bool) override {}
    bool canPickCoordinates() const override { return true; }
    // Starts nothing by itself: it stores both callbacks and reports that picking has begun. The
    // test then calls picked or cancelled at the moment it chooses.
    bool startXYCoordinatePicking(std::function<void(const geom::Point&)> p, std::function<void()> c) override
    {
        picked = std::move(p);
        cancelled = std::move(c);
        return true;
    }
    std::function<void(const geom::Point&)> picked;
    std::function<void()> cancelled;
    Ops ops;
    std::vector<geom::Entity> noEntities;
    std::vector<ImportedSolidBody> noSolids;
};

QStringList offered(const cam::ToolpathTransformDialog& dialog)
{
    QStringList names;
    auto* list = dialog.findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

QPushButton* okButton(const cam::ToolpathTransformDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// The order in ops matters: C1 and D1 stand before the transform, the flowcut and the pocket after
// it. T1 is built in the constructor body because it takes C1 as its source.
struct Project {
    std::shared_ptr<cam::ContourOperation> c1 = contour("C1");
    std::shared_ptr<cam::DrillOperation> d1 = std::make_shared<cam::DrillOperation>();
    std::shared_ptr<cam::TransformOperation> t1;
    std::shared_ptr<cam::FlowcutOperation> x = std::make_shared<cam::FlowcutOperation>();
    std::shared_ptr<cam::PocketOperation> pocket = std::make_shared<cam::PocketOperation>();
    Ops ops;

    Project()
    {
        d1->name = "D1";
        x->name = "X";
        pocket->name = "P";
        t1 = translation("T1", c1, 100, 0);
        ops = {c1, d1, t1, x, pocket};
    }
};

// A listed transform is offered only what stands before it, so T1 sees C1 and D1 but not the
// pocket. An unlisted one sees the full list, where the null entry and the flowcut are left out.
TEST(ToolpathTransformDialog, OffersOnlySupportedOperationsBeforeTheTransform)
{
    Project p;
    // The cast selects the canvas overload, because the constructor accepts a ToolpathCanvas
    // pointer as well and a bare nullptr would fit both.
    cam::ToolpathTransformDialog editing(*p.t1, p.ops, static_cast<CanvasWidget*>(nullptr));
    EXPECT_EQ(offered(editing), (QStringList{"C1", "D1"}));
    auto* list = editing.findChild<QListWidget*>();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    for (auto* button : editing.findChildren<QPushButton*>()) {
        if (button->text() == "Pick") {
            // With no canvas there is nothing to pick on.
            EXPECT_FALSE(button->isEnabled());
        }
    }

    // A new transform (not listed yet) is offered every supported operation,
    // other transforms included.
    cam::TransformOperation fresh;
    cam::ToolpathTransformDialog creating(fresh, Ops{p.c1, nullptr, p.d1, p.t1, p.x, p.pocket},
                                          static_cast<CanvasWidget*>(nullptr));
    EXPECT_EQ(offered(creating), (QStringList{"C1", "D1", "T1", "P"}));
}

// Each block opens a new dialog on the same transform. The first two expect refusals and the last
// a successful save, so the last also shows that the earlier refusals left the source list intact.
TEST(ToolpathTransformDialog, RefusalsInOrderAndTheWriteBack)
{
    Project p;
    p.t1->translateMethod = 2;
    // One column by one row is a single position, below the two that a pattern needs.
    p.t1->transformColumns = 1;
    p.t1->transformRows = 1;
    // Gives the transform an old result, so the test can see that a refusal keeps it and a save
    // removes it.
    p.t1->toolpath.push_back({});
    p.t1->generatedOperations.push_back(p.c1);
    p.t1->sourcePathHashes.push_back(7);
    p.t1->isDirty = false;
    Prompts prompts;
    {
        cam::ToolpathTransformDialog dialog(*p.t1, p.ops, static_cast<CanvasWidget*>(nullptr));
        EXPECT_FALSE(dialog.save());
        EXPECT_EQ(prompts.asked, QStringList{"Pattern / Choose at least two pattern positions."});
        EXPECT_EQ(p.t1->generatedOperations.size(), 1u) << "a refusal writes nothing";

        // The pattern is still 1 by 1, yet the prompt is about the sources, so those are checked
        // first.
        dialog.findChild<QListWidget*>()->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(dialog.save());
        EXPECT_EQ(prompts.asked.last(), "Source operations / Select at least one source operation.");
    }
    {
        p.t1->transformKind = 2;
        p.t1->transformMirrorFirst = geom::Point(3, 4, 0);
        // Differs from the first point only in z. The mirror axis is judged in the XY plane, so
        // the two count as the same point.
        p.t1->transformMirrorSecond = geom::Point(3, 4, 9);
        cam::ToolpathTransformDialog dialog(*p.t1, p.ops, static_cast<CanvasWidget*>(nullptr));
        EXPECT_FALSE(dialog.save());
        EXPECT_EQ(prompts.asked.last(), "Mirror axis / Choose two different points for the mirror axis.");
    }
    {
        // Translate by pattern 1 x 2 is accepted; counts are clamped and
        // coordinates rounded to four decimals.
        p.t1->transformKind = 0;
        p.t1->transformColumns = 25;
        p.t1->transformRows = 2;
        p.t1->transformInstances = 0;
        p.t1->transformDelta = geom::Point(1.234567, -2, 5);
        cam::ToolpathTransformDialog dialog(*p.t1, p.ops, static_cast<CanvasWidget*>(nullptr));
        // Comparing the number of prompts shows that the accepted save asks nothing.
        const int asked = prompts.asked.size();
        EXPECT_TRUE(dialog.save());
        EXPECT_EQ(prompts.asked.size(), asked);
        // 25 columns are cut to 20 and 0 instances are raised to 1. The x step of 1.234567 becomes
        // 1.2346, and the z step of 5 is dropped to 0.
        EXPECT_EQ(p.t1->transformColumns, 20);
        EXPECT_EQ(p.t1->transformInstances, 1);
        EXPECT_DOUBLE_EQ(p.t1->transformDelta.x, 1.2346);
        EXPECT_DOUBLE_EQ(p.t1->transformDelta.z, 0.0);
        EXPECT_EQ(p.t1->transformSources, std::vector<QString>{p.c1->id});
        // The old result belongs to the old settings, so a save empties the toolpath, the
        // generated operations and the source hashes and sets the dirty flag.
        EXPECT_TRUE(p.t1->toolpath.empty());
        EXPECT_TRUE(p.t1->generatedOperations.empty());
        EXPECT_TRUE(p.t1->sourcePathHashes.empty());
        EXPECT_TRUE(p.t1->isDirty);
    }
}

// The first combo box is the kind, the second the translate method. A pattern or a mirror fixes
// the number of results, so the copies field is off for them.
TEST(ToolpathTransformDialog, CopiesFieldFollowsKindAndMethod)
{
    Project p;
    cam::ToolpathTransformDialog dialog(*p.t1, p.ops, static_cast<CanvasWidget*>(nullptr));
    auto combos = dialog.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    QSpinBox* copies = nullptr;
    for (auto* box : dialog.findChildren<QSpinBox*>()) {
        // The copies field is recognised by its upper limit of 100, which sets it apart from the
        // other number fields.
        if (box->maximum() == 100)
            copies = box;
    }
    ASSERT_TRUE(copies);
    EXPECT_TRUE(copies->isEnabled());
    combos[1]->setCurrentIndex(2);
    EXPECT_FALSE(copies->isEnabled());
    // The method is still at 2 here. It matters only for translation, so changing the kind to 1
    // turns the field on again.
    combos[0]->setCurrentIndex(1);
    EXPECT_TRUE(copies->isEnabled());
    combos[0]->setCurrentIndex(2);
    EXPECT_FALSE(copies->isEnabled());
}

// Plays one successful pick and one cancelled pick inside a single run of the dialog, then accepts
// it. The dialog hides while the user picks and has to return after either outcome.
TEST(ToolpathTransformDialog, PickingFillsTheRowAndEscapeKeepsIt)
{
    Project p;
    p.t1->translateMethod = 0;
    // 0.25 serves as a marker: the row whose field shows it is the one for the from point, and its
    // button is used below.
    p.t1->transformFrom = geom::Point(0.25, 0, 0);
    PickingCanvas canvas;
    cam::ToolpathTransformDialog dialog(*p.t1, p.ops, &canvas);
    // The Pick button of the row showing the from point.
    QPushButton* firstPick = nullptr;
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() != "Pick")
            continue;
        for (auto* field : button->parentWidget()->findChildren<QDoubleSpinBox*>()) {
            if (field->value() == 0.25)
                firstPick = button;
        }
    }
    ASSERT_TRUE(firstPick && firstPick->isEnabled());

    int result = -1;
    // Queued before the run, because runWithCanvasPicking blocks; the steps are carried out in its
    // event loop.
    QTimer::singleShot(0, &dialog, [&] {
        firstPick->click();
        EXPECT_FALSE(dialog.isVisible());
        canvas.picked(geom::Point(12.5, -3, 7));
        EXPECT_TRUE(dialog.isVisible());
        firstPick->click();
        // Escape on the second pick must leave the values of the first, which the checks on x and
        // y confirm after the dialog is accepted.
        canvas.cancelled();
        EXPECT_TRUE(dialog.isVisible());
        okButton(dialog)->click();
    });
    result = dialog.runWithCanvasPicking();
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(p.t1->transformFrom.x, 12.5);
    EXPECT_DOUBLE_EQ(p.t1->transformFrom.y, -3.0);

    // Cancel leaves the transform as it was.
    p.t1->transformFrom = geom::Point(1, 1, 0);
    // Rejecting returns 0, against 1 for an accepted dialog, and writes nothing to the transform.
    cam::ToolpathTransformDialog again(*p.t1, p.ops, &canvas);
    QTimer::singleShot(0, &again, [&] { again.reject(); });
    EXPECT_EQ(again.runWithCanvasPicking(), 0);
    EXPECT_DOUBLE_EQ(p.t1->transformFrom.x, 1.0);
}

} // namespace
