// The ten XR callback lists run from the player-loop steps, the render-sync fence, the session
// kind over the test provider, and trace output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/Tracing/XRTrace.h"
#include "Modules/XR/XRCallbacks.h"
#include "Modules/XR/XRModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Drives the XR callback lists and a test session by hand, with no running player loop, and
    // checks what each step sets off. Plain functions serve as recorders, so what they see goes
    // into namespace-level vectors that have to be cleared before use. The fixture registers one
    // numbered recorder per list and takes it off again, because the lists are global and would
    // carry the recorders into later tests. The remaining tests use the module registry, a
    // provider plugin whose state the test scripts, and the trace interface.
    std::vector<int> s_XRFrameOrder;
    std::vector<bool> s_XRFrameFlags;

    // The list number is a template argument because the lists take plain function pointers: each
    // N gives a distinct function, which can be registered and later unregistered by its own
    // address.
    template<int N>
    void RecordXRList()
    {
        s_XRFrameOrder.push_back(N);
    }

    void RecordXRFlag(bool flag)
    {
        s_XRFrameFlags.push_back(flag);
    }

    // Goes through the player-loop slot table instead of calling the step directly, so a step that
    // was never installed in its slot is noticed too.
    void CallXRSlot(int slot)
    {
        GetPlayerLoopCallbacks().slots[slot]();
    }

    // The ten lists, each with a recorder, removed again when the test ends.
    struct XRFrameListsTest : ::testing::Test
    {
        void SetUp() override
        {
            s_XRFrameOrder.clear();
            s_XRFrameFlags.clear();
            XRCallbacks& c = GetXRCallbacks();
            // The tests call the slots without checking them, so the steps are installed before
            // anything else.
            c.InstallSteps();
            c.earlyUpdateFirst.Register(&RecordXRList<0>);
            c.earlyUpdateSecond.Register(&RecordXRList<1>);
            c.update.Register(&RecordXRList<2>);
            c.fixedUpdate.Register(&RecordXRList<3>);
            c.frameStarted.Register(&RecordXRList<4>);
            c.frameComplete.Register(&RecordXRList<5>);
            c.postPresent.Register(&RecordXRList<6>);
            c.pauseChanged.Register(&RecordXRFlag);
        }
        void TearDown() override
        {
            XRCallbacks& c = GetXRCallbacks();
            c.earlyUpdateFirst.Unregister(&RecordXRList<0>);
            c.earlyUpdateSecond.Unregister(&RecordXRList<1>);
            c.update.Unregister(&RecordXRList<2>);
            c.fixedUpdate.Unregister(&RecordXRList<3>);
            c.frameStarted.Unregister(&RecordXRList<4>);
            c.frameComplete.Unregister(&RecordXRList<5>);
            c.postPresent.Unregister(&RecordXRList<6>);
            c.pauseChanged.Unregister(&RecordXRFlag);
            // Only the fence test registers this recorder, but it is removed here so that it goes
            // away however that test ends; after the other test the call finds nothing to remove.
            c.renderSync.Unregister(&RecordXRList<9>);
        }
    };
}

TEST_F(XRFrameListsTest, TheSixStepsRunTheirLists)
{
    typedef PlayerLoopCallbacks S;
    // Seven calls give eight entries, since the first two steps together run lists 0, 1 and 2. The
    // fixed step is called twice, as can happen within one frame, and gives 3 twice.
    for (int slot : {S::kInitializationXREarlyUpdate, S::kEarlyUpdateXRUpdate, S::kFixedUpdateXRFixedUpdate,
             S::kFixedUpdateXRFixedUpdate, S::kHookXRFrameStarted, S::kHookXRFrameComplete, S::kHookXRAfterPresent})
        CallXRSlot(slot);
    EXPECT_EQ(s_XRFrameOrder, (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6}));
    // Pausing has no slot in the loop above; it arrives through the global player callback, which
    // passes its flag on to the list.
    GlobalCallbacks::Get().playerPause.Invoke(true);
    GlobalCallbacks::Get().playerPause.Invoke(false);
    EXPECT_EQ(s_XRFrameFlags, (std::vector<bool>{true, false}));
}

