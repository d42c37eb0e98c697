/*
 * Drives managed enumerators as coroutines: Create makes a record and runs its first step, Run
 * advances the enumerator, and the value it yields decides who calls back for the next step. That
 * is a delayed call, an asynchronous operation or another coroutine that finishes. Lifetime rests
 * on a plain reference count: whoever will resume a record holds one reference, and the last
 * Release detaches it from its behaviour, its waiter and its operation. A record with a managed
 * object outlives that point until the managed side lets go, so memory is freed from either
 * Release or ReleaseFromManaged.
 */
#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    const char* const kCoroutineSource = "Runtime/Mono/Coroutine";
    const char* const kCoroutineStartSource = "Runtime/Mono/MonoBehaviour";
    constexpr int32_t kNextFrameMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;
    // Records are freed on the main thread or, for those with a managed handle, on the finaliser thread.
    std::atomic<int32_t> s_LiveCoroutineRecords{0};

    // A null wanted class matches nothing, so a class that was not found simply disables its
    // branch in HandleYieldValue.
    bool IsClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr wanted)
    {
        return wanted != nullptr && klass != nullptr &&
            (klass == wanted || ScriptingApi::ClassIsSubclassOf(klass, wanted));
    }

    void InvokeAsyncOperationCompletedEvent(ScriptingObjectPtr managedObject)
    {
        ScriptingMethodPtr method = GetCoreScriptingClasses().asyncOperation_InvokeCompletionEvent;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(managedObject, method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void InstallAsyncOperationCompletedEvent(void*)
    {
        AsyncOperation::SetManagedCompletionInvoker(&InvokeAsyncOperationCompletedEvent);
    }
    void RemoveAsyncOperationCompletedEvent(void*)
    {
        AsyncOperation::SetManagedCompletionInvoker(nullptr);
    }
    RegisterRuntimeInitializeAndCleanup s_AsyncOperationCompletedEvent(&InstallAsyncOperationCompletedEvent,
        &RemoveAsyncOperationCompletedEvent);
}

int32_t Coroutine::GetLiveCount()
{
    return s_LiveCoroutineRecords.load(std::memory_order_acquire);
}

bool Coroutine::Create(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr startMethod,
    Coroutine** out)
{
    *out = nullptr;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (enumerator != nullptr && common.iEnumeratorMoveNext != nullptr && common.iEnumeratorGetCurrent != nullptr)
    {
        // The interface methods are resolved to this enumerator's own implementations once, and
        // the record keeps them for each later step.
        moveNext = ScriptingApi::ObjectVirtualMethod(enumerator, common.iEnumeratorMoveNext);
        current = ScriptingApi::ObjectVirtualMethod(enumerator, common.iEnumeratorGetCurrent);
    }
    const int32_t instanceID = behaviour.GetInstanceID();
    if (moveNext == nullptr || current == nullptr)
    {
        if (startMethod != nullptr)
            LogFormattedWithMode(kLogModeLog, kCoroutineStartSource, __LINE__, instanceID,
                "Coroutine '%s' couldn't be started!", ScriptingApi::MethodName(startMethod));
        else
            LogFormattedWithMode(kLogModeLog, kCoroutineStartSource, __LINE__, instanceID,
                "Coroutine couldn't be started!");
        return false;
    }
    const GameObject* go = behaviour.GetGameObjectPtr();
    // Starting is refused while the object's components are being deactivated; no record exists
    // yet, so there is nothing to undo.
    if (go != nullptr && (go->GetActivationState() & GameObject::kDeactivatingComponents) != 0)
    {
        if (startMethod != nullptr)
            LogFormattedWithMode(kLogModeError, kCoroutineStartSource, __LINE__, instanceID,
                "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                ScriptingApi::MethodName(startMethod), behaviour.GetName());
        else
            LogFormattedWithMode(kLogModeError, kCoroutineStartSource, __LINE__, instanceID,
                "Coroutine couldn't be started because the game object '%s' is being deactivated!",
                behaviour.GetName());
        return false;
    }

    Coroutine* coroutine = LUDEX_NEW(Coroutine, kMemMono)();
    ++s_LiveCoroutineRecords;
    coroutine->prev = nullptr;
    coroutine->next = nullptr;
    coroutine->linked = false;
    coroutine->enumerator.AcquireStrong(enumerator);
    coroutine->startMethod = startMethod;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->behaviour = &behaviour;
    // This reference belongs to Create and keeps the record valid through the first step, even if
    // that step finishes or stops the coroutine.
    coroutine->refCount = 1;
    coroutine->done = false;
    coroutine->continuation = nullptr;
    coroutine->waitingFor = nullptr;
    coroutine->asyncOperation = nullptr;
    coroutine->nested = false;
    behaviour.LinkCoroutine(coroutine);

    bool raised = false;
    Run(coroutine, &raised);
    // Read before Release, which may free the record. If the first step yields null, the count
    // goes from 1 to 2 and back to 1 around the step, then to 2 for the scheduled call, so the 2
    // seen here means it still runs. A count of 1 means nothing will resume it: it finished, or it
    // raised.
    const int32_t count = coroutine->refCount;
    Release(coroutine);
    if (count > 1)
    {
        *out = coroutine;
        return true;
    }
    return !raised;
}

bool Coroutine::MoveNextStep(Coroutine* coroutine, bool* raisedException)
{
    *raisedException = false;
    ScriptingMethodPtr invokeMoveNext = GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext;
    MonoBehaviour* behaviour = coroutine->behaviour;
    const int32_t contextID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    if (invokeMoveNext == nullptr)
    {
        // Without the managed stepping helper the enumerator is stepped directly.
        ScriptingArguments none;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = ScriptingApi::InvokeMethod(coroutine->moveNext, coroutine->GetEnumerator(), none,
            &exception);
        if (exception != nullptr)
        {
            Scripting::LogException(exception, contextID);
            *raisedException = true;
            return false;
        }
        // The boxed boolean result is read as a single byte; a null result counts as finished.
        return result != nullptr && *static_cast<const uint8_t*>(ScriptingApi::ObjectUnbox(result)) != 0;
    }
    uint8_t result = 0;
    ScriptingInvocation invocation(invokeMoveNext);
    invocation.AddObject(coroutine->GetEnumerator());
    // The helper reports through this pointer to a local, so the byte has to stay in scope until
    // Invoke returns. It starts at 0, which reads as finished.
    invocation.AddIntPtr(&result);
    invocation.logContextInstanceID = contextID;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        *raisedException = true;
        return false;
    }
    return result != 0;
}

bool Coroutine::Run(Coroutine* coroutine, bool* raisedException)
{
    // The script may stop its own coroutine inside MoveNext, so the step holds a reference of its
    // own.
    coroutine->Retain();
    bool raised = false;
    const bool more = MoveNextStep(coroutine, &raised);
    // Taken before Release because the record may be gone afterwards; from here on it is touched
    // only if someone else still holds it.
    const int32_t count = coroutine->refCount;
    Release(coroutine);
    if (count == 1)
        return false;  // stopped meanwhile: this step held the last reference
    if (raisedException != nullptr)
        *raisedException = raised;
    // Nothing is scheduled after an exception, and the continuation is not resumed. A waiting
    // coroutine only loses its reference when this record's last one goes.
    if (raised)
        return true;
    if (more)
    {
        if (coroutine->behaviour != nullptr)
            ProcessCurrent(coroutine);
        return true;
    }

    // Finished: a coroutine waiting for this one resumes now, in the same frame.
    coroutine->Retain();
    if (Coroutine* waiting = coroutine->continuation)
    {
        // Both links are cleared before the waiting coroutine runs, so a Release during that step
        // cannot drop its reference a second time. The reference the link held is given back
        // below, after the step.
        coroutine->continuation = nullptr;
        waiting->waitingFor = nullptr;
        if (waiting->behaviour != nullptr)
        {
            // Set before the waiting coroutine runs: if it yields this same coroutine again,
            // HandleYieldValue sees it as done and goes straight on instead of waiting for an end
            // that has passed.
            coroutine->done = true;
            Run(waiting, nullptr);
        }
        Release(waiting);
    }
    const bool others = coroutine->refCount > 1;
    Release(coroutine);
    return others;
}

void Coroutine::ProcessCurrent(Coroutine* coroutine)
{
    ScriptingObjectPtr enumerator = coroutine->GetEnumerator();
    ScriptingInvocation invocation(enumerator, coroutine->current);
    ScriptingClassPtr getterClass = ScriptingApi::MethodClass(coroutine->current);
    // A getter declared on a value type works on the raw value, so it is given the unboxed data
    // instead of the boxed object.
    if (getterClass != nullptr && ScriptingApi::ClassIsValueType(getterClass))
    {
        invocation.object = nullptr;
        invocation.valueTypeObject = ScriptingApi::ObjectUnbox(enumerator);
    }
    invocation.logContextInstanceID = coroutine->behaviour->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // No reference has been taken for a next step yet, so returning here leaves the coroutine with
    // nothing to resume it.
    if (exception != nullptr)
        return;
    // The getter may have stopped the coroutine (it lost its behaviour): nothing is scheduled.
    if (coroutine->behaviour == nullptr)
        return;
    if (value == nullptr)
    {
        // This reference goes to the scheduled call, which gives it back through Release.
        coroutine->Retain();
        Schedule(coroutine, kNextFrameMode, 0.0f);
        return;
    }
    HandleYieldValue(coroutine, value);
}

// Consumes one reference that the caller has already taken. It passes to the delayed call as its
// clean-up, or is dropped at once when nothing can be scheduled, so callers must not release it
// themselves.
void Coroutine::Schedule(Coroutine* coroutine, int32_t mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr || coroutine->behaviour == nullptr)
    {
        Release(coroutine);
        return;
    }
    // The behaviour is passed by instance ID rather than by pointer, and Continue compares the
    // object it receives with the one in the record.
    calls->CallDelayed(&Coroutine::Continue, coroutine->behaviour->GetInstanceID(), coroutine, &Coroutine::Release,
        mode, delay, 0.0f);
}

