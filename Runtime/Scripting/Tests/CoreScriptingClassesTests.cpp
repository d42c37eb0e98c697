// The generated Core record, its proxies and invoke wrappers, and the player loop's managed types.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/ManagedSceneCallbacks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"
#include "artifacts/iOS/codegenerator/CoreScriptingProxies.h"

using namespace BridgeTests;

namespace
{
    // Assembly and namespace for direct lookups, whose results are compared with what the record
    // and the player loop hold.
    constexpr const char* kCore = "LudexEngine.CoreModule.dll";
    constexpr const char* kPlayerLoop = "LudexEngine.Experimental.PlayerLoop";

    // Gives the tests numbered access to the generated record and a quick way to rebuild it.
    // Member treats the record as an array of pointers, so the numbers used in the tests depend on
    // the order of its table: inserting a member shifts all numbers after it.
    class CoreScriptingClassesTest : public ScriptingBridgeTest
    {
    protected:
        // Member n of the record, numbered from 1 as in its table.
        static void* Member(int n) { return reinterpret_cast<void* const*>(&GetCoreScriptingClasses())[n - 1]; }
        // Gives "Class.Method", for example "Application.Internal_ApplicationWantsToQuit" for
        // member 25. The member must be a non-null method: the cast from void* is unchecked, and a
        // class member passed here would be read as a method.
        static std::string MethodText(void* member)
        {
            ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(member);
            return std::string(ScriptingApi::ClassName(ScriptingApi::MethodClass(method))) + "." +
                ScriptingApi::MethodName(method);
        }
        // Searches the proxies in table order and returns the first whose path matches, or null.
        // Paths have no namespace but do include outer types, as in "EarlyUpdate/ClearLines".
        static const ScriptingClassProxy* ProxyOf(const char* typePath)
        {
            for (int i = 0; i < kCoreScriptingProxyCount; ++i)
                if (std::string(GetCoreScriptingProxy(i).typePath) == typePath)
                    return &GetCoreScriptingProxy(i);
            return nullptr;
        }
        // Counts how often a function stands in a callback list. A result of 1 proves both that it
        // was registered and that it was not registered twice.
        static int Registrations(const CallbackArray& list, void (*function)())
        {
            int count = 0;
            for (uint32_t i = 0; i < list.GetCount(); ++i)
                count += list.GetEntry(i).function == reinterpret_cast<void*>(function) ? 1 : 0;
            return count;
        }
        // Empties and refills the common classes, which also runs the modules' clean-up and set-up
        // callbacks, without loading the assemblies again. Method pointers therefore stay valid
        // across it, and a renamed method keeps its new name.
        void Reload()
        {
            CommonScriptingClasses::Clear(m_Manager->GetCommonClasses());
            CommonScriptingClasses::Init(m_Manager->GetCommonClasses());
        }
    };

    // Renames a managed method for its lifetime, so that lookups by its name miss it.
    class MethodRename
    {
    public:
        // m_Name is read through m_Method, so m_Method has to stay declared first: members are
        // initialized in declaration order, not in the order written here.
        MethodRename(ScriptingMethodPtr method, const char* name) : m_Method(ToOstrel(method)), m_Name(m_Method->name)
        {
            // Stores the pointer and does not copy the text, so the name passed in must outlive
            // this object. A string literal does.
            m_Method->name = name;
        }
        // Restoring in the destructor also covers a failed ASSERT, which returns from the test in
        // the middle of the scope.
        ~MethodRename() { m_Method->name = m_Name; }
        // A copy would put the old name back when it is destroyed, while the other object still
        // counts on the new one.
        MethodRename(const MethodRename&) = delete;
        MethodRename& operator=(const MethodRename&) = delete;

    private:
        ostrel::Method* m_Method;
        const char* m_Name;
    };

