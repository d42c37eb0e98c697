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
