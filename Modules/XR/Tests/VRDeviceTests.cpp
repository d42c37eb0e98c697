// The legacy VR device path on a fake device: the device list and registry, loading by name,
// the device's lifecycle and frame events, pause arbitration, VR input feeding XR input, haptics
// and recentring.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/LudexEngine.VRModule/VRModule.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Modules/XR/Tests/VRFakeDevice.h"
#include "Modules/XR/Tests/XRScriptingTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VR/VRInputSubsystem.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XRCallbacks.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/Player.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    // Fixes only the size and the density; the orientation request is left to the base class,
    // which lets a test read back what a device asked for.
    class VRTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 640; }
        int32_t GetHeight() override { return 480; }
        float GetDPI() override { return 0.0f; }
    };

    // Installed for its lifetime: the module installed before it comes back after it.
    class VRTestAudio : public IAudio
    {
    public:
        // The reference to the installed module is taken in the initialiser list, before this
        // object replaces it. Taken afterwards it would refer to this object, and the destructor
        // would put a dead module back.
        VRTestAudio() : m_Installed(GetAudioModule()) { SetAudioModule(this); }
        ~VRTestAudio() override { SetAudioModule(&m_Installed); }
        bool IsAudioDisabled() override { return disabled; }
        // Logs the first byte of the id, or -1 for a null id, even when the request is then
        // refused through accept.
        bool SetActiveOutputDriver(const LudexGUID* guid) override
        {
            requests.push_back(guid != nullptr ? int(guid->data[0]) : -1);
            return accept;
        }
        void SetActiveInputDevice(const LudexGUID* guid) override
        {
            inputRequests.push_back(guid != nullptr ? int(guid->data[0]) : -1);
        }
        bool accept = true;
        bool disabled = false;
        std::vector<int> requests;
        std::vector<int> inputRequests;

    private:
        IAudio& m_Installed;
    };

    // Turns engine strings into standard ones, so that a whole list can be compared, and printed
    // on failure, in one expectation.
    std::vector<std::string> Names(const std::vector<core::string>& names)
    {
        std::vector<std::string> out;
        for (const core::string& name : names)
            out.push_back(name.c_str());
        return out;
    }
}

TEST_F(VRDeviceTest, DeviceListPutsVrmodeNamesBeforeTheBuildSettings)
{
    struct Case
    {
        std::vector<core::string> build;
        std::vector<const char*> arguments;
        std::vector<std::string> expected;
    };
    // An empty build list yields None alone, even though the command line asks for fakevr.
    // Otherwise the command line's names come first in their own order and the build's follow:
    // "cardboard,,None" with Vuforia gives cardboard, None, Vuforia, the empty name between the
    // commas being dropped. The switch matches without regard to case, and an empty value adds
    // nothing.
    const Case cases[] = {
        {{}, {"player", "-vrmode", "fakevr"}, {"None"}},
        {{"Vuforia"}, {"player", "-VRMode", "cardboard,,None"}, {"cardboard", "None", "Vuforia"}},
        {{"Vuforia"}, {"player", "-vrmode", ""}, {"Vuforia"}},
        {{"fakevr", "None"}, {"player"}, {"fakevr", "None"}},
    };
    for (const Case& c : cases)
    {
        Enable(c.build);
        // Replaces the process's arguments for this case; the fixture's TearDown parses the saved
        // ones again.
        ParseCommandLine(int(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(Names(VRModule::BuildDeviceList()), c.expected) << c.arguments.back();
    }
}

TEST_F(VRDeviceTest, RegistryMatchesNamesWithoutCaseAndKeepsTheLaterRegistration)
{
    Enable({"FakeVR", "other"});
    // The fixture has already registered the fake device, so this registration collides with it
    // under another spelling. The lookup below returns the new spelling, which shows that the
    // later one won.
    RegisterFakeVRDevice("FAKEVR");
    RegisterFakeVRDevice("unlisted");
    ASSERT_NE(FindVRDeviceDefinition("fakevr"), nullptr);
    EXPECT_STREQ(FindVRDeviceDefinition("fakevr")->deviceName, "FAKEVR");
    // Being found takes both halves: "unlisted" is registered but not enabled, and "other" is
    // enabled but not registered.
    EXPECT_EQ(FindVRDeviceDefinition("unlisted"), nullptr);
    EXPECT_EQ(FindVRDeviceDefinition("other"), nullptr);
}

TEST_F(VRDeviceTest, BuiltInDevicesRegisterCardboardThenVuforiaThenNone)
{
    // The fixture has filled the registry already. Clearing it makes the order below come from
    // this one registration, and that order is not the order of the build settings.
    ClearVRDeviceRegistry();
    Enable({"None", "Vuforia", "cardboard"});
    RegisterBuiltInVRDevices();
    std::vector<std::string> names;
    for (const VRDeviceDefinition& definition : GetVRDeviceDefinitions())
        names.push_back(definition.deviceName);
    EXPECT_EQ(names, (std::vector<std::string>{"cardboard", "Vuforia", "None"}));
}

TEST_F(VRDeviceTest, LoadingSkipsUnknownNamesStopsAtNoneAndTriesTheNextAfterAFailure)
{
    Enable({"fakevr", "None"});
    // The fixture registered the built-in devices while the build listed fakevr alone, so they are
    // registered again now that None is listed.
    RegisterBuiltInVRDevices();
    VRModule& module = *VRModule::Get();
    // "missing" has no definition and is passed over. None ends the search, so the fakevr behind
    // it is not tried.
    module.LoadDevice({"missing", "None", "fakevr"}, true);
    EXPECT_FALSE(GetVRDevice().IsRegistered());
    EXPECT_STREQ(module.GetLoadedDeviceName().c_str(), "None");

    FakeVR().initializeResult = false;
    module.LoadDevice({"fakevr", "None"}, true);
    EXPECT_FALSE(GetVRDevice().IsRegistered());
    // A count of one also proves that the first load did not reach the fake device. The failed
    // initialisation is followed by one shutdown before the search moves on to None.
    EXPECT_EQ(FakeVR().initializeCalls, 1);
    EXPECT_EQ(FakeVR().shutdownCalls, 1);

    FakeVR().initializeResult = true;
    LogCapture log;
    module.LoadDevice({"fakevr"}, true);
    ASSERT_NE(GetLoadedVRDevice(), nullptr);
    // One failure does not bar the device: with the result set back to true, the same name loads
    // on the next request.
    EXPECT_TRUE(module.IsDeviceInitialized());
    EXPECT_NE(log.ConsoleText().find("[VRDevice] Successfully created device fakevr."), std::string::npos);
    EXPECT_STREQ(GetVRDevice().GetDeviceModel().c_str(), "Fake VR");
}

TEST_F(VRDeviceTest, TheDeviceIsCreatedBeforeGraphicsAndInitialisedBeforeTheFirstScene)
{
    const char* arguments[] = {"player", "-vrmode", "fakevr"};
    Enable({"None"});
    ParseCommandLine(3, arguments);
    Enable({"fakevr", "None"});
    // The first stage creates the device object but does not call the provider's initialise, hence
    // the count of zero below.
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Invoke();
    VRDevice* device = GetLoadedVRDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(FakeVR().initializeCalls, 0);
    EXPECT_FALSE(VRModule::Get()->IsDeviceInitialized());

    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    // The second stage initialises the object made by the first instead of creating another: the
    // pointer is the same and the provider was initialised once.
    EXPECT_EQ(GetLoadedVRDevice(), device);
    EXPECT_EQ(FakeVR().initializeCalls, 1);
    EXPECT_TRUE(device->IsActive());
    EXPECT_TRUE(device->HasInput());
}

TEST_F(VRDeviceTest, RenderSettingsSurviveAnUnloadAndReload)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->SetRenderScale(1.5f);
    device->SetRenderViewportScale(0.5f);
    // The pointer from the first load is not used past this call. The scales have to come from
    // what the module keeps, as the second load hands out the device afresh.
    VRModule::Get()->UnloadDevice();
    EXPECT_FALSE(GetVRDevice().IsRegistered());
    device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_FLOAT_EQ(device->GetRenderScale(), 1.5f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.5f);
}

// A queued re-load of the loaded device warns once from the VR module's source and loads anyway.
TEST_F(VRDeviceTest, ReloadingTheLoadedDeviceWarnsAndStillLoads)
{
    ASSERT_NE(LoadFake(), nullptr);
    VRModule& module = *VRModule::Get();
    // The same load runs with and without the warning flag, so the flag alone accounts for the
    // difference in the log.
    for (bool warn : {true, false})
    {
        SCOPED_TRACE(warn);
        LogCapture log;
        VRModule::RequestDeviceLoad({"fakevr"}, false, warn);
        // Loads at once instead of waiting for the queued request to be handled by an update.
        module.LoadDevice({"fakevr"}, true);
        ASSERT_NE(GetLoadedVRDevice(), nullptr);
        std::vector<CapturedLogEntry> warnings;
        // A load also logs its success, so the warnings are picked out before they are counted.
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.type == LogType_Warning)
                warnings.push_back(entry);
        ASSERT_EQ(warnings.size(), warn ? 1u : 0u);
        // Without the flag the list is empty, and reading warnings[0] would run past its end.
        if (!warn)
            continue;
        EXPECT_EQ(warnings[0].message,
            "Invalid request to load VR Device fakevr that is already loaded. This might cause the device to unload "
            "on some device configurations.");
        EXPECT_EQ(warnings[0].file, "Modules/VR/VRModule");
    }
}

