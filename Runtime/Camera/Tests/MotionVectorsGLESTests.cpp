// The motion-vector texture on the OpenGL ES device: a perspective camera moves between two frames
// while some quads move and others stay; the texture is read back as floats and each quad's motion
// checked against the one its matrices give, once with the camera drawing to the back buffer (the
// texture's own depth) and once to a target texture (sharing its depth). The motion as colour
// (both targets, back buffer above) is compared with a stored golden; LUDEX_UPDATE_GOLDEN=1
// rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // Side of the back buffer, the targets and the motion texture alike; the texel lookups use it
    // as the row length, so one pixel is 1/32 = 0.03125 in texture units.
    constexpr int kMotionSize = 32;
    constexpr int kMotionVectorTexture = 15;
    // Both steps are sideways, so depths stay the same and the motion is easy to work out. With a
    // 60 degree square view the projection scale is 1.732: a static point at depth 5 moves by -0.3
    // * 1.732 / 5 / 2 = -0.052 in x, and an object that also takes its own step nets +0.1, giving
    // +0.017. Both are well above the 0.002 tolerance.
    const Vector3f kMotionCameraStep(0.3f, 0.2f, 0.0f);
    const Vector3f kMotionObjectStep(0.4f, 0.0f, 0.0f);

    // The renderer's motion-vector mode has no setter of its own.
    struct MotionModeAccess : BaseRenderer
    {
        // Naming the member function through the derived struct satisfies protected access, while
        // the pointer's type stays a BaseRenderer member, so it can be called on any renderer. No
        // MotionModeAccess object is ever made.
        static void Set(BaseRenderer& renderer, uint32_t mode)
        {
            (renderer.*(&MotionModeAccess::SetRendererFlagBits))(kMotionVectorMask, mode << kMotionVectorShift);
        }
    };

    void FillMotionQuad(Mesh& mesh)
    {
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const ColorRGBA32 colors[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
            ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
        mesh.SetVertices(positions, 4);
        mesh.SetColors(colors, 4);
        // Both windings: the motion pass culls back faces.
        const uint32_t triangles[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        mesh.SetIndices(triangles, 12, 0, Mesh::kTopologyTriangles, 0, 0);
        // The bounds come from the vertices, so this has to follow SetVertices; culling relies on
        // them.
        mesh.RecalculateBounds();
    }

    // Gives normalized device coordinates, -1 to 1 across the view, after the divide by w; p must
    // therefore not lie in the camera's own plane.
    Vector2f MotionScreenPoint(const Matrix4x4f& viewProjection, const Vector3f& p)
    {
        Vector3f out;
        viewProjection.PerspectiveMultiplyPoint3(p, out);
        return Vector2f(out.x, out.y);
    }

    // Screen motion in texture units of a point moving from `before` to `after`.
    RenderTexture* MakeMotionCameraTarget(int width, int height)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The new object is awakened before its properties are set. The surfaces are not created
        // here, so a caller can still change the description, as the explicit-buffers test does
        // with the depth format, and must hand the texture to m_Assets to have it destroyed.
        rt->AwakeFromLoad(4);
        rt->SetWidth(width);
        rt->SetHeight(height);
        rt->SetDepthFormat(2);
        return rt;
    }

    // Each point goes through its own frame's matrix. The half turns device coordinates, which
    // span 2, into texture units, which span 1: from 0.2 to 0.4 is a motion of 0.1. Passing the
    // same point twice gives the motion caused by the camera alone.
    Vector2f ExpectedScreenMotion(const Matrix4x4f& previous, const Matrix4x4f& current, const Vector3f& before,
        const Vector3f& after)
    {
        const Vector2f a = MotionScreenPoint(previous, before), b = MotionScreenPoint(current, after);
        return Vector2f((b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f);
    }

    // What an object's own "MotionVectors" pass writes.
    const Vector2f kOwnPassMotion(0.125f, -0.0625f);

    // White, a shadow caster, and a motion-vector pass of its own writing kOwnPassMotion.
    Shader* LoadOwnMotionPassShader()
    {
        // One source holds both stages, chosen by VERTEX or FRAGMENT. OUTPUT is left undefined
        // here and is filled in for each pass by the lambda below.
        const std::string program = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    SV_Target0 = OUTPUT;
}
#endif
)";
        // GLSL wants #version ahead of everything else, so the define cannot simply be put in
        // front: the program's own first line is cut off and written again before the define.
        auto with = [&program](const char* output) {
            return "#version 300 es\n#define OUTPUT " + std::string(output) + "\n" +
                program.substr(program.find('\n') + 1);
        };
        ShaderFixtureWriter writer("Test/Own Motion Pass", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const char* lightModes[3] = {nullptr, "ShadowCaster", "MotionVectors"};
        // The third output repeats kOwnPassMotion as text, so the two must change together. Both
        // numbers are powers of two, which half floats hold exactly.
        const char* outputs[3] = {"vec4(1.0)", "vec4(0.0)", "vec4(0.125, -0.0625, 0.0, 1.0)"};
        // The arrays run in parallel by pass index: 0 is the plain white pass, 1 the shadow
        // caster, 2 the motion-vector pass.
        for (int p = 0; p < 3; ++p)
        {
            SerializedPass& pass = writer.Pass(subShader, p == 1 ? "SHADOWCASTER" : "", lightModes[p]);
            writer.Variant(pass, with(outputs[p]), {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        }
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // One quad of the scene along with what the expected motion is worked out from, so that the
    // setup and the check read the same row.
    struct MotionQuad
    {
        const char* name;
        Vector3f position;
        // The renderer's motion mode. The checks expect 0 to show the camera's motion only, 1 the
        // object's own motion when it moves, and 2 no motion at all.
        uint32_t mode;
        // Whether the quad takes kMotionObjectStep between the two frames.
        bool moves;
        bool transparent;
        bool ownPass;
    };
}

class MotionVectorsGLESTest : public GfxDeviceGLESTest
{
public:
    // Runs from users to what they use: the objects go before the meshes, materials and textures
    // they refer to, and the base class comes last because the cleanup before it still needs the
    // device.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        for (Object* object : m_Assets)
            Object::DestroyObject(object);
        // m_Slot points into the graphics settings, so the saved value is written back before the
        // manager that may hold it is removed. It is null when a test was skipped before setting a
        // shader.
        if (m_Slot != nullptr)
            *m_Slot = m_SavedSlot;
        RemoveManagerGLES(m_OwnSettings, kGraphicsSettings);
        GfxDeviceGLESTest::TearDown();
    }

    // The motion-vector slot set to a shader of the fixture.
    void UseMotionVectorShader(const ShaderFixtureWriter& writer)
    {
        // The slot is saved on the first call only. The precondition test calls this once per
        // case, and saving again would keep a test shader as the value to restore.
        if (m_Slot == nullptr)
        {
            m_OwnSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
            m_Slot = &GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
            m_SavedSlot = *m_Slot;
        }
        Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_Assets.push_back(shader);
        // Every call turns the slot on, so a test that wants it off must change the mode after
        // calling this.
        m_Slot->m_Mode = 1;
        m_Slot->m_Shader = shader->GetInstanceID();
    }

    Camera& AddCamera()
    {
        GameObject& go = CreateGameObject("Motion Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&go);
        Camera& camera = *go.QueryComponent<Camera>();
        camera.SetFieldOfView(60.0f);
        // The checks use this distance as the depth of the background, in the 20.0f of the far
        // point and of the transparent quad's ray; changing it here means changing it there.
        camera.SetFarClipPlane(20.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // Both bits are needed: with the motion-vector bit alone the camera makes no motion
        // texture, as AFailedPreconditionMakesNoTexture checks.
        camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
        return camera;
    }

    GameObject& AddQuad(const MotionQuad& quad, Mesh* mesh, Material* material)
    {
        GameObject& go = CreateGameObject(quad.name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalPosition(quad.position);
        // The mesh is one unit wide, so each quad reaches 0.6 to either side of its position; the
        // positions in the tests are chosen with that overlap in mind.
        go.QueryComponent<Transform>()->SetLocalScale(Vector3f(1.2f, 1.2f, 1.2f));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        MotionModeAccess::Set(renderer, quad.mode);
        return go;
    }

    // Renders every camera once and reads the camera's motion-vector texture (RGBA floats, bottom
    // row first); empty without one.
    std::vector<float> RenderReadingMotion(Camera& camera)
    {
        // Carries the inputs and the result through the callback's single void pointer. The lambda
        // captures nothing, so it converts to a plain function pointer.
        struct Capture
        {
            Camera* camera;
            GfxDeviceGLES* device;
            std::vector<float> motion;
        } capture{&camera, m_Device, {}};
        auto read = [](void* data) {
            Capture& c = *static_cast<Capture*>(data);
            RenderTexture* texture = c.camera->GetCameraTexture(kMotionVectorTexture);
            // Leaving early keeps the vector empty, which is how the tests tell that no motion
            // texture was made.
            if (texture == nullptr || !RenderTexture::SetActive(texture))
                return;
            c.motion.resize(size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * 4);
            // The row stride is in bytes: four floats of four bytes make 16 per texel, or 512 for
            // a row of 32.
            ImageReference image(texture->GetWidth(), texture->GetHeight(), texture->GetWidth() * 16,
                kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(c.motion.data()));
            EXPECT_TRUE(c.device->ReadbackImage(image, 0, 0, texture->GetWidth(), texture->GetHeight(), 0, 0));
            // Unbinds the motion texture so that later drawing does not go into it.
            RenderTexture::SetActive(nullptr);
        };
        if (camera.GetTargetTexture() == nullptr)
        {
            GetRenderManager().RenderCameras(0, read, &capture);
            return capture.motion;
        }
        // Cameras drawing into textures render without an after-drawing callback.
        SingleCameraStackScope stack(camera);
        CameraCullResults results;
        camera.CullForFrame(results);
        camera.Render(results, kCameraRenderSetViewport, read, &capture);
        return capture.motion;
    }

    std::vector<GameObject*> m_Objects;
    // Owns what the tests create besides game objects. Tests add to it early, so that a failed
    // ASSERT, which leaves the test at once, still has everything destroyed in TearDown.
    std::vector<Object*> m_Assets;
    GraphicsSettings* m_OwnSettings = nullptr;
    // Null until UseMotionVectorShader first runs; it also marks whether m_SavedSlot holds a
    // value.
    BuiltinShaderSettings* m_Slot = nullptr;
    BuiltinShaderSettings m_SavedSlot;
};

namespace
{
    // Counts the begins of the static marker of the name while in scope.
    class ScopedMarkerBegins
    {
    public:
        // Goes through the whole static list by name. If no marker matches, m_Marker stays null,
        // nothing is hooked up and begins stays 0.
        explicit ScopedMarkerBegins(const char* name)
        {
            for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
                if (std::string(m->GetName()) == name)
                    m_Marker = m;
            if (m_Marker == nullptr)
                return;
            // The node is put at the head of the marker's callback list and lives inside this
            // object, so the object must keep its address and outlast the hook; hence the deleted
            // copies.
            m_Node.next = *m_Marker->GetCallbackListHead();
            *m_Marker->GetCallbackListHead() = &m_Node;
        }
        ~ScopedMarkerBegins()
        {
            // Walks the links rather than the nodes, so removing the head and removing a later
            // node are the same assignment, and callbacks added since stay in the list.
            for (ProfilerMarkerCallbackNode** at = m_Marker != nullptr ? m_Marker->GetCallbackListHead() : nullptr;
                 at != nullptr && *at != nullptr; at = &(*at)->next)
                if (*at == &m_Node)
                {
                    *at = m_Node.next;
                    break;
                }
        }
        ScopedMarkerBegins(const ScopedMarkerBegins&) = delete;
        ScopedMarkerBegins& operator=(const ScopedMarkerBegins&) = delete;
        int begins = 0;

    private:
        // The last argument is the pointer stored in m_Node, the counter object itself. Other
        // event types are ignored, so a begin with its end counts once.
        static void Count(const ProfilerMarker*, uint16_t type, uint16_t, const void*, void* self)
        {
            if (type == kProfilerMarkerEventBegin)
                ++static_cast<ScopedMarkerBegins*>(self)->begins;
        }
        ProfilerMarker* m_Marker = nullptr;
        ProfilerMarkerCallbackNode m_Node{&Count, this, nullptr};
    };
}

TEST_F(MotionVectorsGLESTest, MovingMeshesAndTheCameraWriteTheirScreenMotion)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kMotionSize, kMotionSize);
    LogCapture log;
    if (!GetGraphicsCaps().IsFormatSupported(46, kUsageRender))
        GTEST_SKIP() << "two-channel half floats do not render here";
    UseMotionVectorShader(MakeMotionVectorsShader());
    Shader* unlit = LoadUnlitMeshShaderGLES(true);
    Material* opaque = Material::CreateMaterial(unlit, 0);
    Material* transparent = Material::CreateMaterial(unlit, 0);
    // The queue alone sets this material apart from the opaque one; the shader is shared.
    transparent->SetCustomRenderQueue(3000);
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    FillMotionQuad(*mesh);
    Shader* ownPassShader = LoadOwnMotionPassShader();
    Material* ownPass = Material::CreateMaterial(ownPassShader, 0);
    // Registered before the first ASSERT that could end the test early.
    m_Assets.insert(m_Assets.end(), {opaque, transparent, ownPass, mesh, unlit, ownPassShader});
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kMotionSize, kMotionSize));

    // The camera's motion alone shows where an object is static with mode 1 (no pass of its own),
    // moves with mode 0, or is transparent; a static object with a pass of its own draws with it.
    const MotionQuad quads[] = {
        {"Moving", Vector3f(-1.5f, 1.2f, 5.0f), 1, true, false, false},
        {"Static", Vector3f(1.5f, 1.2f, 5.0f), 1, false, false, false},
        {"Forced no motion", Vector3f(-1.5f, -1.2f, 5.0f), 2, false, false, false},
        {"Camera motion only", Vector3f(1.5f, -1.2f, 6.0f), 0, true, false, false},
        {"Transparent", Vector3f(0.0f, 0.0f, 4.0f), 1, true, true, false},
        {"Own pass", Vector3f(0.0f, -1.8f, 5.0f), 1, false, false, true},
    };
    std::vector<Transform*> transforms;
    for (const MotionQuad& quad : quads)
    {
        Material* material = quad.ownPass ? ownPass : (quad.transparent ? transparent : opaque);
        transforms.push_back(AddQuad(quad, mesh, material).QueryComponent<Transform>());
    }
    Camera& camera = AddCamera();
    Transform& cameraTransform = *camera.GetGameObjectPtr()->QueryComponent<Transform>();
    RenderTexture* target = MakeMotionCameraTarget(kMotionSize, kMotionSize);
    m_Assets.push_back(target);

    // Two 32 by 32 pictures, one above the other, with four bytes per pixel.
    std::vector<uint8_t> picture(size_t(kMotionSize) * kMotionSize * 2 * 4);
    // The render step is marked; the sort's marker is only registered.
    ScopedMarkerBegins render("MotionVector.Render");
    ScopedMarkerBegins sort("MotionVector.Sort");
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "back buffer" : "target texture");
        camera.SetTargetTexture(pass == 0 ? 0 : target->GetInstanceID());
        // The first pass leaves the camera and the quads moved, so each pass starts by putting
        // them back.
        cameraTransform.SetLocalPosition(Vector3f(0, 0, 0));
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetLocalPosition(quads[i].position);
        GetRenderManager().UpdateCameraMotionHistory();
        // Only the existence of the first frame's texture matters; this render is here to give the
        // second one a previous frame.
        ASSERT_FALSE(RenderReadingMotion(camera).empty()) << log.ConsoleText();
        // Has to be read before the camera moves and renders again, since the same getter then
        // returns the second frame's matrix.
        const Matrix4x4f previous = camera.GetNonJitteredViewProjectionMatrix();

        cameraTransform.SetLocalPosition(kMotionCameraStep);
        for (size_t i = 0; i < transforms.size(); ++i)
            if (quads[i].moves)
                transforms[i]->SetLocalPosition(quads[i].position + kMotionObjectStep);
        // The second frame goes in a fixed order: move, advance the renderers' frame index, update
        // the cameras' history, render. The motion read afterwards is judged against the first
        // frame's matrix and positions.
        GetRendererUpdateManager().IncrementFrameIndex();
        GetRenderManager().UpdateCameraMotionHistory();
        const std::vector<float> motion = RenderReadingMotion(camera);
        ASSERT_EQ(size_t(kMotionSize) * kMotionSize * 4, motion.size());
        const Matrix4x4f current = camera.GetNonJitteredViewProjectionMatrix();

        // Looks up the texel a world point falls on in the second frame. The readback starts at
        // the bottom row, so y needs no flip. The static quad at (1.5, 1.2, 5) projects to (0.416,
        // 0.346), which is texel (22, 21). The quads face the camera and nothing moves in depth,
        // so the motion is the same all over a quad and the rounding to a texel does no harm.
        auto check = [&](const char* what, const Vector3f& after, const Vector2f& expected) {
            const Vector2f at = MotionScreenPoint(current, after);
            const int x = std::clamp(int((at.x * 0.5f + 0.5f) * kMotionSize), 0, kMotionSize - 1);
            const int y = std::clamp(int((at.y * 0.5f + 0.5f) * kMotionSize), 0, kMotionSize - 1);
            const float* texel = &motion[(size_t(y) * kMotionSize + size_t(x)) * 4];
            EXPECT_NEAR(expected.x, texel[0], 2e-3f) << what;
            EXPECT_NEAR(expected.y, texel[1], 2e-3f) << what;
        };
        for (const MotionQuad& quad : quads)
        {
            // Only such a quad is expected to show its own movement; the others show the camera's,
            // apart from the two special cases handled below.
            const bool ownMotion = quad.moves && quad.mode == 1 && !quad.transparent;
            const Vector3f after = quad.moves ? quad.position + kMotionObjectStep : quad.position;
            // What the camera pass sees: the opaque surface (or the far plane) behind the pixel.
            Vector3f seen = after;
            // Extends the ray from the moved camera through the quad's centre to the far plane.
            // The camera stays at z = 0, so after.z is the depth: (0.4, 0, 4) becomes (0.8, -0.8,
            // 20). No opaque quad lies on that ray, and the point falls on the same texel as the
            // quad's centre.
            if (quad.transparent)
                seen = kMotionCameraStep + (after - kMotionCameraStep) * (20.0f / after.z);
            // Mode 2 gives zero even though the camera moves. A quad that moves with mode 0 is
            // taken at its new place in both frames, so only the camera's step counts: at depth 6
            // that is about -0.043 in x.
            Vector2f expected = quad.mode == 2
                ? Vector2f(0, 0)
                : ExpectedScreenMotion(previous, current, ownMotion ? quad.position : seen, ownMotion ? after : seen);
            if (quad.ownPass)
                expected = kOwnPassMotion;
            check(quad.name, quad.transparent ? seen : after, expected);
        }
        // A point on the far plane, high enough to clear the upper quads: it projects to y = 0.76,
        // while their top edge reaches only 0.55.
        const Vector3f far(0.0f, 9.0f, 20.0f);
        check("background", far, ExpectedScreenMotion(previous, current, far, far));

        // Motion as colour, 0.5 for none.
        for (int y = 0; y < kMotionSize; ++y)
            for (int x = 0; x < kMotionSize; ++x)
            {
                const float* texel = &motion[(size_t(y) * kMotionSize + size_t(x)) * 4];
                // Flips the rows, as the picture starts at the top: the bottom row 0 goes to row
                // 31 in the first pass and to row 63 in the second.
                uint8_t* out =
                    &picture[(size_t(pass * kMotionSize + kMotionSize - 1 - y) * kMotionSize + size_t(x)) * 4];
                // A motion of 0.1 either way reaches the end of the range. The static quad's
                // -0.052 gives 61, no motion gives 128, and the own pass's 0.125 is clamped to
                // 255.
                for (int c = 0; c < 2; ++c)
                    out[c] = uint8_t(std::lround(std::clamp(0.5f + 5.0f * texel[c], 0.0f, 1.0f) * 255.0f));
                out[2] = 128;
                out[3] = 255;
            }
    }
    m_Device->EndFrame();
    // Two passes of two renders each.
    EXPECT_EQ(4, render.begins);
    EXPECT_EQ(0, sort.begins);
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/motion-vectors.png", kMotionSize, kMotionSize * 2,
        picture);
}

