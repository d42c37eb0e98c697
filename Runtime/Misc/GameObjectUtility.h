// Creating game objects, adding components and destroying objects with the destroy rules.
// Small versions: the scripting layer's checks (required components, script classes) come later.
#pragma once

#include "Runtime/BaseClasses/GameObject.h"

// Creates the component, attaches it (a transform first in the list, replacing a transform of
// another class), resets it and sends "OnDidAddComponent".
Component* AddComponent(GameObject& gameObject, const ClassDescriptor* type);
// A game object with the name and one component per class name (a null-terminated list).
GameObject& CreateGameObject(const char* name, const char* className, ...);
// Destroys an object; a game object goes with its components and its descendants.
void DestroyObjectHighLevel(Object* object, bool forceDestroy = false);

// The guard of script-facing destroys: an object whose hide flags hold 64 is refused with a
// logged error; null passes.
bool CheckObjectMayBeDestroyed(Object* object);
// The tag number of a name, 0xFFFFFFFF (with a logged error attributed to the context object)
// for an empty or undefined name.
uint32_t StringToTagChecked(const core::string& name, const Object* context = nullptr);
// The transform of the first active game object matching a "/"-separated path (a leading "/"
// restricts the first name to roots), searched from the active game-object lists; null for an
// empty path or an inactive match.
Transform* FindActiveTransformWithPath(const char* path);
