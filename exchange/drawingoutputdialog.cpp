/*
 * Reads the canvas once into print items, then lets the panel's controls change a small shared
 * state: paper, orientation, zoom, offset and ticked levels. The constructor collects the items
 * first, because the level list and the starting orientation are derived from them. Control
 * signals store their value and ask the preview to repaint. Saving and printing both lay out the
 * page first and then call renderPage, which opens a painter on the device and hands it to
 * paintPage.
 */
#include "exchange/drawingoutputdialog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "document/levelsmanager.h"
#include "exchange/drawingpreviewwidget.h"
#include "exchange/pdffile.h"
#include "geometry/planemapping.h"
#include "ui/prompter.h"

namespace {

// The # selectors must match the object names given to the scroll viewport and the levels group,
// or those rules no longer apply.
const char* const kPanelSheet =
    "QDialog { background-color: #1e293b; color: #f8fafc; }"
    "QLabel, QCheckBox, QGroupBox { color: #f8fafc; }"
    "QScrollArea, QWidget#printLayersView, QGroupBox#printLayers { background-color: #0f172a; }"
    "QScrollArea { border: 1px solid #475569; }"
    "QComboBox { background-color: #0f172a; border: 1px solid #475569; color: #f8fafc; padding: 3px; }"
    "QPushButton { background-color: #2563eb; color: white; border-radius: 4px; padding: 6px 14px; }"
    "QPushButton:hover { background-color: #3b82f6; }";

// The resolution of a high-resolution printer, so a PDF is as fine as a print.
constexpr int kPdfResolution = 1200;

// One runner shared by all dialogs of the process, returned by reference so that
// setPrintDialogRunner can swap it in place. It starts empty, which printDrawing takes as the sign
// to use QPrintDialog.
DrawingOutputDialog::PrintDialogRunner& printDialogRunner()
{
    static DrawingOutputDialog::PrintDialogRunner runner;
    return runner;
}

// The decimal count comes from the dimension's data, so it is held to 0 .. 12: -1 prints as 0
// decimals and 20 as 12. Format 'f' keeps large values out of exponent notation.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', std::clamp(decimals, 0, 12));
}

// Expects the upright size as the paper combo stores it, before any landscape swap: 420 x 297
// would match nothing here and come out as A4. The literals must stay equal to those in the
// combo's slot.
QPageSize::PageSizeId pageSizeId(const QSizeF& paper)
{
    if (paper == QSizeF(297.0, 420.0))
        return QPageSize::A3;
    if (paper == QSizeF(216.0, 279.0))
        return QPageSize::Letter;
    return QPageSize::A4;
}

} // namespace

DrawingOutputDialog::PrintDialogRunner DrawingOutputDialog::setPrintDialogRunner(PrintDialogRunner runner)
{
    return std::exchange(printDialogRunner(), std::move(runner));
}

