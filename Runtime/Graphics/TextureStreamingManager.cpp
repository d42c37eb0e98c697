/*
 * Keeps a registry of textures and renderers on the main thread and steers which mip each streamed
 * texture has loaded, within a memory budget. Update is the hub: it waits for the previous job,
 * takes over its results, queues uploads from the change list, refreshes one slice of renderers
 * and hands the snapshot to the next job. m_Data is shared with that job by reference count, so
 * registration calls made meanwhile go through Unshare and may replace it. m_Results and m_Job
 * have no such copy and may be written only after SyncJob. An object's streaming index is its
 * position in the manager's parallel arrays, -1 when unregistered.
 */
#include "Runtime/Graphics/TextureStreamingManager.h"

#include <cfloat>
#include <cmath>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    // Objects made at run time have negative IDs, which IDToPointer does not look up.
    Object* FindObject(int32_t instanceID)
    {
        return instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, false) : nullptr;
    }

    // Falls back to default-constructed settings while no QualitySettings object exists. The
    // fallback is static because a reference to it is returned.
    const QualitySetting& CurrentQuality()
    {
        static const QualitySetting kDefaults;
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr ? settings->GetCurrent() : kDefaults;
    }

    int GlobalMipLimit()
    {
        return std::max(Texture::GetMasterTextureLimit(), 0);
    }

    // The global mip limit can raise the quality setting's reduction but not lower it: setting 2
    // with limit 3 gives 3. The ceiling is 126 because 127 is kStreamingMipNone.
    int MaxReduction()
    {
        return std::clamp(std::max(CurrentQuality().streamingMipmapsMaxLevelReduction, GlobalMipLimit()), 0, 126);
    }

    bool DeviceSupportsStreaming()
    {
        return GetGraphicsCaps().supportsMipStreaming;
    }

    // Adapts the job to the untyped callback signature; Update also calls it directly when there
    // is no job queue.
    void RunStreamingJob(void* userData)
    {
        TextureStreamingJob(static_cast<TextureStreamingJobData*>(userData));
    }
}

int GetStreamingInitialMipReduction()
{
    return MaxReduction();
}

TextureStreamingManager::TextureStreamingManager()
    : m_Data(TextureStreamingData::Create()), m_Results(TextureStreamingResults::Create())
{
}

// The job writes into m_Job and m_Results, so it must have ended before either is destroyed.
TextureStreamingManager::~TextureStreamingManager()
{
    SyncJob();
    m_Data->Release();
    m_Results->Release();
}

// A budget of 0 counts as switched off. The value can therefore change without SetActive being
// called, for instance through SetMemoryBudget.
bool TextureStreamingManager::IsActive() const
{
    return DeviceSupportsStreaming() && m_Active && m_MemoryBudget != 0 && !m_Paused;
}

// Returns the slice size now in effect. A count passed to SetRenderersPerFrame shows up here after
// the next active Update.
int32_t TextureStreamingManager::GetRenderersPerFrame() const
{
    return m_Results->renderersPerSlice;
}

// Once this returns, the main thread may read and write m_Job and m_Results again, until the next
// job is scheduled.
void TextureStreamingManager::SyncJob()
{
    // Without a job queue (shut down, or never started) the job has run already.
    if (m_JobFence.HasGroup() && GetJobQueue() != nullptr)
        SyncFence(m_JobFence);
    ClearFenceWithoutSync(m_JobFence);
}

// Makes m_Data exclusively the manager's before a write. A running job holds its own reference, so
// the count is then 2: the manager drops its share and continues on a clone, while the job keeps
// reading the old snapshot. The pointer may change here, so references to records must be taken
// afterwards.
void TextureStreamingManager::Unshare()
{
    if (m_Data->GetRefCount() != 1)
    {
        TextureStreamingData* copy = m_Data->Clone();
        m_Data->Release();
        m_Data = copy;
    }
}

// Replaces the snapshot whether or not it is shared, so the result has one owner and needs no
// Unshare. Link positions may move, which makes any firstLink value or record reference obtained
// earlier stale.
void TextureStreamingManager::Compact()
{
    TextureStreamingData* copy = m_Data->CloneCompacted();
    m_Data->Release();
    m_Data = copy;
}

