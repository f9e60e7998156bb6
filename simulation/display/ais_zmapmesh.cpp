/*
 * Turns a simulated stock into one coloured triangle array for an Open CASCADE view. The update
 * methods only store data and mark the object for an update; when the framework calls Compute,
 * rebuildArray picks the contour mesh if one is set and the height field otherwise. The height
 * field becomes a closed body: a top with shared vertices, separate vertices on steep steps, a
 * flat bottom and four skirts down to baseZ. Colours sit on the vertices, so the material set in
 * Compute stays a neutral grey.
 */
#include "simulation/display/ais_zmapmesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <Graphic3d_AspectFillArea3d.hxx>
#include <Graphic3d_Group.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Graphic3d_Structure.hxx>
#include <gp_Vec.hxx>

IMPLEMENT_STANDARD_RTTIEXT(cam::AIS_ZMapMesh, AIS_InteractiveObject)

namespace cam {
namespace {

const Quantity_Color& uncutColour()
{
    static const Quantity_Color colour(0.64, 0.72, 0.79, Quantity_TOC_RGB);
    return colour;
}

const Quantity_Color& cutColour()
{
    static const Quantity_Color colour(88.0 / 255.0, 132.0 / 255.0, 199.0 / 255.0,
                                       Quantity_TOC_sRGB);
    return colour;
}

// Normalises by hand because gp_Dir throws on a zero vector; a length of 1e-300 or less yields the
// fallback.
gp_Dir unitOr(const gp_Vec& v, const gp_Dir& fallback)
{
    const double len = v.Magnitude();
    return len > 1e-300 ? gp_Dir(v.X() / len, v.Y() / len, v.Z() / len) : fallback;
}

// Reads the height field with the index clamped to the grid.
struct HeightField {
    const std::vector<float>& grid;
    int width;
    int height;
    double at(int i, int j) const { return grid[static_cast<size_t>(j) * width + i]; }
    // Border heights repeat outwards: for i = 0 the 5-wide window of downhill reads columns 0, 0,
    // 0, 1 and 2.
    double clamped(int i, int j) const
    {
        return at(std::clamp(i, 0, width - 1), std::clamp(j, 0, height - 1));
    }
};

} // namespace

AIS_ZMapMesh::~AIS_ZMapMesh() = default;

// Copies the whole grid and leaves the triangles alone until the next Compute. While a contour
// mesh is set the new heights are kept but not shown.
void AIS_ZMapMesh::updateMesh(const std::vector<float>& newGrid, int newWidth, int newHeight,
                              double newMinX, double newMinY, double newMaxX, double newMaxY,
                              double newBaseZ, double newTopZ)
{
    grid = newGrid;
    width = newWidth;
    height = newHeight;
    minX = newMinX;
    minY = newMinY;
    maxX = newMaxX;
    maxY = newMaxY;
    baseZ = newBaseZ;
    topZ = newTopZ;
    SetToUpdate();
}

void AIS_ZMapMesh::updateBoundary(cam::ContourStockFrame frame)
{
    contourMesh = std::move(frame);
    SetToUpdate();
}

Handle(Graphic3d_ArrayOfTriangles)
AIS_ZMapMesh::buildHeightFieldArray(const std::vector<float>& grid, int width, int height,
                                    double minX, double minY, double maxX, double maxY,
                                    double baseZ, double topZ)
{
    // Two nodes per direction also keep the divisions by width - 1 and height - 1 below from
    // dividing by zero, and the size test covers the unchecked reads of at.
    if (width < 2 || height < 2
        || grid.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    const HeightField field{grid, width, height};
    const double dx = (maxX - minX) / (width - 1);
    const double dy = (maxY - minY) / (height - 1);
    const int nx = width - 1;
    const int ny = height - 1;
    // A triangle whose heights differ by more than this is drawn as a wall. With dx = 0.5 and dy =
    // 0.4 the limit is 0.75, a slope of about 56 degrees along x.
    const double steepLimit = 1.5 * std::max(dx, dy);

    auto steep = [&](double a, double b, double c) {
        return std::max({a, b, c}) - std::min({a, b, c}) > steepLimit;
    };
    // The two triangles of cell (i, j), as node coordinates.
    auto cellTriangles = [](int i, int j) {
        using Node = std::pair<int, int>;
        // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
        // counter-clockwise seen from above, so their cross products point up.
        return std::array<std::array<Node, 3>, 2>{
            {{{{i, j}, {i + 1, j}, {i + 1, j + 1}}}, {{{i, j}, {i + 1, j + 1}, {i, j + 1}}}}};
    };

    // Steep triangles are counted beforehand because the array gets its capacity when it is
    // created. The test must match the one in the top pass, or the vertices would not fit.
    int steepCount = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (const auto& tri : cellTriangles(i, j))
                if (steep(field.at(tri[0].first, tri[0].second),
                          field.at(tri[1].first, tri[1].second),
                          field.at(tri[2].first, tri[2].second)))
                    ++steepCount;

    const int nodeCount = width * height;
    // Shared nodes, plus three vertices for each steep, bottom and side triangle; each border cell
    // edge has two side triangles. A flat 3 x 3 grid needs 9 + 3 * (0 + 2 + 16) = 63 vertices and
    // 3 * (8 + 16 + 2) = 78 indices.
    const int vertexCount = nodeCount + 3 * (steepCount + 2 + 4 * (nx + ny));
    const int edgeCount = 3 * (2 * nx * ny + 4 * (nx + ny) + 2);
    Handle(Graphic3d_ArrayOfTriangles) array = new Graphic3d_ArrayOfTriangles(
        vertexCount, edgeCount, Graphic3d_ArrayFlags_VertexNormal | Graphic3d_ArrayFlags_VertexColor);

    auto nodePoint = [&](int i, int j) {
        return gp_Pnt(minX + i * dx, minY + j * dy, field.at(i, j));
    };

    // Node normals and vertices: one shared vertex per node.
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const double h = field.at(i, j);
            // A neighbour outside the grid or across a steep step counts as level with the node,
            // so the floor beside a wall keeps its own normal instead of tilting with the wall.
            auto neighbour = [&](int ni, int nj) {
                if (ni < 0 || nj < 0 || ni >= width || nj >= height)
                    return h;
                const double v = field.at(ni, nj);
                return std::abs(v - h) > steepLimit ? h : v;
            };
            // The normal of z = f(x, y) is (-df/dx, -df/dy, 1), from central differences. With dx
            // = 0.5 and right and left neighbours at 2.0 and 1.0 the slope is 1.
            const gp_Vec n(-(neighbour(i + 1, j) - neighbour(i - 1, j)) / (2.0 * dx),
                           -(neighbour(i, j + 1) - neighbour(i, j - 1)) / (2.0 * dy), 1.0);
            const gp_Dir normal = unitOr(n, gp::DZ());
            // Nodes up to 0.05 below topZ still count as uncut: with topZ = 10 a height of 9.97
            // keeps the stock colour and 9.90 does not.
            const bool cut = h < topZ - 0.05f;
            array->AddVertex(nodePoint(i, j), normal, cut ? cutColour() : uncutColour());
        }
    }

