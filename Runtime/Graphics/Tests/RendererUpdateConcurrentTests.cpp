// The renderer update manager's jobs on worker threads: every changed renderer is updated exactly
// as a serial update would, whatever the number of workers.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

// Runs renderer updates through a job queue and compares the results with positions read straight
// from the transforms. The first two tests use the shared manager: they move objects, advance the
// frame index, call UpdateAll, then check the scene bounds or the renderers' own transform info.
// The third registers a recording job with a manager of its own and looks at the job indices it
// was given. In all three the job queue and batched jobs are set up before the first update, and
// the job system is stopped and destroyed before the objects its jobs work on.
TEST(RendererUpdateConcurrent, WorkersRefreshEveryChangedRendererOnce)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CreateJobQueue("Job", "Worker", 3);
    CreateBatchedJobs();
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The pivot at (0.5, 0.5) puts the sprite's middle on its transform, so the bounds' centre can
    // be compared with the position itself.
    sprite->Initialize(Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100);

    // Roots with a child each, so hierarchies hold several renderers.
    std::vector<GameObject*> roots;
    std::vector<SpriteRenderer*> renderers;
    for (int i = 0; i < 600; ++i)
    {
        GameObject& root = CreateGameObject("root", "Transform", "SpriteRenderer", nullptr);
        GameObject& child = CreateGameObject("child", "Transform", "SpriteRenderer", nullptr);
        // The child is never moved directly after this. It sits one unit above its root, so its
        // bounds change only because the root's move reaches it.
        child.QueryTransform()->SetParent(root.QueryTransform(), false);
        child.QueryTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        roots.push_back(&root);
        for (GameObject* go : {&root, &child})
        {
            SpriteRenderer* r = go->QueryComponent<SpriteRenderer>();
            r->SetSprite(sprite);
            renderers.push_back(r);
        }
    }
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    for (int round = 0; round < 20; ++round)
    {
        // The stride cycles through 1, 2 and 3, so a round moves 600, 300 or 200 of the 600 roots.
        // Those passed over must keep the bounds of an earlier round: root 1 is still at (1, 0, 0)
        // after round 1.
        for (size_t i = 0; i < roots.size(); i += size_t(1 + round % 3))
            roots[i]->QueryTransform()->SetPosition(Vector3f(float(i), float(round), 0));
        manager.IncrementFrameIndex();
        manager.UpdateAll(scene);
        for (SpriteRenderer* r : renderers)
        {
            // Reading the transform gives the right answer for moved and unmoved renderers alike.
            // For the child of root 4 in round 2 it is (4, 3, 0).
            const Vector3f expected = r->GetTransform().GetPosition();
            ASSERT_EQ(expected, scene.GetBounds(r->GetSceneHandle()).GetCenter()) << round;
            ASSERT_EQ(expected, r->GetWritableTransformInfo().worldAABB.GetCenter()) << round;
        }
    }

    // The workers go first, so no job can still be reading transforms or renderers while they are
    // destroyed.
    StopJobSystem();
    DestroyJobSystem();
    // Only the roots were kept, as destroying a root takes its child with it. The sprite follows
    // once no renderer uses it.
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
    Object::DestroyObject(sprite);
}

