// The core module's value types and attributes that script fields are serialized with: the engine
// value types (laid out exactly as they are streamed), the field attributes and the serialization
// callback interface.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct Vector2
    {
        float x, y;
    };
    struct Vector2Int
    {
        int32_t m_X, m_Y;
    };
    struct Vector3
    {
        float x, y, z;
    };
    struct Vector3Int
    {
        int32_t m_X, m_Y, m_Z;
    };
    struct Vector4
    {
        float x, y, z, w;
    };
    struct Quaternion
    {
        float x, y, z, w;
    };
    struct Color
    {
        float r, g, b, a;
    };
    struct Color32
    {
        uint8_t r, g, b, a;
    };
    struct Rect
    {
        float m_XMin, m_YMin, m_Width, m_Height;
    };
    struct RectInt
    {
        int32_t m_XMin, m_YMin, m_Width, m_Height;
    };
    struct Bounds
    {
        Vector3 m_Center, m_Extents;
    };
    struct BoundsInt
    {
        Vector3Int m_Position, m_Size;
    };
    // Column-major: mRC is row R, column C.
    struct Matrix4x4
    {
        float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    };
    struct LayerMask
    {
        int32_t m_Mask;
    };
    struct PropertyName
    {
        int32_t id;
    };
    namespace Rendering
    {
        struct SphericalHarmonicsL2
        {
            float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
            float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
            float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
        };
    }

    // A private field marked with it is serialized.
    struct SerializeField : System::Attribute
    {
    };
    // The field is serialized by reference: shared objects stay shared, null stays null.
    struct SerializeReference : System::Attribute
    {
    };
    // Every private field of a class marked with it is serialized.
    struct SerializePrivateVariables : System::Attribute
    {
    };

    struct ISerializationCallbackReceiver : System::Object
    {
        OSTREL_DISPATCH(OnBeforeSerialize) void OnBeforeSerializeImpl();
        OSTREL_DISPATCH(OnAfterDeserialize) void OnAfterDeserializeImpl();
    };
}
