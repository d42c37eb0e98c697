// Albedo and emission drawn with the META pass on the OpenGL ES device and read back: objects land
// where their lightmap UVs and scale-offset put them in the unit square, material slots map onto
// sub-meshes, emission draws only emissive materials, and the device is left as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/FastAlbedoUpdates.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Side of the square render target in texels. With 8, the mesh halves meet between columns 3
    // and 4, so the sampled columns 1 and 6 lie well inside their half.
    constexpr int kSize = 8;

    // A forward pass, then the META pass: the position is the lightmap UV (texture coordinate 1)
    // through the scale-offset the vertex control picks; the colour is _Color for albedo and
    // _EmissionColor for emission.
    Shader* LoadMetaShaderGLES(bool withMetaPass)
    {
        // One source serves both stages, split by VERTEX and FRAGMENT. The position attribute is
        // read but multiplied by zero, so only the UV places a vertex. In the fragment stage the
        // albedo control wins over the emission control, and with neither set the output is zero.
        static const char* const kProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_LightmapST;
uniform highp vec4 ludex_DynamicLightmapST;
uniform highp vec4 ludex_MetaVertexControl;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
void main()
{
    highp vec4 st = ludex_MetaVertexControl.x > 0.5 ? ludex_LightmapST : ludex_DynamicLightmapST;
    gl_Position = ludex_MatrixVP * vec4(in_TEXCOORD1 * st.xy + st.zw, 0.0, 1.0) + 0.0 * in_POSITION0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _EmissionColor;
uniform vec4 ludex_MetaFragmentControl;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    SV_Target0 = ludex_MetaFragmentControl.x > 0.5 ? _Color
        : (ludex_MetaFragmentControl.y > 0.5 ? _EmissionColor : vec4(0.0));
}
#endif
)";
        // Named as the renderer's fallback shader.
        ShaderFixtureWriter writer("Standard", kBuiltinShaderProgramType);
        // White is what a material shows if it never sets _Color; the fallback test relies on it
        // to tell such a material from the red, green and blue ones.
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        writer.ColorProperty("_EmissionColor", 0, 0, 0, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}});
        const std::vector<std::string> vectors = {"_Color", "_EmissionColor", "ludex_MetaFragmentControl",
            "ludex_MetaVertexControl", "ludex_LightmapST", "ludex_DynamicLightmapST"};
        SerializedPass& forward = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(forward, kProgram, {}, vectors, {"ludex_MatrixVP"});
        // Leaving this pass out gives a shader with the same name and properties but only the
        // forward pass, which is what the fallback test needs.
        if (withMetaPass)
        {
            SerializedPass& meta = writer.Pass(subShader, "META", "META");
            meta.m_State.culling.val = 0.0f;
            meta.m_State.zTest.val = 8.0f;
            writer.Variant(meta, kProgram, {}, vectors, {"ludex_MatrixVP"});
        }
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Sub-mesh 0 covers the left half of the unit square in texture coordinate 1, sub-mesh 1 the right.
    void FillHalves(Mesh& mesh)
    {
        // Both quads use the same positions on purpose: if the renderer placed objects by position
        // rather than by lightmap UV, the halves would overlap and the colour checks would fail.
        const Vector3f positions[8] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0),
            Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        // The halves meet at u = 0.5 but share no vertices, so each sub-mesh can be drawn without
        // touching the other's corners.
        const Vector2f uvs[8] = {Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(0, 1),
            Vector2f(0.5f, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0.5f, 1)};
        const uint32_t left[6] = {0, 1, 2, 0, 2, 3}, right[6] = {4, 5, 6, 4, 6, 7};
        mesh.SetVertices(positions, 8);
        // Channel 1 is the set the test shader reads as in_TEXCOORD1.
        mesh.SetUVs(1, uvs, 8);
        mesh.SetSubMeshCount(2, false);
        mesh.SetIndices(left, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        mesh.SetIndices(right, 6, 1, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }

    using Texel = std::array<uint8_t, 4>;
    // Rows are tightly packed at four bytes a texel: (6, 4) in a width of 8 starts at byte (4 * 8
    // + 6) * 4 = 152. The coordinates are not checked, so they must lie inside the image.
    Texel At(const std::vector<uint8_t>& texels, int width, int x, int y)
    {
        const uint8_t* t = texels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {t[0], t[1], t[2], t[3]};
    }
}