    // Replacement body for a managed method that raises an exception. The tests search for its
    // message text in the log or in the exception slot, so the two must stay the same.
    ostrel::Object* Throwing(const ostrel::Method*, void*, void**)
    {
        ostrel::ThrowNew("System", "InvalidOperationException", "managed side failed");
    }
    // Starts false, so that a call with true leaves a visible change.
    bool s_SeenFocus = false;
    // An invoker receives an array of pointers to the arguments, so the boolean is read through
    // args[0] and not from it.
    ostrel::Object* RecordFocus(const ostrel::Method*, void*, void** args)
    {
        s_SeenFocus = *static_cast<bool*>(args[0]);
        return nullptr;
    }
    std::vector<std::string> s_SceneEvents;
    // Formats the first count arguments as integers, each with a space before it. Arguments 5 and
    // 1 give " 5 1", which RecordLoaded turns into "loaded 5 1". The count must not exceed what
    // the method takes, since nothing here checks it.
    std::string Handles(void** args, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(*static_cast<int32_t*>(args[i]));
        return text;
    }
    ostrel::Object* RecordLoaded(const ostrel::Method*, void*, void** args)
    {
        s_SceneEvents.push_back("loaded" + Handles(args, 2));
        return nullptr;
    }
    ostrel::Object* RecordUnloaded(const ostrel::Method*, void*, void** args)
    {
        s_SceneEvents.push_back("unloaded" + Handles(args, 1));
        return nullptr;
    }
    // The two values are recorded in argument order, so a caller that swapped the old and the new
    // scene would give "active 7 5" and fail the test.
    ostrel::Object* RecordActive(const ostrel::Method*, void*, void** args)
    {
        s_SceneEvents.push_back("active" + Handles(args, 2));
        return nullptr;
    }
    // For a by-reference parameter, args[0] is the address of the caller's own variable, so
    // writing through it is how the result gets back.
    ostrel::Object* SetByRefTrue(const ostrel::Method*, void*, void** args)
    {
        *static_cast<bool*>(args[0]) = true;
        return nullptr;
    }
}

TEST_F(CoreScriptingClassesTest, RecordMembersAreTheTablesInOrderAndAllResolve)
{
    LogCapture log;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Every logged lookup finds its class or method in the core module.
    EXPECT_EQ(0u, log.Count()) << (log.Count() != 0 ? log.Entries()[0].message : "");
    // The numbered checks below rely on the table's order. A changed total is an early sign that
    // these numbers need another look.
    EXPECT_EQ(363, kCoreScriptingClassesMemberCount);

    // Members 21 and 25 are methods while 255 and 362 are classes, so these samples catch a shift
    // in either kind of entry.
    EXPECT_EQ("APIUpdaterRuntimeHelpers.GetMovedFromAttributeDataForType", MethodText(Member(21)));
    EXPECT_EQ("Application.Internal_ApplicationWantsToQuit", MethodText(Member(25)));
    EXPECT_EQ(CoreClass("Object"), Member(255));
    EXPECT_EQ(core.object, Member(255));
    EXPECT_EQ(CoreClass("MonoBehaviour"), core.monoBehaviour);
    EXPECT_EQ(Scripting::FindClass(kCore, "LudexEngine", "WaitForSeconds"), Member(362));

    // Generic classes by their metadata name; nested types through their outer types.
    ASSERT_NE(nullptr, core.exposedReference_1);
    EXPECT_STREQ("ExposedReference`1", ScriptingApi::ClassName(core.exposedReference_1));
    ASSERT_NE(nullptr, core.profilerMarker_AutoScope);
    EXPECT_EQ(core.profilerMarker, ScriptingApi::ClassDeclaringClass(core.profilerMarker_AutoScope));
    ASSERT_NE(nullptr, core.earlyUpdate_ClearLines);
    EXPECT_STREQ("ClearLines", ScriptingApi::ClassName(core.earlyUpdate_ClearLines));
    EXPECT_EQ(core.earlyUpdate, ScriptingApi::ClassDeclaringClass(core.earlyUpdate_ClearLines));
    // Both classes have the simple name ClearLines and differ only in their outer type. A lookup
    // that ignored the outer type would return the same class for both.
    EXPECT_NE(core.earlyUpdate_ClearLines, core.fixedUpdate_ClearLines);
}

