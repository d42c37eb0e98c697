// Instantiating a 50-object tree (a root, 7 children, 6 grandchildren each; every object has a
// transform) 1,000 times, against a plain deep copy of the same tree of heap nodes (name string,
// position, child vector) with glibc malloc and std::vector, in the same run. Copies are destroyed
// outside the timed part.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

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

    void BM_Engine_Instantiate50ObjectTree(benchmark::State& state)
    {
        GameObject& prefab = Prefab();
        std::vector<Object*> copies;
        copies.reserve(kCopies);
        for (auto _ : state)
        {
            for (int i = 0; i < kCopies; ++i)
                copies.push_back(InstantiateObject(prefab, Vector3f(float(i), 0, 0), Quaternionf(0, 0, 0, 1)));
            state.PauseTiming();
            for (Object* copy : copies)
                DestroyObjectHighLevel(copy);
            copies.clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kCopies) * kObjectsPerTree);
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

    void BM_Plain_DeepCopy50NodeTree(benchmark::State& state)
    {
        PlainNode prefab{"prefab", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, nullptr, {}};
        for (int c = 0; c < kChildren; ++c)
        {
            prefab.children.push_back(
                std::unique_ptr<PlainNode>(new PlainNode{"child", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, &prefab, {}}));
            PlainNode& child = *prefab.children.back();
            for (int g = 0; g < kGrandchildren; ++g)
                child.children.push_back(std::unique_ptr<PlainNode>(
                    new PlainNode{"grandchild", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, &child, {}}));
        }
        std::vector<std::unique_ptr<PlainNode>> copies;
        copies.reserve(kCopies);
        for (auto _ : state)
        {
            for (int i = 0; i < kCopies; ++i)
            {
                copies.push_back(CopyPlain(prefab, nullptr));
                copies.back()->position[0] = float(i);
            }
            state.PauseTiming();
            copies.clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kCopies) * kObjectsPerTree);
    }
}

BENCHMARK(BM_Plain_DeepCopy50NodeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Instantiate50ObjectTree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunObjectModelBenchmarks(argc, argv, {{"BM_Engine_Instantiate50ObjectTree", "BM_Plain_DeepCopy50NodeTree"}});
}
