#include "Modules/Audio/Public/AudioModule.h"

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
    // Answers as a run that asked for nothing: no file.
    class NullAudioOutputRequest : public IAudioOutputRequest
    {
    };

    NullAudioOutputRequest s_NullAudioOutputRequest;
    IAudioOutputRequest* g_AudioOutputRequest = &s_NullAudioOutputRequest;
}

IAudioOutputRequest& GetAudioOutputRequest()
{
    return *g_AudioOutputRequest;
}

void SetAudioOutputRequest(IAudioOutputRequest* request)
{
    g_AudioOutputRequest = request != nullptr ? request : &s_NullAudioOutputRequest;
}