TEST_F(VRDeviceTest, EnablingStartsRenderingOnceAndFramesSendTheirEvents)
{
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    FakeVR().events.clear();
    device->SetEnabled(true);
    // A second enable while already enabled must add no event. The four below come from the first
    // call alone.
    device->SetEnabled(true);
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e10:0", "r4:0", "e2:0", "e11:0"}));
    EXPECT_TRUE(device->IsActive());

    FakeVR().events.clear();
    GetXRCallbacks().update.Invoke();
    GetXRCallbacks().frameStarted.Invoke();
    GetXRCallbacks().frameComplete.Invoke();
    GetXRCallbacks().postPresent.Invoke();
    GetXRCallbacks().update.Invoke();
    // An entry is the event's id and its argument, and the r entries are render-thread events. The
    // argument of event 0 goes from 0 in the first update to 1 in the update after a complete
    // frame.
    EXPECT_EQ(FakeVR().events,
        (std::vector<std::string>{"e0:0", "r0:0", "e3:0", "e6:0", "r2:0", "e8:0", "r3:0", "e9:0", "e0:1"}));

    FakeVR().events.clear();
    device->SetEnabled(false);  // without a graphics device nothing reaches the render thread
    device->SetEnabled(false);
    EXPECT_TRUE(FakeVR().events.empty());
    EXPECT_FALSE(device->IsActive());
    // The frame callback is still registered with the device disabled, so the device itself has to
    // stay silent.
    GetXRCallbacks().frameStarted.Invoke();
    EXPECT_TRUE(FakeVR().events.empty());
}

