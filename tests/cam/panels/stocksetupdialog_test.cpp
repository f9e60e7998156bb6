/*
 * Checks that the stock dialog keeps its number fields, its method choice, the origin picture and
 * the cam::Stock it returns in step. Tests push data in by the routes a user or pick tool would
 * take: fields found by object name, setter calls with picked bounds, and signals or clicks on the
 * origin selector. They read the result back through getStock, the fields, or a screenshot of the
 * selector. What a given input may change depends on the current method index, so the order of
 * choosing a method and sending data matters throughout.
 */
#include "cam/panels/stocksetupdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <cmath>
#include <vector>

#include "cam/panels/stockoriginselectorwidget.h"
#include "ui/calculatorspinbox.h"

namespace {

// Reads a field by object name. A missing field fails the test with its name and gives NaN, which
// compares equal to nothing, so later checks fail as well instead of crashing.
double value(const cam::StockSetupDialog& dialog, const char* name)
{
    auto* box = dialog.findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box ? box->value() : std::nan("");
}

QComboBox* method(const cam::StockSetupDialog& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("stockMethod"));
}

QString solidStatus(const cam::StockSetupDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("solidStatus"))->text();
}

// Stock with its bottom at program zero. zOrigin is set because a default stock starts at -20; the
// X and Y origins keep their defaults.
cam::Stock block(double x, double y, double z)
{
    cam::Stock stock;
    stock.xLength = x;
    stock.yLength = y;
    stock.zLength = z;
    stock.zOrigin = 0.0;
    return stock;
}

// Goes through the spin box and not through loadStock, so the dialog has to notice the change by
// itself, as it must for typed values.
void setField(const cam::StockSetupDialog& dialog, const char* name, double value)
{
    dialog.findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(name))->setValue(value);
}

// The nodes whose dark selection ring the picture shows (2 px right of a
// node's centre), from a screenshot of the selector.
std::vector<std::array<double, 3>> markedNodes(cam::StockOriginSelectorWidget& selector)
{
    const QImage image = selector.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::array<double, 3>> marked;
    for (const cam::StockOriginSelectorWidget::Node& node : selector.nodes()) {
        const QPoint at(int(std::lround(node.screen.x() + 2.0)), int(std::lround(node.screen.y())));
        // Looks one pixel to either side to absorb rounding, and takes a pixel as dark when each
        // channel is within 10 of 40.
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb pixel = image.pixel(at + QPoint(dx, 0));
            if (std::abs(qRed(pixel) - 40) <= 10 && std::abs(qGreen(pixel) - 40) <= 10
                && std::abs(qBlue(pixel) - 40) <= 10) {
                // The result keeps the selector's node order. Nodes drawn at the same spot would
                // all be listed, since only the picture is read.
                marked.push_back({node.u, node.v, node.w});
                break;
            }
        }
    }
    return marked;
}

using Node = std::array<double, 3>;
using Nodes = std::vector<Node>;

} // namespace

// The default block is 100 by 100 by 20 with its origin at Z -20, which puts its top at zero. The
// cylinder page is filled too, though the rectangle method is the current one.
TEST(StockSetupDialog, DefaultStockFillsEveryPage)
{
    cam::StockSetupDialog dialog{cam::Stock(), nullptr};
    EXPECT_EQ(dialog.windowTitle(), "Stock Setup");
    EXPECT_EQ(method(dialog)->currentText(), "Manual Rectangle");
    EXPECT_EQ(method(dialog)->count(), 4);
    for (const auto& [name, expected] : std::vector<std::pair<const char*, double>>{
             {"xLength", 100}, {"yLength", 100}, {"zLength", 20}, {"xOrigin", 0}, {"yOrigin", 0}, {"zOrigin", -20},
             {"offsetXPlus", 0}, {"offsetXMinus", 0}, {"offsetYPlus", 0}, {"offsetYMinus", 0}, {"offsetZPlus", 0},
             {"offsetZMinus", 0}, {"diameter", 100}, {"cylinderLength", 20}})
        EXPECT_DOUBLE_EQ(value(dialog, name), expected) << name;
    EXPECT_EQ(dialog.findChild<ui::CalculatorDoubleSpinBox*>("xLength")->text(), "100.000");
    EXPECT_EQ(solidStatus(dialog), "No solid selected");
    const cam::Stock stock = dialog.getStock();
    EXPECT_FALSE(stock.isVisible);
    EXPECT_EQ(stock.solidLevelId, -1);
}

// A dialog normally passes Enter on to its default button, which would close this one in the
// middle of typing. Return and keypad Enter are separate keys in Qt, so both are tried.
TEST(StockSetupDialog, EnterInAFieldLeavesItOpen)
{
    cam::StockSetupDialog dialog{cam::Stock(), nullptr};
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    auto* field = dialog.findChild<ui::CalculatorDoubleSpinBox*>("xLength");
    field->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(field, key);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(accepted.count(), 0);
}

