#include "cam/generation3d/cavitymillareas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/modelslicer.h"

namespace cam {

namespace {

constexpr double kScale = ModelSlicer::CLIPPER_SCALE;

clip::Paths normalised(const clip::Paths& paths) { return clip::Clipper::Difference(paths, clip::Paths()); }

clip::Path rectangle(double x0, double y0, double x1, double y1)
{
    return {{toCavityUnits(x0), toCavityUnits(y0)}, {toCavityUnits(x1), toCavityUnits(y0)},
            {toCavityUnits(x1), toCavityUnits(y1)}, {toCavityUnits(x0), toCavityUnits(y1)}};
}

bool zBounds(const TopoDS_Shape& shape, double& zmin, double& zmax, bool optimal = true)
{
    Bnd_Box box;
    if (optimal)
        BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
    else
        BRepBndLib::Add(shape, box, Standard_False);
    if (box.IsVoid())
        return false;
    double xmin, ymin, xmax, ymax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return true;
}

// The section edges' total length; -1 when the section itself fails.
double rawSectionLength(const TopoDS_Shape& shape, double z)
{
    try {
        BRepAlgoAPI_Section section(shape, gp_Pln(gp_Pnt(0.0, 0.0, z), gp_Dir(0.0, 0.0, 1.0)), Standard_False);
        section.SetNonDestructive(Standard_True);
        section.Approximation(Standard_False);
        section.Build();
        if (!section.IsDone())
            return -1.0;
        double length = 0.0;
        for (TopExp_Explorer ex(section.Shape(), TopAbs_EDGE); ex.More(); ex.Next()) {
            BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
            length += GCPnts_AbscissaPoint::Length(curve);
        }
        return length;
    } catch (const Standard_Failure&) {
        return -1.0;
    }
}

// Heights just inside the Z range of a face that faces downward somewhere,
// none for a face that does not.
void downwardFaceHeights(const TopoDS_Face& face, std::vector<double>& heights)
{
    // The normals first: most faces face up or sideways, and their exact
    // boxes are not needed.
    BRepAdaptor_Surface surface(face);
    bool horizontal = false;
    if (surface.GetType() == GeomAbs_Plane) {
        gp_Dir n = surface.Plane().Axis().Direction();
        if (face.Orientation() == TopAbs_REVERSED)
            n.Reverse();
        if (n.Z() >= -1e-6)
            return;
        horizontal = std::abs(n.Z()) >= 0.999999;
    } else {
        BRepGProp_Face props(face);
        double u1, u2, v1, v2;
        props.Bounds(u1, u2, v1, v2);
        if (!std::isfinite(u1) || !std::isfinite(u2) || !std::isfinite(v1) || !std::isfinite(v2))
            return;
        bool down = false;
        for (int i = 0; i <= 8 && !down; ++i) {
            for (int j = 0; j <= 8 && !down; ++j) {
                gp_Pnt p;
                gp_Vec n;
                props.Normal(u1 + (u2 - u1) * i / 8.0, v1 + (v2 - v1) * j / 8.0, p, n);
                const double len = n.Magnitude();
                down = len > 1e-12 && n.Z() < -1e-6 * len;
            }
        }
        if (!down)
            return;
    }
    double zmin = 0.0, zmax = 0.0;
    if (!zBounds(face, zmin, zmax))
        return;
    if (horizontal) {
        heights.push_back(0.5 * (zmin + zmax) + 0.001);
        return;
    }
    heights.push_back(zmin + 0.001);
    heights.push_back(zmax - 0.001);
}

// The part's shadow grown by d. It was sectioned at `tolerance`, so it is
// grown at that tolerance too: arcs finer than the outline they round, and
// vertices closer than a tenth of it, only multiply the work.
clip::Paths shadowOffset(const clip::Paths& shadow, double d, double tolerance)
{
    if (shadow.empty() || std::abs(d) < 1e-9)
        return shadow;
    const double arcTolerance = std::max(tolerance, 0.002) * kScale;
    clip::Paths cleaned = shadow;
    clip::CleanPolygons(cleaned, 0.1 * arcTolerance);
    clip::ClipperOffset offset(2.0, arcTolerance);
    offset.AddPaths(cleaned, clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    offset.Execute(out, d * kScale);
    clip::CleanPolygons(out, 1000.0);
    return out;
}

// Whether stock in `beside` that a cutter of radius r centred in `reachable`
// would cut is out of reach from `allowed`, in a place at least 0.1 mm
// across; `where` is then the point of such a place nearest to `obstacle`,
// what keeps the cutter out. The cutter's reach is its centre region grown
// by r, as the concentric loops sweep it.
bool stockKeptFromCutter(const clip::Paths& reachable, const clip::Paths& allowed, const clip::Paths& beside,
                         const clip::Paths& obstacle, double r, Pt2& where)
{
    constexpr double kHalfWidth = 0.05;
    // Where the centre may no longer go, without the slivers that the two
    // regions' outlines leave where they run together.
    clip::Paths lost = clip::Clipper::Difference(reachable, allowed);
    lost = cavityOffset(cavityOffset(lost, -0.005), 0.005);
    if (lost.empty() || beside.empty())
        return false;
    clip::Paths kept = clip::Clipper::Intersection(cavityOffset(lost, r), beside);
    if (!kept.empty() && !allowed.empty())
        kept = clip::Clipper::Difference(kept, cavityOffset(allowed, r));
    kept = cavityOffset(kept, -kHalfWidth);
    if (kept.empty())
        return false;
    // Nearest to what keeps the cutter out: deepest inside the obstacle
    // region, else nearest outside it.
    double best = std::numeric_limits<double>::infinity();
    for (const clip::Path& path : kept) {
        for (const clip::IntPoint& v : path) {
            const Pt2 p(v.X / kScale, v.Y / kScale);
            int crossings = 0;
            double nearest = std::numeric_limits<double>::infinity();
            for (const clip::Path& outline : obstacle) {
                crossings += clip::Clipper::PointInPolygon(v, outline) != 0 ? 1 : 0;
                const std::size_t n = outline.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const Pt2 a(outline[i].X / kScale, outline[i].Y / kScale);
                    const Pt2 b(outline[(i + 1) % n].X / kScale, outline[(i + 1) % n].Y / kScale);
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double len2 = dx * dx + dy * dy;
                    const double t =
                        len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
                    nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
                }
            }
            const double signedDistance = crossings % 2 == 1 ? -nearest : nearest;
            if (signedDistance < best) {
                best = signedDistance;
                where = p;
            }
        }
    }
    if (!std::isfinite(best))
        where = Pt2(kept.front().front().X / kScale, kept.front().front().Y / kScale);
    return true;
}

} // namespace

clip::Paths cavityXYLimitRegion(const CavityMillOperation& op, double r)
{
    clip::Paths region;
    if (op.useMachiningWindow) {
        if (!(op.windowXMax > op.windowXMin) || !(op.windowYMax > op.windowYMin))
            throw std::runtime_error("Machining boundary maximum must exceed minimum in both X and Y.");
        region = cavityOffset({rectangle(op.windowXMin, op.windowYMin, op.windowXMax, op.windowYMax)}, -r);
        if (region.empty())
            throw std::runtime_error("Machining boundary is too small for the selected cutter diameter.");
    }
    if (op.useMachiningBoundary) {
        const clip::Paths boundary = selectedMachiningBoundary(op.machiningBoundary, r);
        region = op.useMachiningWindow ? clip::Clipper::Intersection(region, boundary) : boundary;
        if (region.empty())
            throw std::runtime_error("Selected boundary and XY window have no common cutter-safe area.");
    }
    return region;
}

CavityFaceSelection prepareCavityFaces(const CavityMillOperation& op, const TopoDS_Shape& part, double partTop)
{
    CavityFaceSelection sel;
    Bnd_Box box;
    bool flat = true;
    bool haveFloor = false;
    double floorZ = 0.0;
    clip::Paths outlines;
    for (const TopoDS_Face& face : op.selectedFaces) {
        if (face.IsNull())
            continue;
        BRepBndLib::AddOptimal(face, box, Standard_False, Standard_False);
        BRepAdaptor_Surface surface(face);
        if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Axis().Direction().Z()) >= 0.999999) {
            const double z = surface.Plane().Location().Z();
            if (!haveFloor) {
                haveFloor = true;
                floorZ = z;
            } else if (std::abs(z - floorZ) > 0.001) {
                flat = false;
            }
        } else {
            flat = false;
        }
        clip::Paths loops;
        for (TopExp_Explorer wx(face, TopAbs_WIRE); wx.More(); wx.Next()) {
            clip::Path loop = sampleFaceWire(TopoDS::Wire(wx.Current()), face);
            if (loop.size() >= 3 && std::abs(clip::Clipper::Area(loop)) > 1e11)
                loops.push_back(std::move(loop));
        }
        outlines.insert(outlines.end(), loops.begin(), loops.end());
        clip::Paths region = normalised(loops);
        sel.selectionUnion = unionRegions(sel.selectionUnion, region);
        sel.faceRegions.emplace_back(face, std::move(region));
    }
    if (!box.IsVoid()) {
        double xmin, ymin, zmin, xmax, ymax, zmax;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        if (zmin < partTop - 0.001) {
            sel.hasLowestZ = true;
            sel.lowestZ = zmin;
        } else {
            sel.atPartTop = true;
        }
    }
    bool useOutlines = flat && !sel.atPartTop && op.protectionSheetFaces.empty() && !outlines.empty();
    if (useOutlines && !part.IsNull()) {
        const clip::Paths section = normalised(ModelSlicer::sliceShapeAtZ(part, floorZ + 0.01, 0.002));
        for (const TopoDS_Face& face : op.selectedFaces) {
            if (face.IsNull() || !useOutlines)
                continue;
            const clip::Path outer = sampleFaceWire(BRepTools::OuterWire(face), face);
            const double sign = clip::Clipper::Area(outer) > 0.0 ? 1.0 : -1.0;
            const std::size_t n = outer.size();
            for (std::size_t i = 0; i < n && useOutlines; ++i) {
                const double ax = outer[i].X / kScale, ay = outer[i].Y / kScale;
                const double bx = outer[(i + 1) % n].X / kScale, by = outer[(i + 1) % n].Y / kScale;
                const double dx = bx - ax, dy = by - ay;
                const double len = std::hypot(dx, dy);
                if (len < 1e-6)
                    continue;
                const Pt2 probe(0.5 * (ax + bx) + sign * 0.02 * dy / len, 0.5 * (ay + by) - sign * 0.02 * dx / len);
                if (!inCentreZone(probe, section))
                    useOutlines = false;
            }
        }
    }
    if (useOutlines) {
        std::sort(outlines.begin(), outlines.end(), [](const clip::Path& a, const clip::Path& b) {
            return std::abs(clip::Clipper::Area(a)) > std::abs(clip::Clipper::Area(b));
        });
        clip::Paths outers, holes;
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            int count = 0;
            for (std::size_t j = 0; j < i; ++j) {
                if (clip::Clipper::PointInPolygon(outlines[i].front(), outlines[j]) != 0)
                    ++count;
            }
            (count % 2 == 0 ? outers : holes).push_back(outlines[i]);
        }
        sel.floorRegion = holes.empty() ? outers : clip::Clipper::Difference(outers, holes);
    }
    if (sel.selectionUnion.empty())
        throw std::runtime_error("Selected faces have no usable XY machining area. Select the floor or upward-facing "
                                 "machining surfaces.");
    return sel;
}

