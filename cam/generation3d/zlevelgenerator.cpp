/*
 * Finishes the walls of a solid level by level with a flat, ball or bull-nose cutter. The part is
 * grown by the corner radius plus wall stock and sliced at each level; sampled points that touch a
 * wanted steep face form strokes. Each stroke is checked for collisions, then kept as a contact
 * contour or joined to the previous one by leads and links. Moves, counters and the last stroke's
 * end gather in one ZLevelRun, so levels run from the top down. The operation receives a path only
 * when no stroke failed.
 */
#include "cam/generation3d/zlevelgenerator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <QtGlobal>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/zlevelgeometry.h"
#include "cam/model/toolpath.h"

namespace cam {

const char* const kZLevelOffsetFailedText = "Z-Level 3D cutter offset failed; no toolpath was generated.";

namespace {

using namespace zlevel;
using Clock = std::chrono::steady_clock;

// Lengths and coordinate differences below this count as zero, in offsets, links and the matching
// of plunge points.
constexpr double kLengthEps = 0.00000001;
// Rapids down to a stroke stop this far above the top of stock, or above
// an earlier plunge at the same point; the cutter feeds from there.
constexpr double kPlungeClearance = 1.0;
// A stroke that starts within this many cutter diameters of where the last
// one ended is reached at depth rather than over the safe height.
constexpr double kLinkReachDiameters = 3.0;
constexpr char kCancelled[] = "Generation cancelled; no partial toolpath was retained.";
constexpr char kCalculationFailed[] = "Z-Level calculation failed; no path was kept.";
const char* const kOffsetFailed = kZLevelOffsetFailedText;

// The throw unwinds to generate, which resets the operation; moves gathered so far vanish with the
// run object.
void require(bool condition, const char* text)
{
    if (!condition)
        throw std::runtime_error(text);
}

std::string fixed6(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

bool finite(double v) { return std::isfinite(v); }

// Geometry that the analyser cannot process counts as invalid instead of ending in a kernel
// failure. Callers rule out a null shape before they ask.
bool validShape(const TopoDS_Shape& shape)
{
    try {
        BRepCheck_Analyzer analyzer(shape, Standard_True);
        return analyzer.IsValid();
    } catch (const Standard_Failure&) {
        return false;
    }
}

Bnd_Box boundsOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box, Standard_True);
    return box;
}

long long microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// The outward grown part, where the corner centres of the cutter run.
TopoDS_Shape offsetPart(const TopoDS_Shape& part, double distance)
{
    try {
        BRepOffsetAPI_MakeOffsetShape maker;
        // Arc joins round the convex edges, so the grown surface stays at the same distance there
        // too, just as the centre of a round cutter corner does when it rolls over an edge.
        maker.PerformByJoin(part, distance, 0.0001, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc,
                            Standard_False);
        require(maker.IsDone(), kOffsetFailed);
        const TopoDS_Shape shape = maker.Shape();
        // The join can report success with a null shape (for example when a
        // concave fillet is smaller than the offset).
        require(!shape.IsNull() && validShape(shape), kOffsetFailed);
        return shape;
    } catch (const Standard_Failure&) {
        throw std::runtime_error(kOffsetFailed);
    }
}

// Climb milling with a clockwise spindle keeps the material on the cutter's
// right: clockwise round material, counter-clockwise inside a hole. Material
// lies at even nesting depth among the level's tool-centre outlines.
void orientForClimb(clip::Paths& outlines)
{
    // Counts the outlines that enclose each outline. A vertex lying on the other outline (-1)
    // decides nothing, so the next one is tried; the first vertex clearly inside (1) or outside
    // (0) settles the pair.
    std::vector<int> depth(outlines.size(), 0);
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        if (outlines[i].size() <= 2)
            continue;
        for (std::size_t j = 0; j < outlines.size(); ++j) {
            if (i == j || outlines[j].size() <= 2)
                continue;
            for (const clip::IntPoint& p : outlines[i]) {
                const int where = clip::Clipper::PointInPolygon(p, outlines[j]);
                if (where == -1)
                    continue;
                depth[i] += where;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        if (outlines[i].size() <= 2)
            continue;
        // For a block with a pocket and a boss in it, the outer outline has depth 0 and runs
        // clockwise, the pocket has depth 1 and runs counter-clockwise, and the boss has depth 2
        // and runs clockwise again.
        const bool wantCounterClockwise = depth[i] % 2 == 1;
        if (clip::Clipper::Orientation(outlines[i]) != wantCounterClockwise)
            std::reverse(outlines[i].begin(), outlines[i].end());
    }
}

// The verdict of one move check, as checkMove leaves it.
struct MoveCheck {
    bool ok = false;
    MoveBlocker blocker = MoveBlocker::None;
    std::string detail;
};

using Move = std::pair<geom::Point, geom::Point>;

// One run of the generator over one operation.
class ZLevelRun {
public:
    // The operation, tool, part, check shapes and callback are held by reference and must outlive
    // the run. A thread count of zero or less means one per hardware thread; the system may report
    // that number as 0, hence the minimum of 1.
    ZLevelRun(ZLevelProfileOperation& op, const Tool& tool, const TopoDS_Shape& part,
              const std::vector<TopoDS_Shape>& checkShapes, bool allowEmpty,
              std::vector<std::vector<geom::Point>>* contactContours, const std::function<bool()>& cancel,
              int threads, double stockTop)
        : m_op(op), m_tool(tool), m_part(part), m_checkShapes(checkShapes), m_allowEmpty(allowEmpty),
          m_contours(contactContours), m_cancel(cancel),
          m_threads(threads > 0 ? static_cast<std::size_t>(threads)
                                : std::max<std::size_t>(1, std::thread::hardware_concurrency())),
          m_stockTop(stockTop)
    {
    }

    // Everything after the first two checks.
    void execute();

private:
    void askCancel() const
    {
        // With an empty callback the run cannot be stopped. This form asks at once and suits
        // coarse steps such as a level, an outline or a batch.
        if (m_cancel && !m_cancel())
            throw std::runtime_error(kCancelled);
    }
    void tick()
    {
        // For the many small steps: the callback is asked on every 64th call only. The counter is
        // a plain integer, so this must stay on the calling thread; the work given to the pool
        // does not tick.
        if (m_cancel && (++m_ticks % 64) == 0 && !m_cancel())
            throw std::runtime_error(kCancelled);
    }

    // Said when the part's own material above the cutter stops every stroke.
    std::string undercutNote() const
    {
        // A single stroke that got through, or one that was stopped by something else, suppresses
        // the note, since the overhang would then not explain the whole failure.
        if (m_strokes == 0 || m_blocked != m_strokes || m_blockedFromAbove != m_blocked)
            return {};
        return " The face is undercut from above: the part overhangs it, so the spindle cannot reach it.";
    }

    void checkInputs();
    void processLevel(double z);
    void processOutline(const clip::Path& outline, double z);
    void flush(const std::vector<geom::Point>& stroke, double z);
    bool strokeBlocked(const std::vector<geom::Point>& stroke, geom::Point& blockedAt);
    bool strokeBlockedInParallel(const std::vector<geom::Point>& stroke, geom::Point& blockedAt);
    std::size_t firstBlocked(const std::vector<Move>& moves, std::vector<MoveCheck>& checks,
                             std::vector<std::exception_ptr>& errors, std::vector<char>& done, std::size_t from);
    bool leadStroke(const std::vector<geom::Point>& stroke);
    bool linkAtDepth(const geom::Point& to, std::vector<geom::Point>& link);
    void emitDescent(const geom::Point& to, std::vector<ToolpathMove>& into);
    double rapidFloorAt(const geom::Point& p) const;
    bool checkMove(const geom::Point& a, const geom::Point& b) { return checkMove(a, b, m_band, m_targetBoxes); }
    bool checkMove(const geom::Point& a, const geom::Point& b, const TopoDS_Shape& band,
                   const MoveTargetBoxes& boxes);
    MoveCheck checkMoveOn(const geom::Point& a, const geom::Point& b);

    // Runs work(i) for every i in [first, last) on up to m_threads threads;
    // an item's exception is kept in errors[i - first] for the caller to
    // rethrow in the order one thread would have met it.
    void runInParallel(std::size_t first, std::size_t last, const std::function<void(std::size_t)>& work,
                       std::vector<std::exception_ptr>& errors);
    void emitMove(const geom::Point& p, bool rapid, bool plunge, std::vector<ToolpathMove>& into) const;
    geom::Point atSafeHeight(const geom::Point& p) const { return geom::Point(p.x, p.y, m_safeHeight); }

    ZLevelProfileOperation& m_op;
    const Tool& m_tool;
    const TopoDS_Shape& m_part;
    const std::vector<TopoDS_Shape>& m_checkShapes;
    const bool m_allowEmpty;
    std::vector<std::vector<geom::Point>>* m_contours;
    const std::function<bool()>& m_cancel;
    const std::size_t m_threads;
    const double m_stockTop;
    unsigned m_ticks = 0;

    CutterBody m_cutter;
    double m_offsetDistance = 0.0;
    double m_spacing = 0.5;
    double m_safeHeight = 0.0;
    Bnd_Box m_partBox;
    TopoDS_Shape m_offsetPart;
    std::vector<TopoDS_Face> m_faces;
    std::vector<Bnd_Box> m_faceBoxes;
    TopoDS_Shape m_band;
    MoveTargetBoxes m_targetBoxes;

    std::vector<ToolpathMove> m_moves;
    // Where the last stroke's exit lead ended, the checked retract above it
    // (made only when the next stroke is not reached at depth) and the band
    // of its level.
    bool m_hasLast = false;
    geom::Point m_last;
    geom::Point m_lastRetract;
    // By the time the next stroke is linked, m_band may already belong to a deeper level, while
    // the move across still runs at the old one. The old band and boxes are therefore kept with
    // the stroke.
    TopoDS_Shape m_lastBand;
    MoveTargetBoxes m_lastBoxes;
    // The ends of the plunges made so far, by X: the cutter has swept the
    // column above each.
    std::multimap<double, geom::Point> m_plunged;
    // Counts touching sample points, not strokes. Together with the other counters it tells a part
    // with nothing to cut from one where cutting failed.
    long long m_contacts = 0;
    long long m_strokes = 0;
    long long m_blocked = 0;
    long long m_blockedFromAbove = 0;
    MoveBlocker m_lastBlocker = MoveBlocker::None;
    long long m_withoutLead = 0;
    std::string m_firstBlocked;
    std::string m_detail;
    std::vector<std::vector<geom::Point>> m_verified;
    std::size_t m_verifiedPoints = 0;
    // Worker threads add to these two at the same time, so they are atomic. Slice and band times
    // are taken on the calling thread alone.
    std::atomic<long long> m_contactUs{0};
    std::atomic<long long> m_moveUs{0};
    long long m_sliceUs = 0;
    long long m_bandUs = 0;
};

// Refuses input the later steps cannot handle and derives the values they read: cutter body,
// offset distance, sample spacing and safe height. It has to run before everything else in
// execute.
void ZLevelRun::checkInputs()
{
    const Tool& t = m_tool;
    const bool ball = t.type == ToolType::BallMill;
    const bool bull = t.type == ToolType::BullNoseMill;
    require((t.type == ToolType::EndMill || ball || bull) && t.cuttingProfile.isEmpty(),
            "Z-Level requires a standard flat, ball or bull-nose end mill.");
    require(finite(t.diameter) && t.diameter > 0.0 && finite(t.fluteLength) && t.fluteLength > 0.0
                && finite(t.overallLength) && t.overallLength > t.fluteLength && finite(t.shankDiameter)
                && t.shankDiameter >= 0.0,
            "Z-Level requires valid ball, shank and length dimensions.");
    const ZLevelProfileOperation& op = m_op;
    // The limits are written as conditions that must hold, and NaN fails every comparison. That is
    // why the steep angle, bounded on both sides, needs no finite test of its own.
    require(finite(op.stepDown) && op.stepDown > 0.0 && op.stepDown <= 10.0 && finite(op.topOfStock)
                && finite(op.depth) && op.topOfStock > op.depth && finite(op.stockToLeaveWalls)
                && op.stockToLeaveWalls >= 0.0 && finite(op.stockToLeaveFloors) && op.steepAngleThreshold >= 0.0
                && op.steepAngleThreshold <= 90.0,
            "Z-Level depths, allowances or steep-angle parameters are invalid.");
    require(finite(op.leadInArcRadius) && op.leadInArcRadius > 0.0 && finite(op.leadOutArcRadius)
                && op.leadOutArcRadius > 0.0,
            "Z-Level requires positive lead-in and lead-out arc radii.");
    require(op.stockToLeaveFloors == 0.0, "Z-Level floor allowance is not supported; set it to zero.");
    require(validShape(m_part), "Z-Level requires valid CAD geometry.");

    const double R = t.diameter / 2.0;
    // Stays 0 for a flat end mill. A ball uses its full radius, and a bull-nose mill brings its
    // own value, which may not exceed the cutter radius or the flute length.
    double corner = 0.0;
    if (ball) {
        corner = R;
    } else if (bull) {
        const auto* bullNose = dynamic_cast<const BullNoseMill*>(&t);
        require(bullNose != nullptr, "Z-Level bull-nose tool definition is invalid.");
        corner = bullNose->cornerRadius;
    }
    require(finite(corner) && corner >= 0.0 && corner <= R && corner <= t.fluteLength,
            "Z-Level cutter corner radius or flute length is invalid.");
    m_cutter.radius = R;
    m_cutter.cornerRadius = corner;
    m_cutter.wallStock = op.stockToLeaveWalls;
    // A shank wider than the cutter sets the body radius: a 6 mm cutter on a 10 mm shank counts as
    // 5, not 3.
    m_cutter.bodyRadius = std::max(R, t.shankDiameter / 2.0);
    m_cutter.fluteLength = t.fluteLength;
    m_cutter.overallLength = t.overallLength;
    // A 10 mm ball with 0.3 wall stock gives 5.3. A flat cutter without wall stock gives 0, and
    // execute then slices the part itself instead of a grown copy.
    m_offsetDistance = corner + op.stockToLeaveWalls;
    // A quarter of the radius, held between 0.5 and 0.75: radius 1 gives 0.5, radius 2.4 gives
    // 0.6, and radius 3 or more gives 0.75.
    m_spacing = std::clamp(R / 4.0, 0.5, 0.75);

    m_partBox = boundsOf(m_part);
    require(!m_partBox.IsVoid(), "Z-Level part bounds are empty.");

    // Every candidate must be finite, so a NaN height cannot hide behind max.
    const double lift = 2.0 * R + 2.0;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    m_partBox.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // The operation's own heights compete with the tops of stock, part and check shapes, each
    // raised by one cutter diameter plus 2 mm. With a 10 mm cutter a part top at 40 asks for 52.
    // The highest candidate wins, so a low clearance setting cannot bring the links down into the
    // part.
    std::vector<double> heights = {op.clearanceHeight, op.retractHeight, op.topOfStock + lift, zmax + lift};
    for (const TopoDS_Shape& shape : m_checkShapes) {
        if (shape.IsNull())
            continue;
        const Bnd_Box box = boundsOf(shape);
        if (box.IsVoid())
            continue;
        double cx0, cy0, cz0, cx1, cy1, cz1;
        box.Get(cx0, cy0, cz0, cx1, cy1, cz1);
        heights.push_back(cz1 + lift);
    }
    bool allFinite = true;
    m_safeHeight = heights.front();
    for (double h : heights) {
        allFinite = allFinite && finite(h);
        m_safeHeight = std::max(m_safeHeight, h);
    }
    require(allFinite && finite(m_safeHeight), "Z-Level safe-link height is invalid.");
}

// Runs the job from validation to the finished result. The operation is written only in the last
// lines, after the totals have been judged, so a throw or an early return leaves it as generate
// cleared it.
void ZLevelRun::execute()
{
    // Setting the variable is enough; its value is not read.
    const bool timing = qEnvironmentVariableIsSet("LUMORA_ZLEVEL_TIMING");
    const Clock::time_point runStart = Clock::now();
    checkInputs();

    if (m_op.hasSelectedFaces()) {
        TopTools_IndexedMapOfShape partFaces;
        TopExp::MapShapes(m_part, TopAbs_FACE, partFaces);
        bool allConstant = true;
        double steepest = 0.0;
        for (const TopoDS_Face& face : m_op.selectedFaces) {
            // The map matches faces by identity and placement, not by their geometry, so a face
            // kept from an earlier build of the solid is refused even when it looks the same.
            require(!face.IsNull() && partFaces.Contains(face), "A selected Z-Level face is not on the target solid.");
            const std::optional<double> slope = constantSlope(face);
            if (slope)
                steepest = std::max(steepest, *slope);
            else
                allConstant = false;
        }
        // Refuses early only when every selected face has a single slope. With a limit of 45,
        // faces at 10 and 30 degrees stop here and 30 is reported. A face without a constant slope
        // may be steep in parts, so it is left to the point-by-point contact test.
        if (allConstant && m_op.steepAngleThreshold - steepest > 0.0001) {
            if (m_allowEmpty)
                return;
            throw std::runtime_error("Selected Z-Level face slope is " + fixed6(steepest) + " degrees, below the "
                                     + fixed6(m_op.steepAngleThreshold)
                                     + " degree limit. Lower the Steep Wall Angle Limit for this face.");
        }
        m_faces = m_op.selectedFaces;
    } else {
        m_faces = allFaces(m_part);
    }
    m_targetBoxes.part = shapeBox(m_part);
    // Null shapes get an entry too, which keeps this list in step with m_checkShapes index by
    // index.
    for (const TopoDS_Shape& shape : m_checkShapes)
        m_targetBoxes.checkShapes.push_back(shapeBox(shape));
    m_faceBoxes.reserve(m_faces.size());
    for (const TopoDS_Face& face : m_faces)
        m_faceBoxes.push_back(shapeBox(face));

    m_offsetPart = m_offsetDistance > kLengthEps ? offsetPart(m_part, m_offsetDistance) : m_part;

    // A ratio a rounding error above a whole number must not add a level
    // that repeats the depth.
    const double ratio = (m_op.topOfStock - m_op.depth) / m_op.stepDown;
    // The count leaves out the final depth, which is added separately. From 0 down to -10 by 3 the
    // ratio 3.33 gives 4: levels 0, -3, -6 and -9, then -10. Down to -9 the ratio is 3, giving 0,
    // -3 and -6, then -9 once.
    double count = std::ceil(ratio - 1e-9);
    // A range that is tiny beside the stepdown would round to zero levels; it still gets its top
    // and its bottom.
    if (count < 1.0 && ratio > 0.0)
        count = 1.0;
    require(count >= 1.0 && count <= 10000.0, "Z-Level stepdown generates too many layers.");
    const int n = static_cast<int>(count);
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(n) + 1);
    // Rounding in the product must not carry a level below the final depth.
    for (int i = 0; i < n; ++i)
        levels.push_back(std::max(m_op.depth, m_op.topOfStock - i * m_op.stepDown));
    levels.push_back(m_op.depth);

    for (double z : levels)
        processLevel(z);
    // No new check is needed: leadStroke verified this retract before it accepted the stroke, and
    // kept room for it in the move budget.
    if (!m_contours && m_hasLast)
        emitMove(m_lastRetract, true, false, m_moves);

    if (timing) {
        std::fprintf(stderr,
                     "Z-Level timing contact %.3f s, move %.3f s, slice %.3f s, band %.3f s (thread seconds); "
                     "%.3f s on %zu threads\n",
                     m_contactUs.load() / 1e6, m_moveUs.load() / 1e6, m_sliceUs / 1e6, m_bandUs / 1e6,
                     microsecondsSince(runStart) / 1e6, m_threads);
        std::fflush(stderr);
    }

    // Contour callers receive bare contact strokes, and the operation's toolpath stays empty. One
    // blocked stroke refuses them all, even when an empty result is allowed.
    if (m_contours) {
        require(m_blocked == 0, "Z-Level finishing contains blocked cutting strokes; no contact strokes were kept.");
        if (m_verified.empty() && m_allowEmpty)
            return;
        require(!m_verified.empty(), "No selected steep contact strokes were found.");
        *m_contours = std::move(m_verified);
        return;
    }

    // An empty result is accepted only when no sample point touched a wanted face. Contacts too
    // short to form a stroke still count as contact, so they end in the error below rather than
    // pass as nothing to do.
    if (m_moves.empty() && m_contacts == 0 && m_blocked == 0 && m_withoutLead == 0 && m_allowEmpty)
        return;
    // All or nothing: a single blocked stroke, or one without leads, discards the strokes that did
    // work, because a path with gaps would leave uncut wall without notice.
    if (m_moves.empty() || m_blocked > 0 || m_withoutLead > 0) {
        throw std::runtime_error("Z-Level finishing is incomplete; no path was saved: " + std::to_string(m_contacts)
                                 + " selected-face contacts, " + std::to_string(m_strokes) + " contour strokes, "
                                 + std::to_string(m_blocked) + " blocked by cutter clearance, "
                                 + std::to_string(m_withoutLead) + " without a safe off-wall lead." + m_firstBlocked
                                 + undercutNote() + " Check the selected face, cutter reach and Z range.");
    }
    m_op.toolpath = std::move(m_moves);
    m_op.zLevelEngineVersion = kZLevelEngineVersion;
    m_op.isDirty = false;
}

// Handles one level. The band and its box are renewed before any outline is processed, since the
// move checks for this level read both.
void ZLevelRun::processLevel(double z)
{
    askCancel();
    const Clock::time_point bandStart = Clock::now();
    m_band = cutterHeightBand(m_part, m_partBox, z, m_cutter.radius, m_cutter.cornerRadius, m_cutter.bodyRadius);
    m_bandUs += microsecondsSince(bandStart);
    m_targetBoxes.band = shapeBox(m_band);

    // With the tip at z, the centre of the corner radius runs higher by that radius, and there the
    // grown part is cut. A tip at -5 with a corner radius of 2 cuts at -2.9999. The small extra
    // lifts the section off horizontal faces at exactly that height, where a slice would be
    // ambiguous.
    const double sectionZ = z + m_cutter.cornerRadius + 0.0001;
    const Clock::time_point start = Clock::now();
    clip::Paths outlines;
    // Without a flat bottom the sliced outline already is the path of the tool centre. Otherwise
    // the centre lies farther from the wall than the corner centre, so the section is offset by
    // the flat radius as well.
    if (m_cutter.flatRadius() <= kLengthEps)
        outlines = ModelSlicer::sliceShapeAtZ(m_offsetPart, sectionZ, 0.002);
    else
        outlines = finishingOffset(ModelSlicer::computePartSolidAtZ(m_offsetPart, sectionZ, 0.002),
                                   m_cutter.flatRadius());
    m_sliceUs += microsecondsSince(start);

    orientForClimb(outlines);
    for (const clip::Path& outline : outlines) {
        askCancel();
        if (outline.size() <= 2)
            continue;
        processOutline(outline, z);
    }
}

// Splits one closed outline into runs of touching points and hands each run to flush. The contact
// verdicts are complete before any stroke is built, so strokes come out in the same order with one
// thread or many.
void ZLevelRun::processOutline(const clip::Path& outline, double z)
{
    // The outlines were just turned for climb milling, so the flag is set when the operation wants
    // the opposite direction.
    std::vector<geom::Point> points = sample(outline, z, !m_op.climbMilling, m_spacing);
    const std::size_t n = points.size();
    if (n == 0)
        return;
    // Elements are char because vector<bool> packs several flags into one word, and threads
    // writing neighbouring flags would then race.
    std::vector<char> touches(n, 0);
    if (m_threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            tick();
            const Clock::time_point start = Clock::now();
            touches[i] = selectedSteepContact(points[i], m_faces, m_offsetDistance, m_cutter.cornerRadius,
                                              m_cutter.flatRadius(), m_op.steepAngleThreshold, &m_faceBoxes);
            m_contactUs += microsecondsSince(start);
        }
    } else {
        std::vector<std::exception_ptr> errors(n);
        runInParallel(
            0, n,
            [&](std::size_t i) {
                const Clock::time_point start = Clock::now();
                touches[i] = selectedSteepContact(points[i], m_faces, m_offsetDistance, m_cutter.cornerRadius,
                                                  m_cutter.flatRadius(), m_op.steepAngleThreshold, &m_faceBoxes);
                m_contactUs += microsecondsSince(start);
            },
            errors);
        // Passes on the error with the lowest index, which is the one the single-thread loop would
        // have met first.
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
    }

