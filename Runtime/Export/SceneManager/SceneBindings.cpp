// The internal calls of LudexEngine.SceneManagement.Scene and SceneManager that read scenes: a
// scene is named by its handle, 0 names none.
#include <unordered_set>

#include "Runtime/Export/SceneManager/AsyncOperationBindings.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/SceneManager/ManagedSceneCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace SceneBindings
{
    namespace
    {
        // Turns a handle into its scene; handle 0 is answered here without asking the manager. The
        // callers must expect null, as a script can keep a handle longer than its scene exists.
        LudexScene* SceneOfHandle(int32_t handle)
        {
            return handle != 0 ? GetRuntimeSceneManager().GetSceneByHandle(handle) : nullptr;
        }

        // Gives the address of an int field inside the managed object, worked out as the object's
        // address plus the field's offset, or null when the class has no field of that name. It is
        // valid only as long as the list is, so use it at once and do not store it.
        int32_t* ListIntField(ScriptingObjectPtr list, const char* name)
        {
            ScriptingFieldPtr field = ScriptingApi::ClassFindField(ScriptingApi::ObjectClass(list), name);
            return field != nullptr
                ? reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(field))
                : nullptr;
        }
    }

    uint8_t IsValidInternal(int32_t handle)
    {
        return SceneOfHandle(handle) != nullptr ? 1 : 0;
    }

    ScriptingStringPtr GetNameInternal(int32_t handle)
    {
        LudexScene* scene = SceneOfHandle(handle);
        return scene != nullptr ? ScriptingApi::NewString(scene->GetName()) : nullptr;
    }

    // A scene that exists but is in another loading state also gives 0, so IsValidInternal can
    // answer 1 while this still answers 0.
    uint8_t GetIsLoadedInternal(int32_t handle)
    {
        LudexScene* scene = SceneOfHandle(handle);
        return scene != nullptr && scene->GetLoadingState() == LudexScene::kLoaded ? 1 : 0;
    }

    // An unknown handle gives -1, which cannot be mistaken for index 0.
    int32_t GetBuildIndexInternal(int32_t handle)
    {
        LudexScene* scene = SceneOfHandle(handle);
        return scene != nullptr ? scene->GetBuildIndex() : -1;
    }

    int32_t GetRootCountInternal(int32_t handle)
    {
        LudexScene* scene = SceneOfHandle(handle);
        return scene != nullptr ? scene->RootCount() : 0;
    }

    // The caller passes an existing scene and a list whose item array has room for every root; a
    // shorter array is refused before anything is written.
    void GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr list)
    {
        LudexScene* scene = SceneOfHandle(handle);
        if (scene == nullptr || list == nullptr)
            return;
        // The backing array is read straight out of the list object, since the roots are written
        // into it without going through the list's own methods.
        ScriptingFieldPtr itemsField = Scripting::GetListItemsField(ScriptingApi::ObjectClass(list));
        ScriptingArrayPtr items = itemsField != nullptr
            ? *reinterpret_cast<ScriptingArrayPtr*>(
                  reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(itemsField))
            : nullptr;
        if (items == nullptr)
            return;
        dynamic_array<Transform*> roots(kMemTempAlloc);
        scene->GetRoots(roots);
        // Counts only the roots that have a game object, the same test the storing loop uses, so
        // both arrive at the same number. Three roots of which one has none need 2 places.
        intptr_t needed = 0;
        for (Transform* root : roots)
            needed += root->GetGameObjectPtr() != nullptr ? 1 : 0;
        const intptr_t room = ScriptingApi::ArrayLength(items);
        if (needed > room)
            Scripting::RaiseArgumentException("The list has room for %d root game objects; the scene has %d.",
                int32_t(room), int32_t(needed));
        // Advances only when something is stored, so a skipped root leaves no gap in the array.
        int32_t stored = 0;
        for (Transform* root : roots)
        {
            GameObject* gameObject = root->GetGameObjectPtr();
            if (gameObject == nullptr)
                continue;
            Scripting::SetArrayElement(items, stored++, Scripting::GetManagedWrapper(gameObject));
        }
        // The array was filled behind the list's back; its count has to be set to match, or the
        // list would still report its former length.
        if (int32_t* size = ListIntField(list, "_size"))
            *size = stored;
        // List<T> compares this number while it is enumerated. Raising it makes an enumerator
        // started before the change fail on its next step, as it would after an ordinary Add.
        if (int32_t* version = ListIntField(list, "_version"))
            ++*version;
    }
}

