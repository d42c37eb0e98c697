// Start-up plumbing over the engine: an exception nothing caught is logged with its inner
// exceptions and reported; console output reaches the device console unchanged; work posted to
// the main thread runs in the player loop's delayed-task step.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/SynchronizationContext.h"
#include "Runtime/Export/Debug/UnhandledExceptionReport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Scripting/ScriptingPlayerLoop.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    class StartupPlumbingTest : public BindingsTest
    {
    protected:
        static System::Exception* Error(const char* className, const char* message, System::Exception* inner)
        {
            auto* e = static_cast<System::Exception*>(
                ostrel::NewException(ostrel_api_find_class(ostrel_api_corlib_image(), "System", className), message));
            e->_innerException = inner;
            return e;
        }
    };

    struct DelayedWork
    {
        static inline std::vector<int32_t> ran;
        static void Run(System::Object* state) { ran.push_back(ostrel::Unbox<int32_t>(state)); }
        static void Fail(System::Object*)
        {
            ostrel::ThrowNew("System", "InvalidOperationException", "posted work failed");
        }
    };
}

TEST_F(StartupPlumbingTest, AnUnhandledExceptionIsLoggedOutermostFirstThenReported)
{
    // The assemblies' load registered the catcher; registering again keeps one subscription.
    LudexEngine::UnhandledExceptionHandler::RegisterUECatcher();
    ClearLastUnhandledManagedException();
    System::Exception* inner = Error("InvalidOperationException", "inner", nullptr);
    System::Exception* outer = Error("Exception", "outer", Error("ArgumentException", "middle", inner));
    LogCapture log;
    ScopedFatalActionCounter fatal;
    System::AppDomain::RaiseUnhandledException(outer);

    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].message.find("InvalidOperationException: inner")) << entries[0].message;
    EXPECT_NE(std::string::npos, entries[1].message.find("InvalidOperationException: inner")) << entries[1].message;
    EXPECT_NE(std::string::npos, entries[2].message.find("InvalidOperationException: inner")) << entries[2].message;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LogType_Exception, entries[size_t(i)].type);
    EXPECT_EQ("Unhandled managed exception: Exception: outer", entries[3].message);
    EXPECT_EQ(1, fatal.Count());  // on the main thread the process would end here
    UnhandledManagedException report = GetLastUnhandledManagedException();
    EXPECT_TRUE(report.present);
    EXPECT_EQ("Exception", report.type);
    EXPECT_EQ("outer", report.message);

    // Not an exception: the engine still hears of it, with no texts.
    ClearLastUnhandledManagedException();
    System::AppDomain::RaiseUnhandledException(ostrel::NewString("thrown text"));
    EXPECT_TRUE(GetLastUnhandledManagedException().present);
    EXPECT_EQ("", GetLastUnhandledManagedException().type);
    EXPECT_EQ(2, fatal.Count());
}

TEST_F(StartupPlumbingTest, ConsoleOutputReachesTheDeviceConsoleUnchanged)
{
    // The assemblies' load redirected the console.
    LogCapture log;
    auto* text = ostrel::Array<char16_t>::New(5);
    for (int i = 0; i < 5; ++i)
        (*text)[i] = char16_t(u'a' + i);
    System::IO::TextWriter* out = System::Console::get_Out();
    out->WriteBuffer(text, 1, 3);
    out->WriteChar(u'!');
    System::Console::Write(nullptr);
    System::Console::WriteLine(ostrel::NewString(" line"));
    EXPECT_EQ("bcd! line\n", log.ConsoleText());
    EXPECT_EQ(0u, log.Count());  // printed, not logged
}

TEST_F(StartupPlumbingTest, PostedWorkRunsInThePlayerLoopsDelayedTaskStepAndFailuresAreLogged)
{
    // The assemblies' load installed the main thread's context.
    auto* context = System::Threading::SynchronizationContext::get_Current();
    ASSERT_NE(nullptr, context);
    InstallPlayerLoopScripting();
    DelayedWork::ran.clear();
    using Callback = System::Threading::SendOrPostCallback;
    context->Post(ostrel::NewDelegate<Callback, &DelayedWork::Run>(), ostrel::Box(1));
    context->Post(ostrel::NewDelegate<Callback, &DelayedWork::Fail>(), nullptr);
    context->Post(ostrel::NewDelegate<Callback, &DelayedWork::Run>(), ostrel::Box(2));
    LogCapture log;
    GetPlayerCoreLoopHooks().executeScriptTasks();  // the step "Update/ScriptRunDelayedTasks"
    EXPECT_EQ((std::vector<int32_t>{1, 2}), DelayedWork::ran);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(LogType_Exception, log.Entries()[0].type);
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("posted work failed"));
}
