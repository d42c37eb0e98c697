// A plug-in library the build makes, loaded with the dynamic loader as a shipped plug-in is: it finds
// the engine's interfaces in the registry, hears device events and profiler callbacks, and stops
// hearing them once unloaded. A missing library is reported; a refusing one registers nothing. The
// OpenGL ES and Metal devices announce their start and stop to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Testing/LogCapture.h"

namespace
{
    // Signatures of the functions the test plug-in exports with C linkage. They are looked up by
    // name and cast, so the compiler can't check them: a change to a definition in the plug-in has
    // to be repeated here.
    typedef int (*TestPluginLoad)(PluginInterfaceRegistry* registry);
    typedef void (*TestPluginUnload)();
    typedef void (*TestPluginCounts)(int* counts);

    struct TestPluginCountsRecord
    {
        // In the order LudexTestPluginCounts writes them: events of type 0, events of type 1,
        // categories, markers.
        int initialised = 0, shutDown = 0, categories = 0, markers = 0;
    };

    // The counters are static variables of the library, so it must still be open when this is
    // called. They survive the plug-in's unload function, which takes the callbacks out but leaves
    // the counts.
    TestPluginCountsRecord CountsOf(void* library)
    {
        // The plug-in writes four ints without knowing the size of the array, so it can't be
        // smaller.
        int counts[4] = {};
        reinterpret_cast<TestPluginCounts>(FindPluginSymbol(library, "LudexTestPluginCounts"))(counts);
        return TestPluginCountsRecord{counts[0], counts[1], counts[2], counts[3]};
    }
}

TEST(PluginLibrary, ALoadedPluginHearsDeviceEventsAndProfilerCallbacksUntilUnloaded)
{
    void* library = LoadPluginLibrary(LUDEX_TEST_PLUGIN_PATH, true);
    ASSERT_NE(nullptr, library) << LUDEX_TEST_PLUGIN_PATH;
    auto load = reinterpret_cast<TestPluginLoad>(FindPluginSymbol(library, "LudexTestPluginLoad"));
    auto unload = reinterpret_cast<TestPluginUnload>(FindPluginSymbol(library, "LudexTestPluginUnload"));
    ASSERT_TRUE(load != nullptr && unload != nullptr);
    // The answer is 1 only when the graphics, profiler and Metal interfaces were found and both
    // creation callbacks were accepted. Category callbacks have four slots, so this also relies on
    // earlier users having given theirs back.
    ASSERT_EQ(1, load(GetPluginInterfaceRegistry()));
    // Registering announces the existing categories and markers.
    const TestPluginCountsRecord loaded = CountsOf(library);
    EXPECT_GE(loaded.categories, int(kProfilerCategoryCount));

    // The events carry the renderer already in use, so they reach the plug-in without changing the
    // current type.
    const int32_t renderer = GetCurrentPluginRenderer();
    SendGfxDeviceEventToPlugins(renderer, 0);
    SendGfxDeviceEventToPlugins(renderer, 1);
    GetProfilerManagerPtr()->CreateMarker(kProfilerRender, "PluginLibraryTests.Marker");
    TestPluginCountsRecord heard = CountsOf(library);
    EXPECT_EQ(1, heard.initialised);
    EXPECT_EQ(1, heard.shutDown);
    // Compared with the reading taken after loading, because the markers announced at registration
    // are already in it.
    EXPECT_EQ(loaded.markers + 1, heard.markers);

    // The callbacks have to leave the engine's lists before dlclose, or a later event would call
    // into code that is no longer mapped. The library stays open a little longer so that its
    // counters can show nothing more arrived.
    unload();
    SendGfxDeviceEventToPlugins(renderer, 0);
    GetProfilerManagerPtr()->CreateMarker(kProfilerRender, "PluginLibraryTests.AfterUnload");
    heard = CountsOf(library);
    EXPECT_EQ(1, heard.initialised);
    EXPECT_EQ(loaded.markers + 1, heard.markers);
    dlclose(library);
}

