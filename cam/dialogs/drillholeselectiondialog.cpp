/*
 * Lets the user choose drill holes from a candidate list, by diameter row, all at once, or through
 * canvas modes whose button clicks are only passed on from here. The selected flag of each
 * candidate is the one record of the choice; the table and the summary line are derived from it. A
 * change therefore sets the flags first, then refreshes the widgets, and then emits
 * selectionUpdated so that listeners can read the result through the getters. The order of the
 * candidate list is also the order of the returned holes. The sort method is only stored and
 * announced; it does not reorder the list here.
 */
#include "cam/dialogs/drillholeselectiondialog.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cam {

namespace {

// Set on the dialog itself, so it reaches the child widgets too. Buttons have no rule here and get
// a style sheet of their own from styledButton.
const char* const kDialogStyle =
    "QDialog { background-color: #0f172a; color: #f8fafc; font-family: 'Segoe UI'; }"
    "QLabel { color: #cbd5e1; }"
    "QGroupBox { font-weight: bold; border: 1px solid #334155; border-radius: 6px; margin-top: 10px; "
    "padding-top: 10px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; color: #38bdf8; }"
    "QTableWidget { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; gridline-color: "
    "#334155; selection-background-color: #0284c7; }"
    "QHeaderView::section { background-color: #0f172a; color: #94a3b8; border: 1px solid #334155; padding: 4px; "
    "font-weight: bold; }"
    "QComboBox { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; border-radius: 4px; "
    "padding: 4px 8px; }"
    "QComboBox QAbstractItemView { background-color: #1e293b; color: #f8fafc; selection-background-color: "
    "#0284c7; }";
const char* const kMaskStyle =
    "QPushButton { background-color: #0284c7; color: white; font-weight: bold; border: 1px solid #38bdf8; "
    "border-radius: 5px; padding: 6px 12px; } QPushButton:hover { background-color: #0369a1; }";
const char* const kWindowStyle =
    "QPushButton { background-color: #1e293b; color: #38bdf8; font-weight: bold; border: 1px solid #334155; "
    "border-radius: 5px; padding: 6px 12px; } QPushButton:hover { background-color: #334155; }";
const char* const kPickStyle =
    "QPushButton { background-color: #1e293b; color: #cbd5e1; border: 1px solid #334155; border-radius: 5px; "
    "padding: 6px 12px; } QPushButton:hover { background-color: #334155; }";
// Shared by the three mode buttons while their mode runs; resetModeButtons puts each one's own
// style back.
const char* const kActiveStyle =
    "QPushButton { background-color: #d97706; color: white; font-weight: bold; border: 2px solid #fbbf24; "
    "border-radius: 5px; padding: 6px 12px; }";
const char* const kSmallButtonStyle =
    "QPushButton { background-color: #1e293b; color: #cbd5e1; border: 1px solid #334155; border-radius: 4px; "
    "padding: 4px 8px; }";
const char* const kReverseStyle =
    "QPushButton { background-color: #1e293b; color: #cbd5e1; border: 1px solid #334155; border-radius: 4px; "
    "padding: 4px 10px; }";
const char* const kOkStyle =
    "QPushButton { background-color: #16a34a; color: white; font-weight: bold; font-size: 13px; "
    "padding: 6px 16px; }";
const char* const kCancelStyle = "QPushButton { background-color: #334155; color: #cbd5e1; padding: 6px 14px; }";
// Shown only until the first call that updates the summary, which then picks one of the styles
// below.
const char* const kSummaryIdleStyle = "background-color: #1e293b; border: 1px solid #334155; border-radius: 4px; "
                                      "padding: 6px 10px; font-weight: bold; color: #fde047;";
const char* const kSummaryNoneStyle = "background-color: #1e293b; border: 1px solid #ef4444; border-radius: 4px; "
                                      "padding: 6px 10px; font-weight: bold; color: #f87171;";
const char* const kSummarySomeStyle = "background-color: #1e293b; border: 1px solid #22c55e; border-radius: 4px; "
                                      "padding: 6px 10px; font-weight: bold; color: #4ade80;";
const char* const kSummaryHintStyle = "background-color: #1e293b; border: 1px solid #f59e0b; border-radius: 4px; "
                                      "padding: 6px 10px; font-weight: bold; color: #fbbf24;";

// Groups closer than this share a table row.
constexpr double kGroupTolerance = 0.02;
// Marks a row of stored holes the model no longer shows.
constexpr int kMissingRole = Qt::UserRole + 1;

// Builds the string from a full code point because the icons lie above 0xFFFF and need two UTF-16
// units, which a single QChar cannot hold.
QString symbol(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

QString diameterSign()
{
    return QString(QChar(0x00D8));
}

// The idle captions are functions because both the constructor and resetModeButtons need them; a
// button must return to exactly the text it started with. Outside the class the translation
// context is QObject, not the dialog.
QString maskIdleText()
{
    return symbol(0x1F3AF) + QStringLiteral(" ") + QObject::tr("Mask on Arc");
}
QString windowIdleText()
{
    return symbol(0x1F532) + QStringLiteral(" ") + QObject::tr("Window Select");
}
QString pickIdleText()
{
    return symbol(0x1F446) + QStringLiteral(" ") + QObject::tr("Pick Single");
}

QPushButton* styledButton(const QString& text, const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QString::fromLatin1(style));
    return button;
}

// One table row while populateDiameterTable collects it. The diameter and depth are those of the
// first candidate that opened the group, not averages.
struct DiameterGroup {
    double diameter = 0.0;
    int count = 0;
    double depth = 0.0;
    bool allSelected = true;
    bool missing = false;
    std::vector<std::size_t> members;
};

} // namespace

