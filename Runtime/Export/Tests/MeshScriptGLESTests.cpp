// A mesh built by a script (vertices, normals, texture coordinates, colours, triangles), given to a
// mesh filter and a material through the managed API and drawn by an orthographic camera on the
// OpenGL ES device at 64x64; the picture is compared with a stored golden (LUDEX_UPDATE_GOLDEN=1
// rewrites it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // Screen, back buffer, read-back and golden picture all use this size, so changing it means
    // writing the golden anew.
    constexpr int kMeshScriptSize = 64;

    // Starts a device of its own for each test and skips the test where none can be started.
    // Surfaces collected during the test are released before the device stops.
    class MeshScriptGLESTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            std::string reason;
            m_Device = StartTestDeviceGLES(m_SavedCaps, reason);
            // Skipping in SetUp keeps the test body from running, but TearDown still runs, which
            // is why it checks the device for null.
            if (m_Device == nullptr)
                GTEST_SKIP() << reason;
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // Takes up whatever is logged while the surfaces and the device are shut down.
                LogCapture quiet;
                for (RenderSurfaceHandle& surface : m_Surfaces)
                {
                    // The texture id is read before the surface is destroyed, because the surface
                    // object it is read from may be gone afterwards.
                    const TextureID id = surface.object->textureID;
                    m_Device->DestroyRenderSurface(surface);
                    m_Device->FreeTextureID(id);
                }
                StopTestDeviceGLES(m_Device, m_SavedCaps);
            }
            // Takes down in the reverse order of SetUp: the device first, the scripting side it
            // was started on top of last.
            BindingsTest::TearDown();
        }

        // A diamond of four triangles around a centre vertex, a colour per vertex.
        static LudexEngine::Mesh* ScriptDiamond()
        {
            // The centre comes first, then top, right, bottom and left. The arms end at 0.9, so
            // the diamond's tips stay short of 1.
            const float corners[5][2] = {{0, 0}, {0, 0.9f}, {0.9f, 0}, {0, -0.9f}, {-0.9f, 0}};
            const uint8_t colors[5][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
            auto* vertices = ostrel::Array<LudexEngine::Vector3>::New(5);
            auto* normals = ostrel::Array<LudexEngine::Vector3>::New(5);
            auto* uvs = ostrel::Array<LudexEngine::Vector2>::New(5);
            auto* colors32 = ostrel::Array<LudexEngine::Color32>::New(5);
            for (int i = 0; i < 5; ++i)
            {
                (*vertices)[i] = LudexEngine::Vector3{corners[i][0], corners[i][1], 0};
                (*normals)[i] = LudexEngine::Vector3{0, 0, -1};
                (*uvs)[i] = LudexEngine::Vector2{corners[i][0] + 0.5f, corners[i][1] + 0.5f};
                (*colors32)[i] = LudexEngine::Color32{colors[i][0], colors[i][1], colors[i][2], 255};
            }
            auto* triangles = ostrel::Array<int32_t>::New(12);
            // Each triangle starts at the centre and takes two neighbouring tips, always going
            // round the same way; the last, 0, 4, 1, closes the ring.
            const int32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
            for (int i = 0; i < 12; ++i)
                (*triangles)[i] = indices[i];
            auto* mesh = ostrel::New<LudexEngine::Mesh>();
            mesh->set_vertices(vertices);
            mesh->set_normals(normals);
            mesh->set_uv(uvs);
            mesh->set_colors32(colors32);
            mesh->set_triangles(triangles);
            return mesh;
        }

        GfxDeviceGLES* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        // Filled by UseBackBufferGLES in the test and emptied of its device resources by TearDown,
        // so a test that stops early still releases them.
        std::vector<RenderSurfaceHandle> m_Surfaces;
    };
}

// The log is open from before the shader loads until after the picture is read, so a message from
// any step in between fails the test.
TEST_F(MeshScriptGLESTest, AMeshBuiltByAScriptIsDrawnThroughItsFilterAndRenderer)
{
    ScopedScreenGLES screen(kMeshScriptSize, kMeshScriptSize);
    LogCapture log;
    Shader* shader = LoadUnlitMeshShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kMeshScriptSize, kMeshScriptSize));

    // The component names are a variable argument list, and the closing nullptr marks its end.
    GameObject& cameraObject = CreateGameObject("Script Mesh Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject& go = CreateGameObject("Diamond", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    // The camera stays where it was created, so the diamond is moved along z to lie in front of
    // it.
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 3));

    LudexEngine::Mesh* mesh = ScriptDiamond();
    auto* filter = reinterpret_cast<LudexEngine::MeshFilter*>(Wrap(go.QueryComponent<MeshFilter>()));
    auto* renderer = reinterpret_cast<LudexEngine::MeshRenderer*>(Wrap(go.QueryComponent<MeshRenderer>()));
    filter->set_sharedMesh(mesh);
    renderer->set_sharedMaterial(reinterpret_cast<LudexEngine::Material*>(Wrap(material)));

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // The buffer is 64 * 64 * 4 = 16384 bytes, filled with a value the drawing is not expected to
    // leave everywhere, so pixels the read-back never wrote would show against the golden.
    std::vector<uint8_t> rows(size_t(kMeshScriptSize) * kMeshScriptSize * 4, 0xCD);
    // The image only refers to the memory of rows, 256 bytes to a row, so rows must not be resized
    // before the read-back is done.
    ImageReference image(kMeshScriptSize, kMeshScriptSize, kMeshScriptSize * 4, kTexFormatRGBA32, rows.data());
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kMeshScriptSize, kMeshScriptSize, 0, 0));
    m_Device->EndFrame();
    // The first entry is looked at only when there is one, since the message is built from a list
    // that is normally empty.
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    std::vector<uint8_t> picture(rows.size());
    // The device's rows come in the opposite vertical order to the stored picture, so they are
    // turned over into a second buffer before the comparison.
    FlipRowsIntoGLES(rows, kMeshScriptSize, kMeshScriptSize, picture, 0);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/mesh-script.png", kMeshScriptSize, kMeshScriptSize,
        picture);

    ::Mesh* native = static_cast<::Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value));
    // Users go before what they use: first the objects, then the pooled render buffers, then mesh
    // and material, and the shader after the material made from it.
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&cameraObject);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : std::vector<Object*>{native, material, shader})
        Object::DestroyObject(object);
}
