#pragma once

#include <QStringList>

#include <memory>
#include <vector>

#include "cam/model/operation.h"

namespace cam {

// Marks for regeneration the operations that machine with one of the given
// library cutters directly (no project tool in front of the id, or the id
// gone from both); returns how many were marked.
int markOperationsUsingLibraryTools(const std::vector<std::shared_ptr<Operation>>& operations,
                                    const QStringList& ids);

// What the user is told about an operation whose tool (`toolId`) is in
// neither the project nor the tool library: the cause, and the way out.
QString missingToolMessage(const QString& toolId);

} // namespace cam
