// System.Object's methods, which every managed class inherits.
#include <functional>
#include <string>

#include "Platform/Ostrel/Ostrel.h"

namespace ostrel
{
    bool Object::Equals(Object* other) { return this == other; }

    int32_t Object::GetHashCode()
    {
        // Objects never move, so the address is stable.
        uintptr_t address = reinterpret_cast<uintptr_t>(this);
        return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
    }

    TypeObject* Object::GetType() { return static_cast<TypeObject*>(ostrel_api_type_object(ostrel_api_class_type(klass))); }

    String* Object::ToString() { return ostrel_api_new_string_wrapper(ostrel_api_type_name(ostrel_api_class_type(klass))); }

    String* Exception::ToString()
    {
        std::string text = ostrel_api_type_name(ostrel_api_class_type(klass));
        if (_message.Get() != nullptr)
        {
            text += ": ";
            const String* m = _message.Get();
            for (int32_t i = 0; i < m->length; ++i)
            {
                uint32_t c = m->chars[i];
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m->length && m->chars[i + 1] >= 0xDC00 && m->chars[i + 1] <= 0xDFFF)
                    c = 0x10000 + ((c - 0xD800) << 10) + (m->chars[++i] - 0xDC00);
                else if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0xFFFD;
                if (c < 0x80)
                    text += char(c);
                else if (c < 0x800)
                    text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
                else if (c < 0x10000)
                    text += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
                else
                    text += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                        char(0x80 | (c & 0x3F))};
            }
        }
        return ostrel_api_new_string_len(text.data(), uint32_t(text.size()));
    }
}
