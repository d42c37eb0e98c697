// The player core's stages against recording services: the order of every stage, the failure
// texts, the debugger prompts shown once, the quit handshake refused or forced, and the runtime
// start and shutdown that do nothing in the wrong state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerProfilerMarkers.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    // Callbacks carry their user data as an untyped pointer, so the cast is right only if the
    // pointer registered with them was a RecordingPlayerCoreServices. The moment goes into the
    // same list as the service calls, which lets a test check the order between the two.
    void RecordMoment(void* services, const char* moment)
    {
        static_cast<RecordingPlayerCoreServices*>(services)->Record(moment);
    }
    void OnDidLoadGlobalManagers(void* s)
    {
        RecordMoment(s, "didLoadGlobalManagers");
    }
    void OnDidInitializeGraphics(void* s)
    {
        RecordMoment(s, "didInitializeGraphics");
    }
    void OnDidLoadGameManagerAssets(void* s)
    {
        RecordMoment(s, "didLoadGameManagerAssets");
    }
    void OnBeforeFirstSceneLoad(void* s)
    {
        RecordMoment(s, "beforeFirstSceneLoad");
    }
    void OnPlayerQuit(void* s)
    {
        RecordMoment(s, "playerQuit");
    }

    // The fixture installs one recorder both as the player core's services and as the user data of
    // five global callbacks, so a test compares a single merged list of calls. Tests that need a
    // fresh recorder assign a new value to m_Core instead of making another object: its address
    // stays the same and the registrations stay valid.
    class PlayerStartupTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Player core state outlives a single test, for example whether graphics are up or a
            // prompt was already shown, so it is dropped before the test body runs and again in
            // TearDown.
            ForgetPlayerCoreState();
            // This is a copy, taken before a test body can start the engine. TearDown assigns it
            // back through the reference that GetPlayerLoopCallbacks returns.
            m_SavedLoop = GetPlayerLoopCallbacks();
            SetPlayerCoreServices(&m_Core);
            GlobalCallbacks& callbacks = GlobalCallbacks::Get();
            callbacks.didLoadGlobalManagers.Register(&OnDidLoadGlobalManagers, &m_Core);
            callbacks.didInitializeGraphics.Register(&OnDidInitializeGraphics, &m_Core);
            callbacks.didLoadGameManagerAssets.Register(&OnDidLoadGameManagerAssets, &m_Core);
            callbacks.beforeFirstSceneLoad.Register(&OnBeforeFirstSceneLoad, &m_Core);
            callbacks.playerQuit.Register(&OnPlayerQuit, &m_Core);
        }
        void TearDown() override
        {
            // Each callback is taken off with the same function and user data it was registered
            // with. m_Core dies with the fixture, so an entry left behind, or a services pointer
            // not reset, would point at a destroyed object.
            GlobalCallbacks& callbacks = GlobalCallbacks::Get();
            callbacks.didLoadGlobalManagers.Unregister(&OnDidLoadGlobalManagers, &m_Core);
            callbacks.didInitializeGraphics.Unregister(&OnDidInitializeGraphics, &m_Core);
            callbacks.didLoadGameManagerAssets.Unregister(&OnDidLoadGameManagerAssets, &m_Core);
            callbacks.beforeFirstSceneLoad.Unregister(&OnBeforeFirstSceneLoad, &m_Core);
            callbacks.playerQuit.Unregister(&OnPlayerQuit, &m_Core);
            SetPlayerCoreServices(nullptr);
            ForgetPlayerCoreState();
            // The engine start fills the loop's step slots; later tests see the table as it was.
            GetPlayerLoopCallbacks() = m_SavedLoop;
            // Boot options and environment variables belong to the whole process. Clearing them
            // here rather than at the end of a test also covers a body that a failed ASSERT left
            // early.
            GetBootConfig().Clear();
            unsetenv("LUDEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        }

        bool InitNoGraphics() { return PlayerInitEngineNoGraphics(core::string("/b/Data"), core::string("/b")); }

        RecordingPlayerCoreServices m_Core;
        PlayerLoopCallbacks m_SavedLoop;
    };

    // A braced list with several entries needs parentheses around it inside EXPECT_EQ, because the
    // preprocessor splits macro arguments at commas that stand inside braces alone. A list of one
    // entry has no comma and can go without.
    typedef std::vector<std::string> Calls;
}

