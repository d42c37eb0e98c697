/*
 * Builds serialized files with SerializedFileWriter, opens them with SerializedFile and checks
 * what comes back. The usual path is MakeSample, AddObject, Write, Open, ReadObject into a fresh
 * object and ExpectSampleEqual, with a LogCapture around it to pin the messages. Some cases edit
 * bytes at computed offsets, others go through a real file on disk. The class alias table, the
 * script name function and SampleObject::s_DuringRead are shared by the process, so a test that
 * sets one has to reset it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace SerializedFileTests;

namespace
{
    // Only a label for files opened from memory. It appears in the expected messages, so those are
    // built from it.
    const char* kPath = "test.assets";

    struct ObjectDeleter
    {
        // Objects are destroyed through the object system and not with delete, so smart pointers
        // to them need this deleter.
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    template<class T>
    using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

    template<class T>
    ObjectPtr<T> Make()
    {
        return ObjectPtr<T>(NewObject<T>());
    }

    // The content depends on the seed alone, so a test can build the expected object again instead
    // of keeping it. Seed 2 gives m_Int 1002, m_Float 1.0, m_Long -5000000002 and the values -3, 4
    // and 11. Each seed has seed + 1 values, so stored sizes differ, and m_Long does not fit in 32
    // bits.
    ObjectPtr<SampleObject> MakeSample(int seed)
    {
        ObjectPtr<SampleObject> o = Make<SampleObject>();
        o->m_Int = 1000 + seed;
        o->m_Float = 0.5f * float(seed);
        o->m_Long = -5000000000ll - seed;
        o->m_Name = "abcd";
        o->m_Values.clear();
        for (int i = 0; i <= seed; ++i)
            o->m_Values.push_back(i * 7 - 3);
        return o;
    }

    void ExpectSampleEqual(const SampleObject& a, const SampleObject& b)
    {
        EXPECT_EQ(a.m_Int, b.m_Int);
        EXPECT_EQ(a.m_Float, b.m_Float);
        EXPECT_EQ(a.m_Long, b.m_Long);
        EXPECT_EQ(std::string(a.m_Name.c_str()), std::string(b.m_Name.c_str()));
        // The size check has to stop the helper, since the loop indexes both arrays by the first
        // one's size. It leaves this function only; the calling test goes on.
        ASSERT_EQ(a.m_Values.size(), b.m_Values.size());
        for (size_t i = 0; i < a.m_Values.size(); ++i)
            EXPECT_EQ(a.m_Values[i], b.m_Values[i]);
    }

    // Owns one reference to the file and gives it up through Release when the scope ends, also
    // when an ASSERT leaves the test early.
    struct OpenedFile
    {
        SerializedFile* file = new SerializedFile();
        int result = 0;
        ~OpenedFile() { file->Release(); }
    };

    void Open(OpenedFile& f, const std::vector<uint8_t>& bytes, uint32_t options = 0)
    {
        // Several callers pass a temporary vector that is gone before they read any object, so the
        // tests count on the opened file not needing the caller's bytes.
        f.result = f.file->InitializeReadFromMemory(kPath, bytes.data(), bytes.size(), options);
    }

    std::vector<uint8_t> SampleFile(int version, bool bigEndian, bool trees, int count = 2)
    {
        SerializedFileWriter w;
        w.version = version;
        w.bigEndian = bigEndian;
        w.typeTrees = trees;
        // Object 10 + i holds seed i. The objects are added from the highest ID down, so for two
        // objects 11 is handed over before 10.
        for (int i = count - 1; i >= 0; --i)
        {
            ObjectPtr<SampleObject> o = MakeSample(i);
            w.AddObject(*o, 10 + i);
        }
        return w.Write();
    }

    std::string ErrorText(const LogCapture& log)
    {
        // Joins the captured messages, so that a failed expectation prints what the loader
        // complained about.
        std::string all;
        for (const std::string& m : log.Messages())
            all += m + "|";
        return all;
    }

    // Old-layout bytes stored under the running class's ID.
    std::vector<uint8_t> OldLayoutFile(int version, bool bigEndian)
    {
        ObjectPtr<OldLayoutObject> old = Make<OldLayoutObject>();
        old->m_Removed = 3.25;
        old->m_RemovedArray.push_back(9);
        old->m_RemovedArray.push_back(8);
        old->m_Float = 5;
        old->m_Signed = 200;
        old->m_Flag = 200;
        old->m_Count = 123456789012ll;
        old->m_OldTitle = "title";
        old->m_Second = 2;
        old->m_First = 1;
        old->m_Strings = {core::string("one"), core::string("three"), core::string("fifteen")};
        old->m_Numbers.push_back(-2);
        old->m_Numbers.push_back(300);
        old->m_Numbers.push_back(7);

        static TypeTree* oldTree = nullptr;
        if (!oldTree)
        {
            // The tree describes the layout and not the values, so the one built on the first call
            // serves all later ones.
            oldTree = new TypeTree(kMemTypeTree);
            GenerateTypeTree(old.get(), 0x2100, *oldTree);
        }
        SerializedFileWriter w;
        w.version = version;
        w.bigEndian = bigEndian;
        // The type is entered under the new class's ID but with the old class's tree. The reader
        // therefore creates a NewLayoutObject and has to match its fields against a different
        // stored layout.
        w.AddType(kNewLayoutClassID, oldTree);
        SerializedFileWriter::ObjectData data;
        data.localID = 1;
        data.typeIndex = 0;
        dynamic_array<uint8_t> bytes;
        WriteObjectToVector(*old, bytes);
        data.bytes.assign(bytes.begin(), bytes.end());
        w.objects.push_back(data);
        return w.Write();
    }
}

// A version 17 file without trees, written by hand from the format tables.
TEST(SerializedFile, GoldenBytesPinTheFormat)
{
    const std::vector<uint8_t> golden = {
        // header: metadataSize 77, fileSize 140, version 17, dataOffset 112, little-endian
        0, 0, 0, 77, 0, 0, 0, 140, 0, 0, 0, 17, 0, 0, 0, 112, 0, 0, 0, 0,
        // engine version
        '2', '0', '1', '9', '.', '2', '.', '1', '8', 'f', '1', 0, 9, 0, 0, 0,  // target platform
        0,                                                                     // no type trees
        1, 0, 0, 0,                                                            // one type
        0x95, 0x75, 0, 0,                                                      // class 30101
        0,                                                                     // not stripped
        0xFF, 0xFF,                                                            // no script
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                        // type hash
        1, 0, 0, 0,                                                            // one object
        42, 0, 0, 0, 0, 0, 0, 0,                                               // local ID 42 (already 4-aligned)
        0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0,                                   // byteStart 0, byteSize 28, type 0
        0, 0, 0, 0,                                                            // no scripts
        0, 0, 0, 0,                                                            // no externals
        0,                                                                     // user information
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           // padding to 112
        // object: m_Int 7, m_Float 2.0, m_Long -1, m_Name "", m_Values {5}
        7, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
    // The parts add up: a 20-byte header, 77 bytes of metadata and 15 of padding reach the data
    // offset 112. The object takes 4 + 4 + 8 + 4 for the empty name + 4 for the count + 4 for one
    // value = 28, which gives 140.
    ASSERT_EQ(golden.size(), 140u);

    ObjectPtr<SampleObject> o = Make<SampleObject>();
    o->m_Int = 7;
    o->m_Float = 2.0f;
    o->m_Long = -1;
    o->m_Values.push_back(5);
    SerializedFileWriter w;
    w.version = 17;
    w.typeTrees = false;
    w.AddObject(*o, 42);
    // Replaces the hash that came with the type by a default one, to agree with the type entry in
    // the golden bytes.
    w.types[0].typeHash = Hash128();
    EXPECT_EQ(w.Write(), golden);

    OpenedFile f;
    Open(f, golden);
    ASSERT_EQ(f.result, 0);
    ObjectPtr<SampleObject> read = Make<SampleObject>();
    // Starts as true, so the false expected below has to be written by ReadObject.
    bool converted = true;
    f.file->ReadObject(42, 1, true, nullptr, &converted, *read);
    EXPECT_FALSE(converted);
    ExpectSampleEqual(*o, *read);
}

// Every accepted version, both byte orders, with and without trees.
TEST(SerializedFile, EveryVersionByteOrderAndTreeSettingLoads)
{
    // Version 0 is read as the oldest forms; only version 1 is refused.
    for (int version : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
            for (int trees = 0; trees < 2; ++trees)
            {
                // Files without trees are covered from version 13 on and in little-endian order
                // only. That leaves 20 versions times two orders with trees and 8 without, 48
                // files in all.
                if (!trees && (version < 13 || bigEndian))
                    continue;
                SCOPED_TRACE(
                    testing::Message() << "version " << version << " bigEndian " << bigEndian << " trees " << trees);
                LogCapture log;
                OpenedFile f;
                Open(f, SampleFile(version, bigEndian, trees));
                ASSERT_EQ(f.result, 0) << ErrorText(log);
                EXPECT_EQ(f.file->IsSwapEndianess(), bool(bigEndian));
                ASSERT_EQ(f.file->GetObjects().size(), 2u);
                // Two objects have the IDs 10 and 11, so the highest is 11.
                EXPECT_EQ(f.file->GetHighestID(), 11);
                EXPECT_EQ(f.file->GetTypeOfObject(10), TypeOf<SampleObject>());
                for (int i = 0; i < 2; ++i)
                {
                    ObjectPtr<SampleObject> expected = MakeSample(i);
                    ObjectPtr<SampleObject> read = Make<SampleObject>();
                    bool converted = false;
                    TypeTree* tree = nullptr;
                    f.file->ReadObject(10 + i, 1, true, &tree, &converted, *read);
                    ExpectSampleEqual(*expected, *read);
                    // Same layout, same order: the streamed reader; other order: the converting one.
                    if (version != 3)
                    {
                        // Version 3 is left out of this check only; its values are still compared
                        // above.
                        EXPECT_EQ(converted, bool(bigEndian));
                    }
                    // The stored tree is handed out exactly when the file carries one; otherwise
                    // the pointer stays null.
                    EXPECT_EQ(tree != nullptr, bool(trees));
                }
                // Loading an older format must be silent, not merely successful.
                EXPECT_EQ(log.Count(), 0u) << ErrorText(log);
            }
}

TEST(SerializedFile, BigEndianWithoutTreesIsNotRead)
{
    OpenedFile f;
    Open(f, SampleFile(17, true, false));
    // The file itself opens. Only the object's data is skipped, because without a tree nothing
    // tells the reader which bytes to swap, and the object keeps its defaults.
    ASSERT_EQ(f.result, 0);
    ObjectPtr<SampleObject> read = Make<SampleObject>();
    f.file->ReadObject(10, 1, true, nullptr, nullptr, *read);
    EXPECT_EQ(read->m_Int, 0);
}

namespace
{
    // Byte offsets inside the metadata of a little-endian version 17 file without trees and one
    // object, measured from the start of the file.
    std::vector<uint8_t> Edit(std::vector<uint8_t> bytes, size_t at, std::initializer_list<uint8_t> values)
    {
        // The vector came in by value, so the caller's good file is untouched and each case starts
        // from the same bytes. The position plus the number of values must stay within the vector.
        for (uint8_t v : values)
            bytes[at++] = v;
        return bytes;
    }
}

TEST(SerializedFile, RefusalsLogTheirMessages)
{
    SerializedFileWriter base;
    base.version = 17;
    base.typeTrees = false;
    ObjectPtr<SampleObject> o = MakeSample(1);
    base.AddObject(*o, 1);
    const std::vector<uint8_t> good = base.Write();
    const std::string unknown = std::string("Unknown error occurred while loading '") + kPath + "'.";

    // Both the result and the full list of messages are compared. A newer version gives 1 with its
    // own message alone; the other refusals in this table give -1 and end with the general one.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        std::vector<std::string> messages;
    };
    std::vector<Case> cases;
    // The header's version is big-endian in bytes 8 to 11, so byte 11 is its low byte and the edit
    // turns 17 into 21.
    cases.push_back({"newer version", Edit(good, 11, {21}), 1,
        {std::string("Failed to load '") + kPath +
            "' because it was serialized with a newer version of Ludex. (Has a higher SerializedFile version)"}});
    cases.push_back({"version 1", Edit(good, 11, {1}), -1, {unknown}});
    // The metadata starts at 20 and the engine version takes 11 characters and a zero, so the
    // target platform begins at 20 + 12 = 32.
    cases.push_back({"target 13", Edit(good, 32, {13}), -1,
        {"The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n",
            unknown}});
    // Changes the first character of the engine version, so 2019 becomes 1019 and the message
    // quotes both strings.
    cases.push_back({"engine version", Edit(good, 20, {'1'}), -1,
        {std::string("Invalid serialized file version. File: \"") + kPath +
                "\". Expected version: 2019.2.18f1. Actual version: 1019.2.18f1.",
            unknown}});
    cases.push_back({"endianness byte", Edit(good, 16, {2}), -1, {unknown}});
    // Counted from the start of the metadata, the object's entry begins at 48 with an 8-byte local
    // ID, then byteStart at 56, byteSize at 60 and the type index at 64. Index 1 is out of range
    // because the file has one type.
    cases.push_back({"type index out of range", Edit(good, 20 + 64, {1}), -1, {unknown}});
    // Offset 59 is the high byte of the little-endian byteStart, so the object claims to begin
    // 16777216 bytes into the data.
    cases.push_back({"object past the end", Edit(good, 20 + 59, {1}), -1, {unknown}});
    // Byte 1 belongs to the big-endian metadata size, and setting it adds 65536, far more than the
    // file holds.
    cases.push_back({"metadata past the end", Edit(good, 1, {1}), -1, {unknown}});
    // The object count lies at 44 to 47. Setting the top bit of its last byte makes it negative as
    // a signed number.
    cases.push_back({"negative object count", Edit(good, 20 + 47, {0x80}), -1, {unknown}});
    {
        // One byte less than the 20-byte header.
        std::vector<uint8_t> shortFile(good.begin(), good.begin() + 19);
        cases.push_back({"shorter than a header", shortFile, -1, {unknown}});
    }
    {
        SerializedFileWriter w;
        // The writer gets no objects and no types, which is an error of its own before version 16.
        w.version = 15;
        cases.push_back(
            {"no types before 16", w.Write(), -1, {"Unable to load type information from this file.", unknown}});
        // The type count's high byte: a negative count before 16 has the same message.
        cases.push_back({"negative type count before 16", Edit(w.Write(), 20 + 12 + 4 + 1 + 3, {0x80}), -1,
            {"Unable to load type information from this file.", unknown}});
        // From version 16 the same negative count gets the general message alone. The offset skips
        // the header, 12 bytes of version string, 4 of platform, the tree flag and the count's
        // three lower bytes.
        w.version = 16;
        cases.push_back({"negative type count from 16", Edit(w.Write(), 20 + 12 + 4 + 1 + 3, {0x80}), -1, {unknown}});
    }
    {
        SerializedFileWriter w;
        w.version = 16;
        w.AddObject(*o, 1);
        w.AddObject(*o, 2);
        std::vector<uint8_t> bytes = w.Write();
        // The second object's stripped byte: the last byte of its entry, before the script count.
        OpenedFile probe;
        Open(probe, bytes);
        // The unedited file has to load, so that the refusal checked later can only come from the
        // changed byte.
        ASSERT_EQ(probe.result, 0);
        // The size is a big-endian 32-bit field. Its two low bytes are enough for metadata this
        // small.
        const uint32_t metadataSize = (uint32_t(bytes[2]) << 8) | bytes[3];
        // Found from the end backwards: the metadata closes with one byte of user information and
        // the 4-byte counts of externals and scripts, both zero here. The byte before the script
        // count ends the last object's entry.
        const size_t scriptCount = 20 + metadataSize - 1 /*user info*/ - 4 /*externals*/ - 4 /*scripts*/;
        // Both objects share one type, and now only the second one claims to be stripped, so the
        // entry and its type disagree.
        bytes[scriptCount - 1] = 1;
        cases.push_back({"stripped mismatch", bytes, -1,
            {std::string("Invalid serialized file. File: \"") + kPath + "\"", unknown}});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OpenedFile f;
        Open(f, c.bytes);
        EXPECT_EQ(f.result, c.result);
        EXPECT_EQ(log.Messages(), c.messages);
    }

    // A version string whose second line is "2" passes the check.
    {
        SerializedFileWriter w = SerializedFileWriter();
        w.version = 17;
        w.typeTrees = false;
        // The first line alone would be refused as a wrong version, so the load shows that the
        // second line decides.
        w.engineVersion = "anything\n2";
        w.AddObject(*o, 1);
        LogCapture log;
        OpenedFile f;
        Open(f, w.Write());
        EXPECT_EQ(f.result, 0) << ErrorText(log);
    }
}