    // Start after a gap so that no run wraps round the end of the list; a
    // fully touching outline starts at its point of greatest X.
    std::size_t first = 0;
    const auto gap = std::find(touches.begin(), touches.end(), 0);
    if (gap != touches.end()) {
        // For touches 1 1 0 1 1 the gap at index 2 makes 3 the start, and the rotated list reads 1
        // 1 1 1 0: one stroke of four points instead of two of two. The modulo covers a gap at the
        // last index.
        first = (static_cast<std::size_t>(gap - touches.begin()) + 1) % n;
    } else {
        for (std::size_t i = 1; i < n; ++i) {
            const double dx = points[i].x - points[first].x;
            // Equal X falls to the smaller Y, so the start depends on the outline's shape and not
            // on the point where its list happens to begin.
            if (dx > kLengthEps || (std::abs(dx) <= kLengthEps && points[i].y < points[first].y))
                first = i;
        }
    }
    std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(first), points.end());
    // Both lists are rotated by the same amount, because touches[i] has to go on describing
    // points[i].
    std::rotate(touches.begin(), touches.begin() + static_cast<std::ptrdiff_t>(first), touches.end());

    std::vector<geom::Point> stroke;
    for (std::size_t i = 0; i < n; ++i) {
        if (!touches[i]) {
            // Consecutive gaps call this with an empty stroke, which flush ignores.
            flush(stroke, z);
            stroke.clear();
            continue;
        }
        ++m_contacts;
        stroke.push_back(points[i]);
    }
    // True only when every point touched. The first point is repeated so that the cutter closes
    // the loop; a stroke ended by a gap stays open.
    if (stroke.size() == n)
        stroke.push_back(stroke.front());
    flush(stroke, z);
}

