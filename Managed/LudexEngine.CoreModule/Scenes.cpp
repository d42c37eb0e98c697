// Declarations and bodies of the scene, scene manager and resources classes.
#include "Managed/LudexEngine.CoreModule/Scenes.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Application.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        using ObjectArrayOfResources = ostrel::Array<ostrel::Ref<LudexEngine::Object>>;

        // Carries scene and resource requests to the engine and brings its scene events back to
        // managed handlers. Resources passes its arguments straight to internal calls. Scene
        // methods send just the integer handle, so a Scene value holds no cached name or state.
        // Both kinds of load, by name and by build index, meet in LoadSceneAsyncNameIndexInternal;
        // a synchronous load then looks up the scene the engine appended. In the other direction,
        // the Internal_ methods invoke whichever delegates are held in the manager's static
        // fields.
        LUDEX_ICALL_STUB(s_ResourcesFindObjectsOfTypeAll, LudexEngine_Resources, FindObjectsOfTypeAll)
        LUDEX_ICALL_STUB(s_ResourcesLoad, LudexEngine_Resources, Load)
        LUDEX_ICALL_STUB(s_ResourcesLoadAll, LudexEngine_Resources, LoadAll)
        LUDEX_ICALL_STUB(s_ResourcesGetBuiltinResource, LudexEngine_Resources, GetBuiltinResource)
        LUDEX_ICALL_STUB(s_ResourcesUnloadUnusedAssets, LudexEngine_Resources, UnloadUnusedAssets)
    }

    ObjectArrayOfResources* Resources::FindObjectsOfTypeAll(System::Type* type)
    {
        return s_ResourcesFindObjectsOfTypeAll(type);
    }
    Object* Resources::Load(System::String* path)
    {
        // A load without a type asks for Object itself and then follows the same path as the typed
        // overload.
        return Load(path, ostrel::TypeObjectOf<Object>());
    }
    Object* Resources::Load(System::String* path, System::Type* systemTypeInstance)
    {
        return s_ResourcesLoad(path, systemTypeInstance);
    }
    ObjectArrayOfResources* Resources::LoadAll(System::String* path, System::Type* systemTypeInstance)
    {
        return s_ResourcesLoadAll(path, systemTypeInstance);
    }
    Object* Resources::GetBuiltinResource(System::Type* type, System::String* path)
    {
        return s_ResourcesGetBuiltinResource(type, path);
    }
    AsyncOperation* Resources::UnloadUnusedAssets()
    {
        return s_ResourcesUnloadUnusedAssets();
    }
}

namespace LudexEngine::SceneManagement
{
    namespace
    {
        LUDEX_ICALL_STUB(s_SceneGetName, LudexEngine_SceneManagement_Scene, GetNameInternal)
        LUDEX_ICALL_STUB(s_SceneGetBuildIndex, LudexEngine_SceneManagement_Scene, GetBuildIndexInternal)
        LUDEX_ICALL_STUB(s_SceneIsValid, LudexEngine_SceneManagement_Scene, IsValidInternal)
        LUDEX_ICALL_STUB(s_SceneGetIsLoaded, LudexEngine_SceneManagement_Scene, GetIsLoadedInternal)
        LUDEX_ICALL_STUB(s_SceneGetRootCount, LudexEngine_SceneManagement_Scene, GetRootCountInternal)
        LUDEX_ICALL_STUB(s_SceneGetRootGameObjects, LudexEngine_SceneManagement_Scene, GetRootGameObjectsInternal)

        LUDEX_ICALL_STUB(s_SceneManagerGetSceneCount, LudexEngine_SceneManagement_SceneManager, get_sceneCount)
        LUDEX_ICALL_STUB(s_SceneManagerGetActiveScene, LudexEngine_SceneManagement_SceneManager,
            GetActiveScene_Injected)
        LUDEX_ICALL_STUB(s_SceneManagerGetSceneAt, LudexEngine_SceneManagement_SceneManager, GetSceneAt_Injected)
        LUDEX_ICALL_STUB(s_SceneManagerLoadSceneAsyncNameIndex, LudexEngine_SceneManagement_SceneManager,
            LoadSceneAsyncNameIndexInternal_Injected)

        // The scene an accepted synchronous request appended to the engine's scene list; no scene
        // (handle 0) when the engine refused the request: the last scene in the list would then be
        // one the request did not load, reported as if it were.
        Scene SceneOfSynchronousLoad(AsyncOperation* operation)
        {
            // The returned operation serves here just as the sign of acceptance; a synchronous
            // caller gets the scene and not the operation.
            if (operation == nullptr)
                return Scene{0};
            // The count must be read after the request, when the new scene is already in the list.
            // With one scene listed before, an accepted additive request makes the count 2 and
            // index 1 is returned.
            return SceneManager::GetSceneAt(SceneManager::get_sceneCount() - 1);
        }
    }

