// The renderer scene's handles, deferred changes and visibility notifications, and how a renderer
// fills the common part of its render node.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Testing/LogCapture.h"

namespace
{
    // A renderer whose scene membership the test drives by hand through Join and Leave, and which
    // counts its visibility messages. Its getters return fixed values that the render node test
    // reads back.
    class SceneTestRenderer : public BaseRenderer
    {
    public:
        explicit SceneTestRenderer(RendererScene& scene) : BaseRenderer(kRendererMesh), m_Scene(scene) {}

        int32_t GetLayer() const override { return 5; }
        int32_t GetMaterialCount() const override { return 1; }
        int32_t GetMaterial(int32_t) const override { return 0; }
        int32_t GetLastTransformUpdateFrame() const override { return 42; }
        void RefreshSceneState(bool) override { Join(); }
        void BecameVisible() override
        {
            // The base class runs first, so a handler set by a test sees the renderer already
            // visible and counted.
            BaseRenderer::BecameVisible();
            ++visibleCalls;
            if (onVisible)
                onVisible();
        }
        void BecameInvisible() override
        {
            BaseRenderer::BecameInvisible();
            ++invisibleCalls;
        }

        // While the scene is locked AddRenderer gives -1, and the real handle arrives when the
        // change is applied.
        void Join() { SetSceneHandle(m_Scene.AddRenderer(*this)); }
        // The scene needs the old handle to find the node, so the handle is cleared only after the
        // removal; RemoveRenderer leaves the removed renderer's own handle to the caller.
        void Leave()
        {
            m_Scene.RemoveRenderer(GetSceneHandle());
            SetSceneHandle(-1);
        }
        // The values differ from one another, so a field copied to the wrong place in the node
        // shows up.
        void SetFields()
        {
            m_SortingKey = 0x80018002u;
            m_SortingGroupWord = 0x00123456u;
            m_LightmapIndex = 7;
            m_LightmapTilingOffset[2] = 0.5f;
            m_RendererPriority = -3;
            m_StaticBatchInfo = StaticBatchInfo{2, 3};
            m_TransformInfo.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
            m_TransformInfo.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
            m_TransformInfo.transformType = 4;
        }

        int visibleCalls = 0;
        int invisibleCalls = 0;
        std::function<void()> onVisible;

    private:
        RendererScene& m_Scene;
    };

    struct RendererSceneFixture : ::testing::Test
    {
        SceneTestRenderer& Make()
        {
            made.emplace_back(new SceneTestRenderer(scene));
            made.back()->Join();
            return *made.back();
        }
        void ExpectHandlesConsistent()
        {
            // Reads the renderer without a null check, which holds because scenes in these tests
            // have no static part and so no empty slots.
            for (int32_t i = 0; i < scene.GetCount(); ++i)
                EXPECT_EQ(i, scene.GetNode(i).renderer->GetSceneHandle());
        }
        // Visible this frame: the given renderers, as dynamic indices.
        void Frame(std::initializer_list<SceneTestRenderer*> visible)
        {
            std::vector<int32_t> indices;
            for (SceneTestRenderer* r : visible)
                indices.push_back(r->GetSceneHandle());
            // With no static nodes, a handle and a dynamic index are the same number.
            scene.NotifyVisible(nullptr, 0, indices.data(), indices.size());
            scene.NotifyInvisibleAndApply();
        }

        // Declared before made, so it is destroyed after the renderers that hold a reference to
        // it.
        RendererScene scene;
        std::vector<std::unique_ptr<SceneTestRenderer>> made;
    };
}

TEST_F(RendererSceneFixture, RemovalMovesTheLastNodeAndKeepsHandles)
{
    SceneTestRenderer& a = Make();
    SceneTestRenderer& b = Make();
    SceneTestRenderer& c = Make();
    // The x of 9 marks these bounds, to show later that they travel with c's node.
    scene.GetBoundsArray()[c.GetSceneHandle()] = AABB(Vector3f(9, 0, 0), Vector3f(1, 1, 1));

    // The last node: only shrinks.
    EXPECT_EQ(&c, scene.RemoveRenderer(2));
    // Coming back gives c a new node at index 2, so the marked bounds have to be written again.
    c.Join();
    scene.GetBoundsArray()[c.GetSceneHandle()] = AABB(Vector3f(9, 0, 0), Vector3f(1, 1, 1));
    // Node 0 of three goes: c moves from 2 to 0 and b stays at 1.
    EXPECT_EQ(&a, scene.RemoveRenderer(a.GetSceneHandle()));
    a.SetSceneHandle(-1);
    ASSERT_EQ(2, scene.GetCount());
    EXPECT_EQ(0, c.GetSceneHandle());
    EXPECT_EQ(Vector3f(9, 0, 0), scene.GetBounds(0).GetCenter());
    EXPECT_EQ(1, b.GetSceneHandle());
    ExpectHandlesConsistent();

    LogCapture log;
    // Two nodes are left, so 0 and 1 are valid; 2 is the first index past the end. Each bad handle
    // logs one message and changes nothing.
    for (int32_t bad : {-1, 2, 1000})
        EXPECT_EQ(nullptr, scene.RemoveRenderer(bad));
    ASSERT_EQ(3u, log.Count());
    EXPECT_EQ("Invalid SceneHandle", log.Messages()[0]);
    EXPECT_EQ(2, scene.GetCount());
}

