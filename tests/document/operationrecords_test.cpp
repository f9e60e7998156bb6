/*
 * Checks the conversion between a single operation and its JSON record, with no document or file
 * involved. writeOperationRecord turns an operation into a record, and readOperationRecord picks
 * the class from the record's type number and fills it, or returns null for a number out of range.
 * Round trip tests write, read and compare, while the tests of the reader's rules feed it short
 * texts with keys left out, repeated or of the wrong kind. Those rules fill gaps with defaults and
 * call a result up to date only if the record bears that out.
 */
#include "document/operationrecords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "cam/model/operations.h"

namespace {

// Broken text would parse to an empty object, which looks like a record with its keys left out.
// The error check reports it as a mistake in the test's text instead.
QJsonObject obj(const char* json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(json), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return o;
}

// Without ids a call gets its own empty set, so ids cannot clash between calls; pass one set to
// several calls to test that they stay unique. The context points at a local, empty list of
// solids, which lives only for this call.
std::shared_ptr<cam::Operation> read(const QJsonObject& record, QSet<QString>* ids = nullptr)
{
    QSet<QString> local;
    std::vector<ImportedSolidBody> solids;
    core::OperationReadContext context;
    context.solids = &solids;
    return core::readOperationRecord(record, context, ids ? *ids : local);
}

cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = rapid;
    return m;
}

} // namespace

TEST(OperationRecords, CommonKeysToolpathGeometryAndChainsRoundTrip)
{
    cam::ContourOperation op;
    // The escapes put characters outside ASCII into the name, which must come back unchanged.
    op.name = QStringLiteral("Outer \xC3\xBC");
    op.toolId = QStringLiteral("tool-1");
    op.clearanceHeight = 40.5;
    op.depth = -3.25;
    // Mode and offset with the same index belong together. The record joins them into one
    // "zReferences" array of five objects.
    op.zReferenceModes = {0, 1, 2, 0, 1};
    op.zReferenceOffsets = {0.0, 1.5, -2.0, 0.0, -0.5};
    op.useDepthCuts = true;
    op.finishPasses = 3;
    op.isDirty = false;
    op.isVisible = false;
    op.forceToolChange = true;
    op.programStopBefore = true;
    op.toolpath = {move(0, 0, 50, true), move(10, 0, -1)};
    // The arc runs from the previous position (10, 0) to (10, 10) about (10, 5), a half circle of
    // radius 5, so its ends fit its centre.
    cam::ToolpathMove arc = move(10, 10, -1);
    arc.isArc = true;
    arc.isCW = true;
    arc.center = geom::Point(10, 5, -1);
    arc.compStart = true;
    arc.isHelix = true;
    op.toolpath.push_back(arc);
    op.geometry.push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    geom::GeometryChain chain;
    chain.elements.push_back({op.geometry.front(), true});
    op.chains.push_back(chain);

    const QJsonObject record = core::writeOperationRecord(op);
    EXPECT_EQ(record.value("type").toInt(), 1);
    EXPECT_EQ(record.value("toolpathFlagsVersion").toInt(), 1);
    EXPECT_EQ(record.value("zReferences").toArray().size(), 5);
    // Arc keys are written for arcs only: the straight move at index 0 has no "isCW", the arc at
    // index 2 has its centre.
    EXPECT_FALSE(record.value("toolpath").toArray()[0].toObject().contains("isCW"));
    EXPECT_TRUE(record.value("toolpath").toArray()[2].toObject().contains("cx"));

    const auto back = read(record);
    ASSERT_TRUE(back);
    EXPECT_TRUE(dynamic_cast<cam::ContourOperation*>(back.get()));
    EXPECT_EQ(back->id, op.id);
    EXPECT_EQ(back->name, op.name);
    EXPECT_FALSE(back->isDirty);
    EXPECT_FALSE(back->isVisible);
    ASSERT_EQ(back->toolpath.size(), 3u);
    EXPECT_TRUE(back->toolpath[2].isCW);
    EXPECT_DOUBLE_EQ(back->toolpath[2].center.y, 5.0);
    // Comparing whole records also covers what is not checked singly above, such as the offsets,
    // the chain and the program stop. A member that the writer leaves out would not be noticed
    // here.
    EXPECT_EQ(core::writeOperationRecord(*back), record);
}

TEST(OperationRecords, EmptyToolpathStillWritesTheFlagsVersion)
{
    // The reader takes a record without the flags version as one from before the flags, so the key
    // must be there even with no moves to describe. The lists are written as empty arrays instead
    // of being left out.
    cam::PocketOperation op;
    const QJsonObject record = core::writeOperationRecord(op);
    EXPECT_EQ(record.value("toolpathFlagsVersion").toInt(), 1);
    EXPECT_TRUE(record.value("toolpath").toArray().isEmpty());
    EXPECT_TRUE(record.value("geometry").isArray());
    EXPECT_TRUE(record.value("chains").isArray());
}

