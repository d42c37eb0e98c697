/*
 * Calls a script method by name after a delay, with the delayed-call manager keeping the pending
 * calls. A pending call holds the behaviour's instance ID and its own heap copy of the method
 * name, so the method is looked up afresh whenever the call comes due. The callback's address and
 * the instance ID that schedule a call also select it for cancelling and for the pending check, so
 * the three functions have to pass the same pair.
 */
#include "Runtime/Mono/MonoBehaviourInvoke.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Scheduling mode of invokes: the fixed and the per-frame passes.
    constexpr int32_t kInvokeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;

    // An object that is not a MonoBehaviour, one without a managed instance and a class without a
    // matching method are passed over, and the result is true all the same.
    bool InvokeCallback(Object* object, void* userData)
    {
        MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(object);
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance == nullptr)
            return true;
        ScriptingMethodPtr method = Scripting::FindMethodInClassHierarchy(ScriptingApi::ObjectClass(instance),
            static_cast<const char*>(userData),
            ScriptingApi::kFindMethodInstanceOnly | ScriptingApi::kFindMethodNoParameters);
        if (method == nullptr)
            return true;
        ScriptingInvocation invocation(instance, method);
        invocation.logContextInstanceID = behaviour->GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return true;
    }

    void FreeInvokeName(void* userData)
    {
        LUDEX_FREE(kMemScriptManager, userData);
    }

    // A null name matches every call, which is how cancelling and asking work without a name.
    bool InvokeNameMatches(void* userData, void* name)
    {
        return name == nullptr || std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
    }
}

namespace MonoBehaviourInvoke
{
    void InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delaySeconds, float repeatSeconds)
    {
        DelayedCallManager* manager = GetDelayedCallManagerPtr();
        if (manager == nullptr || methodName == nullptr)
            return;
        // One more for the terminator, which the name comparison relies on: "Fire" takes 5 bytes.
        const size_t length = std::strlen(methodName) + 1;
        char* copy = static_cast<char*>(LUDEX_MALLOC(kMemScriptManager, length));
        std::memcpy(copy, methodName, length);
        // The copy travels with FreeInvokeName, which frees it under the label it was allocated
        // with.
        manager->CallDelayed(&InvokeCallback, behaviour.GetInstanceID(), copy, &FreeInvokeName, kInvokeMode,
            delaySeconds, repeatSeconds);
    }

    void CancelInvoke(MonoBehaviour& behaviour, const char* methodName)
    {
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeCallback, &InvokeNameMatches,
                const_cast<char*>(methodName));
    }

    bool IsInvoking(MonoBehaviour& behaviour, const char* methodName)
    {
        DelayedCallManager* manager = GetDelayedCallManagerPtr();
        return manager != nullptr &&
            manager->HasDelayedCall(behaviour.GetInstanceID(), &InvokeCallback, &InvokeNameMatches,
                const_cast<char*>(methodName));
    }
}
