/*
 * Pins down the defaults, copying and arc filtering of the operation classes. One table holds a
 * factory and the expected base values for each type, and the default, clone and assign tests walk
 * it, so a type added there is covered by all three. Copies are tested by first changing the
 * source away from its defaults, because a fresh object would otherwise look like a good copy. Ids
 * are unique per new object but travel with clone and assignment, and shapes and generated
 * operations are shared between copies.
 */
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <QRegularExpression>

#include <functional>
#include <typeinfo>

#include "cam/model/operations.h"

using namespace cam;

namespace {

// The factory makes a new object on each call, so a test can hold several independent instances of
// one type.
struct DefaultCase {
    std::function<std::shared_ptr<Operation>()> make;
    OperationType type;
    const char* name;
    double clearance, retract, feed, top, depth;
    bool useDepthCuts;
    double maxStepDown;
    int finishPasses;
};

std::vector<DefaultCase> defaultCases()
{
    // Fills in the values most types share, in the order of the struct's members: clearance 50,
    // retract 25, feed 10, top 0.5, depth 0, no depth cuts, step down 2, one finish pass.
    auto base = [](auto make, OperationType type, const char* name) {
        return DefaultCase{make, type, name, 50, 25, 10, 0.5, 0, false, 2.0, 1};
    };
    // The order matters: the exceptions below are set by index, so an entry inserted in the middle
    // would shift them to the wrong type.
    std::vector<DefaultCase> cases = {
        base([] { return std::make_shared<FacingOperation>(); }, OperationType::Facing, "Facing"),
        base([] { return std::make_shared<ContourOperation>(); }, OperationType::Contour, "Contour"),
        base([] { return std::make_shared<PocketOperation>(); }, OperationType::Pocket, "Pocket"),
        base([] { return std::make_shared<DrillOperation>(); }, OperationType::Drill, "Drill"),
        base([] { return std::make_shared<TaperContourOperation>(); }, OperationType::TaperContour, "Taper Contour"),
        base([] { return std::make_shared<ThreadOperation>(); }, OperationType::Thread, "Thread Milling"),
        base([] { return std::make_shared<Contour3DOperation>(); }, OperationType::Contour3D, "3D Wireframe Chamfer"),
        base([] { return std::make_shared<FlowlineOperation>(); }, OperationType::Flowline, "3D Surface Flowline"),
        base([] { return std::make_shared<CavityMillOperation>(); }, OperationType::CavityMill, "Cavity Mill"),
        base([] { return std::make_shared<RestMillOperation>(); }, OperationType::RestMill, "Rest Milling"),
        base([] { return std::make_shared<ZLevelProfileOperation>(); }, OperationType::ZLevelProfile, "Z-Level Profile"),
        base([] { return std::make_shared<ContourAreaOperation>(); }, OperationType::ContourArea, "Contour Area"),
        base([] { return std::make_shared<FlowcutOperation>(); }, OperationType::Flowcut, "Flowcut Pencil"),
        base([] { return std::make_shared<TransformOperation>(); }, OperationType::Transform, "Toolpath Transform"),
        base([] { return std::make_shared<EngravingOperation>(); }, OperationType::Engraving, "Engraving"),
    };
    // Types whose base defaults differ.
    cases[4].useDepthCuts = true;
    cases[4].maxStepDown = 1.0;
    // Index 8 is the cavity mill, 9 the rest mill and 14 the engraving.
    cases[8].useDepthCuts = true;
    cases[8].finishPasses = 0;
    cases[9].useDepthCuts = true;
    cases[9].maxStepDown = 1.0;
    DefaultCase& engraving = cases[14];
    engraving.clearance = 10;
    engraving.retract = 5;
    engraving.feed = 2;
    engraving.top = 0;
    engraving.depth = -0.2;
    return cases;
}

// Gives the moves varied contents so that a field lost in copying is noticed. The flags repeat at
// periods 7, 3, 11 and 13, which share no factor, so they occur in changing combinations.
std::vector<ToolpathMove> zigzag(int count)
{
    std::vector<ToolpathMove> moves;
    for (int i = 0; i < count; ++i) {
        ToolpathMove m;
        m.position = geom::Point(i * 0.5, (i % 2) * 3.0, -1.0 - i * 0.001);
        m.rapid = i == 0;
        m.isArc = i % 7 == 3;
        m.isCW = i % 3 == 0;
        m.center = geom::Point(i, -i, 2.0);
        m.isPlunge = i % 11 == 1;
        m.isHelix = i % 13 == 2;
        m.compStart = i == 5;
        // Set only in paths of more than 900 moves, such as the 1000 used by the clone test.
        m.compEnd = i == 900;
        moves.push_back(m);
    }
    return moves;
}

// Compares every field that zigzag sets, and exactly, because a copy involves no arithmetic.
bool sameMove(const ToolpathMove& a, const ToolpathMove& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z
           && a.rapid == b.rapid && a.isArc == b.isArc && a.isCW == b.isCW && a.center.x == b.center.x
           && a.center.y == b.center.y && a.center.z == b.center.z && a.compStart == b.compStart
           && a.compEnd == b.compEnd && a.isPlunge == b.isPlunge && a.isHelix == b.isHelix;
}

} // namespace

