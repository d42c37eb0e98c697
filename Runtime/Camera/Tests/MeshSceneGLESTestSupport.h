// What the mesh scenes on the OpenGL ES device share: an unlit shader drawing vertex colour times
// the material's "_Color", both sides, with depth; with `caster`, also as a shadow caster (so that
// the camera's depth texture holds it); a unit sphere and the scenes' camera.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

// A vertex stage that only places the object.
inline const char* const kPositionOnlyVertexGLES = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";

// The vertex stage of the lit scenes: the world position and the world normal.
inline const char* const kWorldNormalVertexGLES = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLDPOS = world.xyz;
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * world;
}
#endif
)";

inline Shader* LoadUnlitMeshShaderGLES(bool caster = false)
{
    static const char* const kMeshSceneProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform mediump vec4 _Color;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * _Color;
}
#endif
)";
    ShaderFixtureWriter writer("Test/Mesh Unlit", kBuiltinShaderProgramType);
    writer.ColorProperty("_Color", 1, 1, 1, 1);
    SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    pass.m_State.culling = SerializedShaderFloatValue{0.0f};
    writer.Variant(pass, kMeshSceneProgram, {}, {"_Color"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
    if (caster)
    {
        SerializedPass& shadowCaster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        shadowCaster.m_State.culling = SerializedShaderFloatValue{0.0f};
        writer.Variant(shadowCaster, kMeshSceneProgram, {}, {"_Color"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
    }
    return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
}

// A unit-radius sphere of 24 rings by 32 segments with smooth normals, its outside front-facing.
inline void FillSphere(Mesh& mesh)
{
    constexpr int kRings = 24, kSegments = 32;
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (int r = 0; r <= kRings; ++r)
    {
        const float theta = 3.14159265f * float(r) / float(kRings);
        for (int s = 0; s <= kSegments; ++s)
        {
            const float phi = 2.0f * 3.14159265f * float(s) / float(kSegments);
            positions.push_back(
                Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
        {
            const uint32_t a = uint32_t(r * (kSegments + 1) + s), b = a + kSegments + 1;
            const uint32_t quad[6] = {a, a + 1, b, a + 1, b + 1, b};
            indices.insert(indices.end(), quad, quad + 6);
        }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(positions.data(), uint32_t(positions.size()));
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
    mesh.RecalculateBounds();
}

// A cube of the half size around the centre with flat face normals, appended to the arrays.
inline void AppendFlatCubeGLES(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals,
    std::vector<uint32_t>& indices, const Vector3f& center, float half)
{
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            Vector3f n, u, v;
            n[axis] = sign;
            u[(axis + 1) % 3] = half;
            v[(axis + 2) % 3] = half * sign;
            const uint32_t base = uint32_t(positions.size());
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            {
                positions.push_back(center + n * half + u * a + v * b);
                normals.push_back(n);
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                indices.push_back(base + k);
        }
}

// A cube of half size 0.5 with flat face normals.
inline void FillFlatCubeGLES(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    AppendFlatCubeGLES(positions, normals, indices, Vector3f(0, 0, 0), 0.5f);
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
    mesh.RecalculateBounds();
}

// Render settings of a flat ambient sky of the colour in the context while it lives, with the
// built-in spot cookie they look for; the previous settings come back after.
class ScopedFlatAmbientGLES
{
public:
    explicit ScopedFlatAmbientGLES(const ColorRGBAf& sky)
        : m_Previous(GetManagerFromContext(kRenderSettings))
        , m_Settings(ObjectModelTests::NewTestObject<RenderSettings>())
    {
        m_Settings->m_AmbientMode = kAmbientFlat;
        m_Settings->m_AmbientSkyColor = sky;
        SetManagerInContext(kRenderSettings, m_Settings);
        m_Settings->ApplyRenderSettings();
    }
    ~ScopedFlatAmbientGLES()
    {
        SetManagerInContext(kRenderSettings, m_Previous);
        Object::DestroyObject(m_Settings);
    }
    ScopedFlatAmbientGLES(const ScopedFlatAmbientGLES&) = delete;
    ScopedFlatAmbientGLES& operator=(const ScopedFlatAmbientGLES&) = delete;

private:
    ScopedBuiltinSpotCookie m_SpotCookie;
    Object* m_Previous;
    RenderSettings* m_Settings;
};

// A camera at the origin looking down +z with a 40-degree view and a dark grey clear, kept in `objects`.
inline Camera& AddSceneCameraGLES(std::vector<GameObject*>& objects, float farClip)
{
    GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    objects.push_back(&go);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetFieldOfView(40.0f);
    camera.SetFarClipPlane(farClip);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.05f, 0.05f, 1));
    return camera;
}
