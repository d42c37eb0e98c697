/*
 * Tests ordered startup and shutdown callbacks, the lazily built static object that relies on
 * them, and one-time module registration. Callbacks append to a shared trace that is read and
 * emptied after each pass, so every comparison covers one pass only. The static object is followed
 * through construction, the shutdown pass and renewed use by counting constructor and destructor
 * calls. Registered nodes belong to the tests, which unlink them before they go out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    std::vector<std::string> g_Trace;

    // The list links to the node itself, so a TracedNode must neither move nor die while
    // registered.
    struct TracedNode
    {
        InitCleanupRegistration node;
        std::string name;
    };

    void TraceInit(void* userData)
    {
        g_Trace.push_back("init " + static_cast<TracedNode*>(userData)->name);
    }
    void TraceCleanup(void* userData)
    {
        g_Trace.push_back("cleanup " + static_cast<TracedNode*>(userData)->name);
    }

    // The node's own address goes along as user data, which is how the shared callbacks find the
    // name to trace. Switching off a flag registers null for that half.
    void Register(TracedNode& n, const char* name, int order, bool withInit = true, bool withCleanup = true)
    {
        n.name = name;
        InitCleanupRegistration::Register(&n.node, withInit ? &TraceInit : nullptr,
            withCleanup ? &TraceCleanup : nullptr, order, &n);
    }

    // Returns the events since the last call, joined by commas, and empties the trace for the next
    // pass.
    std::string TakeTrace()
    {
        std::string s;
        for (const std::string& t : g_Trace)
            s += (s.empty() ? "" : ",") + t;
        g_Trace.clear();
        return s;
    }
}

TEST(InitCleanupRegistration, PassesRunByOrderThenAddress)
{
    // The exact traces below hold only while no other registration is on the list.
    ScopedInitCleanupList isolated;
    g_Trace.clear();
    TracedNode nodes[5];
    // nodes[1] and nodes[2] tie on order: the lower address runs first and is cleaned up last.
    Register(nodes[2], "tieHigh", 0);
    // Registered out of order on purpose: the trace must follow the order value and then the
    // address, not the time of registration.
    Register(nodes[0], "late", 1);
    Register(nodes[1], "tieLow", 0);
    Register(nodes[3], "first", -1000000);
    // Has nothing to run at startup, yet the startup pass still marks it, so its cleanup runs
    // later.
    Register(nodes[4], "cleanupOnly", -10, false, true);

    RunAllInitializers();
    EXPECT_EQ(TakeTrace(), "init first,init tieLow,init tieHigh,init late");

    // A second pass initialises only what was registered since.
    TracedNode added;
    Register(added, "added", -5);
    RunAllInitializers();
    EXPECT_EQ(TakeTrace(), "init added");

    RunAllCleanups();
    // Exact reverse of the sorted order. The late arrival with order -5 takes its place between 0
    // and -10, although it was initialised last.
    EXPECT_EQ(TakeTrace(),
        "cleanup late,cleanup tieHigh,cleanup tieLow,cleanup added,cleanup cleanupOnly,cleanup first");
    // A cleanup runs once per startup pass, so a second shutdown pass finds nothing to do.
    RunAllCleanups();
    EXPECT_EQ(TakeTrace(), "");

    // Unlinking from the head, the middle and the tail leaves the rest intact.
    InitCleanupRegistration::Unregister(&added.node);
    InitCleanupRegistration::Unregister(&nodes[1].node);
    InitCleanupRegistration::Unregister(&nodes[2].node);
    // The shutdown pass made the nodes ready to be initialised again; of the three left,
    // "cleanupOnly" has no init callback and stays silent.
    RunAllInitializers();
    EXPECT_EQ(TakeTrace(), "init first,init late");
    // The nodes are locals, and the list would point at dead stack memory if they stayed linked.
    for (int i : {0, 3, 4})
        InitCleanupRegistration::Unregister(&nodes[i].node);
}

TEST(InitCleanupRegistration, CleanupWithoutStartupPassDoesNotRun)
{
    ScopedInitCleanupList isolated;
    g_Trace.clear();
    TracedNode n;
    Register(n, "cleanupOnly", 0, false, true);
    // No startup pass has marked the node, so its cleanup is skipped even though there was no init
    // callback to wait for.
    RunAllCleanups();
    EXPECT_EQ(TakeTrace(), "");
    InitCleanupRegistration::Unregister(&n.node);
}

namespace
{
    // Counts its own lifetimes. The constructor counter is atomic because the first use is raced
    // by threads; destruction happens on the test's thread alone.
    struct Counted
    {
        static std::atomic<int> constructed;
        static int destroyed;
        explicit Counted(MemLabelId l) : label(l) { ++constructed; }
        ~Counted() { ++destroyed; }
        MemLabelId label;
        int value = 7;
    };
    std::atomic<int> Counted::constructed{0};
    int Counted::destroyed = 0;
}

TEST(RuntimeStatic, ConstructsOnceAndIsDestroyedByTheShutdownPass)
{
    ScopedInitCleanupList isolated;
    Counted::constructed = 0;
    Counted::destroyed = 0;
    {
        RuntimeStatic<Counted> lazy(kMemTest, 16, "Area", "a name that is longer than thirty-one characters");
        EXPECT_STREQ(lazy.GetAreaName(), "Area");
        // Names are cut to 31 characters plus the terminator, and a null name is stored as an
        // empty string.
        EXPECT_STREQ(lazy.GetObjectName(), "a name that is longer than thir");
        EXPECT_EQ(strlen(lazy.GetObjectName()), 31u);
        lazy.SetNames(nullptr, "x");
        EXPECT_STREQ(lazy.GetAreaName(), "");

        RunAllInitializers();
        // The lazy form is not built by the startup pass, only by its first use.
        EXPECT_FALSE(lazy.IsInitialized());

        // Several threads race to the first use; one object is built.
        std::vector<std::thread> threads;
        std::atomic<Counted*> seen[4] = {};
        // The index is captured by value, since the loop changes it while the threads run; each
        // thread writes its own slot.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { seen[i] = lazy.Get(); });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(Counted::constructed.load(), 1);
        for (auto& s : seen)
            EXPECT_EQ(s.load(), lazy.Get());
        EXPECT_EQ(lazy->label.identifier, kMemTest.identifier);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(lazy.Get()) % 16, 0u);

        RuntimeStatic<Counted, true> eager(kMemTest);
        // A second pass is needed because eager was registered after the first. The true argument
        // makes this pass build the object, which brings the count to two with lazy's.
        RunAllInitializers();
        EXPECT_TRUE(eager.IsInitialized());
        EXPECT_EQ(Counted::constructed.load(), 2);

        RunAllCleanups();
        EXPECT_EQ(Counted::destroyed, 2);
        EXPECT_FALSE(lazy.IsInitialized());
        EXPECT_FALSE(eager.IsInitialized());

        // Used again after the shutdown pass: built again, and not destroyed by another pass.
        EXPECT_EQ(lazy->value, 7);
        RunAllCleanups();
        EXPECT_EQ(Counted::destroyed, 2);
        lazy.Destroy();
    }
    // Two objects were destroyed by the shutdown pass and one by Destroy. Leaving the scope adds
    // nothing, as neither static holds an object by then.
    EXPECT_EQ(Counted::destroyed, 3);
}

namespace
{
    int g_ModuleRegistrations = 0;
    int g_RegisteredCallbackCalls = 0;
    int g_ModuleInitialized = 0;
    // Only the address matters, as a mark that can be found again in the class lists.
    const int kTestTypeList = 0;

    void TestModuleInitialize()
    {
        g_ModuleInitialized = 1;
    }
    void TestModuleCleanup()
    {
        g_ModuleInitialized = 0;
    }
    void TestModuleStatic() {}

    // Runs while the registry initialises. It only adds callbacks to the registry's lists; the
    // initialise and cleanup ones run when their list is invoked.
    void RegisterTestModule(ModuleRegistry& registry)
    {
        ++g_ModuleRegistrations;
        registry.classLists.push_back(&kTestTypeList);
        registry.staticCallbacks.Register(&TestModuleStatic);
        registry.initializeCallbacks.Register(&TestModuleInitialize);
        registry.cleanupCallbacks.Register(&TestModuleCleanup);
        registry.registeredCallbacks.Register([](ModuleRegistry& r) {
            ++g_RegisteredCallbackCalls;
            EXPECT_EQ(&r, &GetModuleRegistry());
        });
    }
    // Constructed with the program's other globals, so the module is known before a test body
    // calls Initialize.
    StaticModuleRegistration s_TestModule("RuntimeStaticTestModule", &RegisterTestModule);
}

TEST(ModuleRegistry, InitializesOnce)
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.Initialize();
    registry.Initialize();
    EXPECT_TRUE(registry.initialized);
    // The count stays at one even if something earlier in the process has already initialised the
    // registry.
    EXPECT_EQ(g_ModuleRegistrations, 1);
    EXPECT_EQ(g_RegisteredCallbackCalls, 1);
    // Searched for, not compared by position, because other modules may add class lists too.
    EXPECT_NE(std::find(registry.classLists.begin(), registry.classLists.end(), &kTestTypeList),
        registry.classLists.end());

    registry.initializeCallbacks.Invoke();
    EXPECT_EQ(g_ModuleInitialized, 1);
    registry.cleanupCallbacks.Invoke();
    EXPECT_EQ(g_ModuleInitialized, 0);
    // The process's own modules go on serving later tests.
    registry.initializeCallbacks.Invoke();
}
