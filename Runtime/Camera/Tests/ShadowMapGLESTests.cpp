// The shadowed-cube scene drawn on the calling thread.
#include <algorithm>

#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/SharedPropertySheet.h"

// Draws small scenes of boxes under a sun through the GLES device and reads the back buffer to see
// where shadows fall. The longer tests take one path: settings guards, shader, materials and
// meshes, hard-shadow quality, camera, boxes and sun, then a render whose pixels are looked up by
// projecting world points to the screen. Brightness or a marker colour at those points tells
// whether a shadow or a shadow keyword was in effect. The tests change process-wide managers and
// the fixture's object list, so they end by destroying the scene, emptying the buffer pool and
// putting the previous quality settings back.
TEST_F(ShadowMapGLESTest, ACubeCastsItsShadowOnAPlane)
{
    RenderShadowedCubeScene(*this);
}

TEST_F(ShadowMapGLESTest, TheCubesShadowCollectedInScreenSpaceMatchesTheMapLookup)
{
    // Shares its helper with the test above, so a change to that scene changes both tests.
    RenderShadowedCubeScene(*this, true);
}

namespace
{
    // A caster of a transparent "_Color" casts nothing.
    const char* const kCutoutCasterProgram = R"(#version 300 es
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
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    if (_Color.a < 0.5)
        discard;
    SV_Target0 = vec4(0.0);
}
#endif
)";
}

// Two cubes of one material and one mesh cast under one applied caster pass, straight down onto
// the floor; the one whose property block makes it transparent casts nothing, whichever is drawn
// first, and the plain one keeps its material's values.
TEST_F(ShadowMapGLESTest, CastersOfOneMaterialKeepTheirOwnPropertyBlocks)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    // The scoped guards are locals, so they are undone after the explicit clean-up at the end of
    // the body, and also when an ASSERT leaves early.
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    // Opened before the shader loads, so that load messages can be printed by the ASSERT and also
    // count in the empty-log check at the end.
    LogCapture log;
    Shader* shader = LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers, kCutoutCasterProgram);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    // One property index serves both the materials' SetColor and the property block's SetVector
    // below, so the block overrides exactly the value the caster program tests.
    const int32_t color = FastPropertyName("_Color").index;
    Material* grey = Material::CreateMaterial(shader, 0);
    grey->SetColor(color, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    // Alpha 1 passes the caster program's 0.5 test, so a cube casts unless something overrides
    // this material's colour.
    Material* caster = Material::CreateMaterial(shader, 0);
    caster->SetColor(color, ColorRGBAf(1.0f, 0.55f, 0.2f, 1));
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = NewBoxMesh(Vector3f(0.5f, 0.5f, 0.5f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));

    // Casters of one key draw in the order their renderers joined the scene: the clear cube first
    // in one case, last in the other.
    const struct
    {
        // The x of the transparent cube; the plain one stands at the opposite x, so each case
        // samples one spot under each cube.
        float blockX;
        bool clearFirst;
    } cases[] = {{-1.2f, true}, {1.2f, false}};
    // The scene is built anew for each case, because the order in which the boxes are added is the
    // thing under test.
    for (const auto& c : cases)
    {
        const float blockX = c.blockX;
        SCOPED_TRACE(blockX);
        Camera& camera = AddSceneCamera();
        // The floor's half height is 0.05, so a centre at y = -0.05 puts its top at y = 0, the
        // height at which floorRed samples.
        AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
        // Above the floor spots the camera sees, in front of neither.
        if (!c.clearFirst)
            AddBox("Plain", *cube, *caster, Vector3f(-blockX, 1.2f, 0));
        // A cube of half size 0.5 at x = 1.2 covers 0.7 to 1.7. The shadow of one cube, cast
        // straight down, therefore stays away from the sample under the other.
        GameObject& clear = AddBox("Clear", *cube, *caster, Vector3f(blockX, 1.2f, 0));
        if (c.clearFirst)
            AddBox("Plain", *cube, *caster, Vector3f(-blockX, 1.2f, 0));
        // The block belongs to this renderer alone, and the material shared with the plain cube is
        // left as it is. Its alpha of 0 is below 0.5, so the caster program discards every
        // fragment of this cube.
        clear.QueryComponent<MeshRenderer>()->GetOrCreateCustomProperties()->sheet.SetVector(color,
            Vector4f(1, 1, 1, 0));
        AddOverheadSun();

        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        const std::vector<uint8_t> pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
        // The floor's red under a cube: 0.8 lit, a quarter of it in shadow.
        auto floorRed = [&](float x) {
            const Vector3f at = camera.WorldToScreenPoint(Vector3f(x, 0, 0));
            // Clamping keeps the index inside the image: a point projected to x = kShadowSceneSize
            // would otherwise read the first pixel of the next row.
            const int px = std::clamp(int(at.x), 0, kShadowSceneSize - 1);
            const int py = std::clamp(int(at.y), 0, kShadowSceneSize - 1);
            // Pixels are four bytes with red first. The projected y is used as the row without a
            // flip, so ReadPixels and WorldToScreenPoint have to count rows in the same direction.
            return int(pixels[(size_t(py) * kShadowSceneSize + size_t(px)) * 4]);
        };
        // 0.8 * 255 is 204 for the lit floor and a quarter of that is 51; the tolerance of 3
        // leaves room for rounding.
        EXPECT_NEAR(51, floorRed(-blockX), 3);
        // If the property block of the first caster drawn stuck to the applied pass, both cubes
        // would cast or neither would, and one of these two checks would fail in each order.
        EXPECT_NEAR(204, floorRed(blockX), 3);
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // The pointers have just been destroyed; left in the list, they would be destroyed a
        // second time by the next round.
        m_Objects.clear();
        GetRenderBufferManager().CleanupAll();
    }
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // The previous manager goes back before the installed one is destroyed below, so the context
    // does not end up pointing at a dead object.
    SetManagerInContext(kQualitySettings, previousQuality);
    // The vector's type is spelled out because the list mixes pointer types, from which a bare
    // braced list could not deduce one.
    for (Object* object : std::vector<Object*>{grey, caster, floor, cube, shader, quality})
        Object::DestroyObject(object);
}

