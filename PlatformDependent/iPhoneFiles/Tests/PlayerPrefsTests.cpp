/*
 * Tests the typed player preferences, the defaults read from a bundle's Settings.bundle and the
 * file that saved values go to. The fixture points the process-wide bundle path and user folders
 * at a temporary folder, and its helpers write small property lists there for
 * RegisterSettingsBundleDefaults to walk. Tests then read back through PlayerPrefs, where a stored
 * value comes before a registered default, and that default before the caller's. Reset followed by
 * ReloadPlayerPrefsStorage leaves just what Save wrote, which is how the tests tell saved values
 * from registered ones.
 */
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
        // The current folders are copied before they are replaced. The reload comes last, so that
        // the storage is read from the new library folder and no test sees values of the one
        // before.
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
        // The folders go back before the reload; in the other order the storage would be loaded
        // from the test's temporary folder again.
        void TearDown() override
        {
            plat::UserDefaults::Standard().Reset();
            SetBundlePath(m_Bundle.c_str());
            SetUserFolders(m_Documents.c_str(), m_Caches.c_str(), m_Library.c_str());
            ReloadPlayerPrefsStorage();
        }

        // Writes one pane, replacing a file of the same name. The specifiers go in unescaped, so
        // they must be property list XML already. The stream is a temporary, closed at the end of
        // the statement, so the file is complete when the method returns.
        void WriteSettings(const char* name, const std::string& specifiers)
        {
            const std::string folder = m_Folder / "bundle/Settings.bundle";
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/" + name + ".plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>PreferenceSpecifiers</key><array>"
                << specifiers << "</array></dict></plist>\n";
        }

        // A null key or default leaves that entry out. The key is plain text, while the default is
        // a whole element: "<integer>3</integer>", not "3".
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

        // Key("Fan", 3) gives "Fan3".
        static core::string Key(const char* prefix, int i)
        {
            return core::string((prefix + std::to_string(i)).c_str());
        }

        // The file is named without its extension: ChildPane("Advanced") refers to Advanced.plist
        // beside the pane that names it.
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
    // No conversion takes place: the integer 3 read as a float gives the caller's 1.5, not 3.0.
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
    // An empty key reads as an absent one.
    EXPECT_EQ(PlayerPrefs::GetInt(core::string(), 4), 4);
}

TEST_F(PlayerPrefsTest, KeysThatDifferOnlyByAtAndUnderscoreNameOneEntry)
{
    // Every "@" is stored as "_": the two keys share the entry, which the stored file keeps as "best_level".
    PlayerPrefs::SetInt("best@level", 7);
    EXPECT_EQ(PlayerPrefs::GetInt("best_level", 0), 7);
    PlayerPrefs::SetInt("best_level", 8);
    EXPECT_EQ(PlayerPrefs::GetInt("best@level", 0), 8);
    PlayerPrefs::Save();
    // The reload drops what is in memory, so the 8 read next comes from the file.
    ReloadPlayerPrefsStorage();
    EXPECT_EQ(PlayerPrefs::GetInt("best@level", 0), 8);
    PlayerPrefs::DeleteKey("best@level");
    EXPECT_FALSE(PlayerPrefs::HasKey("best_level"));
}

