// Test support for frames checked against stored golden images: a frame matches when every channel of
// every pixel is within the tolerance of the golden's. With LUDEX_UPDATE_GOLDEN=1 in the environment the
// frame is copied over the golden instead (the only way goldens are regenerated); a report of a frame that
// differs names the command that does it for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

enum class GoldenResult
{
    kMatches,
    kDiffers,
    kRewritten,
    kUnreadable,
};

inline bool GoldenUpdateRequested()
{
    const char* update = std::getenv("LUDEX_UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// "rewrite with: LUDEX_UPDATE_GOLDEN=1 build/release/GameTests --gtest_filter=Suite.Test": the current test run
// alone, rewriting its golden files (the program named from the source folder when it is in it).
inline std::string GoldenRewriteCommand()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::string shown = program.string();
    const fs::path fromSource = program.lexically_relative(fs::path(LudexTestSourcePath("")).parent_path());
    if (!error && !fromSource.empty() && fromSource.begin()->string() != "..")
        shown = fromSource.string();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = test != nullptr
        ? std::string(test->test_suite_name()) + "." + test->name()
        : std::string("*");
    return "rewrite with: LUDEX_UPDATE_GOLDEN=1 " + shown + " --gtest_filter=" + filter;
}

// report receives what differs (the largest difference and where, how many channels are off) or why the
// images could not be compared.
inline GoldenResult CompareWithGolden(const std::string& frame, const std::string& golden, int tolerance,
    std::string& report)
{
    namespace fs = std::filesystem;
    if (GoldenUpdateRequested())
    {
        std::error_code error;
        fs::create_directories(fs::path(golden).parent_path(), error);
        if (!fs::copy_file(frame, golden, fs::copy_options::overwrite_existing, error))
        {
            report = "cannot rewrite " + golden + ": " + error.message();
            return GoldenResult::kUnreadable;
        }
        report = "rewrote " + golden;
        return GoldenResult::kRewritten;
    }
    int width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
    std::vector<uint8_t> pixels, expected;
    if (!ReadPngRgba(frame, width, height, pixels))
    {
        report = "cannot read the frame " + frame;
        return GoldenResult::kUnreadable;
    }
    if (!ReadPngRgba(golden, goldenWidth, goldenHeight, expected))
    {
        report = "cannot read the golden " + golden + "; " + GoldenRewriteCommand();
        return GoldenResult::kUnreadable;
    }
    if (width != goldenWidth || height != goldenHeight)
    {
        report = "the frame is " + std::to_string(width) + "x" + std::to_string(height) + ", the golden " +
            std::to_string(goldenWidth) + "x" + std::to_string(goldenHeight) + "; " + GoldenRewriteCommand();
        return GoldenResult::kDiffers;
    }
    int worst = 0;
    size_t worstAt = 0, off = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const int difference = std::abs(int(pixels[i]) - int(expected[i]));
        if (difference > tolerance)
            ++off;
        if (difference > worst)
        {
            worst = difference;
            worstAt = i;
        }
    }
    report = "largest difference " + std::to_string(worst) + " at pixel (" +
        std::to_string((worstAt / 4) % size_t(width)) + ", " + std::to_string((worstAt / 4) / size_t(width)) +
        ") channel " + std::to_string(worstAt % 4) + "; " + std::to_string(off) + " channels off by more than " +
        std::to_string(tolerance);
    if (off != 0)
        report += "; " + GoldenRewriteCommand();
    return off == 0 ? GoldenResult::kMatches : GoldenResult::kDiffers;
}
