/*
 * Checks a BuildSettings object from two sides: finding scenes by name, path or index, and reading
 * and writing its stored form. The storage tests share one byte stream that GoldenBuildSettings
 * assembles by hand, with the version string as its parameter. They read that stream, compare the
 * fields, write it back, convert it through a type tree, or cut and alter its bytes. A refused
 * version runs a fatal action, which ends the process unless a ScopedFatalActionCounter is in
 * scope to count it instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    using ObjectModelTests::NewTestObject;

    // Gives each test its own BuildSettings. The object comes from the object model, so the suite
    // start must run first and the object must go back through DestroyObject, not delete.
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
        // The order carries the expected indices. Entries 0 and 2 share the file name Main, and
        // entry 4 has no extension but a dot in its folder.
        m_Settings->SetScenes({"Assets/Scenes/Main.scene", "Assets/Levels/Level1.scene", "Other/Main.scene",
            "Assets/Scenes/MainMenu.scene", "Assets/Dotted.v2/Plain"});
        const struct
        {
            const char* name;
            int index;
        } cases[] = {
            {"main", 0},  // file name, first match wins over "Other/Main"
            {"LEVEL1", 1},
            {"MainMenu", 3},
            {"Mai", -1},  // a prefix is no match
            {"MainMenus", -1},
            {"", -1},
            {"ASSETS/SCENES/MAIN.SCENE", 0},  // whole path, any case
            {"Scenes/Main", 0},               // without extension and "Assets/"
            {"Other/Main", 2},                // without extension; no "Assets/" to drop
            {"Assets/Scenes/Main", -1},       // the folder is dropped before comparing
            {"Scenes/Main.scene", -1},
            {"Dotted.v2/Plain", 4},  // a dot in a folder is no extension
            {"Plain", 4},
        };
        // The name is streamed so that a failing row can be told from the others.
        for (const auto& c : cases)
            EXPECT_EQ(c.index, m_Settings->GetSceneIndex(c.name)) << c.name;
    }

    TEST_F(BuildSettingsTest, LevelNamesFollowTheSceneCount)
    {
        // The paths are not in alphabetical order, yet index 0 gives level0 and index 2 gives
        // level2: the name is built from the index alone. With three scenes the valid indices are
        // 0 to 2, and 3 or -1 yields an empty string.
        m_Settings->SetScenes({"Assets/Z.scene", "Assets/A.scene", "Assets/Q.scene"});
        EXPECT_EQ("level0", std::string(m_Settings->GetLevelName(0).c_str()));
        EXPECT_EQ("level2", std::string(m_Settings->GetLevelName(2).c_str()));
        EXPECT_TRUE(m_Settings->GetLevelName(3).empty());
        EXPECT_TRUE(m_Settings->GetLevelName(-1).empty());
        EXPECT_TRUE(m_Settings->GetScenePath(3).empty());
    }

    // The streamed form written by hand from the record's table: one scene, one plugin, a GUID, the
    // flags, the version, one class hash, one script hash and two graphics interfaces.
    std::vector<uint8_t> GoldenBuildSettings(const char* version)
    {
        std::vector<uint8_t> b;
        // Writes the low byte first, so 1 becomes 01 00 00 00. The cast to unsigned keeps the
        // shift well defined for negative values.
        auto i32 = [&](int32_t v) {
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        };
        // A string is its length, its bytes and zero padding up to a multiple of four counted from
        // the start of the record. "Assets/Main.scene" has 17 bytes and gets 3 of padding,
        // "libgame" has 7 and gets 1, and an empty string is just its zero length.
        auto str = [&](const std::string& s) {
            i32(int32_t(s.size()));
            b.insert(b.end(), s.begin(), s.end());
            while (b.size() % 4)
                b.push_back(0);
        };
        // Arrays start with their element count, so an empty one is a single zero.
        i32(1);
        str("Assets/Main.scene");  // scenes
        i32(1);
        str("libgame");  // preloadedPlugins
        i32(0);          // enabledVRDevices
        i32(0);          // buildTags
        i32(1);
        i32(2);
        i32(3);
        i32(4);                                    // buildGUID
        // The flags take one byte each with no padding between them. There are 15, so the loop
        // below adds one zero byte to reach 16 before the version's length.
        for (uint8_t flag : {1, 0, 0, 0, 0, 0, 1,  // reserved 1-7
                 0, 1, 1,                          // shadows, soft shadows, local light shadows
                 1,                                // reserved 8
                 0, 1, 0, 1})                      // batching, debug, mouse events, cluster rendering
            b.push_back(flag);
        while (b.size() % 4)
            b.push_back(0);
        str(version);  // m_Version
        str("");       // m_AuthToken
        // One entry: the class number as four bytes, then 16 hash bytes. Both are multiples of
        // four, so no padding follows.
        i32(1);
        i32(4);  // runtimeClassHashes: Transform
        for (int k = 0; k < 16; ++k)
            b.push_back(uint8_t(k));
        i32(1);  // scriptHashes
        for (int k = 0; k < 32; ++k)
            b.push_back(uint8_t(0x80 + k));
        // The order of the two values matters, as the test below expects 16 before 11.
        i32(2);
        i32(16);
        i32(11);  // m_GraphicsAPIs
        return b;
    }

    TEST_F(BuildSettingsTest, StoredFormReadsEveryFieldAndWritesBackTheSameBytes)
    {
        const std::vector<uint8_t> golden = GoldenBuildSettings("2019.2.18f1");
        SettingsTests::ReadStored(*m_Settings, golden);
        m_Settings->AwakeFromLoad(0);
        ASSERT_EQ(1, m_Settings->GetSceneCount());
        EXPECT_EQ("level0", std::string(m_Settings->GetLevelName(0).c_str()));
        EXPECT_EQ(0, m_Settings->GetSceneIndex("main"));
        ASSERT_EQ(1u, m_Settings->GetPreloadedPlugins().size());
        // The four integers written for the GUID come back as its four words in the same order.
        EXPECT_EQ(LudexGUID(1, 2, 3, 4), m_Settings->GetBuildGUID());
        // The three shadow bytes 0, 1, 1 give no shadows but soft shadows. The last four bytes 0,
        // 1, 0, 1 give batching off, debug on, mouse events off and cluster rendering on, so two
        // neighbouring flags swapped in the reader would show here.
        EXPECT_FALSE(m_Settings->hasShadows);
        EXPECT_TRUE(m_Settings->hasSoftShadows);
        EXPECT_FALSE(m_Settings->enableDynamicBatching);
        EXPECT_TRUE(m_Settings->isDebugBuild);
        EXPECT_FALSE(m_Settings->usesOnMouseEvents);
        EXPECT_TRUE(m_Settings->hasClusterRendering);
        EXPECT_EQ("2019.2.18f1", std::string(m_Settings->GetVersion().c_str()));
        ASSERT_EQ(1u, m_Settings->GetRuntimeClassHashes().size());
        EXPECT_EQ(4, m_Settings->GetRuntimeClassHashes().begin()->first->persistentTypeID);
        EXPECT_EQ(1u, m_Settings->GetScriptHashes().size());
        EXPECT_EQ((std::vector<int32_t>{16, 11}), m_Settings->GetGraphicsAPIs());
        // Comparing whole records also covers what has no check above, such as the reserved flags
        // and the padding.
        EXPECT_EQ(golden, SettingsTests::WriteStored(*m_Settings));
    }

    TEST_F(BuildSettingsTest, ConvertingReaderReadsTheSameRecordThroughItsTypeTree)
    {
        SettingsTests::ReadStored(*m_Settings, GoldenBuildSettings("5.0.0a1"));
        SettingsTests::StoredObject stored;
        // Store yields both the bytes and the type tree that describes them; the converting reader
        // finds the fields through that tree.
        SettingsTests::Store(*m_Settings, stored);
        BuildSettings* copy = NewTestObject<BuildSettings>();
        SettingsTests::ReadConverting(*copy, stored.tree, stored.bytes);
        // Equal bytes from the copy show that no field was lost or changed on the way.
        EXPECT_EQ(stored.bytes, SettingsTests::WriteStored(*copy));
        Object::DestroyObject(copy);
    }

    TEST_F(BuildSettingsTest, OldVersionsAreRefusedThroughTheFatalActionAndStopTheRead)
    {
        // The limit lies at the first alpha of 5.0.0: 5.0.0a1 passes, while 4.99.99p9 just below
        // it is refused.
        const struct
        {
            const char* version;
            bool supported;
        } cases[] = {
            {"2019.2.18f1", true},
            {"5.0.0a1", true},
            {"5.0.0b1", true},
            {"4.7.2f1", false},
            {"1.6.0", false},
            {"5.0.0", true},
            {"4.99.99p9", false},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.supported, BuildSettings::IsSupportedVersion(c.version)) << c.version;
            // A new object for each row starts without graphics interfaces, so a size of 0 after a
            // refusal means that the read stopped at the version.
            BuildSettings* settings = NewTestObject<BuildSettings>();
            LogCapture log;
            ScopedFatalActionCounter fatal;
            SettingsTests::ReadStored(*settings, GoldenBuildSettings(c.version));
            EXPECT_EQ(c.supported ? 0 : 1, fatal.Count()) << c.version;
            EXPECT_EQ(!c.supported, log.Contains("Incompatible build settings.")) << c.version;
            // Nothing after the version is read from a refused record.
            EXPECT_EQ(c.supported ? 2u : 0u, settings->GetGraphicsAPIs().size()) << c.version;
            Object::DestroyObject(settings);
        }

        // The default version of a record read by name without one is refused as well.
        BuildSettings* model = NewTestObject<BuildSettings>();
        // The model is never given a version, so the stored record carries the default one.
        SettingsTests::StoredObject stored;
        SettingsTests::Store(*model, stored);
        Object::DestroyObject(model);
        LogCapture log;
        ScopedFatalActionCounter fatal;
        SettingsTests::ReadConverting(*m_Settings, stored.tree, stored.bytes);
        EXPECT_EQ(1, fatal.Count());
    }

    TEST_F(BuildSettingsTest, OldVersionsEndTheProcessWithStatusOne)
    {
        // In this style gtest runs the test binary again for the child process instead of
        // continuing from a plain fork, which suits a process that has threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const char* version : {"4.7.2f1", "1.6.0"})
        {
            const std::vector<uint8_t> stored = GoldenBuildSettings(version);
            // No counter is in scope here, so the fatal action really exits. EXPECT_EXIT runs the
            // read in a child process and checks its status.
            EXPECT_EXIT(SettingsTests::ReadStored(*m_Settings, stored), ::testing::ExitedWithCode(1), "") << version;
        }
        // The refused reads happened in child processes, so this object is still untouched and can
        // take a supported record.
        SettingsTests::ReadStored(*m_Settings, GoldenBuildSettings("2019.2.18f1"));
        EXPECT_EQ(1, m_Settings->GetSceneCount());
    }

    TEST_F(BuildSettingsTest, MutationOfTheStoredFormIsReadSafely)
    {
        const std::vector<uint8_t> stored = GoldenBuildSettings("2019.2.18f1");
        std::vector<std::vector<uint8_t>> inputs;
        // Cuts the record after 0, 3, 6 and so on bytes, which ends it inside lengths, strings and
        // hashes as well as between fields.
        for (size_t cut = 0; cut < stored.size(); cut += 3)
            inputs.emplace_back(stored.begin(), stored.begin() + cut);
        // Overwrites one byte at a time. In the top byte of a count, 0x80 and 0xFF make it
        // negative and 0x7F makes it huge.
        for (size_t i = 0; i < stored.size(); ++i)
            for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x7F)})
            {
                std::vector<uint8_t> mutated = stored;
                mutated[i] = value;
                inputs.push_back(mutated);
            }
        LogCapture log;
        // Some inputs damage the version string. The counter keeps such a refusal from ending the
        // test process; its total is not checked.
        ScopedFatalActionCounter fatal;
        for (const std::vector<uint8_t>& input : inputs)
        {
            BuildSettings* settings = NewTestObject<BuildSettings>();
            SettingsTests::ReadStored(*settings, input);
            settings->AwakeFromLoad(0);
            // The record holds one scene, so a damaged one may give one or none, whatever its
            // count claims.
            EXPECT_LE(settings->GetSceneCount(), 1);
            // The result is ignored: the lookup just has to finish over whatever path the read
            // left behind.
            settings->GetSceneIndex("a/B");
            Object::DestroyObject(settings);
        }
    }
}
