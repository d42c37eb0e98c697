// Custom render textures drawn by the manager's pass on the OpenGL ES device and read back: an
// initialization material and rotated, wrapped update zones; a double-buffered texture that adds to
// what it held; an initialization texture. The picture is compared with a stored golden
// (LUDEX_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Zone quads from the vertex index: zone gl_VertexID / 6, its centre, size and rotation (radians)
    // in normalized space (GLSL ES 3.10: samplers have explicit locations, their units). Pass 0 paints zone 0 red and every other zone green; pass 1 adds a quarter
    // of red to what the texture held.
    const char* const kZoneVertex = R"(#version 310 es
#ifdef VERTEX
uniform highp vec4 CustomRenderTextureCenters[16];
uniform highp vec4 CustomRenderTextureSizesAndRotations[16];
uniform highp float CustomRenderTexturePrimitiveIDs[16];
flat out highp float vs_ID;
out highp vec2 vs_UV;
void main()
{
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    int zone = gl_VertexID / 6;
    vec4 sizeAndRotation = CustomRenderTextureSizesAndRotations[zone];
    vec2 local = corners[gl_VertexID - zone * 6] * sizeAndRotation.xy * 0.5;
    float s = sin(sizeAndRotation.w), c = cos(sizeAndRotation.w);
    vec2 p = CustomRenderTextureCenters[zone].xy + vec2(c * local.x - s * local.y, s * local.x + c * local.y);
    vs_ID = CustomRenderTexturePrimitiveIDs[zone];
    vs_UV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
)";

    // IDs reach the shader as floats, so 0.5 separates zone 0 from 1 and up. Wrapped copies carry
    // the ID of the zone they repeat, so a copy takes its zone's colour. The text has no #version
    // line because it is appended to the vertex text.
    const char* const kSolidFragment = R"(#ifdef FRAGMENT
precision mediump float;
flat in highp float vs_ID;
in highp vec2 vs_UV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_ID < 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);
}
#endif
)";

    // Samples at the fragment's own place in the texture, so each texel is its old value plus 0.25
    // of red. From a start of (0, 0, 0.5, 1), one update gives 0.25 red and two give 0.5, while
    // blue and alpha stay as they were.
    const char* const kAccumulateFragment = R"(#ifdef FRAGMENT
