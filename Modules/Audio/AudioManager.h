// The audio manager as far as the sound layer needs it: it owns the kit system and the sound
// manager, and updates both once per frame.
#pragma once

#include <cstdint>

#include "Modules/Audio/sound/SoundManager.h"

struct AudioOutputSettings
{
    int32_t sampleRate = 48000;
    int32_t maxChannels = 64;
    // Non-null: every update mixes framesPerUpdate frames into this WAV file.
    const char* wavPath = nullptr;
    uint32_t framesPerUpdate = 0;
};

class AudioManager
{
public:
    AudioManager();
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Starts the kit; on failure audio stays disabled and the reason is logged.
    bool StartAudio(const AudioOutputSettings& settings);
    void CloseAudio();
    void Update();

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager& GetSoundManager() { return *m_SoundManager; }
    bool IsAudioDisabled() const { return m_FMODSystem == nullptr; }
    // The configured plug-in effect of a kind; none are configured.
    FMOD::DSP* CreatePluginEffect(int kind, void* data);

private:
    FMOD::System* m_FMODSystem = nullptr;
    SoundManager* m_SoundManager = nullptr;
};

// Where the audio manager created at start-up sends its output: a WAV file (null: none), mixing
// one frame's worth of samples at framesPerSecond each update. Call before the modules start.
void SetAudioOutputRequest(const char* wavPath, int framesPerSecond);
AudioOutputSettings GetAudioOutputRequest();

// Null when no audio manager exists.
AudioManager* GetAudioManagerPtr();
void SetAudioManager(AudioManager* manager);
// The audio manager's sound manager; null without a manager.
SoundManager* GetSoundManager();
