#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/LogCapture.h"

namespace
{
    // A bundle and user folder of the test's own, restored afterwards.
    class PlayerPrefsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Bundle = GetBundlePath();
            m_Documents = GetUserDocumentsFolder();
            m_Caches = GetUserCachesFolder();
            m_Library = GetUserLibraryFolder();
            SetBundlePath((m_Folder / "bundle").c_str());
            SetUserDataFolder((m_Folder / "user").c_str());
            plat::UserDefaults::Standard().Reset();
            ReloadPlayerPrefsStorage();
        }
        void TearDown() override
        {
            plat::UserDefaults::Standard().Reset();
            SetBundlePath(m_Bundle.c_str());
            SetUserFolders(m_Documents.c_str(), m_Caches.c_str(), m_Library.c_str());
            ReloadPlayerPrefsStorage();
        }

        void WriteSettings(const char* name, const std::string& specifiers)
        {
            const std::string folder = m_Folder / "bundle/Settings.bundle";
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/" + name + ".plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>PreferenceSpecifiers</key><array>"
                << specifiers << "</array></dict></plist>\n";
        }

        static std::string Specifier(const char* type, const char* key, const char* defaultValue)
        {
            std::string s = "<dict><key>Type</key><string>";
            s.append(type).append("</string>");
            if (key)
                s.append("<key>Key</key><string>").append(key).append("</string>");
            if (defaultValue)
                s.append("<key>DefaultValue</key>").append(defaultValue);
            return s.append("</dict>");
        }

        static core::string Key(const char* prefix, int i)
        {
            return core::string((prefix + std::to_string(i)).c_str());
        }

        static std::string ChildPane(const char* file)
        {
            std::string s = "<dict><key>Type</key><string>PSChildPaneSpecifier</string><key>File</key><string>";
            return s.append(file).append("</string></dict>");
        }

        std::string SettingsPath(const std::string& name) const
        {
            return m_Folder / ("bundle/Settings.bundle/" + name + ".plist");
        }

        TestTempFolder m_Folder;
        std::string m_Bundle;
        core::string m_Documents, m_Caches, m_Library;
    };
}

