/*
 * Edits the settings of one toolpath transform in a dialog and writes them to the operation only
 * when OK passes validation. Either constructor sets the canvas and then builds the widgets, which
 * start from the operation's stored values; the current indices of two combo boxes select the
 * visible pages and are themselves the values stored. Picking a point hides the dialog, hands two
 * callbacks to the canvas and returns, so a caller that wants picking has to run the dialog
 * through its own event loop rather than exec(). A successful save also discards the results
 * generated from the former settings.
 */
#include "cam/panels/toolpathtransformdialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/panels/toolpathcanvas.h"
#include "ui/prompter.h"

namespace cam {

ToolpathTransformDialog::ToolpathTransformDialog(TransformOperation& operation,
                                                 const std::vector<std::shared_ptr<Operation>>& operations,
                                                 CanvasWidget* canvas, QWidget* parent)
    : QDialog(parent), m_operation(operation), m_ownedCanvas(ToolpathCanvas::forCanvas(canvas))
{
    m_canvas = m_ownedCanvas.get();
    // m_canvas has to be set before this call, because the point rows read it to decide whether
    // their Pick buttons are enabled.
    build(operations);
}

// The canvas is borrowed here: m_ownedCanvas stays empty, so the caller must keep the canvas alive
// while a pick can start. Null is accepted and leaves the Pick buttons disabled.
ToolpathTransformDialog::ToolpathTransformDialog(TransformOperation& operation,
                                                 const std::vector<std::shared_ptr<Operation>>& operations,
                                                 ToolpathCanvas* canvas, QWidget* parent)
    : QDialog(parent), m_operation(operation), m_canvas(canvas)
{
    build(operations);
}

// Defined here, where toolpathcanvas.h is included, so that m_ownedCanvas can destroy a complete
// type.
ToolpathTransformDialog::~ToolpathTransformDialog() = default;

QDoubleSpinBox* ToolpathTransformDialog::coordinate(double value)
{
    auto* box = new QDoubleSpinBox;
    // Range and decimals come before the value because setValue() clamps and rounds to the current
    // settings: under Qt's defaults 250.1234 would become 99.99. With four decimals a stored
    // 1.23456 is shown, and later saved, as 1.2346.
    box->setRange(-1000000.0, 1000000.0);
    box->setDecimals(4);
    box->setValue(value);
    return box;
}

// A stored value outside the range is clamped on display and then saved that way; 0 copies, for
// example, becomes 1.
QSpinBox* ToolpathTransformDialog::count(int value, int minimum, int maximum)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QWidget* ToolpathTransformDialog::pointRow(QDoubleSpinBox* x, QDoubleSpinBox* y)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("X")));
    layout->addWidget(x);
    layout->addWidget(new QLabel(QStringLiteral("Y")));
    layout->addWidget(y);
    auto* pickButton = new QPushButton(tr("Pick"));
    pickButton->setEnabled(m_canvas && m_canvas->canPickCoordinates());
    // The lambda keeps raw pointers to both boxes. They end up as children of the dialog, so they
    // live as long as it does.
    connect(pickButton, &QPushButton::clicked, this, [this, x, y] { pick(x, y); });
    layout->addWidget(pickButton);
    return row;
}

