#include "Runtime/GameObjects/GameObjectUtility.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/HierarchyDeletionBatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/Word.h"

class MonoBehaviour;

namespace
{
    const char* const kUtilitySource = "Runtime/Misc/GameObjectUtility";
    // Bit 0 of the execution restrictions: physics and animation event callbacks, OnValidate.
    constexpr uint32_t kRestrictionNoImmediateDestroy = 1;
    constexpr uint32_t kActivationBits = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
        GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
    const char* const kDestroyedTwiceText =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

    struct PendingComponentAdd
    {
        const ClassDescriptor* type;
        ScriptingClassPtr klass;
    };
    typedef dynamic_array<PendingComponentAdd> PendingComponentAddList;

    void SetUtilityError(core::string* error, const core::string& text)
    {
        if (error != nullptr)
            *error = text;
    }

    bool IsSameOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingApi::ClassIsSubclassOf(klass, base));
    }

    ScriptingClassPtr ScriptClassOfComponent(const Component& component)
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        return hooks.getScriptClass != nullptr ? hooks.getScriptClass(component) : nullptr;
    }

    ScriptingClassPtr ManagedClassOfNative(const ClassDescriptor* type)
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        return hooks.getManagedClassOfNativeType != nullptr ? hooks.getManagedClassOfNativeType(type) : nullptr;
    }

    // The script class of a script host, else the managed class bound to the native class.
    bool IsComponentOfManagedClass(const Component& component, ScriptingClassPtr klass)
    {
        ScriptingClassPtr own = IsManagedObjectHostClass(component.GetType())
            ? ScriptClassOfComponent(component)
            : ManagedClassOfNative(component.GetType());
        return IsSameOrSubclass(own, klass);
    }

    // A slot left empty by a component a damaged file could not give (until the game object's own
    // consistency check drops it) holds no component: the checks below pass over it.
    bool HasComponentDerivedFrom(const GameObject& gameObject, const ClassDescriptor* type)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (const Component* component = gameObject.GetComponentAtIndex(i); component && component->Is(type))
                return true;
        return false;
    }

    Component* FindConflictingComponent(const GameObject& gameObject, const ClassDescriptor* type)
    {
        const ComponentClassSet& conflicts = ComponentRequirement::GetConflictingComponents(type);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            for (const ClassDescriptor* conflict : conflicts)
                if (component && component->Is(conflict))
                    return component;
        }
        return nullptr;
    }

    bool CanAddAnotherComponent(const GameObject& gameObject, const ClassDescriptor* type)
    {
        if (HasComponentDerivedFrom(gameObject, type) && !ComponentRequirement::AllowsMultipleComponents(type))
            return false;
        return FindConflictingComponent(gameObject, type) == nullptr;
    }

    bool CheckRequiredClassIsConcrete(const GameObject& gameObject, const ClassDescriptor* required,
        core::string* error)
    {
        if (!required->isAbstract)
            return true;
        if (error == nullptr)
            return false;
        dynamic_array<const ClassDescriptor*> concrete(kMemTempAlloc);
        TypeManager::Get().FindAllDerivedTypes(required, concrete, true);
        core::string names;
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i != 0)
                names.append(" or ");
            names.append("'");
            names.append(concrete[i]->GetName());
            names.append("'");
        }
        *error = core::Format(
            "Adding component failed. Add required component of type {0} to the game object '{1}' "
            "first.",
            names.c_str(), gameObject.GetName());
        return false;
    }

    bool CollectComponentsToAdd(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        PendingComponentAddList& add, PendingComponentAddList& visited, core::string* error);

    bool CollectRequiredComponent(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        PendingComponentAddList& add, PendingComponentAddList& visited, core::string* error)
    {
        if (!CheckRequiredClassIsConcrete(gameObject, type, error))
            return false;
        return CollectComponentsToAdd(gameObject, type, klass, add, visited, error);
    }

    // The disallow-multiple and require-component rules of a script class.
    bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr klass, PendingComponentAddList& add,
        PendingComponentAddList& visited, core::string* error)
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        const char* label = "<NULL>";
        if (MonoScript* script = hooks.findScriptForClass != nullptr ? hooks.findScriptForClass(klass) : nullptr)
        {
            if (hooks.checkScriptCanBeAdded != nullptr && !hooks.checkScriptCanBeAdded(script, error))
                return false;
            if (hooks.getScriptClassName != nullptr)
                label = hooks.getScriptClassName(script);
        }

        if (ScriptingClassPtr unique =
                hooks.findDisallowMultipleClass != nullptr ? hooks.findDisallowMultipleClass(klass) : nullptr)
        {
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component* component = gameObject.GetComponentAtIndex(i);
                if (!component || !IsManagedObjectHostClass(component->GetType()))
                    continue;
                ScriptingClassPtr existing = ScriptClassOfComponent(*component);
                if (!IsSameOrSubclass(existing, unique))
                    continue;
                if (existing == unique)
                    SetUtilityError(error,
                        core::Format("Can't add '{0}' to {1} because a '{2}' is already added to "
                                     "the game object!",
                            label, gameObject.GetName(), ScriptingApi::ClassName(existing)));
                else
                    SetUtilityError(error,
                        core::Format(
                            "Can't add '{0}' to {1} because a '{2}' is already added to "
                            "the game object!\nA GameObject can only contain one '{3}' "
                            "component.",
                            label, gameObject.GetName(), ScriptingApi::ClassName(existing),
                            ScriptingApi::ClassName(unique)));
                return false;
            }
        }

        if (hooks.getRequiredScriptTypes == nullptr)
            return true;
        dynamic_array<ScriptingClassPtr> requiredTypes(kMemTempAlloc);
        hooks.getRequiredScriptTypes(klass, requiredTypes);
        for (ScriptingClassPtr required : requiredTypes)
        {
            bool present = false;
            for (const PendingComponentAdd& entry : visited)
            {
                ScriptingClassPtr entryClass = entry.klass != nullptr ? entry.klass : ManagedClassOfNative(entry.type);
                present = present || IsSameOrSubclass(entryClass, required);
            }
            for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
                if (const Component* component = gameObject.GetComponentAtIndex(i))
                    present = IsComponentOfManagedClass(*component, required);
            if (present)
                continue;

            const ClassDescriptor* nativeType = nullptr;
            ScriptingClassPtr scriptClass = nullptr;
            const char* namespaze = ScriptingApi::ClassNamespace(required);
            const core::string ns(namespaze != nullptr ? namespaze : "", kMemTempAlloc);
            const bool engineNamespace = StrICmp(ns.c_str(), "LudexEngine") == 0 ||
                (ns.size() > 12 && std::memcmp(ns.c_str(), "LudexEngine.", 12) == 0);
            if (engineNamespace)
            {
                const ClassDescriptor* candidate = TypeManager::Get().ClassNameToType(ScriptingApi::ClassName(required),
                    false);
                if (candidate != nullptr && candidate->IsDerivedFrom(TypeOf<Component>()))
                    nativeType = candidate;
            }
            if (nativeType == nullptr)
            {
                if (hooks.findScriptForClass == nullptr || hooks.findScriptForClass(required) == nullptr)
                    continue;
                nativeType = TypeOf<MonoBehaviour>();
                scriptClass = required;
            }
            if (!CollectRequiredComponent(gameObject, nativeType, scriptClass, add, visited, error))
                return false;
        }
        return true;
    }

    bool CollectComponentsToAdd(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        PendingComponentAddList& add, PendingComponentAddList& visited, core::string* error)
    {
        if (gameObject.IsDestroying())
        {
            SetUtilityError(error, core::string("Can't add component to object that is being destroyed."));
            return false;
        }
        if (!type->IsDerivedFrom(TypeOf<Component>()))
        {
            SetUtilityError(error,
                core::Format("Can't add component because '{0}' is not derived from Component.", type->GetName()));
            return false;
        }
        if (Component* existing = FindConflictingComponent(gameObject, type))
        {
            SetUtilityError(error,
                core::Format("Can't add component '{0}' to {1} because it conflicts with the "
                             "existing '{2}' derived component!",
                    type->GetName(), gameObject.GetName(), existing->GetType()->GetName()));
            return false;
        }
        const ComponentClassSet& conflicts = ComponentRequirement::GetConflictingComponents(type);
        for (const PendingComponentAdd& entry : visited)
            for (const ClassDescriptor* conflict : conflicts)
                if (entry.type->IsDerivedFrom(conflict))
                {
                    SetUtilityError(error,
                        core::Format("Can't add component '{0}' to {1} because it conflicts with "
                                     "the '{2}' derived component!",
                            type->GetName(), gameObject.GetName(), conflict->GetName()));
                    return false;
                }
        if (!CanAddAnotherComponent(gameObject, type))
        {
            SetUtilityError(error,
                core::Format("Can't add component '{0}' to {1} because such a component is already "
                             "added to the game object!",
                    type->GetName(), gameObject.GetName()));
            return false;
        }
        if (type->isAbstract)
        {
            SetUtilityError(error,
                core::Format("Cannot add component of type '{0}' because it is abstract. Add "
                             "component of type that is derived from '{0}' instead.",
                    type->GetName()));
            return false;
        }
        visited.push_back(PendingComponentAdd{type, klass});

        // A copy: the walk below may build other classes' sets.
        const ComponentClassSet required(ComponentRequirement::GetRequiredComponents(type));
        for (const ClassDescriptor* requiredType : required)
        {
            bool present = HasComponentDerivedFrom(gameObject, requiredType);
            for (const PendingComponentAdd& entry : visited)
                present = present || entry.type->IsDerivedFrom(requiredType);
            if (!present && !CollectRequiredComponent(gameObject, requiredType, nullptr, add, visited, error))
                return false;
        }
        if (klass != nullptr && IsManagedObjectHostClass(type) &&
            !CollectScriptRequirements(gameObject, klass, add, visited, error))
            return false;
        add.push_back(PendingComponentAdd{type, klass});
        return true;
    }

    Component* CreateAndAttachComponent(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        MonoScript* script, core::string* error)
    {
        if (type == TypeOf<Transform>() && gameObject.QueryComponentExactType(TypeOf<Transform>()) != nullptr)
        {
            SetUtilityError(error,
                core::Format("Can't add a {0} component because one is already added.", "Transform"));
            return nullptr;
        }
        Object* produced = type->factory != nullptr && !type->isAbstract
            ? Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault)
            : nullptr;
        if (produced != nullptr && !produced->Is<Component>())
        {
            Object::DestroyObject(produced);
            produced = nullptr;
        }
        if (produced == nullptr)
        {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "%08X", uint32_t(type->persistentTypeID));
            SetUtilityError(error,
                core::Format("Failure to create component of type '{0}' (0x{1})", type->GetName(), hex));
            return nullptr;
        }
        Component* component = static_cast<Component*>(produced);
        component->Reset();
        const int32_t instanceID = component->GetInstanceID();
        if (type->IsDerivedFrom(TypeOf<Transform>()))
        {
            Transform* transform = static_cast<Transform*>(component);
            if (gameObject.QueryTransform() != nullptr)
                gameObject.ReplaceTransformComponent(transform);
            else
                gameObject.AddTransformComponent(transform);
            component->ResetOnCreate();
        }
        else
        {
            gameObject.AddComponentInternal(component);
            const ScriptComponentHooks& hooks = GetScriptComponentHooks();
            if (IsManagedObjectHostClass(type) && (script != nullptr || klass != nullptr) &&
                hooks.setBehaviourScript != nullptr)
            {
                if (!hooks.setBehaviourScript(*component, script, klass) ||
                    Object::IDToPointerThreadSafe(instanceID, false) != component)
                    return nullptr;
            }
            component->ResetOnCreate();
            if (Object::IDToPointerThreadSafe(instanceID, false) != component)
                return nullptr;
        }
        MessageArgument argument(component, TypeOf<Component>());
        gameObject.SendMessageAny(kOnDidAddComponent, argument);
        return Object::IDToPointerThreadSafe(instanceID, false) == component ? component : nullptr;
    }

    void AddComponentsByName(GameObject& gameObject, const char* className, va_list args)
    {
        core::string error(kMemTempAlloc);
        for (const char* name = className; name != nullptr; name = va_arg(args, const char*))
            if (AddComponentByName(gameObject, name, &error) == nullptr)
                LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, 0, "%s", error.c_str());
    }

    GameObject& NewGameObjectForUtility()
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        return *gameObject;
    }

    void LogDestroyRefusal(int32_t instanceID, const core::string& text)
    {
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, instanceID, "%s", text.c_str());
    }
}

