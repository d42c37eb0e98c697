/*
 * Builds a grid mesh per eye from data a provider callback fills in and draws it with a material
 * made from the distortion shader. The prepare calls must come before the draw calls: they make
 * the material and the missing meshes, and rebuild the meshes when the provider reports a change,
 * while drawing does nothing if either is gone. For a texture shared by both eyes, the two eye
 * meshes are joined so that one draw covers both halves. Objects are held as instance IDs and
 * resolved at each use, so one that was destroyed elsewhere resolves to null and is made again by
 * the next prepare call.
 */
#include "Modules/XR/VR/VRDistortion.h"

#include <vector>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    constexpr uint32_t kMaterialHideFlags = 125;
    constexpr uint32_t kMeshHideFlags = 61;

    template<typename T>
    T* DistortionResolve(int32_t id)
    {
        // The dynamic cast turns an object of another type into null, so callers have a single
        // null check for both a dead ID and a wrong one.
        return dynamic_cast<T*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    }

    // The ID is taken by reference and zeroed, so destroying twice is harmless and the next
    // prepare call sees the slot as empty.
    void DistortionDestroy(int32_t& id)
    {
        if (Object* object = PPtr<Object>::FromInstanceID(id))
            DestroyObjectHighLevel(object);
        id = 0;
    }

    Mesh* DistortionNewMesh(const char* name, int awakeMode)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (name != nullptr)
            mesh->SetName(name);
        mesh->Reset();
        mesh->AwakeFromLoad(awakeMode);
        mesh->SetHideFlags(kMeshHideFlags);
        return mesh;
    }

    int32_t DistortionGridSize(int32_t value)
    {
        // A provider that leaves the size at zero or below gets the default: 0 becomes 40, while
        // 25 stays 25.
        return value > 0 ? value : kVRDistortionDefaultGrid;
    }

    // The mesh's sub-mesh 0 through its own buffers, with whatever pass is set.
    void DistortionDrawMeshNow(GfxDevice& device, Mesh& mesh)
    {
        MeshDrawBuffers buffers;
        if (mesh.GetSubMeshCount() == 0 || !mesh.PrepareDrawBuffers(buffers) || buffers.indexBuffer == nullptr)
            return;
        const MeshDrawRange range = mesh.GetSubMeshDrawRange(0, false);
        VertexDeclaration* declaration = mesh.GetMeshBuffers().vertexLayout;
        if (range.indexCount == 0 || declaration == nullptr)
            return;
        // The stride array has room for kMaxVertexBuffers entries, so vertexBufferCount must not
        // exceed that. A missing buffer gets stride 0.
        uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers] = {};
        for (uint32_t i = 0; i < buffers.vertexBufferCount; ++i)
            strides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetDesc().stride : 0;
        DrawBuffersRange draw{};
        draw.topology = range.topology;
        draw.firstIndexByte = range.firstByte;
        draw.indexCount = range.indexCount;
        draw.baseVertex = range.baseVertex;
        draw.firstVertex = range.firstVertex;
        draw.vertexCount = range.vertexCount;
        draw.instanceCount = 1;
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexBuffers, strides, int(buffers.vertexBufferCount), &draw,
            1, declaration);
    }

    // Both eye meshes one after the other in one sub-mesh.
    void DistortionCombineMeshes(const Mesh& left, const Mesh& right, Mesh& out)
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<Vector2f> uvs(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        dynamic_array<uint32_t> eyeIndices(kMemTempAlloc);
        for (const Mesh* eye : {&left, &right})
        {
            // The right eye's indices count from its own first vertex, so they are shifted by the
            // vertices already added. With a 40 by 40 grid the left eye adds 1600, and index 0 of
            // the right eye becomes 1600.
            const uint32_t base = uint32_t(positions.size());
            for (const Vector3f& p : eye->GetPositions())
                positions.push_back(p);
            for (const Vector2f& uv : eye->GetUVs(0))
                uvs.push_back(uv);
            eye->GetIndices(0, eyeIndices, true);
            for (uint32_t index : eyeIndices)
                indices.push_back(index + base);
        }
        out.Clear(false);
        out.SetVertices(positions.data(), uint32_t(positions.size()));
        out.SetUVs(0, uvs.data(), uint32_t(uvs.size()));
        out.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
        out.RecalculateBounds();
        out.UploadAfterLoad(false);
    }
}

