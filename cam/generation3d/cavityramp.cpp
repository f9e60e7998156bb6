#include "cam/generation3d/cavityramp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cam {

namespace {

constexpr double kScale = ModelSlicer::CLIPPER_SCALE;

Pt2 toMm(const clip::IntPoint& p) { return Pt2(p.X / kScale, p.Y / kScale); }

// A start beside vertex `vertex`, with the direction of the edge after it.
struct Anchor {
    std::size_t vertex;
    Pt2 at;
    Pt2 along;
    Pt2 across;
};

} // namespace

bool findRampEntry(clip::Path& loop, const CutZone& zone, double diameter, Pt2& a, Pt2& b)
{
    const double D = diameter;
    const double limit = std::max(0.1, 0.05 * D);
    const std::size_t n = loop.size();
    const std::size_t stride = std::max<std::size_t>(1, n / 64);

    // The starts that link to their vertex, in the order they are tried.
    std::vector<Anchor> anchors;
    for (std::size_t i = 0; i < n; i += stride) {
        const Pt2 p = toMm(loop[i]);
        const Pt2 q = toMm(loop[(i + 1) % n]);
        const double len = p.dist(q);
        if (len < 1e-9)
            continue;
        const Pt2 u((q.x - p.x) / len, (q.y - p.y) / len);
        const Pt2 normal(-u.y, u.x);
        for (double o : {0.0, 0.01 * D, 0.025 * D, 0.05 * D}) {
            for (double s : {-1.0, 1.0}) {
                const Pt2 at(p.x + s * o * normal.x, p.y + s * o * normal.y);
                if (linkStaysInCutZone(at, p, zone))
                    anchors.push_back({i, at, u, normal});
            }
        }
    }

    // Longest first: along the edge as a slot's ramp runs, then across it
    // and aslant, where a round pocket or bore has its room.
    const double slant = std::sqrt(0.5);
    double last = -1.0;
    for (double f : {1.0, 0.5, 0.25, 0.1, 0.05}) {
        const double L = std::max(D * f, limit);
        if (L == last)
            continue;
        last = L;
        for (const Anchor& anchor : anchors) {
            const Pt2 p = toMm(loop[anchor.vertex]);
            const Pt2& u = anchor.along;
            const Pt2& w = anchor.across;
            const Pt2 directions[] = {
                u,
                Pt2(-u.x, -u.y),
                w,
                Pt2(-w.x, -w.y),
                Pt2(slant * (u.x + w.x), slant * (u.y + w.y)),
                Pt2(slant * (u.x - w.x), slant * (u.y - w.y)),
                Pt2(slant * (-u.x + w.x), slant * (-u.y + w.y)),
                Pt2(slant * (-u.x - w.x), slant * (-u.y - w.y)),
            };
            for (const Pt2& d : directions) {
                const Pt2 end(anchor.at.x + L * d.x, anchor.at.y + L * d.y);
                if (linkStaysInCutZone(anchor.at, end, zone) && linkStaysInCutZone(end, p, zone)) {
                    a = anchor.at;
                    b = end;
                    std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(anchor.vertex), loop.end());
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace cam
