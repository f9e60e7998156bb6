/*
 * Runs the parameter writers and readers for operation types 0 to 14 against a hand-written table
 * of JSON keys. typeCases() builds the table: per type number, a function that gives the fields
 * non-default values, and the keys with the values expected when a key is missing or holds the
 * wrong JSON type. The test takes each entry through core::createOperation, writeParameters and
 * readParameters and compares JSON text, not fields. The table has to stay in step with the
 * writers, because the listed keys must equal the written keys. Values are set once, on a new
 * operation, since one setter flips a field.
 */
#include "document/operationparameters.h"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "cam/model/operations.h"

namespace {

using Solids = std::vector<ImportedSolidBody>;

// Only the keys of the type, as the record frame would add them.
QJsonObject writeParameters(const cam::Operation& op)
{
    // All three writers fill the same object and run for every type, so a key that one of them
    // adds for the wrong type shows up in the test as an unlisted key. The transform keys are
    // listed for type 13 alone, the sheet keys for types 8 and 9 alone.
    QJsonObject o;
    core::records::writeTransformParameters(op, o);
    core::records::writeProtectedSheetParameters(op, o);
    core::records::writeOperationParameters(op, o);
    return o;
}

// Builds a new operation and reads the record over it, so a key that the reader skips leaves the
// new operation's value in place; the kKeep cases rely on that. The test's calls use the empty
// default list of solids, so indices such as targetSolidIndex 2 must survive reading without a
// body to match them.
std::shared_ptr<cam::Operation> readParameters(int type, const QJsonObject& record, const Solids& solids = {})
{
    std::shared_ptr<cam::Operation> op = core::createOperation(type);
    core::OperationReadContext context;
    // This points at the caller's list. With the default argument that is a temporary, which lives
    // until the end of the caller's full expression and so outlasts both calls below.
    context.solids = &solids;
    core::records::readOperationParameters(*op, record, context);
    // The rules run second, on an operation whose fields are already filled, and they get the
    // record too. The values in KeyCase are those after both steps, so a changed rule can break a
    // key whose reader is untouched.
    core::records::applyOperationLoadRules(*op, record, context);
    return op;
}

// Compact JSON text: 0 and 0.0 compare equal, nested values compare by content.
std::string text(const QJsonValue& value)
{
    // QJsonDocument takes an array or an object at its top, not a bare number or bool, so the
    // value is wrapped in a one-element array: 2.5 becomes "[2.5]" and an empty list becomes
    // "[[]]". Plain strings also make a failed comparison readable in the output.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// The expected form of a point that is written with three coordinates. The key names must match
// those of the writers, as the comparison is on the JSON text.
QJsonObject point(double x, double y, double z)
{
    return QJsonObject{{"x", x}, {"y", y}, {"z", z}};
}

// One key of a type: what reading gives when it is missing and when it holds
// a value of the wrong JSON type. An undefined value means "as a new operation".
struct KeyCase {
    // Only the pointer is stored. The table passes string literals, which live as long as the
    // program, so cases can be copied freely between lists.
    const char* key;
    QJsonValue whenMissing;
    QJsonValue whenWrongType;
};

// Undefined and not null, because the test asks isUndefined() to decide between this marker and a
// real expected value; a null would be compared as a value.
const QJsonValue kKeep(QJsonValue::Undefined);

// Always read: missing and wrong type both give d.
KeyCase always(const char* key, const QJsonValue& d)
{
    // The given value need not be the one a new operation starts with. Take "climbMilling" of type
    // 1: setContour has to store a non-default value and stores false, so a new operation has
    // true, yet a record without the key must read as false.
    return {key, d, d};
}

// Read only when present: missing keeps the new operation's value.
KeyCase ifPresent(const char* key, const QJsonValue& wrongType)
{
    // Compare "climbMilling" of type 4 with the always form: a record without the key keeps the
    // new operation's true, while the text "bad" in its place reads as false. Only the missing
    // case differs between the two forms.
    return {key, kKeep, wrongType};
}

// This is also the expected result for a direction such as "faceNormal" when its value is not an
// object: it reads as (0, 0, 0), which is not a unit vector.
const QJsonValue kOrigin = point(0, 0, 0);
// An empty array, not null: after a list could not be read, the writer must still put the key into
// the record, with [] as its value.
const QJsonValue kNoList = QJsonArray();

// Types 1 and 6 use this list as it is and type 14 extends it. Type 4 has the same keys in its own
// list, since many of them are read in the other form there, so a new contour key belongs in both
// lists and in setContour.
std::vector<KeyCase> contourKeys()
{
    // "chamferUseChainEdge" is the one flag here that reads as true when it is missing or of the
    // wrong type; the others fall back to false.
    return {always("climbMilling", false),       always("compensation", 0),
            always("compMethod", 0),             always("method", 0),
            ifPresent("cuttingMethod", 0),       ifPresent("keepToolDown", false),
            always("stockToLeaveWalls", 0),      always("stockToLeaveFloors", 0),
            ifPresent("chamferWidth", 0),        ifPresent("chamferTipClearance", 0),
            always("chamferDepthDriven", false), always("chamferUseChainEdge", true),
            always("useLeadInOut", false),       always("leadInLineLength", 0),
            always("leadInArcRadius", 0),        always("leadInArcSweep", 0),
            always("leadOutLineLength", 0),      always("leadOutArcRadius", 0),
            always("leadOutArcSweep", 0),        always("useMultiPasses", false),
            always("roughPasses", 0),            always("roughSpacing", 0),
            always("contourFinishPasses", 0),    always("contourFinishSpacing", 0)};
}

// Serves types 1, 4, 6 and 14, so each value must differ from what a new operation of any of these
// types holds, or the test reports it. The six lead values are all different, which makes two
// swapped lead keys show up in the round trip.
void setContour(cam::ContourOperation& c)
{
    c.climbMilling = false;
    c.compensation = 2;
    c.compMethod = 1;
    c.method = 2;
    c.cuttingMethod = 1;
    c.keepToolDown = true;
    c.stockToLeaveWalls = 0.1;
    c.stockToLeaveFloors = 0.05;
    c.chamferWidth = 2.5;
    c.chamferTipClearance = 0.75;
    c.chamferDepthDriven = true;
    c.chamferUseChainEdge = false;
    // No fixed value would be non-default for all the classes, so the starting value is inverted.
    // A second call on the same operation would bring the default back and make the test fail.
    c.useLeadInOut = !c.useLeadInOut; // the classes differ
    c.leadInLineLength = 35;
    c.leadInArcRadius = 45;
    c.leadInArcSweep = 30;
    c.leadOutLineLength = 55;
    c.leadOutArcRadius = 65;
    c.leadOutArcSweep = 60;
    c.useMultiPasses = true;
    c.roughPasses = 3;
    c.roughSpacing = 1.25;
    c.contourFinishPasses = 2;
    c.contourFinishSpacing = 0.2;
}

// The four numbers all differ, so a swap inside a pair or a change in the order of the two entries
// alters the JSON text and is caught.
std::vector<cam::FaceReference> someReferences()
{
    return {{0, 2}, {1, 3}};
}

// A template, because it reaches the fields by name and so needs no common base that declares
// them. It also fills selectedFaceIndices, which the setters of types 8 and 9 therefore leave out.
// The boundary's single line from (0, 0, 0) to (5, 0, 0) is there to give the element list some
// content; isClosed is set separately and is not derived from it.
template <class Op>
void setWindowAndBoundary(Op& op)
{
    op.useMachiningWindow = true;
    op.windowXMin = -40;
    op.windowXMax = 45;
    op.windowYMin = -30;
    op.windowYMax = 35;
    op.useMachiningBoundary = true;
    op.machiningBoundary.isClosed = true;
    op.machiningBoundary.elements.push_back({geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)), false});
    op.selectedFaceIndices = someReferences();
}