TEST_F(PlayerPrefsTest, ValuesReadOnlyAsTheirOwnType)
{
    PlayerPrefs::SetInt("coins", 3);
    PlayerPrefs::SetFloat("speed", 2.75f);
    PlayerPrefs::SetString("name", "rider");
    EXPECT_EQ(PlayerPrefs::GetInt("coins", 0), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("coins", 1.5f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("speed", 0), 2.75f);
    EXPECT_EQ(PlayerPrefs::GetInt("speed", 0), 0);
    EXPECT_EQ(PlayerPrefs::GetString("coins", "none"), core::string("none"));
    EXPECT_EQ(PlayerPrefs::GetString("name", "none"), core::string("rider"));
    EXPECT_EQ(PlayerPrefs::GetInt("name", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("absent", 9), 9);
    EXPECT_TRUE(PlayerPrefs::HasKey("speed"));
    PlayerPrefs::DeleteKey("speed");
    EXPECT_FALSE(PlayerPrefs::HasKey("speed"));
    EXPECT_EQ(PlayerPrefs::GetInt(core::string(), 4), 4);
}

TEST_F(PlayerPrefsTest, KeysThatDifferOnlyByAtAndUnderscoreStayApart)
{
    PlayerPrefs::SetInt("best@level", 7);
    PlayerPrefs::SetInt("best_level", 8);
    EXPECT_EQ(PlayerPrefs::GetInt("best@level", 0), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("best_level", 0), 8);
    PlayerPrefs::DeleteKey("best_level");
    EXPECT_EQ(PlayerPrefs::GetInt("best@level", 0), 7);
    PlayerPrefs::Save();
    ReloadPlayerPrefsStorage();
    EXPECT_EQ(PlayerPrefs::GetInt("best@level", 0), 7);
    EXPECT_FALSE(PlayerPrefs::HasKey("best_level"));
}

TEST_F(PlayerPrefsTest, SettingsBundleDefaultsFromRootAndChildPanes)
{
    WriteSettings("Root",
        Specifier("PSToggleSwitchSpecifier", "sound", "<true/>") +
            Specifier("PSTextFieldSpecifier", "shared", "<string>root</string>") +
            Specifier("PSSliderSpecifier", nullptr, "<real>0.5</real>") + ChildPane("Advanced") +
            Specifier("PSGroupSpecifier", "after", "<integer>3</integer>") + ChildPane("Root"));
    WriteSettings("Advanced",
        Specifier("PSSliderSpecifier", "volume", "<real>0.25</real>") +
            Specifier("PSTextFieldSpecifier", "shared", "<string>child</string>") + ChildPane("Root") +
            ChildPane("Missing"));
    RegisterSettingsBundleDefaults();

    EXPECT_EQ(PlayerPrefs::GetInt("sound", 0), 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("sound"));
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("shared", ""), core::string("child"));
    EXPECT_EQ(PlayerPrefs::GetInt("after", 0), 3);
    EXPECT_FALSE(PlayerPrefs::HasKey(""));

    // A stored value hides the default until it is deleted; defaults are never saved.
    PlayerPrefs::SetInt("sound", 0);
    EXPECT_EQ(PlayerPrefs::GetInt("sound", 5), 0);
    PlayerPrefs::DeleteKey("sound");
    EXPECT_EQ(PlayerPrefs::GetInt("sound", 5), 1);
    PlayerPrefs::SetInt("saved", 1);
    PlayerPrefs::Save();
    plat::UserDefaults::Standard().Reset();
    ReloadPlayerPrefsStorage();
    EXPECT_FALSE(PlayerPrefs::HasKey("sound"));
    EXPECT_TRUE(PlayerPrefs::HasKey("saved"));
}

// Any default value makes its key exist; only numbers and strings are read back, and a later
// value stored and deleted under the key uncovers the default again.
TEST_F(PlayerPrefsTest, SettingsBundleDefaultsOfOtherKindsExistButReadAsTheCallersDefault)
{
    WriteSettings("Root",
        Specifier("PSMultiValueSpecifier", "modes", "<array><integer>1</integer><integer>2</integer></array>") +
            Specifier("PSTitleValueSpecifier", "info", "<dict><key>a</key><string>b</string></dict>") +
            Specifier("PSTitleValueSpecifier", "blob", "<data>AAEC</data>") +
            Specifier("PSTitleValueSpecifier", "when", "<date>2020-01-01T00:00:00Z</date>"));
    RegisterSettingsBundleDefaults();
    for (const char* key : {"modes", "info", "blob", "when"})
    {
        EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
        EXPECT_EQ(PlayerPrefs::GetInt(key, -4), -4) << key;
        EXPECT_EQ(PlayerPrefs::GetFloat(key, 0.5f), 0.5f) << key;
        EXPECT_EQ(PlayerPrefs::GetString(key, "none"), core::string("none")) << key;
    }
    PlayerPrefs::SetString("modes", "one");
    EXPECT_EQ(PlayerPrefs::GetString("modes", "none"), core::string("one"));
    PlayerPrefs::DeleteKey("modes");
    EXPECT_TRUE(PlayerPrefs::HasKey("modes"));
    EXPECT_EQ(PlayerPrefs::GetString("modes", "none"), core::string("none"));

    // Registered defaults are never saved, and a value of another kind is never stored.
    plat::UserDefaults::Standard().SetObject("other", plat::DefaultsValue::Other());
    EXPECT_FALSE(PlayerPrefs::HasKey("other"));
    PlayerPrefs::Save();
    plat::UserDefaults::Standard().Reset();
    ReloadPlayerPrefsStorage();
    EXPECT_FALSE(PlayerPrefs::HasKey("modes"));
    EXPECT_FALSE(PlayerPrefs::HasKey("info"));
}

TEST_F(PlayerPrefsTest, SettingsBundleWithoutDefaultsRegistersNothing)
{
    RegisterSettingsBundleDefaults();  // no bundle at all
    WriteSettings("Root", Specifier("PSGroupSpecifier", nullptr, nullptr));
    RegisterSettingsBundleDefaults();
    WriteSettings("Root", "<string>not a specifier</string>");
    RegisterSettingsBundleDefaults();
    EXPECT_FALSE(PlayerPrefs::HasKey("Type"));
    EXPECT_FALSE(PlayerPrefs::HasKey("PSGroupSpecifier"));
}

// Two names of one file are one file: it is read once, where it is first named.
TEST_F(PlayerPrefsTest, SettingsBundleFileIsKnownByWhatItIsNotByItsName)
{
    WriteSettings("Root",
        ChildPane("First") + Specifier("PSTextFieldSpecifier", "level", "<string>root</string>") + ChildPane("Second") +
            ChildPane("Third"));
    WriteSettings("Shared", Specifier("PSTextFieldSpecifier", "level", "<string>shared</string>"));
    std::filesystem::create_symlink("Shared.plist", SettingsPath("First"));
    std::filesystem::create_symlink("Shared.plist", SettingsPath("Second"));
    std::filesystem::create_hard_link(SettingsPath("Shared"), SettingsPath("Third"));
    LogCapture log;
    RegisterSettingsBundleDefaults();
    EXPECT_EQ(PlayerPrefs::GetString("level", ""), core::string("root"));
    EXPECT_EQ(log.Count(), 0u);
}

// A chain of panes deeper than the limit and a bundle of more files than the limit are read up to
// the limits, with one warning each.
TEST_F(PlayerPrefsTest, SettingsBundleDepthAndFileCountAreBounded)
{
    const int depth = kSettingsBundleMaxDepth + 8;
    for (int i = 0; i <= depth; ++i)
    {
        const std::string key = "depth" + std::to_string(i);
        const std::string child = "Chain" + std::to_string(i + 1);
        WriteSettings(i == 0 ? "Root" : ("Chain" + std::to_string(i)).c_str(),
            Specifier("PSToggleSwitchSpecifier", key.c_str(), "<true/>") + ChildPane(child.c_str()));
    }
    {
        LogCapture log;
        RegisterSettingsBundleDefaults();
        EXPECT_TRUE(PlayerPrefs::HasKey(Key("depth", kSettingsBundleMaxDepth)));
        EXPECT_FALSE(PlayerPrefs::HasKey(Key("depth", kSettingsBundleMaxDepth + 1)));
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Settings.bundle: child panes nested deeper than " +
                std::to_string(kSettingsBundleMaxDepth) + " are not read ('" +
                SettingsPath("Chain" + std::to_string(kSettingsBundleMaxDepth + 1)) + "')"});
    }

    plat::UserDefaults::Standard().Reset();
    std::string panes;
    for (int i = 0; i < kSettingsBundleMaxFiles + 10; ++i)
    {
        const std::string name = "Fan" + std::to_string(i);
        WriteSettings(name.c_str(), Specifier("PSToggleSwitchSpecifier", name.c_str(), "<true/>"));
        panes += ChildPane(name.c_str());
    }
    WriteSettings("Root", panes);
    LogCapture log;
    RegisterSettingsBundleDefaults();
    // Root is the first file.
    const int lastRead = kSettingsBundleMaxFiles - 2;
    EXPECT_TRUE(PlayerPrefs::HasKey(Key("Fan", lastRead)));
    EXPECT_FALSE(PlayerPrefs::HasKey(Key("Fan", lastRead + 1)));
    EXPECT_EQ(log.Messages(),
        std::vector<std::string>{"Settings.bundle: more than " + std::to_string(kSettingsBundleMaxFiles) + " files; '" +
            SettingsPath("Fan" + std::to_string(lastRead + 1)) + "' and later panes are not read"});
}

