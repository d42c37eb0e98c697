#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Platform/UIKit/Fuzz/OpenedFilesFuzzDriver.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged property lists, preferences and identifier files read as their bytes parse; a FIFO, a
// folder or nothing at the path is refused at once.
TEST(OpenedFilesMutationTests, DamagedFilesReadLikeTheirBytes)
{
    TestTempFolder folder;
    const std::string path = folder / "opened";
    FifoOpenWatch watch(path, false);
    LogCapture quiet;
    ScopedFatalActionCounter fatal;
    std::mt19937 random(5150);
    for (const std::vector<uint8_t>& seed : opened_files_fuzz::Seeds())
    {
        ASSERT_EQ(nullptr, opened_files_fuzz::Run(seed.data(), seed.size(), path));
        for (int round = 0; round < 40; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = opened_files_fuzz::Run(bytes.data(), bytes.size(), path);
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
    EXPECT_EQ(fatal.Count(), 0);
}
