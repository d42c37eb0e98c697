// One frame of the player loop over the test provider's display on the OpenGL ES device: the XR steps
// and the frame's camera loop together. A camera without a target texture renders in stereo through
// the legacy device bridge, each eye into the display texture of its pass with the eye's own view,
// and the provider is asked to submit that frame and to populate the next one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    constexpr int kXRFrameEye = 32;

    // The player loop of the player core's steps and the XR steps, with the managers they reach; the
    // loop the process had comes back afterwards.
    struct ScopedXRPlayerLoop
    {
        // Copies the callbacks in the initialiser, before the body clears them. The destructor
        // assigns this copy back.
        ScopedXRPlayerLoop() : saved(GetPlayerLoopCallbacks())
        {
            CreateBehaviourManagers();
            // Starts from an empty loop, so a frame runs the steps registered just below and none
            // left over from earlier tests.
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            ResetPlayerCoreFrameFlags();
            RegisterPlayerCoreLoopSteps();
            GetXRCallbacks().InstallSteps();
            // Remembers the present managers before their slots are overwritten. The array is
            // indexed by slot number, so only these three entries are filled.
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                managers[slot] = GetManagerFromContext(slot);
            // Fresh managers keep the frame's time, input and delayed calls independent of what
            // earlier tests did to the process's own.
            time = ObjectModelTests::NewTestObject<TimeManager>();
            time->Reset();
            time->AwakeFromLoad(0);
            time->ResetTime(true);
            input = ObjectModelTests::NewTestObject<InputManager>();
            input->Reset();
            calls = ObjectModelTests::NewTestObject<DelayedCallManager>();
            SetManagerInContext(kTimeManager, time);
            SetManagerInContext(kInputManager, input);
            SetManagerInContext(kDelayedCallManager, calls);
        }
        ~ScopedXRPlayerLoop()
        {
            ReleasePlayerLoopStorage();
            // The casts give the list's elements one common type, without which the loop over the
            // braces would not compile.
            for (Object* object :
                {static_cast<Object*>(calls), static_cast<Object*>(input), static_cast<Object*>(time)})
                Object::DestroyObject(object);
            // The slots still hold the destroyed managers at this point, so the former ones go
            // back before anything else can look them up.
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                SetManagerInContext(slot, managers[slot]);
            ResetPlayerCoreFrameFlags();
            GetPlayerLoopCallbacks() = saved;
        }
        // A copy would destroy the same three managers a second time and restore the loop twice.
        ScopedXRPlayerLoop(const ScopedXRPlayerLoop&) = delete;
        ScopedXRPlayerLoop& operator=(const ScopedXRPlayerLoop&) = delete;

        PlayerLoopCallbacks saved;
        Object* managers[kManagerCount] = {};
        // These three are created by the constructor and belong to this object until its
        // destructor destroys them.
        TimeManager* time = nullptr;
        InputManager* input = nullptr;
        DelayedCallManager* calls = nullptr;
    };

    // Leaves the texture active after reading it, so the test has to unbind it before cleaning up.
    std::vector<uint8_t> ReadEye(GfxDevice& device, RenderTexture* texture)
    {
        RenderTexture::SetActive(texture);
        return ReadActiveTopFirstVR(device, kXRFrameEye, kXRFrameEye);
    }

    // The mean column of the picture's white pixels in its middle row; -1 without any.
    float WhiteColumn(const std::vector<uint8_t>& picture)
    {
        // Index of the first pixel in row 16, which is 512. The loop then looks at byte (512 + x)
        // * 4 + 1, the green one: the blue clear colour has none there, while the white quad has
        // it in full.
        const size_t row = size_t(kXRFrameEye / 2) * kXRFrameEye;
        float sum = 0.0f;
        int count = 0;
        for (int x = 0; x < kXRFrameEye; ++x)
            if (picture[(row + size_t(x)) * 4 + 1] > 200)
            {
                sum += float(x);
                ++count;
            }
        // White in columns 14 to 19 gives 99 / 6 = 16.5. The -1 avoids a division by zero and lies
        // outside the picture, so the caller can tell an absent quad from a found one.
        return count > 0 ? sum / float(count) : -1.0f;
    }
}

