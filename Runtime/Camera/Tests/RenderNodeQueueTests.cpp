// Node preparation from culled lists, intermediate renderers, and the notifications sent to the
// visible renderers before a camera draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepareContext.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Testing/LogCapture.h"

using render_loop_test::TestRenderer;

namespace
{
    // The box reaches 1 to each side of its centre: z = 5 covers 4 to 6, in front of the plane
    // used below, and z = -5 covers -6 to -4, wholly behind it.
    AABB NodeQueueBox(float z)
    {
        return AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
    }

    // The half space z >= 0, every layer.
    CullingParameters NodeQueueFrontParameters()
    {
        const Plane front(0, 0, 1, 0);
        CullingParameters parameters;
        SetupCullingParameters(parameters, &front, 1, 0xFFFFFFFFu, uint64_t(1) << 63);
        return parameters;
    }

    // Gives each test an empty scene and owns the renderers put into it, named by the order they
    // were made.
    struct RenderNodeQueueFixture : ::testing::Test
    {
        // The returned reference stays valid when more renderers are made, because the vector
        // holds pointers and growing it moves only those. Culled renderers use up a name too, so
        // after a culled second renderer the visible names go from n0 to n2.
        TestRenderer& Make(float z, std::vector<int32_t> queues = {2000})
        {
            made.emplace_back(new TestRenderer("n" + std::to_string(made.size()), NodeQueueBox(z), std::move(queues)));
            made.back()->Join(scene);
            return *made.back();
        }
        std::vector<std::string> NodeNames(const RenderNodeQueue& queue)
        {
            std::vector<std::string> names;
            // Relies on customData holding the renderer that added the node, which is also how the
            // extra node sources below fill it.
            for (size_t i = 0; i < queue.size(); ++i)
                names.push_back(static_cast<const TestRenderer*>(queue[i].customData)->name);
            return names;
        }

        RendererScene scene;
        // Declared after the scene and so destroyed before it: the renderers go while the scene
        // they joined still exists.
        std::vector<std::unique_ptr<TestRenderer>> made;
    };

    // Counts destructor runs over the whole process, so a test that reads it sets it to zero
    // first.
    int s_DestroyedIntermediates = 0;
    class CountedIntermediateRenderer : public IntermediateRenderer
    {
    public:
        ~CountedIntermediateRenderer() override { ++s_DestroyedIntermediates; }
    };
}

TEST_F(RenderNodeQueueFixture, VisibleRenderersBecomeContiguousNodesInVisibleOrder)
{
    Make(5);
    Make(-5);  // culled
    TestRenderer& empty = Make(6);
    // This renderer is visible and is asked for a node, but adds none.
    empty.noNode = true;
    Make(7);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        EXPECT_TRUE(PrepareRenderNodeQueue(results, results.nodes, 0));
        // The renderer without a node leaves no gap.
        EXPECT_EQ((std::vector<std::string>{"n0", "n3"}), NodeNames(results.nodes));
        // The renderer was asked once, so the absent node comes from its answer and not from
        // culling.
        EXPECT_EQ(1, empty.addCalls);
        // Each node holds one reference on its material data until the queue is cleared.
        EXPECT_EQ(2, made[0]->material->refCount.load());
        // Prepared again over the same visible renderers: the same nodes from the start, the earlier
        // ones released, and the count unchanged.
        EXPECT_FALSE(PrepareRenderNodeQueue(results, results.nodes, 0));
        EXPECT_EQ((std::vector<std::string>{"n0", "n3"}), NodeNames(results.nodes));
        // Still 2 and not 3: the second preparation released the first one's reference before
        // taking its own.
        EXPECT_EQ(2, made[0]->material->refCount.load());
        const size_t capacity = results.nodes.capacity();
        // Clearing with true drops the nodes and their references but keeps the storage, so the
        // size becomes 0 at an unchanged capacity and the count falls from 2 to 1.
        results.nodes.Clear(true);
        EXPECT_EQ(0u, results.nodes.size());
        EXPECT_EQ(capacity, results.nodes.capacity());
        EXPECT_EQ(1, made[0]->material->refCount.load());
    }
    // Nothing visible: no preparation at all.
    CullResults none;
    CullingParameters parameters = NodeQueueFrontParameters();
    // With no layer in the mask every renderer is culled, wherever its box lies.
    parameters.cullingMask = 0;
    CullRendererScene(none, parameters, scene);
    VisibleRendererList lists[1] = {{none.output.visible[1].indices, 0, scene.GetNodes()}};
    // Lists without entries give a null preparation rather than an empty one.
    EXPECT_EQ(nullptr, BeginPrepareRenderNodeQueue(none.nodes, lists, 1, nullptr, 0, 0));
    // Ending accepts that null and reports false, so a caller can pass on the result of beginning
    // without testing it.
    EXPECT_FALSE(EndPrepareRenderNodeQueue(nullptr));
}

namespace
{
    // What a type's prepare callback was given: the renderers, and how many nodes each had added by then.
    struct PreparedRenderers
    {
        int calls = 0;
        std::vector<std::string> names;
        std::vector<int> addCallsBefore;
        // Starts at a value that a call would replace, so -1 at the end would mean the callback
        // never ran.
        int orthographic = -1;
    };
    // A registered callback is a free function, so what it saw is left here for the test to read.
    PreparedRenderers s_Prepared;
    void RecordPrepared(BaseRenderer** renderers, int32_t count, const RenderNodePrepareContext& context)
    {
        ++s_Prepared.calls;
        s_Prepared.orthographic = context.orthographic;
        for (int32_t i = 0; i < count; ++i)
        {
            const TestRenderer& renderer = *static_cast<const TestRenderer*>(renderers[i]);
            s_Prepared.names.push_back(renderer.name);
            // The count is copied now because it goes on rising once the nodes are added; its
            // value at this moment proves the order.
            s_Prepared.addCallsBefore.push_back(renderer.addCalls);
        }
    }
}

