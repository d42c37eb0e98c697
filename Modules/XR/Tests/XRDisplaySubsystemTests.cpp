// The display kind over the test provider: the frame passes it populates on the render thread,
// the hints it is given, the swap that hands them to the main thread, errors, focus and pause.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Drives a display subsystem and its texture manager against the test provider, comparing call
    // counts, hints and result codes. The fixture tests create the display through Provider, which
    // fills in the provider's state before the instance initialises and returns it by reference,
    // so a test can change it between frames and read its counters. Start and RunFrame then move
    // the display on, and because the recording device runs render-thread calls at once, their
    // effects can be checked on the next line. The last three tests need no frames and work on a
    // bare texture manager, instance or descriptor. In the calls tested here 0 means success and 2
    // answers a null argument.
    std::vector<bool> s_XRFocusListEvents;
    std::vector<bool> s_XRFocusHandlerEvents;

    // Receives the opposite sense of the handler below: true here means that focus was lost, true
    // there that it was gained. Mixing the two up would still record the right number of events.
    void RecordXRFocusList(bool focusLost)
    {
        s_XRFocusListEvents.push_back(focusLost);
    }

    void RecordXRFocusHandler(XRDisplaySubsystem&, bool focused)
    {
        s_XRFocusHandlerEvents.push_back(focused);
    }
}

TEST_F(XRDisplayTest, PassesPosesAndProjectionsReachTheMainThreadOneFrameLater)
{
    // The state is zeroed first, so a field that a test does not set counts as 0 or false in the
    // provider. Provider copies the whole record over the state in the loaded library and keeps
    // only its load count.
    XRTestProviderState setup = {};
    setup.displayPassCount = 2;
    XRTestProviderState& state = Provider(setup);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->Start(), 0);
    EXPECT_EQ(state.displayStarts, 1);
    // Start already populates the first description, on the render thread, so the populate count
    // runs one ahead of the submit count from here on: after one frame there is 1 submit and there
    // are 2 populates.
    EXPECT_EQ(state.displayPopulates, 1);
    // Nothing populated is visible before the frame's swap.
    EXPECT_EQ(display->GetCurrentFrame().desc.renderPassesCount, 0);

    RunFrame();
    // This refers to the display's own current frame rather than a copy, so it is read before
    // another frame is run.
    const LudexXRNextFrameDesc& desc = display->GetCurrentFrame().desc;
    ASSERT_EQ(desc.renderPassesCount, 2);
    for (int eye = 0; eye < 2; ++eye)
    {
        const LudexXRRenderPass& pass = desc.renderPasses[eye];
        EXPECT_EQ(pass.textureId, eye + 1);
        EXPECT_EQ(pass.renderParamsCount, 1);
        EXPECT_FLOAT_EQ(pass.renderParams[0].deviceToEyePose.position[0], eye == 0 ? -0.032f : 0.032f);
        EXPECT_EQ(pass.renderParams[0].projection.type, 0);
        EXPECT_FLOAT_EQ(pass.renderParams[0].projection.data.halfAngles.left, eye == 0 ? -1.2f : -1.0f);
    }
    // The separation matches the distance between the two eye positions above: 0.032 - (-0.032) =
    // 0.064.
    EXPECT_FLOAT_EQ(desc.cullingPasses[0].separation, 0.064f);
    EXPECT_EQ(state.displaySubmits, 1);
    EXPECT_EQ(state.displayPopulates, 2);

    // The hints: both passes share culling pass 0, so single pass is wanted; full viewport, scale 1.
    EXPECT_TRUE(state.lastHints.singlePass);
    EXPECT_FLOAT_EQ(state.lastHints.viewport[2], 1.0f);
    EXPECT_FLOAT_EQ(state.lastHints.renderScale, 1.0f);
    // Each populate records one mask. The populate made by Start gets 7, bits 0 to 2, because with
    // no earlier hints each of them counts as changed; the next one sees the same values and gets
    // 0.
    EXPECT_EQ(state.hintMasks[0], 7u);
    EXPECT_EQ(state.hintMasks[1], 0u);

    // A render scale change is flagged in exactly one frame, the one after the change was seen.
    SetXRRenderScale(0.5f);
    // These frames make populates 2, 3 and 4. Hints wait for the swap as descriptions do, so
    // populate 2 still runs with the old scale, populate 3 carries the flag, and populate 4 has
    // the new scale with nothing left to report.
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    EXPECT_EQ(state.hintMasks[2], 0u);
    EXPECT_EQ(state.hintMasks[3], uint64_t(kLudexXRHintRenderScaleChanged));
    EXPECT_EQ(state.hintMasks[4], 0u);
    EXPECT_FLOAT_EQ(state.lastHints.renderScale, 0.5f);

    display->Stop();
    EXPECT_EQ(state.displayStops, 1);
    RunFrame();
    // One populate from Start and one from each of the four frames make 5; the frame run after
    // Stop adds none.
    EXPECT_EQ(state.displayPopulates, 5);
}