ScriptComponentHooks& GetScriptComponentHooks()
{
    static ScriptComponentHooks hooks;
    return hooks;
}

bool IsManagedObjectHostClass(const ClassDescriptor* type)
{
    const ClassDescriptor* host = TypeOf<MonoBehaviour>();
    return type != nullptr && host->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex &&
        type->IsDerivedFrom(host);
}

GameObject& CreateGameObject(const char* name, const char* className, ...)
{
    GameObject& gameObject = NewGameObjectForUtility();
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.AwakeFromLoad(4);
    gameObject.Activate();
    va_list args;
    va_start(args, className);
    AddComponentsByName(gameObject, className, args);
    va_end(args);
    return gameObject;
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* className,
    ...)
{
    GameObject& gameObject = NewGameObjectForUtility();
    gameObject.SetHideFlags(hideFlags);
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.AwakeFromLoad(4);
    if (activate)
        gameObject.Activate();
    va_list args;
    va_start(args, className);
    AddComponentsByName(gameObject, className, args);
    va_end(args);
    return gameObject;
}

Component* AddComponentByName(GameObject& gameObject, const char* name, core::string* error)
{
    if (std::strncmp(name, "LudexEngine.", 12) == 0)
        name += 12;
    const ClassDescriptor* native = TypeManager::Get().ClassNameToType(name, false);
    if (native != nullptr && native->IsDerivedFrom(TypeOf<Component>()))
        return AddComponent(gameObject, native, nullptr, error);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (MonoScript* script = hooks.findScriptByName != nullptr ? hooks.findScriptByName(name) : nullptr)
        return AddComponent(gameObject, TypeOf<MonoBehaviour>(),
            hooks.getClassOfScript != nullptr ? hooks.getClassOfScript(script) : nullptr, error);
    if (native != nullptr)
        SetUtilityError(error, core::Format("Can't add component because '{0}' is not derived from Component.", name));
    else
        SetUtilityError(error, core::Format("Can't add component because class '{0}' doesn't exist!", name));
    return nullptr;
}