TEST(Operation, DefaultsOfAllFifteenTypes)
{
    // Lower-case hex in groups of 8, 4, 4, 4 and 12, without braces. The anchors reject anything
    // before or after it.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const DefaultCase& c : defaultCases()) {
        SCOPED_TRACE(c.name);
        auto op = c.make();
        auto other = c.make();
        EXPECT_EQ(op->type, c.type);
        EXPECT_EQ(op->name, QString::fromLatin1(c.name));
        EXPECT_DOUBLE_EQ(op->clearanceHeight, c.clearance);
        EXPECT_DOUBLE_EQ(op->retractHeight, c.retract);
        EXPECT_DOUBLE_EQ(op->feedHeight, c.feed);
        EXPECT_DOUBLE_EQ(op->topOfStock, c.top);
        EXPECT_DOUBLE_EQ(op->depth, c.depth);
        EXPECT_EQ(op->useDepthCuts, c.useDepthCuts);
        EXPECT_DOUBLE_EQ(op->maxRoughingStepDown, c.maxStepDown);
        EXPECT_EQ(op->finishPasses, c.finishPasses);
        // From here on the expected values are the same for all types, so they are written out
        // rather than kept in the table.
        EXPECT_DOUBLE_EQ(op->finishStepDown, 0.5);
        EXPECT_FALSE(op->useArcFilter);
        EXPECT_DOUBLE_EQ(op->arcFilterTolerance, 0.008);
        // A new operation starts dirty and with an empty toolpath. Tests that check copying must
        // therefore clear the flag first.
        EXPECT_TRUE(op->isDirty);
        EXPECT_TRUE(op->isVisible);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->toolId.isEmpty());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(op->zReferenceModes[i], 0);
            EXPECT_EQ(op->zReferenceOffsets[i], 0.0);
        }
        EXPECT_TRUE(uuid.match(op->id).hasMatch()) << op->id.toStdString();
        // Two objects of one type must not share an id, even when made one after the other.
        EXPECT_NE(op->id, other->id);
    }
}