// The expected list fixes several dependencies: both resource remaps come before the engine start,
// the data archive is mounted before the managers file is looked for in the data folder, and the
// callback fires once the managers are loaded.
TEST_F(PlayerStartupTest, EngineWithoutGraphicsRunsItsStepsInOrder)
{
    LogCapture log;
    ASSERT_TRUE(InitNoGraphics());
    EXPECT_EQ(
        (Calls{"SetCurrentDirectory(/b/Data)", "CreatePersistentStore",
            "AddResourcePathRemap(library/ludex default resources -> /b/Data/ludex default resources)",
            "AddResourcePathRemap(resources/ludex_builtin_extra -> Resources/ludex_builtin_extra)",
            "InitializeEngineNoGraphics", "MountPlayerDataArchive(/b/Data, /b/Data/data.ludex3d)",
            "FileExistsAtPath(/b/Data/globalgamemanagers)", "LoadGlobalManagers(globalgamemanagers)",
            "didLoadGlobalManagers"}),
        m_Core.Calls());
    EXPECT_EQ("", log.ConsoleText());
}

TEST_F(PlayerStartupTest, EngineWithoutGraphicsStopsAtTheFirstFailureWithItsText)
{
    // Each case breaks one step through arrange, then names the full console text and the last
    // call that may be recorded. The lambdas capture nothing, which is what lets them convert to
    // the plain function pointer.
    struct Case
    {
        const char* name;
        void (*arrange)(RecordingPlayerCoreServices&);
        const char* text;
        const char* lastCall;
    };
    const Case cases[] = {
        {"engine core", [](RecordingPlayerCoreServices& c) { c.engineNoGraphicsStarts = false; },
            "PlayerInitEngineNoGraphics: InitializeEngine failed\n", "InitializeEngineNoGraphics"},
        {"no managers file", [](RecordingPlayerCoreServices& c) { c.fileExists = false; },
            "No GlobalGameManagers file was found at /b/Data, quitting player!\n",
            "FileExistsAtPath(/b/Data/globalgamemanagers)"},
        {"damaged managers",
            [](RecordingPlayerCoreServices& c) {
                // The loader's message is passed on with a prefix and a line break: this text
                // comes out as "PlayerInitEngineNoGraphics settings: Failed to load InputManager
                // (internal index #1)." followed by a newline.
                c.globalManagersError = "Failed to load InputManager (internal index #1).";
            },
            "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\n",
            "LoadGlobalManagers(globalgamemanagers)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The assignment drops the previous case's calls and its arranged failure together, so
        // that one failure is active at a time.
        m_Core = RecordingPlayerCoreServices();
        c.arrange(m_Core);
        LogCapture log;
        EXPECT_FALSE(InitNoGraphics());
        EXPECT_EQ(c.text, log.ConsoleText());
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was recorded.
        ASSERT_FALSE(m_Core.Calls().empty());
        EXPECT_EQ(c.lastCall, m_Core.Calls().back()) << "nothing runs after the failing step";
    }
}

TEST_F(PlayerStartupTest, EngineWithGraphicsRunsItsStepsInOrderAndStartsGraphicsOnce)
{
    LogCapture log;
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(
        (Calls{"InitializeEngineGraphics", "ApplyColorSpaceSRGBWrite", "didInitializeGraphics", "CheckGPUSupport",
            "LoadGameManagerAssets(globalgamemanagers, globalgamemanagers.assets)", "FinishGraphicsStart",
            "didLoadGameManagerAssets"}),
        m_Core.Calls());
    // The start prints the engine version after this text, so the test searches for the fixed part
    // instead of comparing the whole console.
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Initialize engine version: "));
    EXPECT_TRUE(IsGraphicsInitialized());

    m_Core.Clear();
    // Graphics are already up from the call above, so a second start reports success without
    // reaching the services.
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(m_Core.Calls().empty());
    // Graphics clean-up runs only while graphics are up.
    CleanupEngineGraphics();
    CleanupEngineGraphics();
    EXPECT_EQ(Calls{"ReleaseGraphicsResources"}, m_Core.Calls());
    EXPECT_FALSE(IsGraphicsInitialized());
}

TEST_F(PlayerStartupTest, GraphicsRestartStartsFromAFreshGlobalPassContext)
{
    ASSERT_TRUE(InitializeEngineGraphics());
    ASSERT_NE(nullptr, PeekGlobalPassContext());
    // This reference refers to the context that the clean-up below frees, so it must not be used
    // after that call. The state after the restart is read through a new pointer.
    ShaderPassContext& before = GetGlobalPassContext();
    // Both values are moved away from what a new context holds, no keywords and applyStencil 1. A
    // context that survived the restart would therefore fail the checks at the end.
    before.keywords.Enable(3);
    before.applyStencil = 0;

    CleanupEngineGraphics();
    EXPECT_EQ(nullptr, PeekGlobalPassContext()) << "graphics shut down free the context";

    ASSERT_TRUE(InitializeEngineGraphics());
    const ShaderPassContext* after = PeekGlobalPassContext();
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(after->keywords.IsEmpty());
    EXPECT_EQ(1, after->applyStencil);
    CleanupEngineGraphics();
}

// A suite of its own, so that no earlier graphics start in the same process made the scaler.
class PlayerGraphicsStartTest : public PlayerStartupTest
{
};

TEST_F(PlayerGraphicsStartTest, MakesTheDynamicResolutionScaler)
{
    if (DynamicResolutionScaler::IsCreated())
        GTEST_SKIP() << "an earlier test in this process made the scaler";
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_TRUE(DynamicResolutionScaler::IsCreated());
}

TEST_F(PlayerStartupTest, EngineWithGraphicsFailuresPrintTheirTexts)
{
    struct Case
    {
        void (*arrange)(RecordingPlayerCoreServices&);
        const char* text;
    };
    const Case cases[] = {
        {[](RecordingPlayerCoreServices& c) { c.graphicsStarts = false; },
            "PlayerInitEngineGraphics: InitializeEngineGraphics failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.gpuReason = "no shader model 3.5"; },
            "PlayerInitEngineGraphics: GPU not supported; no shader model 3.5\n"},
        {[](RecordingPlayerCoreServices& c) {
             c.gameManagerAssetsError = "PreloadData is missing. It should always be there.";
         },
            "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The second and third cases fail after graphics have started. Without this reset the next
        // case would find graphics already up and skip that step, and the first case's failure
        // could not show if it were moved later in the table.
        ForgetPlayerCoreState();
        m_Core = RecordingPlayerCoreServices();
        c.arrange(m_Core);
        LogCapture log;
        EXPECT_FALSE(PlayerInitEngineGraphics());
        const std::string console = log.ConsoleText();
        // The sizes are unsigned, so a console shorter than the expected text would make the
        // subtraction below wrap round to a huge offset. With 100 characters of console and a text
        // of 40, the comparison starts at offset 60.
        ASSERT_GE(console.size(), std::string(c.text).size());
        // Just the end of the console is compared, because a start that gets far enough prints
        // other lines, such as the engine version, before the failure.
        EXPECT_EQ(c.text, console.substr(console.size() - std::string(c.text).size())) << console;
        EXPECT_FALSE(m_Core.Contains("didLoadGameManagerAssets"));
    }
}

TEST_F(PlayerStartupTest, DebuggerPromptsAreShownOncePerProcessWhenAskedFor)
{
    LogCapture log;
    const char* const arguments[] = {"-unused"};
    GetBootConfig().InitFromText(arguments, 0, "wait-for-native-debugger=1\n");
    EXPECT_TRUE(InitNoGraphics());
    // The second start runs without forgetting the player core state in between, so the count of
    // one below shows that the prompt is remembered across starts.
    EXPECT_TRUE(InitNoGraphics());
    EXPECT_EQ(1u, m_Core.Count("ShowDebugDialog(You can attach a native debugger now if you want)"));
    // The native prompt comes before the first engine step, even before the current directory is
    // set.
    EXPECT_EQ("ShowDebugDialog(You can attach a native debugger now if you want)", m_Core.Calls().front());

    // The environment variable asks for the managed prompt like the boot option does; it comes
    // after the GPU check and before the managers' assets.
    GetBootConfig().Clear();
    setenv("LUDEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    m_Core.Clear();
    EXPECT_TRUE(PlayerInitEngineGraphics());
    // The repeated start goes through the GPU check and the asset load again although graphics are
    // up. That is why both appear twice in the expected list while the prompt appears once, in the
    // first round.
    EXPECT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(
        (Calls{"CheckGPUSupport", "ShowDebugDialog(You can attach a managed debugger now if you want)",
            "LoadGameManagerAssets(globalgamemanagers, globalgamemanagers.assets)", "CheckGPUSupport",
            "LoadGameManagerAssets(globalgamemanagers, globalgamemanagers.assets)"}),
        m_Core.Only({"CheckGPUSupport", "ShowDebugDialog", "LoadGameManagerAssets"}));

    // Without either, no prompt.
    ForgetPlayerCoreState();
    // The state was forgotten just before this, so a missing prompt now means that nobody asked
    // for it, not that it had been shown earlier.
    unsetenv("LUDEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    m_Core.Clear();
    EXPECT_TRUE(InitNoGraphics());
    EXPECT_TRUE(PlayerInitEngineGraphics());
    EXPECT_FALSE(m_Core.Contains("ShowDebugDialog"));
}

// A clean-up before any start, a second start and a second clean-up must all add nothing, so the
// final list holds one start and one shutdown. Shutdown runs the cleanups while the file system
// still exists and releases all memory last.
TEST_F(PlayerStartupTest, RuntimeStartAndShutdownDoNothingInTheWrongState)
{
    RuntimeCleanup();
    EXPECT_TRUE(m_Core.Calls().empty());
    RuntimeInitialize();
    RuntimeInitialize();
    EXPECT_TRUE(IsRuntimeStarted());
    RuntimeCleanup();
    RuntimeCleanup();
    EXPECT_FALSE(IsRuntimeStarted());
    EXPECT_EQ((Calls{"InitializeMainThreadMemory", "CreateFileSystem", "RunInitializers", "RunCleanups",
                  "DestroyFileSystem", "ReleasePlayerLoopStorage", "ReleaseAllMemory"}),
        m_Core.Calls());
}

// Both paths share the empty scene and the callback; they differ in the last step, where the
// splash screen start stands in place of the scene load. Both return null here.
TEST_F(PlayerStartupTest, FirstSceneLoadsAfterTheEmptySceneUnlessAVRSplashTakesItOver)
{
    EXPECT_EQ(nullptr, PlayerStartFirstScene(false));
    EXPECT_EQ((Calls{"CreateEmptyActiveScene", "beforeFirstSceneLoad", "LoadFirstScene(sync)"}), m_Core.Calls());

    m_Core.Clear();
    m_Core.hasVRDevice = true;
    m_Core.vrSplashScreen = true;
    EXPECT_EQ(nullptr, PlayerStartFirstScene(true));
    EXPECT_EQ((Calls{"CreateEmptyActiveScene", "beforeFirstSceneLoad", "StartVRSplashScreen"}), m_Core.Calls());
}

TEST_F(PlayerStartupTest, QuitRefusedByTheScriptsIsCancelledUnlessForced)
{
    // Refused and not forced: the flags are taken back and the player runs on.
    m_Core.scriptsWantToQuit = false;
    EXPECT_FALSE(PlayerCleanup(false));
    // The recorder keeps the pause state it saw while the scripts were being asked. It can't be
    // read afterwards, since a refused quit has set the player running again by the time
    // PlayerCleanup returns.
    EXPECT_EQ(kPlayerPaused, m_Core.pauseStateWhenAskedToQuit) << "the quit runs paused";
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ((Calls{"SetQuitFlags(true, true, 0)", "Send(OnApplicationQuit)", "ScriptsWantToQuit",
                  "SetQuitFlags(false, false, 0)"}),
        m_Core.Calls());

    // Refused but forced: the whole sequence, in order, and the player stays paused.
    m_Core.Clear();
    // A forced quit still asks the scripts, as ScriptsWantToQuit in the list shows, but goes on to
    // CallScriptApplicationQuit whatever they answer. The playerQuit callback fires after the
    // scenes are unloaded and before the preload manager, the world and the managed runtime are
    // taken down.
    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_EQ(
        (Calls{"SetQuitFlags(true, true, 0)", "Send(OnApplicationQuit)", "ScriptsWantToQuit",
            "CallScriptApplicationQuit", "StopAllAudio", "SetPointerOutsideWindow", "ResetCursorLock",
            "StopLoadingAndUnloadScenes", "playerQuit", "DestroyPreloadManager", "SavePreferences", "ShutdownInput",
            "AcquireGfxThreadOwnership", "DestroyWorldForShutdown", "ReleaseClassTables", "CleanupModules",
            "ReleaseBuiltinGPUResources", "StopBatchDelete", "DestroyScreenManager", "CleanupJobQueues",
            "DestroyPersistentStore", "StopAsyncReadManager", "ShutdownManagedRuntime", "CleanupJobSystem",
            "MarkSerializationShutDown"}),
        m_Core.Calls());

    // Accepted: no need to force.
    m_Core = RecordingPlayerCoreServices();
    // PlayerWantsToQuit covers more than the question: once the quit is accepted it has already
    // stopped loading and unloaded the scenes by the time it returns true.
    EXPECT_TRUE(PlayerWantsToQuit(false));
    EXPECT_TRUE(m_Core.Contains("StopLoadingAndUnloadScenes"));

    // Without player settings there is no one to ask.
    m_Core = RecordingPlayerCoreServices();
    m_Core.hasSettings = false;
    // The refusal is set on purpose: the quit still goes through, and the empty call list shows
    // that neither the quit flags nor the scripts were touched.
    m_Core.scriptsWantToQuit = false;
    EXPECT_TRUE(PlayerWantsToQuit(false));
    EXPECT_TRUE(m_Core.Calls().empty());
}

namespace
{
    // Writes a marker event into the same list as the service calls, for example "begin Initialize
    // Player". An event type other than begin is recorded as an end.
    void RecordStageMarker(const ProfilerMarker* marker, uint16_t eventType, uint16_t, const void*, void* services)
    {
        std::string call(eventType == kProfilerMarkerEventBegin ? "begin " : "end ");
        static_cast<RecordingPlayerCoreServices*>(services)->Record(call.append(marker->GetName()));
    }
}

TEST_F(PlayerStartupTest, EachStageRunsInsideItsMarkerAlsoWhenItFails)
{
    ProfilerMarker* const markers[] = {&PlayerMarkers::gInitializePlayer, &PlayerMarkers::gInitializeGraphics,
        &PlayerMarkers::gLoadFirstScene};
    // The markers' callback lists point straight at these stack nodes, so the nodes must stay
    // alive for as long as they are linked.
    ProfilerMarkerCallbackNode nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i] = ProfilerMarkerCallbackNode{&RecordStageMarker, &m_Core, nullptr};
        // The node is filled in before its address is stored, and the release order keeps those
        // writes visible to a thread that loads the head with acquire. The store replaces the
        // head, so this node becomes the whole list.
        __atomic_store_n(markers[i]->GetCallbackListHead(), &nodes[i], __ATOMIC_RELEASE);
    }
    struct Case
    {
        const char* marker;
        bool failing;
        void (*run)();
    };
    const Case cases[] = {
        {"Initialize Player", false, [] { PlayerInitEngineNoGraphics(core::string("/b/Data"), core::string("/b")); }},
        {"Initialize Player", true, [] { PlayerInitEngineNoGraphics(core::string("/b/Data"), core::string("/b")); }},
        {"Initialize Graphics", false, [] { PlayerInitEngineGraphics(); }},
        {"LoadFirstScene", false, [] { PlayerStartFirstScene(false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.marker) + (c.failing ? " failing" : ""));
        m_Core = RecordingPlayerCoreServices();
        // The failing flag acts on the engine start without graphics, so it has an effect in the
        // "Initialize Player" cases alone. There the end event must still follow the failed
        // InitializeEngineNoGraphics.
        m_Core.engineNoGraphicsStarts = !c.failing;
        LogCapture log;
        c.run();
        // Three entries mean a begin, an end and at least one call between them, so the marker is
        // shown to enclose real work. Stopping here also keeps front() and back() off an empty
        // list.
        ASSERT_LE(3u, m_Core.Calls().size());
        EXPECT_EQ(std::string("begin ") + c.marker, m_Core.Calls().front());
        EXPECT_EQ(std::string("end ") + c.marker, m_Core.Calls().back());
    }
    for (ProfilerMarker* marker : markers)
        __atomic_store_n(marker->GetCallbackListHead(), nullptr, __ATOMIC_RELEASE);
}

TEST(PlayerMarkersTest, AreMadeInOrderWithTheirCategoriesAndFlags)
{
    const char* const expected[][2] = {{"Initialize Player", "Loading"}, {"Initialize Graphics", "Render"},
        {"LoadFirstScene", "Loading"}, {"PlayerInitState", "Other"}, {"Device.Present", "Render"},
        {"Graphics.PresentAndSync", "Render"}, {"PlayerEndOfFrame", "Scripts"}, {"PlayerCleanupCachedData", "GUI"},
        {"XR.WaitForTargetFPS", "VSync"}, {"Loading.UpdateWebStream", "PlayerLoop"},
        {"Loading.UpdatePreloading", "PlayerLoop"}, {"Cleanup Unused Cached Data", "PlayerLoop"},
        {"ProcessRemoteInput", "Other"}, {"GlobalEventQueue", "PlayerLoop"},
        {"SwitchToStandaloneDefaultSettings", "Loading"}, {"Initialize All BuiltinResources", "Loading"}};
    // The static list holds the most recent first.
    std::vector<const ProfilerMarker*> list;
    // Inserting at the front turns the list round into creation order: markers made as A, B, C are
    // visited as C, B, A and end up as A, B, C.
    for (const ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        list.insert(list.begin(), m);
    size_t first = 0;
    // Markers made elsewhere in the program may come before the player's, so the check starts at
    // the player's first one and needs its sixteen to stand next to each other.
    while (first < list.size() && list[first] != &PlayerMarkers::gInitializePlayer)
        ++first;
    // If the first marker isn't found, first equals the list's size and this fails, which stops
    // the test before the loop reads past the end. With 40 markers and no match, 56 is compared
    // with 40.
    ASSERT_LE(first + 16, list.size());
    for (size_t i = 0; i < 16; ++i)
    {
        const ProfilerMarker& marker = *list[first + i];
        EXPECT_STREQ(expected[i][0], marker.GetName());
        EXPECT_STREQ(expected[i][1], GetProfilerCategoryName(marker.GetCategory())) << expected[i][0];
        EXPECT_EQ(8, marker.GetFlags()) << expected[i][0];
    }
}