TEST_F(RenderNodeQueueFixture, ATypesPrepareCallbacksGetItsVisibleRenderersBeforeTheirNodesAreAdded)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const RendererType type = RendererType(9);
    // n0 and n2 get the type under test and n1, at z = 6, is a tilemap renderer, so the callback
    // must pick two out of three visible renderers.
    for (const float z : {5.0f, 6.0f, 7.0f})
    {
        made.emplace_back(new TestRenderer("n" + std::to_string(made.size()), NodeQueueBox(z), {2000},
            z == 6.0f ? kRendererTilemap : type));
        made.back()->Join(scene);
    }
    GlobalCallbacks::Get().prepareRenderers[type].Register(&RecordPrepared);
    GameObject& eye = CreateGameObject("Prepare Camera", "Transform", "Camera", nullptr);
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    s_Prepared = PreparedRenderers();
    {
        // Without a current camera there is no context to give.
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        // All three nodes are still added here without the callback. This raises each renderer's
        // addCalls to 1, which is the count the callback is expected to see in the second
        // preparation.
        PrepareRenderNodeQueue(results, results.nodes, 0);
        EXPECT_EQ(0, s_Prepared.calls);
        EXPECT_EQ(3u, results.nodes.size());
    }
    GetRenderManager().SetCurrentCamera(&camera);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        PrepareRenderNodeQueue(results, results.nodes, 0);
        EXPECT_EQ(3u, results.nodes.size());
    }
    // Reset before the camera's object is destroyed, so the manager is not left with a pointer to
    // it.
    GetRenderManager().SetCurrentCamera(nullptr);
    GlobalCallbacks::Get().prepareRenderers[type].Unregister(&RecordPrepared);
    DestroyObjectHighLevel(&eye);
    EXPECT_EQ(1, s_Prepared.calls) << "once for the type, with all its renderers";
    EXPECT_EQ((std::vector<std::string>{"n0", "n2"}), s_Prepared.names);
    // A count of 2 would mean that the callback ran after the second preparation had already added
    // its nodes.
    EXPECT_EQ((std::vector<int>{1, 1}), s_Prepared.addCallsBefore) << "only the first preparation's nodes before";
    EXPECT_EQ(1, s_Prepared.orthographic);
}

namespace
{
    // A type whose nodes are filled by its own functions, on jobs too, from what its prepare callback
    // scheduled: each fill records whether the renderer had been handed to the callback by then.
    std::vector<const BaseRenderer*> s_Scheduled;
    // One entry for each filled node, true if ScheduleForNodes had already been given that
    // renderer.
    std::vector<bool> s_FilledAfterScheduling;
    void ScheduleForNodes(BaseRenderer** renderers, int32_t count, const RenderNodePrepareContext&)
    {
        s_Scheduled.insert(s_Scheduled.end(), renderers, renderers + count);
    }
    // Serves as the type's job function and, through the wrapper below, as its main-thread
    // function, so the order is checked whichever of them does the filling.
    void FillScheduledRun(void* jobRecord)
    {
        RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
        for (; record.position < record.end; ++record.position)
        {
            BaseRenderer* renderer = GetJobRecordEntry(record, record.position).renderer;
            // Ends the run at the first entry that has no renderer or belongs to another type. The
            // break skips the increment, so position stays on that entry instead of passing over
            // it.
            if (renderer == nullptr || renderer->GetRendererType() != RendererType(9))
                break;
            s_FilledAfterScheduling.push_back(
                std::find(s_Scheduled.begin(), s_Scheduled.end(), renderer) != s_Scheduled.end());
            // The renderer adds the node itself, so customData is filled in the same way as
            // without functions for the type.
            renderer->AddAsRenderNode(*record.queue);
        }
    }
    void FillScheduledOnMainThread(void* jobRecord, int32_t)
    {
        FillScheduledRun(jobRecord);
    }
}

TEST_F(RenderNodeQueueFixture, ATypesPrepareCallbacksRunBeforeItsOwnNodeFunctionsFillNodes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const RendererType type = RendererType(9);
    // The type's functions are shared by the whole process; the saved set is registered again
    // below.
    const RendererTypeCallbacks saved = GetRendererTypeCallbacks(type);
    RegisterRendererTypeCallbacks(type, &FillScheduledOnMainThread, &FillScheduledRun, nullptr, nullptr, nullptr);
    // Both registrations are needed: this one is told about the renderers first, and the functions
    // above then fill the nodes.
    GlobalCallbacks::Get().prepareRenderers[type].Register(&ScheduleForNodes);
    for (const float z : {5.0f, 6.0f, 7.0f})
    {
        made.emplace_back(new TestRenderer("n" + std::to_string(made.size()), NodeQueueBox(z), {2000}, type));
        made.back()->Join(scene);
    }
    GameObject& eye = CreateGameObject("Prepare Camera", "Transform", "Camera", nullptr);
    GetRenderManager().SetCurrentCamera(eye.QueryComponent<Camera>());
    s_Scheduled.clear();
    s_FilledAfterScheduling.clear();
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        PrepareRenderNodeQueue(results, results.nodes, 0);
        EXPECT_EQ((std::vector<std::string>{"n0", "n1", "n2"}), NodeNames(results.nodes));
    }
    GetRenderManager().SetCurrentCamera(nullptr);
    GlobalCallbacks::Get().prepareRenderers[type].Unregister(&ScheduleForNodes);
    RegisterRendererTypeCallbacks(type, saved.prepareMainThread, saved.prepareJob, saved.begin, saved.end,
        saved.release);
    DestroyObjectHighLevel(&eye);
    // Three and not more: each visible renderer was handed over once.
    EXPECT_EQ(3u, s_Scheduled.size());
    // The length matters as much as the values: three entries show that the type's own functions
    // filled all the nodes.
    EXPECT_EQ(std::vector<bool>(3, true), s_FilledAfterScheduling);
}

