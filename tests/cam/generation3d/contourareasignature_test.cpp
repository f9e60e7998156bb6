/*
 * Checks that the signature of a contour area operation follows the inputs of its result and
 * ignores the rest. Packer and documentedStream rebuild the hashed byte stream on the test's side;
 * the caller passes in how a shape is written, so one layout serves both the current and the
 * earlier fingerprint. The other tests take a base signature, then edit, mesh, copy or reload the
 * inputs and compare. documentedStream writes no machining boundary, so the comparisons made with
 * it use operations that have none.
 */
#include "cam/generation3d/contourareasignature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include "contourareafixtures.h"
#include "document/brepdata.h"
#include "geometry/breptext.h"
#include "geometry/shapecontent.h"

using namespace areatest;

namespace {

// The stream packed byte by byte, most significant byte first.
class Packer {
public:
    // Shifts of 24, 16, 8 and 0 pick the bytes by value, so the result does not depend on the
    // host's byte order: 300 gives 00 00 01 2C.
    void u32(quint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xFF));
    }
    void f64(double v)
    {
        // The exact bit pattern is packed, not rounded text, so doubles that differ in their last
        // bit give different bytes, and so do 0.0 and -0.0. memcpy reads the bits without breaking
        // the aliasing rules.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((bits >> shift) & 0xFF));
    }
    // Both arms are chars, so false appends one zero byte; an empty string literal would append
    // nothing.
    void b(bool v) { bytes.append(v ? '\x01' : '\x00'); }
    QByteArray bytes;
};

// The documented stream of an operation without a boundary, each shape
// given as `shapeBytes` writes it.
QByteArray documentedStream(const cam::ContourAreaOperation& op, const cam::Tool& tool,
                            const std::function<QByteArray(const TopoDS_Shape&)>& shapeBytes)
{
    const QByteArray json = QJsonDocument(tool.toJson()).toJson(QJsonDocument::Compact);
    Packer p;
    p.u32(static_cast<quint32>(json.size()));
    p.bytes.append(json);
    // The order is part of the format. The values carry no tags, so swapping two names here
    // changes the hash whenever their values differ.
    for (double v : {op.stepover, op.cuttingAngle, op.tolerance, op.minShallowAngle, op.maxShallowAngle,
                     op.stockToLeave, op.checkClearance, op.areaHolderTipOffset, op.areaHolderDiameter,
                     op.areaHolderLength, op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock,
                     op.depth})
        p.f64(v);
    p.u32(static_cast<quint32>(op.areaMethod));
    p.u32(static_cast<quint32>(op.areaShallowPattern));
    p.f64(op.areaSteepStepdown);
    p.f64(op.areaOverlapAngle);
    for (bool v : {op.areaSteepFirst, op.areaPeripheryInward, op.climbMilling, op.areaKeepToolDown,
                   op.areaAlternateSteepPasses})
        p.b(v);
    p.f64(op.areaMaxLinkDistance);
    p.f64(op.areaEntryLeadLength);
    for (bool v : {op.areaCheckHolder, op.zigzag, op.useMachiningBoundary, op.areaSelectionCleared})
        p.b(v);
    // Writes a length and then the bytes. The length fixes where a shape ends, so two neighbouring
    // texts cannot be cut at another place and still give the same stream.
    auto shape = [&](const TopoDS_Shape& s) {
        if (s.IsNull()) {
            // Marks a null shape in the place of the length, with no bytes after it; a length of 0
            // would mean an empty text instead.
            p.u32(0xFFFFFFFFu);
            return;
        }
        const QByteArray bytes = shapeBytes(s);
        p.u32(static_cast<quint32>(bytes.size()));
        p.bytes.append(bytes);
    };
    shape(op.targetShape);
    for (const TopoDS_Face& face : op.selectedFaces)
        shape(face);
    for (const TopoDS_Shape& other : op.nonTargetShapes)
        shape(other);
    // A move takes 27 bytes, three doubles and three flags. isHelix is not among them, in line
    // with the helix case of CoversTheResultInputsOnly.
    for (const cam::ToolpathMove& m : op.toolpath) {
        p.f64(m.position.x);
        p.f64(m.position.y);
        p.f64(m.position.z);
        p.b(m.rapid);
        p.b(m.isPlunge);
        p.b(m.isArc);
    }
    return p.bytes;
}

// Lower-case hex in a std::string, the form the signatures are converted to before they are
// compared with it.
std::string sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray contentBytes(const TopoDS_Shape& shape)
{
    return QByteArray::fromStdString(geom::shapeContentText(shape));
}

