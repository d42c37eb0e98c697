// The application's quit vote and notifications over the fake engine.
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::Application;

namespace CoreModuleTests
{
    // Each handler appends its own letter to trace, so one string shows which handlers ran and in
    // what order: "yn" means Yes ran, then No, and nothing after them.
    struct QuitVoter : System::Object
    {
        ostrel::Ref<System::String> trace;

        // Concat builds a new string on every call, and a null trace counts as the empty string,
        // so the first note after a reset works like any other.
        void Note(const char* text)
        {
            trace = System::String::Concat(trace.Get() != nullptr ? trace.Get() : ostrel::NewString(""),
                ostrel::NewString(text));
        }
        bool Yes()
        {
            Note("y");
            return true;
        }
        bool No()
        {
            Note("n");
            return false;
        }
        // The note comes before the throw, so the trace still shows that this handler was reached.
        bool Throws()
        {
            Note("t");
            ostrel::ThrowNew("System", "InvalidOperationException", "vote failed");
        }
        void Focus(bool focus) { Note(focus ? "F" : "f"); }
        void Url(System::String*) { Note("u"); }
        void Plain() { Note("p"); }
    };

    // A log handler that keeps the class names of the exceptions it is handed.
    struct ExceptionNoter : System::Object
    {
        // Static, because SetUp creates the handler without keeping a pointer to it, and the tests
        // read the names from here. It outlives a test, so SetUp clears it.
        static inline std::vector<std::string> seen;
        void LogFormat(LudexEngine::LogType, LudexEngine::Object*, System::String*, LudexEngine::ObjectArray*) {}
        void LogException(System::Exception* exception, LudexEngine::Object*)
        {
            seen.push_back(exception->klass->name);
        }
    };
}

OSTREL_CLASS(CoreModuleTests::QuitVoter, System::Object)
{
    OSTREL_FIELD(trace)
    OSTREL_METHODS(Yes, No, Throws, Focus, Url, Plain)
}
OSTREL_CLASS(CoreModuleTests::ExceptionNoter, System::Object)
{
    // The struct does not derive from ILogHandler in C++. The interface is declared to the runtime
    // here, and the reinterpret_cast in SetUp relies on it.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_METHODS(LogFormat, LogException)
}

namespace
{
    class ApplicationTest : public CoreModuleTest
    {
    protected:
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            LudexEngine::Debug::get_logger()->set_logHandler(
                reinterpret_cast<LudexEngine::ILogHandler*>(ostrel::New<ExceptionNoter>()));
            ExceptionNoter::seen.clear();
        }
        void TearDown() override
        {
            // The logger and the static events below outlive the test. Without these resets a
            // later test would log to this handler, or call delegates that still hold this test's
            // voter.
            LudexEngine::Debug::get_logger()->set_logHandler(
                reinterpret_cast<LudexEngine::ILogHandler*>(ostrel::New<LudexEngine::DebugLogHandler>()));
            Application::wantsToQuit = nullptr;
            Application::focusChanged = nullptr;
            Application::deepLinkActivated = nullptr;
            Application::lowMemory = nullptr;
            Application::quitting = nullptr;
            CoreModuleTest::TearDown();
        }
        // Returns the letters noted since the last call and resets the trace, so each expectation
        // sees just the calls made after the one before it.
        static std::string Trace(QuitVoter* voter)
        {
            std::string text;
            // A null trace, which means that no handler ran, ends the loop at once and gives an
            // empty string. The narrowing to char is enough for the ASCII letters noted here.
            for (int32_t i = 0; voter->trace.Get() != nullptr && i < voter->trace->length; ++i)
                text += char(voter->trace->chars[i]);
            voter->trace = nullptr;
            return text;
        }
    };
}

TEST_F(ApplicationTest, TheQuitVoteStopsAtTheFirstNoAndLogsThrowers)
{
    using Vote = Application::WantsToQuitCallback;
    auto* voter = ostrel::New<QuitVoter>();
    // With no handler set the answer is yes, so the application may quit.
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());  // nobody votes

    // The list is Yes, No, Yes. The vote ends at the No, so the trace is "yn"; if the last handler
    // were still asked, it would be "yny".
    Application::wantsToQuit = ostrel::NewDelegate<Vote, &QuitVoter::Yes>(voter);
    ostrel::AddHandler(Application::wantsToQuit, ostrel::NewDelegate<Vote, &QuitVoter::No>(voter));
    ostrel::AddHandler(Application::wantsToQuit, ostrel::NewDelegate<Vote, &QuitVoter::Yes>(voter));
    EXPECT_FALSE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ("yn", Trace(voter));

    // Plain assignment replaces the whole earlier list, while AddHandler appends to it. A handler
    // that throws does not count as a no: the vote goes on to Yes, the trace is "ty" and the
    // result is true.
    Application::wantsToQuit = ostrel::NewDelegate<Vote, &QuitVoter::Throws>(voter);
    ostrel::AddHandler(Application::wantsToQuit, ostrel::NewDelegate<Vote, &QuitVoter::Yes>(voter));
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ("ty", Trace(voter));
    // Exactly one name is expected, so the exception was logged once and the two votes before it
    // logged none.
    EXPECT_EQ((std::vector<std::string>{"InvalidOperationException"}), ExceptionNoter::seen);
    // The list is now Throws, Yes, No. The refusal at the end still decides the result, although
    // an earlier handler threw.
    ostrel::AddHandler(Application::wantsToQuit, ostrel::NewDelegate<Vote, &QuitVoter::No>(voter));
    EXPECT_FALSE(Application::Internal_ApplicationWantsToQuit());
}

