// The realtime-GI scene mapping: appending another scene's tables, cutting a scene's span out
// again, and the queries by renderer, hash and terrain.
#include <gtest/gtest.h>

#include "Runtime/GI/EnlightenSceneMapping.h"

namespace
{
    // A mapping of `systems` systems with `renderersPerSystem` renderers each, spread over `atlases`
    // atlases (systems in order), renderer IDs from firstRenderer and hashes tagged with `tag`.
    EnlightenSceneMapping MakeMapping(int systems, int renderersPerSystem, int atlases, int32_t firstRenderer,
        uint64_t tag)
    {
        EnlightenSceneMapping m;
        for (int s = 0; s < systems; ++s)
        {
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(s * renderersPerSystem);
            system.rendererSize = uint32_t(renderersPerSystem);
            // Integer division keeps the atlas indices in ascending order: 5 systems over 2
            // atlases give 0, 0, 0, 1, 1.
            system.atlasIndex = s * atlases / systems;
            // The two hashes of a system use separate number ranges, from 1 and from 100, so a
            // query that compares the wrong one finds nothing in these small mappings.
            system.inputSystemHash = Hash128(tag, uint64_t(s) + 1);
            system.radiositySystemHash = Hash128(tag, uint64_t(s) + 100);
            m.GetSystems().push_back(system);
            for (int r = 0; r < renderersPerSystem; ++r)
            {
                EnlightenRendererInformation renderer;
                renderer.renderer = PPtr<Object>::FromInstanceID(firstRenderer + s * renderersPerSystem + r);
                renderer.systemId = s;
                m.GetRenderers().push_back(renderer);
            }
        }
        for (int a = 0; a < atlases; ++a)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = 0;
            // Finds the lowest system placed in atlas a by the same formula as above; with 5
            // systems and 2 atlases, atlas 1 starts at system 3. An atlas that gets no system
            // keeps 0.
            for (int s = 0; s < systems; ++s)
                if (s * atlases / systems == a)
                {
                    atlas.firstSystemId = s;
                    break;
                }
            m.GetSystemAtlases().push_back(atlas);
        }
        // Comes after the tables are filled, because renderers are found by ID through this lookup
        // and not through the table itself.
        m.RebuildRendererLookup();
        return m;
    }

    struct MappingCounts
    {
        size_t renderers, systems, atlases;
    };
    MappingCounts Counts(EnlightenSceneMapping& m)
    {
        return {m.GetRenderers().size(), m.GetSystems().size(), m.GetSystemAtlases().size()};
    }
}

