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

        // The declaration an override replaces: the nearest ancestor's virtual instance method of
        // that name; null for a method that is not an override.
        OstrelMethod* FindOverriddenMethod(OstrelMethod* method)
        {
            const uint32_t flags = ostrel_api_method_flags(method);
            if ((flags & ostrel::MA_Virtual) == 0 || (flags & ostrel::MA_NewSlot) != 0)
                return nullptr;
            const char* name = ostrel_api_method_name(method);
            const int32_t params = ostrel_api_method_param_count(method);
            for (ostrel::Class* klass = ostrel_api_class_parent(ostrel_api_method_class(method)); klass != nullptr;
                 klass = ostrel_api_class_parent(klass))
            {
                void* iterator = nullptr;
                while (OstrelMethod* base = ostrel_api_class_next_method(klass, &iterator))
                    if (ostrel_api_method_is_instance(base) &&
                        (ostrel_api_method_flags(base) & ostrel::MA_Virtual) != 0 &&
                        ostrel_api_method_param_count(base) == params &&
                        std::strcmp(ostrel_api_method_name(base), name) == 0)
                        return base;
            }
            return nullptr;
        }

        // The display mask of the first attribute of exactly the class among the method's own; false when none.
        bool FindDisplayMask(OstrelMethod* method, ostrel::Class* self, int32_t& mask)
        {
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_method(method);
            if (info == nullptr)
                return false;
            auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(
                ostrel_api_custom_attrs_array(info));
            ostrel_api_custom_attrs_free(info);
            for (int64_t i = 0; all != nullptr && i < all->Length(); ++i)
            {
                System::Object* attribute = all->Data()[i];
                if (attribute != nullptr && attribute->klass == self)
                {
                    mask = static_cast<GUITargetAttribute*>(attribute)->displayMask;
                    return true;
                }
            }
            return false;
        }
    }

    int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type* klass, System::String* methodName)
    {
        if (klass == nullptr || methodName == nullptr)
            return -1;
        OstrelMethod* method = FindInstanceMethod(klass->GetClass(), ostrel::ToUTF8(methodName).c_str());
        // The method's own attributes first, then those it inherits from the declarations it overrides.
        ostrel::Class* self = ostrel::DeclaredClassOf<GUITargetAttribute>();
        for (; method != nullptr; method = FindOverriddenMethod(method))
        {
            int32_t mask = -1;
            if (FindDisplayMask(method, self, mask))
                return mask;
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
