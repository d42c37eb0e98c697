/*
 * Keeps the terrain module's start-up state behind file-local pointers, with one initialise and
 * one clean-up function for each group. Static objects hand these function pairs to the runtime
 * during static construction; the pools, the record and the slots are created only when an
 * initialiser runs. Initialisers skip what already exists and clean-ups null what they release, so
 * either can be repeated and a new start can follow a shutdown. The pool, record and slot getters
 * read the pointers without creating anything or taking a lock, so callers must expect null and
 * must not keep a pointer past clean-up.
 */
#include "Modules/Terrain/TerrainStatics.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const uint16_t kTerrainMarkerCategoryRender = 0;
    const uint16_t kTerrainMarkerFlags = 8;
    // Record sizes of the node renderers (their users are not built): the requested blocks hold
    // ten and fifty of them.
    const int32_t kQuadTreeNodeRendererRecordSize = 360;
    const int32_t kQuadTreeBatchedNodeRendererRecordSize = 352;

    // Null doubles as the "not made yet" mark that the initialisers test. Constant initialisation
    // sets it before any constructor in the program runs.
    MemoryPool* s_QuadTreeNodeRendererPool = nullptr;
    MemoryPool* s_QuadTreeBatchedNodeRendererPool = nullptr;
    MemoryPool* s_TerrainFixedSizePool = nullptr;
    TerrainSplatMaterialRecord* s_TerrainSplatMaterial = nullptr;
    // Each slot is its own allocation, so a slot's address stays the same from start-up until
    // clean-up.
    TerrainIndexCacheSlot* s_TerrainIndexCache[kTerrainIndexCacheSlotCount] = {};

    // The quad-tree node renderer unit.
    ProfilerMarker s_TerrainUpdateTreeBillboardTexture(kTerrainMarkerCategoryRender,
        "Terrain.UpdateTreeBillboardTexture", kTerrainMarkerFlags);
    ProfilerMarker s_QuadTreeNodeRender(kTerrainMarkerCategoryRender, "QuadTreeNode.Render", kTerrainMarkerFlags);
    ProfilerMarker s_TerrainUpdateMaterials(kTerrainMarkerCategoryRender, "Terrain.UpdateMaterials",
        kTerrainMarkerFlags);
    FastPropertyName s_QuadTreeCutoff("_Cutoff");
    FastPropertyName s_QuadTreeNormalmapGenSize("_TerrainNormalmapGenSize");
    FastPropertyName s_QuadTreeTilesScaleOffsets("_TerrainTilesScaleOffsets");
    FastPropertyName s_QuadTreeHeightmapTexture("_TerrainHeightmapTexture");
    FastPropertyName s_QuadTreeNormalmapTexture("_TerrainNormalmapTexture");
    FastPropertyName s_QuadTreeMainTex("_MainTex");
    FastPropertyName s_QuadTreeWind("_Wind");
    FastPropertyName s_QuadTreeWindQuality("_WindQuality");
    FastPropertyName s_QuadTreeWindEnabled("_WindEnabled");
    FastPropertyName s_QuadTreeWindQualitySecond("_WindQuality");
    FastPropertyName s_QuadTreeGlobalWindTime("_GlobalWindTime");

    // The batched node renderer unit.
    ProfilerMarker s_QuadTreeBatchNodeRender(kTerrainMarkerCategoryRender, "QuadTreeBatchNode.Render",
        kTerrainMarkerFlags);
    ProfilerMarker s_TerrainGenerateBasemap(kTerrainMarkerCategoryRender, "Terrain.GenerateBasemap",
        kTerrainMarkerFlags);
    FastPropertyName s_BatchPatchInstanceData("_TerrainPatchInstanceData");
    FastPropertyName s_BatchHeightmapRecipSize("_TerrainHeightmapRecipSize");
    FastPropertyName s_BatchHeightmapScale("_TerrainHeightmapScale");

    // The tree lights and billboards unit.
    FastPropertyName s_TreeLightDirections("_TerrainTreeLightDirections");
    FastPropertyName s_TreeLightColors("_TerrainTreeLightColors");
    FastPropertyName s_TreeBillboardCameraRight("_TreeBillboardCameraRight");
    FastPropertyName s_TreeBillboardCameraUp("_TreeBillboardCameraUp");
    FastPropertyName s_TreeBillboardCameraFront("_TreeBillboardCameraFront");
    FastPropertyName s_TreeBillboardCameraPos("_TreeBillboardCameraPos");
    FastPropertyName s_TreeBillboardDistances("_TreeBillboardDistances");

    // Point (x, 0, z) sits at index (1 - z) * 3 + (x + 1): (1, 0, 0) is at 1 * 3 + 2 = 5, and the
    // centre is at 4. Code that indexes the table depends on this order.
    const Vector3f kTerrainNeighbourPoints[9] = {
        Vector3f(-1, 0, 1),
        Vector3f(0, 0, 1),
        Vector3f(1, 0, 1),
        Vector3f(-1, 0, 0),
        Vector3f(0, 0, 0),
        Vector3f(1, 0, 0),
        Vector3f(-1, 0, -1),
        Vector3f(0, 0, -1),
        Vector3f(1, 0, -1),
    };

    // Builds the pool by placement new in labelled memory, so it must be released through
    // DeleteTerrainPool with the same label, not with delete.
    MemoryPool* NewTerrainPool(MemLabelId label, const char* name, int32_t elementSize, int32_t blockSize)
    {
        void* memory = LUDEX_MALLOC_ALIGNED(label, sizeof(MemoryPool), 8);
        MemoryPool* pool = new (memory) MemoryPool(label, elementSize, blockSize, 16);
        pool->SetName(name);
        return pool;
    }

    // Takes the pointer by reference so that the caller's static itself becomes null; a null pool
    // is accepted.
    void DeleteTerrainPool(MemoryPool*& pool, MemLabelId label)
    {
        if (pool)
        {
            // Placement new has no matching delete: the destructor has to run by hand while the
            // memory is still held.
            pool->~MemoryPool();
            LUDEX_FREE(label, pool);
        }
        pool = nullptr;
    }

    // Only the function pairs and their order numbers are recorded here: -1 for the renderer
    // pools, 0 for the index cache, 1 for the splat material and the shared pool.
    RegisterRuntimeInitializeAndCleanup s_TerrainRendererPoolsRegistration(&InitializeTerrainRendererPools,
        &CleanupTerrainRendererPools, -1);
    RegisterRuntimeInitializeAndCleanup s_TerrainSplatMaterialRegistration(&InitializeTerrainSplatMaterial,
        &CleanupTerrainSplatMaterial, 1);
    RegisterRuntimeInitializeAndCleanup s_TerrainIndexCacheRegistration(&InitializeTerrainIndexCache,
        &CleanupTerrainIndexCache, 0);
    // The initialiser is there for its call, which registers the shared pool's node even if no
    // other unit asks for it; the value is not read.
    [[maybe_unused]] const int s_TerrainStaticsFixedSizePool = RegisterTerrainFixedSizePoolNode();
}

