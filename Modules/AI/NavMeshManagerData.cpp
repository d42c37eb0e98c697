// Navigation data on its way into the mesh: scene entries, surfaces made from data assets, their
// tiles and automatic links, and tiles replaced in place by data updates.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "Modules/AI/Carving/TileCarvingManager.h"
#include "Modules/AI/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

namespace
{
    // Loads in which the scene's level managers do not become the current ones.
    bool KeepsCurrentManagers(int32_t loadMode)
    {
        return loadMode == 1 || loadMode == 5 || loadMode == 6;
    }

    // Returns the first loaded object whose class derives from NavMeshSettings, or null. The class
    // record is tested before the cast because static_cast itself checks nothing at run time.
    NavMeshSettings* FindLoadedSettings(const AwakeFromLoadQueue& loadedObjects)
    {
        const ClassDescriptor* type = TypeOf<NavMeshSettings>();
        for (int32_t group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
            for (const AwakeItem& item : loadedObjects.GetGroup(group))
                if (item.object && item.classRecord && item.classRecord->IsDerivedFrom(type))
                    return static_cast<NavMeshSettings*>(item.object);
        return nullptr;
    }

    void ReportTileFailure(int tileIndex, NavMeshStatus status)
    {
        // Format errors are tested before memory, so a status carrying both kinds of bits is
        // reported as a format error. Only the last message names the tile.
        if (status & (kNavMeshWrongMagic | kNavMeshWrongVersion))
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0,
                "Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
        else if (status & kNavMeshOutOfMemory)
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0,
                "Loading NavMesh failed - out of memory.");
        else
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0,
                "Loading NavMesh tile #%d failed. Error code: %x", tileIndex, status);
    }

    // The block address serves as a tile's identity: RestoreTile and RemapSurfaceTiles compare it
    // with the asset's byte buffers to learn which bytes a standing tile reads. A zero or
    // unresolved reference gives null.
    const uint8_t* TileBlock(const NavMesh& mesh, PolyRef ref)
    {
        const NavMeshTile* tile = ref ? mesh.GetTileByRef(ref) : nullptr;
        return tile ? tile->data : nullptr;
    }
}

void OnNavMeshSceneLoaded(int32_t sceneHandle, AwakeFromLoadQueue& loadedObjects, int32_t loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager)
        return;
    // In the modes that keep the current managers, the context does not answer for the new scene,
    // so its settings are looked up among the objects just loaded.
    NavMeshSettings* settings = KeepsCurrentManagers(loadMode)
        ? FindLoadedSettings(loadedObjects)
        : dynamic_ludex_cast<NavMeshSettings>(GetManagerFromContext(kNavMeshSettings));
    if (!settings)
        return;
    Object* object = PPtr<Object>::FromInstanceID(settings->GetNavMeshDataInstanceID());
    // An object of another class casts to null, and AddSceneData ignores null, so such a scene
    // gets no entry.
    manager->AddSceneData(sceneHandle, dynamic_ludex_cast<NavMeshData>(object));
}

void OnNavMeshSceneUnloaded(int32_t sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveSceneData(sceneHandle);
}

void OnNavMeshScenesMerged(LudexScene* source, LudexScene* destination)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager && source && destination)
        manager->MergeSceneData(source->GetHandle(), destination->GetHandle());
}

void MarkNavMeshDataReachable(dynamic_array<int32_t>& roots)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->MarkDataReachable(roots);
}

// Scenes that name the same asset share one surface, with one entry per scene. If scene 10 loads
// an asset as surface 4 and scene 11 names it too, the second call only adds {data, 11, 4}.
// RemoveSceneData for scene 10 then still finds surface 4 in use and leaves it standing.
void NavMeshManager::AddSceneData(int32_t sceneHandle, NavMeshData* data)
{
    if (!data)
        return;
    dynamic_array<SceneDataEntry>& entries = *m_SceneData;
    const auto shared = std::find_if(entries.begin(), entries.end(), [data](const SceneDataEntry& e) {
        return e.data == data;
    });
    // An entry left by a failed load has surface 0 and cannot be shared, so the load is tried
    // again.
    if (shared != entries.end() && shared->surfaceID != 0)
    {
        entries.push_back(SceneDataEntry{data, sceneHandle, shared->surfaceID});
        return;
    }
    const int32_t surfaceID = LoadData(*data, data->position, data->rotation);
    entries.push_back(SceneDataEntry{data, sceneHandle, surfaceID});
}