// The same six numbers, sizes first and low corner after, are ignored, turned into a cylinder or
// taken as a block, depending on the method set before the call.
TEST(StockSetupDialog, BoundingBoxFollowsTheMethod)
{
    cam::StockSetupDialog dialog{block(100, 50, 20), nullptr};
    // Methods 0 and 3 take no box.
    for (int m : {0, 3}) {
        method(dialog)->setCurrentIndex(m);
        dialog.setBoundingBoxData(40, 60, 10, 0, 0, -10);
        EXPECT_DOUBLE_EQ(value(dialog, "xLength"), 100);
        EXPECT_DOUBLE_EQ(value(dialog, "diameter"), 100);
    }
    method(dialog)->setCurrentIndex(2);
    dialog.setBoundingBoxData(40, 60, 10, 0, 0, -10);
    const cam::Stock cylinder = dialog.getStock();
    EXPECT_EQ(cylinder.method, 2);
    // The larger side of the 40 by 60 box gives the diameter, so the cylinder does not cover the
    // box's corners.
    EXPECT_DOUBLE_EQ(cylinder.diameter, 60);
    EXPECT_DOUBLE_EQ(cylinder.zLength, 10);
    // A cylinder's origin is its axis: 0 + 40 / 2 = 20 in X and 0 + 60 / 2 = 30 in Y, while Z
    // stays at the bottom.
    EXPECT_DOUBLE_EQ(cylinder.xOrigin, 20);
    EXPECT_DOUBLE_EQ(cylinder.yOrigin, 30);
    EXPECT_DOUBLE_EQ(cylinder.zOrigin, -10);
    // The rectangle page's lengths still travel along.
    EXPECT_DOUBLE_EQ(cylinder.xLength, 100);
    method(dialog)->setCurrentIndex(1);
    dialog.setBoundingBoxData(40, 60, 10, 1, 2, 3);
    const cam::Stock box = dialog.getStock();
    EXPECT_DOUBLE_EQ(box.xLength, 40);
    EXPECT_DOUBLE_EQ(box.yOrigin, 2);
    EXPECT_DOUBLE_EQ(box.zOrigin, 3);
}

// A node's u, v and w are fractions of the block's lengths, and the origin becomes minus fraction
// times length. Node (0.5, 0.5, 1) on 100 by 50 by 20 gives (-50, -25, -20).
TEST(StockSetupDialog, OriginNodesPutTheNodeAtProgramZero)
{
    cam::StockSetupDialog dialog{block(100, 50, 20), nullptr};
    dialog.show();
    cam::StockOriginSelectorWidget* selector = dialog.originSelector();
    const struct {
        double u, v, w;
        double x, y, z;
    } cases[] = {{0, 0, 0, 0, 0, 0}, {0.5, 0.5, 1, -50, -25, -20}, {1, 1, 1, -100, -50, -20}};
    for (const auto& c : cases) {
        emit selector->nodeSelected(c.u, c.v, c.w);
        const cam::Stock stock = dialog.getStock();
        EXPECT_DOUBLE_EQ(stock.xOrigin, c.x);
        EXPECT_DOUBLE_EQ(stock.yOrigin, c.y);
        EXPECT_DOUBLE_EQ(stock.zOrigin, c.z);
        if (c.u == 0) {
            // Checks the text because minus zero equals zero as a number but would show as
            // "-0.000".
            EXPECT_EQ(dialog.findChild<ui::CalculatorDoubleSpinBox*>("xOrigin")->text(), "0.000");
        }
    }
    // A real press on the picture's centre picks the visible top front corner.
    emit selector->nodeSelected(0, 0, 0);
    // The signal just before put the origin back to zero; without it the values left by the last
    // case would already match what this click must produce.
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->rect().center());
    EXPECT_DOUBLE_EQ(dialog.getStock().xOrigin, -100);
    EXPECT_DOUBLE_EQ(dialog.getStock().yOrigin, -50);
    EXPECT_DOUBLE_EQ(dialog.getStock().zOrigin, -20);
    // Other methods leave the origin to their picks.
    method(dialog)->setCurrentIndex(1);
    emit selector->nodeSelected(0, 0, 0);
    EXPECT_DOUBLE_EQ(dialog.getStock().xOrigin, -100);
}

// The origin handed in is kept by the dialog but reported as zero while the solid method is
// current. Switching to the manual method brings out 7, 8, 9 and drops the level id to -1.
TEST(StockSetupDialog, SolidMethodKeepsItsOriginAtZero)
{
    cam::Stock stored = block(100, 50, 20);
    stored.method = 3;
    stored.solidLevelId = 4;
    cam::StockSetupDialog dialog{stored, nullptr};
    EXPECT_EQ(solidStatus(dialog), "Solid Selected (Level ID: 4)");
    dialog.setOriginData(7, 8, 9);
    cam::Stock solid = dialog.getStock();
    EXPECT_EQ(solid.solidLevelId, 4);
    EXPECT_DOUBLE_EQ(solid.xOrigin, 0);
    EXPECT_DOUBLE_EQ(solid.zOrigin, 0);
    method(dialog)->setCurrentIndex(0);
    const cam::Stock manual = dialog.getStock();
    EXPECT_EQ(manual.solidLevelId, -1);
    EXPECT_DOUBLE_EQ(manual.xOrigin, 7);
    EXPECT_DOUBLE_EQ(manual.yOrigin, 8);
    EXPECT_DOUBLE_EQ(manual.zOrigin, 9);
    dialog.loadStock(cam::Stock());
    EXPECT_EQ(solidStatus(dialog), "No solid selected");
}

