/*
 * Creates game objects, adds components to them, decides whether a component may be removed, and
 * finds, describes or messages objects in the hierarchy. Adding through AddComponent has two
 * phases: a recursive walk checks the rules and gathers missing requirements into a list, then
 * each entry of that list is produced, attached, announced and awakened. A refusal in the first
 * phase therefore leaves the game object unchanged. Script knowledge comes through one shared
 * table of hooks, and an unset hook reads as "no script information". Component callbacks may
 * destroy objects, so the creation path looks instance IDs up again before it goes on.
 */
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
#include "Runtime/GameObjects/GameObjectUtilityInternal.h"
#include "Runtime/GameObjects/HierarchyDeletionBatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/Word.h"

// A declaration is enough here: the class is used just as the argument of TypeOf, and hosts are
// handled through Component pointers and the hooks.
class MonoBehaviour;

namespace
{
    // One component the walk has accepted. klass is the script class for a script host and null
    // for a native component, so a reader that needs a managed class for a native entry must ask
    // ManagedClassOfNative.
    struct PendingComponentAdd
    {
        const ClassDescriptor* type;
        ScriptingClassPtr klass;
    };
    typedef dynamic_array<PendingComponentAdd> PendingComponentAddList;

    // Replaces the text rather than adding to it, so the last message written wins. Callers may
    // pass null when they want just the yes or no.
    void SetUtilityError(core::string* error, const core::string& text)
    {
        if (error != nullptr)
            *error = text;
    }