Component* AddComponent(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
    core::string* error)
{
    if (type == nullptr)
        return nullptr;
    PendingComponentAddList visited(kMemTempAlloc);
    PendingComponentAddList add(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, klass, add, visited, error) || add.empty())
        return nullptr;
    Component* result = nullptr;
    for (const PendingComponentAdd& entry : add)
    {
        core::string entryError(kMemTempAlloc);
        result = CreateAndAttachComponentForClass(gameObject, entry.type, entry.klass, &entryError);
        if (error != nullptr)
            error->append(entryError);
    }
    return result;
}

Component* CreateAndAttachComponentForClass(GameObject& gameObject, const ClassDescriptor* type,
    ScriptingClassPtr klass, core::string* error)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    MonoScript* script = klass != nullptr && hooks.findScriptForClass != nullptr
        ? hooks.findScriptForClass(klass)
        : nullptr;
    return CreateAndAttachComponent(gameObject, type, klass, script, error);
}

Component* AddComponentWithoutChecks(GameObject& gameObject, const ClassDescriptor* type)
{
    Object* produced = type != nullptr && type->factory != nullptr && !type->isAbstract
        ? Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault)
        : nullptr;
    if (produced == nullptr)
        return nullptr;
    Component* component = static_cast<Component*>(produced);
    component->Reset();
    gameObject.AddComponentInternal(component);
    component->ResetOnCreate();
    return component;
}

