// Reflection-probe culling and anchors: oriented probe boxes against a camera's planes, every
// candidate listed with its visibility, renderer anchors' cached positions, and the probes and
// blend weights each renderer ends with after a cull.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/PerObjectReflectionProbes.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Camera/Tests/PerObjectReflectionProbeTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    struct ProbeCullingFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReflectionProbes::Initialize();
        }
        void TearDown() override
        {
            // Newest first, so an object goes before the ones it was added after. A test that
            // destroys one of these itself must also take it out of the vector.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                DestroyObjectHighLevel(*it);
            // The textures go after the probes that refer to them.
            for (Object* o : loose)
                Object::DestroyObject(o);
            // The probe manager is shared by the tests. Rebuilding its data once the probes are
            // gone lets the next test count probe indices from 0 again.
            GetReflectionProbesManager()->PrepareProbeData();
        }
        // The fixture keeps the object for TearDown; the caller only borrows the transform.
        Transform& Add(const char* name, const Vector3f& position)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            made.push_back(&go);
            Transform& t = *go.QueryComponent<Transform>();
            t.SetPosition(position);
            return t;
        }
        // A baked cube probe; its texture tells it apart in the records.
        ReflectionProbe& AddProbe(Transform& at, const Vector3f& size, int16_t importance)
        {
            ReflectionProbe& probe = *static_cast<ReflectionProbe*>(
                AddComponent(*at.GetGameObjectPtr(), TypeOf<ReflectionProbe>()));
            probe.SetBoxSize(size);
            probe.SetImportance(importance);
            Cubemap* texture = ObjectModelTests::NewTestObject<Cubemap>();
            loose.push_back(texture);
            probe.SetBakedTexture(texture->GetInstanceID());
            return probe;
        }
        // Gives the ID that ends up in a renderer's probe record, so a test can name the probe it
        // expects by its texture. The lookup goes through memory only, which suits textures that
        // AddProbe has just made.
        static int32_t TextureOf(const ReflectionProbe& probe)
        {
            return int32_t(
                dynamic_ludex_cast<Texture>(Object::FindInstanceIDInMemory(probe.GetTexture(), false))->GetTextureID());
        }
        std::vector<GameObject*> made;
        std::vector<Object*> loose;
    };

    // Culls the data set's records with the parameters through the camera pass and waits.
    void CullProbes(CullResults& results, const CullingParameters& parameters)
    {
        // Assigns only the CullingParameters part, so whatever sceneCullParameters adds to that
        // type stays as the caller set it.
        static_cast<CullingParameters&>(results.sceneCullParameters) = parameters;
        // With all 64 bits set no mask bit leaves a probe out, and the planes alone decide. It is
        // set after the assignment above so that the copied parameters cannot replace it.
        results.sceneCullParameters.sceneCullingMask = ~uint64_t(0);
        ScheduleCameraReflectionProbeCulling(results);
        SyncFence(results.reflectionProbeCullingFence);
    }

    // A point is kept where dot(normal, p) + distance >= 0: normal (1, 0, 0) with distance 20
    // keeps x >= -20.
    CullingParameters OnePlane(const Plane& plane)
    {
        CullingParameters parameters;
        parameters.cullingPlanes[0] = plane;
        parameters.cullingPlaneCount = 1;
        return parameters;
    }
}

TEST_F(ProbeCullingFixture, ProbeBoxesAreTestedTurnedWithTheirTransform)
{
    // Keep x >= 0. A long box left of the plane reaches across it unless it is turned.
    const struct
    {
        Vector3f position;
        // Full edge lengths, not half extents. At x = -1 a length of 6 reaches x = 2 and is
        // visible; turned by 90 degrees the same box has its 1-wide side along x, ends at -0.5 and
        // is hidden.
        Vector3f size;
        float yawDegrees;
        bool visible;
    } cases[] = {
        {Vector3f(5, 0, 0), Vector3f(2, 2, 2), 0.0f, true},
        {Vector3f(-5, 0, 0), Vector3f(2, 2, 2), 0.0f, false},
        {Vector3f(-1, 0, 0), Vector3f(6, 1, 1), 0.0f, true},
        {Vector3f(-1, 0, 0), Vector3f(6, 1, 1), 90.0f, false},
        {Vector3f(-1, 0, 0), Vector3f(1, 1, 6), 90.0f, true},
    };
    std::vector<ReflectionProbe*> probes;
    for (const auto& c : cases)
    {
        Transform& t = Add("Probe", c.position);
        // A quaternion takes half the turn, hence 360 and not 180: 90 degrees gives 0.785 radians,
        // with sine and cosine both 0.707.
        const float half = c.yawDegrees * 3.14159265f / 360.0f;
        t.SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        probes.push_back(&AddProbe(t, c.size, 1));
    }
    // Culling reads the prepared records, so this has to follow the last change to a probe or its
    // transform.
    GetReflectionProbesManager()->PrepareProbeData();
    CullResults* results = CullResults::Create();
    CullProbes(*results, OnePlane(Plane(Vector3f(1, 0, 0), 0.0f)));
    // Hidden probes are listed too, with visible set to false, so the list has as many entries as
    // there are cases.
    ASSERT_EQ(std::size(cases), results->visibleReflectionProbes.size());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const CameraReflectionProbe& entry = results->visibleReflectionProbes[i];
        EXPECT_EQ(int64_t(i), entry.probeIndex);
        EXPECT_EQ(probes[i]->GetInstanceID(), entry.record.probeInstanceID);
        EXPECT_EQ(cases[i].visible, entry.visible) << "case " << i;
    }
    // Without planes every candidate is visible.
    CullProbes(*results, CullingParameters());
    for (const CameraReflectionProbe& entry : results->visibleReflectionProbes)
        EXPECT_TRUE(entry.visible);
    results->Release();
}