TEST_F(PlayerPrefsTest, SettingsBundleDefaultsFromRootAndChildPanes)
{
    // The slider has no key and must be passed over. "after" stands behind the Advanced pane, so
    // it is found only if the walk returns to Root once the child is done. The last pane names
    // Root itself, which must not start the walk again.
    WriteSettings("Root",
        Specifier("PSToggleSwitchSpecifier", "sound", "<true/>") +
            Specifier("PSTextFieldSpecifier", "shared", "<string>root</string>") +
            Specifier("PSSliderSpecifier", nullptr, "<real>0.5</real>") + ChildPane("Advanced") +
            Specifier("PSGroupSpecifier", "after", "<integer>3</integer>") + ChildPane("Root"));
    // Root and Advanced name each other, and Missing has no file; neither may stop the walk or
    // lose the defaults around it.
    WriteSettings("Advanced",
        Specifier("PSSliderSpecifier", "volume", "<real>0.25</real>") +
            Specifier("PSTextFieldSpecifier", "shared", "<string>child</string>") + ChildPane("Root") +
            ChildPane("Missing"));
    RegisterSettingsBundleDefaults();

    // A true default reads as the integer 1.
    EXPECT_EQ(PlayerPrefs::GetInt("sound", 0), 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("sound"));
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0), 0.25f);
    // Both panes give a default for "shared". The child pane is named after Root's own entry, so
    // its value is registered later and wins.
    EXPECT_EQ(PlayerPrefs::GetString("shared", ""), core::string("child"));
    // The specifier's type does not matter here: a group that has a key and a default registers
    // like a control.
    EXPECT_EQ(PlayerPrefs::GetInt("after", 0), 3);
    EXPECT_FALSE(PlayerPrefs::HasKey(""));

    // A stored value hides the default until it is deleted; defaults are never saved.
    PlayerPrefs::SetInt("sound", 0);
    EXPECT_EQ(PlayerPrefs::GetInt("sound", 5), 0);
    PlayerPrefs::DeleteKey("sound");
    // The caller passes 5 and gets 1, so the registered default comes before the caller's.
    EXPECT_EQ(PlayerPrefs::GetInt("sound", 5), 1);
    PlayerPrefs::SetInt("saved", 1);
    PlayerPrefs::Save();
    // Reset drops the registered defaults, and the reload then brings back just the saved file.
    plat::UserDefaults::Standard().Reset();
    ReloadPlayerPrefsStorage();
    EXPECT_FALSE(PlayerPrefs::HasKey("sound"));
    EXPECT_TRUE(PlayerPrefs::HasKey("saved"));
}

