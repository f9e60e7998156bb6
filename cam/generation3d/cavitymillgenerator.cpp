#include "cam/generation3d/cavitymillgenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation3d/cavityentrymaterial.h"
#include "cam/generation3d/cavitymillareas.h"
#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/cavityramp.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/shapehelpers.h"
#include "cam/generation3d/sheetprotection.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = ModelSlicer::CLIPPER_SCALE;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxRingsPerLevel = 100000;
constexpr double kMaxRampPasses = 100000.0;
// Entries start at most this far above the material of their level, so that
// a helix or ramp does not turn in the air of the levels already cut.
constexpr double kEntryClearance = 1.0;
// An entry comes down by rapid to this far above the highest material that
// may stand under the cutter, and feeds only from there.
constexpr double kRapidClearance = 1.0;
constexpr double kNoMaterial = -std::numeric_limits<double>::infinity();
// A side entry is looked for beside about this many vertices of a loop, and
// the material judged at no more than this many points of them.
constexpr std::size_t kSideEntryVertices = 24;
constexpr int kSideEntryJudgements = 48;
// A loop that fits in a square this wide (mm) cuts no more than the cutter
// standing at one point of it.
constexpr double kPointLoop = 0.1;

const char* const kMoveLimit = "Cavity Mill exceeds the move limit; increase the stepover or step-down, or reduce "
                               "the area. No partial toolpath was retained.";

// Ends the run with a user message.
struct Refusal {
    std::string message;
};

[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

// A body with no solid whose faces do not all close up into shells: its
// sections have no inside to keep the cutter out of.
bool isOpenBody(const TopoDS_Shape& shape)
{
    if (shape.IsNull() || TopExp_Explorer(shape, TopAbs_SOLID).More() || !TopExp_Explorer(shape, TopAbs_FACE).More())
        return false;
    if (TopExp_Explorer(shape, TopAbs_FACE, TopAbs_SHELL).More())
        return true;
    for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next()) {
        if (!BRep_Tool::IsClosed(ex.Current()))
            return true;
    }
    return false;
}

std::string fixed6(double v) { return fixedText(v, 6); }

Pt2 toMm(const clip::IntPoint& p) { return Pt2(p.X / kScale, p.Y / kScale); }