// The frame hooks ask the current device: with a shim in front of the device, untouched entries reach
// the device and an overridden one is answered by its override.
TEST_F(VRDeviceTest, FrameHooksGoThroughAShimInFrontOfTheDevice)
{
    // The override is a lambda turned into a plain function pointer, which cannot capture, so the
    // count has to be static. It is zeroed by hand because a static keeps its value when the test
    // is repeated in one process.
    static int s_BeginFrames;
    s_BeginFrames = 0;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    IVRDeviceShim& shim = IVRDeviceShim::Get();
    // Held in a pointer typed after the member it replaces, so the compiler checks the signature.
    // The cast to void* below would accept a mismatched one silently.
    VRDeviceShimFunction<& IVRDevice::BeginFrame> beginFrame = [](void*) { ++s_BeginFrames; };
    shim.SetEntry(kVRShimEntryBeginFrame, VRDeviceShimEntry{reinterpret_cast<void*>(beginFrame), nullptr});
    // The installed device is now the shim's, while the pointer from LoadFake still names the real
    // one.
    ASSERT_NE(&GetVRDevice(), static_cast<IVRDevice*>(device));
    FakeVR().events.clear();
    GetXRCallbacks().update.Invoke();
    GetXRCallbacks().frameStarted.Invoke();
    GetXRCallbacks().frameComplete.Invoke();
    GetXRCallbacks().postPresent.Invoke();
    EXPECT_EQ(s_BeginFrames, 1);
    // Compared with an undisturbed frame, r0, e3 and e6 are missing: those are the events
    // BeginFrame sends, and its override answers in its place. The update and the end of the frame
    // still reach the device.
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e0:0", "r2:0", "e8:0", "r3:0", "e9:0"}));

    // Render-thread events too are answered by the entry installed when they run.
    static std::vector<int32_t> s_RenderEvents;
    s_RenderEvents.clear();
    VRDeviceShimFunction<& IVRDevice::OnRenderThreadEvent> renderEvent = [](void*, int32_t id, int32_t) {
        s_RenderEvents.push_back(id);
        return VRDeviceResultPair();
    };
    shim.SetEntry(kVRShimEntryOnRenderThreadEvent, VRDeviceShimEntry{reinterpret_cast<void*>(renderEvent), nullptr});
    FakeVR().events.clear();
    GetXRCallbacks().frameComplete.Invoke();
    // Render event 2 went to the override, so the fake device records no r2 and only event 8
    // remains. Its argument has moved on to 1 with the second completed frame.
    EXPECT_EQ(s_RenderEvents, (std::vector<int32_t>{2}));
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e8:1"}));
    // The shim is shared by the whole process, so both entries are reset; one left behind would
    // still be answering in the tests that follow.
    shim.ResetEntry(kVRShimEntryOnRenderThreadEvent);
    shim.ResetEntry(kVRShimEntryBeginFrame);
    ASSERT_FALSE(shim.IsInstalled());
    EXPECT_EQ(&GetVRDevice(), static_cast<IVRDevice*>(device));
}

TEST_F(VRDeviceTest, EnablingAsksForLandscapeAndDisablingRestoresTheOrientation)
{
    VRTestScreen screen;
    ScreenManager* previous = InstalledScreenManager();
    SetScreenManager(&screen);
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    screen.RequestOrientation(1);
    // The earlier request, 1, is replaced by 3 and has to be remembered, because disabling puts
    // the 1 back.
    device->SetEnabled(true);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    device->SetEnabled(false);
    EXPECT_EQ(screen.GetRequestedOrientation(), 1);
    screen.RequestOrientation(4);
    // A request of 4 is left as it stands, so enabling does not always force 3.
    device->SetEnabled(true);
    EXPECT_EQ(screen.GetRequestedOrientation(), 4);
    // Disabled while the test screen is still installed, so the orientation is restored on it. The
    // previous screen then goes back before this local one is destroyed.
    device->SetEnabled(false);
    SetScreenManager(previous);
}

TEST_F(VRDeviceTest, ADisconnectStopsRenderingAndReloadsTheDeviceOnceOnReconnection)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    FakeVR().connected = false;
    VRModule::Get()->Update();
    EXPECT_FALSE(device->IsActive());
    // Losing the connection only stops rendering; the reload is queued when the connection
    // returns.
    EXPECT_FALSE(VRModule::Get()->IsLoadRequested());

    FakeVR().connected = true;
    // Calls the device directly, not the module, whose update would handle the queued request
    // before it could be observed.
    device->Update();
    EXPECT_TRUE(VRModule::Get()->IsLoadRequested());
    // Without a graphics device the queued load is dropped; the reload is not queued again.
    VRModule::Get()->Update();
    EXPECT_FALSE(VRModule::Get()->IsLoadRequested());
    EXPECT_EQ(GetLoadedVRDevice(), device);
    EXPECT_TRUE(device->IsActive());  // the request's enable retried the start
    // The device is still connected, so a further update must not take the earlier reconnection
    // for a new one.
    device->Update();
    EXPECT_FALSE(VRModule::Get()->IsLoadRequested());
    // The one initialisation is LoadFake's. The dropped load did not reach the provider.
    EXPECT_EQ(FakeVR().initializeCalls, 1);
}

TEST_F(VRDeviceTest, DisablingADeviceThatNeverBecameActiveStillRunsTheStopSteps)
{
    // Disconnected before the load, so the device ends up enabled without ever becoming active,
    // the state this test needs.
    FakeVR().connected = false;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->GetEnabled());
    ASSERT_FALSE(device->IsActive());
    // Zeroed after the load, so that resets made while starting do not count.
    FakeVR().nodesResets = 0;
    // With the device inactive, the public stop returns early and resets nothing, whereas
    // disabling in the same state does run the stop steps.
    device->StopRendering();
    EXPECT_EQ(FakeVR().nodesResets, 0) << "the interface's stop asks for an active device";
    device->SetEnabled(false);
    EXPECT_EQ(FakeVR().nodesResets, 1) << "the start's support subsystems and tracked nodes are put back";
}

TEST_F(VRDeviceTest, PresenceAndAspectChangesSendDeviceStatus)
{
    FakeVR().withPresence = true;
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    // The aspect ratio changes only once the fake device updates, so the change is noticed during
    // the enable and sends a single status event.
    FakeVR().aspectAfterUpdate = 1.25f;
    device->SetEnabled(true);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"deviceStatus {\"vr_aspect_ratio\":1.25}"}));
    analytics.events.clear();

    FakeVR().presence = 1;
    device->Update();  // from no answer to a value: nothing
    FakeVR().presence = 0;
    device->Update();
    // The presence is 0 both before and after this update, so the event from the change of 1 to 0
    // stays the only one.
    device->Update();
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"deviceStatus {\"vr_user_presence\":0}"}));
    EXPECT_EQ(device->GetUserPresence(), 0);
}

TEST_F(VRDeviceTest, NeitherSideLiftsAPauseTheOtherHolds)
{
    // Makes the device pause the player itself while it is active, which is why the application's
    // own request is refused below.
    FakeVR().devicePausesPlayer = 1;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // The player asks the current device through its services.
    EnginePlayerCoreServices services;
    EXPECT_TRUE(services.HasVRDevice());
    EXPECT_TRUE(device->CanChangePauseState(1, 2));
    EXPECT_TRUE(services.VRRefusesPause(2));  // the device owns the pause while active
    services.NotifyVRPause(true);
    // One notification produces two records: event 17 on the device and event 6 on the render
    // thread, both with argument 1 for paused.
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e17:1", "r6:1"}));
    device->StopRendering();
    // With rendering stopped the device no longer owns the pause, so the state 2 it refused before
    // is accepted and recorded as the application's request.
    EXPECT_TRUE(device->CanChangePauseState(0, 2));
    EXPECT_EQ(device->GetAppPauseRequest(), 2);
    EXPECT_TRUE(device->CanChangePauseState(2, 0));  // the device holds no pause
}

