#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

using namespace SoundTests;

namespace
{
    class SoundLoadingConcurrentTest : public SoundLayerTest
    {
    protected:
        void SetUp() override
        {
            SoundLayerTest::SetUp();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            SoundLayerTest::TearDown();
        }
    };
}

// Bytes read through the read manager: at once for a compressed sample, on the read thread for a
// sound opened in the background; the main thread polls the load until the kit has it open.
TEST_F(SoundLoadingConcurrentTest, CompressedAndBackgroundReadsBecomeLoadedSounds)
{
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 22050, 2205, 0.5)), 1, 22050,
        16);
    const std::string path = WriteFile("read.wav", wav);
    AudioClip* compressed = MakeClip(path, wav.size(), SampleClip::kCompressedInMemory);
    ASSERT_TRUE(compressed->LoadFromResource());
    SoundHandle::Instance* instance = compressed->GetSoundHandle().GetInstance();
    EXPECT_EQ(instance->GetState(), SoundHandle::kLoaded);
    EXPECT_EQ(instance->m_LoadedDataSize, wav.size());

    for (int round = 0; round < 20; ++round)
    {
        AudioClip* async = MakeClip(path, wav.size(), SampleClip::kCompressedInMemory, true);
        async->m_SubsoundIndex = round;  // a separate sound each round
        ASSERT_TRUE(async->LoadFromResource());
        SoundChannel channel = async->CreateChannel(false);
        ASSERT_FALSE(channel.IsNull());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (async->GetSoundHandle().GetLoadState() != SoundHandle::kLoaded &&
            std::chrono::steady_clock::now() < deadline)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(async->GetSoundHandle().GetLoadState(), SoundHandle::kLoaded) << round;
        Frame();
        EXPECT_NE(KitChannel(channel), nullptr) << round;
        EXPECT_EQ(async->GetSoundHandle()->GetLengthPCM(), 2205u);
        if (!channel.IsNull())
            channel->Stop();
    }

    // Unloading waits for sounds still loading.
    AudioClip* late = MakeClip(path, wav.size(), SampleClip::kCompressedInMemory, true);
    ASSERT_TRUE(late->LoadFromResource());
    late->UnloadAudioData();
    EXPECT_TRUE(m_Sounds->m_Disposed.Empty());
}

TEST_F(SoundLoadingConcurrentTest, CallsFromAnotherThreadReport)
{
    LogCapture log;
    std::thread worker([this] { m_Sounds->Update(); });
    worker.join();
    EXPECT_TRUE(log.Contains("Function void SoundManager::Update() may only be called from main thread!"));
}