void TextureStreamingManager::UpdateLoadReduction()
{
    m_LoadReduction.store(m_Initialized && IsActive() ? MaxReduction() : 0, std::memory_order_relaxed);
}

// Registers a texture once; an index other than -1 means it is already known. Streamed and
// non-streamed textures are numbered separately, both from 0, so an index alone doesn't tell which
// list it belongs to. Lookups therefore also compare the stored pointer.
void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (!m_Initialized || texture.GetTextureStreamingIndex() != -1)
        return;
    Unshare();
    if (texture.IsStreamedTexture())
    {
        const uint8_t initial = uint8_t(IsActive() ? MaxReduction() : 0);
        const int32_t index = m_Data->AllocateTexture();
        TextureStreamingTexture& record = m_Data->textures[size_t(index)];
        record.texelCount = float(texture.GetDataWidth()) * float(texture.GetDataHeight());
        record.priority = int8_t(std::clamp(texture.GetStreamingMipmapsPriority(), -128, 127));
        // Equal requested and loaded mips mean that no load is in flight, so a new record is open
        // to a change at once.
        record.requestedMip = record.loadedMip = initial;
        ComputeStreamingChainSizes(record, texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat());
        // m_Streamed runs parallel to the snapshot's texture records. A record from the free list
        // has an index inside the array, while an appended one needs the array extended, with
        // empty slots set to null.
        GrowStreamingArray(m_Streamed, size_t(index) + 1);
        if (m_Streamed.size() <= size_t(index))
            m_Streamed.resize_initialized(size_t(index) + 1, nullptr);
        m_Streamed[size_t(index)] = &texture;
        ++m_StreamedCount;
        texture.SetTextureStreamingIndex(index);
    }
    else
    {
        // The size is kept so that the same amount leaves the total again.
        const uint64_t size = uint64_t(std::max<int64_t>(texture.GetRuntimeMemorySize(), 0));
        texture.SetTextureStreamingIndex(int32_t(m_NonStreamed.size()));
        m_NonStreamed.push_back(&texture);
        m_NonStreamedSizes.push_back(size);
        m_NonStreamedMemory += size;
    }
    m_Dirty = true;
}

// Streamed records keep their index for life: the slot is nulled and its record goes to the free
// list. The non-streamed list stays dense by moving its last entry into the gap.
void TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int32_t index = texture.GetTextureStreamingIndex();
    if (index < 0)
        return;
    Unshare();
    if (size_t(index) < m_Streamed.size() && m_Streamed[size_t(index)] == &texture)
    {
        m_Data->FreeTexture(index);
        m_Streamed[size_t(index)] = nullptr;
        --m_StreamedCount;
    }
    else if (size_t(index) < m_NonStreamed.size() && m_NonStreamed[size_t(index)] == &texture)
    {
        // Subtracts the size recorded at registration, since the texture's current size may differ
        // and would leave the unsigned total wrong.
        m_NonStreamedMemory -= m_NonStreamedSizes[size_t(index)];
        const size_t last = m_NonStreamed.size() - 1;
        m_NonStreamed[size_t(index)] = m_NonStreamed[last];
        m_NonStreamedSizes[size_t(index)] = m_NonStreamedSizes[last];
        m_NonStreamed[size_t(index)]->SetTextureStreamingIndex(index);
        m_NonStreamed.pop_back();
        m_NonStreamedSizes.pop_back();
    }
    // Must follow the swap above: when the removed texture is itself the last entry, the swap has
    // just written its old index back.
    texture.SetTextureStreamingIndex(-1);
    m_Dirty = true;
}

// For a renderer already registered this just refreshes its flags. Its textures are not gathered
// here but when UpdateRendererSlice reaches it.
void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (!m_Initialized)
        return;
    Unshare();
    // Repacks once more than a fifth of the links are freed, for example 201 of 1000. Update does
    // the same at a tenth, but only while streaming is active.
    if (m_Data->MoreLinksFreeThan(0.2))
        Compact();
    if (renderer.GetTextureStreamingIndex() == -1)
    {
        // The record and the pointer are appended together, so both arrays have the same length
        // and one index serves both.
        GrowStreamingArray(m_Data->renderers, m_Data->renderers.size() + 1);
        m_Data->renderers.push_back(TextureStreamingRenderer());
        renderer.SetTextureStreamingIndex(int32_t(m_Renderers.size()));
        m_Renderers.push_back(&renderer);
    }
    UpdateRendererRecord(renderer, false);
}

