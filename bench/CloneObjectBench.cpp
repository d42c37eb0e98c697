// Instantiating a 50-object tree (a root, 7 children, 6 grandchildren each; every object has a
// transform) 1,000 times, against a plain deep copy of the same tree of heap nodes (name string,
// position, child vector) with std::vector and the process's operator new (the engine's, over glibc
// malloc). One iteration runs both sides in turn
// (the side that goes first alternates), each timed with the thread's CPU clock; copies are
// destroyed outside the timed parts. Each repetition's `ratio` counter divides the two sides' sums,
// and the program prints the median of the repetitions' ratios with their range.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kChildren = 7;
    constexpr int kGrandchildren = 6;
    constexpr int kObjectsPerTree = 1 + kChildren + kChildren * kGrandchildren;
    constexpr int kCopies = 1000;

    GameObject* NewNode(const char* name, GameObject* parent)
    {
        GameObject* go = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->Reset();
        go->SetName(name);
        Transform* t = static_cast<Transform*>(
            Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->SetSerializedTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        go->AppendComponentNoAwake(t);
        if (parent)
        {
            parent->QueryTransform()->AppendChildWithoutStorage(t);
            go->Activate();
        }
        return go;
    }

    GameObject& Prefab()
    {
        static GameObject* root = nullptr;
        if (root)
            return *root;
        root = NewNode("prefab", nullptr);
        for (int c = 0; c < kChildren; ++c)
        {
            GameObject* child = NewNode("child", root);
            for (int g = 0; g < kGrandchildren; ++g)
                NewNode("grandchild", child);
        }
        root->Activate();
        return *root;
    }

    struct PlainNode
    {
        std::string name;
        float position[3];
        float rotation[4];
        float scale[3];
        PlainNode* parent;
        std::vector<std::unique_ptr<PlainNode>> children;
    };

    std::unique_ptr<PlainNode> CopyPlain(const PlainNode& source, PlainNode* parent)
    {
        std::unique_ptr<PlainNode> copy(new PlainNode{source.name, {}, {}, {}, parent, {}});
        std::copy(std::begin(source.position), std::end(source.position), copy->position);
        std::copy(std::begin(source.rotation), std::end(source.rotation), copy->rotation);
        std::copy(std::begin(source.scale), std::end(source.scale), copy->scale);
        copy->children.reserve(source.children.size());
        for (const auto& child : source.children)
            copy->children.push_back(CopyPlain(*child, copy.get()));
        return copy;
    }

    std::unique_ptr<PlainNode> PlainPrefab()
    {
        std::unique_ptr<PlainNode> prefab(new PlainNode{"prefab", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, nullptr, {}});
        for (int c = 0; c < kChildren; ++c)
        {
            prefab->children.push_back(std::unique_ptr<PlainNode>(
                new PlainNode{"child", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, prefab.get(), {}}));
            PlainNode& child = *prefab->children.back();
            for (int g = 0; g < kGrandchildren; ++g)
                child.children.push_back(std::unique_ptr<PlainNode>(
                    new PlainNode{"grandchild", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, &child, {}}));
        }
        return prefab;
    }

    double ThreadSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // Copies of either side that do not match their prefab's tree.
    int g_Differing = 0;

    int CountObjects(Transform& transform)
    {
        int count = 1 + transform.GetGameObject().GetComponentCount();
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            count += CountObjects(transform.GetChild(i));
        return count;
    }
    int CountObjects(const PlainNode& node)
    {
        int count = 2;  // the node and its transform values
        for (const auto& child : node.children)
            count += CountObjects(*child);
        return count;
    }

    void BM_Clone50ObjectTree(benchmark::State& state)
    {
        GameObject& prefab = Prefab();
        std::unique_ptr<PlainNode> plainPrefab = PlainPrefab();
        std::vector<Object*> copies;
        std::vector<std::unique_ptr<PlainNode>> plainCopies;
        copies.reserve(kCopies);
        plainCopies.reserve(kCopies);
        double engineSeconds = 0.0, plainSeconds = 0.0;
        bool engineFirst = false;
        for (auto _ : state)
        {
            for (int turn = 0; turn < 2; ++turn)
            {
                const bool engine = (turn == 0) == engineFirst;
                const double start = ThreadSeconds();
                if (engine)
                    for (int i = 0; i < kCopies; ++i)
                        copies.push_back(InstantiateObject(prefab, Vector3f(float(i), 0, 0), Quaternionf(0, 0, 0, 1)));
                else
                    for (int i = 0; i < kCopies; ++i)
                    {
                        plainCopies.push_back(CopyPlain(*plainPrefab, nullptr));
                        plainCopies.back()->position[0] = float(i);
                    }
                (engine ? engineSeconds : plainSeconds) += ThreadSeconds() - start;
                state.PauseTiming();
                if (engine)
                {
                    GameObject* first = dynamic_ludex_cast<GameObject>(copies.front());
                    if (!first || CountObjects(*first->QueryTransform()) != 2 * kObjectsPerTree)
                        ++g_Differing;
                    for (Object* copy : copies)
                        DestroyObjectHighLevel(copy);
                    copies.clear();
                }
                else
                {
                    if (CountObjects(*plainCopies.front()) != 2 * kObjectsPerTree)
                        ++g_Differing;
                    plainCopies.clear();
                }
                state.ResumeTiming();
            }
            engineFirst = !engineFirst;
        }
        const double runs = double(state.iterations());
        state.SetItemsProcessed(state.iterations() * int64_t(kCopies) * kObjectsPerTree * 2);
        state.counters["engine_ms"] = 1e3 * engineSeconds / runs;
        state.counters["plain_ms"] = 1e3 * plainSeconds / runs;
        state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    }

    // The table, then the median of the repetitions' ratios and their range.
    class PairedRatioReporter : public benchmark::ConsoleReporter
    {
    public:
        PairedRatioReporter() : ConsoleReporter(OO_Tabular) {}

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                auto ratio = run.counters.find("ratio");
                if (run.run_type == Run::RT_Iteration && ratio != run.counters.end())
                    m_Ratios.push_back(ratio->second.value);
            }
            ConsoleReporter::ReportRuns(runs);
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            if (m_Ratios.empty())
                return;
            std::sort(m_Ratios.begin(), m_Ratios.end());
            const size_t n = m_Ratios.size();
            const double median = n % 2 ? m_Ratios[n / 2] : 0.5 * (m_Ratios[n / 2 - 1] + m_Ratios[n / 2]);
            std::printf("ratio Instantiate50ObjectTree / plain deep copy = %.2f (cpu, median of %zu, %.2f-%.2f)\n",
                median, n, m_Ratios.front(), m_Ratios.back());
        }

    private:
        std::vector<double> m_Ratios;
    };
}

BENCHMARK(BM_Clone50ObjectTree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The C heap coalesces a freed block at once (no fast bins) and keeps what it frees: either
    // side's allocations then find the heap the same whatever the other side freed before them
    // (with fast bins, whichever side made the next large request paid to merge the other's small
    // blocks, and the plain side's speed hung on it), and neither pays first-touch page faults.
    mallopt(M_MXFAST, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    StartObjectModelForBenchmarks();
    // Nine repetitions unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (char* arg : args)
        given = given || std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=9";
    if (!given)
        args.push_back(repetitions);
    int count = int(args.size());
    args.push_back(nullptr);
    InitializeBenchmarks(&count, args.data());
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_Differing != 0)
        std::printf("copies: engine and plain trees DIFFER in %d runs\n", g_Differing);
    benchmark::Shutdown();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
