// A camera's command buffer drawing on the OpenGL ES device at 64x64: after the opaque geometry it
// draws a quad mesh twice with two materials and a renderer the camera itself culls. The pixels
// at the three places are read back.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // Edge length of the screen, the back buffer and the image read back. It is also the row
    // length PixelAt uses, so these must stay equal.
    constexpr int kSize = 64;

    // A pure translation, held in the fourth column. The depth of 5 puts the quad in front of the
    // camera at the origin and well inside its far plane of 20.
    Matrix4x4f At(float x, float y)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 3) = x;
        m.Get(1, 3) = y;
        m.Get(2, 3) = 5.0f;
        return m;
    }

    // The RGB of a pixel counted from the bottom-left, as the device reads it.
    std::vector<int> PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Rows are tightly packed with four bytes a pixel. Pixel (15, 19) starts at (19 * 64 + 15)
        // * 4 = 4924, and its fourth byte is left out of the result.
        const size_t at = (size_t(y) * kSize + size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
}

// The buffer is recorded first and draws nothing until RenderCameras reaches the event it was
// added to. A third quad comes from a renderer that the camera's mask shuts out, so its pixel can
// only come from the buffer.
TEST_F(GfxDeviceGLESTest, CommandBufferMeshAndRendererDrawsReachThePixels)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kSize, kSize);
    LogCapture log;
    Shader* shader = LoadUnlitMeshShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    const int32_t colorName = FastPropertyName("_Color").index;
    Material* red = Material::CreateMaterial(shader, 0);
    red->SetColor(colorName, ColorRGBAf(1, 0, 0, 1));
    Material* green = Material::CreateMaterial(shader, 0);
    green->SetColor(colorName, ColorRGBAf(0, 1, 0, 1));
    Material* blue = Material::CreateMaterial(shader, 0);
    blue->SetColor(colorName, ColorRGBAf(0, 0, 1, 1));
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    // A unit quad centred on the origin, so the translation given to a draw is also the quad's
    // centre on screen.
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const ColorRGBA32 white(255, 255, 255, 255);
    // White vertices leave the material's colour as the one expected in the pixels.
    const ColorRGBA32 colors[4] = {white, white, white, white};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad->SetVertices(positions, 4);
    quad->SetColors(colors, 4);
    quad->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
    quad->RecalculateBounds();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));

    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    // The orthographic size is half the view's height, so the view spans 3 units and one unit
    // covers about 21.3 pixels.
    camera.SetOrthographicSize(1.5f);
    camera.SetFarClipPlane(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The renderer's layer is outside the camera's mask: only the command buffer draws it.
    camera.SetCullingMask(~(1u << 5));
    GameObject& drawn = CreateGameObject("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    drawn.SetLayer(5);
    drawn.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0.9f, 5));
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(quad->GetInstanceID());
    MeshRenderer& renderer = *drawn.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    // The renderer's own material is green while the buffer draws it with blue. A blue pixel thus
    // proves that the material passed to DrawRenderer was used.
    renderer.SetMaterial(green->GetInstanceID(), 0);

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("draws");
    // The last number is the pass: -1 asks for all the material's passes, while the second mesh
    // draw names pass 0.
    buffer->DrawMesh(quad->GetInstanceID(), At(-0.8f, -0.6f), red->GetInstanceID(), 0, -1, nullptr);
    buffer->DrawMesh(quad->GetInstanceID(), At(0.8f, -0.6f), green->GetInstanceID(), 0, 0, nullptr);
    buffer->DrawRenderer(renderer.GetInstanceID(), blue->GetInstanceID(), 0, -1);
    camera.AddCommandBuffer(kCameraEventAfterForwardOpaque, buffer);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // The pixels are read before EndFrame, while the back buffer still holds this frame.
    const std::vector<uint8_t> pixels = ReadPixels(kSize, kSize);
    m_Device->EndFrame();
    // The condition keeps the first entry from being read when the log is empty.
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // 64 pixels over 3 units: the quads' centres lie at (15, 19), (49, 19) and (32, 51).
    EXPECT_EQ((std::vector<int>{255, 0, 0}), PixelAt(pixels, 15, 19));
    EXPECT_EQ((std::vector<int>{0, 255, 0}), PixelAt(pixels, 49, 19));
    EXPECT_EQ((std::vector<int>{0, 0, 255}), PixelAt(pixels, 32, 51));
    // The middle lies in a gap: the lower quads end near row 30 and the upper one starts near row
    // 41. It must show the background.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), PixelAt(pixels, 32, 32));

    // This gives up the reference the test got from Create.
    buffer->Release();
    for (GameObject* go : {&cameraObject, &drawn})
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    // Materials, mesh and shader go after the objects that refer to them.
    for (Object* object : std::vector<Object*>{red, green, blue, quad, shader})
        Object::DestroyObject(object);
}
