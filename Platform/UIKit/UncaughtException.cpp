/*
 * Sends an exception that nothing caught to one replaceable handler, then aborts. OnTerminate
 * collects the type name, text and call stack into buffers and passes them to
 * RaiseUncaughtException, which other code may also call directly. The handler sits in an atomic
 * slot, so it can be set on one thread and read on another. Escaping exceptions take this path
 * once InstallTerminateBridge has run.
 */
#include "Platform/UIKit/UncaughtException.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <typeinfo>

namespace
{
    std::atomic<plat::UncaughtExceptionHandler> s_Handler{nullptr};

    void OnTerminate()
    {
        char name[256] = "std::terminate";
        char reason[1024] = "terminate called without an active exception";
        // Null when terminate was called with no exception being handled; the default texts above
        // then stand.
        if (std::exception_ptr current = std::current_exception())
        {
            // Stays in place for a thrown type not derived from std::exception: throwing 5 gives
            // the name "int" and this reason.
            std::strcpy(reason, "unknown exception");
            if (const std::type_info* type = abi::__cxa_current_exception_type())
            {
                int status = 0;
                char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
                std::snprintf(name, sizeof(name), "%s", status == 0 && demangled ? demangled : type->name());
                std::free(demangled);
            }
            try
            {
                // Rethrowing is how the text is reached by type; the catch-all keeps other types
                // from leaving the terminate handler.
                std::rethrow_exception(current);
            }
            catch (const std::exception& e)
            {
                std::snprintf(reason, sizeof(reason), "%s", e.what());
            }
            catch (...)
            {
            }
        }
        static char stack[8192];
        plat::FormatCallStack(stack, sizeof(stack));
        plat::RaiseUncaughtException(plat::Exception{name, reason, stack});
    }
}

namespace plat
{
    UncaughtExceptionHandler GetUncaughtExceptionHandler()
    {
        return s_Handler.load(std::memory_order_acquire);
    }

    void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
    {
        s_Handler.store(handler, std::memory_order_release);
    }

    void RaiseUncaughtException(const Exception& exception)
    {
        if (UncaughtExceptionHandler handler = GetUncaughtExceptionHandler())
            handler(exception);
        // Reached when the handler returns or none is set, which keeps the noreturn promise.
        std::abort();
    }

    void InstallTerminateBridge()
    {
        std::set_terminate(&OnTerminate);
    }

    void FormatCallStack(char* buffer, int size)
    {
        if (buffer == nullptr || size <= 0)
            return;
        buffer[0] = 0;
        void* frames[64];
        const int count = backtrace(frames, 64);
        char** symbols = backtrace_symbols(frames, count);
        int used = 0;
        // snprintf returns the length it wanted, not what fitted: with size 10 and used 6, a
        // 20-character line makes used 26 and ends the loop, the buffer still terminated.
        for (int i = 0; i < count && used < size - 1; ++i)
        {
            const int written = std::snprintf(buffer + used, size_t(size - used), "%s%s", i ? "\n" : "",
                symbols ? symbols[i] : "?");
            if (written < 0)
                break;
            used += written;
        }
        std::free(symbols);
    }
}
