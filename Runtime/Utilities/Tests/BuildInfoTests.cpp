#include <gtest/gtest.h>
#include "Runtime/Utilities/BuildInfo.h"

TEST(BuildInfo, HasName)
{
    EXPECT_STREQ(GetLudexBuildName(), "Ludex");
}
