/*
 * Keeps the scenes of the running player and moves them through their loading states. A LudexScene
 * holds a ring of root transforms, the ids of its level managers and, if asked for, physics worlds
 * of its own; RuntimeSceneManager holds the list of scenes, those still loading and the active
 * one. A load goes through CreateScene and AddLoadingScene, then BeginSceneIntegration and
 * EndSceneIntegration; scenes leave through UnloadScene, UnloadAllForReplace or
 * AbortLoadingScenes. The two scene lists hold counted references, whereas m_ActiveScene and the
 * integrating stack hold plain pointers. Global callbacks announce unloads, merges and changes of
 * the active scene.
 */
#include "Runtime/SceneManager/SceneManager.h"

#include <cstdio>
#include <cstring>

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/ManagedSceneCallbacks.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RuntimeSceneManager, true> s_RuntimeSceneManager(kMemSceneManager, 16, "SceneManager",
    "RuntimeSceneManager");

RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *s_RuntimeSceneManager;
}

namespace
{
    const char* const kSource = "Runtime/SceneManager/SceneManager";

    // Slot k of a scene's m_LevelManagers belongs to the manager type at kOcclusionCullingSettings
    // + k, so the slots follow the order of the context's types. The entry may be null, which
    // callers test for.
    const ClassDescriptor* LevelManagerType(int k)
    {
        return GetManagerContextRecord().managerTypes[kOcclusionCullingSettings + k];
    }

    // A stored object that is not in memory is loaded.
    Object* LiveObject(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = Object::FindInstanceIDInMemory(instanceID, true);
        // A negative id is looked up in memory only; a positive one falls back to IDToPointer.
        return object || instanceID < 0 ? object : Object::IDToPointer(instanceID);
    }
}

// ---------------------------------------------------------------------------------------------
// LudexScene

LudexScene::LudexScene(MemLabelId label, int32_t handle, const core::string& path, const core::string& sharedAssetsPath,
    const uint8_t* guid, int32_t buildIndex)
    : m_MemoryLabel(label)
    , m_RefCount(1)
    , m_Handle(handle)
    , m_Path(path, label)
    , m_Name(StripPathExtension(GetLastPathComponent(path).c_str()), label)
    , m_SharedAssetsPath(sharedAssetsPath, label)
    , m_BuildIndex(buildIndex)
    , m_LoadingState(kNotLoaded)
    , m_LevelManagers()
    , m_SceneKey(kNoSceneKey)
    , m_PhysicsScene3D(0)
    , m_PhysicsScene2D(0)
    , m_OwnedObjects(label)
{
    if (guid)
        std::memcpy(m_GUID, guid, sizeof(m_GUID));
    else
        std::memset(m_GUID, 0, sizeof(m_GUID));
    // An empty list is a ring whose head points at itself, so linking and unlinking need no null
    // tests. The nodes point back at this head inside the scene, so a scene must stay at its
    // address while it has roots.
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
}

LudexScene::~LudexScene()
{
    IPhysics& physics = GetPhysicsModule();
    // Handles 0 and -1 are skipped, and so is the default world, because scenes without a world of
    // their own simulate in it.
    if (m_PhysicsScene3D != 0 && m_PhysicsScene3D != -1 && m_PhysicsScene3D != physics.GetDefaultPhysicsSceneHandle())
        physics.DestroyPhysicsScene(m_PhysicsScene3D);
    IPhysics2D& physics2D = GetPhysics2DModule();
    if (m_PhysicsScene2D != 0 && m_PhysicsScene2D != -1 && !physics2D.IsDefaultPhysicsScene(m_PhysicsScene2D))
        physics2D.DestroyPhysicsScene(m_PhysicsScene2D);
    m_PhysicsScene3D = -1;
    m_PhysicsScene2D = -1;
    // Transforms still listed would otherwise point at freed memory.
    DetachAllRoots();
}