// The device's pause request goes through the player's own pause change, so the player asks the
// device, records the device's side and tells the device when the pause ends.
TEST_F(VRDeviceTest, ADevicePauseRequestPausesThePlayerUntilTheDeviceLiftsIt)
{
    static int s_PausedCalls;
    s_PausedCalls = 0;
    EnginePlayerCoreServices services;
    PlayerCoreServices& previous = GetPlayerCoreServices();
    // The pause change runs through the installed player services, so these have to be in place
    // before the device is loaded. They are local, hence the swap back at the end.
    SetPlayerCoreServices(&services);
    FakeVR().withPause = true;
    // The hook fills in the provider's function table during the load. Its callbacks are plain
    // function pointers, so the counter they touch is static.
    FakeVR().configure = [](VRDeviceData* data) { data->onPaused = [] { ++s_PausedCalls; }; };
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);

    FakeVR().pauseRequested = true;
    // The device polls the provider's wish here; setting the flag alone changes nothing.
    device->UpdatePauseState();
    EXPECT_EQ(GetPlayerPause(), int32_t(kPlayerPausedWithoutNotification));
    EXPECT_EQ(device->GetDevicePauseRequest(), 1);
    EXPECT_EQ(s_PausedCalls, 1);
    // The application asks to run again while the device still holds its request. The state must
    // not move, since each side can lift only its own pause.
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_EQ(GetPlayerPause(), int32_t(kPlayerPausedWithoutNotification)) << "the application cannot lift it";

    FakeVR().events.clear();
    FakeVR().pauseRequested = false;
    device->UpdatePauseState();
    EXPECT_EQ(GetPlayerPause(), int32_t(kPlayerRunning));
    EXPECT_EQ(device->GetDevicePauseRequest(), 0);
    // The paused callback belongs to the start of a pause and is not called again when the pause
    // ends, while event 17 and render event 6 do report the end with argument 0.
    EXPECT_EQ(s_PausedCalls, 1);
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e17:0", "r6:0"}));
    // The player's pause state is global, so it is put back to running for the next test.
    SetPlayerPauseState(kPlayerRunning);
    SetPlayerCoreServices(&previous);
}

TEST_F(VRDeviceTest, NodesAndControllersBecomeXRInputDevices)
{
    // The second argument groups nodes into devices. The three nodes with id 77 become one HMD and
    // the node with id 5 becomes a device of its own; together with the pad that makes three.
    FakeVR().nodes = {FakeNode(0, 77, -0.03f), FakeNode(1, 77, 0.03f), FakeNode(3, 77, 0.0f), FakeNode(4, 5, 0.5f)};
    VRControllerState pad = FakeController("Pad", 9);
    pad.axes[0] = 0.25f;
    pad.axes[2] = 0.75f;
    pad.buttons[3] = 1;
    FakeVR().controllers = {pad};
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    GetXRCallbacks().update.Invoke();

    VRInputSubsystem& input = VRInputSubsystem::Get();
    ASSERT_EQ(input.GetDevices().size(), 3u);
    const LudexXRInputDeviceDefinition& hmd = input.GetDevices()[0]->record.definition;
    EXPECT_STREQ(hmd.deviceName.c_str(), "HMD");
    EXPECT_EQ(hmd.inputFeatures.size(), 26u);
    EXPECT_STREQ(input.GetDevices()[1]->record.definition.deviceName.c_str(), "Node4");

    const XRInputDeviceRecord& controller = input.GetDevices()[2]->record;
    // Guards the three indexed reads below, which would otherwise run past the end of a shorter
    // list.
    ASSERT_GE(controller.definition.inputFeatures.size(), 3u);
    EXPECT_STREQ(controller.definition.inputFeatures[0].name.c_str(), "Axis0");
    EXPECT_STREQ(controller.definition.inputFeatures[1].name.c_str(), "Axis2");
    EXPECT_STREQ(controller.definition.inputFeatures[2].name.c_str(), "Button3");
    float value = 0.0f;
    // The index counts the controller's features, not its axes: Axis1 has no feature, so Axis2
    // sits at index 1 and Button3 at index 2.
    EXPECT_TRUE(ReadAxis1D(controller, 1, value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    bool pressed = false;
    EXPECT_TRUE(ReadBinary(controller, 2, pressed));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"deviceStatus {\"vr_active_controllers\":[\"Pad\"]}"}));

    Vector3f leftEye;
    ASSERT_TRUE(XRInputTracking::Get().GetNodePosition(0, leftEye));
    EXPECT_FLOAT_EQ(leftEye.x, -0.03f);
    // The distance between the eye nodes: 0.03 minus -0.03 is 0.06.
    EXPECT_NEAR(device->GetUserIPD(), 0.06f, 1e-6f);

    // A device the provider stops reporting goes at the next sweep that follows a node update.
    FakeVR().controllers.clear();
    // Takes out the hand node, which was added last. The three nodes with id 77 stay, so the HMD
    // is the one device left.
    FakeVR().nodes.pop_back();
    GetXRCallbacks().update.Invoke();
    EXPECT_EQ(input.GetDevices().size(), 1u);
}

