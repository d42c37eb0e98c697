// The rules for changing what game objects hold: creating game objects, adding components with
// the components they require, removing and destroying under the destroy rules, the clean-up of
// scene objects, and small hierarchy services (tags, paths, descriptions, component searches).
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Camera;
class MonoScript;

// What the rules need of script components; installed by the scripting layer. Every entry may be
// missing (no scripts in the build): the script rules are then skipped.
struct ScriptComponentHooks
{
    // The managed class of a component's script instance, null for none or a non-script component.
    ScriptingClassPtr (*getScriptClass)(const Component& component) = nullptr;
    // The script asset of a managed class / of a class name, or null.
    MonoScript* (*findScriptForClass)(ScriptingClassPtr klass) = nullptr;
    MonoScript* (*findScriptByName)(const char* name) = nullptr;
    ScriptingClassPtr (*getClassOfScript)(MonoScript* script) = nullptr;
    const char* (*getScriptClassName)(MonoScript* script) = nullptr;
    // Refuses scripts that cannot become components (with the message); null refuses.
    bool (*checkScriptCanBeAdded)(MonoScript* script, core::string* error) = nullptr;
    // The most basal class carrying the disallow-multiple attribute, or null.
    ScriptingClassPtr (*findDisallowMultipleClass)(ScriptingClassPtr klass) = nullptr;
    // The types the class's require-component attributes name, in order.
    void (*getRequiredScriptTypes)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) = nullptr;
    // The managed class bound to a native class.
    ScriptingClassPtr (*getManagedClassOfNativeType)(const ClassDescriptor* type) = nullptr;
    // Gives a new script component its script; false when the component is gone afterwards.
    bool (*setBehaviourScript)(Component& component, MonoScript* script, ScriptingClassPtr klass) = nullptr;
    // Whether a script component's pre-destroy hook has run.
    bool (*isBeingDestroyed)(const Component& component) = nullptr;
};
ScriptComponentHooks& GetScriptComponentHooks();

// True when the class's instances host a managed script object.
bool IsManagedObjectHostClass(const ClassDescriptor* type);

// A new active game object with the listed components (class names, a null-terminated list); a
// name that cannot be added logs its error and the rest are added.
GameObject& CreateGameObject(const char* name, const char* className, ...);
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* className,
    ...);
// A name may start with "LudexEngine."; native classes first, then scripts of the name.
Component* AddComponentByName(GameObject& gameObject, const char* name, core::string* error = nullptr);
// Adds the class with every class it requires (required ones first) after the add checks; the
// result is the component of the class, or null with the refusal left in `error`.
Component* AddComponent(GameObject& gameObject, const ClassDescriptor* type, ScriptingClassPtr klass = nullptr,
    core::string* error = nullptr);
// One component, without the requirement walk.
Component* CreateAndAttachComponentForClass(GameObject& gameObject, const ClassDescriptor* type,
    ScriptingClassPtr klass, core::string* error);
// Append, reset, awake; no checks, no message (repairs a game object without a Transform).
Component* AddComponentWithoutChecks(GameObject& gameObject, const ClassDescriptor* type);
// False (with the reason) when another component depends on this one and no second one of its
// type is present. A class to ignore lets a replacement keep dependents satisfied.
bool CanRemoveComponent(Component& component, const ClassDescriptor* ignoredClass = nullptr,
    core::string* error = nullptr);
// Reset, post-reset and awake (mode 0) for an object made directly by script code.
void ResetObjectAndAwake(Object& object);

// The destroy rules: false with a logged error when the object may not be destroyed now.
bool CheckDestroyAllowed(Object* object, bool skipDependencyCheck);
// The guard of script-facing destroys: an object whose hide flags hold 64 is refused with a
// logged error; null passes.
bool CheckObjectMayBeDestroyed(Object* object);
// Destroys an object under the destroy rules; a game object goes with its descendants.
// `skipDependencyCheck` lets a broken joint go even when another component requires it.
void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck = false);
void DestroyObjectHighLevelUnchecked(Object* object);
// Appends the instance IDs of the live game objects that belong to no asset (not persistent) and
// are not kept out of the scene (hide-flag value 4), in the object registry's order.
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& ids);
// Destroys every scene game object (two passes) before a single-mode load replaces the scenes.
void CleanupSceneObjects();

// The tag number of a name, 0xFFFFFFFF (with a logged error attributed to the context object)
// for an empty or undefined name.
uint32_t StringToTagChecked(const core::string& name, const Object* context = nullptr);
void FindGameObjectsWithTagIndex(uint32_t tag, dynamic_array<GameObject*>& out);
// The enabled Camera of the first "MainCamera"-tagged game object that has one.
Component* FindMainCamera();
// The transform of the first active game object matching a "/"-separated path (a leading "/"
// restricts the first name to roots), searched from the active game-object lists; null for an
// empty path or an inactive match.
Transform* FindActiveTransformWithPath(const char* path);
// "Root/Child/Leaf" for a game object or an attached component, else empty.
core::string GetHierarchyPath(const Object* object);
core::string GetHierarchyPathForLog(const Object* object);
// "name (Namespace.Class)" for script objects, "name (LudexEngine.Class)" otherwise; "null".
core::string GetObjectDescription(const Object* object);
Component* FindAncestorComponent(GameObject& gameObject, const ClassDescriptor* type);
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const ClassDescriptor* type,
    dynamic_array<Component*>& out);
// For MonoBehaviour with a script: the first script component of the script's class or a subclass.
Component* FindComponentByTypeAndScript(GameObject& gameObject, const ClassDescriptor* type, MonoScript* script);
Transform* GetTransformOfObject(Object* object);
void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageArgument& argument);