TEST(EnlightenSceneMapping, AppendThenRemoveRestoresEitherSide)
{
    // A: 5 systems, 7 renderers (odd split kept simple: 5 x 1 plus two more in the last), 2 atlases.
    EnlightenSceneMapping a = MakeMapping(5, 1, 2, 100, 1);
    // A system's renderers are one contiguous run, so only the last system can grow by pushing
    // records at the end: system 4 now covers records 4, 5 and 6.
    a.GetSystems()[4].rendererSize = 3;
    for (int i = 0; i < 2; ++i)
    {
        EnlightenRendererInformation extra;
        extra.renderer = PPtr<Object>::FromInstanceID(200 + i);
        extra.systemId = 4;
        a.GetRenderers().push_back(extra);
    }
    a.GetProbesets().push_back(Hash128(9, 9));
    // Records everything now in the mapping as the span of scene 10. The first pair of a range
    // covers the systems, 5 here, and the second pair the probe sets, 1 here.
    a.AssignScene(10);
    ASSERT_EQ(1u, a.GetSceneRanges().size());
    EXPECT_EQ(5, a.GetSceneRanges()[0].count);
    EXPECT_EQ(1, a.GetSceneRanges()[0].secondCount);
    const EnlightenSceneMapping original = a;

    // B: 2 systems, 3 renderers, 1 atlas.
    EnlightenSceneMapping b = MakeMapping(2, 1, 1, 300, 2);
    b.GetSystems()[1].rendererSize = 2;
    EnlightenRendererInformation extra;
    extra.renderer = PPtr<Object>::FromInstanceID(302);
    extra.systemId = 1;
    b.GetRenderers().push_back(extra);
    // The first value is the index of the terrain's first system, so it has to be shifted like any
    // other system index when B is appended.
    b.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 1, 1});

    EnlightenSceneMapping merged = a;
    // B's indices are moved up by A's counts: system indices by 5, renderer indices by 7 and atlas
    // indices by 2. B's second system thus becomes system 6 in atlas 2.
    merged.AppendSceneMapping(20, b);
    ASSERT_EQ(10u, merged.GetRenderers().size());
    EXPECT_EQ(5, merged.GetRenderers()[7].systemId);
    EXPECT_EQ(6, merged.GetRenderers()[9].systemId);
    EXPECT_EQ(7u, merged.GetSystems()[5].rendererIndex);
    EXPECT_EQ(2, merged.GetSystems()[6].atlasIndex);
    EXPECT_EQ(5, merged.GetSystemAtlases()[2].firstSystemId);
    EXPECT_EQ(6, merged.GetTerrainChunks()[0].firstSystemId);
    EXPECT_EQ(5, merged.GetSceneRanges()[1].firstIndex);
    // B has no probe sets, so its second span is empty and starts after A's single one.
    EXPECT_EQ(1, merged.GetSceneRanges()[1].secondFirstIndex);
    // B's lookup was not rebuilt after record 302 was pushed, so finding it here shows that the
    // append rebuilds the lookup itself.
    ASSERT_NE(nullptr, merged.FindRenderer(302));
    EXPECT_EQ(Hash128(2, 2), merged.GetRendererInputSystemHash(302));

    // Removing the last scene's span restores A and moves nothing.
    EnlightenSceneMapping withoutB = merged;
    // The argument is the position in the range list, not the scene's handle. The result tells the
    // caller how to correct stored atlas indices: here nothing follows the removed span, so no
    // index qualifies and the delta is 0.
    const LightmapIndexRemap lastRemoved = withoutB.RemoveSceneRange(1);
    EXPECT_EQ(0xFFFFFFFFu, lastRemoved.firstIndex);
    EXPECT_EQ(0, lastRemoved.delta);
    // Counts takes a non-const reference, so the const original has to be copied first.
    EnlightenSceneMapping copy = original;
    EXPECT_EQ(Counts(copy).renderers, Counts(withoutB).renderers);
    EXPECT_EQ(Counts(copy).systems, Counts(withoutB).systems);
    EXPECT_EQ(Counts(copy).atlases, Counts(withoutB).atlases);
    EXPECT_EQ(1u, withoutB.GetSceneRanges().size());
    EXPECT_EQ(nullptr, withoutB.FindRenderer(300));
    ASSERT_NE(nullptr, withoutB.FindRenderer(201));

    // Removing A's span shifts B's indices down by A's counts.
    EnlightenSceneMapping withoutA = merged;
    const LightmapIndexRemap firstRemoved = withoutA.RemoveSceneRange(0);
    // Atlas indices from 2 upward move down by 2, the number of atlases A had, so B's atlas 2
    // becomes 0.
    EXPECT_EQ(2u, firstRemoved.firstIndex);
    EXPECT_EQ(-2, firstRemoved.delta);
    ASSERT_EQ(3u, withoutA.GetRenderers().size());
    EXPECT_EQ(0, withoutA.GetRenderers()[0].systemId);
    EXPECT_EQ(1, withoutA.GetRenderers()[2].systemId);
    // B's second system had renderer index 8 in the merged table; less A's 7 renderers this is 1.
    EXPECT_EQ(1u, withoutA.GetSystems()[1].rendererIndex);
    EXPECT_EQ(0, withoutA.GetSystems()[1].atlasIndex);
    EXPECT_EQ(0, withoutA.GetSystemAtlases()[0].firstSystemId);
    EXPECT_EQ(1, withoutA.GetTerrainChunks()[0].firstSystemId);
    EXPECT_EQ(0u, withoutA.GetProbesets().size());
    ASSERT_EQ(1u, withoutA.GetSceneRanges().size());
    EXPECT_EQ(0, withoutA.GetSceneRanges()[0].firstIndex);
    EXPECT_EQ(1, withoutA.GetSceneRanges()[0].secondFirstIndex) << "a range without probe sets keeps its start";
    EXPECT_EQ(Hash128(2, 1), withoutA.GetRendererInputSystemHash(300));
}