namespace
{
    // Held at namespace scope because the culling callback is a plain function whose parameters
    // have no place for it. It is null except while the test below renders.
    Transform* s_MovedCaster = nullptr;

    void MoveCasterAfterCulling(const CullingOutput&, const RendererCullData*)
    {
        // Sets a fixed position and not an offset, so a second culling in the same render would
        // leave the cube in the same place.
        if (s_MovedCaster != nullptr)
            s_MovedCaster->SetLocalPosition(Vector3f(1.2f, 1.2f, 0));
    }
}

// A caster that a culling callback moves casts from where it was moved to: the shadow map set-up
// brings the renderers up to date with their transforms after the callbacks.
TEST_F(ShadowMapGLESTest, ACasterMovedByACullingCallbackCastsFromItsNewPlace)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    LogCapture log;
    Shader* shader = LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    const int32_t color = FastPropertyName("_Color").index;
    Material* grey = Material::CreateMaterial(shader, 0);
    grey->SetColor(color, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = NewBoxMesh(Vector3f(0.5f, 0.5f, 0.5f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));

    Camera& camera = AddSceneCamera();
    AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
    // Starts over x = -1.2 and is moved to 1.2 during the render. Had the map used the old
    // transform, the two samples below would come out swapped: 204 at 1.2 and 51 at -1.2.
    GameObject& box = AddBox("Moved", *cube, *grey, Vector3f(-1.2f, 1.2f, 0));
    AddOverheadSun();

    s_MovedCaster = box.QueryComponent<Transform>();
    // Registered for this one render only. The target is set before and cleared after, so the
    // callback cannot reach the Transform once the box is destroyed.
    GlobalCallbacks::Get().afterCulling.Register(MoveCasterAfterCulling);
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    GlobalCallbacks::Get().afterCulling.Unregister(MoveCasterAfterCulling);
    s_MovedCaster = nullptr;
    const std::vector<uint8_t> pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
    auto floorRed = [&](float x) {
        const Vector3f at = camera.WorldToScreenPoint(Vector3f(x, 0, 0));
        const int px = std::clamp(int(at.x), 0, kShadowSceneSize - 1);
        const int py = std::clamp(int(at.y), 0, kShadowSceneSize - 1);
        return int(pixels[(size_t(py) * kShadowSceneSize + size_t(px)) * 4]);
    };
    EXPECT_NEAR(51, floorRed(1.2f), 3) << "in shadow under the moved cube";
    EXPECT_NEAR(204, floorRed(-1.2f), 3) << "lit where the cube was";
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    m_Objects.clear();
    GetRenderBufferManager().CleanupAll();
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{grey, floor, cube, shader, quality})
        Object::DestroyObject(object);
}

