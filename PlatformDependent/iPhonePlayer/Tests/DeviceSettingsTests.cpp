// Platform paths and device information: the model table and the answers for unknown models,
// screen densities, orientations, stylus support, fallback fonts by language, cached answers, and
// the folders laid out in a data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"

// The model text is turned into a generation number once, and density, orientations and stylus
// support are then all looked up from that number.
TEST(DeviceSettingsTest, ModelsGiveTheirGenerationDensityAndOrientations)
{
    struct Case
    {
        const char* model;
        int generation;
        int dpi;
        bool upsideDown;
        int mask;
        bool stylus;
    };
    // The orientation columns go together: rows without upside-down have mask 26, the others 30, a
    // difference of the bit worth 4. A model has to match in full, so "iPhone10,3x" and
    // "iPhone10," get the family's fallback 10001 instead of a known row. The eleven-digit number
    // is too large for 32 bits and has to end there as well, not wrap round to a known model.
    const Case cases[] = {
        {"iPhone10,3", 39, 458, false, 26, false},
        {"iPhone10,6", 39, 458, false, 26, false},
        {"iPhone10,1", 37, 326, true, 30, false},
        {"iPhone11,8", 42, 326, false, 26, false},
        {"iPhone12,5", 50, 458, false, 26, false},
        {"iPhone5,3", 17, 326, true, 30, false},  // the 5,3-4 row comes before 5,1-2
        {"iPhone9,4", 32, 401, true, 30, false},
        {"iPad7,3", 36, 264, true, 30, true},
        {"iPad6,4", 30, 264, true, 30, true},
        {"iPad8,6", 44, 264, true, 30, false},
        {"iPad2,5", 15, 163, true, 30, false},
        {"iPod7,1", 33, 326, true, 30, false},
        {"AppleTV5,3", 1001, 0, true, 30, false},
        // Unknown models of a family, and anything else.
        {"iPhone99,1", 10001, 326, true, 30, false},
        {"iPad99,1", 10002, 264, true, 30, false},
        {"iPod99,1", 10003, 326, true, 30, false},
        {"AppleTV9,9", 0, 0, true, 30, false},
        {"Watch1,1", 0, 0, true, 30, false},
        {"iPhone10,3x", 10001, 326, true, 30, false},
        {"iPhone10", 10001, 326, true, 30, false},
        {"iPhone", 10001, 326, true, 30, false},
        {"iPhone10,", 10001, 326, true, 30, false},
        {"iPhone99999999999,1", 10001, 326, true, 30, false},
        {"", 0, 0, true, 30, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        const int generation = DeviceGenerationFromModel(c.model);
        EXPECT_EQ(c.generation, generation);
        EXPECT_EQ(c.dpi, ScreenDPIForGeneration(generation));
        EXPECT_EQ(c.upsideDown, GenerationSupportsUpsideDown(generation));
        EXPECT_EQ(c.mask, GenerationSupportedOrientationMask(generation));
        EXPECT_EQ(c.stylus, GenerationHasStylusSupport(generation));
    }
    // A null model is answered like an empty one.
    EXPECT_EQ(0, DeviceGenerationFromModel(nullptr));
}

TEST(DeviceSettingsTest, FallbackFontsFollowTheFirstTwoLettersOfTheLanguage)
{
    struct Case
    {
        const char* language;
        std::vector<std::string> fonts;
    };
    const std::vector<std::string> standard = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC",
        "Apple SD Gothic Neo"};
    // A matching language moves its own fonts to the front and the rest keep their standard order:
    // "ko" lifts one font, "zh" lifts both Heiti fonts. One letter or a null language gives the
    // standard order.
    const Case cases[] = {
        {"zh-Hans-CN", {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
        {"ko-KR", {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {"ja-JP", standard},
        {"k", standard},
        {nullptr, standard},
    };
    for (const Case& c : cases)
    {
        // The caller provides room for four pointers. They are copied into strings below so that
        // the comparison is by text, not by address.
        const char* fonts[4];
        FallbackFontOrderForLanguage(c.language, fonts);
        EXPECT_EQ(c.fonts, std::vector<std::string>(fonts, fonts + 4)) << (c.language ? c.language : "(null)");
    }
}

namespace
{
    // The device profile and the answers cached from it are both global. The fixture saves the
    // profile and empties the caches on both sides of a test, so that no answer computed from one
    // test's profile reaches another.
    class DeviceAnswersTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved = plat::Device::GetProfile();
            ReleaseDeviceSettingsCaches();
        }
        void TearDown() override
        {
            // The profile goes back before the caches are emptied, so whatever is computed next
            // comes from the restored one.
            plat::Device::SetProfile(m_Saved);
            ReleaseDeviceSettingsCaches();
        }
        // Starts from the default profile, not the current one, so nothing carries over from an
        // earlier call. It leaves the caches alone, which the tests of cached answers depend on.
        void Use(const char* model, const char* language, bool answersName = true)
        {
            plat::DeviceProfile profile = plat::Device::DefaultProfile();
            profile.model = model;
            profile.language = language;
            profile.answersName = answersName;
            plat::Device::SetProfile(profile);
        }
        plat::DeviceProfile m_Saved;
    };
}

TEST_F(DeviceAnswersTest, TheDeviceAnswersAreComputedOnceFromTheProfile)
{
    Use("iPhone10,3", "zh-Hant-TW");
    EXPECT_STREQ("iPhone10,3", LudexGetDeviceModel());
    EXPECT_EQ(39, LudexGetDeviceGeneration());
    EXPECT_EQ(458.0f, LudexGetScreenDPI());
    EXPECT_FALSE(LudexDeviceSupportsUpsideDown());
    EXPECT_EQ(26, LudexGetSupportedOrientationMask());
    EXPECT_FALSE(LudexDeviceHasStylusSupport());
    EXPECT_STREQ("Heiti TC", LudexGetFallbackFontOrder()[0]);
    EXPECT_STREQ("zh-Hant-TW", LudexGetSystemLanguage());
    EXPECT_STREQ("iOS", LudexGetSystemName());
    EXPECT_STREQ("13.0", LudexGetSystemVersion());

    // Cached: a changed profile does not change the answers.
    Use("iPad7,3", "ko-KR");
    // The profile now names an iPad of generation 36 and a Korean language, yet the answers are
    // still those of the first profile until the caches are released.
    EXPECT_EQ(39, LudexGetDeviceGeneration());
    EXPECT_STREQ("Heiti TC", LudexGetFallbackFontOrder()[0]);
    ReleaseDeviceSettingsCaches();
    EXPECT_EQ(36, LudexGetDeviceGeneration());
    EXPECT_TRUE(LudexDeviceHasStylusSupport());

    EXPECT_EQ(nullptr, LudexGetAdvertisingIdentifier());
    EXPECT_FALSE(LudexIsAdTrackingEnabled());
    EXPECT_FALSE(LudexIsWideColorScreen());
    // The main screen's gamut is asked each time.
    plat::Screen wide = plat::MainScreen();
    wide.displayGamutP3 = true;
    plat::SetMainScreen(wide);
    EXPECT_TRUE(LudexIsWideColorScreen());
    // TearDown restores the profile but not the screen, so the flag is put back here; it was off
    // before, as the first gamut check shows.
    wide.displayGamutP3 = false;
    plat::SetMainScreen(wide);
    EXPECT_FALSE(LudexAbortOnScriptExceptionFlag());
    // These values depend on the machine that runs the test, so only their sign is checked.
    EXPECT_GT(LudexGetProcessorCount(), 0);
    EXPECT_GT(LudexGetPhysicalMemoryMB(), 0);
}

TEST_F(DeviceAnswersTest, MissingAnswersAreNullAndTheLanguageIsAskedAgain)
{
    // An empty language and a device that does not answer its name both have to come out as null,
    // not as empty text.
    Use("iPhone10,1", "", false);
    EXPECT_EQ(nullptr, LudexGetDeviceName());
    EXPECT_EQ(nullptr, LudexGetSystemName());
    EXPECT_EQ(nullptr, LudexGetSystemVersion());
    EXPECT_EQ(nullptr, LudexGetSystemLanguage());
    // The caches are not released in between, so the answers below show that a null is not kept:
    // the next call asks the profile again.
    Use("iPhone10,1", "fr-FR");
    EXPECT_STREQ("fr-FR", LudexGetSystemLanguage());
    EXPECT_STREQ("Ludex Player", LudexGetDeviceName());
}

TEST_F(DeviceAnswersTest, TheAdvertisingIdentifierIsRenewedOnChangeAndKeptWhenNothingAnswers)
{
    plat::DeviceProfile profile = plat::Device::DefaultProfile();
    profile.advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    plat::Device::SetProfile(profile);
    const char* first = LudexGetAdvertisingIdentifier();
    EXPECT_STREQ("6D92078A-8246-4BA4-AE5B-76104861E7DC", first);
    // Compares addresses: while the identifier is unchanged, the same stored text is returned.
    EXPECT_EQ(first, LudexGetAdvertisingIdentifier());
    profile.advertisingIdentifier = "00000000-0000-0000-0000-000000000001";
    plat::Device::SetProfile(profile);
    // The new identifier shows without a release of the caches, unlike the model and generation.
    // It gets storage of its own, so a pointer handed out earlier can still be read.
    EXPECT_STREQ("00000000-0000-0000-0000-000000000001", LudexGetAdvertisingIdentifier());
    EXPECT_STREQ("6D92078A-8246-4BA4-AE5B-76104861E7DC", first);  // still valid
    profile.advertisingIdentifier.clear();
    plat::Device::SetProfile(profile);
    // With the profile's identifier empty, the last known one is returned instead of null.
    EXPECT_STREQ("00000000-0000-0000-0000-000000000001", LudexGetAdvertisingIdentifier());
}

TEST_F(DeviceAnswersTest, FoldersComeFromTheBundleAndTheDataFolder)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/ludex-folders-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // This folder need not exist, as the path is only handed back.
    SetBundlePath("/games/stunt");
    SetUserDataFolder(folder);
    EXPECT_STREQ("/games/stunt", LudexGetBundlePath());
    EXPECT_EQ(std::string(folder) + "/Documents", LudexGetDocumentsPath());
    EXPECT_EQ(std::string(folder) + "/Library", LudexGetLibraryPath());
    EXPECT_EQ(std::string(folder) + "/Library/Caches", LudexGetCachesPath());
    const char* vendor = LudexGetVendorIdentifier();
    ASSERT_NE(nullptr, vendor);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(36u, std::string(vendor).size());
    EXPECT_EQ(vendor, LudexGetVendorIdentifier()) << "one text for the process";
    // The folder paths are global, so they are cleared before the temporary folder goes, or later
    // tests would still be pointed at it.
    SetBundlePath(nullptr);
    SetUserFolders(nullptr, nullptr, nullptr);
    std::remove(folder);
}

TEST(DeviceInfoTest, ALoadedLibraryWithARKitInItsPathCounts)
{
    // Checked before the library is loaded, to show that nothing already in the process counts.
    // The later true answer also shows that this first one is not cached.
    EXPECT_FALSE(UsesARKit());
    // The process id keeps parallel runs apart. ARKit is the folder's name and not the library's,
    // so a match has to look at the whole path.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
        ("ludex-device-info-" + std::to_string(getpid())) / "ARKit";
    std::filesystem::create_directories(folder);
    const std::filesystem::path library = folder / "libProbe.so";
    std::filesystem::copy_file(LUDEX_TEST_PLUGIN_PATH, library, std::filesystem::copy_options::overwrite_existing);
    // RTLD_NOW resolves every symbol at load time, so a library that cannot be used fails here,
    // with its reason in dlerror.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    EXPECT_TRUE(UsesARKit());
    dlclose(handle);
    // The parent is the folder named after the process id, so removing it takes ARKit and the
    // copied library along.
    std::filesystem::remove_all(folder.parent_path());
}