TEST_F(ProbeCullingFixture, EachRendererGetsItsProbesAndBlendWeights)
{
    // A spans x from -5 to 5 and B from 3 to 13, so they overlap between 3 and 5. The renderer at
    // 3.8 lies in that strip, 3.8 from A's centre and 4.2 from B's.
    ReflectionProbe& a = AddProbe(Add("A", Vector3f(0, 0, 0)), Vector3f(10, 10, 10), 1);
    ReflectionProbe& b = AddProbe(Add("B", Vector3f(8, 0, 0)), Vector3f(10, 10, 10), 1);
    // Behind the camera's plane: listed as not visible, still chosen by what it covers.
    ReflectionProbe& hidden = AddProbe(Add("Hidden", Vector3f(-30, 0, 0)), Vector3f(4, 4, 4), 1);
    Transform& anchorWithProbe = Add("AnchorProbe", Vector3f(50, 0, 0));
    ReflectionProbe& own = AddProbe(anchorWithProbe, Vector3f(2, 2, 2), 2);
    Transform& anchor = Add("Anchor", Vector3f(0, 0, 0));
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    // No renderer refers to these transforms, so the test registers them by hand. It does so
    // before PrepareProbeData, which marks the records of probes that sit on an anchor.
    anchors.AddAnchor(anchor.GetInstanceID());
    anchors.AddAnchor(anchorWithProbe.GetInstanceID());
    ReflectionProbes& manager = *GetReflectionProbesManager();
    manager.PrepareProbeData();
    anchors.UpdateAnchors();

    // The texture ID expected from the context's default record, which fills a slot that no probe
    // takes.
    const int32_t kDefault = 900;
    const struct
    {
        Vector3f position;
        int32_t usage;
        Transform* anchor;
        int32_t first, second;
        // The weight of the first texture; the second gets the rest. B ends at x = 13, so a box
        // centred there is half covered, and 0.5 is left for the default record.
        float blend;
    } cases[] = {
        {Vector3f(0, 0, 0), 1, nullptr, TextureOf(a), kDefault, 1.0f},
        // Both cover it; the nearer centre comes first and each weighs by its share.
        {Vector3f(3.8f, 0, 0), 1, nullptr, TextureOf(a), TextureOf(b), 0.5f},
        // Half inside B only.
        {Vector3f(13, 0, 0), 2, nullptr, TextureOf(b), kDefault, 0.5f},
        {Vector3f(-30, 0, 0), 1, nullptr, TextureOf(hidden), kDefault, 1.0f},
        {Vector3f(100, 0, 0), 1, &anchor, TextureOf(a), kDefault, 1.0f},
        // An anchor with its own probe gives that probe, wherever the renderer is.
        {Vector3f(8, 0, 0), 1, &anchorWithProbe, TextureOf(own), kDefault, 1.0f},
        {Vector3f(0, 0, 0), 0, nullptr, kDefault, kDefault, 1.0f},
    };
    CullResults* results = CullResults::Create();
    for (const auto& c : cases)
    {
        RenderNode node = PerObjectProbeTests::MakeProbeNode(c.position, 0.5f, c.usage);
        // Fresh values for each case, so an anchor without a probe cannot inherit the index found
        // for the case before.
        int64_t index = -1;
        int32_t importance = -1;
        anchors.GetAnchorBounds(c.anchor, node.worldAABB, node.probeBounds, index, importance);
        node.anchorProbeIndex = int16_t(index);
        node.anchorProbeImportance = int16_t(importance);
        results->nodes.Add() = node;
    }
    results->sceneCullParameters.cullReflectionProbes = true;
    // Keeps x >= -20. The hidden probe spans -32 to -28 and falls wholly outside.
    CullProbes(*results, OnePlane(Plane(Vector3f(1, 0, 0), 20.0f)));
    ASSERT_EQ(4u, results->visibleReflectionProbes.size());
    // Every probe is a candidate here, so a probe's place in the list equals its index in the data
    // set.
    EXPECT_FALSE(results->visibleReflectionProbes[size_t(hidden.dataIndex)].visible);
    EXPECT_TRUE(results->visibleReflectionProbes[size_t(own.dataIndex)].visible);

    CullResultsSharedData& shared = GetOrCreateSharedData(*results);
    // The per-renderer probe lists are filled behind this fence and may be read only after it.
    SyncFence(shared.perObjectReflectionProbes.fence);
    ReflectionProbeContext context;
    context.defaultRecord = PerObjectProbeTests::MakeDefaultRecord();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ReflectionProbeRecord record;
        // The node index selects the renderer's probes, so nodes must have been added in the order
        // of the cases.
        GetReflectionProbeData(context, shared.reflectionProbes.data(), int32_t(shared.reflectionProbes.size()),
            shared.perObjectReflectionProbes, results->nodes.GetNodes()[i], int32_t(i), record);
        EXPECT_EQ(cases[i].first, record.probes[0].textureID) << "case " << i;
        EXPECT_EQ(cases[i].second, record.probes[1].textureID) << "case " << i;
        EXPECT_NEAR(cases[i].blend, record.blendFactor, 1e-5f) << "case " << i;
    }
    results->Release();
    // The manager outlives the test, so each AddAnchor is matched by one RemoveAnchor. An anchor
    // left over would upset tests that count the registered ones.
    anchors.RemoveAnchor(anchor.GetInstanceID());
    anchors.RemoveAnchor(anchorWithProbe.GetInstanceID());
}

