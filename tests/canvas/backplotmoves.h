#pragma once

// Small programs for the backplot tests.

#include <memory>
#include <vector>

#include "cam/model/chainoperations.h"

namespace backplottest {

inline cam::ToolpathMove feed(double x, double y, double z)
{
    cam::ToolpathMove move;
    move.position = cam::MovePoint(x, y, z);
    return move;
}

inline cam::ToolpathMove rapid(double x, double y, double z)
{
    cam::ToolpathMove move = feed(x, y, z);
    move.rapid = true;
    return move;
}

inline cam::ToolpathMove arc(double x, double y, double z, double cx, double cy, bool cw = false)
{
    cam::ToolpathMove move = feed(x, y, z);
    move.isArc = true;
    move.isCW = cw;
    move.center = cam::MovePoint(cx, cy, z);
    return move;
}

inline std::shared_ptr<cam::Operation> operation(const QString& name, std::vector<cam::ToolpathMove> moves)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = name;
    op->toolpath = std::move(moves);
    return op;
}

// A straight program of `count` moves along X, a rapid first.
inline std::vector<cam::ToolpathMove> line(int count, double step = 1.0)
{
    std::vector<cam::ToolpathMove> moves{rapid(0, 0, 5)};
    for (int i = 1; i < count; ++i)
        moves.push_back(feed(i * step, 0, 0));
    return moves;
}

// The same without the rapid: the first move is a feed at the origin.
inline std::vector<cam::ToolpathMove> feeds(int count, double step = 1.0)
{
    std::vector<cam::ToolpathMove> moves = line(count, step);
    moves.front().rapid = false;
    moves.front().position.z = 0.0;
    return moves;
}

} // namespace backplottest
