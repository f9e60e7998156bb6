// The worker threads of a contour-area generation: pass contacts and move
// checks are independent per row, ring or segment, so they run side by side
// and are taken back in the order one thread would have made them.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

// Threads kept for one generation: each batch wakes them instead of
// starting new ones (on many cores the starts and the stack unmapping cost
// more than a small batch's work).
class WorkerPool {
public:
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }

    // Starts up to `count` threads; fewer when the system refuses more.
    void grow(std::size_t count)
    {
        while (threads.size() < count) {
            try {
                const std::size_t index = threads.size() + 1;
                threads.emplace_back([this, index] { serve(index); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    std::size_t size() const { return threads.size(); }

    // Runs job(i) for i in 1..helpers on the pool's threads and job(0) on
    // the calling one; returns when every call has returned.
    void run(std::size_t helpers, const std::function<void(std::size_t)>& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = &job;
            wanted = std::min(helpers, threads.size());
            pending = wanted;
            ++round;
        }
        wake.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return pending == 0; });
        current = nullptr;
    }

private:
    void serve(std::size_t index)
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || (round != seen && index <= wanted); });
                if (stopping)
                    return;
                seen = round;
                job = current;
            }
            (*job)(index);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0)
                finished.notify_all();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void(std::size_t)>* current = nullptr;
    std::size_t wanted = 0, pending = 0;
    std::uint64_t round = 0;
    bool stopping = false;
};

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
    loadCheckSolids(p, copy);
}

void Context::loadCheckSolids(Probe& p, bool copy) const
{
    p.checkSolids.clear();
    p.checkDistance.clear();
    for (std::size_t i = 0; i < collisionBodies.size(); ++i) {
        TopoDS_Shape body = collisionBodies[i];
        if (copy) {
            BRepBuilderAPI_Copy bodyCopy(body, Standard_True, Standard_False);
            require(bodyCopy.IsDone(), "Contour Area calculation failed; no path was kept.");
            body = bodyCopy.Shape();
        }
        // Solid by solid, so that a tool inside one counts as touching it.
        const std::size_t before = p.checkSolids.size();
        for (TopExp_Explorer ex(body, TopAbs_SOLID); ex.More(); ex.Next())
            p.checkSolids.emplace_back(i, ex.Current());
        if (p.checkSolids.size() == before)
            p.checkSolids.emplace_back(i, body);
    }
    p.checkDistance.resize(p.checkSolids.size());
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
        // Without another thread the calling one takes its share.
        const std::size_t used = std::min(threadsUsed, size);
        if (used > 1) {
            if (!pool)
                pool = std::make_shared<WorkerPool>();
            pool->grow(threadsUsed - 1);
        }
        const std::function<void(std::size_t)> job = [&](std::size_t t) { loop(workers[t].get()); };
        if (used > 1 && pool->size() > 0)
            pool->run(used - 1, job);
        else
            job(0);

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
