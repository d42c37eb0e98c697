// 2D contact processing: 10,000 touching collider pairs (columns of two boxes on a long ground)
// nobody listens to. The pass over the whole list, which a change of the message receivers brings
// about (each iteration notes one, so every pair asks its receivers again), on the main thread
// alone against ranges on the job system's workers; and the processing of a quiet world in which
// no pair changed, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "bench/BenchObjectModel.h"

#include <vector>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kColumns = 5000;

    struct ContactScene
    {
        Physics2DSettings* settings = nullptr;
        std::vector<GameObject*> roots;

        ContactScene()
        {
            settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(),
                TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            settings->AwakeFromLoad(0);
            GameObject& ground = CreateGameObject("ground", "Transform", nullptr);
            ground.QueryTransform()->SetPosition(Vector3f(0, -0.5f, 0));
            static_cast<BoxCollider2D*>(AddComponent(ground, TypeOf<BoxCollider2D>()))
                ->SetSize(Vector2f(kColumns * 1.5f + 10.0f, 1));
            roots.push_back(&ground);
            for (int column = 0; column < kColumns; ++column)
                for (int level = 0; level < 2; ++level)
                {
                    GameObject& go = CreateGameObject("box", "Transform", nullptr);
                    go.QueryTransform()->SetPosition(
                        Vector3f(float(column) * 1.5f - kColumns * 0.75f, 0.5f + float(level), 0));
                    AddComponent(go, TypeOf<Rigidbody2D>());
                    static_cast<BoxCollider2D*>(AddComponent(go, TypeOf<BoxCollider2D>()))->SetSize(Vector2f(1, 1));
                    roots.push_back(&go);
                }
            PhysicsManager2D* manager = GetPhysicsManager2D();
            manager->SyncTransforms();
            // One step makes the pairs; the processing after it turns them from enter to stay.
            manager->Simulate(manager->GetDefaultScene(), 0.02f);
        }
        ~ContactScene()
        {
            for (GameObject* go : roots)
                DestroyObjectHighLevel(go);
            SetManagerInContext(kPhysics2DSettings, nullptr);
            Object::DestroyObject(settings);
        }
    };

    ContactScene* g_Scene = nullptr;

    void Run(benchmark::State& state, bool parallel, bool wholeList)
    {
        if (!g_Scene)
            g_Scene = new ContactScene();
        PhysicsContacts2D& contacts = *GetPhysicsManager2D()->GetDefaultScene()->GetContacts();
        contacts.SetParallelOverride(parallel ? 1 : 0);
        MessageHandler& handler = GetMessageHandler();
        for (auto _ : state)
        {
            if (wholeList)
                handler.NoteReceiversChanged();
            contacts.ProcessContacts(nullptr, true);
        }
        contacts.SetParallelOverride(-1);
        state.SetItemsProcessed(state.iterations() * int64_t(contacts.GetPairs().size()));
        state.counters["pairs"] = double(contacts.GetPairs().size());
    }

    void BM_ProcessContacts_Serial(benchmark::State& state)
    {
        Run(state, false, true);
    }
    void BM_ProcessContacts_Jobs(benchmark::State& state)
    {
        Run(state, true, true);
    }
    void BM_ProcessContacts_QuietUnchanged(benchmark::State& state)
    {
        Run(state, false, false);
    }
}

BENCHMARK(BM_ProcessContacts_Serial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessContacts_Jobs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessContacts_QuietUnchanged)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    RunWarmBenchmarks(&argc, argv);
    delete g_Scene;
    StopJobSystem();
    DestroyJobSystem();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