// Picks the next resume from the class of the yielded value; a value of no recognised class waits
// one frame. A branch that arranges a later resume takes a reference first and hands it to
// whatever will do the resuming. The behaviour must be non-null, which ProcessCurrent checks
// before the call.
void Coroutine::HandleYieldValue(Coroutine* coroutine, ScriptingObjectPtr value)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = ScriptingApi::ObjectClass(value);
    MonoBehaviour& behaviour = *coroutine->behaviour;
    const int32_t instanceID = behaviour.GetInstanceID();

    if (IsClassOrSubclass(klass, core.waitForSeconds))
    {
        coroutine->Retain();
        float seconds;
        // The delay is read straight from the object's memory after the header, so the managed
        // class must keep its float as the first field.
        std::memcpy(&seconds, reinterpret_cast<const char*>(value) + kScriptingObjectHeaderSize, sizeof(seconds));
        if (std::isnan(seconds))
            LogFormattedWithMode(kLogModeError, kCoroutineSource, __LINE__, instanceID,
                "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
        Schedule(coroutine, kNextFrameMode, seconds);
    }
    else if (klass != nullptr && klass == core.waitForFixedUpdate)
    {
        coroutine->Retain();
        Schedule(coroutine, DelayedCallManager::kRunFixedFrameRate, 0.0f);
    }
    else if (klass != nullptr && klass == core.waitForEndOfFrame)
    {
        coroutine->Retain();
        Schedule(coroutine, DelayedCallManager::kEndOfFrame, -1.0f);
    }
    else if (common.iEnumerator != nullptr && ScriptingApi::ClassIsSubclassOf(klass, common.iEnumerator))
    {
        coroutine->Retain();
        Coroutine* inner = nullptr;
        // The nested enumerator runs its first step right here. If it yields, this coroutine waits
        // for it; if it finishes at once, this one resumes next frame; if it cannot start or
        // raises, the reference is dropped and nothing resumes this one.
        bool created = Create(behaviour, value, nullptr, &inner);
        if (inner != nullptr)
        {
            // The nested one keeps this reference until it ends.
            inner->continuation = coroutine;
            coroutine->waitingFor = inner;
            // Marks the pair so that the stop filters also match the inner record when asked for
            // the outer one.
            inner->nested = true;
            coroutine->nested = true;
        }
        else if (created)
            Schedule(coroutine, kNextFrameMode, 0.0f);
        else
            Release(coroutine);
    }
    else if (klass != nullptr && klass == core.coroutine)
    {
        Coroutine* other = static_cast<Coroutine*>(ScriptingObjectGetNativePtr(value));
        // There is nothing left to wait for, so the next step runs within this call. No reference
        // is taken because Run holds its own.
        if (other == nullptr || other->done)
            Continue(&behaviour, coroutine);
        else if (other->continuation == nullptr)
        {
            // Held through the other's continuation link, and given back when that one finishes or
            // is released.
            coroutine->Retain();
            other->continuation = coroutine;
            coroutine->waitingFor = other;
        }
        else
            LogFormattedWithMode(kLogModeLog, kCoroutineSource, __LINE__, instanceID,
                "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for "
                "another coroutine!");
    }
    else if (IsClassOrSubclass(klass, core.asyncOperation))
    {
        coroutine->Retain();
        AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingObjectGetNativePtr(value));
        // A missing or completed operation would never call back, so the coroutine resumes through
        // the scheduler next frame.
        if (operation == nullptr || operation->IsDone())
        {
            Schedule(coroutine, kNextFrameMode, 0.0f);
            return;
        }
        // An operation has room for one waiting coroutine; a second one is resumed next frame
        // without waiting for it.
        if (operation->HasCoroutineCallback())
        {
            LogFormattedWithMode(kLogModeError, kCoroutineSource, __LINE__, instanceID,
                "This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                "operation can only be yielded once.");
            Schedule(coroutine, kNextFrameMode, 0.0f);
            return;
        }
        // The reference taken at the top of this branch now belongs to the callback, with Release
        // as its clean-up.
        operation->SetCoroutineCallback(&Coroutine::Continue, &behaviour, coroutine, &Coroutine::Release);
        // The record holds the operation itself, so its pointer stays valid for Release even if
        // all other owners let go. The new one is retained before the old one is released, which
        // is also right when both are the same object.
        operation->Retain();
        if (coroutine->asyncOperation != nullptr)
            coroutine->asyncOperation->Release();
        coroutine->asyncOperation = operation;
    }
    else
    {
        coroutine->Retain();
        Schedule(coroutine, kNextFrameMode, 0.0f);
    }
}

