/*
 * Checks the final sizes and the Z range worked out from a Stock. The tests set plain fields on a
 * fresh object and read the derived values back; in the first one the changes pile up, so later
 * numbers depend on earlier assignments.
 */
#include <gtest/gtest.h>

#include "cam/model/stock.h"

using cam::Stock;

TEST(Stock, DefaultsAndFinalSizes)
{
    Stock s;
    EXPECT_EQ(s.method, 0);
    EXPECT_EQ(s.solidLevelId, -1);
    EXPECT_FALSE(s.isVisible);
    EXPECT_DOUBLE_EQ(s.finalXLength(), 100.0);
    EXPECT_DOUBLE_EQ(s.finalYLength(), 100.0);
    EXPECT_DOUBLE_EQ(s.finalZLength(), 20.0);
    EXPECT_DOUBLE_EQ(s.finalDiameter(), 100.0);
    EXPECT_DOUBLE_EQ(s.finalCylinderLength(), 20.0);

    s.offsetXPlus = 2;
    s.offsetXMinus = 3;
    EXPECT_DOUBLE_EQ(s.finalXLength(), 105.0);

    // The cylinder length ignores the Z allowances and the block height the
    // cylinder's.
    s.zLength = 30;
    s.offsetLength = 5;
    s.offsetZPlus = 7;
    s.offsetZMinus = 1;
    // The cylinder is 30 + 5 = 35 long, the block 30 + 7 + 1 = 38 high.
    EXPECT_DOUBLE_EQ(s.finalCylinderLength(), 35.0);
    EXPECT_DOUBLE_EQ(s.finalZLength(), 38.0);

    // No validation: a negative allowance shrinks the size.
    s.offsetYPlus = -150;
    EXPECT_DOUBLE_EQ(s.finalYLength(), -50.0);
}

TEST(Stock, ZRangeFollowsTheMethod)
{
    struct Case {
        int method;
        double bottom;
        double top;
    };
    // zOrigin 4, offsetZMinus 1, zLength 30, offsetZPlus 2, offsetLength 5
    const Case cases[] = {{0, 3.0, 36.0}, {1, 3.0, 36.0}, {2, 3.0, 38.0}, {3, 3.0, 36.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Stock s;
        s.method = c.method;
        s.zOrigin = 4;
        s.offsetZMinus = 1;
        s.zLength = 30;
        s.offsetZPlus = 2;
        s.offsetLength = 5;
        const cam::StockZRange r = cam::stockZRange(s);
        EXPECT_DOUBLE_EQ(r.bottom, c.bottom);
        // The top is the bottom, 4 - 1 = 3, plus the final height. That is 30 + 2 + 1 = 33, giving
        // 36, except for method 2, where the cylinder length 30 + 5 = 35 gives 38.
        EXPECT_DOUBLE_EQ(r.top, c.top);
    }
}
