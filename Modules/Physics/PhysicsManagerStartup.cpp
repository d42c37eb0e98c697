// Bringing 3D physics up with the engine and down again: the kit objects in their fixed order, the
// default scene, the transform systems, the player-loop steps and the global callbacks; and the
// scene registry's operations.
#include <algorithm>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModuleImpl.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // The alias lets the map type pass through the LUDEX_NEW macro as one argument; the comma in
    // its template list would otherwise split it in two.
    typedef core::hash_map<int32_t, PhysicsScene*> PhysicsSceneMap;

    // Run after every scene unload, additive ones included: a scene left empty is made again.
    void PhysicsRecreateEmptyScenesCallback(int32_t)
    {
        PhysicsManager::RecreateEmptyScenes();
    }

    void PhysicsReleaseCachedCollisionObjectsCallback()
    {
        PhysicsManager::ReleaseCachedCollisionObjects();
    }

    // Registers the function in the list unless it is there already without user data.
    template<typename... Args>
    void RegisterPhysicsCallbackOnce(CallbackArrayN<Args...>& list, void (*function)(Args...))
    {
        // A second entry would run the callback twice for each event. An entry with user data does
        // not count as a match, even for the same function, because it is called in another form.
        for (uint32_t i = 0; i < list.GetCount(); ++i)
        {
            const CallbackArrayBase::Entry& entry = list.GetEntry(i);
            if (!entry.hasUserData && entry.function == reinterpret_cast<void*>(function))
                return;
        }
        list.Register(function);
    }

    // Null comes back in three cases: the access has no hierarchy, no transform owns its index, or
    // the transform has no game object. Both hierarchy handlers skip such entries.
    GameObject* PhysicsGameObjectOfAccess(const TransformAccess& access)
    {
        Transform* transform = access.hierarchy ? access.hierarchy->owners[access.index] : nullptr;
        return transform ? transform->GetGameObjectPtr() : nullptr;
    }

    // Turns a system index into its bit in a transform's change mask: 3 gives 8. An unregistered
    // system, -1, gives 0, since shifting by a negative count is undefined.
    uint64_t PhysicsSystemBit(int32_t handle)
    {
        return handle >= 0 ? uint64_t(1) << handle : 0;
    }

    // Handles objects that have got a new parent. A collider may now belong to another body, so
    // each one on the object is asked to rebuild itself; the loop covers all components because
    // one object can carry several colliders.
    void OnColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
        for (uint32_t i = 0; i < count; ++i)
        {
            GameObject* go = PhysicsGameObjectOfAccess(accesses[i]);
            if (!go)
                continue;
            for (int c = 0; c < go->GetComponentCount(); ++c)
            {
                Collider* collider = dynamic_ludex_cast<Collider>(go->GetComponentAtIndex(c));
                if (!collider || !collider->RecreateIfBodyChanged())
                    continue;
                // The collider has just been rebuilt at its new pose.
                TransformHierarchy& hierarchy = *accesses[i].hierarchy;
                // Taking back both collider marks keeps the next transform sync from applying the
                // same move a second time. With indices 0 and 1 the mask is 1 | 2 = 3; other
                // systems' marks on this transform stay as they are.
                const uint64_t bits = PhysicsSystemBit(systems.colliderScale) | PhysicsSystemBit(systems.colliderPose);
                hierarchy.SetChangedSystems(accesses[i].index, bits, false);
            }
        }
    }

    // A new parent can change which body lies above this one, so every body on the moved object
    // looks for its parent body again.
    void OnRigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            GameObject* go = PhysicsGameObjectOfAccess(accesses[i]);
            if (!go)
                continue;
            for (int c = 0; c < go->GetComponentCount(); ++c)
                if (Rigidbody* body = dynamic_ludex_cast<Rigidbody>(go->GetComponentAtIndex(c)))
                    body->FindParentBody(nullptr);
        }
    }

    // Returns an object even if the kit refused to make its scene. Such a scene stays in the map
    // under its handle, and RecreateEmptyScenes tries it again later.
    PhysicsScene* NewPhysicsScene(int32_t handle)
    {
        PhysicsScene* scene = LUDEX_NEW(PhysicsScene, kMemPhysics)(kMemPhysics, handle);
        scene->Create();
        return scene;
    }

    // Release comes first, as the counterpart of Create, and the memory goes back under the label
    // NewPhysicsScene took it from. Callers take the scene out of the map themselves.
    void DeletePhysicsScene(PhysicsScene* scene)
    {
        scene->Release();
        LUDEX_DELETE(scene, kMemPhysics);
    }
}

