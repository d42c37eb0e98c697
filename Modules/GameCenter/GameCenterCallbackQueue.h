// How answers of the platform's game services reach the managed platform class: delivered at once
// on the answering thread, or queued and delivered on the main thread, one record per frame, by
// the player-loop step "PostLateUpdate/ExecuteGameCenterCallbacks".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"

// One queued answer. Texts stay UTF-8 until delivery (the native heap is not scanned, so no
// managed string waits in it); the callback handle is the request's own, released on delivery.
struct GameCenterCallbackRecord
{
    const char* methodName = nullptr;
    ScriptingGCHandle callback;
    bool passesCallback = false;  // the handle's object is the first argument
    bool hasInteger = false;
    int32_t integer = 0;
    bool hasText = false;
    bool textIsNull = false;
    core::string text{kMemString};
};

class GameCenterCallbackQueue
{
public:
    static void Append(const GameCenterCallbackRecord& record);
    // Delivers the oldest record, if any (main thread, once per frame).
    static void ExecutePending();
    static size_t Count();
};

// Keeps the managed domain that deliveries attach their threads to (the first local-user use).
void CacheGameCenterScriptingDomain();

// A static call of the method of that name of the managed platform class; a managed exception is
// logged.
void InvokeGameCenterPlatformMethod(const char* methodName, ScriptingArguments& arguments);

void InvokeGameCenterCallbackNow(const char* methodName, int32_t value);
void InvokeGameCenterCallbackNow(const char* methodName, int32_t value, const char* text);
// A value record passed by reference.
void InvokeGameCenterCallbackNow(const char* methodName, void* record, int32_t value);
void InvokeGameCenterCallbackNow(const char* methodName, ScriptingObjectPtr object, int32_t value);
void InvokeGameCenterCallbackNow(const char* methodName, ScriptingObjectPtr object, ScriptingArrayPtr array);

void QueueGameCenterCallback(const char* methodName, int32_t value, const char* text);
void QueueGameCenterCallback(const char* methodName, int32_t value);
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& handle);
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& handle, int32_t value);
