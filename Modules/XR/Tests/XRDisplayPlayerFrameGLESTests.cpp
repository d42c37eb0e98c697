// One frame of the player loop over the test provider's display on the OpenGL ES device: the XR steps
// and the frame's camera loop together. A camera without a target texture renders in stereo through
// the legacy device bridge, each eye into the display texture of its pass with the eye's own view,
// and the provider is asked to submit that frame and to populate the next one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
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
        ScopedXRPlayerLoop() : saved(GetPlayerLoopCallbacks())
        {
            CreateBehaviourManagers();
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            ResetPlayerCoreFrameFlags();
            RegisterPlayerCoreLoopSteps();
            GetXRCallbacks().InstallSteps();
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                managers[slot] = GetManagerFromContext(slot);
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
            for (Object* object :
                {static_cast<Object*>(calls), static_cast<Object*>(input), static_cast<Object*>(time)})
                Object::DestroyObject(object);
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                SetManagerInContext(slot, managers[slot]);
            ResetPlayerCoreFrameFlags();
            GetPlayerLoopCallbacks() = saved;
        }
        ScopedXRPlayerLoop(const ScopedXRPlayerLoop&) = delete;
        ScopedXRPlayerLoop& operator=(const ScopedXRPlayerLoop&) = delete;

        PlayerLoopCallbacks saved;
        Object* managers[kManagerCount] = {};
        TimeManager* time = nullptr;
        InputManager* input = nullptr;
        DelayedCallManager* calls = nullptr;
    };

    std::vector<uint8_t> ReadEye(GfxDevice& device, RenderTexture* texture)
    {
        RenderTexture::SetActive(texture);
        return ReadActiveTopFirstVR(device, kXRFrameEye, kXRFrameEye);
    }

    // The mean column of the picture's white pixels in its middle row; -1 without any.
    float WhiteColumn(const std::vector<uint8_t>& picture)
    {
        const size_t row = size_t(kXRFrameEye / 2) * kXRFrameEye;
        float sum = 0.0f;
        int count = 0;
        for (int x = 0; x < kXRFrameEye; ++x)
            if (picture[(row + size_t(x)) * 4 + 1] > 200)
            {
                sum += float(x);
                ++count;
            }
        return count > 0 ? sum / float(count) : -1.0f;
    }
}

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

        Shader* shader = LoadUnlitMeshShaderGLES();
        ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
        Material* white = Material::CreateMaterial(shader, 0);
        white->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
        Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
        const Vector3f corners[4] = {{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}};
        const ColorRGBA32 colors[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
            {255, 255, 255, 255}};
        mesh->SetVertices(corners, 4);
        mesh->SetColors(colors, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        mesh->RecalculateBounds();
        GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        quad.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 0.0f, 2.0f));
        quad.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        quad.QueryComponent<MeshRenderer>()->SetMaterial(white->GetInstanceID(), 0);
        GameObject& eyes = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
        Camera& camera = *eyes.QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        camera.SetNearClipPlane(0.1f);
        camera.SetFarClipPlane(10.0f);

        IVRDevice* vr = InstalledVRDevice();
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(vr->IsActive());
        const int submits = state->displaySubmits, populates = state->displayPopulates;
        PlayerLoop();
        EXPECT_EQ(state->displaySubmits, submits + 1) << "the frame completion submits the frame";
        EXPECT_EQ(state->displayPopulates, populates + 1) << "the post-present step populates the next";

        RenderTexture* targets[2] = {dynamic_cast<RenderTexture*>(vr->GetEyeTexture(0)),
            dynamic_cast<RenderTexture*>(vr->GetEyeTexture(1))};
        ASSERT_NE(targets[0], nullptr);
        ASSERT_NE(targets[1], nullptr);
        ASSERT_NE(targets[0], targets[1]);
        float columns[2] = {};
        for (int eye = 0; eye < 2; ++eye)
        {
            const std::vector<uint8_t> picture = ReadEye(*device, targets[eye]);
            EXPECT_EQ(picture[2], 255) << "eye " << eye << ": the camera's clear colour";
            columns[eye] = WhiteColumn(picture);
            EXPECT_GT(columns[eye], 0.0f) << "eye " << eye << ": the quad is in view";
        }
        // Each eye renders with its own view: the left eye sees the quad further right.
        EXPECT_GT(columns[0], columns[1] + 1.0f);
        EXPECT_EQ(log.CountOfType(LogType_Error), 0u) << log.ConsoleText();
        RenderTexture::SetActive(nullptr);

        DestroyObjectHighLevel(&eyes);
        DestroyObjectHighLevel(&quad);
        GetRenderBufferManager().CleanupAll();
        GetXRSubsystemManager().DestroyAllInstances();
        for (Object* object : std::vector<Object*>{white, mesh, shader})
            Object::DestroyObject(object);
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
