#pragma once

#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "cam/model/workpiecemanager.h"
#include "geometry/importedsolidbody.h"

namespace core {

// The references an operation keeps to bodies, by position in the list.
struct BodyReferences {
    std::vector<cam::FaceReference> faces;
    std::vector<cam::FaceReference> sheets;
    int target = -1;
    bool selectionCleared = false; // contour area: no surface chosen
    std::vector<QString> deletedBodies;
    bool deletedFromWholePart = false;

    bool operator==(const BodyReferences& other) const;
};

BodyReferences bodyReferences(cam::Operation& op);
void setBodyReferences(cam::Operation& op, const BodyReferences& references);

// The workpiece's roles: part, check solids and blank.
struct WorkpieceRoles {
    std::vector<int> part;
    std::vector<int> checks;
    int blank = -1;

    bool operator==(const WorkpieceRoles& other) const;
};

WorkpieceRoles workpieceRoles(const cam::WorkpieceManager& workpiece);
// The roles given back on `bodies`, which the indices name.
void setWorkpieceRoles(cam::WorkpieceManager& workpiece, const WorkpieceRoles& roles,
                       const std::vector<ImportedSolidBody>& bodies);

// What deleting bodies took from the operations and the workpiece: kept so
// that bringing the same bodies back (Undo) gives it back, as long as
// nothing has been changed there since.
struct BodyRemoval {
    std::vector<TopoDS_Shape> before; // the body list before the deletion
    std::vector<TopoDS_Shape> after;  // and after it
    WorkpieceRoles workpieceBefore;
    WorkpieceRoles workpieceAfter;
    struct Target {
        std::weak_ptr<cam::Operation> operation;
        BodyReferences before;
        BodyReferences after;
        std::vector<QString> deleted; // the deleted bodies it machined
        bool wholePart = false;       // it machines the part's bodies (Full Solid), not picked ones
    };
    std::vector<Target> targets;
};

// Before the references are renumbered by `map` (-1 for a deleted body):
// every operation that machines a deleted body.
BodyRemoval beginBodyRemoval(const std::vector<ImportedSolidBody>& bodies, const std::vector<int>& map,
                             const cam::WorkpieceManager& workpiece,
                             const std::vector<std::shared_ptr<cam::Operation>>& operations);

// After the renumbering: those operations lose their toolpath and keep the
// deleted bodies' names. One on picked geometry is refused until it is
// picked again; a whole-part one is left to take the part's bodies as they
// are at its next generation. The state left is recorded.
void finishBodyRemoval(BodyRemoval& removal, const std::vector<ImportedSolidBody>& bodies,
                       const cam::WorkpieceManager& workpiece);

// The removal that going from `current` to `next` brings back, or -1.
int undoneRemoval(const std::vector<BodyRemoval>& removals, const std::vector<ImportedSolidBody>& current,
                  const std::vector<ImportedSolidBody>& next);

} // namespace core
