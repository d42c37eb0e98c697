// The core library's text writer and console, the least that redirecting console output needs.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System::IO
{
    // Writes characters; Write(string) and Write(char[], int, int) reach Write(char) unless a
    // writer overrides them. The base class writes nowhere.
    struct TextWriter : Object
    {
        void _ctor() {}
        OSTREL_DISPATCH(WriteChar) void WriteCharImpl(char16_t value);
        OSTREL_DISPATCH(WriteString) void WriteStringImpl(String* value);
        OSTREL_DISPATCH(WriteBuffer)
        void WriteBufferImpl(ostrel::Array<char16_t>* buffer, int32_t index, int32_t count);
        void WriteLine(String* value);
    };
}

namespace System
{
    struct Console : Object
    {
        static inline ostrel::Ref<IO::TextWriter> s_Out;

        static IO::TextWriter* get_Out();
        static void SetOut(IO::TextWriter* newOut);
        static void Write(String* value) { get_Out()->WriteString(value); }
        static void WriteLine(String* value) { get_Out()->WriteLine(value); }
    };
}
