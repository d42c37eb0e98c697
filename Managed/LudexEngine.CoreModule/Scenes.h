// Scenes, the scene manager, resources: thin layers over the engine's scene list and resource
// manager. A synchronous load answers the scene the engine appended for it.
#pragma once

#include "Managed/LudexEngine.CoreModule/Coroutines.h"

namespace LudexEngine
{
    // Offers resource lookup and scene loading as static calls, with scenes passed around as small
    // values that wrap an engine handle. The convenience overloads here fill in default parameters
    // and hand over to the fuller forms, whose bodies live in the source file. A synchronous load
    // returns a Scene and an asynchronous one returns the operation. Event subscriptions change
    // static delegate fields, which the engine later fires through the Internal_ methods.
    struct Resources : System::Object
    {
        static ostrel::Array<ostrel::Ref<LudexEngine::Object>>* FindObjectsOfTypeAll(System::Type* type);
        static LudexEngine::Object* Load(System::String* path);
        static LudexEngine::Object* Load(System::String* path, System::Type* systemTypeInstance);
        template<typename T>
        static T* Load(System::String* path)
        {
            // The requested type goes to the engine as well as to the cast: Load<Material> asks
            // for a Material by that path, then casts the returned Object to it.
            return CastChecked<T>(Load(path, ostrel::TypeObjectOf<T>()));
        }
        static ostrel::Array<ostrel::Ref<LudexEngine::Object>>* LoadAll(System::String* path,
            System::Type* systemTypeInstance);
        static LudexEngine::Object* GetBuiltinResource(System::Type* type, System::String* path);
        static AsyncOperation* UnloadUnusedAssets();
    };
}

namespace LudexEngine::SceneManagement
{
    enum class LoadSceneMode : int32_t
    {
        // Being zero, this is the mode a value-initialised LoadSceneParameters selects.
        Single = 0,
        Additive = 1,
    };

    struct LoadSceneParameters
    {
        // Held as a plain integer, so a LoadSceneMode has to be cast on the way in, as _ctor and
        // LoadScene do.
        int32_t loadSceneMode;
        int32_t physicsMode;

        void _ctor(LoadSceneMode mode)
        {
            loadSceneMode = int32_t(mode);
            physicsMode = 0;
        }
    };

    // A loaded or loading scene, named by the engine's handle; handle 0 is no scene.
    struct Scene
    {
        int32_t handle;

        int32_t get_handle() const { return handle; }
        System::String* get_name() const;
        int32_t get_buildIndex() const;
        bool IsValid() const;
        bool get_isLoaded() const;
        int32_t get_rootCount() const;
        // Fills the list with the scene's root game objects (growing its capacity first).
        void GetRootGameObjects(System::Collections::Generic::List<GameObject*>* rootGameObjects) const;
        ostrel::Array<GameObject*>* GetRootGameObjects() const;

        // The handle is its own hash, which agrees with EqualsImpl: scenes that compare equal have
        // equal hashes. Change the two together.
        int32_t GetHashCodeImpl() const { return handle; }
        bool EqualsImpl(System::Object* other) const;
        // Compares handles alone, without asking the engine, so two values with handle 0 are equal
        // and a stale handle still equals its copies.
        static bool op_Equality(Scene lhs, Scene rhs) { return lhs.handle == rhs.handle; }
        static bool op_Inequality(Scene lhs, Scene rhs) { return lhs.handle != rhs.handle; }
    };

    struct SceneManager : System::Object
    {
        struct SceneLoadedCallback : System::MulticastDelegate
        {
            // The parameter list fixes what a subscriber receives, and Internal_SceneLoaded must
            // pass its arguments in this order.
            void Invoke(Scene scene, LoadSceneMode mode) { ostrel::InvokeDelegate<void>(this, scene, mode); }
            OSTREL_DELEGATE_ASYNC
        };
        struct SceneUnloadedCallback : System::MulticastDelegate
        {
            void Invoke(Scene scene) { ostrel::InvokeDelegate<void>(this, scene); }
            OSTREL_DELEGATE_ASYNC
        };
        struct ActiveSceneChangedCallback : System::MulticastDelegate
        {
            void Invoke(Scene previous, Scene next) { ostrel::InvokeDelegate<void>(this, previous, next); }
            OSTREL_DELEGATE_ASYNC
        };

        // Empty until the first add_ call. Subscribers stay referenced from these static fields
        // until they are removed, so a handler that is no longer wanted needs its matching remove_
        // call.
        static inline ostrel::Ref<SceneLoadedCallback> sceneLoaded;
        static inline ostrel::Ref<SceneUnloadedCallback> sceneUnloaded;
        static inline ostrel::Ref<ActiveSceneChangedCallback> activeSceneChanged;

        static void add_sceneLoaded(SceneLoadedCallback* value) { ostrel::AddHandler(sceneLoaded, value); }
        static void remove_sceneLoaded(SceneLoadedCallback* value) { ostrel::RemoveHandler(sceneLoaded, value); }
        static void add_sceneUnloaded(SceneUnloadedCallback* value) { ostrel::AddHandler(sceneUnloaded, value); }
        static void remove_sceneUnloaded(SceneUnloadedCallback* value) { ostrel::RemoveHandler(sceneUnloaded, value); }
        static void add_activeSceneChanged(ActiveSceneChangedCallback* value)
        {
            ostrel::AddHandler(activeSceneChanged, value);
        }
        static void remove_activeSceneChanged(ActiveSceneChangedCallback* value)
        {
            ostrel::RemoveHandler(activeSceneChanged, value);
        }

        static int32_t get_sceneCount();
        static Scene GetActiveScene();
        // Indices start at zero; LoadScene relies on the newest scene being at get_sceneCount() -
        // 1.
        static Scene GetSceneAt(int32_t index);

        // The common route of all the loads below. A load by name passes -1 as the index, a load
        // by index passes a null name, and a null result means the request was refused.
        static AsyncOperation* LoadSceneAsyncNameIndexInternal(System::String* sceneName, int32_t sceneBuildIndex,
            LoadSceneParameters parameters, bool mustCompleteNextFrame);

        // Empty braces zero both fields, so a load by name alone uses Single mode with physics
        // mode 0.
        static Scene LoadScene(System::String* sceneName) { return LoadScene(sceneName, LoadSceneParameters{}); }
        static Scene LoadScene(System::String* sceneName, LoadSceneParameters parameters);
        static Scene LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode)
        {
            // Additive, for example, becomes the pair 1 and 0. The fields are integers, so the
            // enum needs the explicit cast.
            return LoadScene(sceneBuildIndex, LoadSceneParameters{int32_t(mode), 0});
        }
        static Scene LoadScene(int32_t sceneBuildIndex, LoadSceneParameters parameters);
        static AsyncOperation* LoadSceneAsync(System::String* sceneName)
        {
            return LoadSceneAsync(sceneName, LoadSceneParameters{});
        }
        static AsyncOperation* LoadSceneAsync(System::String* sceneName, LoadSceneParameters parameters)
        {
            // With false as the last argument the engine need not finish in the next frame; the
            // caller gets the operation, which is null on refusal, and no Scene.
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
        }

        // Called by the engine.
        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
        static void Internal_SceneUnloaded(Scene scene);
        // Both scenes arrive as values, so a handler can compare them by handle without keeping
        // the originals.
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
    };
}