// Gives each test one object with a two-part mesh and three materials of distinct colours, plus
// helpers that render it. A test may swap slots, flags or the shader, since SetUp builds
// everything anew.
class AlbedoRendererGLESTest : public GfxDeviceGLESTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        // Without a device the members stay null, and TearDown makes the same check before it
        // destroys anything.
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        meta = LoadMetaShaderGLES(true);
        const char* names[3] = {"Red", "Green", "Blue"};
        // Blue has half alpha so that a lost or misplaced alpha channel shows: 0.5 * 255 = 127.5
        // is read back as 128.
        const ColorRGBAf colours[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 0.5f)};
        for (int i = 0; i < 3; ++i)
        {
            materials[i] = Material::CreateMaterial(meta, 0);
            materials[i]->SetName(names[i]);
            materials[i]->SetColor(FastPropertyName("_Color").index, colours[i]);
            // Red emission is 2, 4 and 6 for the three materials, all above one, so a clamp to the
            // 0 to 1 range would be noticed.
            materials[i]->SetColor(FastPropertyName("_EmissionColor").index,
                ColorRGBAf(2.0f * float(i + 1), 0.5f, 0, 1));
        }
        mesh = ObjectModelTests::NewTestObject<Mesh>();
        FillHalves(*mesh);
        object = &CreateGameObject("Albedo", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        renderer = object->QueryComponent<MeshRenderer>();
        // Three slots for two sub-meshes, so the default setup already exercises the slot that has
        // no sub-mesh of its own.
        SetMaterials({0, 1, 2});
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The object goes first because its components refer to the mesh and materials
            // destroyed below; the shader goes last, after the materials made from it.
            DestroyObjectHighLevel(object);
            DestroyRenderBufferManager();
            for (Object* o : std::vector<Object*>{materials[0], materials[1], materials[2], mesh, meta})
                Object::DestroyObject(o);
            // Drops the renderer's own fallback material of the shader gone.
            AlbedoRenderer::DrawItems(kAlbedoRenderAlbedo, dynamic_array<AlbedoRenderItem>(kMemTempAlloc), false);
        }
        // The base class comes last, after the graphics objects and pooled buffers above have been
        // destroyed.
        GfxDeviceGLESTest::TearDown();
    }

    // Slot i takes the material whose index is slots[i], so {0, 1} puts Red in slot 0 and Green in
    // slot 1. The slot count follows the list, which drops slots left from an earlier call.
    void SetMaterials(const std::vector<int>& slots)
    {
        renderer->SetMaterialCount(int32_t(slots.size()));
        for (size_t i = 0; i < slots.size(); ++i)
            renderer->SetMaterial(materials[slots[i]]->GetInstanceID(), int32_t(i));
    }

    // One item for the fixture's renderer, with the same scale and offset on both axes. The
    // defaults map the mesh's UVs onto the whole square.
    dynamic_array<AlbedoRenderItem> Items(float scale = 1.0f, float offset = 0.0f)
    {
        dynamic_array<AlbedoRenderItem> items(kMemTempAlloc);
        items.push_back(AlbedoRenderItem{renderer->GetInstanceID(), {scale, scale, offset, offset}, {1, 1}, {0, 0}});
        return items;
    }

    std::vector<uint8_t> Albedo(const dynamic_array<AlbedoRenderItem>& items, int flags = kAlbedoRenderAlbedo)
    {
        // The filler differs from the zero clear colour, so a texel that was never written cannot
        // pass for a cleared one.
        std::vector<uint8_t> out(size_t(kSize * kSize * 4), 0xCC);
        EXPECT_TRUE(AlbedoRenderer::RenderAlbedo(kSize, kSize, items, out.data(), 0, 0, flags, false, nullptr));
        return out;
    }

    // The fixture owns these objects and TearDown destroys them, except for the renderer, which is
    // a component of the object and goes with it. A test that replaces the shader must store the
    // new one here.
    Shader* meta = nullptr;
    Material* materials[3] = {};
    Mesh* mesh = nullptr;
    GameObject* object = nullptr;
    MeshRenderer* renderer = nullptr;
};