namespace SceneManagerBindings
{
    int32_t get_sceneCount()
    {
        return GetRuntimeSceneManager().GetLoadedSceneCount();
    }

    // The scene goes back through the pointer as its bare handle; 0 stands for no active scene.
    void GetActiveScene_Injected(int32_t* scene)
    {
        LudexScene* active = GetRuntimeSceneManager().GetActiveScene();
        *scene = active != nullptr ? active->GetHandle() : 0;
    }

    void GetSceneAt_Injected(int32_t index, int32_t* scene)
    {
        // The result is set to 0 before the range check, so the caller's variable holds "no scene"
        // even when the exception is raised.
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        *scene = 0;
        // With 2 loaded scenes the indices 0 and 1 pass, while -1 and 2 raise. The check must come
        // before the cast to size_t below, which would turn -1 into a huge index.
        if (index < 0 || index >= manager.GetLoadedSceneCount())
            Scripting::RaiseSystemException("IndexOutOfRangeException", "Scene index \"%d\" is out of range.", index);
        *scene = manager.GetLoadedScenes()[size_t(index)]->GetHandle();
    }

    // The managed operation owns the caller's reference from here on; null when the scene manager
    // refused the load (it logged why).
    ScriptingObjectPtr LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr name, int32_t buildIndex,
        const LoadSceneParameters* parameters, uint8_t mustCompleteNextFrame)
    {
        StringArgumentMarshaller sceneName(name);
        // Parameters are copied, and a null pointer stands for default-constructed ones.
        const LoadSceneParameters loadParameters = parameters != nullptr ? *parameters : LoadSceneParameters();
        AsyncOperation* operation = GetRuntimeSceneManager().LoadSceneAsyncNameIndex(sceneName.GetString(), buildIndex,
            loadParameters, mustCompleteNextFrame != 0);
        if (operation == nullptr)
            return nullptr;
        ScriptingClassPtr klass = GetCoreScriptingClasses().asyncOperation;
        // The load has already been asked for at this point, unlike in
        // Resources::UnloadUnusedAssetsAsync, where the managed object is made first. A failure
        // here therefore has a reference to clean up.
        ScriptingObjectPtr managed = klass != nullptr ? ScriptingApi::NewObject(klass) : nullptr;
        if (managed == nullptr)
        {
            // No managed object exists whose finalizer could drop the caller's reference later, so
            // it is dropped here.
            operation->Release();
            return nullptr;
        }
        AsyncOperationBindings::HandToManagedObject(managed, operation);
        return managed;
    }
}

namespace
{
    // The operations managed objects hold. Finalizers run on the runtime's finalizer thread, hence
    // the lock.
    struct ManagedOperations
    {
        // Guards both sets below; take it for every access to either.
        Mutex mutex;
        // Each operation in here has one reference that belongs to its managed object. Leaving the
        // set and dropping that reference go together, which is what keeps the drop from happening
        // twice.
        std::unordered_set<AsyncOperation*> operations;
        // Operations whose managed reference the clean-up has dropped already. They may be
        // destroyed by now, so the pointers serve only for comparison and must not be
        // dereferenced.
        std::unordered_set<AsyncOperation*> releasedByCleanup;
    };

    // A function-local static is built on first use, so the sets exist for whichever caller comes
    // first, whatever the order in which other statics are initialized.
    ManagedOperations& HeldByManagedObjects()
    {
        static ManagedOperations s_Held;
        return s_Held;
    }

    // Release comes last because it may destroy the operation; the managed peer has to be detached
    // while the operation surely still exists. Call it without holding the mutex, and only after
    // the operation was taken out of the held set.
    void DropManagedReference(AsyncOperation* operation)
    {
        operation->ReleaseManagedObject();
        operation->Release();
    }

