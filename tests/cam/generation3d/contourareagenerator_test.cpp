/*
 * Runs complete contour-area generations on small solids and judges them by what they leave on the
 * operation: toolpath, dirty flag, engine version and signature. The local generate() builds the
 * dome operation, applies a test's edit, calls the generator and returns an AreaRun with the
 * operation, the progress texts and the error text. Successful runs are then measured move by
 * move, and domeRun() keeps one of them for the tests that just read it. Failed runs are checked
 * by their exact message and by expectNoResult(), which demands that nothing of a result remains.
 */
#include "cam/generation3d/contourareagenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <QRegularExpression>

#include <BRepAdaptor_Surface.hxx>
#include <Standard_Failure.hxx>

#include "cam/generation3d/contourareasignature.h"
#include "cam/model/stock.h"
#include "contourareafixtures.h"
#include "geometry/breptext.h"

using namespace areatest;

namespace {

// The result is read from op, since the generator writes its path there. An empty error means that
// no std::runtime_error came out; other exception types are not caught and would fail the test by
// themselves.
struct AreaRun {
    std::shared_ptr<cam::ContourAreaOperation> op;
    std::shared_ptr<cam::Tool> tool = ballMill();
    std::vector<QString> texts;
    std::string error;
};

// The first body has to be the dome, because the operation selects face 6 of body 0. Further
// bodies become its non-target shapes, which count as check bodies unless one of them is passed as
// the blank.
AreaRun generate(const std::vector<ImportedSolidBody>& bodies, const TopoDS_Shape& blank = {},
             const std::function<void(cam::ContourAreaOperation&)>& edit = {}, bool withProgress = true,
             const std::function<bool()>& cancel = {})
{
    AreaRun run;
    run.op = domeOperation(bodies);
    // Rows 1.5 mm apart keep the runs short.
    run.op->stepover = 1.5;
    // The edit follows the wider stepover, so a test can still set its own, as the budget test
    // does with 0.1.
    if (edit)
        edit(*run.op);
    std::function<void(const QString&)> progress;
    // The callback writes into the local run through a reference, so it may be called during the
    // generation below but not after this function has returned.
    if (withProgress)
        progress = [&run](const QString& text) { run.texts.push_back(text); };
    run.error = messageOf([&] {
        cam::ContourAreaGenerator::generate(run.op, run.tool, run.op->targetShape, cam::Stock(), {}, progress, blank,
                                            cancel);
    });
    return run;
}

// The plain dome run, made once for the tests that only read it.
const AreaRun& domeRun()
{
    // Built on first use, whichever test comes first. The const stops at the shared pointer: the
    // operation behind it could still be changed, and that would spoil the run for the tests that
    // follow.
    static const AreaRun run = generate({body(domePart())});
    return run;
}

bool cutting(const cam::ToolpathMove& m)
{
    // Ramps are flagged as plunges too, so what remains are the moves along the passes.
    return !m.rapid && !m.isPlunge;
}

// Coordinates are compared for exact equality, without a tolerance, so two runs count as the same
// only if the calculation repeats to the last bit.
bool sameMoves(const cam::Toolpath& a, const cam::Toolpath& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].position.x != b[i].position.x || a[i].position.y != b[i].position.y
            || a[i].position.z != b[i].position.z || a[i].rapid != b[i].rapid || a[i].isPlunge != b[i].isPlunge)
            return false;
    }
    return true;
}

// The state after a failed run: no moves, still dirty, version 0 and no signature, so the
// operation cannot pass for a generated one.
void expectNoResult(const cam::ContourAreaOperation& op)
{
    EXPECT_TRUE(op.toolpath.empty());
    EXPECT_TRUE(op.isDirty);
    EXPECT_EQ(op.contourAreaEngineVersion, 0);
    EXPECT_TRUE(op.areaGeneratedSignature.isEmpty());
}

const char* kRampMessage =
    "No checked ramp entry fits this pass. Reduce Entry lead, revise the boundary or choose explicit vertical entry (0).";
