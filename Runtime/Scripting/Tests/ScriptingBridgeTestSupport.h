// Brings the scripting bridge up for tests as the engine does: the object model, the managed
// runtime (with a test internal call registered through the start's registration step) and a
// MonoManager loading the engine assemblies and the test assembly "ScriptingBridgeTests.dll".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

namespace BridgeTests
{
    // ---- native test classes -------------------------------------------------------------------

    // Has the managed counterpart LudexEngine.BridgeShape in the core module.
    class BridgeShape : public Object
    {
        LUDEX_DECLARE_OBJECT(BridgeShape, Object)
    public:
        BridgeShape(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    // No managed class of its own: its wrapper is of its base's managed class.
    class BridgeSquare : public BridgeShape
    {
        LUDEX_DECLARE_OBJECT(BridgeSquare, BridgeShape)
    public:
        BridgeSquare(MemLabelId label, ObjectCreationMode mode) : BridgeShape(label, mode) {}
    };
    // Its managed namesake does not derive from LudexEngine.Object, so it is not used.
    class BridgeLoner : public Object
    {
        LUDEX_DECLARE_OBJECT(BridgeLoner, Object)
    public:
        BridgeLoner(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    // Gets its managed object from elsewhere, as script behaviours do.
    class BridgeScripted : public Object
    {
        LUDEX_DECLARE_OBJECT(BridgeScripted, Object)
    public:
        BridgeScripted(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasOwnManagedInstance() const override { return true; }
    };

    template<class T>
    T* NewNative()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // ---- managed test classes ("ScriptingBridgeTests.dll", namespace BridgeTests) --------------

    struct ManagedShape : LudexEngine::Object
    {
        int32_t sides;
    };
    struct ManagedLoner : System::Object
    {
    };
    struct TransformChild : LudexEngine::Transform
    {
    };
    struct PlainScript : LudexEngine::MonoBehaviour
    {
    };

    struct Outer : System::Object
    {
        struct Inner : System::Object
        {
            struct Deepest : System::Object
            {
            };
        };
    };

    enum class Wide : int64_t
    {
        Small = 1,
    };

    struct Calculator : System::Object
    {
        int32_t bias;
        ostrel::Ref<System::Object> lastSeen;

        void _ctor() { bias = 1; }
        int32_t Add(int32_t a, int32_t b) { return a + b + bias; }
        int32_t Sum3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
        bool IsPositive(int32_t value) { return value > 0; }
        int32_t FailInt(System::String* message);
        bool FailBool(System::String* message);
        void Remember(System::Object* object) { lastSeen = object; }
        static int32_t Twice(int32_t value) { return value * 2; }
        static int32_t Zero() { return 0; }
        int32_t BaseOnly() { return 7; }
        int32_t CallNative(int32_t code);
        void Accumulate(int32_t a, int32_t b) { bias += a + b; }
    };

    struct Doubler : Calculator
    {
        int32_t Own() { return 3; }
    };

    struct ThrowingConstructor : System::Object
    {
        int32_t constructed;
        void _ctor();
    };

    struct WithEnum : System::Object
    {
        Wide wide;
    };

    // The codes CallNative's internal call raises by.
    enum NativeRaise
    {
        kRaiseNone = 0,
        kRaiseIfNull,
        kRaiseNullReference,
        kRaiseArgument,
        kRaiseInvalidOperation,
        kRaiseLudex,
        kRaiseSystemFormat,
        kRaiseNull,
        kRaiseLongMessage,
    };

    constexpr const char* kTestAssembly = "ScriptingBridgeTests.dll";
    constexpr const char* kTestInternalCall = "BridgeTests.Native::Raise";

    // The object model and the runtime, once per process. Records whether the runtime was already
    // running before the first start, and what the internal-call hook saw.
    void EnsureRuntimeStarted();
    struct StartRecord
    {
        bool runtimeRunningBeforeStart = false;
        int hookCalls = 0;  // while the first start ran
        bool runtimeRunningInHook = false;
        bool registrationRan = false;
    };
    const StartRecord& GetStartRecord();

    // A MonoManager over "LudexEngine.dll", "LudexEngine.CoreModule.dll" (flags 2) and the test
    // assembly, awake. Destroyed by the caller through the object model.
    MonoManager* NewAwakeMonoManager();

    class ScriptingBridgeTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewAwakeMonoManager(); }
        void TearDown() override
        {
            if (m_Manager != nullptr)
                Object::DestroyObject(m_Manager);
        }

        static ScriptingClassPtr TestClass(const char* name)
        {
            return Scripting::FindClassInAssembly(kTestAssembly, "BridgeTests", name);
        }
        static ScriptingClassPtr CoreClass(const char* name)
        {
            return Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", name);
        }
        static std::string Str(ScriptingObjectPtr string);
        static std::string MessageOf(ScriptingExceptionPtr exception);
        static std::string ClassNameOf(ScriptingObjectPtr object);

        MonoManager* m_Manager = nullptr;
    };

    // Replaces a managed method's invoker for its lifetime.
    class InvokerSwap
    {
    public:
        InvokerSwap(ScriptingMethodPtr method, ostrel::InvokerFn invoker);
        ~InvokerSwap();
        InvokerSwap(const InvokerSwap&) = delete;
        InvokerSwap& operator=(const InvokerSwap&) = delete;

    private:
        ostrel::Method* m_Method;
        ostrel::InvokerFn m_Previous;
    };
}
