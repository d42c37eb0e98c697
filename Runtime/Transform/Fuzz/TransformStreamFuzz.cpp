// Streamed reads of a game object and a transform from arbitrary bytes, the transform's repairs,
// and absolute path lookups of the same bytes in a small scene.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    bool Start()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
        CreateGameObject("Root", "Transform", nullptr);
        CreateGameObject("Cam", "Transform", nullptr);
        return true;
    }

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;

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
    readTransform.GetCachedReader().InitRead(source, 0, size);
    t->VirtualTransfer(readTransform);
    t->SetGameObjectInternal(nullptr);
    t->SetParentInternal(nullptr);
    t->CheckConsistency();
    t->GetChildrenInternal().clear();
    Object::DestroyObject(t);

    const std::string path(reinterpret_cast<const char*>(data), size);
    FindTransformWithAbsolutePath(path.c_str());
    return 0;
}
