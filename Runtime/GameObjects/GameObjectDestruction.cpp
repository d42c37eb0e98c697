/*
 * Decides whether an object may be destroyed at this moment, then takes it apart: a component
 * alone, a game object with its whole hierarchy. A component is deactivated, told that it is
 * going, unlinked from its owner's list and destroyed. A game object is deactivated and its
 * hierarchy walked twice: the first walk marks and counts, the second queues children ahead of
 * their parents into a batch sized by that count. The steps that notify an object may end its
 * life, so it is looked up again by instance ID before the work goes on. Scene cleanup drives the
 * same check and teardown from a list of IDs.
 */
#include "Runtime/GameObjects/GameObjectUtility.h"

#include <unordered_set>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtilityInternal.h"
#include "Runtime/GameObjects/HierarchyDeletionBatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    // Bit 0 of the execution restrictions: physics and animation event callbacks, OnValidate.
    constexpr uint32_t kRestrictionNoImmediateDestroy = 1;
    // The four phases in which a game object's children or components are being walked, 1 | 2 | 4
    // | 8 = 15. kBeingDestroyed (16) stays out of the mask, since IsDestroying tests it and it has
    // a message of its own.
    constexpr uint32_t kActivationBits = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
        GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
    const char* const kDestroyedTwiceText =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

    // The text goes through "%s" because it can hold an object's name, and a percent sign in that
    // name must not be read as a format.
    void LogDestroyRefusal(int32_t instanceID, const core::string& text)
    {
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, instanceID, "%s", text.c_str());
    }
}

// Changes nothing on the object; the first rule that matches logs its reason and refuses. Null is
// allowed, as the unchecked destroy ignores it, and so is any object that is neither a component
// nor a game object.
bool CheckDestroyAllowed(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return true;
    if (Component* component = dynamic_ludex_cast<Component>(object))
    {
        // The hook may be unset, and it is asked only about classes that host a managed object.
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        if (hooks.isBeingDestroyed != nullptr && IsManagedObjectHostClass(component->GetType()) &&
            hooks.isBeingDestroyed(*component))
        {
            LogDestroyRefusal(0, core::string(kDestroyedTwiceText));
            return false;
        }
        // Without an owner there is no list to leave, no sibling that could depend on the
        // component and no activation to disturb, so the remaining rules are skipped. This lets
        // even a transform through.
        GameObject* gameObject = component->GetGameObjectPtr();
        if (gameObject == nullptr)
            return true;
        if (GetExecutionRestrictions() & kRestrictionNoImmediateDestroy)
        {
            LogDestroyRefusal(component->GetInstanceID(),
                core::string("Destroying components immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead."));
            return false;
        }
        // Tested ahead of the activation bits: an owner that is both going away and in a phase
        // gets the message about destroying twice.
        if (gameObject->IsDestroying())
        {
            LogDestroyRefusal(0, core::string(kDestroyedTwiceText));
            return false;
        }
        if (gameObject->GetActivationState() & kActivationBits)
        {
            LogDestroyRefusal(gameObject->GetInstanceID(),
                core::string("Cannot destroy Component while GameObject is being activated or deactivated."));
            return false;
        }
        // A transform with an owner is refused below even when skipDependencyCheck is set. The
        // dependency check comes first, so when both rules apply its error text is the one logged.
        const bool isTransform = component->Is<Transform>();
        core::string error(kMemTempAlloc);
        if (!skipDependencyCheck &&
            !CanRemoveComponent(*component, isTransform ? TypeOf<Transform>() : nullptr, &error))
        {
            LogDestroyRefusal(component->GetInstanceID(), error);
            return false;
        }
        if (isTransform)
        {
            const char* className = component->GetType()->GetName();
            LogDestroyRefusal(component->GetInstanceID(),
                core::Format(
                    "Can't destroy {0} component of '{1}'. If you want to destroy the game object, please call "
                    "'Destroy' on the game object instead. Destroying the {0} component is not allowed.",
                    className, gameObject->GetName()));
            return false;
        }
        return true;
    }
    if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(object))
    {
        if (GetExecutionRestrictions() & kRestrictionNoImmediateDestroy)
        {
            LogDestroyRefusal(gameObject->GetInstanceID(),
                core::string("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead."));
            return false;
        }
        if (gameObject->IsDestroying())
        {
            LogDestroyRefusal(0, core::string(kDestroyedTwiceText));
            return false;
        }
        if (gameObject->GetActivationState() & kActivationBits)
        {
            LogDestroyRefusal(gameObject->GetInstanceID(),
                core::string("Cannot destroy GameObject while it is being activated or deactivated."));
            return false;
        }
        // Destroying a child takes it out of its parent's child list, which must not change while
        // the parent walks it. Only the parent's two child phases count: at kActivatingComponents
        // (2) the test 2 & (1 | 4) gives 0 and the child may go.
        Transform* transform = gameObject->QueryTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        if (parentObject != nullptr &&
            (parentObject->GetActivationState() &
                (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)))
        {
            LogDestroyRefusal(gameObject->GetInstanceID(),
                core::string("Cannot destroy GameObject while it's parent is being activated or deactivated."));
            return false;
        }
    }
    return true;
}

