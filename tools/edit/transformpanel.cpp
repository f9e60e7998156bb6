/*
 * Builds the selection summary and the move-or-copy group that transform tools place in their
 * panels. The functions create widgets and set their start values but connect nothing: the caller
 * wires up the returned pointers, some of which can be null.
 */
#include "tools/edit/transformpanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/calculatorspinbox.h"

namespace edit {

QPushButton* addSelectionSummary(QVBoxLayout* layout, const QString& hint, const QString& countLine,
                                 std::size_t entities, int solids, bool anything, const QString& acceptText)
{
    // Callers must test the result for null before connecting to it.
    if (!anything) {
        layout->addWidget(new QLabel(hint));
        return nullptr;
    }
    // Each arg() fills the lowest numbered marker left, so the text needs %1 for entities and %2
    // for solids.
    layout->addWidget(new QLabel(countLine.arg(entities).arg(solids)));
    auto* accept = new QPushButton(acceptText);
    layout->addWidget(accept);
    return accept;
}

CopyModeGroup makeCopyModeGroup(const QString& title, const QString& inPlaceText, const QString& copyText,
                                const QString& copiesLabel, bool isCopy, int copyCount)
{
    CopyModeGroup group;
    group.group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group.group);
    group.inPlace = new QRadioButton(inPlaceText);
    group.copy = new QRadioButton(copyText);
    // Both states are set before the caller can connect, so building the panel triggers no mode
    // change.
    group.inPlace->setChecked(!isCopy);
    group.copy->setChecked(isCopy);
    layout->addWidget(group.inPlace);
    layout->addWidget(group.copy);
    // Without a label, `copies` stays null.
    if (!copiesLabel.isEmpty()) {
        auto* row = new QHBoxLayout;
        group.copies = new ui::CalculatorSpinBox;
        // The range comes before the value, so a count of 0 becomes 1 and 5000 becomes 1000.
        group.copies->setRange(1, 1000);
        group.copies->setValue(copyCount);
        group.copies->setEnabled(isCopy);
        row->addWidget(new QLabel(copiesLabel));
        row->addWidget(group.copies);
        layout->addLayout(row);
    }
    return group;
}

} // namespace edit