void NavMeshManager::RemoveSceneData(int32_t sceneHandle)
{
    dynamic_array<SceneDataEntry>& entries = *m_SceneData;
    int32_t surfaceID = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].sceneHandle == sceneHandle)
        {
            surfaceID = entries[i].surfaceID;
            entries[i] = entries.back();
            entries.pop_back();
            break;
        }
    // The surface goes only when no remaining entry names it. If the scene had no entry, the ID is
    // still 0, for which RemoveSurface finds no record and returns.
    const bool used = std::any_of(entries.begin(), entries.end(), [surfaceID](const SceneDataEntry& e) {
        return e.surfaceID == surfaceID;
    });
    if (!used)
        RemoveSurface(surfaceID);
}

// Only the entries' handles change. Surface IDs, tiles and links are untouched, so nothing is
// reloaded.
void NavMeshManager::MergeSceneData(int32_t sourceHandle, int32_t destinationHandle)
{
    for (SceneDataEntry& entry : *m_SceneData)
        if (entry.sceneHandle == sourceHandle)
            entry.sceneHandle = destinationHandle;
}

// Standing tiles read their bytes directly from the asset, so each surface's asset has to be
// reported as in use, including one loaded through LoadData without a scene entry.
void NavMeshManager::MarkDataReachable(dynamic_array<int32_t>& roots) const
{
    for (const SurfaceRecord& record : m_Surfaces)
        if (record.data)
            roots.push_back(record.data->GetInstanceID());
}

// Returns the new surface's ID, or 0 on failure. The mesh and its systems are created on demand;
// if this call created them and the data then fails to load, they are offered for destruction
// again, while systems that were already running are left alone.
int32_t NavMeshManager::LoadData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation)
{
    bool created = false;
    if (!m_NavMesh)
    {
        InitializeNavMeshSystems();
        if (!m_NavMesh)
            return 0;
        created = true;
    }
    const int32_t surfaceID = AddNavMeshData(data, position, rotation);
    if (surfaceID != 0)
    {
        // Carved first: waiting agents and links are placed on the tiles that stay.
        UpdateCarvingForSurface(surfaceID);
        ReconnectAgentsAndLinks();
    }
    else if (created)
        DestroySystemsIfUnused();
    return surfaceID;
}

// Adds the surface, its tiles, height data and links, and records them under the returned ID; 0
// means that a tile was refused and the surface was taken out again. The asset must outlive the
// surface, and its tile buffers must not move or shrink while tiles stand on them. The caller
// still has to update carving and reconnect agents, as LoadData does.
int32_t NavMeshManager::AddNavMeshData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation)
{
    // Carve jobs in flight read the surface records that this inserts into.
    if (m_Carving)
        m_Carving->ApplyCarveResults();
    const NavMeshBuildSettings& settings = data.buildSettings;
    // These extents belong to the manager and not to the surface, so each load overwrites them
    // with its own agent size.
    m_QueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_LinkQueryExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);
    const int32_t surfaceID = m_NavMesh->AddSurface(int32_t(data.tiles.size()), settings, position, rotation);
    dynamic_array<PolyRef> tileRefs(data.tiles.size(), kMemDynamicArray);
    for (size_t i = 0; i < data.tiles.size(); ++i)
    {
        tileRefs[i] = 0;
        std::vector<uint8_t>& bytes = data.tiles[i].bytes;
        // An empty tile keeps reference 0 in its slot, so that tileRefs and the asset's tiles go
        // on sharing the same indices.
        if (bytes.empty())
            continue;
        // Flag 0, unlike the kTileFreeData of AddCarvedTile, leaves the bytes in the asset's
        // ownership.
        const NavMeshStatus status = m_NavMesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, surfaceID,
            &tileRefs[i]);
        if (NavMeshStatusFailed(status))
        {
            // The tiles read the asset's bytes in place: none may outlive a failed load.
            ReportTileFailure(int(i), status);
            // Tiles from index i on were not added, so only the lower ones are undone. Height
            // data, links and the record come after this loop and need no undoing.
            for (size_t k = 0; k < i; ++k)
                m_NavMesh->RemoveTile(tileRefs[k], surfaceID, nullptr, nullptr);
            m_NavMesh->RemoveSurface(surfaceID);
            return 0;
        }
    }
    m_HeightMeshQuery->AddHeightData(surfaceID, &data.heightMeshes, &data.heightmaps, settings.cellSize,
        settings.agentClimb);
    dynamic_array<PolyRef> linkRefs(kMemDynamicArray);
    // The result is not needed here: a surface with only some of its links still loads, and
    // linkRefs holds exactly those that RemoveSurface must take out later.
    AddAutomaticLinks(data, linkRefs);
    SurfaceRecord& record = InsertSurfaceRecord(surfaceID);
    record.data = &data;
    record.tileRefs.swap(tileRefs);
    record.linkRefs.swap(linkRefs);
    return surfaceID;
}