VRDistortion::~VRDistortion()
{
    // The members are plain IDs, so the engine objects behind them would outlive this instance
    // without an explicit release.
    Release();
}

Mesh* VRDistortion::GetEyeMesh(int eye) const
{
    return DistortionResolve<Mesh>(m_EyeMeshes[eye]);
}

Mesh* VRDistortion::GetCombinedMesh() const
{
    return DistortionResolve<Mesh>(m_CombinedMesh);
}

bool VRDistortion::PrepareMaterial(const VRDeviceData& data)
{
    Shader* shader = DistortionResolve<Shader>(m_Shader);
    if (shader == nullptr)
    {
        shader = ScriptMapper::FindShader(kVRDistortionShaderName);
        m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    }
    Material* material = DistortionResolve<Material>(m_Material);
    if (material == nullptr)
    {
        material = Material::CreateMaterial(shader, kMaterialHideFlags);
        m_Material = material->GetInstanceID();
    }
    // The material must exist by now because the callback receives it. Without a callback the
    // distortion counts as unchanged, and meshes stay as first built until they are released.
    return data.hasDistortionChanged != nullptr && data.hasDistortionChanged(material, data.providerContext);
}

void VRDistortion::PrepareEyes(const VRDeviceData& data, bool stale, bool combined)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        // Destroying zeroes the ID, so the lookup below finds nothing and the mesh is built again.
        if (stale)
            DistortionDestroy(m_EyeMeshes[eye]);
        if (GetEyeMesh(eye) != nullptr)
            continue;
        Mesh* mesh = DistortionNewMesh("DistortMesh", 0);
        m_EyeMeshes[eye] = mesh->GetInstanceID();
        // In a double-wide texture each eye owns half the width, so the horizontal texture
        // coordinate is divided by 2.
        BuildMesh(data, eye, *mesh, combined, combined ? 2.0f : 1.0f);
    }
}

void VRDistortion::PrepareEyeMeshes(const VRDeviceData& data)
{
    PrepareEyes(data, PrepareMaterial(data), false);
}

void VRDistortion::PrepareCombinedMesh(const VRDeviceData& data)
{
    // The provider is asked once and the answer is used for the eye meshes and the combined mesh
    // alike, so they go stale together.
    const bool stale = PrepareMaterial(data);
    if (stale)
        DistortionDestroy(m_CombinedMesh);
    PrepareEyes(data, stale, true);
    Mesh* left = GetEyeMesh(0);
    Mesh* right = GetEyeMesh(1);
    if (GetCombinedMesh() != nullptr || left == nullptr || right == nullptr)
        return;
    // Only the eye meshes carry a name; the combined one is made without.
    Mesh* combined = DistortionNewMesh(nullptr, 4);
    m_CombinedMesh = combined->GetInstanceID();
    DistortionCombineMeshes(*left, *right, *combined);
}

