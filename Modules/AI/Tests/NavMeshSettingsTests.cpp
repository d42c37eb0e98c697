// Navigation settings: the project defaults and look-ups, the fix-ups every load applies, the
// streamed build-settings record, and the scene's navigation data handle.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/AI/NavMeshProjectSettings.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

namespace
{
    // Starts the engine before the suite's first test, because its tests create and destroy engine
    // objects; the streamed-record test below works on a plain struct and needs no fixture.
    class NavSettingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
    };

    // The cast is unchecked and holds because the object is produced with T's own type. The caller
    // gives the result back through Object::DestroyObject.
    template<class T>
    T* ProduceNavSettings()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The project settings' stored form, written as an older or hand-edited file may hold it.
    struct StoredNavMeshProjectSettings
    {
        std::vector<NavMeshAreaData> areas = std::vector<NavMeshAreaData>(NavMeshProjectSettings::kAreaCount);
        int32_t lastAgentTypeID = -887442657;
        std::vector<NavMeshBuildSettings> settings = std::vector<NavMeshBuildSettings>(1);
        std::vector<core::string> settingNames = std::vector<core::string>(1, core::string("Humanoid"));

        // The bytes are read back as a NavMeshProjectSettings, so the fields and their order have
        // to agree with what that type reads.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(areas, "areas");
            transfer.Transfer(lastAgentTypeID, "m_LastAgentTypeID");
            transfer.Transfer(settings, "m_Settings");
            transfer.Transfer(settingNames, "m_SettingNames");
        }

        // Replaces what the buffer held. The bytes are complete once CompleteWriting has run, so
        // it comes after the transfer. A failed ASSERT_TRUE leaves just this function; the calling
        // test runs on.
        void Write(dynamic_array<uint8_t>& bytes)
        {
            bytes.clear_dealloc();
            MemoryCacheWriter memoryWriter(bytes);
            StreamedWriteTransfer transfer(0, -2);
            transfer.GetCachedWriter().InitWrite(memoryWriter);
            Transfer(transfer);
            ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        }
    };
}

TEST_F(NavSettingsTest, ProjectSettingsResetGivesTheDefaultAreasAndHumanoid)
{
    NavMeshProjectSettings* settings = ProduceNavSettings<NavMeshProjectSettings>();
    settings->Reset();
    EXPECT_EQ("Walkable", settings->GetArea(0).name);
    EXPECT_EQ("Not Walkable", settings->GetArea(1).name);
    EXPECT_EQ("Jump", settings->GetArea(2).name);
    EXPECT_EQ(2.0f, settings->GetAreaCost(2));
    for (unsigned i = 3; i < 32; ++i)
    {
        EXPECT_TRUE(settings->GetArea(int(i)).name.empty());
        EXPECT_EQ(1.0f, settings->GetAreaCost(i));
    }
    ASSERT_EQ(1, settings->GetSettingsCount());
    EXPECT_EQ("Humanoid", settings->GetSettingName(0));
    const NavMeshBuildSettings* humanoid = settings->GetSettingsByID(0);
    ASSERT_TRUE(humanoid);
    EXPECT_EQ(0.75f, humanoid->agentClimb);
    EXPECT_EQ(0.5f, humanoid->agentRadius);
    EXPECT_EQ(256, humanoid->tileSize);
    EXPECT_EQ(-887442657, settings->GetLastAgentTypeID());
    EXPECT_EQ(nullptr, settings->GetSettingsByID(4));
    // Both look-ups return the address of the same stored entry, not a copy.
    EXPECT_EQ(humanoid, settings->GetSettingsByIndex(0));
    // With one entry, -1 and 1 are the nearest indices outside the range on either side.
    EXPECT_EQ(nullptr, settings->GetSettingsByIndex(-1));
    EXPECT_EQ(nullptr, settings->GetSettingsByIndex(1));
    LogCapture log;
    EXPECT_EQ(0.0f, settings->GetAreaCost(32));
    // As an unsigned value -1 becomes 4294967295, so it fails the same way as 32, the first index
    // past the end.
    EXPECT_EQ(0.0f, settings->GetAreaCost(unsigned(-1)));
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("Index out of bounds"));
    EXPECT_EQ("Modules/AI/Public/NavMeshProjectSettings", log.Entries()[0].file);
    Object::DestroyObject(settings);
}

