/*
 * Pins the build name by comparing its characters, not its address.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/BuildInfo.h"

TEST(BuildInfo, HasName)
{
    EXPECT_STREQ(GetLudexBuildName(), "Ludex");
}