TEST(Operation, ContourSubclassDefaults)
{
    // These types change values in their constructed state that the shared table does not list, so
    // they are checked one by one.
    Contour3DOperation c3d;
    EXPECT_EQ(c3d.method, 3);
    EXPECT_FALSE(c3d.useLeadInOut);
    EXPECT_EQ(c3d.leadInLineLength, 0.0);
    EXPECT_EQ(c3d.leadOutArcRadius, 0.0);
    EXPECT_EQ(c3d.leadInArcSweep, 90.0);
    EXPECT_EQ(c3d.compensation, 1);

    EngravingOperation engraving;
    EXPECT_EQ(engraving.compensation, 0);
    EXPECT_EQ(engraving.compMethod, 2);
    EXPECT_FALSE(engraving.useLeadInOut);
    EXPECT_FALSE(engraving.optimizeTravel);
    EXPECT_DOUBLE_EQ(engraving.curveTolerance, 0.01);

    TaperContourOperation taper;
    EXPECT_DOUBLE_EQ(taper.taperAngle, 5.0);
    EXPECT_TRUE(taper.isExternalWall);
    EXPECT_EQ(taper.leadInArcRadius, 100.0);

    // Facing stepover is a fraction, pocket stepover a percentage.
    EXPECT_DOUBLE_EQ(FacingOperation().stepoverPercentage, 0.7);
    // The scales differ by a factor of 100: 0.7 is 70 percent of something in facing, while 60.0
    // is 60 percent in the pocket. Code that handles both must not treat the numbers alike.
    EXPECT_DOUBLE_EQ(PocketOperation().stepoverPercentage, 60.0);
    EXPECT_DOUBLE_EQ(TransformOperation().transformMirrorSecond.x, 1.0);
    EXPECT_DOUBLE_EQ(FlowlineOperation().faceNormal.z, 1.0);
}

TEST(Operation, CloneOfEveryTypeIsAnIndependentCopy)
{
    const std::vector<ToolpathMove> moves = zigzag(1000);
    for (const DefaultCase& c : defaultCases()) {
        SCOPED_TRACE(c.name);
        auto source = c.make();
        source->toolpath = moves;
        // The default is true, so false in the clone can only come from the source.
        source->isDirty = false;
        source->name = QStringLiteral("Source");

        std::shared_ptr<Operation> copy = source->clone();
        ASSERT_TRUE(copy);
        // Dereferencing gives the dynamic type. A clone made through a base class that lacked its
        // own override would appear here as the base type.
        EXPECT_EQ(typeid(*copy), typeid(*source));
        // The clone keeps the id, so it stands for the same operation and is not a new one.
        EXPECT_EQ(copy->id, source->id);
        EXPECT_EQ(copy->name, source->name);
        EXPECT_EQ(copy->type, source->type);
        EXPECT_FALSE(copy->isDirty);
        ASSERT_EQ(copy->toolpath.size(), 1000u);
        for (std::size_t i = 0; i < moves.size(); ++i)
            ASSERT_TRUE(sameMove(copy->toolpath[i], moves[i])) << i;

        // Changes a value, the length and the name of the copy. If the two shared storage, one of
        // these would show in the source below.
        copy->toolpath[10].position.x = 999.0;
        copy->toolpath.pop_back();
        copy->name = QStringLiteral("Changed");
        EXPECT_EQ(source->toolpath.size(), 1000u);
        EXPECT_EQ(source->toolpath[10].position.x, moves[10].position.x);
        EXPECT_EQ(source->name, QStringLiteral("Source"));
    }
}

