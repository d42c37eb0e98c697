#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <algorithm>
#include <iterator>

uint32_t g_PlayerLoopSlotGeneration = 0;

namespace
{
    PlayerLoopCallbacks g_PlayerLoopCallbacks;
    PlayerLoopClassFinder g_ClassFinder = nullptr;
    PlayerLoopTypesFiller g_TypesFiller = nullptr;

    const char* const kStepNames[PlayerLoopCallbacks::kStepSlotCount] = {
#define LUDEX_PLAYER_LOOP_NAME(phase, step) #phase "/" #step,
        LUDEX_PLAYER_LOOP_STEPS(LUDEX_PLAYER_LOOP_NAME)
#undef LUDEX_PLAYER_LOOP_NAME
    };

    const PlayerLoopPhase kPhases[PlayerLoopCallbacks::kPhaseCount] = {
        {"Initialization", PlayerLoopCallbacks::kInitializationPlayerUpdateTime, 5},
        {"EarlyUpdate", PlayerLoopCallbacks::kEarlyUpdatePollPlayerConnection, 31},
        {"FixedUpdate", PlayerLoopCallbacks::kFixedUpdateClearLines, 12},
        {"PreUpdate", PlayerLoopCallbacks::kPreUpdatePhysicsUpdate, 9},
        {"Update", PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate, 4},
        {"PreLateUpdate", PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript, 9},
        {"PostLateUpdate", PlayerLoopCallbacks::kPostLateUpdatePlayerSendFrameStarted, 40},
    };
    static_assert(
        PlayerLoopCallbacks::kPostLateUpdatePlayerSendFrameStarted + 40 == PlayerLoopCallbacks::kStepSlotCount,
        "the phases cover every step");
}

PlayerLoopCallbacks& PlayerLoopCallbacks::operator=(const PlayerLoopCallbacks& other)
{
    if (this == &other)
        return *this;
    for (int slot = 0; slot < kSlotCount; ++slot)
        slots[slot] = other.slots[slot];
    for (int slot = 0; slot < kStepSlotCount; ++slot)
    {
        types[slot] = other.types[slot];
        hasWork[slot] = static_cast<const bool*>(other.hasWork[slot]);
    }
    return *this;
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return g_PlayerLoopCallbacks;
}

void ClearPlayerLoopCallbacks()
{
    g_PlayerLoopCallbacks = PlayerLoopCallbacks();
}

const PlayerLoopPhase* GetPlayerLoopPhases()
{
    return kPhases;
}

const char* GetPlayerLoopStepName(int slot)
{
    if (slot < 0 || slot >= PlayerLoopCallbacks::kStepSlotCount)
        return "";
    return kStepNames[slot];
}

void SetPlayerLoopHasWork(int slot, const bool* hasWork)
{
    if (slot < 0 || slot >= PlayerLoopCallbacks::kStepSlotCount)
        return;
    g_PlayerLoopCallbacks.hasWork[slot] = hasWork;
}

void SetPlayerLoopDisplayHook(int slot, PlayerLoopDisplayCallback callback)
{
    if (slot < 0 || slot >= PlayerLoopCallbacks::kSlotCount)
        return;
    g_PlayerLoopCallbacks.slots[slot] = reinterpret_cast<PlayerLoopCallback>(callback);
}

void CallPlayerLoopDisplayHook(int slot, int displayIndex)
{
    if (slot < 0 || slot >= PlayerLoopCallbacks::kSlotCount || g_PlayerLoopCallbacks.slots[slot] == nullptr)
        return;
    reinterpret_cast<PlayerLoopDisplayCallback>(PlayerLoopCallback(g_PlayerLoopCallbacks.slots[slot]))(displayIndex);
}

void SetPlayerLoopClassFinder(PlayerLoopClassFinder finder)
{
    g_ClassFinder = finder;
}

ScriptingClassPtr FindPlayerLoopClass(const char* path)
{
    return g_ClassFinder ? g_ClassFinder(path) : nullptr;
}

void SetPlayerLoopTypesFiller(PlayerLoopTypesFiller filler)
{
    g_TypesFiller = filler;
}

void FillPlayerLoopTypes()
{
    if (g_TypesFiller != nullptr)
        g_TypesFiller(g_PlayerLoopCallbacks);
    else
        std::fill(std::begin(g_PlayerLoopCallbacks.types), std::end(g_PlayerLoopCallbacks.types), nullptr);
}