TEST_F(RendererSceneFixture, ArraysAllocateUnderTheDynamicArrayLabel)
{
    Make();
    EXPECT_EQ(kMemDynamicArray.identifier, scene.GetArrayLabel().identifier);
}

TEST_F(RendererSceneFixture, ChangesWhileLockedSettleOnUnlock)
{
    std::vector<SceneTestRenderer*> r;
    for (int i = 0; i < 6; ++i)
        r.push_back(&Make());

    scene.SetLocked(true);
    r[1]->Leave();
    r[3]->Leave();
    // Leaves and comes back while locked: in the scene once afterwards.
    r[4]->Leave();
    r[4]->Join();
    SceneTestRenderer& added = Make();
    // A renderer added under the lock has no node yet, which is why the count below is still 6.
    EXPECT_EQ(-1, added.GetSceneHandle());
    EXPECT_EQ(6, scene.GetCount());
    // Nested locks: only the last unlock applies.
    scene.SetLocked(true);
    // EndCulling takes back one level of the lock; the first call leaves the outer one in place.
    scene.EndCulling();
    EXPECT_EQ(6, scene.GetCount());
    scene.EndCulling();

    // The new renderer lands at 6. Removing 4 moves it to 4, removing 3 moves r5 to 3, and
    // removing 1 moves the new one on to 1. That leaves r0, added, r2, r5, and r4 is appended.
    // Going from the highest handle down keeps the remaining handles valid.
    ASSERT_EQ(5, scene.GetCount());
    ExpectHandlesConsistent();
    // The new renderer joins first, the removals follow from the highest handle down, and r4, whose
    // own node was among them, joins last.
    EXPECT_EQ((std::vector<BaseRenderer*>{r[0], &added, r[2], r[5], r[4]}),
        (std::vector<BaseRenderer*>{scene.GetNode(0).renderer, scene.GetNode(1).renderer, scene.GetNode(2).renderer,
            scene.GetNode(3).renderer, scene.GetNode(4).renderer}));
    int r4Count = 0;
    for (int32_t i = 0; i < scene.GetCount(); ++i)
    {
        EXPECT_NE(r[1], scene.GetNode(i).renderer);
        EXPECT_NE(r[3], scene.GetNode(i).renderer);
        r4Count += scene.GetNode(i).renderer == r[4] ? 1 : 0;
    }
    EXPECT_EQ(1, r4Count);
    EXPECT_NE(-1, added.GetSceneHandle());
}

TEST_F(RendererSceneFixture, VisibilityIsReportedOncePerSpan)
{
    SceneTestRenderer& a = Make();
    SceneTestRenderer& b = Make();

    Frame({&a});
    Frame({&a, &b});
    Frame({&a, &b});
    // Being visible in three frames running is one span, so a is told once.
    EXPECT_EQ(1, a.visibleCalls);
    EXPECT_EQ(1, b.visibleCalls);
    EXPECT_TRUE(a.IsVisibleInScene());

    Frame({&b});
    EXPECT_EQ(1, a.invisibleCalls);
    EXPECT_FALSE(a.IsVisibleInScene());
    Frame({});
    // The second empty frame must stay silent: b was already told at the end of the first.
    Frame({});
    EXPECT_EQ(1, a.invisibleCalls);
    EXPECT_EQ(1, b.invisibleCalls);

    Frame({&a});
    EXPECT_EQ(2, a.visibleCalls);
}