// The check message, with the point of the check body that the tool meets
// and the piece of the tool; false when the text is another.
bool envelopeMessage(const std::string& text, double& x, double& y, double& z, std::string& piece)
{
    // Anchored at both ends, so extra text around the message fails as well. Coordinates must have
    // exactly three decimals. Groups 1 to 3 are X, Y and Z, and group 4 is the piece of the tool.
    // The outputs are written only after a match, so callers set them beforehand.
    static const QRegularExpression pattern(
        "^Contour Area tool envelope may collide with check geometry at X (-?[0-9]+\\.[0-9]{3}) Y "
        "(-?[0-9]+\\.[0-9]{3}) Z (-?[0-9]+\\.[0-9]{3}) \\(the (flutes|shank|holder)\\); revise the boundary, "
        "tool or clearance\\.$");
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return false;
    x = match.captured(1).toDouble();
    y = match.captured(2).toDouble();
    z = match.captured(3).toDouble();
    piece = match.captured(4).toStdString();
    return true;
}

TEST(ContourAreaDome, SelectedFaceIsTheSphere)
{
    // Face numbers come from the order in which the fuse lists its faces. Should that order
    // change, this test fails first and explains the failures in the tests that rely on index 6.
    EXPECT_EQ(BRepAdaptor_Surface(domeOperation({body(domePart())})->selectedFaces.at(0)).GetType(), GeomAbs_Sphere);
}

TEST(ContourAreaDome, FinishesTheDomeOnItsSurface)
{
    // Taken after a first rebinding: adding the body to the target compound
    // clears its "free" flag, which the text records.
    domeOperation({body(domePart())});
    // The copies returned by domePart() share one underlying shape, so a change made to it during
    // the run would show up in the second text.
    const QByteArray before = geom::shapeToBrepBytes(domePart());
    const AreaRun& run = domeRun();
    ASSERT_EQ(run.error, "");
    const cam::ContourAreaOperation& op = *run.op;
    EXPECT_EQ(op.contourAreaEngineVersion, 6);
    EXPECT_FALSE(op.isDirty);
    EXPECT_EQ(op.areaGeneratedSignature.size(), 64);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(op.areaGeneratedSignature).hasMatch());
    // Computing the signature again after the run gives the stored value, so the run leaves the
    // inputs that go into it as they were when it was taken.
    EXPECT_EQ(op.areaGeneratedSignature, cam::contourAreaSignature(op, *run.tool));

    ASSERT_GT(op.toolpath.size(), 100u);
    int cuts = 0;
    for (const cam::ToolpathMove& m : op.toolpath) {
        if (!cutting(m))
            continue;
        ++cuts;
        // The position is the ball's tip, and its centre lies one radius, 3 mm, higher. A ball of
        // radius 3 touching the sphere of radius 30 has its centre 33 from the origin: a tip at
        // (0, 0, 30) gives exactly 33. Less than that would be a cut into the part, and up to
        // 0.001 more is accepted.
        const double centreZ = m.position.z + 3.0;
        const double fromOrigin = std::sqrt(m.position.x * m.position.x + m.position.y * m.position.y + centreZ * centreZ);
        ASSERT_GE(fromOrigin, 33.0) << m.position.x << " " << m.position.y << " " << m.position.z;
        ASSERT_LE(fromOrigin, 33.001) << m.position.x << " " << m.position.y << " " << m.position.z;
        // The selected cap ends where the sphere meets the block's top at Z 24, at radius sqrt(30²
        // - 24²) = 18.
        ASSERT_LE(std::hypot(m.position.x, m.position.y), 18.0 + 1e-6);
    }
    // The loop above would also pass on a path without cuts, so their number is checked too.
    EXPECT_GT(cuts, 1000);
    // The finished path ends with a rapid at the clearance height, which linkStrokes alone does
    // not add.
    EXPECT_TRUE(op.toolpath.back().rapid);
    EXPECT_EQ(op.toolpath.back().position.z, 50.0);
    // Sections of the region must not touch the document's faces.
    EXPECT_TRUE(geom::shapeToBrepBytes(domePart()) == before);
}