// Takes one finished run of points, checks it, then stores it as a contour or gives it leads. A
// blocked stroke is counted and the run goes on, so that the final message can give totals for all
// levels.
void ZLevelRun::flush(const std::vector<geom::Point>& stroke, double z)
{
    // A lone point gives no direction to cut in, and leadStroke needs at least two points for its
    // tangents.
    if (stroke.size() < 2)
        return;
    ++m_strokes;

    geom::Point blockedAt;
    const bool blocked = m_threads <= 1 ? strokeBlocked(stroke, blockedAt) : strokeBlockedInParallel(stroke, blockedAt);
    if (blocked) {
        if (m_blocked == 0) {
            m_firstBlocked = " First blocked cut at Z=" + fixed6(z) + ", X=" + fixed6(blockedAt.x) + ", Y="
                             + fixed6(blockedAt.y) + "." + m_detail;
        }
        ++m_blocked;
        // Both checkers leave the reason of the failed move in m_lastBlocker, so it has to be read
        // before any further check overwrites it.
        if (m_lastBlocker == MoveBlocker::PartAbove)
            ++m_blockedFromAbove;
        return;
    }

    if (m_contours) {
        m_verifiedPoints += stroke.size();
        // The budget is held against the points of all strokes so far, not of this one alone.
        requireMoveBudget(m_verifiedPoints);
        m_verified.push_back(stroke);
        return;
    }
    if (!leadStroke(stroke))
        ++m_withoutLead;
}

