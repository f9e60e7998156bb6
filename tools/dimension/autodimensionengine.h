#pragma once

#include <string>
#include <vector>

#include "geometry/geometry.h"

// Settings of one automatic dimensioning run; the dialog fills every field.
struct AutoDimensionConfig {
    bool horizontalLengths = true;
    bool symmetricDiameters = true;
    bool radiusCallouts = true;
    bool chamferCallouts = true;
    // 0 profile side, 1 right (+X), anything else left (-X).
    int diameterPlacement = 0;
    double centerlineY = 0.0;
    double customDatumX = 0.0;
    bool useLeftmostDatum = true;
    double initialOffset = 15.0;
    double stackSpacing = 12.0;
    double textHeight = 14.0;
    double arrowSize = 2.5;
    double lineThickness = 1.2;
    int decimalPlaces = 2;
};

// Dimensions a profile drawn in one 2D plane frame (x along the part, y
// across it): stacked lengths from one datum, symmetric diameters about a
// horizontal centerline, radius and chamfer callouts. Pure, no state.
class AutoDimensionEngine {
public:
    // Lengths, then diameters, radius callouts and chamfer callouts. Only
    // lines and arcs are read; `plane` is copied into every result.
    static std::vector<geom::Dimension> generateProfileDimensions(const std::vector<geom::Entity>& entities,
                                                                  const AutoDimensionConfig& config,
                                                                  const std::string& plane);

    // The members of `generated`, in order, that no dimension of `existing`
    // already shows at the generated one's decimal places.
    static std::vector<geom::Dimension> excludeExistingDimensions(const std::vector<geom::Dimension>& generated,
                                                                  const std::vector<geom::Entity>& existing);
};