TEST(ContourAreaDome, ReportsItsPhasesAndEveryTenthStroke)
{
    const AreaRun& run = domeRun();
    ASSERT_EQ(run.error, "");
    ASSERT_GE(run.texts.size(), 3u);
    EXPECT_EQ(run.texts[0], "Generating shallow parallel passes...");
    EXPECT_EQ(run.texts[1], "Qualifying entries and linking nearby passes...");
    const QString first = run.texts[2];
    ASSERT_TRUE(first.startsWith("Checking links and entries: 1 / "));
    // The number of strokes is read from the first text, so the expected list follows the
    // calculation instead of fixing a count here.
    const int strokes = first.mid(first.lastIndexOf(' ') + 1).toInt();
    // With more than ten strokes there are at least two counting texts, so the spacing between
    // them is really tested.
    ASSERT_GT(strokes, 10);
    std::vector<QString> expected{"Generating shallow parallel passes...",
                                  "Qualifying entries and linking nearby passes..."};
    // The texts count from 1 and come at strokes 1, 11, 21 and so on: 25 strokes would give three
    // of them, with none for the last stroke.
    for (int i = 0; i < strokes; i += 10)
        expected.push_back(QStringLiteral("Checking links and entries: %1 / %2").arg(i + 1).arg(strokes));
    EXPECT_EQ(run.texts, expected);

    // Without a callback the run has to succeed just the same and give identical moves.
    const AreaRun quiet = generate({body(domePart())}, {}, {}, false);
    ASSERT_EQ(quiet.error, "");
    EXPECT_TRUE(sameMoves(quiet.op->toolpath, run.op->toolpath));
}

TEST(ContourAreaDome, TheBlankIsNoCheckBody)
{
    // The blank encloses the whole part, 5 mm above the dome's pole at Z 30, so as a check body it
    // would be in the way of the tool everywhere on the dome.
    const TopoDS_Shape blank = box(-55, -55, -45, 55, 55, 35);
    const std::vector<ImportedSolidBody> bodies{body(domePart()), body(blank)};
    ASSERT_EQ(domeOperation(bodies)->nonTargetShapes.size(), 1u);

    // Rows 3 mm apart: the blank's part in the run, not the passes, is what
    // this shows.
    const auto wide = [](cam::ContourAreaOperation& op) { op.stepover = 3.0; };
    const AreaRun withBlank = generate(bodies, blank, wide);
    ASSERT_EQ(withBlank.error, "");
    // The path must equal that of a run in which the second body does not exist at all.
    EXPECT_TRUE(sameMoves(withBlank.op->toolpath, generate({body(domePart())}, TopoDS_Shape(), wide).op->toolpath));
    ASSERT_EQ(withBlank.op->nonTargetShapes.size(), 1u);
    // The blank is passed over during the run but stays in the operation's list, so the saved
    // operation keeps its bodies.
    EXPECT_TRUE(withBlank.op->nonTargetShapes[0].IsSame(blank));
    EXPECT_EQ(withBlank.op->areaGeneratedSignature, cam::contourAreaSignature(*withBlank.op, *withBlank.tool));

    // The same bodies without naming the blank: now it is an obstacle around the dome. No entry
    // fits, and the run ends with the ramp message.
    const AreaRun withoutBlank = generate(bodies, TopoDS_Shape(), wide);
    EXPECT_EQ(withoutBlank.error, kRampMessage);
    expectNoResult(*withoutBlank.op);
    EXPECT_EQ(withoutBlank.op->nonTargetShapes.size(), 1u);

    // A clamp over the dome's flank: the message names a point of it.
    const std::vector<ImportedSolidBody> clamped{body(domePart()), body(blank), body(box(20, -5, 24, 30, 5, 40))};
    // Tips reach out to X 18 and the ball has a radius of 3, so the tool extends to X 21, past the
    // clamp's near side at 20. Naming the blank does not excuse the other body.
    const AreaRun clamp = generate(clamped, blank);
    double x = 0.0, y = 0.0, z = 0.0;
    std::string piece;
    ASSERT_TRUE(envelopeMessage(clamp.error, x, y, z, piece)) << clamp.error;
    // The reported point must belong to the clamp's own box, which shows that it is a point of the
    // obstacle and not the tool's position.
    EXPECT_TRUE(x >= 20.0 && x <= 30.0 && y >= -5.0 && y <= 5.0 && z >= 24.0 && z <= 40.0) << clamp.error;
    expectNoResult(*clamp.op);
}