// A separate veto from CheckDestroyAllowed: hide flag bit 64 on the object blocks it, with a
// message. Null passes.
bool CheckObjectMayBeDestroyed(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & 64) == 0)
        return true;
    LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, object->GetInstanceID(),
        "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

namespace
{
    void LogBeingActivated(GameObject& gameObject)
    {
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, gameObject.GetInstanceID(),
            "Cannot destroy GameObject while it is being activated or deactivated.");
    }

    // A damaged prefab file can leave a second transform on a game object, listed as a child in
    // some hierarchy: through it a walk can reach a game object twice, or its own ancestor.
    struct HierarchyWalk
    {
        // Sum over the marked game objects of their components plus one for the object itself, so
        // an object with 3 components adds 4. It stays 0 when the top object is refused.
        size_t count = 0;
        // Set by the marking walk and read by the queueing walk, which pays for the set below only
        // when a second transform was met.
        bool strayTransforms = false;
        std::unordered_set<GameObject*> queued;
    };

    // Marks an object before going down to its children, so that a stray path leading back to it
    // finds IsDestroying set. An object in the middle of an activation phase is left out together
    // with everything below it, neither marked nor counted.
    void MarkHierarchyForDestruction(GameObject& gameObject, HierarchyWalk& walk)
    {
        if (gameObject.GetActivationState() & kActivationBits)
        {
            LogBeingActivated(gameObject);
            return;
        }
        gameObject.WillDestroyGameObject();
        walk.count += size_t(gameObject.GetComponentCount()) + 1;
        Transform* main = gameObject.QueryTransform();
        if (main)
            for (int i = 0; i < main->GetChildrenCount(); ++i)
            {
                Transform& childTransform = main->GetChild(i);
                GameObject* child = childTransform.GetGameObjectPtr();
                if (!child)
                    continue;
                // The child is reached through a transform that is not its main one. If it is
                // marked already, going down again would count it twice or, when it is an
                // ancestor, recurse without end.
                if (child->QueryTransform() != &childTransform)
                {
                    walk.strayTransforms = true;
                    if (child->IsDestroying())
                        continue;
                }
                MarkHierarchyForDestruction(*child, walk);
            }
        // The children of a second transform go with it: left behind, they would keep a freed parent.
        for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            Transform* other = dynamic_ludex_cast<Transform>(gameObject.GetComponentAtIndex(c));
            if (!other || other == main)
                continue;
            walk.strayTransforms = true;
            for (int i = 0; i < other->GetChildrenCount(); ++i)
            {
                GameObject* child = other->GetChild(i).GetGameObjectPtr();
                if (child && !child->IsDestroying())
                    MarkHierarchyForDestruction(*child, walk);
            }
        }
    }

    // Goes down first and adds the object last: for R with children A and B, and C below A, the
    // order is C, A, B, R, each one preceded by its own components.
    void QueueHierarchyForDeletion(GameObject& gameObject, HierarchyWalk& walk, HierarchyDeletionBatch& batch)
    {
        if (gameObject.GetActivationState() & kActivationBits)
        {
            LogBeingActivated(gameObject);
            return;
        }
        // With stray transforms several paths can lead to one object; a failed insert means it is
        // queued already, and a second Add would destroy it twice.
        if (walk.strayTransforms && !walk.queued.insert(&gameObject).second)
            return;
        for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            // The game object's transform and any second one (the walk then dedups).
            Transform* transform = dynamic_ludex_cast<Transform>(gameObject.GetComponentAtIndex(c));
            if (!transform || (!walk.strayTransforms && transform != gameObject.QueryTransform()))
                continue;
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    QueueHierarchyForDeletion(*child, walk, batch);
        }
        // A full batch flushes inside Add and takes the components it destroys out of this object's list:
        // the list is read before any of them is queued.
        dynamic_array<Component*> components(kMemTempAlloc);
        components.reserve(size_t(gameObject.GetComponentCount()));
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            components.push_back(gameObject.GetComponentAtIndex(i));
        for (Component* component : components)
            batch.Add(component);
        batch.Add(&gameObject);
    }
}

void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck)
{
    if (CheckDestroyAllowed(object, skipDependencyCheck))
        DestroyObjectHighLevelUnchecked(object);
}

