// Sound-layer fixture: the audio manager restarted on a silent kit that mixes only when asked,
// and clips written as WAV files into a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"

namespace SoundTests
{
    class SoundLayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // Writes bytes to a scratch file and returns its path.
        std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes);
        // A clip whose resource is the whole of a file.
        AudioClip* MakeClip(const std::string& path, uint64_t size, SampleClip::LoadType loadType,
            bool background = false);
        // Mixes frames and runs the per-frame update of the sound manager and the kit.
        void Frame(uint32_t mixFrames = 0);

        AudioManager* m_Manager = nullptr;
        SoundManager* m_Sounds = nullptr;
        FMOD::System* m_Kit = nullptr;
        std::vector<std::string> m_Files;
        bool m_CreatedFileSystem = false;
        std::vector<AudioClip*> m_Clips;
        int m_MaxChannels = 16;
    };

    // Puts the kit's listener where a new system has it (the origin, facing +z): the kit keeps the
    // last listener's attributes through a restart, after the listener itself is gone.
    inline void PutListenerAtOrigin(AudioManager& manager)
    {
        const FMOD_VECTOR origin = {0, 0, 0}, up = {0, 1, 0}, forward = {0, 0, 1};
        manager.UpdateListener3DAttributes(origin, origin, up, forward);
    }

    // The kit channel of a playback, or null.
    inline FMOD::Channel* KitChannel(const SoundChannel& channel)
    {
        SoundChannelInstance* instance = channel.Get();
        return instance ? instance->GetFMODChannel() : nullptr;
    }
}
