/*
 * The tests build a cam::CamOperationDialog around an operation, drive it through widgets found by
 * label, button text or table, and then compare the operation, the document's tools, the shared
 * tool library and the recorded prompts with what is expected. Tools are held by shared pointers,
 * so several tests keep the first pointer to tell an edit in place from a replacement stored under
 * the same id. Passing the fixture's canvas gives the dialog a document to work on, while a null
 * parent leaves it with the operation alone. Dirty and modified flags are often reset after
 * construction, because building the dialog can itself choose a cutter. Modal windows and menus
 * block their caller, so their handlers are queued before they are opened.
 */
#include "dialogfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QFormLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <stdexcept>

#include "cam/panels/toolmanagerdialog.h"
#include "ui/calculatorspinbox.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// One expected dialog frame: the exact window title and the page names in list order. The title is
// kept as UTF-8 bytes because it serves both as the trace text and, after decoding, as the
// expected QString.
struct FrameCase {
    OperationType type;
    const char* title;
    QStringList pages;
};

// These lists are compared whole, so the order counts as much as the names. In each of them "Cut
// Parameters" is the third entry, which is why other tests reach that page as stack widget 2.
const QStringList kFour{"Toolpath Type", "Tool", "Cut Parameters", "Depth Parameters"};
const QStringList kContour{"Toolpath Type", "Tool", "Cut Parameters", "Lead In/Out", "Multi Passes",
                           "Depth Parameters"};
const QStringList kPocket{"Toolpath Type", "Tool", "Cut Parameters", "Entry (Helix)", "Depth Parameters"};

// Takes the first label that findChildren returns as the page heading, so a page that gains a
// label ahead of its heading would break the callers. A page without labels gives an empty string,
// which makes the comparison fail instead of reading a missing item.
QString stackTitle(QWidget* page)
{
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The line runs one unit along X from the given value, so its start x works as a tag that shows
// where an entity went after a reorder.
geom::Entity line(double x)
{
    return geom::Line(geom::Point(x, 0, 0), geom::Point(x + 1, 0, 0));
}

// Reads the stored start point and ignores the element's reversed flag, so line(12) still reports
// 12 after its chain is reversed. std::get throws if the entity holds something other than a line.
double startX(const geom::ChainElement& element)
{
    return std::get<geom::Line>(element.entity).start.x;
}

} // namespace

// Page counts run from four to six, so the last page is found from the stack's count and not by a
// fixed index.
TEST_F(DialogTest, EveryTypeHasItsTitleAndPagesInStackOrder)
{
    const std::vector<FrameCase> cases{
        {OperationType::Facing, "2D Toolpaths - Facing",
         {"Toolpath Type", "Tool", "Cut Parameters", "Adjustments", "Depth Parameters"}},
        {OperationType::Contour, "2D Toolpaths - Contour", kContour},
        {OperationType::Pocket, "2D Toolpaths - Pocketing", kPocket},
        {OperationType::Drill, "Toolpaths - Drilling & Canned Cycles", kFour},
        {OperationType::TaperContour, "2.5D Toolpaths - Taper Contour", kContour},
        {OperationType::Thread, "Toolpaths - Thread Milling", kFour},
        {OperationType::Contour3D, "3D Toolpaths - 3D Wireframe Chamfer", kContour},
        {OperationType::Flowline, "3D Toolpaths - Surface Flowline",
         {"Toolpath Type", "Tool", "Cut Parameters", "Surface Flow", "Depth Parameters"}},
        {OperationType::CavityMill, "3D Toolpaths - Cavity Mill (3D Roughing)", kPocket},
        {OperationType::RestMill, "3D Toolpaths - Rest Milling (Secondary Roughing)", kPocket},
        {OperationType::ZLevelProfile, "3D Toolpaths - Z-Level Profile (Steep Wall Finishing)", kFour},
        {OperationType::ContourArea, "3D Toolpaths - Contour Area (Steep / Shallow Finishing)", kFour},
        {OperationType::Flowcut, "3D Toolpaths - Flowcut / Pencil (Corner Cleanup)", kFour},
        {OperationType::Transform, "", kFour},
        {OperationType::Engraving, "2D Toolpaths - Engraving (Fixed Depth)", kFour},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.title);
        cam::CamOperationDialog dialog(makeOperation(c.type), nullptr);
        // Construction alone must not show the window; callers decide when to call show().
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        auto* list = dialog.findChild<QListWidget*>();
        auto* stack = dialog.findChild<QStackedWidget*>();
        // Stops the test before the loops below would dereference a missing list or stack.
        ASSERT_TRUE(list && stack);
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        EXPECT_EQ(names, c.pages);
        EXPECT_EQ(stack->count(), list->count());
        EXPECT_EQ(list->currentRow(), 0);
        // Walks the rows to prove that list row i brings up stack page i, which holds only while
        // both are filled in the same order.
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrentRow(i);
            EXPECT_EQ(stack->currentIndex(), i);
        }
        // Headings inside the pages differ from the names in the list: the "Toolpath Type" row
        // opens "Geometry & Chain Management", and the "Depth Parameters" row opens "Linking
        // Parameters".
        EXPECT_EQ(stackTitle(stack->widget(0)), "Geometry & Chain Management");
        EXPECT_EQ(stackTitle(stack->widget(2)), "Cut Parameters");
        EXPECT_EQ(stackTitle(stack->widget(stack->count() - 1)), "Linking Parameters");
    }
}