TEST_F(ProbeCullingFixture, AnchorsAreCountedAndFollowTheirTransforms)
{
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    Transform& parent = Add("Parent", Vector3f(1, 0, 0));
    Transform& anchor = Add("Anchor", Vector3f(3, 0, 0));
    // The world position (3, 0, 0) is kept, which makes the anchor's offset from its parent (2, 0,
    // 0). The positions expected below build on that offset.
    anchor.SetParent(&parent);
    const int32_t id = anchor.GetInstanceID();

    anchors.AddAnchor(id);
    anchors.AddAnchor(id);
    // ID 0 stands for no object and adds no entry; the two calls before it share one entry with a
    // count of 2.
    anchors.AddAnchor(0);
    ASSERT_EQ(1u, anchors.GetAnchors().size());
    EXPECT_EQ(2, anchors.GetAnchors().find(id)->second.referenceCount);
    EXPECT_TRUE(anchors.IsAnchor(anchor));
    // AddAnchor has already cached the position, with no UpdateAnchors in between.
    EXPECT_EQ(Vector3f(3, 0, 0), anchors.GetAnchorPosition(anchor));

    // Moving the parent moves the cached position at the next update, not before.
    parent.SetPosition(Vector3f(1, 5, 0));
    EXPECT_EQ(Vector3f(3, 0, 0), anchors.GetAnchorPosition(anchor));
    anchors.UpdateAnchors();
    EXPECT_EQ(Vector3f(3, 5, 0), anchors.GetAnchorPosition(anchor));

    // A new parent: unresolved until the next update finds it in its new place.
    Transform& other = Add("Other", Vector3f(-10, 0, 0));
    // With false the local offset (2, 0, 0) is kept instead of the world position, so the anchor
    // jumps to (-8, 0, 0).
    anchor.SetParent(&other, false);
    EXPECT_EQ(1u, anchors.GetUnresolved().size());
    EXPECT_EQ(1, anchors.GetAnchors().find(id)->second.unresolved);
    anchors.UpdateAnchors();
    EXPECT_TRUE(anchors.GetUnresolved().empty());
    EXPECT_EQ(0, anchors.GetAnchors().find(id)->second.unresolved);
    EXPECT_EQ(anchor.GetPosition(), anchors.GetAnchorPosition(anchor));
    // Shows that the anchor now follows its new parent: -20 + 2 puts it at x = -18.
    other.SetPosition(Vector3f(-20, 0, 0));
    anchors.UpdateAnchors();
    EXPECT_EQ(anchor.GetPosition(), anchors.GetAnchorPosition(anchor));

    // Node preparation reads anchors where they are, even with nothing to prepare.
    other.SetPosition(Vector3f(-30, 0, 0));
    RenderNodeQueue queue(kMemRenderer);
    // Null and zero arguments give no job data back, yet the cached positions are refreshed first.
    // The anchor is now at x = -28 although the test did not call UpdateAnchors.
    EXPECT_EQ(nullptr, BeginPrepareRenderNodeQueue(queue, nullptr, 0, nullptr, 0, 0));
    EXPECT_EQ(anchor.GetPosition(), anchors.GetAnchorPosition(anchor));

    // Takes the count from 2 to 1, so the anchor stays registered until the second call.
    anchors.RemoveAnchor(id);
    EXPECT_TRUE(anchors.IsAnchor(anchor));
    anchors.RemoveAnchor(id);
    EXPECT_FALSE(anchors.IsAnchor(anchor));
    EXPECT_TRUE(anchors.GetAnchors().empty());
    // TearDown destroys Other before Anchor, as it was added later. Detaching keeps the anchor
    // from hanging under an object that is being destroyed while the fixture still holds its
    // pointer.
    anchor.SetParent(nullptr);

    // An anchor whose object is not loaded waits, unresolved, at the origin.
    anchors.AddAnchor(987654321);
    EXPECT_EQ(1u, anchors.GetUnresolved().size());
    anchors.UpdateAnchors();
    // A failed lookup keeps the entry in the list, so later updates can try again.
    EXPECT_EQ(1u, anchors.GetUnresolved().size());
    // Removal has to clear the unresolved list as well as the anchor map.
    anchors.RemoveAnchor(987654321);
    EXPECT_TRUE(anchors.GetUnresolved().empty());
}

