/*
 * Checks what happens to a machining operation when its saved JSON record is loaded: saved body
 * and face numbers are bound to the shapes at hand, a target or part is chosen, and a stored
 * toolpath is kept or dropped. Nearly all tests go through load, which makes the operation by type
 * number, reads its parameters and applies the load rules; written then turns it back into JSON
 * for comparison. Bodies are named by their position in the test's solids list, so reordering that
 * list changes what the records mean.
 */
#include "document/operationparameters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/operations.h"
#include "cam/model/workpiecemanager.h"

namespace {

using Solids = std::vector<ImportedSolidBody>;

ImportedSolidBody body(const TopoDS_Shape& shape)
{
    ImportedSolidBody b;
    b.shape = shape;
    return b;
}

// A cube of side 10 whose lowest corner is at x. The tests place boxes at 0, 20 and 40, which
// leaves gaps of 10, so they never touch.
ImportedSolidBody box(double x)
{
    return body(BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 10, 10, 10).Shape());
}

// A body that is a single bare face and holds no solid. Because the shape is itself the face,
// tests can compare a resolved sheet face directly with the body's shape. It lies at z 20, clear
// of the boxes, which end at z 10.
ImportedSolidBody sheet()
{
    return body(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face());
}

// The parse error is checked because malformed text would give an empty object, and an empty
// record is a valid case here that selects the defaults.
QJsonObject obj(const char* json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(json), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return o;
}

// Reads a record into a new operation that already holds a toolpath and is
// up to date, as the frame leaves it before the load rules run.
std::shared_ptr<cam::Operation> load(int type, const QJsonObject& record, const Solids& solids,
                                     const cam::WorkpieceManager* workpiece = nullptr)
{
    std::shared_ptr<cam::Operation> op = core::createOperation(type);
    core::OperationReadContext context;
    // The context holds pointers to the caller's objects, so the solids and the workpiece must
    // live until both calls below are done.
    context.solids = &solids;
    context.workpiece = workpiece;
    core::records::readOperationParameters(*op, record, context);
    cam::ToolpathMove move;
    move.position = geom::Point(1, 2, 3);
    // One move is enough to tell a kept result from a dropped one. It has to be set before the
    // rules run, since they may clear it and mark the operation dirty.
    op->toolpath = {move};
    op->isDirty = false;
    core::records::applyOperationLoadRules(*op, record, context);
    return op;
}

// Both writers fill the same object, so protected sheets and the other parameters can be checked
// together against the record that was read.
QJsonObject written(const cam::Operation& op)
{
    QJsonObject o;
    core::records::writeProtectedSheetParameters(op, o);
    core::records::writeOperationParameters(op, o);
    return o;
}

// Lists the direct children only, in the order they were added, without going into them. A body
// added twice is listed twice, which the flowline test relies on.
std::vector<TopoDS_Shape> children(const TopoDS_Shape& compound)
{
    std::vector<TopoDS_Shape> shapes;
    for (TopoDS_Iterator it(compound); it.More(); it.Next())
        shapes.push_back(it.Value());
    return shapes;
}

// The operation classes are tried one by one with pointer casts that give null on a mismatch. The
// last cast is to a reference, so an operation of a type not listed throws std::bad_cast. The
// result belongs to the operation, which must outlive it.
const std::vector<cam::FaceReference>& references(const cam::Operation& op)
{
    if (const auto* o = dynamic_cast<const cam::FlowlineOperation*>(&op))
        return o->selectedFaceIndices;
    if (const auto* o = dynamic_cast<const cam::CavityMillOperation*>(&op))
        return o->selectedFaceIndices;
    if (const auto* o = dynamic_cast<const cam::RestMillOperation*>(&op))
        return o->selectedFaceIndices;
    if (const auto* o = dynamic_cast<const cam::ZLevelProfileOperation*>(&op))
        return o->selectedFaceIndices;
    if (const auto* o = dynamic_cast<const cam::ContourAreaOperation*>(&op))
        return o->selectedFaceIndices;
    return dynamic_cast<const cam::FlowcutOperation&>(op).selectedFaceIndices;
}

