// Many animators updated through the job system, some applying root motion: the same values and
// animation events with no workers and with seven.
#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    using namespace animator_test;

    class AnimatorConcurrent : public AnimatorFixture
    {
    protected:
        void TearDown() override
        {
            StopJobs();
            AnimationClip::SetEventDispatcher(nullptr);
            AnimatorFixture::TearDown();
        }
        // The panel index and time of every event fired, in firing order.
        static inline std::vector<Object*> s_Targets;
        static inline std::vector<float> s_Events;
        static void RecordEvent(const AnimationEvent& event, Object* target, void*, void*, void*)
        {
            const auto it = std::find(s_Targets.begin(), s_Targets.end(), target);
            s_Events.push_back(float(it - s_Targets.begin()));
            s_Events.push_back(event.time);
        }
        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void StopJobs()
        {
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }

        // Panels whose parameters differ, run for some frames; every panel's x and hand x per frame.
        // With `shared`, all panels hang under one root, so one hierarchy holds every animator.
        std::vector<float> Run(AnimatorController& controller, int count, int frames, bool shared)
        {
            std::vector<Panel> panels;
            s_Targets.clear();
            GameObject* canvas = shared ? &CreateGameObject("Canvas", "RectTransform", nullptr, nullptr) : nullptr;
            for (int i = 0; i < count; ++i)
            {
                panels.push_back(MakePanel("Panel", &controller));
                // Every third panel applies root motion, its step on the main thread; the panels
                // before the first one take their steps in the jobs.
                panels.back().animator->SetApplyRootMotion(i % 3 == 2);
                if (canvas != nullptr)
                    panels.back().rect->SetParent(canvas->QueryComponent<Transform>(), false);
                s_Targets.push_back(panels.back().animator);
            }
            std::vector<float> values;
            for (int frame = 0; frame < frames; ++frame)
            {
                for (int i = 0; i < count; ++i)
                {
                    if (frame == 1 + i % 3)
                        panels[size_t(i)].animator->SetTriggerID(Hash("Open"));
                    if (frame == 6 + i % 4 && i % 2 == 0)
                        panels[size_t(i)].animator->SetBoolID(Hash("Shown"), true);
                }
                Frame(0.05f + 0.01f * float(frame % 3));
                for (const Panel& panel : panels)
                {
                    values.push_back(X(panel));
                    values.push_back(panel.hand->GetLocalPosition().x);
                    values.push_back(panel.animator->GetRootMotion().velocity.x);
                }
            }
            values.insert(values.end(), s_Events.begin(), s_Events.end());
            s_Events.clear();
            for (const Panel& panel : panels)
                DestroyObjectHighLevel(panel.object);
            if (canvas != nullptr)
                DestroyObjectHighLevel(canvas);
            GetDirectorManager().ProcessCommands();
            return values;
        }

        bool m_Jobs = false;
    };
}

TEST_F(AnimatorConcurrent, SevenWorkersGiveTheValuesOfNone)
{
    AnimationEvent hit;
    hit.functionName = "Hit";
    for (float time : {0.1f, 0.3f})
    {
        hit.time = time;
        clips[1]->GetEvents().push_back(hit);
    }
    AnimationClip::SetEventDispatcher(&RecordEvent);
    AnimatorController& controller = MakeController(PanelSource());
    // Separate hierarchies (evaluated and written per hierarchy job) and one shared hierarchy
    // (evaluated in ranges, then written by one job); with events, and without (the steps of the
    // state pass then run in its jobs).
    for (int run = 0; run < 4; ++run)
    {
        const bool shared = (run & 1) != 0;
        const bool events = run < 2;
        SCOPED_TRACE(std::string(shared ? "one hierarchy" : "a hierarchy each") + (events ? "" : ", no events"));
        if (!events)
            clips[1]->GetEvents().clear();
        const std::vector<float> inline_ = Run(controller, 40, 12, shared);
        StartJobs(7);
        ASSERT_EQ(7, GetJobQueueWorkerThreadCount());
        const std::vector<float> parallel = Run(controller, 40, 12, shared);
        StopJobs();
        ASSERT_EQ(inline_.size(), parallel.size());
        for (size_t i = 0; i < inline_.size(); ++i)
            ASSERT_EQ(inline_[i], parallel[i]) << "value " << i;
        // The values moved: some panels slid, some went out; the sliding panels fired their events.
        const size_t valueCount = 40 * 12 * 3;
        EXPECT_NE(inline_.front(), inline_[valueCount - 3]);
        if (events)
            EXPECT_GT(inline_.size(), valueCount + 40);
        else
            EXPECT_EQ(inline_.size(), valueCount);
    }
}