TEST_F(XRDisplayTest, OnePassWithTwoEyesAndNoSinglePassProvider)
{
    XRTestProviderState setup = {};
    // A single pass holds both eyes here: it has two sets of render parameters, and the second one
    // draws to slice 1 of the texture array. Without noSinglePass such a layout would be a natural
    // case for the single-pass hint.
    setup.displayPassCount = 1;
    setup.displayStartInfo.noSinglePass = true;
    XRTestProviderState& state = Provider(setup);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->Start(), 0);
    RunFrame();
    const LudexXRRenderPass& pass = display->GetCurrentFrame().desc.renderPasses[0];
    EXPECT_EQ(display->GetCurrentFrame().desc.renderPassesCount, 1);
    EXPECT_EQ(pass.renderParamsCount, 2);
    EXPECT_EQ(pass.renderParams[1].textureArraySlice, 1);
    // The provider said it cannot render both eyes at once: it is never asked to.
    EXPECT_FALSE(state.lastHints.singlePass);
    // The hints waiting for the next swap are checked as well as those already delivered, so the
    // wish cannot turn up one frame later.
    EXPECT_FALSE(display->GetNextHints().singlePass);
    display->Stop();
}

TEST_F(XRDisplayTest, ProviderCallsAreBracketedOnlyWhenTheProviderAsks)
{
    // Both settings run through the same fixture device, so the bracket counters start again from
    // 0 in each round, after the display was created and before it starts.
    for (bool wrap : {false, true})
    {
        XRTestProviderState setup = {};
        setup.displayStartInfo.wrapInPluginRender = wrap;
        XRTestProviderState& state = Provider(setup);
        ASSERT_NE(display, nullptr);
        device.device.before = device.device.after = 0;
        ASSERT_EQ(display->Start(), 0);
        RunFrame();
        RunFrame();
        const int calls = state.displaySubmits + state.displayPopulates;
        // Start gives 1 populate and each of the two frames gives 1 submit and 1 populate, so 2 +
        // 3 = 5. The provider's start call is not part of this sum, and the bracket counts must
        // match the sum exactly.
        EXPECT_EQ(calls, 5);
        EXPECT_EQ(device.device.before, wrap ? calls : 0);
        EXPECT_EQ(device.device.after, wrap ? calls : 0);
        // The graphics-thread stop is bracketed as well.
        display->Stop();
        EXPECT_EQ(state.displayStops, 1);
        EXPECT_EQ(device.device.before, wrap ? calls + 1 : 0);
        EXPECT_EQ(device.device.after, wrap ? calls + 1 : 0);
        // The instance goes before the next round, whose Provider call creates another one from
        // the same descriptor and overwrites the fixture's pointer.
        GetXRSubsystemManager().DestroySubsystem(display);
    }
}

