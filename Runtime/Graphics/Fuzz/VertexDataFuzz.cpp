// Converting reads of a stored vertex block: the first byte picks the stored form (version 1 with
// the old mask, version 1 records in the old order, version 2, or the current one), the rest is
// read against that form's tree; then every component of every channel is read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/VertexDataWriter.h"

namespace
{
    // Sizes the tree and form arrays and is also the modulus for the selector byte, so a new form
    // needs its own writer call in VertexDataTarget.
    constexpr int kVertexDataFuzzForms = 4;

    // Trees and forms are parallel arrays indexed by stored form. The one block is the destination
    // of every read and keeps its contents between inputs.
    struct VertexDataFuzzState
    {
        VertexData* block;
        TypeTree* trees[kVertexDataFuzzForms];
        dynamic_array<uint8_t>* forms[kVertexDataFuzzForms];
    };

    VertexDataFuzzState& VertexDataTarget()
    {
        // Built once, on first use by the seeds or by an input. The engine setup precedes the
        // first allocation made with LUDEX_NEW.
        static VertexDataFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            VertexDataFuzzState s;
            s.block = LUDEX_NEW(VertexData, kMemVertexData)();
            for (int f = 0; f < kVertexDataFuzzForms; ++f)
            {
                s.trees[f] = LUDEX_NEW(TypeTree, kMemTypeTree)();
                s.forms[f] = LUDEX_NEW(dynamic_array<uint8_t>, kMemVertexData)(kMemVertexData);
            }
            // One 96-byte payload is shared by all four forms, so they differ in their layout and
            // not in their vertex bytes.
            const std::vector<uint8_t> bytes(96, 0x3F);
            WriteVertexDataOldMask(3, 0x1 | 0x4 | 0x8, bytes, *s.trees[0], *s.forms[0]);
            // Empty braces leave a channel unused. Three 32-bit floats fill bytes 0 to 11, so the
            // next channel starts at 12. The last one starts at 16 and takes 16 bytes, making 32
            // per vertex and 64 for two.
            WriteVertexDataRecords(1, 2,
                {{0, 0, kVertexFormatFloat32, 3}, {}, {0, 12, 2, 4}, {}, {}, {0, 16, kVertexFormatFloat32, 4}}, bytes,
                *s.trees[1], *s.forms[1]);
            WriteVertexDataRecords(2, 4, {{0, 0, kVertexFormatFloat32, 3}, {}, {}, {}, {1, 0, 3, 2}}, bytes,
                *s.trees[2], *s.forms[2]);
            // Two streams: in stream 0 three floats and four halves take 12 + 8 = 20 bytes per
            // vertex, and the fourth channel starts again at offset 0 in stream 1.
            WriteVertexDataRecords(3, 2,
                {{0, 0, kVertexFormatFloat32, 3}, {0, 12, kVertexFormatFloat16, 4}, {}, {1, 0, kVertexFormatUNorm8, 4}},
                bytes, *s.trees[3], *s.forms[3]);
            return s;
        }();
        return state;
    }

    fuzz_support::Seeds VertexDataSeeds()
    {
        fuzz_support::Seeds seeds;
        VertexDataFuzzState& state = VertexDataTarget();
        for (uint8_t f = 0; f < kVertexDataFuzzForms; ++f)
        {
            // Puts the form number in front, so the entry point reads the seed against the tree it
            // was written with.
            std::vector<uint8_t> seed(1, f);
            seed.insert(seed.end(), state.forms[f]->begin(), state.forms[f]->end());
            seeds.push_back(seed);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(VertexDataSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    VertexDataFuzzState& state = VertexDataTarget();
    VertexData& block = *state.block;
    // The remainder makes every first byte valid, for example 6 % 4 = 2 for the version 2 tree.
    ReadVertexDataConverting(block, *state.trees[data[0] % kVertexDataFuzzForms], data + 1, size - 1);
    uint32_t sum = 0;
    // A block left without data ends the loop before any channel is asked for.
    for (int c = 0; c < kVertexChannelCount && block.GetData() != nullptr; ++c)
    {
        if (!block.HasChannel(c))
            continue;
        // The size of one vertex's value in this channel, so the inner loop stays off the
        // neighbouring channels in the same stream.
        const uint32_t bytes = GetChannelByteSize(block.GetChannel(c));
        for (uint32_t v = 0; v < block.GetVertexCount(); ++v)
        {
            const uint8_t* p = block.GetChannelData(c, v).data;
            // Unsigned addition wraps, so a large vertex count cannot overflow the sum in an
            // undefined way.
            for (uint32_t b = 0; b < bytes; ++b)
                sum += p[b];
        }
    }
    (void)sum;
    return 0;
}
