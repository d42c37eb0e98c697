// The table baked with a scene that ties its renderers to the realtime global-illumination systems:
// renderers grouped per system, the systems' atlases (realtime lightmaps), light-probe sets and
// terrain chunk grids. Additively loaded scenes append their tables and cut them out again.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

// Which loaded scene contributed which spans: the first pair for systems (or lightmaps), the
// second for probe sets.
struct SceneIndexRange
{
    // A span is a first index and a count, so firstIndex 3 with count 2 covers entries 3 and 4;
    // the default count of 0 covers nothing.
    int32_t scene = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
    int32_t secondFirstIndex = 0;
    int32_t secondCount = 0;
};

// Indices at or above firstIndex move by delta; {all bits set, 0} moves nothing.
struct LightmapIndexRemap
{
    // The unsigned type lets the default start sit at the highest value, above any real index, and
    // the zero delta keeps even that value in place. With {5, -2}, index 4 stays and index 5
    // becomes 3.
    uint32_t firstIndex = 0xFFFFFFFFu;
    int32_t delta = 0;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale in x and y, offset in z and w; the default of scale 1 and offset 0 leaves a coordinate
    // unchanged.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The strings are the serialized field names and the calls run in stored order. A format
        // without names reads back by position alone, so reordering, renaming or inserting a field
        // changes how existing data is read.
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

// A system holds no renderer list of its own: rendererIndex and rendererSize select a run of the
// mapping's renderer array. With 4 and 3 the system has records 4, 5 and 6, so its renderers must
// stay adjacent and in step with these two numbers.
struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    // The key by which the mapping's queries find a system; the fast albedo updates pass it as the
    // system GUID.
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// A terrain is spread over a grid of chunks rather than held as one piece; the default grid of 0 x
// 0 has no chunks.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// The arrays refer to one another by position, not by pointer: systems into renderers and atlases,
// atlases and terrains into systems. An insertion or removal in the middle of one therefore has to
// shift the matching indices in the others, and changed renderers need RebuildRendererLookup
// before a search by instance ID.
class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    // Queries.
    const EnlightenRendererInformation* GetRenderersInSystem(int systemIndex) const;
    int GetRendererCountInSystem(int systemIndex) const;
    const EnlightenRendererInformation* FindRenderer(int32_t rendererInstanceID) const;
    Hash128 GetRendererInputSystemHash(int32_t rendererInstanceID) const;
    void GetSystemRadiosityHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    // Negative when no system has the hash, so test the result before using it as an index.
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int& outX, int& outY) const;
    bool FindTerrainChunks(int32_t rendererInstanceID, int* outFirstSystem, int* outX, int* outY) const;
    bool GetTerrainChunkScaleOffset(int32_t terrainRendererInstanceID, const Hash128& inputSystemHash,
        Vector4f& outScaleOffset) const;
    // The record's scale-offset, with a statically batched renderer's own one divided out.
    Vector4f GetDynamicLightmapSTInSystem(const Renderer* renderer, const EnlightenRendererInformation& record) const;
    // The first record of the scene, or -1.
    static int FindSceneRange(const dynamic_array<SceneIndexRange>& ranges, int32_t scene);

    // Changes.
    // One range record holding everything for the scene; none when the mapping is empty.
    void AssignScene(int32_t scene);
    void AppendSceneMapping(int32_t scene, const EnlightenSceneMapping& other);
    // Cuts out the systems, renderers, atlases, terrains and probe sets of range record k; the pair
    // says how atlas indices past the cut move.
    LightmapIndexRemap RemoveSceneRange(int k);
    void RebuildRendererLookup();
    void CopyFrom(const EnlightenSceneMapping& other);

    // These non-const accessors expose the arrays themselves. Growing one may move its storage,
    // which invalidates pointers into it, and no index or lookup entry is updated for the caller.
    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    dynamic_array<SceneIndexRange>& GetSceneRanges() { return m_SceneRanges; }
    const dynamic_array<SceneIndexRange>& GetSceneRanges() const { return m_SceneRanges; }
    int GetSystemCount() const { return int(m_Systems.size()); }
    int GetSystemAtlasCount() const { return int(m_SystemAtlases.size()); }
    int GetProbesetCount() const { return int(m_Probesets.size()); }

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Instance IDs are assigned at run time, so this table is rebuilt after loading instead of
    // being stored with the mapping.
    struct RendererLookupEntry
    {
        int32_t instanceID;
        int32_t index;
    };

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    // Left out of Transfer: the owning scene is supplied at run time, through AssignScene or
    // AppendSceneMapping.
    dynamic_array<SceneIndexRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<RendererLookupEntry> m_RendererLookup;
};

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    // Padding after each array brings the next one to an aligned position, so reading and writing
    // must make these calls at the same points.
    transfer.Align();
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Align();
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Align();
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Align();
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    transfer.Align();
    // Comes last because the lookup is built from the renderers just read. The test is made at
    // compile time, so writing leaves the lookup untouched.
    if constexpr (TransferFunction::kIsReading)
        RebuildRendererLookup();
}