// Any default value makes its key exist; only numbers and strings are read back, and a later
// value stored and deleted under the key uncovers the default again.
TEST_F(PlayerPrefsTest, SettingsBundleDefaultsOfOtherKindsExistButReadAsTheCallersDefault)
{
    // One default each of an array, a dictionary, data and a date, none of which is a number or a
    // string.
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
    // The key still exists after the delete, because the array registered for it is visible again;
    // as an array it reads as the caller's default.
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

// Settings files as the platform's own writer stores them in binary form: a root with every
// value kind and a child pane.
TEST_F(PlayerPrefsTest, SettingsBundleInBinaryPropertyLists)
{
    const char kRootBinary[] =
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x5f\x10\x14\x50\x72\x65\x66\x65\x72\x65\x6e\x63\x65"
        "\x53\x70\x65\x63\x69\x66\x69\x65\x72\x73\xa8\x03\x0a\x0e\x12\x1f\x23\x26\x29\xd3\x04\x05\x06\x07"
        "\x08\x09\x54\x54\x79\x70\x65\x53\x4b\x65\x79\x5c\x44\x65\x66\x61\x75\x6c\x74\x56\x61\x6c\x75\x65"
        "\x5f\x10\x17\x50\x53\x54\x6f\x67\x67\x6c\x65\x53\x77\x69\x74\x63\x68\x53\x70\x65\x63\x69\x66\x69"
        "\x65\x72\x55\x73\x6f\x75\x6e\x64\x09\xd3\x04\x05\x06\x0b\x0c\x0d\x5f\x10\x14\x50\x53\x54\x65\x78"
        "\x74\x46\x69\x65\x6c\x64\x53\x70\x65\x63\x69\x66\x69\x65\x72\x54\x6e\x61\x6d\x65\x66\x00\x5a\x00"
        "\x6f\x00\xeb\x00\x20\xd8\x3d\xde\xb2\xd3\x04\x05\x06\x0f\x10\x11\x5f\x10\x11\x50\x53\x53\x6c\x69"
        "\x64\x65\x72\x53\x70\x65\x63\x69\x66\x69\x65\x72\x56\x76\x6f\x6c\x75\x6d\x65\x23\x3f\xd0\x00\x00"
        "\x00\x00\x00\x00\xd5\x04\x05\x06\x13\x14\x15\x16\x17\x18\x1b\x56\x56\x61\x6c\x75\x65\x73\x56\x54"
        "\x69\x74\x6c\x65\x73\x5f\x10\x15\x50\x53\x4d\x75\x6c\x74\x69\x56\x61\x6c\x75\x65\x53\x70\x65\x63"
        "\x69\x66\x69\x65\x72\x55\x6c\x65\x76\x65\x6c\x10\x03\xa3\x19\x1a\x17\x10\x01\x10\x02\xa3\x1c\x1d"
        "\x1e\x51\x61\x51\x62\x51\x63\xd3\x04\x05\x06\x20\x21\x22\x5f\x10\x15\x50\x53\x54\x69\x74\x6c\x65"
        "\x56\x61\x6c\x75\x65\x53\x70\x65\x63\x69\x66\x69\x65\x72\x53\x62\x69\x67\x13\xff\xff\xff\xfe\xd5"
        "\xfa\x0e\x00\xd3\x04\x05\x06\x20\x24\x25\x54\x77\x68\x65\x6e\x33\x41\xc1\xde\xca\x92\x80\x00\x00"
        "\xd3\x04\x05\x06\x20\x27\x28\x54\x62\x6c\x6f\x62\x43\x00\x01\x02\xd2\x04\x2a\x2b\x2c\x54\x46\x69"
        "\x6c\x65\x5f\x10\x14\x50\x53\x43\x68\x69\x6c\x64\x50\x61\x6e\x65\x53\x70\x65\x63\x69\x66\x69\x65"
        "\x72\x58\x41\x64\x76\x61\x6e\x63\x65\x64\x00\x08\x00\x0b\x00\x22\x00\x2b\x00\x32\x00\x37\x00\x3b"
        "\x00\x48\x00\x62\x00\x68\x00\x69\x00\x70\x00\x87\x00\x8c\x00\x99\x00\xa0\x00\xb4\x00\xbb\x00\xc4"
        "\x00\xcf\x00\xd6\x00\xdd\x00\xf5\x00\xfb\x00\xfd\x01\x01\x01\x03\x01\x05\x01\x09\x01\x0b\x01\x0d"
        "\x01\x0f\x01\x16\x01\x2e\x01\x32\x01\x3b\x01\x42\x01\x47\x01\x50\x01\x57\x01\x5c\x01\x60\x01\x65"
        "\x01\x6a\x01\x81\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x00\x00\x00\x00\x00\x2d\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x8a";
    const char kChildBinary[] =
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x5f\x10\x14\x50\x72\x65\x66\x65\x72\x65\x6e\x63\x65"
        "\x53\x70\x65\x63\x69\x66\x69\x65\x72\x73\xa1\x03\xd3\x04\x05\x06\x07\x08\x09\x5c\x44\x65\x66\x61"
        "\x75\x6c\x74\x56\x61\x6c\x75\x65\x53\x4b\x65\x79\x54\x54\x79\x70\x65\x23\x3f\xf8\x00\x00\x00\x00"
        "\x00\x00\x55\x73\x70\x65\x65\x64\x5f\x10\x11\x50\x53\x53\x6c\x69\x64\x65\x72\x53\x70\x65\x63\x69"
        "\x66\x69\x65\x72\x08\x0b\x22\x24\x2b\x38\x3c\x41\x4a\x50\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00"
        "\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x64";
    std::filesystem::create_directories(m_Folder / "bundle/Settings.bundle");
    // The bytes contain nulls, so the length comes from the array, less the terminator that the
    // string literal adds. Passing the array as text would stop at the first null.
    std::ofstream(SettingsPath("Root"), std::ios::binary).write(kRootBinary, sizeof(kRootBinary) - 1);
    std::ofstream(SettingsPath("Advanced"), std::ios::binary).write(kChildBinary, sizeof(kChildBinary) - 1);
    RegisterSettingsBundleDefaults();

    EXPECT_EQ(PlayerPrefs::GetInt("sound", 0), 1);
    // The text comes back as UTF-8, including one character of two bytes and one of four.
    EXPECT_EQ(PlayerPrefs::GetString("name", ""), core::string("Zo\xC3\xAB \xF0\x9F\x9A\xB2"));
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetInt("level", 0), 3);
    // Only the low 32 bits are kept: -5000000000 + 4294967296 = -705032704.
    EXPECT_EQ(PlayerPrefs::GetInt("big", 0), -705032704) << "-5000000000 truncated to 32 bits";
    EXPECT_TRUE(PlayerPrefs::HasKey("when"));
    EXPECT_TRUE(PlayerPrefs::HasKey("blob"));
    // "speed" comes from the child pane, so this also shows that a binary root leads on to a
    // binary child.
    EXPECT_EQ(PlayerPrefs::GetFloat("speed", 0), 1.5f);
}