class SerializedFileOnDisk : public ReadManagerTest
{
};

TEST_F(SerializedFileOnDisk, TooLargeFileIsRefusedWithCode2)
{
    const std::string path = Path("large.assets");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Extends the file to 2^32 - 1 bytes without writing them; on common file systems this takes
    // hardly any disk space.
    const bool sized = ftruncate(fileno(file), off_t(4294967295ll)) == 0;
    std::fclose(file);
    // A file system that cannot hold such a file ends the test early, without a failure.
    if (!sized)
        return;
    LogCapture log;
    SerializedFile* f = new SerializedFile();
    // Code 2 sets a file that is too large apart from the -1 of a damaged one and the 1 of a newer
    // version.
    EXPECT_EQ(f->InitializeRead(path.c_str(), nullptr, 7168, false, 0), 2);
    f->Release();
    ASSERT_EQ(log.Messages().size(), 1u);
    // Only parts of the message are compared, because the path depends on the test's directory.
    EXPECT_NE(log.Messages()[0].find("(4294967295 bytes) exceeds maximum. File name: '"), std::string::npos);
    EXPECT_NE(log.Messages()[0].find("cannot be loaded by the player."), std::string::npos);
}

TEST(SerializedFile, ChangedLayoutReadsThroughTheConvertingReader)
{
    for (int version : {9, 11, 15, 17, 20})
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            SCOPED_TRACE(testing::Message() << "version " << version << " bigEndian " << bigEndian);
            LogCapture log;
            OpenedFile f;
            Open(f, OldLayoutFile(version, bigEndian));
            ASSERT_EQ(f.result, 0) << ErrorText(log);
            ObjectPtr<NewLayoutObject> o = Make<NewLayoutObject>();
            bool converted = false;
            // Conversion is expected in both byte orders, since the stored tree differs from the
            // running layout even where no bytes need swapping. Fields are matched by name, so a
            // changed order, a removed field or a new one does not shift the others.
            f.file->ReadObject(1, 1, true, nullptr, &converted, *o);
            EXPECT_TRUE(converted);
            EXPECT_EQ(o->m_Float, 5.0f);                // int to float
            // 200 does not fit in a signed byte; keeping the same eight bits gives 200 - 256 =
            // -56.
            EXPECT_EQ(o->m_Signed, -56);                // UInt8 200 to SInt8
            EXPECT_TRUE(o->m_Flag);                     // UInt8 to bool
            EXPECT_EQ(o->m_Count, -1);                  // SInt64 to int: no conversion, untouched
            EXPECT_EQ(o->m_Added, 77);                  // not stored: keeps its default
            EXPECT_STREQ(o->m_Title.c_str(), "title");  // stored under its former name
            EXPECT_EQ(o->m_First, 1);                   // stored in the other order
            EXPECT_EQ(o->m_Second, 2);
            ASSERT_EQ(o->m_Strings.size(), 3u);
            EXPECT_STREQ(o->m_Strings[2].c_str(), "fifteen");
            ASSERT_EQ(o->m_Numbers.size(), 3u);  // SInt16 elements converted one by one
            EXPECT_EQ(o->m_Numbers[0], -2);
            EXPECT_EQ(o->m_Numbers[1], 300);
            EXPECT_EQ(o->m_Numbers[2], 7);
            EXPECT_EQ(log.Count(), 0u) << ErrorText(log);
        }
}

