/*
 * Turns the saved body and face numbers of a contour-area operation back into live shapes and
 * edits that selection. Rebinding looks up each pair through faceAtPosition, then splits the
 * usable bodies into one target compound and a list of others; that list is emptied each time, so
 * check bodies must be appended after rebinding. Removing a surface and reversing the direction
 * both finish by invalidating the toolpath, whereas rebinding leaves the toolpath and its dirty
 * flag untouched.
 */
#include "cam/generation3d/contourareabinding.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

namespace cam {

namespace {

bool usable(int solid, const std::vector<ImportedSolidBody>& bodies)
{
    return solid >= 0 && solid < static_cast<int>(bodies.size()) && !bodies[solid].shape.IsNull();
}

} // namespace

TopoDS_Face faceAtPosition(const TopoDS_Shape& shape, int index)
{
    if (shape.IsNull() || index < 0)
        return TopoDS_Face();
    int position = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++position) {
        if (position == index)
            return TopoDS::Face(it.Current());
    }
    return TopoDS_Face();
}

void rebindContourAreaGeometry(ContourAreaOperation& op, const std::vector<ImportedSolidBody>& bodies)
{
    // Without faces the code below falls back to whole bodies, so a deliberately emptied selection
    // has to stop here; otherwise removing the last surface would widen the job to the full model.
    if (op.areaSelectionCleared && op.selectedFaceIndices.empty())
        throw std::runtime_error("No Contour Area surfaces selected. Add a surface or explicitly select Full Solid.");

    // A throw further down leaves the operation half bound: the target is null and only the faces
    // resolved so far are listed.
    op.selectedFaces.clear();
    op.targetShape.Nullify();
    op.nonTargetShapes.clear();
    std::set<int> targets;
    for (const FaceReference& ref : op.selectedFaceIndices) {
        if (!usable(ref.first, bodies) || ref.second < 0)
            throw std::runtime_error("Contour Area selected body is missing; reselect geometry.");
        const TopoDS_Face face = faceAtPosition(bodies[ref.first].shape, ref.second);
        if (face.IsNull())
            throw std::runtime_error("Contour Area selected face is missing; reselect geometry.");
        op.selectedFaces.push_back(face);
        targets.insert(ref.first);
    }
    if (targets.empty()) {
        // A negative index stands for every usable body; null shapes are skipped, not reported.
        if (op.targetSolidIndex < 0) {
            for (int i = 0; i < static_cast<int>(bodies.size()); ++i) {
                if (usable(i, bodies))
                    targets.insert(i);
            }
        } else if (usable(op.targetSolidIndex, bodies)) {
            targets.insert(op.targetSolidIndex);
        } else {
            throw std::runtime_error("Contour Area target body is missing.");
        }
    }
    if (targets.empty())
        throw std::runtime_error("Select a Contour Area target model.");

    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    std::vector<TopoDS_Shape> others;
    for (int i = 0; i < static_cast<int>(bodies.size()); ++i) {
        if (!usable(i, bodies))
            continue;
        // With bodies 0, 1 and 2 and faces picked on body 1 only, the compound holds body 1 and
        // the others are 0 and 2.
        if (targets.count(i))
            builder.Add(compound, bodies[i].shape);
        else
            others.push_back(bodies[i].shape);
    }
    op.targetShape = compound;
    op.nonTargetShapes = std::move(others);
}

void appendCheckBodies(ContourAreaOperation& op, const std::vector<TopoDS_Shape>& checkShapes)
{
    for (const TopoDS_Shape& shape : checkShapes) {
        // IsSame ignores orientation, so a reversed copy counts as present. Testing the growing
        // list also drops repeats within checkShapes.
        const bool present = std::any_of(op.nonTargetShapes.begin(), op.nonTargetShapes.end(),
                                         [&shape](const TopoDS_Shape& other) { return other.IsSame(shape); });
        if (!present)
            op.nonTargetShapes.push_back(shape);
    }
}

void invalidateContourArea(ContourAreaOperation& op)
{
    op.toolpath.clear();
    op.isDirty = true;
    op.contourAreaEngineVersion = 0;
    op.areaGeneratedSignature.clear();
}

void removeContourAreaSurface(ContourAreaOperation& op, int surfaceIndex)
{
    if (surfaceIndex < 0 || surfaceIndex >= static_cast<int>(op.selectedFaces.size()))
        throw std::runtime_error("Select a machining surface to remove.");
    // References are either absent or parallel to the faces; with unequal lengths the erase below
    // could drop the wrong pair.
    if (!op.selectedFaceIndices.empty() && op.selectedFaceIndices.size() != op.selectedFaces.size())
        throw std::runtime_error("Surface references are incomplete; reselect geometry.");
    op.selectedFaces.erase(op.selectedFaces.begin() + surfaceIndex);
    if (!op.selectedFaceIndices.empty())
        op.selectedFaceIndices.erase(op.selectedFaceIndices.begin() + surfaceIndex);
    op.areaSelectionCleared = op.selectedFaces.empty();
    op.chains.clear();
    op.geometry.clear();
    invalidateContourArea(op);
}

void reverseContourAreaDirection(ContourAreaOperation& op)
{
    // 270 becomes 90. fmod keeps the sign, so -270 becomes -90.
    op.cuttingAngle = std::fmod(op.cuttingAngle + 180.0, 360.0);
    op.climbMilling = !op.climbMilling;
    invalidateContourArea(op);
}

} // namespace cam
