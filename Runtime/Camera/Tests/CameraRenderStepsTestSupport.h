// The camera render step tests' fixture: a small screen, the camera events and camera textures recorded at
// each command-buffer point, and a camera on a recording device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace CameraRenderStepsTests
{
    // At 64x32 a camera with the full viewport has an aspect of 2, and its depth textures show up
    // as "64x32" in the recorded strings.
    class RenderStepsScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    // The event executor is a plain function that carries no user data, so the recordings live in
    // globals. SetUp empties them, and a test that renders several times clears them between
    // renders.
    inline std::vector<int> s_RenderStepEvents;
    inline std::vector<std::string> s_RenderStepTextures;

    // Stands in for the code that would run the camera's command buffers. The textures are noted
    // during the render because the camera no longer holds them once it ends.
    inline void RecordRenderStepEvent(Camera& camera, int event, ShaderPassContext&)
    {
        s_RenderStepEvents.push_back(event);
        // What the camera holds when its buffers run.
        if (event == kCameraEventBeforeImageEffectsOpaque)
            for (int kind : {kCameraTextureDepth, kCameraTextureDepthNormals})
                if (RenderTexture* texture = camera.GetCameraTexture(kind))
                    s_RenderStepTextures.push_back(std::string(texture->GetName()) + " " +
                        std::to_string(texture->GetWidth()) + "x" + std::to_string(texture->GetHeight()));
    }

    // Replaces the screen, graphics caps, settings and event executor for one test and puts them
    // back afterwards. Tests may change the caps freely, since the whole structure is saved by
    // value.
    struct CameraRenderStepsFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasDepthTextures = true;
            caps.maxRenderTextureSize = 4096;
            // The bits are added to what the table already holds, so other uses of format 8 stay
            // as they were.
            caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            // RGBA8 is the LDR default (a deferred camera's intermediate).
            caps.defaultFormats[0] = 8;
            m_PreviousSettings = GetGraphicsSettingsPtr();
            // Settings already in the context are used as they are. Only when there are none does
            // the fixture make its own, and a non-null m_OwnSettings then tells TearDown to remove
            // them.
            if (m_PreviousSettings == nullptr)
            {
                m_OwnSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
                SetManagerInContext(kGraphicsSettings, m_OwnSettings);
            }
            // Copied only now because the slot lives in the settings object, which is certain to
            // exist from here on.
            m_SavedSlot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
            m_Shader = static_cast<Shader*>(
                Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
            s_RenderStepEvents.clear();
            s_RenderStepTextures.clear();
            Camera::SetRenderEventExecutor(&RecordRenderStepEvent);
        }
        void TearDown() override
        {
            // The order matters: the cameras go while the settings, the caps and the screen of the
            // test are still in place, and the shader slot is restored before the shader it may
            // name is destroyed.
            Camera::SetRenderEventExecutor(nullptr);
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals) = m_SavedSlot;
            Object::DestroyObject(m_Shader);
            if (m_OwnSettings != nullptr)
            {
                // The context slot is emptied first, so it never points at a destroyed manager.
                SetManagerInContext(kGraphicsSettings, nullptr);
                Object::DestroyObject(m_OwnSettings);
            }
            GetGraphicsCaps() = m_SavedCaps;
            SetScreenManager(m_PreviousScreen);
        }
        // The fixture destroys the camera's object in TearDown. A test that destroys it earlier
        // has to take it out of m_Made as well, or it would be destroyed twice.
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // The mode alone switches the shader on (1) or off (0); the shader's instance ID is
        // written in both cases.
        void UseDepthNormalsShader(bool on)
        {
            BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
            slot.m_Mode = on ? 1 : 0;
            slot.m_Shader = m_Shader->GetInstanceID();
        }

        RenderStepsScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        GraphicsCaps m_SavedCaps;
        GraphicsSettings* m_PreviousSettings = nullptr;
        GraphicsSettings* m_OwnSettings = nullptr;
        BuiltinShaderSettings m_SavedSlot;
        Shader* m_Shader = nullptr;
        std::vector<GameObject*> m_Made;
    };
}
