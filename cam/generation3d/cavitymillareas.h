#pragma once

// Where the cavity mill may cut and travel: the XY limit from the window and
// the boundary chain, the selected faces, the XY shadows of the part and the
// fixtures, and the per-level regions. Integer regions at
// ModelSlicer::CLIPPER_SCALE units per millimetre. Declared for the
// generator and its tests.

#include <string>
#include <utility>
#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/generation3d/cavitymillsilhouette.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/ipwengine.h"
#include "cam/model/operations.h"
#include "cam/model/stock.h"
#include "geometry/clipper.h"

namespace cam {

// Allowed cutter-centre area from the window and the boundary chain (empty
// when neither is used). Throws std::runtime_error with the user message.
clip::Paths cavityXYLimitRegion(const CavityMillOperation& op, double cutterRadius);

// The selected faces, prepared once per generation.
struct CavityFaceSelection {
    std::vector<std::pair<TopoDS_Face, clip::Paths>> faceRegions;
    clip::Paths selectionUnion;
    // Outline of a closed flat pocket floor; empty in every other case.
    clip::Paths floorRegion;
    bool atPartTop = false;
    bool hasLowestZ = false;
    double lowestZ = 0.0;
};

// Throws std::runtime_error when the faces give no XY area. `partTop` is the
// part's top Z (the stock top without a part).
CavityFaceSelection prepareCavityFaces(const CavityMillOperation& op, const TopoDS_Shape& part, double partTop);

// The XY shadow of a shape from a height up to its top: material there keeps
// the cutter out below it too (a clamp on the stock, a screw head over its
// shank). Built from the top down: every height asked for adds its section
// and the outline of the surface between it and the height before (a bead
// between two levels), and every face that faces downward somewhere adds
// sections just inside its Z range once the height passes them.
class CavityShadow {
public:
    // `tolerance` is the section chord tolerance; the surface is
    // triangulated within it too.
    CavityShadow(const TopoDS_Shape& shape, double tolerance);
    double tolerance() const { return m_tolerance; }

    // Adds the material at and above h. False, with `failedZ` set, when h,
    // well inside the Z range of a solid, gives no section there nor a
    // tolerance above or below; a face height that gives none is tried a
    // little lower and otherwise adds nothing.
    bool extendDownTo(double h, double& failedZ);
    const clip::Paths& region() const { return m_region; }
    // Sections taken so far.
    int sectionCount() const { return m_sections; }

private:
    struct Piece {
        TopoDS_Shape shape;
        double zmin = 0.0;
        double zmax = 0.0;
        double innerMin = 0.0; // the exact Z range
        double innerMax = 0.0;
    };
    bool addSectionAt(double h, bool faceHeight, double& failedZ, clip::Paths& found);

    std::vector<Piece> m_pieces;
    std::vector<double> m_faceHeights; // descending
    std::size_t m_nextFaceHeight = 0;
    double m_tolerance;
    CavitySilhouette m_silhouette;
    double m_lastHeight; // the lowest height added so far
    clip::Paths m_region;
    int m_sections = 0;
};

// What one level needs of the areas.
struct CavityLevelInput {
    double z = 0.0;
    double cutterRadius = 0.0;
    double wall = 0.0;
    double floor = 0.0;
    clip::Paths blankSlice;   // B
    clip::Paths partShadow;   // P
    double shadowTolerance = 0.002; // its section chord tolerance
    clip::Paths checkRegion;  // C, already grown by the fixture clearance
    clip::Paths checkShadow;  // the check solids' own shadow, before that
    // Look for stock beside the part that C keeps the cutter from.
    bool judgeCheckRoom = true;
    const CavityFaceSelection* faces = nullptr; // null without selected faces
    bool strictSelectedArea = false;
    const clip::Paths* xyLimit = nullptr;
    const IPWEngine* inputWorkpiece = nullptr;
};

struct CavityLevelAreas {
    bool skip = true;
    bool residualFound = false;
    clip::Paths centreRegion; // T
    clip::Paths cutZone;
    clip::Paths material;     // M
    // Stock beside the part that the cutter could reach but for the check
    // region: the point of it nearest the check solids. It may be set on a
    // level that is skipped.
    bool checkBlocksPart = false;
    Pt2 blockedAt;
};

// The level's regions; a face that cannot be trimmed throws.
CavityLevelAreas buildCavityLevelAreas(const CavityLevelInput& in);

} // namespace cam