TEST(SerializedFile, ReadObjectEdgeCases)
{
    // Unknown local ID: nothing happens.
    {
        OpenedFile f;
        Open(f, SampleFile(20, false, true));
        ObjectPtr<SampleObject> o = Make<SampleObject>();
        // Set to true beforehand to show that even a read that finds no object clears the flag.
        bool converted = true;
        f.file->ReadObject(999, 1, true, nullptr, &converted, *o);
        EXPECT_FALSE(converted);
        EXPECT_EQ(o->m_Int, 0);
        EXPECT_FALSE(f.file->IsAvailable(999));
        EXPECT_EQ(f.file->GetTypeOfObject(999), nullptr);
    }
    // A zero-size object is reset; built-in resource files give hide flags 63.
    {
        SerializedFileWriter w;
        w.version = 20;
        ObjectPtr<SampleObject> o = MakeSample(0);
        w.AddObject(*o, 5);
        // The entry stays in the table with size 0, so the object is found but has nothing to
        // read.
        w.objects[0].bytes.clear();
        OpenedFile f;
        Open(f, w.Write(), kSerializedFileIsBuiltinResources);
        ASSERT_EQ(f.result, 0);
        ObjectPtr<SampleObject> read = Make<SampleObject>();
        f.file->ReadObject(5, 1, true, nullptr, nullptr, *read);
        // Exactly one reset, so the object ends up with its defaults instead of whatever it held
        // before.
        EXPECT_EQ(read->resetCalls, 1);
        EXPECT_EQ(read->m_Int, 0);
        EXPECT_EQ(read->GetHideFlags(), 63u);
    }
    // A streamed read that leaves bytes over logs the layout message; a converting one does not.
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        SerializedFileWriter w;
        w.version = 20;
        w.bigEndian = bigEndian;
        ObjectPtr<SampleObject> o = MakeSample(0);
        w.AddObject(*o, 5);
        const size_t size = w.objects[0].bytes.size();
        // The stored size is now four more than the layout needs. The values still read correctly,
        // and only the check afterwards can notice the rest.
        w.objects[0].bytes.resize(size + 4, 0);
        LogCapture log;
        OpenedFile f;
        Open(f, w.Write());
        ASSERT_EQ(f.result, 0);
        ObjectPtr<SampleObject> read = Make<SampleObject>();
        f.file->ReadObject(5, 1, true, nullptr, nullptr, *read);
        ExpectSampleEqual(*o, *read);
        if (bigEndian)
        {
            // Big-endian data goes through the converting reader, which looks fields up in the
            // tree and may leave bytes unread, so the same extra bytes cause no message.
            EXPECT_EQ(log.Count(), 0u);
        }
        else
        {
            EXPECT_EQ(log.Messages(),
                std::vector<std::string>{"Mismatched serialization in the builtin class 'SampleObject'. (Read " +
                    std::to_string(size) + " bytes but expected " + std::to_string(size + 4) + " bytes)"});
            // An object that hosts a script is named by its script.
            SetLayoutCheckScriptNameFunction([](const Object&, core::string& name) {
                name = "probably Stunts.Rider?";
                return true;
            });
            // Drops the message of the first read, so that the next comparison sees only the
            // scripted one.
            log.Clear();
            ObjectPtr<SampleObject> scripted = Make<SampleObject>();
            f.file->ReadObject(5, 1, true, nullptr, nullptr, *scripted);
            // The function is shared by the whole process, so it is removed as soon as the read is
            // done.
            SetLayoutCheckScriptNameFunction(nullptr);
            EXPECT_EQ(log.Messages(),
                std::vector<std::string>{
                    "A scripted object (probably Stunts.Rider?) has a different serialization "
                    "layout when loading. (Read " +
                    std::to_string(size) + " bytes but expected " + std::to_string(size + 4) +
                    " bytes)\nDid you #ifdef LUDEX_EDITOR a section of your serialized properties in any of your "
                    "scripts?"});
        }
    }
}

