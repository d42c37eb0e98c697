// The VR device path in the real player: the test player's own provider "probevr" is chosen from
// the build settings or the "vrmode" argument, initialised before the first scene, polled every
// frame, feeds XR input, and takes a recentre and a haptic impulse through XR input commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

namespace
{
    struct VRPlayerRun : ::testing::Test
    {
        void SetUp() override
        {
            char pattern[] = "/tmp/ludex-vr-run-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            root = pattern;
        }
        void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

        std::string Run(const char* devices, std::vector<std::string> extra = {})
        {
            const std::string bundle = root + "/bundle-" + devices;
            std::string output;
            EXPECT_EQ(0, RunProgramToFile({LUDEX_VR_PROBE_BUNDLE_PATH, bundle, devices}, root + "/bundle.log", &output))
                << output;
            std::vector<std::string> arguments = {LUDEX_VR_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir",
                root + "/data", "--frames", "12", "--api", "gles3"};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            EXPECT_EQ(0, RunProgramToFile(arguments, root + "/player.log", &output)) << output;
            return output;
        }

        std::string root;
    };
}

TEST_F(VRPlayerRun, TheBuildSettingsDeviceRunsEveryFrameAndFeedsXRInput)
{
    const std::string output = Run("probevr");
    EXPECT_NE(std::string::npos, output.find("vr probe: scenes loaded before initialise 0")) << output;
    // Every frame after the first scene polls the device; the head and the controller become XR input devices.
    const size_t frames = output.find("vr probe: early updates ");
    ASSERT_NE(std::string::npos, frames) << output;
    EXPECT_GE(std::atoi(output.c_str() + frames + 24), 12) << output;
    EXPECT_NE(std::string::npos, output.find("xr input devices 2")) << output;
    EXPECT_NE(std::string::npos, output.find("vr probe: command 58524330 answered 0")) << output;
    EXPECT_NE(std::string::npos, output.find("vr probe: command 58484930 answered 0")) << output;
    EXPECT_NE(std::string::npos, output.find("vr probe: recentres 1, haptic samples 16")) << output;
    EXPECT_NE(std::string::npos, output.find("vr probe: analytics deviceStatus {\"vr_user_presence\":0}")) << output;
    EXPECT_NE(std::string::npos,
        output.find("vr probe: analytics deviceStatus {\"vr_active_controllers\":[\"Probe Controller\"]}"))
        << output;
}

TEST_F(VRPlayerRun, VrmodeNamesComeBeforeTheBuildSettings)
{
    EXPECT_EQ(std::string::npos, Run("None,probevr").find("vr probe: early updates"));
    EXPECT_NE(std::string::npos, Run("None,probevr", {"--", "-vrmode", "probevr"}).find("vr probe: early updates "));
}
