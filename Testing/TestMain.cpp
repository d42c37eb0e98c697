#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LoopbackSocketGuard.h"

#if defined(LUDEX_TSAN)
// The software rasterizer's threads synchronise inside the uninstrumented driver, so its own blocks,
// made on one job worker and freed on another through a shared context, read as races. Reports of
// accesses the driver itself makes are left out; the engine's own accesses are still checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}
#endif

// Brings the core runtime up as the engine does before any test runs, and down afterwards.
class CoreRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        InitializeModules();
        // Tests run without a device, on the null one, which knows no texture size limits.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 0;
    }
    void TearDown() override
    {
        // The managed runtime's threads free engine memory: joined before anything is cleaned up. No
        // collection here: stopping every thread a test left registered is not needed to end.
        ScriptingApi::StopRuntimeThreads();
        CleanupModules();
        RunAllCleanups();
        GetMemoryManager().FrameMaintenance(true);
        GetMemoryManager().ThreadCleanup();
    }
};

// Each test process works in a home folder of its own, so no test reads or writes the user's
// preferences, caches or documents, and none depends on that folder being writable. A death test's
// re-run child keeps its parent's folder.
class ScratchHome
{
public:
    ScratchHome()
    {
        if (const char* inherited = std::getenv("LUDEX_TEST_HOME"); inherited && *inherited)
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ludex-test-home-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        m_Path = pattern;
        setenv("LUDEX_TEST_HOME", m_Path.c_str(), 1);
        setenv("HOME", m_Path.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    ~ScratchHome()
    {
        if (m_Path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // Empty when the folder is a parent's.
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// A socket off loopback in another process of a test (a forked child, a program it ran) fails the test.
class OtherProcessSocketReports : public testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::istringstream reports(TakeOtherProcessSocketReports());
        for (std::string line; std::getline(reports, line);)
            ADD_FAILURE() << "another process of the test: " << line;
    }
};

int main(int argc, char** argv)
{
    ScratchHome home;
    testing::InitGoogleTest(&argc, argv);
    // A socket off loopback fails the test that opened it.
    SetLoopbackSocketReport([](const char* text) { ADD_FAILURE() << text; });
    if (!home.Path().empty())
        StartOtherProcessSocketReports((home.Path() + "/socket-reports").c_str());
    testing::UnitTest::GetInstance()->listeners().Append(new OtherProcessSocketReports());
    testing::AddGlobalTestEnvironment(new CoreRuntimeEnvironment());
    return RUN_ALL_TESTS();
}
