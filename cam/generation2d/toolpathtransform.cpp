/*
 * Repeats finished toolpaths by translation, grid, rotation or mirror and tracks whether the
 * result still matches its sources. A generate call empties the transform, checks its parameters,
 * finds each source in the operation list, and clones every part once per instance with all X and
 * Y coordinates mapped. The clones and their joined moves are stored only when everything has
 * succeeded, together with one hash per source. The currency check later recomputes those hashes,
 * following transforms that feed other transforms. Sources must therefore be generated first, and
 * must stand before the transform when it is itself in the list.
 */
#include "cam/generation2d/toolpathtransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <QByteArray>

#include <Standard_Failure.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/holepoints.h"

namespace cam {
namespace transform {

namespace {

constexpr double kPi = 3.141592653589793;
// Ceiling on the copies one transform may hold, summed over its sources; a double because the
// counts compared with it are computed in double.
constexpr double kMaxCopies = 100000.0;

// 64-bit mixing with wrap-around arithmetic.
class Hasher {
public:
    // Each value is folded into the state before the multiplication, so the order of calls matters
    // as well as the values. Adding, removing or reordering a call changes the results, and hashes
    // stored earlier stop matching.
    void step(std::uint64_t v) { m_h = (m_h ^ v) * 0x100000001b3ULL; }
    void real(double v)
    {
        // The raw bit pattern is hashed, so even the smallest change in a value counts, and 0.0
        // and -0.0 hash differently although they compare equal. Copying through memcpy avoids the
        // undefined behaviour of reading a double through an integer pointer.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        step(bits);
    }
    void integer(long long v) { step(static_cast<std::uint64_t>(v)); }
    void flag(bool v) { step(v ? 1u : 0u); }
    void point(const geom::Point& p)
    {
        real(p.x);
        real(p.y);
        real(p.z);
    }
    void points(const std::vector<geom::Point>& pts)
    {
        // The count goes in first, so that points cannot move from the end of one list to whatever
        // is hashed next without changing the input sequence.
        step(pts.size());
        for (const geom::Point& p : pts)
            point(p);
    }
    void bytes(const QByteArray& b)
    {
        // The unsigned cast keeps bytes from 0x80 up in the range 128 to 255. A plain signed char
        // would be sign-extended to 64 bits, making the hash depend on the platform.
        for (char c : b)
            step(static_cast<unsigned char>(c));
    }
    void text(const QString& s)
    {
        // The length prefix separates neighbouring strings: "ab" then "c" feeds 2, a, b, 1, c,
        // while "a" then "bc" feeds 1, a, 2, b, c.
        const QByteArray b = s.toUtf8();
        step(static_cast<std::uint64_t>(b.size()));
        bytes(b);
    }
    std::uint64_t value() const { return m_h; }

private:
    std::uint64_t m_h = 1469598103934665603ULL;
};

// The saved parameters of the operation's own type: a change there reaches
// the program (dwell, tapping pitch, ...) even when the moves stay the same.
void mixTypeFields(Hasher& h, const Operation& op)
{
    // The first matching cast wins, so specific types have to be tested before any base they
    // derive from; a taper contour that reached the plain contour branch would be hashed with the
    // long field list. A type with no branch here adds nothing beyond what pathHash has already
    // mixed in.
    if (const auto* f = dynamic_cast<const FacingOperation*>(&op)) {
        h.real(f->stepoverPercentage);
        h.real(f->passAngle);
        h.integer(f->style);
        h.flag(f->useStockBoundingBox);
        h.flag(f->climbMilling);
        h.real(f->stockToLeave);
        h.real(f->acrossOverlap);
        h.real(f->alongOverlap);
        h.real(f->approachDistance);
        h.real(f->exitDistance);
    } else if (const auto* taper = dynamic_cast<const TaperContourOperation*>(&op)) {
        // Only these contour fields are kept for a taper contour.
        h.integer(taper->compensation);
        h.integer(taper->compMethod);
        h.real(taper->stockToLeaveWalls);
        h.real(taper->stockToLeaveFloors);
        h.real(taper->taperAngle);
        h.flag(taper->isExternalWall);
    } else if (const auto* c = dynamic_cast<const ContourOperation*>(&op)) {
        h.flag(c->climbMilling);
        h.integer(c->compensation);
        h.integer(c->compMethod);
        h.integer(c->method);
        h.integer(c->cuttingMethod);
        h.flag(c->keepToolDown);
        h.real(c->stockToLeaveWalls);
        h.real(c->stockToLeaveFloors);
        h.flag(c->useLeadInOut);
        h.real(c->leadInLineLength);
        h.real(c->leadInArcRadius);
        h.real(c->leadInArcSweep);
        h.real(c->leadOutLineLength);
        h.real(c->leadOutArcRadius);
        h.real(c->leadOutArcSweep);
        h.real(c->chamferWidth);
        h.real(c->chamferTipClearance);
        h.flag(c->chamferDepthDriven);
        h.flag(c->chamferUseChainEdge);
        h.flag(c->useMultiPasses);
        h.integer(c->roughPasses);
        h.real(c->roughSpacing);
        h.integer(c->contourFinishPasses);
        h.real(c->contourFinishSpacing);
        // Engraving is handled inside the contour branch because it needs the shared contour
        // fields as well as its own two.
        if (const auto* e = dynamic_cast<const EngravingOperation*>(&op)) {
            h.flag(e->optimizeTravel);
            h.real(e->curveTolerance);
        }
    } else if (const auto* p = dynamic_cast<const PocketOperation*>(&op)) {
        h.integer(p->style);
        h.real(p->passAngle);
        h.real(p->trochoidalWidthPercent);
        h.real(p->trochoidalStepPercent);
        h.flag(p->climbMilling);
        h.real(p->stepoverPercentage);
        h.real(p->stockToLeaveWalls);
        h.real(p->stockToLeaveFloors);
        h.flag(p->useHelixEntry);
        h.real(p->helixRadiusPercent);
        h.real(p->helixPitch);
        h.real(p->helixRampAngle);
    } else if (const auto* d = dynamic_cast<const DrillOperation*>(&op)) {
        h.integer(d->cycleType);
        h.points(d->holePoints);
        // The diameters carry their own count because they are a separate list from the hole
        // points and need not have the same length.
        h.step(d->holeDiameters.size());
        for (double v : d->holeDiameters)
            h.real(v);
        h.real(d->peckAmount);
        h.real(d->dwellSeconds);
        h.real(d->threadPitch);
        h.flag(d->useClearanceReturn);
        h.flag(d->useTipComp);
        h.real(d->tipAngle);
        h.real(d->breakthrough);
        h.integer(d->sortMethod);
        h.flag(d->tapFeedPerRev);
    } else if (const auto* t = dynamic_cast<const ThreadOperation*>(&op)) {
        h.integer(t->threadType);
        h.integer(t->threadStyle);
        h.flag(t->rightHand);
        h.flag(t->climbMilling);
        h.flag(t->bottomToTop);
        h.integer(t->compMethod);
        h.integer(t->compensation);
        h.real(t->pitch);
        h.real(t->threadDiameter);
        h.real(t->taperAngle);
        h.integer(t->numberOfPasses);
        h.real(t->radialStockToLeave);
        h.integer(t->springPasses);
        h.points(t->holeCenters);
    } else if (const auto* x = dynamic_cast<const TransformOperation*>(&op)) {
        // Only the ids of the sources are mixed in here; the generated copies are hashed by
        // pathHash itself.
        h.step(x->transformSources.size());
        for (const QString& id : x->transformSources)
            h.text(id);
        h.integer(x->transformKind);
        h.integer(x->translateMethod);
        h.point(x->transformFrom);
        h.point(x->transformTo);
        h.point(x->transformDelta);
        h.point(x->transformPivot);
        h.point(x->transformMirrorFirst);
        h.point(x->transformMirrorSecond);
        h.real(x->transformAngle);
        h.integer(x->transformInstances);
        h.integer(x->transformColumns);
        h.integer(x->transformRows);
        h.real(x->transformPitchX);
        h.real(x->transformPitchY);
    }
}

// Linear search in which empty entries are skipped and the first match wins if an id occurs twice.
// The index is written only on success, so callers must check the returned pointer before relying
// on it.
std::shared_ptr<Operation> findById(const std::vector<std::shared_ptr<Operation>>& ops,
                                    const QString& id, std::size_t* index = nullptr)
{
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] && ops[i]->id == id) {
            if (index)
                *index = i;
            return ops[i];
        }
    }
    return nullptr;
}