// Expects CheckDestroyAllowed to have been passed by the caller; none of its rules are repeated
// here. Null does nothing.
void DestroyObjectHighLevelUnchecked(Object* object)
{
    if (object == nullptr)
        return;
    if (Component* component = dynamic_ludex_cast<Component>(object))
    {
        GameObject* gameObject = component->GetGameObjectPtr();
        if (gameObject == nullptr)
        {
            component->WillDestroyComponent();
            Object::DestroyObject(component);
            return;
        }
        // Read up front: after Deactivate the component may be gone, and then only its ID and the
        // bare pointer value may be used. A lookup that gives another result means someone else
        // finished the job.
        const int32_t instanceID = component->GetInstanceID();
        if (gameObject->IsActive())
        {
            component->Deactivate(1);
            if (Object::IDToPointerThreadSafe(instanceID, false) != component)
                return;
        }
        component->WillDestroyComponent();
        if (Object::IDToPointerThreadSafe(instanceID, false) != component)
            return;
        // The owner is read again because the notification may have changed it. A missing owner
        // and an unlisted component both end as -1, which is logged, but the component is still
        // destroyed.
        gameObject = component->GetGameObjectPtr();
        const int index = gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
        if (index >= 0)
            gameObject->RemoveComponentAtIndex(index);
        else
            LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, 0, "Component Removing internal failure");
        Object::DestroyObject(component);
        return;
    }
    GameObject* gameObject = dynamic_ludex_cast<GameObject>(object);
    if (gameObject == nullptr)
    {
        Object::DestroyObject(object);
        return;
    }
    // Deactivation may destroy the game object, so its ID is kept to find out afterwards.
    const int32_t instanceID = gameObject->GetInstanceID();
    gameObject->Deactivate(2);
    if (Object::IDToPointerThreadSafe(instanceID, false) != gameObject)
        return;
    HierarchyWalk walk;
    MarkHierarchyForDestruction(*gameObject, walk);
    // Only the top of the hierarchy is unlinked, from the scene's roots and from its parent.
    // Everything below goes in the same batch, so the links inside the hierarchy are left as they
    // are.
    if (Transform* transform = gameObject->QueryTransform())
    {
        if (transform->IsNonPersistentRoot())
            LudexScene::RemoveRoot(*transform);
        transform->RemoveFromParentForDestroy();
    }
    if (walk.count == 0)
        return;
    HierarchyDeletionBatch batch(walk.count);
    QueueHierarchyForDeletion(*gameObject, walk, batch);
    batch.Flush();
}

// Gives IDs instead of pointers, as destroying one object can take others in the list with it.
// Persistent objects and those with hide flag bit 4 are left out; the IDs are appended to what the
// array holds.
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& ids)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* object : objects)
        if (!object->IsPersistent() && (object->GetHideFlags() & 4) == 0)
            ids.push_back(object->GetInstanceID());
}

// Destroys in two passes over one list of IDs, and tells the scene manager and the callbacks only
// once the objects have been dealt with.
void CleanupSceneObjects()
{
    if (!IsNullGfxDevice())
        GetGfxDevice().SyncAllAsyncJobs();
    const uint64_t start = GetHighPrecisionTicks();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    // Scenes in any other loading state keep it.
    for (LudexScene* scene : manager.GetLoadedScenes())
        if (scene->GetLoadingState() == LudexScene::kLoaded)
            scene->SetLoadingState(LudexScene::kUnloading);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    // Objects kept across loads are protected; they stay.
    size_t kept = 0;
    // Compacts in place; the write position can't pass the read position. With IDs 5, 8, 9 and 8
    // protected, the list becomes 5, 9.
    for (int32_t id : ids)
    {
        const Object* object = Object::IDToPointerThreadSafe(id, false);
        if (object && !object->IsProtected())
            ids[kept++] = id;
    }
    ids.resize_uninitialized(kept);
    // Roots first, and objects without a transform: each takes its hierarchy along, so the IDs of
    // its descendants find nothing when their turn comes.
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_ludex_cast<GameObject>(Object::IDToPointerThreadSafe(id, false));
        Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr) &&
            CheckDestroyAllowed(gameObject, false))
            DestroyObjectHighLevelUnchecked(gameObject);
    }
    // What the first pass left, such as a child whose protected parent stays. An ID that is
    // already gone gives null, which the check allows and the destroy ignores.
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointerThreadSafe(id, false);
        if (CheckDestroyAllowed(object, false))
            DestroyObjectHighLevelUnchecked(object);
    }
    manager.UnloadAllForReplace();
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    const double ms = TicksToSeconds(GetHighPrecisionTicks() - start) * 1000.0;
    ConsoleDetailPrintf("UnloadTime: %f ms\n", ms);
}
