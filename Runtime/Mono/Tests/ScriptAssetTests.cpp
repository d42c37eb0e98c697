// Text assets, script assets (names, serialized form, lookups) and the execution order manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

using namespace MonoTests;

namespace
{
    class ScriptAssetTest : public ScriptBehaviourTest
    {
    protected:
        template<class T>
        T* NewAsset()
        {
            // The list takes the instance ID instead of the pointer, and an ID can still be
            // checked after its object has been destroyed.
            T* object = BridgeTests::NewNative<T>();
            m_Objects.push_back(object->GetInstanceID());
            return object;
        }
        static std::string BytesOf(ScriptingArrayPtr array)
        {
            const intptr_t length = ScriptingApi::ArrayLength(array);
            // The length is passed explicitly, because the bytes may contain zeros that would
            // otherwise end the string early.
            return std::string(static_cast<const char*>(ScriptingArrayElementPtr(array, 1, 0)), size_t(length));
        }
    };

    TEST_F(ScriptAssetTest, TextAssetKeepsEveryByteAndStoresCountBytesAndPadding)
    {
        TextAsset* empty = NewAsset<TextAsset>();
        EXPECT_TRUE(empty->GetText().empty());
        ScriptingArrayPtr none = empty->GetBytes();
        // An empty asset gives an array of length 0, not null, so managed code can use the result
        // without a null check.
        ASSERT_NE(nullptr, none);
        EXPECT_EQ(0, ScriptingApi::ArrayLength(none));
        EXPECT_EQ(GetCommonScriptingClasses().byte, ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(none)));

        TextAsset* text = NewAsset<TextAsset>();
        // The explicit 5 is needed: built from the literal alone, the string would stop at the
        // first zero and hold just "a".
        const std::string withZeros("a\0b\0c", 5);
        text->SetText(core::string(withZeros.data(), withZeros.size()));
        EXPECT_EQ(withZeros, BytesOf(text->GetBytes()));

        // Empty name (4 bytes), then the 5 bytes with their count and padding: 4 + 5 + 3.
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteObjectToVector(*text, data);
        ASSERT_EQ(4u + 4u + 5u + 3u, data.size());
        int32_t count = 0;
        // Skips the 4-byte length of the empty name. The count of 5 is at offset 4, the text
        // starts at offset 8, and three zero-cost padding bytes bring the total to 16.
        std::memcpy(&count, data.data() + 4, 4);
        EXPECT_EQ(5, count);
        EXPECT_EQ(0, std::memcmp(data.data() + 8, withZeros.data(), 5));