bool CanRemoveComponent(Component& component, const ClassDescriptor* ignoredClass, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetType() == TypeOf<Transform>())
    {
        SetUtilityError(error,
            core::Format(
                "Can't destroy Transform component of '{0}'. If you want to destroy the "
                "game object, please call 'Destroy' on the game object instead. Destroying "
                "the transform component is not allowed.",
                gameObject->GetName()));
        return false;
    }
    const bool removedIsScript = IsManagedObjectHostClass(component.GetType());
    ScriptingClassPtr removedScript = removedIsScript ? ScriptClassOfComponent(component) : nullptr;
    core::string dependents(kMemTempAlloc);
    int sameType = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentAtIndex(i);
        for (const ClassDescriptor* required : ComponentRequirement::GetRequiredComponents(other->GetType()))
        {
            if (!component.Is(required) || (ignoredClass != nullptr && ignoredClass->IsDerivedFrom(required)))
                continue;
            if (!dependents.empty())
                dependents.append(", ");
            dependents.append(other->GetType()->GetName());
            break;
        }
        if (other->GetType() == TypeOf<MonoBehaviour>())
            sameType += removedScript != nullptr && ScriptClassOfComponent(*other) == removedScript ? 1 : 0;
        else
            sameType += other->GetType() == component.GetType() ? 1 : 0;
    }
    if (!dependents.empty() && sameType < 2)
    {
        core::string name(kMemTempAlloc);
        if (removedIsScript && removedScript != nullptr)
        {
            name = ScriptingApi::ClassName(removedScript);
            name.append(" (Script)");
        }
        else
            name = component.GetType()->GetName();
        SetUtilityError(error,
            core::Format("Can't remove {0} because {1} depends on it", name.c_str(), dependents.c_str()));
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

void ResetObjectAndAwake(Object& object)
{
    object.Reset();
    object.ResetOnCreate();
    object.AwakeFromLoad(0);
}

bool CheckDestroyAllowed(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return true;
    if (Component* component = dynamic_ludex_cast<Component>(object))
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        if (hooks.isBeingDestroyed != nullptr && IsManagedObjectHostClass(component->GetType()) &&
            hooks.isBeingDestroyed(*component))
        {
            LogDestroyRefusal(0, core::string(kDestroyedTwiceText));
            return false;
        }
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
        size_t count = 0;
        bool strayTransforms = false;
        std::unordered_set<GameObject*> queued;
    };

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

    void QueueHierarchyForDeletion(GameObject& gameObject, HierarchyWalk& walk, HierarchyDeletionBatch& batch)
    {
        if (gameObject.GetActivationState() & kActivationBits)
        {
            LogBeingActivated(gameObject);
            return;
        }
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
    const int32_t instanceID = gameObject->GetInstanceID();
    gameObject->Deactivate(2);
    if (Object::IDToPointerThreadSafe(instanceID, false) != gameObject)
        return;
    HierarchyWalk walk;
    MarkHierarchyForDestruction(*gameObject, walk);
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

void CollectSceneGameObjectIDs(dynamic_array<int32_t>& ids)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* object : objects)
        if (!object->IsPersistent() && (object->GetHideFlags() & 4) == 0)
            ids.push_back(object->GetInstanceID());
}