TEST_F(NavSettingsTest, ProjectSettingsLoadingFixesAreaNamesAgentTypesAndNames)
{
    struct Case
    {
        const char* areaName;
        int32_t firstAgentType;
        bool clearNames;
        const char* expectedArea;
        int expectedSettings;
        const char* expectedFirstName;
    };
    // The exact name "Default" becomes "Walkable", while a trailing space or a shorter prefix is
    // kept as stored. With 7 as the sole stored agent type, the load adds an entry for type 0 that
    // ends up first, hence two settings. With the names cleared it supplies "Humanoid" again.
    const Case cases[] = {
        {"Default", 0, false, "Walkable", 1, "Humanoid"},
        {"Default ", 0, false, "Default ", 1, "Humanoid"},
        {"Def", 7, false, "Def", 2, "Humanoid"},
        {"Walkable", 0, true, "Walkable", 1, "Humanoid"},
    };
    for (const Case& c : cases)
    {
        StoredNavMeshProjectSettings stored;
        stored.areas[0].name = c.areaName;
        // The cost has to survive the renaming of its area.
        stored.areas[0].cost = 3.5f;
        // 0.75 is also the climb Reset gives Humanoid, so the check at index 0 holds both for a
        // stored entry and for one the load adds.
        stored.settings[0].agentClimb = 0.75f;
        stored.settings[0].agentTypeID = c.firstAgentType;
        if (c.clearNames)
            stored.settingNames.clear();
        NavMeshProjectSettings* loaded = ProduceNavSettings<NavMeshProjectSettings>();
        // The object is read into as stored bytes: what it held before is replaced.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        stored.Write(bytes);
        ReadObjectFromVector(loaded, bytes);
        EXPECT_EQ(c.expectedArea, loaded->GetArea(0).name) << c.areaName;
        EXPECT_EQ(3.5f, loaded->GetAreaCost(0));
        EXPECT_EQ(c.expectedSettings, loaded->GetSettingsCount()) << c.areaName;
        EXPECT_EQ(0, loaded->GetSettingsByIndex(0)->agentTypeID);
        EXPECT_EQ(0.75f, loaded->GetSettingsByIndex(0)->agentClimb);
        EXPECT_EQ(c.expectedFirstName, loaded->GetSettingName(0));
        EXPECT_EQ(-887442657, loaded->GetLastAgentTypeID());
        Object::DestroyObject(loaded);
    }
}

TEST(NavMeshBuildSettingsRecord, StreamsIn56BytesAndReadsBackUnchanged)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 3;
    settings.agentRadius = 0.25f;
    settings.cellSize = 0.125f;
    settings.tileSize = 64;
    settings.accuratePlacement = 1;
    settings.debug.m_Flags = 5;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    settings.Transfer(write);
    write.GetCachedWriter().CompleteWriting();
    EXPECT_EQ(56u, bytes.size());
    // Starts from defaults, so a changed field that Transfer left out would keep its default here
    // and fail the comparison.
    NavMeshBuildSettings read;
    MemoryCacheReader source(bytes);
    StreamedReadTransfer reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    read.Transfer(reader);
    // The structs are compared as raw memory without their last three bytes, so a difference there
    // does not fail the test.
    EXPECT_EQ(0, std::memcmp(&settings, &read, sizeof(read) - 3));
}

TEST_F(NavSettingsTest, SceneSettingsKeepsItsNavigationDataHandle)
{
    NavMeshSettings* scene = ProduceNavSettings<NavMeshSettings>();
    EXPECT_EQ(0, scene->GetNavMeshDataInstanceID());
    EXPECT_FALSE(scene->HasNavMeshData());
    // A project settings object serves as the target: the handle is an instance ID, and the check
    // passes for a live object of this type too.
    NavMeshProjectSettings* target = ProduceNavSettings<NavMeshProjectSettings>();
    scene->SetNavMeshDataInstanceID(target->GetInstanceID());
    EXPECT_TRUE(scene->HasNavMeshData());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*scene, bytes);
    NavMeshSettings* loaded = ProduceNavSettings<NavMeshSettings>();
    ReadObjectFromVector(loaded, bytes);
    EXPECT_EQ(target->GetInstanceID(), loaded->GetNavMeshDataInstanceID());
    Object::DestroyObject(target);
    // The loaded settings were given the ID of an object that is now gone, so the check depends on
    // a live object and not just on a nonzero ID.
    EXPECT_FALSE(loaded->HasNavMeshData());
    Object::DestroyObject(scene);
    Object::DestroyObject(loaded);
}
