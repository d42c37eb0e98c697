#include <gtest/gtest.h>

#include "Runtime/Camera/PerObjectReflectionProbes.h"
#include "Runtime/Camera/Tests/PerObjectReflectionProbeTestSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PerObjectProbeTests;

TEST(PerObjectReflectionProbes, OverlapVolumes)
{
    struct Case
    {
        Vector3f probeCenter, probeHalf;
        float expected;
    };
    // A renderer box of 2 x 2 x 2 at the origin.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 8.0f},     // the same box
        {{1, 0, 0}, {1, 1, 1}, 4.0f},     // half of it
        {{0, 0, 0}, {10, 10, 10}, 8.0f},  // inside a large probe
        {{2, 0, 0}, {1, 1, 1}, 1e-5f},    // faces touch: they meet
        {{3, 0, 0}, {1, 1, 1}, -1.0f},    // apart
        {{0, 5, 0}, {1, 1, 1}, -1.0f},
    };
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeProbeOverlapVolume(renderer, ReflectionProbeBounds{c.probeCenter, c.probeHalf}),
            c.expected)
            << c.probeCenter.x << "," << c.probeCenter.y;
}

TEST(PerObjectReflectionProbes, BlendFactors)
{
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));  // volume 8
    const ReflectionProbeBounds big{{0, 0, 0}, {10, 10, 10}}, small{{0, 0, 0}, {1, 1, 1}}, side{{5, 0, 0}, {5, 5, 5}};
    struct Case
    {
        int32_t a;
        ReflectionProbeBounds first;
        int32_t b;
        ReflectionProbeBounds second;
        int32_t mode;
        float d, e, expected;
    };
    const Case cases[] = {
        {1, small, -1, small, 1, 4.0f, 0.0f, 1.0f},   // one probe, plain blending
        {1, small, -1, small, 2, 4.0f, 0.0f, 0.5f},   // one probe, blended with the default
        {1, small, -1, small, 2, 16.0f, 0.0f, 1.0f},  // clamped
        {2, small, 1, big, 1, 2.0f, 8.0f, 0.25f},     // the second is less important
        {1, small, 1, big, 1, 2.0f, 8.0f, 0.25f},     // equal, the first inside the second
        {1, big, 1, small, 1, 8.0f, 2.0f, 0.75f},     // equal, the second inside the first
        {1, small, 1, side, 1, 3.0f, 1.0f, 0.75f},    // equal, neither inside: d / (d + e)
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeProbeBlendFactor(c.a, c.first, c.b, c.second, renderer, c.mode, c.d, c.e), c.expected)
            << c.a << " " << c.b << " " << c.mode << " " << c.d << " " << c.e;
}

TEST(PerObjectReflectionProbes, RecordsOfRenderers)
{
    ProbeSet set;
    set.Add({1, 0, 0}, {1, 1, 1}, 0, 11);                 // 0: half of the renderer
    set.Add({0, 0, 0}, {4, 4, 4}, 0, 12);                 // 1: covers it
    set.Add({-1, 0, 0}, {1, 1, 1}, 0, 13);                // 2: the other half
    set.Add({9, 9, 9}, {1, 1, 1}, 5, 14);                 // 3: far away, important
    set.Add({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, 15, true);  // 4: box projected, smaller than the renderer
    const ReflectionProbeRecord defaults = MakeDefaultRecord();

    // Usage 2 with one probe over half the renderer: 0.5, and the default's second entry.
    {
        const RenderNode node = MakeProbeNode({0, 0, 0}, 1.0f, 2);
        const uint32_t list[] = {0};
        ReflectionProbeRecord out;
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, list, 1, out);
        EXPECT_EQ(out.probes[0].textureID, 11);
        EXPECT_FLOAT_EQ(out.probes[0].position.x, 1.0f);
        EXPECT_EQ(out.probes[0].position.w, 0.0f);
        EXPECT_FLOAT_EQ(out.blendFactor, 0.5f);
        EXPECT_TRUE(SameBytes(out.probes[1], defaults.probes[1]));
    }
    // Overlaps of 4.4, 8 and 3.6: the covering probe first, then the larger half; blended by volume.
    {
        const RenderNode node = MakeProbeNode({0.1f, 0, 0}, 1.0f, 1);
        const uint32_t list[] = {2, 0, 1};
        ReflectionProbeRecord out;
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, list, 3, out);
        EXPECT_EQ(out.probes[0].textureID, 12);
        EXPECT_EQ(out.probes[1].textureID, 11);
        EXPECT_FLOAT_EQ(out.blendFactor, 1.0f - 4.4f / 8.0f);  // the second inside the first
        const uint32_t halves[] = {2, 0};
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, halves, 2, out);
        EXPECT_EQ(out.probes[0].textureID, 11);
        EXPECT_NEAR(out.blendFactor, 4.4f / 8.0f, 1e-5f);  // neither inside the other: d / (d + e)
    }
    // No list, or a list whose probes all miss: the default, blend factor included.
    for (const bool empty : {true, false})
    {
        const RenderNode node = MakeProbeNode({0, 0, 0}, 1.0f, 1);
        const uint32_t list[] = {3, 99};
        ReflectionProbeRecord out;
        out.blendFactor = -7.0f;
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, empty ? nullptr : list,
            empty ? 0 : 2, out);
        EXPECT_TRUE(SameBytes(out, defaults)) << empty;
    }
    // A box-projected probe smaller than the renderer grows to enclose it.
    {
        const RenderNode node = MakeProbeNode({0.5f, 0, 0}, 1.0f, 3);
        const uint32_t list[] = {4};
        ReflectionProbeRecord out;
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, list, 1, out);
        EXPECT_EQ(out.probes[0].position.w, 1.0f);
        EXPECT_FLOAT_EQ(out.probes[0].boxCenter.x, 0.5f);
        EXPECT_FLOAT_EQ(out.probes[0].boxExtents.x, 1.0f);
        EXPECT_FLOAT_EQ(out.probes[0].boxExtents.y, 1.0f);
        EXPECT_FLOAT_EQ(out.blendFactor, 1.0f);  // mode 3 does not blend
    }
    // A visible anchor probe is the only one, unblended, with the node's importance.
    {
        RenderNode node = MakeProbeNode({0, 0, 0}, 1.0f, 2);
        node.anchorProbeIndex = 3;
        const uint32_t list[] = {0, 1};
        ReflectionProbeRecord out;
        SelectRendererReflectionProbes(defaults, set.probes.data(), set.Count(), node, list, 2, out);
        EXPECT_EQ(out.probes[0].textureID, 14);
        EXPECT_FLOAT_EQ(out.blendFactor, 1.0f);
        EXPECT_TRUE(SameBytes(out.probes[1], defaults.probes[1]));
    }
}

