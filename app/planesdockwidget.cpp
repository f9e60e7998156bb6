/*
 * Builds a six-row table of drawing planes and turns its cell clicks into calls on the canvas. A
 * click in the first column sets the canvas's drawing plane and rebuilds the table from what the
 * canvas then reports, a click in the last column turns the camera, and a click on the name does
 * nothing. The canvas holds the state, so a plane changed elsewhere shows here only once
 * refreshPlanesTable runs again.
 */
#include "app/planesdockwidget.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>
#include <V3d_TypeOfOrientation.hxx>
#include <V3d_View.hxx>

#include "app/managerpanel.h"
#include "canvas/canvaswidget.h"

namespace {

// The values are the table's column indexes, in the order of the header labels.
enum Column { ActiveColumn, NameColumn, ViewColumn };

// In row order. The names stay untranslated because they are matched against the canvas's plane
// name and the literals in onCellClicked.
const char* const kPlanes[] = {"Top", "Front", "Right", "Left", "Back", "Bottom"};

} // namespace

PlanesDockWidget::PlanesDockWidget(CanvasWidget* canvas, QWidget* parent) : QWidget(parent), m_canvas(canvas)
{
    QVBoxLayout* layout = managerpanel::makeLayout(this, tr("<b>Planes Manager</b>"));

    m_table = new QTableWidget(0, 3, this);
    m_table->setHorizontalHeaderLabels({tr("C-Plane (Active)"), tr("Plane Name"), tr("V-Plane (View)")});
    m_table->setColumnWidth(ActiveColumn, 110);
    m_table->setColumnWidth(NameColumn, 100);
    m_table->setColumnWidth(ViewColumn, 90);
    managerpanel::styleTable(m_table);
    layout->addWidget(m_table);

    connect(m_table, &QTableWidget::cellClicked, this, &PlanesDockWidget::onCellClicked);
    refreshPlanesTable();
}

PlanesDockWidget::~PlanesDockWidget() = default;

void PlanesDockWidget::refreshPlanesTable()
{
    if (m_updating)
        return;
    m_updating = true;
    // Without a canvas the name is empty, so no row matches and the boxes stay unchecked.
    const QString active = m_canvas ? m_canvas->currentDrawingPlane() : QString();
    m_table->clearContents();
    m_table->setRowCount(6);
    for (int row = 0; row < 6; ++row) {
        const QString name = QString::fromLatin1(kPlanes[row]);

        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(name == active ? Qt::Checked : Qt::Unchecked);
        check->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, ActiveColumn, check);

        auto* plane = new QTableWidgetItem(name);
        plane->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, NameColumn, plane);

        auto* view = new QTableWidgetItem(tr("\U0001F50D Set View"));
        view->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        view->setTextAlignment(Qt::AlignCenter);
        view->setForeground(QBrush(QColor(QStringLiteral("#3b82f6"))));
        m_table->setItem(row, ViewColumn, view);
    }
    m_updating = false;
}

void PlanesDockWidget::onCellClicked(int row, int column)
{
    if (m_updating || !m_canvas)
        return;
    const QTableWidgetItem* item = m_table->item(row, NameColumn);
    if (!item)
        return;
    // Taken as a copy, since refreshPlanesTable below deletes the item it comes from.
    const QString name = item->text();

    if (column == ActiveColumn) {
        m_canvas->setActiveDrawingPlane(name);
        // Qt toggles a clicked box by itself; the rebuild makes the boxes follow the canvas's
        // plane again instead of the click.
        refreshPlanesTable();
        return;
    }
    if (column != ViewColumn)
        return;
    if (name == QLatin1String("Top")) {
        m_canvas->setCameraView(0);
        return;
    }
    if (name == QLatin1String("Front")) {
        m_canvas->setCameraView(1);
        return;
    }
    // Right has no branch of its own: it is the starting value that Left, Back and Bottom replace.
    V3d_TypeOfOrientation orientation = V3d_Xpos;
    if (name == QLatin1String("Left"))
        orientation = V3d_Xneg;
    else if (name == QLatin1String("Back"))
        orientation = V3d_Ypos;
    else if (name == QLatin1String("Bottom"))
        orientation = V3d_Zneg;
    const opencascade::handle<V3d_View> view = m_canvas->getAISView();
    if (view.IsNull())
        return;
    try {
        view->SetProj(orientation, false);
        m_canvas->zoomToFit();
    } catch (const Standard_Failure&) {
        // A view that cannot turn or fit keeps its old direction.
    }
    m_canvas->update();
}
