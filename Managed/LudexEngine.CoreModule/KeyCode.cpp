#include "Managed/LudexEngine.CoreModule/KeyCode.h"

namespace LudexEngine
{
    namespace
    {
        struct KeyCodeName
        {
            const char* name;
            int32_t code;
        };

#define LUDEX_KEY_CODE_ROW(name, value) {#name, (value)},
        const KeyCodeName kKeyCodeNames[] = {LUDEX_KEY_CODES(LUDEX_KEY_CODE_ROW)};
#undef LUDEX_KEY_CODE_ROW

        char16_t LowerAscii(char16_t c)
        {
            return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        }
    }

    bool KeyCodeFromName(const char16_t* name, int32_t length, int32_t& code)
    {
        for (const KeyCodeName& row : kKeyCodeNames)
        {
            int32_t i = 0;
            while (i < length && row.name[i] != '\0' && LowerAscii(name[i]) == LowerAscii(char16_t(row.name[i])))
                ++i;
            if (i == length && row.name[i] == '\0')
            {
                code = row.code;
                return true;
            }
        }
        return false;
    }
}

// clang-format off
#define LUDEX_KEY_CODE_LITERAL(name, value) ostrel_b.Literal(#name, int64_t(value));
OSTREL_ENUM(LudexEngine::KeyCode)
{
    LUDEX_KEY_CODES(LUDEX_KEY_CODE_LITERAL)
}
#undef LUDEX_KEY_CODE_LITERAL
// clang-format on
