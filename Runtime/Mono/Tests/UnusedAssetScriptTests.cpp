// The unused-asset collection and scripts: assets that only managed objects reference, and the
// disable message of script objects that are unloaded.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"

namespace UnloadScripts
{
    // A managed object that is not a script. It lets an asset be reached over two references, from
    // the keeper to the box and from the box to the item.
    struct HeldBox : System::Object
    {
        ostrel::Ref<LudexEngine::Object> item;
    };
    // Private fields: not serialized, so only the managed walk sees them.
    struct AssetKeeper : LudexEngine::MonoBehaviour
    {
        ostrel::Ref<LudexEngine::Object> held;
        ostrel::Ref<HeldBox> boxed;
    };
    // Holds a reference in a static field, so no live object leads to the asset, only the class
    // itself.
    struct AssetStatics : System::Object
    {
        static inline ostrel::Ref<LudexEngine::Object> s_Held;
    };
}

OSTREL_NAMESPACE(UnloadScripts, "MonoScriptTests.dll")

OSTREL_CLASS(UnloadScripts::HeldBox, System::Object)
{
    OSTREL_FIELDS(item)
}
OSTREL_CLASS(UnloadScripts::AssetKeeper, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(held, Private)
    OSTREL_FIELD(boxed, Private)
}
OSTREL_CLASS(UnloadScripts::AssetStatics, System::Object)
{
    OSTREL_FIELD(s_Held, Private)
}

namespace
{
    // Keeps every object of the fixture out of the collections.
    class UnusedAssetScriptTest : public MonoTests::ScriptBehaviourTest
    {
    protected:
        // The base set-up runs first so that the objects it creates are in the snapshot. IDs are
        // stored rather than pointers, and the object lock is held while the map is walked.
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            Mutex::AutoLock lock(Object::GetObjectLock());
            for (auto& entry : *Object::GetInstanceIDToObjectMap())
                if (entry.second)
                    m_Earlier.push_back(entry.first);
            // Registered with this as the user data; TearDown has to pass the same function and
            // pointer to remove it.
            GlobalCallbacks::Get().unusedAssetRoots.Register(&KeepFixtureObjects, this);
        }
        // The callback holds a pointer to the fixture, so it is removed before the fixture goes
        // away. The static field outlives a single test and would carry its reference into the
        // next one if it were not cleared.
        void TearDown() override
        {
            GlobalCallbacks::Get().unusedAssetRoots.Unregister(&KeepFixtureObjects, this);
            UnloadScripts::AssetStatics::s_Held = nullptr;
            ScriptBehaviourTest::TearDown();
        }
        static void KeepFixtureObjects(void* self, dynamic_array<int32_t>& roots)
        {
            for (int32_t id : static_cast<UnusedAssetScriptTest*>(self)->m_Earlier)
                roots.push_back(id);
        }

        // A persistent asset with a managed wrapper.
        static BridgeTests::BridgeShape* NewAsset()
        {
            // Created after the snapshot of SetUp, so its ID is not among the roots and only the
            // references a test makes can keep it.
            BridgeTests::BridgeShape* asset = BridgeTests::NewNative<BridgeTests::BridgeShape>();
            Object::SetIsPersistent(asset, true);
            return asset;
        }
        static LudexEngine::Object* WrapperOf(Object* object)
        {
            return reinterpret_cast<LudexEngine::Object*>(Scripting::GetManagedWrapper(object));
        }
        // Looks the object up by ID, so a test can ask about an object that the collection has
        // already destroyed without touching its old pointer.
        static bool Alive(int32_t id) { return Object::FindInstanceIDInMemory(id, true) != nullptr; }

        std::vector<int32_t> m_Earlier;
    };

    // Each round makes four new assets: one held by a script field, one by a nested managed
    // object, one by a static field and one by nothing but its own wrapper. With managed
    // references counted the first three stay; without them all four go.
    TEST_F(UnusedAssetScriptTest, AssetsReferencedOnlyFromManagedObjectsStayWhenManagedReferencesCount)
    {
        GameObject* go = NewGameObject("keeper");
        MonoScript* script = CreateMonoScriptForClass(
            Scripting::FindClass(MonoTests::kScriptAssembly, "UnloadScripts", "AssetKeeper"));
        m_Objects.push_back(script->GetInstanceID());
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(script);
        // The managed instance is used as its C++ struct, so the test can set the private fields
        // directly.
        auto* keeper = reinterpret_cast<UnloadScripts::AssetKeeper*>(behaviour->GetInstance());
        ASSERT_NE(nullptr, keeper);

        for (bool includeManagedReferences : {true, false})
        {
            SCOPED_TRACE(includeManagedReferences);
            Object* inField = NewAsset();
            Object* inNestedObject = NewAsset();
            Object* inStatic = NewAsset();
            Object* wrappedOnly = NewAsset();  // its wrapper is garbage
            keeper->held = WrapperOf(inField);
            auto* box = static_cast<UnloadScripts::HeldBox*>(
                ostrel::NewObject(ostrel::DeclaredClassOf<UnloadScripts::HeldBox>()));
            box->item = WrapperOf(inNestedObject);
            keeper->boxed = box;
            UnloadScripts::AssetStatics::s_Held = WrapperOf(inStatic);
            WrapperOf(wrappedOnly);
            // The IDs are read before the collection, because afterwards the pointers may refer to
            // destroyed objects.
            const int32_t held[] = {inField->GetInstanceID(), inNestedObject->GetInstanceID(),
                inStatic->GetInstanceID()};
            const int32_t wrappedOnlyID = wrappedOnly->GetInstanceID();

            GarbageCollectSharedAssets(includeManagedReferences, false);

            for (int32_t id : held)
                EXPECT_EQ(includeManagedReferences, Alive(id)) << id;
            EXPECT_FALSE(Alive(wrappedOnlyID));
            // The script component sits on a game object and has to survive in both rounds,
            // otherwise the keeper pointer could not be used below.
            EXPECT_TRUE(Alive(behaviour->GetInstanceID()));
            // Drops the references and destroys the survivors, so that the assets of the first
            // round play no part in the second.
            keeper->held = nullptr;
            keeper->boxed = nullptr;
            UnloadScripts::AssetStatics::s_Held = nullptr;
            for (int32_t id : held)
                if (Object* object = Object::FindInstanceIDInMemory(id, true))
                    Object::DestroyObject(object);
        }
    }

    // Two script assets are loaded and only one is referenced, through the static field. The
    // unreferenced one must receive its disable messages and then be gone.
    TEST_F(UnusedAssetScriptTest, UnloadedScriptObjectsGetTheirDisableMessageFirst)
    {
        MonoBehaviour* unused = LoadAsset("unused", "AssetScript");
        MonoBehaviour* kept = LoadAsset("kept", "AssetScript");
        UnloadScripts::AssetStatics::s_Held = reinterpret_cast<LudexEngine::Object*>(kept->GetInstance());
        const int32_t unusedID = unused->GetInstanceID();
        // Forgets the messages recorded while loading, so the comparison below sees only those
        // sent by the collection. Comparing the whole list also shows that the kept script got no
        // message.
        MonoTests::Calls().clear();

        GarbageCollectSharedAssets(true, false);

        // The calls name their object: it was still there when the script ran.
        EXPECT_EQ((std::vector<std::string>{"unused.OnDisable", "unused.OnDisableINTERNAL"}), MonoTests::Calls());
        EXPECT_FALSE(Alive(unusedID));
        EXPECT_TRUE(Alive(kept->GetInstanceID()));
    }
}
