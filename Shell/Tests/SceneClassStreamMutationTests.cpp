#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Player/Fuzz/ClassStreamFuzzClasses.h"
#include "Runtime/Utilities/Word.h"
#include "Shell/Fuzz/SceneClassStreamFuzzDriver.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged stored data read into each class the player reads inside scenes, as stored and through
// type trees: whatever was read writes out the way it reads back.
TEST(SceneClassStreamMutationTests, DamagedDataReadsIntoObjectsThatWriteStably)
{
    fuzz_engine::StartObjectModelOnce();
    LogCapture quiet;
    std::mt19937 random(9002);
    const std::vector<std::vector<uint8_t>> seeds = scene_class_stream_fuzz::Seeds();
    ASSERT_EQ(2 * scene_class_stream_fuzz::SceneClasses().size(), seeds.size());
    for (const std::vector<uint8_t>& seed : seeds)
    {
        ASSERT_EQ(nullptr, scene_class_stream_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 60; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = scene_class_stream_fuzz::Run(bytes.data(), bytes.size());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}
