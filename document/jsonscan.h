#pragma once

// Byte-level steps shared by the project file's fast JSON scanners.

namespace core {

// Skips JSON white space.
template <typename Char>
void skipJsonSpace(Char*& p, Char* end)
{
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
}

// Steps over c when it is next.
template <typename Char>
bool takeJsonChar(Char*& p, Char* end, char c)
{
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

} // namespace core