namespace
{
    // Adds one node a name, answering the queue's count plus `lie`, and logs its calls.
    class NamedNodeSource : public RenderNodeSource
    {
    public:
        // The base class is initialised before the members, so the size is read before the vector
        // is moved from. The log is held by reference and must outlive the source.
        NamedNodeSource(std::vector<const TestRenderer*> named, std::vector<std::string>& log, int32_t lie = 0)
            : RenderNodeSource(int32_t(named.size())), m_Named(std::move(named)), m_Log(log), m_Lie(lie)
        {
        }
        // Answers the total number of nodes in the queue after adding, not the number it added.
        // With two visible nodes and two names, an honest source is called with first = 2 and
        // answers 4.
        int32_t Append(RenderNodeQueue& queue, int32_t first, const LightProbeContext* probes) override
        {
            m_Log.push_back("append at " + std::to_string(first) + (probes != nullptr ? " with probes" : ""));
            for (const TestRenderer* renderer : m_Named)
                queue.Add().customData = const_cast<TestRenderer*>(renderer);
            return int32_t(queue.size()) + m_Lie;
        }
        // Logs the count given at construction, which tells the two sources apart in the log.
        void Release() override { m_Log.push_back("release " + std::to_string(nodeCount)); }

    private:
        std::vector<const TestRenderer*> m_Named;
        std::vector<std::string>& m_Log;
        int32_t m_Lie;
    };
}

// Extra node sources add their nodes after the visible renderers', in list order (even when no
// renderer is visible), see the probe context only when the preparation samples probes, and are
// released in order with the results; a source that miscounts is refused with an error.
TEST_F(RenderNodeQueueFixture, ExtraNodeSourcesAppendAfterTheVisibleNodesAndGoWithTheResults)
{
    Make(5);
    Make(7);
    // These never join the scene, so they can reach the queue through a source and in no other
    // way.
    const TestRenderer a("a", NodeQueueBox(1), {2000}), b("b", NodeQueueBox(1), {2000}),
        c("c", NodeQueueBox(1), {2000});
    const LightProbeContext probes;
    std::vector<std::string> log;
    // The first source answers honestly; the second reports three nodes more than the queue holds.
    NamedNodeSource first({&a, &b}, log), second({&c}, log, 3);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        results.extraNodeSources.push_back(&first);
        results.extraNodeSources.push_back(&second);
        results.nodes.SetLightProbeContext(&probes);
        LogCapture capture;
        EXPECT_TRUE(PrepareRenderNodeQueue(results, results.nodes, kPrepareSampleLightProbes));
        // The order is kept and the nodes of the source that miscounted stay in the queue; what is
        // refused is its number.
        EXPECT_EQ((std::vector<std::string>{"n0", "n1", "a", "b", "c"}), NodeNames(results.nodes));
        // Two visible nodes, two from the first source and one from the second make 5, and the
        // added 3 gives the reported 8.
        EXPECT_TRUE(capture.Contains("RenderNodeSource: reported 8 nodes, the queue holds 5"));
        results.nodes.Clear(true);
        // Flags of 0 ask for no probe sampling, so the sources get a null context, seen in the log
        // as appends without probes.
        PrepareRenderNodeQueue(results, results.nodes, 0);
        EXPECT_EQ(5u, results.nodes.size());
    }
    // Appends start at 2, after the visible nodes, and at 4, after the first source's pair. Two
    // preparations append twice, but the release comes once, when the results go out of scope.
    EXPECT_EQ((std::vector<std::string>{"append at 2 with probes", "append at 4 with probes", "append at 2",
                  "append at 4", "release 2", "release 1"}),
        log);
    log.clear();
    // Declared after the log and the source, so when its destruction releases the source both are
    // still alive.
    CullResults none;
    CullingParameters parameters = NodeQueueFrontParameters();
    parameters.cullingMask = 0;
    CullRendererScene(none, parameters, scene);
    none.extraNodeSources.push_back(&first);
    // True although no renderer is visible: a source alone is enough for a preparation.
    EXPECT_TRUE(PrepareRenderNodeQueue(none, none.nodes, 0));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), NodeNames(none.nodes));
}

namespace
{
    // Hands the test's context to AssetProbesQuery, a free function that has no other way to reach
    // it.
    const LightProbeContext* s_AssetProbes = nullptr;
    // Gives the same answer for whatever object it is asked about, which lets the test below use
    // the settings object itself as its light-probe asset.
    bool AssetProbesQuery(Object&, LightProbesAssetState& out)
    {
        out.probeCount = 1;
        out.probes = s_AssetProbes;
        return true;
    }
}

// A queue without probe data of its own takes the scene's: the light-probe asset's probes, which the
// renderers and the extra node sources then sample.
TEST_F(RenderNodeQueueFixture, AQueueWithoutProbesTakesTheScenesLightProbes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Make(5);
    const TestRenderer extra("extra", NodeQueueBox(1), {2000});
    std::vector<std::string> log;
    NamedNodeSource source({&extra}, log);
    const Vector3f position(1, 2, 3);
    LightProbeContext asset;
    // The address of this position identifies the asset's context: the one named own has no
    // positions, so comparing the pointer shows which context the queue used.
    asset.mesh.positions = &position;
    asset.mesh.positionCount = 1;
    // The manager that was in place is kept, to be set again before the temporary settings are
    // destroyed.
    Object* previous = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* lightmaps = ObjectModelTests::NewTestObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, lightmaps);
    s_AssetProbes = &asset;
    SetLightProbesAssetQuery(&AssetProbesQuery);
    lightmaps->SetLightProbes(lightmaps);
    const LightProbeContext own;
    // The first round leaves the queue without probes and expects the asset's; the second gives it
    // a context and expects that one to win.
    for (const bool given : {false, true})
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        results.extraNodeSources.push_back(&source);
        if (given)
            results.nodes.SetLightProbeContext(&own);
        PrepareRenderNodeQueue(results, results.nodes, kPrepareSampleLightProbes);
        const LightProbeContext* probes = results.nodes.GetLightProbeContext();
        ASSERT_NE(nullptr, probes);
        // Null is the right answer for a queue with its own context, since own was never given any
        // positions.
        EXPECT_EQ(given ? nullptr : &position, probes->mesh.positions);
    }
    // Both rounds log a context, so the source receives one whether it came from the queue or from
    // the scene. The release after each append comes from that round's results going out of scope.
    EXPECT_EQ(
        (std::vector<std::string>{"append at 1 with probes", "release 1", "append at 1 with probes", "release 1"}),
        log);
    // The query is removed before the context it answers with goes out of scope.
    SetLightProbesAssetQuery(nullptr);
    s_AssetProbes = nullptr;
    SetManagerInContext(kLightmapSettings, previous);
    Object::DestroyObject(lightmaps);
}