precision mediump float;
layout(location = 0) uniform mediump sampler2D _SelfTexture2D;
flat in highp float vs_ID;
in highp vec2 vs_UV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_SelfTexture2D, vs_UV) + vec4(0.25, 0.0, 0.0, 0.0);
}
#endif
)";

    // The blit's quad: a gradient up the texture, blue from the texture's width.
    const char* const kInitializationProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform highp vec4 _CustomRenderTextureInfo;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0, vs_TEXCOORD0.y * 0.5, _CustomRenderTextureInfo.x / 64.0, 1.0);
}
#endif
)";

    // Width and height of each texture and of each panel in the picture. At 32 the initialization
    // program's blue comes out as 32 / 64 = 0.5.
    constexpr int kSide = 32;

    // Used for the passes of both shaders before their variants are written, so that zone quads
    // and the initialization blit run under the same depth and culling state.
    void Overlay(SerializedPass& pass)
    {
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
    }

    // One sub-shader with two passes. Their order in the loop is their pass index: 0 is the solid
    // one, 1 the accumulating one, which the test picks with SetShaderPass(1).
    Shader* ZoneShader()
    {
        // The fixture is written for the first shader type the running device supports, so that
        // the device accepts the program.
        ShaderFixtureWriter writer("Lab/CrtZones", GetGraphicsCaps().supportedShaderTypes[0]);
        // Has to match the sampler name in the second fragment text, which is also the name the
        // manager binds the texture under when it is double buffered.
        writer.TextureProperty("_SelfTexture2D", "black");
        SerializedSubShader& subShader = writer.SubShader();
        for (const char* fragment : {kSolidFragment, kAccumulateFragment})
        {
            SerializedPass& pass = writer.Pass(subShader, "");
            Overlay(pass);
            // The vertex text has to come first: it begins with the #version line, which GLSL
            // wants ahead of everything else.
            writer.Variant(pass, std::string(kZoneVertex) + fragment);
        }
        return writer.CreateShader();
    }

    Shader* InitializationShader()
    {
        ShaderFixtureWriter writer("Lab/CrtInit", GetGraphicsCaps().supportedShaderTypes[0]);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        Overlay(pass);
        // The last list names the two matrices that the program's vertex stage multiplies the
        // position by.
        writer.Variant(pass, kInitializationProgram, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return writer.CreateShader();
    }

    // Left half yellow, right half magenta.
    Texture2D* HalfYellowHalfMagenta()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(8, 8, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Four bytes a texel in rows of eight, so i % 8 is the column: texels 3 and 11 are in
        // column 3 and yellow, texel 4 is in column 4 and magenta.
        for (int i = 0; i < 64; ++i)
        {
            uint8_t* p = &data->m_Data[size_t(i) * 4];
            p[0] = 255;
            p[1] = i % 8 < 4 ? 255 : 0;
            p[2] = i % 8 < 4 ? 0 : 255;
            p[3] = 255;
        }
        // Gives back the reference acquired above. The upload comes after the loop so that the
        // device gets the filled texels.
        data->Release();
        texture->UploadTexture();
        return texture;
    }

    CustomRenderTextureUpdateZone Zone(float x, float y, float width, float height, float rotation = 0.0f)
    {
        CustomRenderTextureUpdateZone zone;
        zone.center = Vector3f(x, y, 0.5f);
        zone.size = Vector3f(width, height, 1.0f);
        zone.rotation = rotation;
        return zone;
    }

    class CustomRenderTextureGLESTest : public GfxDeviceGLESTest
    {
    protected:
        // The objects go while the device of the base fixture is still up. The manager and the
        // blit materials outlive a test, so what they hold is dropped here, before the next test
        // makes its own objects.
        void TearDown() override
        {
            // ReadInto leaves the last texture it read active, and that texture is about to be
            // destroyed.
            RenderTexture::SetActive(nullptr);
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            GetCustomRenderTextureManager().ClearQueues();
            GetCustomRenderTextureManager().ReleaseResources();
            // The copy shader went with m_Objects, so blit materials built on it must not be kept
            // for later tests.
            ImageFilters::ClearBlitMaterials();
            GfxDeviceGLESTest::TearDown();
        }
        template<typename T>
        T* Keep(T* object)
        {
            // Inserted at the front, so that TearDown destroys the newest first: a material goes
            // before the shader it was made from.
            m_Objects.insert(m_Objects.begin(), object);
            return object;
        }
        CustomRenderTexture* NewTexture(const char* name)
        {
            CustomRenderTexture* texture = Keep(
                static_cast<CustomRenderTexture*>(Object::Produce(TypeOf<CustomRenderTexture>(),
                    TypeOf<CustomRenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
            texture->Reset();
            texture->SetName(name);
            texture->SetWidth(kSide);
            texture->SetHeight(kSide);
            texture->SetDepthFormat(0);
            texture->SetUpdateMode(2);
            // Called once size and modes are set, since Reset above put back the defaults.
            texture->AwakeFromLoad(4);
            return texture;
        }
        // The texture's pixels into the picture's panel `panel` (rows top first).
        void ReadInto(RenderTexture& texture, int panel, std::vector<uint8_t>& picture)
        {
            // A failed assertion leaves only this helper. The test goes on, with this panel still
            // zero.
            ASSERT_TRUE(RenderTexture::SetActive(&texture));
            const std::vector<uint8_t> rows = ReadPixels(kSide, kSide);
            const int width = kSide * kPanels;
            // The rows read back start at the bottom, so picture row 0 takes row 31. For panel 2
            // and y = 1 the destination is byte (1 * 128 + 64) * 4 = 768.
            for (int y = 0; y < kSide; ++y)
                std::memcpy(&picture[(size_t(y) * width + size_t(panel) * kSide) * 4],
                    &rows[size_t(kSide - 1 - y) * kSide * 4], size_t(kSide) * 4);
        }

        // The painted texture, the accumulating one, its second buffer and the copied one. Another
        // panel changes the picture's width and so needs a new golden.
        static constexpr int kPanels = 4;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(CustomRenderTextureGLESTest, TexturesUpdateByModeAndZones)
{
    ObjectModelTests::EnsureObjectModelStarted();
    LogCapture log;
    Shader* zones = Keep(ZoneShader());
    Shader* initialization = Keep(InitializationShader());
    // Not passed to anything below: initialization from a texture finds the copy shader among the
    // loaded ones, and draws nothing without it.
    Keep(MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader());
    ASSERT_TRUE(zones->IsSupported());
    ASSERT_TRUE(initialization->IsSupported());

    // Initialized by a material, then a rotated zone and one that wraps across the right border.
    CustomRenderTexture* painted = NewTexture("Painted");
    painted->SetMaterial(Keep(Material::CreateMaterial(zones, 0)));
    painted->SetInitializationSource(CustomRenderTexture::kInitializeFromMaterial);
    painted->SetInitializationMaterial(Keep(Material::CreateMaterial(initialization, 0)));
    painted->SetWrapUpdateZones(true);
    // The second zone spans 0.825 to 1.075 across, so a copy centred at -0.05 paints the strip
    // from 0 to 0.075 at the left border.
    painted->SetUpdateZones({Zone(0.3f, 0.3f, 0.3f, 0.15f, 0.7f), Zone(0.95f, 0.75f, 0.25f, 0.25f)});

    // Double buffered: each update adds to the left half of what the texture held.
    CustomRenderTexture* accumulated = NewTexture("Accumulated");
    accumulated->SetMaterial(Keep(Material::CreateMaterial(zones, 0)));
    accumulated->SetShaderPass(1);
    accumulated->SetDoubleBuffered(true);
    accumulated->SetInitializationColor(ColorRGBAf(0.0f, 0.0f, 0.5f, 1.0f));
    // Centre 0.25 and width 0.5 cover x from 0 to 0.5 at full height, so the right half keeps the
    // initialization colour.
    accumulated->SetUpdateZones({Zone(0.25f, 0.5f, 0.5f, 1.0f)});

    // From a texture through the copy material; no update material.
    CustomRenderTexture* copied = NewTexture("Copied");
    copied->SetInitializationTexture(Keep(HalfYellowHalfMagenta()));

    CustomRenderTextureManager& manager = GetCustomRenderTextureManager();
    // Past the first tick, which takes the new materials as changes.
    manager.UpdateStates(0.0f);
    manager.ClearQueues();
    // Comes after ClearQueues, which would drop the initializations asked for here.
    manager.Reinitialize();
    manager.UpdateFrame(1, 0.0f, false);
    accumulated->RequestUpdate(1);
    // The manager makes one pass per frame number, so the second pass needs a new one.
    manager.UpdateFrame(2, 0.0f, false);
    // One update belongs to the pass after Reinitialize and one to the request. Were the values
    // the manager writes into the material seen as a change, they would queue more.
    EXPECT_EQ(2u, accumulated->GetUpdateCount()) << "the manager's own values are no material change";
    ASSERT_NE(nullptr, accumulated->GetSecondTexture());

    std::vector<uint8_t> picture(size_t(kSide) * kSide * kPanels * 4);
    ReadInto(*painted, 0, picture);
    // The second buffer is copied back before an update, not after it. The texture therefore shows
    // the first step, 0.25 red on the left, and its second buffer the latest, 0.5.
    ReadInto(*accumulated, 1, picture);
    ReadInto(*accumulated->GetSecondTexture(), 2, picture);
    ReadInto(*copied, 3, picture);
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // entry to index.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    ExpectMatchesGoldenGLES(
        std::string(LudexTestSourcePath("Runtime/Graphics/Tests/Golden")) + "/custom-render-texture.png",
        kSide * kPanels, kSide, picture);
}
