// The one script of the test player: each run logs how many runs came before it (kept in the
// preferences) and saves one more.
#include <cstdio>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"

namespace RunCounterScripts
{
    struct RunCounter : LudexEngine::MonoBehaviour
    {
        void Start();
    };

    void RunCounter::Start()
    {
        System::String* key = ostrel::NewString("earlier runs");
        const int32_t earlier = LudexEngine::PlayerPrefs::GetInt(key, 0);
        char text[64];
        std::snprintf(text, sizeof(text), "earlier runs: %d", earlier);
        LudexEngine::Debug::Log(ostrel::NewString(text));
        LudexEngine::PlayerPrefs::SetInt(key, earlier + 1);
        LudexEngine::PlayerPrefs::Save();
    }
}

OSTREL_NAMESPACE(RunCounterScripts, "RunCounterScripts.dll")

OSTREL_CLASS(RunCounterScripts::RunCounter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Start)
}