TEST_F(XRDisplayTest, AGraphicsThreadErrorStopsTheSubsystemAtTheNextFrameCheck)
{
    XRTestProviderState setup = {};
    setup.displayStartResult = 1;
    XRTestProviderState& state = Provider(setup);
    ASSERT_NE(display, nullptr);
    LogCapture log;
    // The provider's start fails on the graphics thread, yet Start answers 0 and the display
    // counts as running: the error is only stored there, and the main thread picks it up in the
    // next frame. What shows at once is that nothing was populated.
    ASSERT_EQ(display->Start(), 0);
    EXPECT_TRUE(display->IsRunning());
    EXPECT_EQ(state.displayPopulates, 0);
    RunFrame();
    EXPECT_NE(log.ConsoleText().find("Error on graphics thread: 1\n"), std::string::npos);
    EXPECT_FALSE(display->IsRunning());
    EXPECT_EQ(state.displaySubmits, 0);
    EXPECT_EQ(state.displayPopulates, 0);
    RunFrame();
    // The single poll comes from the frame that found the error. The second frame adds none, which
    // shows that the stopped display no longer takes part in the frame steps.
    EXPECT_EQ(state.displayStatePolls, 1);

    // A later start runs again from a fresh provider start.
    state.displayStartResult = 0;
    // The stored error must not outlive the failed run, or this start would be stopped again by
    // the next frame check. The submit count goes from 0 to 1 with the first good frame.
    ASSERT_EQ(display->Start(), 0);
    RunFrame();
    EXPECT_TRUE(display->IsRunning());
    EXPECT_EQ(state.displaySubmits, 1);
    display->Stop();
}

TEST_F(XRDisplayTest, FocusChangesAreReportedOnceAndAFailedPollChangesNothing)
{
    XRTestProviderState& state = Provider();
    ASSERT_NE(display, nullptr);
    // The vectors live as long as the process, so events recorded by an earlier run of this test
    // would otherwise be compared too.
    s_XRFocusListEvents.clear();
    s_XRFocusHandlerEvents.clear();
    GetXRCallbacks().focusChanged.Register(&RecordXRFocusList);
    XRDisplaySubsystem::SetFocusChangedHandler(&RecordXRFocusHandler);
    ASSERT_EQ(display->Start(), 0);

    // The first frame polls a focused state, which is also what the display assumes at first, so
    // no event is raised for it.
    RunFrame();
    state.displayFocusLost = true;
    // The first of these two frames sees the loss and raises the event; the second polls the same
    // value and must stay silent.
    RunFrame();
    RunFrame();
    state.displayStateResult = 1;
    state.displayFocusLost = false;
    // The provider now says that focus is back but answers the poll with 1. The record from a
    // failed poll is not taken over, so the loss still stands; the next good poll brings the
    // change and the second event.
    RunFrame();
    EXPECT_TRUE(display->GetDisplayState().focusLost);
    state.displayStateResult = 0;
    RunFrame();
    EXPECT_EQ(s_XRFocusListEvents, (std::vector<bool>{true, false}));
    EXPECT_EQ(s_XRFocusHandlerEvents, (std::vector<bool>{false, true}));
    EXPECT_EQ(display->GetDisplayState().providerContext, 0x5A5Au);

    display->Stop();
    // Both registrations are global and hold plain function pointers, so they would go on
    // recording during later tests if they were left in place.
    GetXRCallbacks().focusChanged.Unregister(&RecordXRFocusList);
    XRDisplaySubsystem::SetFocusChangedHandler(nullptr);
}

TEST_F(XRDisplayTest, StaleDescriptionsAreRefreshedOnTheMainThread)
{
    struct Case
    {
        float staleSeconds;
        int noRefresh;
        int refreshes;
    };
    // A limit of 0 seconds makes each description stale by the time it is checked, so three frames
    // give three refreshes. A limit of 1000 seconds is not reached within the test. The last row
    // has the limit of 0 again, but displayNoRefresh keeps the count at 0.
    const Case cases[] = {{0.0f, 0, 3}, {1000.0f, 0, 0}, {0.0f, 1, 0}};
    for (const Case& c : cases)
    {
        XRTestProviderState setup = {};
        setup.displayStartInfo.staleFrameSeconds = c.staleSeconds;
        setup.displayNoRefresh = c.noRefresh;
        XRTestProviderState& state = Provider(setup);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->Start(), 0);
        for (int frame = 0; frame < 3; ++frame)
            RunFrame();
        EXPECT_EQ(state.displayRefreshes, c.refreshes) << c.staleSeconds << " " << c.noRefresh;
        GetXRSubsystemManager().DestroySubsystem(display);
    }
}