TEST(PerObjectReflectionProbes, NodeLists)
{
    ProbeSet set;
    set.Add({0, 0, 0}, {1, 1, 1}, 0, 1);
    set.Add({10, 0, 0}, {1, 1, 1}, 0, 2);
    set.Add({0.5f, 0, 0}, {1, 1, 1}, 0, 3);
    struct Case
    {
        Vector3f center;
        int32_t usage;
        int16_t anchor;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1, -1, {0, 2}},
        {{0, 0, 0}, 0, -1, {}},  // uses no probes
        {{10, 0, 0}, 2, -1, {1}},
        {{0, 0, 0}, 1, 1, {1}},      // its visible anchor alone, overlapping or not
        {{0, 0, 0}, 1, 42, {0, 2}},  // an anchor that is not visible: the overlap test
        {{50, 0, 0}, 1, -1, {}},
    };
    for (const Case& c : cases)
    {
        RenderNode node = MakeProbeNode(c.center, 0.5f, c.usage);
        node.anchorProbeIndex = c.anchor;
        dynamic_array<uint32_t> out(kMemTempAlloc);
        CollectNodeReflectionProbes(set.probes.data(), set.Count(), node, out);
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), c.expected) << c.center.x << " " << c.anchor;
    }

    // The lists of all nodes through the combine, and the record of one object from them.
    std::vector<RenderNode> nodes;
    for (const Case& c : cases)
    {
        nodes.push_back(MakeProbeNode(c.center, 0.5f, c.usage));
        nodes.back().anchorProbeIndex = c.anchor;
    }
    PerObjectReflectionProbes lists;
    CullPerObjectReflectionProbes(nodes.data(), int32_t(nodes.size()), set.probes.data(), set.Count(), lists);
    SyncFence(lists.fence);
    ASSERT_EQ(lists.offsets.size(), nodes.size() + 1);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const std::vector<uint32_t> got(lists.indices.begin() + lists.offsets[i],
            lists.indices.begin() + lists.offsets[i + 1]);
        EXPECT_EQ(got, cases[i].expected) << i;
    }
    ReflectionProbeContext context;
    context.defaultRecord = MakeDefaultRecord();
    ReflectionProbeRecord out;
    GetReflectionProbeData(context, set.probes.data(), set.Count(), lists, nodes[2], 2, out);
    EXPECT_EQ(out.probes[0].textureID, 2);
    GetReflectionProbeData(context, set.probes.data(), set.Count(), lists, nodes[1], 1, out);
    EXPECT_TRUE(SameBytes(out, context.defaultRecord));
    GetReflectionProbeData(context, set.probes.data(), set.Count(), lists, nodes[0], 99, out);  // past the lists
    EXPECT_TRUE(SameBytes(out, context.defaultRecord));

    // No probes: the output is left as it was.
    PerObjectReflectionProbes untouched;
    untouched.offsets.push_back(7);
    CullPerObjectReflectionProbes(nodes.data(), int32_t(nodes.size()), set.probes.data(), 0, untouched);
    EXPECT_EQ(untouched.offsets.size(), 1u);
}
