/*
 * Starts the managed runtime for the bridge tests, builds awake managers over the test assemblies
 * and registers the managed test classes. EnsureRuntimeStarted installs the internal-call hook and
 * the registration step before it starts the runtime, and what both observe goes into the shared
 * s_Start, which tests read through GetStartRecord. A managed call to Calculator::CallNative
 * passes through s_Raise to NativeRaise, where the code picks the raise helper to run. The macros
 * at the end tie the C++ structs to the managed names by which the tests look them up.
 */
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace BridgeTests
{
    LUDEX_IMPLEMENT_CLASS(BridgeShape, Object, 933101, "")
    LUDEX_IMPLEMENT_CLASS(BridgeSquare, BridgeShape, 933102, "")
    LUDEX_IMPLEMENT_CLASS(BridgeLoner, Object, 933103, "")
    LUDEX_IMPLEMENT_CLASS(BridgeScripted, Object, 933104, "")

    OSTREL_ICALL(s_Raise, "BridgeTests.Native::Raise(System.Int32)", int32_t(int32_t))

    int32_t Calculator::FailInt(System::String* message)
    {
        // Control leaves by the exception, which is why no return value follows. The caller's
        // message travels in it, so a test can recognise its own failure.
        ostrel::Throw(ostrel::New<System::InvalidOperationException>(message));
    }
    bool Calculator::FailBool(System::String* message)
    {
        ostrel::Throw(ostrel::New<System::InvalidOperationException>(message));
    }
    int32_t Calculator::CallNative(int32_t code)
    {
        // Nothing here catches, so an exception raised by the native half leaves through this
        // managed method to whoever invoked it.
        return s_Raise(code);
    }
    void ThrowingConstructor::_ctor()
    {
        // Stored before the throw, so an instance whose constructor failed still shows 1, which
        // proves that the body was entered.
        constructed = 1;
        ostrel::ThrowNew("System", "NotSupportedException", "no construction");
    }

    namespace
    {
        StartRecord s_Start;

        // The native half of BridgeTests.Native::Raise: each code raises through one helper.
        int32_t NativeRaise(int32_t code)
        {
            switch (code)
            {
                case kRaiseIfNull: Scripting::RaiseIfNull(static_cast<int32_t*>(nullptr)); break;
                case kRaiseNullReference: Scripting::RaiseNullReferenceException("%s is gone", "target"); break;
                case kRaiseArgument: Scripting::RaiseArgumentException("bad %d", 42); break;
                case kRaiseInvalidOperation: Scripting::RaiseInvalidOperationException("not now"); break;
                case kRaiseLudex: Scripting::RaiseLudexException("engine says %s", "no"); break;
                case kRaiseSystemFormat: Scripting::RaiseSystemException("FormatException", "format %c", 'x'); break;
                case kRaiseNull: Scripting::RaiseNullException(); break;
                case kRaiseLongMessage:
                {
                    // The braces end the scope of text before the default label; without them the
                    // jump to default would cross its initialisation, which C++ rejects.
                    std::string text(6000, 'a');
                    Scripting::RaiseArgumentException("%s", text.c_str());
                }
                default: break;
            }
            // Reached only when nothing was raised, so a result tells a normal return from an
            // exception: kRaiseNone (0) gives 100.
            return code + 100;
        }

        bool s_FirstStartRunning = false;

        void SeeInternalCall(const char* name, const void*)
        {
            // Counts the test call only while the first start runs, so registrations made at other
            // times don't disturb the record. Building a std::string makes the comparison one of
            // contents, not of pointers.
            if (s_FirstStartRunning && std::string(name) == kTestInternalCall)
            {
                ++s_Start.hookCalls;
                s_Start.runtimeRunningInHook = ostrel_api_is_initialized();
            }
        }

        void RegisterTestInternalCalls()
        {
            s_Start.registrationRan = true;
            // Registers the same function under the same name as the registration at load, so the
            // call site reaches NativeRaise whichever of the two is in force.
            ScriptingApi::RegisterInternalCall(kTestInternalCall, reinterpret_cast<const void*>(&NativeRaise));
        }

        // Registered at load as well, so that the check that every internal-call site resolves
        // passes in a test process that never starts the bridge.
        struct RegisterAtLoad
        {
            RegisterAtLoad()
            {
                ostrel_api_add_internal_call(kTestInternalCall, reinterpret_cast<const void*>(&NativeRaise));
            }
        } s_RegisterAtLoad;
    }

    void EnsureRuntimeStarted()
    {
        static bool started = false;
        if (started)
            return;
        // Set before the work, so a failed start is not tried again: later calls return at once
        // and the failure is reported by the first caller.
        started = true;
        ObjectModelTests::EnsureObjectModelStarted();
        InitializeManagerContext();
        // Has to be sampled before Start, or it could not show the state the process began in.
        s_Start.runtimeRunningBeforeStart = ostrel_api_is_initialized();
        // The hook and the registration step go in before Start, because the step runs as part of
        // it and the hook has to see the call it registers.
        ScriptingApi::AddInternalCallHook(&SeeInternalCall);
        ScriptingRuntime::SetInternalCallRegistration(&RegisterTestInternalCalls);
        const char* argv[] = {""};
        s_FirstStartRunning = true;
        const bool running = ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, argv);
        s_FirstStartRunning = false;
        // ASSERT_TRUE returns from the function on failure, so the result is kept in a variable
        // and s_FirstStartRunning is lowered first.
        ASSERT_TRUE(running);
    }

    const StartRecord& GetStartRecord()
    {
        return s_Start;
    }

    MonoManager* NewAwakeMonoManager()
    {
        MonoManager* manager = NewNative<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        names.push_back(core::string("LudexEngine.dll"));
        names.push_back(core::string("LudexEngine.CoreModule.dll"));
        names.push_back(core::string(kTestAssembly));
        // Runs parallel to names: entry i holds the flags of assembly i, so the 2 belongs to the
        // core module. Adding an assembly means adding to both arrays.
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(0);
        types.push_back(2);
        types.push_back(0);
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        return manager;
    }

    std::string ScriptingBridgeTest::Str(ScriptingObjectPtr string)
    {
        core::string text = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(string));
        // The size is passed along so that a zero character inside the managed string doesn't cut
        // the copy short.
        return std::string(text.c_str(), text.size());
    }

    std::string ScriptingBridgeTest::MessageOf(ScriptingExceptionPtr exception)
    {
        if (exception == nullptr)
            return "(no exception)";
        // Reads the message field directly, so no managed code runs while a test inspects an
        // exception.
        return Str(FromOstrel(static_cast<System::Exception*>(ToOstrel(exception))->_message.Get()));
    }

    std::string ScriptingBridgeTest::ClassNameOf(ScriptingObjectPtr object)
    {
        return object != nullptr ? ScriptingApi::ClassName(ScriptingApi::ObjectClass(object)) : "(null)";
    }

    // m_Previous is initialised through m_Method, so m_Method must stay declared first in the
    // class: members are initialised in declaration order.
    InvokerSwap::InvokerSwap(ScriptingMethodPtr method, ostrel::InvokerFn invoker)
        : m_Method(ToOstrel(method)), m_Previous(m_Method->invoker)
    {
        m_Method->invoker = invoker;
    }

    InvokerSwap::~InvokerSwap()
    {
        m_Method->invoker = m_Previous;
    }
}