// Position of one copy in the pattern. For a grid, i is the column and j the row; otherwise i is
// the multiple of the step or angle and j stays 0.
struct Instance {
    int i;
    int j;
};

bool isContourFamily(OperationType type)
{
    return type == OperationType::Contour || type == OperationType::TaperContour
           || type == OperationType::Engraving;
}

// Maps a source point to its place in one instance. It keeps a reference to the transform, which
// must outlive it, and expects parameters that build has already checked.
class PointMap {
public:
    explicit PointMap(const TransformOperation& t) : m_t(t) {}

    geom::Point apply(const geom::Point& p, const Instance& inst) const
    {
        double x = p.x;
        double y = p.y;
        const double i = inst.i;
        const double j = inst.j;
        switch (m_t.transformKind) {
        case 0:
            if (m_t.translateMethod == 0) {
                // The step is the vector between the two points, multiplied by the instance
                // number. From (0,0) to (25,0), instance 3 moves a point by 75 in X.
                x += i * (m_t.transformTo.x - m_t.transformFrom.x);
                y += i * (m_t.transformTo.y - m_t.transformFrom.y);
            } else if (m_t.translateMethod == 1) {
                x += i * m_t.transformDelta.x;
                y += i * m_t.transformDelta.y;
            } else {
                // Columns advance X and rows advance Y: with pitches 30 and 20, instance (2,1)
                // moves a point by 60 and 20.
                x += i * m_t.transformPitchX;
                y += j * m_t.transformPitchY;
            }
            break;
        case 1: {
            // The angle is the step between copies, in degrees, and positive turns run
            // counter-clockwise. With 90 degrees about the origin, (10,0) goes to (0,10) for
            // instance 1 and to (-10,0) for instance 2.
            const double theta = m_t.transformAngle * i * kPi / 180.0;
            const double c = std::cos(theta);
            const double s = std::sin(theta);
            const double dx = p.x - m_t.transformPivot.x;
            const double dy = p.y - m_t.transformPivot.y;
            x = m_t.transformPivot.x + c * dx - s * dy;
            y = m_t.transformPivot.y + s * dx + c * dy;
            break;
        }
        default: {
            const geom::Point& a = m_t.transformMirrorFirst;
            const double ax = m_t.transformMirrorSecond.x - a.x;
            const double ay = m_t.transformMirrorSecond.y - a.y;
            // The division below relies on validate having refused an axis shorter than 1e-9.
            const double len = std::hypot(ax, ay);
            const double ux = ax / len;
            const double uy = ay / len;
            const double dx = p.x - a.x;
            const double dy = p.y - a.y;
            // d is the distance along the axis to the foot of the perpendicular from p; reflecting
            // means going twice that far and subtracting the original offset. For an axis from
            // (0,0) to (0,5) and the point (3,4), d is 4 and the result is (-3,4).
            const double d = dx * ux + dy * uy;
            x = a.x + 2.0 * d * ux - dx;
            y = a.y + 2.0 * d * uy - dy;
            break;
        }
        }
        // Starting from p keeps its Z, so copies cut at the same heights as their source.
        geom::Point out = p;
        out.x = x;
        out.y = y;
        return out;
    }

private:
    const TransformOperation& m_t;
};

