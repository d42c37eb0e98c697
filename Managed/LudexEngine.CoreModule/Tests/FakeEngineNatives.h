// A stand-in for the engine behind the core module's internal calls: natives registered under the
// names the engine uses (without parameter lists), over fake native objects whose instance ID sits
// at a fixed offset. Each call is logged, so tests see what reached the engine and with which
// arguments.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace CoreModuleTests
{
    // A native engine object as the fake engine sees it.
    struct FakeNative
    {
        int64_t header;
        int32_t instanceID;
        LudexEngine::Object* wrapper;         // kept alive by the test's own references
        LudexEngine::GameObject* gameObject;  // components: their game object
        bool active = true;                   // game objects: SetActive's last value
        int32_t hideFlags = 0;
        std::vector<LudexEngine::Component*> components;  // game objects: those Attach gave them
    };
    constexpr int32_t kFakeInstanceIDOffset = 8;

    // Script classes of the tests ("CoreModuleTests.dll").
    struct TestComponent : LudexEngine::Behaviour
    {
    };
    struct TestData : LudexEngine::ScriptableObject
    {
    };

    struct FakeEngine
    {
        std::vector<std::string> calls;         // "Member(arguments)" per call, in order
        std::vector<int32_t> messageReceivers;  // instance IDs of GameObject.SendMessage's receivers, in order
        // Run for each GameObject.SendMessage after it is recorded, with the message name quoted as in
        // `calls`, as a receiver's method would run.
        std::function<void(LudexEngine::GameObject*, const std::string&)> onMessage;
        std::deque<FakeNative> natives;
        int32_t nextInstanceID = 1000;
        int32_t offsetRequests = 0;

        // Answers of the calls that return objects; null unless a test sets them.
        LudexEngine::Object* cloneResult = nullptr;
        bool cloneMakesObjects = false;  // without a set answer, a clone is a new bound object of the source's class
        ostrel::Array<ostrel::Ref<LudexEngine::Object>>* foundObjects = nullptr;
        LudexEngine::Component* fastPathResult = nullptr;
        LudexEngine::Component* addedComponent = nullptr;  // null: a new bound component of the asked class
        System::Array* componentsResult = nullptr;

        // Binds the wrapper to a new fake native object, as the engine does.
        FakeNative& Bind(LudexEngine::Object* wrapper);
        // Binds the component and puts it on the bound game object: component lookups without a
        // set answer find it there, in the order of attachment.
        FakeNative& Attach(LudexEngine::GameObject* gameObject, LudexEngine::Component* component);
        static FakeNative& NativeOf(LudexEngine::Object* wrapper)
        {
            return *static_cast<FakeNative*>(wrapper->m_CachedPtr.value);
        }
        // Destroys the native object: the engine zeroes the wrapper's m_CachedPtr.
        static void DestroyNative(LudexEngine::Object* wrapper) { wrapper->m_CachedPtr.value = nullptr; }
        std::string Joined() const;
    };

    // The fake engine of the running test.
    FakeEngine& Engine();

    template<typename T>
    T* NewBound()
    {
        T* wrapper = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
        Engine().Bind(wrapper);
        return wrapper;
    }

    // Every internal-call binding a call site can reach (its full name and the name without the
    // parameter list), taken when a suite starts and put back when it ends: no later suite reaches a
    // fake whose state is gone, and each finds the natives it found before.
    class InternalCallSnapshot
    {
    public:
        // Does nothing while a snapshot is held.
        void Take();
        void Restore();

    private:
        std::vector<std::pair<std::string, const void*>> m_Bindings;
    };

    class CoreModuleTest : public ::testing::Test
    {
    protected:
        // The fake natives are bound for the suite; the suite's end puts every binding back.
        static void SetUpTestSuite();
        static void TearDownTestSuite();
        void SetUp() override;
        void TearDown() override;

        // The class name and message of the managed exception the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return Describe(exception.Get());
            }
            return "(none)";
        }
        static std::string Describe(System::Object* exception);
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
    };
}
