/*
 * Checks the small building blocks the services share: vector arithmetic, the error text, the
 * Result wrapper, and number formatting and parsing. The cases stand alone except for the C
 * locale, which belongs to the whole process and is put back by the test that changes it. Error
 * texts are compared word for word, so a changed wording fails here.
 */
#include "services/number_format.h"
#include "services/result.h"
#include "services/vec3.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace vortak::core;

TEST(Vec3Test, Arithmetic)
{
    const Vec3 z = Vec3(1, 0, 0).cross(Vec3(0, 1, 0));
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_EQ(z.z, 1.0);
    EXPECT_DOUBLE_EQ(Vec3(3, 4, 0).length(), 5.0);
    EXPECT_DOUBLE_EQ(Vec3(1, 2, 3).dot(Vec3(4, -5, 6)), 12.0);
    // Worked through for X: (1 - 0.5) * 2 + 1 = 2; Y and Z give 4 and 6 in the same way.
    const Vec3 v = (Vec3(1, 2, 3) - Vec3(0.5, 0.5, 0.5)) * 2.0 + Vec3(1, 1, 1);
    EXPECT_DOUBLE_EQ(v.x, 2.0);
    EXPECT_DOUBLE_EQ(v.y, 4.0);
    EXPECT_DOUBLE_EQ(v.z, 6.0);
    EXPECT_EQ(Vec3().lengthSquared(), 0.0);
}

TEST(ErrorTest, ToStringShowsContextOnlyWhenGiven)
{
    EXPECT_EQ(MakeError("ERR_X", "Broken", "MachineDefinition").toString(),
              "[ERR_X] Broken (Context: MachineDefinition)");
    EXPECT_EQ(MakeError("ERR_X", "Broken", "").toString(), "[ERR_X] Broken");
}

TEST(ResultTest, ValueOrError)
{
    Result<int> ok = Ok(42);
    ASSERT_TRUE(ok.isOk());
    EXPECT_FALSE(ok.isError());
    EXPECT_EQ(ok.value(), 42);
    ok.value() = 7;
    EXPECT_EQ(ok.value(), 7);

    // A const lvalue goes in here, so Ok has to accept more than temporaries.
    const std::string text = "kept";
    Result<std::string> copied = Ok(text);
    EXPECT_EQ(copied.value(), "kept");

    Result<int> failed = MakeError("ERR_BAD", "Bad value 3", "Thing");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error().code, "ERR_BAD");
    // The move has to carry the whole error across; the check reads the new object and leaves the
    // source alone.
    Result<int> moved = std::move(failed);
    EXPECT_EQ(moved.error().message, "Bad value 3");
}

TEST(ResultTest, MisuseThrowsWithFixedTexts)
{
    Result<int> failed = MakeError("ERR_BAD", "Bad value 3", "Thing");
    try {
        failed.value();
        // FAIL records the failure and returns from the test, so a value() that does not throw
        // cannot pass unnoticed.
        FAIL() << "value() on an error must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Attempted to access value on Error Result: [ERR_BAD] Bad value 3 (Context: Thing)");
    }

    Result<int> ok = Ok(1);
    EXPECT_THROW(
        {
            try {
                ok.error();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Attempted to access error on Ok Result");
                // Rethrown so that EXPECT_THROW sees the exception; if it were swallowed here, the
                // block would count as not throwing.
                throw;
            }
        },
        std::runtime_error);

    const Result<void> fine;
    EXPECT_TRUE(fine.isOk());
    EXPECT_TRUE(Ok().isOk());
    EXPECT_TRUE(Result<void>::ok().isOk());
    try {
        fine.error();
        FAIL() << "error() on success must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempted to access error on Ok Result<void>");
    }

    const Result<void> bad = MakeError("ERR_V", "No", "");
    EXPECT_TRUE(bad.isError());
    EXPECT_EQ(bad.error().code, "ERR_V");
}

TEST(NumberFormatTest, FormatsAsStreamsWouldInTheClassicLocale)
{
    struct Case {
        double value;
        const char* fixed6;
        const char* general;
        const char* plain;
    };
    // The general form keeps six significant digits and switches to an exponent at 1e6. The plain
    // form writes 1e-7 out as 0.0000001, where six fixed decimals leave 0.000000.
    const Case cases[] = {
        {350.0, "350.000000", "350", "350"},
        {-300.0, "-300.000000", "-300", "-300"},
        {5.5, "5.500000", "5.5", "5.5"},
        {1e6, "1000000.000000", "1e+06", "1000000"},
        {1.0 / 3.0, "0.333333", "0.333333", "0.3333333333333333"},
        {12.5, "12.500000", "12.5", "12.5"},
        {1e-7, "0.000000", "1e-07", "0.0000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, 6), c.fixed6);
        EXPECT_EQ(formatGeneral(c.value), c.general);
        EXPECT_EQ(formatPlain(c.value), c.plain);
        // The plain text must read back to the identical double, which is why one third carries
        // sixteen digits there.
        EXPECT_EQ(parseDouble(formatPlain(c.value)), c.value);
    }
}

TEST(NumberFormatTest, IgnoresACommaDecimalLocale)
{
    // Not every machine has such a locale; the test then checks the C locale only.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // For a name that is not installed, setlocale returns null and changes nothing, so the loop
    // stops at the first locale that took effect.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr)
            break;
    }
    EXPECT_EQ(formatFixed(2.5, 6), "2.500000");
    EXPECT_EQ(formatGeneral(2.5), "2.5");
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    EXPECT_EQ(parseDouble("+1e+06"), 1e6);
    EXPECT_EQ(parseDouble("-0.125"), -0.125);
    EXPECT_FALSE(parseDouble("").has_value());
    EXPECT_FALSE(parseDouble("abc").has_value());
    // The tests that follow share this locale, so it is restored. The checks above are EXPECTs,
    // which carry on after a failure, so this line is still reached.
    std::setlocale(LC_ALL, previous.c_str());
}
