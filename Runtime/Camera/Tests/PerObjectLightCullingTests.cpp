// Per-object light lists: which lights each node gets, their order by score, and the list layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Camera/Tests/PerObjectLightTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PerObjectLightTests;

namespace
{
    // Returns the light indices of one node in the order they are stored, so a caller can check
    // the order as well as the membership.
    std::vector<int32_t> LightsOf(const PerObjectLights& out, int32_t node)
    {
        std::vector<int32_t> indices;
        for (uint32_t i = out.Begin(node); i < out.End(node); ++i)
            indices.push_back(out.pairs[i].lightIndex);
        return indices;
    }

    // Culls all the nodes but returns the list of node 0 alone. The offsets hold one entry more
    // than there are nodes, because a node's list ends where the next one begins and the last
    // needs an end too.
    std::vector<int32_t> Cull(const LightList& lights, const std::vector<RenderNode>& nodes, int32_t path = 1)
    {
        PerObjectLights out;
        CullPerObjectLights(path, nodes.data(), int32_t(nodes.size()), lights.active, out);
        SyncFence(out.fence);
        EXPECT_EQ(nodes.size() + 1, out.offsets.size());
        return LightsOf(out, 0);
    }
}

TEST(PerObjectLights, ScoresOrderTheLightsOfANode)
{
    struct Case
    {
        const char* what;
        int32_t modeA, modeB;
        float distanceA, distanceB;
        int32_t first;
    };
    // Both lights are of one kind and A is added first, so A has index 0 and B index 1. In the
    // second case A scores 1 / (1 + 25 × 1 / 100) = 0.8 and B 1 / (1 + 25 × 9 / 100), about 0.31,
    // so light 0 leads. In the last, B's 1000 for being important outweighs any gain from
    // distance.
    const Case cases[] = {
        {"important beats equal", 0, 1, 2.0f, 2.0f, 1},
        {"nearer beats farther", 0, 0, 1.0f, 3.0f, 0},
        {"not important loses to farther", 2, 0, 1.0f, 3.0f, 1},
        {"important beats nearer", 0, 1, 0.5f, 3.0f, 1},
    };
    for (const Case& c : cases)
    {
        LightList lights;
        lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(c.distanceA, 0, 0), 10.0f).renderMode = c.modeA;
        // B lies on the opposite side of the node. With a range of 10 both lights reach it in each
        // case, so only the score decides the order.
        lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(-c.distanceB, 0, 0), 10.0f).renderMode = c.modeB;
        const std::vector<RenderNode> nodes = {MakeNode(Vector3f(0, 0, 0))};
        const std::vector<int32_t> got = Cull(lights, nodes);
        ASSERT_EQ(2u, got.size()) << c.what;
        EXPECT_EQ(c.first, got[0]) << c.what;
    }

    // The score itself: distance attenuation, +1000 for important, ×16 for a shadowed directional light.
    LightList lights;
    // Importance 2 times 16 for the shadow gives the 32 expected below; a directional light has no
    // distance attenuation.
    lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f, 2.0f).light->m_Shadows.m_Type = 1;
    lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(2, 0, 0), 10.0f, 3.0f).renderMode = 1;
    dynamic_array<PerObjectLightPair> pairs(kMemTempAlloc);
    // Called directly, AddObjectLight appends one pair per call, so pairs[0] is the directional
    // light and pairs[1] the point light although the latter scores higher.
    AddObjectLight(lights.active, Vector3f(0, 0, 0), 0, pairs);
    AddObjectLight(lights.active, Vector3f(0, 0, 0), 1, pairs);
    EXPECT_FLOAT_EQ(32.0f, pairs[0].score);
    EXPECT_FLOAT_EQ(3.0f / 2.0f + 1000.0f, pairs[1].score);  // 1 / (1 + 25 × 4 / 100)
}

TEST(PerObjectLights, EligibilityAndReach)
{
    LightList lights;
    // The lights are added group by group, so each one goes to the end of the list and its index
    // is the number in the comment beside it.
    lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f);                   // 0
    // Mask 2 has only the bit of layer 1, and the node is on layer 0, so this light is left out.
    lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f).cullingMask = 2;   // 1
    // AddLight sets only a translation, so both spots look down +z: from z = -5 that is towards
    // the node, from z = 5 away from it.
    lights.Add(kOnscreenSpotLightCount, kLightSpot, Vector3f(0, 0, -5), 10.0f);                       // 2 looks at it
    lights.Add(kOnscreenSpotLightCount, kLightSpot, Vector3f(0, 0, 5), 10.0f);                        // 3 looks away
    lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(3, 0, 0), 4.0f).bakedShadowState = 1;  // 4 mixed
    // The node's box ends at x = 0.5, which leaves 8.5 to the light against a range of 4.
    lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(9, 0, 0), 4.0f);                       // 5 too far
    lights.Add(kOffscreenPointLightCount, kLightPoint, Vector3f(0, 3, 0), 4.0f);                      // 6

    std::vector<RenderNode> nodes = {MakeNode(Vector3f(0, 0, 0))};
    nodes[0].layer = 0;
    struct Case
    {
        uint16_t lightmapIndex;
        std::vector<int32_t> expected;
    };
    // Only the index 3 drops light 4, the one with a baked shadow state; 0xFFFF and 0xFFFE both
    // keep it.
    for (const Case& c : {Case{0xFFFF, {0, 2, 4, 6}}, Case{0xFFFE, {0, 2, 4, 6}}, Case{3, {0, 2, 6}}})
    {
        nodes[0].lightmapIndex = c.lightmapIndex;
        PerObjectLights out;
        CullPerObjectLights(1, nodes.data(), 1, lights.active, out);
        SyncFence(out.fence);
        std::vector<int32_t> got = LightsOf(out, 0);
        // The lists are ordered by score, while this test asks only which lights are in them.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(c.expected, got) << c.lightmapIndex;
        // Light 6 is off screen and in the list, so the node's offset carries the flag bit as well
        // as the position.
        EXPECT_NE(0u, out.offsets[0] & PerObjectLights::kOffscreenBit);
    }
}