// Gives the faces that were resolved, which can be fewer than the references. It returns a
// reference into the operation, so do not keep the result of a call on a temporary.
const std::vector<TopoDS_Face>& faces(const cam::Operation& op)
{
    if (const auto* o = dynamic_cast<const cam::FlowlineOperation*>(&op))
        return o->selectedFaces;
    if (const auto* o = dynamic_cast<const cam::CavityMillOperation*>(&op))
        return o->selectedFaces;
    if (const auto* o = dynamic_cast<const cam::RestMillOperation*>(&op))
        return o->selectedFaces;
    if (const auto* o = dynamic_cast<const cam::ZLevelProfileOperation*>(&op))
        return o->selectedFaces;
    if (const auto* o = dynamic_cast<const cam::ContourAreaOperation*>(&op))
        return o->selectedFaces;
    return dynamic_cast<const cam::FlowcutOperation&>(op).selectedFaces;
}

// Flowline has no branch here, as its body is kept in partShape, and passing one throws
// std::bad_cast. The shape is returned by value, so calling this on a temporary from load is fine.
TopoDS_Shape target(const cam::Operation& op)
{
    if (const auto* o = dynamic_cast<const cam::CavityMillOperation*>(&op))
        return o->targetShape;
    if (const auto* o = dynamic_cast<const cam::RestMillOperation*>(&op))
        return o->targetShape;
    if (const auto* o = dynamic_cast<const cam::ZLevelProfileOperation*>(&op))
        return o->targetShape;
    if (const auto* o = dynamic_cast<const cam::ContourAreaOperation*>(&op))
        return o->targetShape;
    return dynamic_cast<const cam::FlowcutOperation&>(op).targetShape;
}

} // namespace

TEST(OperationLoadRules, FlowlineKeepsEveryReferenceAndHoldsEachNamedBodyInItsPart)
{
    const Solids solids = {box(0)};
    // The box has six faces and is the only body, so of the three references just the first
    // resolves: face 9 and body 5 do not exist.
    const auto op = load(7, obj(R"({"selectedFaceIndices":[{"solid":0,"face":2},{"solid":0,"face":9},
                                                           {"solid":5,"face":0}]})"),
                         solids);
    const auto& flow = dynamic_cast<const cam::FlowlineOperation&>(*op);
    EXPECT_EQ(flow.selectedFaceIndices, (std::vector<cam::FaceReference>{{0, 2}, {0, 9}, {5, 0}}));
    ASSERT_EQ(flow.selectedFaces.size(), 1u);
    EXPECT_TRUE(flow.selectedFaces[0].IsSame(cam::faceAtPosition(solids[0].shape, 2)));
    EXPECT_TRUE(flow.hasSelectedFace);
    EXPECT_TRUE(flow.selectedFace.IsSame(flow.selectedFaces[0]));
    // A body joins the part for each reference that names an existing body, even where the face
    // does not resolve, as with face 9.
    const auto parts = children(flow.partShape);
    ASSERT_EQ(parts.size(), 2u); // body 0 is named twice; body 5 does not exist
    EXPECT_TRUE(parts[0].IsSame(solids[0].shape) && parts[1].IsSame(solids[0].shape));
    // References that did not resolve are written back as well, so saving after such a load does
    // not lose them.
    EXPECT_EQ(written(flow).value("selectedFaceIndices").toArray().size(), 3);

    // Without any reference the operation is left with no selected face and a null part.
    const auto none = load(7, QJsonObject(), solids);
    EXPECT_FALSE(dynamic_cast<const cam::FlowlineOperation&>(*none).hasSelectedFace);
    EXPECT_TRUE(dynamic_cast<const cam::FlowlineOperation&>(*none).partShape.IsNull());
}