TEST_F(AlbedoRendererGLESTest, ObjectsLandAtTheirLightmapPlaceWithTheirSlotsSubMeshes)
{
    LogCapture log;
    // A copy taken before any drawing, compared element by element at the end to show that the
    // renderer put the view back.
    const Matrix4x4f view = m_Device->GetViewMatrix();
    // Slot 2 has no sub-mesh of its own and draws the last one over slot 1.
    std::vector<uint8_t> out = Albedo(Items());
    // Texel 1 has its centre at 1.5 / 8 = 0.19, in the left half drawn by slot 0. Texel 6 is at
    // 0.81, in the right half, where blue has replaced the green of slot 1.
    EXPECT_EQ((Texel{255, 0, 0, 255}), At(out, kSize, 1, 4));
    EXPECT_EQ((Texel{0, 0, 255, 128}), At(out, kSize, 6, 4)) << "R, G, B, A order";

    // With one static-batch sub-mesh every slot past it draws that one.
    renderer->SetStaticBatchInfo(0, 1);
    out = Albedo(Items());
    // All three slots now draw the left half in turn, so the last one, blue, remains; nothing
    // draws the right half.
    EXPECT_EQ((Texel{0, 0, 255, 128}), At(out, kSize, 1, 4));
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(out, kSize, 6, 4)) << "the clear colour";
    // The checks below need both sub-meshes again.
    renderer->ClearStaticBatchInfo();

    // The scale-offset moves the object within the square: half size at (0.5, 0.5).
    out = Albedo(Items(0.5f, 0.5f));
    // UVs now run from 0.5 to 1, which is texels 4 to 7 on both axes: columns 4 and 5 are red, 6
    // and 7 blue, and the rest is clear.
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(out, kSize, 1, 1));
    EXPECT_EQ((Texel{255, 0, 0, 255}), At(out, kSize, 4, 4));
    EXPECT_EQ((Texel{0, 0, 255, 128}), At(out, kSize, 7, 7));

    // An empty list, or an item that is no mesh renderer, leaves the clear colour.
    dynamic_array<AlbedoRenderItem> none(kMemTempAlloc);
    dynamic_array<AlbedoRenderItem> other = Items();
    // The ID of the game object instead of its renderer: a live object of the wrong type, with the
    // rest of the item still valid.
    other[0].instanceID = object->GetInstanceID();
    for (const std::vector<uint8_t>& empty : {Albedo(none), Albedo(other)})
        EXPECT_EQ(std::vector<uint8_t>(size_t(kSize * kSize * 4), 0), empty);

    // Dilated once and downsampled once: 4 x 4 texels.
    std::vector<uint8_t> small(4 * 4 * 4, 0xCC);
    ASSERT_TRUE(AlbedoRenderer::RenderAlbedo(kSize, kSize, Items(0.5f, 0.5f), small.data(), 1, 1, 1, true, nullptr));
    // Texel (2, 2) averages source texels 4 to 5 on both axes, which are all red.
    EXPECT_EQ((Texel{255, 0, 0, 255}), At(small, 4, 2, 2));
    // This texel covers source texels 2 to 3 on both axes. Dilation fills only (3, 3), next to the
    // red corner at (4, 4), so the average is 255 / 4 = 63.75, stored as 63. Texel (0, 0) is out
    // of reach of a single dilation step and stays clear.
    EXPECT_EQ((Texel{63, 0, 0, 63}), At(small, 4, 1, 1)) << "one of its four texels grown from the red";
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(small, 4, 0, 0));

    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.m_Data[i], m_Device->GetViewMatrix().m_Data[i]) << i;
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice()) << "the back buffer is active again";
    const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    // With both controls at zero the test shader would output nothing, so a value left over from
    // the draw would show here.
    for (const char* name : {"ludex_MetaVertexControl", "ludex_MetaFragmentControl"})
        EXPECT_EQ(Vector4f(0, 0, 0, 0),
            globals.GetVectorAt(globals.Find(kShaderPropVector, FastPropertyName(name).index)))
            << name;
    m_Device->EndFrame();
}

