// The per-class script cache, its registry in the scripting manager, the by-name method map and
// the class attribute answers.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

using namespace MonoTests;

namespace
{
    // Adds helpers for building caches directly and reading their slots. The log belongs to the
    // fixture object, so errors pile up over a test unless it clears m_Log.
    class ScriptCacheTest : public ScriptBehaviourTest
    {
    protected:
        // A cache built without a registry entry; released by the test.
        MonoScriptCache* Build(const char* name, int32_t order = 0)
        {
            return MonoScriptCache::Build(ScriptClass(name), nullptr, order);
        }
        static const char* MethodName(const MonoScriptCache* cache, int32_t slot)
        {
            // An empty slot becomes the text "(null)", so a failed string comparison prints
            // something readable and MethodName is not called with null.
            ScriptingMethodPtr method = cache->GetMethod(slot);
            return method != nullptr ? ScriptingApi::MethodName(method) : "(null)";
        }
        static ScriptingMethodPtr MessageSlot(const MonoScriptCache* cache, const MessageIdentifier& message)
        {
            // Message methods follow the fixed slots in the same array, so a message with ID 3
            // sits at kScriptMethodSlotCount + 3.
            return cache->GetMethod(kScriptMethodSlotCount + message.messageID);
        }
        std::vector<std::string> Errors() const
        {
            std::vector<std::string> out;
            // The mode is compared for equality and not as a bit mask, so an entry with 2052 and a
            // further bit set would be left out.
            for (const CapturedLogEntry& entry : m_Log.Entries())
                if (entry.mode == 2052)
                    out.push_back(entry.message);
            return out;
        }
    };

    TEST_F(ScriptCacheTest, FixedSlotsTakeTheMostDerivedInstanceMethodAndCheckTheirShape)
    {
        // DerivedUpdate redefines Update but not LateUpdate, so one cache holds methods from two
        // classes: Update from the derived class and LateUpdate from its base.
        MonoScriptCache* derived = Build("DerivedUpdate");
        EXPECT_EQ(kScriptTypeMonoBehaviour, derived->scriptType);
        ASSERT_NE(nullptr, derived->GetMethod(kScriptSlotUpdate));
        EXPECT_EQ(ScriptClass("DerivedUpdate"), ScriptingApi::MethodClass(derived->GetMethod(kScriptSlotUpdate)));
        EXPECT_EQ(ScriptClass("BaseUpdate"), ScriptingApi::MethodClass(derived->GetMethod(kScriptSlotLateUpdate)));
        // There is one entry per fixed slot and one per registered message, filled or not. This
        // fixed layout is what lets MessageSlot work by plain addition.
        EXPECT_EQ(kScriptMethodSlotCount + MessageIdentifier::GetRegisteredMessages().size(), derived->methods.size());
        derived->Release();

        MonoScriptCache* statics = Build("StaticUpdate");
        // A static Update is passed over without an error; the check for an empty error list
        // further down covers this build too.
        EXPECT_EQ(nullptr, statics->GetMethod(kScriptSlotUpdate));
        statics->Release();

        // A coroutine Start fills only the coroutine view; a plain one both.
        MonoScriptCache* coroutineStart = Build("CoroutineStart");
        EXPECT_EQ(nullptr, coroutineStart->GetMethod(kScriptSlotStart));
        EXPECT_STREQ("Start", MethodName(coroutineStart, kScriptSlotCoroutineStart));
        coroutineStart->Release();
        MonoScriptCache* plainStart = Build("PlainStart");
        EXPECT_STREQ("Start", MethodName(plainStart, kScriptSlotStart));
        EXPECT_STREQ("Start", MethodName(plainStart, kScriptSlotCoroutineStart));
        plainStart->Release();
        // Covers all four caches built so far, so the two errors compared at the end can only come
        // from the builds that follow.
        EXPECT_TRUE(Errors().empty());

        MonoScriptCache* coroutineUpdate = Build("CoroutineUpdate");
        EXPECT_EQ(nullptr, coroutineUpdate->GetMethod(kScriptSlotUpdate));
        coroutineUpdate->Release();
        MonoScriptCache* paramUpdate = Build("ParamUpdate");
        EXPECT_EQ(nullptr, paramUpdate->GetMethod(kScriptSlotUpdate));
        paramUpdate->Release();
        // The log is not cleared between the two builds, so the errors are expected in build
        // order.
        EXPECT_EQ((std::vector<std::string>{"Script error (CoroutineUpdate): Update() can not be a coroutine.",
                      "Script error (ParamUpdate): Update() can not take parameters."}),
            Errors());
        for (const CapturedLogEntry& entry : m_Log.Entries())
        {
            // Reads as an implication: an entry with mode 2052 must carry instance ID 0, and other
            // entries pass. These caches are built from a class alone, with no script object to
            // point to.
            EXPECT_TRUE(entry.mode != 2052 || entry.instanceID == 0);
        }
    }

