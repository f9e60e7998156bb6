/*
 * Feeds hole lists to the selection dialog and checks what it makes of them: rows grouped by
 * diameter, a summary line, the selected points and the signal sent on a change. Table rows are
 * flattened to strings so a whole table compares in one step. Holes differ in X, which therefore
 * names each hole and shows the order in which the dialog returns them. No canvas is involved: the
 * picking modes are set directly and only their display is checked.
 */
#include "cam/dialogs/drillholeselectiondialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cam::DrillHoleSelectionDialog;
using cam::HoleCandidate;

// Built from its code point, so the text does not depend on the encoding of the source file.
const QString kDia = QString(QChar(0x00D8));

// All holes lie on the X axis with their centre at Z 0. The default bottom of 0 gives a depth
// column of "-", while -20 gives "-20.00 mm".
HoleCandidate hole(double x, double diameter, bool selected = false, double bottom = 0.0)
{
    HoleCandidate c;
    c.center = geom::Point(x, 0, 0);
    c.diameter = diameter;
    c.bottomZ = bottom;
    c.selected = selected;
    return c;
}

// Each row as "use|diameter|count|depth".
std::vector<std::string> rows(const DrillHoleSelectionDialog& dialog)
{
    std::vector<std::string> out;
    const QTableWidget* table = dialog.diameterTable();
    for (int r = 0; r < table->rowCount(); ++r) {
        // Only a fully checked box counts as "x"; a partial state would read "-" too.
        QString text = table->item(r, 0)->checkState() == Qt::Checked ? "x" : "-";
        for (int c = 1; c < 4; ++c)
            text += "|" + table->item(r, c)->text();
        out.push_back(text.toStdString());
    }
    return out;
}

// The expected counterpart of a rows() entry: "x", "6.80", "1 holes" and "-" give "x|", the
// diameter sign, " 6.80 mm|1 holes|-".
std::string row(const char* use, const QString& diameter, const char* count, const char* depth)
{
    return (QString(use) + "|" + kDia + " " + diameter + " mm|" + count + "|" + depth).toStdString();
}

std::vector<double> xs(const std::vector<geom::Point>& points)
{
    std::vector<double> out;
    for (const geom::Point& p : points)
        out.push_back(p.x);
    return out;
}