void CleanupSceneObjects()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->SyncAllAsyncJobs();
    const uint64_t start = GetHighPrecisionTicks();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    for (LudexScene* scene : manager.GetLoadedScenes())
        if (scene->GetLoadingState() == LudexScene::kLoaded)
            scene->SetLoadingState(LudexScene::kUnloading);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    // Objects kept across loads are protected; they stay.
    size_t kept = 0;
    for (int32_t id : ids)
    {
        const Object* object = Object::IDToPointerThreadSafe(id, false);
        if (object && !object->IsProtected())
            ids[kept++] = id;
    }
    ids.resize_uninitialized(kept);
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_ludex_cast<GameObject>(Object::IDToPointerThreadSafe(id, false));
        Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr) &&
            CheckDestroyAllowed(gameObject, false))
            DestroyObjectHighLevelUnchecked(gameObject);
    }
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointerThreadSafe(id, false);
        if (CheckDestroyAllowed(object, false))
            DestroyObjectHighLevelUnchecked(object);
    }
    manager.UnloadAllForReplace();
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    const double ms = TicksToSeconds(GetHighPrecisionTicks() - start) * 1000.0;
    ConsolePrintf("UnloadTime: %f ms\n", ms);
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
    const uint32_t tag = tags != nullptr
        ? tags->FindTagID(std::string_view(name.c_str(), name.size()))
        : TagManager::kNotFound;
    if (tag == TagManager::kNotFound)
        LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, contextID, "Tag: %s is not defined.",
            name.c_str());
    return tag;
}

