// The fixture of the VR device tests: a build listing "fakevr", a fresh VR module with the fake
// device registered, and the analytics events recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Tests/VRFakeDevice.h"
#include "Modules/XR/Tests/XRScriptingTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VR/VRModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    // Replaces global state (manager context, command line, VR module, device registry, analytics)
    // for the length of one test, and puts back the context and the command line afterwards.
    struct VRDeviceTest : ::testing::Test
    {
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            // Copied into owned strings, because a test may parse a command line of its own and
            // TearDown has to parse these again.
            for (int i = 0; i < GetCommandLineArgumentCount(); ++i)
                savedArguments.push_back(GetCommandLineArguments()[i]);
            saved = GetManagerContextRecord();
            build = Physics2DTests::Produce<BuildSettings>();
            SetManagerInContext(kBuildSettings, build);
            // Comes before the registrations below, since a definition whose name the build
            // settings do not list is not found.
            Enable({"fakevr"});
            FakeVR() = VRFakeDeviceState();
            // A fresh module: the scales it keeps per device do not reach the next test.
            DestroyVRModule();
            CreateVRModule();
            ClearVRDeviceRegistry();
            RegisterBuiltInVRDevices();
            RegisterFakeVRDevice();
            SetAnalyticsModule(&analytics);
        }
        void TearDown() override
        {
            // Unloads while the build settings, the registry and the analytics recorder are still
            // in place for the device's shutdown.
            VRModule::Get()->UnloadDevice();
            ClearVRDeviceRegistry();
            // These pointers borrow from savedArguments, which outlives the parse.
            std::vector<const char*> arguments;
            for (const std::string& argument : savedArguments)
                arguments.push_back(argument.c_str());
            ParseCommandLine(int(arguments.size()), arguments.data());
            SetAnalyticsModule(nullptr);
            Object::DestroyObject(build);
            GetManagerContextRecord() = saved;
        }
        void Enable(const std::vector<core::string>& names) { build->SetEnabledVRDevices(names); }
        // Returns null when the load fails. The recorded events are cleared last, so a test sees
        // only what happens after the load and the optional disable.
        VRDevice* LoadFake(bool enable = true)
        {
            VRModule::Get()->LoadDevice({"fakevr"}, true);
            VRDevice* device = GetLoadedVRDevice();
            if (device != nullptr && !enable)
                device->SetEnabled(false);
            FakeVR().events.clear();
            analytics.events.clear();
            return device;
        }

        ManagerContext saved;
        std::vector<std::string> savedArguments;
        BuildSettings* build = nullptr;
        XRRecordingAnalytics analytics;
    };

}
