/*
 * Drives the input module through the same initialize and cleanup callbacks that its static
 * registration supplies, and checks what they publish: the IInput object, the player-loop entries
 * and the time-reset callback. The tests then call the published interface and watch a fake
 * managed side to see what reached the backend. Module and backend state are process-wide, so each
 * test first brings both to a known state and finally leaves the module initialized with a new
 * InputSystem state.
 */
#include <gtest/gtest.h>

#include "Modules/Input/Public/InputModule.h"
#include "Modules/Input/Tests/InputSystemTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Testing/LogCapture.h"

namespace
{
    // The input module's own callbacks, taken from its static registration.
    struct InputModuleCallbacks
    {
        // A registry of its own, so that invoking its callbacks runs the input module's and no
        // other module's.
        ModuleRegistry registry;
        InputModuleCallbacks()
        {
            // If the registration is not found the registry stays empty and both methods do
            // nothing; the count checks in the first test would catch that.
            const StaticModuleRegistration* input = FindStaticModuleRegistration("Input");
            if (input != nullptr)
                input->function(registry);
        }
        void Initialize() { registry.initializeCallbacks.Invoke(); }
        void Cleanup() { registry.cleanupCallbacks.Invoke(); }
    };

    PlayerLoopCallback InputSlot(int slot)
    {
        return GetPlayerLoopCallbacks().slots[slot];
    }
}

TEST(InputModuleTest, InitializePublishesTheInterfaceAndEntryPointsAndCleanupRemovesThem)
{
    InputModuleCallbacks module;
    ASSERT_EQ(1u, module.registry.staticCallbacks.GetCount());
    ASSERT_EQ(1u, module.registry.initializeCallbacks.GetCount());
    // The module may already be running when the test starts. Cleaning up first gives a known
    // starting point and lets the test note which object stands in while no module is present.
    module.Cleanup();
    // GetInputModule returns a reference, so there is an object even without the module. The test
    // tells the two apart by address.
    IInput* absent = &GetInputModule();
    EXPECT_EQ(nullptr, InputSlot(PlayerLoopCallbacks::kPreUpdateNewInputUpdate));

    module.Initialize();
    IInput* first = &GetInputModule();
    ASSERT_NE(absent, first);
    module.Initialize();  // guarded: the same object stays
    EXPECT_EQ(first, &GetInputModule());

    // A new state has no devices or queued events, so the updates below see nothing left over from
    // earlier tests.
    InputSystem::DestroyState();
    InputSystem::CreateState();
    // The two update steps carry a word the loop reads first: false without a managed input system
    // (an update would return at once), true once managed calls are installed, false again after.
    const int steps[] = {PlayerLoopCallbacks::kPreUpdateNewInputUpdate,
        PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate};
    for (int slot : steps)
    {
        // The loop must hold the address of the backend's own word and not a copy. Only then does
        // installing or removing managed calls show in the loop without registering the step
        // again.
        ASSERT_EQ(InputSystem::GetUpdateMayRunWord(), GetPlayerLoopCallbacks().hasWork[slot]) << slot;
        EXPECT_FALSE(*GetPlayerLoopCallbacks().hasWork[slot]) << slot;
    }
    {
        // The fake installs its managed calls when constructed and removes them when destroyed, so
        // the word is true only inside this block.
        InputFakeManagedSide managed;
        EXPECT_TRUE(*InputSystem::GetUpdateMayRunWord());
        const int slots[] = {PlayerLoopCallbacks::kPreUpdateNewInputUpdate,
            PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate, PlayerLoopCallbacks::kHookNewInputBeforeRender};
        for (int slot : slots)
        {
            ASSERT_NE(nullptr, InputSlot(slot)) << slot;
            InputSlot(slot)();
        }
        // Each entry point passes its own update type: 1 from the pre-update step, 2 from the
        // fixed update and 4 from the before-render hook. A slot wired to the wrong function would
        // change this list.
        EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), managed.beforeUpdates);
    }
    EXPECT_FALSE(*InputSystem::GetUpdateMayRunWord());

    // The time-reset callback is registered once however often the module starts.
    const uint32_t resetCallbacks = GlobalCallbacks::Get().timeReset.GetCount();
    // The count was taken with the module running. If starting again added a second callback, or
    // cleanup took one away for good, the numbers would differ.
    module.Cleanup();
    module.Initialize();
    EXPECT_EQ(resetCallbacks, GlobalCallbacks::Get().timeReset.GetCount());
    // Invoking the callback by hand shows that it is connected to the backend, which then reports
    // a time that is not negative.
    GlobalCallbacks::Get().timeReset.Invoke();
    EXPECT_GE(InputSystem::GetLastTimeReset(), 0.0);

    module.Cleanup();
    EXPECT_EQ(absent, &GetInputModule());
    for (int slot : {PlayerLoopCallbacks::kPreUpdateNewInputUpdate,
             PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate, PlayerLoopCallbacks::kHookNewInputBeforeRender})
        EXPECT_EQ(nullptr, InputSlot(slot)) << slot;
    for (int slot : steps)
        EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().hasWork[slot]) << slot;
    // The module is started again for the tests that follow, and the state is replaced because
    // this test changed it.
    module.Initialize();
    InputSystem::DestroyState();
    InputSystem::CreateState();
}

