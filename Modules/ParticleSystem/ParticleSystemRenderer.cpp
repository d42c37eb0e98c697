/*
 * Keeps a particle system's render settings, meshes and instancing buffers consistent, and
 * supplies the bounds of what is drawn. The stored mesh references are the source: they are
 * resolved and checked into a list of mesh user entries, and triangle strips in that list are
 * converted to triangle lists kept slot by slot beside it. Changes that affect the vertex layout
 * set layoutHash to zero. A job registered at class initialisation updates the matrices first and
 * then derives the bounds from the system's state. Geometry jobs may read the converted lists, so
 * those jobs are synced before a list is replaced.
 */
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
    // Stores a vector as a nested group of x, y and z. It holds a reference, so a read lands
    // directly in the settings field it wraps.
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

    // Selects the one kind of transfer for which Transfer compiles its conversions of older data.
    template<class TransferFunction>
    constexpr bool kIsConvertingRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
}

// Expands the older bit mask into a list of stream ids, lowest bit first, and returns the count
// without the end mark. Mask 27 has bits 0, 1, 3 and 4 set, which gives the ids 0, 1, 3, 4, 5 and
// a result of 5. The caller's array needs room for kParticleStreamListSize entries.
int ParticleStreamListFromMask(uint32_t mask, uint8_t* out)
{
    // One row for each mask bit; 255 fills the slots a row does not use.
    static const uint8_t kBits[14][3] = {{0, 255, 255}, {1, 255, 255}, {2, 255, 255}, {3, 255, 255}, {4, 5, 255},
        {5, 8, 9}, {10, 11, 255}, {14, 12, 255}, {16, 15, 255}, {19, 31, 255}, {21, 22, 255}, {34, 255, 255},
        {38, 255, 255}, {25, 27, 255}};
    int n = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1u << bit))
            for (uint8_t id : kBits[bit])
                if (id != 255 && n < kParticleStreamListSize - 1)
                    out[n++] = id;
    // The loop stops adding one entry short of kParticleStreamListSize, so the end mark still fits
    // when the list is full.
    out[n] = kParticleStreamEnd;
    return n;
}

// Folds the layout hash, the trail flags and two output values into 32 bits, with unsigned
// wraparound. Equal inputs give equal keys, but different inputs can also meet in the same key.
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
    // The entries live inside the renderer, so the owner is set once here and stays right while
    // they are linked to and unlinked from meshes.
    for (MeshUserNode& node : m_MeshList)
        node.owner = this;
    ResetDefaults();
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // After WillDestroy this finds nothing left, because the release clears each pointer it has
    // dealt with.
    ReleaseInstancingBuffers();
}

void ParticleSystemRenderer::WillDestroy()
{
    for (MeshUserNode& node : m_MeshList)
        node.Unlink();
    // Without listed meshes no list is converted; a job still reading one ends first.
    ConvertStrips();
    ReleaseInstancingBuffers();
    Super::WillDestroy();
}