TEST_F(XRDisplayTest, PausingStopsAndResumingStartsAgain)
{
    XRTestProviderState& state = Provider();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->Start(), 0);
    // A second start of a running display answers 0 without reaching the provider, which is why
    // the count stays at 1.
    ASSERT_EQ(display->Start(), 0);
    EXPECT_EQ(state.displayStarts, 1);
    // Pausing goes through a real stop, and resuming goes through a real start: the provider sees
    // a second start call instead of a resumed first one.
    XRPauseChangedStep(true);
    EXPECT_FALSE(display->IsRunning());
    EXPECT_EQ(state.displayStops, 1);
    XRPauseChangedStep(false);
    EXPECT_TRUE(display->IsRunning());
    EXPECT_EQ(state.displayStarts, 2);

    // Shutting down stops it and leaves no frame callback behind.
    display->Shutdown();
    EXPECT_FALSE(display->IsRunning());
    EXPECT_EQ(state.displayStops, 2);
    // Shutdown does not free the instance, so it can still be asked afterwards. The poll count is
    // kept to show that a frame no longer reaches it, and the resume step shows that a display
    // that was shut down is not started again.
    const int polls = state.displayStatePolls;
    RunFrame();
    XRPauseChangedStep(false);
    EXPECT_EQ(state.displayStatePolls, polls);
    EXPECT_FALSE(display->IsRunning());
}

TEST_F(XRDisplayTest, OlderTableVersionsGetTheirOwnHintsAndRecordShapes)
{
    struct Case
    {
        int version;
        bool submits;
        bool refreshes;
        bool legacyEyePoses;
    };
    // The rows show what each table version adds: version 2 brings the refresh call, and version 3
    // brings the submit call and leaves the legacy eye poses behind. Populating works in all
    // three, with 1 call from Start and 2 from the frames.
    const Case cases[] = {{1, false, false, true}, {2, false, true, true}, {3, true, true, false}};
    for (const Case& c : cases)
    {
        XRTestProviderState setup = {};
        setup.displayTableVersion = c.version;
        setup.displayFocusLost = true;
        XRTestProviderState& state = Provider(setup);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->Start(), 0);
        RunFrame();
        RunFrame();
        EXPECT_EQ(state.displayPopulates, 3) << c.version;
        EXPECT_EQ(state.displaySubmits, c.submits ? 2 : 0) << c.version;
        EXPECT_EQ(state.displayRefreshes > 0, c.refreshes) << c.version;
        EXPECT_EQ(display->UsesLegacyEyePoses(), c.legacyEyePoses) << c.version;
        // The single-bool state of the older providers reaches the state record.
        EXPECT_TRUE(display->GetDisplayState().focusLost) << c.version;
        EXPECT_EQ(display->GetCurrentFrame().desc.renderPassesCount, 2) << c.version;

        // Single pass at 0 and the viewport (0, 0, 1, 1) at 4 in every version.
        const uint8_t* hints = state.lastOldHints;
        float viewportWidth = 0.0f, renderScale = 0.0f;
        // The viewport's four floats start at 4, so the width, its third, is at 4 + 2 * 4 = 12.
        // Copying the bytes out avoids reading a float through a byte pointer.
        std::memcpy(&viewportWidth, hints + 12, sizeof(float));
        std::memcpy(&renderScale, hints + 32, sizeof(float));
        EXPECT_EQ(hints[0], 1) << c.version;
        EXPECT_FLOAT_EQ(viewportWidth, 1.0f) << c.version;
        // The two oldest see nothing beyond byte 29; the third gets the render scale at 32 and a
        // change mask of bits 0 to 2 at 1584.
        EXPECT_FLOAT_EQ(renderScale, c.version == 3 ? 1.0f : 0.0f) << c.version;
        // The scan starts right behind the last known field: 32 + 4 = 36 after the render scale in
        // version 3, and 30 in the two oldest. It ends at 1584, where the change mask of version 3
        // begins.
        const size_t zeroFrom = c.version == 3 ? 36 : 30;
        size_t nonZero = 0;
        for (size_t i = zeroFrom; i < 1584; ++i)
            nonZero += hints[i] != 0;
        EXPECT_EQ(nonZero, 0u) << c.version;
        if (c.version == 3)
        {
            EXPECT_EQ(state.hintMasks[0], 7u);
        }
        GetXRSubsystemManager().DestroySubsystem(display);
    }

    // The oldest table stays registered under its own GUID beside the newer ones, so a provider
    // that asks for it still finds it. A null message is refused with 2 and prints nothing, hence
    // the exact comparison of the console text.
    auto* oldest = static_cast<LudexXRDisplayInterfaceV1*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRDisplayInterfaceGUIDV1));
    ASSERT_NE(oldest, nullptr);
    LogCapture log;
    EXPECT_EQ(oldest->LogMessage("from the provider\n"), 0);
    EXPECT_EQ(oldest->LogMessage(nullptr), 2);
    EXPECT_EQ(log.ConsoleText(), "from the provider\n");
    EXPECT_EQ(oldest->RegisterProvider(nullptr, nullptr), 2);
    EXPECT_EQ(oldest->RegisterProviderForGraphicsThread(nullptr, nullptr), 2);
}