// Pins the dialog's own meta-object table. Adding, removing or reordering a signal or slot changes
// the indices here, so the expected list has to change with the class.
TEST_F(DialogTest, SignalsAndSlotsAreDeclaredInTableOrder)
{
    const QMetaObject& meta = cam::CamOperationDialog::staticMetaObject;
    const QList<QByteArray> expected{
        "reselectGeometryRequested()", "addChainRequested()", "pickEntryPointRequested()",
        "pickMachiningBoundaryRequested()", "generateToolpathRequested()", "chainModified()",
        "displayGeometryRequested()", "manageHolesRequested()", "onCategoryChanged(int)",
        "showToolManagerContext(QPoint)", "openToolLibrary()", "loadToolToLocalList(QString)",
        "updateToolSettingsArea(int)", "onDeleteSelectedChain()", "onReverseSelectedChain()"};
    // methodOffset() skips what is inherited from the base classes, leaving the 15 methods the
    // dialog declares itself. The assertion also keeps the loop from running past either list.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), expected[i]);
        // The table starts with eight signals, indices 0 to 7, and the seven slots follow from
        // index 8.
        EXPECT_EQ(method.methodType(), i < 8 ? QMetaMethod::Signal : QMetaMethod::Slot);
    }
}

TEST_F(DialogTest, DrillAndThreadPagesHaveTheManageHolesButton)
{
    // The symbol lies outside the 16-bit range, so it takes two QChars; building it from a UTF-32
    // literal produces that pair correctly. The text has to match the button's label exactly for
    // the lookup to succeed.
    const QString text = QString::fromUcs4(U"\U0001F3AF") + " Mask on Arc / Manage Holes...";
    for (OperationType type : {OperationType::Drill, OperationType::Thread, OperationType::Contour}) {
        cam::CamOperationDialog dialog(makeOperation(type), nullptr);
        QPushButton* holes = button(dialog, text);
        // Contour is the counterexample: the lookup must come back null, and the loop moves on
        // before anything is clicked.
        if (type == OperationType::Contour) {
            EXPECT_EQ(holes, nullptr);
            continue;
        }
        ASSERT_NE(holes, nullptr);
        // The dialog has to be visible first, otherwise the check after the click would pass
        // without the button having hidden anything.
        dialog.show();
        QSignalSpy spy(&dialog, &cam::CamOperationDialog::manageHolesRequested);
        holes->click();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Picking geometry needs the main window, so the dialog gets out of the way but stays alive. It is
// shown again between the two clicks because the first has already hidden it.
TEST_F(DialogTest, PickButtonsHideTheDialogAndRaiseTheirRequests)
{
    cam::CamOperationDialog dialog(makeOperation(OperationType::Contour), nullptr);
    QSignalSpy add(&dialog, &cam::CamOperationDialog::addChainRequested);
    QSignalSpy reselect(&dialog, &cam::CamOperationDialog::reselectGeometryRequested);
    dialog.show();
    button(dialog, "Add Chain...")->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    button(dialog, "Re-select All")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(add.count(), 1);
    EXPECT_EQ(reselect.count(), 1);
}

// With an empty toolId most types start on the first cutter of the project, whereas Z-Level
// Profile and Contour Area must leave the choice to the user. For those two the table must have
// neither a selection nor a current row, and the operation's id must stay empty.
TEST_F(DialogTest, InitialCutterOnlyWhereTheTypeAllowsIt)
{
    const auto first = addProjectTool(ToolType::EndMill, 1);
    addProjectTool(ToolType::EndMill, 2);

    auto contour = makeOperation(OperationType::Contour);
    cam::CamOperationDialog contourDialog(contour, &canvas);
    EXPECT_EQ(contour->toolId, first->id);
    EXPECT_EQ(table(contourDialog, 6)->currentRow(), 0);

    for (OperationType type : {OperationType::ZLevelProfile, OperationType::ContourArea}) {
        auto op = makeOperation(type);
        cam::CamOperationDialog dialog(op, &canvas);
        EXPECT_TRUE(op->toolId.isEmpty());
        EXPECT_TRUE(table(dialog, 6)->selectedItems().isEmpty());
        EXPECT_LT(table(dialog, 6)->currentRow(), 0);
    }

    // Without a canvas the dialog's own list stands in, and a reload never
    // chooses a cutter.
    cam::ToolLibrary::instance().addTool(makeTool(ToolType::BallMill, 9));
    auto area = makeOperation(OperationType::ContourArea);
    cam::CamOperationDialog alone(area, nullptr);
    alone.updateFromOperation();
    alone.updateFromOperation();
    EXPECT_TRUE(area->toolId.isEmpty());
}

// A library pick puts a copy into the part under a new id and number. Picking the same cutter
// again selects that copy as long as it has not been edited; after an edit the pick adds another
// copy.
TEST_F(DialogTest, LibraryPickReusesAnUneditedPartCopyElseAddsANumberedOne)
{
    addProjectTool(ToolType::EndMill, 1);
    addProjectTool(ToolType::EndMill, 5);
    const auto libraryTool = makeTool(ToolType::BallMill, 40, "Ball 6");
    cam::ToolLibrary::instance().addTool(libraryTool);

    auto op = makeOperation(OperationType::Contour);
    cam::CamOperationDialog dialog(op, &canvas);
    // Reset after construction, where the first project cutter is chosen, so that the later
    // isDirty check reflects the pick alone.
    op->isDirty = false;
    int picks = 0;
    // openToolLibrary() blocks in a modal loop, so the click has to be queued first; the zero
    // timer then fires inside that loop, when the library window is the active modal widget. A
    // failed assertion returns from the lambda only and leaves picks unchanged, which the count
    // further down brings to light.
    auto pickOnce = [&] {
        QTimer::singleShot(0, [&] {
            auto* library = qobject_cast<cam::ToolManagerDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(library, nullptr);
            EXPECT_EQ(library->windowTitle(), "Select Tool from Library");
            auto* tree = library->findChild<QTreeWidget*>();
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                // The tree items carry the tool id in column 0 under Qt::UserRole. The iterator
                // also visits nested items, so grouping of the tools does not matter.
                if ((*it)->data(0, Qt::UserRole).toString() == libraryTool->id)
                    tree->setCurrentItem(*it);
            }
            button(*library, "Select Tool")->click();
            ++picks;
        });
        dialog.openToolLibrary();
    };
    // Bound by reference so that the sizes and entries checked below follow the document's list as
    // the picks change it.
    const auto& tools = canvas.document->getDocumentTools();
    // Checks that the entry at the index is the chosen part copy in every place that names it: the
    // operation's toolId, the library lookup, which must return the very same object, and the
    // current table row.
    auto checkChosenCopy = [&](std::size_t index, int number) {
        ASSERT_GT(tools.size(), index);
        const auto& tool = tools[index];
        EXPECT_EQ(tool->number, number);
        EXPECT_EQ(tool->lengthOffset, number);
        EXPECT_EQ(tool->diameterOffset, number);
        EXPECT_NE(tool->id, libraryTool->id);
        // fromString() accepts ids with and without braces and gives a null UUID for other text,
        // so the next line checks separately that the id is stored without them.
        EXPECT_FALSE(QUuid::fromString(tool->id).isNull());
        EXPECT_FALSE(tool->id.contains('{'));
        EXPECT_EQ(tool->name, "Ball 6");
        EXPECT_EQ(op->toolId, tool->id);
        EXPECT_EQ(cam::ToolLibrary::instance().getTool(tool->id), tool);
        EXPECT_EQ(table(dialog, 6)->currentRow(), static_cast<int>(index));
    };

    pickOnce();
    ASSERT_EQ(tools.size(), 3u);
    // The part holds T1 and T5, so the copy becomes T6: one above the highest number in use,
    // neither the gap at 2 nor the library's own 40.
    checkChosenCopy(2, 6);
    EXPECT_TRUE(op->isDirty);

    // The same cutter again: the part's copy is chosen, no T7.
    const QString firstCopy = tools[2]->id;
    // Moves the choice to another cutter first. Without this the copy would still be selected from
    // the previous pick, and the check would pass even if the second pick did nothing.
    table(dialog, 6)->selectRow(0);
    pickOnce();
    ASSERT_EQ(tools.size(), 3u);
    checkChosenCopy(2, 6);
    EXPECT_EQ(tools[2]->id, firstCopy);

    // A copy edited in the part is another cutter set-up: the pick adds one.
    tools[2]->feedRate += 100;
    pickOnce();
    // Confirms that the queued handler ran to its end on each of the three picks.
    ASSERT_EQ(picks, 3);
    ASSERT_EQ(tools.size(), 4u);
    checkChosenCopy(3, 7);
    EXPECT_EQ(libraryTool->number, 40);
}

TEST_F(DialogTest, CancelledLibraryPickChangesNothing)
{
    addProjectTool(ToolType::EndMill, 1);
    cam::ToolLibrary::instance().addTool(makeTool(ToolType::BallMill, 40));
    auto op = makeOperation(OperationType::Contour);
    cam::CamOperationDialog dialog(op, &canvas);
    // Building the dialog has already chosen a project cutter, so the comparison uses the id as it
    // stands now and not an empty one.
    const QString before = op->toolId;
    QTimer::singleShot(0, [] { button(*QApplication::activeModalWidget(), "Cancel")->click(); });
    dialog.openToolLibrary();
    EXPECT_EQ(canvas.document->getDocumentTools().size(), 1u);
    EXPECT_EQ(op->toolId, before);
}

// An operation can name a tool that exists only in the library. Building the dialog copies it into
// the part under the same id, unlike a library pick, so the operation's reference stays valid
// without being rewritten.
TEST_F(DialogTest, AdoptedLibraryToolTakesAFreeNumber)
{
    addProjectTool(ToolType::EndMill, 2);
    addProjectTool(ToolType::EndMill, 3);
    const auto libraryTool = makeTool(ToolType::EndMill, 12, "Library");
    cam::ToolLibrary::instance().addTool(libraryTool);
    auto op = makeOperation(OperationType::Pocket);
    op->toolId = libraryTool->id;

    cam::CamOperationDialog dialog(op, &canvas);
    const auto& tools = canvas.document->getDocumentTools();
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[2]->id, libraryTool->id);
    EXPECT_NE(tools[2], libraryTool);
    // T2 and T3 are taken, so the copy becomes T4, and both offsets move with it. The library's 12
    // is not kept although it is free in the part.
    EXPECT_EQ(tools[2]->number, 4);
    EXPECT_EQ(tools[2]->lengthOffset, 4);
    EXPECT_EQ(tools[2]->diameterOffset, 4);
    EXPECT_EQ(libraryTool->number, 12);
    EXPECT_EQ(op->toolId, libraryTool->id);
    EXPECT_EQ(table(dialog, 6)->currentRow(), 2);
}

