#pragma once

#include <memory>
#include <vector>

#include <Bnd_Box.hxx>
#include <gp_Pnt.hxx>

#include "simulation/cutterprofile.h"

namespace cam {

class Tool;

// The height-field stock: a regular grid of material tops over the stock's
// XY extent. Cutting lowers every node the swept cutter passes over to the
// cutter's underside there. Positions are tool-tip points. A plain value:
// checkpoints are copies. No locks; it belongs to one thread.
class ZMapEngine {
public:
    ZMapEngine();

    // Sizes the grid over the box (nodes on both edges) and fills it with
    // the box's top. A void or open box, or one with a non-finite bound,
    // leaves the engine as it was. The cell is at least 0.05 mm; the longer
    // side gets at most max(100, maxCells) nodes, and never more than 4096.
    void initialize(const Bnd_Box& box, double cellSize, int maxCells);

    // True when at least one node was lowered. Non-finite points cut nothing.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& cutter);
    // Builds the profile from the tool, which may throw its refusal; no tool
    // cuts nothing.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, std::shared_ptr<Tool> tool);

    // The material top at the nearest node; baseZ off the grid (and for a
    // non-finite point), topZ when there is no grid.
    float getZAt(double x, double y) const;

    // True when the straight move would take the cutter more than clearance
    // into material that is still above the stock bottom.
    bool checkRapidCollision(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& cutter,
                             double clearance) const;
    // The same with a flat cylinder of the given radius.
    bool checkRapidCollision(const gp_Pnt& from, const gp_Pnt& to, double radius, double clearance) const;

    double getMinX() const { return minX; }
    double getMinY() const { return minY; }
    double getMaxX() const { return maxX; }
    double getMaxY() const { return maxY; }
    double getBaseZ() const { return baseZ; }
    double getCellSizeX() const { return cellSizeX; }
    double getCellSizeY() const { return cellSizeY; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // The node limit enlarged the requested cell.
    bool isCellLimited() const { return cellLimited; }
    // Row-major: node (i, j) is entry j * width + i.
    const std::vector<float>& getGrid() const { return grid; }

private:
    bool hasGrid() const;
    const std::vector<double>& undersideFloor(const CutterProfile& cutter, double rmax2);

    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    double cellSizeX = 0.5;
    double cellSizeY = 0.5;
    int width = 0;
    int height = 0;
    double baseZ = 0.0;
    double topZ = 0.0;
    std::vector<float> grid;
    bool cellLimited = false;

    // For the last cutter: a floor under its underside per band of squared
    // distance, so nodes the cutter cannot lower are passed over without the
    // exact query. Empty for outlines that narrow or have many stations.
    std::vector<CutterProfile::Station> floorStations;
    std::vector<double> floorTable;
    double floorBandsPerMm2 = 0.0;
};

} // namespace cam
