/*
 * Checks the path index, the order of the dependency table and the order in which dependencies are
 * loaded. The first test stores a manager and reads it back in two ways, the second sorts many
 * entries that compare equal, and the third runs the dependency walk against fake type and load
 * functions that record each request. Objects made for a test are destroyed by that test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

using ObjectModelTests::NewTestObject;

namespace
{
    // Every entry in the range must refer to a TestNamedAsset, because the casts are unchecked.
    std::vector<std::string> EntryNames(ResourceManager::range r)
    {
        std::vector<std::string> names;
        for (auto it = r.first; it != r.second; ++it)
            names.push_back(
                static_cast<ObjectModelTests::TestNamedAsset*>(static_cast<Object*>(it->second))->GetName());
        return names;
    }

    // The caller owns the returned asset and has to destroy it.
    ObjectModelTests::TestNamedAsset* NamedAsset(const char* name)
    {
        ObjectModelTests::TestNamedAsset* asset = NewTestObject<ObjectModelTests::TestNamedAsset>();
        asset->SetName(name);
        return asset;
    }

    TEST(ResourceManagerTest, PathsAreLoweredAndEqualKeysKeepTheirStoredOrderThroughAStreamedRoundTrip)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        ResourceManager* manager = NewTestObject<ResourceManager>();
        std::vector<Object*> made;
        for (const char* name : {"second", "first", "capital", "other"})
            made.push_back(NamedAsset(name));
        // Stored order under one key is the insertion order: "second" before "first".
        manager->m_Container.insert({"textures/icon", PPtr<Object>(made[0])});
        // Inserting into a multimap places an equal key after those already there, so this entry
        // follows "second".
        manager->m_Container.insert({"textures/icon", PPtr<Object>(made[1])});
        manager->m_Container.insert({"Textures/Capital", PPtr<Object>(made[2])});
        // Shares the whole of "textures/icon" as a prefix, so a range that matched by prefix would
        // wrongly include it.
        manager->m_Container.insert({"textures/iconz", PPtr<Object>(made[3])});
        // Dependency entries stored in descending ID order.
        for (int i = 3; i >= 0; --i)
        {
            ResourceManager_Dependency d;
            d.m_Object = PPtr<Object>(made[size_t(i)]);
            // The dependencies form a ring: entry 0 needs 1, and entry 3 needs (3 + 1) % 4 = 0.
            // They are only stored and read here, never walked.
            d.m_Dependencies.push_back(PPtr<Object>(made[size_t((i + 1) % 4)]));
            manager->m_DependentAssets.push_back(d);
        }

        SettingsTests::StoredObject stored;
        SettingsTests::Store(*manager, stored);
        const std::vector<std::string> fields = SettingsTests::NodeNames(stored.tree);
        // The same stored bytes go through the plain reader and through the converting one, which
        // also gets the type tree; both must give the same tables.
        for (bool converting : {false, true})
        {
            ResourceManager* copy = NewTestObject<ResourceManager>();
            if (converting)
                SettingsTests::ReadConverting(*copy, stored.tree, stored.bytes);
            else
                SettingsTests::ReadStored(*copy, stored.bytes);
            // The query is lowered to "textures/icon" and both entries come back in insertion
            // order, not in the order of their names.
            EXPECT_EQ((std::vector<std::string>{"second", "first"}), EntryNames(copy->GetPathRange("TEXTURES/Icon")));
            EXPECT_TRUE(EntryNames(copy->GetPathRange("textures/capital")).empty());  // stored with capitals
            // The lookup does not strip a file extension, so the longer path matches nothing.
            EXPECT_TRUE(EntryNames(copy->GetPathRange("textures/icon.png")).empty());
            EXPECT_EQ(4u, EntryNames(copy->GetAllEntries()).size());
            ASSERT_EQ(4u, copy->m_DependentAssets.size());
            // Shows that reading sorted the table, which was stored in the opposite order. The
            // comparison is strict because the four entries refer to four different objects.
            for (size_t i = 1; i < 4; ++i)
                EXPECT_LT(copy->m_DependentAssets[i - 1].m_Object.GetInstanceID(),
                    copy->m_DependentAssets[i].m_Object.GetInstanceID());
            Object::DestroyObject(copy);
        }
        EXPECT_NE(std::find(fields.begin(), fields.end(), "m_Container"), fields.end());
        Object::DestroyObject(manager);
        for (Object* o : made)
            Object::DestroyObject(o);
    }

    // Many entries for one object (a damaged or hand-made file): sorting keeps their stored order,
    // so a write after a read gives the same bytes and a lookup finds the stored first entry.
    TEST(ResourceManagerTest, EntriesForOneObjectKeepTheirStoredOrderWhenSorted)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        ResourceManager* manager = NewTestObject<ResourceManager>();
        ObjectModelTests::TestNamedAsset* asset = NamedAsset("shared");
        for (size_t i = 0; i < 40; ++i)
        {
            ResourceManager_Dependency d;
            d.m_Object = PPtr<Object>(i % 2 ? nullptr : asset);
            // The number of dependencies serves as a tag: entry i gets i of them, so its original
            // position can be read back after the sort.
            d.m_Dependencies.resize(i);
            manager->m_DependentAssets.push_back(d);
        }
        // All 40 entries have one of just two IDs, so a sort that is not stable could shuffle the
        // entries within each half.
        manager->SortDependentAssets();
        std::vector<size_t> order;
        for (const ResourceManager_Dependency& d : manager->m_DependentAssets)
            order.push_back(d.m_Dependencies.size());
        // Odd entries are null (ID 0); the asset's entries are even.
        const bool assetFirst = asset->GetInstanceID() < 0;
        // IDs are signed, so the asset's group comes before the null group only if its ID is
        // negative. With a positive ID the expected order is 1, 3, ... 39 and then 0, 2, ... 38.
        std::vector<size_t> expected;
        for (size_t first : {assetFirst ? 0u : 1u, assetFirst ? 1u : 0u})
            for (size_t i = first; i < 40; i += 2)
                expected.push_back(i);
        EXPECT_EQ(expected, order);
        Object::DestroyObject(manager);
        Object::DestroyObject(asset);
    }

    // A fake file: IDs 1-9, ID 9 a script; loads are recorded.
    std::vector<int32_t> g_DependencyLoads;
    const ClassDescriptor* FakeDependencyType(int32_t id)
    {
        // Object is not derived from the script class, so the walk treats every ID except 9 as an
        // ordinary object.
        return id == 9 ? TypeOf<MonoScript>() : TypeOf<Object>();
    }
    Object* FakeDependencyLoad(int32_t id)
    {
        g_DependencyLoads.push_back(id);
        // Null is enough, because the walk ignores what the load function returns.
        return nullptr;
    }

    TEST(ResourceManagerTest, DependencyPreloadLoadsScriptsFirstAndEndsOnCycles)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        const ResourceManager::DependencyAccess access = {&FakeDependencyType, &FakeDependencyLoad};
        // Each case lists the table, the start ID and the expected loads of both passes in one
        // sequence. In "cycle" the start object is loaded too, as a dependency of 2, and the walk
        // ends on reaching 1 again. In "no entry" the search for 1 stops at the entry for 2, whose
        // ID differs, so nothing is loaded.
        const struct
        {
            const char* name;
            std::vector<std::pair<int32_t, std::vector<int32_t>>> table;
            int32_t start;
            std::vector<int32_t> loads;
        } cases[] = {
            // A(1) -> B(2) -> C(9, a script): C in the first pass, then B and C.
            {"chain", {{2, {9}}, {1, {2}}}, 1, {9, 2, 9}},
            {"cycle", {{1, {2}}, {2, {1}}}, 1, {2, 1}},
            {"no entry", {{2, {3}}}, 1, {}},
            {"null dependency skipped", {{1, {0, 3}}}, 1, {3}},
        };
        for (const auto& c : cases)
        {
            ResourceManager* manager = NewTestObject<ResourceManager>();
            for (const auto& [object, dependencies] : c.table)
            {
                ResourceManager_Dependency d;
                // Bare IDs are enough: no objects exist behind them, and the walk only reads the
                // numbers and passes them to the fakes.
                d.m_Object.SetInstanceID(object);
                for (int32_t dep : dependencies)
                    d.m_Dependencies.emplace_back().SetInstanceID(dep);
                manager->m_DependentAssets.push_back(d);
            }
            // The table is filled directly and not read through Transfer, so the sort has to be
            // called by hand; "chain" lists object 2 before object 1.
            manager->SortDependentAssets();
            // The recorded loads are shared by all cases, so each one has to start with an empty
            // list.
            g_DependencyLoads.clear();
            manager->PreloadDependencies(c.start, access);
            EXPECT_EQ(c.loads, g_DependencyLoads) << c.name;
            Object::DestroyObject(manager);
        }
    }
}