TEST_F(ProbeCullingFixture, RenderersRegisterTheirAnchorAndProbeRecordsMarkIt)
{
    Transform& anchor = Add("Anchor", Vector3f(2, 0, 0));
    ReflectionProbe& probe = AddProbe(anchor, Vector3f(4, 4, 4), 1);
    GameObject& go = CreateGameObject("Renderer", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    made.push_back(&go);
    Renderer& renderer = *go.QueryComponent<Renderer>();
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    renderer.SetProbeAnchor(&anchor);
    EXPECT_TRUE(anchors.IsAnchor(anchor));
    // The isAnchor mark is written when the records are built, so the anchor has to be set before
    // this call.
    GetReflectionProbesManager()->PrepareProbeData();
    EXPECT_TRUE(GetReflectionProbesManager()->GetProbeData().records[size_t(probe.dataIndex)].isAnchor);
    renderer.SetProbeAnchor(nullptr);
    EXPECT_FALSE(anchors.IsAnchor(anchor));
    renderer.SetProbeAnchor(&anchor);
    DestroyObjectHighLevel(&go);
    // The object is already destroyed, so it must leave the vector or TearDown would destroy it
    // again. It was the last one added, which makes pop_back take the right entry.
    made.pop_back();
    EXPECT_FALSE(anchors.IsAnchor(anchor));
}

TEST_F(ProbeCullingFixture, AnchoredLightProbesSampleWhereTheReflectionProbesLook)
{
    LightProbeTests::LinearProbeSet probes;
    Transform& parent = Add("Parent", Vector3f(0, 0, 0));
    Transform& anchor = Add("Anchor", Vector3f(2, 3, 4));
    anchor.SetParent(&parent);
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    anchors.AddAnchor(anchor.GetInstanceID());
    // The transform moves on; the cached position stays until the next update.
    parent.SetPosition(Vector3f(20, 0, 0));
    const Vector3f cached = anchors.GetAnchorPosition(anchor);
    ASSERT_EQ(Vector3f(2, 3, 4), cached);

    RenderNode node;
    // Far from both the cached and the current anchor position, so sampling at the renderer's own
    // bounds would show up in the weights.
    node.worldAABB = AABB(Vector3f(-10, -10, -10), Vector3f(1, 1, 1));
    node.rendererFlags = 1u << BaseRenderer::kLightProbeShift;
    int32_t tetrahedron = 0;
    BaseRenderer::FillRenderNodeProbes(anchor.GetInstanceID(), tetrahedron, -1, &probes.context, node);
    LightProbeCoords expected;
    // The expected weights come from a direct lookup at the cached position. They match only if
    // the node was filled from the anchor manager and not from the transform.
    ASSERT_TRUE(FindLightProbeCoords(probes.context, cached, 0, expected));
    EXPECT_EQ(cached, node.probeBounds.GetCenter());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected.weights[i], node.lightProbeCoords.weights[i], 1e-6f) << i;
    anchors.RemoveAnchor(anchor.GetInstanceID());
    anchor.SetParent(nullptr);
}