void LudexScene::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this call gave up the
    // last reference. The acquire-release order makes the writes of threads that released earlier
    // visible to the destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member, so it is copied out before the object holding it is deleted.
        const MemLabelId label = m_MemoryLabel;
        LUDEX_DELETE(this, label);
    }
}

void LudexScene::CreatePhysicsWorlds(int32_t localPhysicsMode)
{
    // Without the module a scene keeps simulating in the default world.
    if (localPhysicsMode & kLocalPhysics2D)
        m_PhysicsScene2D = GetPhysics2DModule().CreatePhysicsScene();
    if (localPhysicsMode & kLocalPhysics3D)
        m_PhysicsScene3D = GetPhysicsModule().CreatePhysicsScene();
}

Object* LudexScene::GetLevelManager(int k) const
{
    // Gives null for an index out of range and for an empty slot, whose id is 0. A stored manager
    // that is not in memory may be loaded by this call.
    return k >= 0 && k < kLevelManagerCount ? LiveObject(m_LevelManagers[k]) : nullptr;
}

// Fills the slots in two passes: first with the managers that arrived in group 0 of the queue,
// then with newly produced ones where a slot is still empty. An empty queue, as CreateEmptyScene
// passes, therefore leads to default managers throughout.
void LudexScene::SetupLevelManagers(const AwakeFromLoadQueue& queue)
{
    for (int32_t& id : m_LevelManagers)
        id = 0;
    for (int k = 0; k < kLevelManagerCount; ++k)
    {
        const ClassDescriptor* type = LevelManagerType(k);
        if (!type)
            continue;
        for (const AwakeItem& item : queue.GetGroup(0))
        {
            if (item.classRecord != type)
                continue;
            // The first manager of a type keeps the slot; a further one is reported and not
            // stored.
            if (LiveObject(m_LevelManagers[k]))
            {
                LogFormattedWithMode(kLogModeError, kSource, __LINE__, item.instanceID,
                    "Multiple managers are loaded of type: %s", type->className);
                continue;
            }
            // An item without a usable object leaves 0, so a later item or the second pass can
            // still fill the slot.
            m_LevelManagers[k] = item.object && item.object->Is<LevelGameManager>() ? item.instanceID : 0;
        }
    }
    for (int k = 0; k < kLevelManagerCount; ++k)
    {
        const ClassDescriptor* type = LevelManagerType(k);
        if (!type || LiveObject(m_LevelManagers[k]))
            continue;
        Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (!manager)
            continue;
        // This manager was not read from a file, so it gets its defaults from Reset before it is
        // awakened.
        manager->Reset();
        manager->AwakeFromLoad(0);
        manager->SetName(type->className);
        // Only the id is kept. It is resolved again at each use, so a manager destroyed elsewhere
        // does not leave a dangling pointer here.
        m_LevelManagers[k] = manager->GetInstanceID();
    }
}

void LudexScene::ActivateLevelManagers() const
{
    // For an empty slot the context is not touched and keeps the manager it had for that type.
    for (int k = 0; k < kLevelManagerCount; ++k)
        if (Object* manager = GetLevelManager(k))
            SetManagerInContext(kOcclusionCullingSettings + k, manager);
}

void LudexScene::DestroyLevelManagers()
{
    for (int32_t& id : m_LevelManagers)
    {
        // Searched in memory only, unlike LiveObject, so that no manager is loaded just to be
        // destroyed.
        Object* manager = Object::FindInstanceIDInMemory(id, true);
        // Cleared before the destruction, so code that runs during it no longer finds the id in
        // this scene. A protected manager survives, but the scene forgets it all the same.
        id = 0;
        if (manager && !manager->IsProtected())
            Object::DestroyObject(manager);
    }
}

