// Feeds arbitrary compressed bytes to the LZ4 and LZMA decompressors, whole and in chunks. The
// first byte picks the codec and the chunk size; the LZMA dictionary size is kept small so that
// the fuzzer measures decoding, not the allocation of a vast dictionary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Compression/CompressionTypes.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/Compression/CompressionWriter.h"

namespace
{
    // LZ4, LZ4 HC and LZMA (with and without end mark) of a repetitive text, at a few chunk sizes.
    fuzz_support::Seeds CompressedSeeds()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "block " + std::to_string(i * i) + " of the level data; ";
        fuzz_support::Seeds seeds;
        for (int form = 0; form < 4; ++form)
        {
            dynamic_array<uint8_t> packed(kMemTempAlloc);
            LzmaWriterOptions lzma;
            lzma.writeEndMark = form == 3;
            const bool ok = form == 0 ? CompressLz4(text.data(), text.size(), packed)
                : form == 1
                ? CompressLz4HC(text.data(), text.size(), packed)
                : CompressLzma(text.data(), text.size(), packed, lzma);
            if (!ok)
                continue;
            const uint8_t codec = form >= 2 ? 1 : 0;
            for (uint8_t chunk : {0, 11, 120})
                seeds.push_back(fuzz_support::Prefixed(uint8_t(codec | chunk << 1),
                    std::vector<uint8_t>(packed.begin(), packed.end())));
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(CompressedSeeds())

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
            if (!decompressor->DecompressStream(state, input.data() + consumed, &length, output.data() + produced,
                    &window, last))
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
