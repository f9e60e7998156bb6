#include "canvas/canvaswidget.h"

#include <cmath>
#include <exception>
#include <utility>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUndoCommand>
#include <QVBoxLayout>

#include <BRepBuilderAPI_Transform.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "services/logger.h"

namespace {

const char* const kDialogStyle =
    "QDialog { background-color: #1e293b; color: #f8fafc; }"
    "QLabel { color: #f8fafc; }"
    "QComboBox { background-color: #334155; color: #f8fafc; border: 1px solid #475569; padding: 4px; }"
    "QPushButton { background-color: #3b82f6; color: white; padding: 6px 12px; border-radius: 4px; }"
    "QPushButton:hover { background-color: #2563eb; }";

CanvasWidget::PlaneDialogRunner& dialogRunner()
{
    static CanvasWidget::PlaneDialogRunner runner;
    return runner;
}

QString trCanvas(const char* text)
{
    return QCoreApplication::translate("CanvasWidget", text);
}

// The direction a plane faces; names are compared as the combo boxes show
// them.
gp_Dir planeNormal(const QString& name)
{
    if (name == trCanvas("Bottom"))
        return gp_Dir(0, 0, -1);
    if (name == trCanvas("Front"))
        return gp_Dir(0, -1, 0);
    if (name == trCanvas("Back"))
        return gp_Dir(0, 1, 0);
    if (name == trCanvas("Right"))
        return gp_Dir(1, 0, 0);
    if (name == trCanvas("Left"))
        return gp_Dir(-1, 0, 0);
    return gp_Dir(0, 0, 1);
}

// The rotation about the origin that turns the source normal onto the
// destination normal.
gp_Trsf planeRotation(const gp_Dir& source, const gp_Dir& target)
{
    gp_Trsf rotation;
    const double c = source.Dot(target);
    if (std::abs(c - 1.0) < 1e-5)
        return rotation;
    if (std::abs(c + 1.0) < 1e-5) {
        const gp_Dir axis = std::abs(source.X()) >= 0.9 ? gp_Dir(0, 1, 0) : gp_Dir(1, 0, 0);
        rotation.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), axis), M_PI);
        return rotation;
    }
    rotation.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), source.Crossed(target)), std::acos(c));
    return rotation;
}

// A rotation only adds a location: the turned shape keeps the display mesh
// it had, and the redo shows it from that mesh (meshing one without).
TopoDS_Shape turned(const TopoDS_Shape& shape, const gp_Trsf& rotation)
{
    return BRepBuilderAPI_Transform(shape, rotation, false).Shape();
}

// One side of a plane turn: the drawing, the bodies and the compound they
// came from.
struct PlaneTurnSide {
    CanvasWidget::UndoState drawing;
    TopoDS_Shape compound;
};

// Holds both sides so that one undo step also brings the imported compound
// back with the bodies made from it.
class PlaneTurnCommand : public QUndoCommand {
public:
    PlaneTurnCommand(CanvasWidget* canvas, PlaneTurnSide before, PlaneTurnSide after)
        : QUndoCommand(trCanvas("Translate to Plane")), m_canvas(canvas),
          m_document(canvas->getDocument().get()), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override { apply(m_before); }
    void redo() override { apply(m_after); }

private:
    void apply(const PlaneTurnSide& side)
    {
        if (!m_canvas || m_canvas->getDocument().get() != m_document)
            return;
        m_canvas->setNativeImportedShape(side.compound);
        m_canvas->restoreUndoState(side.drawing);
    }

    QPointer<CanvasWidget> m_canvas;
    const core::CadCamDocument* m_document;
    PlaneTurnSide m_before;
    PlaneTurnSide m_after;
};

} // namespace

CanvasWidget::PlaneDialogRunner CanvasWidget::setPlaneDialogRunner(PlaneDialogRunner runner)
{
    return std::exchange(dialogRunner(), std::move(runner));
}

void CanvasWidget::translateToPlane()
{
    // Built bodies and loaded projects have bodies without an imported
    // compound; they turn as well.
    if (m_nativeImportedShape.IsNull() && getEntities().empty() && getImportedSolids().empty())
        return;

    QDialog dialog(this);
    dialog.setWindowTitle(tr("Translate to Plane"));
    dialog.setStyleSheet(QString::fromLatin1(kDialogStyle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(tr("Select the Source Plane (current face view) and the Destination Plane (target "
                                "view) to rotate the model."),
                             &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const QStringList planes = {tr("Top"), tr("Front"), tr("Right"), tr("Left"), tr("Back"), tr("Bottom")};
    auto* columns = new QHBoxLayout;
    const auto addColumn = [&](const QString& label, const QString& name, const QString& start) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(label, &dialog));
        auto* box = new QComboBox(&dialog);
        box->setObjectName(name);
        box->addItems(planes);
        box->setCurrentText(start);
        column->addWidget(box);
        columns->addLayout(column);
        return box;
    };
    QComboBox* source = addColumn(tr("Source Plane:"), QStringLiteral("sourcePlane"), tr("Right"));
    QComboBox* destination = addColumn(tr("Destination Plane:"), QStringLiteral("destinationPlane"), tr("Top"));
    layout->addLayout(columns);
    auto* buttons = new QHBoxLayout;
    auto* translate = new QPushButton(tr("Translate"), &dialog);
    auto* cancel = new QPushButton(tr("Cancel"), &dialog);
    connect(translate, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(translate);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    const PlaneDialogRunner& runner = dialogRunner();
    const int result = runner ? runner(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    const gp_Trsf rotation =
        planeRotation(planeNormal(source->currentText()), planeNormal(destination->currentText()));

    validateCamOperationsGeometry();
    PlaneTurnSide before{captureUndoState(), m_nativeImportedShape};
    // Everything is turned aside first: a transform OCCT refuses leaves the
    // model as it was and takes no undo step.
    PlaneTurnSide after = before;
    try {
        for (geom::Entity& entity : after.drawing.entities)
            std::visit(
                [&rotation](auto& e) {
                    e.applyTransform(rotation);
                    e.plane = "3D";
                },
                entity);
        if (!after.compound.IsNull())
            after.compound = turned(after.compound, rotation);
        for (SolidBodyState& body : after.drawing.solids)
            if (!body.shape.IsNull())
                body.shape = turned(body.shape, rotation);
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(
            std::string("Cannot turn the model: ") +
            (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
        return;
    } catch (const std::exception& failure) {
        vortak::core::Logger::instance().warning(std::string("Cannot turn the model: ") + failure.what());
        return;
    }
    // Pushing runs the first redo, which puts the turned side in and
    // refreshes the display.
    m_document->pushCommand(new PlaneTurnCommand(this, std::move(before), std::move(after)));
    zoomToFit();
    update();
}
