// Declarations of the core module's serialization value types and attributes.
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        // Registers the value types, attributes and callback interface used in script
        // serialization, and forwards the layer lookup by name to the engine. The field lists
        // repeat the header's members in their declared order. Apart from that one lookup the
        // types only carry data.
        LUDEX_ICALL_STUB(s_LayerMaskNameToLayer, LudexEngine_LayerMask, NameToLayer)
    }

    int32_t LayerMask::NameToLayer(System::String* layerName)
    {
        return s_LayerMaskNameToLayer(layerName);
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::RectInt, Serializable)
{
    OSTREL_FIELD(m_XMin, Private)
    OSTREL_FIELD(m_YMin, Private)
    OSTREL_FIELD(m_Width, Private)
    OSTREL_FIELD(m_Height, Private)
}
OSTREL_STRUCT(LudexEngine::BoundsInt, Serializable)
{
    OSTREL_FIELD(m_Position, Private)
    OSTREL_FIELD(m_Size, Private)
}
OSTREL_STRUCT(LudexEngine::LayerMask)
{
    // The two op_Implicit entries share a name, so each is picked by its full signature. The
    // integer 5 becomes LayerMask{5}, which converts back to 5.
    OSTREL_FIELD(m_Mask, Private)
    OSTREL_METHODS(NameToLayer)
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::LayerMask(int32_t))
    OSTREL_STATIC_OVERLOAD(op_Implicit, int32_t(LudexEngine::LayerMask))
}
OSTREL_STRUCT(LudexEngine::PropertyName)
{
    OSTREL_FIELD(id, Private)
}
OSTREL_STRUCT(LudexEngine::Rendering::SphericalHarmonicsL2, Serializable)
{
    // Three runs of nine floats, 27 in all, or 108 bytes.
    OSTREL_FIELDS(shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8, shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7,
        shg8, shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8)
}

OSTREL_CLASS(LudexEngine::SerializeField, System::Attribute, Sealed) {}
OSTREL_CLASS(LudexEngine::SerializeReference, System::Attribute, Sealed) {}
OSTREL_CLASS(LudexEngine::SerializePrivateVariables, System::Attribute, Sealed) {}

OSTREL_NAMESPACE(LudexEngine::Serialization, "LudexEngine.CoreModule.dll", "LudexEngine.Serialization")

OSTREL_CLASS(LudexEngine::Serialization::FormerlySerializedAsAttribute, System::Attribute, Sealed)
{
    // The constructor without arguments leaves m_oldName unset, so get_oldName can return null.
    OSTREL_FIELD(m_oldName, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHOD(get_oldName)
}

OSTREL_INTERFACE(LudexEngine::ISerializationCallbackReceiver)
{
    // Both callbacks are abstract, so an implementing class has to supply both.
    OSTREL_ABSTRACT(OnBeforeSerialize)
    OSTREL_ABSTRACT(OnAfterDeserialize)
}