TEST(SerializedFile, ObjectsAreFoundInAnyReadOrder)
{
    std::vector<int> seeds;
    SerializedFileWriter w;
    w.version = 20;
    // A fixed seed gives the same order on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 40; ++i)
        seeds.push_back(i);
    std::shuffle(seeds.begin(), seeds.end(), random);
    // The IDs lie three apart: seed 0 is 100, seed 1 is 103. The gaps give the test IDs that are
    // certain to be missing, such as 101.
    for (int seed : seeds)
        w.AddObject(*MakeSample(seed), 100 + 3 * seed);
    OpenedFile f;
    Open(f, w.Write());
    ASSERT_EQ(f.result, 0);

    // Forty reads upwards, forty downwards and eighty at random, repeats included. A lookup that
    // starts from the last object found must give the right answer for each kind of step.
    std::vector<int> order;
    for (int i = 0; i < 40; ++i)
        order.push_back(i);
    for (int i = 39; i >= 0; --i)
        order.push_back(i);
    for (int i = 0; i < 80; ++i)
        order.push_back(int(random() % 40));
    for (int seed : order)
    {
        ObjectPtr<SampleObject> read = Make<SampleObject>();
        f.file->ReadObject(100 + 3 * seed, 1, true, nullptr, nullptr, *read);
        ExpectSampleEqual(*MakeSample(seed), *read);
        EXPECT_FALSE(f.file->IsAvailable(101 + 3 * seed));
    }

    // A table with a repeated ID answers with the first of them, also right after reading the
    // entry before it.
    SerializedFileWriter twice;
    twice.version = 20;
    twice.AddObject(*MakeSample(1), 7);
    twice.AddObject(*MakeSample(2), 8);
    twice.AddObject(*MakeSample(3), 8);
    OpenedFile g;
    Open(g, twice.Write());
    ASSERT_EQ(g.result, 0);
    // The second pass reads 7 right after 8, so the lookup also has to step back and then forward
    // again to the first of the two equal IDs.
    for (int pass = 0; pass < 2; ++pass)
    {
        ObjectPtr<SampleObject> first = Make<SampleObject>();
        g.file->ReadObject(7, 1, true, nullptr, nullptr, *first);
        ExpectSampleEqual(*MakeSample(1), *first);
        ObjectPtr<SampleObject> second = Make<SampleObject>();
        g.file->ReadObject(8, 1, true, nullptr, nullptr, *second);
        ExpectSampleEqual(*MakeSample(2), *second);
    }
}

