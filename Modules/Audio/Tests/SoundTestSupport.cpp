/*
 * Gives each test a running audio manager, so a case can play clips made from temporary files and
 * advance the mix by hand. SetUp must succeed first, because Frame uses the manager and kit
 * pointers it stores. WriteFile and MakeClip record what they make in m_Files and m_Clips, and
 * TearDown walks those lists to destroy the clips, restart audio and delete the files.
 */
#include "Modules/Audio/Tests/SoundTestSupport.h"

#include <cstdio>
#include <unistd.h>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace SoundTests
{
    void SoundLayerTest::SetUp()
    {
        Physics2DTests::EnsureEngineStarted();
        // The kit reads sound files through the engine's file system.
        m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateVirtualFileSystem();
        m_Manager = CreateAudioManagerIfMissing();
        ASSERT_NE(m_Manager, nullptr);
        AudioOutputSettings settings;
        // Read once here, so a derived fixture has to change m_MaxChannels before this SetUp runs.
        settings.maxChannels = m_MaxChannels;
        ASSERT_TRUE(m_Manager->StartAudio(settings));
        PutListenerAtOrigin(*m_Manager);
        m_Sounds = GetSoundManager();
        m_Kit = m_Manager->GetFMODSystem();
    }

    void SoundLayerTest::TearDown()
    {
        for (AudioClip* clip : m_Clips)
            DestroyObjectHighLevel(clip);
        AudioOutputSettings settings;
        // One update per 1/60 second: a sample rate of 48000 would give 800 frames.
        settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
        m_Manager->StartAudio(settings);
        for (const std::string& path : m_Files)
            unlink(path.c_str());
        if (m_CreatedFileSystem)
            DestroyVirtualFileSystem();
    }

    std::string SoundLayerTest::WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        // The process id keeps test runs in parallel processes from overwriting each other's
        // files.
        std::string path = "/tmp/sound-layer-" + std::to_string(getpid()) + "-" + name;
        FILE* file = fopen(path.c_str(), "wb");
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_NE(file, nullptr);
        if (file)
        {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        m_Files.push_back(path);
        return path;
    }

    AudioClip* SoundLayerTest::MakeClip(const std::string& path, uint64_t size, SampleClip::LoadType loadType,
        bool background)
    {
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("clip");
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = size;
        clip->m_LoadType = loadType;
        clip->m_Length = 1.0f;  // clips under half a second are never streamed
        clip->m_LoadInBackground = background;
        m_Clips.push_back(clip);
        return clip;
    }

    void SoundLayerTest::Frame(uint32_t mixFrames)
    {
        // Mixing comes first, so the update sees the playback state those frames produced; zero
        // runs the update alone.
        if (mixFrames)
            m_Kit->MixOutput(nullptr, mixFrames);
        m_Manager->Update();
    }
}
