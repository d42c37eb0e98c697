/*
 * Feeds damaged settings panes to the fuzz driver and checks that no walk blocks on a FIFO or
 * raises a fatal action.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/Fuzz/SettingsBundleFuzzDriver.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged settings panes that name each other, links, a FIFO and a folder: every walk ends at once.
TEST(SettingsBundleMutationTests, DamagedPanesNeverCrashOrBlock)
{
    TestTempFolder folder;
    // Copied before the first run, so that the last line can restore the process-wide path.
    const std::string savedBundle = GetBundlePath();
    settings_bundle_fuzz::Run(nullptr, 0, folder.Path());
    FifoOpenWatch watch(settings_bundle_fuzz::PipePath(folder.Path()), false);
    LogCapture quiet;
    ScopedFatalActionCounter fatal;
    // The fixed seed gives the same sequence of random numbers in every run, so a failure can be
    // repeated.
    std::mt19937 random(777);
    for (const std::vector<uint8_t>& seed : settings_bundle_fuzz::Seeds())
    {
        settings_bundle_fuzz::Run(seed.data(), seed.size(), folder.Path());
        for (int round = 0; round < 200; ++round)
        {
            // Each round damages a fresh copy, so damage does not build up from one round to the
            // next.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            settings_bundle_fuzz::Run(bytes.data(), bytes.size(), folder.Path());
        }
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
    EXPECT_EQ(fatal.Count(), 0);
    SetBundlePath(savedBundle.c_str());
}
