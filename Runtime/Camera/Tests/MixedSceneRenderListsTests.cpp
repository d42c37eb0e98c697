// The order the forward loop draws a camera's opaque and transparent lists in, for a scene of mesh
// renderers and sprite renderers on the recording device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Maps a renderer's instance ID to its name in the scene. Place fills it and RecordMixedDraw
    // reads it; the callback is a plain function with no pointer to the fixture, so the two meet
    // in this static.
    std::map<int32_t, std::string>& RendererNames()
    {
        static std::map<int32_t, std::string> names;
        return names;
    }

    // The names in the order their nodes were drawn. Like the map above it outlives a test, so
    // SetUp empties both.
    std::vector<std::string>& MixedDraws()
    {
        static std::vector<std::string> draws;
        return draws;
    }

    void RecordMixedDraw(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t)
    {
        // Adds one name per call and draws nothing. A renderer drawn twice is listed twice, and
        // one that Place never registered appears as an empty name, because the map's operator[]
        // inserts a missing key.
        MixedDraws().push_back(RendererNames()[nodes[nodeIndex].instanceID]);
    }

    class MixedSceneScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    };

    // Installs the recording device and a fixed-size screen, and owns what the scene is made of:
    // one mesh, sprite, texture and shader shared by all renderers, plus the objects in made and
    // the materials in assets.
    struct MixedSceneFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            // Read before the fixture's own screen replaces it, so that TearDown can put it back.
            previousScreen = InstalledScreenManager();
            SetScreenManager(&screen);
            RendererNames().clear();
            MixedDraws().clear();
            // One sub-shader with one pass is enough, as the test looks at the order of the draws
            // and not at pixels.
            ShaderFixtureWriter writer("Lab/Mixed Scene", 5);
            writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
            shader = writer.CreateShader();
            const Vector3f corners[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
            const uint32_t triangle[3] = {0, 1, 2};
            mesh = ObjectModelTests::NewTestObject<Mesh>();
            mesh->SetVertices(corners, 3);
            mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);
            mesh->RecalculateBounds();
            texture = ObjectModelTests::NewTestObject<Texture2D>();
            // The texture gets its size and format before the sprite is built on it; the sprite's
            // rectangle covers the full 4 by 4 pixels.
            texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
            sprite = ObjectModelTests::NewTestObject<Sprite>();
            sprite->Initialize(texture, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f,
                nullptr, nullptr, false, nullptr);
        }
        void TearDown() override
        {
            // Users go before what they use: objects before materials, the sprite before its
            // texture, the shader after the materials made from it. The device and screen are
            // replaced only after that, and this has to happen here because both are members that
            // die with the fixture.
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            for (Object* o : assets)
                Object::DestroyObject(o);
            Object::DestroyObject(sprite);
            Object::DestroyObject(texture);
            Object::DestroyObject(mesh);
            Object::DestroyObject(shader);
            SetScreenManager(previousScreen);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // The queue given here overrides the shader's own. The fixture keeps the material in
        // assets and destroys it in TearDown, so callers must not.
        Material* MakeMaterial(int queue)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            material->SetCustomRenderQueue(queue);
            assets.push_back(material);
            return material;
        }
        // The shared end of AddMesh and AddSprite. The object must already have a Transform and a
        // renderer; asking for the base type Renderer finds either kind. The object is handed to
        // made for destruction, and the name is stored under the renderer's ID, which must happen
        // before anything is drawn.
        Renderer& Place(GameObject& go, const char* name, float z, Material* material)
        {
            made.push_back(&go);
            go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, z));
            Renderer& renderer = *go.QueryComponent<Renderer>();
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material->GetInstanceID(), 0);
            RendererNames()[renderer.GetInstanceID()] = name;
            return renderer;
        }
        Renderer& AddMesh(const char* name, float z, Material* material)
        {
            GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            return Place(go, name, z, material);
        }
        Renderer& AddSprite(const char* name, float z, Material* material)
        {
            GameObject& go = CreateGameObject(name, "Transform", "SpriteRenderer", nullptr);
            go.QueryComponent<SpriteRenderer>()->SetSprite(sprite);
            return Place(go, name, z, material);
        }

        ShaderTestDevice device;
        MixedSceneScreen screen;
        ScreenManager* previousScreen = nullptr;
        Shader* shader = nullptr;
        Mesh* mesh = nullptr;
        Texture2D* texture = nullptr;
        Sprite* sprite = nullptr;
        std::vector<GameObject*> made;
        std::vector<Object*> assets;
    };
}