void VRDistortion::BuildMesh(const VRDeviceData& data, int32_t eye, Mesh& mesh, bool combined, float divisor)
{
    const int32_t w = DistortionGridSize(data.distortionGridWidth);
    const int32_t h = DistortionGridSize(data.distortionGridHeight);
    const size_t n = size_t(w) * size_t(h);
    // Two triangles for each cell between grid points: 40 by 40 points give 39 * 39 cells and 9126
    // indices.
    const size_t indexCount = 6 * size_t(w - 1) * size_t(h - 1);
    // The zero fill matters when there is no callback: all vertices then sit at one point and the
    // triangles have no area.
    std::vector<float> positions(n * 2, 0.0f);
    std::vector<float> uvs(n * 2, 0.0f);
    std::vector<int32_t> indices(indexCount, 0);
    if (data.getDistortionMesh != nullptr)
        data.getDistortionMesh(eye, w, h, positions.data(), uvs.data(), indices.data());

    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> coordinates(kMemTempAlloc);
    vertices.resize_initialized(n, Vector3f(0.0f, 0.0f, 0.0f));
    coordinates.resize_initialized(n, Vector2f(0.0f, 0.0f));
    const float half = eye == 1 ? 0.5f : 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        // Each eye's horizontal range of 0 to 1 is squeezed into its half of the target: x = 0.5
        // lands at 0.25 for the left eye and at 0.75 for the right.
        vertices[i] = Vector3f(positions[i * 2] * 0.5f + half, positions[i * 2 + 1], 0.0f);
        // Combined with divisor 2, u = 0.5 becomes 0.25 for the left eye and 0.75 for the right.
        // With separate textures and divisor 1 it stays 0.5.
        coordinates[i] = Vector2f(uvs[i * 2] / divisor + (combined ? half : 0.0f), uvs[i * 2 + 1]);
    }
    // Indices outside the grid would read past the vertices: such a mesh keeps no triangles.
    for (int32_t& index : indices)
        if (index < 0 || size_t(index) >= n)
        {
            indices.clear();
            break;
        }
    mesh.Clear(false);
    mesh.SetVertices(vertices.data(), uint32_t(n));
    mesh.SetUVs(0, coordinates.data(), uint32_t(n));
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
    mesh.RecalculateBounds();
    mesh.UploadAfterLoad(false);
}

void VRDistortion::DrawMesh(Mesh* mesh, Texture* texture, RenderTexture* target)
{
    static const int32_t mainTex = PropertyIdFromName("_MainTex");
    Material* material = DistortionResolve<Material>(m_Material);
    if (mesh == nullptr || material == nullptr || IsNullGfxDevice())
        return;
    // A negative texel height marks a texture stored upside down. It is flipped here unless the
    // target is itself flipped, in which case the two cancel out.
    const bool flip = texture != nullptr && texture->GetTexelSize().y < 0.0f &&
        (target == nullptr || !target->IsVerticallyFlipped());
    material->SetTexture(mainTex, texture);
    // Scale -1 with offset 1 maps v to 1 - v, so 0.25 reads from 0.75.
    material->SetTextureScaleAndOffset(mainTex, flip ? Vector2f(1.0f, -1.0f) : Vector2f(1.0f, 1.0f),
        flip ? Vector2f(0.0f, 1.0f) : Vector2f(0.0f, 0.0f));
    GfxDevice& device = GetGfxDevice();
    // The texture and its scale must be set before this call, which applies the material's
    // properties. A result of -1 means the pass could not be set, so nothing is drawn.
    if (material->SetPassWithShader(0, GetGlobalPassContext(), 0) != -1)
    {
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f::identity);
        DistortionDrawMeshNow(device, *mesh);
    }
    // The material outlives the draw and should not go on referring to an eye texture that may be
    // destroyed in the meantime.
    material->SetTexture(mainTex, nullptr);
}

void VRDistortion::DrawEyeMeshes(Texture* left, Texture* right, RenderTexture* target)
{
    if (IsNullGfxDevice())
        return;
    // DrawMesh uses the target only to decide on the flip, so it has to be made active here.
    RenderTexture::SetActive(target);
    DrawMesh(GetEyeMesh(0), left, target);
    DrawMesh(GetEyeMesh(1), right, target);
}

void VRDistortion::DrawCombinedMesh(Texture* texture)
{
    if (IsNullGfxDevice())
        return;
    // Draws onto whatever target the caller has active, which is looked up only for the flip
    // decision.
    DrawMesh(GetCombinedMesh(), texture, RenderTexture::GetActiveFromDevice());
}

void VRDistortion::Release()
{
    // The shader's ID is left alone: the shader was found by name, not created here.
    DistortionDestroy(m_Material);
    DistortionDestroy(m_EyeMeshes[0]);
    DistortionDestroy(m_EyeMeshes[1]);
    DistortionDestroy(m_CombinedMesh);
}
