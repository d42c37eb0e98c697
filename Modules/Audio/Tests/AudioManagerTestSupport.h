// The audio manager's test fixture: the manager on the silent output over the 2D physics test's
// world, a one-second clip written as a WAV file, a source playing it, and the configuration
// notices received.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace AudioManagerTests
{
    // Runs each test against an audio manager that mixes only on demand, so clock values can be
    // checked exactly. SetUp finds or creates the manager, registers the recorder behind g_Notices
    // and restarts the output; Frame then moves time forward, while Clip and Source supply
    // something to play. The manager outlives a test, so TearDown puts back its settings, pause
    // state and devices.
    inline std::vector<bool> g_Notices;
    inline void RecordNotice(bool deviceWasChanged)
    {
        g_Notices.push_back(deviceWasChanged);
    }

    class AudioManagerTest : public Physics2DTests::Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            // The kit reads sound files through the engine's file system.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            // Remembered in the flag so that TearDown destroys the file system only if this
            // fixture made it.
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_Audio = CreateAudioManagerIfMissing();
            ASSERT_NE(m_Audio, nullptr);
            g_Notices.clear();
            GlobalCallbacks::Get().audioConfigurationChanged.Register(&RecordNotice);
            Restart();
            SoundTests::PutListenerAtOrigin(*m_Audio);
        }

        void TearDown() override
        {
            GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&RecordNotice);
            // A test that destroys the clip itself must null m_Clip, or it would be destroyed
            // twice here.
            if (m_Clip)
                DestroyObjectHighLevel(m_Clip);
            Physics2DTest::TearDown();
            // Comes before StartAudio below, so that the start does not meet a device list left by
            // the test, such as one whose device fails to open.
            SoundKit_SetDrivers(nullptr, 0);
            m_Audio->Reset();
            m_Audio->SetPause(false);
            AudioOutputSettings settings;
            // One sixtieth of a second per update: 800 frames at 48000 Hz. Later users of the
            // manager get a clock that advances with Update alone.
            settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
            m_Audio->StartAudio(settings);
            if (!m_Path.empty())
                unlink(m_Path.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }

        // Default settings on the silent output, mixing only when a test asks.
        void Restart()
        {
            m_Audio->Reset();
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
            g_Notices.clear();
        }

        void Frame(uint32_t frames)
        {
            // Mixing first lets Update see the advanced clock. Frame(0) runs an update with the
            // clock standing still.
            if (frames)
                m_Audio->GetFMODSystem()->MixOutput(nullptr, frames);
            m_Audio->Update();
        }

        // A one-second 16-bit mono clip at 48 kHz.
        AudioClip& Clip(uint32_t frames = 48000)
        {
            const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 48000, frames, 0.5)),
                1, 48000, 16);
            // The process id keeps test runs in parallel from overwriting each other's file.
            m_Path = "/tmp/audio-manager-" + std::to_string(getpid()) + ".wav";
            FILE* file = fopen(m_Path.c_str(), "wb");
            EXPECT_NE(file, nullptr);
            fwrite(wav.data(), 1, wav.size(), file);
            fclose(file);
            m_Clip = Physics2DTests::Produce<AudioClip>();
            m_Clip->m_Resource.m_Source = m_Path.c_str();
            // Counts the header as well: 100 frames give 44 + 200 = 244 bytes.
            m_Clip->m_Resource.m_Size = wav.size();
            return *m_Clip;
        }

        AudioSource& Source(AudioClip& clip)
        {
            GameObject& go = NewObject("speaker");
            AudioSource& source = Add<AudioSource>(go);
            Wake(go);
            source.SetClip(&clip);
            return source;
        }

        // The channel's start tick on the DSP clock, joined from two 32-bit halves: hi 1 and lo 5
        // give 4294967301. All bits set means no main channel or a failed query, which keeps it
        // distinct from a delay of 0.
        static uint64_t StartDelay(const AudioSource& source)
        {
            uint32_t hi = 0, lo = 0;
            SoundChannelInstance* main = source.GetMainChannel().Get();
            if (main == nullptr || main->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo) != FMOD_OK)
                return ~0ull;
            return (uint64_t(hi) << 32) | lo;
        }

        AudioManager* m_Audio = nullptr;
        AudioClip* m_Clip = nullptr;
        bool m_CreatedFileSystem = false;
        std::string m_Path;
    };
}