ToolpathMove moveTo(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

ToolpathMove rapidTo(double x, double y, double z)
{
    ToolpathMove m = moveTo(x, y, z);
    m.rapid = true;
    return m;
}

// Offset of closed loops on both sides: the band a cutter of radius r
// sweeps along them.
clip::Paths loopBand(const clip::Paths& loops, double r, double arcTolerance)
{
    clip::ClipperOffset offset(2.0, arcTolerance);
    offset.AddPaths(loops, clip::jtRound, clip::etClosedLine);
    clip::Paths band;
    offset.Execute(band, r * kScale, r);
    return band;
}

struct LoopBox {
    long long x0, y0, x1, y1;
};

LoopBox boxOf(const clip::Path& loop)
{
    LoopBox b{loop.front().X, loop.front().Y, loop.front().X, loop.front().Y};
    for (const clip::IntPoint& p : loop) {
        b.x0 = std::min(b.x0, p.X);
        b.y0 = std::min(b.y0, p.Y);
        b.x1 = std::max(b.x1, p.X);
        b.y1 = std::max(b.y1, p.Y);
    }
    return b;
}

// Whether the band a cutter of radius r sweeps along `loop` lies within
// what it swept along `cut`, the loops cut before it.
bool sweptBefore(const clip::Path& loop, const clip::Paths& cut, double r)
{
    const LoopBox box = boxOf(loop);
    const long long reach = toCavityUnits(2.0 * r) + (box.x1 - box.x0) + (box.y1 - box.y0);
    clip::Paths near;
    for (const clip::Path& other : cut) {
        const LoopBox b = boxOf(other);
        if (b.x0 <= box.x1 + reach && box.x0 <= b.x1 + reach && b.y0 <= box.y1 + reach && box.y0 <= b.y1 + reach)
            near.push_back(other);
    }
    if (near.empty())
        return false;
    double area = 0.0;
    for (const clip::Path& p : clip::Clipper::Difference(loopBand({loop}, r, 1000.0), loopBand(near, r, 1000.0)))
        area += clip::Clipper::Area(p);
    return std::abs(area / 1e12) < 1e-5;
}

// How high above its tip a cutter may leave material inside the area its
// loops swept: nothing under a flat end, up to the corner radius under a
// ball or bull nose. Unknown for any other shape.
std::optional<double> sweptResidual(const Tool& tool, double r)
{
    if (!tool.cuttingProfile.isEmpty())
        return std::nullopt;
    switch (tool.type) {
    case ToolType::EndMill:
        return 0.0;
    case ToolType::BallMill:
        return r;
    case ToolType::BullNoseMill:
        if (const auto* bull = dynamic_cast<const BullNoseMill*>(&tool))
            return std::clamp(bull->cornerRadius, 0.0, r);
        return r;
    default:
        return std::nullopt;
    }
}

bool finite(std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

struct Run {
    std::vector<ToolpathMove> moves;
    std::vector<std::pair<double, clip::Paths>> history;
    std::string note;
};

// The whole generation; refusals throw Refusal, faults anything else.
void runCavityMill(const CavityMillOperation& op, const Tool& tool, const Stock& stock, bool wantHistory,
                   const std::function<bool(int, int, const std::string&)>& progress,
                   const std::vector<TopoDS_Shape>& checkShapes, double fixtureClearance, const TopoDS_Shape& blank,
                   const IPWEngine* input, Run& run)
{
    const double D = tool.diameter;
    const double r = 0.5 * D;

    if (!finite({op.stepoverPercentage, op.stockToLeaveWalls, op.stockToLeaveFloors, op.clearanceHeight,
                 op.retractHeight, op.topOfStock, op.depth, op.maxRoughingStepDown, op.helixRadiusPercent,
                 op.helixPitch, op.helixRampAngle, op.rampAngle, fixtureClearance, D})
        || (op.useManualEntryPoint && !finite({op.manualEntryPoint.x, op.manualEntryPoint.y}))
        || (op.useMachiningWindow && !finite({op.windowXMin, op.windowXMax, op.windowYMin, op.windowYMax})))
        refuse("Cavity Mill parameters must be finite numbers.");
    if (fixtureClearance < 0.0)
        refuse("Fixture clearance cannot be negative.");
    if (isOpenBody(op.targetShape))
        refuse("Cavity mill needs a closed solid part; this body is an open shell.");

    if (!op.selectedFaceIndices.empty() && op.selectedFaces.size() != op.selectedFaceIndices.size())
        refuse("Selected surface references are unresolved. Reselect the cutting surfaces after changing geometry.");
    if (!op.protectionSheetIndices.empty() && op.protectionSheetFaces.size() != op.protectionSheetIndices.size())
        refuse("Protected sheet references are unresolved. Reselect geometry before generation.");
    for (std::size_t i = 0; i < op.protectionSheetIndices.size(); ++i) {
        const auto it = std::find(op.selectedFaceIndices.begin(), op.selectedFaceIndices.end(),
                                  op.protectionSheetIndices[i]);
        const std::size_t at = static_cast<std::size_t>(it - op.selectedFaceIndices.begin());
        if (it == op.selectedFaceIndices.end() || at >= op.selectedFaces.size()
            || !op.protectionSheetFaces[i].IsSame(op.selectedFaces[at]))
            refuse("Protected sheet geometry changed or is unresolved. Reselect machining faces and protection "
                   "sheets before generation.");
    }
    if (!op.protectionSheetFaces.empty() && (tool.type != ToolType::EndMill || !tool.cuttingProfile.isEmpty()))
        refuse("Sheet-protected roughing currently requires a flat end mill.");
    if (op.style != 0 || op.stockToLeaveWalls < 0.0 || op.stockToLeaveFloors < 0.0)
        refuse("Cavity Mill supports concentric roughing with non-negative wall/floor allowances.");
    if (op.useContainmentBoundary)
        refuse("Boundary-chain containment is not available for this 3D operation. Use the XY machining rectangle "
               "or selected-surface boundary instead.");
    clip::Paths xyLimit;
    try {
        xyLimit = cavityXYLimitRegion(op, r);
    } catch (const std::runtime_error& e) {
        refuse(e.what());
    }

    // Workpiece geometry.
    const StockZRange stockRange = stockZRange(stock);
    ShapeBox blankBox = shapeBox(blank, false);
    if (!blankBox.valid) {
        blankBox.valid = true;
        if (stock.method == 2) {
            const double half = stock.finalDiameter() / 2.0;
            blankBox.xmin = stock.xOrigin - half;
            blankBox.xmax = stock.xOrigin + half;
            blankBox.ymin = stock.yOrigin - half;
            blankBox.ymax = stock.yOrigin + half;
        } else {
            blankBox.xmin = stock.xOrigin - stock.offsetXMinus;
            blankBox.xmax = blankBox.xmin + stock.finalXLength();
            blankBox.ymin = stock.yOrigin - stock.offsetYMinus;
            blankBox.ymax = blankBox.ymin + stock.finalYLength();
        }
        blankBox.zmin = stockRange.bottom;
        blankBox.zmax = stockRange.top;
    }
    const ShapeBox partBox = shapeBox(op.targetShape, true);
    const double partBottom = partBox.valid ? partBox.zmin : stockRange.bottom;
    const double partTop = partBox.valid ? partBox.zmax : stockRange.top;
    if (partBox.valid
        && !(blankBox.xmin - 0.05 <= partBox.xmin && blankBox.ymin - 0.05 <= partBox.ymin
             && partBox.xmax <= blankBox.xmax + 0.05 && partBox.ymax <= blankBox.ymax + 0.05
             && partBox.zmin <= blankBox.zmax + 0.05 && partBox.zmax >= blankBox.zmin - 0.05))
        refuse("Workpiece stock and part coordinates do not match. Set the correct Workpiece blank; no "
               "default-stock toolpath was generated.");
    if (!(op.topOfStock >= blankBox.zmin - 0.05 && op.topOfStock <= blankBox.zmax + 0.05))
        refuse("Top of Stock is outside the Workpiece blank Z range. Correct the setup coordinates.");

    TopoDS_Shape part;
    try {
        part = buildSheetProtectedPart(op.targetShape, op.protectionSheetFaces,
                                       std::min(blankBox.zmin, op.topOfStock + std::min(0.0, op.depth)));
    } catch (const std::runtime_error& e) {
        refuse(e.what());
    }
    const bool hasFaces = op.hasSelectedFaces();
    CavityFaceSelection faces;
    if (hasFaces) {
        try {
            faces = prepareCavityFaces(op, part, partTop);
        } catch (const std::runtime_error& e) {
            refuse(e.what());
        }
    }

    // Floor and levels.
    const double wall = op.stockToLeaveWalls;
    const double floorAllowance = op.stockToLeaveFloors;
    double floorZ = partBottom + floorAllowance;
    if (hasFaces && faces.hasLowestZ)
        floorZ = faces.lowestZ + floorAllowance;
    if (op.depth < 0.0)
        floorZ = std::max(floorZ, op.topOfStock + op.depth);
    if (!(op.maxRoughingStepDown > 0.0))
        refuse("Max Rough Step must be a finite positive distance.");
    const double step = op.useDepthCuts ? op.maxRoughingStepDown : op.topOfStock - floorZ;
    if (!std::isfinite(floorZ) || floorZ >= op.topOfStock - 1e-5)
        refuse("Floor depth must be below the top of stock.");
    const double levelCount = std::ceil((op.topOfStock - floorZ) / step);
    if (!std::isfinite(levelCount) || levelCount > kMaxGenerationLevels)
        refuse("Too many depth cuts. Increase Max Rough Step or reduce the depth range.");
    std::vector<double> levels;
    for (int i = 1; i <= static_cast<int>(levelCount); ++i) {
        const double z = std::max(floorZ, op.topOfStock - i * step);
        if (levels.empty() || z < levels.back() - 1e-10)
            levels.push_back(z);
    }
    if (levels.empty())
        levels.push_back(floorZ);
    levels.back() = floorZ;

    // Heights, raised above the protection sheets and the check shapes.
    double sheetTop = op.topOfStock;
    for (const TopoDS_Face& sheet : op.protectionSheetFaces) {
        const ShapeBox b = shapeBox(sheet, true);
        if (b.valid)
            sheetTop = std::max(sheetTop, b.zmax + floorAllowance);
    }
    double clearance = std::max(op.clearanceHeight, sheetTop + 10.0);
    double retract = std::max(op.retractHeight, sheetTop + 3.0);
    bool anyCheck = false;
    for (const TopoDS_Shape& check : checkShapes) {
        const ShapeBox b = shapeBox(check, true);
        if (!b.valid)
            continue;
        anyCheck = true;
        retract = std::max(retract, b.zmax + fixtureClearance + 1.0);
        clearance = std::max(clearance, retract + 5.0);
    }
    const double helixRadius = std::max(0.1, op.helixRadiusPercent / 100.0 * D);
    const double helixPitch = std::min(std::max(0.01, op.helixPitch),
                                       std::tan(std::clamp(op.helixRampAngle, 0.1, 45.0) * kPi / 180.0) * 2.0 * kPi
                                           * helixRadius);
    const double entryCeiling = sheetTop;
    const double stepover = std::clamp(op.stepoverPercentage, 10.0, 40.0) / 100.0 * D;
    const bool noObstacles = !anyCheck && op.protectionSheetFaces.empty();
    // Material stands nowhere higher than the top of stock or the blank's
    // top, and nowhere outside the blank's XY box.
    const double materialCeiling = std::max(op.topOfStock, blankBox.zmax);
    const clip::Paths blankRect{{clip::IntPoint(toCavityUnits(blankBox.xmin), toCavityUnits(blankBox.ymin)),
                                 clip::IntPoint(toCavityUnits(blankBox.xmax), toCavityUnits(blankBox.ymin)),
                                 clip::IntPoint(toCavityUnits(blankBox.xmax), toCavityUnits(blankBox.ymax)),
                                 clip::IntPoint(toCavityUnits(blankBox.xmin), toCavityUnits(blankBox.ymax))}};
    const std::optional<double> residual = sweptResidual(tool, r);

    CavityShadow partShadow(part, 0.002);
    std::vector<CavityShadow> checkShadows;
    for (const TopoDS_Shape& check : checkShapes) {
        if (!check.IsNull())
            checkShadows.emplace_back(check, 0.05);
    }
    auto sectionFailure = [](double z) {
        refuse("The part or a check shape cannot be sectioned at Z=" + fixed6(z)
               + " mm; repair the solid. No partial toolpath was retained.");
    };

    std::vector<ToolpathMove>& moves = run.moves;
    CavityEntryMaterial entryMaterial(blankBox.xmin, blankBox.ymin, blankBox.xmax, blankBox.ymax, materialCeiling,
                                      tool, input);
    double prevCutZ = kNaN;
    clip::Paths prevCleared, prevCentreZone;
    bool residualFound = false;
    // Where a check solid first kept the cutter from stock beside the part.
    std::string blocked;
    const int count = static_cast<int>(levels.size());

    for (int k = 0; k < count; ++k) {
        const double z = levels[static_cast<std::size_t>(k)];
        if (progress && !progress(k + 1, count, "Cavity Mill Z=" + fixed6(z) + " mm"))
            refuse("Generation cancelled; no partial toolpath was retained.");

        double failedZ = 0.0;
        if (!partShadow.extendDownTo(z - floorAllowance + 1e-5, failedZ))
            sectionFailure(failedZ);
        clip::Paths checkRaw;
        // Check material up to the clearance below the level keeps the
        // cutter off as well: the clearance holds above a check solid too.
        for (CavityShadow& shadow : checkShadows) {
            if (!shadow.extendDownTo(z - fixtureClearance, failedZ))
                sectionFailure(failedZ);
            checkRaw = unionRegions(checkRaw, shadow.region());
        }

        CavityLevelInput in;
        in.z = z;
        in.cutterRadius = r;
        in.wall = wall;
        in.floor = floorAllowance;
        in.blankSlice = ModelSlicer::sliceBlankAtZ(stock, blank, z);
        in.partShadow = partShadow.region();
        in.shadowTolerance = partShadow.tolerance();
        in.checkRegion = cavityOffset(checkRaw, fixtureClearance);
        in.checkShadow = checkRaw;
        in.judgeCheckRoom = blocked.empty();
        in.faces = hasFaces ? &faces : nullptr;
        in.strictSelectedArea = op.strictSelectedArea;
        in.xyLimit = &xyLimit;
        in.inputWorkpiece = input;
        CavityLevelAreas areas;
        if (hasFaces) {
            try {
                areas = buildCavityLevelAreas(in);
            } catch (const std::exception&) {
                refuse("Cannot resolve selected surfaces at this cutting height; no partial path was retained.");
            } catch (const Standard_Failure&) {
                refuse("Cannot resolve selected surfaces at this cutting height; no partial path was retained.");
            }
        } else {
            areas = buildCavityLevelAreas(in);
        }
        residualFound = residualFound || areas.residualFound;
        if (areas.checkBlocksPart && blocked.empty())
            blocked = "A check solid leaves no room for the cutter beside the part at X "
                      + fixedText(areas.blockedAt.x, 3) + " Y " + fixedText(areas.blockedAt.y, 3) + " Z "
                      + fixedText(z, 3) + " (the cutter keeps " + fixedText(fixtureClearance, 3)
                      + " mm from check solids)";
        if (areas.skip)
            continue;
        const CutZone zone(areas.cutZone, true);
        const CutZone prevZone(prevCentreZone);

        clip::Paths loops;
        std::size_t rings = 0, vertices = 0;
        for (clip::Paths ring = areas.centreRegion; !ring.empty();) {
            if (++rings > kMaxRingsPerLevel)
                refuse(kMoveLimit);
            for (const clip::Path& path : ring)
                vertices += path.size();
            if (vertices > kMaxGenerationMoves)
                refuse(kMoveLimit);
            loops.insert(loops.end(), ring.begin(), ring.end());
            clip::Paths inner = cavityOffset(ring, -stepover);
            // A stepover below the integer resolution would repeat the ring
            // until the limits stop it.
            if (inner == ring)
                refuse(kMoveLimit);
            ring = std::move(inner);
        }

        // Entry context of the level.
        bool toolDown = false;
        Pt2 current;
        clip::Paths cutLoops;
        const bool prevLevelCut = k > 0 && noObstacles && std::abs(prevCutZ - levels[k - 1]) <= 1e-6;
        const clip::Paths prevBlank = prevLevelCut ? ModelSlicer::sliceBlankAtZ(stock, blank, prevCutZ) : clip::Paths();
        const double replayZ = std::min(op.topOfStock, z + 1.0);

        std::optional<CutZone> prevBlankZone, prevClearedZone;
        if (prevLevelCut && !prevCleared.empty()) {
            prevBlankZone.emplace(prevBlank, true);
            prevClearedZone.emplace(prevCleared, true);
        }
        auto footprintAlreadyCut = [&](const Pt2& c) {
            if (!prevLevelCut || prevCleared.empty())
                return false;
            // Most footprints lie clear of the outlines; only the others are clipped.
            const clip::Path footprint = helixCutterFootprint(c, helixRadius, r);
            const int quick = footprintInsideQuick(c, footprint, *prevBlankZone, *prevClearedZone);
            if (quick >= 0)
                return quick == 1;
            const clip::Paths f = clip::Clipper::Intersection({footprint}, prevBlank);
            return f.empty() || clip::Clipper::Difference(f, prevCleared).empty();
        };
        auto footprintClearedByReplay = [&](const Pt2& c) {
            return noObstacles && input && replayZ < entryCeiling - 1e-6 && z + 1e-6 < replayZ
                   && input->isClearedByReplayAtZ({helixCutterFootprint(c, helixRadius, r)}, replayZ);
        };
        // The material top: the top of stock at the first level, the floor
        // of the level above after it.
        const double materialTop = k == 0 ? op.topOfStock : levels[static_cast<std::size_t>(k - 1)];
        const double entryTop = std::min(entryCeiling, materialTop + kEntryClearance);
        // The material left under the cut of the last level that cut.
        const double ownTop =
            residual && !prevCleared.empty() ? std::min(prevCutZ + *residual, materialCeiling) : kNaN;
        // Where an entry starts, and how high material may stand under it
        // when the test that lowered the start proves it (NaN otherwise).
        struct EntryStart {
            double z;
            double materialTop;
        };
        auto entryStartHeight = [&](const Pt2& p, const Pt2& q, bool helix) {
            EntryStart start{entryTop, kNaN};
            auto lower = [&](double h, double top) {
                if (h < start.z) {
                    start.z = h;
                    start.materialTop = top;
                }
            };
            if (!helix) {
                if (prevLevelCut && linkStaysInCutZone(p, q, prevZone))
                    lower(prevCutZ, ownTop);
            } else {
                // That test takes the footprint outside the blank's section
                // as cut, which a solid blank may overhang.
                if (footprintAlreadyCut(p))
                    lower(prevCutZ, blank.IsNull() ? ownTop : kNaN);
                if (footprintClearedByReplay(p))
                    lower(replayZ, replayZ);
            }
            return start;
        };
        // How high material may stand under the cutter's disc, 0.05 mm
        // wider, coming down at d: none outside the blank's box; no higher
        // than the last cut where this operation's last level, the replayed
        // operations or the two together swept the disc; else up to the
        // ceiling.
        auto materialTopAt = [&](const Pt2& d) {
            const clip::Paths under = clip::Clipper::Intersection({helixCutterFootprint(d, 0.0, r)}, blankRect);
            if (under.empty())
                return kNoMaterial;
            const bool replay = input && z + 1e-6 < replayZ;
            const bool own = !std::isnan(ownTop);
            auto byReplay = [&] { return input->isClearedByReplayAtZ(under, replayZ); };
            if (replay && (!own || replayZ <= ownTop) && byReplay())
                return replayZ;
            if (own) {
                const clip::Paths left = clip::Clipper::Difference(under, prevCleared);
                if (left.empty() || (input && input->isClearedByReplayAtZ(left, prevCutZ)))
                    return ownTop;
                if (replay && replayZ > ownTop && byReplay())
                    return replayZ;
                // The regions keep margins that the stock as cut does not
                // need: a disc within a cutter's width of the walls the
                // levels above left, as down a bore, is proved clear there.
                if (!entryMaterial.meetsAbove(moves, d, d, 0.0, ownTop, true))
                    return ownTop;
            }
            return materialCeiling;
        };
        // Where the rapid down to an entry at d that starts at `start` ends.
        auto descentHeight = [&](const Pt2& d, const EntryStart& start) {
            const double top = std::isnan(start.materialTop) ? materialTopAt(d) : start.materialTop;
            return std::max(start.z, top + kRapidClearance);
        };
        const std::function<bool(const Pt2&)> preferredCentre = [&](const Pt2& c) {
            return (prevLevelCut && footprintAlreadyCut(c)) || footprintClearedByReplay(c);
        };
        // The rapids to a new entry at (x, y): over at the retract height,
        // or the clearance height at the very start, then down to `downTo`
        // when that is lower. Returns the height reached.
        auto approach = [&](double x, double y, bool checkHeight, double downTo) {
            double at = clearance;
            if (!moves.empty()) {
                const ToolpathMove last = moves.back();
                if (!checkHeight || std::abs(last.position.z - retract) > 0.001)
                    moves.push_back(rapidTo(last.position.x, last.position.y, retract));
                at = retract;
            }
            moves.push_back(rapidTo(x, y, at));
            if (downTo < at) {
                moves.push_back(rapidTo(x, y, downTo));
                at = downTo;
            }
            return at;
        };
        // A point in the zone where the cutter comes down to the level
        // without meeting material, beside a vertex of the loop that it links
        // to inside the zone; the loop is turned to start there. Points
        // whose cutter stays off the blank's box are taken before any that
        // needs the material judged.
        auto findSideEntry = [&](clip::Path& loop, Pt2& beside) {
            const std::size_t n = loop.size();
            const std::size_t stride = std::max<std::size_t>(1, n / kSideEntryVertices);
            auto offBlank = [&](const Pt2& p) {
                const double dx = std::max({blankBox.xmin - p.x, 0.0, p.x - blankBox.xmax});
                const double dy = std::max({blankBox.ymin - p.y, 0.0, p.y - blankBox.ymax});
                return std::hypot(dx, dy) > r + 0.02;
            };
            int judged = 0;
            for (const bool judge : {false, true}) {
                for (std::size_t i = 0; i < n; i += stride) {
                    const Pt2 v = toMm(loop[i]);
                    const Pt2 w = toMm(loop[(i + 1) % n]);
                    const double len = v.dist(w);
                    const Pt2 normal = len > 1e-9 ? Pt2(-(w.y - v.y) / len, (w.x - v.x) / len) : Pt2(0.0, 0.0);
                    // One stepover aside lies on the ring cut before, where a
                    // rounded cutter meets no cusp either.
                    for (const double o : {0.0, stepover, -stepover, 0.5 * D, -0.5 * D}) {
                        if (o != 0.0 && len <= 1e-9)
                            continue;
                        const Pt2 p(v.x + o * normal.x, v.y + o * normal.y);
                        if (o != 0.0 && !(inCentreZone(p, zone) && linkStaysInCutZone(p, v, zone)))
                            continue;
                        bool clear = false;
                        if (!judge)
                            clear = offBlank(p);
                        else if (!offBlank(p) && judged++ < kSideEntryJudgements)
                            clear = !entryMaterial.meetsAbove(moves, p, p, 0.0, z);
                        if (clear) {
                            std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(i), loop.end());
                            beside = p;
                            return true;
                        }
                    }
                }
            }
            return false;
        };
        // Where a rapid down at `at` may end when nothing stands under the
        // cutter above `low`: 1 mm above that, or above the material under
        // the disc of a cutter with a rounded end, which stands no higher
        // than its corner above `low`.
        auto rapidEnd = [&](const Pt2& at, double low) {
            const double corner = residual ? *residual : r;
            if (corner == 0.0)
                return low + kRapidClearance;
            for (const double h : {low, low + 0.5 * corner}) {
                if (h < materialCeiling && !entryMaterial.meetsAbove(moves, at, at, 0.0, h, true))
                    return h + kRapidClearance;
            }
            return std::max(low, std::min(low + corner, materialCeiling)) + kRapidClearance;
        };
        // Down by rapid to 1 mm above the level where nothing stands under
        // the cutter, and fed the rest.
        auto enterFromTheSide = [&](const Pt2& at) {
            if (moves.size() + 4 > kMaxGenerationMoves)
                refuse(kMoveLimit);
            if (approach(at.x, at.y, true, rapidEnd(at, z)) > z + 1e-9) {
                ToolpathMove plunge = moveTo(at.x, at.y, z);
                plunge.isPlunge = true;
                moves.push_back(plunge);
            }
            current = at;
            toolDown = true;
        };
        // An entry turns or ramps only through material: where the cutter
        // swept along a to b, widened by `widen` (about a helix's centre by
        // the helix radius), can meet material no higher than 1 mm below the
        // entry's start, it starts 1 mm above that material instead, coming
        // down to it by rapid at `at`. Where it meets none, the cutter comes
        // down there to 1 mm above the level, feeds the rest and cuts on from
        // the side: false then, with the cutter at `at` on the level.
        auto entryThroughMaterial = [&](const Pt2& at, const Pt2& a, const Pt2& b, double widen, double& startZ,
                                        double& downTo) {
            const double lowest = startZ - kEntryClearance;
            const double met = entryMaterial.topUnder(moves, a, b, widen, z, lowest);
            if (met >= lowest)
                return true;
            if (met > z) {
                startZ = met + kEntryClearance;
                downTo = std::max(startZ, rapidEnd(at, met));
                return true;
            }
            enterFromTheSide(at);
            return false;
        };
        auto emitHelixEntry = [&](const Pt2& c) {
            const Pt2 s(c.x + helixRadius, c.y);
            const EntryStart start = entryStartHeight(c, c, true);
            double startZ = start.z;
            double downTo = descentHeight(s, start);
            if (!entryThroughMaterial(s, c, c, helixRadius, startZ, downTo))
                return;
            const double turns = std::max(1.0, std::ceil((startZ - z) / helixPitch));
            if (moves.size() + 4 + 32.0 * turns > static_cast<double>(kMaxGenerationMoves))
                refuse(kMoveLimit);
            if (std::abs(approach(s.x, s.y, true, downTo) - startZ) > 1e-9) {
                ToolpathMove plunge = moveTo(s.x, s.y, startZ);
                plunge.isPlunge = true;
                moves.push_back(plunge);
            }
            appendHelicalEntry(moves, c, startZ, z, helixRadius, helixPitch);
            current = s;
            toolDown = true;
        };
        // A zig-zag ramp between a and b.
        auto emitRampEntry = [&](Pt2 ra, Pt2 rb) {
            const EntryStart start = entryStartHeight(ra, rb, false);
            double startZ = start.z;
            double downTo = descentHeight(ra, start);
            // Either end links to the loop: the ramp starts where the rapid
            // comes down nearer its start.
            if (downTo > startZ + 1e-9) {
                const double other = descentHeight(rb, start);
                if (other < downTo) {
                    std::swap(ra, rb);
                    downTo = other;
                }
            }
            // Judged as the cutter widened to hold the ramp about its middle.
            const Pt2 middle(0.5 * (ra.x + rb.x), 0.5 * (ra.y + rb.y));
            if (!entryThroughMaterial(ra, middle, middle, 0.5 * ra.dist(rb), startZ, downTo))
                return;
            if (std::abs(approach(ra.x, ra.y, false, downTo) - startZ) > 1e-9)
                moves.push_back(moveTo(ra.x, ra.y, startZ));
            const double drop = std::tan(std::clamp(op.rampAngle, 0.1, 45.0) * kPi / 180.0) * ra.dist(rb);
            if (!std::isfinite(drop) || !(drop > 0.0) || std::ceil((startZ - z) / drop) > kMaxRampPasses)
                refuse("Linear ramp exceeds the move budget; increase ramp angle or use a longer entry "
                       "corridor.");
            if (moves.size() + std::ceil((startZ - z) / drop) > static_cast<double>(kMaxGenerationMoves))
                refuse(kMoveLimit);
            double cz = startZ;
            Pt2 aim = rb, other = ra;
            while (z + 1e-8 < cz) {
                cz = std::max(z, cz - drop);
                ToolpathMove m = moveTo(aim.x, aim.y, cz);
                m.isHelix = true;
                moves.push_back(m);
                current = aim;
                std::swap(aim, other);
            }
            if (startZ <= z + 1e-8)
                current = ra;
            toolDown = true;
        };

        // Inside a closed pocket floor every loop cuts; elsewhere a loop must
        // touch material to be worth cutting.
        const bool everyLoopCuts = hasFaces && !faces.floorRegion.empty() && !input;
        for (clip::Path loop : loops) {
            if (loop.size() <= 2)
                continue;
            if (!everyLoopCuts) {
                const clip::Paths hit = clip::Clipper::Intersection(loopBand({loop}, r, 1000.0), areas.material);
                double area = 0.0;
                for (const clip::Path& p : hit)
                    area += clip::Clipper::Area(p);
                if (std::abs(area / 1e12) < 1e-5)
                    continue;
            }
            // A ring shrunk to a point where the rings round it swept all it
            // would cut is no loop, and needs no entry of its own; only a
            // flat end leaves nothing where it swept (a ball leaves the cusp
            // in the middle that the point takes off).
            const LoopBox box = boxOf(loop);
            const bool point = std::max(box.x1 - box.x0, box.y1 - box.y0) <= toCavityUnits(kPointLoop);
            if (point && residual && *residual == 0.0 && sweptBefore(loop, cutLoops, r))
                continue;
            if (op.climbMilling)
                std::reverse(loop.begin(), loop.end());

            bool linked = toolDown && rotateLoopToSafeLink(loop, current, zone);
            if (!linked && op.useHelixEntry && !op.useManualEntryPoint) {
                Pt2 beside;
                if (findSideEntry(loop, beside)) {
                    enterFromTheSide(beside);
                    linked = true;
                }
            }
            if (!linked) {
                bool haveHelix = false;
                Pt2 centre;
                if (op.useHelixEntry) {
                    if (!op.useManualEntryPoint) {
                        haveHelix = findHelixEntryForLoop(loop, zone, helixRadius, centre, nullptr, preferredCentre);
                    } else {
                        centre = Pt2(op.manualEntryPoint.x, op.manualEntryPoint.y);
                        haveHelix = helixFits(centre, helixRadius, zone)
                                    && rotateLoopToSafeLink(loop, Pt2(centre.x + helixRadius, centre.y), zone);
                    }
                }
                bool haveRamp = false;
                Pt2 ra, rb;
                if (!haveHelix && op.useHelixEntry && op.useRampFallback && !op.useManualEntryPoint)
                    haveRamp = findRampEntry(loop, zone, D, ra, rb);
                if (haveHelix) {
                    emitHelixEntry(centre);
                } else if (haveRamp) {
                    emitRampEntry(ra, rb);
                } else {
                    refuse("A contour at Z=" + fixed6(z)
                           + (op.useRampFallback ? " has no verified helical or linear-ramp entry."
                                                 : " has no verified helical entry (linear fallback is disabled).")
                           + " Review cutter size, entry point and boundary. No partial path was retained.");
                }
            }

            if (moves.size() + loop.size() + 2 > kMaxGenerationMoves)
                refuse(kMoveLimit);
            const Pt2 start = toMm(loop.front());
            if (std::abs(current.x - start.x) > 0.001 || std::abs(current.y - start.y) > 0.001)
                moves.push_back(moveTo(start.x, start.y, z));
            for (std::size_t i = 1; i < loop.size(); ++i) {
                const Pt2 v = toMm(loop[i]);
                moves.push_back(moveTo(v.x, v.y, z));
            }
            moves.push_back(moveTo(start.x, start.y, z));
            current = start;
            cutLoops.push_back(std::move(loop));
        }

        if (!moves.empty()) {
            const ToolpathMove last = moves.back();
            if (!(last.rapid && std::abs(last.position.z - retract) <= 1e-9))
                moves.push_back(rapidTo(last.position.x, last.position.y, retract));
        }

        prevCleared.clear();
        prevCentreZone.clear();
        prevCutZ = kNaN;
        if (!cutLoops.empty()) {
            clip::Paths swept = loopBand(cutLoops, r, 2000.0);
            prevCleared = cavityOffset(swept, -0.02);
            prevCentreZone = cavityOffset(swept, -(r + 0.05));
            prevCutZ = z;
            if (wantHistory)
                run.history.emplace_back(z, std::move(swept));
        }
    }

    if (!blocked.empty())
        run.note = blocked + "; the stock there is left uncut.";
    if (moves.empty()) {
        if (input && !residualFound)
            refuse("No residual stock within the requested selected area and cut levels.");
        if (!blocked.empty())
            refuse(blocked + ". Move the check solid or take it out of the Workpiece to cut there. No toolpath was "
                             "generated.");
        refuse("No reachable cutting area remains for this tool, depth and boundary. Check selected faces, use "
               "open-edge overhang for open surfaces, or use a smaller tool.");
    }
}

} // namespace