int LudexScene::RootCount() const
{
    int count = 0;
    // No count is stored, so each call walks the whole ring.
    for (const TransformSceneNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        ++count;
    return count;
}

void LudexScene::GetRoots(dynamic_array<Transform*>& out) const
{
    out.clear();
    for (const TransformSceneNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        out.push_back(n->owner);
}

Transform* LudexScene::GetFirstRoot() const
{
    return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr;
}

void LudexScene::AddRoot(LudexScene& scene, Transform& transform)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    // A transform that is already linked stays where it is, even if that is another scene. To move
    // one, call RemoveRoot first, as DontDestroyOnLoad and MergeScenes do.
    if (node.IsInList())
        return;
    node.owner = &transform;
    // The place before the head is the end of the ring. With A and B listed, C gets B as previous
    // and the head as next, and GetRoots then returns A, B, C.
    node.previous = scene.m_Roots.previous;
    node.next = &scene.m_Roots;
    scene.m_Roots.previous->next = &node;
    scene.m_Roots.previous = &node;
    transform.SetSceneInternal(&scene);
}

void LudexScene::RemoveRoot(Transform& transform)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }
    // Done for an unlinked transform too, so the scene pointer is null after every call.
    transform.SetSceneInternal(nullptr);
}

void LudexScene::DetachAllRoots()
{
    // Removing the first root makes the next one first, so no iterator has to survive the
    // unlinking.
    while (Transform* root = GetFirstRoot())
        RemoveRoot(*root);
}

// ---------------------------------------------------------------------------------------------
// RuntimeSceneManager

namespace
{
    const uint8_t kZeroGUID[16] = {};

    void ForwardSceneUnloaded(int32_t handle)
    {
        ManagedSceneCallbacks::SceneUnloaded(handle);
    }

    void ForwardActiveSceneChanged(LudexScene* previous, LudexScene* next)
    {
        // Handle 0 stands for "no scene", for instance as the previous scene when the first one
        // becomes active.
        ManagedSceneCallbacks::ActiveSceneChanged(previous ? previous->GetHandle() : 0, next ? next->GetHandle() : 0);
    }
}

RuntimeSceneManager::RuntimeSceneManager(MemLabelId label)
    : m_MemoryLabel(label)
    , m_Scenes(label)
    , m_LoadingScenes(label)
    , m_ActiveScene(nullptr)
    , m_IntegratingStack(label)
    , m_DontDestroyOnLoadScene(label, Object::AllocateNextInstanceID(), core::string("DontDestroyOnLoad"),
          core::string(), kZeroGUID, -1)
{
    // This scene counts as loaded from the start but is not put into m_Scenes. UnloadScene
    // therefore refuses it as unlisted, and UnloadAllForReplace passes it by.
    m_DontDestroyOnLoadScene.SetLoadingState(LudexScene::kLoaded);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The callback keeps a plain pointer to this manager, so the destructor must unregister it.
    callbacks.unusedAssetRoots.Register(&RuntimeSceneManager::MarkLevelManagersAsRoots, this);
    callbacks.sceneUnloaded.Register(&ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Register(&ForwardActiveSceneChanged);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Unregistered before anything is torn down, so that ending the persistent scene below sends
    // no event to managed code and the root marking cannot run on a manager that is going away.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.unusedAssetRoots.Unregister(&RuntimeSceneManager::MarkLevelManagersAsRoots, this);
    callbacks.sceneUnloaded.Unregister(&ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&ForwardActiveSceneChanged);

    m_ActiveScene = nullptr;
    m_IntegratingStack.clear();
    // A scene that is still loading has one reference for each list, so it is released here and
    // again below.
    for (LudexScene* scene : m_LoadingScenes)
        scene->Release();
    m_LoadingScenes.clear();
    dynamic_array<LudexScene*> scenes(kMemTempAlloc);
    // The member list is emptied first, so nothing that runs during the releases can find a scene
    // already let go.
    scenes.swap(m_Scenes);
    for (LudexScene* scene : scenes)
        scene->Release();
    // A plain member and not counted, so it is ended by hand; its own destructor follows with the
    // other members.
    EndScene(&m_DontDestroyOnLoadScene, true);
}

// Scenes refer to their level managers by id only. Reporting the ids as roots keeps a search for
// unused assets from taking the managers for unreferenced. The first argument is the pointer given
// to Register.
void RuntimeSceneManager::MarkLevelManagersAsRoots(void* self, dynamic_array<int32_t>& roots)
{
    for (LudexScene* scene : static_cast<RuntimeSceneManager*>(self)->m_Scenes)
        for (int k = 0; k < LudexScene::kLevelManagerCount; ++k)
            if (scene->GetLevelManagerID(k) != 0)
                roots.push_back(scene->GetLevelManagerID(k));
}

// Erases the first match and keeps the order of the rest, which decides the scene EndScene
// activates next. The list's reference is not released; that is left to the caller.
void RuntimeSceneManager::RemoveFromList(dynamic_array<LudexScene*>& list, LudexScene* scene)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == scene)
        {
            list.erase(list.begin() + i);
            return;
        }
}

LudexScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (LudexScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    // The persistent scene is not in m_Scenes, so it is tested separately. It is held by value and
    // is const in this method, hence the cast.
    if (m_DontDestroyOnLoadScene.GetHandle() == handle)
        return const_cast<LudexScene*>(&m_DontDestroyOnLoadScene);
    return nullptr;
}

bool RuntimeSceneManager::ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& out) const
{
    out = ResolvedScene();
    const BuildSettings* settings = GetBuildSettings();
    if (!settings)
        return false;
    int32_t index = buildIndex;
    // Only -1 asks for a lookup by name. With any other index the name is ignored, even if the
    // index turns out to be out of range.
    if (index == -1)
        index = settings->GetSceneIndex(name);
    if (index >= 0 && index < settings->GetSceneCount())
    {
        out.path = settings->GetScenePath(index);
        out.sceneFilePath = settings->GetLevelName(index);
    }
    if (out.path.empty() && out.sceneFilePath.empty())
        return false;
    char shared[64];
    // The shared assets file takes its number from the same index as the level file: index 3 goes
    // with level3 and sharedassets3.assets.
    std::snprintf(shared, sizeof(shared), "sharedassets%d.assets", int(index));
    out.sharedAssetsPath = shared;
    out.buildIndex = index;
    return true;
}

bool RuntimeSceneManager::ResolveSceneForLoad(const core::string& name, int32_t buildIndex, ResolvedScene& out) const
{
    if (ResolveScene(name, buildIndex, out))
        return true;
    // Tested in the same order of precedence as in ResolveScene, so the message names the index or
    // the name that was really looked up.
    if (buildIndex >= 0)
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0,
            "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\n"
            "To add a scene to the build settings use the menu File->Build Settings...",
            int(buildIndex));
    else if (!name.empty())
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0,
            "Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
            "To add a scene to the build settings use the menu File->Build Settings...",
            name.c_str());
    else
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0,
            "Cannot load scene: Invalid scene name (empty string) and invalid build index %d", int(buildIndex));
    return false;
}

LudexScene* RuntimeSceneManager::CreateScene(MemLabelId label, const core::string& path,
    const core::string& sharedAssetsPath, const uint8_t* guid, int32_t buildIndex, int32_t localPhysicsMode)
{
    LudexScene* scene = LUDEX_NEW(LudexScene, label)(label, Object::AllocateNextInstanceID(), path, sharedAssetsPath,
        guid, buildIndex);
    // The reference a scene is created with now belongs to m_Scenes. The returned pointer is not
    // counted, so a caller that wants to keep it must add a reference.
    m_Scenes.push_back(scene);
    scene->CreatePhysicsWorlds(localPhysicsMode);
    return scene;
}

void RuntimeSceneManager::AddLoadingScene(LudexScene* scene)
{
    scene->SetLoadingState(LudexScene::kLoading);
    // A second reference for m_LoadingScenes keeps the scene alive if it leaves m_Scenes during
    // the load. EndSceneIntegration or AbortLoadingScenes drops it.
    scene->AddReference();
    m_LoadingScenes.push_back(scene);
}

