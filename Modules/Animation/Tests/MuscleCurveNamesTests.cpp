// The 200 animator curve names and their lookup by CRC-32.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Hashes the characters without the terminating zero. An unknown hash gives -1.
    int32_t IndexOf(const char* name)
    {
        return kinetra::GetMuscleCurveIndex(ComputeCRC32(name, std::strlen(name)));
    }
}

TEST(MuscleCurveNames, NamesMapToTheirIndexByHash)
{
    // Has to come before any lookup; the end of the test shows what lookups return without the
    // tables.
    kinetra::InitializeMuscleCurveNames();
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"MotionT.x", 0},
        {"MotionQ.w", 6},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 96},
        {"LeftHand.Thumb.1 Stretched", 97},
        {"LeftHand.Index.Spread", 102},
        {"RightHand.Little.3 Stretched", 136},
        {"SpineTDOF.x", 137},
        {"LeftUpperLegTDOF.x", 152},
        {"RightHandTDOF.z", 199},
        {"rootq.w", -1},
        {"Root.Q.w", -1},
        {"", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.index, IndexOf(c.name)) << c.name;
        // Only found names are turned back into text, as -1 is no valid index.
        if (c.index >= 0)
        {
            EXPECT_STREQ(c.name, kinetra::GetMuscleCurveName(c.index));
        }
    }
    // Two names with the same hash would leave fewer than 200 entries here, and one of them could
    // not be found by its hash.
    std::set<uint32_t> hashes;
    for (int32_t i = 0; i < kinetra::kMuscleCurveCount; ++i)
    {
        const char* name = kinetra::GetMuscleCurveName(i);
        ASSERT_NE(nullptr, name) << i;
        hashes.insert(ComputeCRC32(name, std::strlen(name)));
        EXPECT_EQ(i, IndexOf(name)) << name;
    }
    EXPECT_EQ(200u, hashes.size());
    // 200 is one past the last index and gives null.
    EXPECT_EQ(nullptr, kinetra::GetMuscleCurveName(200));

    // After the cleanup, lookups answer as for unknown input and do not touch freed tables.
    kinetra::CleanupMuscleCurveNames();
    EXPECT_EQ(-1, IndexOf("RootQ.w"));
    EXPECT_EQ(nullptr, kinetra::GetMuscleCurveName(0));
}