// Mirrors the renderer's state into the enabled bit. The gather bit is set on the change from
// disabled to enabled, or when forced, so an unchanged renderer doesn't rebuild its links on every
// visit. Disabling keeps the links in place.
void TextureStreamingManager::UpdateRendererRecord(Renderer& renderer, bool forceGather)
{
    TextureStreamingRenderer& record = m_Data->renderers[size_t(renderer.GetTextureStreamingIndex())];
    const bool active = renderer.GetGameObjectPtr() != nullptr && renderer.GetGameObject().IsActive();
    if (active && renderer.GetEnabled())
    {
        if ((record.uses & kStreamingEnabledBit) == 0 || forceGather)
            record.uses |= kStreamingGatherBit;
        record.uses |= kStreamingEnabledBit;
    }
    else
        record.uses &= ~kStreamingEnabledBit;
}

void TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    const int32_t index = renderer.GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != &renderer)
        return;
    Unshare();
    // The link block must be freed before the last record overwrites this one, or its position and
    // length would be lost.
    m_Data->ClearRendererLinks(m_Data->renderers[size_t(index)]);
    const size_t last = m_Renderers.size() - 1;
    m_Data->renderers[size_t(index)] = m_Data->renderers[last];
    m_Data->renderers.pop_back();
    m_Renderers[size_t(index)] = m_Renderers[last];
    // When the removed renderer is the last entry, this writes its own index back; the -1 set at
    // the end corrects that.
    m_Renderers[size_t(index)]->SetTextureStreamingIndex(index);
    m_Renderers.pop_back();
    renderer.SetTextureStreamingIndex(-1);
}

// Drops the owning renderer's links at once and marks it for a new gather on its slice's next
// turn. If the renderer is disabled the mark isn't set, but its enabled bit is cleared, so
// enabling it again triggers the gather.
void TextureStreamingManager::OnMaterialTextureChanged(Material& material)
{
    if (!m_Initialized)
        return;
    Renderer* renderer = dynamic_ludex_cast<Renderer>(FindObject(material.GetOwnerInstanceID()));
    const int32_t index = renderer != nullptr ? renderer->GetTextureStreamingIndex() : -1;
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != renderer)
        return;
    Unshare();
    m_Data->ClearRendererLinks(m_Data->renderers[size_t(index)]);
    UpdateRendererRecord(*renderer, true);
}

// Adds one texture use if the texture is streamed by this manager; other textures are skipped. The
// pointer comparison is needed because a non-streamed texture can carry the same index.
void TextureStreamingManager::AddLink(dynamic_array<TextureStreamingLink>& links, int32_t textureInstanceID,
    float metric, float scaleX, float scaleY)
{
    Texture2D* texture = dynamic_ludex_cast<Texture2D>(FindObject(textureInstanceID));
    if (texture == nullptr)
        return;
    const int32_t index = texture->GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Streamed.size() || m_Streamed[size_t(index)] != texture)
        return;
    // Tiling repeats the texture over the surface, so the metric shrinks by the tiled area: metric
    // 4 with a 2 by 2 scale becomes 1. A product below 1e-6, zero and negative ones included,
    // counts as 1, which avoids dividing by zero.
    float scale = scaleX * scaleY;
    if (scale < 1e-6f)
        scale = 1.0f;
    links.push_back(TextureStreamingLink{index, metric / scale});
    m_Data->textures[size_t(index)].loadedMip |= kStreamingReferencedBit;
}

