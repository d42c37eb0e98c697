// Mesh renderers on the OpenGL ES device: a cube whose two sub-meshes take the renderer's two
// materials and a quad of the quads topology (drawn through its triangle copy) whose colours come
// from an extra-streams mesh, seen by an
// orthographic and then a perspective camera at 128x128. The two pictures (orthographic above)
// are compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // The side in pixels of the screen, the back buffer and each view's picture. The golden is 128
    // wide and 256 high because of it, and the second test's sample points at (32, 64) and (96,
    // 64) hold for this size alone.
    constexpr int kMeshSceneSize = 128;

    // A unit cube of 24 vertices, each face its own grey; sub-mesh 0 the +x, +y, +z faces, sub-mesh 1
    // the others.
    void FillCube(Mesh& mesh)
    {
        // Each face has four corners of its own, so that its grey is constant across it; corners
        // shared between faces would blend their colours.
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        std::vector<uint32_t> faces[2];
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
            {
                // The vector called normal is also the offset from the cube's centre to the face's
                // centre, hence its length of 0.5. Both sides of an axis use the same u and v, so
                // opposite faces wind in opposite senses when seen from outside; the shader turns
                // culling off, so both are drawn.
                Vector3f normal(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
                normal[axis] = side == 0 ? 0.5f : -0.5f;
                u[(axis + 1) % 3] = 0.5f;
                v[(axis + 2) % 3] = 0.5f;
                const uint32_t first = uint32_t(positions.size());
                positions.push_back(normal - u - v);
                positions.push_back(normal + u - v);
                positions.push_back(normal + u + v);
                positions.push_back(normal - u + v);
                // The six greys run 255, 215, 175, 135, 95, 55 in the order the faces are made.
                // For example axis 1, side 1 gives 255 - 40 * 3 = 135. The lowest is still above
                // zero, so the cast to a byte does not wrap.
                const uint8_t grey = uint8_t(255 - 40 * (axis * 2 + side));
                colors.insert(colors.end(), 4, ColorRGBA32(grey, grey, grey, 255));
                // Indices count from the face's first corner in the whole vertex array, since both
                // sub-meshes share the one array. Each sub-mesh ends up with three faces, or 18
                // indices.
                const uint32_t quad[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
                faces[side].insert(faces[side].end(), quad, quad + 6);
            }
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetColors(colors.data(), uint32_t(colors.size()));
        // The sub-mesh count is raised before the loop writes index lists to sub-meshes 0 and 1.
        mesh.SetSubMeshCount(2, false);
        for (uint32_t s = 0; s < 2; ++s)
            mesh.SetIndices(faces[s].data(), uint32_t(faces[s].size()), s, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }

    // A square of one quad with a colour per corner.
    void FillQuad(Mesh& mesh, const ColorRGBA32 (&colors)[4])
    {
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        mesh.SetVertices(positions, 4);
        mesh.SetColors(colors, 4);
        // Four indices make one face in this topology, in order around the square, so colors[i]
        // belongs to the corner positions[i].
        const uint32_t quad[4] = {0, 1, 2, 3};
        mesh.SetIndices(quad, 4, 0, Mesh::kTopologyQuads, 0, 0);
        mesh.RecalculateBounds();
    }
}

// Builds the scene objects for the tests below and notes each one in m_Objects. The fixture does
// not destroy them: each test does so at its end, before it destroys the meshes and materials they
// use.
class MeshSceneGLESTest : public GfxDeviceGLESTest
{
public:
    // Meshes and materials are handed over by instance ID and stay owned by the caller. Neither
    // the mesh nor a material may be null, as both are dereferenced for that ID. The position of a
    // material in the list is its slot, and the slot count is set before the slots are filled.
    GameObject& AddMeshObject(const char* name, Mesh* mesh, const std::vector<Material*>& materials,
        const Vector3f& position, const Quaternionf& rotation, float scale)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(Vector3f(scale, scale, scale));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(int32_t(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(materials[i]->GetInstanceID(), int32_t(i));
        m_Objects.push_back(&go);
        return go;
    }

    // Sets the values of both projections on each camera; the orthographic flag decides which of
    // them counts.
    Camera& AddCamera(const char* name, bool orthographic)
    {
        GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(&go);
        Camera& camera = *go.QueryComponent<Camera>();
        camera.SetOrthographic(orthographic);
        // Half the height of the view: 1.5 shows 3 world units from top to bottom, and as many
        // across on the square screen. The perspective view's half height grows with distance
        // instead: 5 * tan(20°) is about 1.82 at z = 5 and about 2.55 at z = 7.
        camera.SetOrthographicSize(1.5f);
        camera.SetFieldOfView(40.0f);
        camera.SetFarClipPlane(20.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1));
        return camera;
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(MeshSceneGLESTest, MeshRenderersDrawTheirSubMeshesWithTheirMaterials)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kMeshSceneSize, kMeshSceneSize);
    // Made before the shader is loaded, so that messages from loading it are caught too and can be
    // printed if it turns out unsupported.
    LogCapture log;
    Shader* shader = LoadUnlitMeshShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* orange = Material::CreateMaterial(shader, 0);
    orange->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1.0f, 0.6f, 0.2f, 1));
    Material* teal = Material::CreateMaterial(shader, 0);
    teal->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.2f, 0.8f, 0.8f, 1));
    Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
    FillCube(*cube);
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    const ColorRGBA32 white(255, 255, 255, 255);
    FillQuad(*quad, {white, white, white, white});
    Mesh* quadColors = ObjectModelTests::NewTestObject<Mesh>();
    // Same four corners as the quad it will be attached to, but with other colours. The quad
    // itself is all white, so a picture drawn without the extra stream would be flat teal. With
    // it, the second corner is teal times 128/255, about half as bright.
    FillQuad(*quadColors, {white, ColorRGBA32(128, 128, 128, 255), white, ColorRGBA32(64, 64, 64, 255)});

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kMeshSceneSize, kMeshSceneSize));
    // Both cameras look along +z from the origin.
    Camera& orthographic = AddCamera("Orthographic", true);
    Camera& perspective = AddCamera("Perspective", false);
    // Unturned, the cube would show the orthographic camera only its -z face. That face is in
    // sub-mesh 1, so the orange material would not be seen at all.
    const Quaternionf tilted = EulerToQuaternion(Vector3f(0.45f, 0.6f, 0.0f), 0);
    AddMeshObject("Cube", cube, {orange, teal}, Vector3f(-0.7f, 0.1f, 5.0f), tilted, 1.2f);
    GameObject& quadObject = AddMeshObject("Quad", quad, {teal}, Vector3f(0.8f, -0.3f, 7.0f), Quaternionf::identity,
        1.4f);
    // Set on the renderer, not on the mesh: the shared quad keeps its white colours.
    quadObject.QueryComponent<MeshRenderer>()->SetAdditionalVertexStreams(quadColors->GetInstanceID());

    // Two pictures of 128 by 128 pixels at four bytes each, 131072 bytes in all.
    std::vector<uint8_t> picture(size_t(kMeshSceneSize) * kMeshSceneSize * 2 * 4);
    for (int view = 0; view < 2; ++view)
    {
        // One camera is enabled at a time, so what is read back after each render is that camera's
        // view alone.
        orthographic.SetEnabled(view == 0);
        perspective.SetEnabled(view == 1);
        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        // OpenGL ES gives rows from the bottom up, so they are turned over on the way into the
        // picture. The last argument is the first row to fill: 0 for the orthographic view, 128
        // for the perspective one.
        FlipRowsIntoGLES(ReadPixels(kMeshSceneSize, kMeshSceneSize), kMeshSceneSize, kMeshSceneSize, picture,
            view * kMeshSceneSize);
    }
    m_Device->EndFrame();
    // A matching picture is not enough: any message logged since the capture was made fails the
    // test.
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/mesh-scene.png", kMeshSceneSize,
        kMeshSceneSize * 2, picture);

    // The scene objects go first, while the meshes and materials they refer to still exist. In the
    // list below, the shader comes last, after the materials made from it.
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : std::vector<Object*>{orange, teal, cube, quad, quadColors, shader})
        Object::DestroyObject(object);
}

