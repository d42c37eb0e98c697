// Declarations of the script class attributes.
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"

OSTREL_CLASS(LudexEngine::DisallowMultipleComponent, System::Attribute, Sealed)
{}

OSTREL_CLASS(LudexEngine::RequireComponent, System::Attribute, Sealed)
{
    OSTREL_FIELDS(m_Type0, m_Type1, m_Type2)
}

OSTREL_CLASS(LudexEngine::DefaultExecutionOrder, System::Attribute, Sealed)
{
    OSTREL_FIELD(m_Order, Private)
}