// The stroke's straight runs, each from point i - 1 to point j.
std::vector<std::pair<std::size_t, std::size_t>> straightRuns(const std::vector<geom::Point>& stroke)
{
    // The points (0,0), (1,0), (2,0), (2,1) give the pairs (1,2) and (3,3): one move along X over
    // two segments, then one along Y.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 1;
    while (i < stroke.size()) {
        const geom::Point& A = stroke[i - 1];
        const double dx = stroke[i].x - A.x, dy = stroke[i].y - A.y;
        const double dLen = std::hypot(dx, dy);
        std::size_t j = i;
        // A zero-length first segment gives no direction to run along.
        while (dLen > 0.0 && j + 1 < stroke.size()) {
            const double vx = stroke[j + 1].x - A.x, vy = stroke[j + 1].y - A.y;
            const double cross = dx * vy - dy * vx;
            const double dot = dx * vx + dy * vy;
            // Each point is compared with the run's first segment rather than with the one before
            // it, so small bends cannot add up unnoticed. The tolerance grows with the lengths
            // involved. A negative dot product means the point has fallen behind the run's start.
            if (std::abs(cross) > std::max(1.0, dLen * std::hypot(vx, vy)) * 0.00000001 || dot < 0.0)
                break;
            ++j;
        }
        runs.emplace_back(i, j);
        i = j + 1;
    }
    return runs;
}

