#pragma once

#include <QStringList>

#include <memory>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/tool.h"

namespace cam {

// Marks for regeneration the operations that machine with one of the given
// library cutters directly (no project tool in front of the id, or the id
// gone from both); returns how many were marked.
int markOperationsUsingLibraryTools(const std::vector<std::shared_ptr<Operation>>& operations,
                                    const QStringList& ids);

// What the user is told about an operation whose tool (`toolId`) is in
// neither the project nor the tool library: the cause, and the way out.
QString missingToolMessage(const QString& toolId);

// Whether the cutter can do the operation's work. Drills, spot drills and
// taps cut only along their axis: they cannot face, contour, pocket or
// finish surfaces, though a drill's point cuts a 2D or 3D chamfer. Drilling,
// thread milling and engraving take whatever cutter their own checks allow.
bool cutterSuitsOperation(const Operation& operation, const Tool& tool);

// What the user is told when the cutter does not suit the operation; empty
// when it does.
QString unsuitedCutterMessage(const Operation& operation, const Tool& tool);

} // namespace cam