TEST_F(RenderNodeQueueFixture, RenderersRemovedDuringCullingGetNoNode)
{
    Make(5);
    TestRenderer& leaving = Make(6);
    Make(7);
    CullResults results;
    CullRendererScene(results, NodeQueueFrontParameters(), scene);
    // Leaves after the cull, so the visible list still names this renderer and preparation has to
    // notice the removal itself.
    leaving.Leave();
    PrepareRenderNodeQueue(results, results.nodes, 0);
    EXPECT_EQ((std::vector<std::string>{"n0", "n2"}), NodeNames(results.nodes));
    // It was not even asked for a node, unlike a renderer that is asked and adds none.
    EXPECT_EQ(0, leaving.addCalls);
}

TEST_F(RenderNodeQueueFixture, WillRenderObjectGoesToListenersWithTheSceneLocked)
{
    TestRenderer& listener = Make(5);
    listener.wantsWillRender = true;
    // The flag was set after Make had joined the renderer to the scene, so it leaves and joins
    // again for the scene to take the new value.
    listener.Leave();
    listener.Join(scene);
    TestRenderer& silent = Make(6);
    TestRenderer& hidden = Make(-6);
    // Wants the notification but lies behind the plane, so it shows that culling is applied before
    // listeners are gathered.
    hidden.wantsWillRender = true;
    hidden.Leave();
    hidden.Join(scene);
    // A handler that disables another renderer changes nothing until the scene applies changes.
    listener.onWillRender = [&] { silent.Leave(); };
    // The callback captures nothing, so its count lives in a static, which is reset in case the
    // test runs more than once in a process.
    static int s_TypeCallbackCount = 0;
    s_TypeCallbackCount = 0;
    RendererTypeCullingCallback typeCallback = [](BaseRenderer**, int32_t count, const CullingCallbackViewInfo&) {
        s_TypeCallbackCount += count;
    };
    AddRendererTypeCullingCallback(kRendererTilemap, typeCallback);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        // Of the three, one is culled and one did not ask, which leaves the listener.
        ASSERT_EQ(1u, results.willRenderObjects.size());
        // This list does not depend on the flag: it holds both visible renderers of the type.
        EXPECT_EQ(2u, results.rendererTypeLists[kRendererTilemap].size());
        NotifyWillRenderObject(results, nullptr);
        EXPECT_EQ(1, listener.willRenderCalls);
        EXPECT_EQ(0, silent.willRenderCalls);
        EXPECT_EQ(0, hidden.willRenderCalls);
        // The silent renderer left during the notification, before this callback ran or after, and
        // is counted all the same.
        EXPECT_EQ(2, s_TypeCallbackCount);
        // Still three while the results exist, because the removal waits; it takes effect when
        // they go out of scope, and the count after the block is 2.
        EXPECT_EQ(3, scene.GetCount());
    }
    RemoveRendererTypeCullingCallback(kRendererTilemap, typeCallback);
    EXPECT_FALSE(HasRendererTypeCullingCallbacks(kRendererTilemap));
    EXPECT_EQ(2, scene.GetCount());
}

// One renderer alone reaches its type's culling callbacks only while a camera renders.
TEST_F(RenderNodeQueueFixture, ARendererAloneCallsItsTypesCullingCallbacksWithTheCurrentCamera)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestRenderer& renderer = Make(5);
    // Its type has no callback registered here, so calling through it must add nothing to the
    // list.
    TestRenderer other("other", NodeQueueBox(6), {2000}, RendererType(9));
    static std::vector<BaseRenderer*> s_Seen;
    s_Seen.clear();
    RendererTypeCullingCallback typeCallback =
        [](BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo&) {
            s_Seen.insert(s_Seen.end(), renderers, renderers + count);
        };
    AddRendererTypeCullingCallback(renderer.GetRendererType(), typeCallback);
    renderer.InvokeRendererTypeCallbacks();
    EXPECT_TRUE(s_Seen.empty()) << "no current camera";
    GameObject& eye = CreateGameObject("Callback Camera", "Transform", "Camera", nullptr);
    // The callbacks need a view to describe, and the current camera provides it; the same call
    // made before this line reached nobody.
    GetRenderManager().SetCurrentCamera(eye.QueryComponent<Camera>());
    renderer.InvokeRendererTypeCallbacks();
    other.InvokeRendererTypeCallbacks();
    GetRenderManager().SetCurrentCamera(nullptr);
    RemoveRendererTypeCullingCallback(renderer.GetRendererType(), typeCallback);
    DestroyObjectHighLevel(&eye);
    EXPECT_EQ(std::vector<BaseRenderer*>{&renderer}, s_Seen) << "once, alone; another type's renderer calls none";
}

// Per-type culling callbacks tell views apart by kind: a camera's is its camera type, 1 only for a
// game camera (and for a light's shadow view).
TEST(CullingCallbackViewInfoTests, ACamerasViewKindIsItsCameraType)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& eye = CreateGameObject("View Kind Camera", "Transform", "Camera", nullptr);
    Camera& camera = *eye.QueryComponent<Camera>();
    for (int32_t type :
        {int32_t(kCameraTypeGame), int32_t(kCameraTypePreview), int32_t(kCameraTypeVR), int32_t(kCameraTypeReflection)})
    {
        camera.SetCameraType(type);
        CullingCallbackViewInfo view;
        // Both fields start with values that the camera must replace, so a field it left alone
        // would fail the checks.
        view.viewKind = -1;
        view.shadowView = true;
        camera.GetCullingCallbackViewInfo(view);
        EXPECT_EQ(type, view.viewKind);
        EXPECT_FALSE(view.shadowView);
    }
    DestroyObjectHighLevel(&eye);
}

