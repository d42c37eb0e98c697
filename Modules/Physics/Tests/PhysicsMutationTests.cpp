// Malformed stored settings: mutated and truncated bytes of the manager, read by both readers and
// applied to a small scene that is stepped. Nothing crashes, the kit keeps working, and every actor
// goes with its component.
#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include <random>

#include "Modules/Physics/Fuzz/PhysicsFuzzDriver.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

TEST(PhysicsMutation, DamagedSettingsNeverCrashAndLeaveNothingBehind)
{
    EnsureEngineStarted();
    const dynamic_array<uint8_t> seedBytes = physics_fuzz::SeedBytes();
    const std::vector<uint8_t> seed(seedBytes.begin(), seedBytes.end());
    std::mt19937 random(181);
    LogCapture log;
    for (int run = 0; run < 160; ++run)
    {
        std::vector<uint8_t> bytes = fuzz_support::Prefixed(uint8_t(run), seed);
        if (run % 8 == 7)
            bytes.resize(1 + size_t(random() % seed.size()));
        else if (run > 0)
            fuzz_support::Mutate(bytes, random);
        physics_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, GetPhysicsKit());
        PhysicsScene* scene = PhysicsManager::GetDefaultPhysicsScene();
        ASSERT_NE(nullptr, scene);
        EXPECT_TRUE(scene->IsEmpty()) << run;
    }
    // The untouched seed steps a ball onto the ground without a word.
    log.Clear();
    std::vector<uint8_t> clean = fuzz_support::Prefixed(0, seed);
    physics_fuzz::Run(clean.data(), clean.size());
    EXPECT_EQ(0u, log.Count());
}