// Appends a reference for each link placed. A link that fails the placement test is skipped,
// whereas a refusal by the mesh ends the loop and returns false, with the earlier links kept.
bool NavMeshManager::AddAutomaticLinks(const NavMeshData& data, dynamic_array<PolyRef>& linkRefs)
{
    const NavMeshBuildSettings& settings = data.buildSettings;
    const size_t n = data.offMeshLinks.size();
    int notFinite = 0;
    for (size_t k = 0; k < n; ++k)
    {
        const AutoOffMeshLinkData& link = data.offMeshLinks[k];
        OffMeshConnectionParams params{};
        params.startPos = link.start;
        params.endPos = link.end;
        params.up = Vector3f(0.0f, 1.0f, 0.0f);
        params.width = 0.0f;
        params.costModifier = -1.0f;
        params.linkDirection = link.direction;
        // One bit per area: area 3 gives 1 << 3 = 8. Shifting a 32-bit value by 32 or more is
        // undefined in C++, so larger area numbers get no flag.
        params.flags = link.area < 32 ? 1u << link.area : 0u;
        params.area = link.area;
        params.linkType = link.linkType;
        // Zero means that no component owns the link; UpdateOffMeshLinksKeepingCrossings passes
        // over such links.
        params.userID = 0;
        params.agentTypeID = data.agentTypeID;
        // Damaged data: a link that cannot be placed is left out, the others load.
        if (!IsOffMeshConnectionPlaceable(params))
        {
            ++notFinite;
            continue;
        }
        const PolyRef ref = m_NavMesh->AddOffMeshConnection(params, settings.agentRadius, settings.agentClimb);
        if (ref == 0)
        {
            LogFormattedWithMode(kLogModeScriptingWarning, kNavMeshManagerSource, __LINE__, 0,
                "Only %d autogenerated OffMeshLinks have been loaded out of a total of %d.", int(k), int(n));
            return false;
        }
        linkRefs.push_back(ref);
    }
    if (notFinite != 0)
        LogFormattedWithMode(kLogModeScriptingWarning, kNavMeshManagerSource, __LINE__, 0,
            "%d of %d autogenerated OffMeshLinks have not been loaded: their end points are not finite.", notFinite,
            int(n));
    return true;
}

// Binary search, which relies on m_Surfaces being sorted by surface ID. With IDs 3, 5 and 9, a
// search for 6 lands on 9, fails the equality test and gives null. The pointer is good only until
// a record is inserted or erased.
NavMeshManager::SurfaceRecord* NavMeshManager::FindSurfaceRecord(int32_t surfaceID)
{
    const auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID,
        [](const SurfaceRecord& r, int32_t id) { return r.surfaceID < id; });
    return it != m_Surfaces.end() && it->surfaceID == surfaceID ? &*it : nullptr;
}

const NavMeshManager::SurfaceRecord* NavMeshManager::GetSurfaceRecord(int32_t surfaceID) const
{
    return const_cast<NavMeshManager*>(this)->FindSurfaceRecord(surfaceID);
}

// Inserts at the lower bound to keep the order that FindSurfaceRecord needs, and returns the
// existing record if the ID is already there. Insertion may move the other records, so references
// to them must not be held across this call.
NavMeshManager::SurfaceRecord& NavMeshManager::InsertSurfaceRecord(int32_t surfaceID)
{
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID, [](const SurfaceRecord& r, int32_t id) {
        return r.surfaceID < id;
    });
    if (it == m_Surfaces.end() || it->surfaceID != surfaceID)
    {
        it = m_Surfaces.insert(it, SurfaceRecord());
        it->surfaceID = surfaceID;
    }
    return *it;
}

void NavMeshManager::RemoveSurface(int32_t surfaceID)
{
    // Finished carve results are applied while the record still exists; the record pointer is
    // fetched only afterwards.
    if (m_Carving)
        m_Carving->ApplyCarveResults();
    SurfaceRecord* record = FindSurfaceRecord(surfaceID);
    if (!record)
        return;
    m_HeightMeshQuery->RemoveHeightData(surfaceID);
    // Links go before the tiles that they join, the last one added first.
    for (size_t i = record->linkRefs.size(); i-- > 0;)
        m_NavMesh->RemoveOffMeshConnection(record->linkRefs[i]);
    for (const PolyRef ref : record->tileRefs)
        m_NavMesh->RemoveTile(ref, surfaceID, nullptr, nullptr);
    // After the erase, record no longer points to this surface, so its references must be used up
    // before this line.
    m_Surfaces.erase(m_Surfaces.begin() + (record - m_Surfaces.data()));
    m_NavMesh->RemoveSurface(surfaceID);
}