// Statically batched mesh renderers whose batch roots live in other hierarchies: the jobs leave them
// to the main thread, which gives each its root's matrix once the jobs are done.
TEST(RendererUpdateConcurrent, BatchRootsInOtherHierarchiesReachEveryDeferredRenderer)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CreateJobQueue("Job", "Worker", 3);
    CreateBatchedJobs();
    std::vector<GameObject*> made;
    std::vector<MeshRenderer*> renderers;
    std::vector<Transform*> batchRoots;
    for (int i = 0; i < 400; ++i)
    {
        GameObject& go = CreateGameObject("batched", "Transform", "MeshRenderer", nullptr);
        GameObject& root = CreateGameObject("batch root", "Transform", nullptr);
        MeshRenderer* r = go.QueryComponent<MeshRenderer>();
        r->SetStaticBatchInfo(0, 1);
        // The batch root is a separate object, not a parent of the renderer, so the two transforms
        // belong to different hierarchies.
        r->SetStaticBatchRoot(root.QueryTransform());
        made.push_back(&go);
        made.push_back(&root);
        renderers.push_back(r);
        batchRoots.push_back(root.QueryTransform());
    }
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    for (int round = 0; round < 10; ++round)
    {
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            // Root and renderer never share a position: for i = 5 in round 2 they are at (5, 2, 1)
            // and (0, 0, 2). A matrix built from the renderer's own transform would therefore fail
            // the check.
            batchRoots[i]->SetPosition(Vector3f(float(i), float(round), 1));
            renderers[i]->GetTransform().SetPosition(Vector3f(0, 0, float(round)));
        }
        manager.IncrementFrameIndex();
        manager.UpdateAll(scene);
        for (size_t i = 0; i < renderers.size(); ++i)
            ASSERT_EQ(batchRoots[i]->GetPosition(), renderers[i]->GetWritableTransformInfo().worldMatrix.GetPosition())
                << round << " " << i;
    }

    StopJobSystem();
    DestroyJobSystem();
    for (GameObject* go : made)
        DestroyObjectHighLevel(go);
}

namespace
{
    // The job indices a type's job was called with, one bit each.
    std::atomic<uint64_t> s_SeenJobIndices{0};
    // Both prepare functions return this one static object and the job ignores it, so
    // FinishIndexTest has nothing to free.
    RendererUpdateJobData s_IndexTestData;

    RendererUpdateJobData* PrepareIndexTestAll(RendererScene&, MemLabelId)
    {
        return &s_IndexTestData;
    }
    RendererUpdateJobData* PrepareIndexTestOne(RendererScene&, Renderer&, MemLabelId)
    {
        return &s_IndexTestData;
    }
    void FinishIndexTest(RendererUpdateJobData*, MemLabelId) {}
    // Several workers may call this at once, and the atomic OR keeps them from losing each other's
    // bits. The mask keeps the shift below 64, so job 3 sets bit 3 and job 64 shares bit 0 with
    // job 0.
    void NoteJobIndex(RendererUpdateJobData*, uint32_t jobIndex, const TransformAccess*, const uint64_t*, uint32_t)
    {
        s_SeenJobIndices.fetch_or(uint64_t(1) << (jobIndex & 63u));
    }
}

// A type's job learns which dispatch job calls it; a single renderer's update is job 0.
TEST(RendererUpdateConcurrent, TypeJobsAreToldTheDispatchJobCallingThem)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CreateJobQueue("Job", "Worker", 3);
    CreateBatchedJobs();
    // A local manager keeps the test callbacks out of the shared one, which is why the renderers
    // are added by hand below.
    RendererUpdateManager manager;
    manager.RegisterRendererType(kRendererSprite, 0, &NoteJobIndex, &PrepareIndexTestAll, &PrepareIndexTestOne,
        &FinishIndexTest);
    std::vector<GameObject*> roots;
    for (int i = 0; i < 600; ++i)
    {
        GameObject& root = CreateGameObject("root", "Transform", "SpriteRenderer", nullptr);
        manager.AddRenderer(*root.QueryComponent<SpriteRenderer>());
        roots.push_back(&root);
    }
    for (size_t i = 0; i < roots.size(); ++i)
        roots[i]->QueryTransform()->SetPosition(Vector3f(float(i), 1, 0));
    s_SeenJobIndices = 0;
    manager.UpdateAll(GetRendererScene());
    // Job 0 alone would leave the value 1. Anything greater needs a bit above bit 0, as when jobs
    // 0 and 1 together give 3.
    EXPECT_GT(s_SeenJobIndices.load(), 1u) << "the batch ran over several dispatch jobs";

    // The move gives the single update a fresh change to work on, and clearing the bits drops
    // those left by UpdateAll.
    roots[0]->QueryTransform()->SetPosition(Vector3f(0, 2, 0));
    s_SeenJobIndices = 0;
    manager.UpdateSingleRenderer(*roots[0]->QueryComponent<SpriteRenderer>(), GetRendererScene());
    EXPECT_EQ(1u, s_SeenJobIndices.load());

    // The renderers leave the local manager while both they and it still exist.
    manager.UnregisterAll();
    StopJobSystem();
    DestroyJobSystem();
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
}
