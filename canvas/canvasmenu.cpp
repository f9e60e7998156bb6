/*
 * Builds the canvas context menu and carries out two of its commands: changing the level of the
 * selection and refreshing the display. The menu entries call methods of the widget, directly or
 * through small lambdas. Selection lives in two places, a flag on each drawing entity and the
 * viewer's own selection for solids, so both commands have to deal with each of them. Changes to
 * solids are made on a copy of the list and handed back to the document.
 */
#include "canvas/canvaswidget.h"

#include <QMenu>

#include <Graphic3d_NameOfMaterial.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>

#include "canvas/displaymesh.h"
#include "document/levelsmanager.h"
#include "geometry/presentation/solidpresentation.h"

namespace {

const char* const kMenuStyle = "QMenu { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; }"
                               "QMenu::item:selected { background-color: #3b82f6; }";

} // namespace

// The menu lives on the stack, and exec returns only after it is closed, so the submenu and the
// actions last as long as they are needed.
void CanvasWidget::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(kMenuStyle));
    QMenu* orient = menu.addMenu(tr("Orient View"));
    orient->setStyleSheet(QString::fromLatin1(kMenuStyle));

    // Captures only the widget pointer, so the actions below can each hold their own copy of it.
    const auto projectAndFit = [this](V3d_TypeOfOrientation orientation) {
        if (m_view.IsNull())
            return;
        m_view->SetProj(orientation, false);
        zoomToFit();
    };
    connect(orient->addAction(tr("Trimetric")), &QAction::triggered, this, [this]() {
        if (m_view.IsNull())
            return;
        // The vector points from the scene toward the viewer: from the right, the front and above.
        // Setting z as up afterwards keeps the model upright.
        m_view->SetProj(1.0, -2.0, 1.5);
        m_view->SetUp(0, 0, 1);
        zoomToFit();
    });
    connect(orient->addAction(tr("Isometric")), &QAction::triggered, this, [this]() { setCameraView(2); });
    connect(orient->addAction(tr("Top (Ctrl+Alt+T)")), &QAction::triggered, this, [this]() { setCameraView(0); });
    connect(orient->addAction(tr("Front (Ctrl+Alt+F)")), &QAction::triggered, this, [this]() { setCameraView(1); });
    connect(orient->addAction(tr("Right (Ctrl+Alt+R)")), &QAction::triggered, this,
            [projectAndFit]() { projectAndFit(V3d_Xpos); });
    connect(orient->addAction(tr("Left (Ctrl+Alt+L)")), &QAction::triggered, this,
            [projectAndFit]() { projectAndFit(V3d_Xneg); });
    connect(orient->addAction(tr("Back")), &QAction::triggered, this, [projectAndFit]() { projectAndFit(V3d_Ypos); });
    connect(orient->addAction(tr("Bottom")), &QAction::triggered, this,
            [projectAndFit]() { projectAndFit(V3d_Zneg); });
    menu.addSeparator();
    connect(menu.addAction(tr("Translate to Plane...")), &QAction::triggered, this, &CanvasWidget::translateToPlane);
    QAction* changeLevel = menu.addAction(tr("Change Level..."));
    // Without a prompt there is no way to ask for a level, so the entry is greyed out.
    changeLevel->setEnabled(static_cast<bool>(m_changeLevelPrompt));
    connect(changeLevel, &QAction::triggered, this, &CanvasWidget::changeSelectionLevel);
    connect(menu.addAction(tr("Fit View")), &QAction::triggered, this, &CanvasWidget::zoomToFit);
    connect(menu.addAction(tr("Redraw / Refresh")), &QAction::triggered, this, &CanvasWidget::redrawRefresh);
    menu.exec(globalPos);
}

