/*
 * Stores renderers in parallel node, bounds and visibility arrays, where a renderer's handle is
 * its index into all three, so code that moves a node moves all three entries and tells the
 * renderer its new handle. The lock counter decides whether additions and removals happen at once
 * or are queued until ApplyPendingChanges. In a frame, ApplyPendingChangesAndRebuild settles the
 * queue and, when due, lays out the static prefix. Cull results then arrive through the global
 * callback into NotifyVisible, and NotifyInvisibleAndApply closes the frame by rolling the
 * visibility bits.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/OcclusionCullingSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RendererScene> s_RendererScene(kMemRenderer, 16, "Renderers", "RendererScene");

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

void SetRendererSceneOcclusionDirty()
{
    if (s_RendererScene.IsInitialized())
        s_RendererScene->SetOcclusionDirty();
}

RendererScene::RendererScene()
    : m_Nodes(kMemDynamicArray)
    , m_Bounds(kMemDynamicArray)
    , m_Visibility(kMemDynamicArray)
    , m_PendingAdd(kMemDynamicArray)
    , m_PendingRemovals(kMemDynamicArray)
    , m_PendingRemovedRenderers(kMemDynamicArray)
    , m_IntermediateRenderers(kMemRenderer)
    , m_IterationLock(0)
    , m_StaticCount(0)
    , m_OcclusionHandle(nullptr)
    , m_OcclusionDataID(0)
    , m_OcclusionQueryData(nullptr)
    // Settings that came before the scene was made are looked at once.
    , m_OcclusionDirty(true)
{
    // The callback list is global, so the scene passes itself as user data and OnVisibleRenderers
    // compares it with the culled scene. The destructor must unregister the same function and
    // pointer pair, or the list would keep a dangling pointer.
    GlobalCallbacks::Get().visibleRenderers.Register(&RendererScene::OnVisibleRenderers, this);
}

RendererScene::~RendererScene()
{
    GlobalCallbacks::Get().visibleRenderers.Unregister(&RendererScene::OnVisibleRenderers, this);
    if (m_OcclusionQueryData != nullptr)
        LUDEX_FREE(kMemCulling, m_OcclusionQueryData);
}

int32_t RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (IsLocked())
    {
        // True when this renderer's old node is still waiting to be dropped. Such an entry is
        // queued with add false: if the renderer at handle 5 is removed and added again under one
        // lock, the first registration pass skips it, node 5 is dropped, and the last pass
        // registers it.
        const bool removing =
            std::find(m_PendingRemovedRenderers.begin(), m_PendingRemovedRenderers.end(), &renderer) !=
            m_PendingRemovedRenderers.end();
        auto it = std::find_if(m_PendingAdd.begin(), m_PendingAdd.end(), [&](const PendingAdd& entry) {
            return entry.renderer == &renderer;
        });
        // A renderer already queued has its entry updated, so it never registers twice from two
        // entries.
        if (it != m_PendingAdd.end())
            it->add = !removing;
        else
            m_PendingAdd.push_back(PendingAdd{&renderer, !removing});
        return -1;
    }
    const int32_t handle = int32_t(m_Nodes.size());
    SceneNode node{};
    node.renderer = &renderer;
    node.dynamicOccludee = 1;
    // -1 means the node belongs to no static slot; PermuteStaticNodes leaves such nodes wherever
    // the swaps put them.
    node.staticIndex = -1;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= int32_t(m_Nodes.size()))
    {
        LUDEX_LOG_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    BaseRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // The renderer may be gone before the removal settles: nothing reads it through the node.
        node.removed = 1;
        node.renderer = nullptr;
        // A second removal of the same handle under the lock finds the node already emptied,
        // returns null and must not queue the handle twice, or the later pass would remove
        // whatever had moved into that slot.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
        {
            m_PendingRemovals.push_back(handle);
            m_PendingRemovedRenderers.push_back(renderer);
        }
        return renderer;
    }
    if (handle < m_StaticCount)
    {
        // Baked occlusion data indexes the static slots: keep the slot, empty.
        node.renderer = nullptr;
        // With no visibility bits left, the empty slot takes no part in the visible and invisible
        // notifications. The slot itself goes in ClearOcclusion.
        m_Visibility[size_t(handle)] = 0;
        return renderer;
    }
    SwapRemove(handle);
    return renderer;
}

// Fills the hole with the last node, so removal takes constant time but changes one other handle:
// with 10 nodes, removing 4 moves node 9 to 4 and its renderer is told 4. It must not be used
// inside a live static prefix, where position equals static index; RemoveRenderer handles those
// slots first, and ClearOcclusion zeroes the static count before calling it.
void RendererScene::SwapRemove(int32_t handle)
{
    const int32_t last = int32_t(m_Nodes.size()) - 1;
    // An empty last node moves too: dropping it instead would leave the removed node in place.
    if (handle != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[size_t(last)];
        m_Bounds[size_t(handle)] = m_Bounds[size_t(last)];
        m_Visibility[size_t(handle)] = m_Visibility[size_t(last)];
        if (BaseRenderer* moved = m_Nodes[size_t(handle)].renderer)
            moved->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::RemoveFromPendingAdd(BaseRenderer& renderer)
{
    // Entries are emptied, not erased, because RegisterPending may be walking this array by index
    // when a renderer is forgotten.
    for (PendingAdd& entry : m_PendingAdd)
        if (entry.renderer == &renderer)
            entry.renderer = nullptr;
}

bool RendererScene::IsPendingAdd(const BaseRenderer& renderer) const
{
    return std::any_of(m_PendingAdd.begin(), m_PendingAdd.end(), [&](const PendingAdd& entry) {
        return entry.renderer == &renderer;
    });
}

void RendererScene::SetLocked(bool locked)
{
    // Unlocking here applies nothing; EndCulling does that once the count is back to zero.
    m_IterationLock += locked ? 1 : -1;
    m_IntermediateRenderers.SetLocked(locked);
}

void RendererScene::EndCulling()
{
    SetLocked(false);
    if (!IsLocked())
        ApplyPendingChanges();
}

void RendererScene::RegisterPending(bool add)
{
    // A renderer may forget itself or another queued one while it registers: entries are read anew.
    for (size_t i = 0; i < m_PendingAdd.size(); ++i)
    {
        BaseRenderer* renderer = m_PendingAdd[i].renderer;
        if (renderer != nullptr && m_PendingAdd[i].add == add)
        {
            // Cleared before the call, so IsPendingAdd already answers false while the renderer
            // refreshes and the entry cannot be handled again.
            m_PendingAdd[i].renderer = nullptr;
            renderer->RefreshSceneState(false);
        }
    }
}

void RendererScene::ApplyPendingChanges()
{
    // New nodes go on the end, so the queued removal handles still point at the right nodes
    // afterwards. Should a removal then move a new node, SwapRemove updates its handle.
    RegisterPending(true);
    if (!m_PendingRemovals.empty())
    {
        // Highest first, so that no move touches a handle still to be removed.
        std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
        // With 6 nodes and removals 2 and 5, taking 5 first just pops it, then node 4 fills slot
        // 2. Taking 2 first would move the removed node 5 into slot 2 and leave it there, as
        // handle 5 would no longer exist.
        for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        {
            const int32_t handle = m_PendingRemovals[i];
            if (handle < int32_t(m_Nodes.size()))
                RemoveRenderer(handle);
        }
        m_PendingRemovals.clear();
        m_PendingRemovedRenderers.clear();
    }
    // These renderers had a node among the removals, so they register only now that the old node
    // is gone.
    RegisterPending(false);
    m_PendingAdd.clear();
}

void RendererScene::NotifyVisible(const int32_t* staticIndices, size_t staticCount, const int32_t* dynamicIndices,
    size_t dynamicCount)
{
    const size_t count = m_Visibility.size();
    for (size_t i = 0; i < staticCount; ++i)
        if (staticIndices[i] >= 0 && staticIndices[i] < m_StaticCount)
            m_Visibility[size_t(staticIndices[i])] |= kVisibleNow;
    for (size_t i = 0; i < dynamicCount; ++i)
    {
        // Dynamic indices count from the end of the static prefix: with 100 static nodes, dynamic
        // index 5 is node 105. A negative index wraps in this sum, which is why its sign is tested
        // before the result is used.
        const size_t index = size_t(m_StaticCount) + size_t(dynamicIndices[i]);
        if (dynamicIndices[i] >= 0 && index < count)
            m_Visibility[index] |= kVisibleNow;
    }
    // Locked: a message handler that changes the scene only queues its change.
    SetLocked(true);
    for (size_t i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = m_Nodes[i].renderer;
        // Only the exact value 1 earns a message. A node also visible last frame holds 3, and one
        // already told this frame holds 5, so a second camera seeing the same renderer sends
        // nothing more.
        if (m_Visibility[i] != kVisibleNow || renderer == nullptr || m_Nodes[i].removed)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        renderer->BecameVisible();
    }
    // Unlocks without applying, so changes queued by the handlers do not shift handles here; they
    // wait for a later EndCulling or ApplyPendingChanges.
    SetLocked(false);
}

void RendererScene::OnVisibleRenderers(void* self, RendererScene& culled, const int32_t* staticIndices,
    size_t staticCount, const int32_t* dynamicIndices, size_t dynamicCount)
{
    if (self == &culled)
        culled.NotifyVisible(staticIndices, staticCount, dynamicIndices, dynamicCount);
}

void RendererScene::NotifyInvisibleAndApply()
{
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        BaseRenderer* renderer = m_Nodes[i].renderer;
        // Visible last frame only; a renderer removed meanwhile was told when it left.
        if ((m_Visibility[i] & (kVisibleNow | kVisibleLastFrame)) == kVisibleLastFrame && renderer != nullptr &&
            !m_Nodes[i].removed && renderer->IsVisibleInScene())
            renderer->BecameInvisible();
    }
    // Now becomes last frame and the other bits drop. A renderer first seen goes 1, then 5 once
    // told, and rolls to 2. Seen again it is 3, gets no message and rolls to 2. Unseen it stays 2,
    // is told it became invisible, and rolls to 0.
    for (uint8_t& bits : m_Visibility)
        bits = uint8_t((bits & kVisibleNow) << 1);
    EndCulling();
}

int32_t GetOcclusionStaticRendererCount(const OcclusionSceneEntry* entries, int32_t count)
{
    // Negative sizes count as zero and the sum is 64-bit, so sizes 3, -1 and 4 give 7 and a huge
    // total is capped instead of wrapping.
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += std::max(entries[i].sizeRenderers, 0);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

const OcclusionSceneEntry* FindOcclusionSceneEntry(const OcclusionSceneEntry* entries, int32_t count,
    const uint8_t* sceneGUID)
{
    uint32_t words[4];
    // Copied because a byte pointer need not be aligned for 32-bit reads. The words are compared
    // in native byte order.
    std::memcpy(words, sceneGUID, sizeof(words));
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t* id = entries[i].sceneGUID;
        if (id[0] == words[0] && id[1] == words[1] && id[2] == words[2] && id[3] == words[3])
            return &entries[i];
    }
    return nullptr;
}

const OcclusionData* RendererScene::GetOcclusionData() const
{
    // The stored pointer is only compared, never read through, so it may be stale: data destroyed,
    // or replaced by another object under the same ID, yields null.
    if (m_OcclusionHandle == nullptr || GetOcclusionModule().FindData(m_OcclusionDataID) != m_OcclusionHandle)
        return nullptr;
    return m_OcclusionHandle;
}

void RendererScene::ApplyPendingChangesAndRebuild()
{
    ApplyPendingChanges();
    // Data destroyed while in use goes out of use here.
    if (m_OcclusionHandle != nullptr && GetOcclusionData() == nullptr)
        m_OcclusionDirty = true;
    if (!m_OcclusionDirty || IsLocked())
        return;
    // Cleared before the rebuild, because the rebuild sets it again when a scene using the data is
    // still loading.
    m_OcclusionDirty = false;
    RebuildStaticPrefix();
}

void RendererScene::ClearOcclusion()
{
    m_OcclusionHandle = nullptr;
    m_OcclusionDataID = 0;
    if (m_OcclusionQueryData != nullptr)
        LUDEX_FREE(kMemCulling, m_OcclusionQueryData);
    m_OcclusionQueryData = nullptr;
    m_StaticCount = 0;
    // The rebuild reads -1 as not yet placed, so indices from the previous layout must not
    // survive.
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    // Empty static slots go; what moves into a slot is checked again.
    for (int32_t i = 0; i < int32_t(m_Nodes.size());)
    {
        if (m_Nodes[size_t(i)].renderer == nullptr)
            SwapRemove(i);
        else
            ++i;
    }
}

namespace
{
    // Per static index, the instance ID of its renderer: each loaded scene that uses the data copies
    // its static renderers from its entry's offset on (a scene without an entry adds none). True when
    // a scene that uses the data is still loading (its renderers join at a later rebuild).
    bool BuildStaticRendererTable(int32_t dataID, const OcclusionSceneEntry* entries, int32_t entryCount,
        dynamic_array<int32_t>& table)
    {
        dynamic_array<LudexScene*> scenes(kMemTempAlloc);
        GetRuntimeSceneManager().CollectLoadedScenes(scenes);
        bool loading = false;
        for (const LudexScene* scene : scenes)
        {
            const OcclusionCullingSettings* settings = dynamic_ludex_cast<OcclusionCullingSettings>(
                scene->GetLevelManager(0));
            if (settings == nullptr || settings->GetOcclusionDataID() != dataID)
                continue;
            if (scene->GetLoadingState() != LudexScene::kLoaded)
            {
                // Only a scene in the loading state keeps the rebuild due; scenes in other
                // unloaded states are passed over.
                loading |= scene->GetLoadingState() == LudexScene::kLoading;
                continue;
            }
            const OcclusionSceneEntry* entry = FindOcclusionSceneEntry(entries, entryCount, scene->GetGUID());
            if (entry == nullptr || entry->indexRenderers < 0)
                continue;
            const dynamic_array<int32_t>& ids = settings->GetStaticRenderers();
            const int64_t start = entry->indexRenderers;
            // The shortest of the entry's range, the scene's own list and the table wins. With
            // offset 10, size 5, 3 listed renderers and a table of 100, slots 10 to 12 are filled
            // and 13 and 14 stay 0, which later become empty nodes. A negative size gives an empty
            // range.
            const int64_t end = std::min(
                {start + entry->sizeRenderers, start + int64_t(ids.size()), int64_t(table.size())});
            for (int64_t i = start; i < end; ++i)
                table[size_t(i)] = ids[size_t(i - start)];
        }
        return loading;
    }
}

void RendererScene::RebuildStaticPrefix()
{
    // Starts from a scene without a prefix, so each early return below leaves all nodes dynamic.
    ClearOcclusion();
    const OcclusionCullingSettings* settings = GetOcclusionCullingSettingsIfExists();
    if (settings == nullptr || settings->GetOcclusionDataID() == 0)
        return;
    IOcclusion& occlusion = GetOcclusionModule();
    const OcclusionData* data = occlusion.FindData(settings->GetOcclusionDataID());
    if (data == nullptr)
        return;
    m_OcclusionHandle = data;
    m_OcclusionDataID = settings->GetOcclusionDataID();
    int32_t entryCount = 0;
    const OcclusionSceneEntry* entries = occlusion.GetSceneEntries(*data, entryCount);
    const int32_t staticCount = GetOcclusionStaticRendererCount(entries, entryCount);
    dynamic_array<int32_t> table(size_t(staticCount), 0, kMemTempAlloc);
    m_OcclusionDirty = BuildStaticRendererTable(m_OcclusionDataID, entries, entryCount, table);

    // Gives each static index exactly one node: a registered renderer's existing node is tagged in
    // place, and any other index gets an empty node appended. PermuteStaticNodes relies on this,
    // since it makes the indices unique and the array at least staticCount long.
    for (int32_t i = 0; i < staticCount; ++i)
    {
        Object* object = table[size_t(i)] != 0 ? Object::FindInstanceIDInMemory(table[size_t(i)], false) : nullptr;
        BaseRenderer* renderer = dynamic_ludex_cast<Renderer>(object);
        const int32_t handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // A renderer listed twice keeps its first static index.
        if (handle >= 0 && handle < int32_t(m_Nodes.size()) && m_Nodes[size_t(handle)].renderer == renderer &&
            m_Nodes[size_t(handle)].staticIndex == -1)
        {
            m_Nodes[size_t(handle)].staticIndex = i;
            continue;
        }
        SceneNode empty{};
        empty.dynamicOccludee = 1;
        empty.staticIndex = i;
        m_Nodes.push_back(empty);
        // Bounds are pushed along with the node to keep the three arrays the same length.
        m_Bounds.push_back(GetInvalidRendererBounds());
        m_Visibility.push_back(0);
    }
    PermuteStaticNodes();
    m_StaticCount = staticCount;
    m_OcclusionQueryData = occlusion.AllocateQueryData(*data);
}

// Swaps tagged nodes until each sits at its static index. With nodes A, B, C, where C is tagged 0
// and an empty node tagged 1 was appended, C swaps with A and the empty node with B, giving C,
// empty, A, B. Each swap puts one node in its final place, so the inner loop ends; two nodes
// sharing an index would swap forever.
void RendererScene::PermuteStaticNodes()
{
    for (int32_t position = 0; position < int32_t(m_Nodes.size()); ++position)
    {
        for (;;)
        {
            const int32_t target = m_Nodes[size_t(position)].staticIndex;
            if (target == -1 || target == position)
                break;
            std::swap(m_Nodes[size_t(position)], m_Nodes[size_t(target)]);
            std::swap(m_Bounds[size_t(position)], m_Bounds[size_t(target)]);
            std::swap(m_Visibility[size_t(position)], m_Visibility[size_t(target)]);
            // Both ends of the swap may hold a renderer, and each must learn its new handle; empty
            // nodes have none to tell.
            if (BaseRenderer* moved = m_Nodes[size_t(position)].renderer)
                moved->SetSceneHandle(position);
            if (BaseRenderer* placed = m_Nodes[size_t(target)].renderer)
                placed->SetSceneHandle(target);
        }
    }
}