// Rebuilds the links of one renderer from its mesh metrics, materials and lightmaps. They are
// collected in a temporary list first because AllocateLinks needs the final count. The mesh comes
// from a MeshFilter, or failing that from a SkinnedMeshRenderer.
void TextureStreamingManager::GatherRendererTextures(Renderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter != nullptr ? dynamic_ludex_cast<Mesh>(FindObject(filter->GetSharedMesh())) : nullptr;
    SkinnedMeshRenderer* skinned = go != nullptr && mesh == nullptr
        ? go->QueryComponent<SkinnedMeshRenderer>()
        : nullptr;
    if (skinned != nullptr)
        mesh = skinned->GetMesh();
    if (mesh == nullptr)
        return;
    const float metric0 = mesh->GetMeshMetric(0), metric1 = mesh->GetMeshMetric(1);
    dynamic_array<TextureStreamingLink> links(kMemTempAlloc);
    if (metric0 > 0.0f)
        for (int32_t m = 0; m < renderer.GetMaterialCount(); ++m)
        {
            Material* material = dynamic_ludex_cast<Material>(FindObject(renderer.GetMaterial(m)));
            if (material == nullptr)
                continue;
            for (const auto& entry : material->GetSavedProperties().m_TexEnvs)
                AddLink(links, entry.second.m_Texture, metric0, entry.second.m_Scale.x, entry.second.m_Scale.y);
        }
    LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    // A mesh without a second UV set is lightmapped with its first.
    const float lightmapMetric = metric1 > 0.0f ? metric1 : metric0;
    // An index at or beyond the lightmap count means there is no entry to read. The lightmap's
    // scale in st[0] and st[1] plays the part of a material's tiling.
    if (lightmaps != nullptr && lightmapMetric > 0.0f && renderer.GetLightmapIndex() < lightmaps->GetLightmaps().size())
    {
        const LightmapData& data = lightmaps->GetLightmaps()[renderer.GetLightmapIndex()];
        const float* st = renderer.GetLightmapST();
        AddLink(links, data.m_Lightmap.GetInstanceID(), lightmapMetric, st[0], st[1]);
        AddLink(links, data.m_DirLightmap.GetInstanceID(), lightmapMetric, st[0], st[1]);
    }
    TextureStreamingRenderer& record = m_Data->renderers[size_t(renderer.GetTextureStreamingIndex())];
    // Freeing comes before allocating so that a block of the same length can be reused straight
    // away. It also runs for an empty list, so outdated links disappear.
    m_Data->ClearRendererLinks(record);
    if (links.empty())
        return;
    record.firstLink = m_Data->AllocateLinks(uint32_t(links.size()));
    for (size_t i = 0; i < links.size(); ++i)
        m_Data->links[size_t(record.firstLink) + i] = links[i];
    // The count can simply be merged in with OR because ClearRendererLinks has zeroed those bits;
    // the gather and enabled bits are untouched.
    record.uses |= uint32_t(links.size()) & kStreamingLinkCountMask;
}

// Refreshes one slice of consecutive renderers, spreading the cost over several frames. With 1200
// renderers and 512 per slice, slice 2 covers 1024 to 1199. It writes to the snapshot, so the
// caller must have unshared it.
void TextureStreamingManager::UpdateRendererSlice(int32_t slice)
{
    const int32_t per = std::max(m_Results->renderersPerSlice, 1);
    const int32_t end = std::min(int32_t(m_Renderers.size()), (slice + 1) * per);
    for (int32_t i = slice * per; i < end; ++i)
    {
        Renderer& renderer = *m_Renderers[size_t(i)];
        UpdateRendererRecord(renderer, false);
        if (m_Data->renderers[size_t(i)].uses & kStreamingGatherBit)
        {
            GatherRendererTextures(renderer);
            m_Data->renderers[size_t(i)].uses &= ~kStreamingGatherBit;
        }
        const AABB& bounds = renderer.GetWorldAABB();
        const Matrix4x4f& world = renderer.GetTransformInfo().worldMatrix;
        float axes[3] = {Magnitude(world.GetAxisX()), Magnitude(world.GetAxisY()), Magnitude(world.GetAxisZ())};
        // After sorting, the two largest axis lengths give the greatest area scale over any pair
        // of axes: lengths 1, 3 and 2 yield 6.
        std::sort(axes, axes + 3);
        TextureStreamingRenderer& record = m_Data->renderers[size_t(i)];
        record.center = bounds.GetCenter();
        record.extents = bounds.GetExtent();
        record.scale = axes[1] * axes[2];
    }
}