// A 10 x 1.5 x 2 bar finished on its top with a 1 mm ball on a 3 mm shank
// (flutes 3 mm), beside a check bar 1.5 mm away: the ball keeps 0.6 mm and
// the shank is 3 mm over the tip, so a check bar of the same height leaves
// the whole top to finish. A taller one meets the shank, and the message
// says where.
TEST(ContourAreaChecks, ABarBesideACheckBarMeetsOnlyWhatTheToolReaches)
{
    const TopoDS_Shape bar = box(0, 0, 0, 10, 1.5, 2);
    // With the tip on the bar's top at Z 2, the shank begins at Z 5. A check bar ending at 2 stays
    // well below it. One ending at 5 comes within the 0.1 clearance once the axis passes Y 1.4,
    // because the shank's radius of 1.5 then leaves less than 0.1 to the bar's side at Y 3.
    for (const double checkTop : {2.0, 5.0}) {
        SCOPED_TRACE(checkTop);
        const TopoDS_Shape check = box(0, 3, 0, 10, 4.5, checkTop);
        auto op = std::make_shared<cam::ContourAreaOperation>();
        op->areaMethod = 0;
        op->stepover = 0.25;
        op->checkClearance = 0.1;
        op->clearanceHeight = 10.0;
        op->retractHeight = 8.0;
        op->feedHeight = 6.0;
        op->topOfStock = 2.0;
        op->depth = 0.0;
        op->targetSolidIndex = 0;
        // Selects the six faces of the box, so the top is included whatever its number is.
        for (int face = 0; face < 6; ++face)
            op->selectedFaceIndices.push_back({0, face});
        // The bar comes first to match targetSolidIndex 0 and the face references; the second body
        // becomes the check geometry.
        cam::rebindContourAreaGeometry(*op, {body(bar), body(check)});
        auto tool = std::make_shared<cam::BallMill>();
        tool->diameter = 1.0;
        tool->shankDiameter = 3.0;
        tool->fluteLength = 3.0;
        tool->overallLength = 38.0;
        const std::string error = messageOf([&] {
            cam::ContourAreaGenerator::generate(op, tool, op->targetShape, cam::Stock(), {}, {});
        });
        if (checkTop < 3.0) {
            ASSERT_EQ(error, "");
            // The start value lies far below the bar, so a path without a cut on the top fails the
            // check on yMax instead of passing.
            double yMax = -1e9;
            for (const cam::ToolpathMove& m : op->toolpath) {
                // Tips on the top rest at Z 2 or slightly higher; the height test leaves out cuts
                // further down the sides.
                if (cutting(m) && m.position.z > 1.99)
                    yMax = std::max(yMax, m.position.y);
            }
            EXPECT_GE(yMax, 1.4);
            continue;
        }
        double x = 0.0, y = 0.0, z = 0.0;
        std::string piece;
        ASSERT_TRUE(envelopeMessage(error, x, y, z, piece)) << error;
        EXPECT_EQ(piece, "shank");
        // The nearest point of the check bar lies on its side facing the bar, at Y 3. The message
        // rounds to three decimals, hence the tolerance of 0.001.
        EXPECT_NEAR(y, 3.0, 1e-3);
        EXPECT_TRUE(x >= 0.0 && x <= 10.0 && z >= 2.0 && z <= 5.0) << error;
        expectNoResult(*op);
    }
}