void ParticleSystemRenderer::BecameVisible()
{
    // The id is copied before the base call because afterwards the object may be gone, and reading
    // its own members would touch freed memory. BecameInvisible and AwakeFromLoad do the same.
    const int32_t self = GetInstanceID();
    Super::BecameVisible();
    // The scripts told may have destroyed the renderer.
    if (!StillExists(self))
        return;
    if (ParticleSystem* system = m_GameObject ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->BecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    const int32_t self = GetInstanceID();
    Super::BecameInvisible();
    // The scripts told may have destroyed the renderer.
    if (!StillExists(self))
        return;
    if (ParticleSystem* system = m_GameObject ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->BecameInvisible();
}

void ParticleSystemRenderer::SetSystemActive(bool active, ParticleSystem*)
{
    // The systems refresh their transforms every frame, so there is no transform interest to set.
    if (active)
        SetTransformDirty();
    // Compared first, so a call that changes nothing does not go through SetAllowedByOwner again.
    if (active != IsAllowedByOwner())
        SetAllowedByOwner(active);
}

void ParticleSystemRenderer::ReleaseInstancingBuffers()
{
    if (m_InstanceBuffer)
    {
        // The GPU may still read the records.
        GfxDevice& gfx = GetGfxDevice();
        // The fence is inserted behind the work submitted so far, so the wait ends once the GPU is
        // past any use of the buffer. It blocks the calling thread.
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
        // Overwriting the entry with an empty one is what makes a repeated call harmless: no
        // buffer is deleted twice and no data released twice.
        mesh = InstancedMeshBuffers();
    }
}

// Turns the box the system keeps in its simulation space into a local and a world box. Without a
// system, or with an empty box, both get zero size and the world one sits at the renderer's
// position.
void ParticleRendererBounds(const ParticleSystemRenderer& renderer, const Matrix4x4f& world, AABB& local,
    AABB& worldBounds)
{
    GameObject* go = renderer.GetGameObjectPtr();
    ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
    const ParticleSystemState* state = system ? &system->GetState() : nullptr;
    // The comparison is negated so that a NaN counts as empty too, as does an inverted box, such
    // as a minimum of 1 with a maximum of -1. The x axis alone decides.
    if (state == nullptr || !(state->boundsMin.x <= state->boundsMax.x))
    {
        local = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        worldBounds = AABB(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    // Converts corners to centre and half size: a minimum of 0 and a maximum of 4 give centre 2
    // and extent 2.
    const AABB box((state->boundsMin + state->boundsMax) * 0.5f, (state->boundsMax - state->boundsMin) * 0.5f);
    // In world space simulation the box is already the world box and the local one is derived from
    // it. In the other modes it is the reverse.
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
            // Axis scales of 2, 1 and 4 get the factors 2, 4 and 1, so each axis ends up with
            // length 4. An axis of nearly zero length keeps its values, since dividing by it would
            // blow up.
            const float factor = scale[c] > 1e-9f ? largest / scale[c] : 1.0f;
            for (int r = 0; r < 3; ++r)
                toWorld.Get(r, c) *= factor;
        }
    }
    TransformAABB(box, toWorld, worldBounds);
}

namespace
{
    // The renderer update job of particle renderers: the matrices, then the bounds from the system, whose
    // transforms are refreshed first when it moved while playing.
    void UpdateParticleRendererTransforms(RendererUpdateJobData* data, uint32_t, const TransformAccess* transforms,
        const uint64_t* masks, uint32_t count)
    {
        const uint64_t systemMoved = ParticleSystem::GetTRSInterestMask();
        for (uint32_t i = 0; i < count; ++i)
        {
            // A transform in the batch need not carry a particle renderer, so a failed lookup is
            // skipped.
            Renderer* found = RendererUpdateUtility::FindRendererOfType(transforms[i], kRendererParticleSystem);
            if (found == nullptr)
                continue;
            ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(*found);
            GameObject* go = renderer.GetGameObjectPtr();
            // The system stays null unless the change is one it registered interest in. Other
            // changes still refresh the renderer's matrices and bounds below.
            ParticleSystem* system = go && (masks[i] & systemMoved) != 0
                ? go->QueryComponent<ParticleSystem>()
                : nullptr;
            // Only from its own transform (a custom space or a followed renderer is an object lookup, which the
            // step makes on the main thread) and with no update job of the system in flight: a render in the
            // late update finds the step's jobs running, and the next step refreshes the transforms anyway.
            if (system && system->GetSimulationSpaceKind() == 0 && !system->IsJobPending())
                system->UpdateTransform();
            RendererUpdateUtility::UpdateRendererTransform(renderer,
                *transforms[i].hierarchy->owners[transforms[i].index], *data);
            TransformInfo& info = renderer.GetWritableTransformInfo();
            // Has to come last: it reads the world matrix written just above and the system's own
            // matrices, which UpdateTransform may have refreshed.
            ParticleRendererBounds(renderer, info.worldMatrix, info.localAABB, info.worldAABB);
            const int32_t handle = renderer.GetSceneHandle();
            // A handle of -1 means there is no slot in the scene's bounds array, so the renderer's
            // own copy is the only one updated.
            if (data->sceneBounds != nullptr && handle != -1)
                data->sceneBounds[handle] = info.worldAABB;
        }
    }
}

// Closes the gap a deleted mesh leaves. With A, B and C listed and B deleted, A and C end up in
// entries 0 and 1.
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
        // Entries are unlinked first and linked again in a second pass, because a mesh that moves
        // down would otherwise be tied to its old entry as well.
        node.Unlink();
    }
    for (int32_t c = 0; c < n; ++c)
        kept[c]->AddUser(renderer.m_MeshList[c]);
    // The converted lists go by entry number, so a mesh that moved from entry 2 to entry 1 needs
    // its list rebuilt there.
    renderer.ConvertStrips();
    renderer.m_Settings.layoutHash = 0;
}

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kOnDidModifyMeshDelete,
        &ParticleSystemRenderer::OnMeshDelete, TypeOf<Mesh>());
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kOnDidModifyMesh,
        &ParticleSystemRenderer::OnMeshModified, nullptr);
    // The system's class may initialise after the renderer's: the interest is registered here too.
    ParticleSystem::RegisterTransformInterest();
    GetRendererUpdateManager().RegisterRendererType(kRendererParticleSystem, ParticleSystem::GetTRSInterestMask(),
        &UpdateParticleRendererTransforms, &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne,
        &RendererUpdateUtility::Finish);
    RegisterRendererTypeCallbacks(kRendererParticleSystem, &ParticleSystemRenderer::AddRenderNodes,
        &ParticleSystemRenderer::AddRenderNodesFromJob, nullptr, nullptr, nullptr);
}

