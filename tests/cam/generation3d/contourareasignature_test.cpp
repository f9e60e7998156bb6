#include "cam/generation3d/contourareasignature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "contourareafixtures.h"
#include "document/brepdata.h"

using namespace areatest;

namespace {

// The stream packed byte by byte, most significant byte first.
class Packer {
public:
    void u32(quint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xFF));
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((bits >> shift) & 0xFF));
    }
    void b(bool v) { bytes.append(v ? '\x01' : '\x00'); }
    QByteArray bytes;
};

TEST(ContourAreaSignature, NeverReboundOperationHashesTheDocumentedStream)
{
    const cam::ContourAreaOperation op;
    const auto tool = ballMill();
    const QByteArray json = QJsonDocument(tool->toJson()).toJson(QJsonDocument::Compact);

    Packer p;
    p.u32(static_cast<quint32>(json.size()));
    p.bytes.append(json);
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
    p.u32(0xFFFFFFFFu); // the null target

    ASSERT_EQ(p.bytes.size(), 4 + json.size() + 173);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(p.bytes, QCryptographicHash::Sha256).toHex());
    const QString signature = cam::contourAreaSignature(op, *tool);
    EXPECT_EQ(signature, expected);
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
    const auto reference = hashedOperation();
    const QString base = cam::contourAreaSignature(*reference, *ballMill());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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

    // A saved and reloaded project hashes what the generator hashed.
    cam::ContourAreaOperation reloaded = op;
    reloaded.targetShape = core::shapeFromBrepText(core::shapeToBrepText(part).toUtf8());
    reloaded.nonTargetShapes = {core::shapeFromBrepText(core::shapeToBrepText(other).toUtf8())};
    ASSERT_FALSE(reloaded.targetShape.IsNull());
    EXPECT_EQ(cam::contourAreaSignature(reloaded, *tool), bare);

    // No counts: the same shapes split differently give the same text.
    TopoDS_Face first = TopoDS::Face(TopExp_Explorer(part, TopAbs_FACE).Current());
    cam::ContourAreaOperation asFace = op;
    asFace.nonTargetShapes.insert(asFace.nonTargetShapes.begin(), first);
    cam::ContourAreaOperation asOther = op;
    asOther.selectedFaces = {first};
    EXPECT_EQ(cam::contourAreaSignature(asFace, *tool), cam::contourAreaSignature(asOther, *tool));
}

TEST(ContourAreaSignature, BoundarySamplingFollowsTheTolerance)
{
    cam::ContourAreaOperation op;
    const auto tool = ballMill();
    op.tolerance = 2.0;
    EXPECT_NO_THROW(cam::contourAreaSignature(op, *tool)); // no boundary, nothing to sample

    op.machiningBoundary.elements = {lineElement(0, 0, 10, 0)};
    for (double tolerance : {1.0, 0.0005, 0.0}) {
        op.tolerance = tolerance;
        EXPECT_NO_THROW(cam::contourAreaSignature(op, *tool)) << tolerance;
    }
    op.tolerance = 1.01;
    EXPECT_EQ(messageOf([&] { cam::contourAreaSignature(op, *tool); }),
              "Curve tolerance must be between 0.0001 and 0.1 mm.");
}

} // namespace