TEST(Operation, CloneKeepsOwnFieldsAndSharesShapes)
{
    PocketOperation pocket;
    pocket.finishWalls = true;
    pocket.manualEntryPoint = geom::Point(3, 4, 0);
    // The cast is unchecked. It relies on clone returning the source's own type, which the test
    // above establishes for each type in the table.
    auto pocketClone = std::static_pointer_cast<PocketOperation>(pocket.clone());
    EXPECT_TRUE(pocketClone->finishWalls);
    EXPECT_EQ(pocketClone->manualEntryPoint.y, 4.0);

    CavityMillOperation cavity;
    cavity.targetShape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    cavity.selectedFaceIndices = {{2, 5}};
    auto cavityClone = std::static_pointer_cast<CavityMillOperation>(cavity.clone());
    // IsSame holds when both refer to the same underlying shape at the same location, so the
    // geometry was not rebuilt for the clone.
    EXPECT_TRUE(cavityClone->targetShape.IsSame(cavity.targetShape));
    EXPECT_EQ(cavityClone->selectedFaceIndices, cavity.selectedFaceIndices);

    // The copies of a transform are shared, not duplicated.
    TransformOperation transform;
    auto generated = std::make_shared<ContourOperation>();
    generated->toolpath = zigzag(3);
    transform.generatedOperations.push_back(generated);
    // The copy constructor and clone are both tried, since both must share the list's objects.
    TransformOperation copied = transform;
    auto cloned = std::static_pointer_cast<TransformOperation>(transform.clone());
    // The vector is copied but its pointers lead to the same operation, so clearing the toolpath
    // through one transform empties it in the other. Editing a generated operation therefore
    // affects all copies.
    copied.generatedOperations[0]->toolpath.clear();
    EXPECT_TRUE(transform.generatedOperations[0]->toolpath.empty());
    EXPECT_EQ(cloned->generatedOperations[0].get(), generated.get());
}

TEST(Operation, MoveAssignmentCopiesTheBaseAndMovesOwnFields)
{
    FlowlineOperation target;
    FlowlineOperation source;
    source.toolpath = zigzag(5);
    source.errorMessage = "failed";
    source.selectedFaceIndices = {{1, 2}, {1, 3}};
    const QString sourceId = source.id;
    // The id comes along as well, so target gives up the one it was created with.
    target = std::move(source);
    EXPECT_EQ(target.id, sourceId);
    EXPECT_EQ(target.toolpath.size(), 5u);
    EXPECT_EQ(target.errorMessage, "failed");
    // Only the target is checked for the derived type's own fields; what the moved-from source
    // still holds there is left open.
    EXPECT_EQ(target.selectedFaceIndices.size(), 2u);
    // The base part was copied, so the source still has it.
    EXPECT_EQ(source.toolpath.size(), 5u); // NOLINT(bugprone-use-after-move)

    // A second type is tried, with fields declared outside the flowline class, because each class
    // needs its own fields carried over.
    ContourAreaOperation area;
    ContourAreaOperation areaSource;
    areaSource.areaGeneratedSignature = QStringLiteral("abc");
    areaSource.contourAreaEngineVersion = 6;
    area = std::move(areaSource);
    EXPECT_EQ(area.areaGeneratedSignature, QStringLiteral("abc"));
    EXPECT_EQ(area.contourAreaEngineVersion, 6);
}

TEST(Operation, HasSelectedFaces)
{
    FlowlineOperation flow;
    EXPECT_FALSE(flow.hasSelectedFaces());
    // Either the flag or a non-empty list is enough for a flowline, so each is tested with the
    // other off.
    flow.hasSelectedFace = true;
    EXPECT_TRUE(flow.hasSelectedFaces());
    flow.hasSelectedFace = false;
    // A null face is enough: the list's length counts, not what the faces contain.
    flow.selectedFaces.push_back(TopoDS_Face());
    EXPECT_TRUE(flow.hasSelectedFaces());

    ZLevelProfileOperation zlevel;
    EXPECT_FALSE(zlevel.hasSelectedFaces());
    zlevel.selectedFaces.push_back(TopoDS_Face());
    EXPECT_TRUE(zlevel.hasSelectedFaces());
}

