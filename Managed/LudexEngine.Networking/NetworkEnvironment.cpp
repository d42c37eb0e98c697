// The engine's clock, platform and scenes as the package asks for them, or a test's own sources.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace LudexEngine::Networking
{
    // Each accessor tests its source pointer at every call, so a source that a test sets or clears
    // takes effect at the next call, and with none set the engine answers.
    float NetworkEnvironment::Realtime()
    {
        return s_RealtimeSource != nullptr ? s_RealtimeSource() : Time::get_realtimeSinceStartup();
    }

    float NetworkEnvironment::GameTime()
    {
        return s_GameTimeSource != nullptr ? s_GameTimeSource() : Time::get_time();
    }

    int32_t NetworkEnvironment::Platform()
    {
        return s_PlatformSource != nullptr ? s_PlatformSource() : Application::get_platform();
    }

    bool NetworkEnvironment::IsPlaying()
    {
        return s_PlayingSource != nullptr ? s_PlayingSource() : Application::get_isPlaying();
    }

    System::String* NetworkEnvironment::LoadedSceneName()
    {
        // Asks for the scene at index 0, not for the active one, so with several scenes loaded the
        // two can differ.
        return s_LoadedSceneSource != nullptr
            ? s_LoadedSceneSource()
            : SceneManagement::SceneManager::GetSceneAt(0).get_name();
    }

    AsyncOperation* NetworkEnvironment::LoadSceneAsync(System::String* sceneName)
    {
        // The operation is handed on unchecked, so a null from a replacement loader reaches the
        // caller as it is.
        return s_SceneLoader != nullptr
            ? s_SceneLoader(sceneName)
            : SceneManagement::SceneManager::LoadSceneAsync(sceneName);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkEnvironment, System::Object, Sealed)
{}
