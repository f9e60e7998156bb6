#pragma once

// Resident memory of the benchmark process, from Linux's /proc.

#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// Linux keeps a resettable high-water mark of the resident set.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A field of /proc/self/status in megabytes ("VmRSS:" now, "VmHWM:" the peak
// since the last reset); 0 when it cannot be read.
inline double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field))) / 1024.0; // kB
    }
    return 0.0;
}

} // namespace bench
