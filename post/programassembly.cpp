/*
 * Assembles the complete program text of one post from a list of operations. assembleProgram
 * expands transforms, checks the resulting operations, then joins header, tool changes, operation
 * bodies and footer from the format methods. currentToolId and stopPending carry over from one
 * operation to the next, so the operations must be formatted in program order. Refusals are thrown
 * as std::runtime_error and the text is returned only when finished, so a caller gets no partial
 * program.
 */
#include "post/postprocessor.h"

#include <QHash>

#include <array>

#include <cmath>
#include <stdexcept>

#include "cam/generation2d/mill2dheights.h"
#include "cam/generation3d/zlevelgenerator.h"
#include "cam/model/arcfilter.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/testrelease.h"
#include "post/toolpathcurrency.h"

namespace cam {

namespace {

using OperationList = std::vector<std::shared_ptr<Operation>>;

// Nested transforms expand one level per pass; a deeper chain than this can
// only be a transform that (indirectly) holds itself.
constexpr int kMaxTransformNesting = 32;

const char* const kTransformStale = "Toolpath Transform source has changed. Regenerate before posting.";
const char* const kStopUnsupported = "M00 after operation is currently supported only by Fanuc and Haas posts.";

bool holdsTransform(const OperationList& operations)
{
    // Null entries are passed over here and kept by expandTransforms, so that assembleProgram can
    // refuse them with its own message.
    for (const auto& op : operations) {
        if (op && op->type == OperationType::Transform && std::dynamic_pointer_cast<TransformOperation>(op))
            return true;
    }
    return false;
}

// Each transform replaced by its generated copies, in their stored order.
OperationList expandTransforms(OperationList operations)
{
    // A transform of a transform takes two passes. The list is a by-value copy, so the caller's
    // stays as it was.
    for (int depth = 0; holdsTransform(operations); ++depth) {
        if (depth >= kMaxTransformNesting)
            throw std::runtime_error(kTransformStale);
        OperationList expanded;
        expanded.reserve(operations.size());
        for (const auto& op : operations) {
            const auto transform = std::dynamic_pointer_cast<TransformOperation>(op);
            if (!transform) {
                expanded.push_back(op);
                continue;
            }
            // Judged against the list as it stands in this pass, before it is replaced below.
            // Stale copies stop the whole post instead of being left out.
            if (!transformCopiesCurrent(*transform, operations))
                throw std::runtime_error(kTransformStale);
            expanded.insert(expanded.end(), transform->generatedOperations.begin(),
                            transform->generatedOperations.end());
        }
        operations = std::move(expanded);
    }
    return operations;
}

// Order and count must match Mill2DHeights, because assembleProgram compares the two index by
// index.
std::array<double, 5> heightsOf(const Operation& op)
{
    return {op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock, op.depth};
}

bool stopSupported(MachineDialect dialect)
{
    return dialect == MachineDialect::Fanuc || dialect == MachineDialect::Haas;
}

// The moves as posted: the stored toolpath itself when nothing changes it,
// else `storage` holding the filtered or linearised copy.
const Toolpath& preparedToolpath(const Operation& op, const PostConfig& config, Toolpath& storage)
{
    // This comes before the dense test, so writing arcs as chords applies to those operations as
    // well. The result may refer to the caller's storage, which must stay unchanged while the
    // moves are in use.
    if (config.arcFormat == 2) {
        storage = geom::ArcFilter::linearize(op.toolpath, config.arcTolerance);
        return storage;
    }
    // Cavity, rest and contour-area toolpaths are posted chord for chord.
    const bool dense = op.type == OperationType::CavityMill || op.type == OperationType::RestMill ||
                       op.type == OperationType::ContourArea;
    if (!config.enableArcFilter || dense)
        return op.toolpath;
    geom::ArcFilterConfig filter;
    filter.enabled = true;
    // A tolerance that is zero, negative or NaN falls back to 0.008, the default in PostConfig.
    filter.tolerance = config.arcTolerance > 0.0 ? config.arcTolerance : 0.008;
    filter.minRadius = 0.5;
    filter.maxRadius = 500.0;
    filter.minSweepDeg = 5.0;
    filter.maxSweepDeg = 180.0;
    filter.minPoints = 3;
    filter.mergeCollinear = true;
    // When filterInto returns false, whatever is in storage is ignored and the stored toolpath is
    // posted.
    return geom::ArcFilter::filterInto(op.toolpath, filter, storage) ? storage : op.toolpath;
}

// About what one posted move takes, so the text grows a few times at most.
constexpr std::size_t kBytesPerMove = 32;

} // namespace

std::string PostProcessorBase::assembleProgram(const OperationList& requested)
{
    // Expanding first means that generated copies go through the same checks as ordinary
    // operations, and that a stale transform throws before the post's state is reset.
    const OperationList operations = expandTransforms(requested);
    resetState();

    // Every refusal comes before any text is produced.
    QHash<int, QString> toolIdByNumber;
    for (const auto& op : operations) {
        if (!op)
            throw std::runtime_error("Post request contains a missing operation.");
        if (unavailableInTestRelease(op->type))
            throw std::runtime_error(testReleaseUnavailableMessage().toStdString());
        if (const auto zlevel = std::dynamic_pointer_cast<ZLevelProfileOperation>(op)) {
            if (zlevel->zLevelEngineVersion != kZLevelEngineVersion)
                throw std::runtime_error("Legacy Z-Level path must be regenerated before NC export.");
        }
        if (op->isDirty || op->toolpath.empty())
            throw std::runtime_error(
                QStringLiteral("Operation '%1' has no current toolpath. Regenerate before posting.")
                    .arg(op->name)
                    .toStdString());
        const std::shared_ptr<Tool> tool = resolveTool(op->toolId);
        if (!tool || tool->number < 1)
            throw std::runtime_error(
                "Post requires a valid numbered part tool for every generated operation; T0 is not allowed.");
        if (const auto area = std::dynamic_pointer_cast<ContourAreaOperation>(op)) {
            if (!contourAreaToolpathCurrent(*area, *tool))
                throw std::runtime_error(
                    "Contour Area tool, geometry, assembly or path has changed. Regenerate before NC export.");
        }
        // The heights are resolved again from the present geometry and compared with those stored
        // in the operation. If the top of stock was stored as 0 and now resolves to 0.5, the moves
        // no longer fit the part and the post is refused.
        if (isMill2D(*op)) {
            // Resolved beside the operation: no copy of its toolpath.
            const Mill2DHeights now = resolvedMill2DHeights(*op);
            validateMill2DHeights(*op, *tool, now);
            const auto stored = heightsOf(*op);
            for (std::size_t i = 0; i < now.size(); ++i) {
                // NaN compares unequal too, which is what we want.
                if (!(std::abs(now[i] - stored[i]) <= 1e-7))
                    throw std::runtime_error(
                        "Z reference geometry changed after generation. Regenerate the operation before posting.");
            }
        }
        // Several operations may use one tool, since the ids then agree. Number 5 with one id and
        // later number 5 with another is refused, because the program calls tools by number alone.
        const auto known = toolIdByNumber.constFind(tool->number);
        if (known != toolIdByNumber.constEnd() && known.value() != tool->id)
            throw std::runtime_error(
                "Different part tools share the same tool number. Assign unique T numbers before posting.");
        toolIdByNumber.insert(tool->number, tool->id);
    }

    std::size_t moveCount = 0;
    for (const auto& op : operations)
        moveCount += op->toolpath.size();
    std::string text;
    // With 10,000 moves this reserves 4,096 + 320,000 = 324,096 bytes.
    text.reserve(4096 + moveCount * kBytesPerMove);
    appendText(text, formatHeader(operations));
    bool forceNext = false;
    Toolpath storage;
    for (const auto& op : operations) {
        if (!op || op->isDirty || op->toolpath.empty())
            continue;
        // The operation is only read: its moves are prepared into `storage`
        // when they change, and the dialect formats from them.
        const Toolpath& moves = preparedToolpath(*op, config, storage);

        const double x = moves.empty() ? 0.0 : moves.front().position.x;
        const double y = moves.empty() ? 0.0 : moves.front().position.y;
        // Both flags come from the operation before. Neighbours with the same tool share one tool
        // change unless the first of them set forceToolChange or programStopBefore.
        if (op->toolId != currentToolId || forceNext || stopPending) {
            if (stopPending && !stopSupported(config.dialect))
                throw std::runtime_error(kStopUnsupported);
            // currentToolId and stopPending are updated only after this call, so the old tool and
            // the pending stop are still in place while the tool change is formatted.
            appendText(text, formatToolChange(op->toolId, x, y, op->clearanceHeight, op));
            currentToolId = op->toolId;
            stopPending = false;
        }
        appendOperation(text, op, moves);
        // Read after the operation is written, so both flags act on what follows it:
        // programStopBefore brings a stop once this operation is done.
        forceNext = op->forceToolChange;
        stopPending = op->programStopBefore;
        // Emptied only now, because moves may refer to it.
        storage = Toolpath();
    }

    // A stop requested by the last operation has no later tool change to carry it, so it is
    // written out here. Spindle stop and Z return come before M00, so the machine halts with the
    // tool retracted.
    if (stopPending) {
        if (!stopSupported(config.dialect))
            throw std::runtime_error(kStopUnsupported);
        if (config.enableCoolant)
            appendText(text, nextBlock(QStringLiteral("M09")));
        appendText(text, nextBlock(QStringLiteral("M05")));
        appendText(text, nextBlock(QStringLiteral("G28 G91 Z0.")));
        // G91 in the block before is modal; without this the program would go on in incremental
        // coordinates.
        appendText(text, nextBlock(QStringLiteral("G90")));
        appendText(text, nextBlock(QStringLiteral("M00")));
        // Cleared ahead of formatFooter, so the footer is formatted with the tool marked as no
        // longer active.
        toolActive = false;
    }
    appendText(text, formatFooter());
    return text;
}

QString PostProcessorBase::generateGCode(const OperationList& operations)
{
    const std::string text = assembleProgram(operations);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void PostProcessorBase::appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves)
{
    const std::shared_ptr<Operation> clone = op->clone();
    // The addresses tell whether preparedToolpath returned the stored path itself; only a changed
    // path has to be put into the clone. The shared operation keeps its own moves either way.
    if (&moves != &op->toolpath)
        clone->toolpath = moves;
    appendText(out, formatOperation(clone));
}

void PostProcessorBase::appendText(std::string& out, const QString& text)
{
    // The length must come from the encoded bytes, not from the QString: a letter such as ä is one
    // character there but two bytes in UTF-8.
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace cam
