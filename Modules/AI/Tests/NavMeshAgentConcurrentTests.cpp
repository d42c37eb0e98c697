// The agents' transforms written back in job batches: 36 walking agents, three of them children of
// one parent, end in the same poses with no job system and with 3 workers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Builds one walker: resets it, adds the transform, attaches it to the parent if there is one,
    // and sets the position last, so that for a child the position is relative to its parent. The
    // object is returned without being activated; WalkAgents does that once the whole group
    // exists.
    GameObject& NewWalker(const Vector3f& position, GameObject* parent)
    {
        GameObject* go = Physics2DTests::Produce<GameObject>();
        go->Reset();
        AddComponent(*go, TypeOf<Transform>());
        if (parent)
            go->QueryTransform()->SetParent(parent->QueryTransform(), false);
        go->QueryTransform()->SetLocalPosition(position);
        AddComponent(*go, TypeOf<NavMeshAgent>());
        return *go;
    }

    // Poses of every walker after the frames, as bytes.
    std::vector<uint8_t> WalkAgents()
    {
        // Data and manager are built afresh in here, so nothing from the serial run reaches the
        // run with jobs.
        NavMeshData data(kMemAI, kCreateObjectDefault);
        const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
        nav_data_fuzz::Parse(asset.data(), asset.size(), data);
        // A new manager, so that both runs start from an empty crowd.
        CleanupNavMeshManager();
        InitializeNavMeshManager();
        NavMeshManager& manager = *GetNavMeshManager();
        const int32_t surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
        std::vector<GameObject*> roots;
        std::vector<Transform*> transforms;
        for (int i = 0; i < 33; ++i)
        {
            // Three rows of eleven along x. Walker 13, for example, has 13 % 11 = 2 and stands at
            // x = 0.5 + 2 * 0.9 = 2.3, z = 7.5.
            const float x = 0.5f + float(i % 11) * 0.9f, z = i < 11 ? 1.0f : (i < 22 ? 7.5f : 12.0f);
            roots.push_back(&NewWalker(Vector3f(x, 0, z), nullptr));
            transforms.push_back(roots.back()->QueryTransform());
        }
        // The parent carries no agent. It goes into roots, to be activated and destroyed, but not
        // into transforms, so its own pose is not compared.
        GameObject* parent = Physics2DTests::Produce<GameObject>();
        parent->Reset();
        AddComponent(*parent, TypeOf<Transform>());
        roots.push_back(parent);
        for (int i = 0; i < 3; ++i)
            transforms.push_back(NewWalker(Vector3f(12.0f + float(i), 0, 2), parent).QueryTransform());
        // The parent has to be active before its children, hence roots first. The 33 single
        // walkers are in both lists and get a second Activate.
        for (GameObject* root : roots)
            root->Activate();
        for (Transform* t : transforms)
            t->GetGameObject().Activate();
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            NavMeshAgent* agent = transforms[i]->GetGameObject().QueryComponent<NavMeshAgent>();
            // Neighbours in the list get different goals, so the walkers cross each other's way
            // and turn by different amounts.
            agent->SetDestination(i % 2 ? Vector3f(5, 3, 25) : Vector3f(13, 0, 8));
        }
        for (int frame = 0; frame < 150; ++frame)
            manager.Update();
        std::vector<uint8_t> poses;
        for (Transform* t : transforms)
        {
            // World poses, so for the three children the result depends on the parent's transform
            // as well as their own.
            const Vector3f p = t->GetPosition();
            const Quaternionf q = t->GetRotation();
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&p);
            poses.insert(poses.end(), bytes, bytes + sizeof(p));
            bytes = reinterpret_cast<const uint8_t*>(&q);
            poses.insert(poses.end(), bytes, bytes + sizeof(q));
        }
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root);
        // The walkers are gone before their surface is taken away.
        manager.RemoveSurface(surface);
        return poses;
    }

    class NavMeshAgentConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            m_Time = Physics2DTests::Produce<TimeManager>();
            m_Time->Reset();
            m_Time->ResetTime(true);
            m_Time->SetTimeActive(false);
            SetManagerInContext(kTimeManager, m_Time);
        }
        void TearDown() override
        {
            // Set only once the test has created the queues; a test that ended earlier has no job
            // system to stop.
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            // The context lets go of the time manager before the object is destroyed, so it does
            // not keep a dangling pointer.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
        }
        TimeManager* m_Time = nullptr;
        bool m_Jobs = false;
    };
}

TEST_F(NavMeshAgentConcurrent, WriteBackGivesTheSamePosesWithAnyWorkerCount)
{
    // This run has to come before the queues are created: it is the reference without a job
    // system.
    const std::vector<uint8_t> serial = WalkAgents();
    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;
    const std::vector<uint8_t> jobs = WalkAgents();
    ASSERT_EQ(serial.size(), jobs.size());
    // A comparison of bytes, with no tolerance: a difference in the last bit of one float fails.
    EXPECT_EQ(0, std::memcmp(serial.data(), jobs.data(), serial.size()));
    // The agents moved.
    Vector3f first;
    // The buffer begins with the position of walker 0, which started at (0.5, 0, 1).
    std::memcpy(&first, serial.data(), sizeof(first));
    // Without this check two runs in which nobody walked would also compare equal.
    EXPECT_NE(Vector3f(0.5f, 0, 1.0f), first);
}