TEST_F(VRDeviceTest, UnusedNodesAndNonSingletonNodesAnswerNeutrally)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    VRInput& input = *device->GetInput();
    // The fake device reports no nodes yet, so reading a node gives zero and identity instead of
    // failing.
    EXPECT_EQ(input.GetLocalPosition(3, 0), Vector3f::zero);
    EXPECT_TRUE(CompareApproximately(input.GetLocalRotation(3, 0), Quaternionf::identity));
    EXPECT_EQ(device->GetUserIPD(), 0.0f);
    // Opened after the reads above, so the count of two covers just the two reads of non-singleton
    // nodes below.
    LogCapture log;
    EXPECT_EQ(input.GetLocalPosition(6, 0), Vector3f::zero);
    EXPECT_TRUE(CompareApproximately(input.GetLocalRotation(8, 0), Quaternionf::identity));
    ASSERT_EQ(log.Count(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(log.Entries()[i].file, "Modules/VR/VRInput");
        // Tested as a mask, since the mode may carry other bits besides the scripting warning's.
        EXPECT_EQ(log.Entries()[i].mode & kLogModeScriptingWarning, kLogModeScriptingWarning);
    }
    EXPECT_EQ(log.Messages()[1],
        "Calling InputTracking.GetLocalRotation(XRNode) with a non-singleton node.  Please use "
        "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.");
    FakeVR().nodes = {FakeNode(3, 77, 1.0f)};
    device->EarlyUpdate();
    dynamic_array<VRNodeState> states(kMemVR);
    input.GetNodeStates(states);
    EXPECT_EQ(states.size(), 1u);
    // The scripting-side tracking must have been refreshed by the same update as the input. A
    // differing count would mean it answers from an older set of nodes.
    EXPECT_EQ(input.GetTracking().GetUpdateCount(), input.GetUpdateCount());
    EXPECT_EQ(input.GetTracking().GetLocalPosition(3), Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(VRDeviceTest, ImpulsesQueueSamplesThatFlushesSendAsTheDeviceHasRoom)
{
    FakeVR().haptics = {1, true, true, {}, 320, 64, 20};
    // The 12 is the room the fake device reports for each flush, so a longer queue goes out in
    // pieces.
    FakeVR().bufferState = {12, 0};
    FakeVR().nodes = {FakeNode(4, 5, 0.0f)};
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();  // the hand device appears and its haptics are learnt
    VRHapticBuffers& haptics = device->GetInput()->GetHaptics();
    // At the 320 samples per second reported above, 0.1 s makes 32 samples. Strength 0.5 of 255 is
    // 127.5, cut down to 127.
    ASSERT_TRUE(haptics.SendImpulse(5, 0, 0.5f, 0.1f));
    VRHapticChannelBuffer queued;
    ASSERT_TRUE(haptics.GetChannelBuffer(5, 0, queued));
    EXPECT_EQ(queued.writeEnd, 32u);
    EXPECT_EQ(queued.samples[31], 127);
    haptics.Flush();
    haptics.Flush();
    haptics.Flush();
    haptics.Flush();
    // The 32 queued samples leave as 12, 12 and 8. The fourth flush finds nothing pending and
    // makes no call.
    EXPECT_EQ(FakeVR().hapticCalls,
        (std::vector<std::string>{"buffer 5 0 12 127", "buffer 5 0 12 127", "buffer 5 0 8 127"}));

    FakeVR().hapticCalls.clear();
    // An impulse of no length is accepted but queues nothing, as the next flush shows by sending
    // only the three bytes of SendBuffer.
    EXPECT_TRUE(haptics.SendImpulse(5, 0, 1.0f, 0.0f));
    // The device reports a single channel, so channel 1 is out of range.
    EXPECT_FALSE(haptics.SendImpulse(5, 1, 1.0f, 0.1f));
    EXPECT_FALSE(haptics.SendImpulse(5, 0, -1.0f, 0.1f));
    EXPECT_FALSE(haptics.SendImpulse(5, 0, 1.0f, 1e9f));
    // NaN compares false with any bound, so a check made only of "less than" and "greater than"
    // tests would let it through. Strength and duration both have to refuse it.
    EXPECT_FALSE(haptics.SendImpulse(5, 0, std::nanf(""), 0.1f));
    EXPECT_FALSE(haptics.SendImpulse(5, 0, 1.0f, std::nanf("")));
    const uint8_t bytes[3] = {9, 9, 9};
    EXPECT_TRUE(haptics.SendBuffer(5, 0, bytes, 3));
    haptics.Flush();
    haptics.Stop(5);
    // A stop is passed on to the device even when nothing is queued, so two stops give two calls.
    haptics.Stop(5);
    EXPECT_EQ(FakeVR().hapticCalls, (std::vector<std::string>{"buffer 5 0 3 9", "stop 5", "stop 5"}));

    // A device with no room takes an empty chunk; the queue stays pending and a stop drops it.
    FakeVR().hapticCalls.clear();
    FakeVR().bufferState = {0, 20};
    EXPECT_TRUE(haptics.SendBuffer(5, 0, bytes, 3));
    // Sends an empty chunk, recorded with a length of 0, and keeps the three bytes queued.
    haptics.Flush();
    haptics.Stop(5);
    // There is room again, so a flush would now send anything still queued. The silence proves
    // that the stop emptied the queue.
    FakeVR().bufferState = {12, 0};
    haptics.Flush();
    EXPECT_EQ(FakeVR().hapticCalls, (std::vector<std::string>{"buffer 5 0 0", "stop 5"}));
    ASSERT_TRUE(haptics.GetChannelBuffer(5, 0, queued));
    EXPECT_EQ(queued.writeEnd, 0u);
}

TEST_F(VRDeviceTest, DeviceCommandsReachHapticsAndRecentre)
{
    FakeVR().haptics = {2, true, true, {}, 320, 64, 20};
    FakeVR().nodes = {FakeNode(4, 5, 0.0f)};
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    VRInputSubsystem& input = VRInputSubsystem::Get();
    // Commands address a device by this combined id, made of the subsystem's id and the provider's
    // own device id, here 5.
    const uint64_t hand = MakeXRInputDeviceId(input.GetSubsystemId(), 5);

    uint8_t capabilities[20] = {};
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticCapabilities, hand, capabilities, 20), 0);
    uint32_t words[5];
    // Copied into words because a byte array is not guaranteed to be aligned for 32-bit reads.
    memcpy(words, capabilities, 20);
    // The reply starts with the channel count the provider gave, 2.
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[3], 4096u);
    EXPECT_EQ(words[4], 20u);

    std::vector<uint8_t> buffer(8 + kVRHapticBufferLimit);
    // The first eight bytes are a header of channel and sample count. The count is one over the
    // limit, so the command is refused with 2, and no part of it may reach the queue.
    const uint32_t tooLong[2] = {0, kVRHapticBufferLimit + 1};
    memcpy(buffer.data(), tooLong, 8);
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticBuffer, hand, buffer.data(), uint32_t(buffer.size())), 2);
    VRHapticChannelBuffer queued;
    ASSERT_TRUE(device->GetInput()->GetHaptics().GetChannelBuffer(5, 0, queued));
    EXPECT_EQ(queued.writeEnd, 0u);
    // One byte short of the 20 the reply needs, so it is refused before anything is written.
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticCapabilities, hand, capabilities, 19), 1);
    // The next id up is 6, and no such device has been reported yet.
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticCapabilities, hand + 1, capabilities, 20), 1);
    // A device the provider gives no haptics has no capability record: the commands are taken and send
    // nothing.
    FakeVR().haptics = {};
    FakeVR().nodes.push_back(FakeNode(4, 6, 0.0f));
    device->EarlyUpdate();
    const uint64_t plain = MakeXRInputDeviceId(input.GetSubsystemId(), 6);
    // Makes sure the device exists; otherwise the results below could not be told apart from those
    // for an unknown id.
    ASSERT_NE(input.GetDevice(plain), nullptr);
    uint8_t untouched[20] = {};
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticCapabilities, plain, untouched, 20), 0);
    // Success is returned with the caller's bytes left as they were, so a caller cannot take a
    // result of 0 as proof that capabilities were written.
    EXPECT_EQ(std::vector<uint8_t>(untouched, untouched + 20), std::vector<uint8_t>(20, 0));
    const float impulse[3] = {0.0f, 1.0f, 0.1f};
    uint8_t impulseBytes[12];
    memcpy(impulseBytes, impulse, 12);
    FakeVR().hapticCalls.clear();
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticImpulse, plain, impulseBytes, 12), 0);
    // The same oversized command that the first hand refused with 2 is taken with 0 here, as the
    // device has no haptics to check it against.
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandHapticBuffer, plain, buffer.data(), uint32_t(buffer.size())), 0);
    EXPECT_TRUE(FakeVR().hapticCalls.empty());

    FakeVR().events.clear();
    uint8_t none[4] = {};
    // A device the subsystem does not know is refused, recentring included.
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandRecenter, hand + 100, none, 4), 1);
    EXPECT_TRUE(FakeVR().events.empty());
    EXPECT_EQ(XRInputHub::Get().HandleEvent(kVRCommandRecenter, hand, none, 4), 0);
    // Recentring through the tracking object sends the same event as the command, so the list
    // below holds it twice.
    device->GetInput()->GetTracking().Recenter();
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e15:0", "e15:0"}));
}

