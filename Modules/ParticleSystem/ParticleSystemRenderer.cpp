#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemTrails.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(ParticleSystemRenderer, Renderer, 199, "", "ParticleSystem",
    &ProduceObjectOfType<ParticleSystemRenderer>, false, false, &ParticleSystemRenderer::InitializeClass, nullptr,
    &ParticleSystemRenderer::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
    constexpr uint32_t kParticleLayoutHashSeed = 0x8F37154Bu;

    struct RendererStoredVector3
    {
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        Vector3f& v;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    template<class TransferFunction>
    constexpr bool kIsConvertingRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

    int ParticleStreamComponentCount(int id)
    {
        switch (id)
        {
            case 10:
            case 14:
            case 16:
            case 18:
            case 19:
            case 25:
            case 29:
            case 33:
            case 37:
            case 41:
            case 44: return 3;
            case 13:
            case 24:
            case 28:
            case 32:
            case 36:
            case 40:
            case 43:
            case 4:
            case 5:
            case 6:
            case 7: return 2;
            case 26:
            case 30:
            case 34:
            case 38: return 4;
            default: return 1;
        }
    }

}

int ParticleStreamListFromMask(uint32_t mask, uint8_t* out)
{
    static const uint8_t kBits[14][3] = {{0, 255, 255}, {1, 255, 255}, {2, 255, 255}, {3, 255, 255}, {4, 5, 255},
        {5, 8, 9}, {10, 11, 255}, {14, 12, 255}, {16, 15, 255}, {19, 31, 255}, {21, 22, 255}, {34, 255, 255},
        {38, 255, 255}, {25, 27, 255}};
    int n = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1u << bit))
            for (uint8_t id : kBits[bit])
                if (id != 255 && n < kParticleStreamListSize - 1)
                    out[n++] = id;
    out[n] = kParticleStreamEnd;
    return n;
}

uint32_t ParticleRenderBatchKey(const ParticleRendererSettings& settings, const ParticleRenderOutput& output)
{
    uint32_t k = (settings.layoutHash * 33u) ^ uint32_t(settings.trailFlagWord);
    k = (k * 33u) ^ uint32_t(output.spriteTexture);
    k = (k * 33u) ^ uint32_t(output.reserved);
    return k;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), m_VertexLayout{}, m_MaskInteraction(0)
{
    SetRendererFlagBits(0x3E1C0u, 0u);
    for (MeshUserNode& node : m_MeshList)
        node.owner = this;
    ResetDefaults();
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    ReleaseInstancingBuffers();
}

void ParticleSystemRenderer::WillDestroy()
{
    for (MeshUserNode& node : m_MeshList)
        node.Unlink();
    ReleaseInstancingBuffers();
    Super::WillDestroy();
}