DrawingOutputDialog::DrawingOutputDialog(CanvasWidget* canvas, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Print / PDF \xE2\x80\x94 2D Drawing"));
    resize(1150, 760);
    setStyleSheet(QString::fromLatin1(kPanelSheet));

    // Holds the levels of all collected items, hidden ones included, while printLevels starts with
    // the visible ones only. A hidden level therefore still gets a box, unticked. Without a canvas
    // both sets stay empty.
    QSet<int> usedLevels;
    if (canvas)
        collectItems(canvas);
    for (const PrintItem& item : std::as_const(items))
        usedLevels.insert(item.level);

    auto* layout = new QHBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setFixedWidth(270);
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);

    auto* heading = new QLabel(tr("Drawing print settings"), panel);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSize(12);
    heading->setFont(headingFont);
    side->addWidget(heading);
    auto* subtitle = new QLabel(tr("White paper \xC2\xB7 vector geometry and dimensions"), panel);
    subtitle->setWordWrap(true);
    side->addWidget(subtitle);
    side->addSpacing(10);

    side->addWidget(new QLabel(tr("Paper size"), panel));
    auto* paper = new QComboBox(panel);
    paper->addItems({tr("A4 (210 \xC3\x97 297 mm)"), tr("A3 (297 \xC3\x97 420 mm)"), tr("Letter (216 \xC3\x97 279 mm)")});
    side->addWidget(paper);
    side->addWidget(new QLabel(tr("Orientation"), panel));
    orientationCombo = new QComboBox(panel);
    orientationCombo->addItems({tr("Portrait"), tr("Landscape")});
    side->addWidget(orientationCombo);
    side->addSpacing(10);

    side->addWidget(new QLabel(tr("Drawing zoom"), panel));
    auto* zoomRow = new QHBoxLayout;
    zoomSlider = new QSlider(Qt::Horizontal, panel);
    // Whole percentages. The range has to agree with the clamp in setZoom, or the slider would cut
    // a value short and send a different zoom back.
    zoomSlider->setRange(25, 400);
    zoomSlider->setValue(100);
    zoomLabel = new QLabel(QStringLiteral("100%"), panel);
    zoomRow->addWidget(zoomSlider, 1);
    zoomRow->addWidget(zoomLabel);
    side->addLayout(zoomRow);
    auto* fit = new QPushButton(tr("Fit and center"), panel);
    side->addWidget(fit);
    auto* hint = new QLabel(tr("Mouse wheel: zoom  \xC2\xB7  Drag paper: move drawing"), panel);
    hint->setWordWrap(true);
    side->addWidget(hint);

    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setObjectName(QStringLiteral("printLayersView"));
    scroll->setWidget(buildLevelsList(usedLevels));
    side->addWidget(scroll, 1);

    auto* save = new QPushButton(tr("Save PDF..."), panel);
    auto* print = new QPushButton(tr("Print..."), panel);
    auto* close = new QPushButton(tr("Close"), panel);
    side->addWidget(save);
    side->addWidget(print);
    side->addWidget(close);

    preview = new DrawingPreviewWidget(this);
    layout->addWidget(panel);
    layout->addWidget(preview, 1);

    connect(paper, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // The index follows the order of the combo's entries, and the size is stored upright
        // whatever the orientation; paperSizeMm does the swap.
        paperSize = index == 1 ? QSizeF(297.0, 420.0) : index == 2 ? QSizeF(216.0, 279.0) : QSizeF(210.0, 297.0);
        updatePreview();
    });
    connect(orientationCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        landscape = index == 1;
        updatePreview();
    });
    connect(zoomSlider, &QSlider::valueChanged, this, [this](int value) { setZoom(value / 100.0); });
    // A fit of 1.239 becomes 1.23 here, where setZoom's own rounding would give 124 % and overrun
    // the printable area. A drawing that needs less than 25 % is held at 25 % by setZoom.
    connect(fit, &QPushButton::clicked, this, [this] {
        offset = QPointF(0.0, 0.0);
        // Down to a whole percentage, so the snapped zoom still fits.
        setZoom(std::floor(fitZoom() * 100.0) / 100.0);
        updatePreview();
    });
    connect(save, &QPushButton::clicked, this, &DrawingOutputDialog::savePdf);
    connect(print, &QPushButton::clicked, this, &DrawingOutputDialog::printDrawing);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Done after the connects, so that the combo's slot sets the landscape flag and the two stay
    // in step. A square extent, which is also what an empty drawing reports, stays portrait.
    const QRectF extent = visibleBounds();
    if (extent.width() > extent.height())
        orientationCombo->setCurrentIndex(1);
}

DrawingOutputDialog::~DrawingOutputDialog() = default;

void DrawingOutputDialog::collectItems(CanvasWidget* canvas)
{
    const QString plane = canvas->currentDrawingPlane();
    const std::string planeName = plane.toStdString();
    for (const geom::Entity& entity : canvas->getEntities()) {
        const QString entityPlane = QString::fromStdString(canvas::entityPlane(entity));
        // An entity without a plane, or on plane "3D", is taken whichever plane is active; the
        // others must name the active plane, in any letter case.
        if (!entityPlane.isEmpty() && entityPlane.compare(plane, Qt::CaseInsensitive) != 0 &&
            entityPlane.compare(QStringLiteral("3D"), Qt::CaseInsensitive) != 0)
            continue;
        PrintItem item;
        item.level = canvas::entityLevel(entity);
        item.path = canvas->printableEntityPath(entity, plane);
        if (const auto* dimension = std::get_if<geom::Dimension>(&entity)) {
            item.text = dimensionText(*dimension);
            const geom::Point at = geom::to2D(dimension->textPosition, planeName);
            item.textPos = QPointF(at.x, at.y);
            item.vertical = dimension->dimType == geom::Vertical;
            // Only dimensions bring their own thickness; other entities keep the item's default of
            // 1.0.
            item.lineWidth = dimension->lineThickness;
        }
        // An entity with nothing to draw is dropped before its level is noted, so a level holding
        // only such entities gets no box.
        if (item.path.isEmpty() && item.text.isEmpty())
            continue;
        if (geom::LevelsManager::instance()->isLevelVisible(item.level))
            printLevels.insert(item.level);
        items.append(item);
    }
}