// A damaged reference is kept as (-1, -1) and never binds to a real face,
// for every type with face references.
TEST(OperationLoadRules, DamagedFaceReferencesNameNoFace)
{
    const Solids solids = {box(0)};
    // The first entry is no object, and the second has text and null where numbers belong. Reading
    // such values as 0 would bind both to face 0 of body 0, a real face that was not chosen.
    const QJsonObject record = obj(R"({"selectedFaceIndices":[5, {"solid":"0","face":null}]})");
    for (int type : {7, 8, 9, 10, 11, 12}) {
        SCOPED_TRACE(type);
        const auto op = load(type, record, solids);
        EXPECT_EQ(references(*op), (std::vector<cam::FaceReference>{{-1, -1}, {-1, -1}}));
        EXPECT_TRUE(faces(*op).empty());
        // Only flowline keeps a part shape. With no usable body number nothing is added to it, so
        // it must stay null.
        if (type == 7) {
            EXPECT_TRUE(dynamic_cast<const cam::FlowlineOperation&>(*op).partShape.IsNull());
        }
    }
}

// The order of choice for types 8 and 9: faces on more than one body give a compound of those
// bodies, whatever the index says; then an index that names a body; then the body of the
// reference; then every solid body, leaving out sheets.
TEST(OperationLoadRules, RoughingTargetFollowsItsPrecedence)
{
    const Solids solids = {box(0), box(20), sheet()};
    struct Case {
        const char* name;
        const char* record;
        int expectedBody; // -2: a compound of bodies 0 and 1
        // The index as it is written back, which need not be the body used: index 7 names no body,
        // so body 1 from the reference is the target, yet 7 is kept.
        int expectedIndex;
    };
    // A missing index reads as -1, meaning none, but one given as text reads as 0 and so names
    // body 0. A sheet is left out when no body is named, yet is accepted when the index names it.
    const Case cases[] = {
        {"two bodies", R"({"selectedFaceIndices":[{"solid":0,"face":1},{"solid":1,"face":1}],"targetSolidIndex":0})",
         -2, -1},
        {"nothing", R"({})", -2, -1},
        {"index names a sheet", R"({"targetSolidIndex":2})", 2, 2},
        {"index as text", R"({"targetSolidIndex":"2"})", 0, 0},
        {"index before reference", R"({"selectedFaceIndices":[{"solid":1,"face":0}],"targetSolidIndex":0})", 0, 0},
        {"reference before fallback", R"({"selectedFaceIndices":[{"solid":1,"face":0}],"targetSolidIndex":7})", 1,
         7},
    };
    for (int type : {8, 9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " " << c.name);
            const auto op = load(type, obj(c.record), solids);
            const TopoDS_Shape shape = target(*op);
            if (c.expectedBody == -2) {
                const auto parts = children(shape);
                ASSERT_EQ(parts.size(), 2u);
                // Both bodies must be present, but either order in the compound is accepted.
                EXPECT_TRUE(parts[0].IsSame(solids[0].shape) || parts[1].IsSame(solids[0].shape));
                EXPECT_TRUE(parts[0].IsSame(solids[1].shape) || parts[1].IsSame(solids[1].shape));
            } else {
                EXPECT_TRUE(shape.IsSame(solids[c.expectedBody].shape));
            }
            EXPECT_EQ(written(*op).value("targetSolidIndex").toInt(), c.expectedIndex);
        }
        // With no bodies at all there is nothing to choose, and the target must be null rather
        // than an empty compound.
        EXPECT_TRUE(target(*load(type, QJsonObject(), {})).IsNull());
    }
}

