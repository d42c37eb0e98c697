/*
 * Owns the one callback table; clearing assigns a fresh one, which resets callbacks and managed
 * types alike.
 */
#include "Runtime/Misc/PlayerLoopCallbacks.h"

namespace
{
    PlayerLoopCallbacks g_PlayerLoopCallbacks;
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return g_PlayerLoopCallbacks;
}

void ClearPlayerLoopCallbacks()
{
    g_PlayerLoopCallbacks = PlayerLoopCallbacks();
}
