// Bodies and declarations of the decoration attributes and small core types.
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"

namespace LudexEngine::Internal
{
    // Equality depends on the wrapped value: two attributes holding a boxed 5 are equal, and two
    // holding null are equal too. Null or an object of another type fails the cast and gives
    // false.
    bool DefaultValueAttribute::EqualsImpl(System::Object* other)
    {
        auto* attribute = ostrel::As<DefaultValueAttribute>(other);
        if (attribute == nullptr)
            return false;
        // The own null value is settled here, because the last line calls Equals on it. A null on
        // the other side is passed on as the argument.
        if (DefaultValue.Get() == nullptr)
            return attribute->DefaultValue.Get() == nullptr;
        return DefaultValue->Equals(attribute->DefaultValue);
    }
    int32_t DefaultValueAttribute::GetHashCodeImpl()
    {
        if (DefaultValue.Get() == nullptr)
            return System::Object::GetHashCodeImpl();
        // Hashing the wrapped value keeps this in step with EqualsImpl: attributes whose non-null
        // values are equal get the same hash.
        return DefaultValue->GetHashCode();
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Internal, "LudexEngine.CoreModule.dll", "LudexEngine.Internal")
OSTREL_NAMESPACE(LudexEngine::Experimental::LowLevel, "LudexEngine.CoreModule.dll", "LudexEngine.Experimental.LowLevel")

OSTREL_CLASS(LudexEngine::PropertyAttribute, System::Attribute, Abstract)
{
    // The class is abstract, so this constructor serves derived attributes such as HeaderAttribute
    // and TooltipAttribute.
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::HeaderAttribute, LudexEngine::PropertyAttribute)
{
    OSTREL_FIELDS(header)
    OSTREL_CTOR(void(System::String*))
}

OSTREL_CLASS(LudexEngine::ComponentMenuAttribute, System::Attribute)
{
    OSTREL_FIELDS(menuPath, menuOrder)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, int32_t))
}

OSTREL_CLASS(LudexEngine::TooltipAttribute, LudexEngine::PropertyAttribute)
{
    OSTREL_FIELDS(tooltip)
    OSTREL_CTOR(void(System::String*))
}

OSTREL_CLASS(LudexEngine::IntRangeAttribute, LudexEngine::PropertyAttribute)
{
    OSTREL_FIELDS(minimum, maximum)
    OSTREL_CTOR(void(int32_t, int32_t))
}

OSTREL_CLASS(LudexEngine::EngineVersionAttribute, System::Attribute)
{
    OSTREL_FIELDS(version)
    OSTREL_CTOR(void(System::String*))
}

// Derives directly from System::Attribute, so a lookup by PropertyAttribute does not find it,
// unlike HeaderAttribute or IntRangeAttribute.
OSTREL_CLASS(LudexEngine::SpaceAttribute, System::Attribute)
{
    OSTREL_FIELDS(height)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(float))
}

OSTREL_CLASS(LudexEngine::HelpURLAttribute, System::Attribute)
{
    // The registered constructor takes no arguments, so the URL is not supplied through it.
    OSTREL_FIELD(m_Url, Internal)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::HideInInspector, System::Attribute)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::ExtensionOfNativeClassAttribute, System::Attribute, Sealed)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::PreloadData, System::Object, Sealed)
{
    OSTREL_METHOD(PreloadDataDontStripMe, Private)
}

OSTREL_STRUCT(LudexEngine::Keyframe, Serializable)
{
    // Note the order: m_WeightedMode stands between the tangents and the two weights.
    OSTREL_FIELD(m_Time, Private)
    OSTREL_FIELD(m_Value, Private)
    OSTREL_FIELD(m_InTangent, Private)
    OSTREL_FIELD(m_OutTangent, Private)
    OSTREL_FIELD(m_WeightedMode, Private)
    OSTREL_FIELD(m_InWeight, Private)
    OSTREL_FIELD(m_OutWeight, Private)
    OSTREL_CTOR(void(float, float))
    OSTREL_CTOR(void(float, float, float, float))
    OSTREL_METHODS(get_time)
}

// Equals and GetHashCode are registered as overrides together; hashed collections need both to
// follow the same value.
OSTREL_CLASS(LudexEngine::Internal::DefaultValueAttribute, System::Attribute)
{
    OSTREL_FIELD(DefaultValue, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Value)
    OSTREL_OVERRIDES(Equals, GetHashCode)
}

OSTREL_CLASS(LudexEngine::Internal::ExcludeFromDocsAttribute, System::Attribute, Sealed)
{
    OSTREL_CTOR()
}

// Registers no members of its own; it serves here as the enclosing type of the UpdateFunction
// delegate.
OSTREL_STRUCT(LudexEngine::Experimental::LowLevel::PlayerLoopSystem)
{
}

OSTREL_CLASS(LudexEngine::Experimental::LowLevel::PlayerLoopSystem::UpdateFunction, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