// A number edit must replace the stored tool with a changed copy. Whoever still holds the old
// pointer keeps seeing the old values, while the document and the library both hand out the new
// object under the unchanged id.
TEST_F(DialogTest, ToolNumberEditIsCopyOnWriteAndFollowsMatchingOffsets)
{
    const auto original = addProjectTool(ToolType::EndMill, 3);
    // Makes the two offsets behave differently: the length offset is 3 like the tool number and so
    // follows it to 7, while the diameter offset of 5 was set independently and must stay.
    original->diameterOffset = 5;
    auto op = makeOperation(OperationType::Contour);
    op->toolId = original->id;
    cam::CamOperationDialog dialog(op, &canvas);
    // Cleared once the dialog is built, so the final isModified() check can be credited to the
    // number edit.
    canvas.document->setModified(false);

    field<ui::CalculatorSpinBox>(dialog, "Tool #:")->setValue(7);

    EXPECT_EQ(field<ui::CalculatorSpinBox>(dialog, "Length Offset (H):")->value(), 7);
    EXPECT_EQ(field<ui::CalculatorSpinBox>(dialog, "Diameter Offset (D):")->value(), 5);
    const auto stored = canvas.document->getDocumentTool(original->id);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, original);
    EXPECT_EQ(cam::ToolLibrary::instance().getTool(original->id), stored);
    EXPECT_EQ(stored->number, 7);
    EXPECT_EQ(stored->lengthOffset, 7);
    EXPECT_EQ(stored->diameterOffset, 5);
    EXPECT_EQ(original->number, 3);
    EXPECT_EQ(original->lengthOffset, 3);
    EXPECT_EQ(table(dialog, 6)->item(0, 0)->text(), "7");
    EXPECT_TRUE(canvas.document->isModified());
}