// A listed renderer whose object is destroyed after the cull (by a script that runs before the
// notification, or by an earlier handler) is neither touched, notified nor passed to the callbacks.
TEST_F(RenderNodeQueueFixture, WillRenderObjectSkipsRenderersDestroyedAfterTheCull)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestRenderer& first = Make(5);
    TestRenderer& second = Make(6);
    TestRenderer& gone = Make(7);
    for (TestRenderer* listener : {&first, &second, &gone})
    {
        // As above, the flag takes effect by joining again.
        listener->wantsWillRender = true;
        listener->Leave();
        listener->Join(scene);
    }
    // Whichever of the two is notified first destroys the other's object.
    GameObject* owners[2] = {&CreateGameObject("First", "Transform", nullptr),
        &CreateGameObject("Second", "Transform", nullptr)};
    GameObject& goneOwner = CreateGameObject("Gone", "Transform", nullptr);
    // The renderer knows its object by instance ID, and an ID can still be looked up once the
    // object is gone.
    first.ownerID = owners[0]->GetInstanceID();
    second.ownerID = owners[1]->GetInstanceID();
    gone.ownerID = goneOwner.GetInstanceID();
    // Setting the entry to null keeps a second call from destroying the object twice, and tells
    // the clean-up at the end which object is left.
    auto destroyOther = [&](int other) {
        if (owners[other] != nullptr)
            DestroyObjectHighLevel(owners[other]);
        owners[other] = nullptr;
    };
    // The two handlers mirror each other, so the test holds for either order of notification.
    first.onWillRender = [&] { destroyOther(1); };
    second.onWillRender = [&] { destroyOther(0); };
    static int s_TypeCallbackCount = 0;
    s_TypeCallbackCount = 0;
    RendererTypeCullingCallback typeCallback = [](BaseRenderer**, int32_t count, const CullingCallbackViewInfo&) {
        s_TypeCallbackCount += count;
    };
    AddRendererTypeCullingCallback(kRendererTilemap, typeCallback);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene);
        ASSERT_EQ(3u, results.willRenderObjects.size());
        // Destroyed between the cull and the notification, so the renderer is still in both lists
        // when the notification starts.
        DestroyObjectHighLevel(&goneOwner);
        // The test's renderer itself stays alive in made, so touching it would not crash but would
        // show up as one more query.
        const int goneQueries = gone.ownerQueries;
        NotifyWillRenderObject(results, nullptr);
        // Whichever comes first is notified and destroys the other's object, so the sum is 1 and
        // not 2.
        EXPECT_EQ(1, first.willRenderCalls + second.willRenderCalls);
        EXPECT_EQ(0, gone.willRenderCalls);
        EXPECT_EQ(goneQueries, gone.ownerQueries);
        // The type's callback gets the survivor alone: of three listed, one was gone beforehand
        // and one was destroyed by a handler.
        EXPECT_EQ(1, s_TypeCallbackCount);
        EXPECT_EQ(1u, results.rendererTypeLists[kRendererTilemap].size());
        // The destroyed renderers are taken out of the results' own lists too, so later readers of
        // these results do not meet them.
        EXPECT_EQ(1u, results.willRenderObjects.size());
    }
    RemoveRendererTypeCullingCallback(kRendererTilemap, typeCallback);
    // One of the two objects is still there, and which one depends on the order of notification.
    for (GameObject* left : owners)
        if (left != nullptr)
            DestroyObjectHighLevel(left);
}

TEST(IntermediateRendererTests, InitializeClampsTheLayerAndRejectsNonFiniteBounds)
{
    IntermediateRenderer renderer;
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, -1, 1));
    // Row 0, column 3 is the translation along x, so the matrix scales by (2, -1, 1) and then
    // moves by 10.
    matrix.Get(0, 3) = 10.0f;
    // The arguments after the box are material 55, layer 40, shadow casting mode 2 and no received
    // shadows. A layer that is out of range becomes 0 instead of the nearest valid one.
    renderer.Initialize(matrix, AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), 55, 40, 2, false);
    EXPECT_EQ(0, renderer.GetLayer());
    EXPECT_EQ(55, renderer.GetMaterial(0));
    EXPECT_EQ(2u, renderer.GetShadowCastingMode());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // A reference into the renderer, so the checks after each later Initialize read the new values
    // through it.
    const TransformInfo& info = renderer.GetWritableTransformInfo();
    // Centre x is 1 * 2 + 10 = 12.
    EXPECT_EQ(Vector3f(12, 0, 0), info.worldAABB.GetCenter());
    // Extents use the size of the scale without its sign: 1 * 2 = 2, 2 * 1 = 2 and 3 * 1 = 3.
    EXPECT_EQ(Vector3f(2, 2, 3), info.worldAABB.GetExtent());
    EXPECT_NE(0u, info.transformType & 4u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One box is not finite in its centre and the other in its extent; either is enough to have
    // both stored boxes replaced by ones with a negative extent.
    for (const AABB& bad : {AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 0), Vector3f(1, inf, 1))})
    {
        renderer.Initialize(Matrix4x4f::identity, bad, 1, 3, 0, true);
        EXPECT_EQ(3, renderer.GetLayer());
        EXPECT_LT(info.worldAABB.GetExtent().x, 0.0f);
        EXPECT_LT(info.localAABB.GetExtent().y, 0.0f);
        // At this distance anything near the origin lies well in front of the plane, so a
        // rejection has to come from the box itself.
        const Plane everywhere(0, 0, 1, 1e6f);
        EXPECT_FALSE(IsAABBVisibleToPlanes(info.worldAABB, &everywhere, 1));
    }
    // A negative layer also becomes 0, while layer 3 above was kept as given.
    renderer.Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 1, -5, 0, true);
    EXPECT_EQ(0, renderer.GetLayer());
}