    TEST_F(ScriptCacheTest, SlotCheckersTestCountAndParameterTypes)
    {
        MonoScriptCache* objects = Build("RenderImageObjects");
        // Parameters declared as System::Object are accepted although the error text below asks
        // for RenderTexture, so a base type is enough; String is not.
        EXPECT_STREQ("OnRenderImage", MethodName(objects, kScriptSlotOnRenderImage));
        objects->Release();
        EXPECT_TRUE(Errors().empty());

        MonoScriptCache* single = Build("RenderImageSingle");
        EXPECT_EQ(nullptr, single->GetMethod(kScriptSlotOnRenderImage));
        single->Release();
        MonoScriptCache* strings = Build("RenderImageStrings");
        EXPECT_EQ(nullptr, strings->GetMethod(kScriptSlotOnRenderImage));
        strings->Release();
        // The comparison is exact, and the two texts differ in spacing: the count error has a
        // space before the bracket and the type error has none.
        EXPECT_EQ(
            (std::vector<std::string>{
                "Script error (RenderImageSingle): OnRenderImage.\nThe function must have exactly 2 "
                "parameters.\nThe function will be ignored.",
                "Script error(RenderImageStrings): OnRenderImage.\nThe function parameters have to be of type: "
                "RenderTexture and RenderTexture.\nThe function will be ignored."}),
            Errors());
    }

    TEST_F(ScriptCacheTest, MessageMethodsAreCheckedAgainstTheMessage)
    {
        MonoScriptCache* object = Build("MessageObject");
        EXPECT_NE(nullptr, MessageSlot(object, kOnCollisionEnter2D));
        object->Release();
        EXPECT_TRUE(Errors().empty());

        // The messages are held by reference, so the table must not be filled with temporaries.
        // Each row breaks a different rule: a parameter by reference, two parameters where one is
        // the limit, and an int32_t where none is allowed.
        const struct
        {
            const char* script;
            const MessageIdentifier& message;
            const char* error;
        } rejected[] = {
            {"MessageRef", kOnCollisionEnter2D,
                "Script error: OnCollisionEnter2D\nref keyword is not allowed in Collision2D parameter.\nThe message "
                "will be ignored."},
            {"MessageTwo", kOnApplicationPause,
                "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be "
                "ignored."},
            {"MessageNoParameter", kOnApplicationQuit,
                "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be "
                "ignored."},
        };
        for (const auto& c : rejected)
        {
            // Without this the second round would also see the error of the first, and the
            // one-element comparison would fail.
            m_Log.Clear();
            MonoScriptCache* cache = Build(c.script);
            EXPECT_EQ(nullptr, MessageSlot(cache, c.message)) << c.script;
            EXPECT_EQ(std::vector<std::string>{c.error}, Errors()) << c.script;
            cache->Release();
        }
    }

    TEST_F(ScriptCacheTest, UnusableClassesGetNegativeTypesAndNoCallback)
    {
        // Static, so that the lambda can count without a capture and still convert to a plain
        // function pointer. The value would survive a repeated run in the same process, hence the
        // reset.
        static int built = 0;
        built = 0;
        auto count = [](MonoScriptCache*) { ++built; };
        GetScriptCacheCreatedCallbacks().Register(count);
        const struct
        {
            ScriptingClassPtr klass;
            int32_t type;
        } cases[] = {
            {ScriptClass("AbstractScript"), kScriptTypeClassIsAbstract},
            {ScriptClass("NotAScript"), kScriptTypeClassNotDerived}, {nullptr, kScriptTypeScriptMissing},
            {ScriptClass("SealedScript"), kScriptTypeMonoBehaviour},  // sealed and serializable, not abstract
        };
        for (const auto& c : cases)
        {
            MonoScriptCache* cache = MonoScriptCache::Build(c.klass, nullptr, 0);
            EXPECT_EQ(c.type, cache->scriptType);
            // Compares two booleans, so it checks both directions: a negative type comes with an
            // empty method table, and a usable type with a filled one.
            EXPECT_EQ(c.type < 0, cache->methods.empty());
            cache->Release();
        }
        // Of the four cases only SealedScript is usable, so the callback ran once; the LifeScript
        // build then raises the count to 2.
        EXPECT_EQ(1, built);
        MonoScriptCache* usable = Build("LifeScript");
        EXPECT_EQ(2, built);
        usable->Release();
        // A callback left registered would go on counting the caches built by later tests.
        GetScriptCacheCreatedCallbacks().Unregister(count);
    }

