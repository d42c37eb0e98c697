// Scripts' logging over the engine's own natives: one log entry per message with its source and
// context, exceptions through the exception report, and log callbacks fed by the engine's log.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // Calls the managed Debug, Application and Time methods and checks the effect on the native
    // side. Messages are read back through LogCapture, or through a managed log callback that
    // appends to the static list in CallbackRecord; time and quit calls are read back from the
    // managers installed for the test. The list outlives a single test step, so it is cleared
    // before each use.
    class DebugBindingsTest : public BindingsTest
    {
    };

    struct CallbackRecord
    {
        static inline std::vector<std::string> seen;
        static void OnLog(System::String* condition, System::String*, LudexEngine::LogType type)
        {
            std::string text;
            // The managed characters are narrowed to char one by one, which keeps the text intact
            // only for ASCII such as the messages used here.
            for (int32_t i = 0; i < condition->length; ++i)
                text += char(condition->chars[i]);
            // The type is kept as its number, so a warning "native 7" becomes "native 7/2".
            seen.push_back(text + "/" + std::to_string(int(type)));
        }
    };
}

TEST_F(DebugBindingsTest, ScriptMessagesAndExceptionsBecomeLogEntries)
{
    GameObject* go = BridgeTests::NewNative<GameObject>();
    auto* context = reinterpret_cast<LudexEngine::Object*>(Wrap(go));
    LogCapture capture;
    LudexEngine::Debug::LogWarning(ostrel::NewString("careful"), context);
    // No context is passed here, which is why this entry's instance ID is expected to be 0; the
    // boxed float is logged as its text, "2.5".
    LudexEngine::Debug::Log(ostrel::Box(2.5f));
    LudexEngine::Debug::LogException(static_cast<System::Exception*>(
        ostrel::NewException(ostrel::DeclaredClassOf<System::InvalidOperationException>(), "boom")));

    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("careful", entries[0].message);
    EXPECT_EQ(LogType_Warning, entries[0].type);
    EXPECT_EQ("Runtime/Export/Debug/Debug.bindings", entries[0].file);
    // File and line name a place in the bindings, not the line of this test that logged.
    EXPECT_EQ(35, entries[0].line);
    EXPECT_EQ(go->GetInstanceID(), entries[0].instanceID);
    EXPECT_NE(0, entries[0].mode & kLogModeFromScripting);
    EXPECT_EQ("2.5", entries[1].message);
    EXPECT_EQ(LogType_Log, entries[1].type);
    EXPECT_EQ(0, entries[1].instanceID);
    // Searched for rather than compared whole, so other text around the class name and message
    // does not matter.
    EXPECT_NE(std::string::npos, entries[2].message.find("InvalidOperationException: boom")) << entries[2].message;
    EXPECT_EQ(LogType_Exception, entries[2].type);
    Object::DestroyObject(go);
}

TEST_F(DebugBindingsTest, AddingALogHandlerFeedsItEveryEngineLogEntry)
{
    using Callback = LudexEngine::Application::LogCallback;
    Callback* handler = ostrel::NewDelegate<Callback, &CallbackRecord::OnLog>();
    CallbackRecord::seen.clear();
    LudexEngine::Application::add_logMessageReceived(handler);
    // Adding the same delegate again puts it in the invocation list twice, so each entry calls
    // OnLog twice.
    LudexEngine::Application::add_logMessageReceived(handler);  // the engine's listener is registered once
    {
        LogCapture capture;
        LUDEX_LOG_WARNING("native %d", 7);
        LudexEngine::Debug::LogError(ostrel::NewString("scripted"));
    }
    // Two messages times two handler entries give four records, both calls for one message before
    // the next message. A second native listener would double that to eight.
    EXPECT_EQ((std::vector<std::string>{"native 7/2", "native 7/2", "scripted/0", "scripted/0"}), CallbackRecord::seen);

    LudexEngine::Application::remove_logMessageReceived(handler);
    // One removal takes out one occurrence, so two additions need two removals before the handler
    // falls silent.
    LudexEngine::Application::remove_logMessageReceived(handler);
    CallbackRecord::seen.clear();
    {
        LogCapture capture;
        LUDEX_LOG_WARNING("unheard");
    }
    EXPECT_TRUE(CallbackRecord::seen.empty());
    LudexEngine::Application::SetLogCallbackDefined(false);
    EXPECT_EQ(int32_t(GetStackTraceLogType(LogType_Error)),
        int32_t(LudexEngine::Application::GetStackTraceLogType(LudexEngine::LogType::Error)));
}

TEST_F(DebugBindingsTest, TimeAndQuitReachTheirManagers)
{
    // Time and Application methods are static and take no manager, so both managers must be in
    // their context slots before the first call.
    ScopedTestManager<TimeManager> time(kTimeManager);
    ScopedTestManager<InputManager> input(kInputManager);
    time->SetFrameCount(12);
    LudexEngine::Time::set_timeScale(0.5f);
    LudexEngine::Time::set_fixedDeltaTime(0.01f);
    EXPECT_EQ(12, LudexEngine::Time::get_frameCount());
    EXPECT_EQ(0.5f, LudexEngine::Time::get_timeScale());
    EXPECT_EQ(0.01f, LudexEngine::Time::get_fixedDeltaTime());
    {
        LogCapture capture;
        // A negative scale is refused: one error is logged and the 0.5 set earlier stays in force.
        LudexEngine::Time::set_timeScale(-1.0f);
        EXPECT_EQ(1u, capture.CountOfType(LogType_Error));
    }
    EXPECT_EQ(0.5f, LudexEngine::Time::get_timeScale());

    // Checked before the first Quit so that the later true can only come from that call.
    EXPECT_FALSE(input->ShouldQuit());
    LudexEngine::Application::Quit();
    EXPECT_TRUE(input->ShouldQuit());
    EXPECT_EQ(0, input->GetExitCode());
    // A second Quit replaces the exit code: 0 from the call without an argument becomes 3.
    LudexEngine::Application::Quit(3);
    EXPECT_EQ(3, input->GetExitCode());
    EXPECT_EQ(8, LudexEngine::Application::get_platform());
    EXPECT_FALSE(LudexEngine::Application::get_isEditor());
}
