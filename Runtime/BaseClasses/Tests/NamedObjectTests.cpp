// Named objects and the streamed transfer of names and object handles.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/CommonString.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace ObjectModelTests;

namespace
{
    class NamedObjectTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectModelStarted(); }

        // Returns the object's stored bytes. The writer is cached, so CompleteWriting has to run
        // before the array is returned, or the tail could still be in the buffer.
        static dynamic_array<uint8_t> Write(Object& object, uint32_t flags = 0)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(flags);
            write.GetCachedWriter().InitWrite(sink);
            object.VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            return bytes;
        }

        // The reader is given the exact size of the data, which is the limit that the truncated
        // and corrupt cases below rely on.
        static void Read(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
        {
            MemoryCacheReader source(bytes);
            StreamedReadTransfer read(flags, object.GetMemoryLabel());
            read.GetCachedReader().InitRead(source, 0, bytes.size());
            object.VirtualTransfer(read);
        }
    };

    class RemapTo : public GenerateIDFunctor
    {
    public:
        int32_t from, to;
        uint32_t seenFlags = 0;
        RemapTo(int32_t f, int32_t t) : from(f), to(t) {}
        // Just one ID is replaced: with from 5 and to 9, 5 becomes 9 and 7 stays 7.
        int32_t GenerateInstanceID(int32_t id, uint32_t metaFlags) override
        {
            seenFlags = metaFlags;
            return id == from ? to : id;
        }
    };
}

TEST_F(NamedObjectTest, SettingTheSameNameChangesNothing)
{
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    EXPECT_STREQ("", asset->GetName());
    asset->SetName("Rocket Sled");
    const char* first = asset->GetNameString().GetRawPointer();
    asset->SetName("Rocket Sled");
    // Comparing the pointers shows that the second call kept the same buffer; comparing the text
    // would pass either way.
    EXPECT_EQ(first, asset->GetNameString().GetRawPointer());
    asset->SetName("m_Name");
    // This name is in the table of common strings, so the object points into that shared buffer
    // and holds no copy.
    EXPECT_EQ(GetCommonStringBuffer() + 427, asset->GetNameString().GetRawPointer());
    Object::DestroyObject(asset);
}

TEST_F(NamedObjectTest, StreamedNameIsLengthBytesAndPadding)
{
    struct Case
    {
        const char* name;
        // Size of the stored name: a 4-byte length plus the text, rounded up to a multiple of 4.
        // "Crate" takes 4 + 5 = 9, padded to 12. The last name has 5 characters but 8 bytes, and
        // the length counts bytes. Its literal is split because the d would otherwise be read as
        // part of the hex escape.
        size_t bytes;
    } cases[] = {{"", 4}, {"abcd", 8}, {"Crate", 12},
        {"Sl\xC3\xA9"
         "d\xE2\x98\x83",
            12}};
    for (const Case& c : cases)
    {
        TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
        asset->SetName(c.name);
        // The value and the handle add a fixed 4 + 12 bytes, so "Crate" makes 28 in total.
        dynamic_array<uint8_t> bytes = Write(*asset);
        // Name, then value and the handle.
        ASSERT_EQ(c.bytes + 4 + 12, bytes.size()) << c.name;
        int32_t length;
        std::memcpy(&length, bytes.data(), 4);
        EXPECT_EQ(int32_t(std::strlen(c.name)), length);
        // The padding has to be zero, not leftover memory; for "Crate" that is bytes 9 to 11.
        for (size_t i = 4 + std::strlen(c.name); i < c.bytes; ++i)
            EXPECT_EQ(0, bytes[i]);

        TestNamedAsset* copy = NewTestObject<TestNamedAsset>();
        // A name set beforehand shows that reading replaces it, even with an empty one.
        copy->SetName("old");
        Read(*copy, bytes);
        EXPECT_STREQ(c.name, copy->GetName());
        Object::DestroyObject(asset);
        Object::DestroyObject(copy);
    }
}

TEST_F(NamedObjectTest, HandlesRoundTripAndWrongClassesReadAsNull)
{
    TestCircle* circle = NewTestObject<TestCircle>();
    TestLoner* loner = NewTestObject<TestLoner>();
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    asset->value = 77;
    asset->shape = PPtr<TestShape>::FromInstanceID(circle->GetInstanceID());

    TestNamedAsset* copy = NewTestObject<TestNamedAsset>();
    Read(*copy, Write(*asset));
    EXPECT_EQ(77, copy->value);
    EXPECT_EQ(circle, static_cast<TestShape*>(copy->shape));

    // A handle to an object of another class reads back as null.
    asset->shape = PPtr<TestShape>::FromInstanceID(loner->GetInstanceID());
    Read(*copy, Write(*asset));
    // The copy still held the circle from the first read, so 0 shows that the rejected handle was
    // cleared and not just skipped.
    EXPECT_EQ(0, copy->shape.GetInstanceID());

    Object::DestroyObject(circle);
    Object::DestroyObject(loner);
    Object::DestroyObject(asset);
    Object::DestroyObject(copy);
}