TEST(PerObjectLights, DeferredPathsListOnlyNodesTheyCannotLight)
{
    LightList lights;
    lights.Add(kOnscreenPointLightCount, kLightPoint, Vector3f(0, 0, 0), 5.0f);
    std::vector<RenderNode> nodes = {MakeNode(Vector3f(0, 0, 0)), MakeNode(Vector3f(0, 0, 0)),
        MakeNode(Vector3f(0, 0, 0)), MakeNode(Vector3f(0, 0, 0))};
    // The node keeps a plain pointer to this material, so it has to live until the last cull of
    // the test.
    RenderNodeMaterial transparent{nullptr, 3000};
    nodes[1].materials = &transparent;  // a queue above 2500 is drawn forward
    nodes[1].materialCount = 1;
    nodes[2].rendererFlags = 1u << 15;  // uses light probes
    for (int32_t path : {2, 3})
    {
        PerObjectLights out;
        CullPerObjectLights(path, nodes.data(), int32_t(nodes.size()), lights.active, out);
        SyncFence(out.fence);
        EXPECT_TRUE(LightsOf(out, 0).empty()) << path;
        EXPECT_EQ(std::vector<int32_t>{0}, LightsOf(out, 1)) << path;
        EXPECT_EQ(std::vector<int32_t>{0}, LightsOf(out, 2)) << path;
        EXPECT_TRUE(LightsOf(out, 3).empty()) << path;
        // Nodes 1 and 2 have one pair each, so the lists end at 2. Nodes 0 and 3 keep their
        // offsets with empty ranges.
        EXPECT_EQ(2u, out.offsets[4]);
    }
    // The same nodes in path 1: node 0, left out above, now gets the light.
    EXPECT_EQ(std::vector<int32_t>{0}, Cull(lights, nodes, 1));
}

TEST(PerObjectLights, DeviceLevelUpToFourKeepsLightmappedNodesLitInDeferredPaths)
{
    LightList lights;
    lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f);
    std::vector<RenderNode> nodes = {MakeNode(Vector3f(0, 0, 0)), MakeNode(Vector3f(0, 0, 0)),
        MakeNode(Vector3f(0, 0, 0))};
    nodes[0].lightmapIndex = 3;
    nodes[1].lightmapIndex = 0xFFFE;
    nodes[2].lightmapIndex = 0xFFFF;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the level is put back at the end for the tests
    // that follow.
    const int32_t saved = caps.perObjectLightLevel;
    struct Case
    {
        int32_t level;
        bool lightmappedLit;
    };
    // The levels 4 and 5 stand on either side of the limit, with 1 and 6 further out.
    for (const Case& c : {Case{4, true}, Case{1, true}, Case{5, false}, Case{6, false}})
    {
        caps.perObjectLightLevel = c.level;
        PerObjectLights out;
        CullPerObjectLights(3, nodes.data(), int32_t(nodes.size()), lights.active, out);
        SyncFence(out.fence);
        const std::vector<int32_t> lit = c.lightmappedLit ? std::vector<int32_t>{0} : std::vector<int32_t>{};
        EXPECT_EQ(lit, LightsOf(out, 0)) << c.level;
        EXPECT_EQ(lit, LightsOf(out, 1)) << c.level;
        // Node 2, with index 0xFFFF, gets no light at any of the levels.
        EXPECT_TRUE(LightsOf(out, 2).empty()) << c.level;
    }
    caps.perObjectLightLevel = saved;
}

TEST(PerObjectLights, NothingToDoLeavesTheOutputAlone)
{
    LightList none;
    std::vector<RenderNode> nodes = {MakeNode(Vector3f(0, 0, 0))};
    PerObjectLights out;
    // A marker value: if the cull cleared, resized or rewrote the offsets, the size or the 77
    // would change.
    out.offsets.push_back(77u);
    CullPerObjectLights(1, nodes.data(), 1, none.active, out);
    SyncFence(out.fence);
    ASSERT_EQ(1u, out.offsets.size());
    EXPECT_EQ(77u, out.offsets[0]);
}
