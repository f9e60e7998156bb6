/*
 * Gathers the bodies that count as the part into one shape, together with their positions in the
 * body list. A part named in the workpiece wins; otherwise the list is filtered, with or without
 * the workpiece's exclusions.
 */
#include "cam/model/partsolids.h"

#include <BRep_Builder.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Compound.hxx>

#include "cam/model/workpiecemanager.h"
#include "geometry/importedsolidbody.h"

namespace cam {
namespace {

bool isSheet(const TopoDS_Shape& shape) { return shape.ShapeType() == TopAbs_FACE; }

PartSolids collect(const std::vector<ImportedSolidBody>& bodies, const WorkpieceManager* workpiece)
{
    PartSolids part;
    std::vector<TopoDS_Shape> shapes;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const TopoDS_Shape& shape = bodies[i].shape;
        const int index = static_cast<int>(i);
        if (shape.IsNull() || isSheet(shape))
            continue;
        // With body 0 as the blank, 2 a sheet, and 1 and 3 plain solids, the result is a compound
        // of 1 and 3 with indices {1, 3}. The indices refer to the unfiltered list, so they go
        // stale when bodies are inserted or removed.
        if (workpiece && (index == workpiece->getBlankSolidIndex() || workpiece->isCheckSolid(index)))
            continue;
        shapes.push_back(shape);
        part.solidIndices.push_back(index);
    }
    // A single body skips the compound, so the caller gets the body's own shape type.
    if (shapes.size() == 1) {
        part.shape = shapes.front();
    } else if (!shapes.empty()) {
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        for (const TopoDS_Shape& shape : shapes)
            builder.Add(compound, shape);
        part.shape = compound;
    }
    return part;
}

} // namespace

PartSolids modelPartSolids(const WorkpieceManager& workpiece, const std::vector<ImportedSolidBody>& bodies)
{
    if (workpiece.hasPart())
        return {workpiece.getPartShape(), workpiece.getPartSolidIndices()};
    return collect(bodies, &workpiece);
}

PartSolids everySolidBody(const std::vector<ImportedSolidBody>& bodies) { return collect(bodies, nullptr); }

int storedTargetIndex(const PartSolids& part)
{
    // An empty index list also gives -1, so front() is reached only with exactly one entry.
    return part.solidIndices.size() == 1 ? part.solidIndices.front() : -1;
}

} // namespace cam
