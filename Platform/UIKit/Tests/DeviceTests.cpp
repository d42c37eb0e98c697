// The pretended device: the language from the locale, the profile a test or the player sets, and
// the vendor identifier made once and kept in its file (a damaged file is replaced).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/UIKit/Device.h"

TEST(DeviceTest, LanguageComesFromTheLocaleName)
{
    const std::pair<const char*, const char*> cases[] = {{"en_US.UTF-8", "en-US"}, {"zh_Hant_TW.UTF-8", "zh-Hant-TW"},
        {"de_DE@euro", "de-DE"}, {"ko", "ko"}, {"C", ""}, {"POSIX", ""}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(core::string(c.second), plat::Device::LanguageFromLocale(c.first)) << (c.first ? c.first : "(null)");
}

TEST(DeviceTest, ProfileStartsAsThePhoneOfTheFamilyAndCanBeReplaced)
{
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
