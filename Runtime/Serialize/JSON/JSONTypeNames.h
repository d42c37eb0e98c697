// The type name of each value the JSON transfers read and write: the key of former-name lookups
// for the members inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/JSON/JSONTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

// Left undefined, so a field type with no specialization below stops the build at
// JSONRead::Transfer, which takes kName from here. The writer doesn't ask for names.
template<class T>
struct JSONTypeName;

// Names need not be unique: ColorRGBAf and ColorRGBA32 both give "ColorRGBA", so a lookup keyed by
// name treats them alike.
#define LUDEX_JSON_TYPE_NAME(Type, Name) \
    template<> \
    struct JSONTypeName<Type> \
    { \
        static constexpr const char* kName = Name; \
    };
LUDEX_JSON_TYPE_NAME(int8_t, "SInt8")
LUDEX_JSON_TYPE_NAME(uint8_t, "UInt8")
LUDEX_JSON_TYPE_NAME(int16_t, "SInt16")
LUDEX_JSON_TYPE_NAME(uint16_t, "UInt16")
LUDEX_JSON_TYPE_NAME(int32_t, "int")
LUDEX_JSON_TYPE_NAME(uint32_t, "unsigned int")
LUDEX_JSON_TYPE_NAME(int64_t, "SInt64")
LUDEX_JSON_TYPE_NAME(uint64_t, "UInt64")
LUDEX_JSON_TYPE_NAME(float, "float")
LUDEX_JSON_TYPE_NAME(double, "double")
LUDEX_JSON_TYPE_NAME(bool, "bool")
LUDEX_JSON_TYPE_NAME(core::string, "string")
LUDEX_JSON_TYPE_NAME(Vector2f, "Vector2f")
LUDEX_JSON_TYPE_NAME(Vector3f, "Vector3f")
LUDEX_JSON_TYPE_NAME(Vector4f, "Vector4f")
LUDEX_JSON_TYPE_NAME(Quaternionf, "Quaternionf")
LUDEX_JSON_TYPE_NAME(JSONInt2, "int2_storage")
LUDEX_JSON_TYPE_NAME(JSONInt3, "int3_storage")
LUDEX_JSON_TYPE_NAME(ColorRGBAf, "ColorRGBA")
LUDEX_JSON_TYPE_NAME(ColorRGBA32, "ColorRGBA")
LUDEX_JSON_TYPE_NAME(AABB, "AABB")
LUDEX_JSON_TYPE_NAME(JSONBoundsInt, "BoundsInt")
LUDEX_JSON_TYPE_NAME(Rectf, "Rectf")
LUDEX_JSON_TYPE_NAME(RectInt, "RectInt")
LUDEX_JSON_TYPE_NAME(Matrix4x4f, "Matrix4x4f")
LUDEX_JSON_TYPE_NAME(JSONBitField, "BitField")
LUDEX_JSON_TYPE_NAME(JSONPropertyName, "string")
LUDEX_JSON_TYPE_NAME(SphericalHarmonicsL2, "SphericalHarmonicsL2")
LUDEX_JSON_TYPE_NAME(RectOffset, "RectOffset")
LUDEX_JSON_TYPE_NAME(Keyframe, "Keyframe")
LUDEX_JSON_TYPE_NAME(AnimationCurve, "AnimationCurve")
LUDEX_JSON_TYPE_NAME(Gradient, "Gradient")
LUDEX_JSON_TYPE_NAME(GUIStyleState, "GUIStyleState")
LUDEX_JSON_TYPE_NAME(GUIStyle, "GUIStyle")
LUDEX_JSON_TYPE_NAME(JSONObjectReference, "PPtr<$>")
LUDEX_JSON_TYPE_NAME(JSONStyleReference, "PPtr<Texture2D>")
LUDEX_JSON_TYPE_NAME(JSONFontReference, "PPtr<Font>")
LUDEX_JSON_TYPE_NAME(JSONManagedReferenceId, "managedReference")
LUDEX_JSON_TYPE_NAME(JSONManagedRefArrayItem, "ManagedRefArrayItem")
#undef LUDEX_JSON_TYPE_NAME

template<class T>
struct JSONTypeName<dynamic_array<T>>
{
    // One name serves sequences of whatever element type. JSONRead::ReadSequence switches to the
    // element's own name while it reads the elements, then puts this one back.
    static constexpr const char* kName = "vector";
};
template<class T>
struct JSONTypeName<std::vector<T>>
{
    static constexpr const char* kName = "vector";
};

// A non-owning view of elements written as a sequence (managed array memory, fixed buffers).
template<class T>
struct JSONArrayView
{
    // Borrowed: the memory must stay valid while the view is in use. With size 0 the write loop
    // doesn't touch it, so it may be null.
    const T* data;
    size_t size;
};
template<class T>
struct JSONTypeName<JSONArrayView<T>>
{
    static constexpr const char* kName = "vector";
};

// Transfer flags and meta flags the JSON transfers test.
namespace JSONTransferFlags
{
    enum : uint32_t
    {
        // With this bit the writer turns an instance ID into a file index and a path ID through
        // the persistent manager; without it m_FileID holds the instance ID and m_PathID is 0.
        kPersistentReferences = 0x1,
        // Has an effect only on fields that carry kOptionalField; the transfers test both bits.
        kSkipOptionalFields = 0x2,
        kSkipSerializationCallbacks = 0x80,
        kJsonUtility = 0x4000,
        kLoadedObjectLookup = 0x800000,
    };
}
namespace JSONMetaFlags
{
    enum : uint32_t
    {
        // Makes JSONWrite store a uint8_t as true or false instead of a number.
        kBoolByte = 0x100,
        // Tested in the flags passed with the field itself, before the inherited ones are merged
        // in.
        kOptionalField = 0x80000,
        // Makes JSONWrite store 64-bit integers as hex text. Members inherit meta flags, so
        // setting it on a sequence reaches its elements.
        kHex64 = 0x1000000,
    };
}