CavityShadow::CavityShadow(const TopoDS_Shape& shape, double tolerance)
    : m_tolerance(tolerance), m_silhouette(shape, tolerance), m_lastHeight(std::numeric_limits<double>::infinity())
{
    if (shape.IsNull())
        return;
    // The quick box says where sections are taken, the exact one where a
    // missing section means a fault: the quick one of a round body can
    // reach well below its bottom tangent.
    const auto addPiece = [this](const TopoDS_Shape& solid) {
        Piece piece;
        piece.shape = solid;
        if (zBounds(solid, piece.zmin, piece.zmax, false)) {
            if (!zBounds(solid, piece.innerMin, piece.innerMax)) {
                piece.innerMin = piece.zmin;
                piece.innerMax = piece.zmax;
            }
            m_pieces.push_back(piece);
        }
    };
    for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next())
        addPiece(ex.Current());
    if (m_pieces.empty())
        addPiece(shape);
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        downwardFaceHeights(TopoDS::Face(ex.Current()), m_faceHeights);
    std::sort(m_faceHeights.begin(), m_faceHeights.end(), std::greater<double>());
    m_faceHeights.erase(std::unique(m_faceHeights.begin(), m_faceHeights.end(),
                                    [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                        m_faceHeights.end());
}

bool CavityShadow::addSectionAt(double h, bool faceHeight, double& failedZ, clip::Paths& found)
{
    for (const Piece& piece : m_pieces) {
        if (h < piece.zmin - 0.001 || h > piece.zmax + 0.001)
            continue;
        ++m_sections;
        clip::Paths section = normalised(ModelSlicer::sliceShapeAtZ(piece.shape, h, m_tolerance));
        if (section.empty() && faceHeight) {
            // Just under a downward face the material can be a sliver the
            // slicer finds no outline for (an end fillet of a shaft); a
            // little lower it has one. Thinner still, it shadows nothing a
            // level's own section would miss.
            for (const double lower : {0.01, 0.05}) {
                ++m_sections;
                section = normalised(ModelSlicer::sliceShapeAtZ(piece.shape, h - lower, m_tolerance));
                if (!section.empty())
                    break;
            }
            if (section.empty())
                continue;
        }
        if (section.empty()) {
            // Inside the solid a section must exist; an empty one means the
            // section failed or did not close, and cutting on would go
            // through the material. A loop too small for the slicer to keep
            // (a tip) has a short raw section and is let through.
            if (h > piece.innerMin + 0.01 && h < piece.innerMax - 0.01) {
                const double length = rawSectionLength(piece.shape, h);
                if (length < 0.0 || length >= 1.2) {
                    // A plane through an edge or along a face can defeat the
                    // section where one a hair away closes; the surface above
                    // h is in the silhouette either way.
                    for (const double shift : {-0.25, 0.25, -0.5, 0.5, -1.0, 1.0}) {
                        ++m_sections;
                        section = normalised(ModelSlicer::sliceShapeAtZ(piece.shape, h + shift * m_tolerance,
                                                                        m_tolerance));
                        if (!section.empty())
                            break;
                    }
                    if (section.empty()) {
                        failedZ = h;
                        return false;
                    }
                }
            }
            if (section.empty())
                continue;
        }
        found.insert(found.end(), section.begin(), section.end());
    }
    return true;
}

bool CavityShadow::extendDownTo(double h, double& failedZ)
{
    // Every section of the call is united with the shadow at once: outers
    // run positive and holes negative, so a non-zero union is their union.
    clip::Paths found;
    if (!addSectionAt(h, false, failedZ, found))
        return false;
    while (m_nextFaceHeight < m_faceHeights.size() && m_faceHeights[m_nextFaceHeight] >= h) {
        if (!addSectionAt(m_faceHeights[m_nextFaceHeight], true, failedZ, found))
            return false;
        ++m_nextFaceHeight;
    }
    if (h < m_lastHeight) {
        const clip::Paths band = m_silhouette.between(h, m_lastHeight);
        found.insert(found.end(), band.begin(), band.end());
        m_lastHeight = h;
    }
    if (found.empty())
        return true;
    found.insert(found.end(), m_region.begin(), m_region.end());
    m_region = clip::Clipper::Union(found);
    return true;
}

CavityLevelAreas buildCavityLevelAreas(const CavityLevelInput& in)
{
    CavityLevelAreas out;
    const clip::Paths& B = in.blankSlice;
    if (B.empty())
        return out;
    const double r = in.cutterRadius;
    const bool faces = in.faces != nullptr;
    const bool floorRegion = faces && !in.faces->floorRegion.empty();
    const double centreMargin = in.inputWorkpiece ? 0.005 : 0.06;
    const double linkMargin = in.inputWorkpiece ? 0.004 : 0.03;

    clip::Paths L;
    if (faces) {
        for (const auto& [face, region] : in.faces->faceRegions)
            L = unionRegions(L, selectedFaceBelow(face, region, in.z - in.floor + 0.0001));
        if (L.empty())
            return out;
    }
    const clip::Paths& P = in.partShadow;
    const clip::Paths Bx = floorRegion ? B : cavityOffset(B, 2.0 * r + in.wall + 0.1);
    clip::Paths A, M, W;
    if (P.empty()) {
        A = Bx;
        M = B;
    } else {
        W = shadowOffset(P, in.wall, in.shadowTolerance);
        A = clip::Clipper::Difference(Bx, W);
        M = clip::Clipper::Difference(B, W);
    }
    clip::Paths K;
    if (faces) {
        M = clip::Clipper::Intersection(M, L);
        const clip::Paths Ls = (in.strictSelectedArea || floorRegion) ? L : cavityOffset(L, 2.0 * r + in.wall + 0.1);
        K = clip::Clipper::Difference(B, Ls);
    }
    if (floorRegion)
        A = clip::Clipper::Intersection(A, in.faces->floorRegion);
    const clip::Paths& C = in.checkRegion;
    // The cutter region as it would be without the check region, kept to
    // tell what the check region takes away beside the part.
    clip::Paths unchecked;
    if (!C.empty()) {
        if (!P.empty() && in.judgeCheckRoom)
            unchecked = A;
        A = clip::Clipper::Difference(A, C);
    }
    if (A.empty() && unchecked.empty())
        return out;
    if (in.inputWorkpiece) {
        M = clip::Clipper::Intersection(M, in.inputWorkpiece->getStockAtZ(in.z));
        if (M.empty())
            return out;
        out.residualFound = !A.empty();
    }
    const auto centreRegion = [&](const clip::Paths& cutter) {
        clip::Paths T = cavityOffset(cutter, -(r + centreMargin));
        if (!K.empty())
            T = clip::Clipper::Difference(T, cavityOffset(K, r + centreMargin));
        if (faces && !in.strictSelectedArea && !floorRegion)
            T = clip::Clipper::Intersection(T, cavityOffset(L, r + in.wall + 0.04));
        if (in.xyLimit && !in.xyLimit->empty())
            T = clip::Clipper::Intersection(T, *in.xyLimit);
        if (in.inputWorkpiece)
            T = clip::Clipper::Intersection(T, cavityOffset(M, r - 0.01));
        return T;
    };
    clip::Paths T = A.empty() ? clip::Paths() : centreRegion(A);
    if (!unchecked.empty() && in.judgeCheckRoom) {
        // The stock beside the part, where no check solid stands itself.
        clip::Paths beside = clip::Clipper::Intersection(M, shadowOffset(P, in.wall + r, in.shadowTolerance));
        if (!in.checkShadow.empty())
            beside = clip::Clipper::Difference(beside, in.checkShadow);
        out.checkBlocksPart =
            stockKeptFromCutter(centreRegion(unchecked), T, beside, in.checkShadow.empty() ? C : in.checkShadow, r,
                                out.blockedAt);
    }
    if (T.empty())
        return out;

    clip::Paths zone;
    if (!floorRegion) {
        zone = clip::Clipper::Difference(cavityOffset(B, 2.0 * in.cutterRadius * 2.0),
                                         shadowOffset(P, r + in.wall + linkMargin, in.shadowTolerance));
        if (!C.empty())
            zone = clip::Clipper::Difference(zone, cavityOffset(C, r + 0.03));
    } else {
        zone = T;
    }
    if (!K.empty())
        zone = clip::Clipper::Difference(zone, cavityOffset(K, r + linkMargin));
    if (in.xyLimit && !in.xyLimit->empty())
        zone = clip::Clipper::Intersection(zone, *in.xyLimit);

    out.skip = false;
    out.centreRegion = std::move(T);
    out.cutZone = std::move(zone);
    out.material = std::move(M);
    return out;
}

} // namespace cam
