// Clip streams from outside, mutated: reading refuses damaged compiled clips and sampling what was
// accepted stays inside its data.
#include <gtest/gtest.h>

#include <random>

#include "Modules/Animation/Fuzz/ClipFuzzDriver.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"

// Runs the fuzz driver over three seeds, of which only the third leaves the clip without a muscle
// clip, then over 3000 mutated copies; those rounds assert nothing and pass by finishing.
TEST(ClipStreamMutation, SeedsSampleAndMutationsAreReadSafely)
{
    Physics2DTests::EnsureEngineStarted();
    AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
    const fuzz_support::Seeds seeds = clip_fuzz::Seeds(*clip);
    ASSERT_EQ(3u, seeds.size());
    for (const std::vector<uint8_t>& seed : seeds)
    {
        clip_fuzz::Run(*clip, seed.data(), seed.size());
        EXPECT_EQ(&seed == &seeds[2], clip->GetMuscleClip() == nullptr) << "the seeds' compiled clips are whole";
    }
    LogCapture quiet;
    // The fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round)
    {
        // A fresh copy per round keeps mutations from piling up; each seed gets 1000 rounds.
        std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        clip_fuzz::Run(*clip, bytes.data(), bytes.size());
    }
    DestroyObjectHighLevel(clip);
}