using namespace BridgeTests;

// The short OSTREL_CLASS forms below name no assembly and belong to this one. ManagedShape and
// ManagedLoner spell out the core module and take the names of their native counterparts instead.
OSTREL_NAMESPACE(BridgeTests, "ScriptingBridgeTests.dll")

// Counterparts of native test classes, in the core module (where the manager looks for them).
OSTREL_CLASS(BridgeTests::ManagedShape, "LudexEngine.CoreModule.dll", "LudexEngine", "BridgeShape", LudexEngine::Object,
    ostrel::TA_Public)
OSTREL_FIELDS(sides)
OSTREL_END_CLASS()

OSTREL_CLASS(BridgeTests::ManagedLoner, "LudexEngine.CoreModule.dll", "LudexEngine", "BridgeLoner", System::Object,
    ostrel::TA_Public)
OSTREL_END_CLASS()

OSTREL_CLASS(BridgeTests::TransformChild, LudexEngine::Transform)
{}
OSTREL_CLASS(BridgeTests::PlainScript, LudexEngine::MonoBehaviour)
{}

OSTREL_CLASS(BridgeTests::Outer, System::Object)
{}
OSTREL_CLASS(BridgeTests::Outer::Inner, System::Object)
{}
OSTREL_CLASS(BridgeTests::Outer::Inner::Deepest, System::Object)
{}

OSTREL_ENUM(BridgeTests::Wide)
{
    OSTREL_ENUM_VALUES(Small)
}

OSTREL_CLASS(BridgeTests::Calculator, System::Object)
{
    OSTREL_FIELDS(bias, lastSeen)
    OSTREL_CTOR()
    OSTREL_METHODS(Add, Sum3, IsPositive, FailInt, FailBool, Remember, Twice, Zero, BaseOnly, CallNative, Accumulate)
}

// Registers just its own method; the inherited ones are found through Calculator, as the lookup of
// BaseOnly on a Doubler shows.
OSTREL_CLASS(BridgeTests::Doubler, BridgeTests::Calculator)
{
    OSTREL_METHODS(Own)
}

OSTREL_CLASS(BridgeTests::ThrowingConstructor, System::Object)
{
    OSTREL_FIELDS(constructed)
    OSTREL_CTOR()
}

OSTREL_CLASS(BridgeTests::WithEnum, System::Object)
{
    OSTREL_FIELDS(wide)
}
