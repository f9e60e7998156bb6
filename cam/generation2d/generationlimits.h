#pragma once

#include <cstddef>

namespace cam {

// Loops driven by user or file values (depth levels, pecks, turns, passes)
// are bounded so that a wild entry is refused instead of hanging the program
// or exhausting memory.
constexpr double kMaxGenerationLevels = 100000.0;
constexpr std::size_t kMaxGenerationMoves = 5000000;

} // namespace cam
