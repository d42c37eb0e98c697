// The player loop's table of native callbacks: one slot per step of the default loop in step
// order (slots 0-109) and the auxiliary hooks the player core calls from its own steps (110-123).
// Modules write their slots when they start and clear them when they stop; a null slot is skipped.
#pragma once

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
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();
void ClearPlayerLoopCallbacks();
