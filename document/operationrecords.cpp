/*
 * Converts one machining operation to and from a JSON record. Writing puts the common keys, moves,
 * geometry and chains into one flat object and calls the per-type writers at set points. Reading
 * creates the class for the type number, takes the per-type keys, then the common keys, geometry,
 * chains and toolpath, and last applies the rules that may discard a stored toolpath or mark the
 * operation dirty. That order matters, because the rules look at values read before them. The
 * caller's usedIds set links successive reads so that ids stay unique.
 */
#include "document/operationrecords.h"

#include <QJsonArray>

#include <utility>

#include "cam/model/operations.h"
#include "document/document.h"
#include "document/jsonvalues.h"
#include "document/operationparameters.h"

namespace core {

namespace {

using L = QLatin1String;

// The index order is shared with both height overloads: entry 3 is topOfStock here and case 3
// there. A key moved on one side only would store one height under another's name.
const char* const kHeightKeys[] = {"clearanceHeight", "retractHeight", "feedHeight", "topOfStock", "depth"};

QJsonObject writeMove(const cam::ToolpathMove& move)
{
    QJsonObject o;
    o.insert(L("x"), move.position.x);
    o.insert(L("y"), move.position.y);
    o.insert(L("z"), move.position.z);
    o.insert(L("r"), move.rapid);
    o.insert(L("isArc"), move.isArc);
    o.insert(L("compStart"), move.compStart);
    o.insert(L("compEnd"), move.compEnd);
    o.insert(L("isPlunge"), move.isPlunge);
    o.insert(L("isHelix"), move.isHelix);
    // Arc data is written for arcs only; readMove makes the same test, so a straight move keeps
    // its constructed center and isCW when loaded.
    if (move.isArc) {
        o.insert(L("isCW"), move.isCW);
        o.insert(L("cx"), move.center.x);
        o.insert(L("cy"), move.center.y);
        o.insert(L("cz"), move.center.z);
    }
    return o;
}

cam::ToolpathMove readMove(const QJsonObject& o)
{
    cam::ToolpathMove move;
    move.position = geom::Point(json::number(o, L("x")), json::number(o, L("y")), json::number(o, L("z")));
    move.rapid = json::boolean(o, L("r"));
    move.isArc = json::boolean(o, L("isArc"));
    move.compStart = json::boolean(o, L("compStart"));
    move.compEnd = json::boolean(o, L("compEnd"));
    move.isPlunge = json::boolean(o, L("isPlunge"));
    move.isHelix = json::boolean(o, L("isHelix"));
    if (move.isArc) {
        move.isCW = json::boolean(o, L("isCW"));
        move.center = geom::Point(json::number(o, L("cx")), json::number(o, L("cy")), json::number(o, L("cz")));
    }
    return move;
}

double height(const cam::Operation& op, int index)
{
    switch (index) {
    case 0: return op.clearanceHeight;
    case 1: return op.retractHeight;
    case 2: return op.feedHeight;
    case 3: return op.topOfStock;
    default: return op.depth;
    }
}

double& height(cam::Operation& op, int index)
{
    switch (index) {
    case 0: return op.clearanceHeight;
    case 1: return op.retractHeight;
    case 2: return op.feedHeight;
    case 3: return op.topOfStock;
    default: return op.depth;
    }
}

void readCommonKeys(cam::Operation& op, const QJsonObject& o, QSet<QString>& usedIds)
{
    // The constructor's fresh id stays when the record has none or repeats one.
    const QString id = json::string(o, L("id"));
    if (!id.isEmpty() && !usedIds.contains(id))
        op.id = id;
    // Whichever id the operation ended up with is recorded: of two records with id "a", the first
    // gets it and the second keeps its fresh id, which then counts as taken too.
    usedIds.insert(op.id);

    op.name = json::string(o, L("name"));
    op.toolId = json::string(o, L("toolId"));
    // Missing heights keep the class's own heights rather than 0.
    for (int i = 0; i < 5; ++i)
        height(op, i) = json::number(o, L(kHeightKeys[i]), height(op, i));
    const QJsonArray refs = json::array(o, L("zReferences"));
    // A shorter list leaves the remaining references as constructed, and entries past the fifth
    // are ignored; with 3 entries, indexes 3 and 4 are untouched.
    for (int i = 0; i < 5 && i < refs.size(); ++i) {
        const QJsonObject ref = refs.at(i).toObject();
        op.zReferenceModes[i] = json::integer(ref, L("mode"));
        op.zReferenceOffsets[i] = json::number(ref, L("offset"));
    }
    op.useDepthCuts = json::boolean(o, L("useDepthCuts"));
    op.maxRoughingStepDown = json::number(o, L("maxRoughingStepDown"));
    op.finishPasses = json::integer(o, L("finishPasses"));
    op.finishStepDown = json::number(o, L("finishStepDown"));
    // A record that does not say it is up to date is not trusted to be.
    op.isDirty = json::boolean(o, L("isDirty"), true);
    op.isVisible = json::boolean(o, L("isVisible"));
    op.forceToolChange = json::boolean(o, L("forceToolChange"));
    op.programStopBefore = json::boolean(o, L("programStopBefore"));
    for (const QJsonValue& name : json::array(o, L("deletedBodies")))
        if (name.isString())
            op.deletedBodies.push_back(name.toString());
    // The flag counts only beside at least one named body, matching the writer, which leaves both
    // keys out when the list is empty.
    op.deletedFromWholePart = !op.deletedBodies.empty() && json::boolean(o, L("deletedFromWholePart"));
}

// Takes one hole per point, circle or arc in chain order, using the centre of circles and arcs;
// other entities give none. Equal centres are not merged, so two arcs around one centre give two
// holes.
void rebuildHolePoints(cam::DrillOperation& drill)
{
    drill.holePoints.clear();
    for (const geom::GeometryChain& chain : drill.chains) {
        for (const geom::ChainElement& element : chain.elements) {
            if (const auto* p = std::get_if<geom::Point>(&element.entity))
                drill.holePoints.push_back(geom::Point(p->x, p->y, p->z));
            else if (const auto* c = std::get_if<geom::Circle>(&element.entity))
                drill.holePoints.push_back(geom::Point(c->center.x, c->center.y, c->center.z));
            else if (const auto* a = std::get_if<geom::Arc>(&element.entity))
                drill.holePoints.push_back(geom::Point(a->center.x, a->center.y, a->center.z));
        }
    }
}

// Toolpaths saved before the move flags were stored lack the compensation
// marks a controller-compensated path needs.
void applyCompensationFlagsRule(cam::Operation& op, const QJsonObject& o)
{
    // There is nothing to judge without moves, and version 1, which writeOperationRecord stores,
    // says the flags are present.
    if (op.toolpath.empty() || json::integer(o, L("toolpathFlagsVersion")) >= 1)
        return;
    // -1 stands for a class without a compensation method here, so its toolpath is kept.
    int compMethod = -1;
    if (const auto* contour = dynamic_cast<const cam::ContourOperation*>(&op))
        compMethod = contour->compMethod;
    else if (const auto* thread = dynamic_cast<const cam::ThreadOperation*>(&op))
        compMethod = thread->compMethod;
    // The moves are dropped rather than kept without their marks. isDirty is set after
    // readCommonKeys has loaded the stored value, so it overrides a record that claims to be
    // current.
    if (compMethod == 1) {
        op.toolpath.clear();
        op.isDirty = true;
    }
}

// An empty result is a valid up-to-date state only for a flowcut and for a
// rest mill that found no residual stock.
bool emptyToolpathIsResult(const cam::Operation& op)
{
    if (op.type == cam::OperationType::Flowcut)
        return true;
    if (const auto* rest = dynamic_cast<const cam::RestMillOperation*>(&op))
        return rest->noResidualStock;
    return false;
}

} // namespace

// The numbers are part of the file format: writeOperationRecord stores op.type as an integer, and
// this switch must map the same integer back to its class. Renumbering would load existing records
// as another type.
std::shared_ptr<cam::Operation> createOperation(int type)
{
    switch (type) {
    case 0: return std::make_shared<cam::FacingOperation>();
    case 1: return std::make_shared<cam::ContourOperation>();
    case 2: return std::make_shared<cam::PocketOperation>();
    case 3: return std::make_shared<cam::DrillOperation>();
    case 4: return std::make_shared<cam::TaperContourOperation>();
    case 5: return std::make_shared<cam::ThreadOperation>();
    case 6: return std::make_shared<cam::Contour3DOperation>();
    case 7: return std::make_shared<cam::FlowlineOperation>();
    case 8: return std::make_shared<cam::CavityMillOperation>();
    case 9: return std::make_shared<cam::RestMillOperation>();
    case 10: return std::make_shared<cam::ZLevelProfileOperation>();
    case 11: return std::make_shared<cam::ContourAreaOperation>();
    case 12: return std::make_shared<cam::FlowcutOperation>();
    case 13: return std::make_shared<cam::TransformOperation>();
    case 14: return std::make_shared<cam::EngravingOperation>();
    default: return nullptr;
    }
}

QJsonObject writeOperationRecord(const cam::Operation& op, bool withMoves)
{
    QJsonObject o;
    o.insert(L("id"), op.id);
    o.insert(L("name"), op.name);
    o.insert(L("type"), static_cast<int>(op.type));
    o.insert(L("toolId"), op.toolId);
    QJsonArray refs;
    for (int i = 0; i < 5; ++i) {
        QJsonObject ref;
        ref.insert(L("mode"), op.zReferenceModes[i]);
        ref.insert(L("offset"), op.zReferenceOffsets[i]);
        refs.append(ref);
    }
    for (int i = 0; i < 5; ++i)
        o.insert(L(kHeightKeys[i]), height(op, i));
    o.insert(L("zReferences"), refs);
    o.insert(L("useDepthCuts"), op.useDepthCuts);
    o.insert(L("maxRoughingStepDown"), op.maxRoughingStepDown);
    o.insert(L("finishPasses"), op.finishPasses);
    o.insert(L("finishStepDown"), op.finishStepDown);
    o.insert(L("isDirty"), op.isDirty);
    o.insert(L("isVisible"), op.isVisible);
    o.insert(L("forceToolChange"), op.forceToolChange);
    o.insert(L("programStopBefore"), op.programStopBefore);
    if (!op.deletedBodies.empty()) {
        QJsonArray names;
        for (const QString& name : op.deletedBodies)
            names.append(name);
        o.insert(L("deletedBodies"), names);
        o.insert(L("deletedFromWholePart"), op.deletedFromWholePart);
    }
    if (op.type == cam::OperationType::Transform)
        records::writeTransformParameters(op, o);
    // Written even when the moves are left out, because on reading it also vouches for moves
    // supplied beside the record.
    o.insert(L("toolpathFlagsVersion"), 1);
    QJsonArray moves;
    if (withMoves) {
        for (const cam::ToolpathMove& move : op.toolpath)
            moves.append(writeMove(move));
    }
    // The key goes in even with an empty array: readOperationRecord takes context.moves only if
    // the record has a toolpath key.
    o.insert(L("toolpath"), moves);
    o.insert(L("geometry"), CadCamDocument::serializeEntities(op.geometry));
    o.insert(L("chains"), CadCamDocument::serializeChains(op.chains));
    records::writeProtectedSheetParameters(op, o);
    records::writeOperationParameters(op, o);
    return o;
}

std::shared_ptr<cam::Operation> readOperationRecord(const QJsonValue& element, const OperationReadContext& context,
                                                    QSet<QString>& usedIds)
{
    const QJsonObject o = element.toObject();
    std::shared_ptr<cam::Operation> op = createOperation(json::integer(o, L("type")));
    if (!op)
        return nullptr;
    // The compensation rule further down looks at compMethod, so the type's keys must be in place
    // before the toolpath is accepted.
    records::readOperationParameters(*op, o, context);
    readCommonKeys(*op, o, usedIds);
    if (o.contains(L("geometry")))
        op->geometry = CadCamDocument::deserializeEntities(json::array(o, L("geometry")));
    if (o.contains(L("chains")))
        op->chains = CadCamDocument::deserializeChains(json::array(o, L("chains")));
    // Has to follow the chains, which supply the points. The test is for the key, not its content:
    // a stored empty holePoints list stays empty.
    if (auto* drill = dynamic_cast<cam::DrillOperation*>(op.get()); drill && !o.contains(L("holePoints")))
        rebuildHolePoints(*drill);
    // Moves read beside the record take precedence and are moved out, so the caller must not
    // expect to find them in its own toolpath afterwards.
    if (context.moves && o.contains(L("toolpath"))) {
        op->toolpath = std::move(*context.moves);
        applyCompensationFlagsRule(*op, o);
    } else if (o.contains(L("toolpath"))) {
        const QJsonArray moves = json::array(o, L("toolpath"));
        op->toolpath.reserve(moves.size());
        for (const QJsonValue& move : moves)
            op->toolpath.push_back(readMove(move.toObject()));
        applyCompensationFlagsRule(*op, o);
    }
    records::applyOperationLoadRules(*op, o, context);
    // Comes last because the rules above may have emptied the toolpath. It overrides a stored
    // isDirty of false, except where an empty path is a real result.
    if (op->toolpath.empty() && !emptyToolpathIsResult(*op))
        op->isDirty = true;
    return op;
}

} // namespace core