// Lists the copies to make, leaving out the untransformed position because the source operation
// already cuts there. A grid of 3 columns and 2 rows gives (1,0), (2,0), (0,1), (1,1) and (2,1),
// five copies; a 1 by 1 grid gives none, which validate refuses. A mirror has exactly one copy,
// whatever the instance count says.
std::vector<Instance> instanceList(const TransformOperation& t)
{
    std::vector<Instance> list;
    if (t.transformKind == 0 && t.translateMethod == 2) {
        for (int r = 0; r < t.transformRows; ++r)
            for (int c = 0; c < t.transformColumns; ++c)
                if (c != 0 || r != 0)
                    list.push_back({c, r});
    } else {
        const int count = t.transformKind == 2 ? 1 : t.transformInstances;
        for (int k = 1; k <= count; ++k)
            list.push_back({k, 0});
    }
    return list;
}

void validate(const TransformOperation& t, const std::vector<Instance>& instances)
{
    if (t.transformKind == 2) {
        const double ax = t.transformMirrorSecond.x - t.transformMirrorFirst.x;
        const double ay = t.transformMirrorSecond.y - t.transformMirrorFirst.y;
        if (std::hypot(ax, ay) < 1e-9)
            throw std::runtime_error("Mirror axis requires two distinct points.");
    }
    if (instances.empty())
        throw std::runtime_error("Pattern has no transformed instances.");
    // Limits sources times instances, not counting the parts inside a source transform. Four
    // sources with 100 instances give 400 and pass; five give 500 and are refused.
    if (t.transformSources.size() * instances.size() > 400)
        throw std::runtime_error("Transform would create too many toolpath copies.");
}