// Completes finished uploads by setting the loaded mip to the requested one, keeping the
// referenced bit. The count is rebuilt from nothing, so textures removed in mid-load drop out of
// it.
void TextureStreamingManager::RecountLoadsInFlight()
{
    Unshare();
    uint64_t inFlight = 0;
    for (size_t i = 0; i < m_Streamed.size(); ++i)
    {
        Texture2D* texture = m_Streamed[i];
        if (texture == nullptr)
            continue;
        TextureStreamingTexture& record = m_Data->textures[i];
        if (record.RequestedMip() == record.LoadedMip())
            continue;
        if (texture->IsUploadDone())
            record.loadedMip = uint8_t((record.loadedMip & kStreamingReferencedBit) | record.RequestedMip());
        else
            ++inFlight;
    }
    m_LoadsInFlight = inFlight;
}

// Queues an upload and records it. From then on a requested mip that differs from the loaded one
// marks the load as in flight. The mip is raised to the global limit first, and if the upload is
// refused the record and counters stay as they were.
bool TextureStreamingManager::RequestMip(int32_t index, int mip)
{
    Texture2D* texture = m_Streamed[size_t(index)];
    mip = std::max(mip, GlobalMipLimit());
    if (texture == nullptr || !texture->QueueStreamingUpload(mip))
        return false;
    m_Data->textures[size_t(index)].requestedMip = uint8_t(mip & 0x7F);
    ++m_LoadsInFlight;
    ++m_Stats.mipChangesIssued;
    return true;
}

// Starts uploads from the front of the finished job's change list. With 4 requests allowed and 1
// in flight, 3 entries are looked at; entries skipped below also use up the allowance. Signed
// 64-bit arithmetic lets the slots go negative when the limit was lowered, and the clamp makes
// that 0.
void TextureStreamingManager::ApplyMipChanges()
{
    const int64_t slots = int64_t(CurrentQuality().streamingMipmapsMaxFileIORequests) - int64_t(m_LoadsInFlight);
    const int32_t allowance = int32_t(std::clamp<int64_t>(slots, 0, m_LastChangeCount));
    for (int32_t i = 0; i < allowance && size_t(i) < m_Results->changeList.size(); ++i)
    {
        const int32_t index = m_Results->changeList[size_t(i)];
        if (index < 0 || size_t(index) >= m_Streamed.size() || size_t(index) >= m_LastResults.size() ||
            !m_Data->valid[size_t(index)])
            continue;
        const TextureStreamingTexture& record = m_Data->textures[size_t(index)];
        const uint8_t budget = m_LastResults[size_t(index)].budgetMip;
        // A texture with a load in flight is left alone until RecountLoadsInFlight has settled it.
        if (record.RequestedMip() == record.LoadedMip() && budget != record.LoadedMip())
            RequestMip(index, budget);
    }
}

// Brings textures back towards full resolution while streaming is inactive, a few per Update
// within the request limit. The job's sorted order is followed when it covers the same number of
// records; otherwise, as after results were resized to 0, plain index order is used.
void TextureStreamingManager::RestoreFullResolution()
{
    Unshare();
    int64_t allowance = std::max<int64_t>(
        int64_t(CurrentQuality().streamingMipmapsMaxFileIORequests) - int64_t(m_LoadsInFlight), 0);
    const bool sorted = m_Results->sortedOrder.size() == m_Data->textures.size();
    const int target = GlobalMipLimit();
    for (size_t i = 0; i < m_Data->textures.size() && allowance > 0; ++i)
    {
        const int32_t index = sorted ? m_Results->sortedOrder[i] : int32_t(i);
        const TextureStreamingTexture& record = m_Data->textures[size_t(index)];
        if (!m_Data->valid[size_t(index)] || record.LoadedMip() == 0 || record.RequestedMip() == 0)
            continue;
        RequestMip(index, target);
        // An attempt costs allowance even when the upload is refused, which bounds the number of
        // tries per call.
        --allowance;
    }
}