// Operations are linked to a cutter by toolId alone. Changing its shape therefore outdates every
// operation in the document that carries the id, not just the one being edited.
TEST_F(DialogTest, CutterGeometryEditMarksEveryUserDirty)
{
    const auto bull = addProjectTool(ToolType::BullNoseMill, 1);
    auto op = makeOperation(OperationType::Contour);
    op->toolId = bull->id;
    op->isDirty = false;
    auto other = makeOperation(OperationType::Pocket);
    other->toolId = bull->id;
    other->isDirty = false;
    auto unrelated = makeOperation(OperationType::Pocket);
    // This id matches no tool here, so the operation has to stay untouched by both edits.
    unrelated->toolId = "elsewhere";
    unrelated->isDirty = false;
    canvas.document->getOperations() = {op, other, unrelated};
    cam::CamOperationDialog dialog(op, &canvas);

    // Feeds are not cutter geometry.
    field<ui::CalculatorDoubleSpinBox>(dialog, "Feed rate:")->setValue(777);
    EXPECT_FALSE(other->isDirty);

    field<ui::CalculatorDoubleSpinBox>(dialog, "Corner Radius (R):")->setValue(1.5);
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(other->isDirty);
    EXPECT_FALSE(unrelated->isDirty);
    // The dynamic cast also proves that copying kept the concrete tool type; a copy cut down to
    // the base class would give null and lose the corner radius.
    const auto stored = std::dynamic_pointer_cast<cam::BullNoseMill>(canvas.document->getDocumentTool(bull->id));
    ASSERT_NE(stored, nullptr);
    EXPECT_DOUBLE_EQ(stored->cornerRadius, 1.5);
    // The feed typed earlier has to survive the second edit, so the radius change must build on
    // the current tool and not on the one the dialog was opened with.
    EXPECT_DOUBLE_EQ(stored->feedRate, 777);
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<cam::BullNoseMill>(bull)->cornerRadius, 0.0);
}

// The field labelled `label` on the Cut Parameters page only: the Tool page
// has a "Thread Pitch:" of its own.
template <typename Field>
Field* cutPageField(QWidget& dialog, const QString& label)
{
    // Searching below stack page 2 alone is what keeps the two fields with the same label apart.
    QWidget* page = dialog.findChild<QStackedWidget*>()->widget(2);
    for (QLabel* candidate : page->findChildren<QLabel*>()) {
        // The label's buddy leads to the input widget. The result is null when the label is absent
        // or its buddy is of another type than Field.
        if (candidate->text() == label)
            return qobject_cast<Field*>(candidate->buddy());
    }
    return nullptr;
}

// The pitch exists in two places, on the cutter and in the operation's cut parameters. An edit on
// the Tool page must update both, for a thread mill in a Thread operation and for a tap in a Drill
// operation.
TEST_F(DialogTest, PitchEditsOnTheToolPageReachTheCutPagePitchFields)
{
    const auto mill = std::static_pointer_cast<cam::ThreadMill>(addProjectTool(ToolType::ThreadMill, 1));
    // A count of zero stands for a value that was never filled in; the field shows 3 for it, and
    // the pitch edit below then stores that 3.
    mill->numberOfTeeth = 0;
    mill->diameter = 6;
    const auto tap = std::static_pointer_cast<cam::Tap>(addProjectTool(ToolType::Tap, 2));
    auto thread = makeOperation(OperationType::Thread);
    thread->toolId = mill->id;
    cam::CamOperationDialog threadDialog(thread, &canvas);
    auto* list = threadDialog.findChild<QListWidget*>();
    list->setCurrentRow(1);
    auto* pitch = field<ui::CalculatorDoubleSpinBox>(threadDialog, "Thread Pitch:");
    ASSERT_NE(pitch, nullptr);
    // isVisibleTo() asks whether the field would be visible if its page were, so the check works
    // although the dialog is never shown.
    EXPECT_TRUE(pitch->isVisibleTo(threadDialog.findChild<QStackedWidget*>()->widget(1)));
    EXPECT_EQ(field<ui::CalculatorSpinBox>(threadDialog, "Number of Teeth:")->value(), 3);
    pitch->setValue(1.25);
    // Fetched again from the document because an edit replaces the stored object, leaving the
    // pointer in mill on the old values.
    auto stored = std::dynamic_pointer_cast<cam::ThreadMill>(canvas.document->getDocumentTool(mill->id));
    EXPECT_DOUBLE_EQ(stored->pitch, 1.25);
    // Only the pitch was edited, yet the tooth count changed from 0 to 3: an edit writes back the
    // other displayed values too.
    EXPECT_EQ(stored->numberOfTeeth, 3);
    EXPECT_DOUBLE_EQ(cutPageField<ui::CalculatorDoubleSpinBox>(threadDialog, "Thread Pitch:")->value(), 1.25);

    auto drill = makeOperation(OperationType::Drill);
    drill->toolId = tap->id;
    cam::CamOperationDialog drillDialog(drill, &canvas);
    drillDialog.findChild<QListWidget*>()->setCurrentRow(1);
    auto* size = field<QLineEdit>(drillDialog, "Thread Size:");
    ASSERT_NE(size, nullptr);
    // setText() emits textChanged but not textEdited, so the store has to happen on the former.
    // The surrounding blanks are trimmed before saving.
    size->setText(" M8 ");
    EXPECT_EQ(std::dynamic_pointer_cast<cam::Tap>(canvas.document->getDocumentTool(tap->id))->threadSize, "M8");
    field<ui::CalculatorDoubleSpinBox>(drillDialog, "Thread Pitch:")->setValue(1.25);
    EXPECT_DOUBLE_EQ(cutPageField<ui::CalculatorDoubleSpinBox>(drillDialog, "Thread Pitch (Tapping):")->value(), 1.25);
    button(drillDialog, "Generate Toolpath")->click();
    // Generating must not raise a prompt; if it does, the first message is printed with the
    // failure.
    ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<cam::DrillOperation>(drill)->threadPitch, 1.25);
}