TEST_F(RendererSceneFixture, ScriptRemovingRenderersWhileNotifiedIsDeferred)
{
    SceneTestRenderer& a = Make();
    SceneTestRenderer& b = Make();
    SceneTestRenderer& c = Make();
    // A became-visible handler disables the others: the notification walk must not see moved nodes.
    a.onVisible = [&] {
        // Both are still to come in the list being walked when a's handler takes them out.
        b.Leave();
        c.Leave();
    };
    Frame({&a, &b, &c});
    EXPECT_EQ(1, a.visibleCalls);
    // Both removals are applied at the end of the frame, leaving a alone at index 0.
    ASSERT_EQ(1, scene.GetCount());
    EXPECT_EQ(0, a.GetSceneHandle());
    EXPECT_EQ(0, scene.GetVisibility(0) & RendererScene::kVisibleNow);
    // Ending the frame turns the visible-now bit into the last-frame bit and drops the bit for the
    // message sent, so the whole value is compared.
    EXPECT_EQ(RendererScene::kVisibleLastFrame, scene.GetVisibility(0));
}

TEST_F(RendererSceneFixture, CullingTellsVisibleRenderersAndHoldsChangesUntilRendered)
{
    SceneTestRenderer& inside = Make();
    SceneTestRenderer& outside = Make();
    SceneTestRenderer& other = Make();
    // Bounds are set directly in the scene's array; the middle one lies behind the plane, so nodes
    // 0 and 2 should come out visible.
    scene.GetBoundsArray()[inside.GetSceneHandle()] = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    scene.GetBoundsArray()[outside.GetSceneHandle()] = AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1));
    scene.GetBoundsArray()[other.GetSceneHandle()] = AABB(Vector3f(0, 0, 6), Vector3f(1, 1, 1));
    // The half space z >= 0.
    const Plane front(0, 0, 1, 0);
    CullingParameters parameters;
    SetupCullingParameters(parameters, &front, 1, 0xFFFFFFFFu, uint64_t(1) << 63);
    // Disabling a renderer from its became-visible message must not move nodes under the results.
    inside.onVisible = [&] { other.Leave(); };
    // The after-culling callbacks see the finished lists, before any renderer is told it is visible.
    static std::vector<int32_t> s_Seen;
    // The callback below captures nothing, so what it reads and writes has to be static.
    static const SceneTestRenderer* s_Inside;
    // Statics outlive the test, so a repeated run in the same process would start with old
    // entries.
    s_Seen.clear();
    s_Inside = &inside;
    auto afterCulling = [](const CullingOutput& output, const RendererCullData* lists) {
        const IndexList& visible = output.visible[kListDynamicRenderers];
        s_Seen.assign(visible.indices, visible.indices + visible.size);
        // After the visible indices come the list's length and the number of messages sent so far,
        // so one comparison covers contents and timing.
        s_Seen.push_back(int32_t(lists[kListDynamicRenderers].count));
        s_Seen.push_back(s_Inside->visibleCalls);
    };
    GlobalCallbacks::Get().afterCulling.Register(afterCulling);
    {
        // The inner scope decides when the results die, and their end is what unlocks the scene
        // and applies the waiting removal.
        CullResults results;
        CullRendererScene(results, parameters, scene);
        GlobalCallbacks::Get().afterCulling.Unregister(afterCulling);
        EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 0}), s_Seen) << "visible 0 and 2 of 3, nobody told yet";
        const IndexList& dynamic = results.output.visible[kListDynamicRenderers];
        ASSERT_EQ(2, dynamic.size);
        EXPECT_EQ(&inside, scene.GetNode(dynamic.indices[0]).renderer);
        // Node 2 belongs to other, which has already left from inside the handler; its index still
        // holds because the node stays until the unlock.
        EXPECT_EQ(2, dynamic.indices[1]);
        EXPECT_EQ(3, scene.GetCount());
        EXPECT_TRUE(scene.IsLocked());
    }
    EXPECT_FALSE(scene.IsLocked());
    EXPECT_EQ(2, scene.GetCount());
    EXPECT_EQ(1, inside.visibleCalls);
    EXPECT_EQ(0, outside.visibleCalls);
    ExpectHandlesConsistent();
}

