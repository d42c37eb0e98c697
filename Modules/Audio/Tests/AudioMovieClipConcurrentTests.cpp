// A movie's audio track through a clip: the playback queues the track's samples, the clip's endless
// sound plays them, and the tone that starts with the pattern's blue frames is heard within a frame
// of them.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    constexpr double kFrame = 1.0 / 25.0;
    constexpr uint32_t kOutputRate = 48000;

    class AudioMovieClipConcurrentTest : public SoundTests::SoundLayerTest
    {
    protected:
        void SetUp() override
        {
            SoundLayerTest::SetUp();
            MediaKitSetManualClock(true);
        }
        void TearDown() override
        {
            m_Playback.reset();
            MediaKitWaitIdle();
            SoundLayerTest::TearDown();
        }

        // The top half's centre pixel of the frame for the player's time, or 0 without a new frame.
        uint32_t TopColor()
        {
            std::vector<uint8_t> bgra(64 * 64 * 4);
            const double t = CMTimeGetSeconds(m_Playback->GetLoader().GetCurrentTime());
            if (!m_Playback->CopyFrame(t, bgra.data(), 64, 64))
                return 0;
            const uint8_t* p = &bgra[size_t(16 * 64 + 32) * 4];
            return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }

        std::unique_ptr<AVFoundationVideoPlayback> m_Playback;
    };

    bool IsBlue(uint32_t color)
    {
        return (color & 0xFF) > 160 && ((color >> 8) & 0xFF) < 90 && ((color >> 16) & 0xFF) < 90;
    }
}

TEST_F(AudioMovieClipConcurrentTest, AMoviesToneIsHeardThroughItsClipWithinAFrameOfItsPicture)
{
    // Silent until the pattern turns blue at 1 s, then a tone.
    TestVideoOptions options;
    options.toneFrom = 1.0;
    const std::string path = video_test::TempPath("movie-clip-sync-" + std::to_string(getpid()) + ".mp4");
    std::string error;
    ASSERT_TRUE(WriteTestVideo(path, options, error)) << error;
    m_Files.push_back(path);

    m_Playback = std::make_unique<AVFoundationVideoPlayback>();
    AudioTrackOutput track;
    track.enabled = true;
    track.routeToMovieClip = true;
    m_Playback->GetAudioTrackOutputs().push_back(track);
    AVFoundationMediaLoader& loader = m_Playback->GetLoader();
    ASSERT_TRUE(loader.OpenWithURL(path.c_str()));
    loader.Play();
    ASSERT_TRUE(video_test::PumpUntil(*m_Playback, [&] {
        return loader.IsReady() && m_Playback->GetAudioTrackMovieClip(0) != nullptr;
    }));

    AudioClip* clip = static_cast<AudioClip*>(m_Playback->GetAudioTrackMovieClip(0));
    ASSERT_EQ(clip->GetType(), TypeOf<AudioClip>());
    EXPECT_EQ(clip->GetMovie(), m_Playback.get());
    EXPECT_EQ(clip->m_Frequency, 22050);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetSampleCount(), 0u);
    EXPECT_EQ(clip->GetLengthSeconds(), 0.0f);
    EXPECT_EQ(clip->GetLegacyData()->m_LegacyStatus, 0);
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_FALSE(channel.IsNull());

    // Nothing queued yet: the sound waits rather than ends.
    const uint32_t block = uint32_t(kOutputRate * kFrame);
    std::vector<float> stereo(size_t(block) * 2);
    m_Kit->MixOutput(stereo.data(), block);
    Frame();
    ASSERT_NE(SoundTests::KitChannel(channel), nullptr);
    bool playing = false;
    EXPECT_EQ(SoundTests::KitChannel(channel)->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);

    std::vector<float> heard;
    double blueAt = -1.0;
    for (int frame = 0; frame < 40; ++frame)
    {
        MediaKitAdvance(kFrame);
        MediaKitWaitIdle();
        m_Playback->Update();
        if (blueAt < 0.0 && IsBlue(TopColor()))
            blueAt = CMTimeGetSeconds(loader.GetCurrentTime());
        m_Kit->MixOutput(stereo.data(), block);
        Frame();
        for (uint32_t i = 0; i < block; ++i)
            heard.push_back(stereo[size_t(i) * 2]);
    }
    size_t onset = 0;
    while (onset < heard.size() && std::fabs(heard[onset]) < 0.05f)
        ++onset;
    ASSERT_LT(onset, heard.size()) << "the tone was never heard";
    const double heardAt = double(onset) / kOutputRate;
    EXPECT_NEAR(blueAt, 1.0, kFrame);
    EXPECT_NEAR(heardAt, blueAt, kFrame);
    // After the onset the clip plays the tone itself, not a click: most of the next 0.2 s is loud.
    size_t loud = 0;
    for (size_t i = onset; i < onset + kOutputRate / 5 && i < heard.size(); ++i)
        loud += std::fabs(heard[i]) > 0.01f ? 1 : 0;
    EXPECT_GT(loud, size_t(kOutputRate / 5) * 8 / 10);

    // The queue belongs to movie clips only.
    AudioClip* plain = MakeClip(path, 0, SampleClip::kDecompressOnLoad);
    LogCapture log;
    int16_t samples[4] = {};
    void* into = samples;
    EXPECT_FALSE(plain->GetQueuedAudioData(&into, sizeof(samples)));
    EXPECT_TRUE(log.Contains(
        "Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy "
        "AudioClip!"));
    EXPECT_FALSE(plain->QueueAudioData(samples, sizeof(samples)));
    channel->Stop();

    // A clip destroyed by someone else: the playback's samples have nowhere to go, and it lets go.
    DestroyObjectHighLevel(clip);
    MediaKitAdvance(kFrame);
    MediaKitWaitIdle();
    m_Playback->Update();
    EXPECT_EQ(m_Playback->GetAudioTrackMovieClip(0), nullptr);
    m_Playback.reset();
}