// Tells whether a live texture has yet to reach its target: the last budget mip where a result
// exists, else the mip last requested. Loaded 2 with budget mip 0 keeps the restoring going.
bool TextureStreamingManager::NeedsReset() const
{
    for (size_t i = 0; i < m_Data->textures.size(); ++i)
    {
        if (!m_Data->valid[i])
            continue;
        const TextureStreamingTexture& record = m_Data->textures[i];
        const int target = i < m_LastResults.size() ? m_LastResults[i].budgetMip : record.RequestedMip();
        if (record.LoadedMip() != target)
            return true;
    }
    return false;
}

// Keeps the manager's own copy of the mips, because the next job rewrites m_Results while the main
// thread may still need the previous values.
void TextureStreamingManager::CopyLastResults()
{
    m_LastResults.resize_uninitialized(m_Results->results.size());
    for (size_t i = 0; i < m_LastResults.size(); ++i)
        m_LastResults[i] = LastResult{m_Results->results[i].desiredMip, m_Results->results[i].budgetMip};
    m_LastChangeCount = m_Results->changeCount;
}

// Sets the mips of live textures to the global limit, which NeedsReset then uses as their target.
// The wait comes first because a running job writes the same array.
void TextureStreamingManager::ResetResults()
{
    SyncJob();
    const uint8_t full = uint8_t(GlobalMipLimit());
    for (size_t i = 0; i < m_Results->results.size() && i < m_Data->valid.size(); ++i)
        if (m_Data->valid[i])
            m_Results->results[i].desiredMip = m_Results->results[i].budgetMip = full;
    CopyLastResults();
}

// Explicit cameras come first; on-screen and off-screen ones join when both the manager's flag and
// the quality setting allow it. Their mip bias and field-of-view scale keep the defaults, 0 and 1.
void TextureStreamingManager::GatherCameras()
{
    m_Job.cameras = m_ExplicitCameras;
    if (!m_IncludeAllCameras || !CurrentQuality().streamingMipmapsAddAllCameras)
        return;
    const RenderManager& manager = GetRenderManager();
    for (const dynamic_array<int32_t>* list : {&manager.GetOnScreenCameraIDs(), &manager.GetOffScreenCameraIDs()})
        for (int32_t id : *list)
        {
            Camera* camera = dynamic_ludex_cast<Camera>(FindObject(id));
            if (camera == nullptr)
                continue;
            TextureStreamingCamera entry;
            entry.position = camera->GetPosition();
            entry.fieldOfView = camera->GetFieldOfView();
            entry.pixelHeight = int32_t(camera->GetScreenViewportRect().height);
            m_Job.cameras.push_back(entry);
        }
}

// Fills the parameter block and returns false when there are no textures or no renderers to
// calculate for. In that case m_Job.results stays null, so the next Update leaves the statistics
// alone. Job and snapshot must both be idle here.
bool TextureStreamingManager::PrepareJob(int32_t slice, uint64_t budget, int minMip, int maxReduction)
{
    if (m_Data->textureCount == 0 || m_Data->renderers.empty())
        return false;
    TextureStreamingResults& results = *m_Results;
    results.maxReduction = uint8_t(maxReduction);
    results.minMip = uint8_t(minMip);
    results.Resize(int32_t(m_Data->textures.size()), int32_t(m_Data->renderers.size()));
    results.SetChangeListSize(CurrentQuality().streamingMipmapsMaxFileIORequests);
    // Resizing can lower the slice count, so a slice that no longer exists falls back to the
    // first.
    m_Job.slice = slice < results.sliceCount ? slice : 0;
    m_Job.memoryBudget = budget;
    m_Job.nonStreamedMemory = m_NonStreamedMemory;
    m_Job.minMip = minMip;
    m_Job.maxReduction = maxReduction;
    m_Job.forceReduction = m_ForceBudgetReduction;
    m_Job.results = m_Results;
    GatherCameras();
    for (size_t i = 0; i < m_Data->textures.size(); ++i)
        m_Data->valid[i] = m_Data->textures[i].texelCount >= 0.0f ? 1 : 0;
    // The job's reference is taken last, after the valid flags are written, so that no write hits
    // a snapshot already marked as shared. The job gives it back when it ends.
    m_Data->AddRef();
    m_Job.data = m_Data;
    return true;
}