// No index and no face is a target of every solid: every solid body but the
// sheets, or with the project's workpiece the bodies its part rule names, for
// every type that keeps a target body. An index or a face reads as before.
TEST(OperationLoadRules, ATargetOfEverySolidReadsBackAsEverySolid)
{
    // The sheet comes first, so the boxes are bodies 1 to 3; taking every body would wrongly bring
    // in body 0.
    const Solids solids = {sheet(), box(0), box(20), box(40)};
    // No part is named, but body 3 is the blank. Every solid then means bodies 1 and 2, since the
    // blank is not material to be machined to.
    cam::WorkpieceManager noPart;
    noPart.setBlankSolid(solids[3].shape, 3);
    // With a named part, every solid means just the part's bodies 2 and 3, so body 1 is left out.
    cam::WorkpieceManager part;
    part.setPartShapes({solids[2].shape, solids[3].shape}, {2, 3}, {"a", "b"});
    struct Case {
        const char* name;
        const char* record;
        const cam::WorkpieceManager* workpiece;
        std::vector<int> bodies;
    };
    // The last two cases show that the wider rule applies only when nothing is chosen: index 2
    // wins over the named part of two bodies, and a face on body 3 makes that body the target.
    const Case cases[] = {
        {"today's files", R"({"targetSolidIndex":-1,"selectedFaceIndices":[]})", nullptr, {1, 2, 3}},
        {"blank left out", R"({"targetSolidIndex":-1})", &noPart, {1, 2}},
        {"the named part", R"({"targetSolidIndex":-1})", &part, {2, 3}},
        {"an index", R"({"targetSolidIndex":2})", &part, {2}},
        {"a face", R"({"targetSolidIndex":-1,"selectedFaceIndices":[{"solid":3,"face":0}]})", nullptr, {3}},
    };
    for (int type : {8, 9, 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " " << c.name);
            const TopoDS_Shape shape = target(*load(type, obj(c.record), solids, c.workpiece));
            // A single body is stored as itself and not in a compound, so it is wrapped here.
            // Asking for its children would list its inner shapes instead.
            std::vector<TopoDS_Shape> held = c.bodies.size() == 1 ? std::vector<TopoDS_Shape>{shape} : children(shape);
            ASSERT_EQ(held.size(), c.bodies.size());
            // Unlike the roughing test, this one compares by position, so the order of bodies in
            // the compound matters.
            for (std::size_t i = 0; i < held.size(); ++i)
                EXPECT_TRUE(held[i].IsSame(solids[c.bodies[i]].shape)) << i;
        }
    }
}

TEST(OperationLoadRules, CavityEntryPointAndBoundaryReadAsKept)
{
    // The record gives no z for the entry point, which reads as 0. Of the two boundary chains the
    // first, closed one is kept, and the boundary is written back as an array of one chain.
    const auto op = load(8, obj(R"({"manualEntryX":10,"manualEntryY":20,"machiningBoundary":[
        {"isClosed":true,"elements":[]},{"isClosed":false,"elements":[]}]})"),
                         {});
    const auto& cavity = dynamic_cast<const cam::CavityMillOperation&>(*op);
    EXPECT_DOUBLE_EQ(cavity.manualEntryPoint.x, 10);
    EXPECT_DOUBLE_EQ(cavity.manualEntryPoint.y, 20);
    EXPECT_DOUBLE_EQ(cavity.manualEntryPoint.z, 0);
    EXPECT_TRUE(cavity.machiningBoundary.isClosed);
    EXPECT_EQ(written(cavity).value("machiningBoundary").toArray().size(), 1);
}