TEST(OperationRecords, MissingKeysKeepSafeDefaults)
{
    const auto op = read(obj(R"({"type":2})"));
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->id.isEmpty()); // a fresh id, never an empty one
    EXPECT_TRUE(op->name.isEmpty());
    // The class's heights, not zero heights.
    EXPECT_DOUBLE_EQ(op->clearanceHeight, 50.0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 25.0);
    EXPECT_DOUBLE_EQ(op->feedHeight, 10.0);
    EXPECT_DOUBLE_EQ(op->topOfStock, 0.5);
    EXPECT_DOUBLE_EQ(op->depth, 0.0);
    EXPECT_TRUE(op->isDirty);
    EXPECT_FALSE(op->isVisible);
    EXPECT_DOUBLE_EQ(op->maxRoughingStepDown, 0.0);
    EXPECT_EQ(op->zReferenceModes, (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(op->useArcFilter);
    EXPECT_DOUBLE_EQ(op->arcFilterTolerance, 0.008);

    // 15 and -1 lie just outside the known types 0 to 14 and give null, so a caller has to check
    // the result.
    EXPECT_FALSE(read(obj(R"({"type":15})")));
    EXPECT_FALSE(read(obj(R"({"type":-1})")));
    EXPECT_TRUE(std::dynamic_pointer_cast<cam::FlowcutOperation>(read(obj(R"({"type":12})"))));
    // A number is not an object, so toObject() gives an empty record without even a type, and that
    // reads as a FacingOperation.
    EXPECT_TRUE(std::dynamic_pointer_cast<cam::FacingOperation>(read(QJsonValue(3).toObject())));
}

// The deleted bodies an operation machined stay named through a save, so it
// is still refused after reopening; a record without them has none.
TEST(OperationRecords, DeletedBodiesRoundTripAndOnlyWhenAny)
{
    cam::CavityMillOperation op;
    // With no deleted bodies the key is left out, not written as an empty array.
    EXPECT_FALSE(core::writeOperationRecord(op).contains("deletedBodies"));
    op.deletedBodies = {QStringLiteral("linkrods"), QStringLiteral("Body 2")};
    op.deletedFromWholePart = true;
    const auto back = read(core::writeOperationRecord(op));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->deletedBodies, op.deletedBodies);
    EXPECT_TRUE(back->deletedFromWholePart);
    // Entries that are not strings are skipped: of "rod", 3 and null only "rod" is left.
    const auto odd = read(obj(R"({"type":8,"deletedBodies":["rod",3,null]})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->deletedBodies, std::vector<QString>{QStringLiteral("rod")});
}

TEST(OperationRecords, ZReferencesReadAtMostFiveEntries)
{
    // The members are arrays of five, so entries six and seven must be ignored and not written
    // past the end. The fifth entry, mode 2 with offset 5, is the last one taken.
    const auto seven = read(obj(R"({"type":1,"zReferences":[{"mode":1,"offset":1},{"mode":2,"offset":2},
        {"mode":1,"offset":3},{"mode":0,"offset":4},{"mode":2,"offset":5},{"mode":1,"offset":6},{"mode":1}]})"));
    EXPECT_EQ(seven->zReferenceModes, (std::array<int, 5>{1, 2, 1, 0, 2}));
    EXPECT_DOUBLE_EQ(seven->zReferenceOffsets[4], 5.0);
    // An entry that is not an object leaves its place at mode 0, and so do the three places the
    // list does not reach.
    const auto two = read(obj(R"({"type":1,"zReferences":[{"mode":1,"offset":1},"x"]})"));
    EXPECT_EQ(two->zReferenceModes, (std::array<int, 5>{1, 0, 0, 0, 0}));
}

TEST(OperationRecords, IdsStayUniqueAcrossRecords)
{
    // The shared set carries the ids from call to call, so order decides: the first record keeps
    // "a", the second gets a new id because "a" is taken, and the empty id is replaced as well.
    QSet<QString> ids;
    const auto first = read(obj(R"({"type":1,"id":"a"})"), &ids);
    const auto second = read(obj(R"({"type":1,"id":"a"})"), &ids);
    const auto third = read(obj(R"({"type":1,"id":""})"), &ids);
    EXPECT_EQ(first->id, "a");
    EXPECT_NE(second->id, "a");
    EXPECT_FALSE(second->id.isEmpty());
    EXPECT_FALSE(third->id.isEmpty());
    EXPECT_NE(third->id, second->id);
}

TEST(OperationRecords, DirtyFlagFollowsTheResult)
{
    // Up to date only with a result; flowcut's empty result is valid.
    EXPECT_TRUE(read(obj(R"({"type":1,"isDirty":false})"))->isDirty);
    // An empty list is no result for type 1, so the stored false is overruled; one move, as in the
    // next line, is enough to keep it.
    EXPECT_TRUE(read(obj(R"({"type":1,"isDirty":false,"toolpath":[]})"))->isDirty);
    EXPECT_FALSE(read(obj(R"({"type":1,"isDirty":false,"toolpath":[{"x":1}]})"))->isDirty);
    EXPECT_FALSE(read(obj(R"({"type":12,"isDirty":false})"))->isDirty);
    // A rest mill may be up to date without moves only if the record says that no stock was left;
    // the next line lacks that key and reads as dirty.
    EXPECT_FALSE(read(obj(R"({"type":9,"isDirty":false,"noResidualStock":true})"))->isDirty);
    EXPECT_TRUE(read(obj(R"({"type":9,"isDirty":false})"))->isDirty);
    // A missing "isDirty" counts as dirty even when there are moves.
    EXPECT_TRUE(read(obj(R"({"type":1,"toolpath":[{"x":1}]})"))->isDirty);
}

TEST(OperationRecords, MovesReadOnlyTheirOwnKeys)
{
    // The first move is no arc, so its "isCW" and "cx" are ignored. The 7 is not an object but
    // still yields a move at the origin, which keeps the count at three. The last is an arc and
    // reads its centre, with absent coordinates as 0.
    const auto op = read(obj(R"({"type":2,"toolpath":[{"x":1,"y":2,"z":3,"isArc":false,"isCW":true,"cx":5},
        7,{"isArc":true,"cy":4}]})"));
    ASSERT_EQ(op->toolpath.size(), 3u);
    EXPECT_FALSE(op->toolpath[0].isCW);
    EXPECT_DOUBLE_EQ(op->toolpath[0].center.x, 0.0);
    EXPECT_DOUBLE_EQ(op->toolpath[0].position.z, 3.0);
    EXPECT_DOUBLE_EQ(op->toolpath[1].position.x, 0.0);
    EXPECT_TRUE(op->toolpath[2].isArc);
    EXPECT_DOUBLE_EQ(op->toolpath[2].center.y, 4.0);
}

