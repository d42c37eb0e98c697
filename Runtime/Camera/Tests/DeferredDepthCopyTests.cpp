// Devices outside the OpenGL families keep the G-buffer's first target as the texture for later
// depth passes: no resolved depth copy is made.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Calls RenderDeferredDepthCopy on a fake device that reports a chosen renderer type, and
    // checks that nothing happens for Metal, OpenGL ES 2.0 and the null renderer. The fake
    // device's override of ResolveDepthIntoTexture does no work but count, so a single resolve
    // shows up as a nonzero count. The texture, id and flag passed in must come back unchanged.
    class RendererTypeDevice : public RecordingGfxDevice
    {
    public:
        explicit RendererTypeDevice(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
        void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { ++resolves; }
        int resolves = 0;
    };
}

TEST(DeferredDepthCopy, OnlyOpenGLFamilyDevicesResolveTheDepth)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& cameraObject = CreateGameObject("Depth Copy Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    RenderTexture* gbuffer0 = ObjectModelTests::NewTestObject<RenderTexture>();
    {
        // The inner block ends the camera stack scope and the context before the camera object
        // they refer to is destroyed below.
        SingleCameraStackScope stack(camera);
        RenderLoopContext context(kMemTempAlloc);
        context.camera = &camera;
        for (GfxDeviceRenderer renderer : {kGfxRendererMetal, kGfxRendererOpenGLES20, kGfxRendererNull})
        {
            SCOPED_TRACE(int(renderer));
            RendererTypeDevice device(renderer);
            RenderTexture* texture = gbuffer0;
            // Starting from 7 rather than 0 tells an id that was left alone from one that was
            // reset.
            TextureID id = 7;
            bool copied = false;
            RenderDeferredDepthCopy(device, context, 2, texture, id, copied);
            EXPECT_EQ(gbuffer0, texture);
            EXPECT_EQ(TextureID(7), id);
            EXPECT_FALSE(copied);
            EXPECT_EQ(0, device.resolves);
        }
    }
    Object::DestroyObject(gbuffer0);
    DestroyObjectHighLevel(&cameraObject);
}