// Without streaming nothing is held back, so all four figures equal the full chains from mip 0
// plus the non-streamed memory.
void TextureStreamingManager::RecomputeMemoryStats()
{
    uint64_t full = m_NonStreamedMemory;
    for (size_t i = 0; i < m_Data->textures.size(); ++i)
        if (!m_Data->textures[i].IsFree())
            full += uint64_t(m_Data->textures[i].ChainSize(0));
    m_Stats.nonStreamedMemory = m_NonStreamedMemory;
    m_Stats.fullResolution = m_Stats.current = m_Stats.target = m_Stats.desired = full;
}

// The order matters: wait for the job, read its figures, settle finished loads so that their slots
// are free, copy the results, issue changes, and only then refill the job's inputs.
void TextureStreamingManager::Update()
{
    if (!m_Initialized)
        return;
    SyncJob();
    // A non-null pointer marks a run whose figures haven't been read yet; clearing it ensures they
    // are taken once.
    if (m_Job.results != nullptr)
    {
        m_Stats.current = m_Job.currentMemory;
        m_Stats.target = m_Job.targetMemory;
        m_Stats.desired = m_Job.desiredMemory;
        m_Stats.fullResolution = m_Job.fullResolutionMemory;
        m_Job.results = nullptr;
    }
    m_JobScheduled = false;
    if (m_LoadsInFlight > 0)
        RecountLoadsInFlight();
    if (IsActive())
    {
        // The writes below go straight into m_Data, so it must have a single owner from here until
        // PrepareJob adds the job's reference.
        Unshare();
        CopyLastResults();
        if (m_RenderersPerFrame != m_Results->renderersPerSlice)
            m_Results->SetRenderersPerSlice(m_RenderersPerFrame);
        m_Stats.nonStreamedMemory = m_NonStreamedMemory;
        m_Stats.budget = m_MemoryBudget;
        ApplyMipChanges();
        if (m_Data->MoreLinksFreeThan(0.1))
            Compact();
        if (m_Results->MoreResultsUnusedThan(0.1))
        {
            TextureStreamingResults* copy = m_Results->CloneCompacted();
            m_Results->Release();
            m_Results = copy;
        }
        // Wraps round after the last slice, and also when the slice count has fallen below the
        // counter.
        if (m_SliceCounter >= m_Results->sliceCount)
            m_SliceCounter = 0;
        UpdateRendererSlice(m_SliceCounter);
        if (PrepareJob(m_SliceCounter, m_MemoryBudget, GlobalMipLimit(), MaxReduction()))
        {
            if (GetJobQueue() != nullptr)
                ScheduleJob(m_JobFence, &RunStreamingJob, &m_Job);
            else
                RunStreamingJob(&m_Job);
            m_JobScheduled = true;
        }
        ++m_SliceCounter;
    }
    else
    {
        if (m_NeedsReset)
        {
            RestoreFullResolution();
            m_NeedsReset = NeedsReset();
        }
        if (m_Dirty)
        {
            RecomputeMemoryStats();
            m_Dirty = false;
        }
    }
    UpdateLoadReduction();
    // Explicit cameras last for one Update, active or not, so callers must add them again before
    // the next.
    m_ExplicitCameras.clear();
}

// Picks up objects that existed before the first activation, because AddTexture and AddRenderer
// ignore calls until m_Initialized is set. Renderers outside a scene are left out.
void TextureStreamingManager::RegisterExisting()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture2D>(), objects);
    for (Object* object : objects)
        AddTexture(*static_cast<Texture2D*>(object));
    objects.clear();
    Object::FindObjectsOfType(TypeOf<Renderer>(), objects);
    for (Object* object : objects)
        if (static_cast<Renderer*>(object)->IsInScene())
            AddRenderer(*static_cast<Renderer*>(object));
}