TEST_F(VRDeviceTest, OnlyASingleSceneLoadResetsTheTrackedNodes)
{
    // The module listens on the scene-loaded list, which carries the load mode.
    const CallbackArray3<int32_t, AwakeFromLoadQueue&, int32_t>& loaded = GlobalCallbacks::Get().afterSceneAwake;
    bool registered = false;
    // Other modules may listen on this list as well, so the entry is looked for by its function
    // pointer and not by position.
    for (uint32_t i = 0; i < loaded.GetCount(); ++i)
        registered = registered || loaded.GetEntry(i).function == reinterpret_cast<void*>(&VRModule::OnSceneLoaded);
    EXPECT_TRUE(registered);

    ASSERT_NE(LoadFake(), nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    const struct
    {
        int32_t mode;
        int resets;
    } cases[] = {{kSceneLoadFirstScene, 0}, {kSceneLoadAdditive, 0}, {kSceneLoadSingle, 1}};
    for (const auto& c : cases)
    {
        // Measured as a difference, because the load itself and the earlier cases may already have
        // reset the nodes.
        const int before = FakeVR().nodesResets;
        // Calls the listener directly with each mode; the first scene and an additive load must
        // leave the tracked nodes alone.
        VRModule::OnSceneLoaded(0, queue, c.mode);
        EXPECT_EQ(FakeVR().nodesResets - before, c.resets) << "load mode " << c.mode;
    }
}

TEST_F(VRDeviceTest, XRSettingsEnabledFollowsTheDevice)
{
    // Stored in a typed pointer, which pins the signature as well as the answers. With no device
    // loaded, the answer is false.
    bool (*getEnabled)() = &XRSettingsGetEnabled;
    EXPECT_FALSE(getEnabled());
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(getEnabled());
    device->SetEnabled(false);
    EXPECT_FALSE(getEnabled());
}

namespace
{
    // Shared by both listeners, which are plain functions without an object to write to. The
    // prefixes keep the order of the calls visible.
    std::vector<std::string> s_LoadedNames;
    void FirstListener(System::String* name)
    {
        s_LoadedNames.push_back("first " + XRScriptText(name));
    }
    void SecondListener(System::String* name)
    {
        s_LoadedNames.push_back("second " + XRScriptText(name));
    }

    // The VR device path with "LudexEngine.VRModule.dll" loaded, as scripts see it.
    struct VRScriptingTest : VRDeviceTest
    {
        // Starts the managed runtime once for the whole suite, before the first fixture is set up.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            // Made after the base setup, which has saved the manager context by then, so whatever
            // changes there is undone by the base TearDown.
            mono = Physics2DTests::NewModuleMonoManager("LudexEngine.VRModule.dll");
            s_LoadedNames.clear();
        }
        void TearDown() override
        {
            // The listener list is a static of the managed class and would carry this test's
            // delegates into the next one. It is emptied before the mono manager goes.
            LudexEngine::VRModule::XRDevice::loadedDeviceListeners = nullptr;
            Object::DestroyObject(mono);
            VRDeviceTest::TearDown();
        }

        MonoManager* mono = nullptr;
    };
}

TEST_F(VRScriptingTest, ScriptsReadEnabledFromTheCurrentDevice)
{
    using LudexEngine::VRModule::XRSettings;
    EXPECT_FALSE(XRSettings::get_enabled());
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(XRSettings::get_enabled());
    device->SetEnabled(false);
    EXPECT_FALSE(XRSettings::get_enabled());
}