// Sets neither matrices nor a target on the camera. One call of the player loop has to do the
// stereo work, and the test then judges it by the provider's counters and the two pictures.
TEST(XRDisplayPlayerFrameGLES, APlayerLoopFrameRendersAStereoCameraIntoTheDisplaysTexturesAndSubmitsThem)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    Physics2DTests::EnsureEngineStarted();
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kXRFrameEye, kXRFrameEye);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kXRFrameEye, kXRFrameEye));
    LogCapture log;
    {
        // Declared first in the block and so destroyed last: the process's own loop and managers
        // return after the scene and the plugin folder are gone.
        ScopedXRPlayerLoop loop;
        XRPluginFolder plugins;
        const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
        XRTestProviderState setup = {};
        setup.displayPassCount = 2;
        setup.displayTextureSize = kXRFrameEye;
        setup.displayCullingFrustum = 1;
        XRTestProviderState* state = nullptr;
        XRDisplaySubsystem* display = XRDisplayTest::CreateTestDisplay(folder, setup, state);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->Start(), 0);

        WhiteQuadSceneVR scene(0.3f, Vector3f(0.0f, 0.0f, 2.0f));
        ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();
        Camera& camera = *scene.camera;
        // Blue without green. Both the corner check and WhiteColumn depend on this choice.
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));

        IVRDevice* vr = InstalledVRDevice();
        ASSERT_NE(vr, nullptr);
        // Asserted before the frame, because without an active device the camera would have no
        // stereo bridge to render through.
        ASSERT_TRUE(vr->IsActive());
        // Starting the display may already have raised these counters, so the frame is measured by
        // the difference and not by the totals.
        const int submits = state->displaySubmits, populates = state->displayPopulates;
        PlayerLoop();
        EXPECT_EQ(state->displaySubmits, submits + 1) << "the frame completion submits the frame";
        EXPECT_EQ(state->displayPopulates, populates + 1) << "the post-present step populates the next";

        // Fetched after the frame has run. The assertions below stop the test on a null texture,
        // or on one shared by both eyes, before anything is read back.
        RenderTexture* targets[2] = {dynamic_cast<RenderTexture*>(vr->GetEyeTexture(0)),
            dynamic_cast<RenderTexture*>(vr->GetEyeTexture(1))};
        ASSERT_NE(targets[0], nullptr);
        ASSERT_NE(targets[1], nullptr);
        ASSERT_NE(targets[0], targets[1]);
        float columns[2] = {};
        for (int eye = 0; eye < 2; ++eye)
        {
            const std::vector<uint8_t> picture = ReadEye(*device, targets[eye]);
            // Byte 2 is the blue of the first pixel, in the top left corner and away from the
            // quad.
            EXPECT_EQ(picture[2], 255) << "eye " << eye << ": the camera's clear colour";
            columns[eye] = WhiteColumn(picture);
            // WhiteColumn gives -1 when the row has no white pixel, so this also fails for an eye
            // that shows only the clear colour.
            EXPECT_GT(columns[eye], 0.0f) << "eye " << eye << ": the quad is in view";
        }
        // Each eye renders with its own view: the left eye sees the quad further right.
        EXPECT_GT(columns[0], columns[1] + 1.0f);
        // The capture began before the setup, so errors from creating the display and the scene
        // count here as well as those of the frame.
        EXPECT_EQ(log.CountOfType(LogType_Error), 0u) << log.ConsoleText();
        RenderTexture::SetActive(nullptr);

        // The scene goes first, then the render buffers, then the display, all while the loop's
        // managers are still installed.
        scene.Destroy();
        GetRenderBufferManager().CleanupAll();
        GetXRSubsystemManager().DestroyAllInstances();
    }
    // Runs after the block, so the device outlives the objects above that rendered with it.
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