    // Downhill direction of a node from a smoothed 5 x 5 neighbourhood, cached.
    std::vector<gp_Vec> gradient;
    std::vector<char> gradientKnown;
    auto downhill = [&](int i, int j) -> const gp_Vec& {
        const size_t index = static_cast<size_t>(j) * width + i;
        // Allocated at the first steep triangle. The size never changes afterwards, which keeps
        // the returned references valid.
        if (gradient.empty()) {
            gradient.resize(static_cast<size_t>(nodeCount));
            gradientKnown.assign(static_cast<size_t>(nodeCount), 0);
        }
        if (!gradientKnown[index]) {
            static const double smooth[5] = {1, 4, 6, 4, 1};
            static const double deriv[5] = {-1, -2, 0, 2, 1};
            double gx = 0.0;
            double gy = 0.0;
            for (int a = 0; a < 5; ++a) {
                for (int b = 0; b < 5; ++b) {
                    gx += smooth[a] * deriv[b] * field.clamped(i + b - 2, j + a - 2);
                    gy += smooth[a] * deriv[b] * field.clamped(i + a - 2, j + b - 2);
                }
            }
            gp_Vec g(-gx / dx, -gy / dy, 0.0);
            if (g.SquareMagnitude() > 1e-12)
                g.Normalize();
            gradient[index] = g;
            gradientKnown[index] = 1;
        }
        return gradient[index];
    };