TEST(Operation, ApplyArcFilterOnlyWhenEnabledAndLongEnough)
{
    // A half circle of radius 10 in 18 chords after a rapid to its start.
    std::vector<ToolpathMove> moves;
    ToolpathMove start;
    start.position = geom::Point(10, 0, -1);
    start.rapid = true;
    moves.push_back(start);
    for (int i = 1; i <= 18; ++i) {
        ToolpathMove m;
        // The factor 0.99 makes each step 9.9 degrees and ends the path at 178.2, just short of
        // half a turn, so one arc can cover it.
        const double a = i * 3.14159265358979323846 / 18.0 * 0.99;
        m.position = geom::Point(10 * std::cos(a), 10 * std::sin(a), -1);
        moves.push_back(m);
    }

    ContourOperation op;
    op.toolpath = moves;
    op.applyArcFilter(0.01);
    EXPECT_EQ(op.toolpath.size(), moves.size()); // flag off

    op.useArcFilter = true;
    // Even two moves with the flag on must pass through unchanged.
    op.toolpath.assign(moves.begin(), moves.begin() + 2);
    op.applyArcFilter(0.01);
    EXPECT_EQ(op.toolpath.size(), 2u); // fewer than 3 moves

    op.toolpath = moves;
    // A distance from the circle cannot be below zero, so no point can meet a tolerance of -1.
    op.arcFilterTolerance = -1.0; // a tolerance argument of 0 falls back to this: nothing fits
    op.applyArcFilter(0.0);
    for (const ToolpathMove& m : op.toolpath)
        EXPECT_FALSE(m.isArc);

    op.toolpath = moves;
    op.arcFilterTolerance = 0.008;
    // A negative argument is replaced by the member's 0.008 as well. Used directly, -1 would fit
    // nothing, so the arc below proves the replacement.
    op.applyArcFilter(-1.0);
    // The rapid and one arc take the place of 19 moves.
    ASSERT_EQ(op.toolpath.size(), 2u);
    EXPECT_TRUE(op.toolpath[1].isArc);
    EXPECT_FALSE(op.toolpath[1].isCW);
}

TEST(Operation, AssignCopiesEveryFieldOnlyBetweenEqualTypes)
{
    const std::vector<ToolpathMove> moves = zigzag(100);
    const std::vector<DefaultCase> cases = defaultCases();
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = c.make();
        source->toolpath = moves;
        source->isDirty = false;
        source->name = QStringLiteral("Source");
        // No type has -7.5 as its default depth, so finding it in the target proves the copy.
        source->depth = -7.5;
        auto target = c.make();
        // The ids must differ beforehand, or their equality after the assignment would show
        // nothing.
        ASSERT_NE(target->id, source->id);
        ASSERT_TRUE(assignOperation(*target, *source));
        EXPECT_EQ(target->id, source->id);
        EXPECT_EQ(target->name, source->name);
        EXPECT_FALSE(target->isDirty);
        EXPECT_EQ(target->depth, -7.5);
        EXPECT_EQ(target->toolpath.size(), moves.size());

        // Any other concrete type, subclasses included, is refused untouched.
        for (const DefaultCase& other : cases) {
            // Each type is tried against the other fourteen. A contour and the types derived from
            // it count as different, because assigning between them would lose fields or leave old
            // ones behind.
            if (other.type == c.type)
                continue;
            auto mismatch = other.make();
            const QString id = mismatch->id;
            EXPECT_FALSE(assignOperation(*mismatch, *source)) << other.name;
            // A refusal must come before any copying: the id is unchanged and the toolpath still
            // empty, while the source has 100 moves.
            EXPECT_EQ(mismatch->id, id);
            EXPECT_TRUE(mismatch->toolpath.empty());
        }
    }

    // Own fields of the concrete type come along.
    FlowlineOperation flowSource;
    flowSource.stepDown = 0.25;
    flowSource.errorMessage = "kept";
    FlowlineOperation flowTarget;
    ASSERT_TRUE(assignOperation(flowTarget, flowSource));
    EXPECT_EQ(flowTarget.stepDown, 0.25);
    EXPECT_EQ(flowTarget.errorMessage, "kept");
    TaperContourOperation taperSource;
    // Flipping the value instead of setting it keeps the test meaningful whichever default the
    // class has.
    taperSource.climbMilling = !taperSource.climbMilling;
    TaperContourOperation taperTarget;
    ASSERT_TRUE(assignOperation(taperTarget, taperSource));
    EXPECT_EQ(taperTarget.climbMilling, taperSource.climbMilling);
}