TEST_F(CoreScriptingClassesTest, RecordIsBuiltOnceAndRebuiltWithTheAssemblies)
{
    // The address must stay the same between calls, which lets callers keep a reference to the
    // record.
    const CoreScriptingClasses* first = &GetCoreScriptingClasses();
    EXPECT_EQ(first, &GetCoreScriptingClasses());
    EXPECT_EQ(1, Registrations(GetScriptingClassesInitCallbacks(), &InitializeCoreScriptingClasses));
    EXPECT_EQ(1, Registrations(GetScriptingClassesCleanupCallbacks(), &CleanupCoreScriptingClasses));

    // A reload rebuilds the record at once: a method that has gone missing is reported then,
    // once, and only its member is null.
    ScriptingMethodPtr focus = GetCoreScriptingClasses().application_InvokeFocusChanged;
    ASSERT_NE(nullptr, focus);
    {
        // The rename lasts to the end of this block, so the second Reload below finds the method
        // under its old name again.
        MethodRename rename(focus, "Renamed");
        LogCapture log;
        Reload();
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Unable to find method InvokeFocusChanged in [LudexEngine.CoreModule.dll]LudexEngine.Application",
            log.Entries()[0].message);
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        EXPECT_EQ(nullptr, core.application_InvokeFocusChanged);
        // These other Application methods must still resolve: one failed lookup does not stop the
        // rest of the build.
        EXPECT_NE(nullptr, core.application_InvokeDeepLinkActivated);
        EXPECT_NE(nullptr, core.application_InvokeOnBeforeRender);
        EXPECT_EQ(1u, log.Count());  // reading the record builds nothing more
    }
    LogCapture log;
    Reload();
    EXPECT_EQ(0u, log.Count());
    // The same pointer comes back because Reload leaves the assemblies loaded and repeats just the
    // lookups.
    EXPECT_EQ(focus, GetCoreScriptingClasses().application_InvokeFocusChanged);
    // Built, freed and built again: the callbacks stay registered once.
    EXPECT_EQ(1, Registrations(GetScriptingClassesInitCallbacks(), &InitializeCoreScriptingClasses));
    EXPECT_EQ(1, Registrations(GetScriptingClassesCleanupCallbacks(), &CleanupCoreScriptingClasses));
}