TEST_F(MixedSceneFixture, OpaqueByQueueFrontToBackThenTransparentBySortingOrderBackToFront)
{
    ASSERT_TRUE(shader->IsSupported());
    // The queues split the scene: 2000 and 2450 are drawn in the opaque list, 3000 in the
    // transparent one.
    Material* opaque = MakeMaterial(2000);
    Material* cutout = MakeMaterial(2450);
    Material* glass = MakeMaterial(3000);
    // The camera looks along +z from the origin.
    struct Entry
    {
        // The names double as the expected output, so each must be unique and match the list at
        // the end of the test. The table is not in drawing order: the far cube, for one, is
        // created before the near one.
        const char* name;
        bool isSprite;
        float z;
        Material* material;
        int16_t sortingOrder;
    } scene[] = {
        {"cutout cube", false, 1.5f, cutout, 0},
        {"far cube", false, 40.0f, opaque, 0},
        {"glass sprite, order 1", true, 40.0f, glass, 1},
        {"near cube", false, 2.0f, opaque, 0},
        {"near glass sprite", true, 2.0f, glass, 0},
        {"opaque sprite", true, 10.0f, opaque, 0},
        {"glass cube", false, 10.0f, glass, 0},
        {"far glass sprite", true, 40.0f, glass, 0},
        {"behind the camera", false, -5.0f, opaque, 0},
    };
    for (const Entry& e : scene)
    {
        Renderer& renderer = e.isSprite ? AddSprite(e.name, e.z, e.material) : AddMesh(e.name, e.z, e.material);
        renderer.SetSortingOrder(e.sortingOrder);
    }
    GameObject& cameraObject = CreateGameObject("Mixed Scene Camera", "Transform", "Camera", nullptr);
    made.push_back(&cameraObject);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    // The farthest objects are at z = 40, well inside 100, so the far plane removes none of them.
    // Only the cube at z = -5 is left out of the draws.
    camera.SetFarClipPlane(100.0f);

    CameraCullResults results;
    camera.CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    // Prepared here, the render draws the nodes as they are patched below.
    ASSERT_TRUE(PrepareCameraRenderNodes(*results.cullResults));
    // A reference into the cull results and not a copy, so the callbacks patched in below are the
    // ones the render finds.
    RenderNodeQueue& nodes = results.cullResults->nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Mesh and sprite nodes get the same recorder, so both kinds land in one list in the order
        // they are drawn.
        nodes.GetNodes()[i].drawCallback = &RecordMixedDraw;
        nodes.GetNodes()[i].customCallback = nullptr;
    }
    camera.Render(results, kCameraRenderSetViewport);
    // The cutout cube is the nearest at 1.5, yet follows the opaque cube at 40 because its queue
    // is higher. The two glass sprites at 40 have equal depth; sorting order 1 moves one of them
    // from the back of the scene to the very end.
    const std::vector<std::string> expected = {// Opaque: by queue, front to back within one.
        "near cube", "opaque sprite", "far cube", "cutout cube",
        // Transparent: by sorting order, back to front within one.
        "far glass sprite", "glass cube", "near glass sprite", "glass sprite, order 1"};
    // Comparing whole lists also checks the count: eight of the nine entries must be drawn, once
    // each, and the one behind the camera not at all.
    EXPECT_EQ(expected, MixedDraws());
}
