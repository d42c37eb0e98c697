// With only the null device installed, the paths that draw, upload and make screen resources run,
// log nothing and leave nothing behind on the device.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    // Runs texture upload, camera rendering and blit texture creation against the null device and
    // checks that they stay silent. The fixture swaps in a 64 by 32 screen for each test and puts
    // the previous one back afterwards. Its teardown then looks at the device itself for linked
    // buffers, owned texture IDs and counted draw calls, so the test bodies check only their own
    // results and the log. A test that leaves a buffer linked fails in teardown, not in its body.
    class NullDeviceScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    class NullGfxDeviceTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // A fatal failure in SetUp skips the test body, so no test runs its drawing on another
            // device.
            ASSERT_TRUE(IsNullGfxDevice());
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
        }
        void TearDown() override
        {
            SetScreenManager(m_PreviousScreen);
            // Nothing was made on the device.
            GfxDevice& device = GetGfxDevice();
            EXPECT_EQ(&device, &GetNullGfxDevice());
            int buffers = 0;
            device.ForEachLinkedBuffer([&](GfxBufferListNode*) { ++buffers; });
            EXPECT_EQ(0, buffers);
            EXPECT_EQ(0u, device.GetOwnedTextureIDCount());
            EXPECT_EQ(0, device.GetFrameStats().drawCalls);
        }

        NullDeviceScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
    };

    template<class T>
    T* ProduceObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

TEST_F(NullGfxDeviceTest, TextureUploadsGetNoIdAndReachNothing)
{
    LogCapture log;
    Texture2D* texture = ProduceObject<Texture2D>();
    EXPECT_EQ(0u, texture->GetTextureID());
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, uint32_t(Texture2D::kMipmapMask)));
    texture->Apply(true, false);
    texture->UploadTexture();
    texture->ApplySettings();
    Object::DestroyObject(texture);
    // The capture opened before the texture was produced, so creation, both uploads and
    // destruction all have to be silent.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NullGfxDeviceTest, ACameraWithASkyRendersAndDrawsNothing)
{
    Shader* shader = ProduceObject<Shader>();
    Material* sky = Material::CreateMaterial(shader, 0);
    GameObject& go = CreateGameObject("Null camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSkybox);
    Skybox& skybox = *static_cast<Skybox*>(AddComponent(go, TypeOf<Skybox>()));
    skybox.SetMaterial(sky);
    {
        // The capture spans only the rendering, so messages from building the scene don't count.
        LogCapture log;
        // The second frame renders with whatever the first one set up already in place.
        for (int frame = 0; frame < 2; ++frame)
            GetRenderManager().RenderCameras(0);
        EXPECT_TRUE(log.Entries().empty());
    }
    // Has to come before TearDown, which expects no buffer linked to the device. The object
    // holding the Skybox then goes before the material it was given, and the material before its
    // shader.
    ReleaseSkyboxBuffers();
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sky);
    Object::DestroyObject(shader);
}

TEST_F(NullGfxDeviceTest, TheScreensBlitTextureIsMadeWithoutADeviceResource)
{
    LogCapture log;
    LowerResBlitTexture* texture = m_Screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(0u, texture->GetTextureID());
    DestroyObjectHighLevel(texture);
    EXPECT_TRUE(log.Entries().empty());
}