        TextAsset* copy = NewAsset<TextAsset>();
        ReadObjectFromVector(copy, data);
        EXPECT_EQ(withZeros, std::string(copy->GetText().c_str(), copy->GetText().size()));
    }

    TEST_F(ScriptAssetTest, ScriptsReadATextAssetAsTextAndAsBytes)
    {
        // The getters are resolved by their signature strings, so they have to be registered
        // before the lookups below.
        RegisterAllInternalCalls();
        // The lookup returns an untyped pointer. The signature in the cast is written by hand and
        // must match the registered function, as the compiler cannot check it.
        const auto getText = reinterpret_cast<ScriptingStringPtr (*)(ScriptingObjectPtr)>(
            const_cast<void*>(ostrel_aot_resolve_icall("LudexEngine.TextAsset::get_text()")));
        const auto getBytes = reinterpret_cast<ScriptingArrayPtr (*)(ScriptingObjectPtr)>(
            const_cast<void*>(ostrel_aot_resolve_icall("LudexEngine.TextAsset::get_bytes()")));
        ASSERT_TRUE(getText && getBytes);

        TextAsset* text = NewAsset<TextAsset>();
        // Seven bytes: the accented letter takes two in UTF-8, and a zero stands before the last
        // character. As UTF-16 the same text has six units, which the string check expects; the
        // byte getter returns all seven unchanged.
        const std::string content("caf\xC3\xA9\0!", 7);
        text->SetText(core::string(content.data(), content.size()));
        // The managed object is created from the general Object class, yet both getters work on
        // it, since the text comes from the native asset it is tied to.
        ScriptingObjectPtr self = ScriptingApi::NewObjectForNative(
            Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", "Object"), text);
        ASSERT_NE(nullptr, self);
        const ScriptingStringPtr managed = getText(self);
        EXPECT_EQ(std::u16string(u"caf\u00E9\0!", 6),
            std::u16string(ScriptingApi::StringChars(managed), size_t(ScriptingApi::StringLength(managed))));
        EXPECT_EQ(content, BytesOf(getBytes(self)));

        // A missing receiver raises NullReferenceException before reaching the engine.
        auto raisedBy = [](auto call) {
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& e)
            {
                // Returns the exception's class name, or "(none)" when nothing was thrown, so a
                // failed check prints what happened. Each return builds a std::string because the
                // lambda's return type is deduced and they must agree.
                return std::string(
                    ScriptingApi::ClassName(ScriptingApi::ObjectClass(reinterpret_cast<ScriptingObjectPtr>(e.Get()))));
            }
            return std::string("(none)");
        };
        EXPECT_EQ("NullReferenceException", raisedBy([&] { getText(nullptr); }));
        EXPECT_EQ("NullReferenceException", raisedBy([&] { getBytes(nullptr); }));
    }

    TEST_F(ScriptAssetTest, ScriptNamesNestedClassesByTheirPath)
    {
        MonoScript* inner = Script("Outer/Inner");
        EXPECT_STREQ("Outer/Inner", inner->GetScriptClassName().c_str());
        EXPECT_STREQ("MonoTests", inner->GetNameSpace().c_str());
        EXPECT_STREQ(kScriptAssembly, inner->GetAssemblyName().c_str());
        // A dot joins namespace and class, while the slash between nested classes stays:
        // "MonoTests" and "Outer/Inner" give "MonoTests.Outer/Inner".
        EXPECT_STREQ("MonoTests.Outer/Inner", inner->GetScriptFullClassName().c_str());
        EXPECT_EQ(ScriptClass("Outer/Inner"), inner->GetClass());
        MonoScript* deepest = Script("Outer/Inner/Deepest");
        EXPECT_STREQ("Outer/Inner/Deepest", deepest->GetScriptClassName().c_str());
        EXPECT_EQ(kScriptTypeMonoBehaviour, deepest->GetScriptType());

        MonoScript* plain = NewAsset<MonoScript>();
        plain->Init(core::string("text"), core::string("Loose"), core::string(""), core::string("Game.dll"));
        // With an empty namespace the full name is the bare class name, without a leading dot.
        EXPECT_STREQ("Loose", plain->GetScriptFullClassName().c_str());
        EXPECT_TRUE(static_cast<const Object&>(*plain).ShouldIgnoreInGarbageDependencyTracking());
        // A class that cannot be found still gets a cache, of the missing type.
        plain->Rebuild();
        EXPECT_EQ(kScriptTypeScriptMissing, plain->GetScriptType());
    }

    TEST_F(ScriptAssetTest, ScriptsAreFoundByClassAndByFullName)
    {
        MonoScript* life = Script("LifeScript");
        MonoScript* inner = Script("Outer/Inner");
        MonoScript* dotted = NewAsset<MonoScript>();
        dotted->Init(core::string(""), core::string("Deep"), core::string("A.B"), core::string("x.dll"));
        dynamic_array<int32_t> scripts(kMemTempAlloc);
        for (MonoScript* s : {dotted, inner, life})
            MonoManager::AddRuntimeScript(scripts, s);
        // Adding a script that is already listed changes nothing, so the size stays 3.
        MonoManager::AddRuntimeScript(scripts, life);
        ASSERT_EQ(3u, scripts.size());
        // The list stays in ascending ID order whatever order the scripts were added in.
        EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end()));

        const struct
        {
            const char* name;
            MonoScript* expected;
        } cases[] = {
            {"LifeScript", life},  // a name without a dot matches the class name in any namespace
            {"MonoTests.LifeScript", life},
            {"MonoTests.Outer/Inner", inner},
            {"A.B.Deep", dotted},
            {"B.Deep", nullptr},
            {"Deep", dotted},
            {"", nullptr},
            {".", nullptr},
        };
        // A dotted name must match the whole namespace: "A.B.Deep" finds the script in "A.B", but
        // "B.Deep" does not. Without a dot the class name is enough, so "Deep" finds it too.
        for (const auto& c : cases)
            EXPECT_EQ(c.expected, MonoManager::FindScriptByFullName(scripts, c.name)) << c.name;
        EXPECT_EQ(life, MonoManager::FindScriptForClass(scripts, ScriptClass("LifeScript")));
        // The class exists in the test assembly, but no script in this list refers to it.
        EXPECT_EQ(nullptr, MonoManager::FindScriptForClass(scripts, ScriptClass("Ordered")));

        // Scripts that are gone are skipped.
        const int32_t lifeID = life->GetInstanceID();
        // The ID is saved first because the pointer is dead after this call. The list still holds
        // that ID, so the lookup below meets an entry without an object.
        Object::DestroyObject(life);
        EXPECT_EQ(nullptr, MonoManager::FindScriptByFullName(scripts, "MonoTests.LifeScript"));
        EXPECT_FALSE(Object::IsObjectAvailable(lifeID));
    }

    TEST_F(ScriptAssetTest, ScriptRecordKeepsItsAssemblyThroughWriteAndRead)
    {
        MonoScript* source = Script("LifeScript");
        // A negative order, so the read back also checks that the sign survives.
        source->SetExecutionOrder(-7);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteObjectToVector(*source, data);

        MonoScript* copy = NewAsset<MonoScript>();
        ReadObjectFromVector(copy, data);
        EXPECT_EQ(-7, copy->GetExecutionOrder());
        EXPECT_STREQ("LifeScript", copy->GetScriptClassName().c_str());
        EXPECT_STREQ("MonoTests", copy->GetNameSpace().c_str());
        EXPECT_STREQ(kScriptAssembly, copy->GetAssemblyName().c_str());
        // Loaded scripts are inert until they rebuild; mode bit 2 leaves them so.
        EXPECT_EQ(nullptr, copy->GetScriptCache());
        copy->AwakeFromLoad(2);
        EXPECT_EQ(nullptr, copy->GetScriptCache());
        copy->AwakeFromLoad(0);
        EXPECT_EQ(ScriptClass("LifeScript"), copy->GetClass());
        // The hook that follows each read rebuilds, whatever mode the awake gets later.
        MonoScript* loaded = NewAsset<MonoScript>();
        // Reading alone does not rebuild; the class is there after the next call, without any
        // AwakeFromLoad.
        ReadObjectFromVector(loaded, data);
        loaded->AwakeFromLoadThreaded();
        EXPECT_EQ(ScriptClass("LifeScript"), loaded->GetClass());

        TypeTree tree;
        ASSERT_TRUE(GenerateTypeTree(source, 0, tree));
        std::vector<std::string> fields;
        // Walks only the direct children of the root, so the expected list is the record's
        // top-level fields in stored order. Moving or renaming one changes the serialized form and
        // fails here.
        for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
            fields.push_back(child.Name());
        EXPECT_EQ((std::vector<std::string>{"m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName",
                      "m_Namespace", "m_AssemblyName"}),
            fields);
    }

    TEST_F(ScriptAssetTest, ExecutionOrderOfScriptsComesFromTheirCache)
    {
        ExecutionOrderManager& orders = GetExecutionOrderManager();
        MonoBehaviour* ordered = AddScript("ordered", "Ordered");
        EXPECT_EQ(-50, orders.GetExecutionOrder(ordered->GetInstanceID()));
        // A behaviour without a script answers 0, whatever its class's value.
        GameObject* go = NewGameObject("bare");
        MonoBehaviour* bare = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        // The class value 33 would show up in the answer if a behaviour without a script fell back
        // to its native class.
        orders.SetOrders(TypeOf<MonoBehaviour>(), ExecutionOrderManager::kNoGroup, 33);
        EXPECT_EQ(0, orders.GetExecutionOrder(bare->GetInstanceID()));
        // True because -50 comes before 0: the lower order goes first.
        EXPECT_TRUE(orders.CompareExecutionOrder(ordered->GetInstanceID(), bare->GetInstanceID()));
        // The orders belong to a shared manager, so the value is cleared before other tests can
        // see it.
        orders.SetOrders(TypeOf<MonoBehaviour>(), ExecutionOrderManager::kNoGroup, 0);
        // No object: 0; an unregistered class is never stored.
        EXPECT_EQ(0, orders.GetExecutionOrder(123456789));
        ClassDescriptor unregistered;
        orders.SetOrders(&unregistered, 3, 4);
        // The load order 3 passed in the line above was dropped, so the class still reads as
        // having no group.
        EXPECT_EQ(ExecutionOrderManager::kNoGroup, orders.GetLoadOrder(&unregistered));
    }

    TEST_F(ScriptAssetTest, ClassOrdersKeepEveryValueAndTheAwakeQueueTakesOnlyItsGroups)
    {
        ExecutionOrderManager& orders = GetExecutionOrderManager();
        GameObject* go = NewGameObject("native");
        for (const int32_t loadOrder : {300, -4, 255, 20})
        {
            // The execution order is derived from the load order, 300 giving 1300 and -4 giving
            // 996, so mixing up the two stored values would be noticed.
            orders.SetOrders(TypeOf<GameObject>(), loadOrder, 1000 + loadOrder);
            EXPECT_EQ(loadOrder, orders.GetLoadOrder(TypeOf<GameObject>()));
            EXPECT_EQ(1000 + loadOrder, orders.GetExecutionOrder(go->GetInstanceID()));
            // Outside the awake queue's groups a load order counts as unset there.
            const int32_t group = loadOrder >= 0 && loadOrder < AwakeFromLoadQueue::kGroupCount ? loadOrder : 7;
            EXPECT_EQ(group, AwakeFromLoadQueue::GroupOfClass(TypeOf<GameObject>(), false)) << loadOrder;
        }
        // Leaves small values behind, so that the last pair of the loop, 20 and 1020, does not
        // affect later tests.
        orders.SetOrders(TypeOf<GameObject>(), 1, 0);
    }

    // A scene load hands the script assets it woke to the scene, which destroys them with itself;
    // behaviours on game objects go with their hierarchy.
    TEST_F(ScriptAssetTest, SceneKeepsTheScriptAssetsItLoadedAmongItsOwnedObjects)
    {
        MonoBehaviour* asset = LoadAsset("asset", "AssetScript");
        MonoBehaviour* behaviour = AddScript("holder", "LifeScript");
        ASSERT_TRUE(asset && behaviour);
        EXPECT_TRUE(asset->IsSceneOwned());
        EXPECT_FALSE(behaviour->IsSceneOwned());

        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The behaviour is queued ahead of the asset, so taking the queue's first entry without
        // checking ownership would give the wrong ID.
        queue.Add(*behaviour);
        queue.Add(*asset);
        dynamic_array<int32_t> owned(kMemTempAlloc);
        // An entry that is already present, to show that scripts are appended after it and the
        // list is not cleared. The behaviour adds nothing, which leaves two entries.
        owned.push_back(7);
        AppendSceneOwnedScripts(queue, owned);
        ASSERT_EQ(2u, owned.size());
        EXPECT_EQ(7, owned[0]);
        EXPECT_EQ(asset->GetInstanceID(), owned[1]);
    }
}
