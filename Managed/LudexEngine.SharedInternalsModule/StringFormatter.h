// LudexEngine.StringFormatter of "LudexEngine.SharedInternalsModule.dll": composite formatting with
// culture-invariant numbers, which the scripting API uses wherever it builds text from numbers.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    struct StringFormatter : System::Object
    {
        // Items are {index[,alignment][:format]}, "{{" and "}}" stand for braces. Numbers take the standard
        // formats (F, N, E, D, X, G, P, C, R) and custom ones ("0.00", "#,##0", "0.0E+0", "0%", sections split
        // by ';') in the invariant culture; other objects their ToString. A null format raises
        // ArgumentNullException, a bad item FormatException.
        static System::String* Format(System::String* format, ostrel::Array<ostrel::Ref<System::Object>>* args);
        // The text of one argument: values in the invariant culture with an optional format, other
        // objects through ToString, null as the empty string.
        static System::String* ArgumentText(System::Object* value, System::String* format);
    };
}
