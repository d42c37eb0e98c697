// Engine strings to platform strings and back, and the loaded-image list without the executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <string>

#include "LudexTestPaths.h"
#include "Runtime/GfxDevice/metal/PlatformStringHelpers.h"

TEST(PlatformStringHelpers, ConversionsNeverGiveNil)
{
    EXPECT_EQ(core::string(), NSStringToCoreString(plat::StringRef()));
    EXPECT_EQ(core::string("h\xC3\xA9llo"), NSStringToCoreString(CStringToNSString("h\xC3\xA9llo")));
    // A null C string is accepted and gives the shared empty string.
    EXPECT_EQ(plat::EmptyString(), CStringToNSString(nullptr));
    const plat::StringRef empty = CoreStringToNSString(core::string());
    ASSERT_TRUE(empty);
    EXPECT_EQ(0u, empty->length());
    // Each entry breaks UTF-8 in a different way, and the conversion must reject the text as a
    // whole: "ab\xC3" gives length 0, not the 2 valid letters in front.
    const char* invalid[] = {
        "\xFF",              // never a UTF-8 byte
        "ab\xC3",            // sequence cut short
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // past the last code point
        "\x80",              // continuation without a lead
    };
    for (const char* text : invalid)
    {
        SCOPED_TRACE(text);
        const plat::StringRef string = CStringToNSString(text);
        ASSERT_TRUE(string);
        EXPECT_EQ(0u, string->length());
    }
    // One code point of four UTF-8 bytes has length 4, so length counts bytes here, not
    // characters.
    EXPECT_EQ(4u, CStringToNSString("\xF0\x9F\x98\x80")->length());
}

TEST(PlatformStringHelpers, LoadedImagesListEveryLibraryOnceButNotTheExecutable)
{
    // Loading the library first guarantees that the list has an entry to find.
    void* plugin = dlopen(LUDEX_TEST_PLUGIN_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, plugin);
    const dynamic_array<core::string> names = GetLoadedImageNames();
    const core::string executable = GetMainBundleExecutablePath();
    // With an empty path the inequality checks below would pass without proving anything.
    ASSERT_FALSE(executable.empty());
    size_t plugins = 0;
    for (const core::string& name : names)
    {
        EXPECT_NE(executable, name);
        // Matched by file name, since the loader may report another form of the path.
        if (std::string(name.c_str()).find("LudexTestPlugin.so") != std::string::npos)
            ++plugins;
    }
    EXPECT_EQ(1u, plugins);
    dlclose(plugin);
}