TEST_F(XRFrameListsTest, TheRenderSyncListWaitsForTheFrameFenceOnlyWhenItHasEntries)
{
    RecordingGfxDevice device;
    device.SetNextCPUFence(5);
    GfxDevice* saved = InstalledGfxDevice();
    SetGfxDevice(&device);

    // With the render-sync list empty the step must not touch the fence at all, as waiting would
    // stall the CPU on the GPU for nobody. The frame-started recorder still runs and gives the
    // first 4.
    XRFrameStartedStep();
    EXPECT_EQ(device.CountOf("InsertCPUFence"), 0u);
    EXPECT_EQ(device.CountOf("WaitOnCPUFence"), 0u);

    GetXRCallbacks().renderSync.Register(&RecordXRList<9>);
    XRFrameStartedStep();
    EXPECT_EQ(device.CountOf("InsertCPUFence"), 1u);
    EXPECT_EQ(device.CountOf("WaitOnCPUFence"), 1u);
    // A fence recorded beforehand is the one waited for, once; the next frame inserts its own.
    XRCallbacks::InsertFrameFence();
    // The first step uses up the fence recorded above and the second has none left, so it inserts
    // one. Inserts are 1 + 1 + 1 = 3, and the three steps run with an entry in the list give 3
    // waits.
    XRFrameStartedStep();
    XRFrameStartedStep();
    EXPECT_EQ(device.CountOf("InsertCPUFence"), 3u);
    EXPECT_EQ(device.CountOf("WaitOnCPUFence"), 3u);
    // Read by step this is 4, then 9 4 three times: the render-sync list runs before the
    // frame-started list of the same step.
    EXPECT_EQ(s_XRFrameOrder, (std::vector<int>{4, 9, 4, 9, 4, 9, 4}));

    // With the device's jobs synchronised at the wait-for-present point, the render-sync run
    // synchronises them first, then inserts and waits for its fence.
    device.SetFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    // Earlier waits would be found first by the search below and spoil the order check, so the
    // recording starts afresh.
    device.ClearCalls();
    XRFrameStartedStep();
    const std::vector<std::string> calls = device.Calls();
    const auto sync = std::find(calls.begin(), calls.end(), "SyncAllAsyncJobs");
    const auto wait = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix and accepts whatever follows the name in the recorded call.
        return call.rfind("WaitOnCPUFence", 0) == 0;
    });
    // A call that was not found sits at the end of the list. A missing wait would then let the
    // order comparison pass, so both are required first.
    ASSERT_NE(sync, calls.end());
    ASSERT_NE(wait, calls.end());
    EXPECT_LT(sync - calls.begin(), wait - calls.begin());
    EXPECT_EQ(device.CountOf("SyncAllAsyncJobs"), 1u);
    SetGfxDevice(saved);
}

TEST(XRModule, InitializingTwiceRegistersTheKindsOnce)
{
    // Taken before the two calls and expected to be 12 already, so the module must have been
    // initialised by the time this test starts.
    const size_t kinds = GetXRSubsystemManager().GetDescriptorKinds().size();
    InitializeXRModule();
    InitializeXRModule();
    EXPECT_EQ(GetXRSubsystemManager().GetDescriptorKinds().size(), kinds);
    EXPECT_EQ(kinds, 12u);
}

TEST(XRModule, TheModuleAnnouncesAnEmptyClassListAndItsCallbacks)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("XR");
    ASSERT_NE(nullptr, registration);
    ModuleRegistry registry;
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // The class list is an array of pointers closed by a null one; null in the first place means
    // it has no classes.
    EXPECT_EQ(nullptr, static_cast<const void* const*>(registry.classLists[0])[0]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());
}

namespace
{
    std::vector<int> s_XRTrackingEvents;

    void RecordXRTrackingState(XRSessionSubsystem&, int32_t state)
    {
        s_XRTrackingEvents.push_back(state);
    }
}

