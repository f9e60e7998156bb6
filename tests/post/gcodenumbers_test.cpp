#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "post/gcodenumbers.h"

namespace {

std::string fixed(double value, int decimals)
{
    std::string text;
    cam::gcode::appendFixed(text, value, decimals);
    return text;
}

// Programs are printed with the toolkit's fixed-point form, except that a
// value printing as zero has no minus sign.
std::string toolkit(double value, int decimals)
{
    std::string text = QString::number(value, 'f', decimals).toStdString();
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

} // namespace

TEST(GCodeNumbers, PrintsAsTheToolkitsFixedPointForm)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {-10.0, 3, "-10.000"},
        {600.0, 1, "600.0"},
        // Halfway values round away from zero, not to even.
        {0.0625, 3, "0.063"},
        {-0.0625, 3, "-0.063"},
        {1500.25, 1, "1500.3"},
        {-2.25, 1, "-2.3"},
        {9.9375, 3, "9.938"},
        {99.95, 1, "100.0"}, // just above halfway in binary, with a carry
        {9.75, 1, "9.8"},
        {-999.9375, 3, "-999.938"},
        {2.5, 0, "3"},
        {9.5, 0, "10"},
        {-562776081556990.3125, 3, "-562776081556990.313"},
        // A negative zero, or a negative value that rounds to zero, prints bare.
        {-0.0, 3, "0.000"},
        {-0.0001, 3, "0.000"},
        {-0.0004, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {-0.4, 0, "0"},
        {-1e-12, 3, "0.000"},
        {-0.0005, 3, "-0.001"},
        {1.0004, 3, "1.000"},
        // Near a rounding boundary, where the scaled value cannot decide.
        {1.0005, 3, "1.000"},
        {2.0005, 3, "2.001"},
        {-123.4565, 3, "-123.457"},
        {999999999.9994, 3, "999999999.999"},
        {1e9 + 0.25, 1, "1000000000.3"},
        {1e21, 1, "1000000000000000000000.0"},
        {nan, 3, "nan"},
        {-nan, 3, "nan"},
        {inf, 3, "inf"},
        {-inf, 1, "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value;
        EXPECT_EQ(fixed(c.value, c.decimals), toolkit(c.value, c.decimals)) << c.value;
    }
    EXPECT_EQ(cam::gcode::mm(-0.0625).toStdString(), "-0.063");
    EXPECT_EQ(cam::gcode::feed(0.75).toStdString(), "0.8");
}

TEST(GCodeNumbers, AgreesWithTheToolkitOnRandomValues)
{
    std::mt19937_64 rng(38);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = rng();
        double value = 0.0;
        switch (i % 4) {
        case 0: std::memcpy(&value, &bits, sizeof value); break; // any double at all
        case 1: value = std::ldexp(static_cast<double>(bits % 2000001) - 1000000.0, -static_cast<int>(rng() % 12)); break;
        case 2: value = (static_cast<double>(bits % 200000001) - 100000000.0) / 1000.0; break;
        default: value = std::ldexp(static_cast<double>(bits >> 10) - 9007199254740992.0, -static_cast<int>(rng() % 8)); break;
        }
        for (int decimals : {1, 3}) {
            if (fixed(value, decimals) != toolkit(value, decimals) && ++mismatches <= 5)
                ADD_FAILURE() << value << " with " << decimals << " decimals: " << fixed(value, decimals)
                              << " instead of " << toolkit(value, decimals);
        }
    }
    EXPECT_EQ(mismatches, 0);
}