bool Coroutine::Continue(Object* behaviour, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // The behaviour may be gone or the record detached from it since the step was scheduled; the
    // enumerator is then not advanced.
    if (behaviour == nullptr || static_cast<Object*>(coroutine->behaviour) != behaviour)
    {
        LogFormattedWithMode(kLogModeError, kCoroutineSource, __LINE__, 0, "Coroutine continue failure");
        return true;
    }
    Run(coroutine, nullptr);
    return true;
}

// Gives back one reference; the last one tears the record down. The signature lets it serve as the
// clean-up function of delayed calls and operations.
void Coroutine::Release(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (--coroutine->refCount > 0)
        return;
    // The record can outlive this point through its managed object, and a script that yields that
    // object later must find it done.
    coroutine->done = true;
    if (Coroutine* waiting = coroutine->continuation)
    {
        coroutine->continuation = nullptr;
        if (waiting->waitingFor == coroutine)
            waiting->waitingFor = nullptr;
        // The waiting coroutine is not resumed, only released. If this was its last reference, it
        // is torn down in turn.
        Release(waiting);
    }
    if (Coroutine* inner = coroutine->waitingFor)
    {
        // Only the back link is cut. The count is already zero, so the inner coroutine must not
        // release this record again when it ends.
        if (inner->continuation == coroutine)
            inner->continuation = nullptr;
        coroutine->waitingFor = nullptr;
    }
    if (coroutine->behaviour != nullptr && coroutine->IsInList())
        coroutine->behaviour->UnlinkCoroutine(coroutine);
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        // Cleared before the operation is let go, because it may live on and would otherwise call
        // back into a dead record.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        coroutine->asyncOperation = nullptr;
        operation->Release();
    }
    coroutine->enumerator.Release();
    // Without a managed object nobody else can reach the record, so it is freed now. Otherwise
    // dropping the strong handle lets the managed object be collected, and ReleaseFromManaged
    // frees the record.
    if (!coroutine->managedCoroutine.HasTarget())
    {
        Free(coroutine);
        return;
    }
    coroutine->managedCoroutine.Release();
}