DrillHoleSelectionDialog::DrillHoleSelectionDialog(QWidget* parent) : QDialog(parent)
{
    // The canvas modes need clicks outside this window while it stays open, which a modal dialog
    // would block.
    setModal(false);
    setWindowTitle(tr("Hole Selection Manager - Mask on Arc"));
    resize(520, 500);
    setStyleSheet(QString::fromLatin1(kDialogStyle));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(14, 14, 14, 14);

    auto* heading = new QLabel(tr("Hole Selection & Mask on Arc"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #38bdf8;"));
    layout->addWidget(heading);
    auto* hint =
        new QLabel(tr("Window-select all holes or pick a reference circle to mask identical diameters:"), this);
    hint->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 12px; margin-bottom: 4px;"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(8);
    maskButton = styledButton(maskIdleText(), kMaskStyle, this);
    maskButton->setToolTip(tr("Click one arc/hole on screen to automatically select all matching diameter holes"));
    windowButton = styledButton(windowIdleText(), kWindowStyle, this);
    windowButton->setToolTip(tr("Drag a selection rectangle on screen to capture multiple holes"));
    pickButton = styledButton(pickIdleText(), kPickStyle, this);
    pickButton->setToolTip(tr("Click individual holes to add or remove them from the selection"));
    for (QPushButton* button : {maskButton, windowButton, pickButton}) {
        button->setCursor(Qt::PointingHandCursor);
        modeRow->addWidget(button);
    }
    layout->addLayout(modeRow);

    auto* group = new QGroupBox(tr("Discovered Hole Diameters"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(10, 10, 10, 10);
    groupLayout->setSpacing(8);
    table = new QTableWidget(0, 4, group);
    table->setHorizontalHeaderLabels({tr("Use"), tr("Diameter (%1)").arg(diameterSign()), tr("Count"), tr("Depth (Z)")});
    // The call without a column sets every section, so the stretch for the diameter column has to
    // come after it.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops text editing only. The check boxes in the first column still toggle, since they
    // depend on the item flags.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    groupLayout->addWidget(table);
    auto* allRow = new QHBoxLayout;
    selectAllBtn = styledButton(tr("Select All"), kSmallButtonStyle, group);
    deselectAllBtn = styledButton(tr("Deselect All"), kSmallButtonStyle, group);
    allRow->addWidget(selectAllBtn);
    allRow->addWidget(deselectAllBtn);
    allRow->addStretch();
    groupLayout->addLayout(allRow);
    layout->addWidget(group);

    auto* sortRow = new QHBoxLayout;
    auto* sortLabel = new QLabel(tr("Hole Sorting:"), this);
    sortLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #cbd5e1;"));
    sortBox = new QComboBox(this);
    // The item data must equal the numeric values of HoleSortMethod: setSortMethod looks an entry
    // up by that number and onSortMethodChanged reads it back.
    sortBox->addItem(tr("Shortest Path (Recommended)"), 0);
    sortBox->addItem(tr("X-Zigzag (Rows)"), 1);
    sortBox->addItem(tr("Y-Zigzag (Columns)"), 2);
    sortBox->addItem(tr("As Selected (Manual)"), 3);
    reverseBtn = styledButton(symbol(0x1F501) + QStringLiteral(" ") + tr("Reverse Order"), kReverseStyle, this);
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(sortBox);
    sortRow->addWidget(reverseBtn);
    layout->addLayout(sortRow);

    summary = new QLabel(tr("No holes selected"), this);
    summary->setStyleSheet(QString::fromLatin1(kSummaryIdleStyle));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    okBtn = styledButton(symbol(0x2705) + QStringLiteral(" ") + tr("OK / Apply"), kOkStyle, this);
    okBtn->setCursor(Qt::PointingHandCursor);
    cancelBtn = styledButton(tr("Cancel"), kCancelStyle, this);
    cancelBtn->setCursor(Qt::PointingHandCursor);
    buttonRow->addWidget(okBtn);
    buttonRow->addWidget(cancelBtn);
    layout->addLayout(buttonRow);

    // Connected after the widgets are filled. Adding the first sort entry moves the combo's index
    // from -1 to 0, which would otherwise already run onSortMethodChanged and emit
    // selectionUpdated during construction.
    connect(maskButton, &QPushButton::clicked, this, &DrillHoleSelectionDialog::maskOnArcRequested);
    connect(windowButton, &QPushButton::clicked, this, &DrillHoleSelectionDialog::windowSelectRequested);
    connect(pickButton, &QPushButton::clicked, this, &DrillHoleSelectionDialog::pickHoleRequested);
    connect(table, &QTableWidget::itemChanged, this, &DrillHoleSelectionDialog::onTableItemChanged);
    connect(selectAllBtn, &QPushButton::clicked, this, &DrillHoleSelectionDialog::onSelectAllClicked);
    connect(deselectAllBtn, &QPushButton::clicked, this, &DrillHoleSelectionDialog::onDeselectAllClicked);
    connect(reverseBtn, &QPushButton::clicked, this, &DrillHoleSelectionDialog::onReverseOrderClicked);
    connect(sortBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DrillHoleSelectionDialog::onSortMethodChanged);
    // Both buttons only close the dialog with a result code. Changes to the selection were already
    // announced through selectionUpdated while it was open.
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

DrillHoleSelectionDialog::~DrillHoleSelectionDialog() = default;

// Replaces the whole list and keeps the selected flags that come with it. No selectionUpdated is
// emitted, so a caller that loads holes is not notified of its own change. An empty list gives an
// empty table.
void DrillHoleSelectionDialog::setAllCandidates(const std::vector<HoleCandidate>& list)
{
    candidates = list;
    populateDiameterTable();
    updateSummaryLabel();
}

// Returns the centres in list order, so Reverse Order changes the result. Holes at the same
// position are not merged.
std::vector<geom::Point> DrillHoleSelectionDialog::getSelectedHolePoints() const
{
    std::vector<geom::Point> points;
    for (const HoleCandidate& c : candidates)
        if (c.selected)
            points.push_back(c.center);
    return points;
}

// Uses the same filter and order as getSelectedHolePoints, so entry i here belongs to point i
// there, provided the candidates do not change between the two calls.
std::vector<double> DrillHoleSelectionDialog::getSelectedHoleDiameters() const
{
    std::vector<double> diameters;
    for (const HoleCandidate& c : candidates)
        if (c.selected)
            diameters.push_back(c.diameter);
    return diameters;
}

// Moving the combo to another entry runs onSortMethodChanged, which emits selectionUpdated;
// choosing the entry already shown emits nothing. The number is stored first, so it is kept even
// if no entry carries it.
void DrillHoleSelectionDialog::setSortMethod(HoleSortMethod method)
{
    sortMethod = static_cast<int>(method);
    const int index = sortBox->findData(sortMethod);
    if (index >= 0)
        sortBox->setCurrentIndex(index);
}

// Replaces the selection instead of adding to it: with diameter 6 and tolerance 0.1, a 6.05 hole
// becomes selected and a 6.2 hole is cleared even if it was chosen before. Holes missing from the
// model are matched as well.
void DrillHoleSelectionDialog::filterByDiameter(double diameter, double tolerance)
{
    for (HoleCandidate& c : candidates)
        c.selected = std::abs(c.diameter - diameter) <= tolerance;
    populateDiameterTable();
    updateSummaryLabel();
    emit selectionUpdated();
}

// Restores captions and styles only. The summary line is left to the caller, as setActiveMode
// either writes a hint or recomputes it.
void DrillHoleSelectionDialog::resetModeButtons()
{
    maskButton->setText(maskIdleText());
    maskButton->setStyleSheet(QString::fromLatin1(kMaskStyle));
    windowButton->setText(windowIdleText());
    windowButton->setStyleSheet(QString::fromLatin1(kWindowStyle));
    pickButton->setText(pickIdleText());
    pickButton->setStyleSheet(QString::fromLatin1(kPickStyle));
}

// Shows which canvas mode is running; it changes no selection and emits nothing. The hint shares
// the summary label, so the next updateSummaryLabel call, for example after a row is ticked,
// replaces it even while the mode is still on.
void DrillHoleSelectionDialog::setActiveMode(int mode)
{
    // Clearing all three first keeps at most one button highlighted when the user switches
    // straight from one mode to another.
    resetModeButtons();
    QPushButton* active = nullptr;
    switch (mode) {
    case 1:
        active = maskButton;
        maskButton->setText(symbol(0x1F3AF) + QStringLiteral(" ") + tr("Click Arc on Canvas..."));
        summary->setText(symbol(0x1F3AF) + QStringLiteral(" ") +
                         tr("Click any arc/hole edge on canvas to match diameter (Esc to cancel)"));
        break;
    case 2:
        active = windowButton;
        windowButton->setText(symbol(0x1F532) + QStringLiteral(" ") + tr("Drag Box on Canvas..."));
        summary->setText(symbol(0x1F532) + QStringLiteral(" ") +
                         tr("Drag a box across canvas to select holes (Esc to cancel)"));
        break;
    case 3:
        active = pickButton;
        pickButton->setText(symbol(0x1F446) + QStringLiteral(" ") + tr("Finish Picking"));
        summary->setText(symbol(0x1F446) + QStringLiteral(" ") +
                         tr("Click individual holes on canvas to toggle. Click button again to exit."));
        break;
    // Any value other than 1 to 3 means no mode. Returning here matters because active is still
    // null and is dereferenced below.
    default:
        updateSummaryLabel();
        return;
    }
    active->setStyleSheet(QString::fromLatin1(kActiveStyle));
    summary->setStyleSheet(QString::fromLatin1(kSummaryHintStyle));
}

// To be called after the flags have changed. The signal goes last, so a listener finds the table
// and summary already up to date.
void DrillHoleSelectionDialog::updateTableSelectionState()
{
    populateDiameterTable();
    updateSummaryLabel();
    emit selectionUpdated();
}

// Applies a ticked or cleared row to the candidates. The signal also fires for changes made by
// code, hence the updating guard. The table is not rebuilt here: the row already shows its new
// state, and a rebuild would delete the very item whose change is being handled.
void DrillHoleSelectionDialog::onTableItemChanged(QTableWidgetItem* item)
{
    if (updating || !item || item->column() != 0)
        return;
    // The row is identified by the data stored on its check item, not by its row number or the
    // displayed text, which is rounded to two decimals.
    const double diameter = item->data(Qt::UserRole).toDouble();
    const bool missing = item->data(kMissingRole).toBool();
    const bool on = item->checkState() == Qt::Checked;
    for (HoleCandidate& c : candidates)
        if (c.missingFromModel == missing && std::abs(c.diameter - diameter) < kGroupTolerance)
            c.selected = on;
    updateSummaryLabel();
    emit selectionUpdated();
}

// Covers the holes missing from the model too, since the flag is set without looking at
// missingFromModel.
void DrillHoleSelectionDialog::onSelectAllClicked()
{
    for (HoleCandidate& c : candidates)
        c.selected = true;
    updateTableSelectionState();
}

void DrillHoleSelectionDialog::onDeselectAllClicked()
{
    for (HoleCandidate& c : candidates)
        c.selected = false;
    updateTableSelectionState();
}

// Reverses the whole list, selected or not, so the getters return their holes backwards; a second
// click restores the order. The table is left as it is because its rows are sorted by diameter.
void DrillHoleSelectionDialog::onReverseOrderClicked()
{
    std::reverse(candidates.begin(), candidates.end());
    updateSummaryLabel();
    emit selectionUpdated();
}

// Listeners get the same signal as for a selection change, because the order of the holes may
// matter to them as much as the choice.
void DrillHoleSelectionDialog::onSortMethodChanged(int index)
{
    sortMethod = sortBox->itemData(index).toInt();
    emit selectionUpdated();
}

// Rebuilds all rows from the candidates in three steps: group by diameter, sort the groups, create
// the items. Setting the row count to zero first deletes the old items, so no item pointer may be
// kept across this call.
void DrillHoleSelectionDialog::populateDiameterTable()
{
    // Filling the table raises itemChanged. Without this flag onTableItemChanged would take the
    // new check states for user input and overwrite the candidates' flags.
    updating = true;
    table->setRowCount(0);

    // Stored holes the model lost keep rows of their own, so that they can
    // be dropped without touching the holes that are still there.
    std::vector<DiameterGroup> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const HoleCandidate& c = candidates[i];
        // Compares with the diameter that opened the group, so groups cannot creep: with 6.00,
        // 6.015 and 6.03 in that order, 6.015 joins 6.00, but 6.03 is 0.03 away and opens its own
        // row.
        auto found = std::find_if(groups.begin(), groups.end(), [&c](const DiameterGroup& g) {
            return g.missing == c.missingFromModel && std::abs(g.diameter - c.diameter) < kGroupTolerance;
        });
        if (found == groups.end()) {
            DiameterGroup group;
            group.diameter = c.diameter;
            group.depth = c.bottomZ;
            group.allSelected = c.selected;
            group.missing = c.missingFromModel;
            groups.push_back(group);
            // The push_back may have moved the vector's storage, so the iterator has to be taken
            // again before the count below is raised.
            found = groups.end() - 1;
        } else if (!c.selected) {
            // One unselected hole is enough to clear the row's check mark.
            found->allSelected = false;
        }
        ++found->count;
        found->members.push_back(i);
    }
    // Stable, so a present and a missing group of equal diameter keep the order in which their
    // first holes appear in the list.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DiameterGroup& a, const DiameterGroup& b) { return a.diameter < b.diameter; });

    table->setRowCount(static_cast<int>(groups.size()));
    for (int row = 0; row < static_cast<int>(groups.size()); ++row) {
        const DiameterGroup& g = groups[static_cast<std::size_t>(row)];
        auto* use = new QTableWidgetItem;
        use->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // There is no partial state: a row with 3 of 4 holes selected shows unchecked, and ticking
        // it selects all four.
        use->setCheckState(g.allSelected ? Qt::Checked : Qt::Unchecked);
        // These two values are what onTableItemChanged reads back to find the row's holes, so they
        // must carry the unrounded diameter and the missing flag used for grouping.
        use->setData(Qt::UserRole, g.diameter);
        use->setData(kMissingRole, g.missing);
        table->setItem(row, 0, use);
        const QString count = g.missing ? tr("%1 holes (not in model)").arg(g.count) : tr("%1 holes").arg(g.count);
        // A depth within 0.0001 of zero is shown as a dash; -12.5 is shown as -12.50 mm.
        const QString depth =
            std::abs(g.depth) <= 0.0001 ? QStringLiteral("-") : tr("%1 mm").arg(g.depth, 0, 'f', 2);
        const QString texts[] = {diameterSign() + tr(" %1 mm").arg(g.diameter, 0, 'f', 2), count, depth};
        // Column 0 holds the check item, so the text for column 1 sits at index 0.
        for (int column = 1; column < 4; ++column) {
            auto* item = new QTableWidgetItem(texts[column - 1]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
    }
    updating = false;
}

// Recomputes text and colour from the flags, replacing any mode hint. With nothing selected, which
// includes an empty list, it shows the short form in red and stops.
void DrillHoleSelectionDialog::updateSummaryLabel()
{
    std::map<double, int> perDiameter;
    int selected = 0;
    for (const HoleCandidate& c : candidates) {
        if (!c.selected)
            continue;
        ++selected;
        // Rounding to 0.1 makes nearby diameters share a key, which is coarser than the table:
        // 6.00 and 6.04 have separate rows but count together as 2x 6.0. The map keeps the entries
        // in ascending order.
        ++perDiameter[std::round(c.diameter * 10.0) / 10.0];
    }
    const int total = static_cast<int>(candidates.size());
    if (selected == 0) {
        summary->setText((total == 1 ? tr("Total Detected: %1 hole | Selected: 0")
                                     : tr("Total Detected: %1 holes | Selected: 0"))
                             .arg(total));
        summary->setStyleSheet(QString::fromLatin1(kSummaryNoneStyle));
        return;
    }
    QStringList entries;
    for (const auto& [diameter, count] : perDiameter)
        entries << tr("%1x %2%3mm").arg(count).arg(diameterSign()).arg(diameter, 0, 'f', 1);
    // With five candidates, two selected at 6 mm and one at 8 mm, the text gives a total of 5
    // holes, 3 selected, and lists 2x 6.0 before 1x 8.0.
    summary->setText((total == 1 ? tr("Total: %1 hole | Selected: %2 (%3)") : tr("Total: %1 holes | Selected: %2 (%3)"))
                         .arg(total)
                         .arg(selected)
                         .arg(entries.join(", ")));
    summary->setStyleSheet(QString::fromLatin1(kSummarySomeStyle));
}

} // namespace cam