// One row of the table. The function takes the base class so that all types fit into one list, and
// each function casts to the class it needs.
struct TypeCase {
    int type;
    std::function<void(cam::Operation&)> setAll;
    // Must name exactly the keys that the writers produce for this type, neither more nor fewer.
    // The order does not matter, as the test compares them as a set.
    std::vector<KeyCase> keys;
};

// Each setter casts with dynamic_cast to a reference, which throws std::bad_cast if
// createOperation returns an unrelated class for the number. The table thus also ties each type
// number to its class.
std::vector<TypeCase> typeCases()
{
    std::vector<TypeCase> cases;

    cases.push_back({0,
                     [](cam::Operation& op) {
                         auto& f = dynamic_cast<cam::FacingOperation&>(op);
                         f.stepoverPercentage = 0.45;
                         f.passAngle = 30;
                         f.style = 3;
                         // This flag and climbMilling are set to false because a new operation has
                         // true for both. When either key is missing the expected value is false
                         // as well, so here an absent key does not mean the starting value.
                         f.useStockBoundingBox = false;
                         f.climbMilling = false;
                         f.stockToLeave = 0.25;
                         f.acrossOverlap = 20;
                         f.alongOverlap = 60;
                         f.approachDistance = 15;
                         f.exitDistance = 25;
                     },
                     {always("stepoverPercentage", 0), always("passAngle", 0), always("style", 0),
                      always("useStockBoundingBox", false), always("climbMilling", false), always("stockToLeave", 0),
                      always("acrossOverlap", 0), always("alongOverlap", 0), always("approachDistance", 0),
                      always("exitDistance", 0)}});

    for (int type : {1, 6}) {
        // Two type numbers share one class to cast to, one setter and one key list; only the
        // number given to createOperation differs.
        cases.push_back(
            {type, [](cam::Operation& op) { setContour(dynamic_cast<cam::ContourOperation&>(op)); }, contourKeys()});
    }

    // A copy, so the two keys added here do not reach the entries for types 1 and 6.
    std::vector<KeyCase> engraving = contourKeys();
    engraving.push_back(always("optimizeTravel", false));
    engraving.push_back(always("curveTolerance", 0.01));
    cases.push_back({14,
                     [](cam::Operation& op) {
                         auto& e = dynamic_cast<cam::EngravingOperation&>(op);
                         setContour(e);
                         e.optimizeTravel = true;
                         // Must differ from the starting value and should also differ from the
                         // fallback 0.01, so that a reader which ignored the record would be
                         // noticed.
                         e.curveTolerance = 0.05;
                     },
                     engraving});

    // The taper contour's other contour settings are kept too, read only when present.
    cases.push_back({4,
                     [](cam::Operation& op) {
                         // The class derives from ContourOperation, as the call to setContour
                         // shows, and all 24 contour keys are listed besides its own two. Of the
                         // contour keys only the two compensation keys and the two stock keys are
                         // of the always form.
                         auto& t = dynamic_cast<cam::TaperContourOperation&>(op);
                         setContour(t);
                         t.taperAngle = 7.5;
                         t.isExternalWall = false;
                     },
                     {always("taperAngle", 0),
                      always("isExternalWall", false),
                      always("compensation", 0),
                      always("compMethod", 0),
                      always("stockToLeaveWalls", 0),
                      always("stockToLeaveFloors", 0),
                      ifPresent("climbMilling", false),
                      ifPresent("method", 0),
                      ifPresent("cuttingMethod", 0),
                      ifPresent("keepToolDown", false),
                      ifPresent("chamferWidth", 0),
                      ifPresent("chamferTipClearance", 0),
                      ifPresent("chamferDepthDriven", false),
                      ifPresent("chamferUseChainEdge", false),
                      ifPresent("useLeadInOut", false),
                      ifPresent("leadInLineLength", 0),
                      ifPresent("leadInArcRadius", 0),
                      ifPresent("leadInArcSweep", 0),
                      ifPresent("leadOutLineLength", 0),
                      ifPresent("leadOutArcRadius", 0),
                      ifPresent("leadOutArcSweep", 0),
                      ifPresent("useMultiPasses", false),
                      ifPresent("roughPasses", 0),
                      ifPresent("roughSpacing", 0),
                      ifPresent("contourFinishPasses", 0),
                      ifPresent("contourFinishSpacing", 0)}});

    cases.push_back({2,
                     [](cam::Operation& op) {
                         auto& p = dynamic_cast<cam::PocketOperation&>(op);
                         // A wrong type does not always read as zero here. For
                         // "trochoidalWidthPercent" the record's 40 reads back as 40, a missing
                         // key keeps the new operation's value, and the text "bad" gives 50. For
                         // "helixRadiusPercent" both a missing key and "bad" give 50.
                         p.style = 3;
                         p.passAngle = 15;
                         p.trochoidalWidthPercent = 40;
                         p.trochoidalStepPercent = 10;
                         p.climbMilling = false;
                         p.stepoverPercentage = 45;
                         p.stockToLeaveWalls = 0.3;
                         p.stockToLeaveFloors = 0.1;
                         p.useHelixEntry = false;
                         p.helixRadiusPercent = 30;
                         p.helixPitch = 0.8;
                         p.helixRampAngle = 3;
                         p.useRampFallback = false;
                         p.rampAngle = 4;
                         p.useManualEntryPoint = true;
                         // Three different non-zero coordinates, so a dropped or swapped one
                         // changes the text. This type writes the point as one object with x, y
                         // and z, whereas type 8 splits its entry point into two number keys.
                         p.manualEntryPoint = geom::Point(5, 6, 7);
                         p.finishWalls = true;
                         p.finishWallPasses = 2;
                         p.finishWallAllowance = 0.1;
                         p.finishAtFinalDepthOnly = false;
                         p.finishUseLeadInOut = false;
                         p.finishLeadInRadiusPercent = 30;
                         p.finishLeadOutRadiusPercent = 40;
                         // Zero is the non-default value here: a new operation holds something
                         // else, and a missing key must keep that. A value of the wrong type,
                         // however, reads as 0.
                         p.finishCompensation = 0;
                     },
                     {ifPresent("style", 0),
                      ifPresent("passAngle", 0),
                      ifPresent("trochoidalWidthPercent", 50),
                      ifPresent("trochoidalStepPercent", 15),
                      always("climbMilling", false),
                      always("stepoverPercentage", 0),
                      always("stockToLeaveWalls", 0),
                      always("stockToLeaveFloors", 0),
                      always("useHelixEntry", false),
                      always("helixRadiusPercent", 50),
                      always("helixPitch", 1),
                      always("helixRampAngle", 2),
                      ifPresent("useRampFallback", false),
                      ifPresent("rampAngle", 0),
                      ifPresent("useManualEntryPoint", false),
                      ifPresent("manualEntryPoint", kOrigin),
                      ifPresent("finishWalls", false),
                      ifPresent("finishWallPasses", 0),
                      ifPresent("finishWallAllowance", 0),
                      ifPresent("finishAtFinalDepthOnly", false),
                      ifPresent("finishUseLeadInOut", false),
                      ifPresent("finishLeadInRadiusPercent", 0),
                      ifPresent("finishLeadOutRadiusPercent", 0),
                      ifPresent("finishCompensation", 0)}});

    cases.push_back({3,
                     [](cam::Operation& op) {
                         auto& d = dynamic_cast<cam::DrillOperation&>(op);
                         // Points and diameters are separate keys read in different forms: without
                         // "holePoints" the new operation's list stays, without "holeDiameters"
                         // the list becomes empty. Each check looks only at the key that was
                         // removed, not at the effect on the other list.
                         d.holePoints = {geom::Point(1, 2, 3), geom::Point(4, 5, 6)};
                         d.holeDiameters = {6, 8};
                         d.cycleType = 2;
                         d.peckAmount = 1.5;
                         d.dwellSeconds = 0.5;
                         d.threadPitch = 1.25;
                         d.useClearanceReturn = false;
                         d.useTipComp = true;
                         d.tipAngle = 135;
                         d.breakthrough = 1;
                         d.sortMethod = 2;
                         d.tapFeedPerRev = true;
                     },
                     // A missing "holePoints" is rebuilt from the chains by the frame.
                     {ifPresent("holePoints", kNoList), always("holeDiameters", kNoList), always("cycleType", 0),
                      always("peckAmount", 0), always("dwellSeconds", 0), always("threadPitch", 0),
                      always("useClearanceReturn", false), ifPresent("useTipComp", false), ifPresent("tipAngle", 0),
                      ifPresent("breakthrough", 0), ifPresent("sortMethod", 0), ifPresent("tapFeedPerRev", false)}});

    cases.push_back({5,
                     [](cam::Operation& op) {
                         auto& t = dynamic_cast<cam::ThreadOperation&>(op);
                         t.threadType = 1;
                         t.threadStyle = 2;
                         t.rightHand = false;
                         t.climbMilling = false;
                         t.bottomToTop = false;
                         // Here 0 has to be the non-default value, while setContour stores 1 in
                         // the field of the same name. The starting values belong to each class,
                         // so test values cannot be copied from one to another unchecked.
                         t.compMethod = 0;
                         t.compensation = 2;
                         t.threadDiameter = 12;
                         t.pitch = 1.75;
                         t.taperAngle = 2.5;
                         t.numberOfPasses = 3;
                         t.radialStockToLeave = 0.05;
                         t.springPasses = 1;
                         t.center = geom::Point(3, 4, 0);
                         t.holeCenters = {geom::Point(10, 10, 0)};
                     },
                     {always("threadType", 0), ifPresent("threadStyle", 0), always("rightHand", false),
                      ifPresent("climbMilling", false), ifPresent("bottomToTop", false), ifPresent("compMethod", 0),
                      ifPresent("compensation", 0), always("threadDiameter", 0), always("pitch", 0),
                      ifPresent("taperAngle", 0), ifPresent("numberOfPasses", 0), ifPresent("radialStockToLeave", 0),
                      always("springPasses", 0), ifPresent("center", kOrigin), ifPresent("holeCenters", kNoList)}});

    // Transform points are written with x and y only. kOrigin would not do here, because its extra
    // z makes the text differ even though the coordinates are all zero.
    const QJsonValue planeOrigin = QJsonObject{{"x", 0}, {"y", 0}};
    cases.push_back({13,
                     [](cam::Operation& op) {
                         auto& t = dynamic_cast<cam::TransformOperation&>(op);
                         t.transformSources = {QStringLiteral("a"), QStringLiteral("b")};
                         t.transformKind = 1;
                         t.translateMethod = 2;
                         // The z of these points stays 0, as there is no key that could carry
                         // another value through the record.
                         t.transformFrom = geom::Point(1, 2, 0);
                         t.transformTo = geom::Point(3, 4, 0);
                         t.transformDelta = geom::Point(5, 6, 0);
                         t.transformPivot = geom::Point(7, 8, 0);
                         t.transformMirrorFirst = geom::Point(9, 10, 0);
                         t.transformMirrorSecond = geom::Point(11, 12, 0);
                         t.transformAngle = 45;
                         // The counts and pitches avoid the fallbacks 1, 2 and 10 as well as the
                         // starting values. If the reader returned a fallback in place of the
                         // record's 3, 4, 5, 12 or 14, the round trip would fail.
                         t.transformInstances = 3;
                         t.transformColumns = 4;
                         t.transformRows = 5;
                         t.transformPitchX = 12;
                         t.transformPitchY = 14;
                     },
                     {always("transformSources", kNoList), always("transformKind", 0), always("translateMethod", 0),
                      always("transformFrom", planeOrigin), always("transformTo", planeOrigin),
                      always("transformDelta", planeOrigin), always("transformPivot", planeOrigin),
                      always("transformMirrorFirst", planeOrigin), always("transformMirrorSecond", planeOrigin),
                      always("transformAngle", 90), always("transformInstances", 1), always("transformColumns", 2),
                      always("transformRows", 2), always("transformPitchX", 10), always("transformPitchY", 10)}});

    cases.push_back({7,
                     [](cam::Operation& op) {
                         auto& f = dynamic_cast<cam::FlowlineOperation&>(op);
                         f.faceAngle = 30;
                         f.stepDown = 0.25;
                         f.chordTolerance = 0.02;
                         f.startExtension = 3;
                         f.endExtension = 4;
                         f.stockToLeave = 0.1;
                         f.cuttingStyle = 1;
                         f.climbMilling = false;
                         f.hasBoundaryPoints = true;
                         f.isCurvedSurface = true;
                         f.filletRadius = 5;
                         f.flowOffset = 1;
                         // The only key of this type in the always form: a record without it must
                         // read as true, and so must one with "bad" in its place. The other flags
                         // of this type read as false from "bad" and keep the starting value when
                         // missing.
                         f.autoFitPlanarDepth = false;
                         f.flowCutDir = 1;
                         f.flowStepDir = 1;
                         f.flowStart = 1;
                         f.isConicalSurface = true;
                         f.isClosedRevolved = true;
                         f.seamOverlapAngle = 20;
                         f.coneRadiusTop = 6;
                         f.coneRadiusBottom = 9;
                         f.coneAngleDeg = 30;
                         f.faceCenter = geom::Point(1, 2, 3);
                         f.faceNormal = geom::Point(0, 1, 0);
                         f.coneCenter = geom::Point(4, 5, 6);
                         // The four corner points differ in x, from 1 to 4, so a mix-up between
                         // their keys changes the text.
                         f.topP1 = geom::Point(1, 0, 0);
                         f.topP2 = geom::Point(2, 0, 0);
                         f.botP1 = geom::Point(3, 0, 0);
                         f.botP2 = geom::Point(4, 0, 0);
                         f.selectedFaceIndices = someReferences();
                     },
                     {ifPresent("faceAngle", 0),        ifPresent("stepDown", 0),
                      ifPresent("chordTolerance", 0),   ifPresent("startExtension", 0),
                      ifPresent("endExtension", 0),     ifPresent("stockToLeave", 0),
                      ifPresent("cuttingStyle", 0),     ifPresent("climbMilling", false),
                      ifPresent("hasBoundaryPoints", false), ifPresent("isCurvedSurface", false),
                      ifPresent("filletRadius", 0),     ifPresent("flowOffset", 0),
                      always("autoFitPlanarDepth", true), ifPresent("flowCutDir", 0),
                      ifPresent("flowStepDir", 0),      ifPresent("flowStart", 0),
                      ifPresent("isConicalSurface", false), ifPresent("isClosedRevolved", false),
                      ifPresent("seamOverlapAngle", 0), ifPresent("coneRadiusTop", 0),
                      ifPresent("coneRadiusBottom", 0), ifPresent("coneAngleDeg", 0),
                      ifPresent("faceCenter", kOrigin), ifPresent("faceNormal", kOrigin),
                      ifPresent("coneCenter", kOrigin), ifPresent("topP1", kOrigin),
                      ifPresent("topP2", kOrigin),      ifPresent("botP1", kOrigin),
                      ifPresent("botP2", kOrigin),      ifPresent("selectedFaceIndices", kNoList)}});

    // The sheet keys: "sheetProtectionVersion" is always written as 1.
    const std::vector<KeyCase> sheetKeys = {ifPresent("protectionSheetIndices", kNoList),
                                            always("sheetProtectionVersion", 1)};
    // The boundary fits neither helper, since it keeps the new operation's value even when the
    // JSON type is wrong. The four window limits fall back to -100 and 100, not to zero, so an
    // absent window key does not collapse the window to a point.
    std::vector<KeyCase> cavity = {always("generatedToolDiameter", 0),
                                   ifPresent("style", 0),
                                   ifPresent("stepoverPercentage", 0),
                                   ifPresent("climbMilling", false),
                                   ifPresent("stockToLeaveWalls", 0),
                                   ifPresent("stockToLeaveFloors", 0),
                                   ifPresent("useStockBoundingBox", false),
                                   ifPresent("stockMarginXY", 0),
                                   ifPresent("useContainmentBoundary", false),
                                   always("strictSelectedArea", false),
                                   always("useMachiningWindow", false),
                                   always("windowXMin", -100),
                                   always("windowXMax", 100),
                                   always("windowYMin", -100),
                                   always("windowYMax", 100),
                                   always("useMachiningBoundary", false),
                                   {"machiningBoundary", kKeep, kKeep},
                                   ifPresent("useHelixEntry", false),
                                   ifPresent("helixRadiusPercent", 0),
                                   ifPresent("helixPitch", 0),
                                   ifPresent("helixRampAngle", 0),
                                   always("useRampFallback", true),
                                   always("rampAngle", 2),
                                   always("useManualEntryPoint", false),
                                   always("manualEntryX", 0),
                                   always("manualEntryY", 0),
                                   ifPresent("targetSolidIndex", 0),
                                   ifPresent("selectedFaceIndices", kNoList)};
    // Both types that write the sheet keys get the same two cases appended, here and for type 9.
    cavity.insert(cavity.end(), sheetKeys.begin(), sheetKeys.end());
    cases.push_back({8,
                     [](cam::Operation& op) {
                         auto& c = dynamic_cast<cam::CavityMillOperation&>(op);
                         c.generatedToolDiameter = 10;
                         c.style = 1;
                         c.stepoverPercentage = 40;
                         c.climbMilling = false;
                         c.stockToLeaveWalls = 0.4;
                         c.stockToLeaveFloors = 0.3;
                         c.useStockBoundingBox = false;
                         c.stockMarginXY = 3;
                         c.useContainmentBoundary = true;
                         c.strictSelectedArea = true;
                         // Fills the window, the boundary and the selected faces; without this
                         // call those keys would hold their defaults and fail the check for a
                         // non-default value.
                         setWindowAndBoundary(c);
                         c.useHelixEntry = false;
                         c.helixRadiusPercent = 30;
                         c.helixPitch = 0.5;
                         c.helixRampAngle = 3;
                         // In this type a missing or mistyped "useRampFallback" reads as true. In
                         // type 2 a missing key keeps the starting value and a mistyped one reads
                         // as false, so the two lists cannot share this case.
                         c.useRampFallback = false;
                         c.rampAngle = 5;
                         c.useManualEntryPoint = true;
                         // Written as "manualEntryX" 10 and "manualEntryY" 20. No listed key holds
                         // z, so a non-zero z set here would go unchecked. Both x and y must be
                         // non-default, as each key is checked by itself.
                         c.manualEntryPoint = geom::Point(10, 20, 0);
                         c.targetSolidIndex = 2;
                         c.protectionSheetIndices = {{4, 0}};
                     },
                     cavity});

    // Shares many keys with type 8 but not always their form or their set: "strictSelectedArea"
    // and the manual entry keys are absent here, while "fixtureClearance" and the reference tool's
    // keys are added.
    std::vector<KeyCase> rest = {always("generatedToolDiameter", 0),
                                 always("fixtureClearance", 3),
                                 always("useMachiningWindow", false),
                                 always("windowXMin", -100),
                                 always("windowXMax", 100),
                                 always("windowYMin", -100),
                                 always("windowYMax", 100),
                                 always("useMachiningBoundary", false),
                                 {"machiningBoundary", kKeep, kKeep},
                                 ifPresent("style", 0),
                                 ifPresent("stepoverPercentage", 0),
                                 ifPresent("climbMilling", false),
                                 ifPresent("stockToLeaveWalls", 0),
                                 ifPresent("stockToLeaveFloors", 0),
                                 ifPresent("referenceToolDiameter", 0),
                                 always("useRampFallback", true),
                                 always("rampAngle", 2),
                                 ifPresent("referenceCornerRadius", 0),
                                 ifPresent("referenceStockToLeaveWalls", 0),
                                 ifPresent("referenceStockToLeaveFloors", 0),
                                 ifPresent("useHelixEntry", false),
                                 ifPresent("helixRadiusPercent", 0),
                                 ifPresent("helixPitch", 0),
                                 ifPresent("helixRampAngle", 0),
                                 ifPresent("targetSolidIndex", 0),
                                 ifPresent("selectedFaceIndices", kNoList),
                                 ifPresent("noResidualStock", false)};
    rest.insert(rest.end(), sheetKeys.begin(), sheetKeys.end());
    cases.push_back({9,
                     [](cam::Operation& op) {
                         auto& r = dynamic_cast<cam::RestMillOperation&>(op);
                         r.generatedToolDiameter = 6;
                         // Differs from 3, which a missing or mistyped "fixtureClearance" must
                         // give.
                         r.fixtureClearance = 5;
                         setWindowAndBoundary(r);
                         r.style = 1;
                         r.stepoverPercentage = 35;
                         r.climbMilling = false;
                         r.stockToLeaveWalls = 0.2;
                         r.stockToLeaveFloors = 0.05;
                         r.referenceToolDiameter = 16;
                         r.useRampFallback = false;
                         r.rampAngle = 3;
                         r.referenceCornerRadius = 1;
                         r.referenceStockToLeaveWalls = 0.5;
                         r.referenceStockToLeaveFloors = 0.2;
                         r.useHelixEntry = false;
                         r.helixRadiusPercent = 25;
                         r.helixPitch = 0.7;
                         r.helixRampAngle = 4;
                         r.targetSolidIndex = 1;
                         r.noResidualStock = true;
                         r.protectionSheetIndices = {{4, 0}};
                     },
                     rest});

    cases.push_back({10,
                     [](cam::Operation& op) {
                         auto& z = dynamic_cast<cam::ZLevelProfileOperation&>(op);
                         // Must not equal the version that a new operation carries, so this number
                         // has to change if that ever becomes 4. The record's 4 must come back as
                         // 4, and a record without the key must read as 0 instead of taking the
                         // new operation's version.
                         z.zLevelEngineVersion = 4;
                         z.stepDown = 0.3;
                         z.steepAngleThreshold = 40;
                         z.stockToLeaveWalls = 0.1;
                         z.stockToLeaveFloors = 0.05;
                         z.climbMilling = false;
                         z.optimizeOrder = false;
                         z.leadInArcRadius = 1;
                         z.leadOutArcRadius = 1.5;
                         // A mistyped index reads as 0 in types 8, 9 and 10 and as -1 in types 11
                         // and 12. The key is also kept when missing in the first three but set to
                         // -1 in the last two.
                         z.targetSolidIndex = 1;
                         z.selectedFaceIndices = someReferences();
                     },
                     {always("zLevelEngineVersion", 0), ifPresent("stepDown", 0), ifPresent("steepAngleThreshold", 0),
                      ifPresent("stockToLeaveWalls", 0), ifPresent("stockToLeaveFloors", 0),
                      ifPresent("climbMilling", false), ifPresent("optimizeOrder", false),
                      ifPresent("leadInArcRadius", 0), ifPresent("leadOutArcRadius", 0),
                      ifPresent("targetSolidIndex", 0), ifPresent("selectedFaceIndices", kNoList)}});

    cases.push_back({11,
                     [](cam::Operation& op) {
                         auto& a = dynamic_cast<cam::ContourAreaOperation&>(op);
                         a.stepover = 0.3;
                         a.stepoverPercentage = 20;
                         a.maxShallowAngle = 50;
                         a.cuttingAngle = 30;
                         a.tolerance = 0.02;
                         a.minShallowAngle = 5;
                         // As with the version of type 10, this must stay different from a new
                         // operation's value, and a missing key reads as 0.
                         a.contourAreaEngineVersion = 6;
                         // Set together with a non-empty face list. Reading has to bring back both
                         // as written; the flag must not empty the list.
                         a.areaSelectionCleared = true;
                         a.areaMethod = 1;
                         // Zero is non-default here, so a new operation starts with another
                         // pattern. A record without the key still reads as 0, not as that
                         // pattern.
                         a.areaShallowPattern = 0;
                         a.areaSteepStepdown = 0.4;
                         a.areaOverlapAngle = 3;
                         a.areaSteepFirst = false;
                         a.areaPeripheryInward = false;
                         a.areaKeepToolDown = false;
                         a.areaAlternateSteepPasses = false;
                         a.areaMaxLinkDistance = 3;
                         a.areaEntryLeadLength = 2;
                         a.areaCheckHolder = true;
                         a.areaHolderTipOffset = 20;
                         // The true expected for a missing or mistyped "areaCheckHolder" depends
                         // on this diameter, which stays in the record when the other key is
                         // altered. With 0 here those two expectations would need another look.
                         a.areaHolderDiameter = 32;
                         a.areaHolderLength = 40;
                         // The one string among the recorded values. For it the test uses the
                         // number 7 as the wrong type, as the text "bad" would be of the right
                         // type.
                         a.areaGeneratedSignature = QStringLiteral("abc");
                         a.areaSignatureFormat = 1;
                         a.checkClearance = 0.2;
                         a.useMachiningBoundary = true;
                         // A closed boundary without elements already differs from the default, so
                         // no geometry is needed. setWindowAndBoundary is not used because this
                         // type has no window keys.
                         a.machiningBoundary.isClosed = true;
                         a.stockToLeave = 0.1;
                         a.climbMilling = false;
                         a.zigzag = false;
                         a.targetSolidIndex = 1;
                         a.selectedFaceIndices = someReferences();
                     },
                     {ifPresent("stepover", 0),
                      ifPresent("stepoverPercentage", 0),
                      ifPresent("maxShallowAngle", 0),
                      ifPresent("cuttingAngle", 0),
                      ifPresent("tolerance", 0),
                      ifPresent("minShallowAngle", 0),
                      always("contourAreaEngineVersion", 0),
                      always("areaSelectionCleared", false),
                      always("areaMethod", 0),
                      always("areaShallowPattern", 0),
                      always("areaSteepStepdown", 0.5),
                      always("areaOverlapAngle", 2),
                      always("areaSteepFirst", true),
                      always("areaPeripheryInward", true),
                      always("areaKeepToolDown", true),
                      always("areaAlternateSteepPasses", true),
                      always("areaMaxLinkDistance", 2),
                      always("areaEntryLeadLength", 1),
                      always("areaCheckHolder", true), // from the holder diameter 32
                      always("areaHolderTipOffset", 0),
                      always("areaHolderDiameter", 0),
                      always("areaHolderLength", 0),
                      always("areaGeneratedSignature", ""),
                      always("areaSignatureFormat", 0), // made by an earlier build
                      ifPresent("checkClearance", 0),
                      always("useMachiningBoundary", false),
                      {"machiningBoundary", kKeep, kKeep},
                      ifPresent("stockToLeave", 0),
                      ifPresent("climbMilling", false),
                      ifPresent("zigzag", false),
                      always("targetSolidIndex", -1),
                      always("selectedFaceIndices", kNoList)}});

    cases.push_back({12,
                     [](cam::Operation& op) {
                         // Both selection keys are of the always form: without them the target is
                         // -1 and the face list is empty, whatever a new operation holds. The
                         // other five keys of its own keep the starting value when missing.
                         auto& f = dynamic_cast<cam::FlowcutOperation&>(op);
                         f.referenceToolDiameter = 8;
                         f.stepover = 0.3;
                         f.passesCount = 5;
                         f.stockToLeave = 0.1;
                         f.climbMilling = false;
                         f.targetSolidIndex = 1;
                         f.selectedFaceIndices = someReferences();
                     },
                     {ifPresent("referenceToolDiameter", 0), ifPresent("stepover", 0), ifPresent("passesCount", 0),
                      ifPresent("stockToLeave", 0), ifPresent("climbMilling", false), always("targetSolidIndex", -1),
                      always("selectedFaceIndices", kNoList)}});

    // Every type keeps its arc-filter settings; older files keep the defaults.
    for (TypeCase& c : cases) {
        // The loop goes over references, so the added keys and the wrapped setter land in the
        // table itself and not in a copy.
        c.keys.push_back(ifPresent("useArcFilter", false));
        c.keys.push_back(ifPresent("arcFilterTolerance", 0));
        // The earlier function is copied out first and captured by value. A lambda that called
        // c.setAll through a reference would find itself there after the assignment and would also
        // hold a dangling reference once this function has returned.
        const auto setAll = c.setAll;
        c.setAll = [setAll](cam::Operation& op) {
            setAll(op);
            op.useArcFilter = true;
            op.arcFilterTolerance = 0.02;
        };
    }
    return cases;
}

} // namespace

