#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include <TopoDS_Face.hxx>

#include "cam/model/toolpath.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"

namespace cam {

// The value is stored in each operation's `type` and in the project file.
enum class OperationType : int {
    Facing = 0,
    Contour = 1,
    Pocket = 2,
    Drill = 3,
    TaperContour = 4,
    Thread = 5,
    Contour3D = 6,
    Flowline = 7,
    CavityMill = 8,
    RestMill = 9,
    ZLevelProfile = 10,
    ContourArea = 11,
    Flowcut = 12,
    Transform = 13,
    Engraving = 14,
};

// Index of each height in zReferenceModes / zReferenceOffsets.
enum ZReferenceIndex { ZRefClearance = 0, ZRefRetract = 1, ZRefFeed = 2, ZRefTopOfStock = 3, ZRefDepth = 4 };

// (solid index, face index) of a face of an imported solid.
using FaceReference = std::pair<int, int>;

// Base of the fifteen operation types: the parameters every type shares, the
// picked geometry, the toolpath and the state flags. The project file keeps
// each field under its own name unless marked otherwise. The `type` field, not the
// dynamic class, decides how the rest of the program treats an operation.
// Plain data without locks: callers that generate on another thread work on a
// clone and move it back after success.
class Operation {
public:
    virtual ~Operation();
    // A std::make_shared copy of the same dynamic type (same id and toolpath).
    virtual std::shared_ptr<Operation> clone() const = 0;

    // Fits arcs into the toolpath when useArcFilter is set; a tolerance of 0
    // or below uses arcFilterTolerance.
    void applyArcFilter(double tolerance);

    QString id;
    QString name;
    OperationType type;
    std::vector<geom::Entity> geometry;
    std::vector<geom::GeometryChain> chains;
    std::vector<TopoDS_Face> protectionSheetFaces; // not saved; rebuilt from the indices
    // Saved (as "solid"/"face" objects) only for cavity and rest mills.
    std::vector<FaceReference> protectionSheetIndices;
    // Names of deleted bodies whose faces or solid it machined: it is not
    // regenerated until its geometry is picked again, unless it machined
    // the whole part (Full Solid), when it takes the part's bodies as they
    // are at its next generation. Saved only when any.
    std::vector<QString> deletedBodies;
    bool deletedFromWholePart = false;
    QString toolId;
    bool forceToolChange = false;
    bool programStopBefore = false;
    double clearanceHeight = 50.0;
    double retractHeight = 25.0;
    double feedHeight = 10.0;
    double topOfStock = 0.5;
    double depth = 0.0;
    // Per height (clearance, retract, feed plane, top of stock, depth):
    // 0 absolute, 1 relative to the geometry's Z, 2 relative to topOfStock.
    // Saved together as "zReferences", five {"mode", "offset"} objects.
    std::array<int, 5> zReferenceModes{{0, 0, 0, 0, 0}};
    std::array<double, 5> zReferenceOffsets{{0.0, 0.0, 0.0, 0.0, 0.0}};
    bool useDepthCuts = false;
    double maxRoughingStepDown = 2.0;
    int finishPasses = 1;
    double finishStepDown = 0.5;
    bool useArcFilter = false;
    double arcFilterTolerance = 0.008;
    std::vector<ToolpathMove> toolpath;
    bool isDirty = true;
    bool isVisible = true;

    // Member-wise, id and toolpath included; assigning a base part copies
    // every common field.
    Operation(const Operation&) = default;
    Operation& operator=(const Operation&) = default;
    Operation(Operation&&) = default;
    Operation& operator=(Operation&&) = default;

protected:
    explicit Operation(OperationType type);

    // Every type's constructor sets the five heights again; these are the
    // common values.
    void setHeights(double clearance = 50.0, double retract = 25.0, double feed = 10.0, double top = 0.5,
                    double finalDepth = 0.0);
};

// A new operation id: a UUID as lower-case text without braces.
QString newOperationId();

} // namespace cam
