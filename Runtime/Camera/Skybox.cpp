/*
 * Draws a sky material around a camera on shared cube or sphere geometry. DrawSkybox picks the
 * projection, scales the geometry and centres it on the camera, loads the sun values, then draws
 * six cube faces for a subshader of exactly six passes and the sphere for other pass counts. Both
 * paths build their vertex buffer on first use into one static SkyboxBuffers and draw it without
 * indices. ReleaseSkyboxBuffers empties that state, on the device's destroy callback or after a
 * sphere draw that leaves the device invalid, and the next draw fills it again. The sun set-up has
 * to precede the passes, because it edits the global pass context that ApplyPass is given.
 */
#include "Runtime/Camera/Skybox.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/VR/VRDevice.h"

LUDEX_IMPLEMENT_CLASS(Skybox, Behaviour, 1101, "")

namespace
{
    // The faces' corners, top left, top right, bottom right, bottom left, in the order
    // +Z, -Z, +X, -X, +Y, -Y.
    const float kSkyboxFaceCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    // Two triangles per face: (top left, top right, bottom right), (top left, bottom right, bottom left).
    const int kSkyboxFaceCornerOrder[6] = {0, 1, 2, 0, 2, 3};
    // Indexed by corner, not by vertex, so the two vertices that share a corner get the same UV:
    // top left is (0, 1) and bottom right is (1, 0).
    const float kSkyboxFaceUVs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

    // Read by the GPU as raw bytes: the order and sizes of the members must match the offsets in
    // SkyboxLayout(2), with position at 0, colour at 12 and UV at 16.
    struct SkyboxCubeVertex
    {
        float position[3];
        uint32_t color;
        float uv[2];
    };
    // 12 bytes of position, 4 of colour and 8 of UV. Padding or a new member would shift the
    // stride away from the declared layout.
    static_assert(sizeof(SkyboxCubeVertex) == 24, "cube vertices are 24 bytes");

    // Shares the first 16 bytes with the cube vertex and differs only in its three-component
    // coordinate, which is why SkyboxLayout takes the dimension as a parameter.
    struct SkyboxSphereVertex
    {
        float position[3];
        uint32_t color;
        float uvw[3];
    };
    static_assert(sizeof(SkyboxSphereVertex) == 28, "sphere vertices are 28 bytes");

    // The geometry shared by all skies. A null buffer means "not built", and the two Ensure
    // functions test just that, so releasing has to null the pointers for a rebuild to happen.
    struct SkyboxBuffers
    {
        GfxBuffer* cube = nullptr;
        GfxBuffer* sphere = nullptr;
        uint32_t sphereVertexCount = 0;
        VertexDeclaration* cubeDeclaration = nullptr;
        VertexDeclaration* sphereDeclaration = nullptr;
        // Stays true through a release: the callback remains registered, and resetting the flag
        // would register it a second time on the next build.
        bool registered = false;
    };

    // A function-local static, constructed on the first call, so there is no dependence on the
    // initialisation order of other globals.
    SkyboxBuffers& GetSkyboxBuffers()
    {
        static SkyboxBuffers buffers;
        return buffers;
    }