void ParticleSystemRenderer::CleanupClass()
{
    RegisterRendererTypeCallbacks(kRendererParticleSystem, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ParticleSystemRenderer::ResetDefaults()
{
    m_Settings = ParticleRendererSettings();
    for (ShapeSourceRef<Mesh>& mesh : m_Meshes)
        mesh = ShapeSourceRef<Mesh>();
    // Unlinking comes before ConvertStrips, which works from the linked entries: with none left it
    // waits for running jobs if needed and empties the lists.
    for (MeshUserNode& node : m_MeshList)
        node.Unlink();
    ConvertStrips();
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
    const int32_t self = GetInstanceID();
    Super::AwakeFromLoad(awakeMode);
    // Leaving the scene tells scripts, which may destroy the renderer.
    if (!StillExists(self))
        return;
    // A read fills in the mesh references but does not link the user entries, so the list is built
    // here.
    RebuildMeshList();
    // Derived again after each load, because the integer is stored and this float is not.
    m_MaskInteractionEnabled = m_MaskInteraction != 0 ? 1.0f : 0.0f;
    if (GetMaterialCount() <= 1)
    {
        // A renderer with fewer than two materials is brought up to two slots. The first id is
        // read before the resize and put back afterwards; with no material, slot 0 gets id 0.
        const int32_t first = GetMaterialCount() == 1 ? GetMaterial(0) : 0;
        SetMaterialCount(2);
        Renderer::SetMaterial(first, 0);
    }
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    // NaN fails the comparison and so becomes 0, as it does in clamp01 below.
    s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;
    // Must follow the line above, since the minimum is the lower limit here: a minimum of 0.8 with
    // a maximum of 0.5 gives a maximum of 0.8.
    s.maxParticleSize = s.maxParticleSize >= s.minParticleSize ? s.maxParticleSize : s.minParticleSize;
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    s.normalDirection = clamp01(s.normalDirection);
    s.flip = Vector3f(clamp01(s.flip.x), clamp01(s.flip.y), clamp01(s.flip.z));
}

void ParticleSystemRenderer::SetMaterial(int32_t instanceID, int32_t index)
{
    Super::SetMaterial(instanceID, index);
    // The hash is cleared for slot 0 even when the same material is set again; other slots leave
    // it alone.
    if (index == 0)
        m_Settings.layoutHash = 0;
}

void ParticleSystemRenderer::SetRenderMode(uint16_t mode)
{
    // Tested before the new mode is stored, so setting the current mode again keeps the hash.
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
    // One place is reserved for the end mark. Longer lists are cut, and a negative count becomes
    // an empty list that holds just the mark.
    count = std::clamp(count, 0, kParticleStreamListSize - 1);
    // Clearing first means the bytes behind the end mark do not depend on the previous list.
    std::memset(m_Settings.vertexStreams, 0, sizeof(m_Settings.vertexStreams));
    std::memcpy(m_Settings.vertexStreams, ids, size_t(count));
    m_Settings.vertexStreams[count] = kParticleStreamEnd;
    m_Settings.layoutHash = 0;
}

// Counts references that are set, whether or not they resolve. GetListedMeshCount counts the
// meshes that passed the checks in RebuildMeshList.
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

// Resolves the four references into m_MeshList without gaps: usable meshes in references 0 and 3
// become entries 0 and 1. An index into m_Meshes is therefore not an index into the list.
void ParticleSystemRenderer::RebuildMeshList()
{
    int32_t c = 0;
    for (int i = 0; i < 4; ++i)
    {
        Mesh* mesh = GetMesh(i);
        if (mesh == nullptr)
            continue;
        if (mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetData() == nullptr || mesh->GetIndices().empty())
        {
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "No mesh data available for mesh %s on particle system %s. Make sure Read/Write Enabled is set in "
                "the importer to work on the particle system renderer",
                mesh->GetName(), GetName());
            // The reference itself is dropped here, so the next rebuild does not warn about it
            // again. A mesh with the wrong number of sub meshes keeps its reference and is checked
            // anew at each rebuild.
            m_Meshes[i] = ShapeSourceRef<Mesh>();
            continue;
        }
        if (mesh->GetSubMeshCount() != 1)
        {
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Particle system meshes will only work with exactly one (1) sub mesh");
            continue;
        }
        mesh->AddUser(m_MeshList[c++]);
    }
    // Entries beyond the new count may still be linked from a longer earlier list.
    for (; c < 4; ++c)
        m_MeshList[c].Unlink();
    ConvertStrips();
}

// Rebuilds the triangle list of each entry from scratch. List c belongs to m_MeshList[c] and stays
// empty when that entry has no mesh or its mesh is not a strip, so it must run after any change to
// the entries.
void ParticleSystemRenderer::ConvertStrips()
{
    // Geometry jobs of this frame may still read the lists being replaced.
    bool any = false;
    for (const dynamic_array<uint32_t>& list : m_ConvertedIndices)
        any = any || !list.empty();
    // When the old lists are all empty there is nothing a job could be reading from them, and the
    // wait is skipped.
    if (any)
        SyncParticleGeometryJobs();
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    for (int c = 0; c < 4; ++c)
    {
        dynamic_array<uint32_t>& out = m_ConvertedIndices[c];
        // Cleared before the checks, so an entry that lost its mesh does not keep the old indices.
        out.clear();
        const Mesh* mesh = m_MeshList[c].mesh;
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1 ||
            mesh->GetSubMesh(0).topology != Mesh::kTopologyTriangleStrip || !mesh->GetIndices(0, strip, false))
            continue;
        // Windows with a repeated index are left out; odd ones swap their first two to keep the winding.
        for (size_t j = 0; j + 2 < strip.size(); ++j)
        {
            const uint32_t a = strip[j], b = strip[j + 1], d = strip[j + 2];
            if (a == b || b == d || a == d)
                continue;
            // The strip 0 1 2 3 gives the triangles 0 1 2 and 2 1 3. Parity comes from the
            // position in the strip, not from the number of triangles written, so skipped windows
            // do not upset the winding of later ones.
            out.push_back((j & 1u) ? b : a);
            out.push_back((j & 1u) ? a : b);
            out.push_back(d);
        }
    }
}

