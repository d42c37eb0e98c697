#include "Modules/Audio/AudioManager.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    AudioManager* g_AudioManager = nullptr;
    core::string g_RequestedWavPath;
    int g_RequestedFramesPerSecond = 60;
}

void SetAudioOutputRequest(const char* wavPath, int framesPerSecond)
{
    g_RequestedWavPath = wavPath ? wavPath : "";
    g_RequestedFramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 60;
}

AudioOutputSettings GetAudioOutputRequest()
{
    AudioOutputSettings settings;
    settings.wavPath = g_RequestedWavPath.empty() ? nullptr : g_RequestedWavPath.c_str();
    settings.framesPerUpdate = uint32_t(settings.sampleRate / g_RequestedFramesPerSecond);
    return settings;
}

AudioManager* GetAudioManagerPtr()
{
    return g_AudioManager;
}

void SetAudioManager(AudioManager* manager)
{
    g_AudioManager = manager;
}

SoundManager* GetSoundManager()
{
    SOUND_MAIN_THREAD_GUARD();
    return g_AudioManager ? &g_AudioManager->GetSoundManager() : nullptr;
}

AudioManager::AudioManager()
{
    m_SoundManager = LUDEX_NEW(SoundManager, kMemAudio)();
}

AudioManager::~AudioManager()
{
    CloseAudio();
    LUDEX_DELETE(m_SoundManager, kMemAudio);
}

bool AudioManager::StartAudio(const AudioOutputSettings& settings)
{
    CloseAudio();
    FMOD::System* system = nullptr;
    FMOD_RESULT result = FMOD::System_Create(&system);
    if (result == FMOD_OK)
        result = system->setSoftwareFormat(settings.sampleRate, 2);
    if (result == FMOD_OK && settings.wavPath)
        result = system->setOutput(FMOD_OUTPUTTYPE_WAVWRITER);
    if (result == FMOD_OK)
        result = system->init(settings.maxChannels, 0, const_cast<char*>(settings.wavPath));
    if (result == FMOD_OK)
        result = system->setUpdateFrames(settings.framesPerUpdate);
    if (result != FMOD_OK)
    {
        LUDEX_LOG_ERROR("Audio could not be started: %s", FMOD_ErrorString(result));
        if (system)
            system->release();
        return false;
    }
    m_FMODSystem = system;
    return true;
}

void AudioManager::CloseAudio()
{
    if (m_FMODSystem == nullptr)
        return;
    // Sounds go first: their channels end through the kit's callbacks.
    LUDEX_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
    m_SoundManager = LUDEX_NEW(SoundManager, kMemAudio)();
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    m_SoundManager->Update();
    m_FMODSystem->update();
}

FMOD::DSP* AudioManager::CreatePluginEffect(int, void*)
{
    return nullptr;
}
