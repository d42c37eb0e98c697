// Copies between native values and the managed objects that wrap them (AnimationCurve, Gradient,
// RectOffset, GUIStyle: the object's first field points to its native value, which the class's
// parameterless constructor makes), one value at a time or as arrays; and the like conversions of
// string arrays and engine-object reference arrays. A whole value is copied, nothing merged.
#pragma once

#include <cstring>
#include <vector>

#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace ManagedValueCopies
{
    // The native value behind a wrapper, or null.
    template<class Native>
    Native* NativeOfWrapper(ScriptingObjectPtr wrapper)
    {
        if (!wrapper)
            return nullptr;
        void* native = nullptr;
        std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
        return static_cast<Native*>(native);
    }

    // The wrapper in the slot; a new constructed one is stored there when it holds none.
    inline ScriptingObjectPtr WrapperInSlot(ScriptingClassPtr klass, void* slot)
    {
        ScriptingObjectPtr wrapper = ScriptFieldAccess::LoadReference(slot);
        if (!wrapper && klass && slot)
        {
            wrapper = Scripting::NewObjectConstructedLogged(klass);
            ScriptingApi::StoreReference(slot, wrapper);
        }
        return wrapper;
    }

    template<class Native>
    void CopyToManaged(ScriptingClassPtr klass, const Native& value, void* slot)
    {
        if (Native* native = NativeOfWrapper<Native>(WrapperInSlot(klass, slot)))
            *native = value;
    }

    template<class Native>
    void CopyFromManaged(ScriptingClassPtr klass, void* slot, Native& value)
    {
        if (const Native* native = NativeOfWrapper<Native>(WrapperInSlot(klass, slot)))
            value = *native;
    }

    inline void* ArraySlot(ScriptingArrayPtr array, int32_t index)
    {
        return ScriptingArrayElementPtr(array, int32_t(sizeof(void*)), index);
    }

    // "InternalOnAfterDeserialize" of a style read into a wrapper, looked up on the class and its
    // bases; nothing without a style, a class or the method.
    inline void CallInternalOnAfterDeserialize(ScriptingObjectPtr style, ScriptingClassPtr klass)
    {
        if (!style || !klass)
            return;
        ScriptingMethodPtr method = Scripting::FindMethodInClassHierarchy(klass, "InternalOnAfterDeserialize", 0);
        if (!method)
            return;
        ScriptingInvocation invocation(style, method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // A new array of the class when the holder's length differs from n.
    inline void PrepareHolder(ScriptArrayTarget& holder, ScriptingClassPtr klass, int32_t n, int32_t elementSize)
    {
        if (holder.count != n || !holder.array)
        {
            holder.array = ScriptingApi::NewArray(klass, elementSize, n);
            holder.count = holder.array ? n : -1;
        }
    }
}

inline void CopyToManagedAnimationCurve(ScriptingClassPtr klass, const AnimationCurve& value, void* slot)
{
    ManagedValueCopies::CopyToManaged(klass, value, slot);
}
inline void CopyToManagedGradient(ScriptingClassPtr klass, const Gradient& value, void* slot)
{
    ManagedValueCopies::CopyToManaged(klass, value, slot);
}
inline void CopyToManagedRectOffset(ScriptingClassPtr klass, const RectOffset& value, void* slot)
{
    ManagedValueCopies::CopyToManaged(klass, value, slot);
}
inline void CopyToManagedGUIStyle(ScriptingClassPtr klass, const GUIStyle& value, void* slot)
{
    ManagedValueCopies::CopyToManaged(klass, value, slot);
}
inline void CopyFromManagedAnimationCurve(ScriptingClassPtr klass, void* slot, AnimationCurve& value)
{
    ManagedValueCopies::CopyFromManaged(klass, slot, value);
}
inline void CopyFromManagedGradient(ScriptingClassPtr klass, void* slot, Gradient& value)
{
    ManagedValueCopies::CopyFromManaged(klass, slot, value);
}
inline void CopyFromManagedRectOffset(ScriptingClassPtr klass, void* slot, RectOffset& value)
{
    ManagedValueCopies::CopyFromManaged(klass, slot, value);
}
inline void CopyFromManagedGUIStyle(ScriptingClassPtr klass, void* slot, GUIStyle& value)
{
    ManagedValueCopies::CopyFromManaged(klass, slot, value);
}

// Native vector into a managed array of wrappers: a new array when the lengths differ; element
// objects are made where a slot is null.
template<class Native>
void CopyToManagedArray(const std::vector<Native>& values, ScriptArrayTarget& holder, ScriptingClassPtr klass)
{
    const int32_t n = int32_t(values.size());
    ManagedValueCopies::PrepareHolder(holder, klass, n, int32_t(sizeof(void*)));
    for (int32_t i = 0; i < n && holder.array; ++i)
        ManagedValueCopies::CopyToManaged(klass, values[size_t(i)], ManagedValueCopies::ArraySlot(holder.array, i));
}

// Managed array of wrappers into a native vector of its length; a null element stays the default.
template<class Native>
void CopyFromManagedArray(const ScriptArrayTarget& holder, std::vector<Native>& values)
{
    const int32_t n = holder.array && holder.count > 0 ? holder.count : 0;
    values.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        if (const Native* native = ManagedValueCopies::NativeOfWrapper<Native>(
                ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i))))
            values[size_t(i)] = *native;
}

inline void CopyToManagedStringArray(const dynamic_array<core::string>& values, ScriptArrayTarget& holder,
    ScriptingClassPtr klass)
{
    const int32_t n = int32_t(values.size());
    ManagedValueCopies::PrepareHolder(holder, klass, n, int32_t(sizeof(void*)));
    for (int32_t i = 0; i < n && holder.array; ++i)
        Scripting::SetArrayElement(holder.array, i,
            ScriptingApi::NewStringWithLength(values[size_t(i)].c_str(), int32_t(values[size_t(i)].size())));
}

inline void CopyFromManagedStringArray(const ScriptArrayTarget& holder, dynamic_array<core::string>& values)
{
    const int32_t n = holder.array && holder.count > 0 ? holder.count : 0;
    values.resize_initialized(size_t(n), core::string());
    for (int32_t i = 0; i < n; ++i)
        values[size_t(i)] = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(
            ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i))));
}

// Instance IDs into a managed array of engine objects; an object not of the element class is null.
inline void CopyToManagedObjectArray(const dynamic_array<int32_t>& instanceIDs, ScriptArrayTarget& holder,
    ScriptingClassPtr klass, uint32_t transferFlags)
{
    const int32_t n = int32_t(instanceIDs.size());
    ManagedValueCopies::PrepareHolder(holder, klass, n, int32_t(sizeof(void*)));
    for (int32_t i = 0; i < n && holder.array; ++i)
    {
        ScriptingObjectPtr wrapper = Scripting::InstanceIDToScriptingObject(instanceIDs[size_t(i)], transferFlags);
        if (wrapper && klass)
        {
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(wrapper);
            if (actual != klass && !ScriptingApi::ClassIsSubclassOf(actual, klass))
                wrapper = nullptr;
        }
        Scripting::SetArrayElement(holder.array, i, wrapper);
    }
}

inline void CopyFromManagedObjectArray(const ScriptArrayTarget& holder, dynamic_array<int32_t>& instanceIDs)
{
    const int32_t n = holder.array && holder.count > 0 ? holder.count : 0;
    instanceIDs.resize_initialized(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        instanceIDs[size_t(i)] = Scripting::GetInstanceIDFromScriptingWrapper(
            ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i)));
}