TEST(XRSession, TrackingStateChangesRaiseEventsAndPauseReachesTheProvider)
{
    XRPluginFolder plugins;
    LogCapture log;
    const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    // Discovery has to come after the plugin folder is filled, or no descriptor named TestSession
    // would be found below.
    XRSubsystemManager::RegisterInterfacesAndDiscover();
    XRSubsystemManager& manager = GetXRSubsystemManager();
    auto* session = static_cast<XRSessionSubsystem*>(
        manager.CreateSubsystem(manager.FindNativeDescriptor("TestSession")));
    ASSERT_NE(session, nullptr);
    // This state is shared with the provider library: the test writes the tracking states to
    // report and reads back how often each hook was called.
    XRTestProviderState* state = XRPluginFolder::ProviderState(folder, "XRTestProvider");
    ASSERT_NE(state, nullptr);
    state->trackingStates[0] = 2;
    state->trackingStates[1] = 2;
    state->trackingStates[2] = 0;
    state->trackingStateCount = 3;
    s_XRTrackingEvents.clear();
    XRSessionSubsystem::SetTrackingStateChangedHandler(&RecordXRTrackingState);

    // The session exists but is not started, so the step must not reach its provider.
    XRFrameStartedStep();
    EXPECT_EQ(state->beforeRenders, 0);
    ASSERT_EQ(session->Start(), 0);
    for (int frame = 0; frame < 3; ++frame)
    {
        // The early update leads to the provider's begin-frame hook and the frame-started step to
        // its before-render hook, so three rounds count 3 of each.
        XREarlyUpdateStep();
        XRFrameStartedStep();
    }
    EXPECT_EQ(state->beginFrames, 3);
    EXPECT_EQ(state->beforeRenders, 3);
    // The scripted states are 2, 2, 0. The first 2 is a change and raises an event, the second
    // repeats it and raises none, and the 0 raises the last one.
    EXPECT_EQ(s_XRTrackingEvents, (std::vector<int>{2, 0}));
    EXPECT_EQ(session->GetLastTrackingState(), 0);
    XRPauseChangedStep(true);
    XRPauseChangedStep(false);
    EXPECT_EQ(state->pauses, 1);
    EXPECT_EQ(state->resumes, 1);

    session->Stop();
    // After the stop the early update passes the session by, so the count stays at 3.
    XREarlyUpdateStep();
    EXPECT_EQ(state->beginFrames, 3);
    // The handler is static and not tied to this session, so it is cleared lest later sessions
    // report into this test.
    XRSessionSubsystem::SetTrackingStateChangedHandler(nullptr);
}

TEST(XRSession, ARecordMissingAFunctionIsRefusedAndLeavesTheDefaults)
{
    XRSessionSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* session = static_cast<XRSessionSubsystem*>(instance);
    auto state = [](LudexSubsystemHandle, void*) { return int32_t(3); };
    auto hook = [](LudexSubsystemHandle, void*) {};
    // Lambdas without captures convert to plain function pointers. The leading null is accepted,
    // unlike a null function further on.
    LudexXRSessionProvider provider = {nullptr, state, hook, hook, hook, hook};
    EXPECT_EQ(XRSessionSubsystem::RegisterSessionProvider(session, &provider), 0);
    EXPECT_EQ(session->GetTrackingState(), 3);
    provider.Resume = nullptr;
    EXPECT_EQ(XRSessionSubsystem::RegisterSessionProvider(session, &provider), 2);
    // The refused record also drops the one accepted before: the state falls back to 0 instead of
    // staying at 3.
    EXPECT_EQ(session->GetTrackingState(), 0);
    EXPECT_EQ(XRSessionSubsystem::RegisterSessionProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRSessionSubsystem::RegisterSessionProvider(session, nullptr), 2);
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRTrace, PrintsThePrefixAndCutsLongTexts)
{
    LogCapture log;
    XRTrace::Trace(0, "%s %d", "value", 7);
    EXPECT_EQ(log.ConsoleText(), "[XR] value 7");
    log.Clear();
    const std::string longText(2000, 'x');
    auto* table = static_cast<LudexXRTraceInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRTraceInterfaceGUID));
    ASSERT_NE(table, nullptr);
    // The limit applies to the formatted text without the prefix: 1023 characters remain of 2000,
    // and with the five of the prefix the console gets 1028.
    table->Trace(0, "%s", longText.c_str());
    EXPECT_EQ(log.ConsoleText(), "[XR] " + std::string(1023, 'x'));
}