// Without the depth bit, with the slot off or with a shader of fewer than three passes, the camera
// gets no motion-vector texture; only the short shader is reported, naming itself, once per render.
TEST_F(MotionVectorsGLESTest, AFailedPreconditionMakesNoTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(8, 8);
    LogCapture log;
    if (!GetGraphicsCaps().IsFormatSupported(46, kUsageRender))
        GTEST_SKIP() << "two-channel half floats do not render here";
    ShaderFixtureWriter twoPasses = MakeMotionVectorsShader();
    // Drops the last of the shader's passes to fall below the three that are required.
    twoPasses.GetParsedForm().m_SubShaders[0].m_Passes.pop_back();
    struct Case
    {
        const char* what;
        bool twoPasses;
        int32_t slotMode;
        uint32_t depthTextureMode;
        // Null means that the case must fail silently.
        const char* message;
    };
    // Each row breaks one condition and keeps the others, so a missing texture can be put down to
    // that one.
    const Case cases[] = {
        {"no depth bit", false, 1, kDepthTexMotionVectorsBit, nullptr},
        {"slot off", false, 0, kDepthTexDepthBit | kDepthTexMotionVectorsBit, nullptr},
        {"two passes", true, 1, kDepthTexDepthBit | kDepthTexMotionVectorsBit,
            "This custom render path shader needs to have at least 3 passes."},
    };
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 8, 8));
    // A moving object in view, so the loop has something to draw.
    Shader* unlit = LoadUnlitMeshShaderGLES(true);
    Material* opaque = Material::CreateMaterial(unlit, 0);
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    FillMotionQuad(*mesh);
    m_Assets.insert(m_Assets.end(), {opaque, mesh, unlit});
    AddQuad({"Moving", Vector3f(0.0f, 0.0f, 5.0f), 1, true, false, false}, mesh, opaque);
    Camera& camera = AddCamera();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UseMotionVectorShader(c.twoPasses ? twoPasses : MakeMotionVectorsShader());
        // Comes after UseMotionVectorShader, which sets the mode to 1.
        m_Slot->m_Mode = c.slotMode;
        camera.SetDepthTextureMode(c.depthTextureMode);
        // Drops whatever loading the shader or earlier cases logged, so only the renders below are
        // counted.
        log.Clear();
        // Two renders show that the message comes back each time instead of being given once,
        // hence the two entries expected below.
        for (int render = 0; render < 2; ++render)
            EXPECT_TRUE(RenderReadingMotion(camera).empty());
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
            continue;
        }
        ASSERT_EQ(2u, log.Entries().size()) << log.ConsoleText();
        for (const auto& entry : log.Entries())
        {
            EXPECT_EQ(c.message, entry.message);
            EXPECT_EQ(m_Slot->m_Shader, entry.instanceID);
        }
    }
    m_Device->EndFrame();
}

