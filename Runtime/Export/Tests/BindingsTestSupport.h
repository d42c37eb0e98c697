// Calls internal calls the way compiled scripts do: resolved by name after the registration list
// ran, then called directly with managed values. A raised managed exception is caught and handed
// back.
#pragma once

#include <string>

#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"

namespace BindingsTests
{
    // A behaviour that joins no manager; its managed counterpart is LudexEngine.BindingsProbe.
    class BindingsProbe : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(BindingsProbe, Behaviour)
    public:
        BindingsProbe(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        void AttachToManagers() override {}
        void DetachFromManagers() override {}
    };

    struct ManagedProbe : LudexEngine::Behaviour
    {
    };

    class BindingsTest : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        static void SetUpTestSuite()
        {
            BridgeTests::ScriptingBridgeTest::SetUpTestSuite();
            RegisterAllInternalCalls();
        }

        // The function registered for the call site's name ("Class::Member(Parameter types)").
        template<typename Fn>
        static Fn ICall(const char* name)
        {
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }

        // The managed exception the action raised, or null.
        template<typename Action>
        static ScriptingExceptionPtr Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return FromOstrel(exception.Get());
            }
            return nullptr;
        }

        // "ClassName: message", or "(none)".
        static std::string Describe(ScriptingExceptionPtr exception)
        {
            if (exception == nullptr)
                return "(none)";
            return ClassNameOf(exception) + ": " + MessageOf(exception);
        }

        static ScriptingObjectPtr Wrap(Object* object) { return Scripting::GetManagedWrapper(object); }
        static ScriptingObjectPtr TypeObject(const char* coreClass)
        {
            return ScriptingApi::ClassToTypeObject(CoreClass(coreClass));
        }
    };
}
