/*
 * Fills a local registry through the module's registration function, then drives the initialise
 * and clean-up callbacks by hand and watches one player loop slot to see when the frame step is
 * written. That slot and the initialised flag are shared state, so the test notes both first and
 * restores them at the end.
 */
#include <gtest/gtest.h>

#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

// Initialising installs the frame step once; clean-up leaves it installed and a new start runs
// again.
TEST(GameCenterModuleTest, InitialiseInstallsTheFrameStepOnceAndCleanupKeepsIt)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("GameCenter");
    ASSERT_NE(nullptr, registration);
    ModuleRegistry registry;
    registration->function(registry);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());

    PlayerLoopSlot& slot =
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateExecuteGameCenterCallbacks];
    const PlayerLoopCallback saved = slot;
    const bool wasInitialized = GameCenter::IsGameCenterModuleInitialized();
    // Without this clean-up, a module that was already initialised would skip the first initialise
    // below.
    registry.cleanupCallbacks.Invoke();
    slot = nullptr;

    registry.initializeCallbacks.Invoke();
    const PlayerLoopCallback installed = slot;
    EXPECT_NE(nullptr, installed);
    EXPECT_TRUE(GameCenter::IsGameCenterModuleInitialized());
    slot = nullptr;
    registry.initializeCallbacks.Invoke();  // already initialised: nothing
    EXPECT_EQ(nullptr, slot);

    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(GameCenter::IsGameCenterModuleInitialized());
    registry.initializeCallbacks.Invoke();
    // The slot was still null, so the new start must have written it again.
    EXPECT_EQ(installed, slot);

    registry.cleanupCallbacks.Invoke();
    slot = saved;
    if (wasInitialized)
        registry.initializeCallbacks.Invoke();
    // Initialising may have just written the slot, so the saved value goes in last.
    slot = saved;
}
