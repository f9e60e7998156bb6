/*
 * Gives each distinct source layer its own new level and maps each entity to the level of its
 * layer. Numbers follow the order in which layers first appear, while the list of new levels comes
 * out sorted by layer name, because it is read back from the map.
 */
#include "exchange/dxf/drawingexchange.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <stdexcept>

namespace geom {

namespace {

// Each new level is sorted in and announced on its own, so thousands of
// them would stall the program.
constexpr int kLayerLimit = 1000;

} // namespace

DxfLevelPlan planDxfLevels(const QList<QString>& sourceLayers,
                           const std::vector<int>& existingLevelIds, const QString& filePath)
{
    // Starts above the highest existing id: ids 2 and 7 give 8, and no ids give 1.
    int next = 1;
    for (const int id : existingLevelIds)
        next = std::max(next, id + 1);

    QMap<QString, int> levelOfLayer;
    DxfLevelPlan plan;
    plan.entityLevels.reserve(std::size_t(sourceLayers.size()));
    for (const QString& layer : sourceLayers) {
        auto it = levelOfLayer.find(layer);
        if (it == levelOfLayer.end()) {
            // Only an unseen layer is tested, so the 1,000th distinct layer still passes.
            if (levelOfLayer.size() >= kLayerLimit)
                throw std::runtime_error(
                    "DXF uses more than 1,000 source layers; import them onto the current level.");
            it = levelOfLayer.insert(layer, next++);
        }
        plan.entityLevels.push_back(it.value());
    }

    const QString base = QFileInfo(filePath).completeBaseName();
    for (auto it = levelOfLayer.cbegin(); it != levelOfLayer.cend(); ++it)
        plan.newLevels.emplace_back(it.value(), base + QStringLiteral(" / ") + it.key());
    return plan;
}

} // namespace geom