    // Everything sits in stream 0. The colour's four normalised bytes fill offsets 12 to 15, so
    // the texture coordinate starts at 16 for both vertex types; uvDimension is 2 for the cube and
    // 3 for the sphere.
    VertexChannelsInfo SkyboxLayout(int uvDimension)
    {
        VertexChannelsInfo layout = {};
        layout.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        layout.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        layout.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, uint8_t(uvDimension)};
        return layout;
    }

    // Creates the buffer and uploads its whole content at once. A null result means the device
    // made no buffer; the callers then report failure and try again on a later draw.
    GfxBuffer* MakeStaticVertexBuffer(GfxDevice& device, const void* data, uint64_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = stride;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = 0;
        // The ID comes from the real device, and DeleteSkyboxBuffer gives it back to the real
        // device too, whichever device created the buffer.
        desc.bufferID = GetRealGfxDevice().CreateBufferID();
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return nullptr;
        device.UpdateBuffer(buffer, data, 0);
        return buffer;
    }

    // Takes the pointer by reference so that the owner's copy is nulled as well. A null buffer is
    // accepted, since usually just one of the two shapes has been built.
    void DeleteSkyboxBuffer(GfxBuffer*& buffer)
    {
        if (buffer == nullptr)
            return;
        // Read before the delete, because the description belongs to the buffer and can't be
        // reached afterwards.
        const uint32_t id = buffer->GetDesc().bufferID;
        GetGfxDevice().DeleteBuffer(buffer);
        if (id != 0)
            GetRealGfxDevice().FreeBufferID(id);
        buffer = nullptr;
    }

    void RegisterSkyboxRelease(SkyboxBuffers& buffers)
    {
        if (buffers.registered)
            return;
        buffers.registered = true;
        GlobalCallbacks::Get().willDestroyGfxDevice.Register(&ReleaseSkyboxBuffers);
    }

    // Expands the corner tables into 36 vertices, six in a row per face, so that a face can be
    // drawn as a plain vertex range. Returns at once when the buffer exists.
    bool EnsureCubeBuffer(GfxDevice& device)
    {
        SkyboxBuffers& buffers = GetSkyboxBuffers();
        if (buffers.cube != nullptr)
            return true;
        SkyboxCubeVertex vertices[36];
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 6; ++i)
            {
                // For i = 4 the corner is 2, bottom right: on face 2 (+X) this fills vertex 16
                // with position (1, -1, -1) and UV (1, 0).
                const int corner = kSkyboxFaceCornerOrder[i];
                SkyboxCubeVertex& v = vertices[face * 6 + i];
                std::memcpy(v.position, kSkyboxFaceCorners[face][corner], sizeof(v.position));
                // White in all four channels, so a shader that multiplies by the vertex colour
                // leaves the sky unchanged.
                v.color = 0xFFFFFFFFu;
                std::memcpy(v.uv, kSkyboxFaceUVs[corner], sizeof(v.uv));
            }
        buffers.cube = MakeStaticVertexBuffer(device, vertices, sizeof(vertices), sizeof(SkyboxCubeVertex));
        buffers.cubeDeclaration = device.GetVertexDeclaration(SkyboxLayout(2));
        RegisterSkyboxRelease(buffers);
        return buffers.cube != nullptr;
    }

    // Turns the sphere's triangle list into vertices whose texture coordinate equals their
    // position, which on a unit sphere is also the direction to look up in a cube map.
    bool EnsureSphereBuffer(GfxDevice& device)
    {
        SkyboxBuffers& buffers = GetSkyboxBuffers();
        if (buffers.sphere != nullptr)
            return true;
        const dynamic_array<Vector3f> positions = BuildSkyboxSphereTriangles(kMemTempAlloc);
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        // Skipping the initialisation is fine because the loop below writes every member of every
        // vertex; a member added to the struct has to be written there too.
        vertices.resize_uninitialized(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            SkyboxSphereVertex& v = vertices[i];
            const Vector3f& p = positions[i];
            v.position[0] = v.uvw[0] = p.x;
            v.position[1] = v.uvw[1] = p.y;
            v.position[2] = v.uvw[2] = p.z;
            v.color = 0xFFFFFFFFu;
        }
        buffers.sphere = MakeStaticVertexBuffer(device, vertices.data(),
            uint64_t(vertices.size()) * sizeof(SkyboxSphereVertex), sizeof(SkyboxSphereVertex));
        // The count is kept beside the buffer since it depends on the subdivision; zero on failure
        // keeps it from describing a buffer that does not exist.
        buffers.sphereVertexCount = buffers.sphere != nullptr ? uint32_t(vertices.size()) : 0;
        buffers.sphereDeclaration = device.GetVertexDeclaration(SkyboxLayout(3));
        RegisterSkyboxRelease(buffers);
        return buffers.sphere != nullptr;
    }

    // Draws a range of one vertex stream as a triangle list. The null index buffer makes first and
    // count refer to vertices directly, so count should be a multiple of three.
    void DrawSkyboxVertices(GfxBuffer* buffer, uint32_t stride, VertexDeclaration* declaration, uint32_t first,
        uint32_t count)
    {
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = first;
        range.vertexCount = count;
        range.instanceCount = 1;
        GfxBuffer* streams[1] = {buffer};
        GetGfxDevice().DrawBuffers(nullptr, streams, &stride, 1, &range, 1, declaration);
    }

    // A pass whose light mode the material switched off.
    bool IsSkyboxPassDisabled(const Material& material, const ShaderPass& pass)
    {
        const int32_t lightMode = FindShaderTag(pass.tags, ShaderTags::kLightModeID);
        // Zero stands for a pass without a light-mode tag. Such a pass can't be switched off by
        // light mode and is drawn.
        if (lightMode == 0)
            return false;
        const SharedMaterialData* data = material.PeekCurrentSharedMaterialData();
        return data != nullptr && data->IsLightModeDisabled(lightMode);
    }

    // Null when the material has no shader, the shader has no compiled form, or that form has no
    // subshaders. The count is tested first because the active one is returned by reference.
    SubShader* SkyboxSubShader(const Material& material)
    {
        Shader* shader = material.GetShader();
        ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
            return nullptr;
        return &compiled->GetActiveSubShader();
    }

    // The projection element (3, 3), (3, 4) and (4, 3), counted from 1, of an infinite far plane.
    void MakeProjectionInfinite(Matrix4x4f& projection, float nearPlane, float epsilon)
    {
        // For a perspective matrix, a point at distance d gets depth 1 - epsilon - nearPlane * (2
        // - epsilon) / d. At d = nearPlane that is -1, and as d grows it approaches 1 - epsilon,
        // so distant geometry stays just inside the far limit and is not clipped.
        projection.Get(2, 2) = epsilon - 1.0f;
        projection.Get(2, 3) = nearPlane * (epsilon - 2.0f);
        projection.Get(3, 2) = -1.0f;
    }

    void SetSkyboxBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
    {
        // A name that is not a built-in vector is skipped without an error, so a misspelt name at
        // a call site shows up only as a value that never arrives.
        int index = -1;
        if (FindBuiltinVector(name, &index))
            values.SetVectorParam(index, value);
    }

    // The middle of the arc between two unit vectors: normalising pushes the chord's middle back
    // onto the sphere, so (1, 0, 0) and (0, 1, 0) give about (0.707, 0.707, 0). Opposite points
    // have no such middle, their sum being zero.
    Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
    {
        return Normalize((a + b) * 0.5f);
    }

    // The corners are references, so out must not be the array they live in: push_back may move
    // its storage. The callers read from one array and append to another for this reason.
    void AddTriangle(dynamic_array<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }

    // The triangle split in three along the edge whose ends differ least in y.
    void SplitAtHorizon(dynamic_array<Vector3f>& out, const Vector3f* v)
    {
        int edge = 0;
        float best = std::fabs(v[0].y - v[1].y);
        for (int e = 1; e < 3; ++e)
        {
            const float dy = std::fabs(v[e].y - v[(e + 1) % 3].y);
            // On a tie the later edge wins.
            if (dy <= best)
            {
                best = dy;
                edge = e;
            }
        }
        const Vector3f& d = v[edge];
        const Vector3f& e = v[(edge + 1) % 3];
        const Vector3f& apex = v[(edge + 2) % 3];
        // Only the two edges that climb to the apex are halved. The flattest edge keeps its two
        // ends, so rows are added near the horizon without more columns along that edge.
        const Vector3f a = Midpoint(apex, d);
        const Vector3f b = Midpoint(apex, e);
        AddTriangle(out, apex, a, b);
        // Below the small top triangle remains the quad a, d, e, b. It is cut along its shorter
        // diagonal, which avoids slivers, and each branch lists its corners so that the input's
        // winding is kept.
        if (Magnitude(b - d) > Magnitude(a - e))
        {
            AddTriangle(out, a, d, e);
            AddTriangle(out, b, a, e);
        }
        else
        {
            AddTriangle(out, b, a, d);
            AddTriangle(out, b, d, e);
        }
    }
}

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Material(0) {}

