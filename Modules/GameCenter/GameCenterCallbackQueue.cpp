/*
 * Turns answers from the game services into static calls on the managed platform class. The
 * immediate functions build the arguments and invoke on the calling thread; the queueing functions
 * store a record under a mutex, and ExecutePending later delivers one per call. Both routes end in
 * InvokeGameCenterPlatformMethod, which enters the scripting domain and makes the call. Records
 * leave in the order they arrived.
 */
#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <atomic>

#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "artifacts/iOS/codegenerator/GameCenterScriptingClasses.h"

namespace
{
    // Set once by CacheGameCenterScriptingDomain and kept; while it is null, a delivery asks for
    // the domain at that moment.
    ScriptingDomainPtr s_Domain = nullptr;

    // First in, first out: records are appended at the back and delivered from the front.
    struct CallbackQueueStorage
    {
        Mutex mutex;
        dynamic_array<GameCenterCallbackRecord> records{kMemScriptingNativeRuntime};
        size_t front = 0;
        // Records appended and not yet delivered; read without the lock by the per-frame delivery.
        std::atomic<size_t> pending{0};
    };

    CallbackQueueStorage& Storage()
    {
        // Built on first use, and C++ guarantees a single construction even if two threads arrive
        // together.
        static CallbackQueueStorage storage;
        return storage;
    }

    // Keeps null apart from an empty string, so managed code can tell "no text" from "".
    void AddText(ScriptingArguments& arguments, const char* text)
    {
        if (text == nullptr)
            arguments.AddManagedString(nullptr);
        else
            arguments.AddString(text);
    }
}

void GameCenterCallbackQueue::Append(const GameCenterCallbackRecord& record)
{
    CallbackQueueStorage& storage = Storage();
    Mutex::AutoLock lock(storage.mutex);
    storage.records.push_back(record);
    // Raised after the record is stored, with release order to pair with the acquire load in
    // ExecutePending.
    storage.pending.fetch_add(1, std::memory_order_release);
}

void GameCenterCallbackQueue::ExecutePending()
{
    CallbackQueueStorage& storage = Storage();
    // Lets the usual empty frame leave without taking the mutex.
    if (storage.pending.load(std::memory_order_acquire) == 0)
        return;
    Mutex::AutoLock lock(storage.mutex);
    if (storage.front == storage.records.size())
        return;
    // A copy: a callback that queues another answer may grow the storage.
    GameCenterCallbackRecord record = storage.records[storage.front];
    ScriptingArguments arguments;
    // The argument order is fixed as callback, integer, text, with absent parts skipped. The
    // managed method's parameters must follow it.
    if (record.passesCallback)
        arguments.AddObject(record.callback.Resolve());
    if (record.hasInteger)
        arguments.AddInt(record.integer);
    if (record.hasText)
        AddText(arguments, record.textIsNull ? nullptr : record.text.c_str());
    InvokeGameCenterPlatformMethod(record.methodName, arguments);
    // Released only after the call, because until then the handle is what keeps the callback
    // object reachable.
    if (record.callback.HasTarget())
        record.callback.Release();
    // Delivered records stay in the array and only the front index moves. With three records,
    // front goes 1, 2, 3 over three calls; at 3 it equals the size, and the array is cleared and
    // front returns to 0.
    ++storage.front;
    storage.pending.fetch_sub(1, std::memory_order_relaxed);
    if (storage.front == storage.records.size())
    {
        storage.records.clear();
        storage.front = 0;
    }
}

size_t GameCenterCallbackQueue::Count()
{
    CallbackQueueStorage& storage = Storage();
    Mutex::AutoLock lock(storage.mutex);
    return storage.records.size() - storage.front;
}

void CacheGameCenterScriptingDomain()
{
    if (s_Domain == nullptr)
        s_Domain = GetScriptingDomain();
}

void InvokeGameCenterPlatformMethod(const char* methodName, ScriptingArguments& arguments)
{
    // Answers may come on a thread of the services' choice.
    ScriptingThreadScope scope(s_Domain != nullptr ? s_Domain : GetScriptingDomain());
    ScriptingClassPtr platform = GetGameCenterScriptingClasses().gameCenterPlatform;
    // Without the managed class the answer is dropped silently.
    if (platform == nullptr)
        return;
    ScriptingInvocation invocation(platform, methodName);
    invocation.CopyFrom(arguments);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void InvokeGameCenterCallbackNow(const char* methodName, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddInt(value);
    InvokeGameCenterPlatformMethod(methodName, arguments);
}

void InvokeGameCenterCallbackNow(const char* methodName, int32_t value, const char* text)
{
    ScriptingArguments arguments;
    arguments.AddInt(value);
    AddText(arguments, text);
    InvokeGameCenterPlatformMethod(methodName, arguments);
}

// The call completes before this returns, so the record may live on the caller's stack.
void InvokeGameCenterCallbackNow(const char* methodName, void* record, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddPointer(record);
    arguments.AddInt(value);
    InvokeGameCenterPlatformMethod(methodName, arguments);
}

void InvokeGameCenterCallbackNow(const char* methodName, ScriptingObjectPtr object, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddObject(object);
    arguments.AddInt(value);
    InvokeGameCenterPlatformMethod(methodName, arguments);
}

void InvokeGameCenterCallbackNow(const char* methodName, ScriptingObjectPtr object, ScriptingArrayPtr array)
{
    ScriptingArguments arguments;
    arguments.AddObject(object);
    arguments.AddArray(array);
    InvokeGameCenterPlatformMethod(methodName, arguments);
}

// The text is copied, so the caller's buffer need only last for this call. The method name is kept
// as a bare pointer and must stay valid until delivery, as a string literal does.
void QueueGameCenterCallback(const char* methodName, int32_t value, const char* text)
{
    GameCenterCallbackRecord record;
    record.methodName = methodName;
    record.hasInteger = true;
    record.integer = value;
    record.hasText = true;
    record.textIsNull = text == nullptr;
    if (text != nullptr)
        record.text = text;
    GameCenterCallbackQueue::Append(record);
}

void QueueGameCenterCallback(const char* methodName, int32_t value)
{
    GameCenterCallbackRecord record;
    record.methodName = methodName;
    record.hasInteger = true;
    record.integer = value;
    GameCenterCallbackQueue::Append(record);
}

// Delivery releases the handle through the record's copy, so the caller must not release it after
// queueing.
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& handle)
{
    GameCenterCallbackRecord record;
    record.methodName = methodName;
    record.callback = handle;
    record.passesCallback = true;
    GameCenterCallbackQueue::Append(record);
}

void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& handle, int32_t value)
{
    GameCenterCallbackRecord record;
    record.methodName = methodName;
    record.callback = handle;
    record.passesCallback = true;
    record.hasInteger = true;
    record.integer = value;
    GameCenterCallbackQueue::Append(record);
}
