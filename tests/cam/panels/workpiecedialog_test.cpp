#include "cam/panels/workpiecedialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <BRepPrimAPI_MakeBox.hxx>

namespace {

QString label(const cam::WorkpieceDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

QPushButton* buttonWithTip(const cam::WorkpieceDialog& dialog, const QString& tip)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

QPushButton* buttonWithText(const cam::WorkpieceDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(WorkpieceDialog, FreshWorkpieceReadsItsDefaults)
{
    cam::WorkpieceDialog dialog(nullptr, cam::WorkpieceManager(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Workpiece");
    EXPECT_EQ(label(dialog, "partStatus"), "❌ No solid assigned (Click 'Select Part')");
    EXPECT_EQ(label(dialog, "blankStatus"), "Block: 100.0 x 100.0 x 20.0 mm");
    EXPECT_EQ(label(dialog, "checkStatus"), "0 Fixtures / Clamps selected");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("workpieceName")->text(), "WORKPIECE");
    EXPECT_EQ(dialog.findChild<QComboBox*>("material")->currentText(), "CARBON STEEL");
    EXPECT_EQ(dialog.findChild<QComboBox*>("material")->count(), 8);
    EXPECT_TRUE(dialog.partPreviewEnabled());
}

TEST(WorkpieceDialog, PicksAndCylinderStatus)
{
    cam::WorkpieceManager workpiece;
    cam::Stock cylinder;
    cylinder.method = 2;
    cylinder.diameter = 50;
    cylinder.offsetDiameter = 2;
    cylinder.zLength = 30;
    cylinder.offsetLength = 5;
    workpiece.setStock(cylinder);
    cam::WorkpieceDialog dialog(nullptr, workpiece, nullptr);
    EXPECT_EQ(label(dialog, "blankStatus"), "Cylinder: ⌀52.0 x 35.0 mm");

    const TopoDS_Shape a = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, 10)).Shape();
    const TopoDS_Shape b = BRepPrimAPI_MakeBox(gp_Pnt(50, -10, 0), gp_Pnt(70, 20, 25)).Shape();
    dialog.onPartSelectionChanged({a, b}, {0, 1}, {"A", "B"});
    EXPECT_EQ(label(dialog, "partStatus"), "✅ Selected: 2 parts");
    // The stock, which does not hold them, follows the part's box at once.
    EXPECT_EQ(label(dialog, "blankStatus"), "Block: 70.0 x 40.0 x 25.0 mm");
    dialog.onCheckSolidToggled(a, 0, "A", true);
    EXPECT_EQ(label(dialog, "checkStatus"), "✅ 1 Fixtures / Clamps selected");
    // Reported again, a held check solid is still held once: one toggle
    // takes it away.
    dialog.onCheckSolidToggled(a, 0, "A", true);
    EXPECT_EQ(dialog.getWorkpiece().getCheckSolidIndices(), std::vector<int>{0});
    dialog.onCheckSolidToggled(a, 0, "A", false);
    EXPECT_EQ(label(dialog, "checkStatus"), "0 Fixtures / Clamps selected");
    EXPECT_TRUE(dialog.getWorkpiece().getCheckShapes().empty());
    // So also where an earlier build stored it twice.
    cam::WorkpieceManager twice;
    twice.addCheckShape(a, 0);
    twice.addCheckShape(a, 0);
    dialog.setWorkpiece(twice);
    dialog.onCheckSolidToggled(a, 0, "A", false);
    EXPECT_TRUE(dialog.getWorkpiece().getCheckSolidIndices().empty());
}

// A part pick fits the automatic blank to the part's box, and a stock that
// cannot hold the part; a stock set up round the part in Stock Setup stays.
TEST(WorkpieceDialog, APartPickKeepsAStockSetUpRoundIt)
{
    const TopoDS_Shape a = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, 10)).Shape();
    const TopoDS_Shape b = BRepPrimAPI_MakeBox(gp_Pnt(50, -10, 0), gp_Pnt(70, 20, 25)).Shape();
    // An Auto Rectangle of this size and minimum corner.
    const auto autoBox = [](double x, double y, double z, double x0, double y0, double z0) {
        cam::Stock stock;
        stock.method = 1;
        stock.xLength = x;
        stock.yLength = y;
        stock.zLength = z;
        stock.xOrigin = x0;
        stock.yOrigin = y0;
        stock.zOrigin = z0;
        return stock;
    };
    const cam::Stock window = autoBox(70, 40, 25, 0, -10, 0); // a window round both boxes
    cam::Stock fromB = autoBox(20, 30, 25, 50, -10, 0);        // the automatic blank of part B
    fromB.offsetXPlus = 2;
    cam::Stock typed; // typed in by hand round A, with extra material
    typed.xLength = 120;
    typed.zOrigin = 0;
    typed.offsetZPlus = 1;
    cam::Stock aside = typed; // typed in away from A
    aside.xOrigin = 500;
    cam::Stock bar; // a bar round A
    bar.method = 2;
    bar.diameter = 60;
    bar.zLength = 10;
    bar.xOrigin = 20;
    bar.yOrigin = 15;
    bar.zOrigin = 0;
    const struct {
        const char* name;
        cam::Stock stock;
        bool partB; // B is the part before the pick
        double x, y, z, xMin; // the stock after picking A
        const char* status;
    } cases[] = {
        {"a new stock", cam::Stock(), false, 40, 30, 10, 0, "Block: 40.0 x 30.0 x 10.0 mm"},
        {"a stock of an older file", cam::storedStockDefaults(), false, 40, 30, 10, 0,
         "Block: 40.0 x 30.0 x 10.0 mm"},
        {"the blank of the part before", fromB, true, 40, 30, 10, 0, "Block: 42.0 x 30.0 x 10.0 mm"},
        {"a window of Stock Setup", window, true, 70, 40, 25, 0, "Block: 70.0 x 40.0 x 25.0 mm"},
        {"a window of Stock Setup, no part yet", window, false, 70, 40, 25, 0, "Block: 70.0 x 40.0 x 25.0 mm"},
        {"a block typed in round A", typed, true, 120, 100, 20, 0, "Block: 120.0 x 100.0 x 21.0 mm"},
        {"a bar round A", bar, true, 100, 100, 10, 20, "Cylinder: ⌀60.0 x 10.0 mm"},
        {"a block typed in away from A", aside, true, 40, 30, 10, 0, "Block: 40.0 x 30.0 x 11.0 mm"},
    };
    for (const auto& c : cases) {
        cam::WorkpieceManager workpiece;
        if (c.partB)
            workpiece.setPartShape(b, 1, "B");
        workpiece.setStock(c.stock);
        cam::WorkpieceDialog dialog(nullptr, workpiece, nullptr);
        dialog.onPartSelectionChanged({a}, {0}, {"A"});
        const cam::Stock stock = dialog.getWorkpiece().getStock();
        EXPECT_EQ(label(dialog, "partStatus"), "✅ Selected: A") << c.name;
        EXPECT_DOUBLE_EQ(stock.xLength, c.x) << c.name;
        EXPECT_DOUBLE_EQ(stock.yLength, c.y) << c.name;
        EXPECT_DOUBLE_EQ(stock.zLength, c.z) << c.name;
        EXPECT_DOUBLE_EQ(stock.xOrigin, c.xMin) << c.name;
        EXPECT_EQ(label(dialog, "blankStatus"), c.status) << c.name;
        EXPECT_EQ(stock.offsetXPlus, c.stock.offsetXPlus) << c.name << ": extra material stays";
    }