TEST_F(VRScriptingTest, ListenersHearEachLoadedDeviceOnceInOrder)
{
    using LudexEngine::VRModule::XRDevice;
    // Without listeners the engine's call does nothing.
    LoadFake();
    // Uses up the announcement of the first load while nobody listens, so listeners added later
    // are not told about it.
    VRModule::Get()->Update();

    ostrel::AddHandler(XRDevice::loadedDeviceListeners,
        ostrel::NewDelegate<XRDevice::DeviceLoadedListener, &FirstListener>());
    ostrel::AddHandler(XRDevice::loadedDeviceListeners,
        ostrel::NewDelegate<XRDevice::DeviceLoadedListener, &SecondListener>());
    VRModule::Get()->Update();
    EXPECT_TRUE(s_LoadedNames.empty());  // told once, when it loaded

    LoadFake();
    EXPECT_TRUE(s_LoadedNames.empty());  // the next update tells
    VRModule::Get()->Update();
    // The second update must stay quiet, since a load is announced once. Each listener therefore
    // appears once below, in the order they were added.
    VRModule::Get()->Update();
    EXPECT_EQ(s_LoadedNames, (std::vector<std::string>{"first fakevr", "second fakevr"}));
}

TEST_F(VRDeviceTest, TheDefinitionsAudioDevicesAreAppliedAgainWhenTheyChange)
{
    // In place before the load, because loading already asks for output 5 and input 7.
    VRTestAudio audio;
    FakeVR().outputId[0] = 5;
    FakeVR().inputId[0] = 7;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();  // unchanged: nothing asked
    FakeVR().outputId[0] = 6;
    audio.accept = false;
    {
        LogCapture log;
        device->EarlyUpdate();
        EXPECT_TRUE(log.Contains("XR: Error setting active audio output driver.  Falling back to default."));
    }
    audio.accept = true;
    device->EarlyUpdate();  // the refused id was not recorded: asked again
    device->EarlyUpdate();
    VRModule::Get()->UnloadDevice();
    // The 5 comes from the load, the first 6 is refused, the second 6 is accepted and so not asked
    // a fourth time, and the -1 is the return to the default driver at unload.
    EXPECT_EQ(audio.requests, (std::vector<int>{5, 6, 6, -1}));
    // The input device is the audio module's active one with every output request.
    EXPECT_EQ(audio.inputRequests, (std::vector<int>{7, 7, 7}));
}

TEST_F(VRDeviceTest, WithAudioDisabledNothingIsAppliedButShutdownFallsBackToTheDefaultDriver)
{
    VRTestAudio audio;
    audio.disabled = true;
    FakeVR().outputId[0] = 5;
    FakeVR().inputId[0] = 7;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // An explicit request is ignored as well while audio is disabled, so the unload's -1 is the
    // only entry recorded.
    device->ApplyAudioDevices();
    VRModule::Get()->UnloadDevice();
    EXPECT_EQ(audio.requests, (std::vector<int>{-1}));
    EXPECT_TRUE(audio.inputRequests.empty());
}

namespace
{
    // A playing scene's camera at (1, 0, 0) and a fake device whose centre eye stands 1.5 up.
    struct TrackedCameraScene
    {
        explicit TrackedCameraScene(bool optedOut) : wasPlaying(IsWorldPlayingThisFrame())
        {
            SetWorldPlayingThisFrame(true);
            transform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
            camera.SetVRHeadTrackingDisabled(optedOut);
            GetRenderManager().AddCamera(camera);
            // Lets the fake device move cameras with its nodes. The one node given is the centre
            // eye, raised to 1.5 through the y element of its position.
            FakeVR().followNodes = true;
            FakeVR().nodes = {FakeNode(2, 77, 0.0f)};
            FakeVR().nodes[0].position[1] = 1.5f;
        }
        // The camera leaves the render manager before its object is destroyed, so the manager does
        // not keep a pointer to a dead camera.
        ~TrackedCameraScene()
        {
            GetRenderManager().RemoveCamera(camera);
            DestroyObjectHighLevel(&object);
            SetWorldPlayingThisFrame(wasPlaying);
        }

        // Playing before the object is made, as a scene in play would be.
        static bool StartPlaying()
        {
            const bool was = IsWorldPlayingThisFrame();
            SetWorldPlayingThisFrame(true);
            return was;
        }

        const bool wasPlaying = StartPlaying();
        // The two references below are taken from this object, and members are initialised in
        // declaration order, so it has to stay above them.
        GameObject& object = CreateGameObject("VR Camera", "Transform", "Camera", nullptr);
        Transform& transform = *object.QueryComponent<Transform>();
        Camera& camera = *object.QueryComponent<Camera>();
    };
}

TEST_F(VRDeviceTest, EyeCamerasFollowTheCentreEyeFromTheirPoseAndAreRestoredWhenRenderingStops)
{
    TrackedCameraScene scene(false);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(scene.camera.GetTargetEye(), 0);
    device->EarlyUpdate();
    // The eye's offset is added to the pose the camera had: (1, 0, 0) plus 1.5 up.
    EXPECT_EQ(scene.transform.GetLocalPosition(), Vector3f(1.0f, 1.5f, 0.0f));
    device->SetPositionalTrackingDisabled(true);  // rotation only from now on
    FakeVR().nodes[0].position[1] = 3.0f;
    device->EarlyUpdate();
    // The node has moved to 3 but the camera keeps the 1.5 it last received; switching positional
    // tracking off does not send it back to its start.
    EXPECT_EQ(scene.transform.GetLocalPosition(), Vector3f(1.0f, 1.5f, 0.0f));
    device->StopRendering();
    // Stopping restores the pose from before tracking, not the last tracked one.
    EXPECT_EQ(scene.transform.GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(VRDeviceTest, AnEyeCameraThatOptedOutOfHeadTrackingKeepsItsPose)
{
    TrackedCameraScene scene(true);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // The camera does target an eye, so the untouched pose below is due to the opt-out and not to
    // the camera being ignored.
    ASSERT_NE(scene.camera.GetTargetEye(), 0);
    device->EarlyUpdate();
    EXPECT_EQ(scene.transform.GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    // Clearing the opt-out takes effect at the next early update, without a reload or a new
    // attachment.
    scene.camera.SetVRHeadTrackingDisabled(false);
    device->EarlyUpdate();
    EXPECT_EQ(scene.transform.GetLocalPosition(), Vector3f(1.0f, 1.5f, 0.0f));
}

TEST_F(VRDeviceTest, ACameraTurningToAnEyeIsTrackedAndGetsItsPoseBackWhenItTurnsAway)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetInput(), nullptr);
    GameObject& object = CreateGameObject("Eye Camera", "Transform", "Camera", nullptr);
    Transform& transform = *object.QueryComponent<Transform>();
    Camera& camera = *object.QueryComponent<Camera>();
    // Starts from a camera that targets no eye, so that the later change to 3 is what attaches it
    // and saves its pose.
    camera.SetTargetEye(0);
    transform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    camera.SetTargetEye(3);
    EXPECT_EQ(device->GetInput()->GetTrackedObjectPose(transform.GetInstanceID()).localPosition,
        Vector3f(1.0f, 0.0f, 0.0f));
    // Moves the camera while it is tracked. This position is lost on detaching, when the pose
    // saved at attachment, x of 1, comes back.
    transform.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    camera.SetTargetEye(0);
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f)) << "the pose saved when it was attached";
    transform.SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // Detaching a camera that is already detached must not restore the old pose a second time, or
    // x would jump from 7 back to 1.
    device->DetachCameraFromNode(&camera);
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(7.0f, 0.0f, 0.0f)) << "no longer tracked";
    // A null camera is tolerated by both calls, which answer 0.
    EXPECT_EQ(device->AttachCameraToNode(nullptr).first, 0);
    EXPECT_EQ(device->DetachCameraFromNode(nullptr), 0);
    DestroyObjectHighLevel(&object);
}

