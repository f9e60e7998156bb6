/*
 * Settles, before a toolpath is calculated, which shape or faces an operation cuts. Deleted bodies
 * are looked at first; then the operation's concrete type decides: a mill gets a target shape when
 * it has none, a contour area gets a face list and a rebind. Refusals come back as translated
 * text, and an operation of another type passes through with an empty one.
 */
#include "cam/panels/runtargets.h"

#include <QCoreApplication>
#include <QStringList>

#include <TopExp_Explorer.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/sheetprotection.h"
#include "cam/model/partsolids.h"
#include "cam/model/surfaceoperations.h"

namespace cam {

namespace {

QString tr(const char* text)
{
    // Looked up under the panel widget's context, since a free function has no class context of
    // its own.
    return QCoreApplication::translate("cam::ToolpathManagerWidget", text);
}

QString quotedNames(const std::vector<QString>& names)
{
    constexpr std::size_t kNamed = 3;
    QStringList quoted;
    // Names past the third are only counted: five bodies A to E read "A", "B", "C", 2 more.
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i)
        quoted.append(QStringLiteral("\"%1\"").arg(names[i]));
    if (names.size() > kNamed)
        quoted.append(tr("%1 more").arg(names.size() - kNamed));
    return quoted.join(QStringLiteral(", "));
}

// A whole-part operation with nothing to machine, naming the bodies it
// machined that were deleted.
QString noPartRefusal(const std::vector<QString>& deleted)
{
    if (deleted.empty())
        return tr("Full Solid finds no body to machine: the workpiece names no part, and every body left is its "
                  "blank, a check solid or a sheet. Name a part in the Workpiece set-up, or pick faces.");
    if (deleted.size() == 1)
        return tr("Full Solid finds no body to machine: the body %1 it machined was deleted, and every body left "
                  "is the blank, a check solid or a sheet. Name a part in the Workpiece set-up, pick faces, or "
                  "undo the delete.")
            .arg(quotedNames(deleted));
    return tr("Full Solid finds no body to machine: the bodies %1 it machined were deleted, and every body left "
              "is the blank, a check solid or a sheet. Name a part in the Workpiece set-up, pick faces, or undo "
              "the delete.")
        .arg(quotedNames(deleted));
}

QString deletedBodiesRefusal(const std::vector<QString>& names)
{
    if (names.size() == 1)
        return tr("It machines the body %1, which was deleted. Pick its geometry again (Edit Operation) or undo "
                  "the delete.")
            .arg(quotedNames(names));
    return tr("It machines the bodies %1, which were deleted. Pick its geometry again (Edit Operation) or undo "
              "the delete.")
        .arg(quotedNames(names));
}

} // namespace

QString prepareRunTarget(Operation& op, const std::vector<ImportedSolidBody>& bodies,
                         const WorkpieceManager& workpiece, const TopoDS_Shape& importedShape)
{
    // What it machined is gone: anything else would be machined in its place.
    if (!op.deletedBodies.empty() && !op.deletedFromWholePart)
        return deletedBodiesRefusal(op.deletedBodies);
    // From here on either nothing was deleted or the operation takes the whole part, so the names
    // serve only to explain a refusal.
    const std::vector<QString>& deleted = op.deletedBodies;

    const auto bodyFor = [&](int index, bool usePart) -> TopoDS_Shape {
        // With usePart the workpiece part wins even over a valid index; without it the index is
        // tried first.
        if (usePart && workpiece.hasPart())
            return workpiece.getPartShape();
        if (index >= 0 && index < static_cast<int>(bodies.size()))
            return bodies[static_cast<std::size_t>(index)].shape;
        if (bodies.empty())
            return importedShape;
        // No body named: the whole part, never the blank, a check solid or a sheet.
        return index < 0 ? modelPartSolids(workpiece, bodies).shape : bodies.front().shape;
    };
    const auto target = [&](TopoDS_Shape& shape, int index, bool usePart) {
        // A target that is already set is kept; only a missing one is looked up.
        if (shape.IsNull())
            shape = bodyFor(index, usePart);
        // Refuses only when bodies exist and the look-up still found none to machine.
        return shape.IsNull() && !bodies.empty() ? noPartRefusal(deleted) : QString();
    };

    if (auto* cavity = dynamic_cast<CavityMillOperation*>(&op)) {
        // Rebinding can throw, and it runs before the look-up, so a throw leaves the target as it
        // was.
        rebindRoughingSheets(*cavity, bodies);
        return target(cavity->targetShape, cavity->targetSolidIndex, true);
    }
    if (auto* rest = dynamic_cast<RestMillOperation*>(&op)) {
        rebindRoughingSheets(*rest, bodies);
        return target(rest->targetShape, rest->targetSolidIndex, true);
    }
    // usePart is false for this and the flowcut operation: a valid index names the body even when
    // the workpiece has a part.
    if (auto* zLevel = dynamic_cast<ZLevelProfileOperation*>(&op))
        return target(zLevel->targetShape, zLevel->targetSolidIndex, false);
    if (auto* flowcut = dynamic_cast<FlowcutOperation*>(&op))
        return target(flowcut->targetShape, flowcut->targetSolidIndex, false);
    if (auto* area = dynamic_cast<ContourAreaOperation*>(&op)) {
        // The whole part without surfaces picked: every face of its bodies now.
        if (area->selectedFaceIndices.empty() && !area->areaSelectionCleared && area->targetSolidIndex < 0
            && !bodies.empty()) {
            const PartSolids part = modelPartSolids(workpiece, bodies);
            if (part.shape.IsNull())
                return noPartRefusal(deleted);
            for (int index : part.solidIndices) {
                // The count restarts at 0 for each body, in explorer order: a body with 6 faces at
                // index 2 gives (2, 0) to (2, 5).
                int face = 0;
                for (TopExp_Explorer it(bodies[static_cast<std::size_t>(index)].shape, TopAbs_FACE); it.More();
                     it.Next())
                    area->selectedFaceIndices.emplace_back(index, face++);
            }
        }
        // Comes after the list is filled, so the faces just added are resolved in the same way as
        // picked ones.
        rebindContourAreaGeometry(*area, bodies);
    }
    return {};
}

} // namespace cam
