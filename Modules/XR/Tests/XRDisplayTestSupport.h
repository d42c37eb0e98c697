// The display tests' fixture: the test provider's display over the recording device.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

// Counts the plug-in render brackets, which the recording device does not record.
class XRBracketCountingDevice : public RecordingGfxDevice
{
public:
    void BeforePluginRender() override { ++before; }
    void AfterPluginRender() override { ++after; }
    void CopyTexture(TextureID source, TextureID destination) override { copies.push_back({source, destination}); }
    std::vector<std::pair<TextureID, TextureID>> copies;
    int before = 0;
    int after = 0;
};

// The recording device (which runs render-thread calls at once) is current while it lives.
struct XRScopedRecordingDevice
{
    XRScopedRecordingDevice() : saved(InstalledGfxDevice()) { SetGfxDevice(&device); }
    ~XRScopedRecordingDevice() { SetGfxDevice(saved); }
    XRScopedRecordingDevice(const XRScopedRecordingDevice&) = delete;
    XRScopedRecordingDevice& operator=(const XRScopedRecordingDevice&) = delete;
    XRBracketCountingDevice device;
    GfxDevice* saved;
};

// The test provider's display, created and initialised over the recording device; the
// provider's state is set before the instance initialises.
struct XRDisplayTest : ::testing::Test
{
    void SetUp() override
    {
        GetXRCallbacks().InstallSteps();
        folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
    }
    void TearDown() override
    {
        SetXRRenderScale(1.0f);
        SetXRRenderViewportScale(1.0f);
    }

    XRTestProviderState& Provider(const XRTestProviderState& setup = {})
    {
        XRTestProviderState* state = nullptr;
        display = CreateTestDisplay(folder, setup, state);
        return *state;
    }

    // The discovered "TestDisplay" created with the provider's state set first (null state: the
    // library did not load; the failures are reported).
    static XRDisplaySubsystem* CreateTestDisplay(const std::string& folder, const XRTestProviderState& setup,
        XRTestProviderState*& state)
    {
        XRSubsystemManager& manager = GetXRSubsystemManager();
        XRSubsystemDescriptor* descriptor = manager.FindNativeDescriptor("TestDisplay");
        EXPECT_NE(descriptor, nullptr);
        // Loading the library is what makes its state reachable; set it before the instance.
        descriptor->plugin->library.Load(descriptor->plugin->libraryName, descriptor->plugin->GetFolder());
        state = XRPluginFolder::ProviderState(folder, "XRTestProvider");
        EXPECT_NE(state, nullptr);
        const int loads = state->loadCalls;
        *state = setup;
        state->loadCalls = loads;
        auto* display = static_cast<XRDisplaySubsystem*>(manager.CreateSubsystem(descriptor));
        EXPECT_NE(display, nullptr);
        return display;
    }

    static void RunFrame()
    {
        XREarlyUpdateStep();
        XRUpdateStep();
        XRFrameStartedStep();
        XRFrameCompleteStep();
        XRPostPresentStep();
    }

    XRScopedRecordingDevice device;
    XRPluginFolder plugins;
    std::string folder;
    XRDisplaySubsystem* display = nullptr;
};
