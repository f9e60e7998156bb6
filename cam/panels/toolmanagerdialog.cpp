#include "cam/panels/toolmanagerdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cam/model/toollibrary.h"

namespace cam {

ToolManagerDialog::ToolManagerDialog(bool selectMode, QWidget* parent) : QDialog(parent), selectMode(selectMode)
{
    setWindowTitle(selectMode ? QStringLiteral("Select Tool from Library") : QStringLiteral("Tool Manager"));
    resize(520, 560);

    auto* layout = new QVBoxLayout(this);
    tree = new QTreeWidget(this);
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(tree);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    if (selectMode) {
        selectButton = new QPushButton(QStringLiteral("Select Tool"), this);
        selectButton->setEnabled(false);
        selectButton->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        buttons->addWidget(selectButton);
        buttons->addWidget(cancel);
        connect(selectButton, &QPushButton::clicked, this, &ToolManagerDialog::onSelect);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(tree, &QTreeWidget::currentItemChanged, this, &ToolManagerDialog::onCurrentChanged);
    } else {
        auto* close = new QPushButton(QStringLiteral("Close"), this);
        buttons->addWidget(close);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
    }
    layout->addLayout(buttons);

    populate();
}

ToolManagerDialog::~ToolManagerDialog() = default;

QString ToolManagerDialog::getSelectedToolId() const
{
    return selectedToolId;
}

void ToolManagerDialog::populate()
{
    // One group per tool type, in type order; tools keep library order.
    QMap<qint32, QTreeWidgetItem*> groups;
    for (const std::shared_ptr<Tool>& tool : ToolLibrary::instance().getTools()) {
        if (!tool)
            continue;
        const qint32 key = static_cast<qint32>(tool->type);
        QTreeWidgetItem* group = groups.value(key, nullptr);
        if (!group) {
            QString text = toolTypeText(tool->type);
            if (text.isEmpty())
                text = QStringLiteral("Other");
            group = new QTreeWidgetItem(QStringList{text});
            group->setFlags(Qt::ItemIsEnabled);
            groups.insert(key, group);
        }
        auto* row = new QTreeWidgetItem(group, QStringList{QStringLiteral("T%1  %2  (Ø %3 mm)")
                                                               .arg(tool->number)
                                                               .arg(tool->name)
                                                               .arg(QString::number(tool->diameter, 'g', 6))});
        row->setData(0, Qt::UserRole, tool->id);
    }
    for (QTreeWidgetItem* group : groups)
        tree->addTopLevelItem(group);
    tree->expandAll();
}

QString ToolManagerDialog::currentToolId() const
{
    const QTreeWidgetItem* item = tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void ToolManagerDialog::onCurrentChanged()
{
    if (selectButton)
        selectButton->setEnabled(!currentToolId().isEmpty());
}

void ToolManagerDialog::onSelect()
{
    const QString id = currentToolId();
    if (!selectMode || id.isEmpty())
        return;
    selectedToolId = id;
    accept();
}

} // namespace cam
