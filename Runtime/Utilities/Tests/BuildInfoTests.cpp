/*
 * Checks that the build name reads exactly "Ludex", case included.
 */
#include "Runtime/Utilities/BuildInfo.h"
#include <gtest/gtest.h>

TEST(BuildInfo, HasName)
{
    EXPECT_STREQ(GetLudexBuildName(), "Ludex");
}
