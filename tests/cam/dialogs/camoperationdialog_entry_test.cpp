// The "Entry (Helix)" page of Pocket, Cavity Mill and Rest Mill operations.
#include "dialogfixture.h"
#include "pagehelpers.h"
#include "pagetesting.h"

#include <QCheckBox>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>

#include <cmath>

#include "cam/generation2d/pocketgenerator.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

class EntryPageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }

    // The page is found by its title rather than a fixed row; if no entry has that title, the
    // current page stays.
    static void showEntryPage(cam::CamOperationDialog& dialog)
    {
        auto* list = dialog.findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == "Entry (Helix)")
                list->setCurrentRow(i);
        }
    }

    static QDoubleSpinBox* entryField(cam::CamOperationDialog& dialog, const QString& label)
    {
        showEntryPage(dialog);
        return field<QDoubleSpinBox>(dialog, label);
    }

    static QString radiusText(QWidget& dialog) { return labelStarting(dialog, "Calculated Helix Radius:")->text(); }
    static QString entryText(QWidget& dialog) { return labelStarting(dialog, "Entry Point:")->text(); }

    // Both numbers come as finished text with two decimals, so the test pins the label's rounding
    // too. The diameter sign is given by code point.
    static QString expectedRadius(const char* radius, const char* diameter)
    {
        return QStringLiteral("Calculated Helix Radius: %1 mm (for Tool ").arg(QString::fromLatin1(radius)) +
               QChar(0x00D8) + QString::fromLatin1(diameter) + QStringLiteral(" mm)");
    }
};

} // namespace

// The radius is the percentage of the cutter's diameter: 25 % of 12 is 3, and after the switch to
// the 6 mm cutter 25 % is 1.5.
TEST_F(EntryPageTest, RadiusLabelFollowsPercentAndChosenCutter)
{
    auto pocket = makeOperation(OperationType::Pocket);
    // An id that matches no tool makes the label fall back to a diameter of 10, and the default 50
    // % gives 5.
    pocket->toolId = "no-such-tool";
    {
        cam::CamOperationDialog dialog(pocket, &canvas);
        EXPECT_EQ(radiusText(dialog), expectedRadius("5.00", "10.00"));
    }

    auto twelve = addProjectTool(cam::ToolType::EndMill, 1, "D12");
    twelve->diameter = 12;
    auto six = addProjectTool(cam::ToolType::EndMill, 2, "D6");
    six->diameter = 6;
    auto cavity = makeOperation(OperationType::CavityMill);
    cavity->toolId = twelve->id;
    cam::CamOperationDialog dialog(cavity, &canvas);
    EXPECT_EQ(radiusText(dialog), expectedRadius("6.00", "12.00"));
    entryField(dialog, "Helix Radius (%):")->setValue(25);
    EXPECT_EQ(radiusText(dialog), expectedRadius("3.00", "12.00"));
    // Choosing another cutter on the Tool page shows its diameter at once.
    QTableWidget* tools = table(dialog, 6);
    for (int row = 0; row < tools->rowCount(); ++row) {
        // The row is matched by the tool name in column 1, and the item pointer is tested first
        // because an empty cell may have none.
        if (tools->item(row, 1) && tools->item(row, 1)->text() == "D6")
            tools->selectRow(row);
    }
    // Selecting a row writes the id into the operation at once, without Generate; if it did not,
    // the radius below would mean nothing.
    ASSERT_EQ(cavity->toolId, six->id);
    EXPECT_EQ(radiusText(dialog), expectedRadius("1.50", "6.00"));
}

