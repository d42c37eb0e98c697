// Constant strings, the common-string buffer and its table, and the growable buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/GrowableBuffer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Runs the registered initializers once before the first test of this suite. Tests that use
    // only the raw buffer or GrowableBuffer do without the fixture.
    class ConstantStringTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { RunAllInitializers(); }
    };
}

TEST(CommonStringBuffer, TextsSitAtTheirOffsets)
{
    const char* buffer = GetCommonStringBuffer();
    struct Case
    {
        // Pins texts to fixed offsets, so a text added, removed or resized ahead of one of them
        // makes the test fail.
        const char* text;
        int offset;
    } cases[] = {{"AABB", 0}, {"Array", 49}, {"m_Name", 427}, {"string", 840}, {"m_PrefabAsset", 1138}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, buffer + c.offset);
    // One zero ends the last text and the other is an empty text of its own, which the table test
    // expects to find for "".
    EXPECT_EQ(0, buffer[kCommonStringBufferSize - 1]);
    EXPECT_EQ(0, buffer[kCommonStringBufferSize - 2]);

    int texts = 0;
    // Steps from one text to the next past its terminator and stops before the final byte, so the
    // empty text is not counted.
    for (const char* p = buffer; p < buffer + kCommonStringBufferSize - 1; p += std::strlen(p) + 1)
        ++texts;
    EXPECT_EQ(kCommonStringCount, texts);
}

TEST_F(ConstantStringTest, TableFindsBufferTexts)
{
    const char* buffer = GetCommonStringBuffer();
    // A local array has an address outside the buffer, so only a comparison by content can find
    // it.
    char name[] = "m_Name";
    EXPECT_EQ(buffer + 427, CommonStringTable::Find(name));
    EXPECT_EQ(buffer + 1138, CommonStringTable::Find("m_PrefabAsset"));
    EXPECT_EQ(buffer + kCommonStringBufferSize - 1, CommonStringTable::Find(""));
    EXPECT_EQ(nullptr, CommonStringTable::Find("m_NameX"));
    EXPECT_EQ(nullptr, CommonStringTable::Find(static_cast<const char*>(nullptr)));
    // A text inside the buffer comes back as it is.
    EXPECT_EQ(buffer + 429, CommonStringTable::Find(buffer + 429));
    // The length cuts the text to its first six characters, "m_Name".
    EXPECT_EQ(buffer + 427, CommonStringTable::Find("m_NameXYZ", 6));

    size_t entries = 0;
    for (size_t i = 0; i < kCommonStringTableBucketCount; ++i)
        for (const CommonStringTable::Entry& e : CommonStringTable::Get()->GetBucket(i))
        {
            EXPECT_EQ(i, e.hash % kCommonStringTableBucketCount);
            ++entries;
        }
    // One more than the texts counted in the buffer test, for the empty text.
    EXPECT_EQ(size_t(kCommonStringCount + 1), entries);
}

TEST_F(ConstantStringTest, CommonTextsAreSharedWithoutAllocation)
{
    ConstantString s;
    s.Assign("m_Name", kMemString);
    EXPECT_EQ(GetCommonStringBuffer() + 427, s.GetRawPointer());
    EXPECT_FALSE(s.IsOwned());
    ConstantString copy(s);
    EXPECT_EQ(s.GetRawPointer(), copy.GetRawPointer());
    // A shared common text has no counter, so its count reads 0 even with two strings using it.
    EXPECT_EQ(0, copy.GetRefCount());
}

TEST_F(ConstantStringTest, OtherTextsAreCountedHeapCopies)
{
    char source[] = "Player Ship";
    ConstantString a("Player Ship", kMemString);
    ConstantString b(source, kMemString);
    EXPECT_TRUE(a.IsOwned());
    // Equal texts are not merged: each assignment from plain characters makes its own heap copy.
    EXPECT_NE(a.GetRawPointer(), b.GetRawPointer());
    EXPECT_STREQ("Player Ship", b.c_str());
    EXPECT_NE(static_cast<const char*>(source), b.GetRawPointer());

    {
        // c lives only in this block, so its destructor must bring the count from 2 back to 1.
        ConstantString c;
        c = a;
        EXPECT_EQ(a.GetRawPointer(), c.GetRawPointer());
        EXPECT_EQ(2, a.GetRefCount());
    }
    EXPECT_EQ(1, a.GetRefCount());
    // Assigning a string to itself must neither drop its only reference nor add one.
    a.Assign(a);
    EXPECT_EQ(1, a.GetRefCount());
    // Assigning a string its own text keeps it intact.
    a.Assign(a.c_str(), kMemString);
    EXPECT_STREQ("Player Ship", a.c_str());
    // The source lies in b's own copy: offset 7 of "Player Ship" is "Ship". The characters must be
    // copied before the old text is released.
    b.Assign(b.c_str() + 7, 4, kMemString);
    EXPECT_STREQ("Ship", b.c_str());
}

TEST_F(ConstantStringTest, ResetHoldsTheEmptyTextAndReleaseHoldsNull)
{
    ConstantString s("Hello there", kMemString);
    s.Reset();
    EXPECT_EQ(ConstantString::EmptyText(), s.GetRawPointer());
    EXPECT_TRUE(s.empty());
    s.Assign("again", kMemString);
    // Unlike Reset, this leaves a null raw pointer, yet c_str() must still return an empty text.
    s.Release();
    EXPECT_EQ(nullptr, s.GetRawPointer());
    EXPECT_STREQ("", s.c_str());
    EXPECT_EQ(ConstantString::EmptyText(), ConstantString().GetRawPointer());
}

TEST(GrowableBuffer, CopyCarriesContentsAndSettings)
{
    // The first 32 bytes hold eight ints of 4 bytes. The ninth needs 36, so the capacity becomes
    // 64, and ten ints end at size 40.
    GrowableBuffer a(kMemDefault, 0, 32);
    for (int i = 0; i < 10; ++i)
        a.WriteBytes(&i, sizeof(i));
    EXPECT_EQ(40u, a.GetSize());
    EXPECT_EQ(64u, a.GetCapacity());
    GrowableBuffer b(a);
    EXPECT_EQ(a.GetSize(), b.GetSize());
    EXPECT_EQ(a.GetCapacity(), b.GetCapacity());
    EXPECT_EQ(a.GetGrowSize(), b.GetGrowSize());
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(0, std::memcmp(a.GetData(), b.GetData(), a.GetSize()));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.GetData()) % 64);
    GrowableBuffer empty;
    GrowableBuffer emptyCopy(empty);  // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    // A buffer that never allocated must copy without allocating.
    EXPECT_EQ(nullptr, emptyCopy.GetData());
}