// An operation that has only the flat geometry list gets one chain built from it, in the same
// order and running forward. The flat list itself is kept.
TEST_F(DialogTest, LegacyGeometryBecomesOneClosedChainRow)
{
    auto op = makeOperation(OperationType::Contour);
    op->geometry = {line(0), line(10), line(20)};
    cam::CamOperationDialog dialog(op, nullptr);
    ASSERT_EQ(op->chains.size(), 1u);
    // The chain is marked closed although the lines start at 0, 10 and 20 and are one unit long,
    // so they do not touch. The flag is therefore set without looking at the end points.
    EXPECT_TRUE(op->chains[0].isClosed);
    ASSERT_EQ(op->chains[0].elements.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(op->chains[0].elements[static_cast<std::size_t>(i)].reversed);
        EXPECT_EQ(startX(op->chains[0].elements[static_cast<std::size_t>(i)]), i * 10.0);
    }
    EXPECT_EQ(op->geometry.size(), 3u);
    QTableWidget* chains = table(dialog, 4);
    ASSERT_EQ(chains->rowCount(), 1);
    const QStringList expected{"Chain 1", "Contour", "3 entities", "Forward"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(chains->item(0, c)->text(), expected[c]);
}

// In a pocket the first chain is the outer boundary and the later ones are islands counted from 1,
// so row i reads "Island i".
TEST_F(DialogTest, RoleTextsFollowTheOperationType)
{
    auto pocket = makeOperation(OperationType::Pocket);
    // Default-constructed chains are enough, since the role text depends on the position and the
    // operation type, not on the entities.
    pocket->chains.resize(3);
    cam::CamOperationDialog dialog(pocket, nullptr);
    QTableWidget* chains = table(dialog, 4);
    ASSERT_EQ(chains->rowCount(), 3);
    EXPECT_EQ(chains->item(0, 1)->text(), "Cavity Boundary");
    EXPECT_EQ(chains->item(1, 1)->text(), "Island 1");
    EXPECT_EQ(chains->item(2, 1)->text(), "Island 2");
    EXPECT_EQ(dialog.getSelectedChainIndex(), 0);
    dialog.setSelectedChainIndex(2);
    EXPECT_EQ(dialog.getSelectedChainIndex(), 2);
    // An index past the last row is ignored, and the current selection stays at 2.
    dialog.setSelectedChainIndex(5);
    EXPECT_EQ(dialog.getSelectedChainIndex(), 2);

    // With no chains there is nothing to select, and the index is reported as -1.
    cam::CamOperationDialog empty(makeOperation(OperationType::Contour), nullptr);
    EXPECT_EQ(empty.getSelectedChainIndex(), -1);
    cam::CamOperationDialog area(makeOperation(OperationType::ContourArea), nullptr);
    EXPECT_EQ(area.getSelectedChainIndex(), -1);
}

// Chain edits work on op->chains and then rebuild the flat op->geometry from them, chain after
// chain. An old toolpath is kept and only flagged through isDirty.
TEST_F(DialogTest, ReverseAndDeleteEditTheChainsAndMarkTheToolpathStale)
{
    auto op = makeOperation(OperationType::Contour);
    auto chainOf = [](std::initializer_list<double> xs, bool closed) {
        geom::GeometryChain chain;
        for (double x : xs)
            chain.elements.push_back({line(x), false});
        chain.isClosed = closed;
        return chain;
    };
    op->chains = {chainOf({0, 1, 2}, true), chainOf({10, 11, 12}, false), chainOf({20, 21}, true)};
    // A single stored move is enough to show later that neither edit throws the existing toolpath
    // away.
    op->toolpath.push_back(cam::ToolpathMove{});
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, nullptr);
    QSignalSpy modified(&dialog, &cam::CamOperationDialog::chainModified);
    QTableWidget* chains = table(dialog, 4);

    auto check = [](const geom::GeometryChain& chain, std::vector<double> xs, bool reversed) {
        ASSERT_EQ(chain.elements.size(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_EQ(startX(chain.elements[i]), xs[i]);
            EXPECT_EQ(chain.elements[i].reversed, reversed);
        }
    };

    chains->selectRow(0);
    // Drops whatever the selection change may have emitted, so the count below belongs to the
    // button.
    modified.clear();
    button(dialog, "Reverse Direction")->click();
    // A closed chain keeps its starting entity and reverses the rest, so {0, 1, 2} becomes {0, 2,
    // 1}. Each element's flag flips as well, while the stored line coordinates stay as they were.
    check(op->chains[0], {0, 2, 1}, true);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->toolpath.size(), 1u);
    ASSERT_GE(modified.count(), 1);
    EXPECT_EQ(chains->item(0, 3)->text(), "Reversed");

    op->isDirty = false;
    chains->selectRow(1);
    button(dialog, "Reverse Direction")->click();
    // An open chain has to start from its other end, so the whole order turns round: {10, 11, 12}
    // becomes {12, 11, 10}.
    check(op->chains[1], {12, 11, 10}, true);
    EXPECT_TRUE(op->isDirty);
    // The flat list holds 3 + 3 + 2 = 8 entities. Index 3 is the first entity of the second chain,
    // which is now the line starting at 12.
    ASSERT_EQ(op->geometry.size(), 8u);
    EXPECT_EQ(std::get<geom::Line>(op->geometry[3]).start.x, 12.0);

    op->isDirty = false;
    modified.clear();
    chains->selectRow(1);
    button(dialog, "Delete Chain")->click();
    ASSERT_EQ(op->chains.size(), 2u);
    check(op->chains[0], {0, 2, 1}, true);
    check(op->chains[1], {20, 21}, false);
    // Removing the middle chain leaves 8 - 3 = 5 entities, and the remaining two chains keep their
    // reversed or forward state.
    ASSERT_EQ(op->geometry.size(), 5u);
    const std::vector<double> order{0, 2, 1, 20, 21};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(std::get<geom::Line>(op->geometry[i]).start.x, order[i]);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->toolpath.size(), 1u);
    EXPECT_GE(modified.count(), 1);
    EXPECT_EQ(chains->rowCount(), 2);
    EXPECT_TRUE(requests.empty());
}

