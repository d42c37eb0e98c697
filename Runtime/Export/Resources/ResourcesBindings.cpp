// The internal calls of LudexEngine.Resources: loading from the resource folders and the built-in
// resources, the search of every loaded object of a type, and the unload of unused assets.
#include "Runtime/Export/Resources/ResourcesOperations.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"

namespace
{
    // A null type raises before any load starts. The path is not checked here, because
    // Resources::Load reads a null path as the empty one; Resources_LoadAll is stricter and
    // refuses it.
    ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance)
    {
        StringArgumentMarshaller pathArgument(path);
        ScriptingObjectHolder type(systemTypeInstance);
        if (type.IsNull())
            Scripting::RaiseArgumentNullException("systemTypeInstance");
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectHolder result(Resources::Load(pathArgument.GetCString(), type.Get(), &exception));
        // Load hands back an exception of the component search through the slot instead of raising
        // it, so it is raised here, once the load's own locals are gone.
        if (exception != nullptr)
            ScriptingApi::RaiseException(exception);
        return result.Get();
    }

    ScriptingArrayPtr Resources_LoadAll(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance)
    {
        StringArgumentMarshaller pathArgument(path);
        ScriptingObjectHolder type(systemTypeInstance);
        if (pathArgument.IsNull())
            Scripting::RaiseArgumentNullException("path");
        if (type.IsNull())
            Scripting::RaiseArgumentNullException("systemTypeInstance");
        // Freed on every way out, a raised exception included.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ScriptingExceptionPtr exception = nullptr;
        Resources::LoadAll(ids, pathArgument.GetCString(), type.Get(), &exception);
        if (exception != nullptr)
        {
            // The buffer is given up by hand before the raise, so that freeing it does not depend
            // on the destructor of ids being run on that way out.
            ids.clear_dealloc();
            ScriptingApi::RaiseException(exception);
        }
        // The element class is the managed class of the native Object whatever type was asked for,
        // so a caller that wants a typed array has to convert this one. Without a match the array
        // has length 0; it is not null.
        ScriptingClassPtr objectClass = Scripting::FindManagedClassForNativeType(TypeOf<Object>());
        ScriptingObjectHolder array(ScriptingApi::NewArray(objectClass, int32_t(sizeof(void*)), intptr_t(ids.size())));
        // LoadAll collected plain instance IDs, so each wrapper is looked up only now. The holder
        // keeps the array referenced while these calls run.
        for (size_t i = 0; i < ids.size(); ++i)
            Scripting::SetArrayElement(static_cast<ScriptingArrayPtr>(array.Get()), intptr_t(i),
                Scripting::GetManagedWrapperForInstanceID(ids[i]));
        return static_cast<ScriptingArrayPtr>(array.Get());
    }

    ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path)
    {
        ScriptingObjectHolder typeHolder(type);
        StringArgumentMarshaller pathArgument(path);
        if (typeHolder.IsNull())
            Scripting::RaiseArgumentNullException("type");
        const core::string& name = pathArgument.GetString();
        if (name.empty())
            Scripting::RaiseArgumentException("Invalid path");
        ScriptingClassPtr klass = ScriptingApi::ClassFromTypeObject(typeHolder.Get());
        // A managed class without a native counterpart has nothing the manager could look up, so
        // the answer is null and not an exception.
        const ClassDescriptor* native = klass != nullptr ? Scripting::GetNativeTypeFromManagedClass(klass) : nullptr;
        BuiltinResourceManager* manager = GetBuiltinResourceManager();
        if (native == nullptr || manager == nullptr)
            return nullptr;
        // The manager searches by native type, which says less than the managed class: the wrapper
        // found is therefore checked against the requested class, and one of another class is
        // answered with null.
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(manager->GetResource(native, name.c_str()));
        if (wrapper == nullptr || !ScriptingApi::ClassIsSubclassOf(ScriptingApi::ObjectClass(wrapper), klass))
            return nullptr;
        return wrapper;
    }

    ScriptingArrayPtr Resources_FindObjectsOfTypeAll(ScriptingObjectPtr type)
    {
        ScriptingObjectHolder typeHolder(type);
        return Scripting::FindObjectsOfType(typeHolder.Get(), 2);
    }

    ScriptingObjectPtr Resources_UnloadUnusedAssets()
    {
        return Resources::UnloadUnusedAssetsAsync();
    }
}

// The member name is used twice: Load registers the function Resources_Load as member Load of
// LudexEngine_Resources. A new call therefore needs the Resources_ prefix on its function.
#define LUDEX_RESOURCES_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Resources, member, &Resources_##member)
LUDEX_RESOURCES_BINDING(Load)
LUDEX_RESOURCES_BINDING(LoadAll)
LUDEX_RESOURCES_BINDING(GetBuiltinResource)
LUDEX_RESOURCES_BINDING(FindObjectsOfTypeAll)
LUDEX_RESOURCES_BINDING(UnloadUnusedAssets)
#undef LUDEX_RESOURCES_BINDING