TEST(IntermediateRendererTests, ListsRefuseAdditionsWhileLockedAndResizeDestroysOnce)
{
    IntermediateRenderers list(kMemRenderer);
    s_DestroyedIntermediates = 0;
    // The list takes ownership of what it is given, so nothing here deletes the renderers.
    for (int i = 0; i < 5; ++i)
        list.Add(LUDEX_NEW(CountedIntermediateRenderer, kMemRenderer)());
    EXPECT_EQ(5u, list.GetCount());
    // Shrinking from 5 to 2 destroys the three that no longer fit.
    list.Resize(2);
    EXPECT_EQ(3, s_DestroyedIntermediates);
    EXPECT_EQ(2u, list.GetCount());
    // Renderers and scene nodes are kept side by side, and the same index must refer to the same
    // renderer in both after a resize.
    EXPECT_EQ(list.GetRenderer(1), list.GetNodes()[1].renderer);

    list.SetLocked(true);
    {
        LogCapture log;
        // A refused renderer is still owned by the list, which destroys it: the caller must not
        // use the pointer after Add, whether or not it succeeded.
        list.Add(LUDEX_NEW(CountedIntermediateRenderer, kMemRenderer)());
        EXPECT_TRUE(log.Contains(
            "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera "
            "callback, such as OnPreRender, called Graphics.DrawMesh.\nSolution: If this is "
            "the cause, move the callback to earlier in the frame, to in OnPreCull, for example."));
    }
    EXPECT_EQ(2u, list.GetCount());
    // The three from the resize and the refused one.
    EXPECT_EQ(4, s_DestroyedIntermediates);
    list.SetLocked(false);
    list.Resize(0);
    // The two that were left bring the total from 4 to 6, so none was destroyed twice.
    EXPECT_EQ(6, s_DestroyedIntermediates);
}

TEST(IntermediateRendererTests, SceneAndCameraListsAreCulledAndPrepared)
{
    RendererScene scene;
    // Declared before the results that lock it, so it is still alive when they unlock it.
    IntermediateRenderers cameraList(kMemRenderer);
    IntermediateRenderer* shared = LUDEX_NEW(IntermediateRenderer, kMemRenderer)();
    shared->Initialize(Matrix4x4f::identity, NodeQueueBox(4), 0, 1, 1, true);
    scene.GetIntermediateRenderers().Add(shared);
    IntermediateRenderer* own = LUDEX_NEW(IntermediateRenderer, kMemRenderer)();
    // Lies behind the plane, so that the camera's list has one culled and one visible entry.
    own->Initialize(Matrix4x4f::identity, NodeQueueBox(-4), 0, 1, 1, true);
    cameraList.Add(own);
    IntermediateRenderer* ownVisible = LUDEX_NEW(IntermediateRenderer, kMemRenderer)();
    ownVisible->Initialize(Matrix4x4f::identity, NodeQueueBox(9), 0, 2, 1, true);
    cameraList.Add(ownVisible);
    {
        CullResults results;
        CullRendererScene(results, NodeQueueFrontParameters(), scene, &cameraList);
        // Culling locks the list, and it stays locked while the results hold indices into it;
        // adding in between is what the previous test shows being refused.
        EXPECT_TRUE(cameraList.IsLocked());
        EXPECT_EQ(1, results.output.visible[kListSceneIntermediate].size);
        EXPECT_EQ(1, results.output.visible[kListCameraIntermediate].size);
        PrepareRenderNodeQueue(results, results.nodes, 0);
        ASSERT_EQ(2u, results.nodes.size());
        // The scene's intermediate renderers come before the camera's.
        EXPECT_EQ(shared, results.nodes[0].renderer);
        EXPECT_EQ(ownVisible, results.nodes[1].renderer);
        EXPECT_EQ(2u, results.nodes[1].layer);
        EXPECT_EQ(1, results.nodes[1].materialCount);
        // Material 0 gives no shared data, yet the node keeps its one material entry, so readers
        // of a node have to expect a null here.
        EXPECT_EQ(nullptr, results.nodes[1].materials[0].sharedMaterialData);
    }
    EXPECT_FALSE(cameraList.IsLocked());
    EXPECT_FALSE(scene.GetIntermediateRenderers().IsLocked());
}

// Node records are carved from blocks kept by the queue: aligned, apart, a record larger than a
// block gets one of its own, the same memory serves the next frame, and a queue released without
// keeping its memory hands it to the next queue of its label.
TEST(RenderNodeQueueMemoryTests, RecordsAreCarvedFromBlocksKeptForTheNextFrameAndQueue)
{
    const MemLabelId label = kMemRenderer;
    // Takes whatever memory an earlier queue left (the one spare is a renderer queue's, or a shadow
    // map's of the job label), so the hand-over below is this test's own.
    RenderNodeQueue drain(label);
    // One byte is enough to make the queue take hold of spare memory, and the drains keep it until
    // the end of the test.
    drain.AllocateScratch(1);
    RenderNodeQueue drainJobs(kMemTempJobAlloc);
    drainJobs.AllocateScratch(1);

    const struct
    {
        size_t bytes;
        // The table includes a record of no bytes, one of 40000, and an alignment of 3, which is
        // not a power of two and is served as 16.
        size_t alignment;
    } records[] = {{1, 16}, {24, 16}, {100, 64}, {0, 16}, {40000, 16}, {8, 3}, {30000, 32}, {200, 16}};
    RenderNodeQueue queue(label);
    // Takes all the records from the queue and returns their addresses, so that two runs can be
    // compared.
    auto carve = [&]() -> std::vector<uint8_t*> {
        std::vector<uint8_t*> blocks;
        for (size_t i = 0; i < std::size(records); ++i)
        {
            uint8_t* record = static_cast<uint8_t*>(queue.AllocateScratch(records[i].bytes, records[i].alignment));
            EXPECT_NE(nullptr, record) << i;
            const size_t alignment = records[i].alignment == 3 ? 16 : records[i].alignment;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record) % alignment) << i;
            // Each record is filled with its own number, counting from 1, and a record of no bytes
            // still gets one byte to write.
            std::memset(record, int(i + 1), std::max<size_t>(records[i].bytes, 1));
            blocks.push_back(record);
        }
        // Checked after all records are written: if two overlapped, the later fill would have
        // changed the earlier one's bytes.
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const size_t size = std::max<size_t>(records[i].bytes, 1);
            EXPECT_EQ(size, size_t(std::count(blocks[i], blocks[i] + size, uint8_t(i + 1))))
                << "record " << i << " was overwritten";
        }
        return blocks;
    };
    const std::vector<uint8_t*> first = carve();
    const size_t capacity = queue.GetScratchCapacity();
    // The two large records alone need 70000 bytes, so the capacity counts their blocks as well.
    EXPECT_GE(capacity, size_t(40000 + 30000));

    queue.Clear(true);
    EXPECT_EQ(first, carve()) << "a kept buffer hands out the same records again";
    // An equal capacity shows that the second run allocated no further blocks, the large ones
    // included.
    EXPECT_EQ(capacity, queue.GetScratchCapacity());

    // A node is added so that the queue also has node storage to hand over, which the last check
    // of this test looks for.
    queue.Add();
    queue.Clear(false);
    EXPECT_EQ(0u, queue.GetScratchCapacity());
    RenderNodeQueue other(kMemTempAlloc);
    other.AllocateScratch(1);
    // One byte still costs a whole block. Any other capacity would mean that memory had crossed
    // from one label to another.
    EXPECT_EQ(RenderNodeQueue::kNodeDataBlockSize, other.GetScratchCapacity()) << "another label makes its own";
    RenderNodeQueue next(label);
    // The next queue starts carving at the first block again, so its first record has the address
    // of the earlier queue's first record.
    EXPECT_EQ(first.front(), next.AllocateScratch(1));
    EXPECT_EQ(capacity, next.GetScratchCapacity());
    EXPECT_GE(next.capacity(), 1u);
}

