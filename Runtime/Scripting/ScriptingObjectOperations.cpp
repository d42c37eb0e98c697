/*
 * Carries out what scripts ask of engine objects: sending messages by method name, destroying
 * objects, and finding objects by type. A message runs script code that may destroy its own
 * receiver, so the sending loop keeps the game object's instance ID and looks it up again after a
 * handler returns. Destruction passes its checks first and then takes either the delayed or the
 * immediate path. The search filters native objects and returns their managed wrappers in an
 * array.
 */
#include "Runtime/Scripting/ScriptingObjectOperations.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char* const kSource = "Runtime/Scripting/Scripting";

    void DisableBehavioursOfGameObject(GameObject& gameObject)
    {
        // The count is read again on every pass, so the index stays in range even if disabling a
        // behaviour changes the component list.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Behaviour* behaviour = dynamic_ludex_cast<Behaviour>(gameObject.GetComponentAtIndex(i)))
                behaviour->SetEnabled(false);
    }

    // A camera that is rendering runs on after its scripts' callbacks return, and its callers keep
    // it: destroying it, or a game object above it, at once would leave the render on freed memory.
    bool ComponentsMayBeDestroyedNow(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            Camera* camera = dynamic_ludex_cast<Camera>(component);
            // A component with bit 64 in its hide flags blocks destruction just as a rendering
            // camera does.
            if ((component->GetHideFlags() & 64) != 0 || (camera != nullptr && camera->IsRendering()))
                return false;
        }
        // Without a transform there is no hierarchy to follow, and the game object's own
        // components decide.
        Transform* transform = gameObject.QueryTransform();
        if (transform != nullptr)
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
            {
                // Only main transforms are followed: a stray second one could lead back up.
                Transform& childTransform = transform->GetChild(i);
                GameObject* child = childTransform.GetGameObjectPtr();
                // One refusal anywhere below is enough: a rendering camera on a grandchild makes
                // the answer false for the child and then for the root.
                if (child != nullptr && child->QueryTransform() == &childTransform &&
                    !ComponentsMayBeDestroyedNow(*child))
                    return false;
            }
        return true;
    }

    bool MayBeDestroyedImmediately(Object& object)
    {
        GameObject* gameObject = dynamic_ludex_cast<GameObject>(&object);
        Camera* camera = dynamic_ludex_cast<Camera>(&object);
        // A game object is judged by its whole hierarchy and a camera by itself; objects of other
        // kinds pass. A refusal is logged here, so callers need not report it again.
        if ((gameObject == nullptr || ComponentsMayBeDestroyedNow(*gameObject)) &&
            (camera == nullptr || !camera->IsRendering()))
            return true;
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, object.GetInstanceID(),
            "Destroying object \"%s\" is not allowed at this time.", object.GetName());
        return false;
    }

    // Scene-only search: no assets; game objects active in the hierarchy; components on an active
    // game object, except a scriptable object's behaviour, which has none.
    bool FindObjectsKeepsSceneObject(Object& object)
    {
        if (object.IsPersistent())
            return false;
        if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(&object))
            return gameObject->IsActive();
        Component* component = dynamic_ludex_cast<Component>(&object);
        // What is neither a game object nor a component has no active state to test and is kept.
        if (component == nullptr)
            return true;
        MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(&object);
        if (behaviour != nullptr && behaviour->GetManagedReference().GetScriptType() == kScriptTypeScriptableObject)
            return true;
        GameObject* owner = component->GetGameObjectPtr();
        // Other components without a game object are left out, as are those whose game object is
        // inactive.
        return owner != nullptr && owner->IsActive();
    }
}

namespace Scripting
{
    bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
    {
        // An inactive game object receives nothing; that is reported as not found, without a
        // message in the log.
        if (!gameObject.IsActive())
            return false;
        // This only warns; the message is still delivered.
        if (GetExecutionRestrictions() & kExecutionRestrictionInsideAwakeOrValidate)
            LogFormattedWithMode(kLogModeScriptingWarning, kSource, __LINE__, gameObject.GetInstanceID(),
                "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
        bool found = false;
        // Taken before the first handler runs, because gameObject may no longer be readable
        // afterwards.
        const int32_t gameObjectID = gameObject.GetInstanceID();
        const uint32_t behaviourIndex = TypeOf<MonoBehaviour>()->runtimeTypeIndex;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            // Script components only: classes derived from MonoBehaviour natively do not count.
            if (uint32_t(gameObject.GetComponentTypeIndexAtIndex(i)) != behaviourIndex)
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
            // A component without a managed instance has no object to call the method on.
            if (behaviour->GetInstance() == nullptr)
                continue;
            ScriptingMethodPtr method = LazyScriptCache::FindMethod(behaviour->GetClass(), name);
            if (method == nullptr)
                continue;
            behaviour->CallMethodOrStartCoroutine(method, argument);
            found = true;
            // The handler may have destroyed the game object. The loop must then end before it
            // touches gameObject again; the result is true because a handler did run.
            if (Object::IDToPointerThreadSafe(gameObjectID, false) == nullptr)
                return true;
        }
        return found;
    }

    bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
    {
        bool found = SendMessageToGameObject(gameObject, name, argument);
        Transform* transform = gameObject.QueryTransform();
        if (transform == nullptr)
            return found;
        // The children's IDs are copied before the first child's handler runs, because handlers
        // may destroy, add or move children. An ID is resolved only when its turn comes: a child
        // that is gone by then is skipped, and one added meanwhile is not visited.
        dynamic_array<int32_t> children(kMemTempAlloc);
        children.reserve(size_t(transform->GetChildrenCount()));
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(transform->GetChild(i).GetGameObjectInstanceID());
        for (int32_t id : children)
            if (GameObject* child = PPtr<GameObject>::FromInstanceID(id))
                found |= BroadcastMessage(*child, name, argument);
        return found;
    }

    bool SendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
    {
        bool found = false;
        for (GameObject* current = &gameObject; current != nullptr;)
        {
            // The ID outlives the handlers: current is looked up again after the call, and if it
            // was destroyed the climb ends.
            const int32_t id = current->GetInstanceID();
            found |= SendMessageToGameObject(*current, name, argument);
            current = PPtr<GameObject>::FromInstanceID(id);
            Transform* transform = current != nullptr ? current->QueryTransform() : nullptr;
            // The parent is read after the handlers ran, so a move made by a handler changes the
            // rest of the route. An inactive game object does not stop the climb: it gets nothing
            // itself, but its parent is still tried.
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
        return found;
    }

    void DestroyObjectFromScripting(int32_t instanceID, float delaySeconds)
    {
        // Outside play mode nothing is destroyed or disabled; the call only logs.
        if (!IsWorldPlaying())
        {
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0,
                "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nDestroying an object in edit "
                "mode destroys it permanently.");
            return;
        }
        Object* object = PPtr<Object>::FromInstanceID(instanceID);
        // An ID that no longer leads to an object is ignored silently, so destroying something
        // twice does no harm at this point.
        if (object == nullptr)
            return;
        // With no delay the scripts are switched off at once, while the destruction itself is left
        // to DestroyObjectDelayed. A delay of 2.5 seconds skips this block and leaves them
        // enabled.
        if (delaySeconds <= 0.0f)
        {
            if (Behaviour* behaviour = dynamic_ludex_cast<Behaviour>(object))
                behaviour->SetEnabled(false);
            else if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(object))
            {
                // Covers the components of the game object and of its direct children.
                DisableBehavioursOfGameObject(*gameObject);
                if (Transform* transform = gameObject->QueryTransform())
                    for (int i = 0; i < transform->GetChildrenCount(); ++i)
                        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                            DisableBehavioursOfGameObject(*child);
            }
        }
        if (!CheckObjectMayBeDestroyed(object))
            return;
        DestroyObjectDelayed(object, delaySeconds);
    }

    void DestroyObjectFromScriptingImmediate(Object* object)
    {
        // Null is tested first because the later checks need an object. The check that logs its
        // refusal comes last, so it speaks only for objects that are otherwise allowed to go.
        // Unlike DestroyObjectFromScripting, this path has no play mode test.
        if (object == nullptr || !CheckObjectMayBeDestroyed(object) || !MayBeDestroyedImmediately(*object))
            return;
        DestroyObjectHighLevel(object, false);
    }

    // An invalid type gives a null array, but a valid type without matches gives an array of
    // length 0. Mode 2 keeps objects with bit 4 in their hide flags, which other modes drop; mode
    // 1 also applies the scene-only test. An inactive game object without that bit is therefore
    // returned for modes 0 and 2, but not for 1.
    ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type, int32_t mode)
    {
        ScriptingClassPtr klass = type != nullptr ? ScriptingApi::ClassFromTypeObject(type) : nullptr;
        if (klass == nullptr)
        {
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0, "FindAllObjectsOfType: Invalid Type");
            return nullptr;
        }
        const ClassDescriptor* native = GetNativeTypeFromManagedClass(klass);
        if (native == nullptr)
        {
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, 0,
                "FindAllObjectsOfType: The type has to be derived from LudexEngine.Object. Type is %s.",
                ScriptingApi::ClassName(klass));
            return nullptr;
        }

        dynamic_array<Object*> objects(kMemTempAlloc);
        // Only a coarse first selection: different script classes can share one native type, so
        // the wrapper's own class is compared with klass below.
        Object::FindObjectsOfType(native, objects);
        dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
        kept.reserve(objects.size());
        for (Object* object : objects)
        {
            if (mode != 2 && (object->GetHideFlags() & 4) != 0)
                continue;
            if (mode == 1 && !FindObjectsKeepsSceneObject(*object))
                continue;
            ScriptingObjectPtr wrapper = GetManagedWrapper(object);
            // An object without a wrapper cannot be returned to managed code and is left out.
            if (wrapper != nullptr && ScriptingApi::ClassIsSubclassOf(ScriptingApi::ObjectClass(wrapper), klass))
                kept.push_back(wrapper);
        }
        // Created only now because the array's length is fixed at creation and the filters decide
        // it. Its element type is the requested class, even where a wrapper is of a derived one.
        ScriptingArrayPtr array = ScriptingApi::NewArray(klass, int32_t(sizeof(void*)), intptr_t(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i)
            SetArrayElement(array, intptr_t(i), kept[i]);
        return array;
    }
}