    // A class counts as its own match, and null on either side matches nothing. Callers can thus
    // pass the result of an unset hook straight in.
    bool IsSameOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingApi::ClassIsSubclassOf(klass, base));
    }

    // Gives null when the hook is not set, which IsSameOrSubclass then treats as no match.
    ScriptingClassPtr ScriptClassOfComponent(const Component& component)
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        return hooks.getScriptClass != nullptr ? hooks.getScriptClass(component) : nullptr;
    }

    // The native counterpart of ScriptClassOfComponent: it lets a requirement expressed as a
    // managed class be met by a native component.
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
    // consistency check drops it) holds no component, and no class of one: the checks below pass over it.
    bool HasComponentDerivedFrom(const GameObject& gameObject, const ClassDescriptor* type)
    {
        return gameObject.FindComponentIndexDerivedFrom(type) >= 0;
    }

    // The first component in the list that is of a conflicting class.
    Component* FindConflictingComponent(const GameObject& gameObject, const ClassDescriptor* type)
    {
        // Keeps the lowest component index over all conflicting classes, because the set's order
        // need not follow the component order. If one class is found at index 4 and another at 2,
        // the component at 2 is returned; -1 means none so far.
        int first = -1;
        for (const ClassDescriptor* conflict : ComponentRequirement::GetConflictingComponents(type))
        {
            const int index = gameObject.FindComponentIndexDerivedFrom(conflict);
            if (index >= 0 && (first < 0 || index < first))
                first = index;
        }
        return first >= 0 ? gameObject.GetComponentAtIndex(first) : nullptr;
    }

    // A component of a class derived from type also counts as "another" one, so an existing
    // subclass blocks its base class unless multiple components are allowed. A conflict refuses
    // the add even where multiples are allowed.
    bool CanAddAnotherComponent(const GameObject& gameObject, const ClassDescriptor* type)
    {
        if (HasComponentDerivedFrom(gameObject, type) && !ComponentRequirement::AllowsMultipleComponents(type))
            return false;
        return FindConflictingComponent(gameObject, type) == nullptr;
    }

    // An abstract requirement cannot be met automatically, since nothing tells which concrete
    // class is wanted. The add fails and the message names the candidates, so that the user can
    // pick one and add it first.
    bool CheckRequiredClassIsConcrete(const GameObject& gameObject, const ClassDescriptor* required,
        core::string* error)
    {
        if (!required->isAbstract)
            return true;
        // The search through derived types serves the message alone, so it is skipped when nobody
        // reads it.
        if (error == nullptr)
            return false;
        dynamic_array<const ClassDescriptor*> concrete(kMemTempAlloc);
        TypeManager::Get().FindAllDerivedTypes(required, concrete, true);
        // Candidates are quoted and joined: two classes A and B give 'A' or 'B', and a single
        // class gives just 'A'.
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

    // Declared ahead because the walk is mutually recursive: this function reaches
    // CollectRequiredComponent, directly or through CollectScriptRequirements, and that calls back
    // here. Both lists are shared by the whole recursion: visited grows on the way in, add on the
    // way out.
    bool CollectComponentsToAdd(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        PendingComponentAddList& add, PendingComponentAddList& visited, core::string* error);

    // The concreteness test comes first so that an abstract requirement gets the message listing
    // its concrete classes, instead of the general one for abstract types in
    // CollectComponentsToAdd.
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
        // Stays in the messages below when no script is found for the class or its name cannot be
        // asked for.
        const char* label = "<NULL>";
        if (MonoScript* script = hooks.findScriptForClass != nullptr ? hooks.findScriptForClass(klass) : nullptr)
        {
            // The hook receives the error string itself, so no message is set here when it
            // refuses.
            if (hooks.checkScriptCanBeAdded != nullptr && !hooks.checkScriptCanBeAdded(script, error))
                return false;
            if (hooks.getScriptClassName != nullptr)
                label = hooks.getScriptClassName(script);
        }

        // The class returned is the one that may occur once, and it need not be klass itself. A
        // component of that class or of one derived from it blocks the add.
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
                // When the existing component is exactly the unique class, naming it once explains
                // the refusal. Otherwise the longer text also names the unique class, as the two
                // class names alone would not show why they exclude each other.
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

        // Without this hook there are no script requirements to gather, and the add may go on.
        if (hooks.getRequiredScriptTypes == nullptr)
            return true;
        dynamic_array<ScriptingClassPtr> requiredTypes(kMemTempAlloc);
        hooks.getRequiredScriptTypes(klass, requiredTypes);
        for (ScriptingClassPtr required : requiredTypes)
        {
            bool present = false;
            // Entries still waiting to be created count as present. The class being added is
            // already in visited, so a script that requires itself, or two that require each
            // other, do not recurse forever.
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
            // Accepts the namespace itself in any letter case, or a nested one with exact case.
            // The prefix with its dot is 12 characters, so "LudexEngine.UI" with 14 passes, while
            // "LudexEngineTools" fails on the dot.
            const bool engineNamespace = StrICmp(ns.c_str(), "LudexEngine") == 0 ||
                (ns.size() > 12 && std::memcmp(ns.c_str(), "LudexEngine.", 12) == 0);
            if (engineNamespace)
            {
                // Being in the engine namespace is not enough: the name must also belong to a
                // native class derived from Component. Otherwise the requirement is tried as a
                // script below.
                const ClassDescriptor* candidate = TypeManager::Get().ClassNameToType(ScriptingApi::ClassName(required),
                    false);
                if (candidate != nullptr && candidate->IsDerivedFrom(TypeOf<Component>()))
                    nativeType = candidate;
            }
            if (nativeType == nullptr)
            {
                // A required class that is neither a native component nor backed by a script is
                // passed over, and does not make the add fail.
                if (hooks.findScriptForClass == nullptr || hooks.findScriptForClass(required) == nullptr)
                    continue;
                // Script classes have no native class of their own, so the pending entry pairs the
                // MonoBehaviour host with the script class.
                nativeType = TypeOf<MonoBehaviour>();
                scriptClass = required;
            }
            if (!CollectRequiredComponent(gameObject, nativeType, scriptClass, add, visited, error))
                return false;
        }
        return true;
    }

    // Checks one class against the game object and the classes already accepted, then walks its
    // requirements depth first. It enters add after they do: if A needs B and B needs C, visited
    // becomes A, B, C and add becomes C, B, A. On false both lists may be partly filled and must
    // not be used.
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
        // Pending classes must be tested too, as they are not on the game object yet and
        // FindConflictingComponent cannot see them. The test uses the conflict set of the new
        // class against each earlier entry.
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
        // Conflicts with existing components have returned by now, so a refusal here means a
        // duplicate, and the message can say so.
        if (!CanAddAnotherComponent(gameObject, type))
        {
            SetUtilityError(error,
                core::Format("Can't add component '{0}' to {1} because such a component is already "
                             "added to the game object!",
                    type->GetName(), gameObject.GetName()));
            return false;
        }
        // Abstract requirements were turned away in CollectRequiredComponent, so this catches an
        // abstract class that was asked for directly.
        if (type->isAbstract)
        {
            SetUtilityError(error,
                core::Format("Cannot add component of type '{0}' because it is abstract. Add "
                             "component of type that is derived from '{0}' instead.",
                    type->GetName()));
            return false;
        }
        // Recorded before the requirements are walked, so that a cycle ends: if A needs B and B
        // needs A, the walk of B finds A here and does not start A again.
        visited.push_back(PendingComponentAdd{type, klass});

        // A copy: the walk below may build other classes' sets.
        const ComponentClassSet required(ComponentRequirement::GetRequiredComponents(type));
        for (const ClassDescriptor* requiredType : required)
        {
            // A requirement is met by a derived class as well, whether it is attached already or
            // pending.
            bool present = HasComponentDerivedFrom(gameObject, requiredType);
            for (const PendingComponentAdd& entry : visited)
                present = present || entry.type->IsDerivedFrom(requiredType);
            if (!present && !CollectRequiredComponent(gameObject, requiredType, nullptr, add, visited, error))
                return false;
        }
        // Native requirements come first, so the script rules see them in visited and do not ask
        // for them a second time.
        if (klass != nullptr && IsManagedObjectHostClass(type) &&
            !CollectScriptRequirements(gameObject, klass, add, visited, error))
            return false;
        // Appended after its requirements, so creation in list order gives each component what it
        // needs before it is attached itself. The class asked for ends up last.
        add.push_back(PendingComponentAdd{type, klass});
        return true;
    }

    // Produces one component and attaches it without looking at requirements or conflicts. The
    // order is reset, attach, reset again, message, awake. A non-null result means the component
    // was still registered under its ID after waking; null can also follow a step that destroyed
    // it.
    Component* CreateAndAttachComponent(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass,
        MonoScript* script, core::string* error)
    {
        // Applies to the exact Transform class on both sides. A class derived from Transform goes
        // on and takes the place of the existing transform further down.
        if (type == TypeOf<Transform>() && gameObject.QueryComponentExactType(TypeOf<Transform>()) != nullptr)
        {
            SetUtilityError(error,
                core::Format("Can't add a {0} component because one is already added.", "Transform"));
            return nullptr;
        }
        // A class without a factory, or an abstract one, cannot be instantiated. It joins the
        // other failures in the null case below and gets the same message.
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
            // Eight upper-case hex digits with leading zeros: an ID of 255 prints as 000000FF. The
            // buffer has room for these and the terminator.
            std::snprintf(hex, sizeof(hex), "%08X", uint32_t(type->persistentTypeID));
            SetUtilityError(error,
                core::Format("Failure to create component of type '{0}' (0x{1})", type->GetName(), hex));
            return nullptr;
        }
        Component* component = static_cast<Component*>(produced);
        component->Reset();
        // Kept aside because the pointer alone cannot tell whether the component still exists.
        // Comparing the pointer registered under this ID with component answers that without
        // touching memory that may be gone.
        const int32_t instanceID = component->GetInstanceID();
        if (type->IsDerivedFrom(TypeOf<Transform>()))
        {
            Transform* transform = static_cast<Transform*>(component);
            // Transforms take their own path because a game object that already has one must have
            // it replaced, not gain a second.
            if (gameObject.QueryTransform() != nullptr)
            {
                gameObject.ReplaceTransformComponent(transform, false);
                transform->ResetLayout();
            }
            else
            {
                gameObject.AddTransformComponent(transform, false);
                component->Reset();
                component->ResetOnCreate();
            }
        }
        else
        {
            gameObject.AddComponentInternal(component, false);
            const ScriptComponentHooks& hooks = GetScriptComponentHooks();
            if (IsManagedObjectHostClass(type) && (script != nullptr || klass != nullptr) &&
                hooks.setBehaviourScript != nullptr)
            {
                // The script is set after the component is attached and before the final reset.
                // Setting it can run script code, so success alone is not enough: the component
                // must also still exist.
                if (!hooks.setBehaviourScript(*component, script, klass) ||
                    Object::IDToPointerThreadSafe(instanceID, false) != component)
                    return nullptr;
            }
            // Reset again once attached: a component's defaults may come from its game object.
            component->Reset();
            component->ResetOnCreate();
            if (Object::IDToPointerThreadSafe(instanceID, false) != component)
                return nullptr;
        }
        // The message goes to the game object before the component wakes, and a receiver may
        // destroy the component. Hence the check before AwakeFromLoad is called on it.
        MessageArgument argument(component, TypeOf<Component>());
        gameObject.SendMessageAny(kOnDidAddComponent, argument);
        if (Object::IDToPointerThreadSafe(instanceID, false) != component)
            return nullptr;
        // Awake last, once the component is reset and the game object has heard of it.
        component->AwakeFromLoad(4);
        // Waking can destroy the component as well, so the pointer is returned only if its ID
        // still leads to it.
        return Object::IDToPointerThreadSafe(instanceID, false) == component ? component : nullptr;
    }

    // Walks a list of names that must end with a null pointer, since nothing else marks the end of
    // the arguments. A null className means no components. A name that fails is logged and the
    // rest are still tried.
    void AddComponentsByName(GameObject& gameObject, const char* className, va_list args)
    {
        core::string error(kMemTempAlloc);
        for (const char* name = className; name != nullptr; name = va_arg(args, const char*))
            if (AddComponentByName(gameObject, name, &error) == nullptr)
                LogFormattedWithMode(kLogModeError, kUtilitySource, __LINE__, 0, "%s", error.c_str());
    }

    // The object comes back straight from Produce. The caller still has to reset, name and wake
    // it, in that order.
    GameObject& NewGameObjectForUtility()
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        return *gameObject;
    }
}

