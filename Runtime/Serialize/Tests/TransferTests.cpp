/*
 * Checks the streamed binary form of objects against a byte string laid out by hand, then checks
 * how reading copes with damaged or short data. The fixture fills a source object with known
 * values; tests write it, or patch the golden bytes at fixed offsets and read them into a fresh
 * object. Captured log messages are counted as well, so both the resulting fields and the number
 * of errors matter. A change to the field order or padding of AllFieldsObject must be matched in
 * the golden bytes and in the offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/Tests/SerializeTestObjects.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

using namespace SerializeTests;

namespace
{
    // Turns pairs of hex digits into bytes. Characters other than 0-9 and upper-case A-F are
    // skipped, so spaces may stand anywhere, and a last digit without a partner adds no byte.
    std::vector<uint8_t> FromHex(const char* hex)
    {
        std::vector<uint8_t> out;
        // Holds the high digit while its partner is awaited; -1 means none is pending. For "FD" it
        // becomes 15, and D then completes the byte 15 * 16 + 13 = 253.
        int nibble = -1;
        for (const char* p = hex; *p; ++p)
        {
            int v;
            if (*p >= '0' && *p <= '9')
                v = *p - '0';
            else if (*p >= 'A' && *p <= 'F')
                v = *p - 'A' + 10;
            else
                continue;
            if (nibble < 0)
                nibble = v;
            else
            {
                out.push_back(uint8_t(nibble * 16 + v));
                nibble = -1;
            }
        }
        return out;
    }

    // The streamed form of FillGoldenValues, laid out by hand from the field table: little-endian
    // primitives, 4-byte counts, strings padded to 4, handles as 4 + 8 bytes, raw blocks padded,
    // class pointers as persistent class IDs. The four bytes of the handle's file ID (the target's
    // instance ID, written without persistent references) are filled in by GoldenBytes.
    const char* const kGoldenHex =
        "01 00 00 00"                          // m_Flag, Align
        "FD C8 FE FF"                          // m_Small, m_Byte, m_Short
        "EF BE 00 00"                          // m_Ushort, Align
        "78 56 34 12"                          // m_Int
        "EF BE AD DE"                          // m_UInt
        "FE FF FF FF FF FF FF FF"              // m_Long
        "08 07 06 05 04 03 02 01"              // m_ULong
        "00 00 C0 3F"                          // m_Float 1.5
        "00 00 00 00 00 00 00 C0"              // m_Double -2
        "05 00 00 00 68 65 6C 6C 6F 00 00 00"  // m_Name "hello", padded
        "02 00 00 00 01 00 00 00 FF FF FF FF"  // m_Values {1, -1}
        "03 00 00 00 09 08 07 00"              // m_Bytes {9, 8, 7}, Align
        "02 00 00 00"                          // m_Map: two pairs
        "01 00 00 00 61 00 00 00 01 00 00 00"  //   "a" -> 1
        "02 00 00 00 62 63 00 00 02 00 00 00"  //   "bc" -> 2
        "00 00 00 00 00 00 00 00 00 00 00 00"  // m_Target: file ID (patched), path ID 0
        "03 00 00 00 AA BB CC 00"              // m_Blob, padded
        "10 00 00 00 20 00 00 00"              // m_Stream offset 16, size 32
        "02 00 00 00 61 62 00 00"              //   path "ab", padded
        "B1 E2 0D 00"                          // m_Class: 910001
        "FF FF FF FF";                         // m_NoClass: none

    // Byte offsets into the golden data, which move if a field before them changes size. The
    // m_Values count is at 60 because m_Name starts at 48 and takes 4 + 5 + 3 bytes; m_Target is
    // at 108, and its 12 bytes put m_Blob at 120.
    const size_t kTargetOffset = 108;
    const size_t kValuesOffset = 60;
    const size_t kBlobOffset = 120;

    // Instance IDs are known only at run time, so the file ID is patched in here. Passing 0 leaves
    // the handle empty.
    std::vector<uint8_t> GoldenBytes(int32_t targetID)
    {
        std::vector<uint8_t> bytes = FromHex(kGoldenHex);
        std::memcpy(bytes.data() + kTargetOffset, &targetID, 4);
        return bytes;
    }

    std::vector<uint8_t> ToStd(const dynamic_array<uint8_t>& a)
    {
        return std::vector<uint8_t>(a.begin(), a.end());
    }

    dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& v)
    {
        dynamic_array<uint8_t> a(kMemTest);
        for (uint8_t b : v)
            a.push_back(b);
        return a;
    }

    // Owns the objects of a test. The target is created before the source is filled, because the
    // source's handle needs its instance ID.
    class TransferTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            source = NewObject<AllFieldsObject>();
            target = NewObject<NoFieldsObject>();
            FillGoldenValues(*source, target);
        }
        void TearDown() override
        {
            for (Object* o : created)
                Object::DestroyObject(o);
            Object::DestroyObject(source);
            Object::DestroyObject(target);
        }
        // The object is destroyed by TearDown, so a test must not destroy it itself.
        AllFieldsObject* Fresh()
        {
            AllFieldsObject* o = NewObject<AllFieldsObject>();
            created.push_back(o);
            return o;
        }

        AllFieldsObject* source = nullptr;
        NoFieldsObject* target = nullptr;
        std::vector<Object*> created;
    };
}

TEST_F(TransferTest, EveryFieldKindWritesTheGoldenBytesAndReadsBack)
{
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTest);
    WriteObjectToVector(*source, bytes);
    const std::vector<uint8_t> golden = GoldenBytes(target->GetInstanceID());
    // The total length also guards the fixed offsets: the last field, m_NoClass, starts at 148 and
    // ends at 152.
    ASSERT_EQ(golden.size(), 152u);
    EXPECT_EQ(ToStd(bytes), golden);
    EXPECT_EQ(bytes.capacity(), bytes.size());  // trimmed to the exact length

    // Read from the hand-written bytes, not from the writer's.
    AllFieldsObject* copy = Fresh();
    ReadObjectFromVector(copy, ToArray(golden));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(copy->m_Flag);
    // The byte FD is 253 - 256 = -3 when signed, C8 is 200 when unsigned, and FE FF is 0xFFFE,
    // which is -2 as a signed 16-bit value.
    EXPECT_EQ(copy->m_Small, -3);
    EXPECT_EQ(copy->m_Byte, 200);
    EXPECT_EQ(copy->m_Short, -2);
    EXPECT_EQ(copy->m_Ushort, 0xBEEF);
    EXPECT_EQ(copy->m_Int, 0x12345678);
    EXPECT_EQ(copy->m_UInt, 0xDEADBEEFu);
    EXPECT_EQ(copy->m_Long, -2);
    EXPECT_EQ(copy->m_ULong, 0x0102030405060708ull);
    EXPECT_EQ(copy->m_Float, 1.5f);
    EXPECT_EQ(copy->m_Double, -2.0);
    EXPECT_STREQ(copy->m_Name.c_str(), "hello");
    ASSERT_EQ(copy->m_Values.size(), 2u);
    EXPECT_EQ(copy->m_Values[1], -1);
    ASSERT_EQ(copy->m_Bytes.size(), 3u);
    EXPECT_EQ(copy->m_Bytes[2], 7);
    ASSERT_EQ(copy->m_Map.size(), 2u);
    EXPECT_EQ(copy->m_Map[core::string("bc")], 2);
    EXPECT_EQ(copy->m_Target.GetInstanceID(), target->GetInstanceID());
    ASSERT_EQ(copy->m_Blob.size(), 3u);
    EXPECT_EQ(copy->m_Blob[0], 0xAA);
    EXPECT_EQ(copy->m_Stream.offset, 16u);
    EXPECT_EQ(copy->m_Stream.size, 32u);
    EXPECT_STREQ(copy->m_Stream.path.c_str(), "ab");
    // The stored ID is 0x000DE2B1 = 910001, and it must lead back to the very same type pointer.
    EXPECT_EQ(copy->m_Class, TypeOf<AllFieldsObject>());
    EXPECT_EQ(copy->m_NoClass, nullptr);

    // Writing the copy again also covers parts not compared one by one above, such as the first
    // element of m_Values.
    dynamic_array<uint8_t> again(kMemTest);
    WriteObjectToVector(*copy, again);
    EXPECT_EQ(ToStd(again), golden);
}

TEST_F(TransferTest, EmptyValuesAndUnknownClassIDs)
{
    // Empty string: 4-byte zero length, no padding; empty raw block: a 4-byte zero; empty
    // streaming info: 12 bytes.
    AllFieldsObject* empty = Fresh();
    dynamic_array<uint8_t> bytes(kMemTest);
    WriteObjectToVector(*empty, bytes);
    // The terms follow the field order and add up to 100 bytes: 48 up to m_Double, 16 for four
    // zero counts, 12 for the handle, 4 for the raw block, 12 for the streaming info and 8 for the
    // two class IDs.
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 8 + 4 + 4 + 4 + 4 + 12 + 4 + 12 + 4 + 4);

    // A class ID no class registers reads back as the registry's placeholder.
    std::vector<uint8_t> golden = GoldenBytes(0);
    const int32_t unknown = 987654;
    // Offset 144 is m_Class, the last field but one.
    std::memcpy(golden.data() + 144, &unknown, 4);
    AllFieldsObject* copy = Fresh();
    ReadObjectFromVector(copy, ToArray(golden));
    ASSERT_NE(copy->m_Class, nullptr);
    EXPECT_STREQ(copy->m_Class->GetName(), "[UNREGISTERED]");
    EXPECT_EQ(copy->m_Target.GetInstanceID(), 0);
}

TEST_F(TransferTest, CorruptCountsAreRejectedWithoutAllocating)
{
    const char* const corrupt =
        "The file 'MemoryStream' is corrupted! Remove it and launch ludex again!\n[Position out of bounds!]";
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t count;
    };
    // Offset 48 is the length of m_Name and 80 the count of m_Map. A count of 30 is the subtle
    // case: 88 bytes follow it, enough for 30 bytes but not for 30 * 4 = 120, so the check must
    // use the element size.
    const Case cases[] = {
        {"negative element count", kValuesOffset, -1},
        {"element count larger than the data", kValuesOffset, 0x7FFFFFFF},
        {"count fitting bytes but not 4-byte elements", kValuesOffset, 30},
        {"negative string length", 48, -5},
        {"raw block larger than the data", kBlobOffset, 0x40000000},
        {"map count larger than the data", 80, 0x10000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = GoldenBytes(0);
        std::memcpy(bytes.data() + c.offset, &c.count, 4);
        // A new capture in each round keeps the error count separate for each case.
        LogCapture log;
        AllFieldsObject* copy = Fresh();
        ReadObjectFromVector(copy, ToArray(bytes));
        EXPECT_TRUE(log.Contains(corrupt));
        EXPECT_TRUE(log.Contains("Error while reading serialized data."));
        EXPECT_EQ(log.CountOfType(LogType_Error), 2u);
        // The limits are the sizes in the undamaged bytes, so a container sized from a corrupt
        // count would fail here.
        EXPECT_LE(copy->m_Values.size(), 2u);
        EXPECT_LE(copy->m_Blob.size(), 3u);
        EXPECT_LE(copy->m_Map.size(), 2u);
        EXPECT_LE(copy->m_Name.size(), 5u);
    }
}

TEST_F(TransferTest, ShortArraysReadAsDefaultsWithOneMessage)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    WriteObjectToVector(*source, bytes);
    // Cuts right after m_UInt: five groups of 4 bytes remain, and m_Long at offset 20 is the first
    // field without data.
    bytes.resize_initialized(20);
    LogCapture log;
    AllFieldsObject* copy = Fresh();
    ReadObjectFromVector(copy, bytes);
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    // The read that runs off the end passes both the stream's length and the read's range: the
    // cached reader reports each once, and nothing more for the rest of the object.
    EXPECT_EQ(log.CountOfType(LogType_Error), 3u);
    EXPECT_EQ(copy->m_Int, 0x12345678);
    EXPECT_EQ(copy->m_Long, 0);
    EXPECT_TRUE(copy->m_Name.empty());

    // An object with no fields writes nothing and reads from nothing.
    NoFieldsObject* none = NewObject<NoFieldsObject>();
    created.push_back(none);
    dynamic_array<uint8_t> empty(kMemTest);
    WriteObjectToVector(*none, empty);
    EXPECT_EQ(empty.size(), 0u);
    ReadObjectFromVector(none, empty);
    // The total is still that of the short read, so the empty object added no error.
    EXPECT_EQ(log.CountOfType(LogType_Error), 3u);
}

TEST_F(TransferTest, CopySerializedCopiesAndAwakensOrRefusesOtherClasses)
{
    LogCapture log;
    AllFieldsObject* copy = Fresh();
    CopySerialized(*source, *copy);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(copy->m_Int, 0x12345678);
    EXPECT_STREQ(copy->m_Name.c_str(), "hello");
    EXPECT_EQ(copy->m_Target.GetInstanceID(), target->GetInstanceID());

    OtherFieldsObject* a = NewObject<OtherFieldsObject>();
    OtherFieldsObject* b = NewObject<OtherFieldsObject>();
    created.push_back(a);
    created.push_back(b);
    a->m_Value = 77;
    CopySerialized(*a, *b);
    EXPECT_EQ(b->m_Value, 77);
    // The copy must run the consistency check and the awake step once each on the destination.
    EXPECT_EQ(b->consistencyChecks, 1);
    ASSERT_EQ(b->awakeModes.size(), 1u);
    EXPECT_EQ(b->awakeModes[0], 0);

    CopySerialized(*a, *copy);
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    // The refused copy leaves the destination as the first copy made it.
    EXPECT_EQ(copy->m_Int, 0x12345678);
}

TEST_F(TransferTest, ImmediateReferencesKeepOnlyObjectsOfTheFieldsClassAndHandlesKeepAbsentTargets)
{
    OtherFieldsObject* holder = NewObject<OtherFieldsObject>();
    OtherFieldsObject* copy = NewObject<OtherFieldsObject>();
    created.push_back(holder);
    created.push_back(copy);
    holder->m_Value = 5;
    holder->m_Link = source;
    dynamic_array<uint8_t> bytes(kMemTest);
    WriteObjectToVector(*holder, bytes);
    ASSERT_EQ(bytes.size(), 16u);  // m_Value, then file ID and path ID
    ReadObjectFromVector(copy, bytes);
    EXPECT_EQ(copy->m_Link, source);

    // An ID naming an object of another class, or no object, reads as null.
    for (int32_t id : {target->GetInstanceID(), int32_t(-999998)})
    {
        // Replaces only the file ID, which follows the 4 bytes of m_Value; the path ID stays as
        // written. The first ID belongs to a living object of the wrong class, the second to no
        // object.
        std::memcpy(bytes.data() + 4, &id, 4);
        ReadObjectFromVector(copy, bytes);
        // The link pointed at source before the loop, so null shows that the read cleared it.
        EXPECT_EQ(copy->m_Link, nullptr);
    }

    // A handle keeps an ID whose object is not there now; dereferenced as another class it is null.
    AllFieldsObject* reader = Fresh();
    dynamic_array<uint8_t> golden = ToArray(GoldenBytes(-999998));
    ReadObjectFromVector(reader, golden);
    EXPECT_EQ(reader->m_Target.GetInstanceID(), -999998);
    EXPECT_EQ(static_cast<Object*>(reader->m_Target), nullptr);
    // The target exists but is a NoFieldsObject, so the typed handle gives null. The next line
    // resolves an object of the right class to show that the lookup itself works.
    EXPECT_EQ(static_cast<AllFieldsObject*>(PPtr<AllFieldsObject>::FromInstanceID(target->GetInstanceID())), nullptr);
    EXPECT_EQ(static_cast<AllFieldsObject*>(PPtr<AllFieldsObject>::FromInstanceID(source->GetInstanceID())), source);

    TypeTree tree;
    GenerateTypeTree(holder, 0, tree);
    TypeTreeIterator link = FindNodeByPath(tree.Root(), "m_Link");
    EXPECT_STREQ(link.Type(), "PPtr<AllFieldsObject>");
    // A reference takes 12 bytes: a 4-byte file ID and an 8-byte path ID.
    EXPECT_EQ(link.GetNode().byteSize, 12);
}

// Damages valid data in 2000 rounds and reads it into the same object each time, so a read also
// starts from whatever the previous round left there.
TEST(TransferMutation, RandomDamageNeverReadsOutOfBounds)
{
    AllFieldsObject* source = NewObject<AllFieldsObject>();
    FillGoldenValues(*source, nullptr);
    dynamic_array<uint8_t> good(kMemTest);
    WriteObjectToVector(*source, good);
    AllFieldsObject* copy = NewObject<AllFieldsObject>();

    LogCapture quiet;
    // The fixed seed makes the sequence the same in each run, so a failing round can be repeated.
    uint32_t state = 99;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods (the lowest just
        // alternates), so the lowest 8 are dropped.
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        bytes.assign(good.begin(), good.end());
        // One to six edits; two of them may hit the same byte.
        const int edits = 1 + int(next() % 6);
        for (int e = 0; e < edits; ++e)
            bytes[next() % bytes.size()] = uint8_t(next());
        // About one round in four also cuts the data, to a length from 0 up to one byte less than
        // the full size.
        if (next() % 4 == 0)
            bytes.resize_initialized(next() % bytes.size());
        ReadObjectFromVector(copy, bytes);
        ASSERT_LE(copy->m_Name.size(), bytes.size());
        // Contents can never need more bytes than the input has. A number takes 4 bytes, and a map
        // pair at least 8: a 4-byte key length, even for an empty key, and a 4-byte value.
        ASSERT_LE(copy->m_Values.size() * 4, bytes.size());
        ASSERT_LE(copy->m_Blob.size(), bytes.size());
        ASSERT_LE(copy->m_Map.size() * 8, bytes.size());
    }
    Object::DestroyObject(copy);
    Object::DestroyObject(source);
}