// Out-of-range values are clamped on load: 2 % to 5, pitch 0.01 to 0.05 and angle 60 to 45, while
// the linear angle of 5 passes unchanged. Generate then stores the clamped values.
TEST_F(EntryPageTest, FieldsLoadClampedAndStoreForEachType)
{
    for (const OperationType type : {OperationType::Pocket, OperationType::CavityMill, OperationType::RestMill}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto op = makeOperation(type);
        // A generic lambda serves all three operation classes, which need no more than members of
        // these names; the casts below pick the class.
        auto apply = [&](auto& entry) {
            entry.helixRadiusPercent = 2;
            entry.helixPitch = 0.01;
            entry.helixRampAngle = 60;
            entry.rampAngle = 5;
        };
        if (auto* p = dynamic_cast<cam::PocketOperation*>(op.get()))
            apply(*p);
        else if (auto* c = dynamic_cast<cam::CavityMillOperation*>(op.get()))
            apply(*c);
        else
            apply(*std::static_pointer_cast<cam::RestMillOperation>(op));
        addProjectTool(cam::ToolType::EndMill, 1);
        cam::CamOperationDialog dialog(op, &canvas);
        EXPECT_DOUBLE_EQ(entryField(dialog, "Helix Radius (%):")->value(), 5);
        EXPECT_DOUBLE_EQ(entryField(dialog, "Helix Pitch:")->value(), 0.05);
        EXPECT_DOUBLE_EQ(entryField(dialog, "Ramp Angle:")->value(), 45);
        EXPECT_DOUBLE_EQ(entryField(dialog, "Linear Ramp Angle:")->value(), 5);
        check(dialog, "Enable Helical Entry Ramp")->setChecked(false);
        check(dialog, "Fallback to Linear Zig-Zag Ramp if Helix cannot fit")->setChecked(false);
        // Unchecking the helix leaves its fields editable.
        EXPECT_TRUE(entryField(dialog, "Helix Pitch:")->isEnabled());
        // A new pitch is set with the helix switched off, so the test also shows that Generate
        // stores the fields of a disabled helix.
        entryField(dialog, "Helix Pitch:")->setValue(0.5);
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        button(dialog, "Generate Toolpath")->click();
        ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
        EXPECT_EQ(generated.count(), 1);
        auto stored = [&](const auto& entry) {
            EXPECT_FALSE(entry.useHelixEntry);
            EXPECT_DOUBLE_EQ(entry.helixRadiusPercent, 5);
            EXPECT_DOUBLE_EQ(entry.helixPitch, 0.5);
            EXPECT_DOUBLE_EQ(entry.helixRampAngle, 45);
            EXPECT_FALSE(entry.useRampFallback);
            EXPECT_DOUBLE_EQ(entry.rampAngle, 5);
        };
        if (auto* p = dynamic_cast<cam::PocketOperation*>(op.get()))
            stored(*p);
        else if (auto* c = dynamic_cast<cam::CavityMillOperation*>(op.get()))
            stored(*c);
        else
            stored(*std::static_pointer_cast<cam::RestMillOperation>(op));
        // The canvas and its tools outlive the pass, so they are cleared to let the next type
        // start with a single cutter.
        canvas.document->getDocumentTools().clear();
    }
}

TEST_F(EntryPageTest, EntryPointLabelShowsThePickedPoint)
{
    auto rest = makeOperation(OperationType::RestMill);
    {
        cam::CamOperationDialog dialog(rest, &canvas);
        EXPECT_DOUBLE_EQ(entryField(dialog, "Helix Radius (%):")->value(), 40);
        EXPECT_EQ(entryText(dialog), "Entry Point: Auto (collision-checked helix / ramp)");
        EXPECT_FALSE(button(dialog, "Select Entry Point on Canvas")->isEnabled());
    }

    auto cavity = std::static_pointer_cast<cam::CavityMillOperation>(makeOperation(OperationType::CavityMill));
    {
        cam::CamOperationDialog dialog(cavity, &canvas);
        EXPECT_EQ(entryText(dialog), "Entry Point: Auto (validated accessible region)");
        cavity->useManualEntryPoint = true;
        cavity->manualEntryPoint = geom::Point(12.5, -3, 0);
        // The point was set after construction, so the label follows once the dialog is told to
        // reload; it gives X and Y with two decimals and leaves out Z.
        dialog.updateFromOperation();
        EXPECT_EQ(entryText(dialog), "Entry Point: X: 12.50, Y: -3.00");
    }

    // The Pocket tool stores the pick while the dialog is hidden and shows it
    // again without a reload.
    auto pocket = std::static_pointer_cast<cam::PocketOperation>(makeOperation(OperationType::Pocket));
    cam::CamOperationDialog dialog(pocket, &canvas);
    dialog.show();
    EXPECT_EQ(entryText(dialog), "Entry Point: Auto (Center of pocket)");
    // Starts false, so a signal that never came fails the check just like one emitted while the
    // dialog was still visible.
    bool hiddenAtSignal = false;
    QObject::connect(&dialog, &cam::CamOperationDialog::pickEntryPointRequested, &dialog,
                     [&] { hiddenAtSignal = !dialog.isVisible(); });
    showEntryPage(dialog);
    button(dialog, "Select Entry Point on Canvas")->click();
    EXPECT_TRUE(hiddenAtSignal);
    pocket->useManualEntryPoint = true;
    pocket->manualEntryPoint = geom::Point(20, 10, 0);
    // Showing again is enough to refresh the label; updateFromOperation is not called here.
    dialog.show();
    EXPECT_EQ(entryText(dialog), "Entry Point: X: 20.00, Y: 10.00");
}