// An edit that throws must be reported as a warning, with the exception's text under the action's
// title, and the operation must look as it did before.
TEST_F(DialogTest, FailingChainEditIsShownAndLeavesTheOperation)
{
    auto op = makeOperation(OperationType::Contour);
    op->geometry = {line(0), line(1), line(2)};
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, nullptr);
    const auto chainsBefore = op->chains;
    // A listener that throws stands in for any failure inside the edit.
    QObject::connect(&dialog, &cam::CamOperationDialog::chainModified, &dialog,
                     [] { throw std::runtime_error("listener failed"); });

    // Both actions run on the same dialog, so the second also shows that the first failure left a
    // chain that can still be edited.
    for (const char* title : {"Reverse Direction", "Delete Chain"}) {
        requests.clear();
        // The slots are invoked by name. Sender and receiver live in the same thread, so the
        // listener runs directly inside the signal and its exception surfaces in the middle of the
        // edit.
        dialog.metaObject()->invokeMethod(&dialog, QString(title) == "Delete Chain" ? "onDeleteSelectedChain"
                                                                                     : "onReverseSelectedChain");
        ASSERT_EQ(requests.size(), 1u) << title;
        EXPECT_EQ(requests[0].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(requests[0].title, title);
        EXPECT_EQ(requests[0].text, "listener failed");
        ASSERT_EQ(op->chains.size(), 1u);
        EXPECT_EQ(op->chains[0].elements.size(), 3u);
        EXPECT_FALSE(op->chains[0].elements[0].reversed);
        EXPECT_EQ(op->geometry.size(), 3u);
        EXPECT_FALSE(op->isDirty);
    }
}

