// Pre-initialisation: the interface published before the graphics device, the library of the
// boot option opened (or reported), and the queries' answers without a provider.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "LudexTestPaths.h"
#include "Modules/XR/PreInit/XRPreInit.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/VR/XRBootConfig.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    uint64_t s_XRPreInitFlagsAnswer = 0;

    bool XRPreInitTestFlags(void*, uint64_t* flags)
    {
        *flags = s_XRPreInitFlagsAnswer;
        return false;
    }
}

TEST(XRPreInit, WithoutAProviderTheQueriesGiveEmptyAnswers)
{
    const LudexXRPreInitProvider none = {};
    XRPreInit::RegisterPreInitProvider(&none);
    XRPreInit& preInit = GetXRPreInit();
    uint64_t flags = 5;
    EXPECT_TRUE(preInit.GetPreInitFlags(&flags));
    EXPECT_EQ(flags, 0u);
    uint64_t value = 5;
    EXPECT_EQ(preInit.GetPreInitValue(1, 2, &value), 0u);
    EXPECT_EQ(value, 0u);
    char buffer[16] = "unchanged";
    uint32_t length = 9;
    EXPECT_TRUE(preInit.GetPreInitText1(16, &length, buffer));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(length, 1u);
    EXPECT_TRUE(preInit.GetPreInitText2(0, &length, nullptr));
    EXPECT_EQ(length, 0u);
}

TEST(XRPreInit, TheBeforeGraphicsHandlerPublishesTheInterfaceAndOpensTheNamedLibrary)
{
    BootConfigData& config = GetBootConfig();
    LogCapture log;
    XRPreInit::LoadPreInitLibrary();
    auto* table = static_cast<LudexXRPreInitInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRPreInitInterfaceGUID));
    ASSERT_NE(table, nullptr);

    // A registered provider answers the queries; a null record changes nothing.
    s_XRPreInitFlagsAnswer = 42;
    const LudexXRPreInitProvider provider = {nullptr, &XRPreInitTestFlags, nullptr, nullptr, nullptr};
    table->RegisterPreInitProvider(&provider);
    table->RegisterPreInitProvider(nullptr);
    uint64_t flags = 0;
    EXPECT_FALSE(GetXRPreInit().GetPreInitFlags(&flags));
    EXPECT_EQ(flags, 42u);
    const LudexXRPreInitProvider none = {};
    table->RegisterPreInitProvider(&none);

    // A library without "XRSDKPreInit" opens silently; one that cannot be opened is logged.
    config.Set(XR_PRE_INIT_LIBRARY_KEY, LUDEX_XR_TEST_PROVIDER_NO_ENTRY_PATH);
    XRPreInit::LoadPreInitLibrary();
    EXPECT_EQ(log.Count(), 0u);
    config.Set(XR_PRE_INIT_LIBRARY_KEY, "/nonexistent/libMissing.so");
    XRPreInit::LoadPreInitLibrary();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Plugins: Couldn't open /nonexistent/libMissing.so, error: ", 0), 0u);
    // The plug-in loader's warning, with its own source place.
    EXPECT_EQ(log.CountOfType(LogType_Warning), 1u);
    EXPECT_EQ(log.Entries()[0].file, "Runtime/Misc/Plugins");
    EXPECT_EQ(log.Entries()[0].line, 306);
    config.Set(XR_PRE_INIT_LIBRARY_KEY, nullptr);
}

// A name with a bundle in the application's "Frameworks" opens that bundle; any other name goes to
// the loader as it stands.
TEST(XRPreInit, TheLibraryNameFindsItsBundleInTheApplicationFrameworks)
{
    const bool createdFileSystem = GetVirtualFileSystem() == nullptr;
    if (createdFileSystem)
        CreateVirtualFileSystem();
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("xr-preinit-" + std::to_string(::getpid()));
    fs::create_directories(root / "Frameworks");
    fs::copy_file(LUDEX_XR_TEST_PROVIDER_NO_ENTRY_PATH, root / "Frameworks" / "provider.bundle",
        fs::copy_options::overwrite_existing);
    SetBundlePath(root.c_str());

    BootConfigData& config = GetBootConfig();
    LogCapture log;
    config.Set(XR_PRE_INIT_LIBRARY_KEY, "provider");
    XRPreInit::LoadPreInitLibrary();
    EXPECT_EQ(log.Count(), 0u);
    config.Set(XR_PRE_INIT_LIBRARY_KEY, "nobundle");
    XRPreInit::LoadPreInitLibrary();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Plugins: Couldn't open nobundle, error: ", 0), 0u);

    config.Set(XR_PRE_INIT_LIBRARY_KEY, nullptr);
    SetBundlePath(nullptr);
    fs::remove_all(root);
    if (createdFileSystem)
        DestroyVirtualFileSystem();
}
