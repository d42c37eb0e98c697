/*
 * Writes small structures into a byte image with BlobWrite and checks where each value lands. A
 * pointer is stored as the distance from its own position to its target, so the first test can
 * copy the image to another address and still follow each pointer by adding the stored value to
 * the place it was read from. The second test drives Push, the transfers and Pop by hand, then
 * looks at a null pointer in a writer with 4-byte pointers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/Blobification/BlobWrite.h"

namespace
{
    struct Floats
    {
        int32_t a = 0;
        int32_t b = 0;
        float* values = nullptr;
        // Passed as the length of values but not written itself, so next follows values directly
        // in the image, at 16.
        uint32_t count = 0;
        Floats* next = nullptr;

        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(a, "a");
            t.Transfer(b, "b");
            t.TransferOffsetPtr(values, count, 8);
            // A null next passes a count of 0, which ends the chain; a child counts as one
            // element.
            t.TransferOffsetPtr(next, next ? 1 : 0, 8);
        }
    };

    struct Small
    {
        int32_t a = 1;
        int32_t b = 2;
        float* values = nullptr;
    };

    // Goes through memcpy because the address may be unaligned for T: the moved image starts 5
    // bytes into its buffer.
    template<class T>
    T At(const uint8_t* image, int64_t position)
    {
        T v;
        std::memcpy(&v, image + position, sizeof(T));
        return v;
    }
}

TEST(BlobWrite, OffsetPointersAreRelativeAndSurviveACopy)
{
    float values[3] = {1.0f, 2.0f, 3.0f};
    float tail[1] = {9.0f};
    Floats child;
    child.a = 30;
    child.values = tail;
    child.count = 1;
    Floats root;
    root.a = 10;
    root.b = 20;
    root.values = values;
    root.count = 3;
    root.next = &child;

    dynamic_array<uint8_t> image(kMemTest);
    BlobWrite writer(image);
    ASSERT_TRUE(writer.Has64BitOffsetPtr());
    writer.TransferRoot(root);

    // Root: ints at 0 and 4, pointer at 8 to the floats at 32 (after the 32-byte root block),
    // pointer at 16 to the child structure behind the floats.
    EXPECT_EQ(At<int32_t>(image.data(), 0), 10);
    EXPECT_EQ(At<int32_t>(image.data(), 4), 20);
    EXPECT_EQ(At<int64_t>(image.data(), 8), 32 - 8);
    EXPECT_EQ(At<float>(image.data(), 32), 1.0f);
    EXPECT_EQ(At<float>(image.data(), 40), 3.0f);
    const int64_t childAt = 16 + At<int64_t>(image.data(), 16);
    EXPECT_EQ(childAt % 8, 0);
    // The three floats fill 32 to 44, so a child that began earlier would overlap them.
    EXPECT_GE(childAt, 44);
    EXPECT_EQ(At<int32_t>(image.data(), childAt), 30);
    // The child's own null pointer is 0 and allocates nothing.
    EXPECT_EQ(At<int64_t>(image.data(), childAt + 16), 0);

    // Copy the image elsewhere and follow every pointer from its own address.
    std::vector<uint8_t> moved(image.size() + 5);
    std::memcpy(moved.data() + 5, image.data(), image.size());
    const uint8_t* base = moved.data() + 5;
    const uint8_t* floats = base + 8 + At<int64_t>(base, 8);
    EXPECT_EQ(At<float>(floats, 4), 2.0f);
    const uint8_t* c = base + 16 + At<int64_t>(base, 16);
    const uint8_t* cf = c + 8 + At<int64_t>(c, 8);
    EXPECT_EQ(At<float>(cf, 0), 9.0f);
}

TEST(BlobWrite, TwoIntsAndAnArrayLieAtTheirAlignedPlaces)
{
    float v[3] = {5, 6, 7};
    Small s;
    s.values = v;
    dynamic_array<uint8_t> image(kMemTest);
    BlobWrite writer(image);
    BlobOffsetPtrRecord record{};
    writer.Push(16, &s, 16);
    writer.Transfer(s.a, "a");
    writer.Transfer(s.b, "b");
    writer.TransferOffsetPtr(s.values, 3, 4, &record);
    writer.Pop();

    // The pushed block takes 16 bytes and the floats 3 * 4, which gives 28. The pointer at 8 holds
    // 16 - 8 = 8.
    ASSERT_EQ(image.size(), 28u);
    EXPECT_EQ(At<int64_t>(image.data(), 8), 8);
    EXPECT_EQ(At<float>(image.data(), 16), 5.0f);
    EXPECT_EQ(At<float>(image.data(), 24), 7.0f);
    EXPECT_EQ(record.pointerPosition, 8);
    EXPECT_EQ(record.targetPosition, 16);
    EXPECT_EQ(record.outputSizeBeforeTarget, 16);

    // Targets without 64-bit offsets store 4-byte pointers.
    dynamic_array<uint8_t> narrow(kMemTest);
    BlobWrite narrowWriter(narrow, 0, 9);
    EXPECT_FALSE(narrowWriter.Has64BitOffsetPtr());
    BlobOffsetPtrRecord nullRecord{};
    narrowWriter.Push(8, &s, 16);
    float* none = nullptr;
    narrowWriter.TransferOffsetPtr(none, 0, 4, &nullRecord);
    narrowWriter.Pop();
    EXPECT_EQ(narrow.size(), 8u);
    EXPECT_EQ(At<int32_t>(narrow.data(), 0), 0);
    // The record was zeroed before the call, so the null transfer wrote this value itself.
    EXPECT_EQ(nullRecord.pointerPosition, 0xfffff);
}