TEST(PluginLibrary, MissingAndRefusingPluginsAreSkipped)
{
    LogCapture log;
    EXPECT_EQ(nullptr, LoadPluginLibrary("/nonexistent/libLudexMissingPlugin.so", true));
    const std::vector<std::string> messages = log.Messages();
    // The text after the prefix comes from the system's loader and varies, so only the start is
    // compared. Calling rfind with position 0 can match nowhere else.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
        return message.rfind("Plugins: Couldn't open /nonexistent/libLudexMissingPlugin.so, error: ", 0) == 0;
    }));

    // This library opens normally and exports the same functions; the refusal comes from its load
    // function, which returns 0 before it looks anything up. Nothing was registered, so dlclose
    // needs no unload call before it.
    void* refusing = LoadPluginLibrary(LUDEX_TEST_PLUGIN_REFUSING_PATH, true);
    ASSERT_NE(nullptr, refusing) << LUDEX_TEST_PLUGIN_REFUSING_PATH;
    auto load = reinterpret_cast<TestPluginLoad>(FindPluginSymbol(refusing, "LudexTestPluginLoad"));
    ASSERT_NE(nullptr, load);
    EXPECT_EQ(0, load(GetPluginInterfaceRegistry()));
    SendGfxDeviceEventToPlugins(GetCurrentPluginRenderer(), 0);
    const TestPluginCountsRecord heard = CountsOf(refusing);
    EXPECT_EQ(0, heard.initialised);
    EXPECT_EQ(0, heard.categories);
    dlclose(refusing);
}

TEST(PluginLibrary, DevicesAnnounceTheirStartAndStopToALoadedPlugin)
{
    void* library = LoadPluginLibrary(LUDEX_TEST_PLUGIN_PATH, true);
    ASSERT_NE(nullptr, library) << LUDEX_TEST_PLUGIN_PATH;
    auto load = reinterpret_cast<TestPluginLoad>(FindPluginSymbol(library, "LudexTestPluginLoad"));
    auto unload = reinterpret_cast<TestPluginUnload>(FindPluginSymbol(library, "LudexTestPluginUnload"));
    ASSERT_EQ(1, load(GetPluginInterfaceRegistry()));
    const int32_t rendererBefore = GetCurrentPluginRenderer();
    // The checks below are relative to this reading, since the counters need not be zero if the
    // library was already loaded earlier in the process.
    const TestPluginCountsRecord before = CountsOf(library);

    // Metal: made and destroyed by the test support.
    {
        // The device lives as long as this block, so the start is visible inside it and the stop
        // only after the closing brace.
        MetalDeviceTestSupport metal;
        EXPECT_EQ(before.initialised + 1, CountsOf(library).initialised);
        EXPECT_EQ(before.shutDown, CountsOf(library).shutDown);
        EXPECT_EQ(int32_t(kGfxRendererMetal), GetCurrentPluginRenderer());
    }
    EXPECT_EQ(before.shutDown + 1, CountsOf(library).shutDown);

    // OpenGL ES, where the machine has a display.
    GraphicsCaps savedCaps;
    std::string reason;
    // A null result means no OpenGL ES device could be started; the part is then skipped with the
    // reason printed, not failed.
    if (GfxDeviceGLES* gles = StartTestDeviceGLES(savedCaps, reason))
    {
        // Two above the first reading: one start from Metal and one from this device.
        EXPECT_EQ(before.initialised + 2, CountsOf(library).initialised);
        EXPECT_EQ(int32_t(gles->GetRenderer()), GetCurrentPluginRenderer());
        StopTestDeviceGLES(gles, savedCaps);
        EXPECT_EQ(before.shutDown + 2, CountsOf(library).shutDown);
    }
    else
        std::printf("OpenGL ES part skipped: %s\n", reason.c_str());

    unload();
    // The devices above set their own renderer type. This event puts the earlier one back, after
    // the plug-in has stopped listening.
    SendGfxDeviceEventToPlugins(rendererBefore, 0);
    dlclose(library);
}