TEST_F(XRDisplayTest, ADiscoveredDisplayIsTheDeviceInitializationHookUntilDescriptorsAreCleared)
{
    // Descriptors served by managed providers are known to the manager too.
    plugins.Add("managed",
        "{\"name\":\"Managed\",\"version\":\"1\",\"supportsManagedProviders\":true,"
        "\"inputs\":[{\"id\":\"ManagedInput\",\"managedInfo\":{\"supportName\":"
        "\"LudexTestProvider\",\"supportVersion\":\"1.0\"}}]}");
    // SetUp ran discovery before the managed folder was added, so it has to run again for that
    // manifest to be seen.
    XRSubsystemManager::RegisterInterfacesAndDiscover();
    ASSERT_EQ(GetXRSubsystemManager().GetManagedProviderDescriptors().size(), 1u);
    IVRDeviceInitialization* hook = GetVRDeviceInitialization();
    ASSERT_NE(hook, nullptr);
    dynamic_array<core::string> names;
    // The hook appends to the list it is given: an entry that is already there keeps its place and
    // appears only once in the result. The managed descriptor comes after the native ones.
    names.push_back("TestInput");
    hook->GetSupportedDevices(names);
    std::vector<std::string> listed;
    for (const core::string& name : names)
        listed.push_back(name.c_str());
    EXPECT_EQ(listed,
        (std::vector<std::string>{"TestInput", "TestExample", "TestDisplay", "TestSession", "ManagedInput"}));

    // The capture begins after discovery, so the two entries counted below can come only from the
    // two hook calls. Both do no more here than point to the newer way of loading and starting a
    // display.
    LogCapture log;
    hook->LoadDeviceByName("cardboard");
    hook->SetEnabled(true);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Use SubsystemManager to load XR devices.");
    EXPECT_EQ(entries[1].message,
        "XRSettings.enabled is deprecated: Use XRDisplaySubsystem.Start() and XRDisplaySubsystem.Stop().");
    EXPECT_EQ(entries[0].file, "Modules/XR/Subsystems/Display/XRDisplaySubsystemDescriptor");

    // The hook belongs to a discovered descriptor, so clearing the descriptors has to take the
    // hook back as well; otherwise the global pointer would outlive the object behind it.
    GetXRSubsystemManager().ClearDescriptors();
    EXPECT_EQ(GetVRDeviceInitialization(), nullptr);
}

