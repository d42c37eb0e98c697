// LudexEngine.MonoBehaviour and LudexEngine.ScriptableObject.
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_MonoBehaviourInvokeDelayed,
            "LudexEngine.MonoBehaviour::InvokeDelayed(LudexEngine.MonoBehaviour,System.String,System.Single,"
            "System.Single)",
            void(MonoBehaviour*, System::String*, float, float))
        OSTREL_ICALL(s_MonoBehaviourCancelInvokeAll,
            "LudexEngine.MonoBehaviour::Internal_CancelInvokeAll(LudexEngine.MonoBehaviour)", void(MonoBehaviour*))
        OSTREL_ICALL(s_MonoBehaviourCancelInvoke,
            "LudexEngine.MonoBehaviour::CancelInvoke(LudexEngine.MonoBehaviour,System.String)",
            void(MonoBehaviour*, System::String*))
        OSTREL_ICALL(s_MonoBehaviourIsInvokingAll,
            "LudexEngine.MonoBehaviour::Internal_IsInvokingAll(LudexEngine.MonoBehaviour)", bool(MonoBehaviour*))
        OSTREL_ICALL(s_MonoBehaviourIsInvoking,
            "LudexEngine.MonoBehaviour::IsInvoking(LudexEngine.MonoBehaviour,System.String)",
            bool(MonoBehaviour*, System::String*))
        OSTREL_ICALL(s_MonoBehaviourIsObjectMonoBehaviour,
            "LudexEngine.MonoBehaviour::IsObjectMonoBehaviour(LudexEngine.Object)", bool(Object*))
        OSTREL_ICALL(s_MonoBehaviourStartCoroutineManaged,
            "LudexEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)",
            Coroutine*(MonoBehaviour*, System::String*, System::Object*))
        OSTREL_ICALL(s_MonoBehaviourStartCoroutineManaged2,
            "LudexEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)",
            Coroutine*(MonoBehaviour*, System::Collections::IEnumerator*))
        OSTREL_ICALL(s_MonoBehaviourStopCoroutineFromEnumerator,
            "LudexEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)",
            void(MonoBehaviour*, System::Collections::IEnumerator*))
        OSTREL_ICALL(s_MonoBehaviourStopCoroutineManaged,
            "LudexEngine.MonoBehaviour::StopCoroutineManaged(LudexEngine.Coroutine)", void(MonoBehaviour*, Coroutine*))
        OSTREL_ICALL(s_MonoBehaviourStopCoroutineByName, "LudexEngine.MonoBehaviour::StopCoroutine(System.String)",
            void(MonoBehaviour*, System::String*))
        OSTREL_ICALL(s_MonoBehaviourStopAllCoroutines, "LudexEngine.MonoBehaviour::StopAllCoroutines()",
            void(MonoBehaviour*))
        OSTREL_ICALL(s_MonoBehaviourGetUseGUILayout, "LudexEngine.MonoBehaviour::get_useGUILayout()",
            bool(MonoBehaviour*))
        OSTREL_ICALL(s_MonoBehaviourSetUseGUILayout, "LudexEngine.MonoBehaviour::set_useGUILayout(System.Boolean)",
            void(MonoBehaviour*, uint8_t))
        OSTREL_ICALL(s_MonoBehaviourGetScriptClassName, "LudexEngine.MonoBehaviour::GetScriptClassName()",
            System::String*(MonoBehaviour*))
        OSTREL_ICALL(s_ScriptableObjectCreate,
            "LudexEngine.ScriptableObject::CreateScriptableObject(LudexEngine.ScriptableObject)",
            void(ScriptableObject*))
        OSTREL_ICALL(s_ScriptableObjectCreateFromType,
            "LudexEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type,System.Boolean)",
            ScriptableObject*(System::Type*, uint8_t))

        constexpr const char* kCoroutineNullMessage = "routine is null";

        void RequireScriptBehaviour(MonoBehaviour* self)
        {
            if (!MonoBehaviour::IsObjectMonoBehaviour(self))
                ThrowNew("System", "ArgumentException", "Coroutines can only be stopped or started on a MonoBehaviour");
        }
    }

    void MonoBehaviour::Invoke(System::String* methodName, float time)
    {
        s_MonoBehaviourInvokeDelayed(this, methodName, time, 0.0f);
    }

    void MonoBehaviour::InvokeRepeatedly(System::String* methodName, float time, float repeatRate)
    {
        // Written so that a NaN rate fails the test too.
        if (!(repeatRate > 1e-5f) && repeatRate != 0.0f)
            Throw(New<LudexException>(NewString("Invoke repeat rate has to be larger than 0.00001F)")));
        s_MonoBehaviourInvokeDelayed(this, methodName, time, repeatRate);
    }

    void MonoBehaviour::CancelInvoke()
    {
        s_MonoBehaviourCancelInvokeAll(this);
    }
    void MonoBehaviour::CancelInvoke(System::String* methodName)
    {
        s_MonoBehaviourCancelInvoke(this, methodName);
    }
    bool MonoBehaviour::IsInvoking()
    {
        return s_MonoBehaviourIsInvokingAll(this);
    }
    bool MonoBehaviour::IsInvoking(System::String* methodName)
    {
        return s_MonoBehaviourIsInvoking(this, methodName);
    }

    Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName, System::Object* value)
    {
        if (methodName == nullptr || ostrel_api_string_length(reinterpret_cast<OstrelString*>(methodName)) == 0)
            ThrowNew("System", "NullReferenceException", "methodName is null or empty");
        RequireScriptBehaviour(this);
        return s_MonoBehaviourStartCoroutineManaged(this, methodName, value);
    }

    Coroutine* MonoBehaviour::StartCoroutine(System::Collections::IEnumerator* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        return s_MonoBehaviourStartCoroutineManaged2(this, routine);
    }

    void MonoBehaviour::StopCoroutine(System::Collections::IEnumerator* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        s_MonoBehaviourStopCoroutineFromEnumerator(this, routine);
    }

    void MonoBehaviour::StopCoroutine(Coroutine* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        s_MonoBehaviourStopCoroutineManaged(this, routine);
    }

    void MonoBehaviour::StopCoroutine(System::String* methodName)
    {
        s_MonoBehaviourStopCoroutineByName(this, methodName);
    }
    void MonoBehaviour::StopAllCoroutines()
    {
        s_MonoBehaviourStopAllCoroutines(this);
    }
    bool MonoBehaviour::get_useGUILayout()
    {
        return s_MonoBehaviourGetUseGUILayout(this);
    }
    void MonoBehaviour::set_useGUILayout(bool value)
    {
        s_MonoBehaviourSetUseGUILayout(this, value ? 1 : 0);
    }
    void MonoBehaviour::PrintMessage(System::Object* message)
    {
        Debug::Log(message);
    }
    System::String* MonoBehaviour::GetScriptClassName()
    {
        return s_MonoBehaviourGetScriptClassName(this);
    }
    bool MonoBehaviour::IsObjectMonoBehaviour(Object* obj)
    {
        return s_MonoBehaviourIsObjectMonoBehaviour(obj);
    }

    void ScriptableObject::_ctor()
    {
        s_ScriptableObjectCreate(this);
    }

    ScriptableObject* ScriptableObject::CreateInstanceFromType(System::Type* type)
    {
        return s_ScriptableObjectCreateFromType(type, 1);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::MonoBehaviour, LudexEngine::Behaviour)
{
    OSTREL_CTOR()
    OSTREL_METHOD(Invoke)
    OSTREL_METHOD(InvokeRepeatedly)
    OSTREL_OVERLOAD(CancelInvoke, void())
    OSTREL_OVERLOAD(CancelInvoke, void(System::String*))
    OSTREL_OVERLOAD(IsInvoking, bool())
    OSTREL_OVERLOAD(IsInvoking, bool(System::String*))
    OSTREL_OVERLOAD(StartCoroutine, LudexEngine::Coroutine*(System::String*))
    OSTREL_OVERLOAD(StartCoroutine, LudexEngine::Coroutine*(System::String*, System::Object*))
    OSTREL_OVERLOAD(StartCoroutine, LudexEngine::Coroutine*(System::Collections::IEnumerator*))
    OSTREL_METHOD(StartCoroutineDirect)
    OSTREL_OVERLOAD(StopCoroutine, void(System::Collections::IEnumerator*))
    OSTREL_OVERLOAD(StopCoroutine, void(LudexEngine::Coroutine*))
    OSTREL_OVERLOAD(StopCoroutine, void(System::String*))
    OSTREL_METHODS(StopAllCoroutines, get_useGUILayout, set_useGUILayout, PrintMessage, GetScriptClassName)
    OSTREL_METHOD(IsObjectMonoBehaviour, Private)
}

OSTREL_CLASS(LudexEngine::ScriptableObject, LudexEngine::Object, Serializable)
{
    OSTREL_CTOR()
    OSTREL_STATIC_OVERLOAD(CreateInstanceFromType, LudexEngine::ScriptableObject*(System::Type*))
}