TEST(EnlightenSceneMapping, AssignAndQueries)
{
    EnlightenSceneMapping empty;
    // A mapping with neither systems nor probe sets gets no range, whereas probe sets alone are
    // enough for one, with a system count of 0.
    empty.AssignScene(3);
    EXPECT_TRUE(empty.GetSceneRanges().empty());
    empty.GetProbesets().push_back(Hash128(1, 1));
    empty.GetProbesets().push_back(Hash128(1, 2));
    empty.AssignScene(3);
    ASSERT_EQ(1u, empty.GetSceneRanges().size());
    EXPECT_EQ(0, empty.GetSceneRanges()[0].count);
    EXPECT_EQ(2, empty.GetSceneRanges()[0].secondCount);

    EnlightenSceneMapping m = MakeMapping(2, 2, 1, 50, 7);
    // A renderer listed twice is found at its first record.
    m.GetRenderers()[3].renderer = PPtr<Object>::FromInstanceID(50);
    m.RebuildRendererLookup();
    EXPECT_EQ(&m.GetRenderers()[0], m.FindRenderer(50));
    EXPECT_EQ(nullptr, m.FindRenderer(49));
    // An unknown renderer gives the default hash, not an error.
    EXPECT_EQ(Hash128(), m.GetRendererInputSystemHash(49));
    // Indices just outside the range, -1 and 2 for two systems, are rejected. System 1 starts at
    // record 2 because system 0 holds two renderers.
    EXPECT_EQ(nullptr, m.GetRenderersInSystem(-1));
    EXPECT_EQ(nullptr, m.GetRenderersInSystem(2));
    EXPECT_EQ(&m.GetRenderers()[2], m.GetRenderersInSystem(1));
    EXPECT_EQ(0, m.GetRendererCountInSystem(2));
    // The search goes by the input hash, whose second part is the system index plus 1.
    EXPECT_EQ(1, m.FindSystemIndex(Hash128(7, 2)));
    EXPECT_EQ(-1, m.FindSystemIndex(Hash128(7, 3)));
    EXPECT_EQ(&m.GetSystemAtlases()[0], m.FindSystemAtlas(Hash128(7, 2)));
    EXPECT_EQ(nullptr, m.GetSystemAtlas(nullptr));
    dynamic_array<Hash128> hashes;
    m.GetSystemRadiosityHashes(hashes);
    ASSERT_EQ(2u, hashes.size());
    // The radiosity hashes come in system order, so entry 1 is system 1, numbered 100 + 1.
    EXPECT_EQ(Hash128(7, 101), hashes[1]);

    // A terrain of 4 x 2 chunk systems whose sixth system (j = 5) has the hash.
    EnlightenSceneMapping terrain = MakeMapping(8, 1, 1, 900, 3);
    terrain.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 4, 2});
    Vector4f st;
    ASSERT_TRUE(terrain.GetTerrainChunkScaleOffset(900, Hash128(3, 6), st));
    // Chunks are numbered along x first: j = 5 in a grid 4 wide is column 1, row 1. The scale is
    // 1/4 and 1/2, and the offset is the same, one chunk along each axis.
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.25f, 0.5f), st);
    // The hash is right, but 901 belongs to the second chunk system; the terrain is known by the
    // renderer of its first system, 900.
    EXPECT_FALSE(terrain.GetTerrainChunkScaleOffset(901, Hash128(3, 6), st));
    int x = 0, y = 0, first = -1;
    EXPECT_TRUE(terrain.GetTerrainChunkCounts(Hash128(3, 1), x, y));
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    // The counts are likewise found through the first system's hash; a later chunk's hash does not
    // match.
    EXPECT_FALSE(terrain.GetTerrainChunkCounts(Hash128(3, 2), x, y));
    // The outputs the caller does not want may be null.
    EXPECT_TRUE(terrain.FindTerrainChunks(900, &first, nullptr, nullptr));
    EXPECT_EQ(0, first);
}