TEST(SerializedFile, OutOfRangeScriptIndicesCountAsNone)
{
    SerializedFileWriter w;
    w.version = 17;
    ObjectPtr<SampleObject> o = MakeSample(0);
    w.AddObject(*o, 5);
    w.types[0].scriptTypeIndex = 3;  // no script references at all
    OpenedFile f;
    Open(f, w.Write());
    ASSERT_EQ(f.result, 0);
    const ClassDescriptor* type = nullptr;
    ScriptReference script;
    MemLabelId label;
    // The object still loads as its class. The bad index is treated as having no script, which the
    // file index of -1 reports.
    ASSERT_TRUE(f.file->GetProduceData(5, type, script, label));
    EXPECT_EQ(type, TypeOf<SampleObject>());
    EXPECT_EQ(script.fileIndex, -1);
}

TEST(SerializedFile, DefaultResourcesScriptAndClassAliases)
{
    // A script type pointing at the default resources' script 12000 becomes class 218, whether its
    // class is unknown or a script component (never looked up in the alias table).
    SerializedFile::AddClassIDAlias(114, kSampleClassID);
    // The alias registered just before would turn class 114 into the sample class if it were
    // consulted. Expecting 218 in both passes shows that the script decides first.
    for (int32_t storedClass : {-1, 114})
    {
        SCOPED_TRACE(storedClass);
        SerializedFileWriter w;
        w.version = 17;
        ObjectPtr<SampleObject> o = MakeSample(0);
        w.AddObject(*o, 5);
        w.types[0].persistentTypeID = storedClass;
        w.types[0].scriptTypeIndex = 0;
        // File index 1 points at the only external, added just below.
        w.scripts.push_back({1, 12000});
        SerializedFileWriter::External ext;
        // The path is arbitrary and must not matter: the external is recognised by its GUID.
        ext.pathName = "somewhere";
        ext.guid = LudexGUID(0, 0, 14, 0);
        w.externals.push_back(ext);
        OpenedFile f;
        Open(f, w.Write());
        ASSERT_EQ(f.result, 0);
        ASSERT_EQ(f.file->GetExternals().size(), 1u);
        EXPECT_STREQ(f.file->GetExternals()[0]->pathName.c_str(), "somewhere");
        ASSERT_NE(f.file->GetTypeOfObject(5), nullptr);
        EXPECT_EQ(f.file->GetTypeOfObject(5)->GetPersistentTypeID(), 218);
    }
    // The table is shared by the process, and the alias for 114 would affect later tests.
    SerializedFile::ClearClassIDAliasTable();
    // A former class ID maps to the current class through a type entry added for it.
    {
        SerializedFile::AddClassIDAlias(241, kSampleClassID);
        SerializedFileWriter w;
        w.version = 17;
        ObjectPtr<SampleObject> o = MakeSample(2);
        w.AddObject(*o, 5);
        w.types[0].persistentTypeID = 241;
        OpenedFile f;
        Open(f, w.Write());
        // Cleared straight after opening, so the checks below pass only if the alias was applied
        // during the load and recorded in the file's own type table.
        SerializedFile::ClearClassIDAliasTable();
        ASSERT_EQ(f.result, 0);
        EXPECT_EQ(f.file->GetTypeOfObject(5), TypeOf<SampleObject>());
        // The stored entry for 241 stays, and a second one for the current class is added, to
        // which the object then refers.
        EXPECT_EQ(f.file->GetTypes().size(), 2u);
        ObjectPtr<SampleObject> read = Make<SampleObject>();
        f.file->ReadObject(5, 1, true, nullptr, nullptr, *read);
        ExpectSampleEqual(*o, *read);
    }
    // With the table empty, a negative ID gives -1 and any other ID stands for itself.
    EXPECT_EQ(SerializedFile::GetCurrentClassID(-7), -1);
    EXPECT_EQ(SerializedFile::GetCurrentClassID(241), 241);
}

TEST(SerializedFile, FindOrCreateTypeReusesMatchingEntries)
{
    OpenedFile f;
    Open(f, SampleFile(20, false, true));
    const uint32_t a = f.file->FindOrCreateSerializedTypeForClass(TypeOf<NewLayoutObject>(), false, -1, -1);
    // The second request has the same class, script flag and indices, so it must find the entry
    // that the first one added instead of growing the table.
    const uint32_t b = f.file->FindOrCreateSerializedTypeForClass(TypeOf<NewLayoutObject>(), false, -1, -1);
    EXPECT_EQ(a, b);
    // The sample class is the only type stored in the file, so it is found at index 0.
    EXPECT_EQ(f.file->FindOrCreateSerializedTypeForClass(TypeOf<SampleObject>(), false, -1, -1), 0u);
}

namespace
{
    // The object's generated tree, as a tree of its own to edit.
    void CopyGeneratedTree(ResourceHolderObject& object, TypeTree& tree)
    {
        // The generated tree is a local that ends with this function, so its content is copied
        // into the caller's tree, where nodes can be edited without changing the generated one.
        TypeTree generated(kMemTypeTree);
        GenerateTypeTree(&object, 0x2100, generated);
        tree.privateData.CopyFrom(*generated.data);
    }

    // A file holding the object as object 1, described by the given tree.
    std::vector<uint8_t> ResourceHolderFile(ResourceHolderObject& object, TypeTree& tree)
    {
        SerializedFileWriter w;
        w.version = 20;
        // The tree is passed separately from the object, so a test can describe the same bytes
        // with a changed tree.
        w.AddType(kResourceHolderClassID, &tree);
        SerializedFileWriter::ObjectData data;
        data.localID = 1;
        dynamic_array<uint8_t> bytes;
        WriteObjectToVector(object, bytes);
        data.bytes.assign(bytes.begin(), bytes.end());
        w.objects.push_back(data);
        return w.Write();
    }