    TEST_F(ScriptCacheTest, OneCachePerClassSharedThroughTheRegistryUntilItsLastHolderGoes)
    {
        // Order 0 takes the class's DefaultExecutionOrder.
        MonoScript* first = Script("Ordered");
        MonoScriptCache* cache = first->GetScriptCache();
        ASSERT_NE(nullptr, cache);
        EXPECT_EQ(-50, cache->executionOrder);
        EXPECT_EQ(cache, m_Manager->FindScriptCache(cache->registryKey));
        // The count is 2 with one script and 3 once the second script shares the cache. The
        // GetOrCreateScriptCache call in between adds nothing, so its result is not released here.
        EXPECT_EQ(2, cache->GetRefCount());

        // A second request with order 0 shares the cache; a non-zero order replaces the shared order.
        EXPECT_EQ(cache, GetOrCreateScriptCache(ScriptClass("Ordered"), nullptr, 0));
        MonoScript* second = Script("Ordered");
        EXPECT_EQ(cache, second->GetScriptCache());
        EXPECT_EQ(3, cache->GetRefCount());
        second->SetExecutionOrder(10);
        second->Rebuild();
        EXPECT_EQ(cache, second->GetScriptCache());
        // The order set through the second script lands in the shared cache, so the first script
        // now has 10 as well.
        EXPECT_EQ(10, cache->executionOrder);

        // Releasing every holder frees it; the next request builds a new one.
        const uint64_t key = cache->registryKey;
        // Key and count must be read while the cache is alive; after the two destroy calls the
        // cache pointer may no longer be used.
        const size_t before = m_Manager->GetScriptCacheCount();
        Object::DestroyObject(first);
        Object::DestroyObject(second);
        EXPECT_EQ(nullptr, m_Manager->FindScriptCache(key));
        EXPECT_EQ(before - 1, m_Manager->GetScriptCacheCount());
        MonoScript* third = Script("Ordered");
        ASSERT_NE(nullptr, third->GetScriptCache());
        EXPECT_EQ(2, third->GetScriptCache()->GetRefCount());
        // The order is -50 again and not 10, because the replaced order lived in the freed cache
        // and the new one reads the class attribute.
        EXPECT_EQ(-50, third->GetScriptCache()->executionOrder);
    }

    TEST_F(ScriptCacheTest, TheFirstCacheOfAClassTakesItsOrderBeforeAnythingAskedForAttributes)
    {
        // A scene's scripts can be read before any component was added, which used to start the
        // attribute caches.
        ManagedAttributeManager::Cleanup();
        // SetUp has already started the attribute manager, so the test takes it down and makes
        // sure it is gone; otherwise the last check would prove nothing.
        ASSERT_EQ(nullptr, GetManagedAttributeManager());
        MonoScript* script = Script("Ordered");
        ASSERT_NE(nullptr, script->GetScriptCache());
        EXPECT_EQ(-50, script->GetScriptCache()->executionOrder);
        // Building the cache had to start the manager itself to read the order.
        EXPECT_NE(nullptr, GetManagedAttributeManager());
    }

    TEST_F(ScriptCacheTest, LazyCacheKeepsAnswersIncludingMissingNamesAndComparesNames)
    {
        // The map is shared by the whole process, so entries from earlier tests would upset the
        // counts below.
        LazyScriptCache::Clear();
        ScriptingClassPtr klass = ScriptClass("DerivedUpdate");
        ScriptingMethodPtr update = LazyScriptCache::FindMethod(klass, "Update");
        ASSERT_NE(nullptr, update);
        EXPECT_EQ(klass, ScriptingApi::MethodClass(update));
        EXPECT_EQ(ScriptClass("BaseUpdate"),
            ScriptingApi::MethodClass(LazyScriptCache::FindMethod(klass, "LateUpdate")));
        EXPECT_EQ(nullptr, LazyScriptCache::FindMethod(klass, "Missing"));
        EXPECT_EQ(nullptr, LazyScriptCache::FindMethod(klass, "Missing"));
        // Four lookups give three entries: Update, LateUpdate and Missing. The second search for
        // Missing finds the stored null and adds nothing.
        EXPECT_EQ(3u, LazyScriptCache::GetEntryCount());
        EXPECT_EQ(update, LazyScriptCache::FindMethod(klass, "Update"));
        EXPECT_EQ(3u, LazyScriptCache::GetEntryCount());
        LazyScriptCache::Clear();
    }