// Resolves the stored instance ID on each call instead of holding a pointer, so the component
// keeps no direct reference to the material. ID 0 means no material.
Material* Skybox::GetMaterial() const
{
    return m_Material != 0 ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(m_Material, false)) : nullptr;
}

void Skybox::SetMaterial(Material* material)
{
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
}

Material* GetSkyboxComponentMaterial(const Skybox& skybox)
{
    return skybox.GetMaterial();
}

// A missing game object, a missing or disabled component, and a component without a material all
// fall through to the render settings. The result may still be null, which DrawSkybox accepts.
Material* GetCameraSkyboxMaterial(const Camera& camera)
{
    if (const GameObject* go = camera.GetGameObjectPtr())
        if (const Skybox* skybox = go->QueryComponent<Skybox>())
            if (skybox->GetEnabled())
                if (Material* material = GetSkyboxComponentMaterial(*skybox))
                    return material;
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// Uses the same tables and the same face * 6 + i order as the cube buffer, so face f occupies
// out[f * 6] to out[f * 6 + 5]. The caller must provide room for all 36 entries.
void GetSkyboxCubePositions(Vector3f out[36])
{
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const float* corner = kSkyboxFaceCorners[face][kSkyboxFaceCornerOrder[i]];
            out[face * 6 + i] = Vector3f(corner[0], corner[1], corner[2]);
        }
}

