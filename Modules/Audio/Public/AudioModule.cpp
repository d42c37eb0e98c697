#include "Modules/Audio/Public/AudioModule.h"

#include "Runtime/Core/Containers/String.h"

namespace
{
    // Answers as an absent module: no manager, so audio counts as disabled.
    class NullAudioModule : public IAudio
    {
    };

    NullAudioModule s_NullAudioModule;
    IAudio* g_AudioModule = &s_NullAudioModule;
}

IAudio& GetAudioModule()
{
    return *g_AudioModule;
}

void SetAudioModule(IAudio* module)
{
    g_AudioModule = module != nullptr ? module : &s_NullAudioModule;
}

namespace
{
    core::string& RequestedWavPath()
    {
        static core::string path;
        return path;
    }
    int g_RequestedFramesPerSecond = 60;
}

void SetAudioOutputRequest(const char* wavPath, int framesPerSecond)
{
    RequestedWavPath() = wavPath ? wavPath : "";
    g_RequestedFramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 60;
}

AudioOutputSettings GetAudioOutputRequest()
{
    AudioOutputSettings settings;
    settings.wavPath = RequestedWavPath().empty() ? nullptr : RequestedWavPath().c_str();
    settings.framesPerUpdate = uint32_t(settings.sampleRate / g_RequestedFramesPerSecond);
    return settings;
}