    System::String* Scene::get_name() const
    {
        return s_SceneGetName(handle);
    }
    int32_t Scene::get_buildIndex() const
    {
        return s_SceneGetBuildIndex(handle);
    }
    bool Scene::IsValid() const
    {
        return s_SceneIsValid(handle);
    }
    bool Scene::get_isLoaded() const
    {
        return s_SceneGetIsLoaded(handle);
    }
    int32_t Scene::get_rootCount() const
    {
        return s_SceneGetRootCount(handle);
    }

    void Scene::GetRootGameObjects(System::Collections::Generic::List<GameObject*>* rootGameObjects) const
    {
        if (rootGameObjects == nullptr)
            ostrel_aot_throw_null_reference();
        // The count is taken once, before the validity checks, and serves both the capacity and
        // the empty test below.
        const int32_t roots = get_rootCount();
        // Capacity grows but does not shrink: with 4 roots a list of capacity 2 is raised to 4,
        // while one of capacity 10 is left alone. As it is set just when it is too small, it
        // cannot fall below the list's present count.
        if (rootGameObjects->get_Capacity() < roots)
            rootGameObjects->set_Capacity(roots);
        // Old entries go before the checks below, so a caller that catches either
        // ArgumentException finds its list already empty. Clearing keeps the capacity reserved
        // above.
        rootGameObjects->Clear();
        if (!IsValid())
            ThrowNew("System", "ArgumentException", "The scene is invalid.");
        // The loaded test applies outside play mode; while playing, a valid scene that is not yet
        // loaded gets past this point.
        if (!Application::get_isPlaying() && !get_isLoaded())
            ThrowNew("System", "ArgumentException", "The scene is not loaded.");
        // The list is already cleared, so a scene without roots yields an empty list and no
        // internal call is made.
        if (roots == 0)
            return;
        s_SceneGetRootGameObjects(handle, rootGameObjects);
    }

    ostrel::Array<GameObject*>* Scene::GetRootGameObjects() const
    {
        auto* list = New<System::Collections::Generic::List<GameObject*>>();
        // Reserving the room first means the call below normally finds enough capacity and does
        // not grow the list again.
        list->set_Capacity(get_rootCount());
        // Goes through the list overload, so the same exceptions for an invalid or unloaded scene
        // reach the caller of this one.
        GetRootGameObjects(list);
        return list->ToArray();
    }

    bool Scene::EqualsImpl(System::Object* other) const
    {
        // The null test has to come first because the class is read through the pointer. The class
        // must match exactly, since the unboxing below reads the object's contents as a Scene; a
        // boxed integer equal to the handle is therefore unequal.
        if (other == nullptr || other->klass != ostrel::ClassOf<Scene>())
            return false;
        return ostrel::Unbox<Scene>(other).handle == handle;
    }

    int32_t SceneManager::get_sceneCount()
    {
        return s_SceneManagerGetSceneCount();
    }
    Scene SceneManager::GetActiveScene()
    {
        // Starts as handle 0, meaning no scene, and the engine writes the result through the
        // pointer.
        Scene scene{0};
        s_SceneManagerGetActiveScene(&scene);
        return scene;
    }
    Scene SceneManager::GetSceneAt(int32_t index)
    {
        Scene scene{0};
        s_SceneManagerGetSceneAt(index, &scene);
        return scene;
    }

    AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(System::String* sceneName, int32_t sceneBuildIndex,
        LoadSceneParameters parameters, bool mustCompleteNextFrame)
    {
        // The parameters came by value, so the address passed here is that of this call's own copy
        // and is good just until the function returns. The completion flag goes down as 1 or 0.
        return s_SceneManagerLoadSceneAsyncNameIndex(sceneName, sceneBuildIndex, &parameters,
            mustCompleteNextFrame ? 1 : 0);
    }