// Sends one call of each kind through IInput and then runs a single update, so that everything the
// backend collected arrives at the fake at once.
TEST(InputModuleTest, InterfaceRoutesToTheBackend)
{
    InputModuleCallbacks module;
    module.Initialize();
    IInput* input = &GetInputModule();
    InputSystem::DestroyState();
    InputSystem::CreateState();
    InputFakeManagedSide managed;
    // Discoveries are held back until this flag is set; without it the list checked below would
    // stay empty.
    InputSystem::SetHasDeviceDiscoveredCallback(true);

    InputDeviceDescription description;
    description.interfaceName = "iOS";
    description.type = "Gyro";
    description.capabilities = "{}";
    // The three ways to register share one ID sequence, which starts at 1 in the new state.
    EXPECT_EQ(1, input->RegisterDevice(description, nullptr));
    EXPECT_EQ(2, input->RegisterDeviceWithCapabilities(description, nullptr));
    EXPECT_EQ(3, input->RegisterDevice("{\"interface\":\"XR\"}", nullptr));
    input->DeviceConfigurationChanged(2, 1.0);
    EXPECT_TRUE(input->QueueValueEvent(InputFourCC('K', 'E', 'Y', 'S'), 1, 5, 1.0));
    input->RemoveDevice(3, 1.0);
    {
        // The capture is limited to this block so that it holds the text logged by Initialize.
        LogCapture log;
        input->Initialize();
        EXPECT_NE(std::string::npos, log.ConsoleText().find("New input system (experimental) initialized\n"));
    }
    InputSystem::Update(kInputUpdateDynamic);

    // The three registrations arrive in order. The first leaves the capabilities out although the
    // description has them, the second writes them as a JSON string, and the third passes the
    // caller's text on unchanged.
    ASSERT_EQ(3u, managed.discoveries.size());
    EXPECT_EQ(std::string::npos, managed.discoveries[0].second.find("capabilities"));
    EXPECT_NE(std::string::npos, managed.discoveries[1].second.find("\"capabilities\":\"{}\""));
    EXPECT_EQ("{\"interface\":\"XR\"}", managed.discoveries[2].second);
    // Three calls queued events: the configuration change, the KEYS value and the removal. They
    // arrive in that order, so the removal is at index 2.
    ASSERT_EQ(3u, managed.events.size());
    EXPECT_EQ(kInputEventDeviceConfig, managed.events[0].type);
    EXPECT_EQ(2, managed.events[0].deviceId);
    EXPECT_EQ(kInputEventDeviceRemoved, managed.events[2].type);
    InputSystem::SetHasDeviceDiscoveredCallback(false);
    InputSystem::DestroyState();
    InputSystem::CreateState();
}

TEST(InputModuleTest, WithoutTheModuleCallsReachNoBackend)
{
    InputModuleCallbacks module;
    module.Cleanup();
    InputSystem::DestroyState();
    InputSystem::CreateState();
    {
        // The fake and the discovery flag are set up just as in the routing test. Anything that
        // did reach the backend would therefore be recorded, which gives the empty lists below
        // their meaning.
        InputFakeManagedSide managed;
        InputSystem::SetHasDeviceDiscoveredCallback(true);
        IInput& input = GetInputModule();
        InputDeviceDescription description;
        description.interfaceName = "iOS";
        // Valid device IDs start at 1, so 0 tells the caller that no device was registered.
        EXPECT_EQ(0, input.RegisterDevice(description, nullptr));
        EXPECT_EQ(0, input.RegisterDeviceWithCapabilities(description, nullptr));
        EXPECT_EQ(0, input.RegisterDevice("{\"interface\":\"XR\"}", nullptr));
        EXPECT_FALSE(input.QueueValueEvent(InputFourCC('K', 'E', 'Y', 'S'), 1, 5, 1.0));
        input.DeviceConfigurationChanged(1, 1.0);
        input.RemoveDevice(1, 1.0);
        InputSystem::Update(kInputUpdateDynamic);
        EXPECT_TRUE(managed.discoveries.empty());
        EXPECT_TRUE(managed.events.empty());
        InputSystem::SetHasDeviceDiscoveredCallback(false);
    }
    // Later tests expect a running module, so it is started again before the state is replaced.
    module.Initialize();
    InputSystem::DestroyState();
    InputSystem::CreateState();
}
