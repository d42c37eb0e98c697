// LZMA: five property bytes followed by the raw stream, whole or in chunks. The decoder's own
// types stay inside the implementation file.
#pragma once

#include "Runtime/Utilities/Compression/CompressionTypes.h"

class LzmaDecompressor : public IDecompressor
{
public:
    static constexpr size_t kPropertiesSize = 5;

    int GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationLength) override;
    bool CreateStreamState(void** state) override;
    void DestroyStreamState(void* state) override;
    bool DecompressStream(void* state, const void* source, size_t* sourceLength, void* destination,
        size_t* destinationLength, bool lastChunk) override;
};
