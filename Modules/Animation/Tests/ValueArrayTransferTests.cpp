// Value arrays written to a stream and read back into the transfer's kinetra allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Animation/kinetra/BlobTransfer.h"
#include "Modules/Animation/kinetra/ValueArray.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

using namespace kinetra;

namespace
{
    // Gives the pointer an owner to transfer. In a new holder it is null, and the read has to
    // create the array; the member name is also what the type tree test looks up.
    struct ValuesHolder
    {
        OffsetPtr<ValueArray> values;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(values, "values");
        }
    };

    // Holds the transform by value, so a read writes into existing components and creates nothing.
    struct XformHolder
    {
        xform x;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
        }
    };
}

TEST(ValueArrayTransfer, StreamedArraysReadBackWithEmptyFourthComponents)
{
    // Constant and array both live in this allocator and are not destroyed one by one, so it has
    // to outlast the pointer in written.
    memory::ChainedAllocator source(1024, kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, 8, source);
    const uint32_t types[8] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType,
        kTriggerType, kFloatType};
    // Only the types are set, since CreateValueArray sizes its arrays from them. The list gives
    // two floats, and a bool and a trigger that share a boolean array of two.
    for (uint32_t i = 0; i < 8; ++i)
        constant->m_ValueArray[i].m_Type = types[i];
    ValueArray* values = CreateValueArray(constant, source);
    // The 7 here and the 9 in the scale sit in fourth components, which are not written. They must
    // come back as 0.
    values->m_PositionValues[0] = float3{1, 2, 3, 7};
    values->m_QuaternionValues[0] = Float4(0, 0, 0.6f, 0.8f);
    values->m_ScaleValues[0] = float3{2, 2, 2, 9};
    values->m_FloatValues[1] = 1.5f;
    values->m_IntValues[0] = -4;
    values->m_BoolValues[1] = true;
    ValuesHolder written;
    written.values = values;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        write.Transfer(written, "Base");
        // Completes the write before the block ends and bytes is measured.
        write.GetCachedWriter().CompleteWriting();
    }
    // Six counts, 12 + 16 + 12 + 8 + 4 + 2 bytes of values, the booleans padded to 4.
    EXPECT_EQ(24u + 12 + 16 + 12 + 8 + 4 + 4, bytes.size());

    // Declared before read, whose pointer will refer to memory in this allocator.
    memory::ChainedAllocator target(1024, kMemAnimation);
    ValuesHolder read;
    {
        MemoryCacheReader sourceBytes(bytes);
        StreamedReadTransfer transfer(0, kMemTempAlloc);
        // The array and its elements are allocated from the allocator passed here, so it must be
        // set before Transfer meets the null pointer.
        transfer.SetUserData(&target);
        transfer.GetCachedReader().InitRead(sourceBytes, 0, bytes.size());
        transfer.Transfer(read, "Base");
    }
    ASSERT_FALSE(read.values.IsNull()) << "a null pointer gets its target from the allocator";
    const ValueArray& back = *read.values;
    ASSERT_EQ(1u, back.m_PositionValues.count);
    EXPECT_EQ(3.0f, back.m_PositionValues[0].z);
    EXPECT_EQ(0.0f, back.m_PositionValues[0].w);
    EXPECT_EQ(0.8f, back.m_QuaternionValues[0].w);
    EXPECT_EQ(0.0f, back.m_ScaleValues[0].w);
    ASSERT_EQ(2u, back.m_FloatValues.count);
    EXPECT_EQ(1.5f, back.m_FloatValues[1]);
    EXPECT_EQ(-4, back.m_IntValues[0]);
    ASSERT_EQ(2u, back.m_BoolValues.count);
    EXPECT_FALSE(back.m_BoolValues[0]);
    EXPECT_TRUE(back.m_BoolValues[1]);

    // A count that the remaining bytes cannot hold reads as an empty array.
    dynamic_array<uint8_t> cut(kMemTempAlloc);
    // Keeps the position count of 1 and the first 4 bytes of that position.
    cut.assign(bytes.begin(), bytes.begin() + 8);
    ValuesHolder truncated;
    {
        LogCapture quiet;
        MemoryCacheReader sourceBytes(cut);
        StreamedReadTransfer transfer(0, kMemTempAlloc);
        transfer.SetUserData(&target);
        transfer.GetCachedReader().InitRead(sourceBytes, 0, cut.size());
        transfer.Transfer(truncated, "Base");
    }
    // The pointer still gets an array when its content is cut short; only the counts stay 0. The
    // arrays after the positions find no bytes left and are empty too.
    ASSERT_FALSE(truncated.values.IsNull());
    EXPECT_EQ(0u, truncated.values->m_PositionValues.count) << "one position needs 12 bytes, 4 are left";
    EXPECT_EQ(0u, truncated.values->m_QuaternionValues.count);
    EXPECT_EQ(0u, truncated.values->m_BoolValues.count);
}