// Straight runs are checked as one move, their segments only when that
// fails.
bool ZLevelRun::strokeBlocked(const std::vector<geom::Point>& stroke, geom::Point& blockedAt)
{
    for (const auto& [i, j] : straightRuns(stroke)) {
        bool ok = checkMove(stroke[i - 1], stroke[j]);
        // For a single segment the first verdict is final. A longer run that fails as one move is
        // still accepted when each of its segments passes.
        if (!ok && j > i) {
            ok = true;
            for (std::size_t k = i; k <= j && ok; ++k)
                ok = checkMove(stroke[k - 1], stroke[k]);
        }
        if (!ok) {
            // Reports the end of the whole run, not of the failing segment; the parallel version
            // does the same, so messages agree.
            blockedAt = stroke[j];
            return true;
        }
    }
    return false;
}

// The same runs, checked in batches side by side ahead of the first block:
// the verdicts, details and first blocked point are those of strokeBlocked,
// and an exception counts only where one thread would have met it.
bool ZLevelRun::strokeBlockedInParallel(const std::vector<geom::Point>& stroke, geom::Point& blockedAt)
{
    const std::vector<std::pair<std::size_t, std::size_t>> runs = straightRuns(stroke);
    std::vector<Move> runMoves;
    runMoves.reserve(runs.size());
    for (const auto& [i, j] : runs)
        runMoves.emplace_back(stroke[i - 1], stroke[j]);

    std::vector<MoveCheck> checks(runMoves.size());
    std::vector<std::exception_ptr> errors(runMoves.size());
    std::vector<char> done(runMoves.size(), 0);
    std::size_t from = 0;
    while (from < runs.size()) {
        const std::size_t r = firstBlocked(runMoves, checks, errors, done, from);
        if (r == std::string::npos)
            return false;
        const auto [i, j] = runs[r];
        // The same second chance as in strokeBlocked: the run counts as blocked only if one of its
        // segments is blocked too.
        if (j > i) {
            std::vector<Move> segments;
            for (std::size_t k = i; k <= j; ++k)
                segments.emplace_back(stroke[k - 1], stroke[k]);
            std::vector<MoveCheck> segmentChecks(segments.size());
            std::vector<std::exception_ptr> segmentErrors(segments.size());
            std::vector<char> segmentDone(segments.size(), 0);
            if (firstBlocked(segments, segmentChecks, segmentErrors, segmentDone, 0) == std::string::npos) {
                // The search goes on behind this run. Verdicts that the batch already worked out
                // for later runs are marked in done and used again.
                from = r + 1;
                continue;
            }
        }
        blockedAt = stroke[j];
        return true;
    }
    return false;
}