void ParticleSystemRenderer::BecameVisible()
{
    Super::BecameVisible();
    if (ParticleSystem* system = m_GameObject ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->BecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (ParticleSystem* system = m_GameObject ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->BecameInvisible();
}

void ParticleSystemRenderer::SetSystemActive(bool active, ParticleSystem*)
{
    // The systems refresh their transforms every frame, so there is no transform interest to set.
    if (active)
        SetTransformDirty();
    if (active != IsAllowedByOwner())
        SetAllowedByOwner(active);
}

void ParticleSystemRenderer::ReleaseInstancingBuffers()
{
    if (m_InstanceBuffer)
    {
        // The GPU may still read the records.
        GfxDevice& gfx = GetGfxDevice();
        gfx.WaitOnCPUFence(gfx.InsertCPUFence());
        gfx.DeleteBuffer(m_InstanceBuffer);
    }
    m_InstanceBuffer = nullptr;
    for (InstancedMeshBuffers& mesh : m_InstancedMeshes)
    {
        for (GfxBuffer* buffer : mesh.draw.vertexBuffers)
            if (buffer)
                GetGfxDevice().DeleteBuffer(buffer);
        if (mesh.draw.indexBuffer)
            GetGfxDevice().DeleteBuffer(mesh.draw.indexBuffer);
        if (mesh.data)
            mesh.data->Release();
        mesh = InstancedMeshBuffers();
    }
}

uint32_t ParticleInstanceRecordSize(const uint8_t* list, uint32_t& customBytes)
{
    uint32_t size = 0;
    customBytes = 0;
    for (int i = 0; i < kParticleStreamListSize - 1; ++i)
    {
        const int id = list[i];
        if (id == kParticleStreamEnd)
            break;
        if (id > kParticleStreamEnd)
        {
            LUDEX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", id);
            continue;
        }
        if (id == 0)
            size += 48;
        else if (id == 3)
            size += 4;
        else if (id == 1 || id == 2 || (id >= 4 && id <= 7))
            continue;
        else
        {
            const uint32_t bytes = 4u * uint32_t(ParticleStreamComponentCount(id));
            size += bytes;
            customBytes += bytes;
        }
    }
    return size;
}

void ParticleRendererBounds(const ParticleSystemRenderer& renderer, const Matrix4x4f& world, AABB& local,
    AABB& worldBounds)
{
    GameObject* go = renderer.GetGameObjectPtr();
    ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
    const ParticleSystemState* state = system ? &system->GetState() : nullptr;
    if (state == nullptr || !(state->boundsMin.x <= state->boundsMax.x))
    {
        local = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        worldBounds = AABB(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const AABB box((state->boundsMin + state->boundsMax) * 0.5f, (state->boundsMax - state->boundsMin) * 0.5f);
    if (system->GetReadOnlyState().moveWithTransform == 1)
    {
        worldBounds = box;
        TransformAABB(box, state->worldToLocal, local);
        return;
    }
    local = box;
    Matrix4x4f toWorld = state->localToWorld;
    if (renderer.GetSettings().renderAlignment == kParticleAlignView)
    {
        // View-facing particles do not shrink with a squashed axis: each axis takes the largest scale.
        const float scale[3] = {Magnitude(toWorld.GetAxisX()), Magnitude(toWorld.GetAxisY()),
            Magnitude(toWorld.GetAxisZ())};
        const float largest = std::max(scale[0], std::max(scale[1], scale[2]));
        for (int c = 0; c < 3; ++c)
        {
            const float factor = scale[c] > 1e-9f ? largest / scale[c] : 1.0f;
            for (int r = 0; r < 3; ++r)
                toWorld.Get(r, c) *= factor;
        }
    }
    TransformAABB(box, toWorld, worldBounds);
}

namespace
{
    // The renderer update job of particle renderers: the matrices, then the bounds from the system.
    void UpdateParticleRendererTransforms(RendererUpdateJobData* data, void*, const TransformAccess* transforms,
        const uint64_t*, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Renderer* found = RendererUpdateUtility::FindRendererOfType(transforms[i], kRendererParticleSystem);
            if (found == nullptr)
                continue;
            ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(*found);
            RendererUpdateUtility::UpdateRendererTransform(renderer,
                *transforms[i].hierarchy->owners[transforms[i].index], *data);
            TransformInfo& info = renderer.GetWritableTransformInfo();
            ParticleRendererBounds(renderer, info.worldMatrix, info.localAABB, info.worldAABB);
            const int32_t handle = renderer.GetSceneHandle();
            if (data->sceneBounds != nullptr && handle != -1)
                data->sceneBounds[handle] = info.worldAABB;
        }
    }
}

void ParticleSystemRenderer::OnMeshDelete(void* receiver, int32_t, MessageArgument& argument)
{
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(receiver);
    const Mesh* gone = argument.GetData<Mesh*>();
    // The mesh's own entry has left already; the others close the gap, in order.
    Mesh* kept[4] = {};
    int32_t n = 0;
    for (MeshUserNode& node : renderer.m_MeshList)
    {
        if (node.mesh != nullptr && node.mesh != gone)
            kept[n++] = node.mesh;
        node.Unlink();
    }
    for (int32_t c = 0; c < n; ++c)
        kept[c]->AddUser(renderer.m_MeshList[c]);
    renderer.m_Settings.layoutHash = 0;
}

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kOnDidModifyMeshDelete,
        &ParticleSystemRenderer::OnMeshDelete, TypeOf<Mesh>());
    GetRendererUpdateManager().RegisterRendererType(kRendererParticleSystem, 0, &UpdateParticleRendererTransforms,
        &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
}

void ParticleSystemRenderer::CleanupClass() {}

void ParticleSystemRenderer::ResetDefaults()
{
    m_Settings = ParticleRendererSettings();
    for (ShapeSourceRef<Mesh>& mesh : m_Meshes)
        mesh = ShapeSourceRef<Mesh>();
    for (MeshUserNode& node : m_MeshList)
        node.Unlink();
    m_MaskInteraction = 0;
    m_MaskInteractionEnabled = 0.0f;
    m_VertexLayout = VertexChannelsInfo{};
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    ResetDefaults();
}

void ParticleSystemRenderer::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    RebuildMeshList();
    m_MaskInteractionEnabled = m_MaskInteraction != 0 ? 1.0f : 0.0f;
    if (GetMaterialCount() <= 1)
    {
        const int32_t first = GetMaterialCount() == 1 ? GetMaterial(0) : 0;
        SetMaterialCount(2);
        Renderer::SetMaterial(first, 0);
    }
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;
    s.maxParticleSize = s.maxParticleSize >= s.minParticleSize ? s.maxParticleSize : s.minParticleSize;
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    s.normalDirection = clamp01(s.normalDirection);
    s.flip = Vector3f(clamp01(s.flip.x), clamp01(s.flip.y), clamp01(s.flip.z));
}

void ParticleSystemRenderer::SetMaterial(int32_t instanceID, int32_t index)
{
    Super::SetMaterial(instanceID, index);
    if (index == 0)
        m_Settings.layoutHash = 0;
}

void ParticleSystemRenderer::SetRenderMode(uint16_t mode)
{
    if (m_Settings.renderMode != mode)
        m_Settings.layoutHash = 0;
    m_Settings.renderMode = mode;
}

void ParticleSystemRenderer::SetEnableGPUInstancing(bool enable)
{
    if (m_Settings.enableGPUInstancing != enable)
        m_Settings.layoutHash = 0;
    m_Settings.enableGPUInstancing = enable;
}

void ParticleSystemRenderer::SetVertexStreams(const uint8_t* ids, int count)
{
    count = std::clamp(count, 0, kParticleStreamListSize - 1);
    std::memset(m_Settings.vertexStreams, 0, sizeof(m_Settings.vertexStreams));
    std::memcpy(m_Settings.vertexStreams, ids, size_t(count));
    m_Settings.vertexStreams[count] = kParticleStreamEnd;
    m_Settings.layoutHash = 0;
}

int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t n = 0;
    for (const ShapeSourceRef<Mesh>& mesh : m_Meshes)
        n += mesh.IsNull() ? 0 : 1;
    return n;
}