TEST(ContourAreaDome, StaysInsideASquareBoundary)
{
    // The boundary lies at Z 5, far below the cuts, which run above Z 26 in this square. It limits
    // the path in X and Y, whatever its own height.
    const auto line = [](double x0, double y0, double x1, double y1) {
        geom::ChainElement e;
        e.entity = geom::Line(geom::Point(x0, y0, 5.0), geom::Point(x1, y1, 5.0));
        return e;
    };
    const AreaRun run = generate({body(domePart())}, {}, [&](cam::ContourAreaOperation& op) {
        op.useMachiningBoundary = true;
        // A lead of 0 asks for vertical entry, so no ramp has to find room inside the square.
        op.areaEntryLeadLength = 0.0;
        op.machiningBoundary.isClosed = true;
        op.machiningBoundary.elements = {line(-10, -10, 10, -10), line(10, -10, 10, 10), line(10, 10, -10, 10),
                                         line(-10, 10, -10, -10)};
    });
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.op->contourAreaEngineVersion, 6);
    int cuts = 0;
    for (const cam::ToolpathMove& m : run.op->toolpath) {
        if (!cutting(m))
            continue;
        ++cuts;
        // It is the tool's axis that keeps to the square; the ball itself may reach 3 mm beyond
        // it.
        ASSERT_LE(std::abs(m.position.x), 10.0 + 1e-6);
        ASSERT_LE(std::abs(m.position.y), 10.0 + 1e-6);
    }
    EXPECT_GT(cuts, 100);
}

TEST(ContourAreaDome, BudgetAndCancelStopBeforeAnyPass)
{
    // Rows 0.1 mm apart need too large a grid. The empty text list shows that this is noticed
    // before the first phase is announced.
    const AreaRun grid = generate({body(domePart())}, {}, [](cam::ContourAreaOperation& op) { op.stepover = 0.1; });
    EXPECT_EQ(grid.error, "Contour Area pass grid exceeds the calculation budget.");
    EXPECT_TRUE(grid.texts.empty());
    expectNoResult(*grid.op);

    // The callback answers whether to go on, so returning false is what cancels the run.
    const AreaRun cancelled = generate({body(domePart())}, {}, {}, true, [] { return false; });
    EXPECT_EQ(cancelled.error, "Generation cancelled; no partial toolpath was retained.");
    expectNoResult(*cancelled.op);
}

