/*
 * Walks the type numbers 0 to 14, expects 12 alone to be unavailable, and pins the exact wording
 * of the message.
 */
#include <gtest/gtest.h>

#include "cam/model/testrelease.h"

TEST(TestRelease, OnlyFlowcutIsHeldBack)
{
    for (int t = 0; t <= 14; ++t)
        EXPECT_EQ(cam::unavailableInTestRelease(static_cast<cam::OperationType>(t)), t == 12) << t;
    EXPECT_EQ(cam::testReleaseUnavailableMessage(),
              "This toolpath is still under development and is not available in this test release. Toolpath "
              "generation and NC export are disabled.");
}
