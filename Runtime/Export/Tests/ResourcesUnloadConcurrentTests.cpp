// LudexEngine.Resources::UnloadUnusedAssets: the operation it queues runs on the preload manager's
// loading thread and collects on the main thread.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/SceneManager/AsyncOperationBindings.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"

using namespace BindingsTests;

namespace
{
    // Keeps every object that existed before the test out of the collection.
    std::vector<int32_t> g_ResourcesUnloadEarlier;
    void KeepObjectsOlderThanTheUnloadTest(dynamic_array<int32_t>& roots)
    {
        for (int32_t id : g_ResourcesUnloadEarlier)
            roots.push_back(id);
    }

    class ResourcesUnloadConcurrentTest : public BindingsTest
    {
    };

    TEST_F(ResourcesUnloadConcurrentTest, EachCallQueuesItsOwnOperationThatCollectsUnusedAssets)
    {
        {
            Mutex::AutoLock lock(Object::GetObjectLock());
            for (auto& entry : *Object::GetInstanceIDToObjectMap())
                if (entry.second)
                    g_ResourcesUnloadEarlier.push_back(entry.first);
        }
        GlobalCallbacks::Get().unusedAssetRoots.Register(&KeepObjectsOlderThanTheUnloadTest);
        BridgeTests::BridgeShape* unused = BridgeTests::NewNative<BridgeTests::BridgeShape>();
        Object::SetIsPersistent(unused, true);
        const int32_t unusedID = unused->GetInstanceID();

        auto unload = ICall<ScriptingObjectPtr (*)()>("LudexEngine.Resources::UnloadUnusedAssets");
        ScriptingObjectHolder first(unload());
        ScriptingObjectHolder second(unload());
        ASSERT_FALSE(first.IsNull());
        ASSERT_FALSE(second.IsNull());
        EXPECT_NE(first.Get(), second.Get());
        std::vector<UnloadUnusedAssetsOperation*> operations;
        for (ScriptingObjectPtr managed : {first.Get(), second.Get()})
        {
            EXPECT_EQ(CoreClass("AsyncOperation"), ScriptingApi::ObjectClass(managed));
            auto* operation = dynamic_cast<UnloadUnusedAssetsOperation*>(
                static_cast<AsyncOperation*>(ScriptingObjectGetNativePtr(managed)));
            ASSERT_NE(nullptr, operation);
            EXPECT_EQ(managed, operation->GetManagedObject());  // held until completion
            operations.push_back(operation);
        }
        EXPECT_NE(operations[0], operations[1]);
        // Nothing is collected before the preload manager reaches the operations.
        EXPECT_NE(nullptr, Object::FindInstanceIDInMemory(unusedID, true));

        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        for (UnloadUnusedAssetsOperation* operation : operations)
        {
            EXPECT_TRUE(operation->IsDone());
            EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
            EXPECT_EQ(nullptr, operation->GetManagedObject());  // let go once completed
        }
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(unusedID, true));

        GlobalCallbacks::Get().unusedAssetRoots.Unregister(&KeepObjectsOlderThanTheUnloadTest);
        g_ResourcesUnloadEarlier.clear();
        // The creation references belong to the managed objects: let them go here, as their finalizers do.
        for (ScriptingObjectPtr managed : {first.Get(), second.Get()})
        {
            AsyncOperationBindings::InternalDestroy(static_cast<AsyncOperation*>(ScriptingObjectGetNativePtr(managed)));
            ScriptingObjectSetNativePtr(managed, nullptr);
        }
        // The loading thread ends with the test, before the process tears its allocators down.
        GetPreloadManager().Shutdown();
    }
}