TEST_F(XRDisplayTest, RequestedTexturesAreMadeAtTheNextSwapAndGoAtShutdown)
{
    Physics2DTests::EnsureEngineStarted();
    // The capabilities are global, so a full copy is kept and written back at the end. Formats 4
    // and 8 are both enabled because the two requests below, although both ask for colour format
    // 0, end up as 4 and 8.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    for (int format : {4, 8})
        GetGraphicsCaps().formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
    Provider();
    ASSERT_NE(display, nullptr);
    auto* table = static_cast<LudexXRDisplayInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRDisplayInterfaceGUID));
    ASSERT_NE(table, nullptr);
    LogCapture log;
    LudexXRRenderTextureDesc eyes = {};
    eyes.colorFormat = 0;
    eyes.depthFormat = 1;
    eyes.width = 64;
    eyes.height = 32;
    eyes.textureArrayLength = 2;
    eyes.flags = 16;
    eyes.nativeColor = 0x1000;
    // The second request differs in array length, depth, flags and native texture, so the two
    // results can be told apart field by field: an array of 2 slices with a depth buffer, and a
    // single texture without one.
    LudexXRRenderTextureDesc plain = eyes;
    plain.textureArrayLength = 0;
    plain.depthFormat = 3;
    plain.flags = 0;
    plain.nativeColor = 0x2000;
    int32_t eyesId = 0, plainId = 0;
    ASSERT_EQ(table->CreateTexture(display, &eyes, &eyesId), 0);
    ASSERT_EQ(table->CreateTexture(display, &plain, &plainId), 0);
    EXPECT_EQ(plainId, eyesId + 1);
    // The refused call is given plainId as its output. Later lookups still find the second texture
    // by that value, so a refusal must leave the output alone.
    EXPECT_EQ(table->CreateTexture(display, nullptr, &plainId), 2);
    LudexXRRenderTextureDesc queried = {};
    // Queued, not made yet.
    EXPECT_EQ(table->QueryTextureDesc(display, eyesId, &queried), 1);
    EXPECT_EQ(table->QueryTextureDesc(display, eyesId, nullptr), 2);

    // Start performs a swap, so the queued requests have become textures when it returns, without
    // a frame being run.
    ASSERT_EQ(display->Start(), 0);
    XRTextureManager& textures = display->GetTextureManager();
    RenderTexture* array = textures.GetRenderTexture(eyesId);
    RenderTexture* single = textures.GetRenderTexture(plainId);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(table->QueryTextureDesc(display, eyesId, &queried), 0);
    EXPECT_EQ(queried.width, 64u);
    EXPECT_EQ(array->GetWidth(), 64);
    EXPECT_EQ(array->GetHeight(), 32);
    EXPECT_EQ(array->GetDimension(), 5);
    EXPECT_EQ(array->GetVolumeDepth(), 2);
    EXPECT_EQ(array->GetVRUsage(), 2);
    EXPECT_EQ(array->GetColorFormat(), 4);
    EXPECT_EQ(array->GetDepthFormat(), 1);
    EXPECT_TRUE(textures.HasDepthBuffer(eyesId));
    EXPECT_EQ(single->GetVRUsage(), 3);
    EXPECT_EQ(single->GetColorFormat(), 8);
    EXPECT_EQ(single->GetDepthFormat(), 2);
    EXPECT_FALSE(textures.HasDepthBuffer(plainId));
    EXPECT_NE(log.ConsoleText().find("SetupRenderTextureFromXRRequest (id: " + std::to_string(eyesId)),
        std::string::npos);
    EXPECT_EQ(std::string(array->GetName()), "XR Texture [" + std::to_string(eyesId) + "]");

    // The provider's own colour textures wait, in request order, for the eye-texture hook.
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    // With the setup messages removed, the text below holds just the lines written by the hook,
    // and the positions of the two addresses in it give the order.
    log.Clear();
    bool created = false;
    void* native = nullptr;
    // Each call takes one waiting native texture from the front, which makes the third call find
    // none and return false.
    EXPECT_TRUE(vr->CreateEyeTextureResources(0, nullptr, &created, &native));
    EXPECT_EQ(native, reinterpret_cast<void*>(0x1000)) << "the surface adopts the provider's texture";
    EXPECT_TRUE(vr->CreateEyeTextureResources(0, nullptr, &created, &native));
    EXPECT_EQ(native, reinterpret_cast<void*>(0x2000));
    EXPECT_FALSE(vr->CreateEyeTextureResources(0, nullptr, &created, &native));
    const std::string hookLines = log.ConsoleText();
    EXPECT_LT(hookLines.find("0x1000"), hookLines.find("0x2000"));

    // A shared colour buffer of a texture made in an earlier frame; destroying one of them.
    LudexXRRenderTextureDesc shared = {};
    // Colour format 3 makes nativeColor the id of another texture instead of a native address.
    // Width and height stay 0 in this request; the result takes its width of 64 and its format 8
    // from the texture it shares.
    shared.colorFormat = 3;
    shared.nativeColor = uint64_t(plainId);
    shared.depthFormat = 3;
    int32_t sharedId = 0;
    ASSERT_EQ(table->CreateTexture(display, &shared, &sharedId), 0);
    // Id 0 is refused at once. Any other id is only queued, so even 9999, which names no texture,
    // is accepted with 0 and has no effect when the queue is worked through.
    EXPECT_EQ(table->DestroyTexture(display, 0), 1);
    EXPECT_EQ(table->DestroyTexture(display, eyesId), 0);
    EXPECT_EQ(table->DestroyTexture(display, 9999), 0);
    RunFrame();
    RunFrame();
    RenderTexture* sharing = textures.GetRenderTexture(sharedId);
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->GetWidth(), 64);
    EXPECT_EQ(sharing->GetColorFormat(), 8);
    EXPECT_EQ(textures.GetRenderTexture(eyesId), nullptr);
    EXPECT_EQ(table->QueryTextureDesc(display, eyesId, &queried), 1);

    // Requests still queued at shutdown never become textures.
    int32_t lateId = 0;
    ASSERT_EQ(table->CreateTexture(display, &plain, &lateId), 0);
    display->Shutdown();
    EXPECT_EQ(table->QueryTextureDesc(display, plainId, &queried), 1);
    EXPECT_EQ(table->QueryTextureDesc(display, lateId, &queried), 1);
    EXPECT_EQ(textures.GetRenderTexture(sharedId), nullptr);
    GetGraphicsCaps() = savedCaps;
}