    // Writes the object into a file described by the tree and reads it back into `read`; answers
    // whether the read had to convert.
    bool ReadThroughFile(ResourceHolderObject& object, TypeTree& tree, ResourceHolderObject& read)
    {
        OpenedFile f;
        Open(f, ResourceHolderFile(object, tree));
        // An expectation and not an assertion, since this function returns a value and an ASSERT
        // would have to return nothing.
        EXPECT_EQ(f.result, 0);
        bool converted = false;
        f.file->ReadObject(1, 1, true, nullptr, &converted, read);
        return converted;
    }
}

TEST(StreamedResource, TransfersAndKeepsFieldsTheFileLacks)
{
    ObjectPtr<ResourceHolderObject> o = Make<ResourceHolderObject>();
    o->m_Resource.m_Source = "level0.resS";
    // 2^32, one more than 32 bits can hold, so an offset cut short on the way would come back as
    // 0.
    o->m_Resource.m_Offset = 0x100000000ull;
    o->m_Resource.m_Size = 77;
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        SerializedFileWriter w;
        w.version = 20;
        w.bigEndian = bigEndian;
        w.AddObject(*o, 1);
        OpenedFile f;
        Open(f, w.Write());
        ASSERT_EQ(f.result, 0);
        ObjectPtr<ResourceHolderObject> read = Make<ResourceHolderObject>();
        f.file->ReadObject(1, 1, true, nullptr, nullptr, *read);
        EXPECT_EQ(read->m_Resource, o->m_Resource);
    }

    // A stored tree without "m_Offset": the offset keeps its value, the rest is read.
    TypeTree tree(kMemTypeTree);
    CopyGeneratedTree(*o, tree);
    TypeTreeIterator offsetNode = FindNodeByPath(tree.Root(), "m_Resource.m_Offset");
    ASSERT_FALSE(offsetNode.IsNull());
    // The node is renamed and not removed, so its bytes still count towards the positions of the
    // fields around it; only the lookup by name fails.
    offsetNode.SetName("m_Unused");
    ObjectPtr<ResourceHolderObject> read = Make<ResourceHolderObject>();
    // 5 differs from the stored offset, so finding it again proves that the field was not written.
    read->m_Resource.m_Offset = 5;
    // A single name that does not match is enough to send the read through the converting reader.
    EXPECT_TRUE(ReadThroughFile(*o, tree, *read));
    EXPECT_EQ(read->m_Resource.m_Offset, 5u);
    EXPECT_EQ(read->m_Resource.m_Size, 77u);
    EXPECT_STREQ(read->m_Resource.m_Source.c_str(), "level0.resS");
}

// The stored form's tree: "m_Source" is a string whose own array aligns; nothing aligns after the string
// node itself. A file with that tree matches the running layout and is read without conversion.
TEST(StreamedResource, AFileWithTheStoredLayoutIsReadWithoutConversion)
{
    ObjectPtr<ResourceHolderObject> o = Make<ResourceHolderObject>();
    // 22 characters, two short of a multiple of four, so the alignment after the string's array
    // really adds padding here.
    o->m_Resource.m_Source = "sharedassets0.resource";
    o->m_Resource.m_Offset = 64;
    o->m_Resource.m_Size = 9;
    TypeTree tree(kMemTypeTree);
    CopyGeneratedTree(*o, tree);
    TypeTreeIterator source = FindNodeByPath(tree.Root(), "m_Resource.m_Source");
    ASSERT_FALSE(source.IsNull());
    ASSERT_FALSE(FindNodeByPath(source, "Array").IsNull());
    EXPECT_NE(FindNodeByPath(source, "Array").GetNode().metaFlags & TransferMetaFlags::AlignAfter, 0u);
    // Replaces the node's flags as a whole. The string then only says that a child aligns, while
    // the Array node keeps its own align flag, as checked above.
    source.GetNodeMutable().metaFlags = 0x1 | TransferMetaFlags::ChildAligns;
    ObjectPtr<ResourceHolderObject> read = Make<ResourceHolderObject>();
    // False means that the layout comparison accepted the edited tree as equal to the running one.
    EXPECT_FALSE(ReadThroughFile(*o, tree, *read));
    EXPECT_EQ(read->m_Resource, o->m_Resource);
}

TEST(SafeBinaryRead, StandardConversions)
{
    SerializedFileTests::EnsureStarted();
    RegisterStandardConversions();
    // Pins the number of registered conversions, so adding or removing one means changing this
    // value too.
    EXPECT_EQ(GetConversionCount(), 79u);
    // This missing pair is why ChangedLayoutReadsThroughTheConvertingReader finds m_Count
    // untouched.
    EXPECT_EQ(FindConversion("SInt64", "int"), nullptr);
    EXPECT_NE(FindConversion("UInt16", "Type*"), nullptr);

    // UInt16 0xFFFF as a class pointer is no class; a stored big-endian int reads swapped.
    TypeTree tree(kMemTypeTree);
    tree.Root().SetName("Base");
    tree.Root().SetType("X");
    // The smallest useful tree: a root with one child, whose type is changed later to try another
    // conversion.
    const size_t child = tree.AddChildNode(0);
    TypeTreeIterator c(&tree, tree.data, child);
    c.SetName("v");
    c.SetType("UInt16");
    c.GetNodeMutable().byteSize = 2;
    dynamic_array<uint8_t> data;
    for (uint8_t b : {0xFF, 0xFF, 0, 0})
        data.push_back(b);
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    reader.Setup(tree.Root(), 0, 2, 0, kMemDefault);
    reader.InitRead(source);
    ASSERT_EQ(reader.BeginTransfer("Base", "X", nullptr, true), 1);
    // Starts with a real class, so the null expected below has to come from the conversion.
    const ClassDescriptor* type = TypeOf<SampleObject>();
    reader.Transfer(type, "v");
    EXPECT_EQ(type, nullptr);
    reader.EndTransfer();

    // The same node is given a new type and size. The first reader has finished by then, and the
    // second one is set up only afterwards, so neither sees the tree change under it.
    c.SetType("int");
    c.GetNodeMutable().byteSize = 4;
    dynamic_array<uint8_t> bigOne;
    for (uint8_t b : {0, 0, 0, 1})
        bigOne.push_back(b);
    MemoryCacheReader bigSource(bigOne);
    SafeBinaryRead swapped;
    // With swapping on, the bytes 0, 0, 0, 1 are read as the integer 1; without it they would give
    // 16777216.
    swapped.Setup(tree.Root(), 0, 4, TransferInstructionFlags::SwapByteOrder, kMemDefault);
    swapped.InitRead(bigSource);
    swapped.BeginTransfer("Base", "X", nullptr, true);
    int32_t value = 0;
    swapped.Transfer(value, "v");
    EXPECT_EQ(value, 1);
    float asFloat = 0;
    // The same field is read again by name, this time into a float: the bytes are swapped as an
    // int first and converted after that, which gives 1.0.
    swapped.Transfer(asFloat, "v");
    EXPECT_EQ(asFloat, 1.0f);
    swapped.EndTransfer();
}