TEST(ContourAreaSignature, NeverReboundOperationHashesTheDocumentedStream)
{
    // Default-built: the target is null and there are no faces, other bodies or moves, so the
    // stream ends right after the target marker.
    const cam::ContourAreaOperation op;
    const auto tool = ballMill();
    const QByteArray json = QJsonDocument(tool->toJson()).toJson(QJsonDocument::Compact);
    const QByteArray stream = documentedStream(op, *tool, contentBytes);

    // The 4 is the length before the JSON. The 173 is 15 doubles (120), two enums (8), two doubles
    // (16), five flags (5), two doubles (16), four flags (4) and the null marker (4).
    ASSERT_EQ(stream.size(), 4 + json.size() + 173);
    EXPECT_TRUE(stream.endsWith("\xFF\xFF\xFF\xFF")); // the null target
    const QString signature = cam::contourAreaSignature(op, *tool);
    EXPECT_EQ(signature.toStdString(), sha256(stream));
    EXPECT_EQ(cam::contourAreaSignature(op, *tool), signature);
}

cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = cam::MovePoint(x, y, z);
    m.rapid = rapid;
    return m;
}

geom::ChainElement lineElement(double x0, double y0, double x1, double y1)
{
    geom::ChainElement e;
    e.entity = geom::Line(geom::Point(x0, y0, 0.0), geom::Point(x1, y1, 0.0));
    return e;
}

// A rebound dome operation with a small toolpath and a one-line boundary.
std::shared_ptr<cam::ContourAreaOperation> hashedOperation()
{
    auto op = domeOperation({body(domePart()), body(box(60, 0, 0, 70, 10, 10))});
    op->toolpath = {move(0, 0, 50, true), move(1, 2, 30), move(2, 2, 30), move(2, 2, 50, true)};
    op->machiningBoundary.elements = {lineElement(0, 0, 10, 0)};
    return op;
}

TEST(ContourAreaSignature, CoversTheResultInputsOnly)
{
    using Edit = std::function<void(cam::ContourAreaOperation&, cam::Tool&)>;
    const struct {
        const char* name;
        Edit edit;
        // Whether the edit has to alter the signature. The stepover percentage does not count, for
        // example, while the stepover itself does.
        bool changes;
    } cases[] = {
        {"stepover percentage", [](auto& o, auto&) { o.stepoverPercentage = 40.0; }, false},
        {"target solid index", [](auto& o, auto&) { o.targetSolidIndex = 3; }, false},
        {"name", [](auto& o, auto&) { o.name = "Renamed"; }, false},
        {"helix flag", [](auto& o, auto&) { o.toolpath[1].isHelix = true; }, false},
        {"tool id", [](auto& o, auto&) { o.toolId = "other"; }, false},
        {"stepover", [](auto& o, auto&) { o.stepover = 0.6; }, true},
        {"feed height", [](auto& o, auto&) { o.feedHeight = 36.0; }, true},
        {"move end point", [](auto& o, auto&) { o.toolpath[2].position.y = 2.0001; }, true},
        {"plunge flag", [](auto& o, auto&) { o.toolpath[1].isPlunge = true; }, true},
        {"boundary reversed while unused",
         [](auto& o, auto&) {
             o.useMachiningBoundary = false;
             o.machiningBoundary.elements[0].reversed = true;
         },
         true},
        {"boundary moved while unused", [](auto& o, auto&) { o.machiningBoundary.elements[0] = lineElement(0, 1, 10, 1); },
         true},
        {"tool diameter", [](auto&, cam::Tool& t) { t.diameter = 8.0; }, true},
        {"other bodies", [](auto& o, auto&) { o.nonTargetShapes.clear(); }, true},
    };
    // The unedited pair that the cases are measured against. Both helpers must build equal values
    // on each call, or the cases expected to keep the signature would fail.
    const auto reference = hashedOperation();
    const QString base = cam::contourAreaSignature(*reference, *ballMill());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that the edits do not pile up; with a shared operation the
        // first real change would hide the result of the later ones.
        auto op = hashedOperation();
        auto tool = ballMill();
        c.edit(*op, *tool);
        EXPECT_EQ(cam::contourAreaSignature(*op, *tool) != base, c.changes);
    }
}

