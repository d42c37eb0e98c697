// The pretended device: the language from the locale, the profile a test or the player sets, and
// the vendor identifier made once and kept in its file (a damaged file is replaced).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/UIKit/Device.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/LogCapture.h"

TEST(DeviceTest, LanguageComesFromTheLocaleName)
{
    const std::pair<const char*, const char*> cases[] = {{"en_US.UTF-8", "en-US"}, {"zh_Hant_TW.UTF-8", "zh-Hant-TW"},
        {"de_DE@euro", "de-DE"}, {"ko", "ko"}, {"C", ""}, {"POSIX", ""}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(core::string(c.second), plat::Device::LanguageFromLocale(c.first)) << (c.first ? c.first : "(null)");
}

TEST(DeviceTest, ProfileStartsAsThePhoneOfTheFamilyAndCanBeReplaced)
{
    // A copy: the profile is replaced below.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const plat::DeviceProfile saved = plat::Device::GetProfile();
    const plat::DeviceProfile fresh = plat::Device::DefaultProfile();
    EXPECT_EQ(core::string("iPhone10,1"), fresh.model);
    EXPECT_EQ(core::string("iOS"), fresh.systemName);
    EXPECT_EQ(core::string("13.0"), fresh.systemVersion);
    plat::DeviceProfile pad = fresh;
    pad.model = "iPad7,3";
    plat::Device::SetProfile(pad);
    EXPECT_EQ(core::string("iPad7,3"), plat::Device::GetProfile().model);
    plat::Device::SetProfile(saved);
    EXPECT_GT(plat::Device::GetProcessorCount(), 0);
    EXPECT_GT(plat::Device::GetPhysicalMemoryBytes(), 0u);
}

TEST(DeviceTest, VendorIdentifierIsMadeOnceAndKeptInItsFile)
{
    char folder[] = "/tmp/ludex-device-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/vendor-identifier";

    plat::Device::SetIdentifierForVendorFile(path.c_str());
    const core::string first = plat::Device::GetIdentifierForVendor();
    ASSERT_EQ(36u, first.size());
    EXPECT_EQ('4', first[14]) << "a random (version 4) UUID";
    EXPECT_EQ(first, plat::Device::GetIdentifierForVendor());
    // A later process reads it back.
    plat::Device::SetIdentifierForVendorFile(path.c_str());
    EXPECT_EQ(first, plat::Device::GetIdentifierForVendor());

    // A damaged file gets a new identifier.
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("not-a-uuid\x01", file);
    std::fclose(file);
    plat::Device::SetIdentifierForVendorFile(path.c_str());
    const core::string replaced = plat::Device::GetIdentifierForVendor();
    EXPECT_EQ(36u, replaced.size());
    EXPECT_NE(first, replaced);
    plat::Device::SetIdentifierForVendorFile(path.c_str());
    EXPECT_EQ(replaced, plat::Device::GetIdentifierForVendor());

    plat::Device::SetIdentifierForVendorFile(nullptr);
    std::remove(path.c_str());
    std::remove(folder);
}

// A FIFO or a folder where the identifier file should be is refused at once with a warning naming
// it and left as it is; the identifier then lasts for the run.
TEST(DeviceTest, VendorIdentifierFileThatIsNotARegularFileIsRefused)
{
    TestTempFolder folder;
    const std::string fifo = folder / "fifo-identifier";
    const std::string directory = folder / "folder-identifier";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    FifoOpenWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    for (const std::string& path : {fifo, directory})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        plat::Device::SetIdentifierForVendorFile(path.c_str());
        const core::string identifier = plat::Device::GetIdentifierForVendor();
        EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
        EXPECT_EQ(36u, identifier.size());
        EXPECT_EQ(identifier, plat::Device::GetIdentifierForVendor());
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Vendor identifier file '" + path + "' is not a regular file; it is not read"});
        struct stat info;
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(path == fifo, S_ISFIFO(info.st_mode) != 0);
    }
    plat::Device::SetIdentifierForVendorFile(nullptr);
}
