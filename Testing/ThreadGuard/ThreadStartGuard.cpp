// Linked into the test executables that hold no threaded tests: a test that starts a thread there
// fails, saying where threaded tests go (they build into the executables the tsan pass runs).
// Threads a library starts for itself (the collector's markers, a graphics driver's workers) are
// allowed; starts made by this executable's code or through std::thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
    typedef int (*PthreadCreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

    bool IsStartedByTestCode(const void* caller)
    {
        Dl_info callerInfo;
        if (dladdr(caller, &callerInfo) == 0 || callerInfo.dli_fname == nullptr)
            return false;
        Dl_info ownInfo;
        if (dladdr(reinterpret_cast<const void*>(&IsStartedByTestCode), &ownInfo) != 0 &&
            ownInfo.dli_fbase == callerInfo.dli_fbase)
            return true;
        return std::strstr(callerInfo.dli_fname, "libstdc++") != nullptr;
    }
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
    void* argument) __THROWNL
{
    static const PthreadCreateFunction s_Next = reinterpret_cast<PthreadCreateFunction>(
        dlsym(RTLD_NEXT, "pthread_create"));
    if (IsStartedByTestCode(__builtin_return_address(0)) &&
        testing::UnitTest::GetInstance()->current_test_info() != nullptr)
    {
        ADD_FAILURE()
            << "This test started a thread. Tests that start threads go in a test suite named "
               "*Concurrent (or a file named *Concurrent*): they build into the threaded test "
               "executable, which the tsan pass runs (re-run the CMake configure step after moving).";
    }
    return s_Next(thread, attributes, start, argument);
}