TEST(ContourAreaSignature, BodiesHashWithoutMeshesAndAsTheyReload)
{
    const TopoDS_Shape part = box(0, 0, 0, 20, 10, 5);
    const TopoDS_Shape other = box(30, 0, 0, 40, 10, 5);
    cam::ContourAreaOperation op;
    // The operation shares its underlying geometry with `part`, so meshing or cleaning `part`
    // below also reaches the target without assigning it again.
    op.targetShape = part;
    op.nonTargetShapes = {other};
    const auto tool = ballMill();
    const QString bare = cam::contourAreaSignature(op, *tool);

    // The display meshes bodies, at any deflection.
    BRepMesh_IncrementalMesh(part, 0.5);
    EXPECT_EQ(cam::contourAreaSignature(op, *tool), bare);
    BRepMesh_IncrementalMesh(part, 0.01);
    EXPECT_EQ(cam::contourAreaSignature(op, *tool), bare);
    BRepTools::Clean(part);
    EXPECT_EQ(cam::contourAreaSignature(op, *tool), bare);

    // A saved and reloaded project hashes what the generator hashed, also
    // where the file wrote a zero without its sign.
    op.depth = -0.0;
    // Packed bit by bit, -0.0 and 0.0 would hash differently, so the match with `bare` shows that
    // the sign of a zero is dropped before hashing.
    const QString signedZero = cam::contourAreaSignature(op, *tool);
    op.depth = 0.0;
    EXPECT_EQ(signedZero, bare);
    cam::ContourAreaOperation reloaded = op;
    reloaded.targetShape = core::shapeFromBrepText(core::shapeToBrepText(part).toUtf8());
    reloaded.nonTargetShapes = {core::shapeFromBrepText(core::shapeToBrepText(other).toUtf8())};
    ASSERT_FALSE(reloaded.targetShape.IsNull());
    EXPECT_EQ(cam::contourAreaSignature(reloaded, *tool), bare);

    // No counts: the same shapes split differently give the same text.
    TopoDS_Face first = TopoDS::Face(TopExp_Explorer(part, TopAbs_FACE).Current());
    // Both operations list target, `first`, `other` in that order. One holds `first` as another
    // body and the other as a selected face, and the stream has no mark between the two lists.
    cam::ContourAreaOperation asFace = op;
    asFace.nonTargetShapes.insert(asFace.nonTargetShapes.begin(), first);
    cam::ContourAreaOperation asOther = op;
    asOther.selectedFaces = {first};
    EXPECT_EQ(cam::contourAreaSignature(asFace, *tool), cam::contourAreaSignature(asOther, *tool));
}

// The body moved `dx` along X through a location, as the move tools place it.
TopoDS_Shape placed(const TopoDS_Shape& shape, double dx)
{
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(dx, 0, 0));
    // Moved adds the shift to any location the shape already has and leaves the geometry itself
    // untouched.
    return shape.Moved(TopLoc_Location(shift));
}

// Copies as the toolpath worker makes them, placement kept as a placement.
std::vector<ImportedSolidBody> copied(const std::vector<ImportedSolidBody>& bodies)
{
    std::vector<ImportedSolidBody> copies;
    for (const ImportedSolidBody& b : bodies) {
        // The location is taken off before the copy and put back afterwards, so the geometry is
        // copied in the body's own frame and the shift is not worked into it.
        const TopoDS_Shape bare = b.shape.Located(TopLoc_Location());
        // The flags ask for new geometry and no triangulation, so a copy has nothing but its
        // values in common with the source.
        copies.push_back(body(BRepBuilderAPI_Copy(bare, Standard_True, Standard_False).Shape().Located(b.shape.Location())));
    }
    return copies;
}

std::string signatureOf(const cam::ContourAreaOperation& op)
{
    return cam::contourAreaSignature(op, *ballMill()).toStdString();
}