// One asset can back several surfaces, because LoadData makes a new one at each call. The IDs come
// out in ascending order, and earlier contents of the list are dropped.
void NavMeshManager::GetSurfacesUsingData(const NavMeshData* data, std::vector<int32_t>& ids) const
{
    ids.clear();
    for (const SurfaceRecord& record : m_Surfaces)
        if (record.data == data)
            ids.push_back(record.surfaceID);
}

// Appends the bounds of the asset's tiles, whether or not a tile stands in the mesh at that index.
// Carved blocks are not consulted.
void NavMeshManager::CollectTileBounds(dynamic_array<TileBounds>& out) const
{
    size_t total = 0;
    for (const SurfaceRecord& record : m_Surfaces)
        total += record.data->tiles.size();
    out.reserve(total);
    for (const SurfaceRecord& record : m_Surfaces)
        for (size_t i = 0; i < record.data->tiles.size(); ++i)
        {
            const std::vector<uint8_t>& bytes = record.data->tiles[i].bytes;
            // The two vectors take 12 bytes each, at offsets 44 and 56, so the last byte read is
            // number 67 and a block under 68 bytes is passed over. The copies avoid reading floats
            // from a possibly unaligned address.
            if (bytes.size() < 68)
                continue;
            TileBounds bounds;
            std::memcpy(&bounds.bmin, bytes.data() + 44, sizeof(Vector3f));
            std::memcpy(&bounds.bmax, bytes.data() + 56, sizeof(Vector3f));
            bounds.surfaceID = record.surfaceID;
            bounds.tileIndex = int32_t(i);
            out.push_back(bounds);
        }
}

// The pointer leads into the asset's own tile list and holds only while that list is unchanged. An
// unknown surface or an index out of range gives null.
const NavMeshTileData* NavMeshManager::GetTileData(int32_t surfaceID, int32_t tileIndex) const
{
    const SurfaceRecord* record = GetSurfaceRecord(surfaceID);
    if (!record || tileIndex < 0 || size_t(tileIndex) >= record->data->tiles.size())
        return nullptr;
    return &record->data->tiles[size_t(tileIndex)];
}

// The surface must exist, since the record is used without a test. The reference is to the asset's
// settings, not to a copy.
const NavMeshBuildSettings& NavMeshManager::GetSurfaceBuildSettings(int32_t surfaceID) const
{
    return GetSurfaceRecord(surfaceID)->data->buildSettings;
}

void NavMeshManager::RemoveTile(int32_t surfaceID, int32_t tileIndex)
{
    SurfaceRecord* record = FindSurfaceRecord(surfaceID);
    if (!record || tileIndex < 0 || size_t(tileIndex) >= record->tileRefs.size())
        return;
    m_NavMesh->RemoveTile(record->tileRefs[size_t(tileIndex)], surfaceID, nullptr, nullptr);
    // The slot is cleared but kept, so the other tiles keep their indices and RestoreTile or
    // AddCarvedTile can fill it again.
    record->tileRefs[size_t(tileIndex)] = 0;
}

// Puts the asset's own tile back at an index, in place of a carved one or into an emptied slot.
void NavMeshManager::RestoreTile(int32_t surfaceID, int32_t tileIndex)
{
    SurfaceRecord* record = FindSurfaceRecord(surfaceID);
    if (!record || tileIndex < 0 || size_t(tileIndex) >= record->tileRefs.size() ||
        size_t(tileIndex) >= record->data->tiles.size())
        return;
    PolyRef& slot = record->tileRefs[size_t(tileIndex)];
    std::vector<uint8_t>& baked = record->data->tiles[size_t(tileIndex)].bytes;
    // The same address means that the asset's tile already stands here, so the tile and its
    // reference are left as they are.
    if (slot && TileBlock(*m_NavMesh, slot) == baked.data())
        return;
    if (slot)
        m_NavMesh->RemoveTile(slot, surfaceID, nullptr, nullptr);
    slot = 0;
    if (!baked.empty())
        m_NavMesh->AddTile(baked.data(), int32_t(baked.size()), 0, surfaceID, &slot);
    if (slot)
        ReconnectAgentsAndLinks();
}

