// 1,000 animators with a two-state controller (a hand sliding out on one clip and back on the
// other, the trigger "Go" switching them), updated frame by frame through the director's two
// animation steps: the update jobs on 8 threads (7 workers and the main thread) against the same
// frames on 1 thread (no job queue: every pass inline), in the same run. Both sides update the
// same crowd, made once, and each run starts with a trigger cycle of untimed frames, so neither side
// measures the animators' first-frame initialisation or cold caches.
#include <benchmark/benchmark.h>

#include "bench/BenchWarmUp.h"

#include "bench/BenchObjectModel.h"
#include "bench/BenchRatioReporter.h"

#include <cstring>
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
    constexpr int kFrames = 20;
    // Half the crowd is triggered every this many frames.
    constexpr int kTriggerPeriod = 30;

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
    // Counts on across runs, so every run sees the same trigger pattern.
    int g_Frame = 0;

    void Frame()
    {
        if (g_Frame++ % kTriggerPeriod == 0)
            for (size_t i = 0; i < g_Crowd->animators.size(); i += 2)
                g_Crowd->animators[i]->SetTriggerID(int32_t(cb::NameID("Go")));
        DirectorManager& director = GetDirectorManager();
        director.SampleTime();
        director.RunPhase(3);
        director.RunPhase(4);
    }

    void Run(benchmark::State& state, int workers)
    {
        // One thread: no job queue, every pass runs inline on the main thread.
        if (workers > 0)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        for (int f = 0; f < kTriggerPeriod; ++f)
            Frame();
        for (auto _ : state)
            for (int f = 0; f < kFrames; ++f)
                Frame();
        state.SetItemsProcessed(state.iterations() * kFrames * kAnimators);
        if (workers > 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }

    void BM_Animators_OneThread(benchmark::State& state)
    {
        Run(state, 0);
    }
    void BM_Animators_EightThreads(benchmark::State& state)
    {
        Run(state, 7);
    }
}

BENCHMARK(BM_Animators_OneThread)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_Animators_EightThreads)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    kinetra::InitializeMuscleCurveNames();
    GetDirectorManager().SetTimeSource(&g_Frames);
    AnimationClip* out = Slide(0.0f, 1.0f);
    AnimationClip* back = Slide(1.0f, 0.0f);
    g_Controller = TwoStateController(out, back);
    g_Crowd = new Crowd(g_Controller);
    // The two sides' repetitions run interleaved, so a spell of load on the machine falls on both.
    std::vector<char*> args(argv, argv + argc);
    bool interleavingGiven = false;
    for (char* arg : args)
        interleavingGiven = interleavingGiven || std::strstr(arg, "--benchmark_enable_random_interleaving") == arg;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven)
        args.push_back(interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    InitializeBenchmarks(&count, args.data());
    BenchRatioReporter reporter({{"BM_Animators_EightThreads", "BM_Animators_OneThread"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete g_Crowd;
    GetDirectorManager().SetTimeSource(nullptr);
    for (Object* object : {static_cast<Object*>(g_Controller), static_cast<Object*>(out), static_cast<Object*>(back)})
        DestroyObjectHighLevel(object);
    kinetra::CleanupMuscleCurveNames();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
