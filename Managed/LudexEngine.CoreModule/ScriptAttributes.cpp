// Declarations of the script class attributes.
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"

// Registers the attribute types that script classes carry, and the helper that answers the
// engine's questions about them, with the managed type system. Attributes with an empty body are
// plain markers: their presence alone carries the meaning. The others list the fields,
// constructors and accessors that hold their data, which AttributeHelperEngine reads back from a
// script's class.
OSTREL_CLASS(LudexEngine::DisallowMultipleComponent, System::Attribute, Sealed)
{}

OSTREL_CLASS(LudexEngine::RequireComponent, System::Attribute, Sealed)
{
    // Neither constructor fills m_Type2, and the one-type form leaves m_Type1 unset as well, so
    // code that walks the three slots has to expect null.
    OSTREL_FIELDS(m_Type0, m_Type1, m_Type2)
    OSTREL_CTOR(void(System::Type*))
    OSTREL_CTOR(void(System::Type*, System::Type*))
}

OSTREL_CLASS(LudexEngine::DefaultExecutionOrder, System::Attribute, Sealed)
{
    OSTREL_FIELD(m_Order, Private)
    OSTREL_CTOR(void(int32_t))
    OSTREL_METHODS(get_order)
}

OSTREL_CLASS(LudexEngine::ExecuteAlways, System::Attribute, Sealed)
{}
OSTREL_CLASS(LudexEngine::ExecuteInEditMode, System::Attribute, Sealed)
{}
OSTREL_CLASS(LudexEngine::ExcludeFromObjectFactoryAttribute, System::Attribute)
{}
OSTREL_CLASS(LudexEngine::ExcludeFromPresetAttribute, System::Attribute)
{}

OSTREL_CLASS(LudexEngine::RuntimeInitializeOnLoadMethodAttribute, System::Attribute)
{
    OSTREL_FIELD(m_LoadType, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_METHODS(get_loadType, set_loadType)
}

OSTREL_CLASS(LudexEngine::Scripting::PreserveAttribute, System::Attribute)
{}

OSTREL_CLASS(LudexEngine::AttributeHelperEngine, System::Object, Sealed)
{
    OSTREL_METHODS(GetParentTypeDisallowingMultipleInclusion, GetRequiredComponents, CheckIsEditorScript,
        GetDefaultExecutionOrderFor)
    OSTREL_METHOD(GetExecuteMode, Private)
}
