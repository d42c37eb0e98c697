// The unhandled-exception report from a thread other than the main one.
#include <gtest/gtest.h>

#include <thread>

#include "Managed/LudexEngine.CoreModule/SynchronizationContext.h"
#include "Runtime/Export/Debug/UnhandledExceptionReport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    class UnhandledExceptionConcurrent : public BindingsTest
    {
    };
}

TEST_F(UnhandledExceptionConcurrent, AReportOffTheMainThreadHasNoEffect)
{
    using LudexEngine::UnhandledExceptionHandler;
    ClearLastUnhandledManagedException();
    LogCapture log;
    ScopedFatalActionCounter fatal;
    std::thread worker([] {
        UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
    });
    worker.join();
    EXPECT_FALSE(GetLastUnhandledManagedException().present);
    EXPECT_EQ(0, fatal.Count());
    EXPECT_EQ(0u, log.Count());

    // The same call on the main thread records the report and ends the process.
    UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
    EXPECT_TRUE(GetLastUnhandledManagedException().present);
    EXPECT_EQ(1, fatal.Count());
    ClearLastUnhandledManagedException();
}