void FindGameObjectsWithTagIndex(uint32_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectListNode& list = GetActiveGameObjectLists().tagged;
    for (GameObjectListNode* node = list.next; node != nullptr && node != &list; node = node->next)
        if (node->object != nullptr && node->object->GetTag() == tag)
            out.push_back(node->object);
}

class Camera;

Component* FindMainCamera()
{
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTagIndex(5, tagged);
    for (GameObject* gameObject : tagged)
        if (Component* camera = gameObject->QueryComponentByType(TypeOf<Camera>()))
            if (camera->GetEnabled())
                return camera;
    return nullptr;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    Transform* found = FindTransformWithAbsolutePath(path);
    if (found == nullptr || found->GetGameObjectPtr() == nullptr || !found->GetGameObjectPtr()->IsActive())
        return nullptr;
    return found;
}

core::string GetHierarchyPath(const Object* object)
{
    const GameObject* gameObject = dynamic_ludex_cast<GameObject>(const_cast<Object*>(object));
    if (gameObject == nullptr)
        if (const Component* component = dynamic_ludex_cast<Component>(const_cast<Object*>(object)))
            gameObject = component->GetGameObjectPtr();
    core::string path(kMemString);
    if (gameObject == nullptr)
        return path;
    for (Transform* transform = gameObject->QueryTransform(); transform != nullptr; transform = transform->GetParent())
    {
        core::string next(transform->GetName(), kMemString);
        if (!path.empty())
            next.append("/");
        next.append(path);
        path.swap(next);
    }
    return path;
}

core::string GetHierarchyPathForLog(const Object* object)
{
    core::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    core::string text("Scene hierarchy path \"", kMemString);
    text.append(path);
    text.append("\"");
    return text;
}

core::string GetObjectDescription(const Object* object)
{
    if (object == nullptr)
        return core::string("null", kMemString);
    core::string type(kMemString);
    const Component* component = dynamic_ludex_cast<Component>(const_cast<Object*>(object));
    ScriptingClassPtr script = component != nullptr && IsManagedObjectHostClass(component->GetType())
        ? ScriptClassOfComponent(*component)
        : nullptr;
    if (script != nullptr)
    {
        const char* namespaze = ScriptingApi::ClassNamespace(script);
        if (namespaze != nullptr && *namespaze != '\0')
        {
            type.append(namespaze);
            type.append(".");
        }
        type.append(ScriptingApi::ClassName(script));
    }
    else
    {
        type.append("LudexEngine.");
        type.append(object->GetType()->GetName());
    }
    return core::Format("{0} ({1})", object->GetName(), type.c_str());
}

Component* FindAncestorComponent(GameObject& gameObject, const ClassDescriptor* type)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
        if (GameObject* owner = transform->GetGameObjectPtr())
            if (Component* found = owner->QueryComponentByType(type))
                return found;
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const ClassDescriptor* type,
    dynamic_array<Component*>& out)
{
    if (includeInactive || gameObject.IsActive())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i)->Is(type))
                out.push_back(gameObject.GetComponentAtIndex(i));
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                GetComponentsInChildren(*child, includeInactive, type, out);
}

Component* FindComponentByTypeAndScript(GameObject& gameObject, const ClassDescriptor* type, MonoScript* script)
{
    if (type != TypeOf<MonoBehaviour>())
        return gameObject.QueryComponentByType(type);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    ScriptingClassPtr klass = script != nullptr && hooks.getClassOfScript != nullptr
        ? hooks.getClassOfScript(script)
        : nullptr;
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (IsManagedObjectHostClass(component->GetType()) &&
            IsSameOrSubclass(ScriptClassOfComponent(*component), klass))
            return component;
    }
    return nullptr;
}

Transform* GetTransformOfObject(Object* object)
{
    if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(object))
        return gameObject->QueryTransform();
    if (Component* component = dynamic_ludex_cast<Component>(object))
        return component->GetGameObjectPtr() != nullptr ? component->GetGameObjectPtr()->QueryTransform() : nullptr;
    return nullptr;
}

void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageArgument& argument)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
        if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(Object::IDToPointerThreadSafe(id, false)))
            if (gameObject->IsActive())
                gameObject->SendMessageAny(message, argument);
}
