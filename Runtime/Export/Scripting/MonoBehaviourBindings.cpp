// The internal calls of LudexEngine.MonoBehaviour (delayed invokes, coroutines, the GUI layout flag, the script's
// class name, the type test), and the release
// of a coroutine record by its managed LudexEngine.Coroutine.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    // Takes calls from managed behaviours, resolves the managed object to its native MonoBehaviour
    // and hands the work to that object. A null or destroyed receiver raises when the reference is
    // asked for, so the native call behind it does not run. Strings and objects from the script
    // are wrapped in locals first, which keeps them in scope until the native call returns.
    // Delayed invokes and coroutines are separate sets of calls here, each with its own way to
    // stop one entry or all of them. The registrations at the end tie the functions to their
    // managed members.
    ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName,
        ScriptingObjectPtr value)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        ScriptingObjectHolder argument(value);
        StringArgumentMarshaller name(methodName);
        // The receiver is resolved only here, after the name has been converted, unlike in the
        // delayed invoke calls below.
        return receiver.GetReference().StartCoroutineManaged(name.GetCStringOrEmpty(), argument.Get());
    }
    // Starts from an enumerator the script already made, so no method name is looked up or
    // converted here.
    ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        ScriptingObjectHolder argument(enumerator);
        return receiver.GetReference().StartCoroutineFromEnumerator(argument.Get());
    }
    void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        StringArgumentMarshaller name(methodName);
        receiver.GetReference().StopCoroutineByName(name.GetCStringOrEmpty());
    }
    void MonoBehaviour_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        ScriptingObjectHolder handle(routine);
        MonoBehaviour& behaviour = receiver.GetReference();
        // The native pointer kept in the managed handle is taken to be a Coroutine without a type
        // test, so routine has to be a managed coroutine object and not, say, an enumerator, which
        // has its own call below.
        behaviour.StopCoroutine(static_cast<Coroutine*>(ScriptingObjectGetNativePtr(handle.Get())));
    }
    void MonoBehaviour_StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        ScriptingObjectHolder argument(enumerator);
        receiver.GetReference().StopCoroutineByEnumerator(argument.Get());
    }
    void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
    {
        ManagedSelf<MonoBehaviour> receiver(self);
        receiver.GetReference().StopAllCoroutines();
    }
    // The receiver is checked before the name is converted.
    void MonoBehaviour_InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time,
        float repeatRate)
    {
        // The wrapper is a temporary that ends with this statement; only the reference to the
        // native behaviour is used afterwards.
        MonoBehaviour& behaviour = ManagedSelf<MonoBehaviour>(self).GetReference();
        StringArgumentMarshaller name(methodName);
        behaviour.InvokeDelayed(name.GetCStringOrEmpty(), time, repeatRate);
    }
    void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        MonoBehaviour& behaviour = ManagedSelf<MonoBehaviour>(self).GetReference();
        StringArgumentMarshaller name(methodName);
        behaviour.CancelInvoke(name.GetCStringOrEmpty());
    }
    void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self)
    {
        ManagedSelf<MonoBehaviour>(self).GetReference().CancelInvokeAll();
    }
    bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        MonoBehaviour& behaviour = ManagedSelf<MonoBehaviour>(self).GetReference();
        StringArgumentMarshaller name(methodName);
        return behaviour.IsInvoking(name.GetCStringOrEmpty());
    }
    bool MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self)
    {
        return ManagedSelf<MonoBehaviour>(self).GetReference().IsInvokingAll();
    }
    bool MonoBehaviour_get_useGUILayout(ScriptingObjectPtr self)
    {
        return ManagedSelf<MonoBehaviour>(self).GetReference().GetUseGUILayout();
    }
    void MonoBehaviour_set_useGUILayout(ScriptingObjectPtr self, uint8_t value)
    {
        // The managed bool arrives as a byte, and any nonzero value counts as true: 1 and 2 both
        // switch the layout on.
        ManagedSelf<MonoBehaviour>(self).GetReference().SetUseGUILayout(value != 0);
    }
    // Empty when the behaviour has no script.
    ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
    {
        MonoBehaviour& behaviour = ManagedSelf<MonoBehaviour>(self).GetReference();
        // The name is copied into a local so that it can still be read once the lock below is
        // released.
        core::string name;
        // Object creation stays locked while the script is looked up and its name copied. The lock
        // is a plain pair of calls, so a return or a raise between them would leave it held; the
        // receiver is therefore resolved before it, and the managed string is made after it.
        Object::LockObjectCreation();
        if (MonoScript* script = behaviour.GetScript())
            name = script->GetScriptClassName();
        Object::UnlockObjectCreation();
        return ScriptingApi::NewStringWithLength(name.c_str(), int32_t(name.size()));
    }
    // A null or destroyed object raises as a null receiver does.
    bool MonoBehaviour_IsObjectMonoBehaviour(ScriptingObjectPtr object)
    {
        // Resolved as a plain Object, because whether it is a MonoBehaviour is the very question
        // asked.
        ManagedSelf<Object> target(object);
        return IsObjectMonoBehaviour(&target.GetReference());
    }

    // Takes the native record itself and not a managed object, so there is no receiver to check,
    // and a null record is left to ReleaseFromManaged.
    void Coroutine_ReleaseCoroutine(void* record)
    {
        Coroutine::ReleaseFromManaged(static_cast<Coroutine*>(record));
    }
}

// The member name is pasted into both the registration and the function name, so a function must
// be called MonoBehaviour_ plus the exact managed name.
#define MONOBEHAVIOUR_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_MonoBehaviour, member, &MonoBehaviour_##member)

// The functions above are local to this file, so these lines are their only way out to the
// scripts.
MONOBEHAVIOUR_BINDING(StartCoroutineManaged)
MONOBEHAVIOUR_BINDING(StartCoroutineManaged2)
MONOBEHAVIOUR_BINDING(StopCoroutine)
MONOBEHAVIOUR_BINDING(StopCoroutineManaged)
MONOBEHAVIOUR_BINDING(StopCoroutineFromEnumeratorManaged)
MONOBEHAVIOUR_BINDING(StopAllCoroutines)
MONOBEHAVIOUR_BINDING(IsObjectMonoBehaviour)
MONOBEHAVIOUR_BINDING(get_useGUILayout)
MONOBEHAVIOUR_BINDING(InvokeDelayed)
MONOBEHAVIOUR_BINDING(CancelInvoke)
MONOBEHAVIOUR_BINDING(Internal_CancelInvokeAll)
MONOBEHAVIOUR_BINDING(IsInvoking)
MONOBEHAVIOUR_BINDING(Internal_IsInvokingAll)
MONOBEHAVIOUR_BINDING(set_useGUILayout)
MONOBEHAVIOUR_BINDING(GetScriptClassName)
LUDEX_BINDING_REGISTRATION(LudexEngine_Coroutine, ReleaseCoroutine, &Coroutine_ReleaseCoroutine)
