// One frame of the default player loop with the player core's own steps and no scene content,
// against the same number of empty calls through function pointers in the same run; and one frame
// with 1,000, 10,000 and 100,000 behaviours in the update, late and fixed managers (the cost per
// behaviour should not grow with the count). Frames advance a virtual clock by 1/60 s, so the
// fixed phase runs on most frames.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"
#include "bench/BenchPlayerLoop.h"

#include <cstdint>
#include <vector>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/BehaviourManager.h"

namespace
{
    using BenchPlayerLoop::Frame;
    using BenchPlayerLoop::StartLoop;

    class LoopBenchBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(LoopBenchBehaviour, Behaviour)
    public:
        LoopBenchBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
        {
            updateNode.behaviour = lateNode.behaviour = fixedNode.behaviour = this;
        }
        void AttachToManagers() override {}
        void DetachFromManagers() override
        {
            updateNode.RemoveFromList();
            lateNode.RemoveFromList();
            fixedNode.RemoveFromList();
        }
        void Update() override { ++counter; }
        void LateUpdate() override { ++counter; }
        void FixedUpdate() override { ++counter; }

        BehaviourListNode updateNode, lateNode, fixedNode;
        uint64_t counter = 0;
    };

    void EmptyStep()
    {
        benchmark::ClobberMemory();
    }
    PlayerLoopCallback s_EmptySteps[PlayerLoopCallbacks::kStepSlotCount];

    void BM_Plain_EmptyFunctionCalls(benchmark::State& state)
    {
        for (PlayerLoopCallback& step : s_EmptySteps)
            step = &EmptyStep;
        for (auto _ : state)
        {
            for (PlayerLoopCallback step : s_EmptySteps)
            {
                benchmark::DoNotOptimize(step);
                step();
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * PlayerLoopCallbacks::kStepSlotCount);
    }

    void BM_Engine_DefaultLoopFrameNoContent(benchmark::State& state)
    {
        StartLoop();
        for (auto _ : state)
            Frame();
        state.SetItemsProcessed(int64_t(state.iterations()) * PlayerLoopCallbacks::kStepSlotCount);
    }

    void BM_Engine_DefaultLoopFrameBehaviours(benchmark::State& state)
    {
        StartLoop();
        const int count = int(state.range(0));
        std::vector<LoopBenchBehaviour*> behaviours;
        for (int i = 0; i < count; ++i)
        {
            LoopBenchBehaviour* b = static_cast<LoopBenchBehaviour*>(Object::Produce(TypeOf<LoopBenchBehaviour>(),
                TypeOf<LoopBenchBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            GetBehaviourManager().AddBehaviour(b->updateNode, 0);
            GetLateBehaviourManager().AddBehaviour(b->lateNode, 0);
            GetFixedBehaviourManager().AddBehaviour(b->fixedNode, 0);
            behaviours.push_back(b);
        }
        for (auto _ : state)
            Frame();
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
        for (LoopBenchBehaviour* b : behaviours)
            Object::DestroyObject(b);
    }
}

LUDEX_IMPLEMENT_CLASS(LoopBenchBehaviour, Behaviour, 934202, "")

BENCHMARK(BM_Plain_EmptyFunctionCalls);
BENCHMARK(BM_Engine_DefaultLoopFrameNoContent);
BENCHMARK(BM_Engine_DefaultLoopFrameBehaviours)->Arg(1000)->Arg(10000)->Arg(100000);

int main(int argc, char** argv)
{
    return RunObjectModelBenchmarks(argc, argv);
}
