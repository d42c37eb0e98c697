/*
 * Carries calls from outside the per-frame loop into the script instance: engine messages, calls
 * with a loosely typed argument, coroutine starts and stops, and delayed invokes. Message and
 * argument calls both pass a non-null result to StartCoroutineIfEnumerator, so a script method can
 * become a coroutine of this behaviour. Running coroutines sit in a linked list headed by
 * m_ActiveCoroutines, while their pending steps wait in the delayed call manager under this
 * object's instance ID; stopping one has to deal with both places. Delayed invokes share that
 * manager but use their own callback, which tells the two kinds apart.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Mono/MonoBehaviourInternal.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    // Element type codes of the by-name argument conversion.
    enum ScriptCallTypeKind
    {
        // InvokeWithArgument tests the whole range from kScriptCallBoolean to kScriptCallDouble,
        // so codes between them without a name here still count when parameter and argument agree.
        // The numeric order of these values therefore matters.
        kScriptCallBoolean = 2,
        kScriptCallInt32 = 8,
        kScriptCallSingle = 12,
        kScriptCallDouble = 13,
        kScriptCallString = 14,
        kScriptCallValueType = 17,
        kScriptCallClass = 18,
        kScriptCallObject = 28,
    };

    int ScriptCallKindOfClass(ScriptingClassPtr klass)
    {
        // A missing class or type gives 0, which equals none of the codes above.
        ScriptingTypePtr type = klass != nullptr ? ScriptingApi::ClassGetType(klass) : nullptr;
        return type != nullptr ? ScriptingApi::TypeKind(type) : 0;
    }

    // Truncation toward zero as the processor does it: NaN and values out of range give the
    // smallest integer instead of undefined behaviour.
    int32_t TruncateScriptArgumentToInt32(double value)
    {
        // The bounds lie just outside the integer range because the cast drops the fraction:
        // 2147483647.9 still gives 2147483647, and -2147483648.5 gives -2147483648. The test is
        // written negated because every comparison with NaN is false, which sends NaN into this
        // branch.
        if (!(value > -2147483649.0 && value < 2147483648.0))
            return INT32_MIN;
        return int32_t(value);
    }

    // These three filters adapt the typed Coroutine matchers to the untyped signature
    // CancelCoroutineSteps takes; the second argument is the data pointer given along with the
    // filter, so the two must be chosen as a pair.
    bool CoroutineFilterByName(void* coroutine, void* name)
    {
        return Coroutine::MatchesMethodName(static_cast<Coroutine*>(coroutine), static_cast<const char*>(name));
    }
    bool CoroutineFilterByEnumerator(void* coroutine, void* enumerator)
    {
        return Coroutine::MatchesEnumerator(static_cast<Coroutine*>(coroutine),
            static_cast<ScriptingObjectPtr>(enumerator));
    }
    bool CoroutineFilterByRecord(void* coroutine, void* record)
    {
        return Coroutine::MatchesRecord(static_cast<Coroutine*>(coroutine), static_cast<Coroutine*>(record));
    }
}

bool MonoBehaviour::CanHandleScriptMessage(void* receiver, int32_t messageIndex, MessageArgument&)
{
    // The receiver must have been an Object pointer when it became void; casting back through
    // Object first lets the compiler adjust the address for the derived class.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    // Message methods follow the fixed engine methods in the slot table, so message 3 is found in
    // slot 31.
    return behaviour->GetInstance() != nullptr && behaviour->m_ManagedReference.HasMethods() &&
        behaviour->m_ManagedReference.GetMethod(kScriptMethodSlotCount + messageIndex) != nullptr;
}

void MonoBehaviour::HandleScriptMessage(void* receiver, int32_t messageIndex, MessageArgument& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    const ManagedMonoBehaviourRef& reference = behaviour->m_ManagedReference;
    if (reference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = reference.GetMethod(kScriptMethodSlotCount + messageIndex);
    if (instance == nullptr || method == nullptr)
        return;
    const MessageIdentifierArray& messages = MessageIdentifier::GetRegisteredMessages();
    // A disabled behaviour still receives a message unless that message asks to be skipped. An
    // index past the registered messages has no option to read and is delivered; the size test has
    // to stay ahead of the array access.
    if (!behaviour->GetEnabled() && size_t(messageIndex) < messages.size() &&
        messages[size_t(messageIndex)]->HasOption(MessageIdentifier::kMessageSkipsDisabled))
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = behaviour->GetInstanceID();
    const ClassDescriptor* type = data.parameterType;
    // A script may declare its handler without a parameter; it is then called and the message's
    // data is dropped.
    if (type != nullptr && ScriptingApi::MethodParamCount(method) > 0)
    {
        // The first match wins: plain numbers and bools, then a registered converter, then a
        // managed object the message already carries, and last a wrapper for an engine object.
        if (type == TypeOf<int>())
            invocation.AddInt(data.GetData<int32_t>());
        else if (type == TypeOf<float>())
            invocation.AddFloat(data.GetData<float>());
        else if (type == TypeOf<bool>())
            invocation.AddBoolean(data.value != 0);
        else if (MessageArgumentConverter convert = GetMessageArgumentConverter(type))
            invocation.AddObject(convert(data));
        else if (ScriptingObjectPtr carried = data.scriptObject)
        {
            // An argument that carries its managed object passes it once its class fits the parameter.
            ScriptingClassPtr expected = ScriptingApi::TypeClass(ScriptingApi::MethodParamType(method, 0));
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(carried);
            if (expected != nullptr && expected != actual && !ScriptingApi::ClassIsSubclassOf(actual, expected))
            {
                LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, behaviour->GetInstanceID(),
                    "%s couldn't be called because the expected parameter %s doesn't match %s.",
                    ScriptingApi::MethodName(method), ScriptingApi::ClassName(expected),
                    ScriptingApi::ClassName(actual));
                return;
            }
            invocation.AddObject(carried);
        }
        else if (type->IsDerivedFrom(TypeOf<Object>()))
            invocation.AddObject(Scripting::GetManagedWrapper(data.GetData<Object*>()));
        else
            invocation.AddObject(nullptr);  // not an engine object: nothing to wrap
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A handler may itself be written as a coroutine, so its result gets the same treatment as a
    // call from CallMethodOrStartCoroutine.
    if (result != nullptr && exception == nullptr)
        behaviour->StartCoroutineIfEnumerator(method, result);
}

// Compares the type code of the parameter (p) with that of the boxed argument (a) and converts
// directly where a rule fits, else leaves the call to a managed helper. The exception pointer must
// not be null, as it is cleared first. A null return without an exception can mean a refused call
// or simply a method that returned null.
ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = GetInstanceID();
    // The exception goes to the caller, and CallMethodOrStartCoroutine logs it; logging here as
    // well would report it twice.
    invocation.logException = false;
    const int32_t count = ScriptingApi::MethodParamCount(method);
    // A surplus argument is ignored: a method without parameters runs even when one was given.
    if (count == 0)
        return invocation.Invoke(exception);

    // Null counts as no argument, so a one-parameter method cannot be given null this way: the log
    // says it was called with no parameters but requires 1. A two-parameter method is refused
    // whatever the argument.
    if (argument == nullptr || count != 1)
    {
        const char* className = ScriptingApi::ClassName(ScriptingApi::ObjectClass(instance));
        const char* name = ScriptingApi::MethodName(method);
        if (argument == nullptr)
            LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
                "Failed to call function %s of class %s\nCalling function %s with no parameters but the function "
                "requires %d.",
                name, className, name, count);
        else
            LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
                "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the function "
                "requires %d.",
                name, className, name, count);
        return nullptr;
    }

    ScriptingTypePtr parameterType = ScriptingApi::MethodParamType(method, 0);
    ScriptingClassPtr parameterClass = ScriptingApi::TypeClass(parameterType);
    const int p = ScriptingApi::TypeKind(parameterType);
    ScriptingClassPtr argumentClass = ScriptingApi::ObjectClass(argument);
    const int a = ScriptCallKindOfClass(argumentClass);
    // Converted numbers live here for the length of the call.
    double asDouble = 0.0;
    float asSingle = 0.0f;
    int32_t asInt = 0;
    bool added = true;
    // Equal primitive kinds need no conversion; the method reads the value straight from inside
    // the boxed argument.
    if (p >= kScriptCallBoolean && p <= kScriptCallDouble && a == p)
        invocation.AddPointer(ScriptingApi::ObjectUnbox(argument));
    else if (p == kScriptCallDouble && a == kScriptCallSingle)
    {
        asDouble = double(*static_cast<const float*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asDouble);
    }
    else if (p == kScriptCallDouble && a == kScriptCallInt32)
    {
        asDouble = double(*static_cast<const int32_t*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asDouble);
    }
    else if (p == kScriptCallSingle && a == kScriptCallDouble)
    {
        asSingle = float(*static_cast<const double*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asSingle);
    }
    else if (p == kScriptCallSingle && a == kScriptCallInt32)
    {
        // A float holds integers exactly only up to 16777216, so 16777217 arrives as 16777216.
        asSingle = float(*static_cast<const int32_t*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asSingle);
    }
    else if (p == kScriptCallInt32 && (a == kScriptCallDouble || a == kScriptCallSingle))
    {
        const void* data = ScriptingApi::ObjectUnbox(argument);
        // Widening a float to double is exact, so one helper serves both kinds: 3.9 becomes 3 and
        // -3.9 becomes -3.
        asInt = TruncateScriptArgumentToInt32(
            a == kScriptCallDouble ? *static_cast<const double*>(data) : double(*static_cast<const float*>(data)));
        invocation.AddPointer(&asInt);
    }
    else if (p == kScriptCallString && a == kScriptCallString)
        invocation.AddObject(argument);
    else if (p == kScriptCallValueType && argumentClass == parameterClass)
        invocation.AddPointer(ScriptingApi::ObjectUnbox(argument));
    else if (p == kScriptCallClass && argumentClass != nullptr && parameterClass != nullptr &&
        (argumentClass == parameterClass || ScriptingApi::ClassIsSubclassOf(argumentClass, parameterClass)))
        invocation.AddObject(argument);
    else if (p == kScriptCallObject)
        invocation.AddObject(argument);
    else
        added = false;
    // A bool given to an int parameter (a is 2, p is 8) fits no rule, so it skips this call and
    // takes the route below.
    if (added)
        return invocation.Invoke(exception);

    // No conversion: the managed member invocation by name decides.
    ScriptingMethodPtr invokeMember = GetCoreScriptingClasses().setupCoroutine_InvokeMember;
    if (invokeMember == nullptr)
        return nullptr;
    // The helper runs without a target object and receives the script instance, the method's name
    // and the unconverted argument, in this order.
    ScriptingInvocation byName(invokeMember);
    byName.AddObject(instance);
    byName.AddString(ScriptingApi::MethodName(method));
    byName.AddObject(argument);
    byName.logContextInstanceID = GetInstanceID();
    byName.logException = false;
    return byName.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, GetInstanceID());
        return nullptr;
    }
    // A null result, from a void method or a refused call, starts nothing.
    return result != nullptr ? StartCoroutineIfEnumerator(method, result) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    ScriptingClassPtr enumerator = GetCommonScriptingClasses().iEnumerator;
    ScriptingTypePtr returnType = ScriptingApi::MethodReturnType(method);
    // The declared return type decides, not the returned object, and it must be the enumerator
    // interface itself: a method declared to return a plain object starts no coroutine even if it
    // hands back an enumerator.
    if (enumerator == nullptr || returnType == nullptr || ScriptingApi::TypeClass(returnType) != enumerator)
        return nullptr;
    Coroutine* coroutine = nullptr;
    Coroutine::Create(*this, result, method, &coroutine);
    return coroutine;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(const char* name, ScriptingObjectPtr argument)
{
    if (!IsGameObjectActive())
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName());
        return nullptr;
    }
    ScriptingObjectPtr instance = GetInstance();
    // The search starts at the instance's actual class and climbs, so a coroutine method inherited
    // from a base script is found too.
    ScriptingMethodPtr method = instance != nullptr
        ? Scripting::FindMethodInClassHierarchy(ScriptingApi::ObjectClass(instance), name,
              ScriptingApi::kFindMethodInstanceOnly)
        : nullptr;
    if (method == nullptr)
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    // The method has already run at this point, even when it turns out not to be a coroutine; the
    // record handed on is null in that case.
    return CreateManagedCoroutine(CallMethodOrStartCoroutine(method, argument));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActive())
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    // Only the enumerator is known here, so the record is created without a method.
    Coroutine::Create(*this, enumerator, nullptr, &coroutine);
    return CreateManagedCoroutine(coroutine);
}

// Puts the record at the head of the list. It must not be in a list already, because both of its
// links are overwritten.
void MonoBehaviour::LinkCoroutine(Coroutine* coroutine)
{
    coroutine->prev = nullptr;
    coroutine->next = m_ActiveCoroutines;
    if (m_ActiveCoroutines != nullptr)
        m_ActiveCoroutines->prev = coroutine;
    m_ActiveCoroutines = coroutine;
    coroutine->linked = true;
}

void MonoBehaviour::UnlinkCoroutine(Coroutine* coroutine)
{
    // Makes a repeated unlink harmless. An unlinked record has no prev and would otherwise be
    // taken for the head, setting m_ActiveCoroutines to null and losing the whole list.
    if (!coroutine->linked)
        return;
    if (coroutine->prev != nullptr)
        coroutine->prev->next = coroutine->next;
    else
        m_ActiveCoroutines = coroutine->next;
    if (coroutine->next != nullptr)
        coroutine->next->prev = coroutine->prev;
    coroutine->prev = nullptr;
    coroutine->next = nullptr;
    coroutine->linked = false;
}

void MonoBehaviour::CancelCoroutineSteps(bool (*filter)(void* coroutine, void* data), void* data)
{
    // The instance ID and Coroutine::Continue together limit the cancel to this behaviour's
    // coroutine steps, so calls made by InvokeDelayed stay. Without a manager there is nothing to
    // cancel.
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::Continue, filter, data);
}

// Takes the record off its list and detaches it from what it waits on. It does not cancel the
// steps of a coroutine that waits on neither another coroutine nor an async operation, which is
// why each Stop method cancels matching steps before coming here.
void MonoBehaviour::RemoveCoroutine(Coroutine* coroutine)
{
    // A record handed in by a script may belong to another behaviour: it leaves its own list.
    if (coroutine->behaviour != nullptr)
        coroutine->behaviour->UnlinkCoroutine(coroutine);
    // Cleared only after the unlink, which needs it to find the right list.
    coroutine->behaviour = nullptr;
    if (Coroutine* waitedFor = coroutine->waitingFor)
    {
        // Follows the chain of nested coroutines to its end. If A waits for nested B and B for
        // nested C, last moves from A to B to C and the cancel is aimed at C. If B is not nested,
        // last stays A, and B runs on.
        Coroutine* last = coroutine;
        for (Coroutine* reached = waitedFor; reached != nullptr && reached->nested; reached = reached->waitingFor)
            last = reached;
        // The cancelled steps' clean-ups may end this record: it is not touched afterwards.
        CancelCoroutineSteps(&CoroutineFilterByRecord, last);
    }
    else if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        operation->SetCoroutineOwner(nullptr);
        // Read before the cancel, whose clean-ups may change the operation's user data or end the
        // record.
        const bool waitsOnIt = operation->GetCoroutineUserData() == coroutine;
        // Keeps the operation alive through the clean-ups below, which may drop other references
        // to it; the Release at the end balances this.
        operation->Retain();
        CancelCoroutineSteps(&CoroutineFilterByRecord, coroutine);
        // The operation lets go of the stopped coroutine now instead of at its completion, which
        // may never come; that drops the last reference of the record.
        if (waitsOnIt)
            operation->CleanupCoroutine();
        operation->Release();
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    // Cancels the pending steps of every coroutine with this name, while the walk below removes
    // just the newest one still listed.
    CancelCoroutineSteps(&CoroutineFilterByName, const_cast<char*>(name));
    for (Coroutine* coroutine = m_ActiveCoroutines; coroutine != nullptr; coroutine = coroutine->next)
        if (Coroutine::MatchesMethodName(coroutine, name))
        {
            RemoveCoroutine(coroutine);
            // The walk must end here: the removal clears the record's links and may end it, so its
            // next pointer is no longer usable.
            return;
        }
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelCoroutineSteps(&CoroutineFilterByEnumerator, enumerator);
    // Compares object identity, so two runs of the same method, each with its own enumerator, are
    // told apart.
    for (Coroutine* coroutine = m_ActiveCoroutines; coroutine != nullptr; coroutine = coroutine->next)
        if (coroutine->GetEnumerator() == enumerator)
        {
            RemoveCoroutine(coroutine);
            return;
        }
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    CancelCoroutineSteps(&CoroutineFilterByRecord, coroutine);
    RemoveCoroutine(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines == nullptr)
        return;
    CancelCoroutineSteps(nullptr, nullptr);
    // Takes the head afresh each time, since removing a record may end others too. The loop ends
    // because each removal unlinks the head, which relies on a listed record's behaviour pointing
    // to this object.
    while (m_ActiveCoroutines != nullptr)
        RemoveCoroutine(m_ActiveCoroutines);
}

namespace
{
    // The record's user data is its own copy of the method name.
    bool MonoBehaviourInvokeCallback(Object* object, void* userData)
    {
        // A plain call: a method returning an enumerator only makes it, no coroutine starts.
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        const core::string& name = *static_cast<core::string*>(userData);
        // The method is looked up by name when the call is due, not when it was scheduled.
        behaviour.GetManagedReference().CallMethod(behaviour, name.c_str());
        return true;
    }

    // Handed to the manager with each delayed invoke to free its name; the memory label must match
    // the one InvokeDelayed allocates with.
    void MonoBehaviourInvokeCleanup(void* userData)
    {
        LUDEX_DELETE(static_cast<core::string*>(userData), kMemScriptManager);
    }

    bool MonoBehaviourInvokeNameMatches(void* userData, void* name)
    {
        // Compares the text, not the pointers, so a cancel can pass a different copy of the name.
        return *static_cast<core::string*>(userData) == static_cast<const char*>(name);
    }
}

void MonoBehaviour::InvokeDelayed(const char* methodName, float time, float repeatRate)
{
    // The call may come due long after the caller's string is gone, so the name is copied and the
    // delayed call owns the copy. A null name is stored as an empty one.
    core::string* name = LUDEX_NEW(core::string, kMemScriptManager)(methodName ? methodName : "", kMemScriptManager);
    // With time 2 and repeatRate 0.5 the method is due after 2, 2.5 and 3 seconds, and so on until
    // cancelled.
    GetDelayedCallManager().CallDelayed(&MonoBehaviourInvokeCallback, GetInstanceID(), name,
        &MonoBehaviourInvokeCleanup, DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate,
        time, repeatRate);
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    // Null is turned into an empty name exactly as in InvokeDelayed, so both sides agree. The
    // const_cast only fits the untyped parameter; the filter never writes to the name.
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &MonoBehaviourInvokeCallback,
        &MonoBehaviourInvokeNameMatches, const_cast<char*>(methodName ? methodName : ""));
}

void MonoBehaviour::CancelInvokeAll()
{
    // Without a filter all delayed invokes of this behaviour match, whatever their name; its
    // coroutines go on, as their steps use another callback.
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &MonoBehaviourInvokeCallback, nullptr, nullptr);
}

bool MonoBehaviour::IsInvoking(const char* methodName) const
{
    // Uses the same key and filter as CancelInvoke, so the two agree on which calls belong to a
    // name.
    return GetDelayedCallManager().HasDelayedCall(GetInstanceID(), &MonoBehaviourInvokeCallback,
        &MonoBehaviourInvokeNameMatches, const_cast<char*>(methodName ? methodName : ""));
}

bool MonoBehaviour::IsInvokingAll() const
{
    return GetDelayedCallManager().HasDelayedCall(GetInstanceID(), &MonoBehaviourInvokeCallback, nullptr, nullptr);
}