// Settings files in the text form: every scalar is a string, so a toggle's default reads as text.
TEST_F(PlayerPrefsTest, SettingsBundleInTextPropertyLists)
{
    std::filesystem::create_directories(m_Folder / "bundle/Settings.bundle");
    // The doubled backslash puts \U00eb into the file, an escape of the text form, which must be
    // read back as the two UTF-8 bytes C3 AB.
    std::ofstream(SettingsPath("Root"))
        << "{ PreferenceSpecifiers = (\n"
           "  { Type = PSTextFieldSpecifier; Key = name; DefaultValue = \"Zo\\U00eb\"; },\n"
           "  { Type = PSMultiValueSpecifier; Key = modes; DefaultValue = (a, b); },\n"
           "  { Type = PSChildPaneSpecifier; File = Advanced; } ); }\n";
    // This pane has no braces around its outer dictionary, and its specifier has no Type; both are
    // accepted.
    std::ofstream(SettingsPath("Advanced")) << "PreferenceSpecifiers = ({ Key = sound; DefaultValue = YES; });";
    RegisterSettingsBundleDefaults();

    EXPECT_EQ(PlayerPrefs::GetString("name", ""), core::string("Zo\xC3\xAB"));
    EXPECT_TRUE(PlayerPrefs::HasKey("modes"));
    // YES stays the string "YES" in this form, unlike the XML <true/>, which reads as the integer
    // 1.
    EXPECT_EQ(PlayerPrefs::GetString("sound", ""), core::string("YES"));
}

// Three bundles with nothing to register: none at all, a specifier with neither key nor default,
// and an array element that is not a dictionary. The checks at the end make sure that a
// specifier's own fields and values are not taken for preference keys.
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
    // The order of the entries is what makes a second reading visible. First registers "shared",
    // then Root's own entry replaces it with "root"; if Second or Third were read as well,
    // "shared" would be back.
    WriteSettings("Root",
        ChildPane("First") + Specifier("PSTextFieldSpecifier", "level", "<string>root</string>") + ChildPane("Second") +
            ChildPane("Third"));
    WriteSettings("Shared", Specifier("PSTextFieldSpecifier", "level", "<string>shared</string>"));
    // The target is relative to the link's own folder, so it names Shared.plist beside it.
    std::filesystem::create_symlink("Shared.plist", SettingsPath("First"));
    std::filesystem::create_symlink("Shared.plist", SettingsPath("Second"));
    // A hard link has no target to resolve, so comparing resolved paths would not recognise this
    // one; the identity of the file itself has to be compared.
    std::filesystem::create_hard_link(SettingsPath("Shared"), SettingsPath("Third"));
    LogCapture log;
    RegisterSettingsBundleDefaults();
    EXPECT_EQ(PlayerPrefs::GetString("level", ""), core::string("root"));
    // Passing over a file that was already read is normal and gives no warning.
    EXPECT_EQ(log.Count(), 0u);
}

