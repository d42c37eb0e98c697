// Component queries by managed type: the first or all components of a game object, its children
// or its parents whose managed class is a type, as a wrapper, a new array or into a list.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class GameObject;

struct ComponentQueryRequest
{
    GameObject* gameObject = nullptr;         // where the search starts; never null
    ScriptingObjectPtr type = nullptr;        // System.Type; null is an error
    ScriptingObjectPtr resultList = nullptr;  // a List`1 to fill, or null
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    int32_t direction = 0;    // 0: the object, then its children depth first; 1: up through the parents
    bool typedArray = false;  // a new array's element class: the type, else Component
};

enum ComponentQueryDirection
{
    kComponentQueryDown = 0,
    kComponentQueryUp = 1,
};

// The wrapper (single), a new array, or null (after filling a list, or on error). Errors land in
// the exception slot: a null type gives ArgumentException "Type cannot be null.".
ScriptingObjectPtr GetComponentsOfType(const ComponentQueryRequest& request, ScriptingExceptionPtr* exception);
// As GetComponentsOfType, raising the error instead (inside internal calls only).
ScriptingObjectPtr GetComponentsOfTypeOrRaise(const ComponentQueryRequest& request);
// The first component of an engine type found by class range, else the single query.
ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type);
