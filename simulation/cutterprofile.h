#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

namespace cam {

class Tool;

// A cutter as a solid of revolution: its outline as stations (height above
// the tip, radius) joined by straight segments, tip at z = 0. Built once and
// then only read, so the queries may run on several threads at once.
class CutterProfile {
public:
    struct Station {
        double z = 0.0;
        double radius = 0.0;
    };

    // 2 to 4096 stations with strictly rising z once built.
    std::vector<Station> stations;
    // The outline is only a cylinder round inserts or thread teeth.
    bool envelopeOnly = false;
    QString description;
    // No station narrows below the one before it; the queries search
    // instead of scanning.
    bool radiusNonDecreasing = false;

    // Throws std::runtime_error with a message for the user when the
    // definition does not describe a cutter; no partial profile is returned.
    static CutterProfile fromDefinition(const QJsonObject& definition);
    static CutterProfile fromTool(const Tool& tool);

    // The three queries answer -1.0 when there is no answer.
    double radiusAt(double z) const;
    double minimumRadius(double zLow, double zHigh) const;
    // Height of the underside at distance r from the axis: the lowest height
    // at which the outline reaches r.
    double bottomAtRadius(double r) const;
};

} // namespace cam