TEST_F(CoreScriptingClassesTest, WithoutTheCoreAssemblyEachBuildLogsEveryLoggedMemberOnce)
{
    // A new manager is needed so that the load starts from an assembly list without the core
    // module.
    Object::DestroyObject(m_Manager);
    m_Manager = NewNative<MonoManager>();
    dynamic_array<core::string> names(kMemTempAlloc);
    // The list names LudexEngine.dll alone, so lookups in LudexEngine.CoreModule.dll have no
    // assembly to search.
    names.push_back(core::string("LudexEngine.dll"));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.push_back(0);
    m_Manager->SetAssemblyList(names, types);
    // The load builds the record (its synchronization-context call goes through it), then frees
    // and builds it again with the common classes: each build logs every missing logged member.
    LogCapture log;
    m_Manager->AwakeFromLoad(0);
    // 190 logged classes and 82 logged methods; the 91 silent members log nothing.
    ASSERT_EQ(2 * 272u, log.Count());
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Works on a copy of the log, taken once the load is over, so the indexes below stay fixed.
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // The 544 messages are two equal runs of 272. The first run starts at entry 0 and has its
    // first method message at 17; the second starts at 272 and has it at 289.
    for (size_t build : {size_t(0), size_t(272)})
    {
        EXPECT_EQ(
            "Unable to find type [LudexEngine.CoreModule.dll]Ludex.Collections.DeallocateOnJobCompletionAttribute",
            entries[build].message);
        EXPECT_EQ("Unable to find method GetMovedFromAttributeDataForType in "
                  "[LudexEngine.CoreModule.dll]LudexEngine._Scripting.APIUpdating.APIUpdaterRuntimeHelpers",
            entries[build + 17].message);  // after the 17 logged classes of members 2-18
    }
    // Covers the silent members too: 190 classes, 82 methods and 91 silent members make up the
    // 363.
    for (int n = 1; n <= kCoreScriptingClassesMemberCount; ++n)
        EXPECT_EQ(nullptr, Member(n)) << n;
    // Reading the record with every member null must not start another build, or the log would
    // grow by 272 messages on each access.
    EXPECT_EQ(&core, &GetCoreScriptingClasses());
    EXPECT_EQ(2 * 272u, log.Count());

    // Wrappers of missing methods do nothing and answer the default.
    EXPECT_FALSE(Scripting::LudexEngine::ApplicationProxy::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(nullptr,
        Scripting::LudexEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystemProxy::
            Internal_BuiltinRuntimeReflectionSystem_New());
}

TEST_F(CoreScriptingClassesTest, ProxiesRegisterUnderTheirNamesAndResolveWithTheAssemblies)
{
    ScriptingProxyRegistry* registry = ScriptingProxyRegistry::Get();
    ASSERT_NE(nullptr, registry);
    const dynamic_array<ScriptingProxyRegistry::Entry>& entries = registry->GetEntries();
    // The size stands for "not found". The loop also stops when first changes, so the earliest
    // match wins.
    size_t first = entries.size();
    for (size_t i = 0; i < entries.size() && first == entries.size(); ++i)
        if (std::string(entries[i].name) == "::Scripting::Ludex::Collections::AllocatorProxy")
            first = i;
    // If the first proxy was not found, first equals the size and this check fails. It also keeps
    // the indexing below within the list.
    ASSERT_LE(first + kCoreScriptingProxyCount, entries.size());

    struct Named
    {
        int number;  // from 1, in registration order
        const char* name;
    };
    const Named names[] = {
        {1, "::Scripting::Ludex::Collections::AllocatorProxy"},
        {20, "::Scripting::Ludex::Profiling::ProfilerMarker::AutoScopeProxy"},
        {21, "::Scripting::LudexEngine::_Scripting::APIUpdating::APIUpdaterRuntimeHelpersProxy"},
        {29, "::Scripting::LudexEngine::ObjectProxy"},
        {64, "::Scripting::LudexEngine::Events::LudexEvent_1Proxy"},
        {67, "::Scripting::LudexEngine::Events::LudexEvent_4Proxy"},
        {82, "::Scripting::LudexEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy"},
        {206, "::Scripting::LudexEngine::ExposedReference_1Proxy"},
        {314, "::Scripting::LudexEngine::WaitForSecondsProxy"},
    };
    // Numbers count from 1, so number 20 is read at first + 19.
    for (const Named& n : names)
        EXPECT_STREQ(n.name, entries[first + size_t(n.number) - 1].name) << n.number;
    // A set drops duplicates, so two proxies with the same name would make it smaller than the
    // proxy count.
    std::set<std::string> unique;
    for (int i = 0; i < kCoreScriptingProxyCount; ++i)
        unique.insert(entries[first + size_t(i)].name);
    EXPECT_EQ(size_t(kCoreScriptingProxyCount), unique.size());

    // Resolved by the manager's load: the Object proxy caches m_CachedPtr's offset.
    const ScriptingClassProxy& object = Scripting::LudexEngine::ObjectProxy::Get();
    EXPECT_EQ(CoreClass("Object"), object.klass);
    // A strong handle keeps its target from being collected until the handle is freed, which the
    // clean-up below is checked for.
    EXPECT_EQ(GCHANDLE_STRONG, object.arrayHolder.GetWeakness());
    // Held as a reference, so the same accessor can be read again after the clean-up.
    const ScriptingFieldAccessor& cachedPtr = Scripting::LudexEngine::ObjectProxy::CachedPtr();
    EXPECT_STREQ("CachedPtr", cachedPtr.name);
    EXPECT_EQ(ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(CoreClass("Object"), "m_CachedPtr")),
        cachedPtr.offset);
    // The offset equals the header size, so m_CachedPtr lies directly behind the object header.
    // Code that reads the native pointer at a fixed place depends on this.
    EXPECT_EQ(kScriptingObjectHeaderSize, cachedPtr.offset);
    // Every type resolves, the events of four arguments too.
    for (int i = 0; i < kCoreScriptingProxyCount; ++i)
        EXPECT_NE(nullptr, GetCoreScriptingProxy(i).klass) << GetCoreScriptingProxy(i).typePath;
    // This index counts from 0: entry 66 is number 67 in the table above.
    EXPECT_STREQ("LudexEvent`4", GetCoreScriptingProxy(66).typePath);
    // Step types with equal inner names are different classes.
    const char* const pairs[][2] = {{"EarlyUpdate/ClearLines", "FixedUpdate/ClearLines"},
        {"PreUpdate/UpdateVideo", "PostLateUpdate/UpdateVideo"},
        {"EarlyUpdate/UpdateCanvasRectTransform", "PostLateUpdate/UpdateCanvasRectTransform"},
        {"Update/ScriptRunDelayedDynamicFrameRate", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate"}};
    for (const auto& pair : pairs)
    {
        const ScriptingClassProxy* a = ProxyOf(pair[0]);
        const ScriptingClassProxy* b = ProxyOf(pair[1]);
        ASSERT_TRUE(a != nullptr && b != nullptr) << pair[0];
        // Both sides must be non-null before they are compared, since a null and a valid class
        // would also count as different.
        ASSERT_NE(nullptr, a->klass) << pair[0];
        ASSERT_NE(nullptr, b->klass) << pair[1];
        EXPECT_NE(a->klass, b->klass) << pair[0];
    }

    // A clean-up releases every proxy.
    CommonScriptingClasses::Clear(m_Manager->GetCommonClasses());
    for (int i = 0; i < kCoreScriptingProxyCount; ++i)
    {
        EXPECT_EQ(nullptr, GetCoreScriptingProxy(i).klass) << i;
        EXPECT_FALSE(GetCoreScriptingProxy(i).arrayHolder.HasTarget()) << i;
    }
    // An accessor that is not resolved holds offset -1 and a null field. Zero would not do as a
    // marker, because it looks like a real offset.
    EXPECT_EQ(-1, cachedPtr.offset);
    EXPECT_EQ(nullptr, cachedPtr.field);
}

TEST_F(CoreScriptingClassesTest, InvokeWrappersPassArgumentsAndReportExceptions)
{
    using Scripting::LudexEngine::ApplicationProxy;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    LogCapture log;

    EXPECT_TRUE(ApplicationProxy::Internal_ApplicationWantsToQuit());  // nothing cancels the quit
    {
        // Replacing the managed body shows what the wrapper really passes, without running the
        // engine's own handlers.
        InvokerSwap swap(core.application_InvokeFocusChanged, &RecordFocus);
        ApplicationProxy::InvokeFocusChanged(true);
        EXPECT_TRUE(s_SeenFocus);
    }
    EXPECT_EQ(0u, log.Count());

    // With a slot the exception lands there and nothing is logged.
    {
        InvokerSwap swap(core.application_Internal_ApplicationWantsToQuit, &Throwing);
        // Starts null, so a non-null value afterwards can come only from the wrapper.
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_FALSE(ApplicationProxy::Internal_ApplicationWantsToQuit(&exception));
        ASSERT_NE(nullptr, exception);
        EXPECT_EQ("managed side failed", MessageOf(exception));
        EXPECT_EQ(0u, log.Count());

        // Without one the invocation logs it and the boolean answer is false.
        EXPECT_FALSE(ApplicationProxy::Internal_ApplicationWantsToQuit());
        // Exactly one entry: the earlier call with a slot added none, so this one belongs to the
        // call without a slot.
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find("managed side failed"));
    }

    // A boolean passed by reference is read back.
    using Scripting::LudexEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapperProxy;
    InvokerSwap swap(
        core.scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes,
        &SetByRefTrue);
    // Starts false, so true proves that the managed write reached this variable and not a
    // temporary copy.
    bool result = false;
    ScriptableRuntimeReflectionSystemWrapperProxy::Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(
        ScriptingApi::NewObject(core.scriptableRuntimeReflectionSystemWrapper), result);
    EXPECT_TRUE(result);
}

TEST_F(CoreScriptingClassesTest, TheEnginesQuitVoteLogsAThrowingVoteAndCountsItAsNo)
{
    EnginePlayerCoreServices services;
    LogCapture log;
    // The vote passes while the managed method runs normally. This makes the no below the result
    // of the exception alone.
    EXPECT_TRUE(services.ScriptsWantToQuit());
    InvokerSwap swap(GetCoreScriptingClasses().application_Internal_ApplicationWantsToQuit, &Throwing);
    EXPECT_FALSE(services.ScriptsWantToQuit());
    // The exception is logged once and goes no further, so the caller sees an ordinary false.
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("managed side failed"));
}