// Truncated and bit-flipped writer output: refused with an error or read within bounds.
TEST(SerializedFileMutation, TruncationsAndBitFlips)
{
    // The seeds cover both byte orders, files with and without trees, old and new formats and a
    // layout that needs converting, so damage reaches different parts of the loader.
    std::vector<std::vector<uint8_t>> seeds = {SampleFile(20, false, true, 3), SampleFile(20, true, true, 3),
        SampleFile(17, false, false, 3), SampleFile(11, false, true, 2), SampleFile(9, true, true, 2),
        SampleFile(5, false, true, 2), OldLayoutFile(17, false), OldLayoutFile(18, true)};
    std::mt19937 random(12345);
    LogCapture log;
    ObjectPtr<SampleObject> sample = Make<SampleObject>();
    ObjectPtr<NewLayoutObject> layout = Make<NewLayoutObject>();
    size_t cases = 0;
    size_t loaded = 0;
    // Opens one damaged file and, if it is accepted, reads all objects listed in it. The content
    // is not checked, because a flipped bit may simply be a different valid value.
    auto tryFile = [&](const std::vector<uint8_t>& bytes) {
        ++cases;
        SerializedFile* file = new SerializedFile();
        if (file->InitializeReadFromMemory(kPath, bytes.data(), bytes.size(), 0) == 0)
        {
            ++loaded;
            for (const SerializedObjectEntry& e : file->GetObjects())
            {
                // Each object is read into both classes, so at least one of them does not match
                // the stored type and takes the path for foreign layouts.
                file->ReadObject(e.localID, 1, true, nullptr, nullptr, *sample);
                file->ReadObject(e.localID, 1, true, nullptr, nullptr, *layout);
            }
        }
        // Runs for refused files too, since a failed open still leaves the file object to be
        // released.
        file->Release();
        // Thousands of damaged files can log a great deal; emptying the capture keeps its memory
        // bounded.
        if (log.Count() > 1000)
            log.Clear();
    };
    for (const std::vector<uint8_t>& seed : seeds)
    {
        // Gives about 120 cut lengths per seed whatever its size, and each length if the seed is
        // shorter than that.
        const size_t step = std::max<size_t>(1, seed.size() / 120);
        for (size_t length = 0; length < seed.size(); length += step)
            tryFile(std::vector<uint8_t>(seed.begin(), seed.begin() + long(length)));
        for (int i = 0; i < 400; ++i)
        {
            std::vector<uint8_t> bytes = seed;
            // One to three flips, chosen from a generator with a fixed seed, so a failing file
            // comes up again on the next run.
            const int flips = 1 + int(random() % 3);
            for (int k = 0; k < flips; ++k)
                bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
            tryFile(bytes);
        }
    }
    // The flips alone make 8 * 400 = 3200 files, and the truncations come on top.
    EXPECT_GT(cases, 3000u);
    // Were each damaged file refused, the object reads would not be tried at all.
    EXPECT_GT(loaded, 0u);
}

// Before version 11 the script of a script object is read from its data, inside its own bytes.
TEST(SerializedFile, ScriptPointerOfOldScriptObjects)
{
    SerializedFileTests::EnsureStarted();
    TypeTree tree(kMemTypeTree);
    tree.Root().SetName("Base");
    tree.Root().SetType("MonoBehaviour");
    const size_t enabled = tree.AddChildNode(0);
    const size_t script = tree.AddChildNode(0);
    TypeTreeIterator e(&tree, tree.data, enabled);
    e.SetName("m_Enabled");
    e.SetType("UInt8");
    e.GetNodeMutable().byteSize = 1;
    e.GetNodeMutable().metaFlags = 0x4000;
    TypeTreeIterator s(&tree, tree.data, script);
    s.SetName("m_Script");
    s.SetType("PPtr<MonoScript>");
    s.GetNodeMutable().byteSize = 8;
    // Pointers of these formats hold two 32-bit words.
    const size_t fileID = tree.AddChildNode(script);
    const size_t pathID = tree.AddChildNode(script);
    for (size_t index : {fileID, pathID})
    {
        TypeTreeIterator word(&tree, tree.data, index);
        word.SetName(index == fileID ? "m_FileID" : "m_PathID");
        word.SetType("int");
        word.GetNodeMutable().byteSize = 4;
    }

    // The pointer starts at byte 4, after the enabled byte and three of padding, and takes 8 more.
    // Twelve bytes are therefore just enough, and with 11 the last byte of m_PathID is cut off.
    for (size_t size : {12u, 11u})
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            SCOPED_TRACE(testing::Message() << "size " << size << " bigEndian " << bigEndian);
            SerializedFileWriter w;
            w.version = 9;
            w.bigEndian = bigEndian;
            w.AddType(114, &tree);
            SerializedFileWriter::ObjectData data;
            data.localID = 3;
            // After the first four bytes come the words 2 and 0xFFFFFFB3, which is -77. The same
            // little-endian bytes are given for both byte orders, so the swapping for a big-endian
            // file is left to the writer and its tree.
            data.bytes = {1, 0, 0, 0, 2, 0, 0, 0, 0xB3, 0xFF, 0xFF, 0xFF};
            data.bytes.resize(size);
            w.objects.push_back(data);
            LogCapture log;
            OpenedFile f;
            Open(f, w.Write());
            if (size < 12)
            {
                // The pointer would end past the object's bytes.
                EXPECT_EQ(f.result, -1);
                EXPECT_EQ(log.Messages(),
                    (std::vector<std::string>{"Script extraction failure",
                        std::string("Unknown error occurred while loading '") + kPath + "'."}));
                continue;
            }
            ASSERT_EQ(f.result, 0) << ErrorText(log);
            // The file stores no script table in this version; the entry was made from the
            // object's data while opening.
            ASSERT_EQ(f.file->GetScripts().size(), 1u);
            EXPECT_EQ(f.file->GetScripts()[0].fileIndex, 2);
            EXPECT_EQ(f.file->GetScripts()[0].localID, -77);
            const ClassDescriptor* type = nullptr;
            ScriptReference ref;
            MemLabelId label;
            ASSERT_TRUE(f.file->GetProduceData(3, type, ref, label));
            EXPECT_EQ(ref.fileIndex, 2);
        }
}

