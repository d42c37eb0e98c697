// The core module's value types and attributes that script fields are serialized with: the engine
// value types (laid out exactly as they are streamed), the field attributes and the serialization
// callback interface.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct RectInt
    {
        int32_t m_XMin, m_YMin, m_Width, m_Height;
    };
    struct BoundsInt
    {
        Vector3Int m_Position, m_Size;
    };
    struct LayerMask
    {
        int32_t m_Mask;
        // The index of the layer of this name; -1 when no layer has it.
        static int32_t NameToLayer(System::String* layerName);
        // The mask and the record convert into each other unchanged.
        static LayerMask op_Implicit(int32_t intVal) { return LayerMask{intVal}; }
        static int32_t op_Implicit(LayerMask mask) { return mask.m_Mask; }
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

    namespace Serialization
    {
        // A key the field was stored under before: read when stored data lacks the field's own name.
        // A field may carry several.
        struct FormerlySerializedAsAttribute : System::Attribute
        {
            ostrel::Ref<System::String> m_oldName;

            void _ctor() {}
            void _ctor(System::String* oldName) { m_oldName = oldName; }
            System::String* get_oldName() { return m_oldName; }
        };
    }

    struct ISerializationCallbackReceiver : System::Object
    {
        OSTREL_DISPATCH(OnBeforeSerialize) void OnBeforeSerializeImpl();
        OSTREL_DISPATCH(OnAfterDeserialize) void OnAfterDeserializeImpl();
    };
}