LudexScene* RuntimeSceneManager::CreateEmptyScene(int32_t localPhysicsMode)
{
    LudexScene* scene = CreateScene(m_MemoryLabel, core::string(), core::string(), kZeroGUID, -1, localPhysicsMode);
    AwakeFromLoadQueue empty(kMemTempAlloc);
    scene->SetupLevelManagers(empty);
    // Set once the managers exist, because SetActiveScene accepts a loaded scene and installs its
    // managers at once.
    scene->SetLoadingState(LudexScene::kLoaded);
    return scene;
}

LudexScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    LudexScene* scene = CreateEmptyScene(kLocalPhysicsNone);
    SetActiveScene(scene);
    return scene;
}

bool RuntimeSceneManager::CanUnloadScene(LudexScene* scene) const
{
    bool listed = false;
    int loaded = 0;
    for (LudexScene* s : m_Scenes)
    {
        listed |= s == scene;
        loaded += s->GetLoadingState() == LudexScene::kLoaded;
    }
    // Up to here the pointer was only compared, so null or a scene no longer listed is refused
    // without being dereferenced.
    if (!listed)
        return false;
    switch (scene->GetLoadingState())
    {
        case LudexScene::kNotLoaded: return true;
        case LudexScene::kLoaded:
            // The scene itself is in the count, so 1 means that no other loaded scene could take
            // over. Scenes that are still loading do not help.
            if (loaded == 1)
            {
                LogFormattedWithMode(kLogModeScriptingWarning, kSource, __LINE__, 0,
                    "Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                    "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                    scene->GetPath().c_str(), int(scene->GetBuildIndex()));
                return false;
            }
            return true;
        // Refuses scenes that are loading or unloading. The second case stops a callback raised by
        // EndScene from unloading the same scene again.
        default: return false;
    }
}

bool RuntimeSceneManager::UnloadScene(LudexScene* scene, bool destroyOwnedObjects)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetLoadingState(LudexScene::kUnloading);
    EndScene(scene, destroyOwnedObjects);
    RemoveFromList(m_Scenes, scene);
    // The list's reference goes last, because EndScene and the removal still need the scene.
    scene->Release();
    return true;
}

void RuntimeSceneManager::EndScene(LudexScene* scene, bool destroyOwnedObjects)
{
    // Another scene takes over before the objects are destroyed, so code that runs during the
    // destruction sees an active scene that stays. The first loaded scene in list order is chosen.
    if (scene == m_ActiveScene)
    {
        LudexScene* next = nullptr;
        for (LudexScene* s : m_Scenes)
            if (s != scene && s->GetLoadingState() == LudexScene::kLoaded)
            {
                next = s;
                break;
            }
        // Falling back to null sends no activeSceneChanged event, unlike a successful switch.
        if (!next || !SetActiveScene(next))
            m_ActiveScene = nullptr;
    }
    // The first root is fetched afresh on each pass, because destroying one object may change the
    // list.
    while (Transform* root = scene->GetFirstRoot())
    {
        DestroyObjectHighLevel(root->GetGameObjectPtr());
        // A root that could not be destroyed is let go, so the loop always ends.
        if (scene->GetFirstRoot() == root)
            LudexScene::RemoveRoot(*root);
    }
    // MergeScenes and AbortLoadingScenes pass false, which leaves the owned objects alone. Ids
    // whose object is no longer in memory are skipped.
    if (destroyOwnedObjects)
    {
        for (int32_t id : scene->GetOwnedObjects())
            if (Object* object = Object::FindInstanceIDInMemory(id, true))
                DestroyObjectHighLevel(object);
        scene->GetOwnedObjects().clear();
    }
    // Sent when the roots are gone but before the level managers are destroyed, so listeners can
    // still reach those.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadingState(LudexScene::kNotLoaded);
}