// Switching off doesn't unregister anything: m_Initialized stays set, so textures and renderers
// are still tracked. Switching on again therefore just forces enabled renderers to gather anew.
void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    if (DeviceSupportsStreaming() && active)
    {
        const bool first = !m_Initialized;
        // Has to precede RegisterExisting, whose AddTexture and AddRenderer calls would otherwise
        // return at once.
        m_Initialized = true;
        if (first)
            RegisterExisting();
        else
            for (Renderer* renderer : m_Renderers)
                UpdateRendererRecord(*renderer, true);
    }
    else
    {
        // The job writes into the result arrays, so it must end before they are emptied.
        SyncJob();
        m_Results->Resize(0, 0);
    }
    // Reached with active set on a device without mip streaming too; registration then works
    // although IsActive stays false.
    if (active)
        m_Initialized = true;
    else
    {
        ResetResults();
        m_NeedsReset = true;
        m_Dirty = true;
    }
    UpdateLoadReduction();
}

// Converts megabytes to bytes in double precision: 0.5 becomes 524288. Zero, negative and NaN
// inputs all give 0, which turns streaming off and starts the return to full resolution.
void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    const uint64_t bytes = megabytes > 0.0f ? uint64_t(double(megabytes) * 1024.0 * 1024.0) : 0;
    if (bytes == m_MemoryBudget)
        return;
    m_MemoryBudget = bytes;
    m_Dirty = true;
    if (bytes == 0)
    {
        ResetResults();
        m_NeedsReset = true;
    }
    UpdateLoadReduction();
}

// Just stores the wish. Update applies it after waiting for the job, since the slices can't be
// rearranged while a job uses them.
void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (DeviceSupportsStreaming() && m_Active && count > 0)
        m_RenderersPerFrame = count;
}

void TextureStreamingManager::AddStreamingCamera(const TextureStreamingCamera& camera)
{
    m_ExplicitCameras.push_back(camera);
}

// Returns -1 for a texture this manager doesn't stream; the referenced bit is masked out of the
// result.
int TextureStreamingManager::GetLoadedMip(const Texture2D& texture) const
{
    const int32_t index = texture.GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Streamed.size() || m_Streamed[size_t(index)] != &texture)
        return -1;
    return m_Data->textures[size_t(index)].LoadedMip();
}

// Also returns -1 for a texture registered after the results were last sized, which has no entry
// yet.
int TextureStreamingManager::GetBudgetMip(const Texture2D& texture) const
{
    const int32_t index = texture.GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Streamed.size() || m_Streamed[size_t(index)] != &texture ||
        size_t(index) >= m_Results->results.size())
        return -1;
    return m_Results->results[size_t(index)].budgetMip;
}

// Returns to the state of a fresh manager. Objects get index -1 before the lists are cleared, so
// they can be registered again and don't point into the new, empty arrays.
void TextureStreamingManager::Reset()
{
    SyncJob();
    // The results it points to are released below, so the next Update must not treat this run as
    // waiting to be read.
    m_Job.results = nullptr;
    for (Texture2D* texture : m_Streamed)
        if (texture != nullptr)
            texture->SetTextureStreamingIndex(-1);
    for (Texture2D* texture : m_NonStreamed)
        texture->SetTextureStreamingIndex(-1);
    for (Renderer* renderer : m_Renderers)
        renderer->SetTextureStreamingIndex(-1);
    m_Streamed.clear();
    m_NonStreamed.clear();
    m_NonStreamedSizes.clear();
    m_Renderers.clear();
    m_Data->Release();
    m_Results->Release();
    m_Data = TextureStreamingData::Create();
    m_Results = TextureStreamingResults::Create();
    m_LastResults.clear();
    m_ExplicitCameras.clear();
    m_LastChangeCount = 0;
    m_NonStreamedMemory = 0;
    m_Stats = TextureStreamingStats();
    m_StreamedCount = 0;
    m_SliceCounter = 0;
    m_RenderersPerFrame = 512;
    m_LoadsInFlight = 0;
    m_MemoryBudget = 512ull * 1024 * 1024;
    m_NeedsReset = m_Active = m_Paused = m_ForceBudgetReduction = m_Initialized = m_JobScheduled = m_Dirty = false;
    m_IncludeAllCameras = true;
    m_LoadReduction.store(0, std::memory_order_relaxed);
}

// Created on the first call; C++ guarantees that the initialisation of a local static runs once,
// even with several threads calling.
TextureStreamingManager& GetTextureStreamingManager()
{
    static TextureStreamingManager s_TextureStreamingManager;
    return s_TextureStreamingManager;
}
