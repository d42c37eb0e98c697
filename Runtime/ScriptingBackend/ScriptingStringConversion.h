// The stack room for the UTF-8 form of a managed string; the conversion is Runtime/Utilities/UTF8.h's.
#pragma once

#include <cstddef>

namespace ScriptingApi
{
    // Strings whose UTF-8 form fits (4 bytes per unit, up to 499 units) convert on the stack.
    constexpr size_t kStringToUTF8StackBytes = 1999;
}
