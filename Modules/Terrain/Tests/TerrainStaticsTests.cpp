// The terrain module's statics: made at start-up, released to null at shutdown, the shared pool
// registered once for the two units that use it.
#include <gtest/gtest.h>

#include "Modules/Terrain/TerrainStatics.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/MemoryPool.h"

TEST(TerrainStatics, StartUpMakesEveryStaticAndShutdownClearsIt)
{
    ASSERT_NE(GetQuadTreeNodeRendererPool(), nullptr);
    ASSERT_NE(GetQuadTreeBatchedNodeRendererPool(), nullptr);
    ASSERT_NE(GetTerrainFixedSizePool(), nullptr);
    EXPECT_STREQ(GetQuadTreeBatchedNodeRendererPool()->GetName(), "QuadTreeBatchedNodeRenderer");
    // Requested block sizes are raised to whole pages.
    EXPECT_EQ(GetQuadTreeNodeRendererPool()->GetChunkSize(), 4096);
    EXPECT_EQ(GetQuadTreeBatchedNodeRendererPool()->GetChunkSize(), 20480);
    EXPECT_EQ(GetTerrainFixedSizePool()->GetBlockSize(), 232u);
    EXPECT_EQ(GetTerrainFixedSizePool()->GetChunkSize(), 32768);
    // Two units ask for the shared pool's node; it is registered, and the pool listed, once.
    EXPECT_EQ(RegisterTerrainFixedSizePoolNode(), 1);
    EXPECT_EQ(CountMemoryPoolRegistrations(GetTerrainFixedSizePool()), 1u);

    const TerrainSplatMaterialRecord* splat = GetTerrainSplatMaterialRecord();
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->controlID, PropertyIdFromName("_Control"));
    EXPECT_EQ(splat->dstBlendID, PropertyIdFromName("_DstBlend"));
    EXPECT_EQ(splat->splatCountTag, ShaderTags::NameToID(core::string("SplatCount")));
    EXPECT_NE(splat->sizeTag, 0);
    for (const dynamic_array<int32_t>& array : splat->arrays)
        EXPECT_TRUE(array.empty());
    for (int i = 0; i < kTerrainIndexCacheSlotCount; ++i)
    {
        ASSERT_NE(GetTerrainIndexCacheSlot(i), nullptr) << i;
        EXPECT_EQ(GetTerrainIndexCacheSlot(i)->indexBlock, nullptr);
    }
    EXPECT_EQ(GetTerrainIndexCacheSlot(kTerrainIndexCacheSlotCount), nullptr);

    const MessageIdentifier& changed = GetTerrainChangedMessage();
    EXPECT_STREQ(changed.name, "OnTerrainChanged");
    EXPECT_TRUE(changed.HasOption(MessageIdentifier::kMessageToScripts));
    EXPECT_STREQ(changed.scriptParameterTypeName, "TerrainChangedFlags");

    const Vector3f* points = GetTerrainNeighbourPoints();
    EXPECT_EQ(points[0], Vector3f(-1, 0, 1));
    EXPECT_EQ(points[4], Vector3f(0, 0, 0));
    EXPECT_EQ(points[8], Vector3f(1, 0, -1));

    // Shutdown in the reverse order of start-up, then start-up again for the tests after this one.
    CleanupTerrainSplatMaterial(nullptr);
    CleanupTerrainFixedSizePool(nullptr);
    CleanupTerrainIndexCache(nullptr);
    CleanupTerrainRendererPools(nullptr);
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetQuadTreeBatchedNodeRendererPool(), nullptr);
    EXPECT_EQ(GetTerrainFixedSizePool(), nullptr);
    EXPECT_EQ(GetTerrainSplatMaterialRecord(), nullptr);
    EXPECT_EQ(GetTerrainIndexCacheSlot(0), nullptr);
    // A clean-up of what was never made only clears the global.
    CleanupTerrainSplatMaterial(nullptr);
    CleanupTerrainRendererPools(nullptr);

    InitializeTerrainRendererPools(nullptr);
    InitializeTerrainIndexCache(nullptr);
    InitializeTerrainFixedSizePool(nullptr);
    InitializeTerrainSplatMaterial(nullptr);
    EXPECT_NE(GetTerrainSplatMaterialRecord(), nullptr);
    EXPECT_EQ(CountMemoryPoolRegistrations(GetTerrainFixedSizePool()), 1u);
}