void CavityMillGenerator::generate(std::shared_ptr<CavityMillOperation> operation, std::shared_ptr<Tool> tool,
                                   const Stock& stock, IPWEngine* output,
                                   std::function<bool(int, int, const std::string&)> progress,
                                   const std::vector<TopoDS_Shape>& checkShapes, double fixtureClearance,
                                   const TopoDS_Shape& blank, const IPWEngine* input)
{
    if (!operation || !tool || !(tool->diameter > 0.0))
        return;
    CavityMillOperation& op = *operation;
    op.toolpath.clear();
    op.isDirty = true;
    op.errorMessage.clear();
    op.generationNote.clear();
    op.generatedToolDiameter = 0.0;

    Run run;
    std::string message;
    try {
        runCavityMill(op, *tool, stock, output != nullptr, progress, checkShapes, fixtureClearance, blank, input,
                      run);
    } catch (const Refusal& r) {
        message = r.message;
    } catch (const Standard_Failure& e) {
        message = "Cavity Mill failed in the geometry kernel: " + kernelText(e) + ". No partial toolpath was retained.";
    } catch (const std::exception& e) {
        message = std::string("Cavity Mill failed: ") + e.what() + ". No partial toolpath was retained.";
    } catch (...) {
        message = "Cavity Mill failed with an unknown error. No partial toolpath was retained.";
    }
    if (!message.empty()) {
        op.errorMessage = message;
        return;
    }
    if (output) {
        for (const auto& [z, swept] : run.history)
            output->removeMaterialAtZ(z, swept);
    }
    op.toolpath = std::move(run.moves);
    op.generatedToolDiameter = tool->diameter;
    op.generationNote = std::move(run.note);
}

} // namespace cam
