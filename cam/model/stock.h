#pragma once

#include <QMetaType>

namespace cam {

// The raw material on the machine: a block (methods 0 and 1), a cylinder
// along +Z (method 2) or the solid on a drawing level (method 3), each with
// per-side allowances. A plain value: every holder keeps its own copy.
struct Stock {
    int method = 0; // 0 Manual Rectangle, 1 Auto Rectangle, 2 Auto Cylinder, 3 Solid Model
    double xLength = 100.0;
    double yLength = 100.0;
    double zLength = 20.0; // also the cylinder's length
    double diameter = 100.0;
    double offsetXPlus = 0.0;
    double offsetXMinus = 0.0;
    double offsetYPlus = 0.0;
    double offsetYMinus = 0.0;
    double offsetZPlus = 0.0;
    double offsetZMinus = 0.0;
    double offsetDiameter = 0.0;
    double offsetLength = 0.0;
    // Rectangle: the nominal block's minimum corner. Cylinder: X/Y of its axis.
    double xOrigin = 0.0;
    double yOrigin = 0.0;
    // Bottom of the nominal stock. A new stock has its top at program zero,
    // where new operations start cutting (their top of stock is near 0).
    double zOrigin = -20.0;
    int solidLevelId = -1;
    bool isVisible = false;

    Stock() = default;

    double finalXLength() const;
    double finalYLength() const;
    double finalZLength() const;
    double finalDiameter() const;
    double finalCylinderLength() const;
};

// Bottom and top Z of the final stock, for every method.
struct StockZRange {
    double bottom = 0.0;
    double top = 0.0;
};

// bottom = zOrigin - offsetZMinus; the height is finalCylinderLength for a
// cylinder (method 2) and finalZLength otherwise.
StockZRange stockZRange(const Stock& stock);

// The stock a project file means where it names no stock, or leaves a
// field out: the defaults, but with the bottom at Z 0 as files were written
// before a new stock's top was put at program zero.
Stock storedStockDefaults();

// Every field but the display's visibility flag.
bool sameStockSetup(const Stock& a, const Stock& b);

} // namespace cam

Q_DECLARE_METATYPE(cam::Stock)
