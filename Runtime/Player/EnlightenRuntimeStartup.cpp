// Realtime GI starts with the engine: the runtime, then its player-loop step.
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    void StartEnlightenRuntime(void*)
    {
        InitializeEnlightenRuntime();
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateEnlightenRuntimeUpdate] =
            &EnlightenRuntimeUpdate;
    }

    RegisterRuntimeInitializeAndCleanup s_EnlightenRuntimeStartup(&StartEnlightenRuntime, nullptr, 0);
}