dynamic_array<Vector3f> BuildSkyboxSphereTriangles(MemLabelId label)
{
    // The octahedron: four triangles above the horizon, four below.
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<Vector3f> triangles(label);
    const Vector3f octahedron[8][3] = {{py, pz, px}, {py, px, nz}, {py, nz, nx}, {py, nx, pz}, {ny, px, pz},
        {ny, nz, px}, {ny, nx, nz}, {ny, pz, nx}};
    for (const auto& t : octahedron)
        AddTriangle(triangles, Normalize(t[0]), Normalize(t[1]), Normalize(t[2]));

    // Each step turns one triangle into four, so 8 become 32, 128 and then 512. Midpoints of two
    // horizon points keep y = 0, so no triangle ever crosses the horizon.
    for (int step = 0; step < 3; ++step)
    {
        dynamic_array<Vector3f> finer(label);
        // Written as i + 2 < size so that an empty list ends the loop at once; size - 2 would wrap
        // around in unsigned arithmetic.
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f& a = triangles[i];
            const Vector3f& b = triangles[i + 1];
            const Vector3f& c = triangles[i + 2];
            const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
            AddTriangle(finer, a, ab, ca);
            AddTriangle(finer, ab, b, bc);
            AddTriangle(finer, ca, bc, c);
            AddTriangle(finer, ab, bc, ca);
        }
        triangles.swap(finer);
    }

    // Finer rows near the horizon, where the sky changes most.
    for (int r = 0; r < 2; ++r)
    {
        // The limits are 0.5 and then 0.25. A triangle with corner heights 0, 0 and 0.195 is below
        // both: it becomes three in the first round, and each of those becomes three again, nine
        // in all.
        const float limit = std::pow(0.5f, float(r + 1));
        dynamic_array<Vector3f> split(label);
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f* v = &triangles[i];
            const float highest = std::max(std::fabs(v[0].y), std::max(std::fabs(v[1].y), std::fabs(v[2].y)));
            if (highest > limit)
                AddTriangle(split, v[0], v[1], v[2]);
            else
                SplitAtHorizon(split, v);
        }
        triangles.swap(split);
    }
    return triangles;
}

// Can be called at any time and repeatedly, also when nothing was built. The declarations are only
// forgotten, not deleted, as they were obtained from the device rather than created here.
void ReleaseSkyboxBuffers()
{
    SkyboxBuffers& buffers = GetSkyboxBuffers();
    // Without a device the buffers' device is gone: nothing is left to delete.
    if (!IsNullGfxDevice())
    {
        DeleteSkyboxBuffer(buffers.cube);
        DeleteSkyboxBuffer(buffers.sphere);
    }
    buffers.cube = nullptr;
    buffers.sphere = nullptr;
    buffers.sphereVertexCount = 0;
    buffers.cubeDeclaration = nullptr;
    buffers.sphereDeclaration = nullptr;
}

