// The package's dropdown in the player, over the package's resources in the bundle (its settings asset
// and default font asset), driven by the input script's taps: a tap on the control opens
// the list below it, a tap on an item chooses it and the list goes a fifth of a second later, and a
// tap beside an open list closes it through the blocker without choosing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    // The rest of each line that starts with the prefix.
    std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line.substr(prefix.size()));
        return lines;
    }
}

TEST(FontrixPlayerRunTest, ScriptedTapsOpenTheDropdownChooseAnItemAndCloseItFromTheBlocker)
{
    char pattern[] = "/tmp/ludex-fontrix-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string output;
    int status = RunProgramToFile({LUDEX_FONTRIX_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log", &output);
    ASSERT_EQ(0, status) << output;
    {
        std::ofstream script(root + "/input.txt");
        // Top-left screen points of the 750 x 1334 screen: the control is at the centre, the items 80
        // apart below it; (100, 100) is beside the list.
        script << "@10 tap 375 667\n@30 tap 375 907\n@70 tap 375 667\n@90 tap 100 100\n@130 quit\n";
    }
    fs::create_directories(root + "/user");
    status = RunProgramToFile(
        {LUDEX_FONTRIX_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "200",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/run.log", &output);
    EXPECT_EQ(0, status) << output;
    // The texts take the settings asset and its font asset from the bundle's resources.
    EXPECT_EQ(
        (std::vector<std::string>{
            "font DejaVu Sans SDF, 97 characters, shader Fontrix/Distance Field, missing "
            "glyph 1; 89 leading, 24 following"}),
        LinesAfter(output, "fontrix settings: "))
        << output;
    EXPECT_EQ((std::vector<std::string>{"DejaVu Sans SDF"}), LinesAfter(output, "fontrix caption font ")) << output;
    // "open at frame F; items" and "closed at frame F", the items from the top, 80 apart, at their
    // centres in bottom-left screen coordinates, the selected one on.
    const std::vector<std::string> opened = LinesAfter(output, "fontrix dropdown list open at frame ");
    const std::vector<std::string> closed = LinesAfter(output, "fontrix dropdown list closed at frame ");
    ASSERT_EQ(2u, opened.size()) << output;
    ASSERT_EQ(2u, closed.size()) << output;
    const std::string items =
        "; Item 0: Red at (375, 587){}; Item 1: Green at (375, 507); Item 2: Blue at (375, 427){}";
    const auto shown = [&](const char* first, const char* last) {
        std::string text = items;
        text.replace(text.find("{}"), 2, first);
        text.replace(text.find("{}"), 2, last);
        return text;
    };
    EXPECT_NE(std::string::npos, opened[0].find(shown(" on", ""))) << output;
    EXPECT_NE(std::string::npos, opened[1].find(shown("", " on"))) << output;
    EXPECT_EQ((std::vector<std::string>{"2, caption Blue"}), LinesAfter(output, "fontrix dropdown selected "))
        << output;
    // The list goes 0.15 s after the tap on an item (frame 30) or on the blocker (frame 90), at the
    // player's 60 frames a second; each tap takes a frame or two to be a click.
    const int firstClose = std::atoi(closed[0].c_str());
    const int secondClose = std::atoi(closed[1].c_str());
    EXPECT_GE(firstClose, 38);
    EXPECT_LE(firstClose, 42);
    EXPECT_GE(secondClose, 98);
    EXPECT_LE(secondClose, 102);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
