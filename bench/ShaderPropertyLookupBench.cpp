// Shader lookups on the draw path against plain hash lookups in the same run: finding 32
// properties in a property sheet against a core::hash_map of the same ids, and choosing the
// program variant of an already seen keyword set against a core::hash_map keyed by an int.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchRatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "bench/BenchMain.h"

namespace
{
    // Shared by the two property benchmarks as both the loop length and the items counted per
    // iteration, so their per-item figures can be compared.
    const int kPropertyCount = 32;

    // Builds the names "_BenchProperty0" to "_BenchProperty31" and resolves them to ids. Both
    // property benchmarks call it before their timed loops, so name resolution is not measured and
    // both look up the ids in the same order.
    std::vector<int32_t> PropertyIds()
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < kPropertyCount; ++i)
            ids.push_back(PropertyIdFromName(("_BenchProperty" + std::to_string(i)).c_str()));
        return ids;
    }

    // Times the sheet's three steps for a value: id to index, index to offset word, offset word to
    // data. Filling the sheet stays outside the loop.
    void BM_PropertySheetLookup32(benchmark::State& state)
    {
        const std::vector<int32_t> ids = PropertyIds();
        ShaderPropertySheet sheet;
        for (int i = 0; i < kPropertyCount; ++i)
            sheet.SetVector(ids[i], Vector4f(float(i), 0, 0, 1));
        for (auto _ : state)
        {
            // The x components add up to 0 + 1 + ... + 31 = 496. The sum exists so that the
            // compiler has to keep the lookups.
            float sum = 0;
            for (int32_t id : ids)
            {
                // The index is used without a check for a missing property, which holds because
                // each id was set on the sheet above.
                const int index = sheet.Find(kShaderPropVector, id);
                sum += static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(index)))[0];
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kPropertyCount);
    }

    void BM_HashMapLookup32(benchmark::State& state)
    {
        const std::vector<int32_t> ids = PropertyIds();
        // Sized once and not grown afterwards: the map keeps pointers to these elements, and a
        // reallocation would leave them dangling.
        std::vector<Vector4f> values(kPropertyCount);
        core::hash_map<int32_t, const Vector4f*> map(kMemTempAlloc);
        for (int i = 0; i < kPropertyCount; ++i)
        {
            values[i] = Vector4f(float(i), 0, 0, 1);
            map[ids[i]] = &values[i];
        }
        for (auto _ : state)
        {
            float sum = 0;
            // The iterator is dereferenced without comparing it to the end, so each id must have
            // been inserted above.
            for (int32_t id : ids)
                sum += map.find(id)->second->x;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kPropertyCount);
    }

    const int kRequestCount = 16;

    // Request r enables keyword r % 5 and keyword 40 + r, and odd requests also enable 257.
    // Request 7, for example, holds 2, 47 and 257. The variants below do not enable 257, so odd
    // requests have no exact match, while an even request r has one in variant r.
    std::vector<ShaderKeywordSet> Requests()
    {
        std::vector<ShaderKeywordSet> requests(kRequestCount);
        for (int r = 0; r < kRequestCount; ++r)
        {
            requests[r].Enable(r % 5);
            requests[r].Enable(40 + r);
            if (r & 1)
                requests[r].Enable(257);
        }
        return requests;
    }

    // Shared body of the two selection benchmarks. The flag is a template parameter, so the choice
    // of FindVariant overload is a compile-time constant and adds no branch to the timed loop.
    template<bool kPrehashed>
    void CachedVariantSelection(benchmark::State& state)
    {
        const std::vector<ShaderKeywordSet> requests = Requests();
        ProgramVariantSet* set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
        GpuProgram program;
        for (int v = 0; v < 64; ++v)
        {
            ShaderKeywordSet keywords;
            keywords.Enable(v % 5);
            // With 64 variants the second keyword repeats after 32, but the pair does not: variant
            // 5 holds 0 and 45, variant 37 holds 2 and 45.
            keywords.Enable(40 + v % 32);
            ProgramVariant* variant = LUDEX_NEW(ProgramVariant, kMemShader)(keywords, 9, "Bench");
            // A stand-in program, so selection never reaches a device.
            variant->SetDeviceProgram(&program);
            set->AddVariant(variant);
        }
        ProgramVariantStatus status;
        // Selects each request once before timing, so that the loop below measures keyword sets
        // the variant set has already seen and not their first selection.
        for (const ShaderKeywordSet& request : requests)
            set->FindVariant(request, nullptr, status);
        std::vector<uint32_t> hashes;
        // Kept in the order of the requests, because the loop passes hashes[r] along with
        // requests[r].
        for (const ShaderKeywordSet& request : requests)
            hashes.push_back(HashShaderKeywordSet(request));
        for (auto _ : state)
        {
            uintptr_t sum = 0;
            for (int r = 0; r < kRequestCount; ++r)
            {
                sum += reinterpret_cast<uintptr_t>(kPrehashed
                        ? set->FindVariant(requests[r], hashes[r], nullptr, status)
                        : set->FindVariant(requests[r], nullptr, status));
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kRequestCount);
        // No device here: the shared stand-in is not the variants' to destroy.
        for (size_t v = 0; v < set->GetVariantCount(); ++v)
            set->GetVariant(v)->SetDeviceProgram(nullptr);
        // Comes after the loop that clears the device programs, since those pointers refer to a
        // local of this function.
        set->Release();
    }

    // Hashing the requested set on every call.
    void BM_CachedVariantSelection(benchmark::State& state)
    {
        CachedVariantSelection<false>(state);
    }

    // The set hashed once by the caller, as a pass does for all its stages.
    void BM_CachedVariantSelectionPrehashed(benchmark::State& state)
    {
        CachedVariantSelection<true>(state);
    }

    // The baseline for both selection benchmarks: as many lookups per iteration as there are
    // requests, each returning a pointer that is summed in the same way.
    void BM_PlainHashLookup(benchmark::State& state)
    {
        std::vector<int32_t> keys;
        std::vector<int> targets(kRequestCount);
        core::hash_map<int32_t, int*> map(kMemTempAlloc);
        for (int r = 0; r < kRequestCount; ++r)
        {
            // Gives distinct, widely spaced keys: 1, 7920, 15839 and so on up to 118786.
            keys.push_back(r * 7919 + 1);
            map[keys.back()] = &targets[r];
        }
        for (auto _ : state)
        {
            uintptr_t sum = 0;
            for (int32_t key : keys)
                sum += reinterpret_cast<uintptr_t>(map.find(key)->second);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kRequestCount);
    }
}

// Baselines first, so they warm up the same way.
BENCHMARK(BM_HashMapLookup32);
BENCHMARK(BM_PropertySheetLookup32);
BENCHMARK(BM_PlainHashLookup);
BENCHMARK(BM_CachedVariantSelection);
BENCHMARK(BM_CachedVariantSelectionPrehashed);

int main(int argc, char** argv)
{
    // The thread id, the memory manager and the initializers are set up in this order before any
    // benchmark runs, as the benchmark bodies allocate through the engine.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    // Pairs are matched by name, so these strings must follow the functions registered above. The
    // second name of each pair is the plain hash lookup it is measured against.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_PropertySheetLookup32", "BM_HashMapLookup32"}, {"BM_CachedVariantSelection", "BM_PlainHashLookup"},
            {"BM_CachedVariantSelectionPrehashed", "BM_PlainHashLookup"}});
    GetMemoryManager().ThreadCleanup();
    return 0;
}
