// The link between engine objects and their managed wrappers, and the lookups that native code
// uses to reach managed classes and methods.
//
// A native object of class C is seen from scripts through a wrapper of the managed class that the
// scripting manager maps C to (the class of C's name in C's module assembly, else the nearest base
// class's). The wrapper's first field, m_CachedPtr, holds the native address; the object holds the
// wrapper through a strong GC handle. Wrappers are made on first request and linked under the
// object-creation lock; destroying the native object clears m_CachedPtr.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

namespace Scripting
{
    // The class of that name in the assembly the scripting manager has loaded under that file name
    // ("mscorlib.dll" names the core library); null when missing or before the manager exists.
    ScriptingClassPtr FindClassInAssembly(const char* assembly, const char* namespaze, const char* name);

    ScriptingObjectPtr GetManagedWrapperSlow(Object* object);

    // The object's managed wrapper, made and linked on first request. Null for a null object, for a
    // class with its own managed instance (script behaviours) and for a class without managed class.
    inline ScriptingObjectPtr GetManagedWrapper(Object* object)
    {
        if (object == nullptr)
            return nullptr;
        if (ScriptingObjectPtr wrapper = object->GetMonoReference().Resolve())
            return wrapper;
        return GetManagedWrapperSlow(object);
    }

    // Null for 0; otherwise the object is looked up (loaded when needed) and its wrapper returned.
    ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID);
    // The wrapper while script fields are transferred: with the LoadingThread transfer flag the
    // object is found in memory or produced (not read) by the persistent manager, so a reference to
    // an object later in the file being read resolves; otherwise as GetManagedWrapperForInstanceID.
    ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t transferFlags);
    // 0 for a null wrapper or one whose native object is gone.
    int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper);
    // Binds a fresh managed object to the native object, unless the native object already has a
    // live wrapper: the wrapper in effect is returned.
    ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object);

    // The managed class for objects of the native class, from the scripting manager's table.
    ScriptingClassPtr FindManagedClassForNativeType(const ClassDescriptor* type);
    ScriptingClassPtr GetManagedClassOfNativeType(const ClassDescriptor* type);
    // The native class a managed class stands for (script classes stand for MonoBehaviour).
    const ClassDescriptor* GetNativeTypeFromManagedClass(ScriptingClassPtr klass);
    // The wrapper of a native record that begins with its own holder; the record's address is
    // stored in the wrapper's first field.
    ScriptingObjectPtr GetOrCreateTrackedWrapper(ScriptingGCHandle* holder, ScriptingClassPtr klass);

    // Arrays of references (8-byte elements); no bounds check.
    void SetArrayElement(ScriptingArrayPtr array, intptr_t index, ScriptingObjectPtr object);
    void* GetArrayElementAddress(ScriptingArrayPtr array, intptr_t index);

    // Method lookups by name: any parameter count, the first match wins.
    ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* name);
    ScriptingMethodPtr FindMethodInAssembly(const char* assembly, const char* namespaze, const char* className,
        const char* methodName);
    // With ClassFindMethod's search flags; flag 8 searches the class alone.
    ScriptingMethodPtr FindMethodInClassHierarchy(ScriptingClassPtr klass, const char* name, int32_t searchFlags);
    // Declared in the class or a base below the stop class (which is not searched).
    ScriptingMethodPtr FindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
    ScriptingClassPtr FirstNonGenericBaseClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
    bool IsGenericList(ScriptingClassPtr klass);
    bool IsGenericDictionary(ScriptingClassPtr klass);
    // The item array of a List`1 class (its field at offset 16).
    ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
    core::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field);

    // Parameterless constructors; an exception is logged and the object returned all the same.
    ScriptingObjectPtr NewObjectConstructedLogged(ScriptingClassPtr klass);
    void ConstructObjectLogged(ScriptingObjectPtr object);
}

namespace ScriptingApi
{
    // A new object of the class (no constructor runs) bound to the native object as its wrapper.
    ScriptingObjectPtr NewObjectForNative(ScriptingClassPtr klass, Object* native);
    // The same, then the parameterless constructor.
    ScriptingObjectPtr NewObjectForNativeConstructed(ScriptingClassPtr klass, Object* native,
        ScriptingExceptionPtr* exception);
}
