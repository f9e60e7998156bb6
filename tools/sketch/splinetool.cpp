/*
 * Collects clicked points and turns them into one interpolated B-spline. The same interpolation
 * serves the preview, which adds the cursor as a provisional last point, and the commit, which
 * uses the clicks alone. State 1 means at least one point is held; a commit or Clear empties the
 * list and returns to state 0. The buttons follow the number of points, so updateButtons must run
 * after each change to the list.
 */
#include "tools/sketch/splinetool.h"

#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchpanel.h"

SplineTool::SplineTool(CanvasWidget* canvas) : ToolBase(canvas)
{
    m_reference.plane = "3D";
}

geom::Spline SplineTool::interpolateSpline(const std::vector<geom::Point>& points) const
{
    geom::Spline spline;
    if (points.size() < 2)
        return spline;
    std::vector<geom::Point> kept{points.front()};
    // Compared with the last point kept, not the last one given. With x at 0, 0.000006 and
    // 0.000012 the second is dropped and the third, 0.000012 from the first, stays. Coincident
    // neighbours would make the kernel refuse the whole set. A point that returns to an earlier
    // place later on is kept.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].distanceTo3D(kept.back()) > kDuplicateDistance)
            kept.push_back(points[i]);
    if (kept.size() < 2)
        return spline;
    try {
        // Kernel arrays here run from 1, so kept[0] goes to position 1 and the last point to
        // position kept.size().
        Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, static_cast<int>(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i)
            array->SetValue(static_cast<int>(i) + 1, gp_Pnt(kept[i].x, kept[i].y, kept[i].z));
        // Standard_False asks for an open curve, not a periodic one. The tolerance equals the
        // filter distance above, so both agree on which points coincide.
        GeomAPI_Interpolate interpolate(array, Standard_False, kDuplicateDistance);
        interpolate.Perform();
        if (!interpolate.IsDone())
            return spline;
        const Handle(Geom_BSplineCurve) curve = interpolate.Curve();
        if (curve.IsNull())
            return spline;
        // Weights are filled in for a non-rational curve too, so that the list always matches
        // controlPoints in length.
        const bool rational = curve->IsRational();
        for (int i = 1; i <= curve->NbPoles(); ++i) {
            const gp_Pnt p = curve->Pole(i);
            spline.controlPoints.emplace_back(p.X(), p.Y(), p.Z());
            spline.weights.push_back(rational ? curve->Weight(i) : 1.0);
        }
        // Knots are stored once each, with their multiplicity beside them. An open cubic with 4
        // poles may have the knots 0 and 1 with multiplicities 4 and 4: 8 in total, which is poles
        // + degree + 1.
        for (int i = 1; i <= curve->NbKnots(); ++i) {
            spline.knots.push_back(curve->Knot(i));
            spline.multiplicities.push_back(curve->Multiplicity(i));
        }
        spline.degree = curve->Degree();
        spline.periodic = curve->IsPeriodic();
    } catch (const Standard_Failure&) {
        // The kernel refused these points: nothing to draw.
        return geom::Spline();
    }
    return spline;
}

void SplineTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_state = 1;
    m_fitPoints.push_back(point);
    // The assignment overwrites the plane set in the constructor, so it has to be set to "3D"
    // again after each click.
    m_reference = point;
    m_reference.plane = "3D";
    updateButtons();
    canvas->triggerUpdate();
}

void SplineTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    m_cursor = point;
    if (m_state == 1)
        canvas->triggerUpdate();
}

void SplineTool::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_fitPoints.size() >= 2)
        commitSpline();
}

void SplineTool::commitSpline()
{
    if (m_fitPoints.size() < 2)
        return;
    geom::Spline spline = interpolateSpline(m_fitPoints);
    // Three clicks on one spot pass the count above but leave a single distinct point and an empty
    // spline. Nothing is added then, yet the points are still cleared.
    if (spline.controlPoints.size() >= 2) {
        spline.plane = canvas->currentDrawingPlane().toStdString();
        spline.level = geom::LevelsManager::instance()->activeLevel();
        // The undo state is taken before the entity goes in, so that undo returns to the drawing
        // without it.
        canvas->pushUndoState();
        canvas->addEntity(spline);
    }
    resetTool();
    canvas->triggerUpdate();
}

void SplineTool::resetTool()
{
    m_fitPoints.clear();
    m_state = 0;
    updateButtons();
}

void SplineTool::updateButtons()
{
    // The buttons are null until the panel is built and after it is destroyed. With 0 points both
    // are off, with 1 only Clear is on, from 2 both are on.
    if (m_finishButton)
        m_finishButton->setEnabled(m_fitPoints.size() >= 2);
    if (m_clearButton)
        m_clearButton->setEnabled(!m_fitPoints.empty());
}

void SplineTool::onFinishClicked()
{
    commitSpline();
}

void SplineTool::onClearClicked()
{
    resetTool();
    canvas->triggerUpdate();
}

QWidget* SplineTool::getPropertiesPanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new QWidget();
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    auto* row = new QHBoxLayout();
    m_finishButton = new QPushButton(tr("Finish Spline"));
    m_clearButton = new QPushButton(tr("Clear"));
    row->addWidget(m_finishButton);
    row->addWidget(m_clearButton);
    layout->addLayout(row);
    layout->addStretch();
    connect(m_finishButton, &QPushButton::clicked, this,
            [this] { sketchpanel::guardedSlot("Adding a spline", [this] { onFinishClicked(); }); });
    connect(m_clearButton, &QPushButton::clicked, this, &SplineTool::onClearClicked);
    updateButtons();
    return m_panel;
}

std::vector<geom::Entity> SplineTool::getPreviewEntities() const
{
    if (m_state != 1)
        return {};
    // Works on a copy, so the cursor never becomes a fit point. After one click, a cursor still on
    // that spot is dropped as a duplicate and there is no preview.
    std::vector<geom::Point> points = m_fitPoints;
    points.push_back(m_cursor);
    geom::Spline spline = interpolateSpline(points);
    if (spline.controlPoints.size() < 2)
        return {};
    spline.plane = canvas->currentDrawingPlane().toStdString();
    spline.level = geom::LevelsManager::instance()->activeLevel();
    return {spline};
}

const geom::Point* SplineTool::getSnapReferencePoint() const
{
    // Points to a member, so its contents change with the next click. resetTool leaves the old
    // value there, and the empty list hides it.
    return m_fitPoints.empty() ? nullptr : &m_reference;
}

bool SplineTool::isDrawing() const
{
    return m_state != 0;
}