    // After the runtime shut down, when no finalizer runs any more: the managed objects never
    // finalized let their operations go.
    void ReleaseOperationsOfUnfinalizedObjects(void*)
    {
        // The whole set is moved out under the lock and the references are dropped after it, so no
        // operation is destroyed while the mutex is held.
        std::unordered_set<AsyncOperation*> remaining;
        {
            ManagedOperations& held = HeldByManagedObjects();
            Mutex::AutoLock lock(held.mutex);
            remaining.swap(held.operations);
            // Marked before the lock is let go, thus before the first reference is dropped: an
            // InternalDestroy that arrives in between finds the mark and leaves the operation
            // alone.
            held.releasedByCleanup.insert(remaining.begin(), remaining.end());
        }
        for (AsyncOperation* operation : remaining)
            DropManagedReference(operation);
    }

    // Registers the clean-up when the statics are initialized; there is no initialize step, hence
    // the null first argument.
    RegisterRuntimeInitializeAndCleanup s_ManagedOperationsCleanup(nullptr, ReleaseOperationsOfUnfinalizedObjects);
}

namespace AsyncOperationBindings
{
    void HandToManagedObject(ScriptingObjectPtr managed, AsyncOperation* operation)
    {
        {
            // The operation is entered in the set before the managed object learns its address, so
            // a finalizer that passes this address finds it listed.
            ManagedOperations& held = HeldByManagedObjects();
            Mutex::AutoLock lock(held.mutex);
            held.operations.insert(operation);
            // A new operation can get the address of one destroyed after an earlier clean-up. If
            // the old mark stayed, InternalDestroy would take the new operation for a released
            // one, return early and leave its reference undropped.
            held.releasedByCleanup.erase(operation);
        }
        // Links both directions: the managed object finds its operation through the native
        // pointer, and the operation knows its managed peer until ReleaseManagedObject.
        ScriptingObjectSetNativePtr(managed, operation);
        operation->SetManagedObject(managed);
    }

    // Called by the managed object's finalizer: drops the managed peer and the managed side's reference;
    // whoever drops the last reference destroys the operation.
    void InternalDestroy(AsyncOperation* operation)
    {
        if (operation == nullptr)
            return;
        {
            ManagedOperations& held = HeldByManagedObjects();
            Mutex::AutoLock lock(held.mutex);
            // erase returns the number of elements removed, so 1 means the clean-up dropped this
            // reference before. The operation must not be touched then, as it may no longer exist.
            // The mark is used up by this call.
            if (held.releasedByCleanup.erase(operation) != 0)
                return;
            // Taken out under the lock before the reference is dropped, so a clean-up that runs
            // afterwards no longer finds the operation. If the clean-up came first, the mark above
            // ended the call; either way the reference is dropped once.
            held.operations.erase(operation);
        }
        // Runs after the lock's scope has ended, since it may destroy the operation.
        DropManagedReference(operation);
    }

    // The operation behind the managed object; ArgumentNullException for "_ludex_self" when the
    // object is null or holds no operation.
    AsyncOperation& OperationOfManaged(ScriptingObjectPtr self)
    {
        // The getters and the setter below all reach their operation through here, so the null
        // case is handled in one place and they can work with a reference.
        auto* operation = static_cast<AsyncOperation*>(ScriptingObjectGetNativePtr(self));
        if (operation == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *operation;
    }

    uint8_t get_isDone(ScriptingObjectPtr self)
    {
        return OperationOfManaged(self).IsDone() ? 1 : 0;
    }

    float get_progress(ScriptingObjectPtr self)
    {
        return OperationOfManaged(self).GetProgress();
    }

    void set_allowSceneActivation(ScriptingObjectPtr self, uint8_t allow)
    {
        OperationOfManaged(self).SetAllowSceneActivation(allow != 0);
    }
}

namespace SceneManagerEvents
{
    namespace
    {
        // The managed scene manager's events, while the scripting runtime exists; a managed
        // handler's exception is logged. A scene goes to the managed side as its handle.
        ScriptingMethodPtr EventMethod(ScriptingMethodPtr CoreScriptingClasses::*member)
        {
            // The method is looked up anew for each event and not kept, so an event raised before
            // the runtime exists or after it is gone simply finds no method. The registration test
            // comes first because the class table is read only while the runtime is there.
            return GetScriptingManager().IsRegistered() ? GetCoreScriptingClasses().*member : nullptr;
        }

