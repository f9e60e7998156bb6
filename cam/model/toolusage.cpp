/*
 * Decides which operations go stale when library cutters change and whether a cutter can do an
 * operation's kind of work, and words the messages for a missing or unsuited tool. The unsuited
 * message asks cutterSuitsOperation first, so text and verdict cannot disagree. Tools are looked
 * up by id in the shared ToolLibrary; the only change made to an operation is setting isDirty.
 */
#include "cam/model/toolusage.h"

#include "cam/model/chainoperations.h"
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
        // Compares the objects, not the ids: getTool prefers a project tool, so a different
        // pointer means the operation cuts with the project's own tool. When both lookups give
        // null they are equal, so an operation whose tool was deleted is marked too.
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

namespace {

bool cutsAlongAxisOnly(const Tool& tool)
{
    return tool.type == ToolType::Drill || tool.type == ToolType::SpotDrill || tool.type == ToolType::Tap;
}

// A contour or 3D contour cut as a chamfer, by the cone of the cutter's point.
bool chamfersByThePoint(const Operation& operation)
{
    if (operation.type != OperationType::Contour && operation.type != OperationType::Contour3D)
        return false;
    const auto* contour = dynamic_cast<const ContourOperation*>(&operation);
    return contour && (contour->method == 2 || contour->method == 3);
}

bool mills(OperationType type)
{
    switch (type) {
    case OperationType::Facing:
    case OperationType::Contour:
    case OperationType::Pocket:
    case OperationType::TaperContour:
    case OperationType::Contour3D:
    case OperationType::Flowline:
    case OperationType::CavityMill:
    case OperationType::RestMill:
    case OperationType::ZLevelProfile:
    case OperationType::ContourArea:
    case OperationType::Flowcut:
        return true;
    // A type not listed counts as not milling, and cutterSuitsOperation then accepts every cutter
    // for it.
    default:
        return false;
    }
}

} // namespace

bool cutterSuitsOperation(const Operation& operation, const Tool& tool)
{
    // A drill on a Pocket is refused below; on a Contour with method 2 it passes.
    if (!mills(operation.type) || !cutsAlongAxisOnly(tool))
        return true;
    // A tap has no point to chamfer with.
    return tool.type != ToolType::Tap && chamfersByThePoint(operation);
}

QString unsuitedCutterMessage(const Operation& operation, const Tool& tool)
{
    if (cutterSuitsOperation(operation, tool))
        return QString();
    return QStringLiteral("%1 is a drill, spot drill or tap and cannot mill; choose an end mill or another milling "
                          "cutter on the Tool page.")
        .arg(tool.name.isEmpty() ? QStringLiteral("The cutter") : tool.name);
}

} // namespace cam