QWidget* DrawingOutputDialog::buildLevelsList(const QSet<int>& usedLevels)
{
    std::map<int, QString> names;
    for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
        names[level.id] = QString::fromStdString(level.name);
    // A QSet has no defined order, so the ids are sorted to list the levels by number.
    QList<int> ids(usedLevels.begin(), usedLevels.end());
    std::sort(ids.begin(), ids.end());

    // Created without a parent, because the scroll area takes ownership when the constructor
    // passes it to setWidget.
    auto* group = new QGroupBox(tr("Print layers"));
    group->setObjectName(QStringLiteral("printLayers"));
    auto* list = new QVBoxLayout(group);
    for (int id : std::as_const(ids)) {
        const auto name = names.find(id);
        // The two-argument arg fills both places in one pass, so a level name that itself contains
        // "%1" is printed as it is.
        const QString label = name != names.end() ? QString::fromUtf8("%1 \xE2\x80\x94 %2").arg(QString::number(id), name->second)
                                                  : tr("Level %1").arg(id);
        auto* box = new QCheckBox(label, group);
        // Set before the connect, so the starting tick does not run the slot, which would ask for
        // a repaint while the dialog is still being built.
        box->setChecked(printLevels.contains(id));
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                printLevels.insert(id);
            else
                printLevels.remove(id);
            updatePreview();
        });
        list->addWidget(box);
    }
    list->addStretch(1);
    return group;
}

QSizeF DrawingOutputDialog::paperSizeMm() const
{
    return landscape ? paperSize.transposed() : paperSize;
}

QRectF DrawingOutputDialog::visibleBounds() const
{
    QRectF extent;
    bool counted = false;
    for (const PrintItem& item : items) {
        if (!printLevels.contains(item.level))
            continue;
        QRectF box;
        bool hasBox = false;
        if (!item.path.isEmpty()) {
            box = item.path.boundingRect();
            hasBox = true;
        }
        if (!item.text.isEmpty()) {
            // Text counts only as a tiny box at its anchor, since its real size depends on the
            // font chosen while painting. The box is not zero-sized because united ignores a null
            // rectangle, and the anchor would be lost.
            const QRectF anchor(item.textPos, QSizeF(0.01, 0.01));
            box = hasBox ? box.united(anchor) : anchor;
            hasBox = true;
        }
        if (!hasBox)
            continue;
        extent = counted ? extent.united(box) : box;
        counted = true;
    }
    // With nothing ticked or nothing collected, a 100 mm square around the origin stands in, so
    // fitZoom still has sides to divide by.
    if (!counted)
        return QRectF(-50.0, -50.0, 100.0, 100.0);
    // The margin is 8 % of the longer side but at least 3 mm: 200 x 50 gets 16 mm all round and
    // becomes 232 x 82. It also gives a straight line, whose box has no height, an extent that
    // fitZoom can divide by.
    const double m = std::max(3.0, 0.08 * std::max(extent.width(), extent.height()));
    return extent.adjusted(-m, -m, m, m);
}

void DrawingOutputDialog::updatePreview()
{
    if (preview)
        preview->update();
}

void DrawingOutputDialog::setZoom(double value)
{
    // NaN and infinity become 1.0 before the clamp, as std::clamp would let NaN through. With the
    // slider at 100, a value of 1.234 moves it to 123, and the nested call stores 1.23 and stops
    // because the slider already agrees. A value of 1.004 moves nothing and is kept exactly.
    zoom = std::clamp(std::isfinite(value) ? value : 1.0, 0.25, 4.0);
    const int percent = static_cast<int>(std::lround(zoom * 100.0));
    // The slider's signal comes back here at once and leaves the zoom at
    // that whole percentage.
    if (zoomSlider && zoomSlider->value() != percent)
        zoomSlider->setValue(percent);
    if (zoomLabel)
        zoomLabel->setText(QStringLiteral("%1%").arg(std::lround(zoom * 100.0)));
    updatePreview();
}

void DrawingOutputDialog::applyPageLayout(QPagedPaintDevice& device) const
{
    device.setPageSize(QPageSize(pageSizeId(paperSize)));
    device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // paintPage takes the page it is given as the full sheet and leaves its own 7 mm border.
    // Margins of 10 mm here would fit an A4 width of 210 mm into 190 and print below the stated
    // scale.
    device.setPageMargins(QMarginsF(0.0, 0.0, 0.0, 0.0), QPageLayout::Millimeter);
}