Mesh* ParticleSystemRenderer::GetMesh(int i) const
{
    if (i < 0 || i >= 4)
        return nullptr;
    // Resolved as any object first: stored data may name an object of another class.
    Object* object = PPtr<Object>::FromInstanceID(m_Meshes[i].instanceID);
    return object && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

void ParticleSystemRenderer::SetMesh(int i, const Mesh* mesh)
{
    if (i < 0 || i >= 4)
        return;
    m_Meshes[i].instanceID = mesh ? mesh->GetInstanceID() : 0;
    m_Settings.layoutHash = 0;
    RebuildMeshList();
}

void ParticleSystemRenderer::RebuildMeshList()
{
    int32_t c = 0;
    for (int i = 0; i < 4; ++i)
        if (Mesh* mesh = GetMesh(i))
            mesh->AddUser(m_MeshList[c++]);
    for (; c < 4; ++c)
        m_MeshList[c].Unlink();
}

Mesh* ParticleSystemRenderer::GetListedMesh(int c) const
{
    int32_t n = 0;
    for (const MeshUserNode& node : m_MeshList)
        if (node.mesh != nullptr && n++ == c)
            return node.mesh;
    return nullptr;
}

int32_t ParticleSystemRenderer::GetListedMeshCount() const
{
    int32_t n = 0;
    for (const MeshUserNode& node : m_MeshList)
        n += node.mesh != nullptr ? 1 : 0;
    return n;
}

namespace
{
    // Bits: 1 normals, 2 tangents, 4 colours, the UV count from bit 4; 0 for no usable mesh.
    uint32_t ParticleMeshLayoutKey(const Mesh* mesh)
    {
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            return 0;
        const uint32_t n = mesh->GetVertexCount();
        uint32_t uvCount = 0;
        for (int k = 0; k < Mesh::kUVChannelCount; ++k)
            if (mesh->GetUVs(k).size() == n)
                uvCount = uint32_t(k + 1);
        return 0x100u | (mesh->GetNormals().size() == n ? 1u : 0u) | (mesh->GetTangents().size() == n ? 2u : 0u) |
            (mesh->GetColors().size() == n ? 4u : 0u) | (uvCount << 4);
    }
}

bool ParticleSystemRenderer::SetupMeshList(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles,
    uint32_t particleCount, ParticleRendererSettings& settings, uint32_t flags)
{
    list.Release();
    Mesh* meshes[4] = {};
    int32_t meshCount = 0;
    while (meshCount < 4)
    {
        Mesh* mesh = GetListedMesh(meshCount);
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            break;
        meshes[meshCount++] = mesh;
    }
    if (meshCount == 0)
        return false;
    MinMaxAABB bounds;
    for (int32_t m = 0; m < meshCount; ++m)
    {
        ParticleGeometryMeshEntry& entry = list.meshes[m];
        entry.data = meshes[m]->AcquireSharedMeshData();
        entry.indexFormat = entry.data->indexFormat;
        entry.indexCount = entry.data->GetIndexCount();
        entry.indices = entry.data->indexBuffer.data();
        bounds.Encapsulate(meshes[m]->GetBounds().GetMin());
        bounds.Encapsulate(meshes[m]->GetBounds().GetMax());
    }
    list.meshCount = meshCount;
    settings.meshBoundsMin = bounds.GetMin();
    settings.meshBoundsMax = bounds.GetMax();
    if (list.instanced)
    {
        SetupInstancing(list, particles, particleCount, settings, flags);
        return true;
    }
    // The particle index buffers hold 16-bit indices: one job writes at most 65,535 vertices.
    const uint32_t limit = 0xFFFFu;
    uint32_t vertices = 0, indices = 0, fitted = 0;
    for (uint32_t p = 0; p < particleCount; ++p)
    {
        const int32_t m = meshCount == 1 ? 0 : SelectMeshIndex(meshCount, particles, p);
        const uint32_t v = list.meshes[m].data->vertexData.GetVertexCount();
        if (vertices + v >= limit)
            break;
        vertices += v;
        indices += list.meshes[m].indexCount;
        ++fitted;
    }
    list.totalVertices = vertices;
    list.totalIndices = indices;
    if (fitted < particleCount && fitted > 0)
    {
        const size_t wanted = std::max<size_t>(size_t(particleCount) * list.meshes[0].data->vertexData.GetVertexCount(),
            size_t(limit) + 1);
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
            "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
            wanted, int(limit));
    }
    return true;
}

bool ParticleSystemRenderer::CanUseGPUInstancing() const
{
    if (!m_Settings.enableGPUInstancing || !GetGraphicsCaps().hasInstancing || GetMaterialCount() == 0)
        return false;
    Material* material = PPtr<Material>::FromInstanceID(GetMaterial(0));
    Shader* shader = material ? material->GetShader() : nullptr;
    const ShaderLabShader* lab = shader ? shader->GetShaderLabShader() : nullptr;
    if (lab == nullptr || lab->firstUsableSubShader < 0 || lab->firstUsableSubShader >= lab->GetSubShaderCount())
        return false;
    const SubShader& sub = lab->GetActiveSubShader();
    for (int i = 0; i < sub.GetPassCount(); ++i)
        if (sub.GetPass(i) && sub.GetPass(i)->hasProceduralInstancingVariant)
            return true;
    return false;
}