// A node added for a caller that writes the hot fields finds the cold ones at their defaults, in a
// slot whatever wrote it last frame and in memory handed to the next queue; clearing skips the
// nodes marked as holding nothing (in runs of a word and alone) and releases the others.
TEST(RenderNodeQueueMemoryTests, ColdFieldsComeBackAsDefaultsAndMarkedNodesAreNotReleased)
{
    // The cleanup captures nothing, so its count is a static.
    static int s_Cleanups;
    s_Cleanups = 0;
    const RenderNodeCallback countCleanup = [](RenderNode&) { ++s_Cleanups; };
    const RenderNode empty;
    // Compares the cold fields one by one with a freshly constructed node and leaves out the hot
    // ones, which may still hold anything.
    auto coldBytesAreDefault = [&](const RenderNode& node) {
        const LightProbeCoords& a = node.lightProbeCoords;
        const LightProbeCoords& b = empty.lightProbeCoords;
        return node.lodFade == empty.lodFade && node.lodMask == empty.lodMask &&
            node.anchorProbeImportance == empty.anchorProbeImportance &&
            node.renderingLayerMask == empty.renderingLayerMask &&
            std::equal(node.lightmapST, node.lightmapST + 4, empty.lightmapST) &&
            std::equal(node.dynamicLightmapST, node.dynamicLightmapST + 4, empty.dynamicLightmapST) &&
            node.probeBounds.GetCenter() == empty.probeBounds.GetCenter() &&
            node.probeBounds.GetExtent() == empty.probeBounds.GetExtent() &&
            std::equal(a.weights, a.weights + 4, b.weights) && a.tetrahedronIndex == b.tetrahedronIndex &&
            a.interpolated == b.interpolated && node.geometryFormat == empty.geometryFormat &&
            node.geometry == empty.geometry && node.secondarySheetHash == empty.secondarySheetHash &&
            node.draw == empty.draw && node.motionVectorDrawCallback == empty.motionVectorDrawCallback;
    };
    // Takes the spare memory left by earlier queues and holds on to it, so the slots tested below
    // are the ones this test has dirtied.
    RenderNodeQueue drain(kMemRenderer);
    drain.Add();
    RenderNodeQueue queue(kMemRenderer);
    const size_t kNodes = 150;
    // Frame 1: every slot dirtied through the plain path.
    for (size_t i = 0; i < kNodes; ++i)
    {
        RenderNode& node = queue.Add();
        node.lightmapST[2] = 5.0f;
        // Any non-null value will do, as it is compared and not called.
        node.motionVectorDrawCallback = reinterpret_cast<RenderNodeDrawCallback>(uintptr_t(8));
        node.cleanup = countCleanup;
    }
    queue.Clear(true);
    // Nodes added the plain way and left unmarked are all released, so each cleanup runs.
    EXPECT_EQ(int(kNodes), s_Cleanups);

    // Two frames of nodes all marked but 3 and 100; node 7 writes a cold field (and says so).
    for (int frame = 0; frame < 2; ++frame)
    {
        s_Cleanups = 0;
        for (size_t i = 0; i < kNodes; ++i)
        {
            RenderNode& node = queue.AddWithColdDefaults();
            // Tells the caller that the cold fields hold their defaults, so it need not write them
            // again.
            EXPECT_EQ(1, node.coldFieldsDefault) << frame << " " << i;
            EXPECT_TRUE(coldBytesAreDefault(node)) << frame << " " << i;
            // Marked nodes get the cleanup as well, so releasing one of them by mistake would be
            // counted.
            node.cleanup = countCleanup;
            if (i == 7)
            {
                node.renderingLayerMask = 4;
                // The flag has to go down with the write, since it vouches for defaults that node
                // 7 no longer holds; the same slot is checked again in the second frame.
                node.coldFieldsDefault = 0;
            }
            // Leaving out 3 and 100 splits the marked nodes into the runs 0 to 2, 4 to 99 and 101
            // to 149, so clearing has to stop inside long runs.
            if (i != 3 && i != 100)
                queue.MarkLastNodeNothingToRelease();
        }
        // The second frame's queue takes the first one's memory.
        if (frame == 0)
            queue.Clear(true);
        else
            queue.Clear(false);
        // Nodes 3 and 100 were the ones left unmarked.
        EXPECT_EQ(2, s_Cleanups) << frame;
    }
    // The queue before it gave up its memory with Clear(false), so these slots last held that
    // queue's nodes, including the changed mask of node 7.
    RenderNodeQueue next(kMemRenderer);
    for (size_t i = 0; i < kNodes; ++i)
    {
        RenderNode& node = next.AddWithColdDefaults();
        EXPECT_TRUE(coldBytesAreDefault(node)) << i;
        // The hot fields are the caller's to write, and a cleanup left in the slot by an earlier
        // node could otherwise be run at the clearing.
        node.cleanup = nullptr;
    }
    s_Cleanups = 0;
    next.Clear();
    EXPECT_EQ(0, s_Cleanups);
}

