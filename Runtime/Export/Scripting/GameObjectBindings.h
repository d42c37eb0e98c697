// The native operations behind the internal calls of LudexEngine.GameObject and
// LudexEngine.Object that carry logic of their own.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class GameObject;
class Object;
namespace Ludex
{
    class Component;
}

namespace GameObjectBindings
{
    // The tag's name; LudexException "GameObject has undefined tag!" when it has none.
    ScriptingStringPtr GetTag(GameObject& gameObject);
    // An empty or undefined name logs and keeps the old tag.
    void SetTag(GameObject& gameObject, const core::string& tag);
    // An empty or undefined name logs and gives false.
    bool CompareTag(GameObject& gameObject, const core::string& tag);
    // A new game object with a Transform, named "New Game Object" for a null name, linked to the
    // managed object.
    void Internal_CreateGameObject(ScriptingObjectPtr managed, const char* name);
    // The first active game object matching the path, or null.
    ScriptingObjectPtr Find(const char* path);
}

namespace GameObjectExport
{
    // Never raises: a bad type or a refused add logs and gives null.
    Ludex::Component* AddComponent(GameObject& gameObject, ScriptingObjectPtr type);
    GameObject* NewGameObject(const char* name);
}

namespace LudexEngineObjectBindings
{
    // "null" for null, "name (Namespace.Class)" for a script object, else "name (LudexEngine.Class)".
    core::string ToString(Object* object);
    // The wrapper of the object in memory under the ID (never loaded), or null.
    ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID);
}
