/*
 * Checks how source layers are turned into new numbered levels, and the limit of 1,000 such
 * layers, on plain lists without any DXF bytes.
 */
#include <QString>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"

using namespace geom;

// Numbering starts after the highest existing level, 7, and follows first appearance: B gets 8, A
// 9, and "0" 10, while the second B reuses 8. The file name loses only its last suffix.
TEST(DxfLevels, GivesEachLayerANewLevelAboveTheExistingOnes)
{
    const DxfLevelPlan plan =
        planDxfLevels({"B", "A", "B", "0"}, {1, 2, 7}, QStringLiteral("/tmp/parts/bracket.rev.dxf"));
    EXPECT_EQ(plan.entityLevels, (std::vector<int>{8, 9, 8, 10}));
    const std::vector<std::pair<int, QString>> levels{
        {10, "bracket.rev / 0"}, {9, "bracket.rev / A"}, {8, "bracket.rev / B"}};
    EXPECT_EQ(plan.newLevels, levels);

    // Layer names compare exactly.
    EXPECT_EQ(planDxfLevels({"A", "a"}, {1}, "x.dxf").newLevels.size(), 2u);
}

TEST(DxfLevels, BoundsTheNumberOfNewLevels)
{
    QList<QString> layers;
    for (int i = 0; i < 1000; ++i)
        layers.append(QStringLiteral("L%1").arg(i));
    const DxfLevelPlan plan = planDxfLevels(layers, {1}, "many.dxf");
    ASSERT_EQ(plan.newLevels.size(), 1000u);
    EXPECT_EQ(plan.entityLevels.front(), 2);
    EXPECT_EQ(plan.entityLevels.back(), 1001);

    // One more distinct layer makes 1,001.
    layers.append("one more");
    try {
        planDxfLevels(layers, {1}, "many.dxf");
        ADD_FAILURE() << "1,001 layers were planned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DXF uses more than 1,000 source layers; import them onto the current level.");
    }
}
