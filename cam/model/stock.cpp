/*
 * Derives the final stock size and Z range from the nominal size plus allowances, and compares two
 * setups.
 */
#include "cam/model/stock.h"

namespace cam {

double Stock::finalXLength() const { return xLength + offsetXPlus + offsetXMinus; }
double Stock::finalYLength() const { return yLength + offsetYPlus + offsetYMinus; }
double Stock::finalZLength() const { return zLength + offsetZPlus + offsetZMinus; }
double Stock::finalDiameter() const { return diameter + offsetDiameter; }
// A cylinder takes its extra length from offsetLength; offsetZPlus has no part in it.
double Stock::finalCylinderLength() const { return zLength + offsetLength; }

StockZRange stockZRange(const Stock& stock)
{
    StockZRange range;
    range.bottom = stock.zOrigin - stock.offsetZMinus;
    // With zOrigin -20, zLength 20, offsetZMinus 2 and offsetZPlus 1, a block's bottom is -22, its
    // height 23 and its top 1. For a cylinder offsetZMinus only shifts the bottom, without adding
    // height.
    range.top = range.bottom + (stock.method == 2 ? stock.finalCylinderLength() : stock.finalZLength());
    return range;
}

Stock storedStockDefaults()
{
    Stock stock;
    stock.zOrigin = 0.0;
    return stock;
}

bool sameStockSetup(const Stock& a, const Stock& b)
{
    // Exact comparison, so the smallest change counts as different. A new Stock field must be
    // added here or changes to it go unnoticed.
    return a.method == b.method && a.xLength == b.xLength && a.yLength == b.yLength && a.zLength == b.zLength
           && a.diameter == b.diameter && a.offsetXPlus == b.offsetXPlus && a.offsetXMinus == b.offsetXMinus
           && a.offsetYPlus == b.offsetYPlus && a.offsetYMinus == b.offsetYMinus && a.offsetZPlus == b.offsetZPlus
           && a.offsetZMinus == b.offsetZMinus && a.offsetDiameter == b.offsetDiameter
           && a.offsetLength == b.offsetLength && a.xOrigin == b.xOrigin && a.yOrigin == b.yOrigin
           && a.zOrigin == b.zOrigin && a.solidLevelId == b.solidLevelId;
}

} // namespace cam
