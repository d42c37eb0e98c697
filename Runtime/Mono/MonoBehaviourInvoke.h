// Calls of a script behaviour's parameterless methods by name after a delay, optionally repeated,
// through the delayed-call manager; cancelling them and asking whether any are pending.
#pragma once

class MonoBehaviour;

namespace MonoBehaviourInvoke
{
    // A repeat interval of 0 calls once.
    void InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delaySeconds, float repeatSeconds);
    // Without a name (null) every pending invoke of the behaviour goes.
    void CancelInvoke(MonoBehaviour& behaviour, const char* methodName);
    bool IsInvoking(MonoBehaviour& behaviour, const char* methodName);
}
