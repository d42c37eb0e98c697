// The light and reflection probes of sprite nodes made by batched node preparation, and nodes kept
// from one pass to the next only while their probes would come out the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Transform/Transform.h"

#include "Runtime/Graphics/Tests/SpriteJobsTestSupport.h"

using namespace SpriteJobsTesting;

namespace
{
    template<class T>
    std::vector<uint8_t> Bytes(const T& value)
    {
        std::vector<uint8_t> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        return bytes;
    }

    uint32_t LightProbeUsage(const RenderNode& node)
    {
        return (node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift;
    }

    // The probe fields a node's probe resolution writes.
    void ExpectSameProbes(const RenderNode& expected, const RenderNode& actual)
    {
        EXPECT_EQ(expected.rendererFlags, actual.rendererFlags);
        EXPECT_EQ(expected.anchorProbeIndex, actual.anchorProbeIndex);
        EXPECT_EQ(expected.anchorProbeImportance, actual.anchorProbeImportance);
        EXPECT_EQ(expected.lightProbeProxyVolumeIndex, actual.lightProbeProxyVolumeIndex);
        EXPECT_EQ(Bytes(expected.probeBounds), Bytes(actual.probeBounds));
        EXPECT_EQ(Bytes(expected.lightProbeCoords), Bytes(actual.lightProbeCoords));
    }
}

// A camera's preparation (no kPrepareSampleLightProbes) resolves each sprite node's probes; a node
// is kept by the next pass only while what resolution reads besides the renderer (light probe
// data, an anchor's place) cannot have changed, else it gets the new probes.
TEST_F(SpriteJobsTest, BatchedNodesResolveProbesAndAreKeptOnlyWhileTheyWouldComeOutTheSame)
{
    // The second node is the one kept: it shares the first's record.
    ASSERT_EQ(0, AddNode(m_Sprite));
    ASSERT_EQ(1, AddNode(m_Sprite));
    SpriteRenderer& first = *m_Objects[0]->QueryComponent<SpriteRenderer>();
    SpriteRenderer& renderer = *m_Objects[1]->QueryComponent<SpriteRenderer>();
    GameObject& anchorObject = CreateGameObject("anchor", "Transform", nullptr);
    m_Objects.push_back(&anchorObject);
    Transform& anchor = *anchorObject.QueryComponent<Transform>();
    anchor.SetPosition(Vector3f(2.0f, 3.0f, 4.0f));
    const LightProbeTests::LinearProbeSet probeSet;
    const LightProbeContext* probes = nullptr;
    const Vector3f centre = renderer.GetWorldAABB().GetCenter();
    const struct
    {
        const char* change;
        std::function<void()> apply;
        uint32_t usage;
        int32_t tetrahedron;  // the light probe cell the node found
        Vector3f probeCentre;
        bool kept;
    } changes[] = {
        {"no probe data", [] {}, 1, -1, centre, true},
        {"light probes", [&] { probes = &probeSet.context; }, 1, 0, centre, false},
        {"light probes gone", [&] { probes = nullptr; }, 1, -1, centre, true},
        {"anchor", [&] { renderer.SetProbeAnchor(&anchor); }, 1, -1, Vector3f(2.0f, 3.0f, 4.0f), false},
        {"anchor moved", [&] { anchor.SetPosition(Vector3f(5.0f, 6.0f, 7.0f)); }, 1, -1, Vector3f(5.0f, 6.0f, 7.0f),
            false},
        {"anchor removed", [&] { renderer.SetProbeAnchor(nullptr); }, 1, -1, centre, true},
        {"light probes, usage off",
            [&] {
                probes = &probeSet.context;
                renderer.SetLightProbeUsage(0);
            },
            0, -1, centre, true},
    };
    BaseRenderer* renderers[] = {&first, &renderer};
    auto prepare = [&](RenderNodeQueue& queue) {
        queue.SetLightProbeContext(probes);
        SpriteNodePrepareContext context;
        context.renderers = renderers;
        context.count = 2;
        context.queue = &queue;
        PrepareSpriteRenderNodes(context);
    };
    RenderNodeQueue fresh;
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.change);
        change.apply();
        for (int frame = 0; frame < 2; ++frame)
        {
            m_Queue.Clear(true);
            // A kept node is the slot as it was: a mark in a field preparation writes stays.
            m_Queue.GetNodes()[1].sortingFudge = 0.5f;
            if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
                anchors->UpdateAnchors();
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
            prepare(m_Queue);
            ASSERT_EQ(2u, m_Queue.size());
            const RenderNode& node = m_Queue[1];
            if (frame == 1)
            {
                EXPECT_EQ(change.kept ? 0.5f : 0.0f, node.sortingFudge) << "kept";
            }
            EXPECT_EQ(change.usage, LightProbeUsage(node));
            EXPECT_EQ(1u,
                (node.rendererFlags & BaseRenderer::kReflectionProbeMask) >> BaseRenderer::kReflectionProbeShift);
            if (change.usage != 0)
            {
                EXPECT_EQ(change.tetrahedron, node.lightProbeCoords.tetrahedronIndex) << frame;
            }
            EXPECT_EQ(change.probeCentre, node.probeBounds.GetCenter()) << frame;
            // What a fresh preparation resolves, in a queue the renderer does not keep its node in.
            const SpriteRenderer::KeptNode kept = renderer.GetKeptNode();
            fresh.Clear(true);
            prepare(fresh);
            renderer.SetKeptNode(kept);
            ASSERT_EQ(2u, fresh.size());
            ExpectSameProbes(fresh[1], node);
        }
    }
    fresh.Clear();
    m_Queue.Clear();
    m_Queue.SetLightProbeContext(nullptr);
}
