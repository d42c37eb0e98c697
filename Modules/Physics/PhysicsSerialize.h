// Stored forms shared by the 3D physics classes: one-byte bools, the world-bounds box, the
// physic material reference and whether a field was present in the data read.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// A bool stored as one byte; any byte other than 0 reads as true.
struct PhysicsStoredBool
{
    bool& value;
};

template<>
struct SerializeTraits<PhysicsStoredBool, void>
{
    static const char* GetTypeString() { return "bool"; }
    static constexpr size_t kMinimumStoredSize = 1;

    template<class TransferFunction>
    static void Transfer(PhysicsStoredBool& data, TransferFunction& transfer)
    {
        uint8_t byte = data.value ? 1 : 0;
        transfer.TransferBasicData(byte);
        if constexpr (TransferFunction::kIsReading)
            data.value = byte != 0;
    }
};

template<class TransferFunction>
void TransferPhysicsBool(TransferFunction& transfer, bool& value, const char* name, uint32_t metaFlags = 0)
{
    PhysicsStoredBool stored{value};
    transfer.Transfer(stored, name, metaFlags);
}

// Readers that look fields up by name say whether the data held the last one.
template<class TransferFunction>
bool PhysicsFieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}

// Whether the data being read is of exactly that older version. Writers and the type tree always
// describe the current layout (the type tree's own version test would answer for version 1).
template<class TransferFunction>
bool PhysicsReadsVersion(TransferFunction& transfer, int32_t version)
{
    return transfer.IsOldVersion(version) && transfer.IsVersion(version);
}

// The box as "m_Center" and "m_Extent".
struct SerializedPhysicsAABB
{
    AABB& box;
};

template<>
struct SerializeTraits<SerializedPhysicsAABB, void>
{
    static const char* GetTypeString() { return "AABB"; }
    static constexpr size_t kMinimumStoredSize = 24;

    template<class TransferFunction>
    static void Transfer(SerializedPhysicsAABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.box.m_Center, "m_Center");
        transfer.Transfer(data.box.m_Extent, "m_Extent");
    }
};

inline constexpr char kPhysicMaterialReferenceTypeName[] = "PPtr<PhysicMaterial>";
typedef NamedObjectRef<kPhysicMaterialReferenceTypeName> PhysicMaterialRef;