TEST(RenderNodeQueueMemoryTests, CleanupCallsRunOnceAtTheNextClearingAndRefuseAFullType)
{
    int calls = 0;
    // Each call gets back the pointer it was added with, here the counter.
    const RenderNodeQueue::CleanupCall count = [](void* data) { ++*static_cast<int*>(data); };
    RenderNodeQueue queue(kMemRenderer);
    for (int i = 0; i < RenderNodeQueue::kCleanupCallsPerType; ++i)
        EXPECT_TRUE(queue.AddCleanupCall(13, count, &calls));
    {
        LogCapture log;
        // The type's slots are full, so one more is refused with an error and does not push out an
        // earlier call.
        EXPECT_FALSE(queue.AddCleanupCall(13, count, &calls));
        // Refused although nothing was added for this type before.
        EXPECT_FALSE(queue.AddCleanupCall(16, count, &calls));
        EXPECT_EQ(2u, log.CountOfType(LogType_Error));
    }
    // Slots are counted for each type apart, so type 0 still accepts a call while 13 is full.
    EXPECT_TRUE(queue.AddCleanupCall(0, count, &calls));
    EXPECT_EQ(0, calls);
    queue.Clear(true);
    // All of type 13's calls and the one of type 0; the two refused ones do not appear.
    EXPECT_EQ(RenderNodeQueue::kCleanupCallsPerType + 1, calls);
    queue.Clear(true);
    EXPECT_EQ(RenderNodeQueue::kCleanupCallsPerType + 1, calls) << "each runs once";
    EXPECT_TRUE(queue.AddCleanupCall(13, count, &calls)) << "the slots are free again";
    queue.Clear(false);
    // Clearing without keeping the memory runs the pending call too.
    EXPECT_EQ(RenderNodeQueue::kCleanupCallsPerType + 2, calls);
}

TEST(RenderNodeGeometryTests, OneRecordIsTheNodesOwnSeveralBecomeAnArrayAndClearingReleasesEach)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Create returns the record with one reference, which this test gives back at the end.
    SharedMeshData* a = SharedMeshData::Create(kMemGeometry);
    a->geometryID = 7;
    a->formatWord = 0x1234;
    SharedMeshData* b = SharedMeshData::Create(kMemGeometry);
    b->geometryID = 9;
    b->formatWord = 0x55;
    const RenderNodeGeometry none{nullptr, 0, 0};
    // A node's geometry ID is twice the record's own: 7 gives 14 and 9 gives 18.
    const RenderNodeGeometry ofA{a, 14, 0x1234};
    const RenderNodeGeometry ofB{b, 18, 0x55};
    struct Case
    {
        std::vector<SharedMeshData*> records;
        uint32_t nodeID;
        uint32_t nodeFormat;
        std::vector<RenderNodeGeometry> perSubMesh;
    };
    // A node with one record carries that record's ID and format itself. With several it carries
    // ID 1, which no doubled ID can equal, and format 0, and the details are looked up for each
    // sub-mesh.
    const Case cases[] = {
        {{}, 0, 0, {none}},
        {{nullptr}, 0, 0, {none}},
        {{a}, 14, 0x1234, {ofA}},
        {{a, nullptr, b}, 1, 0, {ofA, none, ofB}},
    };
    RenderNodeQueue queue(kMemRenderer);
    for (const Case& c : cases)
    {
        RenderNode& node = queue.Add();
        node.materialCount = int32_t(c.records.size());
        BaseRenderer::FillRenderNodeGeometry(c.records.data(), int32_t(c.records.size()), queue, node);
        EXPECT_EQ(c.nodeID, node.geometryID);
        EXPECT_EQ(c.nodeFormat, node.geometryFormat);
        // With several records the node points at an array, so its pointer is neither null nor one
        // of the records.
        EXPECT_EQ(c.records.size() > 1, node.geometry != nullptr && node.geometry != a && node.geometry != b);
        // A static batch's sub-meshes count from its first one.
        node.staticBatchFirstSubMesh = 2;
        for (size_t s = 0; s < c.perSubMesh.size(); ++s)
        {
            // The lookup subtracts the batch's first sub-mesh, so indices 2, 3 and 4 reach entries
            // 0, 1 and 2.
            const RenderNodeGeometry got = GetRenderNodeGeometry(node, uint32_t(s + 2));
            EXPECT_EQ(c.perSubMesh[s].geometry, got.geometry) << s;
            EXPECT_EQ(c.perSubMesh[s].geometryID, got.geometryID) << s;
            EXPECT_EQ(c.perSubMesh[s].geometryFormat, got.geometryFormat) << s;
        }
    }
    // The test's own reference, one from the third case and one from the fourth; b appears in the
    // fourth alone and so stands at 2.
    EXPECT_EQ(3, a->GetRefCount());
    EXPECT_EQ(2, b->GetRefCount());

    // An intermediate renderer hands its record to its node and drops its own when destroyed.
    {
        IntermediateRenderer renderer;
        renderer.Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0, 1, true);
        renderer.SetSharedGeometry(b);
        // The four cases took nodes 0 to 3, so this one gets index 4.
        ASSERT_EQ(4, renderer.AddAsRenderNode(queue));
        EXPECT_EQ(b, queue[4].geometry);
        EXPECT_EQ(18u, queue[4].geometryID);
        EXPECT_EQ(0x55u, queue[4].geometryFormat);
        // The renderer's own reference and its node's come on top of the two counted before.
        EXPECT_EQ(4, b->GetRefCount());
        // Drops both node references to a and both to b, those held through the array included,
        // which leaves b with the test's and the renderer's.
        queue.Clear();
        EXPECT_EQ(1, a->GetRefCount());
        EXPECT_EQ(2, b->GetRefCount());
    }
    // The renderer has gone out of scope and given back its reference.
    EXPECT_EQ(1, b->GetRefCount());
    a->Release();
    b->Release();
}
