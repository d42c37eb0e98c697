// Malformed stored data and paths: random bytes read into game objects and transforms, random
// paths, and paths deeper than the lookup's recursion limit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

using namespace SceneTests;

namespace
{
    class TransformMutationTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
    };

    // Makes a bare object that belongs to no game object or scene, so the caller has to destroy
    // it.
    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

TEST_F(TransformMutationTest, MutationRandomBytesReadSafely)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    scene.Add("child", &root);
    scene.ActivateRoots();

    // Start from valid data so that mutations reach the later fields.
    dynamic_array<uint8_t> valid[2] = {dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc)};
    // Index 0 holds the game object and index 1 its transform; the mutation loop uses the same
    // index to choose both the bytes and the type that reads them.
    Object* sources[2] = {&root, root.QueryTransform()};
    for (int k = 0; k < 2; ++k)
    {
        MemoryCacheWriter sink(valid[k]);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        sources[k]->VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
    }

    // A fixed seed gives the same sequence on each run, so a failing iteration can be repeated.
    std::mt19937 random(20261216);
    for (int iteration = 0; iteration < 400; ++iteration)
    {
        // Even iterations mutate the game object and odd ones the transform, 200 of each.
        const int k = iteration & 1;
        std::vector<uint8_t> bytes(valid[k].begin(), valid[k].end());
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 3)
            {
                case 0:
                    // An earlier edit may have cut the data to nothing, and a remainder by zero is
                    // undefined.
                    if (!bytes.empty())
                        bytes[random() % bytes.size()] = uint8_t(random());
                    break;
                // The added 1 makes both ends possible: 10 bytes can become any length from 0 to
                // 10. It also keeps the divisor above zero when the data is already empty.
                case 1: bytes.resize(random() % (bytes.size() + 1)); break;
                default: bytes.push_back(uint8_t(random())); break;
            }
        }
        Object* target = k == 0
            ? static_cast<Object*>(Produce<GameObject>())
            : static_cast<Object*>(Produce<Transform>());
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader source(stored);
        StreamedReadTransfer read(0, kMemBaseObject);
        // The reader is given the mutated length, so data that was cut short ends early instead of
        // at the length of the valid data.
        read.GetCachedReader().InitRead(source, 0, stored.size());
        target->VirtualTransfer(read);
        // A game object only has to get through the read; the checks below apply to transforms.
        if (Transform* t = dynamic_ludex_cast<Transform>(target))
        {
            // Whatever was read, the repairs leave only children that name this transform as father.
            t->SetGameObjectInternal(nullptr);
            t->SetParentInternal(nullptr);
            t->CheckConsistency();
            for (Transform* child : t->GetChildren())
                EXPECT_EQ(t, child->GetParent());
            // Random bytes can hold a quaternion of any length, yet the stored rotation has to
            // come out as a unit one.
            const Quaternionf q = t->GetSerializedRotation();
            EXPECT_NEAR(1.0f, q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1e-4f);
            // The list may still name children, so it is emptied before the transform is
            // destroyed.
            t->GetChildrenInternal().clear();
        }
        Object::DestroyObject(target);
    }
    // The live scene that supplied the bytes still has just root and child: no mutated read has
    // added itself to it or removed anything.
    EXPECT_EQ(2, root.QueryTransform()->GetHierarchyTransformCount());
}

TEST_F(TransformMutationTest, MutationRandomAndDeepPathsFindNothingWrong)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("Root");
    scene.Add("A", &root);
    scene.ActivateRoots();
    std::mt19937 random(7);
    // The letters are those of the two names plus the path symbols, so some random paths come
    // close to real ones.
    const char alphabet[] = "/.ARoot";
    for (int i = 0; i < 500; ++i)
    {
        std::string path;
        const int length = int(random() % 12);
        // sizeof counts the terminating zero, so 1 is taken off: 8 becomes 7 and the index stays
        // within 0 to 6. A length of 0 also tries the empty path.
        for (int c = 0; c < length; ++c)
            path += alphabet[random() % (sizeof(alphabet) - 1)];
        Transform* found = FindTransformWithAbsolutePath(path.c_str());
        if (found)
        {
            EXPECT_TRUE(found == root.QueryTransform() || found == &root.QueryTransform()->GetChild(0)) << path;
        }
        // The result is ignored, since the call only has to return; the flag alternates so that
        // both modes are tried.
        root.QueryTransform()->FindRelativeTransformWithPath(path.c_str(), (i & 1) != 0);
    }

    // A chain deeper than the lookup's limit: paths past 2000 levels give null.
    std::vector<Transform*> chain;
    chain.push_back(Produce<Transform>());
    for (int i = 0; i < 2100; ++i)
    {
        chain.push_back(Produce<Transform>());
        chain[chain.size() - 2]->AppendChildWithoutStorage(chain.back());
    }
    // Depth 2 gives "Transform/Transform". Each link of the chain answers to the name "Transform"
    // and has a single child, so a path of depth n can only lead to chain[n].
    auto pathOfDepth = [](int depth) {
        std::string path;
        for (int i = 0; i < depth; ++i)
            path += i ? "/Transform" : "Transform";
        return path;
    };
    EXPECT_EQ(chain[1999], chain[0]->FindRelativeTransformWithPath(pathOfDepth(1999).c_str(), false));
    // The chain has 2101 transforms, so one does exist at depth 2050; the null comes from the
    // limit and not from running out of children.
    EXPECT_EQ(nullptr, chain[0]->FindRelativeTransformWithPath(pathOfDepth(2050).c_str(), false));
    EXPECT_EQ(chain[5], chain[0]->FindRelativeTransformWithPath(pathOfDepth(5).c_str(), false));
    // The chain is destroyed from the top, so when a transform is reached its parent is already
    // gone. Both links are cut first so that no destroy follows a pointer to a destroyed transform
    // or reaches down the chain.
    for (Transform* t : chain)
    {
        t->GetChildrenInternal().clear();
        t->SetParentInternal(nullptr);
        Object::DestroyObject(t);
    }
}

// Repairs of loaded data can wake a transform (a component added back to its game object) while
// another transform of its tree still lists a child that could not be loaded: the tree gets its
// storage without that child.
TEST_F(TransformMutationTest, TreeWithAnUnloadedChildWakesWithoutIt)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    Transform::TransformComList& children = root.QueryTransform()->GetChildrenInternal();
    // The list is now null followed by child, as if the first child had failed to load.
    children.insert(children.begin(), nullptr);
    // The child is woken and not the root, so the storage has to be built for the whole tree from
    // one of its lower members.
    child.QueryTransform()->AwakeFromLoad(0);
    EXPECT_EQ(2u, root.QueryTransform()->GetHierarchyTransformCount());
    LogCapture log;
    root.QueryTransform()->CheckConsistency();
    // The check has removed the null entry. The assertion ends the test on a wrong count, before
    // GetChild(0) relies on it.
    ASSERT_EQ(1, root.QueryTransform()->GetChildrenCount());
    EXPECT_EQ(child.QueryTransform(), &root.QueryTransform()->GetChild(0));
}