// The table is built on first use, so it can be filled during static initialisation without
// depending on its order. The reference is writable, and code in this file tests a hook for null
// before calling it.
ScriptComponentHooks& GetScriptComponentHooks()
{
    static ScriptComponentHooks hooks;
    return hooks;
}

// Until MonoBehaviour has been given a runtime type index, no class counts as a script host, and
// components are then treated as native.
bool IsManagedObjectHostClass(const ClassDescriptor* type)
{
    const ClassDescriptor* host = TypeOf<MonoBehaviour>();
    return type != nullptr && host->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex &&
        type->IsDerivedFrom(host);
}

// The variable arguments continue the list begun by className and must end with a null pointer.
// The object is awake and active before the first component is added, so components wake on an
// active object. The name is set after Reset so that the reset cannot undo it.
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

// Differs from CreateGameObject in setting the hide flags before anything else happens to the
// object, and in making activation optional. With activate false, the components are added to an
// object that has not been activated here.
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
    // Skips the 12-character prefix, so "LudexEngine.Camera" is looked up as "Camera". The match
    // is case-sensitive, and the error messages below show the shortened name.
    if (std::strncmp(name, "LudexEngine.", 12) == 0)
        name += 12;
    const ClassDescriptor* native = TypeManager::Get().ClassNameToType(name, false);
    // A native component wins over a script of the same name. A native class that is not a
    // component does not end the search, as a script may still carry that name.
    if (native != nullptr && native->IsDerivedFrom(TypeOf<Component>()))
        return AddComponent(gameObject, native, nullptr, error);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (MonoScript* script = hooks.findScriptByName != nullptr ? hooks.findScriptByName(name) : nullptr)
        return AddComponent(gameObject, TypeOf<MonoBehaviour>(),
            hooks.getClassOfScript != nullptr ? hooks.getClassOfScript(script) : nullptr, error);
    // Nothing usable was found. The two messages separate a known class of the wrong kind from an
    // unknown name.
    if (native != nullptr)
        SetUtilityError(error, core::Format("Can't add component because '{0}' is not derived from Component.", name));
    else
        SetUtilityError(error, core::Format("Can't add component because class '{0}' doesn't exist!", name));
    return nullptr;
}

