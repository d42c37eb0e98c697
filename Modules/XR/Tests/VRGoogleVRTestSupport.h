// The "cardboard" VR device's tests: a fake integration class that opens the tests' stand-in viewer
// library with the dynamic loader and fills the provider's function table from it.
#pragma once

#include <dlfcn.h>

#include <string>

#include "LudexTestPaths.h"
#include "Modules/XR/Public/XRModule.h"
#include "Modules/XR/Tests/Providers/GoogleVRFakeState.h"
#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Modules/XR/VR/Daydream/VRDaydream.h"
#include "Platform/UIKit/ClassRegistry.h"
#include "PlatformDependent/iPhonePlayer/VRGlue.h"

namespace GoogleVRTests
{
    // Stands in for the platform's integration class and gives tests a way into the library behind
    // the provider. InstallIntegrationClass registers plain functions under the class's method
    // names; LoadLibrary, one of them, opens the library once and binds its entry points into the
    // caller's table. The handle is never closed here, so the library's state outlives a test.
    // Viewer() reaches that state, and must not be called before LoadLibrary has succeeded.
    // Fixture resets the shared pieces around each test.
    inline void*& Library()
    {
        static void* library = nullptr;
        return library;
    }

    // The slot's own type supplies the cast, so the symbol name must match that signature; nothing
    // checks it. A name the library does not export leaves the slot null.
    template<typename Function>
    void Bind(Function& slot, const char* name)
    {
        slot = reinterpret_cast<Function>(dlsym(Library(), name));
    }

    // The integration class's "loadPlugin:withName:".
    inline bool LoadLibrary(void* table, void* name)
    {
        // The null checks come first because building a std::string from a null pointer is
        // undefined.
        if (table == nullptr || name == nullptr || std::string(static_cast<const char*>(name)) != "gvr")
            return false;
        // A second call skips dlopen and binds from the same handle. A test can therefore load the
        // library itself, change its state, and have the provider meet that state later.
        if (Library() == nullptr)
            Library() = dlopen(LUDEX_GOOGLE_VR_LIBRARY_PATH, RTLD_NOW);
        if (Library() == nullptr)
            return false;
        GoogleVRFunctions& f = *static_cast<GoogleVRFunctions*>(table);
        Bind(f.createContext, "gvr_create_context");
        Bind(f.destroyContext, "gvr_destroy_context");
        Bind(f.getTimeNanos, "gvr_get_time_nanos");
        Bind(f.getHeadPose, "gvr_get_head_pose");
        Bind(f.applyNeckModel, "gvr_apply_neck_model");
        Bind(f.getEyeFromHead, "gvr_get_eye_from_head");
        Bind(f.getRecommendedFieldOfView, "gvr_get_recommended_fov");
        Bind(f.getViewerVendor, "gvr_get_viewer_vendor");
        Bind(f.getViewerModel, "gvr_get_viewer_model");
        Bind(f.getMaxRenderTargetSize, "gvr_get_max_render_target_size");
        Bind(f.createViewports, "gvr_create_viewports");
        Bind(f.destroyViewports, "gvr_destroy_viewports");
        Bind(f.refreshViewports, "gvr_refresh_viewports");
        Bind(f.setSourceRect, "gvr_set_source_rect");
        Bind(f.getViewportFieldOfView, "gvr_get_viewport_fov");
        Bind(f.createSwapChain, "gvr_create_swap_chain");
        Bind(f.destroySwapChain, "gvr_destroy_swap_chain");
        Bind(f.acquireFrame, "gvr_acquire_frame");
        Bind(f.bindFrame, "gvr_bind_frame");
        Bind(f.getFramebuffer, "gvr_get_framebuffer");
        Bind(f.submitFrame, "gvr_submit_frame");
        Bind(f.initializeGL, "gvr_initialize_gl");
        Bind(f.isMultiviewSupported, "gvr_is_multiview_supported");
        Bind(f.pauseTracking, "gvr_pause_tracking");
        Bind(f.resumeTracking, "gvr_resume_tracking");
        Bind(f.refresh, "gvr_refresh");
        Bind(f.recenterTracking, "gvr_recenter_tracking");
        Bind(f.distort, "gvr_distort");
        // Success is judged by the first entry point alone.
        return f.createContext != nullptr;
    }

    // Returns the library's own object by reference, so assigning to a field changes what the
    // library answers next.
    inline GoogleVRFakeState& Viewer()
    {
        auto state = reinterpret_cast<GoogleVRFakeStateFunction>(dlsym(Library(), "gvr_fake_state"));
        return *state();
    }

    // Holds the calls in order, such as "transition:0" or "enabled:1"; SetUp empties it, so the
    // first entry belongs to the running test.
    inline std::vector<std::string>& Notifications()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    inline void TransitionView(bool enabled)
    {
        Notifications().push_back(std::string("transition:") + (enabled ? "1" : "0"));
    }

    inline void EnableStatus(bool enabled)
    {
        Notifications().push_back(std::string("enabled:") + (enabled ? "1" : "0"));
    }

    struct Fixture : VRDeviceTest
    {
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            // Taken before InstallVRIntegrationFunctions runs, so TearDown can put back the
            // integration that was there.
            saved = &GetVRIntegration();
            plat::ResetClassRegistry();
            InstallVRIntegrationFunctions();
            Enable({"cardboard", "fakevr"});
            // The registry is emptied before the two registrations, so devices left by an earlier
            // test cannot mix with these.
            ClearVRDeviceRegistry();
            RegisterBuiltInVRDevices();
            RegisterFakeVRDevice();
            Notifications().clear();
        }
        void TearDown() override
        {
            VRDeviceTest::TearDown();
            plat::ResetClassRegistry();
            SetVRIntegration(saved);
            // The library stays open between tests, so its state is reset by assigning a default
            // one. The guard covers tests that never opened it, for which Viewer() has nothing to
            // call.
            if (Library() != nullptr)
                Viewer() = GoogleVRFakeState();
        }
        // Kept out of SetUp so that a test can run without the class. It has to be called after
        // SetUp, which resets the class registry.
        void InstallIntegrationClass()
        {
            plat::ClassRecord* integration = plat::RegisterClass("LudexGoogleVRCardboardIntegration");
            plat::AddMethod(integration, "loadPlugin:withName:", reinterpret_cast<void*>(&LoadLibrary));
            plat::AddMethod(integration, "setEnableTransitionView:", reinterpret_cast<void*>(&TransitionView));
            plat::AddMethod(integration, "onVRChangedEnableStatus:", reinterpret_cast<void*>(&EnableStatus));
        }
        IVRIntegration* saved = nullptr;
    };
}