void ParticleSystemRenderer::SetupInstancing(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles,
    uint32_t particleCount, ParticleRendererSettings& settings, uint32_t flags)
{
    for (ParticleGeometryMeshEntry& entry : list.meshes)
        entry.particleCount = 0;
    if (list.meshCount == 1)
        list.meshes[0].particleCount = particleCount;
    else
        for (uint32_t p = 0; p < particleCount; ++p)
            ++list.meshes[SelectMeshIndex(list.meshCount, particles, p)].particleCount;

    uint32_t customBytes = 0;
    const uint32_t recordSize = ParticleInstanceRecordSize(settings.activeStreams, customBytes);
    GfxDevice& device = GetGfxDevice();
    if (m_InstanceBuffer)
    {
        const GfxBufferDesc& desc = m_InstanceBuffer->GetDesc();
        const uint64_t capacity = desc.stride ? desc.size / desc.stride : 0;
        if (capacity < particleCount || desc.stride != recordSize)
        {
            device.WaitOnCPUFence(device.InsertCPUFence());
            device.DeleteBuffer(m_InstanceBuffer);
            m_InstanceBuffer = nullptr;
        }
    }
    if (m_InstanceBuffer == nullptr && recordSize > 0 && particleCount > 0)
    {
        GfxBufferDesc desc;
        desc.stride = recordSize;
        desc.size = uint64_t((particleCount + 31) / 32 * 32) * recordSize;
        desc.target = 0x10;  // structured
        desc.usage = 2;
        desc.bufferID = device.CreateBufferID();
        m_InstanceBuffer = device.CreateBuffer(desc);
    }
    list.instanceStride = m_InstanceBuffer ? recordSize : 0;
    settings.customByteCount = uint16_t(customBytes);
    list.meshHasColors = list.meshes[0].data && list.meshes[0].data->vertexData.HasChannel(kVertexColor);
    list.uvShift[0] = 0.0f;
    list.uvShift[1] = list.uvShift[2] = list.uvShift[3] = 1.0f;
    if (flags & kParticleFlagUVAnimation)
    {
        const float tilesX = float(flags & kParticleFlagTilesXMask);
        const float tilesY = float((flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask);
        list.uvShift[1] = tilesX;
        list.uvShift[2] = tilesX > 0.0f ? 1.0f / tilesX : 1.0f;
        list.uvShift[3] = tilesY > 0.0f ? 1.0f / tilesY : 1.0f;
        list.uvShift[0] = (flags & (1u << kParticleFlagUVMaskShift)) && settings.uvChannelCount != 0 ? 1.0f : 0.0f;
    }
    list.totalVertices = list.totalIndices = 0;
}

void ParticleSystemRenderer::PrepareInstancedMeshes(const ParticleGeometryMeshList& list, ParticleRenderOutput& output)
{
    GfxDevice& device = GetGfxDevice();
    for (int32_t m = 0; m < 4; ++m)
    {
        InstancedMeshBuffers& cached = m_InstancedMeshes[m];
        SharedMeshData* data = m < list.meshCount ? list.meshes[m].data : nullptr;
        if (cached.data != data)
        {
            for (GfxBuffer* buffer : cached.draw.vertexBuffers)
                if (buffer)
                    device.DeleteBuffer(buffer);
            if (cached.draw.indexBuffer)
                device.DeleteBuffer(cached.draw.indexBuffer);
            if (cached.data)
                cached.data->Release();
            cached = InstancedMeshBuffers();
            if (data)
            {
                data->AddRef();
                cached.data = data;
                const VertexData& vertices = data->vertexData;
                ParticleInstancedMesh& draw = cached.draw;
                for (int stream = 0; stream < 4; ++stream)
                {
                    const StreamInfo& info = vertices.GetStream(stream);
                    if (info.stride == 0 || info.channelMask == 0)
                        continue;
                    const uint64_t bytes = uint64_t(info.stride) * vertices.GetVertexCount();
                    if (vertices.GetData() == nullptr || info.offset + bytes > vertices.GetDataSize())
                        continue;
                    GfxBufferDesc desc;
                    desc.size = bytes;
                    desc.stride = info.stride;
                    desc.target = kGfxBufferTargetVertex;
                    GfxBuffer* buffer = device.CreateBuffer(desc);
                    if (buffer)
                        device.UpdateBuffer(buffer, vertices.GetData() + info.offset, 0);
                    draw.vertexBuffers[draw.streamCount] = buffer;
                    draw.strides[draw.streamCount] = info.stride;
                    ++draw.streamCount;
                }
                GfxBufferDesc desc;
                desc.size = data->indexBuffer.size();
                desc.stride = data->indexFormat == kIndexFormat16 ? 2 : 4;
                desc.target = kGfxBufferTargetIndex;
                draw.indexBuffer = desc.size ? device.CreateBuffer(desc) : nullptr;
                if (draw.indexBuffer)
                    device.UpdateBuffer(draw.indexBuffer, data->indexBuffer.data(), 0);
                draw.declaration = device.GetVertexDeclaration(vertices.GetChannels());
                draw.vertexCount = vertices.GetVertexCount();
                if (!data->subMeshes.empty())
                {
                    const SubMesh& sub = data->subMeshes[0];
                    draw.topology = sub.topology;
                    draw.firstIndexByte = sub.firstByte;
                    draw.indexCount = sub.indexCount;
                }
                else
                    draw.indexCount = data->GetIndexCount();
            }
        }
        output.instancedMeshes[m] = cached.draw;
        output.instancedMeshes[m].particleCount = m < list.meshCount ? list.meshes[m].particleCount : 0;
    }
}

uint32_t ParticleSystemRenderer::UpdateVertexStreams(bool force, uint32_t* outFormats)
{
    ParticleRendererSettings& s = m_Settings;
    if (s.renderMode == kParticleRenderMesh)
    {
        // The layout follows the first mesh's channels and whether it is drawn instanced.
        uint32_t key = ParticleMeshLayoutKey(GetListedMesh(0));
        if (key != 0 && CanUseGPUInstancing())
            key |= 0x200u;
        if (key != m_MeshLayoutKey)
        {
            m_MeshLayoutKey = key;
            force = true;
        }
    }
    if (s.layoutHash != 0 && !force)
        return s.layoutHash;
    s.vertexStride = 0;
    s.customByteCount = 0;
    s.uvChannelCount = 0;
    std::memset(s.activeStreams, 0, sizeof(s.activeStreams));
    const bool custom = s.useCustomVertexStreams;
    if (custom)
    {
        for (int i = 0; i < kParticleStreamListSize; ++i)
        {
            s.activeStreams[i] = s.vertexStreams[i];
            if (s.vertexStreams[i] == kParticleStreamEnd)
                break;
        }
        s.activeStreams[kParticleStreamListSize - 1] = kParticleStreamEnd;
    }
    else if (s.renderMode != kParticleRenderMesh)
    {
        const uint8_t quad[] = {0, 1, 3, 4, kParticleStreamEnd};
        std::memcpy(s.activeStreams, quad, sizeof(quad));
    }
    else if (m_MeshLayoutKey & 0x200u)
    {
        // Instanced: a transform, the colour and the sheet frame per particle.
        const uint8_t instanced[] = {0, 3, 9, kParticleStreamEnd};
        std::memcpy(s.activeStreams, instanced, sizeof(instanced));
    }
    else if (m_MeshLayoutKey != 0)
    {
        // Position, the mesh's normals and tangents, colour and its UV sets.
        int n = 0;
        s.activeStreams[n++] = 0;
        if (m_MeshLayoutKey & 1u)
            s.activeStreams[n++] = 1;
        if (m_MeshLayoutKey & 2u)
            s.activeStreams[n++] = 2;
        s.activeStreams[n++] = 3;
        const uint32_t uvCount = (m_MeshLayoutKey >> 4) & 0xFu;
        for (uint32_t k = 0; k < uvCount; ++k)
            s.activeStreams[n++] = uint8_t(4 + k);
        s.activeStreams[n] = kParticleStreamEnd;
    }
    // Mesh mode without a usable mesh: the list stays cleared and nothing is drawn.
    s.usesNoiseSum = s.usesNoiseImpulse = false;

    VertexChannelsInfo layout{};
    uint32_t formats[kVertexChannelCount] = {};
    uint32_t stride = 0, customBytes = 0;
    int tc = 0, pending = 0;
    auto emit = [&]() {
        if (pending >= 4)
        {
            const uint32_t word = (custom || std::min(tc, 7) == 1) ? 0x400u : 0x200u;
            formats[kVertexTexCoord0 + std::min(tc, 7)] = word;
            ++tc;
            pending -= 4;
        }
    };
    const bool listed = s.activeStreams[0] != 0 || s.activeStreams[1] != 0;
    for (int i = 0; listed && i < kParticleStreamListSize - 1; ++i)
    {
        const int id = s.activeStreams[i];
        if (id == kParticleStreamEnd)
            break;
        switch (id)
        {
            case 0:
                stride += 12;
                formats[kVertexPosition] = 0x300;
                continue;
            case 1:
                stride += 12;
                formats[kVertexNormal] = 0x300;
                continue;
            case 2:
                stride += 16;
                formats[kVertexTangent] = 0x400;
                continue;
            case 3:
                stride += 4;
                formats[kVertexColor] = 0x402;
                continue;
            default: break;
        }
        if (id > kParticleStreamEnd)
        {
            LUDEX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", id);
            continue;
        }
        if (id >= 39 && id <= 41)
            s.usesNoiseSum = true;
        if (id >= 42 && id <= 44)
            s.usesNoiseImpulse = true;
        const int c = ParticleStreamComponentCount(id);
        customBytes += uint32_t(4 * c);
        pending += custom ? c : 4;
        emit();
        if (id >= 4 && id <= 7)
            ++s.uvChannelCount;
    }
    if (pending > 0)
        formats[kVertexTexCoord0 + std::min(tc, 7)] = uint32_t(pending) << 8;
    stride += customBytes;
    // Mesh UV set 1 is written with two more floats (blend and frame).
    if (!custom && s.renderMode == kParticleRenderMesh && s.uvChannelCount >= 2)
        stride += 8;
    if (!custom && s.renderMode == kParticleRenderMesh && (m_MeshLayoutKey & 0x200u))
        s.uvChannelCount = uint16_t((m_MeshLayoutKey >> 4) & 0xFu);
    s.vertexStride = uint16_t(stride);
    s.customByteCount = uint16_t(customBytes);

    uint32_t offset = 0;
    for (int channel = 0; channel < kVertexTexCoord0 + 8; ++channel)
    {
        if (formats[channel] == 0)
            continue;
        const uint8_t format = uint8_t(formats[channel] & 0xFF);
        const uint8_t dimension = uint8_t(formats[channel] >> 8);
        layout.channels[channel] = ChannelInfo{0, uint8_t(offset), format, dimension};
        offset += format == kVertexFormatUNorm8 ? dimension : 4u * dimension;
    }
    m_VertexLayout = layout;
    if (outFormats)
        std::memcpy(outFormats, formats, sizeof(formats));
    s.layoutHash = uint32_t(XXH32(s.activeStreams, kParticleStreamListSize, kParticleLayoutHashSeed));
    if (s.layoutHash == 0)
        s.layoutHash = 1;
    return s.layoutHash;
}

void ParticleSystemRenderer::FillJobSettings(ParticleSystem& system, const ParticleRenderPrepareContext& context,
    ParticleGeometryParams& params, ParticleRendererSettings& settings)
{
    ParticleSystemModuleSet& modules = system.GetModules();
    ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
    UVModule& uv = modules.uv;
    if (uv.flipU != 0.0f || uv.flipV != 0.0f)
    {
        m_Settings.flip.x = uv.flipU;
        m_Settings.flip.y = uv.flipV;
        ParticleSystem::SyncJobs(system, true);
        uv.flipU = uv.flipV = 0.0f;
    }
    settings = m_Settings;
    const bool alignToDirection = modules.shape.enabled && modules.shape.alignToDirection;
    if (alignToDirection)
        settings.renderAlignment = kParticleAlignLocal;

    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
    const bool worldSimulation = main.moveWithTransform == 1;
    params = ParticleGeometryParams();
    params.simulationMatrix = worldSimulation ? Matrix4x4f::identity : system.GetState().localToWorld;
    Matrix4x4f depth = context.inverseCameraMatrix;
    depth *= params.simulationMatrix;
    params.depthRow[0] = depth.Get(2, 0);
    params.depthRow[1] = depth.Get(2, 1);
    params.depthRow[2] = depth.Get(2, 2);
    params.depthRow[3] = depth.Get(2, 3);

    params.viewMatrix = context.viewMatrix;
    const Vector3f c0 = context.viewMatrix.GetAxisX(), c1 = context.viewMatrix.GetAxisY(),
                   c2 = context.viewMatrix.GetAxisZ();
    // Camera axes: the columns of the inverse of the view rotation, on normalised columns.
    const float mean = (SqrMagnitude(c0) + SqrMagnitude(c1) + SqrMagnitude(c2)) / 3.0f;
    if (mean >= 1e-30f)
    {
        const float k = 1.0f / std::sqrt(mean);
        const Vector3f a = c0 * k, b = c1 * k, c = c2 * k;
        const Vector3f r0 = Cross(b, c), r1 = Cross(c, a), r2 = Cross(a, b);
        const float det = Dot(a, r0);
        if (std::fabs(det) > 1e-6f)
        {
            const float inv = k / det;
            params.cameraAxisX = Vector3f(r0.x, r1.x, r2.x) * inv;
            params.cameraAxisY = Vector3f(r0.y, r1.y, r2.y) * inv;
            params.cameraAxisZ = Vector3f(r0.z, r1.z, r2.z) * inv;
        }
        else
            params.cameraAxisX = params.cameraAxisY = params.cameraAxisZ = Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
        params.cameraAxisX = params.cameraAxisY = params.cameraAxisZ = Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f t = context.viewMatrix.GetPosition();
    params.cameraPosition = (params.cameraAxisX * t.x + params.cameraAxisY * t.y + params.cameraAxisZ * t.z) * -1.0f;
    params.cameraRotation = context.cameraRotation;
    params.systemRotation = transform ? transform->GetRotation() : Quaternionf();
    params.cameraVelocity = context.cameraVelocity;
    params.systemScale = transform ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);

    uint32_t flags = 0;
    if (settings.applyActiveColorSpace && GetActiveColorSpace() == kColorSpaceLinear)
        flags |= kParticleFlagLinearColors;
    if (context.orthographic)
        flags |= kParticleFlagOrthographic;
    if (alignToDirection)
        flags |= kParticleFlagAlignToDirection;
    params.orthographicSortOffset = context.orthographicSortOffset;

    const float s = std::max(params.systemScale.x, 1e-5f);
    const float lo = settings.minParticleSize / s, hi = settings.maxParticleSize / s;
    params.sizeLimitSlope[0] = params.sizeLimitSlope[1] = 0.0f;
    params.sizeLimitBase[0] = params.sizeLimitBase[1] = 0.0f;
    float* target = context.orthographic ? params.sizeLimitBase : params.sizeLimitSlope;
    const float factor = context.orthographic
        ? context.screenSizeScale
        : -context.screenSizeScale / context.screenSizeDivisor;
    target[0] = lo * factor;
    target[1] = hi * factor;
    if (!std::isfinite(target[0]))
        target[0] = 0.0f;
    if (!std::isfinite(target[1]))
        target[1] = -1.0f;
    if (context.shadowBias)
        flags |= kParticleFlagShadowBias;

    const bool spriteMode = uv.enabled && uv.mode == 1;
    m_Output.spriteTexture = 0;
    if (spriteMode)
    {
        dynamic_array<UVModule::SpriteFrame> frames(kMemTempAlloc);
        m_Output.spriteTexture = int32_t(uv.BuildSpriteFrames(frames));
        dynamic_array<UVModule::SpriteFrame>& table = system.GetModules().uv.spriteFrames;
        const bool same = frames.size() == table.size() && std::equal(frames.begin(), frames.end(), table.begin());
        if (!same)
        {
            // Geometry jobs of an earlier pass may still read the table.
            SyncParticleGeometryJobs();
            table.assign(frames.begin(), frames.end());
        }
    }
    const uint32_t tilesX = uv.enabled ? uint32_t(std::clamp(uv.tilesX, 1, 0x3FF)) : 1u;
    const uint32_t tilesY = uv.enabled ? uint32_t(std::clamp(uv.tilesY, 1, 0x1FF)) : 1u;
    flags |= tilesX | (tilesY << kParticleFlagTilesYShift);
    params.frameCount = spriteMode ? float(uv.spriteFrames.size()) : float(tilesX * tilesY);
    const uint32_t uvMask = uint32_t(uv.uvChannelMask) & 0x3F;
    flags |= uvMask << kParticleFlagUVMaskShift;
    if (uvMask != 0 && uv.enabled && (tilesX > 1 || tilesY > 1 || spriteMode))
        flags |= kParticleFlagUVAnimation;
    if (settings.flip.x != 0.0f || settings.flip.y != 0.0f || settings.flip.z != 0.0f)
        flags |= kParticleFlagFlip;
    if (main.moveWithTransform == 0 && main.scalingMode == 0)
        flags |= kParticleFlagLocalMatrix;
    params.flags = flags;
}

AABB ParticleSystemRenderer::ComputeLocalAABB() const
{
    ParticleSystem* system = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<ParticleSystem>() : nullptr;
    if (system == nullptr)
        return AABB();
    const ParticleSystemState& state = system->GetState();
    if (!(state.boundsMin.x <= state.boundsMax.x))
        return AABB();
    const Vector3f center = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f extent = (state.boundsMax - state.boundsMin) * 0.5f;
    if (system->GetReadOnlyState().moveWithTransform != 1)
        return AABB(center, extent);
    // World simulation: the bounds into the renderer's local space.
    const Matrix4x4f& toLocal = state.worldToLocal;
    const Vector3f c = toLocal.MultiplyPoint3(center);
    Vector3f e(0.0f, 0.0f, 0.0f);
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(toLocal.Get(r, 0)) * extent.x + std::fabs(toLocal.Get(r, 1)) * extent.y +
            std::fabs(toLocal.Get(r, 2)) * extent.z;
    return AABB(c, e);
}

int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
    {
        m_Output.particleCount = 0;
        return -1;
    }
    ParticleRenderPrepareContext context;
    context.viewMatrix = camera->GetWorldToCameraMatrix();
    context.inverseCameraMatrix = context.viewMatrix;
    Transform* cameraTransform = camera->GetGameObjectPtr() ? camera->GetGameObjectPtr()->QueryTransform() : nullptr;
    context.cameraRotation = cameraTransform ? cameraTransform->GetRotation() : Quaternionf();
    context.cameraVelocity = camera->GetVelocity();
    context.orthographic = camera->GetOrthographic() ? 1 : 0;
    context.screenSizeScale = context.orthographic
        ? 2.0f * camera->GetOrthographicSize()
        : 2.0f * std::tan(camera->GetFieldOfView() * 0.5f * 0.017453292f);
    BaseRenderer* self = this;
    ScheduleParticleGeometryJobs(&self, 1, context);
    const bool particles = m_Output.particleCount > 0 && m_Settings.renderMode != kParticleRenderNone;
    if (!particles && m_Output.trailVertexCount == 0)
        return -1;
    RenderNode& node = queue.Add();
    FillRenderNodeTransform(*this, queue.GetPreparingLodFade(), node);
    ClearRenderNodeProbes(node);
    FillRenderNodeMaterials(*this, queue, node);
    FillRenderNode(*this, node, queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
    return int32_t(queue.size() - 1);
}

void ParticleSystemRenderer::FillRenderNode(const ParticleSystemRenderer& renderer, RenderNode& node, void* copy)
{
    ParticleRenderNodeData* data = static_cast<ParticleRenderNodeData*>(copy);
    data->output = renderer.m_Output;
    data->layout = renderer.m_VertexLayout;
    data->output.vertexLayout = &data->layout;
    data->renderMode = renderer.m_Settings.renderMode;
    data->maskInteraction = renderer.m_MaskInteraction;
    data->maskInteractionEnabled = renderer.m_MaskInteractionEnabled;
    node.customData = data;
    node.cleanup = nullptr;
    node.renderer = &renderer;
    node.instanceID = renderer.GetInstanceID();
    node.material = renderer.GetMaterialCount() > 0 ? renderer.GetMaterial(0) : 0;
    node.batchWordA = int32_t(ParticleRenderBatchKey(renderer.m_Settings, renderer.m_Output));
    // Mesh particles with instancing asked for batch apart from those without.
    node.batchWordB = renderer.m_Settings.renderMode == kParticleRenderMesh && renderer.m_Settings.enableGPUInstancing
        ? 13
        : 1;
    node.drawCallback = &DrawParticleRenderNode;
    node.sortingFudge = renderer.m_Settings.sortingFudge;
    // Vertices are in world space.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;
}

GfxStencilState ParticleMaskStencilState(int32_t maskInteraction)
{
    GfxStencilState state{};
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    if (maskInteraction == 1 || maskInteraction == 2)
    {
        const uint8_t comparison = maskInteraction == 1 ? 4 : 5;
        state.stencilEnable = 1;
        state.writeMask = 0;
        state.stencilFuncFront = state.stencilFuncBack = comparison;
    }
    return state;
}

VertexChannelsInfo ParticleTrailVertexLayout(bool lighting)
{
    VertexChannelsInfo layout{};
    uint8_t offset = 0;
    layout.channels[kVertexPosition] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
    offset += 12;
    if (lighting)
    {
        layout.channels[kVertexNormal] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
        layout.channels[kVertexTangent] = ChannelInfo{0, uint8_t(offset + 12), kVertexFormatFloat32, 4};
        offset += 28;
    }
    layout.channels[kVertexColor] = ChannelInfo{0, offset, kVertexFormatUNorm8, 4};
    layout.channels[kVertexTexCoord0] = ChannelInfo{0, uint8_t(offset + 4), kVertexFormatFloat32, 2};
    return layout;
}

namespace
{
    // Subset 1 draws the node's trail strip, without indices, once its trail job has written it.
    void DrawParticleTrails(const ParticleRenderOutput& out)
    {
        if (out.trailVertexCount == 0 || out.trailVertexBuffer == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        int32_t handle = out.trailJobHandle;
        device.SyncAsyncJob(handle);
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        const uint32_t stride = out.trailHasLightingData ? kParticleTrailLightingStride : kParticleTrailStride;
        DrawBuffersRange range{};
        range.topology = 1;  // triangle strip
        range.firstVertex = (out.trailVertexOffset + stride - 1) / stride;
        range.vertexCount = out.trailVertexCount;
        VertexDeclaration* declaration = device.GetVertexDeclaration(
            ParticleTrailVertexLayout(out.trailHasLightingData));
        GfxBuffer* vertexBuffer = out.trailVertexBuffer;
        device.DrawBuffers(nullptr, &vertexBuffer, &stride, 1, &range, 1, declaration);
    }
}

namespace
{
    // The renderer's own properties, before any of its draws.
    void ApplyParticleRendererProperties(const ParticleRenderNodeData& data)
    {
        static FastPropertyName maskEnabledName("_MaskInteractionEnabled");
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(maskEnabledName.index, data.maskInteractionEnabled);
        GetGfxDevice().SetShaderPropertiesCopied(sheet);
    }

    // The texture-sheet sprites' texture as "_MainTex" for the node's draws.
    void BindParticleSpriteTexture(const ParticleRenderOutput& out)
    {
        if (out.spriteTexture == 0)
            return;
        static FastPropertyName mainTexName("_MainTex");
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetTextureWithId(mainTexName.index, uint32_t(out.spriteTexture), 2);
        GetGfxDevice().SetShaderPropertiesCopied(sheet);
    }

    // Each listed mesh drawn instanced from its contiguous run of records in the instance buffer.
    void DrawInstancedMeshParticles(const ParticleRenderOutput& out)
    {
        if (out.instanceBuffer == nullptr || out.particleCount == 0)
            return;
        static FastPropertyName uvShiftName("ludex_ParticleUVShiftData");
        static FastPropertyName meshColorsName("ludex_ParticleUseMeshColors");
        static FastPropertyName instanceDataName("ludex_ParticleInstanceData");
        static FastPropertyName baseInstanceName("ludex_BaseInstanceID");
        GfxDevice& device = GetGfxDevice();
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(uvShiftName.index, Vector4f(out.uvShift[0], out.uvShift[1], out.uvShift[2], out.uvShift[3]));
        sheet.SetFloat(meshColorsName.index, out.meshHasColors ? 1.0f : 0.0f);
        sheet.SetBuffer(instanceDataName.index, out.instanceBuffer->GetDesc().bufferID, 0);
        uint32_t base = 0;
        for (int32_t m = 0; m < out.meshCount && m < 4; ++m)
        {
            const ParticleInstancedMesh& mesh = out.instancedMeshes[m];
            if (mesh.particleCount == 0)
                continue;
            // A mesh that cannot be drawn still owns its run of records.
            if (mesh.streamCount > 0 && mesh.indexBuffer != nullptr && mesh.indexCount > 0)
            {
                sheet.SetFloat(baseInstanceName.index, float(base) + 0.5f);
                device.SetShaderPropertiesCopied(sheet);
                DrawBuffersRange range{};
                range.topology = mesh.topology;
                range.firstIndexByte = mesh.firstIndexByte;
                range.indexCount = mesh.indexCount;
                range.vertexCount = mesh.vertexCount;
                range.instanceCount = mesh.particleCount;
                range.firstInstance = base;
                device.DrawBuffers(mesh.indexBuffer, mesh.vertexBuffers, mesh.strides, mesh.streamCount, &range, 1,
                    mesh.declaration);
            }
            base += mesh.particleCount;
        }
    }
}

void DrawParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t subMesh)
{
    const RenderNode& node = nodes[nodeIndex];
    const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    const ParticleRenderOutput& out = data->output;
    if (subMesh == 1)
    {
        if (out.trailVertexCount > 0)
            ApplyParticleRendererProperties(*data);
        DrawParticleTrails(out);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // The geometry must be written before the buffers are used.
    int32_t handle = out.geometryJobHandle;
    device.SyncAsyncJob(handle);
    if (data->renderMode == kParticleRenderMesh && out.instanced)
    {
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        if (data->maskInteraction == 1 || data->maskInteraction == 2)
            device.SetStencilState(device.CreateStencilState(ParticleMaskStencilState(data->maskInteraction)), 1);
        ApplyParticleRendererProperties(*data);
        BindParticleSpriteTexture(out);
        DrawInstancedMeshParticles(out);
        return;
    }
    if (data->renderMode == kParticleRenderNone || out.particleCount == 0 || out.vertexBuffer == nullptr ||
        out.indexBuffer == nullptr || out.vertexStride == 0)
        return;
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (data->maskInteraction == 1 || data->maskInteraction == 2)
        device.SetStencilState(device.CreateStencilState(ParticleMaskStencilState(data->maskInteraction)), 1);
    ApplyParticleRendererProperties(*data);
    BindParticleSpriteTexture(out);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    uint32_t n = data->renderMode == kParticleRenderMesh ? 0 : out.particleCount;
    uint32_t o = uint32_t(out.vertexOffset);
    if (data->renderMode == kParticleRenderMesh && out.meshIndexCount > 0)
    {
        DrawBuffersRange range{};
        range.topology = 0;
        range.firstIndexByte = uint32_t(out.indexOffset);
        range.indexCount = out.meshIndexCount;
        range.baseVertex = (o + out.vertexStride - 1) / out.vertexStride;
        range.firstVertex = 0;
        range.vertexCount = out.meshVertexCount;
        ranges.push_back(range);
    }
    while (n > 0)
    {
        const uint32_t quads = std::min(n, kParticleMaxQuadsPerDraw);
        DrawBuffersRange range{};
        range.topology = 0;
        range.firstIndexByte = uint32_t(out.indexOffset);
        range.indexCount = 6 * quads;
        range.baseVertex = (o + out.vertexStride - 1) / out.vertexStride;
        range.firstVertex = 0;
        range.vertexCount = 4 * quads;
        ranges.push_back(range);
        o += 4 * quads * out.vertexStride;
        n -= quads;
    }
    if (ranges.empty())
        return;
    VertexDeclaration* declaration = device.GetVertexDeclaration(data->layout);
    GfxBuffer* vertexBuffer = out.vertexBuffer;
    const uint32_t stride = out.vertexStride;
    device.DrawBuffers(out.indexBuffer, &vertexBuffer, &stride, 1, ranges.data(), int(ranges.size()), declaration);
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    ParticleRendererSettings& s = m_Settings;
    if (!transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(s.renderMode, "m_RenderMode");
        transfer.Transfer(s.sortMode, "m_SortMode");
        transfer.Transfer(s.minParticleSize, "m_MinParticleSize");
        transfer.Transfer(s.maxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(s.cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(s.velocityScale, "m_VelocityScale");
        transfer.Transfer(s.lengthScale, "m_LengthScale");
        transfer.Transfer(s.sortingFudge, "m_SortingFudge");
        transfer.Transfer(s.normalDirection, "m_NormalDirection");
        transfer.Transfer(s.shadowBias, "m_ShadowBias");
        transfer.Transfer(s.renderAlignment, "m_RenderAlignment", 0x800000);
        RendererStoredVector3 pivot{s.pivot};
        transfer.Transfer(pivot, "m_Pivot");
        RendererStoredVector3 flip{s.flip};
        transfer.Transfer(flip, "m_Flip");
        particle_serialize::StoredParticleBool custom{s.useCustomVertexStreams};
        transfer.Transfer(custom, "m_UseCustomVertexStreams", 0x800000);
        particle_serialize::StoredParticleBool instancing{s.enableGPUInstancing};
        transfer.Transfer(instancing, "m_EnableGPUInstancing", 0x800000);
        particle_serialize::StoredParticleBool colorSpace{s.applyActiveColorSpace};
        transfer.Transfer(colorSpace, "m_ApplyActiveColorSpace", 0x800000);
        particle_serialize::StoredParticleBool roll{s.allowRoll};
        transfer.Transfer(roll, "m_AllowRoll", 0x800000);
        transfer.Align();

        // Read into the current list, so a form without the field keeps it.
        dynamic_array<uint8_t> streams(kMemTempAlloc);
        for (int i = 0; i < kParticleStreamListSize - 1 && s.vertexStreams[i] != kParticleStreamEnd; ++i)
            streams.push_back(s.vertexStreams[i]);
        transfer.Transfer(streams, "m_VertexStreams");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            const int n = std::min(int(streams.size()), kParticleStreamListSize - 1);
            std::memset(s.vertexStreams, 0, sizeof(s.vertexStreams));
            std::memcpy(s.vertexStreams, streams.data(), size_t(n));
            s.vertexStreams[n] = kParticleStreamEnd;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        static const char* const kNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
        transfer.Transfer(m_Meshes[i], kNames[i]);
    }
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");

    if constexpr (TransferFunction::kIsReading)
    {
        if constexpr (kIsConvertingRead<TransferFunction>)
        {
            if (transfer.IsOldVersion(5))
                s.applyActiveColorSpace = false;
            if (transfer.IsOldVersion(4))
                s.enableGPUInstancing = false;
            if (transfer.IsOldVersion(3) && s.renderMode == kParticleRenderMesh)
                s.renderAlignment = kParticleAlignLocal;
            if (transfer.IsOldVersion(3) && s.renderMode == kParticleRenderStretched)
                s.pivot = s.pivot * 0.5f;
            if (transfer.IsOldVersion(2))
            {
                int32_t mask = 27;
                transfer.Transfer(mask, "m_VertexStreamMask");
                ParticleStreamListFromMask(uint32_t(mask), s.vertexStreams);
                if (transfer.IsOldVersion(1) && mask != 27)
                    s.useCustomVertexStreams = true;
            }
        }
        s.layoutHash = 0;
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemRenderer)
