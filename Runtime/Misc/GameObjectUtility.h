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