TEST_F(ApplicationTest, NotificationsReachTheirHandlersWhenThereAreAny)
{
    auto* voter = ostrel::New<QuitVoter>();
    // None set: nothing happens.
    Application::CallLowMemory();
    Application::InvokeFocusChanged(true);
    Application::InvokeDeepLinkActivated(Str("app://x"));
    Application::Internal_ApplicationQuit();
    Application::InvokeOnBeforeRender();

    // The frame's probe sees a before-render callback only while the list holds one.
    using LudexEngine::BeforeRenderOrderList;
    // The test touches the static s_OrderBlocks directly, so the class initialiser is run first to
    // make sure that the list exists.
    ostrel::ClassInit<BeforeRenderOrderList>();
    EXPECT_FALSE(BeforeRenderOrderList::HasCallbacks());
    // The block's first value is its order, 0 here, and the second is the callback that
    // InvokeOnBeforeRender must reach.
    BeforeRenderOrderList::s_OrderBlocks->Add(BeforeRenderOrderList::OrderBlock{0,
        ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &QuitVoter::Plain>(voter)});
    EXPECT_TRUE(BeforeRenderOrderList::HasCallbacks());
    Application::InvokeOnBeforeRender();
    EXPECT_EQ("p", Trace(voter));
    // TearDown does not reset this static list, so the callback is removed here. Left in place, it
    // would keep this test's voter and run in later tests.
    BeforeRenderOrderList::s_OrderBlocks->Clear();
    EXPECT_FALSE(BeforeRenderOrderList::HasCallbacks());

    Application::focusChanged = ostrel::NewDelegate<Application::FocusCallback, &QuitVoter::Focus>(voter);
    Application::deepLinkActivated = ostrel::NewDelegate<Application::DeepLinkCallback, &QuitVoter::Url>(voter);
    Application::lowMemory = ostrel::NewDelegate<Application::LowMemoryCallback, &QuitVoter::Plain>(voter);
    Application::quitting = ostrel::NewDelegate<Application::QuittingCallback, &QuitVoter::Plain>(voter);
    // Losing focus notes "f", gaining it "F", the deep link "u", and low memory and quitting "p"
    // each, which gives "fFupp". The last two share a handler, so the trace proves two calls but
    // not which was which.
    Application::InvokeFocusChanged(false);
    Application::InvokeFocusChanged(true);
    Application::InvokeDeepLinkActivated(Str("app://x"));
    Application::CallLowMemory();
    Application::Internal_ApplicationQuit();
    EXPECT_EQ("fFupp", Trace(voter));
}

// Scripts (and the API updater) read the obsolete notices through reflection.
TEST_F(ApplicationTest, TheOldLogCallbackAndLevelLoadCarryTheirObsoleteNotices)
{
    // Finds the method by name and parameter count, since overloads share a name, and returns the
    // message of its single obsolete attribute. Each other outcome gives its own text in
    // parentheses, so a failed expectation shows what was found instead.
    const auto notice = [](const char* name, int32_t parameters) -> std::string {
        void* iterator = nullptr;
        while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<Application>(), &iterator))
        {
            if (std::string(ostrel_api_method_name(method)) != name ||
                ostrel_api_method_param_count(method) != parameters)
                continue;
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_method(method);
            if (info == nullptr)
                return "(none)";
            auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(
                ostrel_api_custom_attrs_array(info));
            // Freed as soon as the array has been built and before the checks, so that none of the
            // returns below has to do it.
            ostrel_api_custom_attrs_free(info);
            // The order matters: the null and length tests guard the read of element 0. Exactly
            // one attribute is accepted, and it must be of the obsolete class itself, which makes
            // the cast below valid.
            if (all == nullptr || all->Length() != 1 ||
                all->Data()[0]->klass != ostrel::ClassOf<System::ObsoleteAttribute>())
                return "(other)";
            System::String* message = static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get())->get_Message();
            return std::string(message->chars, message->chars + message->length);
        }
        return "(no method)";
    };
    EXPECT_EQ("Application.RegisterLogCallback is deprecated. Use Application.logMessageReceived instead.",
        notice("RegisterLogCallback", 1));
    EXPECT_EQ("(none)", notice("RegisterLogCallback", 2)) << "the threaded form is not marked";
    EXPECT_EQ("Use SceneManager.LoadScene", notice("LoadLevel", 1));
}