PhysicsSceneRegistry::PhysicsSceneRegistry() : colliderInterestCounts(kMemPhysics) {}

PhysicsSceneRegistry& GetPhysicsSceneRegistry()
{
    // Allocated on first use and never deleted, so no destructor runs at exit and late callers
    // still find a valid registry. CleanupClass empties it instead.
    static PhysicsSceneRegistry* s_Registry = new PhysicsSceneRegistry();
    return *s_Registry;
}

PhysicsTransformSystems& GetPhysicsTransformSystems()
{
    static PhysicsTransformSystems s_Systems;
    return s_Systems;
}

// Each stage depends on the one before: foundation, physics object, extensions and cooking, then
// the default scene, and only then the hooks that let the engine call in. A failure is logged and
// leaves its pointer null, which the later stages test. Calling it again before CleanupClass does
// nothing.
void PhysicsManager::InitializeClass()
{
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (registry.initialised)
        return;
    // The four old field names are in the engine's rename table (TransferNameConversions).
    kit.foundation = PxCreateFoundation(physx::PX_FOUNDATION_VERSION, kit.allocator, kit.errorStream);
    if (!kit.foundation)
        LogFormattedWithMode(kLogModeError, kPhysicsManagerSource, __LINE__, 0, "Couldn't load physics");
    if (kit.foundation)
    {
        kit.visualDebugger = physx::PxCreatePvd(*kit.foundation);
        if (kit.visualDebugger)
            LogFormattedWithMode(kLogModeLog, kPhysicsManagerSource, __LINE__, 0,
                "PVD is available in this build of Ludex.");
        // As an unsigned mask, -131 is 0xFFFFFF7D: every bit is set except 2 and 128, so the kit
        // does not report messages with those two codes.
        kit.foundation->setErrorLevel(physx::PxU32(-131));
        const physx::PxTolerancesScale scale;
        kit.physics = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *kit.foundation, scale, false,
            kit.visualDebugger);
        if (!kit.physics)
            LogFormattedWithMode(kLogModeError, kPhysicsManagerSource, __LINE__, 0, "Couldn't load physics");
        else
        {
            if (!physx::PxInitExtensions(*kit.physics, kit.visualDebugger))
                LogFormattedWithMode(kLogModeError, kPhysicsManagerSource, __LINE__, 0, "PxInitExtensions failed!");
            // Cooking takes the same tolerances scale as the physics object, so that meshes are
            // cooked for the sizes the simulation expects. Change one and the other must follow.
            kit.cooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *kit.foundation,
                physx::PxCookingParams(scale));
            // The kit's first material, which every shape without a material of its own uses.
            kit.physics->createMaterial(0.6f, 0.6f, 0.0f);
        }
    }
    // Without a physics object 3D physics stays unavailable: no scene, no steps.
    if (kit.physics)
    {
        // The map exists only while the kit is up. The registry's operations take a null map to
        // mean that physics is unavailable.
        registry.sceneMap = LUDEX_NEW(PhysicsSceneMap, kMemPhysics)(kMemPhysics);
        // The default scene takes handle 0 here and later scenes count up from 1.
        // GetPhysicsSceneOfGameObject relies on this when it reads a handle of 0 as no scene of
        // its own.
        const int32_t handle = registry.nextSceneHandle++;
        (*registry.sceneMap)[handle] = NewPhysicsScene(handle);
        registry.defaultSceneHandle = handle;

        // The second arguments combine as bits: the collider pose system's 3 is the body
        // position's 1 plus the body rotation's 2, and scale has 4 to itself. Separate systems let
        // a change of scale be handled apart from a plain move.
        PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
        TransformChangeDispatch& changes = GetTransformChangeDispatch();
        systems.colliderScale = changes.RegisterSystem("gColliderChangeHandle_S", 4);
        systems.colliderPose = changes.RegisterSystem("gColliderChangeHandle_TR", 3);
        systems.bodyPosition = changes.RegisterSystem("gBodyChangeHandleT", 1);
        systems.bodyRotation = changes.RegisterSystem("gBodyChangeHandleR", 2);
        systems.bodyAnimation = changes.RegisterSystem("gBodyPhysisAnimationHandle", 64);
        TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
        systems.colliderHierarchy = hierarchy.RegisterSystem("gColliderHierarchyChangeHandle",
            kHierarchyEventParentChanged, &OnColliderHierarchyChanged);
        systems.rigidbodyHierarchy = hierarchy.RegisterSystem("gRigidbodyHierarchyChangeHandle",
            kHierarchyEventParentChanged, &OnRigidbodyHierarchyChanged);

        // These free functions look the manager up on every run, so they can be installed before a
        // manager object exists and do nothing until one does.
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kFixedUpdatePhysicsFixedUpdate] = &PhysicsFixedUpdate;
        loop.slots[PlayerLoopCallbacks::kPreUpdatePhysicsUpdate] = &PhysicsUpdate;
        loop.slots[PlayerLoopCallbacks::kEarlyUpdatePhysicsResetInterpolatedTransformPosition] =
            &PhysicsResetInterpolatedTransformPosition;

        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        RegisterPhysicsCallbackOnce(callbacks.sceneUnloaded, &PhysicsRecreateEmptyScenesCallback);
        RegisterPhysicsCallbackOnce(callbacks.beforeDomainUnload, &PhysicsReleaseCachedCollisionObjectsCallback);
    }
    // Set even when the kit failed to start, so further calls neither retry nor log the error
    // again until CleanupClass has run.
    registry.initialised = true;
    SetRaycastInterface(&GetPhysicsRaycastService());
}

