// Arbitrary bytes read as an input script and run for a few frames against the touch pool: the
// commands that parsed (taps, drags, fingers by ID, keys, rotations, lifecycle commands) reach a
// key window whose view hands every touch to the pool, which publishes a snapshot each frame. No
// more than the pool's fingers are published, each in a known phase; once the application is
// gone no finger is left down. Shared by the fuzz target and the mutation test. The object model
// must be running, with an input manager in the manager context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Touches.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/GetInput.h"
#include "Testing/FuzzSupport.h"

namespace input_touch_fuzz
{
    const int kFrames = 40;
    const unsigned kPoolFingers = 128;

    // The game view's part: every touch goes to the pool.
    class PoolView : public plat::View
    {
    public:
        PoolView() : plat::View(plat::Rect{0, 0, 375, 667}) {}
        void TouchesBegan(const plat::TouchSet& t, const plat::TouchEvent& e) override { LudexTouchesBegan(t, e); }
        void TouchesMoved(const plat::TouchSet& t, const plat::TouchEvent& e) override { LudexTouchesMoved(t, e); }
        void TouchesEnded(const plat::TouchSet& t, const plat::TouchEvent& e) override { LudexTouchesEnded(t, e); }
        void TouchesCancelled(const plat::TouchSet& t, const plat::TouchEvent& e) override
        {
            LudexTouchesCancelled(t, e);
        }
    };

    // Publishes the frame's snapshot and checks it.
    inline void PublishFrame(plat::DisplayLink&, void* failure)
    {
        UpdateTouchSnapshot();
        const char*& result = *static_cast<const char**>(failure);
        if (GetTouchCount() > kPoolFingers || GetTouchRecordsInUse() > kPoolFingers)
            result = "more touches than the pool holds";
        for (unsigned i = 0; i < GetTouchCount(); ++i)
        {
            ::Touch touch;
            if (!GetTouch(i, touch) || touch.phase < 0 || touch.phase > 4)
                result = "a published touch is missing or in an unknown phase";
        }
    }

    // Null when the checks hold, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        plat::InputScript script;
        core::string error;
        // The lines before a bad one still run.
        script.Parse(reinterpret_cast<const char*>(data), size, error);

        const char* failure = nullptr;
        plat::RunLoop::Main().Reset();
        plat::VirtualClock::Install(0);
        InitializeInput(false);
        {
            PoolView view;
            plat::Window window(plat::Rect{0, 0, 375, 667});
            window.AddSubview(&view);
            window.MakeKeyAndVisible();
            plat::Application* application = plat::Application::Create(nullptr);
            plat::DisplayLink* link = plat::DisplayLink::Create(&PublishFrame, &failure);
            link->AddToRunLoop(plat::RunLoop::Main());
            plat::ScriptInputSource* source = LUDEX_NEW(plat::ScriptInputSource, kMemBootstrap)(*application, script);
            plat::RunLoop::Main().AddSource(source);
            application->Launch(plat::Dictionary());
            for (int frame = 0; frame < kFrames && !application->HasEnded(); ++frame)
                application->Step();
            plat::RunLoop::Main().RemoveSource(source);
            LUDEX_DELETE(source, kMemBootstrap);
            link->Invalidate();
            link->Release();
            plat::Application::Destroy();
            if (plat::HardwareInput::GetTouchCount() != 0)
                failure = "fingers are still down after the application has gone";
            view.RemoveFromSuperview();
        }
        ResetTouches();
        // The player clears the queued GUI events every frame; kept, they grew from run to run.
        GetGUIEventManager().Clear();
        plat::RunLoop::Main().Reset();
        plat::VirtualClock::Uninstall();
        return failure;
    }

    // Taps, a drag, fingers by ID (one left down), keys, a rotation and a quit.
    inline fuzz_support::Seeds Seeds()
    {
        std::string many;
        for (int i = 0; i < 130; ++i)
            many += "touch-down " + std::to_string(i) + " 10 10\n";
        return {
            fuzz_support::Bytes("tap 100 200\n@2 tap 5 5\n@3 drag 0 0 700 1300 6\n"),
            fuzz_support::Bytes(
                "touch-down 1 10 10\n@2 touch-move 1 50 60\n@4 touch-up 1 50 60\n"
                "@5 touch-down 2 30 30\n@6 touch-cancel 2\n@7 touch-down 3 1 1\n"),
            fuzz_support::Bytes(
                "key space\n@2 key-down left shift\n@3 key-up left shift\naccel 0 -1 0\nrotate 3\n"
                "resign\n@2 become\nmemory-warning\nopen-url ludex://x\n0.2 quit\n"),
            fuzz_support::Bytes("drag 1 1 2 2 1\ndrag 3 3 600 900 10000\n@1 tap 7 7\n"),
            fuzz_support::Bytes(many),
        };
    }
}