// Toolpaths are generated on private copies of the bodies and checked against
// the document's own: only a real change may tell them apart.
TEST(ContourAreaSignature, CopiesOfTheBodiesHashAsTheBodies)
{
    const TopoDS_Shape other = box(60, 0, 0, 70, 10, 10);
    const std::vector<ImportedSolidBody> bodies = {body(domePart()), body(placed(other, 5.0))};
    const std::string signature = signatureOf(*domeOperation(bodies));
    EXPECT_EQ(signatureOf(*domeOperation(copied(bodies))), signature);
    // A second round of copying must not drift either, since a body may itself already be a copy.
    EXPECT_EQ(signatureOf(*domeOperation(copied(copied(bodies)))), signature);
    // Saved and read back, turned through a location the file keeps to 15 digits.
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.3);
    const std::vector<ImportedSolidBody> turned = {bodies[0], body(other.Moved(TopLoc_Location(turn)))};
    std::vector<ImportedSolidBody> reloaded;
    for (const ImportedSolidBody& b : turned)
        reloaded.push_back(body(core::shapeFromBrepText(core::shapeToBrepText(b.shape).toUtf8())));
    // The turned body differs from the one behind `signature`, so copies of the turned bodies are
    // the reference here. A value such as cos 0.3 is rounded in the text, and that rounding must
    // not reach the hash.
    EXPECT_EQ(signatureOf(*domeOperation(reloaded)), signatureOf(*domeOperation(copied(turned))));

    auto otherFace = domeOperation(bodies);
    otherFace->selectedFaceIndices = {{0, 5}};
    // The stream holds faces, not indices, so the new index shows in the signature after the faces
    // have been looked up again.
    cam::rebindContourAreaGeometry(*otherFace, copied(bodies));
    EXPECT_NE(signatureOf(*otherFace), signature) << "another face";
    const struct {
        const char* name;
        std::vector<ImportedSolidBody> bodies;
    } changes[] = {
        {"other body moved 0.01 mm", {bodies[0], body(placed(other, 5.01))}},
        {"other body taller", {bodies[0], body(placed(box(60, 0, 0, 70, 10, 10.5), 5.0))}},
        {"part moved 0.01 mm", {body(placed(domePart(), 0.01)), bodies[1]}},
    };
    // The changed bodies are copied too. Copying alone was shown above to keep the signature, so a
    // difference here comes from the change.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(signatureOf(*domeOperation(copied(c.bodies))), signature);
    }
}

// Results saved by earlier builds carry the fingerprint of their bodies' BRep
// text; they stay current for as long as nothing they were made from changes.
TEST(ContourAreaSignature, EarlierBuildsFingerprintsStillMatch)
{
    const std::vector<ImportedSolidBody> bodies = {body(domePart()), body(box(60, 0, 0, 70, 10, 10))};
    const auto tool = ballMill();
    auto op = domeOperation(bodies);
    op->toolpath = {move(0, 0, 50, true), move(1, 2, 30), move(1, 2, 50, true)};
    const auto brep = [](const TopoDS_Shape& s) { return geom::shapeToBrepBytes(s, false); };
    const std::string earlier = sha256(documentedStream(*op, *tool, brep));
    const std::string current = signatureOf(*op);
    EXPECT_EQ(current, sha256(documentedStream(*op, *tool, contentBytes)));
    // The two fingerprints must differ, or the loop below would test the same stored value twice.
    EXPECT_NE(current, earlier);

    for (const std::string& stored : {current, earlier}) {
        SCOPED_TRACE(stored);
        op->areaGeneratedSignature = QString::fromStdString(stored);
        EXPECT_TRUE(cam::contourAreaSignatureMatches(*op, *tool));
        // Works on a copy so that `op` keeps its path for the second stored value. Moving one
        // point from z 30 to 29 must break the match for both kinds of fingerprint.
        auto pathEdited = std::make_shared<cam::ContourAreaOperation>(*op);
        pathEdited->toolpath[1].position.z = 29.0;
        EXPECT_FALSE(cam::contourAreaSignatureMatches(*pathEdited, *tool));
        // A new operation around a body 0.5 mm taller, given the old path and the stored
        // signature, so the body is what makes the match fail.
        auto bodyEdited = domeOperation({bodies[0], body(box(60, 0, 0, 70, 10, 10.5))});
        bodyEdited->toolpath = op->toolpath;
        bodyEdited->areaGeneratedSignature = op->areaGeneratedSignature;
        EXPECT_FALSE(cam::contourAreaSignatureMatches(*bodyEdited, *tool));
    }
    // An empty stored signature never counts as a match, even though nothing else has changed.
    op->areaGeneratedSignature.clear();
    EXPECT_FALSE(cam::contourAreaSignatureMatches(*op, *tool));
}

TEST(ContourAreaSignature, BoundarySamplingFollowsTheTolerance)
{
    cam::ContourAreaOperation op;
    const auto tool = ballMill();
    op.tolerance = 2.0;
    EXPECT_NO_THROW(cam::contourAreaSignature(op, *tool)); // no boundary, nothing to sample

    op.machiningBoundary.elements = {lineElement(0, 0, 10, 0)};
    // With a boundary, 1.0 is still accepted, and so are very small values and zero. The limits
    // named in the message below are therefore not limits on op.tolerance itself.
    for (double tolerance : {1.0, 0.0005, 0.0}) {
        op.tolerance = tolerance;
        EXPECT_NO_THROW(cam::contourAreaSignature(op, *tool)) << tolerance;
    }
    op.tolerance = 1.01;
    EXPECT_EQ(messageOf([&] { cam::contourAreaSignature(op, *tool); }),
              "Curve tolerance must be between 0.0001 and 0.1 mm.");
}

} // namespace