// The first of moves[from..] that is blocked, or npos; verdicts are worked
// out a batch at a time and kept for the next call. m_detail and
// m_lastBlocker end as one thread's checkMove calls up to there leave them.
std::size_t ZLevelRun::firstBlocked(const std::vector<Move>& moves, std::vector<MoveCheck>& checks,
                                    std::vector<std::exception_ptr>& errors, std::vector<char>& done,
                                    std::size_t from)
{
    // Four moves per thread, so 8 threads check 32 moves at a time. A larger batch would waste
    // more work beyond the first blocked move, a smaller one would leave threads idle more often.
    const std::size_t batch = 4 * m_threads;
    for (std::size_t k = from; k < moves.size(); ++k) {
        if (!done[k]) {
            askCancel();
            const std::size_t last = std::min(moves.size(), k + batch);
            std::vector<std::exception_ptr> batchErrors(last - k);
            runInParallel(
                k, last,
                [&](std::size_t m) { checks[m] = checkMoveOn(moves[m].first, moves[m].second); },
                batchErrors);
            for (std::size_t m = k; m < last; ++m) {
                errors[m] = batchErrors[m - k];
                done[m] = 1;
            }
        }
        if (errors[k])
            std::rethrow_exception(errors[k]);
        // Copied as the walk reaches each move, so on return they describe move k and not a later
        // move that a thread has finished as well.
        m_detail = checks[k].detail;
        m_lastBlocker = checks[k].blocker;
        if (!checks[k].ok)
            return k;
    }
    return std::string::npos;
}

// The threads only read the part, band and check shapes, as OpenCASCADE's
// own parallel booleans read their shared arguments; every probe is built
// by the thread that measures it.
void ZLevelRun::runInParallel(std::size_t first, std::size_t last, const std::function<void(std::size_t)>& work,
                              std::vector<std::exception_ptr>& errors)
{
    const std::size_t count = last > first ? last - first : 0;
    // A batch smaller than the pool needs no more threads than it has items.
    const std::size_t used = std::min(m_threads, count);
    std::atomic<std::size_t> next{first};
    std::atomic<bool> stop{false};
    const auto loop = [&](bool asksCancel) {
        // The shared counter hands out the items, so a thread with quick items simply takes more.
        // A stop leaves items undone, which is why the results are dropped by the throw at the
        // end.
        for (std::size_t i = next++; i < last && !stop; i = next++) {
            try {
                work(i);
            } catch (...) {
                // An exception leaving a thread's function would end the program. Each item writes
                // only its own slot, so no lock is needed, but the caller has to size errors to
                // last - first beforehand.
                errors[i - first] = std::current_exception();
            }
            // Only the calling thread asks: the callback need not be
            // thread-safe.
            if (asksCancel && m_cancel && !m_cancel())
                stop = true;
        }
    };
    std::vector<std::thread> pool;
    // Starts one thread fewer than used, because the calling thread works too: for 4 it starts 3,
    // and for 0 or 1 none.
    for (std::size_t t = 0; t + 1 < used; ++t) {
        // Without another thread the calling one takes its share.
        try {
            pool.emplace_back(loop, false);
        } catch (const std::system_error&) {
            break;
        }
    }
    loop(true);
    // Joined before anything is thrown: the threads use this function's locals by reference, and
    // destroying a std::thread that was not joined ends the program.
    for (std::thread& thread : pool)
        thread.join();
    if (stop)
        throw std::runtime_error(kCancelled);
}