// Writes the sun's direction and colour and the light keywords into state that outlasts the call,
// so it must run before the sky's passes are applied.
void SetupSkyboxSun(Camera& camera, GfxDevice& device)
{
    // The render settings' sun, else the brightest directional light of the camera's scenes. A
    // reflection probe's capture sees a sky without a sun.
    const SharedLightData* sun = nullptr;
    const bool capturingProbe = GetProbeRenderCount() != 0;
    if (const RenderSettings* settings = capturingProbe ? nullptr : GetRenderSettingsPtr())
        if (const Light* light = settings->GetSun(camera.GetCullingMask()))
            sun = light->GetSharedData();
    if (sun == nullptr && !capturingProbe)
    {
        CameraCullingParameters parameters;
        camera.CalculateCullingParameters(parameters);
        sun = FindMainLight(false, parameters.sceneCullingMask);
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    if (sun != nullptr)
    {
        // Points from the scene to the light: a sun shining along (0, -1, 0) is stored as (0, 1,
        // 0, 0). The zero in w marks a direction, as opposed to a position.
        const Vector3f towards = -sun->GetForward();
        const ColorRGBAf color = sun->GetShaderColor();
        SetSkyboxBuiltinVector(values, "_WorldSpaceLightPos0", Vector4f(towards.x, towards.y, towards.z, 0.0f));
        SetSkyboxBuiltinVector(values, "_LightColor0", Vector4f(color.r, color.g, color.b, color.a));
    }
    else
    {
        // Written even without a sun, since the values would otherwise still be those of whatever
        // was lit before. The black colour removes its contribution.
        SetSkyboxBuiltinVector(values, "_WorldSpaceLightPos0", Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
        SetSkyboxBuiltinVector(values, "_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    // The main light's set-up without a light: no light-type keyword and no light texture.
    ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
    // The range includes both ends and relies on the light keywords being numbered consecutively.
    for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        keywords.Disable(k);
    // No light probes reach the sky: the ambient probe vectors stay empty and probe lighting is off.
    for (const char* name :
        {"ludex_SHAr", "ludex_SHAg", "ludex_SHAb", "ludex_SHBr", "ludex_SHBg", "ludex_SHBb", "ludex_SHC"})
        SetSkyboxBuiltinVector(values, name, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    keywords.Disable(kKeywordLightProbeSH);
    // Marks the values as changed once, after the last of them has been written.
    values.SetDirty(true);
}

// Pass n draws face n, so pass 4 uses vertices 24 to 29, the +Y face. Indices outside 0 to 5 are
// refused because the buffer has no further faces.
void DrawSkyboxFace(Material& material, int passIndex)
{
    SubShader* subShader = SkyboxSubShader(material);
    if (subShader == nullptr || passIndex < 0 || passIndex >= 6 || passIndex >= subShader->GetPassCount())
        return;
    const ShaderPass& pass = *subShader->GetPass(passIndex);
    if (IsSkyboxPassDisabled(material, pass))
        return;
    // The buffer is secured before the pass is applied, so a failed build leaves the device's
    // shader state as it was.
    GfxDevice& device = GetGfxDevice();
    if (!EnsureCubeBuffer(device))
        return;
    if (material.ApplyPass(pass, GetGlobalPassContext(), material.GetShader(), passIndex) < 0)
        return;
    const SkyboxBuffers& buffers = GetSkyboxBuffers();
    DrawSkyboxVertices(buffers.cube, sizeof(SkyboxCubeVertex), buffers.cubeDeclaration, uint32_t(passIndex) * 6, 6);
}

void DrawSkyboxSphere(Material& material)
{
    // Bit n for light-mode type n: ALWAYS, VERTEX and FORWARDBASE.
    constexpr uint32_t kSkyPassTypes = 1u << 0 | 1u << 1 | 1u << 4;
    SubShader* subShader = SkyboxSubShader(material);
    if (subShader == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (!EnsureSphereBuffer(device))
        return;
    const SkyboxBuffers& buffers = GetSkyboxBuffers();
    for (int p = 0; p < subShader->GetPassCount(); ++p)
    {
        const ShaderPass& pass = *subShader->GetPass(p);
        // Grab passes draw nothing.
        if (pass.kind == kShaderPassKindGrab || IsSkyboxPassDisabled(material, pass))
            continue;
        // The range test has to come before the shift, which is undefined for negative or too
        // large counts. The mask is 1 + 2 + 16 = 19: type 4 gives 16 and passes, type 2 gives 4
        // and is skipped.
        if (pass.passType < 0 || pass.passType >= 32 || (kSkyPassTypes & (1u << pass.passType)) == 0)
            continue;
        if (material.ApplyPass(pass, GetGlobalPassContext(), material.GetShader(), p) < 0)
            continue;
        DrawSkyboxVertices(buffers.sphere, sizeof(SkyboxSphereVertex), buffers.sphereDeclaration, 0,
            buffers.sphereVertexCount);
    }
    // A lost device loses the buffers with it: they are made again on the next draw.
    if (!device.IsValidState())
        ReleaseSkyboxBuffers();
}

namespace
{
    // The camera's projection made infinite: each eye's with single-pass stereo on the device.
    void SetInfiniteSkyboxProjection(Camera& camera, GfxDevice& device)
    {
        // A hundredth of the camera's near distance, 0.3 becoming 0.003. The same value must go
        // into the camera's matrix and into MakeProjectionInfinite, which overwrites the depth
        // terms and keeps the x and y terms.
        const float nearPlane = camera.GetNearClipPlane() * 0.01f;
        const float epsilon = GetGraphicsCaps().infiniteProjectionEpsilon * 1e-6f;
        if (device.GetSinglePassStereo() != 0)
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                Matrix4x4f projection = camera.GetStereoNonObliqueProjectionMatrix(eye, nearPlane);
                MakeProjectionInfinite(projection, nearPlane, epsilon);
                device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, projection);
                device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, camera.GetStereoViewMatrix(eye));
            }
        }
        else
        {
            Matrix4x4f projection;
            // An orthographic camera's own matrix is not used. Starting from identity, the -1
            // written afterwards makes w grow with distance, so the sky is seen in perspective
            // whatever the orthographic size.
            if (camera.GetOrthographic())
                projection.SetIdentity();
            else
                projection = camera.GetNonObliqueProjectionMatrix(nearPlane);
            MakeProjectionInfinite(projection, nearPlane, epsilon);
            device.SetProjectionMatrix(projection);
            device.UpdateViewProjectionMatrix();
        }
    }
}

void DrawSkybox(Material* material, Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(CameraMarkers::gRenderSkybox, device);
    DeviceMatricesState savedMatrices(device);
    // Paired with PopStereoState at the end. There is no return between the two, and one added
    // there would need its own pop.
    device.PushStereoState();

    // A cube around the camera: ten times the far distance under an infinite projection, or, for a VR
    // device that does not draw the sky per eye, with the eyes' matrices kept and the cube's corners
    // just inside the far plane.
    IVRDevice& vr = GetVRDevice();
    const bool eyeMatrices = camera.IsStereoEnabled() && vr.IsRegistered() && !vr.RendersSkyboxPerEye();
    if (!eyeMatrices)
        SetInfiniteSkyboxProjection(camera, device);
    // With a far plane of 1000, kept eye matrices give about 571.6: a cube corner is √3 times that
    // away, 990, inside the far plane. Otherwise the scale is 10000, which the infinite projection
    // does not clip.
    const float scale = camera.GetFarClipPlane() * (eyeMatrices ? 0.99f * 0.57735026f : 10.0f);
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    // Centred on the camera, the sky moves along with it and shows no parallax.
    world.SetPosition(camera.GetPosition());
    device.SetWorldMatrix(world);

    SetupSkyboxSun(camera, device);

    SubShader* subShader = SkyboxSubShader(*material);
    // Six passes are taken as one per face. A shader with any other count, including five or
    // seven, goes to the sphere.
    if (subShader != nullptr && subShader->GetPassCount() == 6)
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxFace(*material, face);
    }
    else if (subShader != nullptr)
        DrawSkyboxSphere(*material);

    device.PopStereoState();
}
