/*
 * Links native objects to managed wrappers and answers lookups between the two type systems. A
 * wrapper request first tries the object's own reference; failing that, the native type is mapped
 * to a managed class, a bare object is allocated, and ConnectScriptingWrapperToObject decides
 * under the object-creation lock which wrapper counts. The class and method searches are loops up
 * the parent chain that differ in where they stop. Constructors run in separate steps, with
 * exceptions either logged or handed back to the caller.
 */
#include "Runtime/Scripting/Scripting.h"

#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class MonoBehaviour;

namespace Scripting
{
    ScriptingClassPtr FindClassInAssembly(const char* assembly, const char* namespaze, const char* name)
    {
        return GetScriptingManager().FindClass(assembly, namespaze, name);
    }

    ScriptingObjectPtr GetManagedWrapperSlow(Object* object)
    {
        if (ScriptingObjectPtr wrapper = object->GetMonoReference().Resolve())
            return wrapper;
        // Checked after the reference, so an instance that is already linked is still returned;
        // what is refused is making a plain wrapper for an object that brings its own instance.
        if (object->HasOwnManagedInstance())
            return nullptr;
        ScriptingClassPtr klass = FindManagedClassForNativeType(object->GetTypeFromIndex());
        if (klass == nullptr)
            return nullptr;
        // The result may differ from the object allocated in this call: if another thread linked a
        // wrapper in the meantime, that one is returned.
        return ScriptingApi::NewObjectForNative(klass, object);
    }

    ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        return GetManagedWrapper(PPtr<Object>::FromInstanceID(instanceID));
    }

    ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t transferFlags)
    {
        if ((transferFlags & TransferInstructionFlags::LoadingThread) == 0)
            return GetManagedWrapperForInstanceID(instanceID);
        // The other path tests for 0 itself; this one goes straight to the object lookup and needs
        // its own test.
        if (instanceID == 0)
            return nullptr;
        return GetManagedWrapper(Object::IDToPointerThreadSafe(instanceID, true));
    }

    int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
    {
        const Object* native = static_cast<const Object*>(ScriptingObjectGetNativePtr(wrapper));
        return native != nullptr ? native->GetInstanceID() : 0;
    }

    ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
    {
        // Wrappers are allocated before this lock is taken, so two threads can arrive with one
        // each for the same object. Test and link must therefore be one step: the first thread
        // links its wrapper, the second finds it and returns it. Without the lock both could link,
        // leaving two managed objects pointing at one native object.
        Object::LockObjectCreation();
        ScriptingObjectPtr existing = object->GetMonoReference().Resolve();
        if (existing == nullptr)
        {
            // Both directions are set together. A wrapper that loses the race gets neither, so its
            // native pointer is left as it was.
            ScriptingObjectSetNativePtr(wrapper, object);
            object->SetCachedScriptingObject(wrapper);
            existing = wrapper;
        }
        Object::UnlockObjectCreation();
        return existing;
    }

    ScriptingClassPtr FindManagedClassForNativeType(const ClassDescriptor* type)
    {
        const IScriptingManager& manager = GetScriptingManager();
        for (; type != nullptr; type = type->base)
        {
            if (ScriptingClassPtr klass = manager.GetScriptingClassOfNativeType(type))
                return klass;
            // The walk ends below Object, so a type is not given the mapping of Object merely by
            // inheriting from it. For a chain C, B, Object, the table is asked for C and B and
            // then the result is null.
            if (type->base == TypeOf<Object>())
                return nullptr;
        }
        return nullptr;
    }

    // An exact table lookup: unlike FindManagedClassForNativeType, it does not fall back to base
    // classes.
    ScriptingClassPtr GetManagedClassOfNativeType(const ClassDescriptor* type)
    {
        return type != nullptr ? GetScriptingManager().GetScriptingClassOfNativeType(type) : nullptr;
    }

    // Climbs the managed parents until a class shares its name with a native type and both agree
    // on being a script or not. A script class named Camera finds the native Camera by name, but
    // that type does not derive from MonoBehaviour, so the match is refused and the climb goes on
    // to the parent.
    const ClassDescriptor* GetNativeTypeFromManagedClass(ScriptingClassPtr klass)
    {
        ScriptingClassPtr engineObject = FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", "Object");
        ScriptingClassPtr monoBehaviour = FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "MonoBehaviour");
        ScriptingClassPtr scriptableObject = FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "ScriptableObject");
        // Only the engine's Object class is indispensable, since it bounds the climb; if either of
        // the other two is missing, its half of the script test counts as false.
        if (engineObject == nullptr)
            return nullptr;
        const ClassDescriptor* nativeMonoBehaviour = TypeOf<MonoBehaviour>();
        while (klass != nullptr && ScriptingApi::ClassIsSubclassOf(klass, engineObject))
        {
            const char* name = ScriptingApi::ClassName(klass);
            // Data objects are hosted by a native MonoBehaviour, so their base class is looked up
            // under that name. The namespace test keeps a class of the same name elsewhere from
            // being redirected.
            if (std::strcmp(name, "ScriptableObject") == 0 &&
                std::strcmp(ScriptingApi::ClassNamespace(klass), "LudexEngine") == 0)
                name = "MonoBehaviour";
            const ClassDescriptor* native = FindManagerTypeByName(name, false);
            const bool isScript = (monoBehaviour != nullptr && ScriptingApi::ClassIsSubclassOf(klass, monoBehaviour)) ||
                (scriptableObject != nullptr && ScriptingApi::ClassIsSubclassOf(klass, scriptableObject));
            if (native != nullptr && native->IsDerivedFrom(nativeMonoBehaviour) == isScript)
                return native;
            klass = ScriptingApi::ClassParent(klass);
        }
        return nullptr;
    }

    ScriptingObjectPtr GetOrCreateTrackedWrapper(ScriptingGCHandle* holder, ScriptingClassPtr klass)
    {
        if (holder->HasTarget())
        {
            if (ScriptingObjectPtr live = holder->Resolve())
                return live;
            // The holder is set but its object no longer resolves; the old handle is given up
            // before a new one is acquired in its place.
            holder->Release();
        }
        ScriptingObjectPtr wrapper = ScriptingApi::NewObject(klass);
        // The holder is empty at this point, so a failed allocation leaves it that way and the
        // next call tries again.
        if (wrapper == nullptr)
            return nullptr;
        holder->AcquireStrong(wrapper);
        ScriptingObjectSetNativePtr(wrapper, holder);
        return wrapper;
    }

    void SetArrayElement(ScriptingArrayPtr array, intptr_t index, ScriptingObjectPtr object)
    {
        ScriptingApi::StoreReference(GetArrayElementAddress(array, index), object);
    }

    void* GetArrayElementAddress(ScriptingArrayPtr array, intptr_t index)
    {
        return ScriptingArrayElementPtr(array, int32_t(sizeof(void*)), index);
    }

    ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* name)
    {
        return klass != nullptr ? ScriptingApi::ClassFindMethod(klass, name, -1, 0) : nullptr;
    }

    ScriptingMethodPtr FindMethodInAssembly(const char* assembly, const char* namespaze, const char* className,
        const char* methodName)
    {
        return FindMethodByName(FindClassInAssembly(assembly, namespaze, className), methodName);
    }

    // Each class is searched on its own, from the most derived upward, so a method in a derived
    // class hides one of the same name in a base. If the caller's flags already ask for the class
    // alone, the loop ends after the first class.
    ScriptingMethodPtr FindMethodInClassHierarchy(ScriptingClassPtr klass, const char* name, int32_t searchFlags)
    {
        for (; klass != nullptr; klass = ScriptingApi::ClassParent(klass))
        {
            if (ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(klass, name, -1,
                    searchFlags | ScriptingApi::kFindMethodThisClassOnly))
                return method;
            if (searchFlags & ScriptingApi::kFindMethodThisClassOnly)
                return nullptr;
        }
        return nullptr;
    }

    // Starting at the stop class itself finds nothing; a null stop class lets the search run to
    // the root.
    ScriptingMethodPtr FindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
    {
        for (; klass != nullptr && klass != stopClass; klass = ScriptingApi::ClassParent(klass))
            if (ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(klass, name, -1,
                    ScriptingApi::kFindMethodThisClassOnly))
                return method;
        return nullptr;
    }

    // A class that is not generic comes back unchanged. The climb can also end on the stop class,
    // even a generic one, or on null, so callers must expect both.
    ScriptingClassPtr FirstNonGenericBaseClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
    {
        while (klass != nullptr && klass != stopClass && ScriptingApi::ClassIsGeneric(klass))
            klass = ScriptingApi::ClassParent(klass);
        return klass;
    }

    // The number after the backtick in such names is the count of type parameters. Comparing
    // images as well keeps out a class of the same name from another assembly.
    static bool IsCorlibClassNamed(ScriptingClassPtr klass, const char* name)
    {
        return klass != nullptr && std::strcmp(ScriptingApi::ClassName(klass), name) == 0 &&
            ScriptingApi::ClassImage(klass) == ScriptingApi::CorlibImage();
    }

    bool IsGenericList(ScriptingClassPtr klass)
    {
        return IsCorlibClassNamed(klass, "List`1");
    }
    bool IsGenericDictionary(ScriptingClassPtr klass)
    {
        return IsCorlibClassNamed(klass, "Dictionary`2");
    }

    ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass)
    {
        if (!IsGenericList(klass))
            return nullptr;
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        ScriptingApi::ClassGetFields(klass, fields);
        ScriptingFieldPtr field = nullptr;
        // The field directly behind the object header ends the search. If none sits there, the
        // last field listed is returned; null means the class is no list or lists no fields.
        for (ScriptingFieldPtr f : fields)
        {
            field = f;
            if (ScriptingApi::FieldOffset(f) == kScriptingObjectHeaderSize)
                break;
        }
        return field;
    }

    core::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field)
    {
        ScriptingClassPtr enumClass = ScriptingApi::TypeClass(ScriptingApi::FieldType(field));
        const char* typeName = enumClass != nullptr
            ? ScriptingApi::TypeName(ScriptingApi::ClassGetType(enumClass))
            : "";
        // Longer messages are cut to 1023 characters plus the terminator.
        char text[1024];
        std::snprintf(text, sizeof(text), "Unsupported enum type '%s' used for field '%s' in class '%s'", typeName,
            ScriptingApi::FieldName(field), ScriptingApi::ClassName(ScriptingApi::FieldParent(field)));
        return core::string(text);
    }

    ScriptingObjectPtr NewObjectConstructedLogged(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
        // A failed allocation needs no test here, because ConstructObjectLogged ignores null.
        ConstructObjectLogged(object);
        return object;
    }

    void ConstructObjectLogged(ScriptingObjectPtr object)
    {
        if (object == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingApi::ConstructObject(object, &exception);
        if (exception != nullptr)
            LogException(exception, 0, nullptr, true);
    }
}

namespace ScriptingApi
{
    ScriptingObjectPtr NewObjectForNative(ScriptingClassPtr klass, Object* native)
    {
        ScriptingObjectPtr object = NewObject(klass);
        if (object == nullptr)
            return nullptr;
        return Scripting::ConnectScriptingWrapperToObject(object, native);
    }

    ScriptingObjectPtr NewObjectForNativeConstructed(ScriptingClassPtr klass, Object* native,
        ScriptingExceptionPtr* exception)
    {
        // Cleared first, so that a failed allocation or a wrapper that is reused, neither of which
        // runs a constructor, cannot leave an older exception in the caller's variable.
        if (exception != nullptr)
            *exception = nullptr;
        ScriptingObjectPtr object = NewObject(klass);
        if (object == nullptr)
            return nullptr;
        ScriptingObjectPtr wrapper = Scripting::ConnectScriptingWrapperToObject(object, native);
        if (wrapper == object)  // an existing wrapper was constructed when it was made
            ConstructObject(object, exception);
        return wrapper;
    }
}