void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // Native code still uses the record. Dropping the handle makes the last Release find no target
    // and free the record itself.
    if (coroutine->refCount != 0)
    {
        if (coroutine->managedCoroutine.HasTarget())
            coroutine->managedCoroutine.Release();
        return;
    }
    if (coroutine->IsInList())
    {
        // Still linked to its behaviour: freeing it would leave the list pointing at freed memory.
        LogFormattedWithMode(kLogModeError, kCoroutineSource, __LINE__, 0, "coroutine->IsInList()");
        return;
    }
    Free(coroutine);
}

void Coroutine::Free(Coroutine* coroutine)
{
    --s_LiveCoroutineRecords;
    LUDEX_DELETE(coroutine, kMemMono);
}

// Records started from a bare enumerator, nested ones included, have no start method and so match
// no name.
bool Coroutine::MatchesMethodName(Coroutine* coroutine, const char* name)
{
    return coroutine->startMethod != nullptr && name != nullptr &&
        std::strcmp(ScriptingApi::MethodName(coroutine->startMethod), name) == 0;
}

bool Coroutine::MatchesEnumerator(Coroutine* coroutine, ScriptingObjectPtr enumerator)
{
    if (coroutine->GetEnumerator() == enumerator)
        return true;
    // Looks one level up only. If A yields B and B yields C, A's enumerator matches the records of
    // A and B but not that of C.
    return coroutine->nested && coroutine->continuation != nullptr &&
        coroutine->continuation->GetEnumerator() == enumerator;
}

bool Coroutine::MatchesRecord(Coroutine* coroutine, Coroutine* other)
{
    return coroutine == other || (coroutine->nested && coroutine->continuation == other);
}

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    // Repeated requests return the same managed object, so a record never has two of them that
    // would each let go of it.
    if (coroutine->managedCoroutine.HasTarget())
        return coroutine->managedCoroutine.Resolve();
    ScriptingClassPtr klass = GetCoreScriptingClasses().coroutine;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = ScriptingApi::NewObject(klass);
    if (managed == nullptr)
        return nullptr;
    ScriptingObjectSetNativePtr(managed, coroutine);
    // The strong handle keeps the managed object from being collected while the record is in use;
    // the last Release drops it.
    coroutine->managedCoroutine.AcquireStrong(managed);
    return managed;
}
