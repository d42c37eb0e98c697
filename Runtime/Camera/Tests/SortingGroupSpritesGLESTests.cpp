// Sprites in sorting groups on the OpenGL ES device. Left to right (each sprite overlapping the
// next): red and a nested group of blue (order -10) and green (order 10) in a group of order 0, a
// loose yellow sprite of order 5, then magenta (order -100) and cyan in a group of order 10. The
// groups draw as units, so the stack from the bottom is red, blue, green, yellow, magenta, cyan;
// by the sprites' own orders it would be magenta, blue, red, cyan, yellow, green. The picture is
// compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The picture is twice as wide as high: with an orthographic half height of 1 the camera sees
    // x from -2 to 2 at 16 pixels per unit, so red's centre at x -1.5 falls on column 8.
    constexpr int kGroupSceneWidth = 64;
    constexpr int kGroupSceneHeight = 32;
}

// Builds the scene for the test. Add creates and records an object, and AddSprite and AddGroup
// then set up its component. AddSprite dereferences m_Material, so the test has to fill in the
// shared material and sprite before the first call.
class SortingGroupSpritesGLESTest : public GfxDeviceGLESTest
{
public:
    GameObject& Add(const char* name, GameObject* parent, const char* component, float x)
    {
        GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
        Transform& transform = *go.QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent->QueryComponent<Transform>());
        // Set after the parent, so x is a world coordinate whatever group the object sits in. The
        // sprites share depth 2, which leaves the sorting orders to decide the stack.
        transform.SetPosition(Vector3f(x, 0, 2.0f));
        m_Objects.push_back(&go);
        return go;
    }

    GameObject& AddSprite(const char* name, GameObject* parent, float x, int16_t order, const ColorRGBAf& color)
    {
        GameObject& go = Add(name, parent, "SpriteRenderer", x);
        // Add has already recorded this object, so the count includes it as well as the camera and
        // groups before it. Red is the third object (3 % 3 = 0, height 1.5), blue the fifth (1.3)
        // and green the sixth (1.5). Neighbours thus differ in height; creating another object
        // earlier changes the heights and with them the picture.
        go.QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0f, 1.5f - 0.1f * float(m_Objects.size() % 3), 1));
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(m_Sprite);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        renderer.SetColor(color);
        renderer.SetSortingOrder(order);
        return go;
    }

    GameObject& AddGroup(const char* name, GameObject* parent, float x, int16_t order)
    {
        GameObject& go = Add(name, parent, "SortingGroup", x);
        go.QueryComponent<SortingGroup>()->SetSortingOrder(order);
        return go;
    }

    // Kept in creation order, so a parent stands before its children. The clean-up and the height
    // formula in AddSprite both depend on what is recorded here.
    std::vector<GameObject*> m_Objects;
    Sprite* m_Sprite = nullptr;
    Material* m_Material = nullptr;
};

TEST_F(SortingGroupSpritesGLESTest, GroupsAndNestedGroupsDrawTheirSpritesAsOneUnit)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Read before Create, because afterwards a manager exists either way. Only a manager made by
    // this test is destroyed at the end.
    const bool ownManager = SortingGroupManager::Get() == nullptr;
    SortingGroupManager::Create();
    ScopedScreenGLES screen(kGroupSceneWidth, kGroupSceneHeight);
    // Starts before the shader loads, so a message from loading, set-up or rendering fails the
    // check after the frame.
    LogCapture log;
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    m_Material = Material::CreateMaterial(shader, 0);
    Texture2D* white = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    white->InitTexture(4, 4, kTexFormatRGBA32, 0);
    {
        // Each channel byte becomes 255, which is opaque white, so the texture adds no colour of
        // its own to a sprite's tint. The fill has to come before UploadTexture, which sends these
        // texels to the device.
        SharedTextureData* data = white->AcquireSharedTextureData();
        std::memset(data->m_Data.data(), 255, data->m_ImageSize);
        data->Release();
    }
    white->UploadTexture();
    m_Sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Sprite->Initialize(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f, nullptr,
        nullptr, false, nullptr);

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kGroupSceneWidth, kGroupSceneHeight));
    GameObject& cameraObject = CreateGameObject("Sorting Groups Camera", "Transform", "Camera", nullptr);
    // Recorded first, so the camera is destroyed last and counts as one object in the sprites'
    // height formula.
    m_Objects.push_back(&cameraObject);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetFarClipPlane(10.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

    // Order 0 is compared with yellow's 5 and the right group's 10, so everything in this group
    // goes under yellow.
    GameObject& left = AddGroup("Left", nullptr, -1.2f, 0);
    AddSprite("Red", &left, -1.5f, 0, ColorRGBAf(1, 0, 0, 1));
    // Order 1 counts only inside Left, against red's 0. It lifts blue above red although blue's
    // own order is -10, which is compared with green's 10 alone.
    GameObject& nested = AddGroup("Nested", &left, -0.8f, 1);
    AddSprite("Blue", &nested, -1.0f, -10, ColorRGBAf(0, 0, 1, 1));
    AddSprite("Green", &nested, -0.5f, 10, ColorRGBAf(0, 1, 0, 1));
    AddSprite("Yellow", nullptr, -0.1f, 5, ColorRGBAf(1, 1, 0, 1));
    GameObject& right = AddGroup("Right", nullptr, 0.9f, 10);
    // The -100 is compared only with cyan's 0 inside Right, so magenta still covers yellow, whose
    // 5 is below the group's 10.
    AddSprite("Magenta", &right, 0.4f, -100, ColorRGBAf(1, 0, 1, 1));
    AddSprite("Cyan", &right, 1.2f, 0, ColorRGBAf(0, 1, 1, 1));
    // Runs once the hierarchy and its orders are complete and before the cameras draw, so the
    // frame is sorted by the final groups.
    SortingGroupManager::Get()->Update();

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kGroupSceneWidth) * kGroupSceneHeight * 4);
    // OpenGL returns the bottom row first, so the rows are turned over before the comparison. The
    // pixels are read before EndFrame, while the back buffer still holds this frame.
    FlipRowsIntoGLES(ReadPixels(kGroupSceneWidth, kGroupSceneHeight), kGroupSceneWidth, kGroupSceneHeight, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/sorting-group-sprites.png", kGroupSceneWidth,
        kGroupSceneHeight, picture);

    // Backwards through the creation order, so a child is destroyed before its parent.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObjectHighLevel(*it);
    GetRenderBufferManager().CleanupAll();
    // The renderers are gone by now. The material and sprite go before the shader and texture they
    // were made from.
    Object::DestroyObject(m_Material);
    Object::DestroyObject(m_Sprite);
    Object::DestroyObject(white);
    Object::DestroyObject(shader);
    if (ownManager)
        SortingGroupManager::Destroy();
}
