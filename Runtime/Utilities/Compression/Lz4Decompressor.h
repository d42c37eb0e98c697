// One LZ4 block per buffer; there is no incremental mode.
#pragma once

#include "Runtime/Utilities/Compression/CompressionTypes.h"

class Lz4Decompressor : public IDecompressor
{
public:
    // Lengths above this are refused.
    static constexpr size_t kMaxLength = 0x7FFFFFFE;

    int GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationLength) override;
    bool CreateStreamState(void**) override { return false; }
    void DestroyStreamState(void*) override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) override { return false; }
};