TEST(OperationRecords, CompensatedToolpathsWithoutFlagsAreDiscarded)
{
    // A thread mill compensates on the controller by default.
    const char* moves = R"("toolpath":[{"x":1},{"x":2}],"isDirty":false)";
    // The first two rows differ only in the version key, so that key decides. The last two show
    // that its absence does no harm to the other types used here.
    const struct {
        std::string record;
        bool kept;
    } cases[] = {
        {std::string(R"({"type":5,)") + moves + "}", false},
        {std::string(R"({"type":5,"toolpathFlagsVersion":1,)") + moves + "}", true},
        {std::string(R"({"type":1,)") + moves + "}", true}, // computer compensation
        {std::string(R"({"type":2,)") + moves + "}", true},
    };
    for (const auto& c : cases) {
        const auto op = read(obj(c.record.c_str()));
        EXPECT_EQ(op->toolpath.size(), c.kept ? 2u : 0u) << c.record;
        // Each record says "isDirty":false, so a dirty operation here comes from the discarded
        // toolpath.
        EXPECT_EQ(op->isDirty, !c.kept) << c.record;
    }
}

TEST(OperationRecords, DrillHolesAreRebuiltFromChains)
{
    // Four elements give three holes in chain order: the circle's centre (10, 5, 0), the arc's
    // centre (1, 2, 3) and the point (7, 8, 9). The line gives none.
    const char* chains = R"("chains":[{"isClosed":false,"elements":[
        {"reversed":false,"entity":{"type":"circle","cx":10,"cy":5,"cz":0,"r":2}},
        {"reversed":false,"entity":{"type":"line"}},
        {"reversed":false,"entity":{"type":"arc","cx":1,"cy":2,"cz":3}},
        {"reversed":false,"entity":{"type":"point","x":7,"y":8,"z":9}}]}])";
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str() holds while obj() parses it.
    const auto drill =
        std::dynamic_pointer_cast<cam::DrillOperation>(read(obj((std::string(R"({"type":3,)") + chains + "}").c_str())));
    ASSERT_TRUE(drill);
    ASSERT_EQ(drill->holePoints.size(), 3u);
    EXPECT_DOUBLE_EQ(drill->holePoints[0].x, 10.0);
    EXPECT_DOUBLE_EQ(drill->holePoints[1].z, 3.0);
    EXPECT_DOUBLE_EQ(drill->holePoints[2].y, 8.0);
    // A "holePoints" key wins even when its list is empty; the chains are used only if the key is
    // absent.
    const auto kept = std::dynamic_pointer_cast<cam::DrillOperation>(
        read(obj((std::string(R"({"type":3,"holePoints":[],)") + chains + "}").c_str())));
    EXPECT_TRUE(kept->holePoints.empty());
}