// Takes ownership of the block: on success the mesh frees it with the tile, on failure it is freed
// here and the slot becomes 0. The slot is overwritten without removing what it held, so the
// caller must have taken out the previous tile.
void NavMeshManager::AddCarvedTile(int32_t surfaceID, int32_t tileIndex, uint8_t* block, int32_t size)
{
    SurfaceRecord* record = FindSurfaceRecord(surfaceID);
    PolyRef ref = 0;
    const NavMeshStatus status = m_NavMesh->AddTile(block, size, kTileFreeData, surfaceID, &ref);
    if (NavMeshStatusFailed(status))
    {
        LUDEX_FREE(kMemAI, block);
        ref = 0;
    }
    if (record && tileIndex >= 0 && size_t(tileIndex) < record->tileRefs.size())
        record->tileRefs[size_t(tileIndex)] = ref;
    if (ref)
        ReconnectAgentsAndLinks();
}

void NavMeshManager::RemoveTiles(int32_t surfaceID, const std::vector<int32_t>& indices)
{
    for (const int32_t index : indices)
        RemoveTile(surfaceID, index);
}

// Call this after the asset's tile list has been updated. Pending carve results are applied first,
// because they refer to the tile indices that the remapping changes.
void NavMeshManager::UpdateSurfaceTiles(int32_t surfaceID, const NavMeshBuildSettings& settings,
    const std::vector<int32_t>& changed)
{
    if (m_Carving)
        m_Carving->ApplyCarveResults();
    SurfaceRecord* record = FindSurfaceRecord(surfaceID);
    if (!record)
        return;
    RemapSurfaceTiles(*record, surfaceID, changed);
    m_NavMesh->SetSurfaceSettings(surfaceID, settings);
    // Carved first: waiting agents and links are placed on the tiles that stay.
    UpdateCarvingForSurface(surfaceID);
    ReconnectAgentsAndLinks();
}

// Matches standing tiles to the new tile list by buffer address, so a tile whose buffer survived
// keeps its reference even at another index. Say old slots 0, 1, 2 read addresses 300, 100, 200:
// sorted, they are 100, 200, 300. If new tile 0 has its buffer at 200, it takes the reference of
// old slot 2. References that nobody claims are removed, among them those of carved tiles, whose
// blocks lie outside the asset.
void NavMeshManager::RemapSurfaceTiles(SurfaceRecord& record, int32_t surfaceID, const std::vector<int32_t>& changed)
{
    std::vector<PolyRef> old(record.tileRefs.begin(), record.tileRefs.end());
    std::vector<const uint8_t*> addresses(old.size());
    for (size_t i = 0; i < old.size(); ++i)
        addresses[i] = TileBlock(*m_NavMesh, old[i]);
    std::vector<size_t> order(old.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // std::less gives a total order even for pointers into unrelated buffers, which the plain
    // operator does not promise.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::less<const uint8_t*>()(addresses[a], addresses[b]);
    });
    std::vector<const uint8_t*> sortedAddresses(old.size());
    std::vector<PolyRef> sortedRefs(old.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        sortedAddresses[i] = addresses[order[i]];
        sortedRefs[i] = old[order[i]];
    }
    std::vector<NavMeshTileData>& tiles = record.data->tiles;
    record.tileRefs.resize_initialized(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        record.tileRefs[i] = 0;
        const uint8_t* block = tiles[i].bytes.empty() ? nullptr : tiles[i].bytes.data();
        const auto it = std::lower_bound(sortedAddresses.begin(), sortedAddresses.end(), block,
            std::less<const uint8_t*>());
        // Empty slots have a null address and sort to the front, so without the test for a null
        // block an empty new tile would match one of them.
        if (!block || it == sortedAddresses.end() || *it != block)
            continue;
        const size_t at = size_t(it - sortedAddresses.begin());
        record.tileRefs[i] = sortedRefs[at];
        // Marks the reference as claimed, so the removal loop below spares it.
        sortedRefs[at] = 0;
    }
    for (const PolyRef ref : sortedRefs)
        if (ref)
            m_NavMesh->RemoveTile(ref, surfaceID, nullptr, nullptr);
    // Runs after the removals, so that a new tile is not added while the one it replaces still
    // stands. Indices out of range, slots that kept their tile and empty tiles are skipped.
    for (const int32_t index : changed)
    {
        if (index < 0 || size_t(index) >= tiles.size() || record.tileRefs[size_t(index)] ||
            tiles[size_t(index)].bytes.empty())
            continue;
        std::vector<uint8_t>& bytes = tiles[size_t(index)].bytes;
        m_NavMesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, surfaceID, &record.tileRefs[size_t(index)]);
    }
}