        void SceneLoaded(int32_t handle, int32_t loadMode)
        {
            ScriptingMethodPtr method = EventMethod(&CoreScriptingClasses::sceneManager_Internal_SceneLoaded);
            if (method == nullptr)
                return;
            ScriptingInvocation invocation(method);
            // The handle is passed by address, which is how the managed method receives a scene
            // struct. The parameter lives on this stack frame, and that is long enough because
            // Invoke finishes before the function returns.
            invocation.AddPointer(&handle);
            invocation.AddEnum(loadMode);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        void SceneUnloaded(int32_t handle)
        {
            ScriptingMethodPtr method = EventMethod(&CoreScriptingClasses::sceneManager_Internal_SceneUnloaded);
            if (method == nullptr)
                return;
            ScriptingInvocation invocation(method);
            invocation.AddPointer(&handle);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        void ActiveSceneChanged(int32_t previousHandle, int32_t newHandle)
        {
            ScriptingMethodPtr method = EventMethod(&CoreScriptingClasses::sceneManager_Internal_ActiveSceneChanged);
            if (method == nullptr)
                return;
            ScriptingInvocation invocation(method);
            // The order of the arguments is the order of the managed method's parameters: the
            // scene that was active, then the one that is now. Swapped handles would go unnoticed,
            // as both have the same type.
            invocation.AddPointer(&previousHandle);
            invocation.AddPointer(&newHandle);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        // The value is not the point: initializing it runs the lambda, which puts the three
        // handlers in place during static initialization. That can come before the scripting
        // runtime starts, because EventMethod tests for it on every event.
        const bool s_Installed = [] {
            ManagedSceneCallbacks& callbacks = ManagedSceneCallbacks::Get();
            callbacks.sceneLoaded = &SceneLoaded;
            callbacks.sceneUnloaded = &SceneUnloaded;
            callbacks.activeSceneChanged = &ActiveSceneChanged;
            return true;
        }();
    }
}

// Class and member name together form the row name by which the call is known, so they must agree
// with the registration table and with the managed declaration. The C++ function may live in any
// namespace.
LUDEX_BINDING_REGISTRATION(LudexEngine_AsyncOperation, InternalDestroy, &AsyncOperationBindings::InternalDestroy)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, IsValidInternal, &SceneBindings::IsValidInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, GetNameInternal, &SceneBindings::GetNameInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, GetIsLoadedInternal, &SceneBindings::GetIsLoadedInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, GetBuildIndexInternal,
    &SceneBindings::GetBuildIndexInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, GetRootCountInternal,
    &SceneBindings::GetRootCountInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_Scene, GetRootGameObjectsInternal,
    &SceneBindings::GetRootGameObjectsInternal)
#define LUDEX_SCENE_MANAGER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SceneManagement_SceneManager, member, &SceneManagerBindings::member)
LUDEX_SCENE_MANAGER_BINDING(get_sceneCount)
LUDEX_SCENE_MANAGER_BINDING(GetActiveScene_Injected)
LUDEX_SCENE_MANAGER_BINDING(GetSceneAt_Injected)
LUDEX_SCENE_MANAGER_BINDING(LoadSceneAsyncNameIndexInternal_Injected)
#undef LUDEX_SCENE_MANAGER_BINDING
#define LUDEX_ASYNC_OPERATION_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_AsyncOperation, member, &AsyncOperationBindings::member)
LUDEX_ASYNC_OPERATION_BINDING(get_isDone)
LUDEX_ASYNC_OPERATION_BINDING(get_progress)
LUDEX_ASYNC_OPERATION_BINDING(set_allowSceneActivation)
#undef LUDEX_ASYNC_OPERATION_BINDING