// The protected sheets of cavity and rest mills: taken from the selection in
// old files, checked against the bodies in new ones, and a result made
// before sheets were protected is dropped.
TEST(OperationLoadRules, SheetStepKeepsOnlyResultsMadeWithTheProtectedSheets)
{
    const Solids solids = {box(0), sheet()};
    struct Case {
        const char* name;
        // Extra keys pasted in after the face list, so the text must start with a comma or be
        // empty.
        const char* sheetKeys;
        bool keepsToolpath;
        bool failsCheck;
    };
    // The second and third cases differ only in the version, which decides whether the toolpath
    // stays. In the last case the named face belongs to a box, so the check fails even though the
    // version is right.
    const Case cases[] = {
        {"old file", "", false, false},
        {"checked sheet", R"(,"protectionSheetIndices":[{"solid":1,"face":0}],"sheetProtectionVersion":1)", true,
         false},
        {"no version", R"(,"protectionSheetIndices":[{"solid":1,"face":0}])", false, false},
        {"not a sheet", R"(,"protectionSheetIndices":[{"solid":0,"face":0}],"sheetProtectionVersion":1)", false,
         true},
    };
    for (int type : {8, 9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " " << c.name);
            // The selection names a face of the box and the sheet. The sheet is thus available as
            // a protected sheet even where the record has no key for it.
            const std::string json = std::string(R"({"generatedToolDiameter":10,"selectedFaceIndices":[)")
                                     + R"({"solid":0,"face":1},{"solid":1,"face":0}])" + c.sheetKeys + "}";
            const auto op = load(type, obj(json.c_str()), solids);
            EXPECT_EQ(op->toolpath.empty(), !c.keepsToolpath);
            EXPECT_EQ(op->isDirty, !c.keepsToolpath);
            const QJsonObject back = written(*op);
            const std::string error = type == 8 ? dynamic_cast<cam::CavityMillOperation&>(*op).errorMessage
                                                : dynamic_cast<cam::RestMillOperation&>(*op).errorMessage;
            // After a failed check the saved reference stays as it was, but no face is bound and
            // the error message is set. The checks below would not hold here, so the case ends
            // early.
            if (c.failsCheck) {
                EXPECT_FALSE(error.empty());
                EXPECT_TRUE(op->protectionSheetFaces.empty());
                EXPECT_EQ(op->protectionSheetIndices, (std::vector<cam::FaceReference>{{0, 0}}));
                continue;
            }
            EXPECT_TRUE(error.empty());
            ASSERT_EQ(op->protectionSheetFaces.size(), 1u);
            EXPECT_TRUE(op->protectionSheetFaces[0].IsSame(solids[1].shape));
            // In the old file case this reference was not in the record; it was taken from the
            // selected faces.
            EXPECT_EQ(op->protectionSheetIndices, (std::vector<cam::FaceReference>{{1, 0}}));
            // Dropping the toolpath also resets the tool diameter it was made with, so 10 is
            // written as 0.
            EXPECT_DOUBLE_EQ(back.value("generatedToolDiameter").toDouble(), c.keepsToolpath ? 10.0 : 0.0);
            // The sheet in the selection does not count as a second target body. If it did, the
            // target would be a compound of both instead of the box.
            EXPECT_TRUE(target(*op).IsSame(solids[0].shape));
        }
    }
}

// Only version 4 keeps the result. An older number, a missing one and the text "4" drop the
// toolpath and mark the operation dirty.
TEST(OperationLoadRules, ZLevelResultNeedsTheCurrentEngine)
{
    const Solids solids = {box(0), sheet()};
    struct Case {
        const char* record;
        bool keeps;
    };
    const Case cases[] = {
        {R"({"zLevelEngineVersion":4})", true},
        {R"({"zLevelEngineVersion":3})", false},
        {R"({})", false},
        {R"({"zLevelEngineVersion":"4"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const auto op = load(10, obj(c.record), solids);
        EXPECT_EQ(op->toolpath.empty(), !c.keeps);
        EXPECT_EQ(op->isDirty, !c.keeps);
    }
    // The version is written back as read, so an outdated result is not made to look current by
    // saving it.
    EXPECT_EQ(written(*load(10, obj(R"({"zLevelEngineVersion":3})"), solids)).value("zLevelEngineVersion").toInt(), 3);

    // An empty result of an old engine is not up to date either.
    std::shared_ptr<cam::Operation> op = core::createOperation(10);
    // load cannot be used here because it puts a move into the toolpath before it applies the
    // rules.
    op->isDirty = false;
    core::OperationReadContext context;
    context.solids = &solids;
    core::records::applyOperationLoadRules(*op, obj(R"({"zLevelEngineVersion":3})"), context);
    EXPECT_TRUE(op->isDirty);
}

TEST(OperationLoadRules, ZLevelTargetsTheFirstResolvingBodyOfAnyKind)
{
    const Solids solids = {box(0), sheet()};
    // A face on a sheet makes the sheet the target, although a sheet is left out when no body is
    // named, as the next check shows.
    EXPECT_TRUE(target(*load(10, obj(R"({"selectedFaceIndices":[{"solid":1,"face":0}]})"), solids))
                    .IsSame(solids[1].shape));
    EXPECT_TRUE(target(*load(10, obj(R"({"targetSolidIndex":-1})"), solids)).IsSame(solids[0].shape));
    // Body 4 does not exist, so the reference gives no target and the index decides.
    EXPECT_TRUE(target(*load(10, obj(R"({"selectedFaceIndices":[{"solid":4,"face":0}],"targetSolidIndex":1})"),
                             solids))
                    .IsSame(solids[1].shape));
    EXPECT_TRUE(target(*load(10, QJsonObject(), {})).IsNull());
}

// Three things are needed to keep the result: engine version 6, a signature that is not empty, and
// a target that still exists. The cases after the first break one of them at a time. The signature
// "abc" is accepted, so these rules ask only whether one is there and do not compare it with the
// geometry.
TEST(OperationLoadRules, ContourAreaResultNeedsEngineSignatureAndTarget)
{
    const Solids solids = {box(0), box(20)};
    struct Case {
        const char* name;
        const char* record;
        bool keeps;
        bool hasTarget;
    };
    const Case cases[] = {
        {"current", R"({"contourAreaEngineVersion":6,"areaGeneratedSignature":"abc",
                        "selectedFaceIndices":[{"solid":0,"face":1}]})",
         true, true},
        {"no signature", R"({"contourAreaEngineVersion":6,"areaGeneratedSignature":"",
                             "selectedFaceIndices":[{"solid":0,"face":1}]})",
         false, true},
        {"old engine", R"({"contourAreaEngineVersion":5,"areaGeneratedSignature":"abc",
                           "selectedFaceIndices":[{"solid":0,"face":1}]})",
         false, true},
        {"body gone", R"({"contourAreaEngineVersion":6,"areaGeneratedSignature":"abc",
                          "selectedFaceIndices":[{"solid":3,"face":1}]})",
         false, false},
        {"selection cleared", R"({"contourAreaEngineVersion":6,"areaGeneratedSignature":"abc",
                                  "areaSelectionCleared":true,"selectedFaceIndices":[]})",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto op = load(11, obj(c.record), solids);
        EXPECT_EQ(op->toolpath.empty(), !c.keeps);
        EXPECT_EQ(op->isDirty, !c.keeps);
        // A target may be found even though the result is dropped, so the two outcomes are checked
        // apart.
        EXPECT_EQ(!target(*op).IsNull(), c.hasTarget);
        if (!c.hasTarget) {
            EXPECT_TRUE(faces(*op).empty());
        }
        // Version and signature stay as read.
        const QJsonObject back = written(*op);
        // Comparing with the input record also covers the dropped results: the rules clear the
        // toolpath but leave these two fields alone.
        const QJsonObject in = obj(c.record);
        EXPECT_EQ(back.value("contourAreaEngineVersion"), in.value("contourAreaEngineVersion"));
        EXPECT_EQ(back.value("areaGeneratedSignature"), in.value("areaGeneratedSignature"));
    }
}

