/*
 * Checks sound loading when some of the work happens off the main thread, against real WAV files
 * and a live read manager. The fixture adds that manager to the shared sound-layer setup. Loads
 * either finish inside the call or advance as the main thread runs frames, so the tests poll with
 * a deadline before checking state. Worker threads are joined before their results or log messages
 * are read, which keeps the checks themselves free of races.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

using namespace SoundTests;

namespace
{
    class SoundLoadingConcurrentTest : public SoundLayerTest
    {
    protected:
        // The sounds the manager holds, loaded or loading.
        size_t OpenSounds() const
        {
            // Both lists are circular with the head as sentinel, so a walk starts at the head's
            // next node and ends on returning to the head; an empty list adds 0. Disposed sounds
            // are on a third list and are not counted.
            size_t count = 0;
            for (const auto* list : {&m_Sounds->m_Loaded, &m_Sounds->m_Loading})
                for (const auto* node = list->next; node != list; node = node->next)
                    ++count;
            return count;
        }
        void SetUp() override
        {
            // The read manager is created after the base setup and destroyed before the base
            // teardown, so it lives strictly inside the sound layer's lifetime.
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
        // Clips with the same file and index can share one sound, and a shared one would already
        // be loaded after round 0.
        async->m_SubsoundIndex = round;  // a separate sound each round
        ASSERT_TRUE(async->LoadFromResource());
        // The channel is requested while the sound may still be loading, so it can exist before it
        // has a kit channel.
        SoundChannel channel = async->CreateChannel(false);
        ASSERT_FALSE(channel.IsNull());
        // A read that never completes fails the assertion after ten seconds instead of hanging the
        // run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (async->GetSoundHandle().GetLoadState() != SoundHandle::kLoaded &&
            std::chrono::steady_clock::now() < deadline)
        {
            // Sleeping alone would not finish the load: the main thread's frames move the sound to
            // its loaded state, and the sleep just gives the read thread time.
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(async->GetSoundHandle().GetLoadState(), SoundHandle::kLoaded) << round;
        // One more frame lets the waiting channel receive its kit channel before that is checked.
        Frame();
        EXPECT_NE(KitChannel(channel), nullptr) << round;
        EXPECT_EQ(async->GetSoundHandle()->GetLengthPCM(), 2205u);
        // The handle turns null once its playback is gone, so it is tested before use.
        if (!channel.IsNull())
            channel->Stop();
    }

    // Unloading waits for sounds still loading.
    AudioClip* late = MakeClip(path, wav.size(), SampleClip::kCompressedInMemory, true);
    ASSERT_TRUE(late->LoadFromResource());
    // No frame runs between the load and this call, so the unload itself has to deal with a read
    // in progress and leave nothing for a later update to dispose.
    late->UnloadAudioData();
    EXPECT_TRUE(m_Sounds->m_Disposed.Empty());
}

TEST_F(SoundLoadingConcurrentTest, CallsFromAnotherThreadReport)
{
    LogCapture log;
    std::thread worker([this] { m_Sounds->Update(); });
    worker.join();
    EXPECT_TRUE(log.Contains("Function void SoundManager::Update() may only be called from main thread!"));

    // Attaching a kit channel and re-applying its parameters report first, under their own names.
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 22050, 512, 0.5)), 1, 22050,
        16);
    AudioClip* clip = MakeClip(WriteFile("guard.wav", wav), wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->LoadFromResource());
    SoundChannel channel = clip->CreateChannel(true);
    ASSERT_FALSE(channel.IsNull());
    SoundChannelInstance* instance = channel.Get();
    FMOD::Channel* kit = KitChannel(channel);
    ASSERT_NE(kit, nullptr);
    for (const char* name : {"SetFMODChannel", "ApplyBufferedParameters"})
    {
        // Cleared on each pass so that the first message belongs to this call and not to the
        // previous one.
        log.Clear();
        std::thread caller([&] {
            if (std::string(name) == "SetFMODChannel")
                instance->SetFMODChannel(kit);
            else
                instance->ApplyBufferedParameters();
        });
        caller.join();
        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty()) << name;
        // Just the first message is matched, because calls made further inside may add reports of
        // their own.
        EXPECT_NE(messages[0].find(std::string("SoundChannelInstance::") + name + "("), std::string::npos)
            << messages[0];
        EXPECT_NE(messages[0].find("may only be called from main thread!"), std::string::npos) << messages[0];
    }
    channel->Stop();
    Frame();
}

// A preloading clip read on the loading thread opens its sound there; its awake on the main thread
// takes that sound, which plays what a clip opened on the main thread plays. Clips that stream or
// do not preload open nothing early, and a clip destroyed before its awake releases what it opened.
TEST_F(SoundLoadingConcurrentTest, APreloadingClipOpensOnTheLoadingThreadAndPlaysOnItsAwake)
{
    std::vector<int16_t> values(4000);
    // Gives a sawtooth from -8000 to 7999: i = 0 gives -8000, and i = 302 gives 16006 % 16000 -
    // 8000 = -7994. The subtraction wraps in size_t, and the narrowing to 16 bits brings back the
    // negative value.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t((i * 53) % 16000 - 8000);
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(values), 1, 48000, 16);
    const std::string path = WriteFile("loading-thread.wav", wav);
    // Mixes the first 2048 frames of a new channel, then stops it and runs a frame so that it does
    // not sound in the next mix. Results from different clips can therefore be compared directly.
    const auto heard = [this](AudioClip& clip) {
        SoundChannel channel = clip.CreateChannel(false);
        EXPECT_FALSE(channel.IsNull());
        std::vector<float> stereo(2048 * 2);
        m_Kit->MixOutput(stereo.data(), 2048);
        if (!channel.IsNull())
            channel->Stop();
        Frame();
        return stereo;
    };
    AudioClip* reference = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    reference->AwakeFromLoad(0);
    const std::vector<float> expected = heard(*reference);
    // Guards against comparing silence with silence. Index 200 is the left sample of output frame
    // 100.
    EXPECT_NE(expected[200], 0.0f);

    struct Case
    {
        const char* name;
        SampleClip::LoadType loadType;
        bool background;
        bool preload;
        // True just for cases that preload and do not stream.
        bool opensEarly;
    };
    const Case cases[] = {
        {"decompressed", SampleClip::kDecompressOnLoad, false, true, true},
        {"compressed in memory", SampleClip::kCompressedInMemory, false, true, true},
        {"read in the background", SampleClip::kCompressedInMemory, true, true, true},
        {"streamed", SampleClip::kStreaming, false, true, false},
        {"not preloaded", SampleClip::kDecompressOnLoad, false, false, false},
    };
    for (int round = 0; round < 4; ++round)
        for (const Case& c : cases)
        {
            AudioClip* clip = MakeClip(path, wav.size(), c.loadType, c.background);
            clip->m_PreloadAudioData = c.preload;
            // Earlier clips keep their sounds open across rounds, so the check uses the difference
            // and not the total.
            const size_t loadedBefore = OpenSounds();
            {
                LogCapture log;
                std::thread loading([clip] { clip->AwakeFromLoadThreaded(); });
                loading.join();
                EXPECT_EQ(log.Count(), 0u) << c.name << ": the open is the loading thread's own";
            }
            EXPECT_TRUE(clip->GetSoundHandle().IsNull()) << c.name << ": nothing integrated before the awake";
            clip->AwakeFromLoad(2);
            const size_t loadedAfter = OpenSounds();
            // An early open adds a sound of its own even though the reference clip already holds
            // one for the same file.
            EXPECT_EQ(loadedAfter, loadedBefore + (c.opensEarly ? 1 : 0)) << c.name;
            if (!c.opensEarly)
                continue;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (clip->GetSoundHandle().GetLoadState() != SoundHandle::kLoaded &&
                std::chrono::steady_clock::now() < deadline)
            {
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(clip->GetSoundHandle().GetLoadState(), SoundHandle::kLoaded) << c.name;
            // An exact comparison of all 4096 floats, so the load path may not change a single
            // sample.
            EXPECT_EQ(heard(*clip), expected) << c.name;
        }

    // Destroyed between its read and its awake: the opened sound goes with it.
    const size_t soundsBefore = OpenSounds();
    AudioClip* dropped = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    std::thread loading([dropped] { dropped->AwakeFromLoadThreaded(); });
    loading.join();
    // The clip just made is the last in the fixture's list; it is taken out because the test
    // destroys it itself.
    m_Clips.pop_back();
    // Empties the disposed list first, so that the check after the destruction speaks for this
    // clip alone.
    m_Sounds->FlushDisposedSounds();
    DestroyObjectHighLevel(dropped);
    // Handed to the manager and unloaded with the clip at once.
    EXPECT_TRUE(m_Sounds->m_Disposed.Empty());
    EXPECT_EQ(OpenSounds(), soundsBefore);

    // A damaged file opens nothing early; the awake reports it as a main-thread open would.
    const std::string damaged = WriteFile("loading-thread-damaged.wav",
        std::vector<uint8_t>(wav.begin(), wav.begin() + 30));
    // The 30 bytes end inside the 44-byte WAV header, before any samples.
    AudioClip* broken = MakeClip(damaged, 30, SampleClip::kDecompressOnLoad);
    LogCapture log;
    std::thread reader([broken] { broken->AwakeFromLoadThreaded(); });
    reader.join();
    broken->AwakeFromLoad(2);
    EXPECT_TRUE(broken->GetSoundHandle().IsNull());
    EXPECT_GE(log.CountOfType(LogType_Error), 1u);
}