// Failures from anywhere inside the run: a runtime error passes unchanged,
// a kernel failure or any other exception becomes the generator's own text.
TEST(ContourAreaDome, KernelFailuresKeepNoPath)
{
    // The cancel callback serves as the way in: it is called from within the calculation, so
    // whatever it throws comes up through the generator. Since messageOf() catches only
    // std::runtime_error, the first two cases pass only if the generator turns their exceptions
    // into one.
    const struct {
        const char* name;
        std::function<bool()> cancel;
        std::string message;
    } cases[] = {
        {"kernel", []() -> bool { throw Standard_Failure("boom"); }, "Contour Area calculation failed; no path was kept."},
        {"logic", []() -> bool { throw std::logic_error("boom"); }, "Contour Area calculation failed; no path was kept."},
        {"runtime", []() -> bool { throw std::runtime_error("Own text."); }, "Own text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AreaRun run = generate({body(domePart())}, {}, {}, true, c.cancel);
        EXPECT_EQ(run.error, c.message);
        expectNoResult(*run.op);
        // The target survives a failure, so the operation can be generated again without selecting
        // the model anew.
        EXPECT_FALSE(run.op->targetShape.IsNull());
    }
}

// Checks that fail before any pass, on the dome operation with one edit.
TEST(ContourAreaInputs, RefusesBadInputWithItsMessage)
{
    using Edit = std::function<void(cam::ContourAreaOperation&, cam::Tool&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* limits = "Invalid Contour Area cutter, spacing, tolerance, slope or depth limits.";
    // Each edit breaks one rule of an otherwise valid setup. A top of stock at 19 lies under the
    // depth of 20, flutes of 2 mm are shorter than the ball's radius, a holder at 60 lies beyond
    // the overall length of 50, and a retract at 30.005 is too close to the dome's top at 30.
    // "incomplete references" leaves two indices for one face. Several limits share one message,
    // so the case name tells them apart.
    const struct {
        const char* name;
        Edit edit;
        std::string message;
    } cases[] = {
        {"flat tool", [](auto&, cam::Tool& t) { t.type = cam::ToolType::EndMill; },
         "Contour Area currently requires a standard ball end mill."},
        {"own profile", [](auto&, cam::Tool& t) { t.cuttingProfile.append(1.0); },
         "Contour Area currently requires a standard ball end mill."},
        {"nan diameter", [nan](auto&, cam::Tool& t) { t.diameter = nan; }, "Contour Area parameters must be finite."},
        {"infinite lead", [](auto& o, auto&) { o.areaEntryLeadLength = std::numeric_limits<double>::infinity(); },
         "Contour Area parameters must be finite."},
        {"cleared selection", [](auto& o, auto&) { o.selectedFaces.clear(); o.selectedFaceIndices.clear(); o.areaSelectionCleared = true; },
         "Add machining surfaces or explicitly select Full Solid."},
        {"incomplete references", [](auto& o, auto&) { o.selectedFaceIndices.push_back({0, 1}); },
         "Saved face selection is incomplete; reselect geometry."},
        {"tolerance 0.0009", [](auto& o, auto&) { o.tolerance = 0.0009; }, limits},
        {"tolerance 0.11", [](auto& o, auto&) { o.tolerance = 0.11; }, limits},
        {"max slope 90", [](auto& o, auto&) { o.maxShallowAngle = 90.0; }, limits},
        {"top below depth", [](auto& o, auto&) { o.topOfStock = 19.0; }, limits},
        {"method 3", [](auto& o, auto&) { o.areaMethod = 3; }, "Unknown Contour Area finishing mode or shallow pattern."},
        {"steep stepdown", [](auto& o, auto&) { o.areaSteepStepdown = 10.5; },
         "Invalid Contour Area steep stepdown or overlap angle."},
        {"link distance", [](auto& o, auto&) { o.areaMaxLinkDistance = 0.0; },
         "Invalid surface-link or entry lead distance."},
        {"short flutes", [](auto&, cam::Tool& t) { t.fluteLength = 2.0; },
         "Define valid ball cutter flute length, overall length and shank diameter."},
        {"holder too high", [](auto& o, auto&) { o.areaCheckHolder = true; o.areaHolderTipOffset = 60.0; o.areaHolderDiameter = 20.0; o.areaHolderLength = 10.0; },
         "Enter the measured tip-to-holder distance, holder diameter and holder length. Holder distance must lie "
         "between flute and overall length."},
        {"retract below the top", [](auto& o, auto&) { o.retractHeight = 30.005; },
         "Contour Area clearance and retract must be above the entire target model."},
        {"null face", [](auto& o, auto&) { o.selectedFaces = {TopoDS_Face()}; },
         "Missing selected face; reselect geometry."},
        {"open boundary", [](auto& o, auto&) { o.useMachiningBoundary = true; },
         "Select a complete closed machining boundary."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Operation and tool are made anew for each case, because the edits change them in place.
        auto op = domeOperation({body(domePart())});
        auto tool = ballMill();
        c.edit(*op, *tool);
        std::vector<QString> texts;
        EXPECT_EQ(messageOf([&] {
                      cam::ContourAreaGenerator::generate(op, tool, op->targetShape, cam::Stock(), {},
                                                          [&](const QString& t) { texts.push_back(t); });
                  }),
                  c.message);
        // No progress text may have been sent, which shows that the refusal comes before the first
        // pass is announced.
        EXPECT_TRUE(texts.empty());
        expectNoResult(*op);
    }
}

TEST(ContourAreaInputs, NeedsAnOperationTargetAndOwnFaces)
{
    auto tool = ballMill();
    // There is no operation here to inspect afterwards, so the message is all that can be checked.
    EXPECT_EQ(messageOf([&] {
                  cam::ContourAreaGenerator::generate(nullptr, tool, domePart(), cam::Stock(), {}, {});
              }),
              "Missing Contour Area operation.");
    auto op = domeOperation({body(domePart())});
    EXPECT_EQ(messageOf([&] { cam::ContourAreaGenerator::generate(op, tool, TopoDS_Shape(), cam::Stock(), {}, {}); }),
              "Select a target CAD model.");
    // The dome's sphere face against another target.
    const TopoDS_Shape other = box(-50, -50, -40, 50, 50, 24);
    EXPECT_EQ(messageOf([&] { cam::ContourAreaGenerator::generate(op, tool, other, cam::Stock(), {}, {}); }),
              "Selected face does not belong to the target; reselect geometry.");
    // The new target is stored on the operation even though the run is refused, while the result
    // stays empty.
    EXPECT_TRUE(op->targetShape.IsSame(other));
    expectNoResult(*op);
}

} // namespace
