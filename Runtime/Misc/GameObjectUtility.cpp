/*
 * Builds game objects with their components and takes them apart again in an order that keeps the
 * hierarchy usable until the end. Creation runs through AddComponent, which CreateGameObject calls
 * once per class name before it activates the object. Destruction first collects the whole
 * hierarchy, then notifies, detaches, destroys the components and finally the game objects. The
 * remaining functions guard destroys and look up tags and active transforms, reporting bad tags
 * and refused destroys through the log.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include <cstdarg>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"

Component* AddComponent(GameObject& gameObject, const ClassDescriptor* type)
{
    // Returns null for a type that is missing, is not a component, is abstract or has no factory,
    // so nothing is attached and no message is sent.
    if (!type || !type->IsDerivedFrom(TypeOf<Component>()) || type->isAbstract || !type->factory)
        return nullptr;
    Object* object = Object::Produce(type, type, 0, gameObject.GetMemoryLabel(), kCreateObjectDefault);
    Component* component = static_cast<Component*>(object);
    // Runs before the component is attached, so nothing in this reset can depend on the owner.
    component->Reset();
    if (type->IsDerivedFrom(TypeOf<Transform>()))
    {
        Transform* transform = static_cast<Transform*>(component);
        Transform* existing = gameObject.QueryTransform();
        // Only a transform of a different class is replaced. With none present, or one of the same
        // class, the new one goes through AddTransformComponent.
        if (existing && existing->GetType() != type)
            gameObject.ReplaceTransformComponent(transform);
        else
            gameObject.AddTransformComponent(transform);
    }
    else
        gameObject.AddComponentInternal(component);
    // The second reset sees the game object and its other components.
    component->ResetOnCreate();
    // Sent last, so that receivers find the component attached and fully reset.
    MessageArgument argument(component, TypeOf<Component>());
    gameObject.SendMessageAny(kOnDidAddComponent, argument);
    return component;
}

GameObject& CreateGameObject(const char* name, const char* className, ...)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->Reset();
    go->SetName(name);
    va_list args;
    va_start(args, className);
    // The list must end with a null pointer of pointer width, such as nullptr, because variadic
    // arguments are not converted; without it the loop reads past the arguments. A null className
    // adds no component. The result of AddComponent is ignored, so a class it rejects is skipped.
    for (const char* c = className; c; c = va_arg(args, const char*))
        AddComponent(*go, TypeManager::Get().ClassNameToType(c, false));
    va_end(args);
    // Activation waits until every listed component is attached.
    go->Activate();
    return *go;
}

namespace
{
    // Adds a parent before its children, depth first, and stops at the first object caught in the
    // middle of a state change. After false, the list is incomplete and must not be used. An
    // object without a transform counts as having no descendants.
    bool CollectHierarchy(GameObject& go, dynamic_array<GameObject*>& out)
    {
        if (go.GetActivationState() & (GameObject::kActivatingChildren | GameObject::kActivatingComponents |
                                          GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents))
            return false;
        out.push_back(&go);
        if (Transform* transform = go.QueryTransform())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    if (!CollectHierarchy(*child, out))
                        return false;
        return true;
    }
}

void DestroyObjectHighLevel(Object* object, bool)
{
    if (!object)
        return;
    GameObject* go = dynamic_ludex_cast<GameObject>(object);
    if (!go)
    {
        if (Component* component = dynamic_ludex_cast<Component>(object))
            if (GameObject* owner = component->GetGameObjectPtr())
            {
                // A component leaves its owner's list before it is destroyed, so the owner does
                // not keep a pointer to it.
                const int index = owner->GetComponentIndex(component);
                if (index >= 0)
                    owner->RemoveComponentAtIndex(index);
            }
        Object::DestroyObject(object);
        return;
    }
    // Collecting changes nothing, so a refusal anywhere below leaves the whole hierarchy as it
    // was.
    dynamic_array<GameObject*> objects(kMemTempAlloc);
    if (!CollectHierarchy(*go, objects))
    {
        LogFormattedWithMode(kLogModeError, "Runtime/Misc/GameObjectUtility", __LINE__, go->GetInstanceID(),
            "Cannot destroy GameObject while it is being activated or deactivated.");
        return;
    }
    // All objects are notified while every parent, child and component is still in place.
    for (GameObject* g : objects)
        g->WillDestroyGameObject();
    Transform* transform = go->QueryTransform();
    if (transform)
    {
        // Only the top transform is unlinked from the scene and its parent; the descendants go
        // together with it.
        if (transform->IsNonPersistentRoot())
            LudexScene::RemoveRoot(*transform);
        transform->RemoveFromParentForDestroy();
    }
    // Components first, the transform last, so the tree stays walkable while they go.
    for (GameObject* g : objects)
    {
        while (g->GetComponentCount() > 0)
        {
            // Read again on each pass because the removal shortens the list. An empty entry is
            // removed as well, or the loop would not end.
            const int last = g->GetComponentCount() - 1;
            Component* component = g->GetComponentAtIndex(last);
            g->RemoveComponentAtIndex(last);
            if (component)
                Object::DestroyObject(component);
        }
    }
    // A separate pass, so that every component in the hierarchy is gone before the first game
    // object is.
    for (GameObject* g : objects)
        Object::DestroyObject(g);
}

namespace
{
    const char* const kUtilitySource = "Runtime/Misc/GameObjectUtility";
}

bool CheckObjectMayBeDestroyed(Object* object)
{
    // Tests one bit among others: flags of 65 (64 + 1) are refused, flags of 3 pass. The function
    // only answers; the caller does the destroying.
    if (object == nullptr || (object->GetHideFlags() & 64) == 0)
        return true;
    LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, object->GetInstanceID(),
        "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

uint32_t StringToTagChecked(const core::string& name, const Object* context)
{
    const int32_t contextID = context != nullptr ? context->GetInstanceID() : 0;
    if (name.empty())
    {
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, contextID, "Tag: tag name is null or empty.");
        return TagManager::kNotFound;
    }
    TagManager* tags = GetTagManagerPtr();
    // Without a tag manager the name is treated like an undefined one and logged below.
    const uint32_t tag = tags != nullptr
        ? tags->FindTagID(std::string_view(name.c_str(), name.size()))
        : TagManager::kNotFound;
    if (tag == TagManager::kNotFound)
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, contextID, "Tag: %s is not defined.",
            name.c_str());
    return tag;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    Transform* found = FindTransformWithAbsolutePath(path);
    // The owner is checked for null before it is asked whether it is active. An inactive match
    // ends the search with null.
    if (found == nullptr || found->GetGameObjectPtr() == nullptr || !found->GetGameObjectPtr()->IsActive())
        return nullptr;
    return found;
}
