#pragma once

#include <cstddef>
#include <string>

#include "cam/model/toolpath.h"

namespace core {

// The project file's "toolpath" arrays as JSON text, written and read
// without a JSON object per move: a large toolpath holds hundreds of
// thousands of them.

// Appends the moves of a non-empty toolpath as the elements of a JSON array,
// one compact move object per line (keys in ascending order, the same keys
// and values as the toolkit's JSON writer), each line indented by `indent`
// spaces and ended by a newline. Brackets are the caller's.
void appendToolpathElements(std::string& out, const cam::Toolpath& moves, int indent);
// Only moves[first .. last), for writing a long array in pieces.
void appendToolpathElements(std::string& out, const cam::Toolpath& moves, std::size_t first, std::size_t last,
                            int indent);

// Reads the JSON array at text[0 .. size) (surrounding white space allowed)
// into `moves` with the project reader's defaults for missing and mistyped
// values. Returns the bytes consumed, or 0 when the text is not an array of
// plain move objects this reader takes on (unknown or repeated keys, string
// or nested values, numbers outside the JSON grammar, non-object elements):
// such an array is left to the general JSON reader.
std::size_t readToolpathArray(const char* text, std::size_t size, cam::Toolpath& moves);

} // namespace core
