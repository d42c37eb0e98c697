// The player loop: the ordered tree of per-frame steps that one engine frame runs, kept as a flat
// array of nodes in depth-first order (root, then each phase followed by its steps); a frame runs
// it from a list of its calls made again after the loop changed. The default
// loop is built from the player-loop callback table; a replacement loop (a custom loop from
// managed code) takes over at the start of the next frame and is dropped again at player quit.
// Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef bool (*PlayerLoopCondition)();

struct PlayerLoopNode
{
    core::string name;
    // Nodes below this one (0 for a step).
    uint64_t descendantCount = 0;
    ScriptingClassPtr type = nullptr;
    // Target of the managed update; the loop that owns the node releases it.
    ScriptingGCHandle updateDelegate;
    ScriptingMethodPtr updateMethod = nullptr;
    // The slot, not its function: a callback stored later takes effect the next time the step runs.
    PlayerLoopCallback* nativeCallbackSlot = nullptr;
    // The slot's "has work" word (see PlayerLoopCallbacks); null: the native step always runs.
    const bool* const* hasWorkSlot = nullptr;
    PlayerLoopCondition loopCondition = nullptr;
};

typedef dynamic_array<PlayerLoopNode> PlayerLoopNodes;

// Runs one frame of the current loop. A call from inside a running frame logs an error and runs
// nothing.
void PlayerLoop();
void BuildDefaultPlayerLoop();
// The player-quit callback: the next frame runs the default loop.
void ResetPlayerLoopToDefault();
// Frees the loops and clears the roots.
void ReleasePlayerLoopStorage();

// The default loop's nodes; empty until it is built.
const PlayerLoopNodes& GetDefaultPlayerLoop();
// Takes the nodes over (their GC handles included) and runs them from the next frame on, in place
// of the current loop. An empty or inconsistent loop (a node counting descendants past the end) is
// refused with an error, and the loop in place stays.
bool SetReplacementPlayerLoop(PlayerLoopNodes& nodes);
// The FixedUpdate phase's loop condition: enters the next fixed step of the time manager when one
// is due.
bool PlayerLoopFixedUpdateCondition();
// Whether the loop that runs (or runs next) is the default loop.
bool IsDefaultPlayerLoopCurrent();

// Invokes a node's managed update on its target (logging an exception), inside a managed
// temporary-memory scope the loop opens; installed by the scripting bridge. Without it managed
// nodes are skipped.
typedef void (*PlayerLoopManagedInvoker)(ScriptingObjectPtr target, ScriptingMethodPtr method);
PlayerLoopManagedInvoker SetPlayerLoopManagedInvoker(PlayerLoopManagedInvoker invoker);
