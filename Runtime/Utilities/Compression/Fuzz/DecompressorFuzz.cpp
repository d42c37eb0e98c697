// Feeds arbitrary compressed bytes to the LZ4 and LZMA decompressors, whole and in chunks. The
// first byte picks the codec and the chunk size; the LZMA dictionary size is kept small so that
// the fuzzer measures decoding, not the allocation of a vast dictionary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Utilities/Compression/CompressionTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> input(data + 1, data + size);
    const int type = (control & 1) ? kCompressionLzma : kCompressionLz4;
    if (type == kCompressionLzma && input.size() >= 5)
    {
        input[3] = 0;
        input[4] = 0;
    }
    IDecompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
    std::vector<uint8_t> output(64 * 1024);

    size_t sourceLength = input.size();
    size_t destinationLength = output.size();
    decompressor->Decompress(input.data(), &sourceLength, output.data(), &destinationLength);

    void* state = nullptr;
    if (decompressor->CreateStreamState(&state))
    {
        const size_t chunk = 5 + (control >> 1);
        size_t consumed = 0;
        size_t produced = 0;
        for (int guard = 0; guard < 10000 && produced < output.size(); ++guard)
        {
            size_t length = std::min(chunk, input.size() - consumed);
            size_t window = std::min<size_t>(4096, output.size() - produced);
            const bool last = consumed + length == input.size();
            if (!decompressor->DecompressStream(state, input.data() + consumed, &length, output.data() + produced, &window, last))
                break;
            consumed += length;
            produced += window;
            if (length == 0 && window == 0)
                break;
        }
        decompressor->DestroyStreamState(state);
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
    return 0;
}