// Copies are joined end to end into one toolpath, so each part has to start and finish with a
// rapid at retract height; otherwise the link from one copy to the next could run through the
// work.
void checkPart(const std::shared_ptr<Operation>& part)
{
    if (!part || !supportedSourceType(part->type) || part->toolpath.empty())
        throw std::runtime_error("A source Transform contains an invalid toolpath part.");
    const ToolpathMove& first = part->toolpath.front();
    const ToolpathMove& last = part->toolpath.back();
    const double limit = part->retractHeight - 1e-6;
    // The negated comparisons also reject a NaN height, which "z < limit" would let through. With
    // a retract height of 5, a Z of 4.9999995 still passes and 4.99 does not.
    if (!first.rapid || !last.rapid || !(first.position.z >= limit) || !(last.position.z >= limit))
        throw std::runtime_error("Source path must begin and end with a rapid at or above retract height.");
}

void refuseMirroredThread(const TransformOperation& t, OperationType type)
{
    // A mirrored helix runs the other way round: the thread would change hand.
    if (t.transformKind == 2 && type == OperationType::Thread)
        throw std::runtime_error(
            "Mirroring would turn a right-hand thread into a left-hand one; thread milling "
            "operations cannot be mirrored.");
}

// Builds one independent operation from a part, leaving the part untouched. Hole positions are
// settled first, then the picked geometry is dropped, and only then are points and moves mapped;
// the lookups must stay ahead of the clearing because they may need that geometry.
std::shared_ptr<Operation> makeCopy(const TransformOperation& t, const Operation& part,
                                    const Instance& inst, const PointMap& map)
{
    std::shared_ptr<Operation> copy = part.clone();
    // The instance numbers keep ids distinct within a pattern: transform T1, part D2 and instance
    // (3,0) give T1:D2:3:0.
    copy->id = t.id + QLatin1Char(':') + part.id + QLatin1Char(':') + QString::number(inst.i)
               + QLatin1Char(':') + QString::number(inst.j);
    copy->name = t.name + QStringLiteral(" / ") + part.name;

    auto* drill = dynamic_cast<DrillOperation*>(copy.get());
    if (drill) {
        if (drill->holePoints.empty())
            drill->holePoints = drillHoles(*drill);
        // The drilling order is fixed in source coordinates and the sort method then set to
        // AsSelected. Sorting again after the mapping could give another order, since a rotation
        // by 90 degrees swaps the roles of X and Y and a translation changes the distances from
        // the origin.
        drill->holePoints = orderedDrillHoles(drill->holePoints,
                                              static_cast<HoleSortMethod>(drill->sortMethod));
        drill->sortMethod = static_cast<int>(HoleSortMethod::AsSelected);
    }
    auto* thread = dynamic_cast<ThreadOperation*>(copy.get());
    if (thread) {
        // The picked geometry is dropped below; keep the holes it gave.
        thread->holeCenters = threadHoles(*thread);
    }
    copy->geometry.clear();
    copy->chains.clear();
    copy->zReferenceModes = {{0, 0, 0, 0, 0}};
    copy->toolpath.clear();

    if (drill)
        for (geom::Point& p : drill->holePoints)
            p = map.apply(p, inst);
    if (thread) {
        for (geom::Point& p : thread->holeCenters)
            p = map.apply(p, inst);
        // The single centre moves along with the list of hole centres so that the two keep
        // agreeing.
        thread->center = map.apply(thread->center, inst);
    }

    const bool mirror = t.transformKind == 2;
    copy->toolpath.reserve(part.toolpath.size());
    for (const ToolpathMove& source : part.toolpath) {
        ToolpathMove m = source;
        m.position = map.apply(source.position, inst);
        bool finite = finitePoint(m.position);
        if (m.isArc) {
            m.center = map.apply(source.center, inst);
            finite = finite && finitePoint(m.center);
            // Reflection reverses the sense of rotation. The counter-clockwise quarter arc from
            // (1,0) to (0,1) about the origin, mirrored in the Y axis, runs from (-1,0) to (0,1),
            // which is clockwise; with the old flag it would sweep the other three quarters.
            if (mirror)
                m.isCW = !m.isCW;
        }
        // Finite inputs can still overflow when multiplied or added, so the results are checked as
        // well as the parameters.
        if (!finite)
            throw std::runtime_error("Transform produced non-finite toolpath coordinates.");
        copy->toolpath.push_back(m);
    }

    // A mirror exchanges the left and right of the travel direction, so the side values 1 and 2
    // change places; any other value stays as it is.
    if (mirror && isContourFamily(copy->type)) {
        if (auto* contour = dynamic_cast<ContourOperation*>(copy.get())) {
            if (contour->compensation == 1)
                contour->compensation = 2;
            else if (contour->compensation == 2)
                contour->compensation = 1;
        }
    }
    // The moves have just been derived from a current source, so the copy counts as generated.
    copy->isDirty = false;
    copy->isVisible = true;
    return copy;
}

