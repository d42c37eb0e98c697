/*
 * Holds the renderers, systems, atlases, terrain chunks and probe sets of the loaded scenes in
 * flat arrays that refer to each other by index. AppendSceneMapping puts another scene's records
 * at the end and shifts their indices by the former array sizes, while RemoveSceneRange cuts a
 * scene's block out and shifts back what lay behind it. m_SceneRanges remembers which systems and
 * probe sets belong to which scene. Both operations end by rebuilding the sorted renderer lookup
 * that FindRenderer searches. The queries follow the index links and treat an index outside its
 * array as not found.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Graphics/Renderer.h"

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemGI)
    , m_Systems(kMemGI)
    , m_Probesets(kMemGI)
    , m_SceneRanges(kMemGI)
    , m_SystemAtlases(kMemGI)
    , m_TerrainChunks(kMemGI)
    , m_RendererLookup(kMemGI)
{
}

// Points at the first of a run of consecutive records whose length GetRendererCountInSystem gives.
// The pointer goes stale when the mapping is appended to, cut or copied over.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersInSystem(int systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return nullptr;
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int EnlightenSceneMapping::GetRendererCountInSystem(int systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return 0;
    // This is the stored count, whatever GetRenderersInSystem returned, so test that pointer
    // before walking the run.
    return int(m_Systems[size_t(systemIndex)].rendererSize);
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t rendererInstanceID) const
{
    // The binary search needs the lookup sorted by instance ID. Among 10, 20 and 30 a search for
    // 25 stops at 30, so the ID has to be compared once more before the entry counts as found.
    const RendererLookupEntry* found = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(),
        rendererInstanceID, [](const RendererLookupEntry& e, int32_t id) { return e.instanceID < id; });
    if (found == m_RendererLookup.end() || found->instanceID != rendererInstanceID)
        return nullptr;
    return &m_Renderers[size_t(found->index)];
}

Hash128 EnlightenSceneMapping::GetRendererInputSystemHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* record = FindRenderer(rendererInstanceID);
    // An unknown renderer or a system index out of range gives a default hash.
    if (!record || record->systemId < 0 || record->systemId >= GetSystemCount())
        return Hash128();
    return m_Systems[size_t(record->systemId)].inputSystemHash;
}

// Gives one hash per system in system order, with repeats kept. What the caller had in the list is
// discarded.
void EnlightenSceneMapping::GetSystemRadiosityHashes(dynamic_array<Hash128>& out) const
{
    out.clear();
    for (const EnlightenSystemInformation& system : m_Systems)
        out.push_back(system.radiositySystemHash);
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    // A linear search. If several systems carry the same hash, the first one is returned.
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[size_t(index)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(
    const EnlightenSystemInformation* system) const
{
    // Null is accepted, so FindSystemAtlas can pass on the result of FindSystem unchecked.
    if (!system || system->atlasIndex < 0 || system->atlasIndex >= GetSystemAtlasCount())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

namespace
{
    // The renderer instance ID of the first renderer of a system, 0 when the indices do not hold.
    int32_t SceneMappingFirstRendererOfSystem(const dynamic_array<EnlightenSystemInformation>& systems,
        const dynamic_array<EnlightenRendererInformation>& renderers, int32_t systemIndex)
    {
        if (systemIndex < 0 || size_t(systemIndex) >= systems.size())
            return 0;
        const uint32_t first = systems[size_t(systemIndex)].rendererIndex;
        return first < renderers.size() ? renderers[first].renderer.GetInstanceID() : 0;
    }
}

// Matches only the first system of a terrain, so the hash of a later chunk is not found here;
// GetTerrainChunkScaleOffset looks through all of them. The outputs are left untouched when the
// result is false.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int& outX, int& outY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || terrain.firstSystemId >= GetSystemCount())
            continue;
        if (m_Systems[size_t(terrain.firstSystemId)].inputSystemHash == inputSystemHash)
        {
            outX = terrain.numChunksInX;
            outY = terrain.numChunksInY;
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::FindTerrainChunks(int32_t rendererInstanceID, int* outFirstSystem, int* outX,
    int* outY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (SceneMappingFirstRendererOfSystem(m_Systems, m_Renderers, terrain.firstSystemId) != rendererInstanceID)
            continue;
        // Each output is optional, and nothing is written when no terrain matches.
        if (outFirstSystem)
            *outFirstSystem = terrain.firstSystemId;
        if (outX)
            *outX = terrain.numChunksInX;
        if (outY)
            *outY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t terrainRendererInstanceID,
    const Hash128& inputSystemHash, Vector4f& outScaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (SceneMappingFirstRendererOfSystem(m_Systems, m_Renderers, terrain.firstSystemId) !=
            terrainRendererInstanceID)
            continue;
        const int x = terrain.numChunksInX, y = terrain.numChunksInY;
        // Also keeps the divisions below from dividing by zero.
        if (x <= 0 || y <= 0)
            continue;
        for (int j = 0; j < x * y; ++j)
        {
            // The chunks of a terrain are consecutive systems, counted along x first. The sum is
            // 64 bits wide so it cannot overflow before it is compared with the system count.
            const int64_t system = int64_t(terrain.firstSystemId) + j;
            if (system >= GetSystemCount() || !(m_Systems[size_t(system)].inputSystemHash == inputSystemHash))
                continue;
            // With 4 by 2 chunks, j = 6 is column 2 of row 1. That gives a scale of (0.25, 0.5)
            // and an offset of (0.5, 0.5).
            const int column = j % x;
            const int row = j / x;
            outScaleOffset = Vector4f(1.0f / float(x), 1.0f / float(y), float(column) / float(x),
                float(row) / float(y));
            return true;
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetDynamicLightmapSTInSystem(const Renderer* renderer,
    const EnlightenRendererInformation& record) const
{
    const Vector4f& s = record.dynamicLightmapSTInSystem;
    if (!renderer || renderer->GetStaticBatchMeshID() == 0)
        return s;
    const float* r = renderer->GetLightmapSTDynamic();
    // Cancels the renderer's own scale and offset r, so that applying r and then this result
    // equals applying s alone. With s.x = 0.5, s.z = 0.25, r[0] = 0.25 and r[2] = 0.5 the scale is
    // 2 and the offset -0.75: u = 1 becomes 0.75 through r and then 0.75 again, the same as 1 *
    // 0.5 + 0.25. r[0] and r[1] must not be zero.
    return Vector4f(s.x / r[0], s.y / r[1], s.z - r[2] * s.x / r[0], s.w - r[3] * s.y / r[1]);
}

int EnlightenSceneMapping::FindSceneRange(const dynamic_array<SceneIndexRange>& ranges, int32_t scene)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].scene == scene)
            return int(i);
    return -1;
}

void EnlightenSceneMapping::AssignScene(int32_t scene)
{
    // All contents now count as one scene, and earlier ranges are forgotten. A mapping with
    // neither systems nor probe sets gets no range.
    m_SceneRanges.clear();
    if (!m_Systems.empty() || !m_Probesets.empty())
        m_SceneRanges.push_back(SceneIndexRange{scene, 0, GetSystemCount(), 0, GetProbesetCount()});
}

void EnlightenSceneMapping::AppendSceneMapping(int32_t scene, const EnlightenSceneMapping& other)
{
    // The old sizes have to be taken before the inserts, as they are the shifts for the new
    // records. With 2 atlases present, an appended system with atlasIndex 0 ends up with 2.
    const uint32_t r = uint32_t(m_Renderers.size());
    const int32_t s = GetSystemCount(), a = GetSystemAtlasCount(), p = GetProbesetCount();
    const size_t t = m_TerrainChunks.size();
    m_SceneRanges.push_back(SceneIndexRange{scene, s, other.GetSystemCount(), p, other.GetProbesetCount()});
    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    m_Probesets.insert(m_Probesets.end(), other.m_Probesets.begin(), other.m_Probesets.end());
    for (size_t i = r; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += s;
    for (size_t i = size_t(s); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += r;
        m_Systems[i].atlasIndex += a;
    }
    for (size_t i = size_t(a); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += s;
    for (size_t i = t; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += s;
    RebuildRendererLookup();
}

// Takes out the scene at position k of m_SceneRanges and returns how the lightmap indices behind
// it move. If atlases 0 and 1 go and another scene follows, the result says that indices from 2 on
// change by -2. For the last scene, a bad k or a scene without systems, it is a default remap.
LightmapIndexRemap EnlightenSceneMapping::RemoveSceneRange(int k)
{
    LightmapIndexRemap result;
    if (k < 0 || size_t(k) >= m_SceneRanges.size())
        return result;
    // A copy, since the entry is erased two lines further down and its values are needed to the
    // end.
    const SceneIndexRange range = m_SceneRanges[size_t(k)];
    const bool wasLast = size_t(k) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + k);
    const int32_t a = range.firstIndex, b = range.count;
    if (b > 0 && a >= 0 && int64_t(a) + b <= GetSystemCount())
    {
        // The renderers of a scene are one run, from the first system's first renderer to the last
        // system's last. The bounds are worked out before anything is erased, because lastSystem
        // refers into m_Systems.
        const uint32_t h = m_Systems[size_t(a)].rendererIndex;
        const EnlightenSystemInformation& lastSystem = m_Systems[size_t(a + b - 1)];
        const uint32_t e = std::min(uint32_t(m_Renderers.size()), lastSystem.rendererIndex + lastSystem.rendererSize);
        int32_t lo = GetSystemAtlasCount(), hi = 0;
        for (int32_t i = a; i < a + b; ++i)
        {
            lo = std::min(lo, m_Systems[size_t(i)].atlasIndex);
            hi = std::max(hi, m_Systems[size_t(i)].atlasIndex);
        }
        lo = std::max(lo, 0);
        hi = std::min(hi, GetSystemAtlasCount() - 1);
        const int32_t atlasCount = hi >= lo ? hi + 1 - lo : 0;
        const uint32_t rendererCount = e > h ? e - h : 0;
        m_Renderers.erase(m_Renderers.begin() + h, m_Renderers.begin() + h + rendererCount);
        m_Systems.erase(m_Systems.begin() + a, m_Systems.begin() + a + b);
        if (atlasCount > 0)
            m_SystemAtlases.erase(m_SystemAtlases.begin() + lo, m_SystemAtlases.begin() + lo + atlasCount);
        // After the erase, what stands from the cut onwards belongs to later scenes, so only those
        // records are shifted. Earlier scenes keep their indices.
        for (size_t i = h; i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= b;
        for (size_t i = size_t(a); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= rendererCount;
            m_Systems[i].atlasIndex -= atlasCount;
        }
        for (size_t i = size_t(std::max(lo, 0)); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= b;
        for (size_t i = 0; i < m_TerrainChunks.size();)
        {
            EnlightenTerrainChunksInformation& terrain = m_TerrainChunks[i];
            if (terrain.firstSystemId >= a && terrain.firstSystemId < a + b)
            {
                // The next terrain moves into position i, so i must not advance here.
                m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
                continue;
            }
            if (terrain.firstSystemId >= a + b)
                terrain.firstSystemId -= b;
            ++i;
        }
        if (!wasLast)
            result = LightmapIndexRemap{uint32_t(hi + 1), -atlasCount};
    }
    // Probe sets are removed apart from the systems, because a scene may have only one of the two.
    const int32_t c = range.secondFirstIndex, d = range.secondCount;
    if (d > 0 && c >= 0 && int64_t(c) + d <= GetProbesetCount())
        m_Probesets.erase(m_Probesets.begin() + c, m_Probesets.begin() + c + d);
    // The removed range is already gone, so position k now holds the scene that followed it. Empty
    // ranges need no shift, as their first index is not used.
    for (size_t i = size_t(k); i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].count > 0)
            m_SceneRanges[i].firstIndex -= std::max(b, 0);
        if (m_SceneRanges[i].secondCount > 0)
            m_SceneRanges[i].secondFirstIndex -= std::max(d, 0);
    }
    RebuildRendererLookup();
    return result;
}

void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(RendererLookupEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // The stable sort keeps renderers with equal IDs in array order, so dropping repeats keeps the
    // one with the lowest index. IDs 7, 3, 7 become 3 at index 1 and 7 at index 0.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const RendererLookupEntry& x, const RendererLookupEntry& y) { return x.instanceID < y.instanceID; });
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const RendererLookupEntry& x, const RendererLookupEntry& y) { return x.instanceID == y.instanceID; });
    m_RendererLookup.resize_uninitialized(size_t(last - m_RendererLookup.begin()));
}

void EnlightenSceneMapping::CopyFrom(const EnlightenSceneMapping& other)
{
    m_Renderers = other.m_Renderers;
    m_Systems = other.m_Systems;
    m_Probesets = other.m_Probesets;
    m_SceneRanges = other.m_SceneRanges;
    m_SystemAtlases = other.m_SystemAtlases;
    m_TerrainChunks = other.m_TerrainChunks;
    // The lookup holds indices, not pointers, so it stays valid next to the copied renderers and
    // needs no rebuild.
    m_RendererLookup = other.m_RendererLookup;
}