// Finds leads for a stroke that has passed its checks and appends the moves from the previous
// stroke's end to this one's exit. The first combination of radius, entry side and exit side that
// clears every check wins. Moves gather in a local list and reach m_moves only when complete; on
// false, neither they nor the data about the last stroke have changed.
bool ZLevelRun::leadStroke(const std::vector<geom::Point>& stroke)
{
    const geom::Point& start = stroke.front();
    const geom::Point& end = stroke.back();
    // Flat direction of the first segment, and below of the last, for the arcs to join. Neither is
    // scaled to unit length.
    const geom::Point entryDir(stroke[1].x - start.x, stroke[1].y - start.y, 0.0);
    const geom::Point exitDir(end.x - stroke[stroke.size() - 2].x, end.y - stroke[stroke.size() - 2].y, 0.0);

    std::vector<geom::Point> link;
    for (double factor : {1.0, 0.5, 0.25, 0.125}) {
        // Smaller arcs need less room beside the wall. A radius of 2 is tried as 2, 1, 0.5 and
        // 0.25; one of 0.4 reaches the lower limit of 0.1 at the third try.
        const double entryRadius = std::max(0.1, m_op.leadInArcRadius * factor);
        const double exitRadius = std::max(0.1, m_op.leadOutArcRadius * factor);
        for (int entrySide : {-1, 1}) {
            const std::vector<geom::Point> entry = leadArc(start, entryDir, entryRadius, entrySide, true, m_spacing);
            if (entry.empty())
                continue;
            bool clear = true;
            // The last point of the entry is the stroke's own start on the wall, so it is left out
            // of this test. For the exit below, the first point is left out for the same reason.
            for (std::size_t k = 0; k + 1 < entry.size() && clear; ++k)
                clear = !insideFinishedSolid(entry[k], m_part);
            if (!clear)
                continue;
            const geom::Point approach = atSafeHeight(entry.front());
            const bool atDepth = linkAtDepth(entry.front(), link);
            if (!atDepth) {
                // The travel across at safe height starts from the last stroke's retract. The
                // first stroke has none, so only its descent is checked.
                if (m_hasLast && !checkMove(m_lastRetract, approach))
                    continue;
                // Checking the whole descent covers its rapid part too: each
                // probe of that part lies within the whole's.
                if (!checkMove(approach, entry.front()))
                    continue;
            }
            for (std::size_t k = 1; k < entry.size() && clear; ++k)
                clear = checkMove(entry[k - 1], entry[k]);
            if (!clear)
                continue;

            // Exits are tried only for an entry that is already clear; if none fits, the search
            // goes on with the other entry side and then the next smaller radius.
            for (int exitSide : {-1, 1}) {
                const std::vector<geom::Point> exit = leadArc(end, exitDir, exitRadius, exitSide, false, m_spacing);
                if (exit.empty())
                    continue;
                bool exitClear = true;
                for (std::size_t k = 1; k < exit.size() && exitClear; ++k)
                    exitClear = !insideFinishedSolid(exit[k], m_part);
                for (std::size_t k = 1; k < exit.size() && exitClear; ++k)
                    exitClear = checkMove(exit[k - 1], exit[k]);
                if (!exitClear)
                    continue;
                // The retract is checked now so that the next stroke can
                // always fall back on it.
                const geom::Point retract = atSafeHeight(exit.back());
                if (!checkMove(exit.back(), retract))
                    continue;

                std::vector<ToolpathMove> moves;
                moves.reserve(entry.size() + stroke.size() + exit.size() + 3);
                if (atDepth) {
                    geom::Point from = m_last;
                    for (const geom::Point& p : link) {
                        // A link point lower than the one before it is the straight drop. It is
                        // fed as a plunge and recorded, so that a later descent at that point may
                        // rapid farther down.
                        const bool down = p.z < from.z;
                        emitMove(p, false, down, moves);
                        if (down)
                            m_plunged.emplace(p.x, p);
                        from = p;
                    }
                } else {
                    if (m_hasLast)
                        emitMove(m_lastRetract, true, false, moves);
                    emitMove(approach, true, false, moves);
                    emitDescent(entry.front(), moves);
                }
                // Index 0 is skipped in all three lists because the cutter is already there: at
                // the entry after the link or descent, at the stroke after the entry, and at the
                // exit after the stroke.
                for (std::size_t k = 1; k < entry.size(); ++k)
                    emitMove(entry[k], false, false, moves);
                for (std::size_t k = 1; k < stroke.size(); ++k)
                    emitMove(stroke[k], false, false, moves);
                for (std::size_t k = 1; k < exit.size(); ++k)
                    emitMove(exit[k], false, false, moves);
                // The last retract is still to come.
                requireMoveBudget(m_moves.size() + moves.size() + 1);
                m_moves.insert(m_moves.end(), moves.begin(), moves.end());
                // From here on the next stroke links from this exit. Position, retract, band and
                // boxes are replaced together, as linkAtDepth relies on them belonging to the same
                // stroke.
                m_hasLast = true;
                m_last = exit.back();
                m_lastRetract = retract;
                m_lastBand = m_band;
                m_lastBoxes = m_targetBoxes;
                return true;
            }
        }
    }
    return false;
}

// The feed link from the end of the last stroke to `to`: across at that
// stroke's level, checked against that level's band, then straight down.
// Only a short link is tried; anything farther goes over the safe height.
bool ZLevelRun::linkAtDepth(const geom::Point& to, std::vector<geom::Point>& link)
{
    // The caller reuses one vector for all its tries, so points of an earlier one must go. An
    // empty link with a true result means that the cutter already stands at the target.
    link.clear();
    // The link goes across and then down, so a start above the last level is out of its reach.
    if (!m_hasLast || to.z > m_last.z + kLengthEps)
        return false;
    const double across = std::hypot(to.x - m_last.x, to.y - m_last.y);
    // For a 10 mm cutter the limit is 30 mm.
    if (across > kLinkReachDiameters * 2.0 * m_cutter.radius)
        return false;
    const geom::Point over(to.x, to.y, m_last.z);
    if (across >= kLengthEps) {
        if (!checkMove(m_last, over, m_lastBand, m_lastBoxes))
            return false;
        link.push_back(over);
    }
    if (m_last.z - to.z > kLengthEps) {
        // The drop ends at the current level, so it is checked against the current band. A target
        // at the same height needs only the move across.
        if (!checkMove(over, to))
            return false;
        link.push_back(to);
    }
    return true;
}