TEST_F(CoreScriptingClassesTest, SceneEventsReachTheManagedSceneManagerAndAThrowingHandlerIsLogged)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The list is static and would otherwise still hold events from an earlier run of this test.
    s_SceneEvents.clear();
    {
        // The three handlers append to one list, so the comparison below checks the order of the
        // calls as well as their arguments.
        InvokerSwap loaded(core.sceneManager_Internal_SceneLoaded, &RecordLoaded);
        InvokerSwap unloaded(core.sceneManager_Internal_SceneUnloaded, &RecordUnloaded);
        InvokerSwap active(core.sceneManager_Internal_ActiveSceneChanged, &RecordActive);
        ManagedSceneCallbacks::SceneLoaded(5, 1);
        ManagedSceneCallbacks::ActiveSceneChanged(5, 7);
        ManagedSceneCallbacks::SceneUnloaded(5);
    }
    EXPECT_EQ((std::vector<std::string>{"loaded 5 1", "active 5 7", "unloaded 5"}), s_SceneEvents);

    LogCapture log;
    InvokerSwap throwing(core.sceneManager_Internal_SceneLoaded, &Throwing);
    // The call has to return normally even though the handler throws. The exception ends up in the
    // log, not with the native caller.
    ManagedSceneCallbacks::SceneLoaded(5, 0);
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("managed side failed"));
}

