// The audio path end to end: the test player runs a bundle whose script plays a clip on its 10th
// update, a streamed clip filled by a script reader on its 20th, a bundle clip through a script
// filter on its 30th and a script filter in place of a clip on its 50th, mixing into a WAV file on
// the game's clock (48 kHz), at the engine's default 30 frames a second and at 60 the script asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

#ifndef LUDEX_AUDIO_TEST_PLAYER_PATH
#error "the audio test player's path comes from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    class AudioPlayerRun : public testing::TestWithParam<int>
    {
    protected:
        // Sample frames of one player frame at 48 kHz.
        size_t Frame() const { return size_t(48000 / GetParam()); }
        // Each update mixes the sample frames the game's clock moved since the previous one; the
        // start's two, before the clock moved, nothing: a clip played in update n starts at this sample.
        size_t BlockOfUpdate(size_t update) const { return (update - 3) * Frame(); }
    };
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, AudioPlayerRun, testing::Values(30, 60));

TEST_P(AudioPlayerRun, AClipPlayedAtFrameTenStartsAtThatFramesSample)
{
    char pattern[] = "/tmp/ludex-audio-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    const std::string bundle = root + "/bundle", wav = root + "/out.wav";
    std::string output;
    std::vector<std::string> builder = {LUDEX_AUDIO_PROBE_BUNDLE_PATH, bundle};
    if (GetParam() == 60)
        builder.push_back("60");
    ASSERT_EQ(0, RunProgramToFile(builder, root + "/bundle.log", &output)) << output;
    ASSERT_EQ(0,
        RunProgramToFile({LUDEX_AUDIO_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", root + "/data", "--frames",
                             "60", "--api", "none", "--audio-out", wav},
            root + "/player.log", &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("clip played at update 10")) << output;

    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file);
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    ASSERT_EQ(48000, info.samplerate);
    ASSERT_EQ(2, info.channels);
    // As long as the game's time: one frame's worth per player frame.
    EXPECT_EQ(60 * Frame(), size_t(read));

    // Updates 3 to 9 mixed one frame of silence each; the clip's first sample is the first
    // sample of update 10's block and its 4,800 samples follow in order, centred (equal-power halves).
    const size_t start = BlockOfUpdate(10);
    for (size_t i = 0; i < start; ++i)
        ASSERT_EQ(0.0f, samples[i * 2]) << "sample " << i;
    const float half = 0.70710678f;
    for (size_t i = 0; i < 4800; ++i)
    {
        const float expected = (0.25f + 0.5f * float(i) / 4800.0f) * half;
        ASSERT_NEAR(expected, samples[(start + i) * 2], 1e-4f) << "clip sample " << i;
        ASSERT_NEAR(expected, samples[(start + i) * 2 + 1], 1e-4f) << "clip sample " << i;
    }
    EXPECT_EQ(0.0f, samples[(start + 4800) * 2]);

    // The streamed clip whose script reader fills it with 0.0625 plays from frame 20's block.
    EXPECT_NE(std::string::npos, output.find("read clip played at update 20")) << output;
    const size_t readStart = BlockOfUpdate(20);
    for (size_t i = start + 4800; i < readStart; ++i)
        ASSERT_EQ(0.0f, samples[i * 2]) << "sample " << i;
    for (size_t i = readStart; i < readStart + 2400; ++i)
    {
        ASSERT_NEAR(0.0625f * half, samples[i * 2], 1e-6f) << "read sample " << i;
        ASSERT_NEAR(0.0625f * half, samples[i * 2 + 1], 1e-6f) << "read sample " << i;
    }

    // The bundle's "Impact" clip, loaded from the shared assets' resource file, starts with frame
    // 30's block; the script's filter keeps only its left channel.
    EXPECT_NE(std::string::npos, output.find("bundle clip played at update 30")) << output;
    EXPECT_NE(std::string::npos, output.find("filter ran")) << output;
    const size_t impactStart = BlockOfUpdate(30);
    for (size_t i = readStart + 2400; i < impactStart; ++i)
        ASSERT_EQ(0.0f, samples[i * 2]) << "sample " << i;
    float loudest = 0.0f;
    for (size_t i = impactStart; i < impactStart + 4000; ++i)
    {
        loudest = std::max(loudest, std::fabs(samples[i * 2]));
        ASSERT_EQ(0.0f, samples[i * 2 + 1]) << "sample " << i;
    }
    EXPECT_GT(loudest, 0.1f);

    // "Tone" has no clip: from frame 50's block its script filter's output plays in its place, and
    // keeps playing to the end.
    EXPECT_NE(std::string::npos, output.find("tone played at update 50")) << output;
    const size_t toneStart = BlockOfUpdate(50);
    for (size_t i = impactStart; i < toneStart; ++i)
        ASSERT_EQ(0.0f, samples[i * 2 + 1]) << "sample " << i;
    const float tone = samples[toneStart * 2 + 1];
    EXPECT_NEAR(0.125f, tone, 1e-6f);
    for (size_t i = toneStart; i < size_t(read); ++i)
        ASSERT_EQ(tone, samples[i * 2 + 1]) << "sample " << i;
    EXPECT_EQ(std::string::npos, output.find("Cannot create FMOD::Sound")) << output;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
