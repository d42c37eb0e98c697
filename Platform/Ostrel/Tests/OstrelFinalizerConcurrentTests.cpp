// The runtime's shutdown runs the pending finalisers and joins the finaliser thread; a finalisable
// object made afterwards starts the thread again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Managed/Corlib/Corlib.h"

namespace OstrelFinalizerTests
{
    std::atomic<int> g_Finalized{0};

    struct Finalizable : System::Object
    {
        int32_t value;
        void Finalize() { g_Finalized.fetch_add(1); }
    };
}

OSTREL_NAMESPACE(OstrelFinalizerTests, "OstrelTests.dll")

OSTREL_CLASS(OstrelFinalizerTests::Finalizable, System::Object)
{
    OSTREL_FIELDS(value)
    OSTREL_FINALIZER(Finalize)
}

using namespace OstrelFinalizerTests;

namespace
{
    int ThreadsNamed(const std::string& name)
    {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name)
                ++count;
        }
        return count;
    }

    // A joined thread can linger in /proc for a moment after its join returned.
    int ThreadsNamedSettled(const std::string& name, int expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int count = ThreadsNamed(name);
        while (count != expected && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            count = ThreadsNamed(name);
        }
        return count;
    }

    __attribute__((noinline)) void MakeUnreachable(int count)
    {
        for (int i = 0; i < count; ++i)
            ostrel::New<Finalizable>()->value = i;
    }

    // Collects until at least `atLeast` finalisers ran (conservative scanning may keep a few).
    void CollectUntilFinalized(int atLeast)
    {
        for (int attempt = 0; attempt < 20 && g_Finalized.load() < atLeast; ++attempt)
        {
            ostrel_api_gc_collect(0);
            ostrel_api_gc_wait_for_pending_finalizers();
        }
    }
}

TEST(OstrelFinalizerConcurrent, ShutdownJoinsTheFinalizerThreadAndANewObjectRestartsIt)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    const int before = ThreadsNamed("Ostrel.Finalize");
    EXPECT_LE(before, 1);

    g_Finalized = 0;
    MakeUnreachable(32);
    CollectUntilFinalized(8);
    EXPECT_GE(g_Finalized.load(), 8);
    EXPECT_EQ(1, ThreadsNamed("Ostrel.Finalize"));

    ostrel_api_shutdown();
    EXPECT_EQ(0, ThreadsNamedSettled("Ostrel.Finalize", 0));
    ostrel_api_gc_wait_for_pending_finalizers();  // returns at once with no thread

    g_Finalized = 0;
    MakeUnreachable(32);
    CollectUntilFinalized(8);
    EXPECT_GE(g_Finalized.load(), 8);
    EXPECT_EQ(1, ThreadsNamed("Ostrel.Finalize"));

    ostrel_api_shutdown();
    EXPECT_EQ(0, ThreadsNamedSettled("Ostrel.Finalize", 0));
}