TEST(StockSetupDialog, DrawingFitSwitchesToTheAutoRectangleFirst)
{
    cam::StockSetupDialog dialog{block(100, 50, 20), nullptr};
    QString methodWhenAsked;
    // Records the method at the moment of the signal, so the test proves the switch comes before
    // the request and not merely by the end.
    QObject::connect(&dialog, &cam::StockSetupDialog::requestDrawingRectangleSelection,
                     [&] { methodWhenAsked = method(dialog)->currentText(); });
    // The button is found by its text. If none matches, nothing is clicked, methodWhenAsked stays
    // empty and the next check fails.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Fit to 2D Drawing (Drag Window)")
            b->click();
    EXPECT_EQ(methodWhenAsked, "Auto Rectangle (Bounding Box)");
    dialog.setDrawingBoundsData(80, 40, -5, -6);
    const cam::Stock stock = dialog.getStock();
    EXPECT_DOUBLE_EQ(stock.xLength, 80);
    EXPECT_DOUBLE_EQ(stock.yLength, 40);
    EXPECT_DOUBLE_EQ(stock.xOrigin, -5);
    EXPECT_DOUBLE_EQ(stock.yOrigin, -6);
    // Drawing bounds carry no height, so the block keeps its 20.
    EXPECT_DOUBLE_EQ(stock.zLength, 20);
}

TEST(StockSetupDialog, ThePictureMarksTheNodeAtProgramZero)
{
    // A new stock has its top at program zero over the drawing's first
    // quadrant: the top front left node.
    cam::StockSetupDialog dialog{cam::Stock(), nullptr};
    dialog.show();
    cam::StockOriginSelectorWidget* selector = dialog.originSelector();
    EXPECT_EQ(markedNodes(*selector), (Nodes{{0, 0, 1}}));

    // Typed origins move the mark; an origin that puts no node at zero
    // leaves none marked.
    const struct {
        const char* label;
        double x, y, z;
        Nodes marked;
    } typed[] = {{"top centre", -50, -50, -20, {{0.5, 0.5, 1}}},
                 {"bottom centre", -50, -50, 0, {{0.5, 0.5, 0}}},
                 {"bottom right back", -100, -100, 0, {{1, 1, 0}}},
                 {"no node", -13, -50, -20, {}},
                 {"a face centre is no node", -50, -50, -10 + 0.25, {}}};
    // A node is marked when origin plus fraction times length is zero on each axis: -50 + 0.5 *
    // 100 = 0. An X origin of -13 would need a fraction of 0.13, and a Z origin of -9.75 misses
    // half of the height 20.
    for (const auto& c : typed) {
        SCOPED_TRACE(c.label);
        setField(dialog, "xOrigin", c.x);
        setField(dialog, "yOrigin", c.y);
        setField(dialog, "zOrigin", c.z);
        EXPECT_EQ(markedNodes(*selector), c.marked);
        EXPECT_EQ(selector->hasSelection(), !c.marked.empty());
    }
    // A length that moves the block off the node clears the mark.
    setField(dialog, "xOrigin", -50);
    setField(dialog, "zOrigin", -20);
    // Zero now lies at 50 / 60 of the length, between the middle and the right end.
    setField(dialog, "xLength", 60);
    EXPECT_EQ(markedNodes(*selector), Nodes{});

    // A click on a node moves the stock at once, and the mark with it.
    setField(dialog, "xLength", 100);
    // Kept as a copy, since the same screen point is clicked again after the method has changed.
    const cam::StockOriginSelectorWidget::Node far = selector->nodes()[8]; // (1, 1, 0)
    QTest::mouseClick(selector, Qt::LeftButton, {}, far.screen.toPoint());
    EXPECT_DOUBLE_EQ(value(dialog, "xOrigin"), -100);
    EXPECT_DOUBLE_EQ(value(dialog, "yOrigin"), -100);
    EXPECT_DOUBLE_EQ(value(dialog, "zOrigin"), 0);
    EXPECT_EQ(markedNodes(*selector), (Nodes{{1, 1, 0}}));

    // Loading a stock shows its own origin, not the last click.
    cam::Stock stored = block(100, 50, 20);
    stored.xOrigin = -50;
    stored.yOrigin = -25;
    stored.zOrigin = -20;
    dialog.loadStock(stored);
    EXPECT_EQ(markedNodes(*selector), (Nodes{{0.5, 0.5, 1}}));

    // A fitted rectangle stays on its geometry: a click leaves the fields,
    // and the mark stays where the fields put it.
    method(dialog)->setCurrentIndex(1);
    QTest::mouseClick(selector, Qt::LeftButton, {}, far.screen.toPoint());
    EXPECT_DOUBLE_EQ(value(dialog, "xOrigin"), -50);
    EXPECT_EQ(markedNodes(*selector), (Nodes{{0.5, 0.5, 1}}));
}