// Returns the component of the requested class, not one of its requirements. A null type gives
// null without an error text. When a check refuses, nothing has been created yet.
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
    const int32_t gameObjectID = gameObject.GetInstanceID();
    // The list runs from requirements to the requested class, so result ends as what the last
    // entry gave. An entry that fails does not stop the following ones.
    for (const PendingComponentAdd& entry : add)
    {
        // Each creation writes to its own string, as SetUtilityError overwrites. Appending
        // afterwards keeps the messages of several failed entries.
        core::string entryError(kMemTempAlloc);
        result = CreateAndAttachComponentForClass(gameObject, entry.type, entry.klass, &entryError);
        if (error != nullptr)
            error->append(entryError);
        // A component that destroyed the game object as it woke ends the add.
        if (Object::IDToPointerThreadSafe(gameObjectID, false) != &gameObject)
            return nullptr;
    }
    return result;
}

// Looks up the script for klass and goes straight to creation. The requirement, conflict and
// duplicate rules are not applied, so a caller that needs them must use AddComponent.
Component* CreateAndAttachComponentForClass(GameObject& gameObject, const ClassDescriptor* type,
    ScriptingClassPtr klass, core::string* error)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    MonoScript* script = klass != nullptr && hooks.findScriptForClass != nullptr
        ? hooks.findScriptForClass(klass)
        : nullptr;
    return CreateAndAttachComponent(gameObject, type, klass, script, error);
}