TEST(BaseRendererNodeTests, FillTransformCopiesTheRendererAndResetsKindData)
{
    RendererScene scene;
    SceneTestRenderer r(scene);
    r.SetFields();
    RenderNode node;
    // These fields start with values other than their reset ones, so the checks below fail if the
    // fill leaves them alone.
    node.kindWord = 9;
    node.batchWordA = 1;
    node.lodMask = 3;
    node.sortingFudge = 2.0f;
    node.anchorProbeIndex = 4;
    node.nodeKind = 2;

    // The second argument packs two values: the low 16 bits, 0x0123, become the fade and the upper
    // 16, 2, the fade mode.
    BaseRenderer::FillRenderNodeTransform(r, 0x00020123, node);
    EXPECT_EQ(Vector3f(1, 2, 3), node.worldMatrix.GetPosition());
    EXPECT_EQ(Vector3f(1, 2, 3), node.worldAABB.GetCenter());
    EXPECT_EQ(4, node.transformType);
    EXPECT_EQ(42, node.transformUpdateFrame);
    EXPECT_EQ(2, node.staticBatchFirstSubMesh);
    EXPECT_EQ(3, node.staticBatchSubMeshCount);
    EXPECT_EQ(0x80018002u, node.sortingKey);
    EXPECT_EQ(0x00123456u, node.sortingGroup);
    EXPECT_EQ(7, node.lightmapIndex);
    EXPECT_EQ(0xFFFF, node.dynamicLightmapIndex);
    EXPECT_EQ(0.5f, node.lightmapST[2]);
    EXPECT_EQ(-3, node.rendererPriority);
    EXPECT_EQ(r.GetRendererFlags(), node.rendererFlags);
    EXPECT_EQ(5u, node.layer);
    EXPECT_EQ(0x0123, node.lodFade);
    EXPECT_EQ(2, node.lodFadeMode);
    EXPECT_EQ(&r, node.renderer);
    EXPECT_EQ(0, node.kindWord);
    EXPECT_EQ(0, node.batchWordA);
    EXPECT_EQ(0, node.lodMask);
    EXPECT_EQ(0.0f, node.sortingFudge);
    // The probe index is reset to -1, not 0, as 0 would be a valid index.
    EXPECT_EQ(-1, node.anchorProbeIndex);
    EXPECT_EQ(0, node.nodeKind);

    node.lightProbeProxyVolumeIndex = 3;
    BaseRenderer::ClearRenderNodeProbes(node);
    EXPECT_EQ(0u, node.rendererFlags & (BaseRenderer::kReflectionProbeMask | BaseRenderer::kLightProbeMask));
    // Clearing the probes must touch the probe bits alone; the renderer type shares the same word
    // and has to survive.
    EXPECT_EQ(r.GetRendererFlags() & BaseRenderer::kRendererTypeMask,
        node.rendererFlags & BaseRenderer::kRendererTypeMask);
    EXPECT_EQ(-1, node.lightProbeProxyVolumeIndex);
}

TEST(BaseRendererNodeTests, IntermediateRenderersStartVisibleWithoutProbes)
{
    IntermediateRenderer r(3, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // No notification has run and the renderer is in no scene, so the visible state comes from its
    // construction.
    EXPECT_TRUE(r.IsVisibleInScene());
    EXPECT_EQ(0u, r.GetRendererFlags() & (BaseRenderer::kReflectionProbeMask | BaseRenderer::kLightProbeMask));
    EXPECT_EQ(kRendererIntermediate, r.GetRendererType());
    EXPECT_EQ(1u, (r.GetRendererFlags() & BaseRenderer::kShadowCastingMask) >> BaseRenderer::kShadowCastingShift);
}

namespace
{
    // Counts the visibleRenderers entries registered with this scene as their user data. The
    // pointer is only compared, so it may belong to a scene that no longer exists.
    int CountVisibleRenderersEntries(const void* scene)
    {
        const auto& list = GlobalCallbacks::Get().visibleRenderers;
        int count = 0;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            count += list.GetEntry(i).userData == scene ? 1 : 0;
        return count;
    }
}

TEST_F(RendererSceneFixture, VisibleRenderersListReachesTheCulledSceneWhileItLives)
{
    SceneTestRenderer& a = Make();
    const int32_t index = a.GetSceneHandle();
    // Held by pointer so that it can be destroyed in the middle of the test, while the fixture's
    // scene lives on.
    auto other = std::make_unique<RendererScene>();
    // Neither scene was registered by the test, so the entry comes with constructing the scene.
    EXPECT_EQ(1, CountVisibleRenderersEntries(&scene));
    EXPECT_EQ(1, CountVisibleRenderersEntries(other.get()));

    // Another scene's lists do not mark this one.
    GlobalCallbacks::Get().visibleRenderers.Invoke(*other, nullptr, 0, &index, 1);
    EXPECT_EQ(0, a.visibleCalls);
    EXPECT_EQ(0, scene.GetVisibility(index));
    GlobalCallbacks::Get().visibleRenderers.Invoke(scene, nullptr, 0, &index, 1);
    EXPECT_EQ(1, a.visibleCalls);
    // The direct call sets both bits, and they remain because no NotifyInvisibleAndApply has ended
    // the frame.
    EXPECT_EQ(RendererScene::kVisibleNow | RendererScene::kBecameVisibleSent, scene.GetVisibility(index));

    // The address is kept as a key for the count after the scene is gone; an entry left in the
    // list would call into freed memory.
    const void* gone = other.get();
    other.reset();
    EXPECT_EQ(0, CountVisibleRenderersEntries(gone));
}