// A camera drawing into explicit buffers has the objects' motion tested against its own depth
// buffer (its colour texture has none): a moving object behind a static one leaves no motion there.
TEST_F(MotionVectorsGLESTest, ExplicitTargetBuffersDepthTestTheObjectsMotion)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kMotionSize, kMotionSize);
    LogCapture log;
    if (!GetGraphicsCaps().IsFormatSupported(46, kUsageRender))
        GTEST_SKIP() << "two-channel half floats do not render here";
    UseMotionVectorShader(MakeMotionVectorsShader());
    Shader* unlit = LoadUnlitMeshShaderGLES(true);
    Material* opaque = Material::CreateMaterial(unlit, 0);
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    FillMotionQuad(*mesh);
    RenderTexture* colorTexture = MakeMotionCameraTarget(kMotionSize, kMotionSize);
    // Takes the depth away from the colour texture, so the depth for the test can only come from
    // depthTexture.
    colorTexture->SetDepthFormat(0);
    RenderTexture* depthTexture = MakeMotionCameraTarget(kMotionSize, kMotionSize);
    m_Assets.insert(m_Assets.end(), {opaque, mesh, unlit, colorTexture, depthTexture});
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kMotionSize, kMotionSize));
    // Both textures are created before their surfaces are fetched and handed to the camera below.
    ASSERT_TRUE(colorTexture->Create(false));
    ASSERT_TRUE(depthTexture->Create(false));

    AddQuad({"Near static", Vector3f(0.0f, 0.0f, 4.0f), 1, false, false, false}, mesh, opaque);
    // The quad ends at x = 0.7 and then covers 0.1 to 1.3 at depth 6. The near quad reaches 0.6 at
    // depth 4, which hides everything up to 0.9 at depth 6, so the far quad is partly hidden and
    // partly in view.
    const Vector3f farStart(0.3f, 0.0f, 6.0f);
    Transform& far =
        *AddQuad({"Far moving", farStart, 1, true, false, false}, mesh, opaque).QueryComponent<Transform>();
    Camera& camera = AddCamera();
    RenderSurfaceBase* color = colorTexture->GetColorSurface();
    camera.SetTargetBuffers(1, &color, depthTexture->GetDepthSurface(), &colorTexture);
    GetRenderManager().UpdateCameraMotionHistory();
    ASSERT_FALSE(RenderReadingMotion(camera).empty()) << log.ConsoleText();
    // Only the far quad moves. With the camera still, any motion in the texture must be that
    // quad's own.
    far.SetLocalPosition(farStart + kMotionObjectStep);
    GetRendererUpdateManager().IncrementFrameIndex();
    GetRenderManager().UpdateCameraMotionHistory();
    const std::vector<float> motion = RenderReadingMotion(camera);
    ASSERT_EQ(size_t(kMotionSize) * kMotionSize * 4, motion.size());

    const Matrix4x4f current = camera.GetNonJitteredViewProjectionMatrix();
    // Returns a pointer into the motion vector, which must stay unchanged while it is used.
    auto texel = [&](const Vector3f& p) {
        const Vector2f at = MotionScreenPoint(current, p);
        const int x = std::clamp(int((at.x * 0.5f + 0.5f) * kMotionSize), 0, kMotionSize - 1);
        const int y = std::clamp(int((at.y * 0.5f + 0.5f) * kMotionSize), 0, kMotionSize - 1);
        return &motion[(size_t(y) * kMotionSize + size_t(x)) * 4];
    };
    // Behind the near quad: the camera pass's (zero) motion; beside it, the far quad's own.
    EXPECT_NEAR(0.0f, texel(Vector3f(0.48f, 0.0f, 6.0f))[0], 1e-3f);
    // At x = 1.15 the point is past the 0.9 that the near quad hides and still on the far quad,
    // whose motion is 0.4 * 1.732 / 6 / 2 = 0.058.
    EXPECT_GT(texel(Vector3f(1.15f, 0.0f, 6.0f))[0], 0.01f);
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    m_Device->EndFrame();
}