// Every key of every type: written with a non-default value, read back
// unchanged, and when missing or of the wrong JSON type read in the key's form.
TEST(OperationParameters, EveryKeyOfEveryTypeRoundTripsAndReadsItsDefault)
{
    const std::vector<TypeCase> cases = typeCases();
    std::set<int> types;
    for (const TypeCase& c : cases) {
        // The checks below are EXPECT and not ASSERT, so one run reports failures across all types
        // and keys; this trace and the one for the key tell them apart.
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        types.insert(c.type);
        // The starting values are taken from a second, untouched operation through the same
        // writers, so they can be compared as JSON with the record and no defaults have to be
        // repeated in the table.
        const QJsonObject defaults = writeParameters(*core::createOperation(c.type));
        std::shared_ptr<cam::Operation> op = core::createOperation(c.type);
        c.setAll(*op);
        const QJsonObject record = writeParameters(*op);

        std::set<QString> listed;
        for (const KeyCase& k : c.keys)
            listed.insert(QLatin1String(k.key));
        const QStringList written = record.keys();
        // Works both ways: a key written but not listed fails, and so does a listed key that is
        // not written. Whoever adds a parameter to a writer is thus led to add its case here.
        EXPECT_EQ(listed, (std::set<QString>(written.begin(), written.end())));

        const QJsonObject back = writeParameters(*readParameters(c.type, record));
        for (const KeyCase& k : c.keys) {
            SCOPED_TRACE(k.key);
            // This key is written as 1 for a new operation too, so it can have no non-default
            // value. For the other keys a default in the record would prove little, since a reader
            // that ignored the key would still pass the round trip.
            if (QLatin1String(k.key) != QLatin1String("sheetProtectionVersion")) {
                EXPECT_NE(text(record.value(k.key)), text(defaults.value(k.key))) << "set a non-default value";
            }
            EXPECT_EQ(text(back.value(k.key)), text(record.value(k.key)));

            QJsonObject missing = record;
            missing.remove(k.key);
            // The starting value is looked up only for the marker; otherwise the table's value
            // counts, even where it differs from what a new operation holds.
            const QJsonValue expectMissing = k.whenMissing.isUndefined() ? defaults.value(k.key) : k.whenMissing;
            EXPECT_EQ(text(writeParameters(*readParameters(c.type, missing)).value(k.key)), text(expectMissing))
                << "missing";

            QJsonObject wrong = record;
            // The replacement is chosen to be of another JSON type than the recorded value: the
            // string "abc" becomes the number 7, while a number such as 0.45, a bool, a list or an
            // object becomes the text "bad". Inserting under an existing key replaces its value,
            // so the rest of the record stays as written.
            wrong.insert(k.key, record.value(k.key).isString() ? QJsonValue(7) : QJsonValue(QStringLiteral("bad")));
            const QJsonValue expectWrong = k.whenWrongType.isUndefined() ? defaults.value(k.key) : k.whenWrongType;
            EXPECT_EQ(text(writeParameters(*readParameters(c.type, wrong)).value(k.key)), text(expectWrong))
                << "wrong type";
        }
    }
    // Type numbers 0 to 14 give 15. The set counts a number once even if it is listed twice, so a
    // dropped type is noticed here; a newly added type needs this number raised.
    EXPECT_EQ(types.size(), 15u);
}