TEST_F(AlbedoRendererGLESTest, EmissionDrawsOnlyEmissiveMaterialsInHalfFloats)
{
    LogCapture log;
    // Two slots for two sub-meshes, so each half shows exactly one material.
    SetMaterials({0, 1});
    materials[0]->m_LightmapFlags = 1;      // realtime emissive
    materials[1]->m_LightmapFlags = 1 | 4;  // marked black: never drawn for emission
    // Eight bytes a texel: four channels of 16-bit floats.
    std::vector<uint8_t> out(size_t(kSize * kSize * 8));
    ASSERT_TRUE(AlbedoRenderer::RenderEmission(kSize, kSize, Items(), out.data(), 0, 0, kAlbedoRenderRealtimeEmission,
        false, nullptr));
    // Captures the buffer by reference, so each call reads whatever the latest render wrote.
    auto texel = [&](int x, int y) {
        const uint16_t* h = reinterpret_cast<const uint16_t*>(out.data()) + (y * kSize + x) * 4;
        return std::array<float, 4>{HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
    };
    EXPECT_EQ((std::array<float, 4>{2.0f, 0.5f, 0.0f, 1.0f}), texel(1, 4)) << "above one: not clamped";
    // Green has the same realtime bit as Red, so only its extra bit 4 can be the reason its half
    // stays at the clear colour.
    EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}), texel(6, 4)) << "the emission clear colour";

    // Baked emission wants bit 1 of the material's flags.
    ASSERT_TRUE(AlbedoRenderer::RenderEmission(kSize, kSize, Items(), out.data(), 0, 0, kAlbedoRenderBakedEmission,
        false, nullptr));
    // The material still has only the realtime bit. The result also shows that the buffer was
    // written again, since the previous render left 2.0 here.
    EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}), texel(1, 4));
    materials[0]->m_LightmapFlags = 2;
    ASSERT_TRUE(AlbedoRenderer::RenderEmission(kSize, kSize, Items(), out.data(), 0, 0, kAlbedoRenderBakedEmission,
        false, nullptr));
    EXPECT_EQ((std::array<float, 4>{2.0f, 0.5f, 0.0f, 1.0f}), texel(1, 4));

    // Without an emission flag nothing is drawn, and the image still holds half floats.
    ASSERT_TRUE(
        AlbedoRenderer::RenderEmission(kSize, kSize, Items(), out.data(), 0, 0, kAlbedoRenderAlbedo, false, nullptr));
    // Red still has its baked flag from above, so the uniform clear colour comes from the render
    // flags alone.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}), texel(x, y)) << x << "," << y;
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    m_Device->EndFrame();
}

TEST_F(AlbedoRendererGLESTest, AMaterialWithoutAMetaPassFallsBackOrIsSkippedWithAMessage)
{
    LogCapture log;
    // Also named Standard, like the fixture's shader, but without a META pass.
    Shader* plain = LoadMetaShaderGLES(false);
    Material* unlit = Material::CreateMaterial(plain, 0);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(unlit->GetInstanceID(), 0);
    Object::DestroyObject(plain);
    // White is the default _Color; red here would mean that one of the fixture's own materials had
    // been drawn.
    EXPECT_EQ((Texel{255, 255, 255, 255}), At(Albedo(Items()), kSize, 1, 4)) << "the Standard material's META pass";

    // Without a Standard shader that has a META pass the object is skipped, with a message.
    Object::DestroyObject(meta);
    // Stored in the fixture's member so that TearDown destroys this shader and not the one already
    // gone.
    meta = LoadMetaShaderGLES(false);
    // Now neither the object's own material nor the Standard shader offers a META pass.
    unlit->SetShader(meta);
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(Albedo(Items()), kSize, 1, 4));
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find(
            "does not have Meta pass, and could not find default material. "
            "Object 'Albedo' will not be affecting GI.\n"))
        << log.ConsoleText();
    m_Device->EndFrame();
    // Made by this test and unknown to TearDown, so it has to be destroyed here.
    Object::DestroyObject(unlit);
}