// Skips more than the rules: it sends no kOnDidAddComponent message, sets no script, reports no
// error text and does not take the special path for transforms. The type must derive from
// Component, because the produced object is cast directly.
Component* AddComponentWithoutChecks(GameObject& gameObject, const ClassDescriptor* type)
{
    Object* produced = type != nullptr && type->factory != nullptr && !type->isAbstract
        ? Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault)
        : nullptr;
    if (produced == nullptr)
        return nullptr;
    Component* component = static_cast<Component*>(produced);
    component->Reset();
    gameObject.AddComponentInternal(component, false);
    component->Reset();
    component->ResetOnCreate();
    component->AwakeFromLoad(4);
    return component;
}

// Answers whether removal would leave another component without a class it needs; nothing is
// removed here. ignoredClass can name a class whose presence the caller vouches for, such as a
// replacement. A component its game object does not hold gives false without a message.
bool CanRemoveComponent(Component& component, const ClassDescriptor* ignoredClass, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->HoldsComponent(&component))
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
        // Looks for requirements the component satisfies. A requirement that ignoredClass also
        // satisfies is passed over. One match is enough to list the dependent, and the break keeps
        // its name from appearing twice when several requirements match.
        for (const ClassDescriptor* required : ComponentRequirement::GetRequiredComponents(other->GetType()))
        {
            if (!component.Is(required) || (ignoredClass != nullptr && ignoredClass->IsDerivedFrom(required)))
                continue;
            if (!dependents.empty())
                dependents.append(", ");
            dependents.append(other->GetType()->GetName());
            break;
        }
        // Script hosts share one native class, so they are compared by script class; two different
        // scripts are not the same type. When the removed component has no script class, no host
        // is counted.
        if (other->GetType() == TypeOf<MonoBehaviour>())
            sameType += removedScript != nullptr && ScriptClassOfComponent(*other) == removedScript ? 1 : 0;
        else
            sameType += other->GetType() == component.GetType() ? 1 : 0;
    }
    // The count includes the component itself, so 1 means it is the last of its type and 2 means
    // another remains to serve the dependents. With dependents and a count of 2, removal is
    // allowed.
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
    // Success clears text left from an earlier call, so an empty string goes with a true result.
    if (error != nullptr)
        error->clear();
    return true;
}

