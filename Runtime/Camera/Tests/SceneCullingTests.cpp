// Scene culling on the calling thread: the per-node tests in order and layer distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // A box from -10 to 10 on every axis, planes facing inward, the far plane (index 5) at z = 10.
    void SetupBoxCamera(SceneCullingParameters& p)
    {
        // A plane keeps the points where normal · point + distance is not negative. The last one
        // gives -z + 10 >= 0, so z may go up to 10.
        const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
            Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
        SetupCullingParameters(p, planes, 6, 0xFFFFFFFFu, uint64_t(1) << 63);
    }

    // Builds a node that passes the node tests unless its layer is masked or its renderer is null.
    // Zero initialisation leaves it without a LOD group and not marked as removed, so a test
    // changes just the field it is about.
    SceneNode MakeNode(BaseRenderer* renderer, int32_t layer = 0)
    {
        SceneNode node{};
        node.renderer = renderer;
        node.layer = layer;
        node.dynamicOccludee = 1;
        node.staticIndex = -1;
        node.shadowCastingMode = 1;
        return node;
    }

    // Culls the nodes as the first of two lists and returns the visible indices. The second list
    // is empty and must report none, which covers null array pointers.
    std::vector<int32_t> Cull(const SceneCullingParameters& p, std::vector<SceneNode>& nodes, std::vector<AABB>& bounds)
    {
        RendererCullData lists[2] = {{bounds.data(), nodes.data(), nodes.size()}, {nullptr, nullptr, 0}};
        SceneCullingParameters parameters = p;
        parameters.renderers = lists;
        parameters.rendererListCount = 2;
        CullingOutput output;
        AllocateIndexLists(lists, 2, output);
        // CullScene reports completion through a fence, so it is synced before the sizes are read
        // even though no worker is needed here.
        JobFence fence;
        CullScene(fence, JobFence(), parameters, output);
        SyncFence(fence);
        EXPECT_EQ(0, output.visible[1].size);
        std::vector<int32_t> result(output.visible[0].indices, output.visible[0].indices + output.visible[0].size);
        FreeIndexLists(output);
        return result;
    }

    // The nodes need a renderer pointer that is not null and stays valid, so one static instance
    // is shared by the tests.
    IntermediateRenderer& SomeRenderer()
    {
        static IntermediateRenderer renderer(0, 0, AABB());
        return renderer;
    }
}