    // Top: shared indices, except steep triangles which get their own wall vertices.
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            for (const auto& tri : cellTriangles(i, j)) {
                const gp_Pnt p[3] = {nodePoint(tri[0].first, tri[0].second),
                                     nodePoint(tri[1].first, tri[1].second),
                                     nodePoint(tri[2].first, tri[2].second)};
                if (!steep(p[0].Z(), p[1].Z(), p[2].Z())) {
                    // Array indices start at 1 and the nodes were added row by row, so node (2, 3)
                    // of a grid 100 wide is vertex 303.
                    array->AddEdges(tri[0].second * width + tri[0].first + 1,
                                    tri[1].second * width + tri[1].first + 1,
                                    tri[2].second * width + tri[2].first + 1);
                    continue;
                }
                const gp_Vec faceVec = gp_Vec(p[0], p[1]).Crossed(gp_Vec(p[0], p[2]));
                const gp_Dir face = unitOr(faceVec, gp::DZ());
                const double hLen = std::hypot(face.X(), face.Y());
                int first = 0;
                for (int k = 0; k < 3; ++k) {
                    const gp_Vec& g = downhill(tri[k].first, tri[k].second);
                    gp_Dir normal = face;
                    // The smoothed direction is used only within 60 degrees of the face's own
                    // horizontal direction; for unit g that is a dot product of at least 0.5 *
                    // hLen. Scaling g by hLen keeps the wall's tilt and turns only its heading,
                    // which evens out the stair steps of the grid.
                    if (g.SquareMagnitude() >= 0.5 && hLen >= 1e-6
                        && g.X() * face.X() + g.Y() * face.Y() >= 0.5 * hLen)
                        normal = unitOr(gp_Vec(g.X() * hLen, g.Y() * hLen, face.Z()), face);
                    const int v = array->AddVertex(p[k], normal, cutColour());
                    if (k == 0)
                        first = v;
                }
                array->AddEdges(first, first + 1, first + 2);
            }
        }
    }

    // Every corner gets its own vertex, because a shared one could carry only one normal and the
    // box edges would look rounded.
    auto addTriangle = [&](const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c, const gp_Dir& n) {
        const int first = array->AddVertex(a, n, uncutColour());
        array->AddVertex(b, n, uncutColour());
        array->AddVertex(c, n, uncutColour());
        array->AddEdges(first, first + 1, first + 2);
    };

    // Bottom.
    const gp_Dir down(0, 0, -1);
    addTriangle(gp_Pnt(minX, minY, baseZ), gp_Pnt(maxX, maxY, baseZ), gp_Pnt(maxX, minY, baseZ), down);
    addTriangle(gp_Pnt(minX, minY, baseZ), gp_Pnt(minX, maxY, baseZ), gp_Pnt(maxX, maxY, baseZ), down);

    // Sides: one quad per border cell edge, wound outwards.
    auto addQuad = [&](const gp_Pnt& t0, const gp_Pnt& t1, const gp_Dir& n, bool forward) {
        const gp_Pnt b0(t0.X(), t0.Y(), baseZ);
        const gp_Pnt b1(t1.X(), t1.Y(), baseZ);
        // Seen from outside, the border runs left to right on the -Y and +X sides and right to
        // left on the other two, hence the flag.
        if (forward) {
            addTriangle(b0, b1, t1, n);
            addTriangle(b0, t1, t0, n);
        } else {
            addTriangle(b0, t1, b1, n);
            addTriangle(b0, t0, t1, n);
        }
    };
    for (int i = 0; i < nx; ++i)
        addQuad(nodePoint(i, 0), nodePoint(i + 1, 0), gp_Dir(0, -1, 0), true);
    for (int i = 0; i < nx; ++i)
        addQuad(nodePoint(i, ny), nodePoint(i + 1, ny), gp_Dir(0, 1, 0), false);
    for (int j = 0; j < ny; ++j)
        addQuad(nodePoint(0, j), nodePoint(0, j + 1), gp_Dir(-1, 0, 0), false);
    for (int j = 0; j < ny; ++j)
        addQuad(nodePoint(nx, j), nodePoint(nx, j + 1), gp_Dir(1, 0, 0), true);
    return array;
}