TEST_F(NamedObjectTest, RemapReplacesHandlesAndChecksTheClass)
{
    TestCircle* a = NewTestObject<TestCircle>();
    TestCube* b = NewTestObject<TestCube>();
    TestLoner* wrong = NewTestObject<TestLoner>();
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    asset->shape = PPtr<TestShape>(a);

    RemapTo toB(a->GetInstanceID(), b->GetInstanceID());
    // With false as the last argument the functor is asked for IDs, but its answers are not
    // written back, so the handle stays on a.
    PPtrRemapTransfer collect(0, &toB, false);
    asset->VirtualTransfer(collect);
    EXPECT_EQ(a->GetInstanceID(), asset->shape.GetInstanceID());

    PPtrRemapTransfer apply(0x4080, &toB, true);
    asset->VirtualTransfer(apply);
    EXPECT_EQ(b->GetInstanceID(), asset->shape.GetInstanceID());

    // The handle refers to b by now, so the mapping has to start from b.
    RemapTo toWrong(b->GetInstanceID(), wrong->GetInstanceID());
    PPtrRemapTransfer applyWrong(0, &toWrong, true);
    asset->VirtualTransfer(applyWrong);
    // The new ID belongs to an object that is not a TestShape, so the handle ends up null; it
    // neither takes the ID nor keeps b.
    EXPECT_EQ(0, asset->shape.GetInstanceID());

    Object::DestroyObject(a);
    Object::DestroyObject(b);
    Object::DestroyObject(wrong);
    Object::DestroyObject(asset);
}

TEST_F(NamedObjectTest, MutationTruncatedOrCorruptDataReadsSafely)
{
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    asset->SetName("Stunt Ramp");
    asset->value = 5;
    dynamic_array<uint8_t> bytes = Write(*asset);
    TestNamedAsset* copy = NewTestObject<TestNamedAsset>();
    // Cuts the data at each length from 0 to one byte short, so the end falls inside the length,
    // the text, the padding, the value and the handle in turn. Nothing is compared here; the reads
    // just have to return.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        dynamic_array<uint8_t> part(kMemTempAlloc);
        part.assign(bytes.begin(), bytes.begin() + cut);
        Read(*copy, part);
    }
    // Lengths that claim more than the data holds.
    const int32_t lengths[] = {-1, 0x7FFFFFFF, 1000};
    for (int32_t length : lengths)
    {
        dynamic_array<uint8_t> corrupt(bytes);
        // The name comes first in the data, so its length is in the first 4 bytes. A negative
        // length and lengths past the end both give an empty name.
        std::memcpy(corrupt.data(), &length, 4);
        Read(*copy, corrupt);
        EXPECT_STREQ("", copy->GetName());
    }
    Object::DestroyObject(asset);
    Object::DestroyObject(copy);
}

namespace
{
    // Stored form of an asset written before it had a name.
    struct UnnamedRecord
    {
        int32_t value = 41;
        // Reports the asset's type name, so the stored tree looks like an older TestNamedAsset
        // although this is a separate struct.
        static const char* GetTypeString() { return "TestNamedAsset"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value, "value");
        }
    };
}

TEST_F(NamedObjectTest, SafeReadWithoutStoredNameKeepsTheName)
{
    UnnamedRecord stored;
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", UnnamedRecord::GetTypeString(), &stored, 0);
        // The same Transfer builds the tree and later writes the bytes, so the two describe the
        // same layout.
        stored.Transfer(builder);
        builder.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        stored.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    asset->SetName("Half Pipe");
    MemoryCacheReader source(bytes);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    read.InitRead(source);
    asset->VirtualTransfer(read);
    // The value is found through its name in the tree. It is stored at offset 0, where the current
    // layout would have the name's length, so a plain streamed read would misread it.
    EXPECT_EQ(41, asset->value);
    // The tree has no name field, so the read leaves the name set earlier alone and doesn't clear
    // it.
    EXPECT_STREQ("Half Pipe", asset->GetName());
    Object::DestroyObject(asset);
}
