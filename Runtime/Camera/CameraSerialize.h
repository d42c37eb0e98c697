// Stored forms the camera module's classes transfer: bools as one byte (any non-zero byte reads as
// true) and 3-component vectors.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

struct CameraStoredBool
{
    // A reference, so a read lands directly in the caller's bool.
    bool& value;
};

template<>
struct SerializeTraits<CameraStoredBool, void>
{
    static const char* GetTypeString() { return "bool"; }
    static constexpr size_t kMinimumStoredSize = 1;

    template<class TransferFunction>
    static void Transfer(CameraStoredBool& data, TransferFunction& transfer)
    {
        // Filled before the transfer so that a write stores exactly 0 or 1, while a read replaces
        // it.
        uint8_t byte = data.value ? 1 : 0;
        transfer.TransferBasicData(byte);
        // Comparing with zero turns a stored 7 into true instead of putting an odd byte pattern
        // into the bool. When writing, the caller's value is left untouched.
        if constexpr (TransferFunction::kIsReading)
            data.value = byte != 0;
    }
};

template<class TransferFunction>
void TransferCameraBool(TransferFunction& transfer, bool& value, const char* name, uint32_t metaFlags = 0)
{
    // The wrapper lives only for this call, which is enough because it refers to the caller's
    // bool.
    CameraStoredBool stored{value};
    transfer.Transfer(stored, name, metaFlags);
}

// "Vector3f": "x", "y", "z".
struct CameraVector3fField
{
    Vector3f& value;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};
