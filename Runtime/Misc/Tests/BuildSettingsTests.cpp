/*
 * Checks scene lookup, level naming and the stored form of the build settings. Most tests work on
 * the fixture's own object, filled either through SetScenes or by reading bytes and then calling
 * AwakeFromLoad. The last test instead creates an object for each damaged input and checks that
 * reading it ends with a plausible scene count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

namespace
{
    using ObjectModelTests::NewTestObject;

    // Each test gets a fresh settings object, which TearDown destroys. The object model is started
    // before the first one is created.
    class BuildSettingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override { m_Settings = NewTestObject<BuildSettings>(); }
        void TearDown() override { Object::DestroyObject(m_Settings); }
        BuildSettings* m_Settings = nullptr;
    };

    TEST_F(BuildSettingsTest, SceneIndexByNameOrPath)
    {
        m_Settings->SetScenes({"Assets/Scenes/Main.scene", "Assets/Levels/Level1.scene", "Other/Main.scene",
            "Assets/Scenes/MainMenu.scene", "Assets/Dotted.v2/Plain"});
        // Lookups read the scene paths only, so "LEVEL1" finds the file "Level1.scene" and not the
        // generated data-file name, although both have index 1 here.
        const struct { const char* name; int index; } cases[] = {
            {"main", 0},                        // file name, first match wins over "Other/Main"
            {"LEVEL1", 1},
            {"MainMenu", 3},
            {"Mai", -1},                        // a prefix is no match
            {"MainMenus", -1},
            {"", -1},
            {"ASSETS/SCENES/MAIN.SCENE", 0},    // whole path, any case
            {"Scenes/Main", 0},                 // without extension and "Assets/"
            {"Other/Main", 2},                  // without extension; no "Assets/" to drop
            {"Assets/Scenes/Main", -1},         // the folder is dropped before comparing
            {"Scenes/Main.scene", -1},
            {"Dotted.v2/Plain", 4},             // a dot in a folder is no extension
            {"Plain", 4},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.index, m_Settings->GetSceneIndex(c.name)) << c.name;
    }

    TEST_F(BuildSettingsTest, LevelNamesFollowTheSceneCount)
    {
        // The paths are deliberately not sorted: names follow the position, so "Assets/Q.scene" is
        // "level2". Indices 3 and -1 lie just outside the list.
        m_Settings->SetScenes({"Assets/Z.scene", "Assets/A.scene", "Assets/Q.scene"});
        EXPECT_EQ("level0", std::string(m_Settings->GetLevelName(0).c_str()));
        EXPECT_EQ("level2", std::string(m_Settings->GetLevelName(2).c_str()));
        EXPECT_TRUE(m_Settings->GetLevelName(3).empty());
        EXPECT_TRUE(m_Settings->GetLevelName(-1).empty());
        EXPECT_TRUE(m_Settings->GetScenePath(3).empty());
    }

    TEST_F(BuildSettingsTest, ScenesReadFromTheirStoredForm)
    {
        // "scenes": count, then per string its length, bytes and padding to 4.
        const uint8_t stored[] = {2, 0, 0, 0, 5, 0, 0, 0, 'a', '/', 'B', '.', 'x', 0, 0, 0, 4, 0, 0, 0, 'C', '.', 'y', 'z'};
        // The 24 bytes are 4 for the count, 12 for "a/B.x" (length 4, text 5, padding 3) and 8 for
        // "C.yz" (length 4, text 4, no padding).
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored, stored + sizeof(stored));
        ReadObjectFromVector(m_Settings, bytes);
        // The read fills only the paths, so the level name checked below exists only after this
        // call.
        m_Settings->AwakeFromLoad(0);
        ASSERT_EQ(2, m_Settings->GetSceneCount());
        EXPECT_EQ("a/B.x", std::string(m_Settings->GetScenePath(0).c_str()));
        EXPECT_EQ("level1", std::string(m_Settings->GetLevelName(1).c_str()));
        // "c" matches "C.yz" because the extension is dropped and letter case is ignored.
        EXPECT_EQ(1, m_Settings->GetSceneIndex("c"));

        // Writing back must give the same bytes, which also shows that the level names are not
        // stored.
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToVector(*m_Settings, written);
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + sizeof(stored)), std::vector<uint8_t>(written.begin(), written.end()));
    }
}

namespace
{
    TEST_F(BuildSettingsTest, MutationOfTheStoredFormIsReadSafely)
    {
        const uint8_t stored[] = {2, 0, 0, 0, 5, 0, 0, 0, 'a', '/', 'B', '.', 'x', 0, 0, 0, 4, 0, 0, 0, 'C', '.', 'y', 'z'};
        std::vector<std::vector<uint8_t>> inputs;
        // Takes each prefix from 0 to 23 bytes; the complete data is not among them.
        for (size_t cut = 0; cut < sizeof(stored); ++cut)
            inputs.emplace_back(stored, stored + cut);
        // Replaces one byte at a time: 24 positions with 3 values give 72 inputs, 96 with the cut
        // ones. In the top byte of a count or length these values make it huge, or negative if
        // read as signed: 0x7F at position 3 turns the count 2 into 0x7F000002.
        for (size_t i = 0; i < sizeof(stored); ++i)
            for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x7F)})
            {
                std::vector<uint8_t> mutated(stored, stored + sizeof(stored));
                mutated[i] = value;
                inputs.push_back(mutated);
            }
        LogCapture log;
        for (const std::vector<uint8_t>& input : inputs)
        {
            // A new object for each input keeps scenes from an earlier read out of the result.
            BuildSettings* settings = NewTestObject<BuildSettings>();
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.assign(input.begin(), input.end());
            ReadObjectFromVector(settings, bytes);
            settings->AwakeFromLoad(0);
            // Only an upper bound, since damaged data may give fewer scenes, but must not give
            // more than the two stored.
            EXPECT_LE(settings->GetSceneCount(), 2);
            // The result is left unchecked because it depends on the damage; the call makes the
            // lookup walk whatever paths were read.
            settings->GetSceneIndex("a/B");
            Object::DestroyObject(settings);
        }
    }
}
