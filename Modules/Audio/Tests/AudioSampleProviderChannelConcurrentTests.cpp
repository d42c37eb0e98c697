// A producer thread feeding a sample-provider channel while the main thread mixes it: every frame
// is heard once, in order (the producer writes a counting signal and waits while the ring is full;
// where the ring runs empty the output fades out and in again, and those frames are not compared).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"

namespace
{
    constexpr uint32_t kRate = 8000, kFrames = 40000, kChunk = 300, kBlock = 480;
    constexpr float kOffset = 1000000.0f;
    constexpr int32_t kFade = int32_t(AudioSampleProvider::kFadeFrames);

    class AudioSampleProviderChannelConcurrentTest : public SoundTests::SoundLayerTest
    {
    };
}

TEST_F(AudioSampleProviderChannelConcurrentTest, FramesQueuedOnAnotherThreadAreHeardOnceInOrder)
{
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(1, kRate);
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
    ASSERT_NE(channel, nullptr);
    AudioSampleProvider* provider = channel->GetProvider();
    provider->SetConsumerAttached(true);
    std::atomic<bool> done{false};
    std::thread producer([provider, &done] {
        std::vector<float> chunk(kChunk);
        uint32_t next = 1;
        while (next <= kFrames)
        {
            const uint32_t count = std::min(kChunk, kFrames - next + 1);
            if (provider->GetFreeFrameCount() < count)
            {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < count; ++i)
                chunk[i] = kOffset + float(next + i);
            EXPECT_EQ(provider->QueueSampleFrames(chunk.data(), count), count);
            next += count;
        }
        done.store(true);
    });
    // Mono frames are heard on both sides; the left side is compared.
    std::vector<float> heard;
    std::vector<float> out(kBlock * 2);
    int idle = 0;
    while (idle < 4)
    {
        const bool finished = done.load();
        if (m_Kit->MixOutput(out.data(), kBlock) != FMOD_OK)
        {
            ADD_FAILURE() << "mix failed";
            break;
        }
        for (uint32_t k = 0; k < kBlock; ++k)
            heard.push_back(out[k * 2]);
        idle = finished && provider->GetQueuedFrameCount() == 0 ? idle + 1 : 0;
    }
    producer.join();
    // Frames within a fade of a silent one may be scaled; every other frame is one more than the
    // frame before it (or, across such a stretch, more than the last one compared).
    const int32_t n = int32_t(heard.size());
    std::vector<int32_t> zerosBefore(size_t(n) + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        zerosBefore[size_t(i) + 1] = zerosBefore[size_t(i)] + (heard[size_t(i)] == 0.0f ? 1 : 0);
    int32_t lastIndex = -2, checked = 0, failures = 0;
    float lastValue = 0.0f;
    for (int32_t i = 0; i < n && failures < 5; ++i)
    {
        const int32_t from = std::max(0, i - kFade), to = std::min(n, i + kFade + 1);
        if (zerosBefore[size_t(to)] - zerosBefore[size_t(from)] > 0)
            continue;
        const float v = heard[size_t(i)];
        const bool adjacent = lastIndex == i - 1;
        if ((adjacent && std::fabs(v - (lastValue + 1.0f)) > 0.3f) || (!adjacent && v <= lastValue + 0.5f))
        {
            ADD_FAILURE() << "frame " << i << ": " << (v - kOffset) << " after " << (lastValue - kOffset);
            ++failures;
        }
        lastValue = v;
        lastIndex = i;
        ++checked;
    }
    // Every frame is heard: each sounding frame after the last one compared (near a starve or the
    // end, scaled by a fade) is the next frame of the stream.
    int32_t soundingAfter = 0;
    for (int32_t i = lastIndex + 1; i < n; ++i)
        soundingAfter += heard[size_t(i)] != 0.0f ? 1 : 0;
    EXPECT_GE(lastValue - kOffset + float(soundingAfter), float(kFrames - kFade))
        << "last compared frame " << (lastValue - kOffset) << ", sounding after it " << soundingAfter;
    EXPECT_GT(checked, int32_t(kFrames / 2));
    AudioSampleProviderChannel::Destroy(channel);
    AudioSampleProvider::Remove(id);
}