void RuntimeSceneManager::UnloadAllForReplace()
{
    // All the events go out before any scene is taken apart, so a listener still finds the other
    // scenes whole. Walking by index copes with a list that grows meanwhile.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        LudexScene* scene = m_Scenes[i];
        if (scene->GetLoadingState() == LudexScene::kLoaded || scene->GetLoadingState() == LudexScene::kUnloading)
        {
            scene->SetLoadingState(LudexScene::kUnloading);
            GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
        }
    }
    dynamic_array<LudexScene*> released(kMemTempAlloc);
    // The index moves on only past a scene that is kept. With A loaded, B loading and C loaded, A
    // is erased at 0, B stays at 0 and C is erased at 1. Scenes not loaded are dropped as well,
    // without an event.
    for (size_t i = 0; i < m_Scenes.size();)
    {
        LudexScene* scene = m_Scenes[i];
        if (scene->GetLoadingState() == LudexScene::kUnloading)
        {
            scene->DestroyLevelManagers();
            // Roots are only unlinked here, not destroyed as in EndScene.
            scene->DetachAllRoots();
        }
        if (scene->GetLoadingState() == LudexScene::kLoading)
        {
            ++i;
            continue;
        }
        m_Scenes.erase(m_Scenes.begin() + i);
        released.push_back(scene);
    }
    // A plain pointer, so it is cleared before the releases can free its scene. No event is sent;
    // EndSceneIntegration activates a scene when it finds none active.
    m_ActiveScene = nullptr;
    for (LudexScene* scene : released)
        scene->Release();
}

void RuntimeSceneManager::AbortLoadingScenes()
{
    dynamic_array<LudexScene*> loading(kMemTempAlloc);
    // The walk uses a local copy, so callbacks from EndScene cannot change the array under it.
    loading.swap(m_LoadingScenes);
    for (LudexScene* scene : loading)
    {
        // The loading reference goes last: it may be the only one left.
        EndScene(scene, false);
        // The reference of m_Scenes is dropped only if the scene is still listed there.
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (m_Scenes[i] == scene)
            {
                m_Scenes.erase(m_Scenes.begin() + i);
                scene->Release();
                break;
            }
        scene->Release();
    }
}

bool RuntimeSceneManager::SetActiveScene(LudexScene* scene)
{
    // False also means that the scene was active already, so it is not always a failure.
    if (!scene || scene == m_ActiveScene || scene->GetLoadingState() != LudexScene::kLoaded)
        return false;
    LudexScene* previous = m_ActiveScene;
    // The pointer and the managers are switched before the event, so listeners already see the new
    // state through GetActiveScene and the manager context.
    m_ActiveScene = scene;
    scene->ActivateLevelManagers();
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, scene);
    return true;
}

LudexScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene)
        return m_ActiveScene;
    // With no active scene, as after UnloadAllForReplace, the innermost scene being integrated
    // stands in.
    return m_IntegratingStack.empty() ? nullptr : m_IntegratingStack.back();
}

void RuntimeSceneManager::CollectLoadedScenes(dynamic_array<LudexScene*>& out) const
{
    // Scenes that are loading or unloading are included. The results are appended; out is not
    // cleared as it is in GetRoots.
    for (LudexScene* scene : m_Scenes)
        if (scene->GetLoadingState() != LudexScene::kNotLoaded)
            out.push_back(scene);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* go = dynamic_ludex_cast<GameObject>(object);
    if (!go)
        if (Component* component = dynamic_ludex_cast<Component>(object))
            go = component->GetGameObjectPtr();
    if (!go)
        return false;
    Transform* transform = go->QueryTransform();
    // Only roots are linked to a scene's ring, so a child cannot be moved on its own.
    if (!transform || transform->GetParent())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kSource, __LINE__, go->GetInstanceID(),
            "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Read before RemoveRoot, which sets the transform's scene to null; MoveGameObjectToScene
    // needs the old one to compare worlds and keys.
    LudexScene* oldScene = transform->GetSceneInternal();
    if (oldScene == &m_DontDestroyOnLoadScene)
        return true;
    LudexScene::RemoveRoot(*transform);
    LudexScene::AddRoot(m_DontDestroyOnLoadScene, *transform);
    MoveGameObjectToScene(*go, &m_DontDestroyOnLoadScene, oldScene);
    return true;
}

