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
#include "simulation/shapeslicer.h"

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
        mutable StockTriangles::Run meshCache;
        // Once a cut reaches the layer, its stock split over the engine's
        // tiles, so a cut works only on the tiles it overlaps; `stock` is
        // rebuilt from them when it is next read.
        std::vector<clip::Paths> tiles;
        bool stockStale = false;
    };

    // Target sections one tolerance below and above a Z level.
    using TargetBand = std::pair<clip::Paths, clip::Paths>;

    // Where the preparation stands: sections built of all it needs, and the
    // running memory estimate.
    struct PreparationProgress {
        std::size_t bytes = 0;
        std::size_t done = 0;
        std::size_t total = 0;
    };
    // Called after each built layer and band; returning false cancels the
    // preparation.
    using PreparationCallback = std::function<bool(const PreparationProgress&)>;

    // Replaces all state. On a throw no layers or bands are left. Meshing
    // the blank and target for their sections may take seconds on a large
    // body: `keepGoing` is asked meanwhile, and false cancels as the
    // callback does.
    void initialize(const TopoDS_Shape& blank, const TopoDS_Shape& target, std::vector<double> levels,
                    double tolerance, const PreparationCallback& callback = {},
                    const std::function<bool()>& keepGoing = {});

    // True when the stock of at least one layer changed. A cutter whose
    // radius varies along its length, on 24 or more layers, is cut on the
    // shared pool. Throws on a bad profile or motion; layers already cut
    // stay cut.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile);
    // A plain cylinder of unbounded height; a radius that is not finite or
    // not above 0 cuts nothing.
    bool cutSegment(const gp_Pnt& from, const gp_Pnt& to, double radius);
    // The segments in order. Per layer, runs of them (up to 256 moves, or
    // fewer once they span a tile) are united, straight runs first joined
    // into one sweep, and each run is subtracted once from the tiles it
    // overlaps. Layers are shared out over the pool like single cuts.
    bool cutSegmentsBatch(const std::vector<std::pair<gp_Pnt, gp_Pnt>>& segments, const CutterProfile& profile);

    // The stock of the layer with zBottom <= z < zTop; empty when none.
    clip::Paths stockAtZ(double z) const;

    void invalidateMesh(std::size_t index);
    void clearMeshCache();
    std::size_t memoryUsage() const;

    // The target's section at z, as the layers and bands were built.
    clip::Paths targetSectionAt(double z) const;

    // The classed stock surface; rebuilds only the layers without a cache.
    // Throws when a cap cannot be triangulated.
    ContourStockFrame mesh() const;

    // The layers with every stock up to date.
    const std::vector<Layer>& getLayers() const;
    const TopoDS_Shape& getTarget() const { return target; }
    double getComparisonTolerance() const { return comparisonTolerance; }
    const std::map<double, TargetBand>& getTargetBands() const { return targetBands; }

    // Workers of the pool path; 0 (the default) picks them from the
    // machine's logical processors, 1 keeps every cut on the calling thread.
    static void setWorkerCountOverride(int workers);
    // The worker count a parallel-capable cut would use now.
    static int workerCount();
    // Side of the square tiles large layers are cut in; 0 (the default)
    // restores 16 mm, a huge value keeps every layer whole.
    static void setTileSizeOverride(double mm);

    // One swept disc: from a to b in polygon units, radius in mm.
    struct Sweep {
        clip::IntPoint a, b;
        double radius = 0.0;
        bool operator==(const Sweep& o) const { return a == o.a && b == o.b && radius == o.radius; }
    };

private:
    // The tiles a box of polygon units overlaps, as index ranges.
    void tileRange(long long x0, long long y0, long long x1, long long y1, int& i0, int& j0, int& i1, int& j1) const;
    clip::Paths tileRect(int i, int j) const;
    // Splits a layer's stock over the tiles on its first cut.
    void tile(Layer& layer) const;
    clip::Paths withoutSeamPoints(const clip::Paths& paths) const;
    // Rebuilds `stock` from the tiles when a cut changed them.
    void syncStock(Layer& layer) const;
    // Results of one cut by tile, shared by layers of equal tiles.
    struct TileMemo;
    // Subtracts `cut`, the outline of `sweeps`, from the layer's tiles it
    // overlaps and touches; true when one changed.
    bool subtract(Layer& layer, const clip::Paths& cut, const std::vector<Sweep>& sweeps, TileMemo* memo) const;
    // The batched cut of layers firstLayer, firstLayer + layerStep, ...
    bool cutLayersBatched(const std::vector<std::vector<Sweep>>& sweeps, std::size_t firstLayer, std::size_t layerStep,
                          std::vector<unsigned char>& changedFlags);
    // Runs `work(first, step)` on the pool over the layers, rethrowing the
    // first failure after the join; flagged layers drop their caches.
    bool runOnPool(int workers, const std::function<void(std::size_t, std::size_t, std::vector<unsigned char>&)>& work);

    // Cut the layers firstLayer, firstLayer + layerStep, ... below endLayer
    // (0: all). With a collector the outlines are only collected; with
    // flags a changed layer sets its byte instead of dropping caches.
    bool cutSegmentImpl(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile,
                        std::vector<std::vector<Sweep>>* collector, std::size_t firstLayer, std::size_t endLayer,
                        std::vector<unsigned char>* changedFlags, std::size_t layerStep = 1);
    bool cutProfileSegment(const gp_Pnt& from, const gp_Pnt& to, double radius, const CutterProfile* profile,
                           std::vector<std::vector<Sweep>>* collector, std::size_t firstLayer, std::size_t endLayer,
                           std::vector<unsigned char>* changedFlags, std::size_t layerStep = 1);
    bool cutOnPool(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile, int workers);

    // Readers rebuild stale stock, so even const access may write it.
    mutable std::vector<Layer> layers;
    // The tile grid over the blank, in polygon units.
    long long tileOriginX = 0, tileOriginY = 0, tileSide = 1;
    int tilesX = 1, tilesY = 1;
    TopoDS_Shape target;
    std::shared_ptr<const ShapeSlicer> targetSlicer;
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
