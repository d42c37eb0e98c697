// The player loop's table of native callbacks: one slot per step of the default loop in step
// order (slots 0-109) and the auxiliary hooks the player core calls from its own steps (110-123).
// Modules write their slots when they start and clear them when they stop; a null slot is skipped.
// Each step also has the managed type scripts see it as, set when the default loop is built.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"

typedef void (*PlayerLoopCallback)();

struct PlayerLoopCallbacks
{
    enum
    {
        kStepSlotCount = 110,
        kSlotCount = 124,
    };
    // Slots of the steps written so far, by their place in the default loop.
    enum Slot
    {
        kFixedUpdatePhysics2DFixedUpdate = 45,
        kPreUpdatePhysics2DUpdate = 49,
    };

    PlayerLoopCallback slots[kSlotCount] = {};
    // The managed type of each step, from the Core scripting-class record.
    ScriptingClassPtr types[kStepSlotCount] = {};

    // Stores the Core record's step types into the type slots (building the record when it is not
    // built); the callback and hook slots stay as they are.
    void SetManagedTypes();
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();
void ClearPlayerLoopCallbacks();