// With the tier's cascaded shadows on but the screen-space shadows shader slot off, the sun's map
// goes to the collection, which refuses it with its warning: the sun lights the floor unshadowed.
TEST_F(ShadowMapGLESTest, TheTiersScreenSpaceShadowsWithoutTheirShaderLeaveTheSunUnshadowed)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    // Set after the guard above has been constructed with false, so that these two values are the
    // ones the render sees.
    GetGraphicsSettings().GetActiveTierSettings().useCascadedShadowMaps = true;
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode = 0;
    LogCapture log;
    Shader* shader = LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* grey = Material::CreateMaterial(shader, 0);
    grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = NewBoxMesh(Vector3f(0.5f, 0.5f, 0.5f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));

    Camera& camera = AddSceneCamera();
    AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
    AddBox("Cube", *cube, *grey, Vector3f(-1.2f, 1.2f, 0));
    AddOverheadSun();

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    const std::vector<uint8_t> pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
    // This spot lies straight below the cube, where a working shadow map would give 51 as in the
    // tests above.
    const Vector3f under = camera.WorldToScreenPoint(Vector3f(-1.2f, 0, 0));
    const int px = std::clamp(int(under.x), 0, kShadowSceneSize - 1);
    const int py = std::clamp(int(under.y), 0, kShadowSceneSize - 1);
    EXPECT_NEAR(204, int(pixels[(size_t(py) * kShadowSceneSize + size_t(px)) * 4]), 3) << "lit under the cube";
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    m_Objects.clear();
    m_Device->EndFrame();
    // The map went back to the pool with the refused collection.
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    // Emptied only after the in-use count has been read, so the count reflects what the render
    // itself gave back.
    GetRenderBufferManager().CleanupAll();
    // Logged once a run.
    EXPECT_LE(log.Count(), 1u);
    // An empty log passes as well: the warning may already have been used up by an earlier render
    // in the same process. Any other message fails the test.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ("Screenspace cascaded shadow map support is disabled in graphics settings", entry.message);
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{grey, floor, cube, shader, quality})
        Object::DestroyObject(object);
}

// A vertex-lit camera draws no shadows, also when a replacement shader has chosen the objects'
// subshaders: the floor under the cube stays lit by the sun.
TEST_F(ShadowMapGLESTest, AVertexLitCameraRenderingWithAReplacementShaderDrawsNoShadows)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    LogCapture log;
    Shader* shader = LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* grey = Material::CreateMaterial(shader, 0);
    grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = NewBoxMesh(Vector3f(0.5f, 0.5f, 0.5f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));

    Camera& camera = AddSceneCamera();
    // Path 0 is the vertex-lit one, and it has to be set before the render below.
    camera.SetRenderingPath(0);
    AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
    AddBox("Cube", *cube, *grey, Vector3f(-1.2f, 1.2f, 0));
    AddOverheadSun();

    // The replacement is the shader the materials already use, so the expected colours stay those
    // of the other tests and only a shadow could darken the floor.
    camera.ScriptRender(0, shader);
    const std::vector<uint8_t> pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
    auto floorRed = [&](float x) {
        const Vector3f at = camera.WorldToScreenPoint(Vector3f(x, 0, 0));
        const int px = std::clamp(int(at.x), 0, kShadowSceneSize - 1);
        const int py = std::clamp(int(at.y), 0, kShadowSceneSize - 1);
        return int(pixels[(size_t(py) * kShadowSceneSize + size_t(px)) * 4]);
    };
    EXPECT_NEAR(204, floorRed(-1.2f), 3) << "lit under the cube";
    // The spot beside the cube is the control: equal values at both places show that the cube
    // leaves no mark on the floor.
    EXPECT_NEAR(204, floorRed(1.2f), 3) << "lit beside it";
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    m_Objects.clear();
    GetRenderBufferManager().CleanupAll();
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{grey, floor, cube, shader, quality})
        Object::DestroyObject(object);
}

