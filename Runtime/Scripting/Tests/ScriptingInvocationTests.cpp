// Calls into managed code: the method resolution of each constructor, the checks, argument
// trimming and copies, the typed results, and what happens to an exception (the slot, the log and
// the managed debug handler that is offered it first).
#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BridgeTests;

namespace
{
    // Gives each test a constructed Calculator and one exception slot. gtest makes a new fixture
    // object per test, so neither the instance's fields nor the slot carry over between tests.
    class ScriptingInvocationTest : public ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            // The base comes first because its manager loads the assembly in which TestClass looks
            // up Calculator.
            ScriptingBridgeTest::SetUp();
            // Runs _ctor, which sets bias to 1. The sums expected from Add below all include that
            // 1.
            m_Calculator = ScriptingApi::NewObjectConstructed(TestClass("Calculator"), &m_Exception);
            // m_Calculator is a raw pointer in a native object; the strong handle is what keeps
            // the instance alive until TearDown.
            m_Handle.AcquireStrong(m_Calculator);
        }
        void TearDown() override
        {
            // Undone in reverse of SetUp: the handle goes before the base destroys the manager.
            m_Handle.Release();
            ScriptingBridgeTest::TearDown();
        }
        ScriptingMethodPtr Method(const char* name)
        {
            return ScriptingApi::ClassFindMethod(TestClass("Calculator"), name);
        }
        // Views the instance as its C++ struct, so a test can read fields without another managed
        // call.
        Calculator* Managed() { return static_cast<Calculator*>(ToOstrel(m_Calculator)); }

        ScriptingObjectPtr m_Calculator = nullptr;
        ScriptingExceptionPtr m_Exception = nullptr;
        ScriptingGCHandle m_Handle;
    };

    // What the debug-handler stand-in saw and answers.
    struct HandlerRecord
    {
        int calls = 0;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr context = nullptr;
        // Taken inside the call, so 0 shows that the handler was asked before anything was logged.
        size_t logEntriesAtCall = 0;
        bool answer = false;
        bool raise = false;
        // Borrowed from the running test and may be null. It points at a local LogCapture, so the
        // record has to be reset before the handler is used with another one.
        LogCapture* log = nullptr;
    };
    HandlerRecord s_Handler;

    // Has the signature of an invoker, so InvokerSwap can put it in place of the managed handler's
    // own. Both arguments are references, so each args entry is the object itself and not the
    // address of a slot holding it.
    ostrel::Object* HandlerStandIn(const ostrel::Method*, void*, void** args)
    {
        ++s_Handler.calls;
        s_Handler.exception = FromOstrel(static_cast<ostrel::Object*>(args[0]));
        s_Handler.context = FromOstrel(static_cast<ostrel::Object*>(args[1]));
        s_Handler.logEntriesAtCall = s_Handler.log ? s_Handler.log->Count() : 0;
        // Raises only after recording, so a call that ends in an exception is still counted.
        if (s_Handler.raise)
            ostrel::ThrowNew("System", "FormatException", "handler failed");
        // An invoker returns an object, so the bool has to be boxed. True means that the handler
        // took the exception and it is not to be logged.
        return ostrel::Box(s_Handler.answer);
    }
}

