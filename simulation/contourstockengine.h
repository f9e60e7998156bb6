#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "geometry/clipper.h"
#include "simulation/contourstockmesh.h"
#include "simulation/cutterprofile.h"

namespace cam {

// The layered stock: the blank cut into horizontal slabs between Z levels,
// each holding the integer polygons (1,000,000 units per mm) of the material
// left in it. A move removes, layer by layer, the area swept by the
// cutter's narrowest disc over that layer. A plain value: checkpoints are
// copies, which share the cached triangle lists. One thread at a time.
class ContourStockEngine {
public:
    struct Layer {
        double zBottom = 0.0;
        double zTop = 0.0;
        clip::Paths stock;
        // As sectioned from the blank; tells raw faces from cut ones.
        clip::Paths initialStock;
        // Target at mid-height, and grown and shrunk by the tolerance.
        clip::Paths targetSection;
        clip::Paths targetOuter;
        clip::Paths targetInner;
        // The triangles mesh() last built for this layer.
        mutable std::shared_ptr<const std::vector<StockSurfaceTriangle>> meshCache;
    };

    // Target sections one tolerance below and above a Z level.
    using TargetBand = std::pair<clip::Paths, clip::Paths>;

    // Called after each built layer and band with the running memory
    // estimate; returning false cancels the preparation.
    using PreparationCallback = std::function<bool(std::size_t bytesSoFar)>;

    // Replaces all state. On a throw no layers or bands are left.
    void initialize(const TopoDS_Shape& blank, const TopoDS_Shape& target, std::vector<double> levels,
                    double tolerance, const PreparationCallback& callback = {});

    // True when the stock of at least one layer changed. A cutter whose
    // radius varies along its length, on 24 or more layers, is cut on the
    // shared pool. Throws on a bad profile or motion; layers already cut
    // stay cut.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile);
    // A plain cylinder of unbounded height; a radius that is not finite or
    // not above 0 cuts nothing.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, double radius);
    // All segments with one subtraction per layer, always on this thread.
    bool cutSegmentsBatch(const std::vector<std::pair<gp_Pnt, gp_Pnt>>& segments, const CutterProfile& profile);

    // The stock of the layer with zBottom <= z < zTop; empty when none.
    clip::Paths stockAtZ(double z) const;

    void invalidateMesh(std::size_t index);
    void clearMeshCache();
    std::size_t memoryUsage() const;

    // The classed stock surface; rebuilds only the layers without a cache.
    // Throws when a cap cannot be triangulated.
    ContourStockFrame mesh() const;

    const std::vector<Layer>& getLayers() const { return layers; }
    const TopoDS_Shape& getTarget() const { return target; }
    double getComparisonTolerance() const { return comparisonTolerance; }
    const std::map<double, TargetBand>& getTargetBands() const { return targetBands; }

    // Workers of the pool path; 0 (the default) picks them from the
    // machine's logical processors, 1 keeps every cut on the calling thread.
    static void setWorkerCountOverride(int workers);
    // The worker count a parallel-capable cut would use now.
    static int workerCount();

private:
    // Cut the layers firstLayer, firstLayer + layerStep, ... below endLayer
    // (0: all). With a collector the outlines are only collected; with
    // flags a changed layer sets its byte instead of dropping caches.
    bool cutSegmentImpl(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile,
                        std::vector<clip::Paths>* collector, std::size_t firstLayer, std::size_t endLayer,
                        std::vector<unsigned char>* changedFlags, std::size_t layerStep = 1);
    bool cutProfileSegment(const gp_Pnt& from, const gp_Pnt& to, double radius, const CutterProfile* profile,
                           std::vector<clip::Paths>* collector, std::size_t firstLayer, std::size_t endLayer,
                           std::vector<unsigned char>* changedFlags, std::size_t layerStep = 1);
    bool cutOnPool(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile, int workers);

    std::vector<Layer> layers;
    TopoDS_Shape target;
    double comparisonTolerance = 0.05;
    mutable std::map<double, TargetBand> targetBands;
};

// The section of a solid at z as clean outers (counter-clockwise) and holes;
// the engine and its mesh builder section only through this.
clip::Paths section(const TopoDS_Shape& shape, double z);

// Appends evenly spaced levels over the given Z ranges (clamped to
// zMin..zMax, merged when closer than one spacing), each range ending
// exactly on its high end. Throws on a bad spacing or too fine a range.
void refineProfileLevels(std::vector<double>& levels, double zMin, double zMax,
                         std::vector<std::pair<double, double>> ranges, double spacing);

} // namespace cam