TEST(SceneCulling, NodeTestsInOrder)
{
    BaseRenderer* r = &SomeRenderer();
    const AABB inside(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Indexed by LOD group, with entry 0 unused because index 0 means no group. Group 1 shows
    // level 1 (bit 0x2) and group 2 shows level 0 (bit 0x1).
    const uint8_t activeLevels[3] = {0, 0x2, 0x1};
    const float fades[3] = {};
    // The record points at the two local arrays, which have to live until the cull is done.
    LODDataRecord lod{activeLevels, fades};
    SceneCullingParameters p;
    SetupBoxCamera(p);
    p.cullingMask = ~(1u << 4);
    p.lodData = &lod;

    struct Case
    {
        const char* what;
        SceneNode node;
        AABB bounds;
        bool visible;
    };
    std::vector<Case> cases;
    // Each case departs from this plain node in one respect, so a failure points at a single test
    // in the cull.
    cases.push_back({"plain", MakeNode(r), inside, true});
    SceneNode shadowsOnly = MakeNode(r);
    shadowsOnly.shadowCastingMode = 3;
    cases.push_back({"shadows only", shadowsOnly, inside, false});
    cases.push_back({"masked layer", MakeNode(r, 4), inside, false});
    cases.push_back({"empty slot", MakeNode(nullptr), inside, false});
    SceneNode removed = MakeNode(r);
    removed.removed = 1;
    cases.push_back({"pending removal", removed, inside, false});
    SceneNode noGroup = MakeNode(r);
    // A zero mask matches no level and would hide a node that had a group. With lodIndex 0 it is
    // not looked at.
    noGroup.lodMask = 0;
    cases.push_back({"no LOD group ignores the mask", noGroup, inside, true});
    SceneNode activeLevel = MakeNode(r);
    activeLevel.lodIndex = 1;
    // The mask covers levels 0 and 1 and group 1 shows level 1: 0x3 & 0x2 is not zero, so one
    // shared level is enough.
    activeLevel.lodMask = 0x3;
    cases.push_back({"LOD level active", activeLevel, inside, true});
    SceneNode inactiveLevel = MakeNode(r);
    inactiveLevel.lodIndex = 2;
    // Here the node is for level 1 while group 2 shows level 0, and 0x2 & 0x1 is zero.
    inactiveLevel.lodMask = 0x2;
    cases.push_back({"LOD level inactive", inactiveLevel, inside, false});
    // The near side of this box is at 12 - 1 = 11, past the plane at x = 10. In the next case it
    // is at 11 - 1 = 10, exactly on the plane, which still counts as visible.
    cases.push_back({"outside one plane", MakeNode(r), AABB(Vector3f(12, 0, 0), Vector3f(1, 1, 1)), false});
    cases.push_back({"touching a plane", MakeNode(r), AABB(Vector3f(11, 0, 0), Vector3f(1, 1, 1)), true});

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> expected;
    for (const Case& c : cases)
    {
        // The size is read before the node is added, so it is the index the node is about to get.
        if (c.visible)
            expected.push_back(int32_t(nodes.size()));
        nodes.push_back(c.node);
        bounds.push_back(c.bounds);
    }
    const std::vector<int32_t> visible = Cull(p, nodes, bounds);
    EXPECT_EQ(expected, visible);
    // The list comparison above shows that something differs; this loop names the case.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].visible, std::find(visible.begin(), visible.end(), int32_t(i)) != visible.end())
            << cases[i].what;
}

// One set of boxes on the z axis is culled in both layer modes. The frustum keeps all four, so
// whatever is missing was dropped by its layer distance.
TEST(SceneCulling, LayerDistances)
{
    BaseRenderer* r = &SomeRenderer();
    SceneCullingParameters p;
    SetupBoxCamera(p);
    p.position = Vector3f(0, 0, 0);
    std::vector<SceneNode> nodes = {MakeNode(r, 0), MakeNode(r, 1), MakeNode(r, 1), MakeNode(r, 2)};
    std::vector<AABB> bounds = {AABB(Vector3f(0, 0, 9), Vector3f(0.1f, 0.1f, 0.1f)),
        AABB(Vector3f(0, 0, 3), Vector3f(0.1f, 0.1f, 0.1f)), AABB(Vector3f(0, 0, 6), Vector3f(0.1f, 0.1f, 0.1f)),
        AABB(Vector3f(0, 0, 9), Vector3f(0.1f, 0.1f, 0.1f))};

    // Spherical: 0 never culls; layer 1 reaches 5 units.
    p.layerCullMode = kLayerCullSpherical;
    p.layerCullDistances[1] = 5.0f;
    // Node 2 starts at 6 - 0.1 = 5.9, beyond layer 1's 5 units, while node 1 at 3 is within them.
    // Nodes 0 and 3 are on layers with distance 0 and stay.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), Cull(p, nodes, bounds));

    // Planar: planes facing like the far plane; layers without a distance get the far plane's.
    p.layerCullMode = kLayerCullPlanar;
    p.layerCullDistances[0] = 10.0f;
    p.layerCullDistances[1] = 5.0f;
    p.layerCullDistances[2] = 8.0f;
    // Node 3 now goes too, since it starts at 8.9 and layer 2's plane is at 8. Node 0 at 9 stays
    // in front of its plane at 10.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), Cull(p, nodes, bounds));
}

// Planes are tested four at a time: every plane count from 0 to 10 (one, two and three groups) and
// every layer cull mode keeps exactly the boxes the one-plane-at-a-time tests keep.
TEST(SceneCulling, GroupedPlaneTestsMatchTestingPlanesOneByOne)
{
    BaseRenderer* r = &SomeRenderer();
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    // A fixed seed and a small generator give the same boxes and planes on each run, so a failure
    // can be repeated.
    uint32_t seed = 7;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Divided by 2^24 they give 0 up to but not including
        // 1, which is stretched to -1 to 1 and scaled: 2^23 becomes 0.5, then 0.
        return (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f) * range;
    };
    for (int i = 0; i < 600; ++i)
    {
        nodes.push_back(MakeNode(r, i % 3));
        // Extents must not be negative, hence the absolute values. Centres reach 12 while the
        // planes are 2 to 10 units from the origin, so boxes fall on both sides.
        bounds.push_back(
            AABB(Vector3f(next(12), next(12), next(12)), Vector3f(std::fabs(next(2)), std::fabs(next(2)), 0.5f)));
    }
    Plane planes[CullingParameters::kMaxPlanes];
    for (int k = 0; k < CullingParameters::kMaxPlanes; ++k)
    {
        Vector3f n(next(1), next(1), next(1));
        // The small addition avoids dividing by zero for a tiny vector. The normal ends up
        // slightly shorter than one, which does no harm because both sides of the comparison use
        // the same plane.
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) + 1e-3f;
        // The distance stays between 2 and 10, so the origin is inside whichever planes are in use
        // and their common volume is never empty.
        planes[k] = Plane(n.x / length, n.y / length, n.z / length, 6.0f + next(4));
    }
    for (int planeCount = 0; planeCount <= CullingParameters::kMaxPlanes; ++planeCount)
    {
        for (int32_t mode : {kLayerCullNone, kLayerCullPlanar, kLayerCullSpherical})
        {
            SceneCullingParameters p;
            SetupCullingParameters(p, planes, planeCount, 0xFFFFFFFFu, uint64_t(1) << 63);
            p.layerCullMode = mode;
            p.position = Vector3f(1, 0, 0);
            p.layerCullDistances[1] = 6.0f;
            p.layerCullDistances[2] = 9.0f;
            std::vector<int32_t> expected;
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                // The distance test is consulted just for the modes that have one; without a mode
                // the planes alone decide.
                if (IsAABBVisibleToPlanes(bounds[i], p.cullingPlanes, planeCount) &&
                    (mode == kLayerCullNone || IsLayerDistanceVisible(bounds[i], nodes[i].layer, p)))
                    expected.push_back(int32_t(i));
            }
            SCOPED_TRACE(testing::Message() << planeCount << " planes, mode " << mode);
            EXPECT_EQ(expected, Cull(p, nodes, bounds));
            // With no planes and no layer mode nothing is cut, so the check that something was
            // dropped starts at one plane.
            if (planeCount > 0)
            {
                EXPECT_LT(expected.size(), nodes.size());
            }
        }
    }
}
