// Dereferencing the handle of a loaded object (one probe of the instance-ID map) against a plain
// std::unordered_map from instance ID to object, in the same run: the ratio lines pair those two.
// The engine's general hash map with the same keys is a reference row, not the instance-ID lookup.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Adds no state or behaviour to Object; it gives the benchmarks a concrete registered type to
    // produce and to name in PPtr<BenchObject>.
    class BenchObject : public Object
    {
        LUDEX_DECLARE_OBJECT(BenchObject, Object)
    public:
        BenchObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
}

LUDEX_IMPLEMENT_CLASS(BenchObject, Object, 910001, "")

namespace
{
    // Two views of one set: objects in creation order, and the instance IDs of those objects in
    // the shuffled order the timed loops visit them.
    struct Population
    {
        std::vector<Object*> objects;
        std::vector<int32_t> order;
    };

    // Creates objects on demand and keeps them for the life of the process: a request for 1,000
    // followed by one for 100,000 creates 99,000 more. The returned Population is one shared
    // static that every call refills, so a reference obtained earlier sees the newest size.
    Population& Objects(size_t n)
    {
        static std::vector<Object*> all;
        static Population p;
        while (all.size() < n)
            all.push_back(
                Object::Produce(TypeOf<BenchObject>(), TypeOf<BenchObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        p.objects.assign(all.begin(), all.begin() + n);
        p.order.clear();
        for (Object* o : p.objects)
            p.order.push_back(o->GetInstanceID());
        // The seed is fixed, so calls with the same n visit the same shuffled positions whichever
        // lookup is being timed, and the walk does not follow creation order.
        std::shuffle(p.order.begin(), p.order.end(), std::mt19937(12345));
        return p;
    }

    template<class Map>
    void MapLookup(benchmark::State& state, Map& map)
    {
        Population& p = Objects(size_t(state.range(0)));
        // Filling the map happens before the timed loop, so insertion and rehashing are not
        // counted.
        for (Object* o : p.objects)
            map[o->GetInstanceID()] = o;
        for (auto _ : state)
        {
            // Adding up the pointers uses each lookup result; without the sum and DoNotOptimize
            // the compiler could drop the lookups.
            uintptr_t sum = 0;
            for (int32_t id : p.order)
            {
                auto it = map.find(id);
                sum += reinterpret_cast<uintptr_t>(it != map.end() ? it->second : nullptr);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.order.size()));
    }

    void BM_StdUnorderedMapLookup(benchmark::State& state)
    {
        std::unordered_map<int32_t, Object*> map;
        MapLookup(state, map);
    }

    // The engine's hash map on its own, sized to the population (no 65,536-bucket start).
    void BM_FreshEngineMapLookup(benchmark::State& state)
    {
        core::hash_map<int32_t, Object*> map(kMemBaseObject);
        MapLookup(state, map);
    }

    void BM_HandleDereference(benchmark::State& state)
    {
        Population& p = Objects(size_t(state.range(0)));
        for (auto _ : state)
        {
            uintptr_t sum = 0;
            // The cast to BenchObject* runs the handle's conversion, which is the lookup being
            // timed. The object itself is not read here, to match the map loops, which also use
            // just the pointer value.
            for (int32_t id : p.order)
                sum += reinterpret_cast<uintptr_t>(static_cast<BenchObject*>(PPtr<BenchObject>::FromInstanceID(id)));
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.order.size()));
    }
}

BENCHMARK(BM_StdUnorderedMapLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FreshEngineMapLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HandleDereference)->Arg(1000)->Arg(100000);

int main(int argc, char** argv)
{
    // Objects are first produced inside the benchmarks, so the thread, memory manager and type
    // table are set up before RunWarmBenchmarks.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    // Names carry the argument suffix, so a changed Arg() above needs the same change here.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_HandleDereference/1000", "BM_StdUnorderedMapLookup/1000"},
            {"BM_HandleDereference/100000", "BM_StdUnorderedMapLookup/100000"}});
    GetMemoryManager().ThreadCleanup();
    return 0;
}
