// Streamed reads of a game object and a transform from arbitrary bytes, the transform's repairs,
// and absolute path lookups of the same bytes in a small scene.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool Start()
    {
        fuzz_engine::StartCore();
        fuzz_engine::RegisterTypes();
        fuzz_engine::StartMessageHandler();
        // These two objects stay for the whole run, so a path such as "/Root" has something to
        // find.
        CreateGameObject("Root", "Transform", nullptr);
        CreateGameObject("Cam", "Transform", nullptr);
        return true;
    }

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    void EnsureStarted()
    {
        // The static's initialiser runs Start once per process. Both the seed builder and the fuzz
        // entry come through here, so whichever runs first sets up the engine.
        static bool started = Start();
        (void)started;
    }

    // A game object and the transforms of a root with a child, as stored.
    fuzz_support::Seeds StreamSeeds()
    {
        EnsureStarted();
        GameObject& root = CreateGameObject("Garage", "Transform", nullptr);
        GameObject& child = CreateGameObject("Door", "Transform", nullptr);
        // The link is made before anything is written, so the stored transforms carry a parent and
        // child relation.
        child.QueryTransform()->SetParent(root.QueryTransform(), false);
        fuzz_support::Seeds seeds;
        for (Object* object : {static_cast<Object*>(&root), static_cast<Object*>(root.QueryTransform()),
                 static_cast<Object*>(child.QueryTransform())})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            object->VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            // The bytes are copied out because the temporary array ends with each pass.
            seeds.emplace_back(bytes.begin(), bytes.end());
        }
        DestroyObjectHighLevel(&root);
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(StreamSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureStarted();

    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    MemoryCacheReader source(input);

    GameObject* go = Produce<GameObject>();
    StreamedReadTransfer readGameObject(0, kMemBaseObject);
    readGameObject.GetCachedReader().InitRead(source, 0, size);
    go->VirtualTransfer(readGameObject);
    Object::DestroyObject(go);

    Transform* t = Produce<Transform>();
    StreamedReadTransfer readTransform(0, kMemBaseObject);
    // The second read starts again at offset 0, so the same input is tried as both types,
    // whichever one it resembles.
    readTransform.GetCachedReader().InitRead(source, 0, size);
    t->VirtualTransfer(readTransform);
    // The owner and parent come from arbitrary bytes, so both are cleared before the repairs run.
    // The child list is kept until after CheckConsistency, which therefore works on the list as
    // read, and is emptied before the transform is destroyed.
    t->SetGameObjectInternal(nullptr);
    t->SetParentInternal(nullptr);
    t->CheckConsistency();
    t->GetChildrenInternal().clear();
    Object::DestroyObject(t);

    // The input has no terminating zero, so the string supplies one. The lookup ends at the first
    // zero byte: "/Cam", a zero and more bytes look up just "/Cam".
    const std::string path(reinterpret_cast<const char*>(data), size);
    FindTransformWithAbsolutePath(path.c_str());
    return 0;
}
