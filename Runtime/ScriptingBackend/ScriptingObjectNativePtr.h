// The native-object pointer that every managed engine object keeps as its first field, right
// after the runtime's object header.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"

constexpr intptr_t kScriptingObjectNativePtrOffset = kScriptingObjectHeaderSize;

inline void* ScriptingObjectGetNativePtr(ScriptingObjectPtr object)
{
    return object
        ? *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kScriptingObjectNativePtrOffset)
        : nullptr;
}

inline void ScriptingObjectSetNativePtr(ScriptingObjectPtr object, void* pointer)
{
    if (object)
        *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kScriptingObjectNativePtrOffset) = pointer;
}