namespace
{
    // Red without shadow keywords, green with them: what the receiver's base pass was told.
    Shader* LoadShadowKeywordMarkerShaderGLES()
    {
        using namespace ShadowSceneGLES;
        // Appends a fragment main that writes the given colour times _Color. The shared prefix has
        // to leave its fragment section open, since the #endif added here closes it.
        auto program = [](const char* colour) {
            return std::string(kReceiverVertex) + "void main()\n{\n    SV_Target0 = vec4(" + colour +
                " * _Color.rgb, 1.0);\n}\n#endif\n";
        };
        ShaderFixtureWriter writer("Test/Shadow Keyword Marker", kBuiltinShaderProgramType);
        // White by default, so a material that sets no colour shows the marker colours at full
        // strength, 255 in one channel and 0 in the other.
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& base = writer.Pass(subShader, "", "ForwardBase");
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        // The two variants of this pass differ only in SHADOWS_DEPTH, so the colour on screen
        // tells which keywords were set when the object was drawn.
        writer.Variant(base, program("vec3(1.0, 0.0, 0.0)"), {"DIRECTIONAL"}, {"_Color"}, matrices);
        writer.Variant(base, program("vec3(0.0, 1.0, 0.0)"), {"DIRECTIONAL", "SHADOWS_DEPTH"}, {"_Color"}, matrices);
        // The caster pass lets objects with this shader be drawn into the sun's map; the receiver
        // variants alone would give no casters.
        writer.Variant(writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster"), kCasterProgram, {}, {}, matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

// A receiver whose bounds start beyond the shadow distance neither receives shadows nor asks for a
// shadow map: the floor within the distance draws with the shadow keywords, the box beyond it
// without, and with the floor not receiving the sun renders no map at all.
TEST_F(ShadowMapGLESTest, AReceiverBeyondTheShadowDistanceGetsNoShadows)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    LogCapture log;
    Shader* shader = LoadShadowKeywordMarkerShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* white = Material::CreateMaterial(shader, 0);
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = NewBoxMesh(Vector3f(0.5f, 0.5f, 0.5f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    // The floor's near end lies about 4 deep, the box's about 10.
    quality->GetLevels()[0].shadowDistance = 8.0f;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));

    Camera& camera = AddSceneCamera();
    GameObject& floorObject = AddBox("Floor", *floor, *white, Vector3f(0, -0.05f, 0));
    // Half size 0.5 around y = 0 puts the top at y = 0.5, which is where the box is sampled below.
    AddBox("Far", *cube, *white, Vector3f(0, 0, 6.0f));
    Light& sun = AddOverheadSun();
    // Acts as a witness: the sun runs this buffer just before it renders a shadow map, so the
    // global vector becomes (1,0,0,0) only if a map is rendered.
    RenderingCommandBuffer* before = RenderingCommandBuffer::Create(kMemRenderer);
    const int32_t seen = FastPropertyName("_ShadowMapsSeen").index;
    before->SetGlobalVector(seen, Vector4f(1, 0, 0, 0));
    sun.AddCommandBuffer(kLightEventBeforeShadowMap, before);
    ShaderPropertySheet& globals = GetGlobalPassContext().properties;

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
    // Gives red and green as text, for example "0,255" for the variant with shadows. It captures
    // pixels by reference, so after the second ReadPixels the same lambda reads the new frame.
    auto colourAt = [&](const Vector3f& point) {
        const Vector3f at = camera.WorldToScreenPoint(point);
        const int px = std::clamp(int(at.x), 0, kShadowSceneSize - 1);
        const int py = std::clamp(int(at.y), 0, kShadowSceneSize - 1);
        const uint8_t* p = &pixels[(size_t(py) * kShadowSceneSize + size_t(px)) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]);
    };
    EXPECT_EQ("0,255", colourAt(Vector3f(1.2f, 0, 0))) << "the floor receives shadows";
    EXPECT_EQ("255,0", colourAt(Vector3f(0, 0.5f, 6.0f))) << "the box beyond the distance does not";
    // The lookup has to succeed before its result is used as an index on the next line.
    ASSERT_GE(globals.Find(kShaderPropVector, seen), 0);
    EXPECT_EQ(Vector4f(1, 0, 0, 0), globals.GetVectorAt(globals.Find(kShaderPropVector, seen)));

    // With the floor out, the box beyond the distance is the only object left that could ask for a
    // map.
    floorObject.QueryComponent<MeshRenderer>()->SetReceiveShadows(false);
    // The global keeps its value from frame to frame. Without this reset, the first frame's mark
    // would look like a map rendered in the second.
    globals.SetVector(seen, Vector4f(0, 0, 0, 0));
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    pixels = ReadPixels(kShadowSceneSize, kShadowSceneSize);
    EXPECT_EQ("255,0", colourAt(Vector3f(1.2f, 0, 0)));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), globals.GetVectorAt(globals.Find(kShaderPropVector, seen)))
        << "no map for a receiver beyond the distance";

    // The light lets go of the buffer before the test drops its own reference and before the light
    // is destroyed with the scene.
    sun.RemoveAllCommandBuffers();
    before->Release();
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    m_Objects.clear();
    GetRenderBufferManager().CleanupAll();
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{white, floor, cube, shader, quality})
        Object::DestroyObject(object);
}
