// Sample providers' queue and fades, checked against a model of the raised-cosine ramp: a 64-frame
// fade in frame k has gain 0.5 - 0.5 cos(pi k / 64); a fade out is the same ramp backwards.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Testing/LogCapture.h"

namespace
{
    constexpr uint32_t kFade = AudioSampleProvider::kFadeFrames;

    float FadeInGain(uint32_t k)
    {
        return float(0.5 - 0.5 * std::cos(3.14159265358979323846 * k / kFade));
    }
    float FadeOutGain(uint32_t k)
    {
        return FadeInGain(kFade - 1 - k);
    }

    // Mono frames 1, 2, 3, ... from `first`.
    std::vector<float> Counting(uint32_t frames, float first)
    {
        std::vector<float> values(frames);
        for (uint32_t i = 0; i < frames; ++i)
            values[i] = first + float(i);
        return values;
    }

    class AudioSampleProviderTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Id = AudioSampleProvider::Create(1, 1000); }
        void TearDown() override { AudioSampleProvider::Remove(m_Id); }
        AudioSampleProvider& Provider() { return *m_Ref.Get(); }

        AudioSampleProvider::ProviderId m_Id = 0;
        struct Ref
        {
            AudioSampleProvider* provider = nullptr;
            AudioSampleProvider* Get() { return provider; }
            ~Ref()
            {
                if (provider)
                    provider->Release();
            }
        } m_Ref;
        void Hold() { m_Ref.provider = AudioSampleProvider::Acquire(m_Id); }
    };
}

TEST_F(AudioSampleProviderTest, QueueingMoreThanASecondKeepsOneSecondAndWarnsOfTheRest)
{
    Hold();
    EXPECT_EQ(Provider().GetChannelCount(), 1u);
    EXPECT_EQ(Provider().GetSampleRate(), 1000u);
    const std::vector<float> two = Counting(2000, 1.0f);
    {
        LogCapture log;
        EXPECT_EQ(Provider().QueueSampleFrames(two.data(), 2000), 1000u);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "AudioSampleProvider buffer overflow. 1000 sample frames discarded.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 1000u);
    EXPECT_EQ(Provider().GetFreeFrameCount(), 0u);

    // Nothing from null data, no frames, or while no consumer is attached.
    LogCapture quiet;
    EXPECT_EQ(Provider().QueueSampleFrames(nullptr, 10), 0u);
    EXPECT_EQ(Provider().QueueSampleFrames(two.data(), 0), 0u);
    Provider().SetConsumerAttached(false);
    std::vector<float> out(100);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 100), 100u);
    EXPECT_EQ(Provider().QueueSampleFrames(two.data(), 10), 0u);
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 964u);  // 64 frames of silence, then 36 read
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(AudioSampleProviderTest, EmptyProviderGivesSilenceOnlyWithPadding)
{
    Hold();
    std::vector<float> out(32, 7.0f);
    EXPECT_EQ(Provider().ConsumeSampleFrames(out.data(), 32), 0u);
    EXPECT_EQ(out[0], 7.0f);
    Provider().SetSilencePadding(true);
    EXPECT_EQ(Provider().ConsumeSampleFrames(out.data(), 32), 32u);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // Less than a frame, or no buffer.
    EXPECT_EQ(Provider().ConsumeSampleFrames(out.data(), 0), 0u);
    EXPECT_EQ(Provider().ConsumeSampleFrames(nullptr, 32), 0u);
}

// The first data comes after a fade's length of silence and fades in; a read that empties the ring
// fades out at its end although it filled the buffer; the next data fades in again after silence.
TEST_F(AudioSampleProviderTest, DataFadesInAfterSilenceAndOutWhereTheRingEmpties)
{
    Hold();
    const std::vector<float> first = Counting(200, 1.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(first.data(), 200), 200u);
    std::vector<float> out(264, -1.0f);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 264), 264u);
    for (uint32_t i = 0; i < kFade; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    for (uint32_t i = 0; i < 200; ++i)
    {
        float gain = 1.0f;
        if (i < kFade)
            gain = FadeInGain(i);
        else if (i >= 200 - kFade)
            gain = FadeOutGain(i - (200 - kFade));
        EXPECT_NEAR(out[kFade + i], first[i] * gain, 1e-4f) << i;
    }
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 0u);

    // A short read without padding ends after what was read; with padding the rest is silence.
    const std::vector<float> second = Counting(100, 1000.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(second.data(), 100), 100u);
    std::fill(out.begin(), out.end(), -1.0f);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 264), kFade + 100u);
    EXPECT_EQ(out[kFade - 1], 0.0f);
    EXPECT_NEAR(out[kFade + 30], 1030.0f * FadeInGain(30), 1e-3f);
    EXPECT_EQ(out[kFade + 100], -1.0f);
    Provider().SetSilencePadding(true);
    ASSERT_EQ(Provider().QueueSampleFrames(second.data(), 100), 100u);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 264), 264u);
    EXPECT_NEAR(out[kFade + 30], 1030.0f * FadeInGain(30), 1e-3f);
    EXPECT_EQ(out[kFade + 100], 0.0f);
    EXPECT_EQ(out[263], 0.0f);
}