// A FIFO or a folder as Root or as a child pane is refused at once with a warning naming it; the
// other panes are still read.
TEST_F(PlayerPrefsTest, SettingsBundleFilesThatAreNotRegularFilesAreRefused)
{
    WriteSettings("Root", ChildPane("Pipe") + ChildPane("Folder") + ChildPane("Plain"));
    WriteSettings("Plain", Specifier("PSToggleSwitchSpecifier", "plain", "<true/>"));
    std::filesystem::create_directory(SettingsPath("Folder"));
    FifoOpenWatch watch(SettingsPath("Pipe"));
    ASSERT_TRUE(watch.Made());
    {
        LogCapture log;
        RegisterSettingsBundleDefaults();
        EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
        EXPECT_TRUE(PlayerPrefs::HasKey("plain"));
        EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{
                "Settings.bundle: '" + SettingsPath("Pipe") + "' is not a regular file; it is not read",
                "Settings.bundle: '" + SettingsPath("Folder") + "' is not a regular file; it is not read"}));
    }

    plat::UserDefaults::Standard().Reset();
    std::filesystem::remove(SettingsPath("Root"));
    ASSERT_EQ(::mkfifo(SettingsPath("Root").c_str(), 0600), 0);
    FifoOpenWatch rootWatch(SettingsPath("Root"), false);
    LogCapture log;
    RegisterSettingsBundleDefaults();
    EXPECT_FALSE(rootWatch.Released()) << "blocked opening the FIFO";
    EXPECT_FALSE(PlayerPrefs::HasKey("plain"));
    EXPECT_EQ(log.Messages(),
        std::vector<std::string>{
            "Settings.bundle: '" + SettingsPath("Root") + "' is not a regular file; it is not read"});
}

TEST_F(PlayerPrefsTest, ValuesSavedByOneProcessAreReadByTheNext)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        PlayerPrefs::SetInt("coins", 42);
        PlayerPrefs::SetString("level", "bridge");
        PlayerPrefs::Save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(PlayerPrefs::GetInt("coins", 0), 0);
    ReloadPlayerPrefsStorage();
    EXPECT_EQ(PlayerPrefs::GetInt("coins", 0), 42);
    EXPECT_EQ(PlayerPrefs::GetString("level", ""), core::string("bridge"));
    EXPECT_TRUE(std::filesystem::exists(m_Folder / "user/Library/Preferences/ludex3d.player.prefs"));

    // Another application id has a file of its own.
    SetPreferencesApplicationId("../other");
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    PlayerPrefs::SetInt("coins", 1);
    PlayerPrefs::Save();
    EXPECT_TRUE(std::filesystem::exists(m_Folder / "user/Library/Preferences/.._other.prefs"));
    SetPreferencesApplicationId(nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("coins", 0), 42);
}