// The node is a function-local static, so another unit's static initialiser can call this before
// this file's own statics are constructed.
int RegisterTerrainFixedSizePoolNode()
{
    // Made on the first call only, and unlinked at exit.
    static int registrations = 0;
    // The comma expression counts and then yields the function pointer. It is evaluated only when
    // the node is constructed, so the count goes from 0 to 1 once and later calls return 1.
    static RegisterRuntimeInitializeAndCleanup node((++registrations, &InitializeTerrainFixedSizePool),
        &CleanupTerrainFixedSizePool, 1);
    return registrations;
}

// Each pool is tested on its own, so a repeated call makes only the missing one. Block sizes are
// whole multiples of the record sizes (10 * 360 = 3600, 50 * 352 = 17600); change them together.
void InitializeTerrainRendererPools(void*)
{
    if (!s_QuadTreeNodeRendererPool)
        s_QuadTreeNodeRendererPool = NewTerrainPool(kMemTerrain, "QuadTreeNodeRenderer",
            kQuadTreeNodeRendererRecordSize, 3600);
    if (!s_QuadTreeBatchedNodeRendererPool)
        s_QuadTreeBatchedNodeRendererPool = NewTerrainPool(kMemTerrain, "QuadTreeBatchedNodeRenderer",
            kQuadTreeBatchedNodeRendererRecordSize, 17600);
}

void CleanupTerrainRendererPools(void*)
{
    DeleteTerrainPool(s_QuadTreeNodeRendererPool, kMemTerrain);
    DeleteTerrainPool(s_QuadTreeBatchedNodeRendererPool, kMemTerrain);
}