TEST_F(AnimatorConcurrent, RootPositionsWithNoGenericValuesAreWrittenByTheJobs)
{
    // The root walks 0 -> 1 in x over a second; no float curve, so the root is written in the jobs.
    AnimatorController& controller = MakeRootWalkController(1.0f);
    auto run = [&]() {
        std::vector<GameObject*> walkers;
        for (int i = 0; i < 40; ++i)
        {
            walkers.push_back(&CreateGameObject("Walker", "Transform", nullptr, nullptr));
            static_cast<Animator*>(AddComponent(*walkers.back(), TypeOf<Animator>()))
                ->SetRuntimeAnimatorController(&controller);
        }
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        std::vector<float> x;
        for (GameObject* walker : walkers)
        {
            x.push_back(walker->QueryComponent<Transform>()->GetLocalPosition().x);
            DestroyObjectHighLevel(walker);
        }
        GetDirectorManager().ProcessCommands();
        return x;
    };
    const std::vector<float> inline_ = run();
    StartJobs(7);
    const std::vector<float> parallel = run();
    StopJobs();
    ASSERT_EQ(inline_.size(), parallel.size());
    for (size_t i = 0; i < inline_.size(); ++i)
    {
        EXPECT_NEAR(0.3f, inline_[i], 1e-4f) << "walker " << i;
        EXPECT_EQ(inline_[i], parallel[i]) << "walker " << i;
    }
}

TEST_F(AnimatorConcurrent, MixedAnimatorsGiveTheValuesOfNone)
{
    // Beside plain panels: a second output from another graph (collected on the main thread), a
    // panel culled while nothing renders it, one updated with physics (the fixed steps) and one at
    // another speed, so every way through the collection and the job phases is taken.
    AnimatorController& controller = MakeController(PanelSource());
    auto run = [&]() {
        std::vector<Panel> panels;
        std::vector<PlayableGraph*> others;
        for (int i = 0; i < 48; ++i)
        {
            panels.push_back(MakePanel("Panel", &controller));
            Animator& animator = *panels.back().animator;
            switch (i % 6)
            {
                case 1:
                    others.push_back(PlayableGraph::Create("Other"));
                    others.back()->CreateOutput<AnimationPlayableOutput>()->SetTarget(&animator);
                    break;
                case 2: animator.SetCullingMode(kCullTransformWrites); break;
                case 3: animator.SetCullingMode(kCullAll); break;
                case 4: animator.SetUpdateMode(kUpdateWithPhysics); break;
                case 5: animator.SetSpeed(0.5f + 0.25f * float(i % 4)); break;
                default: break;
            }
        }
        std::vector<float> values;
        DirectorManager& director = GetDirectorManager();
        for (int frame = 0; frame < 10; ++frame)
        {
            for (size_t i = 0; i < panels.size(); ++i)
                if (frame == 1 + int(i % 3))
                    panels[i].animator->SetTriggerID(Hash("Open"));
            times.delta = 0.05f + 0.01f * float(frame % 3);
            director.SampleTime();
            director.SampleFixedTime();
            director.RunPhase(0);
            director.RunPhase(1);
            director.RunPhase(3);
            director.RunPhase(4);
            for (const Panel& panel : panels)
            {
                values.push_back(X(panel));
                values.push_back(panel.hand->GetLocalPosition().x);
            }
        }
        for (const Panel& panel : panels)
            DestroyObjectHighLevel(panel.object);
        for (PlayableGraph* other : others)
            PlayableGraph::Destroy(other->GetHandle());
        director.ProcessCommands();
        return values;
    };
    const std::vector<float> inline_ = run();
    StartJobs(7);
    const std::vector<float> parallel = run();
    StopJobs();
    ASSERT_EQ(inline_.size(), parallel.size());
    for (size_t i = 0; i < inline_.size(); ++i)
        ASSERT_EQ(inline_[i], parallel[i]) << "value " << i;
    // Some panels slid; the culled ones kept their place.
    const size_t last = inline_.size() - 48 * 2;
    EXPECT_NE(inline_[0], inline_[last]);
    EXPECT_EQ(7.0f, inline_[last + 2 * 2]) << "an unseen panel culling its writes is not written";
    EXPECT_EQ(7.0f, inline_[last + 3 * 2]) << "an unseen panel culling all is not written";
    EXPECT_NE(7.0f, inline_[last + 4 * 2]) << "a panel updated with physics slides in the fixed steps";
    EXPECT_LT(inline_[last + 5 * 2], inline_[last + 11 * 2]) << "opened together, the slower panel lags";
}
