// Collecting unused assets among 100,000 loaded objects of which half nothing reaches, against
// destroying those same objects directly: both sides in one benchmark, in alternating slices of one
// loaded set each, timed with the thread's CPU clock. Reports the time per loaded object and the
// share of the collection spent in the managed heap walk.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <vector>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

class BenchCollectAsset : public NamedObject
{
    LUDEX_DECLARE_OBJECT(BenchCollectAsset, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    BenchCollectAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    std::vector<PPtr<Object>> m_References;
};

LUDEX_IMPLEMENT_CLASS(BenchCollectAsset, NamedObject, 940901, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BenchCollectAsset)

template<class TransferFunction>
void BenchCollectAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}

namespace
{
    constexpr int kLoaded = 100000;
    constexpr int kPerRoot = 50;  // each root keeps 49 assets through its references
    constexpr int kPairs = 4;

    BenchCollectAsset* NewBenchAsset()
    {
        BenchCollectAsset* asset = static_cast<BenchCollectAsset*>(Object::Produce(TypeOf<BenchCollectAsset>(),
            TypeOf<BenchCollectAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::SetIsPersistent(asset, true);
        return asset;
    }

    // Half reachable (roots flagged not to unload, each referencing 49 others), half not; returns
    // the unreachable ones and fills the reachable ones.
    std::vector<Object*> MakeLoadedSet(std::vector<Object*>& reachable)
    {
        std::vector<Object*> unreachable;
        for (int i = 0; i < kLoaded / 2 / kPerRoot; ++i)
        {
            BenchCollectAsset* root = NewBenchAsset();
            root->SetHideFlags(32);
            reachable.push_back(root);
            for (int j = 1; j < kPerRoot; ++j)
            {
                BenchCollectAsset* child = NewBenchAsset();
                root->m_References.push_back(PPtr<Object>(child));
                reachable.push_back(child);
            }
        }
        for (int i = 0; i < kLoaded / 2; ++i)
            unreachable.push_back(NewBenchAsset());
        return unreachable;
    }

    // One collection of a fresh loaded set, timed alone; the reachable half goes again untimed.
    double CollectSlice(double& total, double& managed)
    {
        std::vector<Object*> reachable;
        MakeLoadedSet(reachable);
        const double start = BenchSeconds(BenchClock::ThreadCpu);
        GarbageCollectSharedAssets(true, false);
        const double seconds = BenchSeconds(BenchClock::ThreadCpu) - start;
        StopBatchDelete();  // the destructors finish inside the measured figures of the next line
        total += GetLastGarbageCollectTimings().totalMs;
        managed += GetLastGarbageCollectTimings().managedWalkMs;
        for (Object* o : reachable)
            Object::DestroyObject(o);
        StartBatchDelete();
        return seconds;
    }

    // Baseline: destroying the unreachable half of a fresh loaded set directly, one by one, on this thread.
    double DirectDestroySlice()
    {
        std::vector<Object*> reachable;
        std::vector<Object*> unreachable = MakeLoadedSet(reachable);
        const double start = BenchSeconds(BenchClock::ThreadCpu);
        for (Object* o : unreachable)
            Object::DestroyWithoutPersistentNotify(o);
        const double seconds = BenchSeconds(BenchClock::ThreadCpu) - start;
        for (Object* o : reachable)
            Object::DestroyObject(o);
        return seconds;
    }

    // Both sides in alternating slices of one loaded set each, the sets made and the kept halves
    // destroyed outside the time.
    void UnloadUnusedAssets_Collect(benchmark::State& state)
    {
        double total = 0, managed = 0;
        RunPairedBenchmark(
            state, kPairs, {"collect_ns", "destroy_ns", kLoaded, 1e9, "collect / destroy directly, cpu"},
            [&] { return CollectSlice(total, managed); }, [] { return DirectDestroySlice(); });
        state.counters["managed_walk_share"] = total > 0 ? managed / total : 0;
    }
}

BENCHMARK(UnloadUnusedAssets_Collect)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    MonoManager* manager = StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll"}, true);
    if (manager == nullptr)
        return 1;
    manager->SetHideFlags(32);
    StartBatchDelete();

    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    StopBatchDelete();
    return 0;
}