// Puts an existing object through the reset and wake steps without attaching it to anything. It
// passes 0 to AwakeFromLoad, where the creation paths above pass 4.
void ResetObjectAndAwake(Object& object)
{
    object.Reset();
    object.ResetOnCreate();
    object.AwakeFromLoad(0);
}

// Returns kNotFound for an empty name, for an undefined tag and when there is no tag manager,
// logging an error in each case. The context merely links the log entry to an object; without one
// the ID is 0.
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

// Appends to out without clearing it, so results of several calls can be gathered. Only objects
// linked into the tagged list can be found.
void FindGameObjectsWithTagIndex(uint32_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectListNode& list = GetActiveGameObjectLists().tagged;
    // The list is circular and its head is a node without a place in the results, so coming back
    // to the head ends the walk. The null test covers a head that was never linked.
    for (GameObjectListNode* node = list.next; node != nullptr && node != &list; node = node->next)
        if (node->object != nullptr && node->object->GetTag() == tag)
            out.push_back(node->object);
}

class Camera;

// Returns the first enabled camera in list order. An object without a camera, or whose camera is
// disabled, does not end the search.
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

// An inactive object at the path gives null. The path lookup is not repeated, so another object
// with the same path is not tried.
Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    Transform* found = FindTransformWithAbsolutePath(path);
    if (found == nullptr || found->GetGameObjectPtr() == nullptr || !found->GetGameObjectPtr()->IsActive())
        return nullptr;
    return found;
}

// Accepts a game object or a component, and gives an empty string when neither a game object nor a
// transform can be reached.
core::string GetHierarchyPath(const Object* object)
{
    const GameObject* gameObject = dynamic_ludex_cast<GameObject>(const_cast<Object*>(object));
    if (gameObject == nullptr)
        if (const Component* component = dynamic_ludex_cast<Component>(const_cast<Object*>(object)))
            gameObject = component->GetGameObjectPtr();
    core::string path(kMemString);
    if (gameObject == nullptr)
        return path;
    // Climbs from the object to the root and puts each name in front. For C under B under A, path
    // becomes "C", then "B/C", then "A/B/C". The slash is left out while path is empty, so none
    // trails at the end.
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
    // No path gives an empty string, not an empty pair of quotes, so a caller can tell that there
    // is nothing to log.
    if (path.empty())
        return path;
    core::string text("Scene hierarchy path \"", kMemString);
    text.append(path);
    text.append("\"");
    return text;
}

// Gives the name followed by the full class name, as in "Player (LudexEngine.GameObject)". A
// script host shows its script class; if that class is unknown, it falls back to the native class
// name.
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

// The search starts at the game object itself, so its own component is found before one on a
// parent. It moves through transforms, so an object without one gives null whatever components it
// holds.
Component* FindAncestorComponent(GameObject& gameObject, const ClassDescriptor* type)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
        if (GameObject* owner = transform->GetGameObjectPtr())
            if (Component* found = owner->QueryComponentByType(type))
                return found;
    return nullptr;
}

// Appends matches depth first, a parent before its children and siblings in order. out is not
// cleared, which the recursion depends on.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const ClassDescriptor* type,
    dynamic_array<Component*>& out)
{
    // The activity test covers this object's own components alone. The children are visited
    // regardless and tested one by one.
    if (includeInactive || gameObject.IsActive())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i)->Is(type))
                out.push_back(gameObject.GetComponentAtIndex(i));
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                GetComponentsInChildren(*child, includeInactive, type, out);
}

// The script matters just when type is exactly MonoBehaviour. Then the first host whose class is
// the script's class or derived from it is returned, and a null script or an unknown class finds
// nothing.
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

// Null covers several cases: an object that is neither a game object nor a component, a component
// without a game object, and a game object without a transform.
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
    // IDs are gathered before anything is sent, because a receiver may create or destroy game
    // objects. One created during the loop does not get the message.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
        if (GameObject* gameObject = dynamic_ludex_cast<GameObject>(Object::IDToPointerThreadSafe(id, false)))
            if (gameObject->IsActive())
                gameObject->SendMessageAny(message, argument);
}
