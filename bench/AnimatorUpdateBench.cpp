// 1,000 animators with a two-state controller (a hand sliding out on one clip and back on the
// other, the trigger "Go" switching them), updated frame by frame through the director's two
// animation steps: the update jobs on 8 threads (7 workers and the main thread) against the same
// frames on 1 thread (no job queue: every pass inline). Both sides update one crowd, made once, and
// run in alternating slices of one trigger cycle each, timed with the wall clock, so both share the
// machine's state of the moment and every slice does the same work; each repetition's ratio divides
// the two sides' sums, and the program prints the median of the repetitions' ratios with their
// range. A trigger cycle of untimed frames first keeps the animators' first-frame initialisation
// and cold caches out of both sides.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace
{
    namespace cb = controller_builder;
    constexpr int kAnimators = 1000;
    // Half the crowd is triggered every this many frames; a slice is one such cycle.
    constexpr int kTriggerPeriod = 30;
    // Slices of each side in one repetition.
    constexpr int kSlicesPerSide = 4;

    struct Frames : DirectorTimeSource
    {
        float GetDeltaTime() override { return 1.0f / 60.0f; }
        float GetUnscaledDeltaTime() override { return 1.0f / 60.0f; }
        float GetFixedDeltaTime() override { return 0.02f; }
        float GetFixedUnscaledDeltaTime() override { return 0.02f; }
    };

    AnimationClip* Slide(float from, float to)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        AnimationCurveTpl<Vector3f> move(kMemAnimation);
        KeyframeTpl<Vector3f> k0(0.0f, Vector3f(from, 0, 0)), k1(1.0f, Vector3f(to, to, 0));
        k0.outSlope = k1.inSlope = Vector3f(to - from, to, 0);
        move.AddKey(k0);
        move.AddKey(k1);
        clip->AddPositionCurve(move, "Hand");
        clip->AddPositionCurve(move, "Hand/Finger");
        clip->EnsureCompiled();
        return clip;
    }

    AnimatorController* TwoStateController(AnimationClip* out, AnimationClip* back)
    {
        cb::ControllerSource source;
        source.parameters = {{"Go", kinetra::kTriggerType}};
        cb::StateMachine machine;
        for (uint32_t i = 0; i < 2; ++i)
        {
            cb::State state;
            state.name = i == 0 ? "Out" : "Back";
            cb::BlendNode leaf;
            leaf.clipIndex = i;
            state.motions = {{leaf}};
            cb::Transition go;
            go.destination = 1 - i;
            go.duration = 0.25f;
            cb::Condition trigger;
            trigger.parameter = "Go";
            go.conditions = {trigger};
            state.transitions = {go};
            machine.states.push_back(state);
        }
        source.stateMachines = {machine};
        source.layers = {cb::Layer{}};
        auto* controller = static_cast<AnimatorController*>(Object::Produce(TypeOf<AnimatorController>(),
            TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetController(cb::BuildController(source, controller->GetControllerAllocator()),
            cb::MeasureController(source));
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(out));
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(back));
        controller->AwakeFromLoad(0);
        return controller;
    }

    struct Crowd
    {
        std::vector<GameObject*> objects;
        std::vector<Animator*> animators;

        explicit Crowd(AnimatorController* controller)
        {
            for (int i = 0; i < kAnimators; ++i)
            {
                GameObject& go = CreateGameObject("Walker", "Transform", nullptr, nullptr);
                Transform& hand = *CreateGameObject("Hand", "Transform", nullptr, nullptr).QueryComponent<Transform>();
                hand.SetParent(go.QueryComponent<Transform>(), false);
                CreateGameObject("Finger", "Transform", nullptr, nullptr)
                    .QueryComponent<Transform>()
                    ->SetParent(&hand, false);
                auto* animator = static_cast<Animator*>(AddComponent(go, TypeOf<Animator>()));
                animator->SetRuntimeAnimatorController(controller);
                objects.push_back(&go);
                animators.push_back(animator);
            }
        }
        ~Crowd()
        {
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            GetDirectorManager().ProcessCommands();
        }
    };

    AnimatorController* g_Controller = nullptr;
    Crowd* g_Crowd = nullptr;
    Frames g_Frames;
    int32_t g_Go = 0;
    // Counts on across slices; every slice starts at a trigger frame.
    int g_Frame = 0;

    void Frame()
    {
        if (g_Frame++ % kTriggerPeriod == 0)
            for (size_t i = 0; i < g_Crowd->animators.size(); i += 2)
                g_Crowd->animators[i]->SetTriggerID(g_Go);
        DirectorManager& director = GetDirectorManager();
        director.SampleTime();
        director.RunPhase(3);
        director.RunPhase(4);
    }

    // One trigger cycle; returns its wall time in seconds. Eight threads: the job system is made
    // before and torn down after, outside the time.
    double Slice(bool threaded)
    {
        if (threaded)
        {
            CreateJobQueue("Job", "Worker", 7);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        const double start = BenchSeconds(BenchClock::Wall);
        for (int f = 0; f < kTriggerPeriod; ++f)
            Frame();
        const double seconds = BenchSeconds(BenchClock::Wall) - start;
        if (threaded)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
        return seconds;
    }

    // One iteration is a repetition's run: slices of the two sides in turn, the side that starts
    // a pair alternating (eight, one, one, eight, ...). The counters hold each side's time per
    // frame and their ratio.
    void BM_Animators_EightThreadsAgainstOne(benchmark::State& state)
    {
        for (int f = 0; f < kTriggerPeriod; ++f)
            Frame();
        BenchPairedTimes times;
        for (auto _ : state)
            RunPairedSlices(times, kSlicesPerSide, [](bool threaded, int) { return Slice(threaded); });
        const double frames = double(state.iterations()) * kSlicesPerSide * kTriggerPeriod;
        state.SetItemsProcessed(int64_t(frames) * 2 * kAnimators);
        SetPairedCounters(state, times, "eight_ms", "one_ms", frames, 1e3, "eight threads / one thread, wall");
    }
}

// The same work in every repetition.
BENCHMARK(BM_Animators_EightThreadsAgainstOne)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    kinetra::InitializeMuscleCurveNames();
    GetDirectorManager().SetTimeSource(&g_Frames);
    AnimationClip* out = Slide(0.0f, 1.0f);
    AnimationClip* back = Slide(1.0f, 0.0f);
    g_Controller = TwoStateController(out, back);
    g_Crowd = new Crowd(g_Controller);
    g_Go = int32_t(cb::NameID("Go"));
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    delete g_Crowd;
    GetDirectorManager().SetTimeSource(nullptr);
    for (Object* object : {static_cast<Object*>(g_Controller), static_cast<Object*>(out), static_cast<Object*>(back)})
        DestroyObjectHighLevel(object);
    kinetra::CleanupMuscleCurveNames();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
