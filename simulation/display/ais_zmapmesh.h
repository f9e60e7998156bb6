#pragma once
#include <vector>
#include <AIS_InteractiveObject.hxx>
#include <Graphic3d_ArrayOfTriangles.hxx>
#include "simulation/contourstockmesh.h"

namespace cam {

// The simulated stock in the 3D view: one array of coloured, shaded
// triangles built from the height field or, once set, from the classed
// contour mesh. It only holds data; the array is built when the display
// framework computes the presentation. It is never picked.
class AIS_ZMapMesh : public AIS_InteractiveObject {
    DEFINE_STANDARD_RTTIEXT(AIS_ZMapMesh, AIS_InteractiveObject)
public:
    AIS_ZMapMesh() = default;
    ~AIS_ZMapMesh() override;

    // Row-major heights: node (i, j) is grid[j * width + i].
    void updateMesh(const std::vector<float>& grid, int width, int height, double minX,
                    double minY, double maxX, double maxY, double baseZ, double topZ);
    // A non-empty frame replaces the height field until an empty one arrives.
    void updateBoundary(cam::ContourStockFrame frame);

    // Null for "no array": fewer than 2 x 2 nodes or a grid of the wrong size.
    static Handle(Graphic3d_ArrayOfTriangles)
    buildHeightFieldArray(const std::vector<float>& grid, int width, int height, double minX,
                          double minY, double maxX, double maxY, double baseZ, double topZ);
    // Null when the mesh holds no triangles.
    static Handle(Graphic3d_ArrayOfTriangles) buildContourArray(const ContourStockMesh& mesh);

    // Rebuilds the array from the contour mesh when set, else the height field.
    void rebuildArray();
    const Handle(Graphic3d_ArrayOfTriangles)& array() const { return surfaceArray; }

protected:
    void Compute(const Handle(PrsMgr_PresentationManager)& manager,
                 const Handle(Graphic3d_Structure)& presentation, int mode) override;
    void ComputeSelection(const Handle(SelectMgr_Selection)& selection, int mode) override;

private:
    Handle(Graphic3d_ArrayOfTriangles) surfaceArray;
    cam::ContourStockFrame contourMesh;
    std::vector<float> grid;
    int width = 0;
    int height = 0;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    double baseZ = 0.0;
    double topZ = 0.0;
};

} // namespace cam
