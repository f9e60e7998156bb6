// The worker threads of a contour-area generation: pass contacts and move
// checks are independent per row, ring or segment, so they run side by side
// and are taken back in the order one thread would have made them.
#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include <BRepBuilderAPI_Copy.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cam/generation3d/contourareacontext.h"

namespace cam::contourarea {

namespace {

// The probe of a worker while it runs an item; null on every other thread.
thread_local Probe* workerProbe = nullptr;

std::size_t threadCount(int asked)
{
    if (asked > 0)
        return static_cast<std::size_t>(asked);
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

bool onWorkerThread() { return workerProbe != nullptr; }

Probe& Context::active() { return workerProbe ? *workerProbe : probe; }

void Context::loadProbe(Probe& p, bool copy) const
{
    p.target = target;
    p.region = machiningRegion;
    p.regionFaces = regionFaces;
    if (copy) {
        // Each copied on its own: putting the document's shapes into a new
        // compound would mark them as no longer free, which their
        // fingerprint records. The region's faces need not be the target's:
        // they are only measured against.
        BRepBuilderAPI_Copy targetCopy(target, Standard_True, Standard_False);
        BRepBuilderAPI_Copy regionCopy(machiningRegion, Standard_True, Standard_False);
        require(targetCopy.IsDone() && regionCopy.IsDone(), "Contour Area calculation failed; no path was kept.");
        p.target = targetCopy.Shape();
        p.region = regionCopy.Shape();
        p.regionFaces.clear();
        for (TopExp_Explorer ex(p.region, TopAbs_FACE); ex.More(); ex.Next())
            p.regionFaces.push_back(TopoDS::Face(ex.Current()));
    }
    p.intersector.Load(p.region, 1e-7);
    p.distance.SetFlag(Extrema_ExtFlag_MINMAX);
    p.distance.SetAlgo(Extrema_ExtAlgo_Grad);
    p.distance.LoadS2(p.target);
}

void Context::runInBatches(std::size_t count, const std::function<void(std::size_t)>& work,
                           const std::function<void(std::size_t)>& take)
{
    const std::size_t threadsUsed = threadCount(threads);
    // Probes are loaded here, on the calling thread, before any worker runs.
    while (workers.size() < threadsUsed) {
        workers.push_back(std::make_unique<Probe>());
        loadProbe(*workers.back(), true);
    }
    const std::size_t batch = 4 * threadsUsed;
    for (std::size_t first = 0; first < count; first += batch) {
        checkCancel();
        const std::size_t last = std::min(count, first + batch);
        const std::size_t size = last - first;
        std::vector<long> drops(size, 0);
        std::vector<std::exception_ptr> errors(size);
        std::vector<DropCache> dropCaches(size);
        std::vector<LinkCache> linkCaches(size);
        std::atomic<std::size_t> next{first};
        const long allowance = kDropBudget - dropCount;
        const auto loop = [&](Probe* own) {
            workerProbe = own;
            for (std::size_t i = next++; i < last; i = next++) {
                own->drops = 0;
                own->dropLimit = allowance;
                own->dropCache.clear();
                own->linkCache.clear();
                try {
                    work(i);
                } catch (...) {
                    errors[i - first] = std::current_exception();
                }
                drops[i - first] = own->drops;
                dropCaches[i - first].swap(own->dropCache);
                linkCaches[i - first].swap(own->linkCache);
            }
            workerProbe = nullptr;
        };
        std::vector<std::thread> pool;
        const std::size_t used = std::min(threadsUsed, size);
        for (std::size_t t = 1; t < used; ++t) {
            // Without another thread the calling one takes its share.
            try {
                pool.emplace_back(loop, workers[t].get());
            } catch (const std::system_error&) {
                break;
            }
        }
        loop(workers[0].get());
        for (std::thread& thread : pool)
            thread.join();

        for (std::size_t i = first; i < last; ++i) {
            // On one thread the budget would have stopped this item before
            // anything else it failed on.
            require(drops[i - first] <= kDropBudget - dropCount, kDropBudgetText);
            if (errors[i - first])
                std::rethrow_exception(errors[i - first]);
            dropCount += drops[i - first];
            probe.dropCache.merge(dropCaches[i - first]);
            probe.linkCache.merge(linkCaches[i - first]);
            take(i);
        }
    }
}

} // namespace cam::contourarea