    Scene SceneManager::LoadScene(System::String* sceneName, LoadSceneParameters parameters)
    {
        // A build index of -1 accompanies a load by name. The final true asks for completion in
        // the next frame, which separates this from LoadSceneAsync.
        return SceneOfSynchronousLoad(LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, true));
    }
    Scene SceneManager::LoadScene(int32_t sceneBuildIndex, LoadSceneParameters parameters)
    {
        // The reverse of the load by name: the name is null and the build index identifies the
        // scene.
        return SceneOfSynchronousLoad(LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, parameters, true));
    }

    void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
    {
        // The field is null while nobody has subscribed. It is read once into a local, so the
        // delegate that was tested is the one invoked even if a handler changes the subscriptions.
        if (SceneLoadedCallback* handler = sceneLoaded.Get())
            handler->Invoke(scene, mode);
    }
    void SceneManager::Internal_SceneUnloaded(Scene scene)
    {
        if (SceneUnloadedCallback* handler = sceneUnloaded.Get())
            handler->Invoke(scene);
    }
    void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
    {
        // The order of the arguments matters: both are Scene values, so swapping them would
        // compile and report the change backwards.
        if (ActiveSceneChangedCallback* handler = activeSceneChanged.Get())
            handler->Invoke(previousActiveScene, newActiveScene);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Resources, System::Object, Sealed)
{
    // Load appears twice with full signatures because its name alone does not say which overload
    // is meant; methods with a single form are listed by name.
    OSTREL_METHOD(FindObjectsOfTypeAll)
    OSTREL_STATIC_OVERLOAD(Load, LudexEngine::Object*(System::String*))
    OSTREL_STATIC_OVERLOAD(Load, LudexEngine::Object*(System::String*, System::Type*))
    OSTREL_METHODS(LoadAll, GetBuiltinResource, UnloadUnusedAssets)
}

OSTREL_ENUM(LudexEngine::SceneManagement::LoadSceneMode)
{
    OSTREL_ENUM_VALUES(Single, Additive)
}

OSTREL_STRUCT(LudexEngine::SceneManagement::LoadSceneParameters)
{
    OSTREL_FIELDS(loadSceneMode, physicsMode)
    OSTREL_CTOR(void(LudexEngine::SceneManagement::LoadSceneMode))
}

OSTREL_STRUCT(LudexEngine::SceneManagement::Scene, Serializable)
{
    // Private to managed code although the C++ member is public, so scripts read it through
    // get_handle.
    OSTREL_FIELD(handle, Private)
    OSTREL_METHODS(get_handle, get_name, get_buildIndex, IsValid, get_isLoaded, get_rootCount, op_Equality,
        op_Inequality)
    OSTREL_CONST_OVERLOAD(GetRootGameObjects, void(System::Collections::Generic::List<LudexEngine::GameObject*>*))
    OSTREL_CONST_OVERLOAD(GetRootGameObjects, ostrel::Array<LudexEngine::GameObject*>*())
    OSTREL_OVERRIDES(GetHashCode, Equals)
}

OSTREL_CLASS(LudexEngine::SceneManagement::SceneManager::SceneLoadedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::SceneManagement::SceneManager::SceneUnloadedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::SceneManagement::SceneManager::ActiveSceneChangedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::SceneManagement::SceneManager, System::Object, Sealed)
{
    // The three event fields are static, hence one set of subscribers for the whole manager. Every
    // LoadScene and LoadSceneAsync overload below needs its exact signature, and a new overload
    // needs its own entry.
    OSTREL_FIELDS(sceneLoaded, sceneUnloaded, activeSceneChanged)
    OSTREL_METHODS(add_sceneLoaded, remove_sceneLoaded, add_sceneUnloaded, remove_sceneUnloaded,
        add_activeSceneChanged, remove_activeSceneChanged, get_sceneCount, GetActiveScene, GetSceneAt)
    OSTREL_METHOD(LoadSceneAsyncNameIndexInternal, Internal)
    OSTREL_STATIC_OVERLOAD(LoadScene, LudexEngine::SceneManagement::Scene(System::String*))
    OSTREL_STATIC_OVERLOAD(LoadScene, LudexEngine::SceneManagement::Scene(System::String*,
        LudexEngine::SceneManagement::LoadSceneParameters))
    OSTREL_STATIC_OVERLOAD(LoadScene, LudexEngine::SceneManagement::Scene(int32_t,
        LudexEngine::SceneManagement::LoadSceneMode))
    OSTREL_STATIC_OVERLOAD(LoadScene, LudexEngine::SceneManagement::Scene(int32_t,
        LudexEngine::SceneManagement::LoadSceneParameters))
    OSTREL_STATIC_OVERLOAD(LoadSceneAsync, LudexEngine::AsyncOperation*(System::String*))
    OSTREL_STATIC_OVERLOAD(LoadSceneAsync, LudexEngine::AsyncOperation*(System::String*,
        LudexEngine::SceneManagement::LoadSceneParameters))
    OSTREL_METHOD(Internal_SceneLoaded, Private)
    OSTREL_METHOD(Internal_SceneUnloaded, Private)
    OSTREL_METHOD(Internal_ActiveSceneChanged, Private)
}