// A renderer's own properties override its material's when the camera draws it: two quads of one
// orange material, the right one with its own teal colour.
TEST_F(MeshSceneGLESTest, ARenderersOwnPropertiesOverrideItsMaterialsOnScreen)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kMeshSceneSize, kMeshSceneSize);
    LogCapture log;
    Shader* shader = LoadUnlitMeshShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    // One index serves as the key both in the material and in the renderer's own sheet, which is
    // what lets the second value take the place of the first.
    const int32_t color = FastPropertyName("_Color").index;
    Material* orange = Material::CreateMaterial(shader, 0);
    orange->SetColor(color, ColorRGBAf(1.0f, 0.6f, 0.2f, 1));
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    // White vertex colours leave the product in the fragment stage equal to _Color, so the pixels
    // can be compared with the colours set here.
    const ColorRGBA32 white(255, 255, 255, 255);
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const ColorRGBA32 colors[4] = {white, white, white, white};
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    quad->SetVertices(positions, 4);
    quad->SetColors(colors, 4);
    quad->SetIndices(triangles, 6, 0, Mesh::kTopologyTriangles, 0, 0);
    quad->RecalculateBounds();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kMeshSceneSize, kMeshSceneSize));
    AddCamera("Camera", true);
    AddMeshObject("Plain", quad, {orange}, Vector3f(-0.75f, 0, 5.0f), Quaternionf::identity, 1.0f);
    GameObject& own = AddMeshObject("Own", quad, {orange}, Vector3f(0.75f, 0, 5.0f), Quaternionf::identity, 1.0f);
    // Only this renderer gets the sheet. Both quads share the mesh and the material, so a colour
    // written to the material instead would change the left one too.
    own.QueryComponent<MeshRenderer>()->GetOrCreateCustomProperties()->sheet.SetVector(color,
        Vector4f(0.2f, 0.8f, 0.8f, 1));

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    const std::vector<uint8_t> pixels = ReadPixels(kMeshSceneSize, kMeshSceneSize);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // 128 pixels over 3 units: the quads' centres at (32, 64) and (96, 64).
    auto rgb = [&](int x, int y) {
        // Four bytes per pixel, row after row: (96, 64) starts at (64 * 128 + 96) * 4 = 33152. The
        // rows are not flipped here; the quads are centred vertically, so row 64 falls inside them
        // counted from either end.
        const size_t at = (size_t(y) * kMeshSceneSize + size_t(x)) * 4;
        return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    // The colours times 255 are whole numbers, which allows an exact comparison: 0.6 gives 153,
    // 0.2 gives 51 and 0.8 gives 204.
    EXPECT_EQ((std::vector<int>{255, 153, 51}), rgb(32, 64));
    EXPECT_EQ((std::vector<int>{51, 204, 204}), rgb(96, 64));

    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : std::vector<Object*>{orange, quad, shader})
        Object::DestroyObject(object);
}