// The page rectangle is read from the device's current layout and resolution, so both must be set
// before this call.
bool DrawingOutputDialog::renderPage(QPagedPaintDevice* device) const
{
    if (!device)
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The painter's origin is the paint rectangle's corner already.
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    paintPage(painter, QRectF(QPointF(0.0, 0.0), QSizeF(paint.size())));
    // Ending the painter explicitly, not in its destructor, lets a failure on closing reach the
    // caller.
    return painter.end();
}

void DrawingOutputDialog::savePdf()
{
    QString fileName = ui::Prompter::getSaveFileName(this, tr("Save drawing as PDF"), QStringLiteral("drawing.pdf"),
                                                     tr("PDF files (*.pdf)"));
    // An empty name means the file dialog was cancelled, so nothing is written or reported.
    if (fileName.isEmpty())
        return;
    // "part" becomes "part.pdf", while "PART.PDF" is kept as typed.
    if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");

    const bool written = exchange::writePdfFile(fileName, [this](QPdfWriter& writer) {
        // The resolution comes first because renderPage measures the page in pixels at the
        // writer's dpi. The callback's result tells writePdfFile whether the page was painted.
        writer.setResolution(kPdfResolution);
        applyPageLayout(writer);
        return renderPage(&writer);
    });
    if (written)
        ui::Prompter::information(this, tr("PDF export"), tr("PDF saved to:\n%1").arg(fileName));
    else
        ui::Prompter::warning(this, tr("PDF export"), tr("The PDF could not be written."));
}

void DrawingOutputDialog::printDrawing()
{
    QPrinter printer(QPrinter::HighResolution);
    // Applied before the print dialog opens, so the dialog starts from the paper and orientation
    // chosen here.
    applyPageLayout(printer);
    bool accepted = false;
    if (const PrintDialogRunner& runner = printDialogRunner()) {
        accepted = runner(printer, this);
    } else {
        QPrintDialog dialog(&printer, this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    if (!renderPage(&printer))
        ui::Prompter::warning(this, tr("Print"), tr("The drawing could not be printed."));
}

QString DrawingOutputDialog::dimensionText(const geom::Dimension& dimension)
{
    // A label replaces the measured value for every dimension type, ImportedText included.
    if (!dimension.label.empty())
        return QString::fromStdString(dimension.label);
    const int decimals = dimension.decimalPlaces;
    const auto v = [decimals](double x) { return fixed(x, decimals); };
    switch (dimension.dimType) {
    case geom::Smart:
    case geom::Horizontal:
    case geom::Vertical:
    case geom::Parallel:
    case geom::True3DDistance:
        return v(dimension.value);
    case geom::Circular:
        // The value is a radius, so it is doubled for a diameter: 5 with two decimals gives
        // "Ø10.00" or "R5.00".
        return dimension.displayAsDiameter ? QString::fromUtf8("\xC3\x98") + v(2.0 * dimension.value)
                                           : QStringLiteral("R") + v(dimension.value);
    case geom::Angular:
        return v(dimension.value) + QString::fromUtf8("\xC2\xB0");
    case geom::PointCoordinates:
        // The line break is kept in the text; paintPage splits on it to size the white box behind
        // both lines.
        return QStringLiteral("X %1\nY %2").arg(v(dimension.value), v(dimension.secondaryValue));
    case geom::ImportedText:
        // This type has no text besides its label. Without one, collectItems keeps the entity only
        // if it has a path.
        return QString();
    case geom::OrdinateX:
        return QStringLiteral("X ") + v(dimension.value);
    case geom::OrdinateY:
        return QStringLiteral("Y ") + v(dimension.value);
    case geom::SymmetricDiameter:
        // Unlike Circular, the value is printed as the diameter without doubling.
        return QString::fromUtf8("\xC3\x98") + v(dimension.value);
    case geom::ChamferCallout: {
        // A chamfer distance of zero or less counts as not set, and the measured value is used.
        // With distance 2 and two decimals, 45 degrees gives "C2.00" and 30 degrees gives "2.00 x
        // 30.0°"; the angle has one decimal whatever the dimension asks for.
        const double d = dimension.chamferDistance > 0.0 ? dimension.chamferDistance : dimension.value;
        if (std::abs(dimension.chamferAngle - 45.0) < 1e-6)
            return QStringLiteral("C") + v(d);
        return QString::fromUtf8("%1 x %2\xC2\xB0").arg(v(d), fixed(dimension.chamferAngle, 1));
    }
    case geom::RadiusCallout:
        return QStringLiteral("R") + v(dimension.value);
    case geom::TurningOrdinate:
        return QString::fromUtf8("\xC3\x98%1\nZ %2").arg(v(dimension.value), v(dimension.secondaryValue));
    }
    // Reached only by a type that has no case above; it prints the bare value.
    return v(dimension.value);
}
