/*
 * Checks how the builder cuts pieces into chunks and what its finished string looks like, then the
 * core::string operations of erasing and of copying from a view. Chunk lengths are read through
 * GetChunks, so the tests see the layout and not just the joined text. Block sizes are asked of
 * the allocator, which shows that a string takes its length plus one byte for the terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/StringBuilder.h"

namespace
{
    // Cycles through the alphabet, starting offset letters in. Passing the length so far as offset
    // makes successive pieces continue one sequence, so a lost or misplaced byte shows. No zero
    // byte occurs, which the terminated append relies on.
    std::string Pattern(size_t n, size_t offset = 0)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char('a' + (i + offset) % 26);
        return s;
    }

    std::vector<uint64_t> ChunkLengths(const StringBuilder& builder)
    {
        std::vector<uint64_t> lengths;
        for (const StringBuilder::Chunk& chunk : builder.GetChunks())
            lengths.push_back(chunk.length);
        return lengths;
    }
}

TEST(StringBuilder, EmptyPiecesAllocateNothing)
{
    StringBuilder builder(512, kMemDefault);
    // Covers the early returns: an empty text, a zero length with a valid pointer, and a null
    // pointer, which selects the const char* overload.
    builder.Append("").Append("x", 0).Append(nullptr);
    EXPECT_TRUE(builder.GetChunks().empty());
    const core::string text = builder.ToString();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(kMemDefault, text.get_memory_label());
}

TEST(StringBuilder, PiecesFillFixedChunksInOrder)
{
    struct Case
    {
        std::vector<size_t> pieces;
        std::vector<uint64_t> chunks;
        uint64_t finished;
    };
    // The finished length leaves out the last chunk even when it is full, hence 0 for a single
    // piece of 512. In the last case 500 + 30 spills 18 bytes into the second chunk; of the next
    // 1000, 494 fill it and 506 go into the third.
    const Case cases[] = {
        {{1300}, {512, 512, 276}, 1024},
        {{512}, {512}, 0},
        {{512, 1}, {512, 1}, 512},
        {{2, 1, 2}, {5}, 0},
        {{500, 30, 1000}, {512, 512, 506}, 1024},
    };
    for (const Case& c : cases)
    {
        // The counted and the terminated append have separate loops and must cut the text at the
        // same places.
        for (bool terminated : {false, true})
        {
            StringBuilder builder(512, kMemDefault);
            std::string expected;
            for (size_t n : c.pieces)
            {
                const std::string piece = Pattern(n, expected.size());
                if (terminated)
                    builder.Append(piece.c_str());
                else
                    builder.Append(piece.data(), piece.size());
                expected += piece;
            }
            EXPECT_EQ(c.chunks, ChunkLengths(builder)) << c.pieces.size() << " pieces, terminated " << terminated;
            EXPECT_EQ(c.finished, builder.GetFinishedLength());
            for (const StringBuilder::Chunk& chunk : builder.GetChunks())
            {
                EXPECT_EQ(512u, chunk.capacity);
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(chunk.data) % 16);
            }
            EXPECT_EQ(expected, std::string(builder.ToString().c_str()));
        }
    }
}

TEST(StringBuilder, ResultHasExactSizeAndBuilderGoesOn)
{
    // Chunks of 8 split the 21 characters into 8, 8 and 5, so the result has to be joined across
    // chunk borders.
    StringBuilder builder(8, kMemDefault);
    builder.Append("0123456789").Append("\n").Append("abcdefghij");
    const core::string first = builder.ToString();
    EXPECT_EQ(first, builder.ToString());
    EXPECT_EQ(21u, first.size());
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
    EXPECT_EQ(22u, allocator->GetPtrSize(first.c_str()));
    builder.Append("!");
    EXPECT_STREQ("0123456789\nabcdefghij!", builder.ToString().c_str());
    EXPECT_STREQ("0123456789\nabcdefghij", first.c_str());

    StringBuilder small(512, kMemDefault);
    small.Append("short");
    // The length of the text decides whether the result is inline, not the 512-byte chunk it came
    // from.
    EXPECT_TRUE(small.ToString().is_inline());
}

TEST(CoreStringErase, CutsInPlaceAndKeepsStorage)
{
    core::string s("abcdef");
    s.erase(1, 2);
    EXPECT_STREQ("adef", s.c_str());
    // The terminator has to move along with the tail, from index 6 to 4.
    EXPECT_EQ('\0', s.c_str()[4]);

    core::string owned("a text long enough for a heap block", kMemDefault);
    const char* block = owned.c_str();
    const size_t capacity = owned.capacity();
    // A count of npos means up to the end; the emptied string still keeps its block and capacity.
    owned.erase(0, core::string::npos);
    EXPECT_TRUE(owned.empty());
    EXPECT_EQ(block, owned.c_str());
    EXPECT_EQ(capacity, owned.capacity());
}

TEST(CoreStringErase, ReferenceIsCopiedOnlyWhenSomethingIsCut)
{
    static const char kText[] = "twenty characters!!!";
    core::string ref = core::string_ref(kText);
    // A zero count and a start at the end both remove nothing, so the string may go on pointing at
    // kText.
    ref.erase(3, 0);
    ref.erase(ref.size(), 5);
    EXPECT_TRUE(ref.is_reference());
    EXPECT_EQ(kText, ref.c_str());

    // Cuts "twenty " (7 characters). The text outside must stay as it is, so the string first
    // needs storage of its own.
    ref.erase(0, 7);
    EXPECT_FALSE(ref.is_reference());
    EXPECT_STREQ("characters!!!", ref.c_str());
    EXPECT_STREQ("twenty characters!!!", kText);
}

TEST(CoreStringFromReference, CopiesUnderTheGivenLabel)
{
    // The views end in the middle of this array, so a copy has to stop at the given length and add
    // its own terminator.
    const char bytes[] = "0123456789abcdefXYZ";
    const core::string fifteen(std::string_view(bytes, 15), kMemDefault);
    EXPECT_TRUE(fifteen.is_inline());
    const core::string sixteen(std::string_view(bytes, 16), kMemDefault);
    EXPECT_FALSE(sixteen.is_inline() || sixteen.is_reference());
    EXPECT_EQ(17u, GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(sixteen.c_str()));
    EXPECT_EQ(kMemDefault, sixteen.get_memory_label());
    EXPECT_STREQ("0123456789abcdef", sixteen.c_str());
    const core::string empty(std::string_view(nullptr, 0), kMemDefault);
    EXPECT_TRUE(empty.empty());
}