// An explicit boolean decides, so false wins over a holder of diameter 32. Where the key is
// missing or is no boolean, such as "yes", the check is on when the diameter is above zero: 32
// turns it on, 0 or no diameter leaves it off.
TEST(OperationLoadRules, ContourAreaHolderCheckFollowsTheHolderWhenUnsaid)
{
    const struct {
        const char* record;
        bool expected;
    } cases[] = {
        {R"({"areaHolderDiameter":32})", true},
        {R"({"areaHolderDiameter":0})", false},
        {R"({})", false},
        {R"({"areaHolderDiameter":32,"areaCheckHolder":false})", false},
        {R"({"areaHolderDiameter":32,"areaCheckHolder":"yes"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(dynamic_cast<const cam::ContourAreaOperation&>(*load(11, obj(c.record), {})).areaCheckHolder,
                  c.expected);
    }
}

TEST(OperationLoadRules, FlowcutResolvesFacesButNoTargetAndKeepsItsResult)
{
    const Solids solids = {box(0)};
    // The record carries no engine version, yet the toolpath stays and the operation is not marked
    // dirty, unlike types 10 and 11.
    const auto op = load(12, obj(R"({"selectedFaceIndices":[{"solid":0,"face":3}]})"), solids);
    ASSERT_EQ(faces(*op).size(), 1u);
    EXPECT_TRUE(faces(*op)[0].IsSame(cam::faceAtPosition(solids[0].shape, 3)));
    // The face does resolve on body 0, but that body is not made the target, and the index is
    // written as -1.
    EXPECT_TRUE(target(*op).IsNull());
    EXPECT_EQ(op->toolpath.size(), 1u);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(written(*op).value("targetSolidIndex").toInt(), -1);
}
