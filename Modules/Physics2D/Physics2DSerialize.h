// Stored forms of the vector fields of the 2D physics classes.
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

struct SerializedVector2f
{
    LUDEX_DECLARE_SERIALIZE(Vector2f)
    float x, y;

    SerializedVector2f() : x(0.0f), y(0.0f) {}
    explicit SerializedVector2f(const Vector2f& v) : x(v.x), y(v.y) {}
    Vector2f Get() const { return Vector2f(x, y); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct SerializedVector4f
{
    LUDEX_DECLARE_SERIALIZE(Vector4f)
    float x, y, z, w;

    SerializedVector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    explicit SerializedVector4f(const Vector4f& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
    Vector4f Get() const { return Vector4f(x, y, z, w); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// A bool field stored as one byte. The streamed reader copies bytes as they are, and a bool object
// must not hold anything but 0 or 1: any byte other than 0 reads as true.
struct StoredBool
{
    bool& value;
};

template<>
struct SerializeTraits<StoredBool, void>
{
    static const char* GetTypeString() { return "bool"; }
    static constexpr size_t kMinimumStoredSize = 1;

    template<class TransferFunction>
    static void Transfer(StoredBool& data, TransferFunction& transfer)
    {
        uint8_t byte = data.value ? 1 : 0;
        transfer.TransferBasicData(byte);
        if constexpr (TransferFunction::kIsReading)
            data.value = byte != 0;
    }
};

template<class TransferFunction>
void TransferBool(TransferFunction& transfer, bool& value, const char* name, uint32_t metaFlags = 0)
{
    StoredBool stored{value};
    transfer.Transfer(stored, name, metaFlags);
}

// Readers that look fields up by name say whether the data held the last one; the streamed
// reader always reads every field.
template<class TransferFunction>
bool DidReadLastField(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return TransferFunction::kIsReading;
}
