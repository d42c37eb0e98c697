// Stored forms of the value types the settings managers keep: each wraps a reference to the member
// and names the type the way the type tree records it, so a field transfers as
//     GUIDField guid{m_GUID}; transfer.Transfer(guid, "buildGUID");
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/LudexGUID.h"

// "GUID": four "unsigned int" words "data[0]" to "data[3]".
struct GUIDField
{
    LudexGUID& value;
    LUDEX_DECLARE_SERIALIZE(GUID)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.data[0], "data[0]");
        transfer.Transfer(value.data[1], "data[1]");
        transfer.Transfer(value.data[2], "data[2]");
        transfer.Transfer(value.data[3], "data[3]");
    }
};

// "Vector2f": "x", "y".
struct Vector2fField
{
    Vector2f& value;
    LUDEX_DECLARE_SERIALIZE(Vector2f)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
    }
};

// "ColorRGBA": "r", "g", "b", "a".
struct ColorRGBAField
{
    ColorRGBAf& value;
    LUDEX_DECLARE_SERIALIZE(ColorRGBA)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.r, "r");
        transfer.Transfer(value.g, "g");
        transfer.Transfer(value.b, "b");
        transfer.Transfer(value.a, "a");
    }
};

// "Rectf" (node version 2): "x", "y", "width", "height".
struct RectfField
{
    Rectf& value;
    LUDEX_DECLARE_SERIALIZE(Rectf)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
};

// An object reference stored under a class name the engine may not have yet ("PPtr<Texture2D>"):
// any object is accepted on reading.
template<const char* kTypeName>
struct NamedObjectRef
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID, TypeOf<Object>());
    }
};

inline constexpr char kTexture2DReferenceTypeName[] = "PPtr<Texture2D>";
typedef NamedObjectRef<kTexture2DReferenceTypeName> Texture2DRef;