// A consumer reading blocks no longer than the fade gets the silence once; the data fades in with the
// next block, continuing where the ring starts.
TEST_F(AudioSampleProviderTest, BlocksNoLongerThanTheFadeHearTheDataAfterOneBlockOfSilence)
{
    Hold();
    const std::vector<float> data = Counting(200, 1.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(data.data(), 200), 200u);
    std::vector<float> out(kFade, -1.0f);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), kFade), kFade);
    EXPECT_EQ(std::vector<float>(kFade, 0.0f), out);
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 200u);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), kFade), kFade);
    for (uint32_t i = 0; i < kFade; ++i)
        EXPECT_NEAR(out[i], data[i] * FadeInGain(i), 1e-4f) << i;
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), kFade), kFade);
    EXPECT_EQ(out[0], data[kFade]) << "full level after the fade";
}

// After a Flush the consumer plays a fade's length of the old frames fading out, drops the others,
// and fades the frames queued after the flush straight in.
TEST_F(AudioSampleProviderTest, FlushFadesOutTheOldFramesAndDropsTheRest)
{
    Hold();
    const std::vector<float> old = Counting(500, 1.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(old.data(), 500), 500u);
    std::vector<float> out(200);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 200), 200u);  // playing, 364 old frames left
    Provider().Flush();
    const std::vector<float> fresh = Counting(300, 5000.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(fresh.data(), 300), 300u);

    out.assign(400, -1.0f);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 400), 364u);
    for (uint32_t i = 0; i < kFade; ++i)
        EXPECT_NEAR(out[i], old[136 + i] * FadeOutGain(i), 1e-3f) << i;
    for (uint32_t i = 0; i < 300; ++i)
    {
        float gain = i < kFade ? FadeInGain(i) : 1.0f;
        if (i >= 300 - kFade)
            gain = FadeOutGain(i - (300 - kFade));
        EXPECT_NEAR(out[kFade + i], fresh[i] * gain, 1e-2f) << i;
    }
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 0u);
}

TEST_F(AudioSampleProviderTest, ReadingDisabledLeavesTheQueueAndFadesOut)
{
    Hold();
    const std::vector<float> data = Counting(300, 1.0f);
    ASSERT_EQ(Provider().QueueSampleFrames(data.data(), 300), 300u);
    std::vector<float> out(200);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 200), 200u);
    Provider().SetReadingEnabled(false);
    EXPECT_EQ(Provider().ConsumeSampleFrames(out.data(), 200), 0u);
    Provider().SetSilencePadding(true);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 200), 200u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(Provider().GetQueuedFrameCount(), 164u);
    // Reading again starts after silence with a fade-in.
    Provider().SetReadingEnabled(true);
    ASSERT_EQ(Provider().ConsumeSampleFrames(out.data(), 200), 200u);
    EXPECT_EQ(out[kFade - 1], 0.0f);
    EXPECT_NEAR(out[kFade + 1], data[137] * FadeInGain(1), 1e-3f);
}

TEST(AudioSampleProvider, IdsAreNeverZeroAndFramesFollowTheChannelCount)
{
    const AudioSampleProvider::ProviderId a = AudioSampleProvider::Create(2, 100);
    const AudioSampleProvider::ProviderId b = AudioSampleProvider::Create(0, 100);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, a);
    EXPECT_TRUE(AudioSampleProvider::Exists(a));
    {
        AudioSampleProviderRef stereo(a);
        const float frames[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(stereo->QueueSampleFrames(frames, 3), 3u);
        EXPECT_EQ(stereo->GetQueuedFrameCount(), 3u);
        EXPECT_EQ(stereo->GetFreeFrameCount(), 97u);
        float out[3];
        EXPECT_EQ(stereo->ConsumeSampleFrames(out, 3), 1u);  // a buffer of one whole frame
        AudioSampleProviderRef none(b);
        EXPECT_EQ(none->QueueSampleFrames(frames, 3), 0u);
        EXPECT_EQ(none->ConsumeSampleFrames(out, 3), 0u);
    }
    EXPECT_TRUE(AudioSampleProvider::Remove(a));
    EXPECT_TRUE(AudioSampleProvider::Remove(b));
    EXPECT_FALSE(AudioSampleProvider::Exists(a));
    EXPECT_FALSE(AudioSampleProvider::Remove(a));
}
