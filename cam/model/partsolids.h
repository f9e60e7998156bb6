#pragma once

#include <vector>

#include <TopoDS_Shape.hxx>

struct ImportedSolidBody;

namespace cam {

class WorkpieceManager;

// The bodies a whole-model operation machines and the check before posting
// guards: the workpiece's part where one is named, otherwise every solid body
// except the workpiece's blank, its check solids and sheets (which protect
// material rather than being cut). One body is returned as itself, several as
// a compound of them; the shape is null when there is none (a 2D drawing).
struct PartSolids {
    TopoDS_Shape shape;
    std::vector<int> solidIndices; // positions in the body list; empty for a workpiece part kept without them
};

PartSolids modelPartSolids(const WorkpieceManager& workpiece, const std::vector<ImportedSolidBody>& bodies);

// Every body that is neither a sheet nor null, ignoring the workpiece: what a
// stored "every solid" target (no index, no faces) stands for.
PartSolids everySolidBody(const std::vector<ImportedSolidBody>& bodies);

// The target index an operation keeps for `part`: its one body, or -1 for
// several bodies (or a part kept without them), which a stored target reads
// back as by the rules above.
int storedTargetIndex(const PartSolids& part);

} // namespace cam