void ParticleSystemRenderer::OnMeshModified(void* receiver, int32_t, MessageArgument&)
{
    // The change may have touched the indices or the topology, and the converted copy does not
    // follow the mesh by itself.
    static_cast<ParticleSystemRenderer*>(receiver)->ConvertStrips();
}

// Here c counts linked entries, not array positions. While entry 0 is empty and entry 1 holds a
// mesh, GetListedMesh(0) returns the mesh of entry 1. A negative or too large c gives null.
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

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    ParticleRendererSettings& s = m_Settings;
    // A remap pass deals with object references, so the plain settings are skipped and just the
    // base class and the four meshes take part.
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
            // A stored list that is too long is cut to leave room for the end mark, as in
            // SetVertexStreams.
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
            // IsOldVersion(n) holds for version n and anything older, so data of version 2 passes
            // through the steps for 5, 4, 3 and 2. These steps need the fields read above, since
            // they test or replace them.
            if (transfer.IsOldVersion(5))
                s.applyActiveColorSpace = false;
            if (transfer.IsOldVersion(4))
                s.enableGPUInstancing = false;
            if (transfer.IsOldVersion(3) && s.renderMode == kParticleRenderMesh)
                s.renderAlignment = kParticleAlignLocal;
            // Older stretched particles stored the pivot at twice the present scale: a stored y of
            // 1 becomes 0.5.
            if (transfer.IsOldVersion(3) && s.renderMode == kParticleRenderStretched)
                s.pivot = s.pivot * 0.5f;
            if (transfer.IsOldVersion(2))
            {
                // If the mask is absent, 27 stays in place and yields the stream list 0, 1, 3, 4,
                // 5. The result replaces whatever the m_VertexStreams step left in the settings.
                int32_t mask = 27;
                transfer.Transfer(mask, "m_VertexStreamMask");
                ParticleStreamListFromMask(uint32_t(mask), s.vertexStreams);
                // In version 1 a mask other than 27 is taken as a sign that the streams were
                // customised, so the flag is switched on.
                if (transfer.IsOldVersion(1) && mask != 27)
                    s.useCustomVertexStreams = true;
            }
        }
        // Cleared after each read, because the settings and meshes behind the old hash may have
        // been replaced.
        s.layoutHash = 0;
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemRenderer)