    // A window of Stock Setup that is the exact box of the parts before is
    // still Stock Setup's: picking one of them keeps it.
    {
        cam::WorkpieceManager both;
        both.setPartShapes({a, b}, {0, 1}, {"A", "B"});
        both.setStock(window);
        both.setStockSetUp(true);
        cam::WorkpieceDialog dialog(nullptr, both, nullptr);
        dialog.onPartSelectionChanged({a}, {0}, {"A"});
        EXPECT_EQ(label(dialog, "blankStatus"), "Block: 70.0 x 40.0 x 25.0 mm");
        EXPECT_TRUE(dialog.getWorkpiece().isStockSetUp());
        // Picking a part it cannot hold fits the stock to that part, which
        // then follows the part again.
        const TopoDS_Shape far = BRepPrimAPI_MakeBox(gp_Pnt(200, 0, 0), gp_Pnt(210, 10, 10)).Shape();
        dialog.onPartSelectionChanged({far}, {2}, {"far"});
        EXPECT_EQ(label(dialog, "blankStatus"), "Block: 10.0 x 10.0 x 10.0 mm");
        EXPECT_FALSE(dialog.getWorkpiece().isStockSetUp());
    }

    // Stock Setup keeps a window round a body to the micrometre: it still
    // holds that body.
    const TopoDS_Shape odd = BRepPrimAPI_MakeBox(gp_Pnt(-0.0004, 0, 0), gp_Pnt(40.0004, 30, 10)).Shape();
    cam::WorkpieceManager rounded;
    rounded.setStock(autoBox(40, 30, 10, 0, 0, 0));
    cam::WorkpieceDialog dialog(nullptr, rounded, nullptr);
    dialog.onPartSelectionChanged({odd}, {0}, {"odd"});
    EXPECT_DOUBLE_EQ(dialog.getWorkpiece().getStock().xLength, 40);
    EXPECT_DOUBLE_EQ(dialog.getWorkpiece().getStock().xOrigin, 0);
}

TEST(WorkpieceDialog, OkTrimsTheNameAndKeepsAnUnlistedMaterial)
{
    cam::WorkpieceManager workpiece;
    workpiece.setMaterial("COPPER C110");
    cam::WorkpieceDialog dialog(nullptr, workpiece, nullptr);
    auto* material = dialog.findChild<QComboBox*>("material");
    EXPECT_EQ(material->count(), 9);
    EXPECT_EQ(material->currentText(), "COPPER C110");
    dialog.findChild<QLineEdit*>("workpieceName")->setText("  shop 7  ");
    buttonWithText(dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getWorkpiece().getName(), "shop 7");
    EXPECT_EQ(dialog.getWorkpiece().getMaterial(), "COPPER C110");
    // A listed material loaded next drops the extra item.
    dialog.setWorkpiece(cam::WorkpieceManager());
    EXPECT_EQ(material->count(), 8);
    EXPECT_EQ(material->currentText(), "CARBON STEEL");
}

TEST(WorkpieceDialog, BlankEyeFollowsTheStock)
{
    cam::WorkpieceManager workpiece;
    workpiece.getStock().isVisible = true;
    cam::WorkpieceDialog dialog(nullptr, workpiece, nullptr);
    QPushButton* eye = buttonWithTip(dialog, "Toggle Blank Stock Visibility");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->styleSheet(), "color: #fbbf24;");
    QSignalSpy toggled(&dialog, &cam::WorkpieceDialog::previewBlankToggled);
    eye->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_EQ(eye->styleSheet(), "color: #475569;");
    EXPECT_FALSE(dialog.getWorkpiece().getStock().isVisible);
    // The next opening reads the flag back from the stock.
    dialog.setWorkpiece(workpiece);
    EXPECT_EQ(eye->styleSheet(), "color: #fbbf24;");
    workpiece.getStock().isVisible = false;
    dialog.setWorkpiece(workpiece);
    EXPECT_EQ(eye->styleSheet(), "color: #475569;");
}