TEST_F(ScriptingInvocationTest, EachConstructorResolvesItsMethod)
{
    ScriptingMethodPtr add = Method("Add");
    struct Case
    {
        const char* what;
        ScriptingInvocation invocation;
        ScriptingMethodPtr method;
        // Separates the forms that carry an object from those that only name a class: the latter
        // must leave the target null, which suits the static Twice.
        bool hasTarget;
    };
    // The last five rows show that a failed lookup or a null starting point leaves the method null
    // and still gives a usable invocation, whose defaults are checked like those of the others.
    Case cases[] = {
        {"method", ScriptingInvocation(Method("Twice")), Method("Twice"), false},
        {"object and method", ScriptingInvocation(m_Calculator, add), add, true},
        {"object and name", ScriptingInvocation(m_Calculator, "Add"), add, true},
        {"class and name", ScriptingInvocation(TestClass("Calculator"), "Twice"), Method("Twice"), false},
        {"names", ScriptingInvocation(kTestAssembly, "BridgeTests", "Calculator", "Twice"), Method("Twice"), false},
        {"names, missing class", ScriptingInvocation(kTestAssembly, "BridgeTests", "Missing", "Twice"), nullptr, false},
        {"names, missing method", ScriptingInvocation(kTestAssembly, "BridgeTests", "Calculator", "Missing"), nullptr,
            false},
        {"null object and name", ScriptingInvocation(static_cast<ScriptingObjectPtr>(nullptr), "Add"), nullptr, false},
        {"null class and name", ScriptingInvocation(static_cast<ScriptingClassPtr>(nullptr), "Add"), nullptr, false},
    };
    for (Case& c : cases)
    {
        EXPECT_EQ(c.method, c.invocation.method) << c.what;
        EXPECT_EQ(c.hasTarget, c.invocation.object != nullptr) << c.what;
        EXPECT_EQ(0, c.invocation.logContextInstanceID) << c.what;
        // Logging is on by default, so a test that expects an empty log after an exception has to
        // switch it off.
        EXPECT_TRUE(c.invocation.logException) << c.what;
        EXPECT_EQ(0, c.invocation.GetCount()) << c.what;
    }

    // A derived object finds its base's method by name.
    ScriptingObjectPtr doubler = ScriptingApi::NewObjectConstructed(TestClass("Doubler"), &m_Exception);
    EXPECT_EQ(Method("BaseOnly"), ScriptingInvocation(doubler, "BaseOnly").method);

    // Twice is static, so the invocation runs without a target: 21 * 2 = 42.
    ScriptingInvocation twice(TestClass("Calculator"), "Twice");
    twice.AddInt(21);
    EXPECT_EQ(42, twice.InvokeInt(&m_Exception));
}

