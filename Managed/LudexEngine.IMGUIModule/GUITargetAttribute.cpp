#include <cstring>
#include <string>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // The instance method of that name (any visibility), searched from the class up.
        OstrelMethod* FindInstanceMethod(ostrel::Class* klass, const char* name)
        {
            for (; klass != nullptr; klass = ostrel_api_class_parent(klass))
            {
                void* iterator = nullptr;
                while (OstrelMethod* method = ostrel_api_class_next_method(klass, &iterator))
                    if (ostrel_api_method_is_instance(method) && std::strcmp(ostrel_api_method_name(method), name) == 0)
                        return method;
            }
            return nullptr;
        }
    }

    int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type* klass, System::String* methodName)
    {
        if (klass == nullptr || methodName == nullptr)
            return -1;
        OstrelMethod* method = FindInstanceMethod(klass->GetClass(), ostrel::ToUTF8(methodName).c_str());
        OstrelCustomAttrInfo* info = method != nullptr ? ostrel_api_custom_attrs_of_method(method) : nullptr;
        if (info == nullptr)
            return -1;
        auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
        ostrel_api_custom_attrs_free(info);
        ostrel::Class* self = ostrel::DeclaredClassOf<GUITargetAttribute>();
        for (int64_t i = 0; all != nullptr && i < all->Length(); ++i)
        {
            System::Object* attribute = all->Data()[i];
            if (attribute != nullptr && attribute->klass == self)
                return static_cast<GUITargetAttribute*>(attribute)->displayMask;
        }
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
