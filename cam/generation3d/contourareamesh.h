#pragma once

// A fine triangulation of a contour-area target that answers the ball's
// contact and clearance questions far faster than the kernel's distance
// engine: where the ball comes to rest over (x, y), how far a point is from
// the part, and whether a segment or a swept quadrilateral keeps a distance.
// Every node lies on the part and every facet within the meshing deflection
// of it, so each answer is within that deflection of the exact one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_XYZ.hxx>

namespace cam::contourarea {

class ContactMesh {
public:
    // Where a ball or a point meets the mesh: the point on a facet and the
    // facet.
    struct Contact {
        gp_XYZ point;
        std::size_t triangle = 0;
    };

    // Meshes a copy of `target` (the document's shapes keep their own
    // triangulation) at `deflection`. Null when a face cannot be meshed or
    // the mesh would pass `triangleBudget`: the caller then asks the kernel.
    // `regionFaces` are the machining faces, each a face of the target.
    // A copy of `shape` meshed at `deflection` and `angle` (radians): the
    // document's shapes keep their own triangulation. Null when it cannot be
    // copied; throws Standard_Failure as the mesher does.
    static TopoDS_Shape meshedCopy(const TopoDS_Shape& shape, double deflection, double angle);

    // About how many facets meshing `shape` at `deflection` makes, from a
    // far coarser mesh of a copy: enough to refuse a mesh that would not fit
    // before making it. Throws Standard_Failure as the mesher does.
    static double estimateTriangles(const TopoDS_Shape& shape, double deflection);

    static std::unique_ptr<ContactMesh> build(const TopoDS_Shape& target, const std::vector<TopoDS_Face>& regionFaces,
                                              double deflection, std::size_t triangleBudget);

    double deflection() const { return meshDeflection; }
    std::size_t triangleCount() const { return triangles.size(); }

    // True when a facet of a machining face lies under (x, y) or within
    // `margin` of it in XY: the facets' outline may lie inside the face's
    // by the deflection.
    bool overRegion(double x, double y, double margin) const;
    // The highest centre height at which a ball of `radius` on the vertical
    // through (x, y) touches the mesh, with every contact at that height
    // (within 1e-9 mm); false when no facet is within reach.
    bool rest(double x, double y, double radius, double& centreZ, std::vector<Contact>& contacts) const;
    // The distance from p to the mesh when it is at most `limit`, with the
    // nearest contacts (within 1e-9 mm); false when nothing is that near.
    bool nearest(const gp_XYZ& p, double limit, double& distance, std::vector<Contact>& contacts) const;
    // True when the segment a-b keeps at least `required` from the mesh.
    bool segmentClear(const gp_XYZ& a, const gp_XYZ& b, double required) const;
    // True when the planar quadrilateral p0-p1-p2-p3 keeps at least
    // `required` from the mesh.
    bool quadClear(const gp_XYZ& p0, const gp_XYZ& p1, const gp_XYZ& p2, const gp_XYZ& p3, double required) const;

    // The exact rest of the ball over (x, y) on the face of a contact the
    // mesh found, by Newton steps on that face's surface from the contact:
    // the centre height, the foot on the surface and the face's outward
    // normal there. False where the steps do not settle near the contact
    // (an edge, a pole, a face without parameters): the mesh answer stands.
    bool polish(double x, double y, double radius, const Contact& contact, double& centreZ, gp_XYZ& foot,
                gp_XYZ& normal) const;

    // Whether the contact's facet belongs to a machining face, and the
    // part's outward normal there (the face's node normals blended).
    bool onRegion(const Contact& contact) const { return triangles[contact.triangle].region; }
    gp_XYZ normalAt(const Contact& contact) const;

private:
    struct Node {
        gp_XYZ point;
        gp_XYZ normal;
        double u = 0.0, v = 0.0;
    };
    struct Face {
        Handle(Geom_Surface) surface;
        bool reversed = false;
        bool parameters = false;
        double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    };
    struct Triangle {
        std::uint32_t nodes[3];
        std::uint32_t face = 0;
        bool region = false;
        double minX, minY, minZ, maxX, maxY, maxZ;
        // A sphere around the facet, for quick clearance answers.
        gp_XYZ centre;
        double reach = 0.0;
        // The facet's plane: its unit normal turned upwards (zero when the
        // facet is degenerate) and that normal's dot with its points.
        gp_XYZ up;
        double upOffset = 0.0;
        // The first cell of the index it lies in.
        std::int32_t column = 0, row = 0;
    };

    // The cells a box in XY covers, clamped to the grid.
    void cellRange(double x0, double y0, double x1, double y1, long& i0, long& j0, long& i1, long& j1) const;
    // Whether p lies within `limit` of a facet of the face.
    bool onFace(const gp_XYZ& p, std::uint32_t face, double limit) const;
    // Calls f(index, triangle) once for every triangle of the cells within
    // `reach` of the box (x0, y0, z0)-(x1, y1, z1) that may lie that near.
    template <class Visit>
    bool visit(double x0, double y0, double z0, double x1, double y1, double z1, double reach, Visit&& f) const;
    const gp_XYZ& corner(const Triangle& t, int k) const { return nodes[t.nodes[k]].point; }

    double meshDeflection = 0.0;
    std::vector<Node> nodes;
    std::vector<Face> faces;
    std::vector<Triangle> triangles;
    double gridX = 0.0, gridY = 0.0, cell = 1.0;
    long columns = 1, rows = 1;
    // Triangles overlapping each cell in XY, row by row, and the highest
    // point of any of them.
    std::vector<std::vector<std::uint32_t>> grid;
    std::vector<double> cellTop;
    // The box of each cell's triangles.
    struct Box {
        double minX = 1e300, minY = 1e300, minZ = 1e300, maxX = -1e300, maxY = -1e300, maxZ = -1e300;
    };
    std::vector<Box> cellBoxes;
};

} // namespace cam::contourarea