// A chain of panes deeper than the limit and a bundle of more files than the limit are read up to
// the limits, with one warning each.
TEST_F(PlayerPrefsTest, SettingsBundleDepthAndFileCountAreBounded)
{
    // Root is depth 0 and the file ChainN is depth N, each with a default "depthN" and a pane for
    // the next file. The chain goes eight levels past the limit, so it is the limit that ends the
    // walk and not a missing file.
    const int depth = kSettingsBundleMaxDepth + 8;
    for (int i = 0; i <= depth; ++i)
    {
        const std::string key = "depth" + std::to_string(i);
        const std::string child = "Chain" + std::to_string(i + 1);
        // The temporary behind c_str() lives until the end of the whole call, so the pointer is
        // still valid inside WriteSettings.
        WriteSettings(i == 0 ? "Root" : ("Chain" + std::to_string(i)).c_str(),
            Specifier("PSToggleSwitchSpecifier", key.c_str(), "<true/>") + ChildPane(child.c_str()));
    }
    {
        // The block ends this capture before the second half, so each half compares only its own
        // messages.
        LogCapture log;
        RegisterSettingsBundleDefaults();
        // The limit itself is still read and the next depth is not. The warning names the first
        // file that was refused.
        EXPECT_TRUE(PlayerPrefs::HasKey(Key("depth", kSettingsBundleMaxDepth)));
        EXPECT_FALSE(PlayerPrefs::HasKey(Key("depth", kSettingsBundleMaxDepth + 1)));
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Settings.bundle: child panes nested deeper than " +
                std::to_string(kSettingsBundleMaxDepth) + " are not read ('" +
                SettingsPath("Chain" + std::to_string(kSettingsBundleMaxDepth + 1)) + "')"});
    }

    // Without this the defaults of the chain would still be registered. The chain's files stay on
    // disk, but nothing reaches them once Root is rewritten.
    plat::UserDefaults::Standard().Reset();
    std::string panes;
    // These panes are all direct children of Root, so only the number of files can stop the walk,
    // not the depth.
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
    // Root takes one place of the limit and the panes count from 0. With a limit of 10, Root and
    // Fan0 to Fan8 are read, which makes 8 the last index.
    EXPECT_TRUE(PlayerPrefs::HasKey(Key("Fan", lastRead)));
    EXPECT_FALSE(PlayerPrefs::HasKey(Key("Fan", lastRead + 1)));
    // Eleven panes stay unread, as the limit plus ten were written and the limit less one were
    // read, yet there is a single warning, which names the first of them.
    EXPECT_EQ(log.Messages(),
        std::vector<std::string>{"Settings.bundle: more than " + std::to_string(kSettingsBundleMaxFiles) + " files; '" +
            SettingsPath("Fan" + std::to_string(lastRead + 1)) + "' and later panes are not read"});
}

// A FIFO or a folder as Root or as a child pane is refused at once with a warning naming it; the
// other panes are still read.
TEST_F(PlayerPrefsTest, SettingsBundleFilesThatAreNotRegularFilesAreRefused)
{
    // The regular pane comes last, so it is reached only if the two refused ones do not end the
    // walk.
    WriteSettings("Root", ChildPane("Pipe") + ChildPane("Folder") + ChildPane("Plain"));
    WriteSettings("Plain", Specifier("PSToggleSwitchSpecifier", "plain", "<true/>"));
    std::filesystem::create_directory(SettingsPath("Folder"));
    // The watch has to be in place before the walk, since opening a FIFO for reading normally
    // waits for a writer and would hang the test.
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
    // mkfifo fails if the name exists, so the old Root has to go first.
    std::filesystem::remove(SettingsPath("Root"));
    ASSERT_EQ(::mkfifo(SettingsPath("Root").c_str(), 0600), 0);
    // The FIFO already exists here, made by the call above, and not by the watch as in the first
    // half.
    FifoOpenWatch rootWatch(SettingsPath("Root"), false);
    LogCapture log;
    RegisterSettingsBundleDefaults();
    EXPECT_FALSE(rootWatch.Released()) << "blocked opening the FIFO";
    // Plain.plist is still there, but with Root refused nothing names it.
    EXPECT_FALSE(PlayerPrefs::HasKey("plain"));
    EXPECT_EQ(log.Messages(),
        std::vector<std::string>{
            "Settings.bundle: '" + SettingsPath("Root") + "' is not a regular file; it is not read"});
}

TEST_F(PlayerPrefsTest, ValuesSavedByOneProcessAreReadByTheNext)
{
    // The child process works on its own copy of memory, so the only way its values can reach the
    // parent is the file that Save writes.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        PlayerPrefs::SetInt("coins", 42);
        PlayerPrefs::SetString("level", "bridge");
        PlayerPrefs::Save();
        // _exit leaves at once; returning would let the child run the fixture's teardown and the
        // rest of the tests as well.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent still holds the storage it loaded before the child saved, so it needs the reload
    // below to see the new values.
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
    // A null id returns to the first file without a reload: the value is 42 again, not the 1
    // stored under the other id.
    EXPECT_EQ(PlayerPrefs::GetInt("coins", 0), 42);
}
