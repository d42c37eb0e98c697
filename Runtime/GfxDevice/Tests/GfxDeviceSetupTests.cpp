/*
 * Checks how the graphics device is chosen, created, announced and torn down, along with the
 * threading mode and frame sync point picked on the way. The tests steer this through boot option
 * text, batch mode, a factory override and a set of hooks, then read the result back through the
 * global accessors. Hooks and factory append names to one shared step list, so the order of events
 * can be compared as a whole. The device under test is mostly a recording one that lists the calls
 * it receives. All of this is process-wide state, so the fixture saves and restores it around each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceProfilerMarkers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Leaves the boot configuration, the threading mode, the set-up hooks, the factory and the
    // session kind as it found them.
    class GfxDeviceSetupTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            m_Hooks = GetGfxDeviceSetupHooks();
            m_Batchmode = IsBatchmode();
            // The list is static and outlives a fixture instance, so steps logged by an earlier
            // test have to be dropped here.
            s_Steps.clear();
        }
        void TearDown() override
        {
            // Goes first, while the hooks set by the test are still in place, so the teardown of a
            // device left installed reports to those hooks and not to the saved ones.
            DestroyGfxDevice();
            GetBootConfig().Clear();
            SetGfxThreadingMode(m_Mode);
            SetGfxDeviceSetupHooks(m_Hooks);
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetBatchmode(m_Batchmode);
        }

        // The text holds one option per line, as key=value or a bare key. Tests call this
        // repeatedly without clearing in between, so their tables count on each call replacing the
        // options of the one before.
        static void Boot(const char* text) { GetBootConfig().InitFromText(nullptr, 0, text); }

    public:
        // Static and public because the free functions and captureless lambdas that log into it
        // have no fixture instance to go through.
        static std::vector<std::string> s_Steps;

    private:
        GfxThreadingMode m_Mode;
        GfxDeviceSetupHooks m_Hooks;
        bool m_Batchmode;
    };

    std::vector<std::string> GfxDeviceSetupTest::s_Steps;

    void Step(const char* name)
    {
        GfxDeviceSetupTest::s_Steps.push_back(name);
    }

    // Has the signature of a device factory and logs the type it was asked for, telling only
    // OpenGL ES 3 (type 11) apart from the rest. The new device belongs to the global device slots
    // once installed, and DestroyGfxDevice frees it.
    GfxDevice* MakeRecordingDevice(int type)
    {
        Step(type == kGfxRendererOpenGLES3x ? "factory 11" : "factory other");
        return LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
    }

    // Not reset by the fixture, so a test that reads it sets it to zero first.
    int s_BeforeCreation = 0;
    void CountBeforeCreation()
    {
        ++s_BeforeCreation;
    }

    // Filled when the installFrameSyncCallbacks hook runs, so a test can play the part of the
    // player loop and call them by hand. They are null until a device has been initialised with
    // the recording hooks.
    void (*s_AfterScriptUpdate)() = nullptr;
    void (*s_AfterScriptLateUpdate)() = nullptr;

    // Builds hooks that log a step instead of doing the work. The argument answers which graphics
    // API is selected; null is enough for a test that never calls InitializeGfxDevice.
    GfxDeviceSetupHooks RecordingHooks(int (*api)())
    {
        GfxDeviceSetupHooks hooks;
        hooks.getSelectedGraphicsAPI = api;
        hooks.completeGraphicsCaps = [] { Step("caps"); };
        hooks.createRenderTextureMap = [] { Step("render texture map"); };
        hooks.createGPUFenceManager = [] { Step("fence manager"); };
        hooks.activateBackBuffer = [] { Step("back buffer"); };
        hooks.installFrameSyncCallbacks = [](void (*a)(), void (*b)()) {
            s_AfterScriptUpdate = a;
            s_AfterScriptLateUpdate = b;
            Step("player loop");
        };
        hooks.notifyGfxInited = [] { Step("inited"); };
        hooks.handOverPendingBufferReleases = [](GfxDevice&) { Step("hand over releases"); };
        hooks.flushPendingBufferReleases = [](GfxDevice&) { Step("flush releases"); };
        hooks.retireCompletedGPUFences = [] { Step("retire fences"); };
        hooks.shutdownShaderCaches = [] { Step("shader caches"); };
        hooks.destroyRenderTextureMap = [] { Step("destroy render texture map"); };
        hooks.destroyGPUFenceManager = [] { Step("destroy fence manager"); };
        return hooks;
    }
}

TEST_F(GfxDeviceSetupTest, BootOptionsSelectTheThreadingMode)
{
    // The default for an interactive session depends on the machine running the test: one
    // processor gives direct mode, two or more give threaded mode.
    const GfxThreadingMode interactiveDefault = SystemInfo::GetProcessorCount() < 2
        ? kGfxThreadingModeDirect
        : kGfxThreadingModeThreaded;
    struct Case
    {
        const char* boot;
        bool interactive;
        GfxThreadingMode expected;
    };
    // Several rules show here. Direct wins over mt, and st wins over mt. A bare key counts as on,
    // and values are read without regard to case. A value that is neither on nor off, such as
    // maybe, is treated as if the option were absent. Disabling mt rendering gives direct mode
    // interactively but leaves batch mode at its usual non-threaded client.
    const Case cases[] = {
        {"", true, interactiveDefault},
        {"", false, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-direct=1\nforce-gfx-mt=1\n", true, kGfxThreadingModeDirect},
        {"force-gfx-st=yes\nforce-gfx-mt=1\n", true, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-mt\n", false, kGfxThreadingModeThreaded},
        {"gfx-disable-mt-rendering=yes\n", true, kGfxThreadingModeDirect},
        {"gfx-disable-mt-rendering=yes\n", false, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-st=maybe\n", false, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-st=maybe\n", true, interactiveDefault},
        {"force-gfx-direct=off\nforce-gfx-mt=ON\n", true, kGfxThreadingModeThreaded},
    };
    for (const Case& c : cases)
    {
        Boot(c.boot);
        SetBatchmode(!c.interactive);
        EXPECT_EQ(SelectGfxThreadingMode(), c.expected) << c.boot << " interactive " << c.interactive;
    }
}

TEST_F(GfxDeviceSetupTest, ThreadingModeIsAdjustedForTheDeviceType)
{
    struct Case
    {
        GfxThreadingMode mode;
        int type;
        GfxThreadingMode expected;
    };
    // Native jobs stay as they are on PS4, Direct3D 12 and Vulkan, and drop to legacy jobs on
    // Metal, Xbox One, Null and Direct3D 11. The OpenGL rows turn any job mode into plain
    // threading. Switch goes the other way, from legacy up to native. PS Vita and the numbers 9,
    // 24 and 40 end in direct mode whatever was asked.
    const Case cases[] = {
        {kGfxThreadingModeNativeJobs, kGfxRendererMetal, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererPS4, kGfxThreadingModeNativeJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererD3D12, kGfxThreadingModeNativeJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererVulkan, kGfxThreadingModeNativeJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererXboxOne, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererNull, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeNativeJobs, kGfxRendererD3D11, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeLegacyJobs, kGfxRendererOpenGLES3x, kGfxThreadingModeThreaded},
        {kGfxThreadingModeNativeJobs, kGfxRendererOpenGLES20, kGfxThreadingModeThreaded},
        {kGfxThreadingModeJobsDirect, kGfxRendererOpenGLES3x, kGfxThreadingModeThreaded},
        {kGfxThreadingModeJobsDirect, kGfxRendererMetal, kGfxThreadingModeJobsDirect},
        {kGfxThreadingModeLegacyJobs, kGfxRendererMetal, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeThreaded, kGfxRendererOpenGLCore, kGfxThreadingModeThreaded},
        {kGfxThreadingModeLegacyJobs, kGfxRendererSwitch, kGfxThreadingModeNativeJobs},
        {kGfxThreadingModeThreaded, 9, kGfxThreadingModeDirect},
        {kGfxThreadingModeNonThreadedClient, kGfxRendererPSVita, kGfxThreadingModeDirect},
        {kGfxThreadingModeThreaded, 24, kGfxThreadingModeDirect},
        {kGfxThreadingModeThreaded, 40, kGfxThreadingModeDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustThreadingModeForDevice(c.mode, c.type), c.expected) << c.mode << " type " << c.type;
}

TEST_F(GfxDeviceSetupTest, LegacyJobsOnTheSwitchTypePrintTwoLines)
{
    LogCapture log;
    EXPECT_EQ(AdjustThreadingModeForDevice(kGfxThreadingModeLegacyJobs, kGfxRendererSwitch),
        kGfxThreadingModeNativeJobs);
    EXPECT_EQ(log.ConsoleText(),
        "Your project uses PlayerSettings.graphicsJobMode=GraphicsJobsMode.Legacy(1).\n"
        "Legacy Graphics Jobs are not supported on Nintendo Switch (NVN). Reverting to Native Graphics Jobs instead.\n");
    // The message reaches the console text alone; it must not be counted as a log entry.
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(GfxDeviceSetupTest, JobsSyncOptionAndDeviceTypeNames)
{
    struct SyncCase
    {
        const char* boot;
        int expected;
    };
    // The argument 1 passed below is the current sync point, and it comes back unchanged when the
    // option is missing, has no value or has an unknown one such as never. Known names match in
    // any case, so WAIT-FOR-PRESENT gives 3.
    const SyncCase syncCases[] = {
        {"", 1},
        {"gfx-jobs-sync=end-of-frame\n", 0},
        {"gfx-jobs-sync=After-Script-Update\n", 1},
        {"gfx-jobs-sync=after-script-late-update\n", 2},
        {"gfx-jobs-sync=WAIT-FOR-PRESENT\n", 3},
        {"gfx-jobs-sync=never\n", 1},
        {"gfx-jobs-sync\n", 1},
    };
    for (const SyncCase& c : syncCases)
    {
        Boot(c.boot);
        EXPECT_EQ(ApplyFrameSyncPointOption(1), c.expected) << c.boot;
    }

    struct NameCase
    {
        int type;
        const char* name;
    };
    // The types are written as plain numbers, which pins the values as well as the names. Unused
    // numbers inside the range, such as 0, 5 and 19, give an empty string, while 24 and 30 give
    // the unknown text. EXPECT_STREQ tells an empty string from null, so a null result would fail.
    const NameCase names[] = {{2, "Direct3D 11"}, {4, "Null"}, {8, "OpenGL ES 2"}, {11, "OpenGL ES 3"}, {12, "PS Vita"},
        {13, "PS4"}, {14, "Xbox One"}, {16, "Metal"}, {17, "OpenGL Core"}, {18, "Direct3D 12"}, {21, "Vulkan"},
        {22, "Nintendo Switch (NVN)"}, {23, "Xbox One D3D12"}, {5, ""}, {0, ""}, {19, ""}, {24, "Unknown device type"},
        {30, "Unknown device type"}};
    for (const NameCase& c : names)
        EXPECT_STREQ(GetDeviceTypeName(c.type), c.name) << c.type;
}

TEST_F(GfxDeviceSetupTest, RecordingDeviceIsInstalledAndDestroyedThroughTheGlobals)
{
    bool destroyed = false;
    RecordingGfxDevice* device = LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetDestroyedFlag(&destroyed);
    // The same device goes into both slots, and DestroyGfxDevice has to free it once and clear
    // both.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    ASSERT_FALSE(IsNullGfxDevice());
    EXPECT_EQ(&GetGfxDevice(), device);
    EXPECT_EQ(&GetRealGfxDevice(), device);
    // The recording device reports the null renderer and yet IsNullGfxDevice is false above, so
    // that check cannot be based on the renderer type.
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);

    // The device frees the texture ids it owns when it goes. Counted once they are made: making an id
    // takes a waiting one back once more than the reuse delay wait, as after many earlier tests.
    for (int i = 0; i < 3; ++i)
        device->CreateOwnedTextureID();
    const uint32_t freedBefore = GetFreedTextureIDCount();
    // The texts the device reported go with it.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Lab GPU";
    caps.vendorString = "Lab";
    caps.versionString = "Lab 1.0";
    caps.fullVersionString = "Lab 1.0.7";
    caps.driverVersionString = "n/a";

    DestroyGfxDevice();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(caps.rendererString.empty() && caps.vendorString.empty() && caps.versionString.empty() &&
        caps.fullVersionString.empty() && caps.driverVersionString.empty());
    EXPECT_TRUE(IsNullGfxDevice());
    // The getters fall back to the shared null device and stay usable after teardown, whereas the
    // Installed functions expose the raw slots, which must now be null.
    EXPECT_EQ(&GetGfxDevice(), &GetNullGfxDevice());
    EXPECT_EQ(&GetRealGfxDevice(), &GetNullGfxDevice());
    EXPECT_EQ(InstalledGfxDevice(), nullptr);
    EXPECT_EQ(InstalledRealGfxDevice(), nullptr);  // not left pointing at the freed device
    EXPECT_EQ(GetFreedTextureIDCount(), freedBefore + 3);
    DestroyGfxDevice();  // a second call finds nothing to do
}

TEST_F(GfxDeviceSetupTest, InitialisingWithoutAFactoryReturnsNullAndInstallsNothing)
{
    s_BeforeCreation = 0;
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Register(CountBeforeCreation);
    // Answer 5 leads to no device, even with a factory override installed, as
    // ShellAnswersPickTheDeviceType shows.
    SetGfxDeviceSetupHooks(RecordingHooks([] { return 5; }));
    // Fixes the mode regardless of processor count, which also fixes the threaded=0 in the console
    // line expected below.
    Boot("force-gfx-st=1\n");
    LogCapture log;

    EXPECT_EQ(InitializeGfxDevice(), nullptr);
    // The callback fires before creation is attempted, so it is counted even though no device
    // results.
    EXPECT_EQ(s_BeforeCreation, 1);
    EXPECT_TRUE(IsNullGfxDevice());
    EXPECT_EQ(InstalledRealGfxDevice(), nullptr);
    // The mode selected from the boot options stays in force after the failure.
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreadedClient);
    EXPECT_TRUE(s_Steps.empty());  // nothing after the failed creation ran
    // XR plug-in discovery, which runs right before the device is made, prints its own line.
    std::string console = log.ConsoleText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // If the line had no newline, npos + 1 would wrap to 0 and nothing would be erased.
    if (console.rfind("[XR] ", 0) == 0)
        console.erase(0, console.find('\n') + 1);
    EXPECT_EQ(console, "GfxDevice: creating device client; threaded=0\n");
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    // The fixture does not undo this registration, so without it the counter would keep being
    // called by later tests.
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Unregister(CountBeforeCreation);
}

TEST_F(GfxDeviceSetupTest, FailedCreationRestoresTheModeItAdjusted)
{
    // Every type here has no factory; the adjusted mode must not survive the failure.
    struct Case
    {
        GfxThreadingMode mode;
        int type;
    };
    // These pairs make the adjustment change the mode before creation fails: native jobs on Null
    // become legacy, threaded on 9 becomes direct, and legacy on Switch becomes native. Reading
    // back the original mode therefore proves a restore and not a mode that was never touched.
    const Case cases[] = {{kGfxThreadingModeNativeJobs, kGfxRendererNull}, {kGfxThreadingModeThreaded, 9},
        {kGfxThreadingModeLegacyJobs, kGfxRendererSwitch}, {kGfxThreadingModeJobsDirect, kGfxRendererNull}};
    LogCapture log;
    for (const Case& c : cases)
    {
        SetGfxThreadingMode(c.mode);
        EXPECT_EQ(CreateGfxDeviceWithMode(c.type, 0), nullptr);
        EXPECT_EQ(GetGfxThreadingMode(), c.mode) << c.type;
    }
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererNull), nullptr);
}

TEST_F(GfxDeviceSetupTest, DevicesRegisterTheTypesTheyServe)
{
    const int served[] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore, kGfxRendererMetal};
    for (int type : served)
        EXPECT_NE(FindRealGfxDeviceCreateFunction(type), nullptr) << type;
    // Mixes numbers outside the range, namely -1, the type count and 1000, with ones inside it
    // that have no registered function. Both kinds must give null, so a lookup has to check its
    // bounds before indexing.
    const int unserved[] = {-1, 0, kGfxRendererD3D11, kGfxRendererNull, 9, kGfxRendererVulkan, kGfxRendererTypeCount,
        1000};
    for (int type : unserved)
        EXPECT_EQ(FindRealGfxDeviceCreateFunction(type), nullptr) << type;
    RegisterRealGfxDeviceCreateFunction(kGfxRendererTypeCount, &MakeRecordingDevice);  // out of range: ignored
    EXPECT_EQ(FindRealGfxDeviceCreateFunction(kGfxRendererTypeCount), nullptr);
}

TEST_F(GfxDeviceSetupTest, StartUpCreatesAnnouncesAndTearsDownInOrder)
{
    SetRealGfxDeviceFactoryOverride(MakeRecordingDevice);
    // Answer 3 selects OpenGL ES 3, which the factory logs as "factory 11".
    SetGfxDeviceSetupHooks(RecordingHooks([] { return 3; }));
    Boot("force-gfx-direct=1\ngfx-jobs-sync=WAIT-FOR-PRESENT\n");
    const int32_t savedFenceSupport = GetGraphicsCaps().gpuFenceSupport;
    // Without GPU fence support no fence manager is made.
    GetGraphicsCaps().gpuFenceSupport = 0;
    ASSERT_NE(InitializeGfxDevice(), nullptr);
    EXPECT_EQ(std::count(s_Steps.begin(), s_Steps.end(), "fence manager"), 0);
    DestroyGfxDevice();
    // Drops the start-up and teardown steps of the first run, so the comparison below sees the
    // second run alone.
    s_Steps.clear();
    GetGraphicsCaps().gpuFenceSupport = 1;

    GfxDevice* device = InitializeGfxDevice();
    // Put back before the assertion that follows, since a failing ASSERT leaves the test at once
    // and the caps are global.
    GetGraphicsCaps().gpuFenceSupport = savedFenceSupport;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(InstalledGfxDevice(), device);
    EXPECT_EQ(InstalledRealGfxDevice(), device);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    EXPECT_EQ(device->GetFrameSyncPoint(), kGfxJobsSyncWaitForPresent);
    // The order matters as much as the content: the caps are completed before the fence manager,
    // whose creation depends on them, and the announcement comes last, when everything else is in
    // place.
    const std::vector<std::string> startUp = {"factory 11", "caps", "render texture map", "fence manager",
        "back buffer", "player loop", "inited"};
    EXPECT_EQ(s_Steps, startUp);

    // The player-loop callbacks wait only at the chosen point.
    RecordingGfxDevice& recording = static_cast<RecordingGfxDevice&>(*device);
    s_Steps.clear();
    // Both pointers were set by the "player loop" step checked above. The device waits for
    // present, so these two points must leave it and the hooks untouched.
    s_AfterScriptUpdate();
    s_AfterScriptLateUpdate();
    EXPECT_TRUE(recording.Calls().empty());
    EXPECT_TRUE(s_Steps.empty());
    RunFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    EXPECT_EQ(recording.CountOf("SyncAllAsyncJobs"), 1u);

    s_Steps.clear();
    DestroyGfxDevice();
    // Pending buffer releases are flushed first, because that hook is handed the device and needs
    // it alive.
    const std::vector<std::string> teardown = {"flush releases", "shader caches", "destroy render texture map",
        "destroy fence manager"};
    EXPECT_EQ(s_Steps, teardown);
    EXPECT_EQ(InstalledRealGfxDevice(), nullptr);
}

TEST_F(GfxDeviceSetupTest, ShellAnswersPickTheDeviceType)
{
    // Static so that the captureless lambda below can read the answer for the current row.
    static int s_Api = 0;
    struct Case
    {
        int api;
        const char* factory;
    };
    // Answer 3 asks the factory for OpenGL ES 3, while 2 and 4 ask for other types. With 0 and 5
    // no device is made, although the override would build one for any type.
    const Case cases[] = {{2, "factory other"}, {3, "factory 11"}, {4, "factory other"}, {0, nullptr}, {5, nullptr}};
    SetRealGfxDeviceFactoryOverride(MakeRecordingDevice);
    Boot("force-gfx-direct=1\n");
    for (const Case& c : cases)
    {
        s_Api = c.api;
        // Only the API answer is set, so the step list holds the factory entry alone.
        GfxDeviceSetupHooks hooks;
        hooks.getSelectedGraphicsAPI = [] { return s_Api; };
        SetGfxDeviceSetupHooks(hooks);
        s_Steps.clear();
        GfxDevice* device = InitializeGfxDevice();
        EXPECT_EQ(device != nullptr, c.factory != nullptr) << c.api;
        if (c.factory)
        {
            EXPECT_EQ(s_Steps, std::vector<std::string>{c.factory}) << c.api;
        }
        // Run for each row so the next InitializeGfxDevice starts with empty slots; after a row
        // without a device it finds nothing to do.
        DestroyGfxDevice();
    }
}

TEST_F(GfxDeviceSetupTest, FrameSyncPointSyncsJobsAtItsPointOnly)
{
    ScopedRecordingGfxDevice scoped;
    RecordingGfxDevice& device = scoped.Device();
    SetGfxDeviceSetupHooks(RecordingHooks(nullptr));
    // Static because the frame callback below captures nothing.
    static std::vector<int> s_Phases;
    s_Phases.clear();
    device.AddFrameCallback([](GfxDevice&, int phase) { s_Phases.push_back(phase); });
    device.SetFrameSyncPoint(kGfxJobsSyncAfterScriptUpdate);
    RunFrameSyncPoint(kGfxJobsSyncAlways);  // start from no handles
    // The run above reached the device, the hooks and the callback, so all three records are
    // emptied before the real checks.
    device.ClearCalls();
    s_Steps.clear();
    s_Phases.clear();

    RunFrameSyncPoint(kGfxJobsSyncAfterScriptLateUpdate);
    RunFrameSyncPoint(kGfxJobsSyncEndOfFrame);
    EXPECT_TRUE(device.Calls().empty());
    EXPECT_TRUE(s_Phases.empty());

    GeometryJobSlots& jobs = GetGeometryJobSlots();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(jobs.AllocateHandle(), i);
    // Sets the value the device hands out for its next CPU fence, here 7, so it can be followed
    // through the calls.
    device.SetNextCPUFence(7);
    RunFrameSyncPoint(kGfxJobsSyncAfterScriptUpdate);
    // Three handles were allocated, so the job count synced is 3, and the fence inserted at the
    // end is the 7 set above.
    const std::vector<std::string> calls = {"SyncAllAsyncJobs", "SyncAsyncJobCount(3)", "InsertCPUFence(7)"};
    EXPECT_EQ(device.Calls(), calls);
    EXPECT_EQ(s_Phases, (std::vector<int>{0, 1}));
    // Fences are retired once before the pending releases are handed over and once after.
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"retire fences", "hand over releases", "retire fences"}));

    // The next frame's first handle on the main thread waits for that fence, once.
    device.ClearCalls();
    // Numbering starts again at 0, which shows that the sync point reset the handle count.
    EXPECT_EQ(jobs.AllocateHandle(), 0);
    EXPECT_EQ(jobs.AllocateHandle(), 1);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"WaitOnCPUFence(7)"});
    // Fence 0 stands for no fence. Syncing once more with it replaces the pending fence in the
    // global job slots, so later handles have nothing to wait for.
    device.SetNextCPUFence(0);
    RunFrameSyncPoint(kGfxJobsSyncAlways);
    EXPECT_EQ(jobs.GetPendingFence(), 0u);
}

// Needs no fixture, since it only reads markers that register themselves when they are
// constructed.
TEST(GfxDeviceMarkersTest, AreMadeInOrderWithTheirCategoriesAndFlags)
{
    const struct
    {
        const char* name;
        const char* category;
        int flags;
    } expected[] = {{"WaitForRenderJobs", "Render", 8}, {"EndGraphicsJobs", "Render", 8},
        {"EndDynamicVBOFrame", "Render", 8}, {"Texture.WaitForAsyncUpload", "Loading", 8},
        {"ComputeSkinningDispatch", "Render", 8}, {"RenderLoopDevice.Idle", "Render", 0}};
    // The static list holds the most recent first.
    std::vector<const ProfilerMarker*> list;
    // Inserting at the front turns the newest-first list into construction order.
    for (const ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        list.insert(list.begin(), m);
    // Other markers may come earlier in the list, so the start of the group is found by address.
    size_t first = 0;
    while (first < list.size() && list[first] != &GfxDeviceMarkers::gWaitForRenderJobs)
        ++first;
    // Also covers a marker that was not found: first then equals the size, the check fails, and
    // the loop never indexes past the end.
    ASSERT_LE(first + 6, list.size());
    for (size_t i = 0; i < 6; ++i)
    {
        // The six must be adjacent as well as in order, so a marker defined between them would
        // shift the rest and fail the test.
        const ProfilerMarker& marker = *list[first + i];
        EXPECT_STREQ(expected[i].name, marker.GetName());
        EXPECT_STREQ(expected[i].category, GetProfilerCategoryName(marker.GetCategory())) << expected[i].name;
        EXPECT_EQ(expected[i].flags, marker.GetFlags()) << expected[i].name;
    }
}