// The early return also keeps the pool from being entered in the engine's list twice.
void InitializeTerrainFixedSizePool(void*)
{
    if (s_TerrainFixedSizePool)
        return;
    s_TerrainFixedSizePool = NewTerrainPool(kMemPoolAlloc, "MemPoolAlloc", kTerrainFixedSizePoolElementSize, 32768);
    RegisterMemoryPool(s_TerrainFixedSizePool);
}

void CleanupTerrainFixedSizePool(void*)
{
    // Must come before the deletion, or the engine's list would still refer to a destroyed pool.
    if (s_TerrainFixedSizePool)
        UnregisterMemoryPool(s_TerrainFixedSizePool);
    DeleteTerrainPool(s_TerrainFixedSizePool, kMemPoolAlloc);
}

// Looks the names up once, so users of the record work with integer ids. The arrays start out
// empty.
void InitializeTerrainSplatMaterial(void*)
{
    if (s_TerrainSplatMaterial)
        return;
    void* memory = LUDEX_MALLOC_ALIGNED(kMemTerrain, sizeof(TerrainSplatMaterialRecord), 8);
    TerrainSplatMaterialRecord* record = new (memory) TerrainSplatMaterialRecord();
    record->controlID = PropertyIdFromName("_Control");
    record->dstBlendID = PropertyIdFromName("_DstBlend");
    record->splatCountTag = ShaderTags::NameToID(core::string("SplatCount"));
    record->nameTag = ShaderTags::NameToID(core::string("Name"));
    record->formatTag = ShaderTags::NameToID(core::string("Format"));
    record->sizeTag = ShaderTags::NameToID(core::string("Size"));
    // Published last, so the getter never hands out a record whose ids are still unset.
    s_TerrainSplatMaterial = record;
}

void CleanupTerrainSplatMaterial(void*)
{
    if (!s_TerrainSplatMaterial)
        return;
    // The arrays give up their storage before the record's destructor and the free, since they
    // live inside the record.
    for (int i = TerrainSplatMaterialRecord::kArrayCount - 1; i >= 0; --i)
        s_TerrainSplatMaterial->arrays[i].clear_dealloc();
    s_TerrainSplatMaterial->~TerrainSplatMaterialRecord();
    LUDEX_FREE(kMemTerrain, s_TerrainSplatMaterial);
    s_TerrainSplatMaterial = nullptr;
}

void InitializeTerrainIndexCache(void*)
{
    for (TerrainIndexCacheSlot*& slot : s_TerrainIndexCache)
        if (!slot)
        {
            // The slot is raw memory with no constructor run, so both fields must be set here;
            // clean-up would otherwise free a garbage indexBlock.
            slot = static_cast<TerrainIndexCacheSlot*>(
                LUDEX_MALLOC_ALIGNED(kMemDefault, sizeof(TerrainIndexCacheSlot), 8));
            slot->value = 0;
            slot->indexBlock = nullptr;
        }
}

void CleanupTerrainIndexCache(void*)
{
    for (TerrainIndexCacheSlot*& slot : s_TerrainIndexCache)
    {
        if (slot)
        {
            // The block goes first because its pointer is stored in the slot. The labels differ:
            // whoever fills indexBlock must allocate it under kMemVertexData, while the slot
            // belongs to kMemDefault.
            if (slot->indexBlock)
                LUDEX_FREE(kMemVertexData, slot->indexBlock);
            LUDEX_FREE(kMemDefault, slot);
        }
        slot = nullptr;
    }
}

MemoryPool* GetQuadTreeNodeRendererPool()
{
    return s_QuadTreeNodeRendererPool;
}

MemoryPool* GetQuadTreeBatchedNodeRendererPool()
{
    return s_QuadTreeBatchedNodeRendererPool;
}

MemoryPool* GetTerrainFixedSizePool()
{
    return s_TerrainFixedSizePool;
}

TerrainSplatMaterialRecord* GetTerrainSplatMaterialRecord()
{
    return s_TerrainSplatMaterial;
}

// Indices outside 0..15, such as -1 or 16, give null just as an unmade slot does, so null alone
// does not tell the two apart.
TerrainIndexCacheSlot* GetTerrainIndexCacheSlot(int index)
{
    return index >= 0 && index < kTerrainIndexCacheSlotCount ? s_TerrainIndexCache[index] : nullptr;
}

// Independent of the start-up and clean-up functions. The pointer carries no length: nine entries
// may be read.
const Vector3f* GetTerrainNeighbourPoints()
{
    return kTerrainNeighbourPoints;
}

MessageIdentifier& GetTerrainChangedMessage()
{
    return kOnTerrainChanged;
}