// Moves the selected entities and solids to another level, or puts copies of them there. With
// three selected lines and a copy to level 5, the lines stay where they are and three new ones are
// added on level 5. The originals lose their selection either way.
void CanvasWidget::changeSelectionLevel()
{
    if (!m_changeLevelPrompt)
        return;
    int level = geom::LevelsManager::instance()->activeLevel();
    bool move = true;
    // Refusing the prompt returns before an undo state is saved or anything is changed.
    if (!m_changeLevelPrompt(level, level, move))
        return;
    // Has to come before the first edit, so that undo returns to the state before the change.
    pushUndoState();

    bool changed = false;
    std::vector<geom::Entity>& entities = getEntities();
    // Copies are gathered apart, because adding to `entities` during the loop could move its
    // storage and break the iteration.
    std::vector<geom::Entity> copies;
    for (geom::Entity& entity : entities) {
        std::visit(
            [&](auto& v) {
                if (!v.selected)
                    return;
                changed = true;
                if (move) {
                    v.level = level;
                    v.selected = false;
                } else {
                    // `v` is the concrete type held in the variant, so the copy keeps all its
                    // fields and differs only in level and selection.
                    auto copy = v;
                    copy.level = level;
                    copy.selected = false;
                    copies.emplace_back(copy);
                    v.selected = false;
                }
            },
            entity);
    }
    entities.insert(entities.end(), copies.begin(), copies.end());
    if (!copies.empty())
        m_document->setEntities(entities);

    // Whether a solid is selected is known only to the viewer, so without a context solids are
    // left as they are.
    if (!m_context.IsNull()) {
        // This is a copy of the list; edits to it take effect only through setSolids below.
        std::vector<ImportedSolidBody> solids = getImportedSolids();
        std::vector<ImportedSolidBody> added;
        for (ImportedSolidBody& body : solids) {
            if (body.aisShape.IsNull() || !m_context->IsSelected(body.aisShape))
                continue;
            changed = true;
            if (move) {
                // A moved solid keeps its presentation, and only its level changes.
                body.level = level;
                continue;
            }
            ImportedSolidBody copy;
            copy.shape = body.shape;
            copy.level = level;
            copy.name = body.name + " - Copy";
            // The copy needs a presentation of its own, as one object cannot stand for two bodies
            // in the viewer. The shape itself is shared with the original, not duplicated.
            copy.aisShape = new AIS_Shape(copy.shape);
            geom::configureSolidPresentation(copy.aisShape);
            m_context->SetColor(copy.aisShape, Quantity_Color(0.35, 0.38, 0.42, Quantity_TOC_RGB), false);
            m_context->SetMaterial(copy.aisShape,
                                   Graphic3d_MaterialAspect(static_cast<Graphic3d_NameOfMaterial>(11)), false);
            const opencascade::handle<Prs3d_Drawer>& drawer = copy.aisShape->Attributes();
            drawer->SetFaceBoundaryDraw(true);
            drawer->SetFaceBoundaryAspect(new Prs3d_LineAspect(static_cast<Quantity_NameOfColor>(0),
                                                               static_cast<Aspect_TypeOfLine>(0), 1.5));
            // The copy shares the body's faces and is drawn from their mesh.
            canvas::useDisplayMesh(copy.aisShape);
            // Selection mode 0 picks the solid as a whole; the redraw is left to the update at the
            // end.
            m_context->Display(copy.aisShape, AIS_Shaded, 0, false);
            m_context->SetDisplayMode(copy.aisShape, AIS_Shaded, false);
            added.push_back(copy);
        }
        if (changed) {
            solids.insert(solids.end(), added.begin(), added.end());
            m_document->setSolids(solids);
            m_context->ClearSelected(false);
        }
    }
    if (changed) {
        // Snapping, level counts and display all depend on what was changed above, so they are
        // refreshed together, once.
        rebuildSolidSnapEntities();
        updateLevelCounts();
        triggerUpdate();
    }
}

// Clears hover and selection along with the redraw. The flags are reset before syncAISEntities so
// that the presentations are rebuilt unselected, and the viewer's selection of solids is cleared
// separately. The signal goes out even if nothing was selected.
void CanvasWidget::redrawRefresh()
{
    m_hoveredEntity = -1;
    if (!m_context.IsNull())
        m_context->ClearDetected(false);
    for (geom::Entity& entity : getEntities())
        std::visit([](auto& v) { v.selected = false; }, entity);
    syncAISEntities();
    if (!m_context.IsNull())
        m_context->ClearSelected(false);
    emit selectionChanged();
    triggerUpdate();
}