TEST(DrillHoleSelectionDialog, GroupsByDiameterAndSummarisesTheSelection)
{
    struct Case {
        const char* name;
        std::vector<HoleCandidate> holes;
        std::vector<std::string> rows;
        QString summary;
    };
    // The heading is "Total Detected" with nothing selected and "Total" otherwise. Rows and
    // summary group differently: in the last case 6.849, 6.851 and 6.85 share one row, unchecked
    // because the third is not selected, while the summary rounds each selected hole by itself to
    // 6.8 and 6.9.
    const Case cases[] = {
        {"empty", {}, {}, "Total Detected: 0 holes | Selected: 0"},
        // The count column keeps "1 holes"; the totals read singular.
        {"one hole", {hole(0, 6.80)}, {row("-", "6.80", "1 holes", "-")}, "Total Detected: 1 hole | Selected: 0"},
        {"one hole selected",
         {hole(0, 6.80, true)},
         {row("x", "6.80", "1 holes", "-")},
         "Total: 1 hole | Selected: 1 (1x " + kDia + "6.8mm)"},
        {"within 0.02 share a row",
         {hole(0, 6.80), hole(1, 6.81)},
         {row("-", "6.80", "2 holes", "-")},
         "Total Detected: 2 holes | Selected: 0"},
        {"0.03 apart do not, rows by diameter",
         {hole(0, 6.83, true), hole(1, 6.80)},
         {row("-", "6.80", "1 holes", "-"), row("x", "6.83", "1 holes", "-")},
         "Total: 2 holes | Selected: 1 (1x " + kDia + "6.8mm)"},
        {"partly selected rows are unchecked, the summary rounds to 0.1",
         {hole(0, 6.849, true), hole(1, 6.851, true), hole(2, 6.85), hole(3, 10, true, -20)},
         {row("-", "6.85", "3 holes", "-"), row("x", "10.00", "1 holes", "-20.00 mm")},
         "Total: 4 holes | Selected: 3 (1x " + kDia + "6.8mm, 1x " + kDia + "6.9mm, 1x " + kDia + "10.0mm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrillHoleSelectionDialog dialog(nullptr);
        // Connected before the holes are loaded, to show that loading a list, even one with
        // selected holes, sends no signal.
        QSignalSpy updated(&dialog, &DrillHoleSelectionDialog::selectionUpdated);
        dialog.setAllCandidates(c.holes);
        EXPECT_EQ(updated.count(), 0);
        EXPECT_EQ(rows(dialog), c.rows);
        EXPECT_EQ(dialog.summaryLabel()->text().toStdString(), c.summary.toStdString());
    }
}

TEST(DrillHoleSelectionDialog, RowsSelectButtonsAndOrder)
{
    DrillHoleSelectionDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Hole Selection Manager - Mask on Arc");
    EXPECT_EQ(dialog.summaryLabel()->text(), "No holes selected");
    QSignalSpy updated(&dialog, &DrillHoleSelectionDialog::selectionUpdated);
    // Gives two rows: 6.8 with the holes at 1, 3 and 5, and 10 with those at 2 and 4. Only hole 2
    // starts selected. The signal counts below run on through the whole test.
    dialog.setAllCandidates({hole(1, 6.8), hole(2, 10, true), hole(3, 6.8), hole(4, 10), hole(5, 6.81)});

    // Ticking the 6.8 row takes every hole within 0.02 and leaves the rest.
    dialog.diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    // One signal for the tick, although it changes three holes.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(xs(dialog.getSelectedHolePoints()), (std::vector<double>{1, 2, 3, 5}));
    // Each hole keeps its own diameter, so 6.81 is not replaced by the 6.8 of its row.
    EXPECT_EQ(dialog.getSelectedHoleDiameters(), (std::vector<double>{6.8, 10, 6.8, 6.81}));
    EXPECT_EQ(dialog.summaryLabel()->text(), "Total: 5 holes | Selected: 4 (3x " + kDia + "6.8mm, 1x " + kDia + "10.0mm)");

    // Reverse turns the whole list and keeps the flags; the table stays.
    dialog.onReverseOrderClicked();
    // The full list is now 5, 4, 3, 2, 1; leaving out the unselected 4 gives this order.
    EXPECT_EQ(xs(dialog.getSelectedHolePoints()), (std::vector<double>{5, 3, 2, 1}));
    EXPECT_EQ(updated.count(), 2);

    // A sort method is handed on, not applied to the list.
    dialog.sortCombo()->setCurrentIndex(1);
    EXPECT_EQ(dialog.getSortMethod(), cam::HoleSortMethod::XZigzag);
    EXPECT_EQ(xs(dialog.getSelectedHolePoints()), (std::vector<double>{5, 3, 2, 1}));
    EXPECT_EQ(updated.count(), 3);
    // Setting the method from code moves the combo box and signals just as a user's choice does.
    dialog.setSortMethod(cam::HoleSortMethod::AsSelected);
    EXPECT_EQ(dialog.sortCombo()->currentText(), "As Selected (Manual)");
    EXPECT_EQ(updated.count(), 4);

    dialog.selectAllButton()->click();
    EXPECT_EQ(dialog.getSelectedHolePoints().size(), 5u);
    // Row 1 is the 10 mm row, which becomes checked now that hole 4 has joined hole 2.
    EXPECT_EQ(rows(dialog)[1].substr(0, 1), "x");
    dialog.deselectAllButton()->click();
    EXPECT_TRUE(dialog.getSelectedHolePoints().empty());
    EXPECT_EQ(updated.count(), 6);

    // The mask replaces the selection: within 0.05 of the diameter only.
    dialog.setAllCandidates({hole(1, 9.94, true), hole(2, 9.96), hole(3, 10.04), hole(4, 10.06), hole(5, 6.8, true)});
    // The distances from 10 are 0.06, 0.04, 0.04 and 0.06, so only the middle two pass. Holes 1
    // and 5 were selected before and lose their flag. Reloading adds no signal, so the count rises
    // by one.
    dialog.filterByDiameter(10, 0.05);
    EXPECT_EQ(xs(dialog.getSelectedHolePoints()), (std::vector<double>{2, 3}));
    EXPECT_EQ(updated.count(), 7);
}

TEST(DrillHoleSelectionDialog, ModeDisplayShowsTheActivePickAndComesBack)
{
    DrillHoleSelectionDialog dialog(nullptr);
    dialog.setAllCandidates({hole(0, 5, true)});
    // Kept from before any mode is set, to compare with the text after mode 0.
    const QString idle = dialog.summaryLabel()->text();
    struct Case {
        int mode;
        QPushButton* button;
        const char* buttonText;
        const char* summary;
    };
    const Case cases[] = {
        {1, dialog.maskOnArcButton(), "Click Arc on Canvas...",
         "Click any arc/hole edge on canvas to match diameter (Esc to cancel)"},
        {2, dialog.windowSelectButton(), "Drag Box on Canvas...",
         "Drag a box across canvas to select holes (Esc to cancel)"},
        {3, dialog.pickSingleButton(), "Finish Picking",
         "Click individual holes on canvas to toggle. Click button again to exit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The modes follow each other without a return to 0, so each change must also take the
        // highlight off the button of the previous mode.
        dialog.setActiveMode(c.mode);
        // Only the end is compared, which leaves room for a symbol in front of the text.
        EXPECT_TRUE(c.button->text().endsWith(c.buttonText));
        EXPECT_TRUE(dialog.summaryLabel()->text().endsWith(c.summary));
        EXPECT_TRUE(c.button->styleSheet().contains("#d97706"));
        for (const Case& other : cases)
            if (other.button != c.button) {
                EXPECT_FALSE(other.button->styleSheet().contains("#d97706"));
            }
    }
    // Mode 0 ends picking: the summary and the button text must return to their idle form.
    dialog.setActiveMode(0);
    EXPECT_EQ(dialog.summaryLabel()->text(), idle);
    EXPECT_EQ(dialog.pickSingleButton()->text(), QString::fromUcs4(U"\U0001F446 Pick Single"));
    EXPECT_EQ(dialog.okButton()->text(), QString::fromUcs4(U"\u2705 OK / Apply"));
}

TEST(DrillHoleSelectionDialog, HolesNotInTheModelKeepARowOfTheirOwn)
{
    DrillHoleSelectionDialog dialog(nullptr);
    // Same diameter as the hole at 10 and selected like it, so only the missing flag can keep the
    // two out of one row.
    HoleCandidate lost = hole(70, 6.8, true);
    lost.missingFromModel = true;
    dialog.setAllCandidates({hole(10, 6.8, true), lost});
    EXPECT_EQ(rows(dialog), (std::vector<std::string>{row("x", "6.80", "1 holes", "-"),
                                                      row("x", "6.80", "1 holes (not in model)", "-")}));
    // Unticking the lost row drops only the lost hole.
    dialog.diameterTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    // The hole at 10 stays selected: a tick acts on the holes of its own row, not on all holes of
    // that diameter.
    EXPECT_EQ(xs(dialog.getSelectedHolePoints()), (std::vector<double>{10}));
}

} // namespace
