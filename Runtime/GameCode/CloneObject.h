// Copies of engine objects for instantiation. A game object or any of its components is copied
// with its whole transform subtree as a new root; any other object is copied alone. References
// between the copied objects point at the copies, all others keep their targets.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Transform;

// Pairs {source instance ID, clone instance ID}, sorted by source once every clone exists.
typedef dynamic_array<std::pair<int32_t, int32_t>> TempRemapTable;

// Maps an instance ID to its clone's when the table has it, and leaves it unchanged otherwise.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// The clone of source, renamed with "(Clone)" and awoken; null when it cannot be made or awake
// code destroyed it.
Object* CloneObject(Object& source);
// As CloneObject, with the clone's root placed at position and rotation.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);

// The steps, for callers that need them apart.
Object* CloneAndCopyObjects(Object& source, TempRemapTable& table);
void CollectAndProduceClones(Object& source, TempRemapTable& table);
void CloneGameObjectHierarchy(Transform& root, TempRemapTable& table);
Object* ProduceClone(Object& object);
void AwakeClonedObjects(Object*& result, const TempRemapTable& table);
