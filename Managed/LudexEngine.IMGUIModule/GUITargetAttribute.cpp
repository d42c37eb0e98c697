#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type*, System::String*)
    {
        return -1;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUITargetAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELD(displayMask, Internal)
    OSTREL_METHOD(GetGUITargetAttrValue, Private)
}
// clang-format on
