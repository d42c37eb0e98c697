/*
 * Finds resource entries by path, loads them and picks from each the object that fits a managed
 * type. Load asks the resource manager for the entries of one exact path and stops at the first
 * match, while LoadAll tests the key of every entry and collects instance IDs. Both send an entry
 * through the same two steps: dependencies and object are loaded first, then the object, or a
 * component of it, is matched against the type. An exception of the component search travels back
 * in the caller's slot and ends either walk. The unload makes its managed object first and then
 * ties a new native operation to it.
 */
#include "Runtime/Export/Resources/ResourcesOperations.h"

#include <cstring>

#include "Runtime/Export/SceneManager/AsyncOperationBindings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    // Folds ASCII only: 'Q' becomes 'q' and a backslash becomes '/', while bytes outside A to Z,
    // those of multi-byte characters included, stay as they are.
    char ResourcePathFold(char c)
    {
        if (c == '\\')
            return '/';
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }

    // The key is the path, or lies below the folder it names; the path's trailing separators are
    // ignored and the empty path takes every key.
    bool ResourceKeyIsInPath(const core::string& key, const char* path)
    {
        // Only the length shrinks, the path itself is not copied: "Icons/" has length 6 and is
        // compared as the 5 characters of "Icons". A path made of separators alone shrinks to 0
        // and so takes every key, like the empty path.
        size_t length = std::strlen(path);
        while (length > 0 && ResourcePathFold(path[length - 1]) == '/')
            --length;
        if (length == 0)
            return true;
        if (key.size() < length)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (ResourcePathFold(key[i]) != ResourcePathFold(path[i]))
                return false;
        // The character after the match must end the key or be a separator. With the path "Icons"
        // the keys "icons" and "icons/red" pass, but "iconset/red" fails because its character 5
        // is 's'. The size is compared first, so key[length] is read only when it exists.
        return key.size() == length || ResourcePathFold(key[length]) == '/';
    }

    // The object's wrapper when its managed class is the type or derives from it; for a game object
    // that is not, its first component of the type (inactive included, no children). Null otherwise.
    ScriptingObjectPtr ResourceMatchOfType(Object& object, ScriptingObjectPtr systemType, ScriptingClassPtr klass,
        ScriptingExceptionPtr* exception)
    {
        // The object itself is tried before its components, so a request for the game object class
        // gets the game object and a request for a component class falls through to the search
        // below.
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(&object);
        if (wrapper != nullptr && ScriptingApi::ClassIsSubclassOf(ScriptingApi::ObjectClass(wrapper), klass))
            return wrapper;
        GameObject* gameObject = dynamic_ludex_cast<GameObject>(&object);
        if (gameObject == nullptr)
            return nullptr;
        // With single set the search gives one component, which can be returned as the match. The
        // caller must look at the exception slot before it trusts the result.
        ComponentQueryRequest request;
        request.gameObject = gameObject;
        request.type = systemType;
        request.single = true;
        request.includeInactive = true;
        request.typedArray = true;
        return GetComponentsOfType(request, exception);
    }

    // Loads the entry's dependencies, then its object; null when the object does not load.
    Object* LoadResourceEntry(const ResourceManager& manager, const PPtr<Object>& entry)
    {
        // ID 0 names no object, so such an entry is skipped before anything is preloaded for it.
        const int32_t id = entry.GetInstanceID();
        if (id == 0)
            return nullptr;
        manager.PreloadDependencies(id);
        return PPtr<Object>::FromInstanceID(id);
    }
}

namespace Resources
{
    ScriptingObjectPtr Load(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception)
    {
        ResourceManager* manager = GetResourceManager();
        ScriptingClassPtr klass = systemType != nullptr ? ScriptingApi::ClassFromTypeObject(systemType) : nullptr;
        if (manager == nullptr || klass == nullptr)
            return nullptr;
        // The copy changes separators only; the letters go to GetPathRange as they were given.
        core::string key(path != nullptr ? path : "", kMemString);
        for (char& c : key)
            if (c == '\\')
                c = '/';
        // Several objects can be stored under one path, for example a texture and a sprite of the
        // same name. An entry that does not load or does not fit the type therefore moves the loop
        // on to the next one and does not end the search.
        const ResourceManager::range entries = manager->GetPathRange(key);
        for (ResourceManager::Container::const_iterator it = entries.first; it != entries.second; ++it)
        {
            Object* object = LoadResourceEntry(*manager, it->second);
            if (object == nullptr)
                continue;
            ScriptingObjectPtr match = ResourceMatchOfType(*object, systemType, klass, exception);
            if (exception != nullptr && *exception != nullptr)
                return nullptr;
            if (match != nullptr)
                return match;
        }
        return nullptr;
    }

    void LoadAll(dynamic_array<int32_t>& instanceIDs, const char* path, ScriptingObjectPtr systemType,
        ScriptingExceptionPtr* exception)
    {
        ResourceManager* manager = GetResourceManager();
        ScriptingClassPtr klass = systemType != nullptr ? ScriptingApi::ClassFromTypeObject(systemType) : nullptr;
        if (manager == nullptr || klass == nullptr)
            return;
        // A folder can cover many keys, so every entry is visited. The path test comes before the
        // load, which keeps entries outside the folder from being loaded.
        const ResourceManager::range entries = manager->GetAllEntries();
        for (ResourceManager::Container::const_iterator it = entries.first; it != entries.second; ++it)
        {
            if (!ResourceKeyIsInPath(it->first, path != nullptr ? path : ""))
                continue;
            Object* object = LoadResourceEntry(*manager, it->second);
            if (object == nullptr)
                continue;
            ScriptingObjectPtr match = ResourceMatchOfType(*object, systemType, klass, exception);
            if (exception != nullptr && *exception != nullptr)
                return;
            // For a game object matched through a component this is the component's ID, not the
            // game object's. An ID of 0 is not stored.
            if (const int32_t id = Scripting::GetInstanceIDFromScriptingWrapper(match))
                instanceIDs.push_back(id);
        }
    }

    ScriptingObjectPtr UnloadUnusedAssetsAsync()
    {
        // Both steps that can fail, finding the class and making the object, come before the
        // operation is created. A null result therefore leaves no operation behind that would need
        // releasing.
        ScriptingClassPtr klass = GetCoreScriptingClasses().asyncOperation;
        if (klass == nullptr)
            return nullptr;
        ScriptingObjectPtr managed = ScriptingApi::NewObject(klass);
        if (managed == nullptr)
            return nullptr;
        // The creation reference belongs to the managed object from here on.
        UnloadUnusedAssetsOperation* operation = GetPreloadManager().CreateUnloadUnusedAssetsOperation(true, false);
        AsyncOperationBindings::HandToManagedObject(managed, operation);
        return managed;
    }
}
