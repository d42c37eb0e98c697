// LudexEngine.StringFormatter of "LudexEngine.SharedInternalsModule.dll": composite formatting with
// culture-invariant numbers, which the scripting API uses wherever it builds text from numbers.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    struct StringFormatter : System::Object
    {
        // Items are {index[,alignment][:format]}, "{{" and "}}" stand for braces. Floats take F<digits>
        // (fixed point) or nothing (shortest round trip), integers D<digits> or nothing; other objects
        // their ToString. A null format raises ArgumentNullException, a bad item FormatException.
        static System::String* Format(System::String* format, ostrel::Array<ostrel::Ref<System::Object>>* args);
    };
}