// From the approach point: a rapid down as far as rapidFloorAt allows and a
// plunge from there. A start at or above that height needs no plunge.
void ZLevelRun::emitDescent(const geom::Point& to, std::vector<ToolpathMove>& into)
{
    // With the stock top at 0, the first descent to -5 goes rapid to 1 and feeds from there. A
    // later descent to -7 at the same point goes rapid to -4 and feeds the last 3 mm.
    const double floor = rapidFloorAt(to);
    if (to.z >= floor) {
        emitMove(to, true, false, into);
        return;
    }
    // When the floor equals the safe height the approach already ended there, and another rapid
    // would have no length.
    if (floor < m_safeHeight)
        emitMove(geom::Point(to.x, to.y, floor), true, false, into);
    emitMove(to, false, true, into);
    m_plunged.emplace(to.x, to);
}

// Z-Level knows nothing of what roughing left, so a rapid stops 1 mm above
// the top of stock (the stock on the machine's where that stands higher), or
// 1 mm above the deepest plunge this run has made at the very same point:
// the cutter has cleared that column itself.
double ZLevelRun::rapidFloorAt(const geom::Point& p) const
{
    // Never above the safe height the approach comes from.
    double floor = std::min(std::max(m_op.topOfStock, m_stockTop) + kPlungeClearance, m_safeHeight);
    // The map is sorted by X, so only entries within the tolerance on either side are visited.
    // Many plunges can share an X, hence the full distance test that takes in Y.
    for (auto it = m_plunged.lower_bound(p.x - kLengthEps); it != m_plunged.end() && it->first <= p.x + kLengthEps;
         ++it) {
        if (std::hypot(it->second.x - p.x, it->second.y - p.y) <= kLengthEps)
            floor = std::min(floor, it->second.z + kPlungeClearance);
    }
    return floor;
}

// The form for the calling thread. It ticks, so a cancellation can be thrown from here, and it
// leaves the reason for a refusal in m_detail and m_lastBlocker. The detail is cleared first so
// that text from an earlier move cannot end up in a message about this one.
bool ZLevelRun::checkMove(const geom::Point& a, const geom::Point& b, const TopoDS_Shape& band,
                          const MoveTargetBoxes& boxes)
{
    tick();
    m_detail.clear();
    const Clock::time_point start = Clock::now();
    const bool ok = verifyMove(a, b, m_part, band, m_checkShapes, m_cutter, &m_detail, &boxes, &m_lastBlocker);
    m_moveUs += microsecondsSince(start);
    return ok;
}

// The form for worker threads. It does not tick and writes only to its own result and the atomic
// timer. It reads m_band and m_targetBoxes, which must not change while a batch runs.
MoveCheck ZLevelRun::checkMoveOn(const geom::Point& a, const geom::Point& b)
{
    MoveCheck check;
    const Clock::time_point start = Clock::now();
    check.ok = verifyMove(a, b, m_part, m_band, m_checkShapes, m_cutter, &check.detail, &m_targetBoxes,
                          &check.blocker);
    m_moveUs += microsecondsSince(start);
    return check;
}

void ZLevelRun::emitMove(const geom::Point& p, bool rapid, bool plunge, std::vector<ToolpathMove>& into) const
{
    require(finite(p.x) && finite(p.y) && finite(p.z), "Z-Level produced a non-finite cutter position.");
    ToolpathMove move;
    move.position = geom::Point(p.x, p.y, p.z);
    move.rapid = rapid;
    move.isPlunge = plunge;
    into.push_back(move);
}

} // namespace

// Checks the inputs, empties the old result and runs the job. The checks come before the reset, so
// unresolved faces leave the operation's earlier path in place, although the contour list is
// already empty by then.
void ZLevelGenerator::generate(const std::shared_ptr<ZLevelProfileOperation>& operation,
                               const std::shared_ptr<Tool>& tool, const TopoDS_Shape& part,
                               const std::vector<TopoDS_Shape>& checkShapes, bool allowEmpty,
                               std::vector<std::vector<geom::Point>>* contactContours,
                               const std::function<bool()>& cancel, int threads, double stockTop)
{
    if (contactContours)
        contactContours->clear();
    require(operation && tool && !part.IsNull(), "Z-Level needs a tool and a finished CAD solid.");
    require(operation->selectedFaceIndices.empty()
                || operation->selectedFaceIndices.size() == operation->selectedFaces.size(),
            "Selected Z-Level surfaces are unresolved. Reselect geometry.");

    ZLevelProfileOperation& op = *operation;
    // Version 0 and the dirty flag go with the empty path, so the operation never claims a result
    // it does not hold.
    auto clearResult = [&] {
        op.toolpath.clear();
        op.isDirty = true;
        op.zLevelEngineVersion = 0;
        if (contactContours)
            contactContours->clear();
    };
    // A run that returns early with nothing to cut, or that only delivers contours, leaves this
    // cleared state standing: no moves and still dirty.
    clearResult();
    try {
        ZLevelRun(op, *tool, part, checkShapes, allowEmpty, contactContours, cancel, threads, stockTop).execute();
    } catch (const std::runtime_error&) {
        // This handler stands before the one for std::exception, its base class, so that texts
        // written for the user pass unchanged. Kernel failures and other exceptions are replaced
        // by one fixed text.
        clearResult();
        throw;
    } catch (const Standard_Failure&) {
        clearResult();
        throw std::runtime_error(kCalculationFailed);
    } catch (const std::exception&) {
        clearResult();
        throw std::runtime_error(kCalculationFailed);
    }
}

} // namespace cam
