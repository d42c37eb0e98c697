/*
 * Checks the decompressors against data packed by the tool-side writers: choice by type, round
 * trips, LZMA streaming in awkward chunk and window sizes, damaged input and use from several
 * threads. MakeData produces the plain bytes, Lz4 and Lzma pack them, Make creates the
 * decompressor under test and DecompressInChunks drives the streaming interface. The length
 * arguments carry sizes in and counts out, so the tests set them again before a call that follows
 * a successful one. The random generators have fixed seeds, which makes a failure repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Compression/CompressionTypes.h"
#include "Runtime/Utilities/Compression/Lz4Decompressor.h"
#include "Runtime/Utilities/Compression/LzmaDecompressor.h"
#include "Testing/LogCapture.h"
#include "Tools/Compression/CompressionWriter.h"

namespace
{
    // Compressible but not trivial: runs, repeats and noise.
    std::vector<uint8_t> MakeData(size_t size, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i)
        {
            // Blocks of 512 bytes go noise, text, text, and so on. The text moves up by one
            // character value every 4096 bytes, so distant repeats do not match exactly: byte 4096
            // is in a text block at phrase position 16, where 'f' becomes 'g'.
            if ((i / 512) % 3 == 0)
                data[i] = static_cast<uint8_t>(random());
            else
                data[i] = static_cast<uint8_t>("the quick brown fox "[i % 20] + (i / 4096));
        }
        return data;
    }

    std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& array)
    {
        return std::vector<uint8_t>(array.begin(), array.end());
    }

    // hc selects only the encoder; the block format is the same, so one decompressor reads both.
    std::vector<uint8_t> Lz4(const std::vector<uint8_t>& data, bool hc)
    {
        dynamic_array<uint8_t> out(kMemTest);
        // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT; after a
        // failure the caller goes on with whatever was written.
        EXPECT_TRUE(hc ? CompressLz4HC(data.data(), data.size(), out) : CompressLz4(data.data(), data.size(), out));
        return ToVector(out);
    }

    std::vector<uint8_t> Lzma(const std::vector<uint8_t>& data, bool endMark)
    {
        dynamic_array<uint8_t> out(kMemTest);
        LzmaWriterOptions options;
        options.writeEndMark = endMark;
        EXPECT_TRUE(CompressLzma(data.data(), data.size(), out, options));
        return ToVector(out);
    }

    // The object was allocated under a memory label, so plain delete would be the wrong way to
    // free it. unique_ptr does not call the deleter for null, which Make returns for stored or
    // unsupported types.
    struct DecompressorDeleter
    {
        void operator()(IDecompressor* decompressor) const { DestroyDecompressor(decompressor, kMemTest); }
    };
    typedef std::unique_ptr<IDecompressor, DecompressorDeleter> DecompressorPtr;

    DecompressorPtr Make(int type)
    {
        return DecompressorPtr(CreateDecompressor(type, kMemTest));
    }

    // Streams source through the decompressor in chunks of the given sizes (cycled), with output
    // windows of outputWindow bytes. False when the decompressor reports an error.
    bool DecompressInChunks(IDecompressor& decompressor, const std::vector<uint8_t>& source, size_t total,
        const std::vector<size_t>& chunkSizes, size_t outputWindow, std::vector<uint8_t>& out)
    {
        // Must start as null: CreateStreamState takes a non-null value for an existing state to be
        // restarted.
        void* state = nullptr;
        if (!decompressor.CreateStreamState(&state))
            return false;
        out.assign(total, 0);
        size_t consumed = 0;
        size_t produced = 0;
        size_t chunkIndex = 0;
        bool ok = true;
        // The guard bounds the loop when a damaged or truncated stream neither advances nor
        // reports an error.
        for (int guard = 0; guard < 100000 && produced < total; ++guard)
        {
            // A chunk size is only an upper bound on what is offered. Bytes the decompressor did
            // not take are offered again next time, because the source position advances by what
            // was consumed. Once the source is used up the chunk is empty, and calls go on to
            // collect pending output.
            const size_t available = std::min(chunkSizes[chunkIndex++ % chunkSizes.size()], source.size() - consumed);
            size_t sourceLength = available;
            size_t destinationLength = std::min(outputWindow, total - produced);
            // The last chunk: all input given and the window reaches the end of the output.
            const bool last = consumed + available == source.size() && produced + destinationLength == total;
            if (!decompressor.DecompressStream(state, source.data() + consumed, &sourceLength, out.data() + produced,
                    &destinationLength, last))
            {
                ok = false;
                break;
            }
            consumed += sourceLength;
            produced += destinationLength;
            // No progress on the last chunk means no later call can help. On an earlier chunk it
            // is normal, since more input or another window may follow.
            if (last && sourceLength == 0 && destinationLength == 0)
                break;
        }
        decompressor.DestroyStreamState(state);
        // A stream that ends early without an error is still a failure: the whole expected size
        // must have come out.
        return ok && produced == total;
    }
}

TEST(DecompressorTests, DispatchByCompressionType)
{
    LogCapture capture;
    EXPECT_EQ(Make(kCompressionNone), nullptr);
    EXPECT_EQ(capture.Count(), 0u) << "stored data needs no decompressor and logs nothing";

    struct Case
    {
        int type;
        int expected;
    };
    // Type 3 is expected to report 2, because both LZ4 types get the same class.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 2}})
    {
        DecompressorPtr decompressor = Make(c.type);
        ASSERT_NE(decompressor, nullptr) << c.type;
        EXPECT_EQ(decompressor->GetCompressionType(), c.expected) << c.type;
    }
    EXPECT_EQ(capture.Count(), 0u);

    // Type 4 is asked for twice to show that each request logs its own error, not just the first.
    // 63 is the largest value the 6-bit type field can hold.
    for (int type : {4, 4, 63})
        EXPECT_EQ(Make(type), nullptr);
    const std::vector<std::string> expected = {
        "Decompressing this format (4) is not supported on this platform.",
        "Decompressing this format (4) is not supported on this platform.",
        "Decompressing this format (63) is not supported on this platform.",
    };
    EXPECT_EQ(capture.Messages(), expected);
    EXPECT_EQ(capture.CountOfType(LogType_Error), 3u);
}

TEST(DecompressorTests, Lz4RoundTripsAndRefusesHugeLengths)
{
    const std::vector<uint8_t> data = MakeData(100000, 1);
    for (int type : {kCompressionLz4, kCompressionLz4Alt})
    {
        DecompressorPtr decompressor = Make(type);
        // Type 3 is paired with the output of the HC encoder and type 2 with that of the fast one.
        const std::vector<uint8_t> packed = Lz4(data, type == kCompressionLz4Alt);
        std::vector<uint8_t> out(data.size());
        size_t sourceLength = packed.size();
        size_t destinationLength = out.size();
        ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceLength, out.data(), &destinationLength));
        EXPECT_EQ(sourceLength, packed.size());
        EXPECT_EQ(destinationLength, data.size());
        EXPECT_EQ(out, data);

        // Lengths above 0x7FFFFFFE are refused before anything is read, and are left as they were.
        size_t huge = size_t(3) << 30;
        size_t small = 16;
        // The claimed 3221225472 bytes exceed the limit of 2147483646 and also the real buffer, so
        // reading before the check would run past its end.
        EXPECT_FALSE(decompressor->Decompress(packed.data(), &huge, out.data(), &small));
        EXPECT_EQ(huge, size_t(3) << 30);
        EXPECT_EQ(small, 16u);
        sourceLength = packed.size();
        // huge still holds its value after the refused call and now serves as an oversized
        // destination capacity.
        EXPECT_FALSE(decompressor->Decompress(packed.data(), &sourceLength, out.data(), &huge));

        // No incremental mode.
        void* state = nullptr;
        EXPECT_FALSE(decompressor->CreateStreamState(&state));
        size_t length = packed.size();
        size_t produced = out.size();
        EXPECT_FALSE(decompressor->DecompressStream(state, packed.data(), &length, out.data(), &produced, true));
        // state is still null here, and destroying a null state has to be harmless.
        decompressor->DestroyStreamState(state);
    }
}

TEST(DecompressorTests, LzmaRoundTripsWholeAndWithASmallerOutputLimit)
{
    const std::vector<uint8_t> data = MakeData(150000, 2);
    DecompressorPtr decompressor = Make(kCompressionLzma);
    for (bool endMark : {false, true})
    {
        const std::vector<uint8_t> packed = Lzma(data, endMark);
        std::vector<uint8_t> out(data.size());
        size_t sourceLength = packed.size();
        size_t destinationLength = out.size();
        ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceLength, out.data(), &destinationLength));
        EXPECT_EQ(destinationLength, data.size());
        EXPECT_EQ(out, data);
        // Not an equality: the decoder stops as soon as the output is full, so an end mark may be
        // left unread.
        EXPECT_LE(sourceLength, packed.size());

        // An output limit below the stream's size yields exactly the limit.
        std::vector<uint8_t> part(1000);
        sourceLength = packed.size();
        destinationLength = part.size();
        // Stopping at the output limit counts as success because the decoder is told it may finish
        // anywhere in the stream.
        ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceLength, part.data(), &destinationLength));
        EXPECT_EQ(destinationLength, 1000u);
        EXPECT_LT(sourceLength, packed.size());
        // The reported source length includes the five property bytes.
        EXPECT_GE(sourceLength, 5u);
        EXPECT_EQ(0, std::memcmp(part.data(), data.data(), 1000));
    }
}

TEST(DecompressorTests, StreamedLzmaInChunks)
{
    const std::vector<uint8_t> data = MakeData(200000, 3);
    DecompressorPtr decompressor = Make(kCompressionLzma);
    for (bool endMark : {false, true})
    {
        const std::vector<uint8_t> packed = Lzma(data, endMark);

        // Five property bytes alone are consumed and produce nothing.
        void* state = nullptr;
        ASSERT_TRUE(decompressor->CreateStreamState(&state));
        std::vector<uint8_t> out(data.size());
        // Only the length limits this call to the properties; packed holds the whole stream.
        size_t sourceLength = 5;
        size_t destinationLength = out.size();
        ASSERT_TRUE(
            decompressor->DecompressStream(state, packed.data(), &sourceLength, out.data(), &destinationLength, false));
        EXPECT_EQ(sourceLength, 5u);
        EXPECT_EQ(destinationLength, 0u);
        // Re-creating the state restarts the stream: the properties are read again.
        ASSERT_TRUE(decompressor->CreateStreamState(&state));
        // Input starts again at the first byte, properties included. Without the restart the
        // decoder would take those five bytes for compressed data.
        sourceLength = packed.size();
        destinationLength = out.size();
        ASSERT_TRUE(
            decompressor->DecompressStream(state, packed.data(), &sourceLength, out.data(), &destinationLength, true));
        EXPECT_EQ(destinationLength, data.size());
        EXPECT_EQ(out, data);
        decompressor->DestroyStreamState(state);

        // Odd chunk sizes and output windows.
        // The first call must carry the 5 property bytes.
        const std::vector<std::vector<size_t>> chunkings = {{5, 1, 7, 300}, {4096}, {65536, 3}};
        // The sizes repeat in a cycle: {5, 1, 7, 300} offers at most 5, 1, 7, 300, then 5 again.
        // After the properties have been read even one byte is enough, since the decoder keeps an
        // incomplete symbol in its own buffer between calls.
        for (const std::vector<size_t>& chunks : chunkings)
        {
            for (size_t window : {size_t(1000), size_t(65536)})
            {
                std::vector<uint8_t> streamed;
                ASSERT_TRUE(DecompressInChunks(*decompressor, packed, data.size(), chunks, window, streamed))
                    << "end mark " << endMark << ", first chunk " << chunks[0] << ", window " << window;
                EXPECT_EQ(streamed, data);
            }
        }
    }

    void* state = nullptr;
    size_t length = 3;
    size_t produced = 10;
    uint8_t bytes[10] = {0x5D, 0, 0};
    // Refused calls leave the lengths alone, so length is still 3 for the next check. Using one
    // array as source and destination does no harm, as nothing is decoded.
    EXPECT_FALSE(decompressor->DecompressStream(nullptr, bytes, &length, bytes, &produced, true)) << "no state";
    ASSERT_TRUE(decompressor->CreateStreamState(&state));
    EXPECT_FALSE(decompressor->DecompressStream(state, bytes, &length, bytes, &produced, true))
        << "fewer than 5 property bytes";
    // Properties out of range (lc/lp/pb above their limits).
    uint8_t badProperties[5] = {0xFF, 0, 0, 1, 0};
    length = 5;
    // The first property byte packs lc, lp and pb as (pb * 5 + lp) * 9 + lc, which is at most 224;
    // 0xFF is 255, so setting up the decoder fails.
    EXPECT_FALSE(decompressor->DecompressStream(state, badProperties, &length, bytes, &produced, true));
    // The properties were never accepted, so this frees the state without releasing decoder
    // tables.
    decompressor->DestroyStreamState(state);
}

// The last-chunk flag says that no input follows; the output may still come through windows
// smaller than what remains of the stream.
TEST(DecompressorTests, StreamedLzmaLastChunkThroughSmallWindows)
{
    const std::vector<uint8_t> data = MakeData(100000, 6);
    DecompressorPtr decompressor = Make(kCompressionLzma);
    for (bool endMark : {false, true})
    {
        const std::vector<uint8_t> packed = Lzma(data, endMark);
        // The one-byte window is the hardest case: matches are cut in the middle and must resume
        // in the next call.
        for (size_t window : {size_t(1), size_t(1000), size_t(65536)})
        {
            SCOPED_TRACE(testing::Message() << "end mark " << endMark << ", window " << window);
            void* state = nullptr;
            ASSERT_TRUE(decompressor->CreateStreamState(&state));
            std::vector<uint8_t> out(data.size());
            size_t consumed = 0, produced = 0;
            bool ok = true;
            // A one-byte window needs at least 100000 calls for this data, so the guard has to be
            // well above that.
            for (int guard = 0; ok && produced < out.size() && guard < 200000; ++guard)
            {
                // All remaining input is offered each time, which is why the last-chunk flag is
                // true from the first call on.
                size_t sourceLength = packed.size() - consumed;
                size_t destinationLength = std::min(window, out.size() - produced);
                ok = decompressor->DecompressStream(state, packed.data() + consumed, &sourceLength,
                    out.data() + produced, &destinationLength, true);
                consumed += sourceLength;
                produced += destinationLength;
            }
            decompressor->DestroyStreamState(state);
            EXPECT_TRUE(ok);
            EXPECT_EQ(produced, data.size());
            EXPECT_TRUE(out == data);
        }
    }
}

// Once its input is used up the stream may be called with no source at all (as the archive
// reader does); the decoder must not be handed a null buffer. Every cut of a stream's first
// bytes leaves the decoder in a different place, some exactly between two symbols.
TEST(DecompressorTests, StreamedLzmaCalledWithNoSourceAfterItsInputRanOut)
{
    const std::vector<uint8_t> data = MakeData(20000, 7);
    const std::vector<uint8_t> packed = Lzma(data, false);
    DecompressorPtr decompressor = Make(kCompressionLzma);
    std::vector<uint8_t> out(data.size());
    // Cuts start just after the five property bytes. LZMA data opens with five bytes that set up
    // the range coder, so cuts of 6 to 9 end before any symbol can be decoded.
    for (size_t cut = 6; cut < 300; ++cut)
    {
        SCOPED_TRACE(cut);
        void* state = nullptr;
        ASSERT_TRUE(decompressor->CreateStreamState(&state));
        size_t sourceLength = cut;
        size_t produced = out.size();
        ASSERT_TRUE(decompressor->DecompressStream(state, packed.data(), &sourceLength, out.data(), &produced, false));
        // With room for the whole output, the decoder takes every byte offered, even when a symbol
        // is incomplete. Nothing is left to offer again, so the calls below may pass no source.
        ASSERT_EQ(sourceLength, cut);
        for (bool last : {false, true})
        {
            size_t none = 0;
            size_t more = out.size() - produced;
            // A null source is accepted only with a length of 0; with any other length the call
            // fails.
            ASSERT_TRUE(decompressor->DecompressStream(state, nullptr, &none, out.data() + produced, &more, last));
            EXPECT_EQ(none, 0u);
            // A call without input may still deliver output, so its bytes are counted and compared
            // below.
            produced += more;
        }
        // About a third of the data is noise that does not compress, so fewer than 300 input bytes
        // cannot yield all 20000.
        EXPECT_LT(produced, data.size());
        EXPECT_EQ(0, std::memcmp(out.data(), data.data(), produced));
        decompressor->DestroyStreamState(state);
    }
}

// Truncated and corrupted compressed buffers give an error or bytes within the destination, never
// a crash or an access outside the buffers (this runs under the address sanitizer too).
TEST(DecompressorMutationTests, MalformedBlocksFailSafely)
{
    const std::vector<uint8_t> data = MakeData(20000, 4);
    const std::vector<uint8_t> lz4 = Lz4(data, false);
    const std::vector<uint8_t> lzma = Lzma(data, true);
    DecompressorPtr lz4Decompressor = Make(kCompressionLz4);
    DecompressorPtr lzmaDecompressor = Make(kCompressionLzma);
    std::mt19937 random(1234);

    for (int round = 0; round < 300; ++round)
    {
        // Odd rounds use LZMA and even rounds LZ4, while the kind changes every two rounds: 0 and
        // 1 truncate, 2 and 3 overwrite bytes, 4 and 5 flip bits, and 6 starts over. Each codec
        // thus gets every kind 50 times.
        const bool useLzma = round % 2 == 1;
        std::vector<uint8_t> input = useLzma ? lzma : lz4;
        const int kind = (round / 2) % 3;
        if (kind == 0)
        {
            // Truncated (the exact copy buffer, so any overread is caught).
            input.resize(random() % input.size());
        }
        else
        {
            // A few corrupted bytes; the LZMA property bytes stay sane so no vast dictionary is asked for.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i)
            {
                // The modulus shrinks by the same 5 that is added, so the LZMA position runs from
                // 5 to input.size() - 1.
                const size_t at = (useLzma ? 5 : 0) + random() % (input.size() - (useLzma ? 5 : 0));
                input[at] = kind == 1
                    ? static_cast<uint8_t>(random())
                    : static_cast<uint8_t>(input[at] ^ (1u << (random() % 8)));
            }
        }
        // Shortening a vector keeps its capacity, and reads into that spare room could go
        // unnoticed; this asks for a block that ends at the last byte.
        input.shrink_to_fit();
        IDecompressor& decompressor = useLzma ? *lzmaDecompressor : *lz4Decompressor;

        std::vector<uint8_t> out(data.size());
        size_t sourceLength = input.size();
        size_t destinationLength = out.size();
        // Success is not required to be false here: corrupted bytes may still decode to something.
        // Only the reported lengths are checked, not the content.
        if (decompressor.Decompress(input.data(), &sourceLength, out.data(), &destinationLength))
        {
            EXPECT_LE(destinationLength, out.size());
            EXPECT_LE(sourceLength, input.size());
        }
        if (useLzma)
        {
            // The chunk is 5 to 5004 bytes, so that the first call can carry the properties when
            // the input has them. The result is ignored, because either outcome is acceptable for
            // damaged data.
            std::vector<uint8_t> streamed;
            DecompressInChunks(decompressor, input, data.size(), {5 + random() % 5000}, 4096, streamed);
        }
    }
}

// One object may serve several threads because the decompressors have no fields: Decompress works
// on its arguments and locals.
TEST(DecompressorTests, ConcurrentDecompressionOnOneObject)
{
    struct Shared
    {
        std::vector<uint8_t> data;
        std::vector<uint8_t> lz4;
        std::vector<uint8_t> lzma;
        DecompressorPtr lz4Decompressor;
        DecompressorPtr lzmaDecompressor;
        // Atomic because several threads may count a failure at once; the other members are only
        // read once the threads run.
        std::atomic<int> failures{0};
    };
    Shared shared;
    shared.data = MakeData(30000, 5);
    shared.lz4 = Lz4(shared.data, true);
    shared.lzma = Lzma(shared.data, false);
    shared.lz4Decompressor = Make(kCompressionLz4);
    shared.lzmaDecompressor = Make(kCompressionLzma);

    // The lambda captures nothing so that it can convert to a plain function pointer; the shared
    // data arrives through userData.
    auto body = [](void* userData) -> void* {
        Shared& shared = *static_cast<Shared*>(userData);
        std::vector<uint8_t> out(shared.data.size());
        for (int i = 0; i < 20; ++i)
        {
            // Every thread starts with LZMA and alternates, so the four threads make 40 calls on
            // each decompressor.
            const bool useLzma = i % 2 == 0;
            const std::vector<uint8_t>& packed = useLzma ? shared.lzma : shared.lz4;
            IDecompressor& decompressor = useLzma ? *shared.lzmaDecompressor : *shared.lz4Decompressor;
            size_t sourceLength = packed.size();
            size_t destinationLength = out.size();
            if (!decompressor.Decompress(packed.data(), &sourceLength, out.data(), &destinationLength) ||
                out != shared.data)
                shared.failures++;
        }
        return nullptr;
    };
    Thread threads[4];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Run(body, &shared));
    // shared lives on this stack frame, so the threads must have ended before the count is read
    // and the frame goes away.
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.failures.load(), 0);
}