TEST_F(VRDeviceTest, NodeToWorldIsTheNodeInTheCentreEyesFramePlacedByTheTransform)
{
    FakeVR().nodes = {FakeNode(2, 77, 1.0f), FakeNode(4, 5, 3.0f)};
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);
    // Copies four floats starting at x, which relies on x, y, z and w lying next to each other in
    // the quaternion.
    memcpy(FakeVR().nodes[0].rotation, &quarter.x, sizeof(float) * 4);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    VRInput& input = *device->GetInput();
    // The hand is 2 along x from the centre eye, which is turned a quarter about y: 2 along its z axis.
    const Vector3f local = input.GetNodeToWorldMatrix(4, 0).GetPosition();
    // The conjugate undoes the eye's own rotation, turning the world offset of 3 minus 1 into the
    // eye's frame.
    const Vector3f expected = RotateVectorByQuat(Conjugate(quarter), Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_NEAR(local.x, expected.x, 1e-5f);
    EXPECT_NEAR(local.z, expected.z, 1e-5f);
    EXPECT_NEAR(std::fabs(local.z), 2.0f, 1e-5f);
    EXPECT_EQ(input.GetNodeToWorldMatrix(7, 0).GetPosition(), Vector3f::zero);  // no such node: identity

    GameObject& object = CreateGameObject("Rig", "Transform", nullptr);
    Transform& rig = *object.QueryComponent<Transform>();
    rig.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    rig.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    const Vector3f placed = input.GetNodeToWorldMatrix(4, rig.GetInstanceID()).GetPosition();
    // The transform scales first and then moves: the local x is doubled and shifted by 10, and the
    // z is only doubled, so a distance of 2 becomes 4.
    EXPECT_NEAR(placed.x, 10.0f + 2.0f * expected.x, 1e-4f);
    EXPECT_NEAR(placed.z, 2.0f * expected.z, 1e-4f);
    DestroyObjectHighLevel(&object);
}

// The placing transform counts as its world position, rotation and the product of the scales up the
// hierarchy: a parent stretched along x doubles a rotated child's offset in the child's own x.
TEST_F(VRDeviceTest, NodeToWorldScalesByTheHierarchysScalesNotTheSkewedMatrix)
{
    FakeVR().nodes = {FakeNode(2, 77, 0.0f), FakeNode(4, 5, 1.0f)};
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    GameObject& parentObject = CreateGameObject("Parent", "Transform", nullptr);
    GameObject& childObject = CreateGameObject("Child", "Transform", nullptr);
    Transform& parent = *parentObject.QueryComponent<Transform>();
    Transform& child = *childObject.QueryComponent<Transform>();
    parent.SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    child.SetParent(&parent, false);
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);
    child.SetLocalRotation(quarter);
    const Vector3f placed = device->GetInput()->GetNodeToWorldMatrix(4, child.GetInstanceID()).GetPosition();
    // The node is 1 along x. Scaled first by (2, 1, 1) it is 2 long, and the quarter turn then
    // lays it along z. Through the full matrix the turn would come first, the stretch along x
    // would miss it, and the length would stay 1.
    const Vector3f expected = RotateVectorByQuat(quarter, Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_NEAR(placed.x, expected.x, 1e-4f);
    EXPECT_NEAR(placed.y, expected.y, 1e-4f);
    EXPECT_NEAR(placed.z, expected.z, 1e-4f);
    DestroyObjectHighLevel(&childObject);
    DestroyObjectHighLevel(&parentObject);
}

// A provider that asks to quit makes the frame's update ask the application to quit, with a clean exit
// code whatever an earlier refused quit left there.
TEST_F(VRDeviceTest, AProviderAskingToQuitRequestsAQuitWithExitCodeZero)
{
    // The provider's table gets a quit callback that always says yes, so the first update after
    // the load already asks.
    FakeVR().configure = [](VRDeviceData* data) { data->shouldQuit = [] { return true; }; };
    InputManager* input = Physics2DTests::Produce<InputManager>();
    SetManagerInContext(kInputManager, input);
    // Leaves exit code 3 behind and then clears both flags, the state after a quit that was asked
    // for and refused.
    input->RequestQuit(3);
    input->SetShouldQuit(false);
    input->SetShouldTerminate(false);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    VRModule::Get()->Update();
    EXPECT_TRUE(input->ShouldQuit());
    EXPECT_TRUE(input->ShouldTerminate());
    // The provider's request has to overwrite the old 3; keeping it would report a failure for an
    // ordinary quit.
    EXPECT_EQ(0, input->GetExitCode());
    // The context lets go of the input manager before it is destroyed, so the context does not
    // point at a dead object.
    SetManagerInContext(kInputManager, nullptr);
    Object::DestroyObject(input);
}

TEST(VRModuleRegistration, TheModuleAnnouncesAnEmptyClassListAndItsCallbacks)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("VR");
    ASSERT_NE(nullptr, registration);
    // A local registry receives the registration, so the engine's own lists are not changed.
    ModuleRegistry registry;
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // A class list ends with a null pointer, so a null in first place means that it is empty.
    EXPECT_EQ(nullptr, static_cast<const void* const*>(registry.classLists[0])[0]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());
}
