#pragma once

#include <functional>

#include <QDialog>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include "geometry/geometry.h"

class CanvasWidget;
class DrawingPreviewWidget;
class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QSlider;

// Prints the 2D drawing of the active plane, or saves it as a one-page PDF:
// black line work and dimension texts on white paper, full scale at 100 %
// with a user zoom and shift, on the levels the user ticks. The drawing is
// read once, when the dialog is built, and never changed.
class DrawingOutputDialog : public QDialog {
    Q_OBJECT

public:
    // One printable entity, in the drawing plane's 2D millimetres.
    struct PrintItem {
        QPainterPath path;
        QString text;
        QPointF textPos;
        bool vertical = false; // text turned by -90 degrees (reads upwards)
        int level = 1;
        double lineWidth = 1.0;
    };

    // Shows the system print dialog for the printer; true to print. Tests
    // answer it, as CI has no printer.
    using PrintDialogRunner = std::function<bool(QPrinter&, QWidget*)>;
    // Returns the runner it replaces; an empty one restores QPrintDialog.
    static PrintDialogRunner setPrintDialogRunner(PrintDialogRunner runner);

    DrawingOutputDialog(CanvasWidget* canvas, QWidget* parent = nullptr);
    ~DrawingOutputDialog() override;

    // The paper as it lies (landscape swaps the sides), in millimetres.
    QSizeF paperSizeMm() const;
    // The extent of the printed items in drawing millimetres, with margin.
    QRectF visibleBounds() const;
    // Paints one page into `page` (device units of the painter): at zoom 1
    // one drawing millimetre is one paper millimetre; the page says its
    // scale.
    void paintPage(QPainter& painter, const QRectF& page) const;
    // The zoom at which the extent just fills the printable area.
    double fitZoom() const;
    // "Scale 1:1", "Scale 2:1", "Scale 1:4" for a zoom.
    static QString scaleText(double zoom);
    void updatePreview();
    // Clamps to 25 % .. 400 %; a change the slider shows snaps to whole
    // percentages through it.
    void setZoom(double zoom);
    // False when the device could not be painted on.
    bool renderPage(QPagedPaintDevice* device) const;
    void savePdf();
    void printDrawing();

    // The text printed for a dimension.
    static QString dimensionText(const geom::Dimension& dimension);

    const QList<PrintItem>& printItems() const { return items; }
    const QSet<int>& printedLevels() const { return printLevels; }
    bool isLandscape() const { return landscape; }
    double zoomFactor() const { return zoom; }
    QPointF shift() const { return offset; }
    DrawingPreviewWidget* previewWidget() const { return preview; }

private:
    friend class DrawingPreviewWidget;

    void collectItems(CanvasWidget* canvas);
    QWidget* buildLevelsList(const QSet<int>& usedLevels);
    // Page size, orientation and zero margins of the chosen paper.
    void applyPageLayout(QPagedPaintDevice& device) const;

    QList<PrintItem> items;
    QSet<int> printLevels;
    QSizeF paperSize = QSizeF(210.0, 297.0);
    bool landscape = false;
    double zoom = 1.0;
    QPointF offset;
    DrawingPreviewWidget* preview = nullptr;
    QLabel* zoomLabel = nullptr;
    QSlider* zoomSlider = nullptr;
    QComboBox* orientationCombo = nullptr;
};
