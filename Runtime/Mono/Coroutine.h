// A script coroutine: the native record of one managed enumerator that a script behaviour runs a
// step at a time. What each step yields says when the next one runs (next frame, after a delay,
// after the fixed step, at the end of the frame, when another coroutine or an asynchronous
// operation ends). Steps are delayed calls of Coroutine::Continue; main thread only.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    // Links in the behaviour's coroutine list (newest first).
    Coroutine* prev;
    Coroutine* next;
    bool linked;
    // The managed IEnumerator, held strongly so a suspended coroutine survives collections.
    ScriptingGCHandle enumerator;
    // The script-visible LudexEngine.Coroutine, when one was made.
    ScriptingGCHandle managedCoroutine;
    ScriptingMethodPtr startMethod;
    ScriptingMethodPtr moveNext;
    ScriptingMethodPtr current;
    MonoBehaviour* behaviour;
    int32_t refCount;
    bool done;
    // The coroutine waiting for this one (one reference on it), and the one this one waits for.
    Coroutine* continuation;
    Coroutine* waitingFor;
    // The operation this one waits on (one reference on it).
    AsyncOperation* asyncOperation;
    bool nested;

    bool IsInList() const { return linked; }

    // Makes a record for the enumerator and runs its first step. True with a record when it still
    // runs; true without one when it finished in that step; false when it could not start or the
    // first step raised.
    static bool Create(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr startMethod,
        Coroutine** out);
    // One step. False when the coroutine was stopped meanwhile.
    static bool Run(Coroutine* coroutine, bool* raisedException);
    // The function of every scheduled step; answers true so the clean-up (Release) runs after it.
    static bool Continue(Object* behaviour, void* coroutine);
    static void Release(void* coroutine);
    // The managed LudexEngine.Coroutine let go of the record.
    static void ReleaseFromManaged(Coroutine* coroutine);

    // Filters of the stop operations.
    static bool MatchesMethodName(Coroutine* coroutine, const char* name);
    static bool MatchesEnumerator(Coroutine* coroutine, ScriptingObjectPtr enumerator);
    static bool MatchesRecord(Coroutine* coroutine, Coroutine* other);

    // Number of records alive (created and not yet freed).
    static int32_t GetLiveCount();

    void Retain() { ++refCount; }
    ScriptingObjectPtr GetEnumerator() const { return enumerator.Resolve(); }

private:
    static bool MoveNextStep(Coroutine* coroutine, bool* raisedException);
    static void ProcessCurrent(Coroutine* coroutine);
    static void HandleYieldValue(Coroutine* coroutine, ScriptingObjectPtr value);
    static void Schedule(Coroutine* coroutine, int32_t mode, float delay);
    static void Free(Coroutine* coroutine);
};

// The managed LudexEngine.Coroutine object of a record: made on first request, held by the record.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