// The question lists the other operations that use the tool; the dialog's own operation is left
// out, which is why "Contour 1" is missing from the text. Answering No must leave tools, ids and
// flags alone.
TEST_F(DialogTest, DeletingAToolOthersUseAsksFirst)
{
    const auto first = addProjectTool(ToolType::EndMill, 1, "Flat 6");
    const auto second = addProjectTool(ToolType::EndMill, 2, "Flat 8");
    auto op = makeOperation(OperationType::Contour);
    op->name = "Contour 1";
    op->toolId = first->id;
    auto pocket = makeOperation(OperationType::Pocket);
    pocket->name = "Pocket 2";
    pocket->toolId = first->id;
    canvas.document->getOperations() = {op, pocket};
    cam::CamOperationDialog dialog(op, &canvas);
    QTableWidget* tools = table(dialog, 6);

    auto deleteRow = [&](int row) { deleteToolRow(dialog, row); };

    op->isDirty = false;
    pocket->isDirty = false;
    // Sets the reply that the recorded question will receive.
    nextAnswer = QMessageBox::No;
    deleteRow(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::Prompter::Kind::Question);
    EXPECT_EQ(requests[0].title, "Delete tool from active list");
    EXPECT_EQ(requests[0].text, "T1 Flat 6 is used by: Pocket 2.\nDelete it from the project anyway? These "
                                "operations will need another cutter before they can be generated or posted.");
    EXPECT_EQ(requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter by habit does not delete a tool that is still in use.
    EXPECT_EQ(requests[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(canvas.document->getDocumentTools().size(), 2u);
    EXPECT_EQ(op->toolId, first->id);
    EXPECT_EQ(pocket->toolId, first->id);
    EXPECT_FALSE(op->isDirty);
    EXPECT_FALSE(pocket->isDirty);

    nextAnswer = QMessageBox::Yes;
    deleteRow(0);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(canvas.document->getDocumentTools().size(), 1u);
    EXPECT_EQ(canvas.document->getDocumentTools()[0], second);
    // Deleting from the project takes the tool out of the shared library lookup as well.
    EXPECT_EQ(cam::ToolLibrary::instance().getTool(first->id), nullptr);
    // The dialog's operation moves on to the remaining cutter at once, and both former users are
    // marked dirty.
    EXPECT_EQ(op->toolId, second->id);
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(pocket->isDirty);
    EXPECT_EQ(tools->rowCount(), 1);

    // A tool only the dialog's own operation uses goes at once.
    deleteRow(0);
    // The count stays at 2, so no further question was asked: the remaining tool is used by no
    // other operation.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(canvas.document->getDocumentTools().empty());
    EXPECT_TRUE(op->toolId.isEmpty());
    EXPECT_EQ(tools->rowCount(), 0);
    // With no tool left, the form falls back to an empty name and number 1 instead of showing the
    // deleted cutter.
    EXPECT_EQ(field<QLineEdit>(dialog, "Tool Name:")->text(), "");
    EXPECT_EQ(field<ui::CalculatorSpinBox>(dialog, "Tool #:")->value(), 1);
}

TEST_F(DialogTest, GenerateWritesTheToolPageIntoTheSameOperation)
{
    const auto first = addProjectTool(ToolType::EndMill, 1);
    const auto second = addProjectTool(ToolType::EndMill, 2);
    auto op = makeOperation(OperationType::Contour);
    op->name = "Old name";
    op->toolId = first->id;
    op->isDirty = false;
    cam::Operation* const address = op.get();
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();

    // Records the three signals in one list, because separate counters could not show which came
    // first.
    QStringList order;
    QObject::connect(&dialog, &QDialog::accepted, [&] { order << "accepted"; });
    QObject::connect(&dialog, &QDialog::rejected, [&] { order << "rejected"; });
    QObject::connect(&dialog, &cam::CamOperationDialog::generateToolpathRequested, [&] { order << "generate"; });

    field<QLineEdit>(dialog, "Operation Name:");
    nameField(dialog)->setText("  Outer wall  ");
    // Ticks each box in the dialog without relying on its label; the two operation flags are
    // checked afterwards.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        box->setChecked(true);
    table(dialog, 6)->selectRow(1);
    button(dialog, "Generate Toolpath")->click();

    // The dialog is accepted before generation is requested, so a listener finds it already closed
    // and the operation already updated.
    EXPECT_EQ(order, QStringList({"accepted", "generate"}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(op.get(), address);
    EXPECT_EQ(op->name, "Outer wall");
    EXPECT_TRUE(op->forceToolChange);
    EXPECT_TRUE(op->programStopBefore);
    EXPECT_EQ(op->toolId, second->id);
    EXPECT_TRUE(op->isDirty);

    // A blank name keeps the stored one.
    nameField(dialog)->setText("   ");
    dialog.show();
    button(dialog, "Generate Toolpath")->click();
    EXPECT_EQ(op->name, "Outer wall");
}

// Choosing a cutter writes to the operation at once, while the name and the checkboxes are written
// by Generate. Cancel therefore drops the typed values but does not undo the cutter or the dirty
// flag it caused.
TEST_F(DialogTest, CancelKeepsOnlyTheImmediateCutterChoice)
{
    const auto first = addProjectTool(ToolType::EndMill, 1);
    const auto second = addProjectTool(ToolType::EndMill, 2);
    auto op = makeOperation(OperationType::Contour);
    op->name = "Kept";
    // Starts on the second cutter so that selecting row 0 later is a real change.
    op->toolId = second->id;
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    // Re-selecting the cutter it already names changes nothing.
    EXPECT_FALSE(op->isDirty);
    dialog.show();

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy generate(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    nameField(dialog)->setText("Typed");
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        box->setChecked(true);
    table(dialog, 6)->selectRow(0);
    button(dialog, "Cancel")->click();

    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(generate.count(), 0);
    EXPECT_EQ(op->name, "Kept");
    EXPECT_FALSE(op->forceToolChange);
    EXPECT_FALSE(op->programStopBefore);
    EXPECT_EQ(op->toolId, first->id);
    EXPECT_TRUE(op->isDirty);
}

TEST_F(DialogTest, FirstShowReloadsTheFlagsOnce)
{
    auto op = makeOperation(OperationType::Pocket);
    cam::CamOperationDialog dialog(op, nullptr);
    // Set after the dialog was built, so the checkbox can show it only if the first show reads the
    // operation again.
    op->forceToolChange = true;
    dialog.show();
    QCheckBox* force = nullptr;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == "Force Tool Change After This Operation")
            force = box;
    }
    ASSERT_NE(force, nullptr);
    EXPECT_TRUE(force->isChecked());
    // The widget now disagrees with the operation, which still says true. A second reload would
    // tick the box again and lose what the user entered.
    force->setChecked(false);
    dialog.hide();
    dialog.show();
    EXPECT_FALSE(force->isChecked());
}

// The parent need not be the canvas itself; here it sits two levels down, below window and inner.
// The tool is added only to that canvas's document, so taking over its id proves the search found
// it.
TEST_F(DialogTest, CanvasIsFoundAmongTheParentsDescendants)
{
    QWidget window;
    auto* inner = new QWidget(&window);
    auto* found = new TestCanvas;
    // The new parent takes ownership, so the canvas is destroyed together with window. The dialog
    // is declared later and thus goes first, before its parent.
    found->setParent(inner);
    const auto tool = makeTool(ToolType::EndMill, 4);
    found->document->addDocumentTool(tool);
    auto op = makeOperation(OperationType::Pocket);
    cam::CamOperationDialog dialog(op, &window);
    EXPECT_EQ(op->toolId, tool->id);
    EXPECT_EQ(table(dialog, 6)->rowCount(), 1);
}

// Fields can show a limited or substituted value for what is stored. Opening the dialog leaves the
// tool alone; Generate writes the displayed feed into a new object under the same id.
TEST_F(DialogTest, GenerateStoresClampedToolValuesIntoANewToolObject)
{
    const auto tool = addProjectTool(ToolType::EndMill, 1);
    tool->feedRate = 60000;
    tool->plungeRate = 0;
    auto op = makeOperation(OperationType::Contour);
    op->toolId = tool->id;
    cam::CamOperationDialog dialog(op, &canvas);
    // The stored 60000 exceeds what the field shows, so it reads 50000. The stored plunge rate of
    // 0 appears as 30000.
    EXPECT_DOUBLE_EQ(field<ui::CalculatorDoubleSpinBox>(dialog, "Feed rate:")->value(), 50000);
    EXPECT_DOUBLE_EQ(field<ui::CalculatorDoubleSpinBox>(dialog, "Plunge rate:")->value(), 30000);
    canvas.document->setModified(false);

    dialog.show();
    button(dialog, "Generate Toolpath")->click();
    const auto stored = canvas.document->getDocumentTool(tool->id);
    ASSERT_NE(stored, tool);
    EXPECT_DOUBLE_EQ(stored->feedRate, 50000);
    // Generate does not read the plunge field.
    EXPECT_DOUBLE_EQ(stored->plungeRate, 0);
    EXPECT_EQ(cam::ToolLibrary::instance().getTool(tool->id), stored);
    EXPECT_DOUBLE_EQ(tool->feedRate, 60000);
    EXPECT_TRUE(canvas.document->isModified());
}

// Filling the table gives a number to a tool that has none. This happens on a copy, with the id
// kept, and must not make the project look changed merely because the dialog was opened.
TEST_F(DialogTest, ListingCorrectsNumbersOnACopyWithoutMarkingTheProject)
{
    for (int number : {1, 2, 3})
        addProjectTool(ToolType::EndMill, number);
    const auto unnumbered = addProjectTool(ToolType::EndMill, 0);
    unnumbered->lengthOffset = 0;
    unnumbered->diameterOffset = 0;
    canvas.document->setModified(false);

    cam::CamOperationDialog dialog(makeOperation(OperationType::Contour), &canvas);
    const auto listed = canvas.document->getDocumentTools()[3];
    ASSERT_NE(listed, unnumbered);
    EXPECT_EQ(listed->id, unnumbered->id);
    // Numbers 1 to 3 are taken, so the fourth tool gets 4, and its two zero offsets get the same
    // value.
    EXPECT_EQ(listed->number, 4);
    EXPECT_EQ(listed->lengthOffset, 4);
    EXPECT_EQ(listed->diameterOffset, 4);
    EXPECT_EQ(cam::ToolLibrary::instance().getTool(listed->id), listed);
    EXPECT_EQ(unnumbered->number, 0);
    EXPECT_EQ(table(dialog, 6)->item(3, 0)->text(), "4");
    EXPECT_FALSE(canvas.document->isModified());
}

TEST_F(DialogTest, ContextMenuBelowTheRowsOffersNoDelete)
{
    addProjectTool(ToolType::EndMill, 1);
    cam::CamOperationDialog dialog(makeOperation(OperationType::Contour), &canvas);
    dialog.resize(850, 620);
    QTableWidget* tools = table(dialog, 6);
    QStringList texts;
    int separators = 0;
    // The menu blocks inside showToolManagerContext(), so the inspection is queued beforehand.
    // Closing the menu at the end is what lets that call return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                ++separators;
            else
                texts << action->text();
        }
        menu->close();
    });
    // The point is derived from the only row: its horizontal centre, 20 pixels below its bottom
    // edge. No row lies there, so the menu has no tool to offer for deletion.
    const QRect last = tools->visualItemRect(tools->item(0, 0));
    dialog.showToolManagerContext(QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(texts, QStringList({"Select tool from library...", "Manage tools..."}));
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(canvas.document->getDocumentTools().size(), 1u);
}

// The combo offers fixed standards, so a stored angle is shown as the closer one: 55.4 is 0.4 from
// 55 and 4.6 from 60, while 58 is 2 from 60 and 3 from 55.
TEST_F(DialogTest, ProfileAngleShowsTheNearerStandardAndStoresIt)
{
    const auto whitworth = std::static_pointer_cast<cam::ThreadMill>(addProjectTool(ToolType::ThreadMill, 1));
    whitworth->profileAngle = 55.4;
    const auto metric = std::static_pointer_cast<cam::ThreadMill>(addProjectTool(ToolType::ThreadMill, 2));
    metric->profileAngle = 58;
    auto op = makeOperation(OperationType::Thread);
    cam::CamOperationDialog dialog(op, &canvas);
    auto* combo = field<QComboBox>(dialog, "Profile Angle:");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("55° (BSW / BSPT)"));
    table(dialog, 6)->selectRow(1);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("60° (Metric / UN / NPT)"));
    // Editing an unrelated field saves the displayed angle too, so the new copy holds 60 while the
    // original object keeps 58.
    field<ui::CalculatorSpinBox>(dialog, "Number of Teeth:")->setValue(4);
    const auto stored = std::static_pointer_cast<cam::ThreadMill>(canvas.document->getDocumentTool(metric->id));
    EXPECT_DOUBLE_EQ(stored->profileAngle, 60);
    EXPECT_EQ(stored->numberOfTeeth, 4);
    EXPECT_DOUBLE_EQ(metric->profileAngle, 58);
}