TEST_F(CoreScriptingClassesTest, PlayerLoopTypeSlotsAreSetFromTheCoreRecord)
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Nothing sets the type or hook slots before the loop is built, apart from the hooks that
    // modules install when they start (the input module's before-render update, the UI module's
    // canvas preparation, geometry emission and overlay drawing, the GUI's repaint, the XR frame hooks, the
    // text rendering module's expiry of cached text layouts).
    for (int i = 0; i < PlayerLoopCallbacks::kStepSlotCount; ++i)
        EXPECT_EQ(nullptr, loop.types[i]) << i;
    // Step slots come first and hook slots run from kStepSlotCount up to kSlotCount. A module that
    // begins to install a hook when it starts must be added to this list, or the check fails for
    // its slot.
    for (int i = PlayerLoopCallbacks::kStepSlotCount; i < PlayerLoopCallbacks::kSlotCount; ++i)
        if (i != PlayerLoopCallbacks::kHookNewInputBeforeRender &&
            i != PlayerLoopCallbacks::kHookCanvasWillRenderCanvases &&
            i != PlayerLoopCallbacks::kHookCanvasEmitGeometry &&
            i != PlayerLoopCallbacks::kHookCanvasEmitGeometryFirst &&
            i != PlayerLoopCallbacks::kHookCanvasRenderOverlays && i != PlayerLoopCallbacks::kHookIMGUIRepaint &&
            i != PlayerLoopCallbacks::kHookXRFrameStarted && i != PlayerLoopCallbacks::kHookXRFrameComplete &&
            i != PlayerLoopCallbacks::kHookXRAfterPresent && i != PlayerLoopCallbacks::kHookTextRenderingCleanup)
        {
            EXPECT_EQ(nullptr, loop.slots[i]) << i;
        }

    PlayerLoopCallback installed = loop.slots[3];
    // A callback that does nothing serves as a marker. It shows later whether setting the types
    // touched the callback of the same slot.
    loop.slots[3] = [] {};
    const PlayerLoopCallback mine = loop.slots[3];
    loop.SetManagedTypes();
    struct Slot
    {
        int slot;
        const char* path;
    };
    // Samples from several phases, including slots 13 and 36, whose types share the inner name
    // ClearLines and must still differ.
    const Slot slots[] = {{0, "Initialization/PlayerUpdateTime"}, {13, "EarlyUpdate/ClearLines"},
        {36, "FixedUpdate/ClearLines"}, {57, "Update/ScriptRunBehaviourUpdate"},
        {72, "PostLateUpdate/ScriptRunDelayedDynamicFrameRate"}, {109, "PostLateUpdate/ProfilerEndFrame"}};
    for (const Slot& s : slots)
    {
        ASSERT_NE(nullptr, loop.types[s.slot]) << s.slot;
        EXPECT_EQ(Scripting::FindClass(kCore, kPlayerLoop, s.path), loop.types[s.slot]) << s.slot;
    }
    EXPECT_NE(loop.types[13], loop.types[36]);
    // If two steps shared a type, the set would be smaller than the number of steps. A null would
    // count as one more distinct value, so it is checked for separately.
    std::set<ScriptingClassPtr> distinct(loop.types, loop.types + PlayerLoopCallbacks::kStepSlotCount);
    EXPECT_EQ(size_t(PlayerLoopCallbacks::kStepSlotCount), distinct.size());
    EXPECT_EQ(0u, distinct.count(nullptr));

    // Building again stores the same types and leaves the callbacks alone.
    ScriptingClassPtr before[PlayerLoopCallbacks::kStepSlotCount];
    // Copies the pointers, because the second call writes to the same array and there would be
    // nothing left to compare with.
    std::copy(loop.types, loop.types + PlayerLoopCallbacks::kStepSlotCount, before);
    loop.SetManagedTypes();
    EXPECT_TRUE(std::equal(before, before + PlayerLoopCallbacks::kStepSlotCount, loop.types));
    EXPECT_EQ(mine, loop.slots[3]);
    // The callbacks are shared beyond this test, so the original goes back into the slot;
    // otherwise that step would go on running the empty marker.
    loop.slots[3] = installed;
}
