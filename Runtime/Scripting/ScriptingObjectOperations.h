// The native work behind script-facing object operations: script messages, destroying from
// scripts and the search of loaded objects by managed type.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class GameObject;
class Object;

namespace Scripting
{
    // Calls the named method on the game object's script components; true when one was found.
    // Nothing happens on a game object that is not active in the hierarchy.
    bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
    // The game object, then its children's game objects (looked up again by instance ID), depth first.
    bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
    // The game object, then each ancestor's game object up to the root.
    bool SendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);

    // Destroy from scripts: behaviours are disabled at once for a delay of 0 or less (a game
    // object's, and its direct children's), the destruction itself is a delayed call.
    void DestroyObjectFromScripting(int32_t instanceID, float delaySeconds);
    // Null does nothing; the guard, then the destruction now.
    void DestroyObjectFromScriptingImmediate(Object* object);

    // Mode 1: live scene objects of the type (active ones, no assets, no hide-flag value 4; a
    // scriptable object needs no game object), by ascending instance ID, as an array of the type.
    // Null with a logged error for a type without a class or one that does not derive from
    // LudexEngine.Object.
    ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type, int32_t mode);
}
