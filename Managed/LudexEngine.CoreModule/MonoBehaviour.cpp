// LudexEngine.MonoBehaviour and LudexEngine.ScriptableObject.
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Starting a coroutine has two engine calls: StartCoroutineManaged takes a method name and
        // a value, StartCoroutineManaged2 an enumerator. Stopping has three, for an enumerator, a
        // Coroutine and a name; the stub ending in ByName reaches the engine method called plain
        // StopCoroutine.
        LUDEX_ICALL_STUB(s_MonoBehaviourInvokeDelayed, LudexEngine_MonoBehaviour, InvokeDelayed)
        LUDEX_ICALL_STUB(s_MonoBehaviourCancelInvokeAll, LudexEngine_MonoBehaviour, Internal_CancelInvokeAll)
        LUDEX_ICALL_STUB(s_MonoBehaviourCancelInvoke, LudexEngine_MonoBehaviour, CancelInvoke)
        LUDEX_ICALL_STUB(s_MonoBehaviourIsInvokingAll, LudexEngine_MonoBehaviour, Internal_IsInvokingAll)
        LUDEX_ICALL_STUB(s_MonoBehaviourIsInvoking, LudexEngine_MonoBehaviour, IsInvoking)
        LUDEX_ICALL_STUB(s_MonoBehaviourIsObjectMonoBehaviour, LudexEngine_MonoBehaviour, IsObjectMonoBehaviour)
        LUDEX_ICALL_STUB(s_MonoBehaviourStartCoroutineManaged, LudexEngine_MonoBehaviour, StartCoroutineManaged)
        LUDEX_ICALL_STUB(s_MonoBehaviourStartCoroutineManaged2, LudexEngine_MonoBehaviour, StartCoroutineManaged2)
        LUDEX_ICALL_STUB(s_MonoBehaviourStopCoroutineFromEnumerator, LudexEngine_MonoBehaviour,
            StopCoroutineFromEnumeratorManaged)
        LUDEX_ICALL_STUB(s_MonoBehaviourStopCoroutineManaged, LudexEngine_MonoBehaviour, StopCoroutineManaged)
        LUDEX_ICALL_STUB(s_MonoBehaviourStopCoroutineByName, LudexEngine_MonoBehaviour, StopCoroutine)
        LUDEX_ICALL_STUB(s_MonoBehaviourStopAllCoroutines, LudexEngine_MonoBehaviour, StopAllCoroutines)
        LUDEX_ICALL_STUB(s_MonoBehaviourGetUseGUILayout, LudexEngine_MonoBehaviour, get_useGUILayout)
        LUDEX_ICALL_STUB(s_MonoBehaviourSetUseGUILayout, LudexEngine_MonoBehaviour, set_useGUILayout)
        LUDEX_ICALL_STUB(s_MonoBehaviourGetScriptClassName, LudexEngine_MonoBehaviour, GetScriptClassName)
        LUDEX_ICALL_STUB(s_ScriptableObjectCreate, LudexEngine_ScriptableObject, CreateScriptableObject)
        LUDEX_ICALL_STUB(s_ScriptableObjectCreateFromType, LudexEngine_ScriptableObject,
            CreateScriptableObjectInstanceFromType)

        constexpr const char* kCoroutineNullMessage = "routine is null";

        // Guards both ways of starting a coroutine and the two StopCoroutine overloads that take
        // an object. It raises instead of returning a result, so callers go straight on to the
        // engine call. They run it after their own null tests, so a null argument is reported
        // before an unsuitable object.
        void RequireScriptBehaviour(MonoBehaviour* self)
        {
            if (!MonoBehaviour::IsObjectMonoBehaviour(self))
                ThrowNew("System", "ArgumentException", "Coroutines can only be stopped or started on a MonoBehaviour");
        }
    }

    // Shares the engine call with InvokeRepeatedly; the final 0 is the repeat rate, so the method
    // is invoked once.
    void MonoBehaviour::Invoke(System::String* methodName, float time)
    {
        s_MonoBehaviourInvokeDelayed(this, methodName, time, 0.0f);
    }

    // A rate of exactly 0 is let through and makes the same engine call as Invoke. So 0.5 and 0
    // are accepted, while 0.000001 and -1 raise. The test comes before the engine call, so a
    // rejected rate schedules nothing.
    void MonoBehaviour::InvokeRepeatedly(System::String* methodName, float time, float repeatRate)
    {
        // Written so that a NaN rate fails the test too.
        if (!(repeatRate > 1e-5f) && repeatRate != 0.0f)
            Throw(New<LudexException>(NewString("Invoke repeat rate has to be larger than 0.00001F)")));
        // Here time is the delay before the first call and repeatRate the interval between later
        // ones.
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

    // Null and empty names both raise NullReferenceException. The null test has to come first,
    // because the length call would otherwise be handed a null string. The value is passed on
    // untested, so null is allowed there.
    Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName, System::Object* value)
    {
        if (methodName == nullptr || ostrel_api_string_length(reinterpret_cast<OstrelString*>(methodName)) == 0)
            ThrowNew("System", "NullReferenceException", "methodName is null or empty");
        RequireScriptBehaviour(this);
        return s_MonoBehaviourStartCoroutineManaged(this, methodName, value);
    }

    // Keep the enumerator or the returned Coroutine if the routine must be stopped on its own
    // later: the StopCoroutine overloads accept either. A routine started this way carries no
    // method name in the call.
    Coroutine* MonoBehaviour::StartCoroutine(System::Collections::IEnumerator* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        return s_MonoBehaviourStartCoroutineManaged2(this, routine);
    }

    // Takes the enumerator given to StartCoroutine, not the handle it returned, and so uses a
    // different engine call from the Coroutine overload. Both raise the same message on null.
    void MonoBehaviour::StopCoroutine(System::Collections::IEnumerator* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        s_MonoBehaviourStopCoroutineFromEnumerator(this, routine);
    }

    // A literal null argument would fit several overloads, so callers must pass a typed pointer to
    // select this one.
    void MonoBehaviour::StopCoroutine(Coroutine* routine)
    {
        if (routine == nullptr)
            ThrowNew("System", "NullReferenceException", kCoroutineNullMessage);
        RequireScriptBehaviour(this);
        s_MonoBehaviourStopCoroutineManaged(this, routine);
    }

    // Neither the name nor the object is tested here, unlike in the other two overloads; a null or
    // empty name reaches the engine as it is.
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
    // The engine call takes the flag as an integer, so true is sent as 1 and false as 0.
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
    // The question is put about obj, not about the object the method belongs to, and the engine
    // gives the answer. RequireScriptBehaviour depends on it, so a change here affects starting
    // and stopping coroutines.
    bool MonoBehaviour::IsObjectMonoBehaviour(Object* obj)
    {
        return s_MonoBehaviourIsObjectMonoBehaviour(obj);
    }

    // Constructing the managed object calls the engine as well, so running this constructor is not
    // a purely managed step.
    void ScriptableObject::_ctor()
    {
        s_ScriptableObjectCreate(this);
    }

    // The engine makes the instance from the type, and its result is returned untested, so a null
    // result would reach the caller as null.
    ScriptableObject* ScriptableObject::CreateInstanceFromType(System::Type* type)
    {
        return s_ScriptableObjectCreateFromType(type, 1);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::MonoBehaviour, LudexEngine::Behaviour)
{
    // CancelInvoke, IsInvoking, StartCoroutine and StopCoroutine each have several forms, and each
    // form needs its own entry with the exact signature. Adding or changing an overload means
    // updating this list as well. IsObjectMonoBehaviour is registered as Private.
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
    // The entry spells out the signature that takes a System.Type, so it must change together with
    // the method.
    OSTREL_CTOR()
    OSTREL_STATIC_OVERLOAD(CreateInstanceFromType, LudexEngine::ScriptableObject*(System::Type*))
}
