// Test support: the obsolete notices scripts read through reflection on managed members.
#pragma once

#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Platform/Ostrel/Ostrel.h"

namespace obsolete_notices
{
    // The message of the one System.ObsoleteAttribute in an attribute set; "" without one, "(several)" when
    // the set holds more than one attribute.
    inline std::string MessageOf(OstrelCustomAttrInfo* info)
    {
        if (info == nullptr)
            return "";
        auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
        ostrel_api_custom_attrs_free(info);
        if (all == nullptr || all->Length() == 0)
            return "";
        if (all->Length() > 1)
            return "(several)";
        if (all->Data()[0]->klass != ostrel::ClassOf<System::ObsoleteAttribute>())
            return "";
        System::String* message = static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get())->get_Message();
        return message != nullptr ? ostrel::ToUTF8(message) : std::string();
    }

    // The notice of every method of that name on the class (overloads must agree); "(no member)" when
    // the class declares no such method.
    inline std::string OfMethod(ostrel::Class* klass, const char* name)
    {
        std::string found = "(no member)";
        void* iterator = nullptr;
        while (OstrelMethod* method = ostrel_api_class_next_method(klass, &iterator))
        {
            if (std::string(ostrel_api_method_name(method)) != name)
                continue;
            const std::string message = MessageOf(ostrel_api_custom_attrs_of_method(method));
            if (found != "(no member)" && found != message)
                return "(overloads differ)";
            found = message;
        }
        return found;
    }

    inline std::string OfField(ostrel::Class* klass, const char* name)
    {
        OstrelField* field = ostrel_api_class_find_field(klass, name);
        return field != nullptr ? MessageOf(ostrel_api_custom_attrs_of_field(field)) : "(no member)";
    }

    inline std::string OfClass(ostrel::Class* klass)
    {
        return MessageOf(ostrel_api_custom_attrs_of_class(klass));
    }
}