// A system of one renderer, output 4 x 4 (rendered at 8 x 8): left half red, right half blue at
// half alpha, synchronously and through readbacks, reaches the same texture data and kit buffers.
TEST_F(AlbedoRendererGLESTest, ASystemsAlbedoReachesItsTextureDataAndKitBuffersBothWays)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    GITests::KitAllocatorScope kit;
    // The same hash names the system in the mapping, the data record and the render call, which
    // ties the three together.
    const Hash128 guid(7, 1);
    EnlightenSceneMapping mapping;
    EnlightenSystemInformation system;
    // The system spans one renderer, the single record added to the mapping below.
    system.rendererSize = 1;
    system.inputSystemHash = guid;
    mapping.GetSystems().push_back(system);
    EnlightenRendererInformation record;
    record.renderer = PPtr<Object>(renderer);
    mapping.GetRenderers().push_back(record);
    LogCapture log;
    for (bool asynchronous : {false, true})
    {
        // A new record for each round, so the asynchronous one cannot pass on texels left by the
        // synchronous one.
        RadiosityData data = GITests::MakeSystemRecord(guid, Hash128(7, 2), 4, 4, 4);
        ASSERT_NE(nullptr, data.GetEmissiveTextureData());
        // Non-zero filler, so the later check for zeros proves that the emissive data was really
        // written.
        std::memset(data.GetEmissiveTextureData(), 0xCC, 4 * 4 * 8);
        GPUAlbedoRequest request;
        request.albedo = LUDEX_NEW(AsyncReadbackRequest, kMemGI)();
        ASSERT_TRUE(FastAlbedoUpdates::RenderSystemAlbedo(guid, data, mapping, false, &request, asynchronous))
            << asynchronous;
        if (asynchronous)
        {
            // The readback has to be complete before FinishGPUAlbedoReadback, which moves its
            // result into the record.
            EXPECT_EQ(int32_t(kAsyncReadbackDone), request.albedo->Update(true));
            ASSERT_TRUE(FastAlbedoUpdates::FinishGPUAlbedoReadback(data, request, false));
            EXPECT_EQ(nullptr, request.albedo) << "released";
            EXPECT_EQ(nullptr, request.renderTexture);
        }
        const std::vector<uint8_t> texels(data.GetAlbedoTextureData(), data.GetAlbedoTextureData() + 4 * 4 * 4);
        // In a width of 4 the halves are columns 0 to 1 and 2 to 3, so one texel is taken from
        // each outer column.
        EXPECT_EQ((Texel{255, 0, 0, 255}), At(texels, 4, 0, 1)) << asynchronous;
        EXPECT_EQ((Texel{0, 0, 255, 128}), At(texels, 4, 3, 2)) << asynchronous;
        EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 8, 0),
            std::vector<uint8_t>(data.GetEmissiveTextureData(), data.GetEmissiveTextureData() + 4 * 4 * 8))
            << "emission off: zeroed";
        // The expected colour is the mean of the two halves: red (1 + 0) / 2, green 0 and blue (0
        // + 1) / 2. Blue's half alpha does not reduce its share.
        const float* colour = data.GetAlbedoBuffer()->colour;
        EXPECT_NEAR(0.5f, colour[0], 1e-3f);
        EXPECT_NEAR(0.0f, colour[1], 1e-3f);
        EXPECT_NEAR(0.5f, colour[2], 1e-3f);
        // Done in both rounds: the synchronous one never goes through FinishGPUAlbedoReadback, so
        // its request still has to be released.
        request.Release();
        data.Release();
    }
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    m_Device->EndFrame();
}
