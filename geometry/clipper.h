#pragma once

// Integer polygon clipping and offsetting for the toolpath code.
//
// Callers scale millimetres by 1,000,000 (one unit is a nanometre) and pass
// offset distances, arc tolerances and cleaning distances in the same units;
// nothing here scales. The library behind it is only seen by clipper.cpp, so
// its own names (which clash with these) never leak into other files.

#include <vector>

namespace clip {

struct IntPoint {
    long long X = 0;
    long long Y = 0;

    IntPoint() = default;
    IntPoint(long long x, long long y) : X(x), Y(y) {}

    bool operator==(const IntPoint& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const IntPoint& o) const { return !(*this == o); }
};

using Path = std::vector<IntPoint>;
using Paths = std::vector<Path>;

// Our own numbering (mitre is 0); values outside the list mean round joins.
enum JoinType { jtMiter = 0, jtRound = 1, jtSquare = 2 };

// One polygon of a nested union: outers hold holes, holes hold the islands
// inside them, and so on.
struct PolyNode {
    Path contour;
    bool isHole = false;
    std::vector<PolyNode> children;
};

// Values outside the list mean a closed polygon.
enum EndType {
    etClosedPolygon = 0, // closed, offset to one side
    etClosedLine = 1,    // closed, offset on both sides
    etOpenButt = 2,
    etOpenSquare = 3,
    etOpenRound = 4
};

class Clipper {
public:
    // True when the signed area is zero or more (counter-clockwise, y up).
    static bool Orientation(const Path& path);
    // Signed area in square units; below three points it is 0.
    static double Area(const Path& path);
    // 1 inside, 0 outside, -1 on the boundary.
    static int PointInPolygon(const IntPoint& point, const Path& path);
    // One edge a-b of PointInPolygon's crossing test, for callers that visit
    // only some edges of an outline: flips `inside` where the edge crosses
    // the ray from the point towards +X; false when the point lies on it.
    static bool CrossEdge(const IntPoint& point, const IntPoint& a, const IntPoint& b, int& inside)
    {
        const auto side = [&point, &a, &b] {
            return static_cast<double>(a.X - point.X) * static_cast<double>(b.Y - point.Y)
                - static_cast<double>(b.X - point.X) * static_cast<double>(a.Y - point.Y);
        };
        if (b.Y == point.Y && (b.X == point.X || (a.Y == point.Y && ((b.X > point.X) == (a.X < point.X)))))
            return false;
        if ((a.Y < point.Y) == (b.Y < point.Y))
            return true;
        if (a.X >= point.X && b.X > point.X) {
            inside = 1 - inside;
            return true;
        }
        if (a.X >= point.X || b.X > point.X) {
            const double d = side();
            if (d == 0)
                return false;
            if ((d > 0) == (b.Y > a.Y))
                inside = 1 - inside;
        }
        return true;
    }
    // Both use the even-odd rule, so a nested path is a hole. Outer results
    // are positive, holes negative.
    static Paths Difference(const Paths& subject, const Paths& clip);
    static Paths Intersection(const Paths& subject, const Paths& clip);
    // The same difference; *ok (when given) tells a library failure, such as
    // coordinates out of its range, from a result that is simply empty.
    static Paths Difference(const Paths& subject, const Paths& clip, bool* ok);

    // Union with the non-zero rule: overlapping or nested paths of one
    // orientation merge, an oppositely wound path inside another cuts a hole.
    // Outers positive, holes negative; empty on failure.
    static Paths Union(const Paths& paths);
    // The same union as a tree: the top-level outers, each with its holes as
    // children and the islands inside a hole as the hole's children.
    static std::vector<PolyNode> UnionTree(const Paths& paths);
};

class ClipperOffset {
public:
    ClipperOffset(double miterLimit, double arcTolerance);
    ~ClipperOffset();

    void AddPath(const Path& path, JoinType joinType, EndType endType);
    void AddPaths(const Paths& paths, JoinType joinType, EndType endType);
    void Clear();

    // Offsets every queued path by delta (positive grows closed polygons);
    // open paths and closed lines are widened by |delta| either way. The queue
    // is kept, so a second call offsets the same paths again. The third
    // argument (the distance in millimetres some callers pass) is not read.
    void Execute(Paths& solution, double delta, double = 0.0);

private:
    double arcTolerance;
    double miterLimit;
    Paths paths;
    std::vector<JoinType> joinTypes;
    std::vector<EndType> endTypes;
};

// Removes vertices lying within `distance` of the line through their
// neighbours, repeatedly, treating the path as closed. Paths of two points or
// fewer stay as they are; a path that collapses below three points becomes
// empty.
void CleanPolygon(Path& path, double distance);
// The same for every path of the set; empty results drop out of the set.
void CleanPolygons(Paths& paths, double distance);

} // namespace clip
