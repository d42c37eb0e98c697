// The player's data folder written at test time, loaded the way the player starts: the data archive
// mounted ahead of loose files, the persistent manager reading through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/PlayerDataFixture.h"

namespace
{
    class PlayerDataTest : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReadManagerTest::SetUp();
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
        }
        void TearDown() override
        {
            std::vector<int32_t> ids;
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Sprite>(), TypeOf<PreloadData>()})
            {
                dynamic_array<Object*> objects(kMemTempAlloc);
                Object::FindObjectsOfType(type, objects);
                for (Object* o : objects)
                    ids.push_back(o->GetInstanceID());
            }
            // A game object takes its children along, so each is looked up again first.
            for (int32_t id : ids)
                DestroyObjectHighLevel(InMemory(id));
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            ReadManagerTest::TearDown();
        }

        // Writes the data and starts the way the player does: the data folder is the current
        // directory and the data archive, when there is one, is mounted ahead of loose files.
        void StartPlayer(PlayerDataPacking packing)
        {
            ASSERT_TRUE(m_CreatedFileSystem) << "the player data must be mounted into a fresh file system";
            ASSERT_TRUE(PlayerDataFixture::Write(m_Folder.Path(), packing));
            const core::string folder(m_Folder.Path().c_str());
            LogCapture log;
            EXPECT_EQ(packing != PlayerDataPacking::kLooseFiles,
                      GetVirtualFileSystem()->InstallPlayerData(folder, folder + "/" + PlayerDataFixture::kArchiveName));
            InitPersistentManager();
        }

        static Object* Find(int32_t id) { return PPtr<Object>::FromInstanceID(id); }
        // Without loading anything.
        static Object* InMemory(int32_t id)
        {
            InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
            if (!map)
                return nullptr;
            auto it = map->find(id);
            return it != map->end() ? it->second : nullptr;
        }
        static std::string NameOf(Object* object) { return object ? object->GetName() : "<null>"; }

        PersistentManager* m_Previous = nullptr;
    };

    struct PackingCase
    {
        PlayerDataPacking packing;
        const char* name;
    };
    const PackingCase kPackings[] = {
        {PlayerDataPacking::kLooseFiles, "loose"},
        {PlayerDataPacking::kArchiveStored, "stored"},
        {PlayerDataPacking::kArchiveLZ4, "LZ4"},
        {PlayerDataPacking::kArchiveLZMA, "LZMA"},
    };
}

TEST_F(PlayerDataTest, FixtureScenesLoadWithHierarchiesAndSharedAssetsInEveryPacking)
{
    for (const PackingCase& c : kPackings)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartPlayer(c.packing);
        LogCapture log;
        PersistentManager& pm = GetPersistentManager();
        const int64_t locals[] = {10, 11, 12, 20, 21, 30, 31, 40, 41, 42, 50};
        int32_t ids[11] = {};
        EXPECT_FALSE(pm.LoadFileThreaded("level0", locals, ids, 11, 1, nullptr, 0));
        pm.IntegrateAllThreadedObjects(0);

        GameObject* garage = dynamic_ludex_cast<GameObject>(Find(ids[0]));
        ASSERT_NE(nullptr, garage);
        EXPECT_EQ("Garage", NameOf(garage));
        Transform* top = garage->QueryTransform();
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(nullptr, top->GetParent());
        ASSERT_EQ(1, top->GetChildrenCount());
        Transform& door = top->GetChild(0);
        EXPECT_EQ("Door", NameOf(door.GetGameObjectPtr()));
        ASSERT_EQ(1, door.GetChildrenCount());
        EXPECT_EQ("Handle", NameOf(door.GetChild(0).GetGameObjectPtr()));

        // References into the shared-assets file load their targets on demand.
        FixtureProp* prop = garage->QueryComponent<FixtureProp>();
        ASSERT_NE(nullptr, prop);
        EXPECT_EQ(1, prop->m_Value);
        Object* crate = prop->m_Asset;
        EXPECT_EQ("Crate", NameOf(crate));
        EXPECT_NE(nullptr, dynamic_ludex_cast<Sprite>(crate));
        EXPECT_EQ(crate, Find(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 2)));
        FixtureProp* rampProp = dynamic_ludex_cast<FixtureProp>(Find(ids[9]));
        ASSERT_NE(nullptr, rampProp);
        EXPECT_EQ("Wheel", NameOf(rampProp->m_Asset));
        EXPECT_EQ("Skid", NameOf(Find(ids[10])));
        PreloadData* preload = dynamic_ludex_cast<PreloadData>(Find(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 1)));
        ASSERT_NE(nullptr, preload);
        dynamic_array<int32_t> preloaded(kMemTempAlloc);
        preload->GetAssetInstanceIDs(preloaded);
        ASSERT_EQ(2u, preloaded.size());
        EXPECT_EQ(crate, Find(preloaded[0]));
        EXPECT_EQ("Wheel", NameOf(Find(preloaded[1])));
        EXPECT_EQ(0u, log.Count()) << log.Messages()[0];
    }
}