TEST_F(SerializedFileOnDisk, LoadsThroughTheFileCacher)
{
    // A file within one block, and one of several large blocks with objects across their edges.
    std::vector<ObjectPtr<SampleObject>> samples;
    for (int i = 0; i < 7; ++i)
        samples.push_back(MakeSample(i));
    for (int count : {300, 8000})
    {
        SCOPED_TRACE(testing::Message() << count << " objects");
        const std::string path = Path("disk.assets");
        SerializedFileWriter w;
        w.version = 20;
        // Seven samples are reused in turn: object i + 1 holds sample i % 7. As they differ in
        // size, the objects fall at varying positions in the blocks.
        for (int i = 0; i < count; ++i)
            w.AddObject(*samples[size_t(i % 7)], i + 1);
        ASSERT_TRUE(w.WriteToFile(path.c_str()));
        LogCapture log;
        SerializedFile* f = new SerializedFile();
        EXPECT_EQ(f->InitializeRead(path.c_str(), nullptr, 7168, false, 0), 0) << ErrorText(log);
        ObjectPtr<SampleObject> read = Make<SampleObject>();
        for (int i = 0; i < count; ++i)
        {
            // One object is reused for all reads, so its array is emptied first and values left
            // from the previous read cannot pass for new ones.
            read->m_Values.clear();
            f->ReadObject(i + 1, 1, true, nullptr, nullptr, *read);
            ExpectSampleEqual(*samples[size_t(i % 7)], *read);
        }
        EXPECT_EQ(log.Count(), 0u) << ErrorText(log);
        // Released before the next pass, which writes its file to the same path.
        f->Release();
    }
}

namespace
{
    // The hook receives nothing but the object being read, so the file and the expected samples
    // have to reach it through globals. They point at a test's locals and are valid only while
    // that test runs.
    SerializedFile* g_NestedFile = nullptr;
    std::vector<ObjectPtr<SampleObject>>* g_NestedSamples = nullptr;

    // Reads, in the middle of another object's read, one object next to it and one blocks away.
    void ReadOthersOfTheSameFile(SampleObject&)
    {
        // Cleared before anything is read. The reads below are of the same class and would
        // otherwise call this hook again without end. The test also takes the null as proof that
        // the hook ran.
        SampleObject::s_DuringRead = nullptr;
        for (int id : {3, 7900})
        {
            ObjectPtr<SampleObject> inner = Make<SampleObject>();
            g_NestedFile->ReadObject(id, 1, true, nullptr, nullptr, *inner);
            // The same rule as in the test: ID 3 holds sample 2, and ID 7900 holds sample 7899 % 7
            // = 3.
            ExpectSampleEqual(*(*g_NestedSamples)[size_t((id - 1) % 7)], *inner);
        }
    }
}

TEST_F(SerializedFileOnDisk, ObjectReadsStaySoundAroundOtherReadsOfTheFile)
{
    // Several 128 KiB blocks; objects 5 and 9 have stored bytes 8 short of what they read.
    std::vector<ObjectPtr<SampleObject>> samples;
    for (int i = 0; i < 7; ++i)
        samples.push_back(MakeSample(i));
    const int count = 8000;
    const std::string path = Path("kept.assets");
    SerializedFileWriter w;
    w.version = 20;
    for (int i = 0; i < count; ++i)
        w.AddObject(*samples[size_t(i % 7)], i + 1);
    // Indices into the writer's list, where IDs are one higher: 4 and 8 are objects 5 and 9.
    for (size_t damaged : {4u, 8u})
        w.objects[damaged].bytes.resize(w.objects[damaged].bytes.size() - 8);
    ASSERT_TRUE(w.WriteToFile(path.c_str()));
    LogCapture log;
    SerializedFile* f = new SerializedFile();
    ASSERT_EQ(f->InitializeRead(path.c_str(), nullptr, 7168, false, 0), 0) << ErrorText(log);
    ObjectPtr<SampleObject> read = Make<SampleObject>();
    // Reads one object into the shared instance and compares it with the sample that its ID stands
    // for. It logs nothing itself, so the test can compare message counts around it.
    auto expectObject = [&](int id) {
        SCOPED_TRACE(testing::Message() << "object " << id);
        read->m_Values.clear();
        f->ReadObject(id, 1, true, nullptr, nullptr, *read);
        ExpectSampleEqual(*samples[size_t((id - 1) % 7)], *read);
    };

    // Backwards and jumping between blocks.
    for (int id : {7999, 1, 4000, 3999, 8000, 2})
        expectObject(id);

    // Reads of the same file nested in a read, then reads that continue after it.
    g_NestedFile = f;
    g_NestedSamples = &samples;
    SampleObject::s_DuringRead = &ReadOthersOfTheSameFile;
    // Object 2 is still being read when the hook reads 3 and 7900. Its remaining bytes must come
    // from its own position and not from where the inner reads ended.
    expectObject(2);
    EXPECT_EQ(SampleObject::s_DuringRead, nullptr) << "the nested reads ran";
    // Repeated in case the hook did not run, so that it cannot fire in a later test with dangling
    // globals.
    SampleObject::s_DuringRead = nullptr;
    expectObject(3);

    // Blocks locked through the file's block source in between.
    std::vector<uint8_t> bytes(64);
    // With blocks of 131072 bytes, offset 300000 lies in the third block and 150000 in the second,
    // away from object 4 near the start. The next object read must not assume that the block it
    // last used is still current.
    ASSERT_TRUE(ReadFromCacher(f->GetReadFile(), bytes.data(), 300000, bytes.size()));
    ASSERT_TRUE(ReadFromCacher(f->GetReadFile(), bytes.data(), 150000, bytes.size()));
    expectObject(4);
    EXPECT_EQ(log.Count(), 0u) << ErrorText(log);

    // Each damaged object reports; the ones after it read whole, with nothing more logged.
    size_t reported = 0;
    for (int damaged : {5, 9})
    {
        f->ReadObject(damaged, 1, true, nullptr, nullptr, *read);
        // The stored bytes are eight short, so the read has to stop at the object's own end and
        // report it instead of running on into the next object.
        EXPECT_GT(log.Count(), reported) << "object " << damaged;
        reported = log.Count();
        // Objects 6 to 8 and 10 to 12 are whole; going one further after 5 would reach the second
        // damaged object.
        for (int id : {damaged + 1, damaged + 2, damaged + 3})
            expectObject(id);
        EXPECT_EQ(log.Count(), reported) << ErrorText(log);
    }
    f->Release();
}