void ToolpathTransformDialog::build(const std::vector<std::shared_ptr<Operation>>& operations)
{
    setWindowTitle(tr("Toolpath Transform"));
    resize(570, 680);
    auto* layout = new QVBoxLayout(this);

    auto* note = new QLabel(tr("2D Mill Planar only. Drawing geometry stays in place. Edit depth, stock and tool in "
                               "the source operation. Use Pick to click a drawing point; Esc cancels picking."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* sourceGroup = new QGroupBox(tr("Source operations"));
    auto* sourceLayout = new QVBoxLayout(sourceGroup);
    m_sources = new QListWidget;
    m_sources->setMaximumHeight(130);
    sourceLayout->addWidget(m_sources);
    layout->addWidget(sourceGroup);
    // Offers the possible sources in program order. With the list A, B, this transform, C, only A
    // and B can appear; a transform that is not in the list yet is offered every suitable
    // operation.
    for (const std::shared_ptr<Operation>& op : operations) {
        if (!op)
            continue;
        // Only what comes before the transform can be copied by it.
        if (op->id == m_operation.id)
            break;
        // Other transforms qualify too, so a transform can build on an earlier one.
        if (!transform::supportedSourceType(op->type) && op->type != OperationType::Transform)
            continue;
        auto* item = new QListWidgetItem(op->name, m_sources);
        // The id travels with the row because save() collects ids; names may repeat without
        // confusing it.
        item->setData(Qt::UserRole, op->id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Stored sources that are no longer listed, such as one moved below this transform, get no
        // row and therefore drop out on the next save.
        const bool checked = std::find(m_operation.transformSources.begin(), m_operation.transformSources.end(),
                                       op->id) != m_operation.transformSources.end();
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(tr("Transform:")));
    m_kind = new QComboBox;
    // The item order is the meaning of transformKind (0 translate, 1 rotate, 2 mirror) and must
    // match the order in which pages are added to m_kindPages.
    m_kind->addItems({tr("Translate"), tr("Rotate"), tr("Mirror")});
    kindRow->addWidget(m_kind, 1);
    layout->addLayout(kindRow);

    auto* methodGroup = new QGroupBox(tr("Method"));
    auto* methodLayout = new QHBoxLayout(methodGroup);
    auto* coordinates = new QRadioButton(tr("Coordinates (XY)"));
    coordinates->setChecked(true);
    auto* toolPlane = new QRadioButton(tr("Tool plane"));
    toolPlane->setEnabled(false);
    toolPlane->setToolTip(tr("Plane transforms will be available after multi-plane support is developed."));
    methodLayout->addWidget(coordinates);
    methodLayout->addWidget(toolPlane);
    layout->addWidget(methodGroup);

    // Boxes for all kinds are created and filled, not just those of the current one, since save()
    // reads every box. Values on hidden pages thus survive a change of kind.
    m_fromX = coordinate(m_operation.transformFrom.x);
    m_fromY = coordinate(m_operation.transformFrom.y);
    m_toX = coordinate(m_operation.transformTo.x);
    m_toY = coordinate(m_operation.transformTo.y);
    m_deltaX = coordinate(m_operation.transformDelta.x);
    m_deltaY = coordinate(m_operation.transformDelta.y);
    m_centreX = coordinate(m_operation.transformPivot.x);
    m_centreY = coordinate(m_operation.transformPivot.y);
    m_angle = coordinate(m_operation.transformAngle);
    m_axisFirstX = coordinate(m_operation.transformMirrorFirst.x);
    m_axisFirstY = coordinate(m_operation.transformMirrorFirst.y);
    m_axisSecondX = coordinate(m_operation.transformMirrorSecond.x);
    m_axisSecondY = coordinate(m_operation.transformMirrorSecond.y);
    m_spacingX = coordinate(m_operation.transformPitchX);
    m_spacingY = coordinate(m_operation.transformPitchY);
    m_copies = count(m_operation.transformInstances, 1, 100);
    m_columns = count(m_operation.transformColumns, 1, 20);
    m_rows = count(m_operation.transformRows, 1, 20);

    m_kindPages = new QStackedWidget;

    auto* translatePage = new QWidget;
    auto* translateLayout = new QVBoxLayout(translatePage);
    m_method = new QComboBox;
    // The index is stored as translateMethod, and the first three items pair with the pages of
    // m_methodPages in the same order. The fourth has no page and is disabled below, so the user
    // can't select it.
    m_method->addItems({tr("Between points"), tr("Delta"), tr("Rectangular pattern"),
                        tr("Between planes (unavailable)")});
    if (auto* model = qobject_cast<QStandardItemModel*>(m_method->model()))
        model->item(3)->setEnabled(false);
    translateLayout->addWidget(m_method);
    m_methodPages = new QStackedWidget;
    auto* betweenPage = new QWidget;
    auto* betweenForm = new QFormLayout(betweenPage);
    betweenForm->addRow(tr("From point"), pointRow(m_fromX, m_fromY));
    betweenForm->addRow(tr("To point"), pointRow(m_toX, m_toY));
    auto* deltaPage = new QWidget;
    auto* deltaForm = new QFormLayout(deltaPage);
    deltaForm->addRow(tr("Delta X"), m_deltaX);
    deltaForm->addRow(tr("Delta Y"), m_deltaY);
    auto* patternPage = new QWidget;
    auto* patternForm = new QFormLayout(patternPage);
    patternForm->addRow(tr("Columns (including source position)"), m_columns);
    patternForm->addRow(tr("Rows (including source position)"), m_rows);
    patternForm->addRow(tr("X spacing"), m_spacingX);
    patternForm->addRow(tr("Y spacing"), m_spacingY);
    m_methodPages->addWidget(betweenPage);
    m_methodPages->addWidget(deltaPage);
    m_methodPages->addWidget(patternPage);
    translateLayout->addWidget(m_methodPages);
    m_kindPages->addWidget(translatePage);

    auto* rotatePage = new QWidget;
    auto* rotateForm = new QFormLayout(rotatePage);
    rotateForm->addRow(tr("Centre"), pointRow(m_centreX, m_centreY));
    rotateForm->addRow(tr("Angle between copies (degrees)"), m_angle);
    auto* rotationPlane = new QCheckBox(tr("Rotation plane (unavailable)"));
    rotationPlane->setEnabled(false);
    rotateForm->addRow(rotationPlane);
    m_kindPages->addWidget(rotatePage);

    auto* mirrorPage = new QWidget;
    auto* mirrorForm = new QFormLayout(mirrorPage);
    mirrorForm->addRow(tr("Axis first point"), pointRow(m_axisFirstX, m_axisFirstY));
    mirrorForm->addRow(tr("Axis second point"), pointRow(m_axisSecondX, m_axisSecondY));
    auto* mirrorPlane = new QCheckBox(tr("Mirror plane (unavailable)"));
    mirrorPlane->setEnabled(false);
    mirrorForm->addRow(mirrorPlane);
    m_kindPages->addWidget(mirrorPage);
    layout->addWidget(m_kindPages);

    auto* copiesRow = new QHBoxLayout;
    copiesRow->addWidget(new QLabel(tr("Transformed copies:")));
    copiesRow->addWidget(m_copies);
    copiesRow->addStretch();
    layout->addLayout(copiesRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The dialog closes only if save() succeeds; after a warning it stays open with the entries
    // intact. Cancel never reaches save(), so the operation is left as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Stored values outside a combo's items fall back to the first.
    const int kind = m_operation.transformKind;
    m_kind->setCurrentIndex(kind >= 0 && kind < 3 ? kind : 0);
    const int method = m_operation.translateMethod;
    m_method->setCurrentIndex(method >= 0 && method < 3 ? method : 0);
    // The change handlers are connected only further down, so both page stacks are brought into
    // line by hand here, and the copies rule is applied once at the end.
    m_kindPages->setCurrentIndex(m_kind->currentIndex());
    m_methodPages->setCurrentIndex(m_method->currentIndex());
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_kindPages->setCurrentIndex(index);
        applyCopiesRule();
    });
    connect(m_method, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // m_method has more items than there are pages, so an index without a page leaves the
        // visible one in place.
        if (index >= 0 && index < m_methodPages->count())
            m_methodPages->setCurrentIndex(index);
        applyCopiesRule();
    });
    applyCopiesRule();
}

// Enables the copies box where its number counts: for rotation and for translation, except the
// rectangular pattern, whose columns and rows set the number. Kind is tested first because
// m_method keeps its index, perhaps 2, while another kind is shown. A disabled box keeps its
// value, and save() still stores it.
void ToolpathTransformDialog::applyCopiesRule()
{
    const int kind = m_kind->currentIndex();
    if (kind == 1)
        m_copies->setEnabled(true);
    else if (kind == 2)
        m_copies->setEnabled(false);
    else
        m_copies->setEnabled(m_method->currentIndex() != 2);
}

void ToolpathTransformDialog::pick(QDoubleSpinBox* x, QDoubleSpinBox* y)
{
    if (!m_canvas || !m_canvas->canPickCoordinates())
        return;
    // The callbacks may run after the dialog is gone. The guarded pointer turns null then, and
    // checking it also covers x and y, which are destroyed with the dialog.
    QPointer<ToolpathTransformDialog> self(this);
    auto comeBack = [self] {
        if (!self)
            return;
        self->show();
        self->raise();
        self->activateWindow();
    };
    // Hiding does not emit finished(), so the loop in runWithCanvasPicking() keeps waiting; a
    // dialog run by exec() would return at this point.
    hide();
    const bool started = m_canvas->startXYCoordinatePicking(
        [self, x, y, comeBack](const geom::Point& point) {
            if (!self)
                return;
            x->setValue(point.x);
            y->setValue(point.y);
            comeBack();
        },
        comeBack);
    // If picking did not start, the dialog has to be shown again here, or it would stay hidden
    // while its loop waits.
    if (!started)
        comeBack();
}

// Blocks until the dialog is accepted or rejected, however often it is hidden for picking in
// between. Returns 1 for accepted, otherwise 0.
int ToolpathTransformDialog::runWithCanvasPicking()
{
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // A modal dialog would block input to the window holding the canvas, and no point could be
    // clicked.
    setModal(false);
    show();
    loop.exec();
    return result() == QDialog::Accepted ? 1 : 0;
}

// Runs all checks before the first write, so a false return leaves the operation untouched.
bool ToolpathTransformDialog::save()
{
    std::vector<QString> sources;
    for (int i = 0; i < m_sources->count(); ++i) {
        const QListWidgetItem* item = m_sources->item(i);
        if (item->checkState() == Qt::Checked)
            sources.push_back(item->data(Qt::UserRole).toString());
    }
    if (sources.empty()) {
        ui::Prompter::warning(this, tr("Source operations"), tr("Select at least one source operation."));
        return false;
    }
    const int kind = m_kind->currentIndex();
    const int method = m_method->currentIndex();
    // Two equal points define no axis. The boxes step in units of 0.0001, so the tolerance rejects
    // only points that are equal as displayed: (1, 2) and (1, 2.0001) pass.
    if (kind == 2
        && std::hypot(m_axisSecondX->value() - m_axisFirstX->value(), m_axisSecondY->value() - m_axisFirstY->value())
               < 1e-9) {
        ui::Prompter::warning(this, tr("Mirror axis"), tr("Choose two different points for the mirror axis."));
        return false;
    }
    // The source position counts as one, so 1 by 1 would add nothing while 1 by 2 is enough. The
    // spin box limits keep the product at 400 or less.
    if (kind == 0 && method == 2 && m_columns->value() * m_rows->value() <= 1) {
        ui::Prompter::warning(this, tr("Pattern"), tr("Choose at least two pattern positions."));
        return false;
    }

    auto point = [](const QDoubleSpinBox* x, const QDoubleSpinBox* y) {
        // Z is written as zero, replacing any Z the stored points had.
        return geom::Point(x->value(), y->value(), 0.0);
    };
    m_operation.transformSources = sources;
    m_operation.transformKind = kind;
    m_operation.translateMethod = method;
    m_operation.transformFrom = point(m_fromX, m_fromY);
    m_operation.transformTo = point(m_toX, m_toY);
    m_operation.transformDelta = point(m_deltaX, m_deltaY);
    m_operation.transformPivot = point(m_centreX, m_centreY);
    m_operation.transformMirrorFirst = point(m_axisFirstX, m_axisFirstY);
    m_operation.transformMirrorSecond = point(m_axisSecondX, m_axisSecondY);
    m_operation.transformAngle = m_angle->value();
    m_operation.transformInstances = m_copies->value();
    m_operation.transformColumns = m_columns->value();
    m_operation.transformRows = m_rows->value();
    m_operation.transformPitchX = m_spacingX->value();
    m_operation.transformPitchY = m_spacingY->value();

    // Copies, hashes and path belong to the former settings, so they go together and the operation
    // is marked for regeneration, even if OK was pressed without a change.
    m_operation.generatedOperations.clear();
    m_operation.sourcePathHashes.clear();
    m_operation.toolpath.clear();
    m_operation.isDirty = true;
    return true;
}

} // namespace cam