Handle(Graphic3d_ArrayOfTriangles) AIS_ZMapMesh::buildContourArray(const ContourStockMesh& mesh)
{
    if (mesh.triangles.empty())
        return {};
    // No indices are added: each run of three vertices is one triangle, so the vertices must go in
    // triangle by triangle.
    Handle(Graphic3d_ArrayOfTriangles) array = new Graphic3d_ArrayOfTriangles(
        static_cast<int>(3 * mesh.triangles.size()), 0,
        Graphic3d_ArrayFlags_VertexNormal | Graphic3d_ArrayFlags_VertexColor);

    // Cut faces are shaded by height over the range of the cut surface.
    double zmin = 1e300;
    double zmax = -1e300;
    auto widen = [&](bool onlyCut) {
        for (const auto& tri : mesh.triangles) {
            if (onlyCut && tri.state != StockSurfaceState::CutStock)
                continue;
            for (const auto& p : tri.vertices) {
                zmin = std::min(zmin, p.Z());
                zmax = std::max(zmax, p.Z());
            }
        }
    };
    // The range starts inverted, so zmin > zmax after this pass means that no triangle is cut; the
    // range then comes from all triangles.
    widen(true);
    if (zmin > zmax)
        widen(false);

    static const Quantity_Color withinTolerance(0.88, 0.91, 0.94, Quantity_TOC_RGB);
    static const Quantity_Color gouge(0.95, 0.12, 0.08, Quantity_TOC_RGB);
    static const Quantity_Color noTarget(0.38, 0.47, 0.58, Quantity_TOC_RGB);
    for (const auto& tri : mesh.triangles) {
        const int state = static_cast<int>(tri.state);
        const Quantity_Color* base = &uncutColour();
        if (state == 1)
            base = &cutColour();
        else if (state == 2)
            base = &withinTolerance;
        else if (state == 3)
            base = &gouge;
        else if (state == 4)
            base = &noTarget;
        const bool shaded = state == 1 || state == 2;
        for (const auto& p : tri.vertices) {
            double shade = 1.0;
            // The lowest point gets 0.72 of the colour and the highest all of it; halfway up the
            // factor is 0.86. A level surface skips the division by a zero range.
            if (shaded && zmax - zmin > 1e-9)
                shade = 0.72 + 0.28 * std::clamp((p.Z() - zmin) / (zmax - zmin), 0.0, 1.0);
            array->AddVertex(p, tri.normal,
                             Quantity_Color(base->Red() * shade, base->Green() * shade,
                                            base->Blue() * shade, Quantity_TOC_RGB));
        }
    }
    return array;
}

void AIS_ZMapMesh::rebuildArray()
{
    // A set frame wins even when its mesh has no triangles: the result is then null and the height
    // field is not used instead.
    if (contourMesh)
        surfaceArray = buildContourArray(*contourMesh);
    else
        surfaceArray = buildHeightFieldArray(grid, width, height, minX, minY, maxX, maxY, baseZ, topZ);
}

void AIS_ZMapMesh::Compute(const Handle(PrsMgr_PresentationManager)&,
                           const Handle(Graphic3d_Structure)& presentation, int)
{
    // Clearing first means that a null array leaves an empty presentation, not the previous stock.
    presentation->Clear();
    rebuildArray();
    if (surfaceArray.IsNull())
        return;

    Handle(Graphic3d_Group) group = presentation->NewGroup();
    group->SetClosed(true);

    Graphic3d_MaterialAspect material(Graphic3d_NameOfMaterial_Plastified);
    material.SetAmbientColor(Quantity_Color(0.4, 0.4, 0.4, Quantity_TOC_RGB));
    material.SetDiffuseColor(Quantity_Color(0.65, 0.65, 0.65, Quantity_TOC_RGB));
    material.SetSpecularColor(Quantity_NOC_BLACK);
    material.SetEmissiveColor(Quantity_NOC_BLACK);
    material.SetShininess(0.0f);

    Handle(Graphic3d_AspectFillArea3d) aspect = new Graphic3d_AspectFillArea3d();
    aspect->SetInteriorStyle(Aspect_IS_SOLID);
    aspect->SetInteriorColor(Quantity_Color(1.0, 1.0, 1.0, Quantity_TOC_RGB));
    aspect->SetShadingModel(Graphic3d_TypeOfShadingModel_Phong);
    const double transparency = Transparency();
    if (transparency > 0.001) {
        material.SetTransparency(static_cast<float>(transparency));
        aspect->SetAlphaMode(Graphic3d_AlphaMode_Blend, 0.5f);
    }
    aspect->SetFrontMaterial(material);
    aspect->SetBackMaterial(material);
    aspect->SetEdgeOff();
    aspect->SetFaceCulling(Graphic3d_TypeOfBackfacingModel_DoubleSided);

    // The aspect applies to primitives added after it, so it must come before the array.
    group->SetGroupPrimitivesAspect(aspect);
    group->AddPrimitiveArray(surfaceArray);
}

void AIS_ZMapMesh::ComputeSelection(const Handle(SelectMgr_Selection)&, int)
{
    // The stock never takes part in picking.
}

} // namespace cam
