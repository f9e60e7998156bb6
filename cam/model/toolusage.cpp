#include "cam/model/toolusage.h"

#include "cam/model/toollibrary.h"

namespace cam {

int markOperationsUsingLibraryTools(const std::vector<std::shared_ptr<Operation>>& operations,
                                    const QStringList& ids)
{
    const ToolLibrary& library = ToolLibrary::instance();
    int marked = 0;
    for (const std::shared_ptr<Operation>& operation : operations) {
        if (!operation || !ids.contains(operation->toolId))
            continue;
        if (library.getTool(operation->toolId) != library.getLibraryTool(operation->toolId))
            continue;
        operation->isDirty = true;
        ++marked;
    }
    return marked;
}

QString missingToolMessage(const QString& toolId)
{
    const QString cause = toolId.isEmpty()
                              ? QStringLiteral("The operation has no tool.")
                              : QStringLiteral("The operation's tool is missing: it is in neither the project nor the "
                                               "tool library (it was deleted).");
    return cause + QStringLiteral(" Choose a tool on the operation's Tool page, then generate the operation again.");
}

} // namespace cam
