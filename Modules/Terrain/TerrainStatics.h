// The terrain module's process-wide statics: the memory pools of the quad-tree node renderers and
// the shared 232-byte pool, the splat-material record, the cache of sixteen index blocks, the
// renderers' property ids and markers, and the neighbour-point table. Made at start-up, released
// at shutdown; every getter answers null outside that span.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool;
class MessageIdentifier;

struct TerrainSplatMaterialRecord
{
    enum
    {
        kArrayCount = 14
    };

    int32_t controlID;
    dynamic_array<int32_t> arrays[kArrayCount];
    int32_t dstBlendID;
    int32_t splatCountTag;
    int32_t nameTag;
    int32_t formatTag;
    int32_t sizeTag;
};

struct TerrainIndexCacheSlot
{
    int32_t value;
    void* indexBlock;  // freed under the VertexData label
};

enum
{
    kTerrainIndexCacheSlotCount = 16,
    kTerrainFixedSizePoolElementSize = 232,
};

MemoryPool* GetQuadTreeNodeRendererPool();
MemoryPool* GetQuadTreeBatchedNodeRendererPool();
// The shared pool of 232-byte objects, entered in the engine's list of pools.
MemoryPool* GetTerrainFixedSizePool();
TerrainSplatMaterialRecord* GetTerrainSplatMaterialRecord();
TerrainIndexCacheSlot* GetTerrainIndexCacheSlot(int index);

// The 3 x 3 points (x, 0, z), x and z in -1..1, rows from z = 1 down to z = -1.
const Vector3f* GetTerrainNeighbourPoints();

// "OnTerrainChanged": delivered to scripts, one integer parameter of managed type
// "TerrainChangedFlags".
MessageIdentifier& GetTerrainChangedMessage();

// Registers the shared pool's start-up node (order 1) the first time any unit asks; later calls
// do nothing. Answers how many times the node was registered (1).
int RegisterTerrainFixedSizePoolNode();

// The start-up and clean-up functions, for tests that run them over their own lists.
void InitializeTerrainRendererPools(void* userData);
void CleanupTerrainRendererPools(void* userData);
void InitializeTerrainFixedSizePool(void* userData);
void CleanupTerrainFixedSizePool(void* userData);
void InitializeTerrainSplatMaterial(void* userData);
void CleanupTerrainSplatMaterial(void* userData);
void InitializeTerrainIndexCache(void* userData);
void CleanupTerrainIndexCache(void* userData);
