/*
 * Supplies the steps around making a solid from a drawn profile: finding the entity under the
 * pointer, clearing the selection, building and adding the solid, and laying out the value panel.
 * The selection lives as flags on the canvas's own entities, so clearing it writes to them
 * directly. A commit builds in the background first and touches the drawing only once a shape
 * exists.
 */
#include "tools/sketch/solidprofile.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <string>

#include <Standard_Failure.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/backgroundwork.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace solidprofile {

int hoveredEntity(CanvasWidget* canvas, const QPoint& widgetPoint, bool linesOnly)
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        // Skipped before any distance is measured, so a nearer circle cannot hide a line when only
        // lines are wanted.
        if (linesOnly && !std::holds_alternative<geom::Line>(entity))
            continue;
        // Hidden geometry must never slip into a profile.
        if (!levels->isLevelVisible(std::visit([](const auto& v) { return v.level; }, entity)))
            continue;
        const double d = canvas->entityScreenDistance(entity, widgetPoint);
        // Both tests are strict: an entity at 15.0 is missed, one at 14.9 is hit, and of two at
        // 4.0 the lower index stays.
        if (d < kHoverTolerance && d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void resetSelection(CanvasWidget* canvas)
{
    canvas->setHoveredEntity(-1);
    for (geom::Entity& entity : canvas->getEntities())
        std::visit([](auto& v) { v.selected = false; }, entity);
    canvas->triggerUpdate();
}

bool commitFeature(CanvasWidget* canvas, const geom::SolidFeature& feature, const QString& title)
{
    // Carries the outcome out of the background job: either a shape or, with a null shape, the
    // reason for the refusal.
    struct Built {
        TopoDS_Shape shape;
        std::string error;
    };
    // The build reads only its own copy of the feature; the window keeps
    // working behind the progress dialog while a large outline is swept and
    // the solid meshed for display, so showing it meshes nothing more.
    ui::BackgroundWorkResult run;
    std::optional<Built> built = ui::runInBackground<Built>(
        {canvas, title, QCoreApplication::translate("solidprofile", "Building the solid..."), 300},
        [feature] {
            Built made;
            try {
                made.shape = geom::SolidBuilder::buildFeature(feature, made.error);
            } catch (const Standard_Failure& e) {
                // The kernel's message may be null or empty, and the user should still see a
                // reason, so a fixed sentence stands in.
                const char* text = e.GetMessageString();
                made.error = text && *text ? text : "The geometry kernel failed.";
                made.shape.Nullify();
            } catch (const std::exception& e) {
                made.error = e.what();
                made.shape.Nullify();
            }
            canvas::ensureDisplayMesh(made.shape);
            return made;
        },
        &run);
    // Tested before the missing result, because Cancel ends without a message while the next
    // branch shows one.
    if (run.cancelled())
        return false;
    if (!built) {
        ui::Prompter::warning(canvas, title, run.message);
        return false;
    }
    // The job ran to its end but produced no solid; nothing has been changed yet, so returning is
    // enough.
    if (built->shape.IsNull()) {
        ui::Prompter::warning(canvas, title, QString::fromStdString(built->error));
        return false;
    }
    ImportedSolidBody body;
    body.shape = built->shape;
    body.name = feature.name;
    // The body keeps the feature it was built from beside the finished shape.
    body.features.push_back(feature);
    // One undo step: undo takes exactly this body away again.
    canvas->pushUndoState();
    canvas->addSolidBody(body);
    return true;
}

QWidget* buildPanel(const PanelSpec& spec, QObject* context, ui::CalculatorDoubleSpinBox*& field,
                    QPushButton*& apply, const std::function<void()>& onApply)
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(spec.title)));
    auto* hint = new QLabel(spec.hint);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #8a909d;"));
    layout->addWidget(hint);
    layout->addWidget(new QLabel(spec.caption));
    // The range comes before the value, since a spin box clamps what it is given: 50 set on a
    // field limited to 10 would become 10.
    field = sketchpanel::numberField(spec.minimum, spec.maximum);
    field->setValue(spec.value);
    field->setSuffix(spec.suffix);
    layout->addWidget(field);
    apply = new QPushButton(QStringLiteral("\u2714 ") + spec.applyText);
    apply->setStyleSheet(QStringLiteral(
        "background-color: #2563eb; color: white; font-weight: bold; padding: 6px; margin-top: 10px;"));
    // With `context` as receiver, Qt drops the connection when that object is destroyed, so
    // onApply no longer runs for it.
    QObject::connect(apply, &QPushButton::clicked, context, onApply);
    layout->addWidget(apply);
    return panel;
}

} // namespace solidprofile
