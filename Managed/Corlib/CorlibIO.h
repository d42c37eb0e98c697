// The core library's text writer and console, the least that redirecting console output needs, and the
// byte stream scripts hand the engine.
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

    enum class SeekOrigin : int32_t
    {
        Begin = 0,
        Current = 1,
        End = 2,
    };

    // A sequence of bytes; each concrete stream says whether it reads and seeks.
    struct Stream : Object
    {
        void _ctor() {}
        OSTREL_DISPATCH(get_CanRead) bool get_CanReadImpl();
        OSTREL_DISPATCH(get_CanSeek) bool get_CanSeekImpl();
        OSTREL_DISPATCH(get_Length) int64_t get_LengthImpl();
        // Up to count bytes into buffer from offset; the number read, 0 at the end.
        OSTREL_DISPATCH(Read) int32_t ReadImpl(ostrel::Array<uint8_t>* buffer, int32_t offset, int32_t count);
        // The new position.
        OSTREL_DISPATCH(Seek) int64_t SeekImpl(int64_t offset, SeekOrigin origin);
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
