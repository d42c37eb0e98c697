// One update pass of the behaviour manager over 10,000 behaviours (one execution-order key),
// against a loop of direct virtual calls on the same behaviours in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kBehaviours = 10000;

    class BenchBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(BenchBehaviour, Behaviour)
    public:
        // The manager is handed the node, not the behaviour, so the node needs the way back to its
        // owner.
        BenchBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { node.behaviour = this; }
        void AttachToManagers() override { GetBehaviourManager().AddBehaviour(node, 0); }
        void DetachFromManagers() override { node.RemoveFromList(); }
        void Update() override { ++counter; }

        BehaviourListNode node;
        uint64_t counter = 0;
    };

    // Made on first use and kept, so both benchmarks and all repetitions walk the same objects,
    // and no behaviour is added twice. It has to be called from a benchmark, after main has
    // started the object model.
    std::vector<Behaviour*>& Behaviours()
    {
        static std::vector<Behaviour*> behaviours;
        if (behaviours.empty())
        {
            for (int i = 0; i < kBehaviours; ++i)
            {
                BenchBehaviour* b = static_cast<BenchBehaviour*>(Object::Produce(TypeOf<BenchBehaviour>(),
                    TypeOf<BenchBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
                b->AttachToManagers();
                behaviours.push_back(b);
            }
            // Done once, after the last addition and ahead of any timed pass.
            GetBehaviourManager().IntegrateLists();
        }
        return behaviours;
    }

    void BM_Plain_DirectUpdateCalls(benchmark::State& state)
    {
        std::vector<Behaviour*>& behaviours = Behaviours();
        for (auto _ : state)
        {
            for (Behaviour* b : behaviours)
                b->Update();
            // Makes the compiler treat the counters as read, so increments of separate passes
            // cannot be folded into one.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    void BM_Engine_BehaviourManagerPass(benchmark::State& state)
    {
        // Called only to fill the manager, since the command line may select this benchmark alone.
        Behaviours();
        for (auto _ : state)
        {
            GetBehaviourManager().Update();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }
}

LUDEX_IMPLEMENT_CLASS(BenchBehaviour, Behaviour, 930501, "")

BENCHMARK(BM_Plain_DirectUpdateCalls);
BENCHMARK(BM_Engine_BehaviourManagerPass);

int main(int argc, char** argv)
{
    // No ratio pair is passed, so the usual table is printed alone and the two items-per-second
    // figures are compared there.
    return RunObjectModelBenchmarks(argc, argv);
}
