// What the instanced lightmap scenes on the OpenGL ES device share: a 4x4 lightmap whose texels all
// differ, a unit quad with lightmap UVs, a shader showing the baked lightmap through the renderer's
// scale-offset (its instancing variant reads each instance's matrix and scale-offset from the
// per-instance buffer), and a grid of 16 quads each showing another part of the map.
#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace LightmapGridGLES
{
    // Texel (x, y) = (30 + 60x, 30 + 60y, 200 - 40x).
    inline Texture2D* MakeLightmap()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Four bytes a texel in a single 4x4 image, which is the layout the offset computation
        // below counts on.
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Rows follow each other without padding, so texel (1, 2) starts at byte (2 * 4 +
                // 1) * 4 = 36.
                uint8_t* texel = data->m_Data.data() + (y * 4 + x) * 4;
                texel[0] = uint8_t(30 + 60 * x);
                texel[1] = uint8_t(30 + 60 * y);
                // The largest x is 3, so blue goes down to 80 and red up to 210: no channel leaves
                // the byte range.
                texel[2] = uint8_t(200 - 40 * x);
                texel[3] = 255;
            }
        // Gives back the reference acquired above, once the texels are written and before the
        // upload.
        data->Release();
        // With nearest filtering a sample is one exact texel colour, so a picture can be compared
        // with the formula without blended values.
        texture->SetFilterMode(kTexFilterNearest);
        texture->UploadTexture();
        return texture;
    }

    // The corners run from -1 to 1, so the quad is 2 wide before scaling. The shader takes its
    // lightmap coordinates from UV channel 0, which is filled here.
    inline void FillQuad(Mesh& mesh)
    {
        const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        // Two triangles share the diagonal from corner 0 to corner 2.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetVertices(positions, 4);
        mesh.SetUVs(0, uvs, 4);
        mesh.SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        // Bounds are computed from the vertices, so this comes after they are set.
        mesh.RecalculateBounds();
    }

    // One pass of the light mode (both sides drawn) writing the baked colour into `targets` targets;
    // magenta without LIGHTMAP_ON.
    inline Shader* LoadShader(const char* passName, const char* lightMode, int targets)
    {
        // The fragment half is built as text because the number of outputs varies. With 2 targets
        // it declares SV_Target0 and SV_Target1 and writes the same colour to both.
        std::string fragment =
            "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 ludex_Lightmap_HDR;\n"
            "uniform mediump sampler2D ludex_Lightmap;\nin highp vec2 vs_LIGHTMAPUV;\n";
        for (int t = 0; t < targets; ++t)
            fragment += "layout(location = " + std::to_string(t) + ") out mediump vec4 SV_Target" + std::to_string(t) +
                ";\n";
        // The decoded colour is clamped to 1 after the multiplication. Magenta makes it visible
        // that a variant without the lightmap keyword was drawn.
        fragment += "void main()\n{\n#ifdef LIGHTMAP_ON\n"
                    "    vec4 c = vec4(min(texture(ludex_Lightmap, vs_LIGHTMAPUV).rgb * ludex_Lightmap_HDR.x, "
                    "vec3(1.0)), 1.0);\n#else\n    vec4 c = vec4(1.0, 0.0, 1.0, 1.0);\n#endif\n";
        for (int t = 0; t < targets; ++t)
            fragment += "    SV_Target" + std::to_string(t) + " = c;\n";
        fragment += "}\n#endif\n";
        // Matrix and scale-offset are plain uniforms here, so they hold for a whole draw.
        const std::string plain = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_LightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_LIGHTMAPUV;
void main()
{
    vs_LIGHTMAPUV = in_TEXCOORD0 * ludex_LightmapST.xy + ludex_LightmapST.zw;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";
        // Each instance takes 80 bytes under std140, a 64-byte matrix and a 16-byte vector, and is
        // picked by gl_InstanceID. The 64 entries leave room for the grid's 16 quads in one draw.
        const std::string instanced = R"(
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData
{
    highp mat4 ludex_ObjectToWorldArray;
    highp vec4 ludex_LightmapSTArray;
};
layout(std140) uniform LudexInstancing_Quads { LudexInstanceData ludex_Instances[64]; };
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_LIGHTMAPUV;
void main()
{
    highp vec4 st = ludex_Instances[gl_InstanceID].ludex_LightmapSTArray;
    vs_LIGHTMAPUV = in_TEXCOORD0 * st.xy + st.zw;
    gl_Position = ludex_MatrixVP * (ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray *
        vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";
        ShaderFixtureWriter writer("Test/Lightmap Grid", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, passName, lightMode);
        pass.m_State.culling.val = 0.0f;
        // GLSL ES wants the version directive first, so the define is appended to it and the
        // shader text follows.
        const std::string version = "#version 300 es\n";
        const std::string lightmapped = version + "#define LIGHTMAP_ON 1\n";
        writer.Variant(pass, version + plain + fragment, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        writer.Variant(pass, lightmapped + plain + fragment, {"LIGHTMAP_ON"},
            {"ludex_Lightmap_HDR", "ludex_LightmapST"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        // This variant lists neither the object matrix nor the scale-offset as uniforms, since it
        // reads both from the instance block.
        writer.Variant(pass, lightmapped + instanced + fragment, {"LIGHTMAP_ON", "INSTANCING_ON"},
            {"ludex_Lightmap_HDR"}, {"ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Makes `lightmap` lightmap 0 of new lightmap settings in the context; answers the settings.
    inline LightmapSettings* InstallLightmapSettings(Texture2D* lightmap)
    {
        LightmapSettings* settings = ObjectModelTests::NewTestObject<LightmapSettings>();
        // The manager that was in the slot is not remembered, so a caller that needs it back has
        // to fetch it before this call.
        SetManagerInContext(kLightmapSettings, settings);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.push_back(LightmapData());
        lightmaps.back().m_Lightmap = lightmap;
        settings->SetLightmaps(lightmaps);
        // Run after the list is set, so that the texture IDs are built from the new lightmap.
        settings->RebuildTextureIDs();
        return settings;
    }

    // 4 x 4 quads 0.8 wide at depth `z`, quad (x, y) showing the 2 x 2 texels from (x / 2, y / 2) on:
    // every quad its own scale-offset into lightmap 0.
    inline void AddQuadGrid(std::vector<GameObject*>& objects, Mesh& quad, Material& material, float z)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                GameObject& go = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
                // Quads are appended row by row, so quad (x, y) lies y * 4 + x places after the
                // old end of the list. The caller owns them from then on.
                objects.push_back(&go);
                Transform& transform = *go.QueryComponent<Transform>();
                // Centres are 1 apart and a quad is 0.4 * 2 = 0.8 wide, which leaves gaps of 0.2.
                // The grid reaches from -1.9 to 1.9 on both axes.
                transform.SetLocalPosition(Vector3f(-1.5f + float(x), -1.5f + float(y), z));
                transform.SetLocalScale(Vector3f(0.4f, 0.4f, 0.4f));
                go.QueryComponent<MeshFilter>()->SetSharedMesh(quad.GetInstanceID());
                MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
                renderer.SetMaterialCount(1);
                renderer.SetMaterial(material.GetInstanceID(), 0);
                // The word packs two 16-bit indices: the low half, 0, is the baked lightmap, and
                // the high half, 0xFFFF, means no dynamic one.
                renderer.SetLightmapIndexWord(0xFFFF0000u);
                // Scale 0.5 covers two of the four texels and each step of 0.125 is half a texel.
                // Quad (1, 0) spans u from 0.125 to 0.625; the last column ends at 0.375 + 0.5 =
                // 0.875, so no quad leaves the map.
                const float st[4] = {0.5f, 0.5f, 0.125f * float(x), 0.125f * float(y)};
                renderer.SetLightmapST(st);
            }
    }
}
