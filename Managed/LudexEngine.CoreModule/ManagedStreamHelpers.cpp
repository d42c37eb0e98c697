/*
 * Forwards read, seek and length requests to a managed stream and stores each answer through an
 * address supplied by the caller. Each entry point first runs one shared argument check, which
 * throws before the operation starts, so a rejected call leaves the result slot untouched. The
 * slot's width depends on the operation: a read needs room for 32 bits, a seek or a length for 64.
 */
#include "Managed/LudexEngine.CoreModule/ManagedStreamHelpers.h"

namespace LudexEngine
{
    namespace
    {
        enum StreamNeed
        {
            kStreamReads,
            kStreamSeeks,
        };

        // The order decides which exception a caller sees: a zero address is reported before a
        // null stream. The null test must also precede the capability queries, which are made on
        // the stream itself.
        void ValidateStreamArguments(System::IO::Stream* stream, System::IntPtr returnValueAddress, StreamNeed need)
        {
            if (returnValueAddress.value == nullptr)
                ostrel::ThrowNew("System", "ArgumentException",
                    "Return value address cannot be 0.\nParameter name: returnValueAddress");
            if (stream == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("stream"));
            if (need == kStreamReads && !stream->get_CanRead())
                ostrel::ThrowNew("System", "ArgumentException",
                    "Stream does not support reading.\nParameter name: stream");
            if (need == kStreamSeeks && !stream->get_CanSeek())
                ostrel::ThrowNew("System", "ArgumentException",
                    "Stream does not support seeking.\nParameter name: stream");
        }
    }

    void ManagedStreamHelpers::ManagedStreamRead(ostrel::Array<uint8_t>* buffer, int32_t offset, int32_t count,
        System::IO::Stream* stream, System::IntPtr returnValueAddress)
    {
        ValidateStreamArguments(stream, returnValueAddress, kStreamReads);
        *static_cast<int32_t*>(returnValueAddress.value) = stream->Read(buffer, offset, count);
    }

    void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, System::IO::Stream* stream,
        System::IntPtr returnValueAddress)
    {
        ValidateStreamArguments(stream, returnValueAddress, kStreamSeeks);
        *static_cast<int64_t*>(
            returnValueAddress.value) = stream->Seek(offset, static_cast<System::IO::SeekOrigin>(origin));
    }

    void ManagedStreamHelpers::ManagedStreamLength(System::IO::Stream* stream, System::IntPtr returnValueAddress)
    {
        // Length is held to the seek requirement, so a stream that can be read but not seeked
        // passes ManagedStreamRead and is rejected here.
        ValidateStreamArguments(stream, returnValueAddress, kStreamSeeks);
        *static_cast<int64_t*>(returnValueAddress.value) = stream->get_Length();
    }
}

OSTREL_CLASS(LudexEngine::ManagedStreamHelpers, System::Object, Sealed)
{
    OSTREL_METHODS(ManagedStreamRead, ManagedStreamSeek, ManagedStreamLength)
}
