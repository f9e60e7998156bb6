#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QString>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

// The look the Manager dock's table panels (levels, planes) share.
namespace managerpanel {

// The panel's column layout with its title on top.
inline QVBoxLayout* makeLayout(QWidget* panel, const QString& title)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    auto* label = new QLabel(title, panel);
    label->setStyleSheet(QStringLiteral(
        "color: #e2e8f0; font-size: 11px; text-transform: uppercase; letter-spacing: 0.5px;"));
    layout->addWidget(label);
    return layout;
}

// Whole-row single selection, no row numbers, the dark table sheet.
inline void styleTable(QTableWidget* table)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: #0f1117; color: #cbd5e1; gridline-color: #2d333f; border: 1px solid "
        "#2d333f; border-radius: 4px; }"
        "QHeaderView::section { background-color: #1e293b; color: #94a3b8; font-weight: bold; padding: 4px; "
        "border: 1px solid #2d333f; }"
        "QTableWidget::item:selected { background-color: #2563eb; color: white; }"));
}

} // namespace managerpanel