// The first request joins the processor to the render-sync list: a display that is initialised but
// not started gets its textures at the next frame, and a frame with nothing to do leaves the list.
TEST_F(XRDisplayTest, RequestsOfADisplayNotStartedAreMadeAtTheNextFrame)
{
    Physics2DTests::EnsureEngineStarted();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    // Only format 8 is enabled, since the zeroed request below ends up with that format.
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    Provider();
    ASSERT_NE(display, nullptr);
    auto* table = static_cast<LudexXRDisplayInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRDisplayInterfaceGUID));
    ASSERT_NE(table, nullptr);
    LogCapture log;
    XRTextureManager& textures = display->GetTextureManager();
    EXPECT_FALSE(textures.IsProcessorRegistered());
    LudexXRRenderTextureDesc desc = {};
    desc.width = 16;
    desc.height = 8;
    desc.depthFormat = 3;
    int32_t id = 0;
    ASSERT_EQ(table->CreateTexture(display, &desc, &id), 0);
    EXPECT_TRUE(textures.IsProcessorRegistered());
    LudexXRRenderTextureDesc queried = {};
    EXPECT_EQ(table->QueryTextureDesc(display, id, &queried), 1) << "queued until the list runs";
    RunFrame();
    ASSERT_NE(textures.GetRenderTexture(id), nullptr);
    EXPECT_EQ(table->QueryTextureDesc(display, id, &queried), 0);
    EXPECT_EQ(queried.width, 16u);
    EXPECT_TRUE(textures.IsProcessorRegistered()) << "until a frame finds nothing to do";
    // The processor leaves only in a frame that found no work. The frame that made the texture
    // still had some, so a second one is needed before the list is empty.
    RunFrame();
    EXPECT_FALSE(textures.IsProcessorRegistered());
    EXPECT_EQ(GetXRCallbacks().renderSync.GetCount(), 0u);
    display->Shutdown();
    GetGraphicsCaps() = savedCaps;
}

TEST_F(XRDisplayTest, ATextureDestroyedElsewhereIsGoneForTheManager)
{
    Physics2DTests::EnsureEngineStarted();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    Provider();
    ASSERT_NE(display, nullptr);
    auto* table = static_cast<LudexXRDisplayInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRDisplayInterfaceGUID));
    ASSERT_NE(table, nullptr);
    LogCapture log;
    XRTextureManager& textures = display->GetTextureManager();
    LudexXRRenderTextureDesc desc = {};
    desc.width = 16;
    desc.height = 8;
    desc.depthFormat = 3;
    int32_t id = 0;
    ASSERT_EQ(table->CreateTexture(display, &desc, &id), 0);
    RunFrame();
    RenderTexture* texture = textures.GetRenderTexture(id);
    ASSERT_NE(texture, nullptr);
    // A script may destroy the object it was handed as an eye texture.
    DestroyObjectHighLevel(texture);
    EXPECT_EQ(textures.GetRenderTexture(id), nullptr);
    LudexXRRenderTextureDesc queried = {};
    EXPECT_EQ(table->QueryTextureDesc(display, id, &queried), 1);
    // The destroy request is still accepted. The frame that handles it and the shutdown after it
    // both meet a texture that is already gone, and neither may destroy it a second time.
    EXPECT_EQ(table->DestroyTexture(display, id), 0);
    RunFrame();
    display->Shutdown();
    GetGraphicsCaps() = savedCaps;
}