// Does all the checking and copying for generate. It works on local containers and throws
// std::runtime_error on the first problem, so the transform's results are not touched before the
// last three lines.
void build(TransformOperation& t, const std::vector<std::shared_ptr<Operation>>& ops)
{
    if (t.transformSources.empty())
        throw std::runtime_error("Choose at least one source operation.");
    if (t.transformSources.size() > 100)
        throw std::runtime_error("Too many source operations.");
    if (t.transformKind < 0 || t.transformKind > 2 || t.translateMethod < 0 || t.translateMethod > 2)
        throw std::runtime_error("Transform method is invalid.");
    const geom::Point* points[] = {&t.transformFrom,  &t.transformTo,          &t.transformDelta,
                                   &t.transformPivot, &t.transformMirrorFirst, &t.transformMirrorSecond};
    for (const geom::Point* p : points)
        if (!finitePoint(*p))
            throw std::runtime_error("Transform coordinates must be finite.");
    if (!std::isfinite(t.transformAngle) || !std::isfinite(t.transformPitchX)
        || !std::isfinite(t.transformPitchY))
        throw std::runtime_error("Transform coordinates must be finite.");
    // All counts are checked whatever the kind, and before instanceList runs, because its loops
    // and the size of its result depend on them.
    if (t.transformInstances < 1 || t.transformInstances > 100 || t.transformColumns < 1
        || t.transformColumns > 20 || t.transformRows < 1 || t.transformRows > 20)
        throw std::runtime_error("Transform instance count is out of range.");
    const std::vector<Instance> instances = instanceList(t);
    validate(t, instances);

    std::size_t selfIndex = 0;
    // The order check below applies only if the transform is itself in the list; otherwise there
    // is no position to compare with.
    const bool selfListed = findById(ops, t.id, &selfIndex) != nullptr;
    const PointMap map(t);

    std::vector<std::shared_ptr<Operation>> copies;
    std::vector<std::uint64_t> hashes;
    Toolpath moves;
    for (const QString& id : t.transformSources) {
        std::size_t sourceIndex = 0;
        std::shared_ptr<Operation> source = findById(ops, id, &sourceIndex);
        // Both the id and the address are compared, so a transform cannot serve as its own source
        // even under a different id.
        if (!source || source->id == t.id || source.get() == &t)
            throw std::runtime_error("A transform source operation is missing or unsupported.");
        if (selfListed && sourceIndex >= selfIndex)
            throw std::runtime_error("Move source operations before their toolpath transform.");
        const bool sourceIsTransform = source->type == OperationType::Transform;
        const auto* sourceTransform = dynamic_cast<const TransformOperation*>(source.get());
        if (!supportedSourceType(source->type) && !(sourceIsTransform && sourceTransform))
            throw std::runtime_error(
                "Toolpath Transform currently supports 2D Mill Planar operations only.");
        // This covers a direct thread source; the same call in the part loop covers threads that
        // arrive inside a source transform.
        refuseMirroredThread(t, source->type);
        // A source transform may hold a complete path and not be marked dirty although one of its
        // own sources has changed since; copying it would carry the outdated moves forward.
        if (sourceTransform && !sourcesCurrent(*sourceTransform, ops))
            throw std::runtime_error("Regenerate the source Toolpath Transform before using it.");
        if (source->isDirty || source->toolpath.empty())
            throw std::runtime_error("Regenerate the source operation before transforming it.");
        // One hash per source, in the order of transformSources; sourcesCurrent compares the two
        // lists index by index.
        hashes.push_back(pathHash(*source));

        std::vector<std::shared_ptr<Operation>> parts;
        if (sourceTransform)
            parts = sourceTransform->generatedOperations;
        else
            parts.push_back(source);
        std::size_t partMoves = 0;
        for (const std::shared_ptr<Operation>& part : parts) {
            checkPart(part);
            refuseMirroredThread(t, part->type);
            partMoves += part->toolpath.size();
        }
        // A source transform brings all of its copies along, so the copy count
        // above does not bound a chain of transforms (as read from a file).
        const double copyCount = static_cast<double>(copies.size())
                                 + static_cast<double>(parts.size()) * instances.size();
        const double moveCount = static_cast<double>(moves.size())
                                 + static_cast<double>(partMoves) * instances.size();
        // Checked before anything is cloned, so an oversized request costs no memory. A 20 by 20
        // grid has 399 copies; the same grid applied to that transform would need 399 * 399 =
        // 159201, above the limit of 100000. Working in double keeps the products from wrapping
        // around.
        if (copyCount > kMaxCopies || moveCount > static_cast<double>(kMaxGenerationMoves))
            throw std::runtime_error("Transform would create too many toolpath copies.");
        // The machining order is source by source, then part by part, with all instances of one
        // part before the next part.
        for (const std::shared_ptr<Operation>& part : parts) {
            for (const Instance& inst : instances) {
                std::shared_ptr<Operation> copy = makeCopy(t, *part, inst, map);
                moves.insert(moves.end(), copy->toolpath.begin(), copy->toolpath.end());
                copies.push_back(std::move(copy));
            }
        }
    }
    // The results are handed over together, after the last point that can refuse the request.
    t.generatedOperations = std::move(copies);
    t.sourcePathHashes = std::move(hashes);
    t.toolpath = std::move(moves);
}

} // namespace

