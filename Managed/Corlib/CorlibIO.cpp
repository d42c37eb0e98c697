// Text writers and the console.
#include "Managed/Corlib/CorlibIO.h"

using namespace ostrel;

namespace System::IO
{
    void TextWriter::WriteCharImpl(char16_t) {}

    void TextWriter::WriteStringImpl(String* value)
    {
        for (int32_t i = 0; value != nullptr && i < value->length; ++i)
            WriteChar(value->chars[i]);
    }

    void TextWriter::WriteBufferImpl(ostrel::Array<char16_t>* buffer, int32_t index, int32_t count)
    {
        if (buffer == nullptr)
            Throw(ostrel_api_new_argument_null("buffer"));
        if (index < 0 || count < 0 || int64_t(index) + count > buffer->Length())
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Index and count must refer to a location within the buffer.");
        for (int32_t i = 0; i < count; ++i)
            WriteChar(buffer->Data()[index + i]);
    }

    void TextWriter::WriteLine(String* value)
    {
        WriteString(value);
        WriteString(NewString("\n"));
    }
}

namespace System
{
    IO::TextWriter* Console::get_Out()
    {
        if (s_Out.Get() == nullptr)
            s_Out = New<IO::TextWriter>();
        return s_Out;
    }

    void Console::SetOut(IO::TextWriter* newOut)
    {
        if (newOut == nullptr)
            Throw(ostrel_api_new_argument_null("newOut"));
        s_Out = newOut;
    }
}

// clang-format off
OSTREL_CLASS(System::IO::TextWriter, System::Object, Serializable)
{
    OSTREL_CTOR()
    ostrel_b.template Virtual<&Self::OstrelDispatches_WriteChar, &Self::WriteCharImpl>("Write");
    ostrel_b.template Virtual<&Self::OstrelDispatches_WriteString, &Self::WriteStringImpl>("Write");
    ostrel_b.template Virtual<&Self::OstrelDispatches_WriteBuffer, &Self::WriteBufferImpl>("Write");
    OSTREL_METHOD(WriteLine)
}

OSTREL_ENUM(System::IO::SeekOrigin, Serializable)
{
    OSTREL_ENUM_VALUES(Begin, Current, End)
}

OSTREL_CLASS(System::IO::Stream, System::Object, Abstract | Serializable)
{
    OSTREL_CTOR()
    OSTREL_ABSTRACTS(get_CanRead, get_CanSeek, get_Length, Read, Seek)
}

OSTREL_CLASS(System::Console, System::Object, Sealed)
{
    OSTREL_FIELD(s_Out, Private)
    OSTREL_METHODS(get_Out, SetOut, Write, WriteLine)
}
