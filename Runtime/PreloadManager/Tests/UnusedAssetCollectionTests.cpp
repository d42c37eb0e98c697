/*
 * Checks which assets a collection frees, and the plumbing around it: reference counts, batch
 * deletion and plugin loading. The collection tests build small graphs of assets, run
 * GarbageCollectSharedAssets and then ask by instance ID which objects are still alive. Roots come
 * from a scene component, a hide flag and an AssetReference. The remaining tests drive the
 * storage, the batch delete and the plugin callbacks directly, so they need no asset graph.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/Player/Tests/PlayerCoreAssetTestSupport.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Resources/AssetReferenceStorage.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

using namespace PlayerCoreAssetTests;

namespace
{
    // Adds nothing to the shared fixture; the separate name gives these tests a suite of their
    // own.
    class UnusedAssetCollectionTest : public CollectionFixture
    {
    };

    TEST_F(UnusedAssetCollectionTest, FreesWhatNothingReachesAndKeepsEveryKindOfRoot)
    {
        GCTestAsset* unused = NewAsset();
        GCTestAsset* unusedChild = NewAsset();
        GCTestAsset* unusedParent = NewAsset({unusedChild});  // a chain nothing reaches
        GCTestAsset* viaScene = NewAsset();
        GCTestAsset* sceneAsset = NewAsset({viaScene});
        GCTestAsset* flaggedChild = NewAsset();
        GCTestAsset* flagged = NewAsset({flaggedChild});
        flagged->SetHideFlags(32);
        GCTestAsset* held = NewAsset();
        GCTestAsset* cycleA = NewAsset();
        GCTestAsset* cycleB = NewAsset({cycleA});
        // Closes the cycle after both assets exist. Nothing outside points at either, so their
        // references to each other must not keep them alive.
        cycleA->m_References.push_back(PPtr<Object>(cycleB));

        SceneTests::SceneBuilder scene;
        GameObject& go = scene.Add("holder");
        GCTestHolder* holder = ObjectModelTests::NewTestObject<GCTestHolder>();
        go.AppendComponentNoAwake(holder);
        holder->m_Asset = PPtr<Object>(sceneAsset);
        holder->SetEnabled(false);  // disabled components still count

        // The IDs are taken before the collection, because a freed asset's pointer can no longer
        // be used to ask for its ID.
        const int32_t kept[] = {viaScene->GetInstanceID(), sceneAsset->GetInstanceID(), flagged->GetInstanceID(),
            flaggedChild->GetInstanceID(), held->GetInstanceID(), holder->GetInstanceID(), go.GetInstanceID()};
        const int32_t freed[] = {unused->GetInstanceID(), unusedChild->GetInstanceID(), unusedParent->GetInstanceID(),
            cycleA->GetInstanceID(), cycleB->GetInstanceID()};

        // No object refers to this asset, so the reference alone has to make it a root.
        AssetReference reference(held->GetInstanceID());
        LogCapture log;
        GarbageCollectSharedAssets(false, false);

        for (int32_t id : kept)
            EXPECT_TRUE(Alive(id)) << id;
        for (int32_t id : freed)
            EXPECT_FALSE(Alive(id)) << id;
        const GarbageCollectTimings& timings = GetLastGarbageCollectTimings();
        // The five are unused, unusedChild, unusedParent, cycleA and cycleB.
        EXPECT_EQ(5, timings.unloadedCount);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(2u, messages.size());
        // Finding the text at position 0 makes this a prefix check, so the object count that
        // follows may vary.
        EXPECT_EQ(0u, messages[0].find("\nUnloading 5 unused Assets to reduce memory usage. Loaded Objects now: "));
        EXPECT_EQ(0u, messages[1].find("Total: "));
        EXPECT_NE(std::string::npos, messages[1].find(" ms  DeleteObjects: "));

        // Once the reference is gone, the held asset goes with the next collection.
        const int32_t heldID = held->GetInstanceID();
        GetAssetReferenceStorage()->Release(heldID);
        GarbageCollectSharedAssets(false, false);
        EXPECT_FALSE(Alive(heldID));
        // The flag would keep these two through later collections as well, so they are destroyed
        // by hand.
        Object::DestroyObject(flagged);
        Object::DestroyObject(flaggedChild);
    }

    TEST_F(UnusedAssetCollectionTest, RuntimeObjectsStayOnlyWhenAsked)
    {
        for (bool keepRuntimeObjects : {true, false})
        {
            GCTestAsset* runtime = NewAsset({}, false);
            const int32_t id = runtime->GetInstanceID();
            LogCapture log;
            GarbageCollectSharedAssets(false, keepRuntimeObjects);
            EXPECT_EQ(keepRuntimeObjects, Alive(id));
            // Only the surviving object is destroyed here; in the second pass the collection has
            // already freed it and the pointer is stale.
            if (keepRuntimeObjects)
                Object::DestroyObject(runtime);
        }
    }

    // Calls the main-thread step directly, without Perform or a loading thread. The asset can only
    // go if a collection function has been installed, so this covers that link too.
    TEST_F(UnusedAssetCollectionTest, TheUnloadOperationCollects)
    {
        const int32_t id = NewAsset()->GetInstanceID();
        LogCapture log;
        UnloadUnusedAssetsOperation* operation = LUDEX_NEW(UnloadUnusedAssetsOperation, kMemManager)(kMemManager, false,
            false);
        operation->IntegrateMainThread();
        EXPECT_FALSE(Alive(id));
        EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
        operation->Release();
    }

    TEST(AssetReferenceStorageTest, CountsReleaseOneAtATimeAndZeroIsIgnored)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        AssetReferenceStorage storage;
        dynamic_array<int32_t> roots(kMemTempAlloc);
        AssetReferenceStorage::MarkReferencedAssets(&storage, roots);
        EXPECT_TRUE(roots.empty());
        storage.Retain(7);
        storage.Retain(7);
        storage.Release(7);
        EXPECT_EQ(1, storage.GetCount(7));
        storage.Release(7);
        // One release more than the two retains: the count goes 2, 1, 0 and then stays at 0 with
        // no entry left.
        storage.Release(7);
        EXPECT_EQ(0u, storage.size());
        {
            AssetReference none(0);
        }
        EXPECT_EQ(0u, storage.size());
    }

    TEST(BatchDeleteTest, WithoutTheThreadObjectsGoAtOnceAndUnknownIDsAreSkipped)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        // The count is compared straight after the call, which holds only when deletion happens on
        // the calling thread.
        ASSERT_FALSE(IsBatchDeleteRunning());
        // The counter is shared by the whole process, so the test compares against its value at
        // the start.
        const int before = GCTestAsset::destroyed.load();
        std::vector<int32_t> ids;
        for (int i = 0; i < 300; ++i)
            ids.push_back(ObjectModelTests::NewTestObject<GCTestAsset>()->GetInstanceID());
        // Placed in the middle, with 200 real IDs after it: 301 IDs go in and exactly 300 objects
        // must be destroyed, so an unknown ID may not end the batch.
        ids.insert(ids.begin() + 100, 123456789);
        BatchDeleteObjects(ids.data(), ids.size());
        EXPECT_EQ(before + 300, GCTestAsset::destroyed.load());
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(ids[0], true));
    }
}

#include "Runtime/Player/Plugins.h"

namespace
{
    // Global because the registered callback is a plain function that receives nothing but the
    // event.
    std::vector<int32_t> g_DeviceEvents;
    void RecordDeviceEvent(int32_t event)
    {
        g_DeviceEvents.push_back(event);
    }

    TEST(PluginsTest, LoadingFailsWithTheSystemErrorOnlyWhenAskedAndDeviceEventsReachListeners)
    {
        {
            LogCapture log;
            EXPECT_EQ(nullptr, LoadPluginLibrary("/nonexistent/libnothing.so", false));
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(nullptr, LoadPluginLibrary("/nonexistent/libnothing.so", true));
            ASSERT_EQ(1u, log.Count());
            EXPECT_EQ(0u, log.Messages()[0].find("Plugins: Couldn't open /nonexistent/libnothing.so, error: "));
        }
        void* self = LoadPluginLibrary(nullptr, false);
        EXPECT_EQ(nullptr, self);
        GetGraphicsDeviceEventCallbacks().Register(&RecordDeviceEvent);
        // The first argument becomes the current plugin renderer, checked below as 11; the second
        // is the event that listeners receive.
        SendGfxDeviceEventToPlugins(11, 0);
        SendGfxDeviceEventToPlugins(11, 1);
        // Without this, device events sent later in the process would still be recorded.
        GetGraphicsDeviceEventCallbacks().Unregister(&RecordDeviceEvent);
        EXPECT_EQ((std::vector<int32_t>{0, 1}), g_DeviceEvents);
        EXPECT_EQ(11, GetCurrentPluginRenderer());
        EXPECT_EQ(0, GetRenderEventPluginCount());
    }
}