    TEST_F(ScriptCacheTest, AttributeAnswersFollowTheHierarchyAndAreCached)
    {
        ManagedAttributeManager& attributes = *GetManagedAttributeManager();
        // The most basal carrier answers.
        EXPECT_EQ(ScriptClass("SingleBase"), attributes.FindDisallowMultipleComponentClass(ScriptClass("SingleLeaf")));
        // SingleMiddle carries the attribute itself, and still the base class is the answer.
        EXPECT_EQ(ScriptClass("SingleBase"),
            attributes.FindDisallowMultipleComponentClass(ScriptClass("SingleMiddle")));
        EXPECT_EQ(nullptr, attributes.FindDisallowMultipleComponentClass(ScriptClass("LifeScript")));

        // Own types first (null fields skipped), then the base's; an inherited attribute is found again
        // for each class below its carrier.
        dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
        attributes.GetRequiredComponents(ScriptClass("NeedsTwo"), required);
        EXPECT_EQ((std::vector<ScriptingClassPtr>{ScriptClass("SingleBase"), ScriptClass("SingleLeaf"),
                      ScriptClass("Outer")}),
            std::vector<ScriptingClassPtr>(required.begin(), required.end()));
        // The array still holds the three classes of the previous query, and exactly two are
        // expected, so the call replaces its content. Outer comes twice: once for NeedsInherited,
        // which inherits the attribute, and once for NeedsBase, which carries it.
        attributes.GetRequiredComponents(ScriptClass("NeedsInherited"), required);
        EXPECT_EQ((std::vector<ScriptingClassPtr>{ScriptClass("Outer"), ScriptClass("Outer")}),
            std::vector<ScriptingClassPtr>(required.begin(), required.end()));
        GetRequiredComponentsOfClass(ScriptClass("LifeScript"), required);
        EXPECT_TRUE(required.empty());

        EXPECT_EQ(-50, attributes.GetDefaultExecutionOrder(ScriptClass("Ordered")));
        EXPECT_EQ(-10, attributes.GetDefaultExecutionOrder(ScriptClass("EarlyLifeScript")));
        // LifeScript stays at 0 although EarlyLifeScript, which derives from it, has -10: the
        // attribute does not act upwards.
        EXPECT_EQ(0, attributes.GetDefaultExecutionOrder(ScriptClass("LifeScript")));

        const size_t cached = attributes.GetCachedClassCount();
        // Matches the pairs of class and question asked so far: three for multiple components,
        // three for required components and three for the order. LifeScript counts once under
        // each.
        EXPECT_EQ(9u, cached);
        attributes.GetRequiredComponents(ScriptClass("NeedsTwo"), required);
        EXPECT_EQ(3u, required.size());
        // A repeated question is answered from the cache and adds no entry.
        EXPECT_EQ(cached, attributes.GetCachedClassCount());
        ManagedAttributeManager::ClearCaches();
        EXPECT_EQ(0u, attributes.GetCachedClassCount());
        // Clearing drops the stored answers but keeps the manager, so the reference stays valid
        // and the order is worked out again.
        EXPECT_EQ(-50, attributes.GetDefaultExecutionOrder(ScriptClass("Ordered")));
    }

    TEST_F(ScriptCacheTest, AnAttributeClassWithoutUsageIsInheritedSingleUseOnEveryTarget)
    {
        AttributeQuery query;
        // Must succeed before usage[0] is read, hence ASSERT and not EXPECT.
        ASSERT_TRUE(query.Add(GetCoreScriptingClasses().requireComponent));
        EXPECT_EQ(0, query.usage[0].allowMultiple);
        EXPECT_EQ(1, query.usage[0].inherited);
        // As a signed integer -1 has every bit set, so any target bit tested against it matches.
        EXPECT_EQ(-1, query.usage[0].validTargets);
    }
}