// Takes everything down against the order of InitializeClass. Whatever the kit's physics object
// made must go before that object, and the foundation goes last because everything else was built
// on it.
void PhysicsManager::CleanupClass()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    registry.initialised = false;
    // Withdraws the raycast service only if it is still the installed one; an interface that
    // replaced it stays in place.
    if (&GetRaycastInterface() == &GetPhysicsRaycastService())
        SetRaycastInterface(nullptr);
    // Done ahead of the early return below, so the script handles are let go whether or not the
    // kit ever came up.
    ReleaseCachedCollisionObjects();
    if (!kit.physics)
    {
        // A foundation made before the physics object failed is released as well: kept, it would
        // leak and a later start-up could not create another.
        if (kit.foundation)
            kit.foundation->release();
        kit.foundation = nullptr;
        return;
    }
    // The material objects may outlive the kit, so each gives up its kit material while the
    // physics object that made it still exists.
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<PhysicMaterial>(), materials);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
    PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    // Systems, loop slots and callbacks are removed before the scenes are deleted, so that no
    // engine event can reach physics halfway through the teardown.
    changes.UnregisterSystem(systems.colliderScale);
    changes.UnregisterSystem(systems.colliderPose);
    changes.UnregisterSystem(systems.bodyPosition);
    changes.UnregisterSystem(systems.bodyRotation);
    changes.UnregisterSystem(systems.bodyAnimation);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    hierarchy.UnregisterSystem(systems.colliderHierarchy);
    hierarchy.UnregisterSystem(systems.rigidbodyHierarchy);

    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[PlayerLoopCallbacks::kFixedUpdatePhysicsFixedUpdate] = nullptr;
    loop.slots[PlayerLoopCallbacks::kPreUpdatePhysicsUpdate] = nullptr;
    loop.slots[PlayerLoopCallbacks::kEarlyUpdatePhysicsResetInterpolatedTransformPosition] = nullptr;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&PhysicsRecreateEmptyScenesCallback);
    callbacks.beforeDomainUnload.Unregister(&PhysicsReleaseCachedCollisionObjectsCallback);

    if (registry.sceneMap)
    {
        // The default scene is deleted here because the module's DestroyPhysicsScene refuses to.
        // The lookup finds nothing if DestroySceneInRegistry has already removed it and set the
        // handle to -1.
        auto it = registry.sceneMap->find(registry.defaultSceneHandle);
        if (it != registry.sceneMap->end())
        {
            DeletePhysicsScene(it->second);
            registry.sceneMap->erase(it);
        }
        registry.defaultSceneHandle = -1;
        LUDEX_DELETE(registry.sceneMap, kMemPhysics);
        registry.sceneMap = nullptr;
        // With no scene left, the next start is a fresh one.
        registry.nextSceneHandle = 0;
    }
    registry.completionTask.Reset();
    // Cooking can be null if its creation failed. It and the extensions are closed while the
    // physics object is still alive, as the kit requires.
    if (kit.cooking)
        kit.cooking->release();
    kit.cooking = nullptr;
    physx::PxCloseExtensions();
    kit.physics->release();
    kit.physics = nullptr;
    kit.visualDebugger = nullptr;
    kit.foundation->release();
    kit.foundation = nullptr;
}

// The virtual scene methods only forward to the static ones, so callers with and without a manager
// object work on the same registry.
int32_t PhysicsManager::CreatePhysicsScene()
{
    return CreateSceneInRegistry();
}

void PhysicsManager::DestroyPhysicsScene(int32_t handle)
{
    DestroySceneInRegistry(handle);
}