TEST_F(ScriptingInvocationTest, ChecksRejectANullMethodLoudlyAndAWrongCountSilently)
{
    LogCapture log;
    ScriptingInvocation missing(kTestAssembly, "BridgeTests", "Calculator", "Missing");
    EXPECT_FALSE(missing.Check());
    EXPECT_EQ(nullptr, missing.InvokeChecked());
    EXPECT_EQ(nullptr, missing.InvokeChecked(&m_Exception));
    // Nothing ran, so there is no exception to report: the missing method shows in the log and in
    // the null result, not in the slot.
    EXPECT_EQ(nullptr, m_Exception);
    // One entry each from Check and the two InvokeChecked calls, which run the same check
    // themselves.
    ASSERT_EQ(3u, log.Count());
    for (const CapturedLogEntry& e : log.Entries())
    {
        EXPECT_EQ("Failed to call function because it was null", e.message);
        EXPECT_EQ(kLogModeError, e.mode);
        EXPECT_EQ("Runtime/Scripting/ScriptingInvocation", e.file);
    }

    // Three arguments for two parameters: refused without a message until trimmed; trimming
    // never raises a count that is too low.
    log.Clear();
    ScriptingInvocation add(m_Calculator, "Add");
    add.AddInt(10);
    add.AddInt(20);
    // The surplus value is large so that it would stand out if it reached the sum.
    add.AddInt(1000);
    EXPECT_FALSE(add.Check());
    EXPECT_EQ(nullptr, add.InvokeChecked());
    add.TrimArguments();
    EXPECT_EQ(2, add.GetCount());
    EXPECT_TRUE(add.Check());
    // The result comes back boxed, and unboxing gives the address of the int inside: 10 + 20 +
    // bias 1 = 31, with the 1000 trimmed away.
    EXPECT_EQ(31, *static_cast<int32_t*>(ScriptingApi::ObjectUnbox(add.InvokeChecked())));
    ScriptingInvocation sum(m_Calculator, "Sum3");
    sum.AddInt(1);
    // Sum3 takes three parameters and has one argument here. Trimming only lowers a count, so it
    // stays 1 and the check still refuses the call.
    sum.TrimArguments();
    EXPECT_EQ(1, sum.GetCount());
    EXPECT_FALSE(sum.Check());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(ScriptingInvocationTest, TypedResultsAreFalseOrZeroWhenTheMethodRaises)
{
    LogCapture log;
    // Builds a fresh invocation per call, because added arguments stay in an invocation. Logging
    // is off, so the log must still be empty at the end of the test.
    auto prepare = [&](const char* method) {
        ScriptingInvocation invocation(m_Calculator, method);
        invocation.logException = false;
        return invocation;
    };
    ScriptingInvocation positive = prepare("IsPositive");
    positive.AddInt(5);
    EXPECT_TRUE(positive.InvokeBoolean(&m_Exception));
    ScriptingInvocation negative = prepare("IsPositive");
    negative.AddInt(-5);
    EXPECT_FALSE(negative.InvokeBoolean(&m_Exception));
    ScriptingInvocation add = prepare("Add");
    add.AddInt(40);
    add.AddInt(1);
    // 40 + 1 + bias 1 = 42.
    EXPECT_EQ(42, add.InvokeInt(&m_Exception));
    EXPECT_EQ(nullptr, m_Exception);

    ScriptingInvocation failBool = prepare("FailBool");
    failBool.AddString("typed");
    // False is also the honest answer for -5 above, so only the slot tells a failure from a
    // result.
    EXPECT_FALSE(failBool.InvokeBoolean(&m_Exception));
    EXPECT_EQ("typed", MessageOf(m_Exception));
    ScriptingInvocation failInt = prepare("FailInt");
    failInt.AddString("typed");
    EXPECT_EQ(0, failInt.InvokeInt(&m_Exception));
    EXPECT_EQ("typed", MessageOf(m_Exception));

    // Without a slot the typed forms use their own.
    ScriptingInvocation noSlot = prepare("FailBool");
    noSlot.AddString("no slot");
    EXPECT_FALSE(noSlot.InvokeBoolean());
    // The same invocation runs a second time with the argument it already holds, now through the
    // object form, which gives null for a method that raised.
    EXPECT_EQ(nullptr, noSlot.InvokeObject());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(ScriptingInvocationTest, ExceptionsStayInTheSlotAndAreLoggedUnlessTheCallerTakesThem)
{
    SceneTests::SceneBuilder scene;
    GameObject& go = scene.Add("Context");
    // A scene object's ID serves as context, so the log entry can be checked for carrying a real
    // instance and not the default 0.
    const int32_t contextID = go.GetInstanceID();

    for (bool logIt : {false, true})
    {
        // Created inside the loop, so each pass counts from an empty log.
        LogCapture log;
        ScriptingInvocation invocation(m_Calculator, "FailInt");
        invocation.AddString("boom");
        invocation.logException = logIt;
        invocation.logContextInstanceID = contextID;
        // The slot is filled in both passes: logException decides about the log entry alone.
        EXPECT_EQ(nullptr, invocation.Invoke(&m_Exception));
        ASSERT_NE(nullptr, m_Exception);
        EXPECT_EQ("InvalidOperationException", ClassNameOf(m_Exception));
        EXPECT_EQ("boom", MessageOf(m_Exception));
        if (!logIt)
        {
            EXPECT_EQ(0u, log.Count());
            continue;
        }
        ASSERT_EQ(1u, log.Count());
        const CapturedLogEntry e = log.Entries()[0];
        EXPECT_EQ("InvalidOperationException: boom", e.message);
        EXPECT_EQ(0x420100, e.mode);
        EXPECT_EQ(LogType_Exception, e.type);
        EXPECT_EQ(contextID, e.instanceID);
        EXPECT_EQ("currently not available on ostrel", e.file);
        EXPECT_EQ(-1, e.line);
        // Searched for and not compared as a whole, since the trace may hold other frames around
        // this one.
        EXPECT_NE(std::string::npos, e.stackTrace.find("BridgeTests.Calculator:FailInt (System.String)"))
            << e.stackTrace;
        EXPECT_EQ(e.stackTrace, e.strippedStackTrace);
    }

    // The slot is cleared by a call that does not raise.
    ScriptingInvocation fine(m_Calculator, "IsPositive");
    fine.AddInt(1);
    // The slot still holds "boom" from the loop above, so finding null afterwards proves that the
    // call cleared it.
    fine.Invoke(&m_Exception);
    EXPECT_EQ(nullptr, m_Exception);

    // A prefix goes before the message.
    LogCapture log;
    ScriptingInvocation failing(m_Calculator, "FailInt");
    // Keeps Invoke silent, so the single expected entry can come only from the explicit
    // LogException below.
    failing.logException = false;
    failing.AddString("late");
    failing.Invoke(&m_Exception);
    Scripting::LogException(m_Exception, 0, "While testing: ", true);
    EXPECT_EQ(std::vector<std::string>{"While testing: InvalidOperationException: late"}, log.Messages());
}

TEST_F(ScriptingInvocationTest, ExceptionsAreOfferedToTheDebugHandlerFirst)
{
    ScriptingMethodPtr handler = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine", "Debug",
        "CallOverridenDebugHandler");
    ASSERT_NE(nullptr, handler);
    // Stands in for the managed handler by replacing its invoker; the destructor restores it even
    // when an assertion leaves the test early.
    InvokerSwap swap(handler, &HandlerStandIn);
    SceneTests::SceneBuilder scene;
    Transform* transform = scene.Add("Context").QueryTransform();

    struct Case
    {
        int32_t contextID;
        bool answer;
        size_t logged;
    };
    const Case cases[] = {
        {0, false, 1},                           // offered with a null context, then logged
        {transform->GetInstanceID(), false, 1},  // offered with the context's wrapper
        {transform->GetInstanceID(), true, 0},   // taken by the handler: nothing logged
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The record is reset before answer and log are set, since the reset would wipe them. It
        // also brings calls back to 0 for each case.
        s_Handler = HandlerRecord{};
        s_Handler.answer = c.answer;
        s_Handler.log = &log;
        ScriptingInvocation invocation(m_Calculator, "FailInt");
        invocation.AddString("offered");
        invocation.logContextInstanceID = c.contextID;
        invocation.Invoke(&m_Exception);
        EXPECT_EQ(1, s_Handler.calls);
        // Holds for the case with answer true as well: a handler that takes the exception stops
        // the logging, but the caller still finds the same object in its slot.
        EXPECT_EQ(m_Exception, s_Handler.exception);
        // The handler receives the managed wrapper of the object with that instance ID, so the
        // test compares wrappers and not IDs.
        EXPECT_EQ(c.contextID == 0 ? nullptr : Scripting::GetManagedWrapper(transform), s_Handler.context);
        EXPECT_EQ(0u, s_Handler.logEntriesAtCall);  // before anything was logged
        EXPECT_EQ(c.logged, log.Count());
    }
}

TEST_F(ScriptingInvocationTest, AHandlerThatRaisesIsNotAskedAboutItsOwnException)
{
    ScriptingMethodPtr handler = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine", "Debug",
        "CallOverridenDebugHandler");
    InvokerSwap swap(handler, &HandlerStandIn);
    LogCapture log;
    s_Handler = HandlerRecord{};
    s_Handler.raise = true;
    ScriptingInvocation invocation(m_Calculator, "FailInt");
    invocation.AddString("original");
    invocation.Invoke(&m_Exception);
    // The handler was asked once, about the original exception. If its own exception were offered
    // to it too, it would raise again and the calls would not end.
    EXPECT_EQ(1, s_Handler.calls);
    // The handler's own exception, then the original one, each logged once.
    EXPECT_EQ((std::vector<std::string>{"FormatException: handler failed", "InvalidOperationException: original"}),
        log.Messages());
}

