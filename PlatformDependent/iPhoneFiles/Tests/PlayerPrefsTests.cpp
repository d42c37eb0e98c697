#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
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

        static std::string ChildPane(const char* file)
        {
            std::string s = "<dict><key>Type</key><string>PSChildPaneSpecifier</string><key>File</key><string>";
            return s.append(file).append("</string></dict>");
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