int32_t PhysicsManager::CreateSceneInRegistry()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    // Without a kit the answer is 0, which GetPhysicsSceneOfGameObject treats as having no scene
    // of one's own.
    if (!registry.sceneMap)
        return 0;
    // Handles only count up: if scene 1 is destroyed, the next one is 2, so a stale handle cannot
    // come to name a newer scene.
    const int32_t handle = registry.nextSceneHandle++;
    (*registry.sceneMap)[handle] = NewPhysicsScene(handle);
    return handle;
}

void PhysicsManager::DestroySceneInRegistry(int32_t handle)
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (!registry.sceneMap)
        return;
    auto it = registry.sceneMap->find(handle);
    if (it == registry.sceneMap->end())
        return;
    // The scene leaves the map, and the default handle if it was the default, before it is
    // deleted. Lookups made during its release then get null rather than a scene being torn down.
    PhysicsScene* scene = it->second;
    registry.sceneMap->erase(it);
    if (handle == registry.defaultSceneHandle)
        registry.defaultSceneHandle = -1;
    DeletePhysicsScene(scene);
}

bool PhysicsManager::IsDefaultPhysicsScene(int32_t handle) const
{
    return handle == GetPhysicsSceneRegistry().defaultSceneHandle;
}

int32_t PhysicsManager::GetDefaultPhysicsSceneHandle() const
{
    return GetPhysicsSceneRegistry().defaultSceneHandle;
}

// Gives null for a handle that was never issued or is already destroyed, and for any handle while
// the kit is down.
PhysicsScene* PhysicsManager::GetPhysicsScene(int32_t handle)
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (!registry.sceneMap)
        return nullptr;
    auto it = registry.sceneMap->find(handle);
    return it != registry.sceneMap->end() ? it->second : nullptr;
}

PhysicsScene* PhysicsManager::GetDefaultPhysicsScene()
{
    return GetPhysicsScene(GetPhysicsSceneRegistry().defaultSceneHandle);
}

PhysicsScene* PhysicsManager::GetPhysicsSceneOfGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    Transform* root = transform;
    // The loaded scene is asked of the topmost transform, so a child follows its root. An object
    // without a transform skips the walk and ends up in the default scene.
    while (root && root->GetParent())
        root = root->GetParent();
    LudexScene* scene = root ? root->GetScene() : nullptr;
    const int32_t handle = scene ? scene->GetPhysicsScene3DHandle() : 0;
    // Handles of 0 and below mean no scene of its own. A positive handle whose scene is gone also
    // falls through to the default scene, which can itself be null.
    if (handle > 0)
        if (PhysicsScene* own = GetPhysicsScene(handle))
            return own;
    return GetDefaultPhysicsScene();
}

void PhysicsManager::RecreateEmptyScenes()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (!GetPhysicsKit() || !registry.sceneMap)
        return;
    // Only the kit scene inside each object is replaced. The object, its handle and the map stay
    // as they are, so handles held elsewhere remain valid and the loop's iteration is not
    // disturbed.
    for (const auto& entry : *registry.sceneMap)
    {
        PhysicsScene* scene = entry.second;
        // A scene the kit refused (settings it could not take) is tried again as well.
        if (!scene->IsEmpty() && scene->GetKitScene())
            continue;
        scene->Release();
        scene->Create();
    }
}

void PhysicsManager::ReleaseCachedCollisionObjects()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    // The handles point at script objects of the current domain, so they are dropped before it
    // unloads. The target test makes repeated calls harmless.
    if (registry.cachedCollision.HasTarget())
        registry.cachedCollision.Release();
    if (registry.cachedContacts.HasTarget())
        registry.cachedContacts.Release();
}

void PhysicsFixedUpdate()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (!manager)
        return;
    // Outside play nothing is simulated, but moved transforms are still pushed into the kit so
    // that it matches the objects.
    if (IsWorldPlayingThisFrame())
        manager->FixedUpdate();
    else
        PhysicsManager::SyncTransforms();
}

void PhysicsUpdate()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager && IsWorldPlayingThisFrame())
        manager->UpdateInterpolation();
}

void PhysicsResetInterpolatedTransformPosition()
{
    PhysicsManager* manager = GetPhysicsManager();
    // A step reads the transforms, which must then hold simulated poses rather than the
    // interpolated ones shown on screen. In a frame with no step due, the interpolated poses can
    // stay.
    if (manager && GetTimeSource().IsFixedStepDue() && IsWorldPlayingThisFrame())
        manager->ResetInterpolatedTransformPosition();
}
