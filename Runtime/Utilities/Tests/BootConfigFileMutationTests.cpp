/*
 * Writes seed files and damaged copies of them to one path and lets the fuzz driver read each back
 * and judge it; the driver returns null on success and a failure text otherwise.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Utilities/Fuzz/BootConfigFileFuzzDriver.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged boot.config files read as their text reads, with the arguments applied after them.
TEST(BootConfigMutationTests, DamagedFilesReadLikeTheirText)
{
    TestTempFolder folder;
    const std::string path = folder / "boot.config";
    LogCapture quiet;
    std::mt19937 random(4242);
    for (const std::vector<uint8_t>& seed : boot_config_file_fuzz::Seeds())
    {
        // The undamaged seed must pass first, so that a later failure can be put down to the
        // mutation.
        ASSERT_EQ(nullptr, boot_config_file_fuzz::Run(seed.data(), seed.size(), path.c_str()));
        for (int round = 0; round < 150; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = boot_config_file_fuzz::Run(bytes.data(), bytes.size(), path.c_str());
            // The hex dump holds the whole failing input.
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}