TEST_F(DialogTest, CutParametersPageHasTheSharedFormAndDirectionComboWhereTheTypeUsesThem)
{
    // Covers the operation types by their numeric values 0 to 14; a type added after that needs a
    // higher bound here.
    for (int t = 0; t <= 14; ++t) {
        const auto type = static_cast<OperationType>(t);
        SCOPED_TRACE(t);
        cam::CamOperationDialog dialog(makeOperation(type), nullptr);
        QWidget* page = dialog.findChild<QStackedWidget*>()->widget(2);
        QComboBox* direction = nullptr;
        // Contour Area's own direction combo is named; the shared one is not.
        for (QComboBox* combo : dialog.findChildren<QComboBox*>()) {
            // The shared combo is recognised by its content, two entries starting with "Climb",
            // and by its empty object name.
            if (combo->count() == 2 && combo->itemText(0) == "Climb" && combo->objectName().isEmpty())
                direction = combo;
        }
        auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
        ASSERT_NE(layout, nullptr);
        // These two types build their own form and must not get the shared direction combo.
        const bool own = type == OperationType::ContourArea || type == OperationType::Engraving;
        if (own) {
            EXPECT_EQ(direction, nullptr);
            auto* form = page->findChild<QFormLayout*>();
            ASSERT_NE(form, nullptr);
            if (type == OperationType::Engraving) {
                // Engraving's own form holds only its curve tolerance.
                EXPECT_EQ(form->rowCount(), 1);
            } else {
                // Contour Area scrolls its fourteen rows and the Zigzag box.
                ASSERT_EQ(layout->count(), 2);
                auto* scroll = qobject_cast<QScrollArea*>(layout->itemAt(1)->widget());
                ASSERT_NE(scroll, nullptr);
                EXPECT_TRUE(scroll->widgetResizable());
                // The form may sit directly on the scrolled widget or on a child of it; both
                // arrangements are accepted.
                EXPECT_TRUE(scroll->widget()->isAncestorOf(form->parentWidget()) ||
                            scroll->widget() == form->parentWidget());
                // Fourteen parameter rows plus one for the Zigzag box make 15.
                EXPECT_EQ(form->rowCount(), 15);
            }
            continue;
        }
        ASSERT_NE(direction, nullptr);
        EXPECT_EQ(direction->itemText(1), "Conventional");
        // The item data holds the climb flag as a bool, so code reading the choice does not depend
        // on the display text or the index.
        EXPECT_EQ(direction->itemData(0).toBool(), true);
        EXPECT_EQ(direction->itemData(1).toBool(), false);
        EXPECT_EQ(direction->currentIndex(), 0);
        EXPECT_FALSE(direction->isVisibleTo(&dialog));
        // The shared page consists of a label, the form and a spacer that takes up the remaining
        // height, in that order.
        ASSERT_EQ(layout->count(), 3);
        EXPECT_NE(qobject_cast<QLabel*>(layout->itemAt(0)->widget()), nullptr);
        EXPECT_NE(qobject_cast<QFormLayout*>(layout->itemAt(1)->layout()), nullptr);
        EXPECT_NE(layout->itemAt(2)->spacerItem(), nullptr);
    }
}
