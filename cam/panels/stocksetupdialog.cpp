/*
 * Builds the stock dialog: a method list, a stack of three pages (rectangle, cylinder, solid) and
 * the code that moves a Stock into the fields and back. loadStock() fills the pages from one
 * Stock, and getStock() reads them again, taking the values of the current method's page where
 * pages overlap. Picking is not done here: a button emits a request signal, and the result is put
 * into the fields through setters such as setBoundingBoxData(). The method number steers nearly
 * everything, from the visible page to where a picked box or origin lands. On the rectangle page
 * the fields are the authority, and the origin picture is recomputed from them whenever one
 * changes.
 */
#include "cam/panels/stocksetupdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "cam/panels/stockoriginselectorwidget.h"
#include "ui/calculatorspinbox.h"

namespace cam {

namespace {

// The range has to be set before a value is loaded, because a Qt double spin box clamps what it is
// given and its default maximum is only 99.99. The three decimals are also the resolution that
// syncOriginPicture() allows for when it compares with zero.
ui::CalculatorDoubleSpinBox* field(QWidget* parent, double min, double max, const QString& name,
                                   const QString& suffix = QString())
{
    auto* box = new ui::CalculatorDoubleSpinBox(parent);
    box->setDecimals(3);
    box->setSingleStep(1.0);
    box->setRange(min, max);
    box->setObjectName(name);
    if (!suffix.isEmpty())
        box->setSuffix(suffix);
    return box;
}

// Push buttons inside a QDialog are auto-default unless told otherwise, so Enter in a field could
// click one of them. Both flags are cleared to keep Enter for confirming a typed value;
// keyPressEvent() guards the same rule at dialog level.
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Puts two fields side by side in one form row. The row starts without a parent and takes over
// both widgets through its layout, so the caller must add it to a layout itself, which then gives
// it an owner. The zero margins keep it aligned with the single-field rows.
QWidget* pair(QWidget* first, QWidget* second)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    layout->addWidget(second);
    return row;
}

} // namespace