TEST(ValueArrayTransfer, AStreamedXformIsFortyBytesAndReadingKeepsTheUnstoredComponents)
{
    XformHolder written{xform{float3{1, 2, 3, 7}, Float4(0, 0.6f, 0, 0.8f), float3{4, 5, 6, 9}}};
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(written);
    // Ten floats of 4 bytes: three for t, four for q and three for s. The 7 and the 9 are left
    // out.
    ASSERT_EQ(40u, bytes.size()) << "t.x-z, q.x-w, s.x-z";

    // The -1 and -2 differ both from the written 7 and 9 and from 0, so finding them again shows
    // that the read neither stored nor cleared these components. Elements of a value array differ:
    // they are newly created and get 0.
    XformHolder read{xform{float3{0, 0, 0, -1}, Float4(0, 0, 0, 1), float3{0, 0, 0, -2}}};
    TransferTests::ReadStreamed(read, bytes);
    EXPECT_EQ(3.0f, read.x.t.z);
    EXPECT_EQ(0.6f, read.x.q.y);
    EXPECT_EQ(0.8f, read.x.q.w);
    EXPECT_EQ(4.0f, read.x.s.x);
    EXPECT_EQ(6.0f, read.x.s.z);
    EXPECT_EQ(-1.0f, read.x.t.w);
    EXPECT_EQ(-2.0f, read.x.s.w);
}

TEST(ValueArrayTransfer, TypeTreeDescribesTheArraysAndTheConvertingReadRestoresThem)
{
    memory::ChainedAllocator source(1024, kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, 3, source);
    const uint32_t types[3] = {kPositionType, kFloatType, kBoolType};
    // One position, one float and one boolean. The quaternion, scale and int arrays stay empty,
    // yet the tree must still describe their elements.
    for (uint32_t i = 0; i < 3; ++i)
        constant->m_ValueArray[i] = ValueConstant{i + 10, types[i], 0};
    ValueArray* values = CreateValueArray(constant, source);
    values->m_PositionValues[0] = float3{4, 5, 6, 0};
    values->m_FloatValues[0] = -2.5f;
    values->m_BoolValues[0] = true;
    ValuesHolder written;
    written.values = values;

    TypeTree tree;
    {
        // Runs the same Transfer function as the write, but with a builder that records names,
        // types and flags, so the tree and the byte layout come from one description.
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "ValuesHolder", &written, 0);
        written.Transfer(builder);
        builder.EndTransfer();
    }
    // Searches only the direct children of a node by name. If none matches it returns an empty
    // iterator, which tests as false in the ASSERT_TRUE calls below.
    const auto child = [](const TypeTreeIterator& parent, const char* name) {
        for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
            if (std::strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    };
    // The pointer adds a level of its own: the path is Base, values, data, and only data has the
    // type ValueArray.
    TypeTreeIterator data = child(child(tree.Root(), "values"), "data");
    ASSERT_TRUE(data);
    EXPECT_STREQ("ValueArray", data.Type());
    TypeTreeIterator positions = child(data, "m_PositionValues");
    ASSERT_TRUE(positions);
    // An array member has a child named Array, whose child data describes one element.
    EXPECT_STREQ("float3", child(child(positions, "Array"), "data").Type());
    // Vector elements carry the meta flag 0x200000, scalar ones do not.
    const struct
    {
        const char* member;
        uint32_t flag;
    } elements[] = {{"m_PositionValues", 0x200000u}, {"m_QuaternionValues", 0x200000u}, {"m_ScaleValues", 0x200000u},
        {"m_FloatValues", 0u}, {"m_IntValues", 0u}};
    for (const auto& e : elements)
    {
        const TypeTreeIterator element = child(child(child(data, e.member), "Array"), "data");
        ASSERT_TRUE(element) << e.member;
        // Masks out the one flag under test, so other flags on the node do not matter. The
        // expected value is therefore either 0x200000 or 0.
        EXPECT_EQ(e.flag, element.GetNode().metaFlags & 0x200000u) << e.member;
    }

    // The bytes come from an ordinary streamed write and carry no type information; the reader
    // below gets that from the tree.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        write.Transfer(written, "Base");
        write.GetCachedWriter().CompleteWriting();
    }
    memory::ChainedAllocator target(1024, kMemAnimation);
    ValuesHolder read;
    {
        MemoryCacheReader sourceBytes(bytes);
        // Finds members by looking them up in the tree, where StreamedReadTransfer relies on their
        // order. Setup therefore needs the tree's root as well as the byte range, and the tree
        // must exist during the whole read.
        SafeBinaryRead transfer;
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        transfer.SetUserData(&target);
        transfer.InitRead(sourceBytes);
        // Enters the root node before the holder's own Transfer runs, so that "values" is looked
        // up among its children. EndTransfer closes the node again.
        ASSERT_EQ(1, transfer.BeginTransfer("Base", "ValuesHolder", nullptr, true));
        read.Transfer(transfer);
        transfer.EndTransfer();
    }
    ASSERT_FALSE(read.values.IsNull());
    const ValueArray& back = *read.values;
    // The counts are checked with ASSERT before indexing, so a failed read ends the test instead
    // of reading element 0 of an empty array.
    ASSERT_EQ(1u, back.m_PositionValues.count);
    EXPECT_EQ(5.0f, back.m_PositionValues[0].y);
    ASSERT_EQ(1u, back.m_FloatValues.count);
    EXPECT_EQ(-2.5f, back.m_FloatValues[0]);
    ASSERT_EQ(1u, back.m_BoolValues.count);
    EXPECT_TRUE(back.m_BoolValues[0]);
}