TEST(XRTextureManagerQueue, AFullRingRefusesRequestsAndKeepsTheQueuedOnes)
{
    XRTextureManager textures;
    LudexXRRenderTextureDesc desc = {};
    int accepted = 0;
    // A request returns the new id, or 0 when it does not fit. No frame runs in between, so
    // nothing drains the ring: 17 * 60 = 1020 bytes are used and the 4 left over cannot take
    // another request.
    for (int i = 0; i < 40; ++i)
        accepted += textures.RequestCreateTexture(desc) != 0;
    // 1,024 bytes hold 17 requests of 60 (a length and the 56-byte record).
    EXPECT_EQ(accepted, 17);
    int destroys = 0;
    // The ids start at 1 because 0 does not name a texture. Creating and destroying use separate
    // rings, so the full one above does not stop these requests.
    for (int i = 0; i < 40; ++i)
        destroys += textures.RequestDestroyTexture(i + 1);
    // At most 16 of 8 bytes fit in 128; the refused ones leave the queued ones intact.
    EXPECT_GE(destroys, 15);
    EXPECT_LE(destroys, 16);
}

TEST(XRDisplayInterface, EntriesRefuseNullArgumentsAndKeepDefaultsForNullFunctions)
{
    XRDisplaySubsystemDescriptor descriptor;
    // The instance comes straight from the descriptor and not from the manager, so the test owns
    // it and deletes it at the end under the memory label kMemVR.
    XRSubsystem* instance = descriptor.CreateSubsystem();
    LudexXRDisplayProvider provider = {};
    LudexXRDisplayGraphicsThreadProvider graphics = {};
    EXPECT_EQ(XRDisplaySubsystem::RegisterProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRDisplaySubsystem::RegisterProvider(instance, nullptr), 2);
    EXPECT_EQ(XRDisplaySubsystem::RegisterGraphicsThreadProvider(nullptr, &graphics), 2);
    EXPECT_EQ(XRDisplaySubsystem::RegisterGraphicsThreadProvider(instance, nullptr), 2);
    // All-null records keep the do-nothing defaults, which a start runs without harm.
    EXPECT_EQ(XRDisplaySubsystem::RegisterProvider(instance, &provider), 0);
    EXPECT_EQ(XRDisplaySubsystem::RegisterGraphicsThreadProvider(instance, &graphics), 0);

    // The 7 shows whether the output is written. With no VR device set, the call answers 1 and the
    // 7 stays; the installed device is put back right afterwards for the tests that follow.
    uint64_t pointer = 7;
    EXPECT_EQ(XRDisplaySubsystem::GetLegacyNativePointer(instance, nullptr), 2);
    IVRDevice* current = InstalledVRDevice();
    SetVRDevice(nullptr);
    EXPECT_EQ(XRDisplaySubsystem::GetLegacyNativePointer(instance, &pointer), 1);
    EXPECT_EQ(pointer, 7u);
    SetVRDevice(current);
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRDisplayDescriptor, ReadsItsOwnManifestFields)
{
    XRDisplaySubsystemDescriptor kind;
    // Each entry sets a different field, so the test covers both the value that is read and the
    // default of false for the absent one. It would also notice a value leaking from one entry
    // into the next.
    XRJsonObject* object = kind.CreateJsonObject(
        "{\"displays\":[{\"id\":\"A\",\"splashScreenIsWorldLocked\":true},{\"id\":\"B\",\"disablesLegacyVr\":true}]}");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetCount(), 2);
    // The descriptors are borrowed from the parsed object. Only that object is deleted, so both
    // pointers are used before then.
    auto* a = static_cast<XRDisplaySubsystemDescriptor*>(object->GetDescriptor(0));
    auto* b = static_cast<XRDisplaySubsystemDescriptor*>(object->GetDescriptor(1));
    EXPECT_TRUE(a->splashScreenIsWorldLocked);
    EXPECT_FALSE(a->disablesLegacyVr);
    EXPECT_FALSE(b->splashScreenIsWorldLocked);
    EXPECT_TRUE(b->disablesLegacyVr);
    LUDEX_DELETE(object, kMemVR);
}
