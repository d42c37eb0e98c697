#include "Runtime/Utilities/Compression/LzmaDecompressor.h"

#include <cstddef>
#include <cstring>
#include <stddef.h>
#include <string.h>

#include "Runtime/Allocator/MemoryMacros.h"

// The decoder of the LZMA SDK is compiled here, once, inside a namespace of its own so that its
// global typedefs (Byte, UInt32, UInt64, Bool...) never meet the engine's. LUDEX_LZMA_SDK_DIR names
// the SDK's folder under the system include directory.
#ifndef LUDEX_LZMA_SDK_DIR
#error "LUDEX_LZMA_SDK_DIR must name the folder of the LZMA SDK sources"
#endif
namespace lzma_sdk
{
#include <lzma/LzmaDec.c>
}

namespace
{
    void* SdkAlloc(void*, size_t size)
    {
        return MallocInternal(size, 16, kMemFile, kAllocateOptionMayFail, __FILE__, __LINE__);
    }

    void SdkFree(void*, void* address)
    {
        if (address)
            FreeWithLabel(address, kMemFile);
    }

    lzma_sdk::ISzAlloc s_Allocator = {&SdkAlloc, &SdkFree};

    struct LzmaStreamState
    {
        lzma_sdk::CLzmaDec decoder;
        bool propertiesRead;
    };
}

bool LzmaDecompressor::Decompress(const void* source, size_t* sourceLength, void* destination,
    size_t* destinationLength)
{
    if (*sourceLength < kPropertiesSize)
        return false;
    const lzma_sdk::Byte* bytes = static_cast<const lzma_sdk::Byte*>(source);
    lzma_sdk::SizeT inputLength = *sourceLength - kPropertiesSize;
    lzma_sdk::SizeT outputLength = *destinationLength;
    lzma_sdk::ELzmaStatus status;
    const lzma_sdk::SRes result = lzma_sdk::LzmaDecode(static_cast<lzma_sdk::Byte*>(destination), &outputLength,
        bytes + kPropertiesSize, &inputLength, bytes, static_cast<unsigned>(kPropertiesSize), lzma_sdk::LZMA_FINISH_ANY,
        &status, &s_Allocator);
    if (result != SZ_OK)
        return false;
    *sourceLength = inputLength + kPropertiesSize;
    *destinationLength = outputLength;
    return true;
}

bool LzmaDecompressor::CreateStreamState(void** state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(*state);
    if (!stream)
        stream = static_cast<LzmaStreamState*>(LUDEX_MALLOC(kMemFile, sizeof(LzmaStreamState)));
    else if (stream->propertiesRead)
        lzma_sdk::LzmaDec_Free(&stream->decoder, &s_Allocator);
    stream->propertiesRead = false;
    LzmaDec_Construct(&stream->decoder);
    *state = stream;
    return true;
}

void LzmaDecompressor::DestroyStreamState(void* state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (!stream)
        return;
    if (stream->propertiesRead)
        lzma_sdk::LzmaDec_Free(&stream->decoder, &s_Allocator);
    LUDEX_FREE(kMemFile, stream);
}

// The last-chunk flag only says that no input follows: the output may still come through windows
// smaller than what remains, so the decoder never insists on the stream ending at a window's end.
bool LzmaDecompressor::DecompressStream(void* state, const void* source, size_t* sourceLength, void* destination,
    size_t* destinationLength, bool /*lastChunk*/)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (!stream || (!source && *sourceLength != 0))
        return false;
    // The decoder copies from its input even when there is none left; it never gets a null one.
    static const lzma_sdk::Byte kNoInput = 0;
    const lzma_sdk::Byte* input = source ? static_cast<const lzma_sdk::Byte*>(source) : &kNoInput;
    size_t consumed = 0;
    if (!stream->propertiesRead)
    {
        if (*sourceLength < kPropertiesSize)
            return false;
        if (lzma_sdk::LzmaDec_Allocate(&stream->decoder, input, static_cast<unsigned>(kPropertiesSize), &s_Allocator) !=
            SZ_OK)
            return false;
        lzma_sdk::LzmaDec_Init(&stream->decoder);
        stream->propertiesRead = true;
        consumed = kPropertiesSize;
    }

    lzma_sdk::Byte* output = static_cast<lzma_sdk::Byte*>(destination);
    size_t produced = 0;
    while (produced < *destinationLength)
    {
        lzma_sdk::SizeT inputLength = *sourceLength - consumed;
        lzma_sdk::SizeT outputLength = *destinationLength - produced;
        lzma_sdk::ELzmaStatus status;
        const lzma_sdk::SRes result = lzma_sdk::LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outputLength,
            input + consumed, &inputLength, lzma_sdk::LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inputLength;
        produced += outputLength;
        if (status == lzma_sdk::LZMA_STATUS_FINISHED_WITH_MARK || status == lzma_sdk::LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // No progress either way: stop rather than spin.
        if (inputLength == 0 && outputLength == 0)
            break;
    }
    *sourceLength = consumed;
    *destinationLength = produced;
    return true;
}
