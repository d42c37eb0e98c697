// Keeps the slots of transform access arrays pointing at their transforms' current storage entries.
// Three hierarchy systems, registered at start-up, report new accesses, destroyed transforms and
// released storage for the transforms whose slots are registered here.
#pragma once

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"

class Transform;

struct TransformAccessArrayHandles
{
    int32_t change;
    int32_t destroy;
    int32_t clear;
};

// -1 each before start-up and after shutdown.
const TransformAccessArrayHandles& GetTransformAccessArrayHandles();

// Registers one slot of an access array for the transform: the slot takes the transform's access, and
// `arrayModified` is set whenever a callback rewrites the slot. Both must outlive the registration.
void AddTransformAccessArrayEntry(Transform& transform, TransformAccess* slot, bool* arrayModified);

// Whether the transform's storage was released while it had entries, so they await re-resolution.
bool IsTransformAccessArrayPendingResolve(int32_t instanceID);