StockSetupDialog::StockSetupDialog(const Stock& stock, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Stock Setup"));
    resize(400, 500);

    auto* main = new QVBoxLayout(this);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(tr("Setup Method:"), this));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("stockMethod"));
    // The second argument is the method number stored in Stock::method and returned by
    // currentMethod(). The code finds entries by this number, not by their position, so entries
    // may be reordered, but a number must keep its meaning in all the branches below.
    m_method->addItem(tr("Manual Rectangle"), 0);
    m_method->addItem(tr("Auto Rectangle (Bounding Box)"), 1);
    m_method->addItem(tr("Auto Cylinder (Bounding Box)"), 2);
    m_method->addItem(tr("Solid Model (From Level)"), 3);
    methodRow->addWidget(m_method);
    main->addLayout(methodRow);

    m_pages = new QStackedWidget(this);
    main->addWidget(m_pages);

    // Rectangle page.
    auto* rect = new QWidget;
    auto* rectLayout = new QVBoxLayout(rect);
    m_manualButton = button(tr("Select 2 Points for Base (X/Y)"), rect);
    rectLayout->addWidget(m_manualButton);
    QPushButton* drawingButton = button(tr("Fit to 2D Drawing (Drag Window)"), rect);
    rectLayout->addWidget(drawingButton);
    auto* drawingHint = new QLabel(tr("Enclose the 2D geometry. Stock uses drawing XY coordinates; drawing zero stays "
                                      "unchanged. Set extra material below."),
                                   rect);
    drawingHint->setWordWrap(true);
    rectLayout->addWidget(drawingHint);
    m_autoButton = button(tr("Select Geometries for Bounding Box"), rect);
    rectLayout->addWidget(m_autoButton);

    auto* dims = new QGroupBox(tr("Dimensions"), rect);
    auto* dimsForm = new QFormLayout(dims);
    m_xLength = field(dims, 0, 10000, QStringLiteral("xLength"));
    m_yLength = field(dims, 0, 10000, QStringLiteral("yLength"));
    m_zLength = field(dims, 0, 10000, QStringLiteral("zLength"));
    dimsForm->addRow(tr("X Length:"), m_xLength);
    dimsForm->addRow(tr("Y Length:"), m_yLength);
    dimsForm->addRow(tr("Z Height:"), m_zLength);
    rectLayout->addWidget(dims);

    auto* origin = new QGroupBox(tr("Origin"), rect);
    auto* originRow = new QHBoxLayout(origin);
    m_originSelector = new StockOriginSelectorWidget(origin);
    originRow->addWidget(m_originSelector);
    auto* originForm = new QFormLayout;
    // These origins are the coordinates of the box's minimum corner, so a stock centred on program
    // zero has negative values here. The range is as wide as that of the lengths, which lets a
    // 10000 long stock lie wholly on the negative side.
    m_xOrigin = field(origin, -10000, 10000, QStringLiteral("xOrigin"));
    m_yOrigin = field(origin, -10000, 10000, QStringLiteral("yOrigin"));
    m_zOrigin = field(origin, -10000, 10000, QStringLiteral("zOrigin"));
    originForm->addRow(tr("Stock X Min:"), m_xOrigin);
    originForm->addRow(tr("Stock Y Min:"), m_yOrigin);
    originForm->addRow(tr("Z Origin:"), m_zOrigin);
    QPushButton* rectOriginButton = button(tr("Select Origin on Stock"), origin);
    originForm->addRow(QString(), rectOriginButton);
    originRow->addLayout(originForm);
    rectLayout->addWidget(origin);

    auto* offsets = new QGroupBox(tr("Offsets (Extra Material)"), rect);
    auto* offsetsForm = new QFormLayout(offsets);
    m_offXPlus = field(offsets, 0, 1000, QStringLiteral("offsetXPlus"));
    m_offXMinus = field(offsets, 0, 1000, QStringLiteral("offsetXMinus"));
    m_offYPlus = field(offsets, 0, 1000, QStringLiteral("offsetYPlus"));
    m_offYMinus = field(offsets, 0, 1000, QStringLiteral("offsetYMinus"));
    m_offZPlus = field(offsets, 0, 1000, QStringLiteral("offsetZPlus"));
    m_offZMinus = field(offsets, 0, 1000, QStringLiteral("offsetZMinus"));
    offsetsForm->addRow(tr("+X / -X:"), pair(m_offXPlus, m_offXMinus));
    offsetsForm->addRow(tr("+Y / -Y:"), pair(m_offYPlus, m_offYMinus));
    offsetsForm->addRow(tr("+Z / -Z:"), pair(m_offZPlus, m_offZMinus));
    rectLayout->addWidget(offsets);
    // The stack takes ownership of the page. The order of the three addWidget calls fixes the
    // indexes 0, 1 and 2 that onMethodChanged() uses.
    m_pages->addWidget(rect);

    // Cylinder page.
    auto* cyl = new QWidget;
    auto* cylLayout = new QVBoxLayout(cyl);
    QPushButton* cylButton = button(tr("Select Geometries for Bounding Cylinder"), cyl);
    cylLayout->addWidget(cylButton);
    auto* cylDims = new QGroupBox(tr("Dimensions"), cyl);
    auto* cylDimsForm = new QFormLayout(cylDims);
    m_diameter = field(cylDims, 0, 10000, QStringLiteral("diameter"));
    m_cylLength = field(cylDims, 0, 10000, QStringLiteral("cylinderLength"));
    cylDimsForm->addRow(tr("Diameter:"), m_diameter);
    cylDimsForm->addRow(tr("Length:"), m_cylLength);
    cylLayout->addWidget(cylDims);
    auto* cylOrigin = new QGroupBox(tr("Origin"), cyl);
    auto* cylOriginForm = new QFormLayout(cylOrigin);
    // Unlike the rectangle's origin, X and Y here are the cylinder's axis, not a minimum corner;
    // setBoundingBoxData() fills them with the middle of the box.
    m_cylX = field(cylOrigin, -10000, 10000, QStringLiteral("cylinderXOrigin"));
    m_cylY = field(cylOrigin, -10000, 10000, QStringLiteral("cylinderYOrigin"));
    m_cylZ = field(cylOrigin, -10000, 10000, QStringLiteral("cylinderZOrigin"));
    cylOriginForm->addRow(tr("X Origin:"), m_cylX);
    cylOriginForm->addRow(tr("Y Origin:"), m_cylY);
    cylOriginForm->addRow(tr("Z Origin:"), m_cylZ);
    QPushButton* cylOriginButton = button(tr("Select Origin on Stock"), cylOrigin);
    cylOriginForm->addRow(QString(), cylOriginButton);
    cylLayout->addWidget(cylOrigin);
    auto* cylOffsets = new QGroupBox(tr("Offsets (Extra Material)"), cyl);
    auto* cylOffsetsForm = new QFormLayout(cylOffsets);
    m_offDiameter = field(cylOffsets, 0, 1000, QStringLiteral("offsetDiameter"));
    m_offLength = field(cylOffsets, 0, 1000, QStringLiteral("offsetLength"));
    cylOffsetsForm->addRow(tr("Extra Diameter:"), m_offDiameter);
    cylOffsetsForm->addRow(tr("Extra Length:"), m_offLength);
    cylLayout->addWidget(cylOffsets);
    m_pages->addWidget(cyl);

    // Solid page.
    auto* solid = new QWidget;
    auto* solidLayout = new QVBoxLayout(solid);
    QPushButton* solidButton = button(tr("Select 3D Solid Model from Screen"), solid);
    solidLayout->addWidget(solidButton);
    m_solidStatus = new QLabel(tr("No solid selected"), solid);
    m_solidStatus->setObjectName(QStringLiteral("solidStatus"));
    solidLayout->addWidget(m_solidStatus);
    QPushButton* solidOriginButton = button(tr("Select Origin on Stock"), solid);
    solidLayout->addWidget(solidOriginButton);
    auto* allowance = new QGroupBox(tr("Offsets (Extra Stock Allowance)"), solid);
    auto* grid = new QGridLayout(allowance);
    const QString mm = QStringLiteral(" mm");
    m_solidXPlus = field(allowance, 0, 1000, QStringLiteral("solidXPlus"), mm);
    m_solidXMinus = field(allowance, 0, 1000, QStringLiteral("solidXMinus"), mm);
    m_solidYPlus = field(allowance, 0, 1000, QStringLiteral("solidYPlus"), mm);
    m_solidYMinus = field(allowance, 0, 1000, QStringLiteral("solidYMinus"), mm);
    m_solidZPlus = field(allowance, 0, 1000, QStringLiteral("solidZPlus"), mm);
    m_solidZMinus = field(allowance, 0, 1000, QStringLiteral("solidZMinus"), mm);
    // Each entry becomes one grid row: plus label, plus field, minus label, minus field in columns
    // 0 to 3.
    const struct {
        const char* plus;
        ui::CalculatorDoubleSpinBox* plusField;
        const char* minus;
        ui::CalculatorDoubleSpinBox* minusField;
    } rows[] = {{"+X:", m_solidXPlus, "-X:", m_solidXMinus},
                {"+Y:", m_solidYPlus, "-Y:", m_solidYMinus},
                {"+Z:", m_solidZPlus, "-Z:", m_solidZMinus}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(tr(rows[r].plus), allowance), r, 0);
        grid->addWidget(rows[r].plusField, r, 1);
        grid->addWidget(new QLabel(tr(rows[r].minus), allowance), r, 2);
        grid->addWidget(rows[r].minusField, r, 3);
    }
    solidLayout->addWidget(allowance);
    solidLayout->addStretch();
    m_pages->addWidget(solid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = button(tr("Cancel"), this);
    QPushButton* ok = button(tr("OK"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    main->addLayout(buttons);

    connect(m_method, qOverload<int>(&QComboBox::currentIndexChanged), this, &StockSetupDialog::onMethodChanged);
    connect(m_manualButton, &QPushButton::clicked, this, &StockSetupDialog::onManualRectangleClicked);
    connect(m_autoButton, &QPushButton::clicked, this, &StockSetupDialog::onAutoRectangleClicked);
    // This button shows for both rectangle methods, so it first switches to method 1. From then on
    // the result counts as fitted, and a click in the origin picture no longer moves it. The
    // switch comes before the signal so that a directly connected receiver already sees the new
    // method.
    connect(drawingButton, &QPushButton::clicked, this, [this] {
        const int index = m_method->findData(1);
        if (index >= 0)
            m_method->setCurrentIndex(index);
        emit requestDrawingRectangleSelection();
    });
    connect(cylButton, &QPushButton::clicked, this, &StockSetupDialog::onAutoCylinderClicked);
    connect(solidButton, &QPushButton::clicked, this, &StockSetupDialog::onSolidClicked);
    // One slot serves the origin buttons of all three pages, since setOriginData() chooses the
    // target fields by the current method.
    for (QPushButton* b : {rectOriginButton, cylOriginButton, solidOriginButton})
        connect(b, &QPushButton::clicked, this, &StockSetupDialog::onOriginClicked);
    connect(m_originSelector, &StockOriginSelectorWidget::nodeSelected, this,
            &StockSetupDialog::onOriginNodeSelected);
    // Setters and loadStock() change these fields too, so the picture follows values from code as
    // well as typed ones. The cylinder's fields are left out because the picture belongs to the
    // rectangle page.
    for (ui::CalculatorDoubleSpinBox* box : {m_xLength, m_yLength, m_zLength, m_xOrigin, m_yOrigin, m_zOrigin})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &StockSetupDialog::syncOriginPicture);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because it writes to every page and relies on the fields, their ranges and the
    // connections being in place.
    loadStock(stock);
}

int StockSetupDialog::currentMethod() const
{
    return m_method->currentData().toInt();
}

// Fills all pages, not just the one for the stock's method, so switching methods afterwards starts
// from the same numbers. A method number that the list doesn't hold leaves the current choice as
// it is.
void StockSetupDialog::loadStock(const Stock& stock)
{
    const int index = m_method->findData(stock.method);
    if (index >= 0)
        m_method->setCurrentIndex(index);
    m_xLength->setValue(stock.xLength);
    m_yLength->setValue(stock.yLength);
    m_zLength->setValue(stock.zLength);
    m_xOrigin->setValue(stock.xOrigin);
    m_yOrigin->setValue(stock.yOrigin);
    m_zOrigin->setValue(stock.zOrigin);
    m_offXPlus->setValue(stock.offsetXPlus);
    m_offXMinus->setValue(stock.offsetXMinus);
    m_offYPlus->setValue(stock.offsetYPlus);
    m_offYMinus->setValue(stock.offsetYMinus);
    m_offZPlus->setValue(stock.offsetZPlus);
    m_offZMinus->setValue(stock.offsetZMinus);

    // The cylinder page has its own copies of height and origin. Both pages start from the same
    // Stock values, but later edits on one don't reach the other.
    m_diameter->setValue(stock.diameter);
    m_cylLength->setValue(stock.zLength);
    m_cylX->setValue(stock.xOrigin);
    m_cylY->setValue(stock.yOrigin);
    m_cylZ->setValue(stock.zOrigin);
    m_offDiameter->setValue(stock.offsetDiameter);
    m_offLength->setValue(stock.offsetLength);

    // A negative id means that no body has been chosen.
    m_solidLevelId = stock.solidLevelId;
    m_solidStatus->setText(m_solidLevelId < 0 ? tr("No solid selected")
                                              : tr("Solid Selected (Level ID: %1)").arg(m_solidLevelId));
    m_solidXPlus->setValue(stock.offsetXPlus);
    m_solidXMinus->setValue(stock.offsetXMinus);
    m_solidYPlus->setValue(stock.offsetYPlus);
    m_solidYMinus->setValue(stock.offsetYMinus);
    m_solidZPlus->setValue(stock.offsetZPlus);
    m_solidZMinus->setValue(stock.offsetZMinus);

    // Called directly because the combo box sends no signal when its index stays the same. For a
    // stock with method 0 in a new dialog the index is already 0, and without this call both pick
    // buttons would stay visible.
    onMethodChanged();
    syncOriginPicture();
}

// Starts from a default Stock and reads the rectangle page first, then replaces what the current
// method keeps elsewhere. The body id is copied only for method 3; with other methods it keeps the
// default even if a body was picked earlier.
Stock StockSetupDialog::getStock() const
{
    Stock stock;
    stock.method = currentMethod();
    stock.xLength = m_xLength->value();
    stock.yLength = m_yLength->value();
    stock.zLength = m_zLength->value();
    stock.offsetXPlus = m_offXPlus->value();
    stock.offsetXMinus = m_offXMinus->value();
    stock.offsetYPlus = m_offYPlus->value();
    stock.offsetYMinus = m_offYMinus->value();
    stock.offsetZPlus = m_offZPlus->value();
    stock.offsetZMinus = m_offZMinus->value();
    stock.diameter = m_diameter->value();
    stock.offsetDiameter = m_offDiameter->value();
    stock.offsetLength = m_offLength->value();
    // Must follow the general reads above, as it overwrites the rectangle's height with the
    // cylinder's length.
    if (stock.method == 2) {
        stock.zLength = m_cylLength->value();
        stock.xOrigin = m_cylX->value();
        stock.yOrigin = m_cylY->value();
        stock.zOrigin = m_cylZ->value();
    } else if (stock.method == 3) {
        // The solid is the stock; its origin fields stay at zero.
        stock.xOrigin = stock.yOrigin = stock.zOrigin = 0.0;
        stock.solidLevelId = m_solidLevelId;
        stock.offsetXPlus = m_solidXPlus->value();
        stock.offsetXMinus = m_solidXMinus->value();
        stock.offsetYPlus = m_solidYPlus->value();
        stock.offsetYMinus = m_solidYMinus->value();
        stock.offsetZPlus = m_solidZPlus->value();
        stock.offsetZMinus = m_solidZMinus->value();
    } else {
        stock.xOrigin = m_xOrigin->value();
        stock.yOrigin = m_yOrigin->value();
        stock.zOrigin = m_zOrigin->value();
    }
    return stock;
}

// A flat pick says nothing about height, so Z length and Z origin keep their values.
// setDrawingBoundsData() relies on the same behaviour.
void StockSetupDialog::setManualRectangleData(double xLen, double yLen, double xOrg, double yOrg)
{
    m_xLength->setValue(xLen);
    m_yLength->setValue(yLen);
    m_xOrigin->setValue(xOrg);
    m_yOrigin->setValue(yOrg);
}

// The method at the time of the call decides how the box is used, so it must still be the one the
// pick was started for. Methods 0 and 3 ignore the box.
void StockSetupDialog::setBoundingBoxData(double dx, double dy, double dz, double xOrg, double yOrg, double zOrg)
{
    switch (currentMethod()) {
    case 1:
        m_xLength->setValue(dx);
        m_yLength->setValue(dy);
        m_zLength->setValue(dz);
        m_xOrigin->setValue(xOrg);
        m_yOrigin->setValue(yOrg);
        m_zOrigin->setValue(zOrg);
        break;
    case 2:
        // The larger side gives the diameter and the middle of the box gives the axis. A box of 40
        // x 30 with its minimum at (10, 20) yields diameter 40 and an axis at (30, 35).
        m_diameter->setValue(std::max(dx, dy));
        m_cylLength->setValue(dz);
        m_cylX->setValue(xOrg + 0.5 * dx);
        m_cylY->setValue(yOrg + 0.5 * dy);
        m_cylZ->setValue(zOrg);
        break;
    default:
        break;
    }
}

void StockSetupDialog::setDrawingBoundsData(double dx, double dy, double xMin, double yMin)
{
    setManualRectangleData(dx, dy, xMin, yMin);
}

// Keeps the id for getStock() without changing the method. There is no test for a negative id as
// in loadStock(), so the caller must pass the id of a real body.
void StockSetupDialog::setSolidModelData(int solidLevelId)
{
    m_solidLevelId = solidLevelId;
    m_solidStatus->setText(tr("Solid Selected (Level ID: %1)").arg(solidLevelId));
}

void StockSetupDialog::setOriginData(double xOrg, double yOrg, double zOrg)
{
    switch (currentMethod()) {
    case 0:
    case 1:
    case 3:
        m_xOrigin->setValue(xOrg);
        m_yOrigin->setValue(yOrg);
        m_zOrigin->setValue(zOrg);
        break;
    case 2:
        m_cylX->setValue(xOrg);
        m_cylY->setValue(yOrg);
        m_cylZ->setValue(zOrg);
        break;
    default:
        break;
    }
}

// Other keys go on to QDialog, so Escape still rejects the dialog.
void StockSetupDialog::keyPressEvent(QKeyEvent* event)
{
    // A typed value is confirmed with Enter; it must not close the dialog.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StockSetupDialog::onMethodChanged()
{
    const int method = currentMethod();
    // Both rectangle methods share page 0 and differ only in which pick button is shown.
    if (method == 0 || method == 1) {
        m_pages->setCurrentIndex(0);
        m_manualButton->setVisible(method == 0);
        m_autoButton->setVisible(method == 1);
    } else if (method == 2) {
        m_pages->setCurrentIndex(1);
    } else if (method == 3) {
        m_pages->setCurrentIndex(2);
    }
}

void StockSetupDialog::onManualRectangleClicked()
{
    emit requestManualRectangleSelection();
}

void StockSetupDialog::onAutoRectangleClicked()
{
    emit requestAutoRectangleSelection();
}

// Box picks for the cylinder and for the auto rectangle come back through the same setter,
// setBoundingBoxData(), which tells them apart by the current method.
void StockSetupDialog::onAutoCylinderClicked()
{
    emit requestAutoCylinderSelection();
}

void StockSetupDialog::onSolidClicked()
{
    emit requestSolidSelection();
}

void StockSetupDialog::onOriginClicked()
{
    emit requestOriginSelection();
}

// Finds the node of the picture that lies at program zero and selects it, or clears the selection
// if none does. A node's position on an axis is the origin plus its fraction of the length: with
// origin -50 and length 100, a node with fraction 0.5 gives -50 + 50 = 0 and fits. If length and
// origin are both 0, every fraction on that axis fits, and the first node in the list that also
// suits the other axes wins.
void StockSetupDialog::syncOriginPicture()
{
    const double lengths[3] = {m_xLength->value(), m_yLength->value(), m_zLength->value()};
    const double origins[3] = {m_xOrigin->value(), m_yOrigin->value(), m_zOrigin->value()};
    // Within the fields' resolution (3 decimals) of program zero.
    const auto atZero = [&](int axis, double fraction) {
        return std::abs(origins[axis] + fraction * lengths[axis]) < 0.0005;
    };
    for (const StockOriginSelectorWidget::Node& node : m_originSelector->nodes()) {
        if (atZero(0, node.u) && atZero(1, node.v) && atZero(2, node.w)) {
            m_originSelector->setSelection(node.u, node.v, node.w);
            return;
        }
    }
    m_originSelector->clearSelection();
}

// The reverse of syncOriginPicture(): moves the stock so that the clicked node falls on program
// zero, leaving the lengths alone.
void StockSetupDialog::onOriginNodeSelected(double u, double v, double w)
{
    // Only a typed rectangle is placed by the picture; a fitted one stays on
    // its geometry, and the picture goes back to what the fields say.
    if (currentMethod() != 0) {
        syncOriginPicture();
        return;
    }
    // For a stock of 100 x 60 x 20 and a node at (0.5, 0.5, 1), the origins become -50, -30 and
    // -20.
    const double x = m_xLength->value();
    const double y = m_yLength->value();
    const double z = m_zLength->value();
    // + 0.0 keeps a minimum corner at 0 from showing as -0.
    m_xOrigin->setValue(-(u * x) + 0.0);
    m_yOrigin->setValue(-(v * y) + 0.0);
    m_zOrigin->setValue(-(w * z) + 0.0);
    // Each setValue above may already have synced the picture with only some of the origins
    // updated. This last call settles it on the final values, and also covers a click that changed
    // no field and so sent no signal.
    syncOriginPicture();
}

} // namespace cam