bool finitePoint(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The range test uses the numeric values of the enumeration, so inserting or reordering types
// among the first six changes what is accepted here.
bool supportedSourceType(OperationType type)
{
    const int t = static_cast<int>(type);
    return (t >= 0 && t <= 5) || type == OperationType::Engraving;
}

// Fingerprint of everything a dependent transform takes from an operation: identity, heights,
// moves, generated copies and the parameters of its type. Two calls on an unchanged operation give
// the same value.
std::uint64_t pathHash(const Operation& op)
{
    Hasher h;
    // The name counts because makeCopy builds it into the names of the copies, so renaming a
    // source makes its transforms outdated.
    h.bytes((op.name + QStringLiteral("|") + op.toolId).toUtf8());
    h.step(static_cast<std::uint64_t>(op.forceToolChange) + 2u * static_cast<std::uint64_t>(op.programStopBefore));
    h.real(op.clearanceHeight);
    h.real(op.retractHeight);
    h.real(op.feedHeight);
    h.real(op.topOfStock);
    h.real(op.depth);
    for (const ToolpathMove& m : op.toolpath) {
        h.real(m.position.x);
        h.real(m.position.y);
        h.real(m.position.z);
        h.real(m.center.x);
        h.real(m.center.y);
        h.real(m.center.z);
        // Each flag has its own power of two, so every combination gives a different number: a
        // clockwise feed arc that starts compensation gives 2 + 4 + 8 = 14.
        h.step(static_cast<std::uint64_t>(m.rapid) + 2u * m.isArc + 4u * m.isCW + 8u * m.compStart
               + 16u * m.compEnd);
    }
    // Copies are hashed recursively, so a change to a copy's own parameters shows even if the
    // joined path is identical.
    if (const auto* t = dynamic_cast<const TransformOperation*>(&op))
        for (const std::shared_ptr<Operation>& copy : t->generatedOperations)
            if (copy)
                h.step(pathHash(*copy));
    mixTypeFields(h, op);
    return h.value();
}

// Tells whether the stored result still matches its sources. Each call begins with an empty set of
// visited ids.
bool sourcesCurrent(const TransformOperation& t, const std::vector<std::shared_ptr<Operation>>& ops)
{
    std::set<QString> visiting;
    return sourcesCurrentRecursive(t, ops, visiting);
}

bool sourcesCurrentRecursive(const TransformOperation& t,
                             const std::vector<std::shared_ptr<Operation>>& ops,
                             std::set<QString>& visiting)
{
    // The set holds the ids on the way from the starting transform down to this one. Meeting an id
    // again means the transforms feed each other in a circle, which counts as outdated and also
    // ends the recursion.
    if (!visiting.insert(t.id).second)
        return false;
    if (t.isDirty || t.generatedOperations.empty()
        || t.sourcePathHashes.size() != t.transformSources.size())
        return false;
    for (std::size_t n = 0; n < t.transformSources.size(); ++n) {
        std::shared_ptr<Operation> source = findById(ops, t.transformSources[n]);
        // A missing or dirty source is refused before hashing; the comparison then catches edits
        // that left the source marked as current.
        if (!source || source->isDirty || pathHash(*source) != t.sourcePathHashes[n])
            return false;
        if (const auto* nested = dynamic_cast<const TransformOperation*>(source.get()))
            if (!sourcesCurrentRecursive(*nested, ops, visiting))
                return false;
    }
    // Removing the id on the way out allows two branches to share a source: if A uses B and C and
    // both use D, D is met twice without being taken for a circle. The failure paths can skip this
    // because every caller then returns false at once.
    visiting.erase(t.id);
    return true;
}

std::vector<geom::Point> orderedDrillHoles(std::vector<geom::Point> holes, HoleSortMethod method)
{
    if (holes.size() < 2)
        return holes;
    switch (method) {
    // Greedy nearest neighbour, starting at the XY origin and ignoring Z. Holes at X = -3, 2 and 4
    // on the axis come out as 2, 4, -3, since 4 is closer to 2 than -3 is. The search is quadratic
    // in the number of holes.
    case HoleSortMethod::ShortestPath: {
        std::vector<geom::Point> result;
        result.reserve(holes.size());
        double cx = 0.0;
        double cy = 0.0;
        while (!holes.empty()) {
            std::size_t best = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < holes.size(); ++i) {
                const double d = std::hypot(holes[i].x - cx, holes[i].y - cy);
                // The strict comparison lets the earlier hole win a tie. If no distance is below
                // infinity, index 0 stays selected, so one hole is still removed in each round and
                // the loop ends.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            result.push_back(holes[best]);
            cx = holes[best].x;
            cy = holes[best].y;
            holes.erase(holes.begin() + static_cast<std::ptrdiff_t>(best));
        }
        return result;
    }
    case HoleSortMethod::XZigzag:
    case HoleSortMethod::YZigzag:
        sortHolesByAxes(holes, method == HoleSortMethod::YZigzag);
        return holes;
    // AsSelected arrives here and keeps the given order, which is what makeCopy counts on for the
    // copies.
    default:
        return holes;
    }
}

// Regenerates the transform in place. Errors found by build reach the caller as
// std::runtime_error, and kernel failures are converted to the same type, so one handler covers
// both.
void generate(TransformOperation& t, const std::vector<std::shared_ptr<Operation>>& ops)
{
    t.generatedOperations.clear();
    t.sourcePathHashes.clear();
    t.toolpath.clear();
    // Set before the work starts, so that any exception leaves the transform empty and marked for
    // regeneration. It also makes sourcesCurrent refuse a source transform that depends on this
    // one.
    t.isDirty = true;
    try {
        build(t, ops);
    } catch (const Standard_Failure& failure) {
        t.generatedOperations.clear();
        t.sourcePathHashes.clear();
        t.toolpath.clear();
        throw std::runtime_error(std::string("Toolpath transform failed in the geometry kernel: ")
                                 + failure.GetMessageString());
    }
    t.isDirty = false;
}

} // namespace transform
} // namespace cam
