// The running shell for tests: the application controller launched and started over recording
// services that keep each frame's touches and keys, with the input script's commands handed to
// the application.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Sensors.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Shell/DisplayManager.h"
#include "Shell/FrameDriver.h"
#include "Shell/Fuzz/InputScriptTouchFuzzDriver.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"
#include "Shell/LudexViewControllers.h"
#include "Shell/MetalSurface.h"
#include "Shell/MotionSensors.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace GameViewTests
{
    // Takes the place of the process exit while the fixture is set up: it ignores the code and
    // returns, so an exit asked for by the shell does not end the test run.
    inline void NoExitForGameView(int) {}

    // Each SetUp calls this, but the static flag lets only the first call in the process through.
    inline void StartObjectModelForGameView()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        fuzz_engine::StartObjectModelOnce();
        InitializeManagerContext();
    }

    // One record per engine frame: what the scripts would read.
    struct FrameRecord
    {
        std::vector<Touch> touches;
        // True only in the frame where the press arrives; spaceHeld stays true until the release.
        bool spaceDown;
        bool spaceHeld;
    };
    // SetUp empties the list and PlayerLoop appends to it, so an index counts engine frames since
    // the fixture was set up. Being inline, it is one vector for every source file that includes
    // this header.
    inline std::vector<FrameRecord> s_Frames;

    // Recording services with the real touch pool behind them.
    class TouchRecordingServices : public RecordingPlayerCoreServices
    {
    public:
        void InitializeInput() override { ::InitializeInput(false); }
        // The leading :: matters in these overrides: without it the name would find the member
        // itself, and this call would recurse without end.
        void ResetTouches() override { ::ResetTouches(); }
        void UpdateTouchSnapshot() override { ::UpdateTouchSnapshot(); }
        // Stands in for the engine's frame: copies what a script could read into a FrameRecord,
        // then closes the input frame.
        void PlayerLoop() override
        {
            FrameRecord frame;
            for (unsigned i = 0; i < GetTouchCount(); ++i)
            {
                Touch touch;
                GetTouch(i, touch);
                frame.touches.push_back(touch);
            }
            IInputState& input = GetInputState();
            frame.spaceDown = input.GetKeyDown(32);
            frame.spaceHeld = input.GetKey(32);
            s_Frames.push_back(frame);
            // Has to follow the reads above. It ends the frame's key edges, so a press is reported
            // as down once and only as held afterwards.
            input.InputEndFrame();
        }
    };

    class GameViewTest : public testing::Test
    {
    protected:
        // Clears what an earlier test in the same process may have left in the shell, input, run
        // loop and controllers before installing this test's own clock, services and paths.
        void SetUp() override
        {
            StartObjectModelForGameView();
            m_Input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            SetManagerInContext(kInputManager, m_Input);
            // Saved before a test can change the profile; UseModel builds on this copy and
            // TearDown puts it back.
            m_Profile = plat::Device::GetProfile();
            LudexShutdownShell();
            ShutdownInput();
            plat::MotionHardware::Reset();
            plat::GameControllers::Reset();
            plat::SetMainScreen(plat::Screen{{0, 0, 375, 667}, 2.0, 2.0, 60});
            plat::RunLoop::Main().Reset();
            // The clock counts nanoseconds, so each test starts at one second and time moves under
            // the test's control.
            plat::VirtualClock::Install(1000000000ull);
            SetPlayerCoreServices(&m_Core);
            SetLudexExitFunction(&NoExitForGameView);
            SetBundlePath("/b");
            ReleaseDeviceSettingsCaches();
            s_Frames.clear();
        }
        void TearDown() override
        {
            // Null when the test never called Start. The run loop lets go of the source before it
            // is deleted, so it keeps no pointer to freed memory.
            if (m_Source)
            {
                plat::RunLoop::Main().RemoveSource(m_Source);
                LUDEX_DELETE(m_Source, kMemBootstrap);
            }
            // The application was created with the controller, so it goes first.
            plat::Application::Destroy();
            LUDEX_DELETE(m_Controller, kMemBootstrap);
            SetBundlePath(nullptr);
            plat::Device::SetProfile(m_Profile);
            ReleaseDeviceSettingsCaches();
            SetLudexExitFunction(nullptr);
            SetPlayerCoreServices(nullptr);
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Uninstall();
            LudexShutdownShell();
            ShutdownInput();
            plat::GameControllers::Reset();
            DestroyScreenManagerIPhone();
            plat::SetMainScreen(plat::Screen{{0, 0, 375, 667}, 2.0, 2.0, 60});
            // The context drops its pointer before the manager it names is destroyed.
            SetManagerInContext(kInputManager, nullptr);
            Object::DestroyObject(m_Input);
        }

        // Starts from the saved profile, so a second call replaces the first model. The caches are
        // released afterwards so that device settings are worked out for the new model.
        void UseModel(const char* model)
        {
            plat::DeviceProfile profile = m_Profile;
            profile.model = model;
            plat::Device::SetProfile(profile);
            ReleaseDeviceSettingsCaches();
        }
        // Launched and started, with the script's commands handed to the application.
        void Start(const char* script = "")
        {
            // The script is parsed first because the input source is built from it, and the source
            // also needs the application. It joins the run loop before Launch, so the script is in
            // place from the first pass.
            core::string error;
            ASSERT_TRUE(m_Script.Parse(script, std::strlen(script), error)) << error.c_str();
            m_Controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
            m_Controller->init();
            m_Application = plat::Application::Create(m_Controller);
            m_Source = LUDEX_NEW(plat::ScriptInputSource, kMemBootstrap)(*m_Application, m_Script);
            plat::RunLoop::Main().AddSource(m_Source);
            LogCapture quiet;
            m_Application->Launch(plat::Dictionary());
            // Two passes take the launched application to the game UI, which sets AppReadyFlag.
            // Tests count their own passes from here.
            Step(2);
            ASSERT_TRUE(AppReadyFlag);
        }
        void Step(int passes = 1)
        {
            // Holds the shell's log output for the length of the call.
            LogCapture quiet;
            for (int i = 0; i < passes; ++i)
                m_Application->Step();
        }
        // Needs m_Controller, so a test calls Start first. The result is null if the controller's
        // view is of another type.
        LudexView* View() const { return dynamic_cast<LudexView*>(m_Controller->ludexView()); }

        plat::DeviceProfile m_Profile;
        InputManager* m_Input = nullptr;
        TouchRecordingServices m_Core;
        plat::InputScript m_Script;
        // These three stay null until Start or the test itself fills them. TearDown frees the
        // objects but leaves the pointers set.
        plat::ScriptInputSource* m_Source = nullptr;
        LudexAppController* m_Controller = nullptr;
        plat::Application* m_Application = nullptr;
    };
}
