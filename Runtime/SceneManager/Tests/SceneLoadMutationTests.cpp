#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/SceneManager/Fuzz/SceneLoadFuzzDriver.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// A player data folder with one damaged file loads through the persistent manager and as scenes,
// and every object the load made goes again.
TEST(SceneLoadMutationTests, DamagedFileSetsLoadAndUnload)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    LogCapture quiet;
    std::mt19937 random(31337);
    const std::vector<std::vector<uint8_t>> seeds = scene_load_fuzz::Seeds(folder.Path());
    ASSERT_EQ(5 * scene_load_fuzz::kFileCount, seeds.size());
    for (const std::vector<uint8_t>& seed : seeds)
    {
        ASSERT_EQ(nullptr, scene_load_fuzz::Run(seed.data(), seed.size(), folder.Path()));
        for (int round = 0; round < 4; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = scene_load_fuzz::Run(bytes.data(), bytes.size(), folder.Path());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}