namespace {

// The Pocket entry written by the dialog, run through the pocket generator.
class PocketEntryRunTest : public PageTest {
protected:
    // The closed 60 x 40 rectangle with a D10 cutter, the heights typed, then
    // `edit` on the Entry page, then Generate.
    std::shared_ptr<cam::PocketOperation> writtenByDialog(const std::function<void(cam::CamOperationDialog&)>& edit)
    {
        auto op = std::static_pointer_cast<cam::PocketOperation>(makeOperation(OperationType::Pocket));
        op->geometry = rectangle(60, 40);
        cam::CamOperationDialog dialog(op, &canvas);
        heights(dialog, 20, 10, 5, 0, -2);
        showPage(dialog, "Entry (Helix)");
        edit(dialog);
        requests.clear();
        generate(dialog);
        EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
        failure.clear();
        try {
            // The toolpath is made here from the operation as the dialog stored it and the
            // fixture's cutter. An exception is kept as text so that a test can check it, and the
            // operation is returned either way.
            cam::PocketGenerator::generate(op, cutter);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        return op;
    }

    void SetUp() override
    {
        // The base fixture must be ready before a tool is added. The diameter of 10 makes a 30 %
        // helix radius 3 mm.
        PageTest::SetUp();
        cutter = addProjectTool(cam::ToolType::EndMill, 1, "D10");
        cutter->diameter = 10;
    }

    // The first entry: the helix or ramp moves up to the first level cut,
    // its closing turn or leg included.
    static std::vector<cam::ToolpathMove> entry(const cam::Toolpath& path)
    {
        std::vector<cam::ToolpathMove> moves;
        for (const cam::ToolpathMove& move : path) {
            // Moves ahead of the entry are skipped while the list is empty; the first unflagged
            // move after it ends the search, so a later entry is left out. Ramp legs carry isHelix
            // too.
            if (move.isHelix)
                moves.push_back(move);
            else if (!moves.empty())
                break;
        }
        return moves;
    }

    std::shared_ptr<cam::Tool> cutter;
    std::string failure; // of the last generation
};

} // namespace

TEST_F(PocketEntryRunTest, EntryFieldsShapeTheGeneratedEntry)
{
    auto helix = writtenByDialog([](cam::CamOperationDialog& dialog) {
        field<QDoubleSpinBox>(dialog, "Helix Radius (%):")->setValue(30);
        field<QDoubleSpinBox>(dialog, "Helix Pitch:")->setValue(0.5);
    });
    EXPECT_DOUBLE_EQ(helix->helixRadiusPercent, 30);
    EXPECT_DOUBLE_EQ(helix->helixPitch, 0.5);
    ASSERT_EQ(failure, "");
    // The drop of 3 mm at a pitch of 0.5 takes 6 turns; with the closing turn that is 7, at two
    // arcs a turn, hence 14 moves.
    const auto arcs = entry(helix->toolpath);
    // 6 turns from 1 mm above the top of stock down to -2, and the flat
    // closing turn.
    EXPECT_EQ(arcs.size(), 14u);
    for (const cam::ToolpathMove& arc : arcs) {
        EXPECT_TRUE(arc.isHelix && arc.isArc);
        EXPECT_NEAR(std::hypot(arc.position.x - arc.center.x, arc.position.y - arc.center.y), 3, 1e-6);
    }

    // Each call builds a new operation and dialog, so the results do not affect one another. For
    // the same drop, 2 degrees needs about 2.5 times the length of 5 degrees, which takes a second
    // descending leg.
    auto legsAt = [this](double angle) {
        auto ramp = writtenByDialog([angle](cam::CamOperationDialog& dialog) {
            check(dialog, "Enable Helical Entry Ramp")->setChecked(false);
            field<QDoubleSpinBox>(dialog, "Linear Ramp Angle:")->setValue(angle);
        });
        EXPECT_FALSE(ramp->useHelixEntry);
        EXPECT_DOUBLE_EQ(ramp->rampAngle, angle);
        EXPECT_EQ(failure, "");
        return entry(ramp->toolpath).size();
    };
    // One descending leg and the closing leg; a flatter ramp needs more.
    EXPECT_EQ(legsAt(5), 2u);
    EXPECT_EQ(legsAt(2), 3u);

    // With both entry kinds off, the dialog raises no objection; the generator refuses by
    // throwing, and the toolpath stays empty instead of holding a partial cut.
    auto none = writtenByDialog([](cam::CamOperationDialog& dialog) {
        check(dialog, "Enable Helical Entry Ramp")->setChecked(false);
        check(dialog, "Fallback to Linear Zig-Zag Ramp if Helix cannot fit")->setChecked(false);
    });
    EXPECT_EQ(failure, "Pocket has no safe helix or ramp entry for an uncut region");
    EXPECT_TRUE(none->toolpath.empty());
}