void RuntimeSceneManager::MergeScenes(LudexScene* source, LudexScene* destination)
{
    if (!source || !destination || source->GetHandle() == destination->GetHandle())
        return;
    // A copy of the roots is walked, because each move relinks nodes of the source's ring.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    source->GetRoots(roots);
    for (Transform* root : roots)
    {
        LudexScene::RemoveRoot(*root);
        LudexScene::AddRoot(*destination, *root);
        if (GameObject* go = root->GetGameObjectPtr())
            MoveGameObjectToScene(*go, destination, source);
    }
    GlobalCallbacks::Get().scenesMerged.Invoke(source, destination);
    // The unload can be refused, for instance while the source is still loading; the source then
    // stays listed without the moved roots.
    UnloadScene(source, false);
}

void RuntimeSceneManager::BeginSceneIntegration(LudexScene* scene)
{
    m_IntegratingStack.push_back(scene);
}

void RuntimeSceneManager::EndSceneIntegration(LudexScene* scene, int32_t loadMode)
{
    LudexScene* top = scene;
    if (!m_IntegratingStack.empty())
    {
        // The top of the stack takes precedence over the argument, which counts only when the
        // stack is empty. Nested integrations must therefore end in the reverse order of their
        // beginning.
        top = m_IntegratingStack.back();
        m_IntegratingStack.pop_back();
    }
    if (!top)
        return;
    // Must come before SetActiveScene, which turns down a scene that is not loaded.
    top->SetLoadingState(LudexScene::kLoaded);
    for (size_t i = 0; i < m_LoadingScenes.size(); ++i)
        if (m_LoadingScenes[i] == top)
        {
            m_LoadingScenes.erase(m_LoadingScenes.begin() + i);
            // Gives up the loading reference. The lines below still use the scene and rely on the
            // reference held by m_Scenes.
            top->Release();
            break;
        }
    // A scene loaded beside an active one does not take its place.
    if (!m_ActiveScene)
        SetActiveScene(top);
    // Comes last, so managed code is told when the loading state and the active scene are settled.
    ManagedSceneCallbacks::SceneLoaded(top->GetHandle(), loadMode);
}

// ---------------------------------------------------------------------------------------------

void MoveGameObjectToScene(GameObject& gameObject, LudexScene* newScene, LudexScene* oldScene)
{
    if (newScene == oldScene)
        return;
    GlobalCallbacks::Get().gameObjectChangedScene.Invoke(gameObject, newScene);
    // No scene means the default worlds, as for a scene without worlds of its own: a new root that
    // joins such a scene keeps its physics where they are and is not switched off and on.
    const bool sharesWorlds = (newScene ? newScene->GetPhysicsScene2DHandle() : 0) ==
            (oldScene ? oldScene->GetPhysicsScene2DHandle() : 0) &&
        (newScene ? newScene->GetPhysicsScene3DHandle() : 0) == (oldScene ? oldScene->GetPhysicsScene3DHandle() : 0);
    // Switching the object off and on lets its components leave the old worlds and enter the new
    // ones. Going from 3D handle 0 to 5 does this; going from 0 to 0 does not.
    if (gameObject.IsActive() && !sharesWorlds)
    {
        gameObject.Deactivate(0);
        gameObject.Activate();
    }
    const int64_t newKey = newScene ? newScene->GetSceneKey() : LudexScene::kNoSceneKey;
    const int64_t oldKey = oldScene ? oldScene->GetSceneKey() : LudexScene::kNoSceneKey;
    // Two scenes without a key both give kNoSceneKey, as does a null scene, so a move between them
    // sends no event.
    if (newKey != oldKey)
        GlobalCallbacks::Get().gameObjectSceneKeyChanged.Invoke(gameObject);
}