TEST_F(ScriptingInvocationTest, ArgumentsReachTheMethodAndCopiesOwnTheirValues)
{
    ScriptingInvocation remember(m_Calculator, "Remember");
    ScriptingObjectPtr text = ScriptingApi::NewString("kept");
    remember.AddObject(text);
    remember.Invoke(&m_Exception);
    // Compares addresses: the method must receive the very object that was added, not a copy.
    EXPECT_EQ(ToOstrel(text), Managed()->lastSeen.Get());

    // One argument of each kind, with a second boolean. Indexes 0 to 7 hold values and 8 to 11
    // hold references or caller addresses; the checks below rely on this order.
    ScriptingArguments source;
    source.AddBoolean(true);
    source.AddBoolean(true);
    source.AddInt(7);
    source.AddFloat(2.5f);
    source.AddEnum(3);
    source.AddInt64(-9);
    // With all 64 bits set, a copy that lost the upper half would differ.
    source.AddUInt64(~uint64_t(0));
    void* pointer = &m_Exception;
    source.AddIntPtr(pointer);
    source.AddManagedString(static_cast<ScriptingStringPtr>(text));
    source.AddObject(m_Calculator);
    int32_t callerValue = 5;
    source.AddPointer(&callerValue);
    source.AddOutReference(&m_Exception);
    *static_cast<uint8_t*>(source.InMemoryArguments()[1]) = 2;  // a boolean byte other than 0 and 1

    ScriptingArguments copy(source);
    ASSERT_EQ(source.GetCount(), copy.GetCount());
    void** from = source.InMemoryArguments();
    void** to = copy.InMemoryArguments();
    EXPECT_TRUE(copy.GetBooleanAt(0));
    EXPECT_FALSE(copy.GetBooleanAt(1));  // byte 2 arrives as false
    EXPECT_EQ(0, *static_cast<uint8_t*>(to[1]));
    // Byte sizes of the first eight arguments in the order added: two booleans, int, float, enum,
    // then the two 64-bit integers and the pointer value. An enum takes four bytes, like an int.
    const size_t sizes[] = {1, 1, 4, 4, 4, 8, 8, 8};
    for (int i = 0; i < 8; ++i)  // values: own slots, same bytes
    {
        // A copy that took over the addresses would point into the source and fail once the source
        // changed or went away.
        EXPECT_NE(from[i], to[i]) << i;
        // Index 1 is left out because the copy rewrites booleans instead of copying their bytes:
        // the source holds 2 there and the copy 0.
        if (i != 1)
        {
            EXPECT_EQ(0, std::memcmp(from[i], to[i], sizes[i])) << i;
        }
    }
    for (int i = 8; i < 12; ++i)  // references and caller addresses: the same
        EXPECT_EQ(from[i], to[i]) << i;
    *static_cast<int32_t*>(from[2]) = 100;
    // The source's int has just been set to 100; the copy still reads 7 from its own slot.
    EXPECT_EQ(7, *static_cast<int32_t*>(to[2]));

    ScriptingArguments assigned;
    assigned = copy;
    ScriptingArguments& self = assigned;
    // An assignment that cleared its target before reading would lose all twelve arguments here.
    assigned = self;  // self-assignment keeps everything
    EXPECT_EQ(copy.GetCount(), assigned.GetCount());
    EXPECT_EQ(7, *static_cast<int32_t*>(assigned.InMemoryArguments()[2]));
    // Index 10 is the AddPointer argument. After a copy and two assignments it still leads to the
    // caller's variable.
    EXPECT_EQ(&callerValue, assigned.InMemoryArguments()[10]);
}
