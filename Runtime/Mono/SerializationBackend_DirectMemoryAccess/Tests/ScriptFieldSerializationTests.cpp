// Script fields: field selection, the cached command lists, the depth limit, streamed write and
// read straight from and into managed memory, and the type tree that describes the written bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestDeclarations.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

using namespace ScriptFieldTests;

namespace
{
    // Each test gets its own MonoManager, made in SetUp and destroyed in TearDown, while the
    // scripting runtime is started once for the suite.
    class ScriptFieldTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewScriptFieldMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        // The name picks the managed class and T only the cast, which is unchecked, so the two
        // must describe the same type.
        template<class T>
        static T* New(const char* name)
        {
            return reinterpret_cast<T*>(ScriptingApi::NewObject(TestClass(name)));
        }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        // Flattens a class's command list into names, in execution order. Commands of nested
        // classes appear after the field that holds them, and a command with a method is a
        // callback, shown as <before> or <after>.
        static std::vector<std::string> FieldNames(const char* className, TransferKindId kind)
        {
            std::vector<std::string> names;
            SerializationCommandList* list = SerializationCache::FindCommandList(
                SerializationCache::GetCacheEntry(TestClass(className)), kind);
            // Without a list for the kind the result is empty, which then fails the comparison in
            // the calling test.
            if (list)
                for (const SerializationCommand& c : list->commands)
                    names.push_back(c.method ? (c.isBeforeSerialize ? "<before>" : "<after>") : c.fieldName);
            return names;
        }

        MonoManager* m_Manager = nullptr;
    };

    // The second member tells variants of one kind apart, as the two remapping entries in
    // CommandListsAreCachedPerClassWithNestedRuns show; streamed read is looked up with 0.
    constexpr TransferKindId kRead = {kTransferKindStreamedRead, 0};

    // Turns "FEFF 0000" into the bytes FE, FF, 00, 00. Spaces may stand between bytes but not
    // inside one, and the digits must come in whole pairs, because two characters are consumed at
    // a time.
    std::vector<uint8_t> Hex(const char* text)
    {
        std::vector<uint8_t> out;
        for (const char* p = text; *p;)
        {
            if (*p == ' ')
            {
                ++p;
                continue;
            }
            out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
            p += 2;
        }
        return out;
    }

    // Fills the object that kRichBytes describes, so a change here needs the matching change
    // there. The fields floats, target and inner.s are left null on purpose, to cover the null
    // forms.
    Rich* FillRich(Rich* r)
    {
        // Four different bytes, so the expected 0D 0C 0B 0A also pins the byte order.
        r->baseValue = 0x0A0B0C0D;
        r->b1 = true;
        r->b2 = false;
        r->b3 = true;
        // Negative, to show that the padding after FE FF is zero and not a sign extension.
        r->s16 = -2;
        r->i32 = 0x11223344;
        r->i64 = 0x0102030405060708;
        r->f = 1.0f;
        r->text = ostrel::NewString("abc");
        r->v3 = {1, 2, 3};
        // Walks the sixteen floats in storage order, which is by column: m01 receives 4. The
        // stream is by row, so its first row reads 0, 4, 8, 12.
        float* m = &r->matrix.m00;
        for (int i = 0; i < 16; ++i)
            m[i] = float(i);
        r->c32 = {1, 2, 3, 4};
        r->ints = Array<int32_t>::New(2);
        (*r->ints)[0] = 1;
        (*r->ints)[1] = 2;
        r->ch = u'A';
        r->d = 2.0;
        r->inner = ostrel::New<Inner>();
        r->inner->a = 7;
        r->e8 = Small8::One;
        r->e16 = Small16::Big;
        r->point = {5, -1};
        r->points = Array<Point>::New(1);
        (*r->points)[0] = Point{6, 2};
        // The count field is 3 while the buffer holds 4. The stream must carry both: 3 as an
        // ordinary int and 4 as the buffer's own count.
        r->fixed.count = 3;
        r->fixed.values = {10, 20, 30, 40};
        // Five bytes after a 4-byte count leave the stream at 9, so three bytes of padding bring
        // this field to 12.
        r->fixed.bytes = {1, 2, 3, 4, 5};
        return r;
    }

    // The bytes of FillRich's object, from the tables of the streamed form: base-class field first;
    // 1- and 2-byte values padded to 4; the matrix row by row; nested runs inline; no padding
    // after an array of nested values; fixed buffers with their capacity as count.
    const char* const kRichBytes =
        "0D0C0B0A"                                      // baseValue
        "01000000 00000000 01000000"                    // b1, b2, b3
        "FEFF0000"                                      // s16
        "44332211"                                      // i32
        "0807060504030201"                              // i64
        "0000803F"                                      // f
        "03000000 61626300"                             // text
        "0000803F 00000040 00004040"                    // v3
        "00000000 00008040 00000041 00004041"           // matrix row 0: storage 0, 4, 8, 12
        "0000803F 0000A040 00001041 00005041"           // row 1: 1, 5, 9, 13
        "00000040 0000C040 00002041 00006041"           // row 2
        "00004040 0000E040 00003041 00007041"           // row 3
        "01020304"                                      // c32
        "02000000 01000000 02000000"                    // ints
        "00000000"                                      // floats (null list)
        "41000000"                                      // ch
        "0000000000000040"                              // d
        "07000000 00000000"                             // inner.a, inner.s (null)
        "01000000"                                      // e8
        "34120000"                                      // e16
        "05000000 FFFF0000"                             // point
        "01000000 06000000 02000000"                    // points
        "00000000 0000000000000000"                     // target (null)
        "03000000"                                      // fixed.count
        "04000000 0A000000 14000000 1E000000 28000000"  // fixed.values
        "05000000 0102030405000000";                    // fixed.bytes
}

TEST_F(ScriptFieldTest, FieldSelectionRules)
{
    // The errors are logged while the lists are being built, so the capture has to start before
    // the first lookup.
    LogCapture log;
    EXPECT_EQ((std::vector<std::string>{"open", "marked", "byReference", "target"}), FieldNames("Selection", kRead));
    // 64-bit enums: one error per list built (read, write, type tree, both remapping variants,
    // converting read, the JSON module's read and write, and the analytics module's remote-config read).
    size_t enumErrors = 0;
    // Counts only messages that begin with the text; the comparison adds 1 or 0.
    for (const CapturedLogEntry& e : log.Entries())
        enumErrors += e.message.find("Unsupported enum type") == 0;
    // Two 64-bit enum fields, wide and uwide, times nine lists.
    EXPECT_EQ(18u, enumErrors);
    EXPECT_TRUE(
        log.Contains("Unsupported enum type 'ScriptFieldTests.Wide64' used for field 'wide' in class 'Selection'"));
    EXPECT_TRUE(
        log.Contains("Unsupported enum type 'ScriptFieldTests.UWide64' used for field 'uwide' in class 'Selection'"));

    EXPECT_EQ(std::vector<std::string>{"hidden"}, FieldNames("PrivateByDefault", kRead));
    // An abstract class is not nested by value, but is an element of a by-reference array.
    EXPECT_EQ(std::vector<std::string>{"byReference"}, FieldNames("WithAbstract", kRead));
    SerializationCommandList* list = SerializationCache::FindCommandList(
        SerializationCache::GetCacheEntry(TestClass("WithAbstract")), kRead);
    // Stops the test before commands[0] is touched if the list is empty.
    ASSERT_EQ(1u, list->commands.size());
    EXPECT_EQ(1, list->commands[0].isManagedReference);
}

TEST_F(ScriptFieldTest, CommandListsAreCachedPerClassWithNestedRuns)
{
    // The second lookup must return the same pointer, which shows that the sets are kept and not
    // rebuilt. A null class gives null.
    ClassCommandSets* sets = SerializationCache::GetCacheEntry(TestClass("Rich"));
    ASSERT_NE(nullptr, sets);
    EXPECT_EQ(sets, SerializationCache::GetCacheEntry(TestClass("Rich")));
    EXPECT_EQ(nullptr, SerializationCache::GetCacheEntry(nullptr));
    // The standard kinds registered here: streamed read, streamed write, type tree, remapping (both
    // variants), converting read; then the JSON module's read and write and the analytics module's
    // remote-config read.
    ASSERT_EQ(9, sets->count);
    EXPECT_EQ(kTransferKindStreamedRead, sets->slots[0].kind.kind);
    EXPECT_EQ(kTransferKindStreamedWrite, sets->slots[1].kind.kind);
    EXPECT_EQ(kTransferKindTypeTree, sets->slots[2].kind.kind);
    // The two remapping variants are separate slots, and variant 1 comes before variant 0.
    EXPECT_EQ((TransferKindId{kTransferKindRemapPPtr, 1}), sets->slots[3].kind);
    EXPECT_EQ((TransferKindId{kTransferKindRemapPPtr, 0}), sets->slots[4].kind);
    EXPECT_EQ(kTransferKindSafeRead, sets->slots[5].kind.kind);

    // Nested fields sit directly behind their parent: a and s follow inner at index 16, and x and
    // y appear twice, once for point and once for the element of points.
    const std::vector<std::string> expected = {"baseValue", "b1", "b2", "b3", "s16", "i32", "i64", "f", "text", "v3",
        "matrix", "c32", "ints", "floats", "ch", "d", "inner", "a", "s", "e8", "e16", "point", "x", "y", "points", "x",
        "y", "target", "fixed", "count", "values", "bytes"};
    EXPECT_EQ(expected, FieldNames("Rich", kRead));
    const dynamic_array<SerializationCommand>& commands = sets->slots[0].commands.commands;
    // The indexes are positions in the expected list above. The count tells how many commands
    // belong to the nested value: inner at 16 owns 17 and 18, so e8 at 19 belongs to Rich again. A
    // field added to Rich shifts these numbers.
    EXPECT_EQ(2, commands[16].nestedCommandCount);  // inner
    EXPECT_EQ(2, commands[24].nestedCommandCount);  // points
    EXPECT_EQ(3, commands[28].nestedCommandCount);  // fixed
    // Index 30 is the fixed buffer values. TypeTreeNodesDescribeTheWrittenBytes looks for the same
    // bit on its tree nodes.
    EXPECT_EQ(0x8000000u, commands[30].metaFlags & 0x8000000u);
    // b1, a bool. The whole flag word is compared, so an additional flag would fail here as well.
    EXPECT_EQ(0x100u, commands[1].metaFlags);
    EXPECT_EQ(0x2000000u, commands[14].metaFlags);

    // Cleared with the scripting classes; rebuilt on the next use.
    SerializationCache::Clear();
    EXPECT_EQ(expected, FieldNames("Rich", kRead));
}

TEST_F(ScriptFieldTest, DepthLimitWarnsOncePerClassWithTheHierarchy)
{
    // The warning names the loaded script of the class that declares the refused field.
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Init(core::string(""), core::string("Chain8"), core::string("ScriptFieldTests"), core::string(kAssembly));
    // Resolves the names given to Init to a class, which the next line requires before the script
    // is registered.
    script->Rebuild();
    ASSERT_EQ(TestClass("Chain8"), script->GetClass());
    MonoManager::AddRuntimeScript(m_Manager->GetScriptsForWrite(), script);
    // Started only after the script is set up, because the test later demands exactly one entry.
    LogCapture log;
    std::vector<std::string> names = FieldNames("Chain0", kRead);
    // Chain0.next .. Chain7.next nest; Chain8.next is refused; Chain8.value (a primitive) stays.
    ASSERT_EQ(17u, names.size());
    EXPECT_EQ("next", names[7]);
    EXPECT_EQ("value", names[8]);
    std::string hierarchy;
    // The hierarchy runs from the refused field outwards, nine lines from depth 8 to depth 0.
    for (int d = 8; d >= 0; --d)
        hierarchy += std::to_string(d) + ": ScriptFieldTests::Chain" + std::to_string(d) + ".next\n";
    const std::string message =
        "Serialization depth limit 7 exceeded at 'ScriptFieldTests::Chain8.next'. There may be "
        "an object composition cycle in one or more of your serialized classes.\n\n"
        "Serialization hierarchy:\n" +
        hierarchy;
    // Lists are built for several transfer kinds, yet the class may warn only once.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(message, log.Entries()[0].message);
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    // Shows that the entry is tied to the script registered above, found through the class Chain8,
    // and not to Chain0, where the walk began.
    EXPECT_EQ(script->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_TRUE(SerializationCache::GetCacheEntry(TestClass("Chain0"))->slots[0].commands.depthErrorReported);
    Object::DestroyObject(script);
}

TEST_F(ScriptFieldTest, WrittenBytesMatchTheStreamedForm)
{
    Rich* rich = FillRich(New<Rich>("Rich"));
    EXPECT_EQ(Hex(kRichBytes), WriteScriptFields(O(rich), TestClass("Rich")));

    // Read into a fresh instance and written again: the same bytes.
    const std::vector<uint8_t> bytes = Hex(kRichBytes);
    Rich* copy = New<Rich>("Rich");
    const ReadResult r = ReadScriptFields(O(copy), TestClass("Rich"), bytes.data(), bytes.size());
    EXPECT_FALSE(r.outOfBounds);
    EXPECT_EQ(bytes.size(), r.end);
    // Writing the copy again compares all the streamed fields at once. The single checks below
    // guard against a write and a read that make the same mistake and cancel out.
    EXPECT_EQ(bytes, WriteScriptFields(O(copy), TestClass("Rich")));
    EXPECT_EQ(0x11223344, copy->i32);
    // Value 4 is the second number in the first streamed row, so reading has to turn rows back
    // into column storage.
    EXPECT_EQ(4.0f, copy->matrix.m01);
    EXPECT_EQ(7, copy->inner->a);
    EXPECT_EQ(Small16::Big, copy->e16);
    EXPECT_EQ(30, copy->fixed.values.e2);
    // A null list is read as a new, empty list; a null nested class as a new instance.
    ASSERT_NE(nullptr, copy->floats.Get());
    // A null list was written as count 0 and cannot be told from an empty one, so it does not come
    // back as null.
    EXPECT_EQ(0, copy->floats->get_Count());
}

TEST_F(ScriptFieldTest, PlainFieldsInARowReadTheSameOverAnyBlockSplit)
{
    // Twelve plain fields of 1 to 16 bytes, some aligned after; blocks of 16 to 256 bytes (a value
    // fits in one) split the run in various places, values across a block's end included.
    Mixed12* source = NewFilledMixed12();
    // The expected bytes come from the writer itself, so this test is about equality across splits
    // and not about the format.
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("Mixed12"));
    // The largest field is 16 bytes, which makes 16 the smallest usable block. Sizes such as 20
    // and 28 put the ends at offsets that are not multiples of 16.
    for (const size_t blockSize : {size_t(16), size_t(20), size_t(28), size_t(36), size_t(256)})
    {
        SCOPED_TRACE(blockSize);
        // Rounds up, so a remainder gets a block of its own: 50 bytes in blocks of 16 would give
        // (50 + 15) / 16 = 4.
        const size_t count = (bytes.size() + blockSize - 1) / blockSize;
        // Apart, with filler between, so a read past a block's window shows.
        const size_t stride = blockSize + 6;
        // The gaps and the unused tail of the last block hold 0xEE. A read that runs over a
        // block's end picks this up and no longer matches the source.
        std::vector<uint8_t> storage(count * stride, 0xEE);
        std::vector<uint8_t*> blocks;
        for (size_t b = 0; b < count; ++b)
        {
            blocks.push_back(storage.data() + b * stride);
            // The last block may be shorter than the others.
            const size_t n = std::min(blockSize, bytes.size() - b * blockSize);
            std::memcpy(blocks.back(), bytes.data() + b * blockSize, n);
        }
        // The cacher is given the true byte count, not count * blockSize, so the filler in the
        // last block lies outside the data.
        MemoryCacherReadBlocks cacher(blocks.data(), int32_t(bytes.size()), blockSize);
        Mixed12* copy = New<Mixed12>("Mixed12");
        StreamedReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
        TransferScriptFields(transfer, O(copy), TestClass("Mixed12"));
        EXPECT_FALSE(transfer.GetCachedReader().IsOutOfBounds());
        // End must be the position in the whole stream, not the one within the last block.
        EXPECT_EQ(bytes.size(), transfer.GetCachedReader().End());
        EXPECT_EQ(bytes, WriteScriptFields(O(copy), TestClass("Mixed12")));
        EXPECT_EQ(42, copy->l);
    }
}

TEST_F(ScriptFieldTest, WriteEdgeCases)
{
    struct Case
    {
        const char* what;
        void (*set)(Rich*);
        // Positions come from summing kRichBytes: text at 36, ints at 124, floats at 136. They
        // hold only while the fields before them keep their length.
        size_t offset;  // of the field in kRichBytes
        const char* bytes;
    };
    // Several expectations run on into the next field, which proves where the tested one ends.
    // After the null string comes 0000803F, the x of v3; after the three list elements comes
    // 41000000, the character 'A'.
    const Case cases[] = {
        {"4-byte string has no padding", [](Rich* r) { r->text = ostrel::NewString("abcd"); }, 36, "04000000 61626364"},
        {"null string", [](Rich* r) { r->text = nullptr; }, 36, "00000000 0000803F"},
        {"non-ASCII counts UTF-8 bytes", [](Rich* r) { r->text = ostrel::NewString("\xC3\xA9"); }, 36,
            "02000000 C3A90000"},
        {"null array", [](Rich* r) { r->ints = nullptr; }, 124, "00000000 00000000"},
        {"list of 3 in capacity 8",
            [](Rich* r) {
                r->floats = ostrel::New<List<float>>();
                for (int i = 0; i < 3; ++i)
                    r->floats->Add(float(i));
                // Swaps in a backing array of 8 while the list's count stays 3. The elements added
                // before are gone, so the stream must be 0, 1, 0 and nothing from the other five
                // slots.
                r->floats->_items = Array<float>::New(8);
                (*r->floats->_items)[1] = 1.0f;
            },
            136, "03000000 00000000 0000803F 00000000 41000000"},
    };
    for (const Case& c : cases)
    {
        // A new object for every case, so that one change cannot affect the next.
        Rich* rich = FillRich(New<Rich>("Rich"));
        c.set(rich);
        const std::vector<uint8_t> written = WriteScriptFields(O(rich), TestClass("Rich"));
        const std::vector<uint8_t> expected = Hex(c.bytes);
        // Guards the iterator arithmetic below, which would leave the vector if the output were
        // too short.
        ASSERT_GE(written.size(), c.offset + expected.size()) << c.what;
        EXPECT_EQ(expected,
            std::vector<uint8_t>(written.begin() + c.offset, written.begin() + c.offset + expected.size()))
            << c.what;
    }
    // A null nested class is replaced by a new instance before it is written.
    Rich* rich = FillRich(New<Rich>("Rich"));
    // Writing therefore changes the object: after it, inner is no longer null.
    rich->inner = nullptr;
    WriteScriptFields(O(rich), TestClass("Rich"));
    EXPECT_NE(nullptr, rich->inner.Get());
}

TEST_F(ScriptFieldTest, ReadsReuseArraysOfTheSameCountAndKeepFixedBuffersInBounds)
{
    Rich* source = FillRich(New<Rich>("Rich"));
    source->floats = ostrel::New<List<float>>();
    source->floats->Add(1.5f);
    source->floats->Add(2.5f);
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("Rich"));

    Rich* target = New<Rich>("Rich");
    // The same length as the stored array, so the read has to fill this one in place.
    target->ints = Array<int32_t>::New(2);
    Array<int32_t>* same = target->ints.Get();
    ReadScriptFields(O(target), TestClass("Rich"), bytes.data(), bytes.size());
    EXPECT_EQ(same, target->ints.Get());
    EXPECT_EQ(2, (*target->ints)[1]);
    ASSERT_NE(nullptr, target->floats.Get());
    EXPECT_EQ(2, target->floats->get_Count());
    // The backing array is made to fit the stored count exactly, with no spare capacity.
    EXPECT_EQ(2, target->floats->_items->Length());
    Array<float>* items = target->floats->_items.Get();

    // A length of 5 does not match the stored 2, so the array must be replaced, while floats,
    // whose count has not changed, keeps its items.
    target->ints = Array<int32_t>::New(5);
    Array<int32_t>* other = target->ints.Get();
    ReadScriptFields(O(target), TestClass("Rich"), bytes.data(), bytes.size());
    EXPECT_NE(other, target->ints.Get());
    EXPECT_EQ(2, target->ints->Length());
    EXPECT_EQ(items, target->floats->_items.Get());

    // A fixed buffer of 4 takes the first 4 of 6 stored values; 2 stored values change only 2.
    const size_t valuesAt = bytes.size() - 12 - 20;
    std::vector<uint8_t> six(bytes.begin(), bytes.begin() + valuesAt);
    // The first number is the count, the other six are the values: 28 bytes take the place of 20.
    for (int32_t v : {6, 1, 2, 3, 4, 5, 6})
        six.insert(six.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    six.insert(six.end(), bytes.end() - 12, bytes.end());
    ReadScriptFields(O(target), TestClass("Rich"), six.data(), six.size());
    EXPECT_EQ(1, target->fixed.values.FixedElementField);
    EXPECT_EQ(4, target->fixed.values.e3);
    // The field behind the buffer is still right, so the two surplus values were consumed from the
    // stream and not left for the next field.
    EXPECT_EQ(3, target->fixed.bytes.e2);

    std::vector<uint8_t> two(bytes.begin(), bytes.begin() + valuesAt);
    // A count of 2 followed by the values 9 and 8.
    for (int32_t v : {2, 9, 8})
        two.insert(two.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    two.insert(two.end(), bytes.end() - 12, bytes.end());
    ReadScriptFields(O(target), TestClass("Rich"), two.data(), two.size());
    EXPECT_EQ(9, target->fixed.values.FixedElementField);
    EXPECT_EQ(8, target->fixed.values.e1);
    // 3 is left from the previous read with six values, so the order of the two reads matters
    // here.
    EXPECT_EQ(3, target->fixed.values.e2);
}

TEST_F(ScriptFieldTest, DamagedCountsAreCorruptNotAllocations)
{
    const std::vector<uint8_t> good = Hex(kRichBytes);
    // 0xFFFFFFFF and 0x80000000 are negative as signed counts. 0x7FFFFFFF is the largest positive
    // one, and 0x01000000 would need 64 MB for ints, which a plain overflow check would let
    // through.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x01000000u})
    {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + 124, &count, 4);  // the count of "ints"
        LogCapture log;
        Rich* target = New<Rich>("Rich");
        const ReadResult r = ReadScriptFields(O(target), TestClass("Rich"), bad.data(), bad.size());
        EXPECT_TRUE(r.outOfBounds) << count;
        // The field gets an empty array rather than null or the damaged length.
        ASSERT_NE(nullptr, target->ints.Get());
        EXPECT_EQ(0, target->ints->Length()) << count;
        EXPECT_GE(log.Count(), 1u);
    }

    // Every byte changed to a few values, and every truncation: no crash, no huge allocation.
    LogCapture log;
    // Changing each of the 236 bytes in turn reaches lengths, counts and plain values alike. The
    // results are not compared, since many of these streams are still readable.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x7F)})
        {
            std::vector<uint8_t> mutated = good;
            mutated[i] = value;
            ReadScriptFields(O(New<Rich>("Rich")), TestClass("Rich"), mutated.data(), mutated.size());
        }
    // Steps of 3 end the data both on and off 4-byte boundaries.
    for (size_t cut = 0; cut < good.size(); cut += 3)
        ReadScriptFields(O(New<Rich>("Rich")), TestClass("Rich"), good.data(), cut);
}

TEST_F(ScriptFieldTest, SerializationCallbacksRunWhereTheyBelong)
{
    // Both callbacks are in the list even for reading. Which of them runs is decided during the
    // transfer, as the counters below show.
    EXPECT_EQ((std::vector<std::string>{"<before>", "value", "<after>"}), FieldNames("Callbacks", kRead));
    Callbacks* object = New<Callbacks>("Callbacks");
    object->value = 42;
    const std::vector<uint8_t> bytes = WriteScriptFields(O(object), TestClass("Callbacks"));
    // Writing calls only the callback before serialization, reading only the one after.
    EXPECT_EQ(1, object->before);
    EXPECT_EQ(0, object->after);

    Callbacks* read = New<Callbacks>("Callbacks");
    ReadScriptFields(O(read), TestClass("Callbacks"), bytes.data(), bytes.size());
    EXPECT_EQ(0, read->before);
    EXPECT_EQ(1, read->after);
    // The callback noted 42, so it ran after the field had been filled.
    EXPECT_EQ(42, read->valueSeenAfter);

    // Flag 0x80 skips both; building a type tree runs neither.
    Callbacks* quiet = New<Callbacks>("Callbacks");
    WriteScriptFields(O(quiet), TestClass("Callbacks"), TransferInstructionFlags::SkipSerializationCallbacks);
    ReadScriptFields(O(quiet), TestClass("Callbacks"), bytes.data(), bytes.size(),
        TransferInstructionFlags::SkipSerializationCallbacks);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "Callbacks", nullptr, 0);
    TransferScriptFields(builder, O(quiet), TestClass("Callbacks"));
    builder.EndTransfer();
    EXPECT_EQ(0, quiet->before);
    EXPECT_EQ(0, quiet->after);
}

namespace
{
    // Looks at direct children only; without a match it returns a null iterator, which the caller
    // has to test before using the node.
    TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); !c.IsNull(); c = c.Next())
            if (std::strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    }

    // "type name size" for the node and, in brackets, its children.
    std::string Shape(TypeTreeIterator node)
    {
        std::string s = std::string(node.Type()) + " " + node.Name() + " " + std::to_string(node.GetNode().byteSize);
        if (!node.Children().IsNull())
        {
            s += " [";
            for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
                s += (c == node.Children() ? "" : ", ") + Shape(c);
            s += "]";
        }
        return s;
    }
}

TEST_F(ScriptFieldTest, TypeTreeNodesDescribeTheWrittenBytes)
{
    // Left unfilled: the strings, arrays and nested values are null or zero, so the shapes must
    // follow from the declared types.
    Rich* rich = New<Rich>("Rich");
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(builder, O(rich), TestClass("Rich"));
    builder.EndTransfer();
    TypeTreeIterator root = tree.Root();

    struct Case
    {
        const char* field;
        const char* shape;
        // Every bit in flagsSet must be present and none of flagsClear may be. A 0 checks nothing,
        // and bits in neither mask are ignored.
        uint32_t flagsSet;
        uint32_t flagsClear;
    };
    // 0x4000 is the alignment after a value: the 1- and 2-byte fields b1, ch, e8 and e16 carry it,
    // i32 does not. Sizes leave padding out, so a Point is 4 + 2 = 6 although it takes 8 bytes in
    // the stream. A value with a string inside, such as inner, has size -1.
    const Case cases[] = {
        {"b1", "UInt8 b1 1", 0x100 | 0x4000, 0},
        {"ch", "UInt16 ch 2", 0x2000000 | 0x4000, 0x100},
        {"i32", "int i32 4", 0, 0x4000},
        {"text", "string text -1 [Array Array -1 [int size 4, char data 1]]", 0, 0x4000},
        {"v3", "Vector3f v3 12 [float x 4, float y 4, float z 4]", 0x200000, 0},
        {"ints", "vector ints -1 [Array Array -1 [int size 4, int data 4]]", 0x8000, 0x4000},
        {"floats", "vector floats -1 [Array Array -1 [int size 4, float data 4]]", 0x8000, 0},
        {"c32", "ColorRGBA c32 4 [unsigned int rgba 4]", 0, 0},
        {"inner", "Inner inner -1 [int a 4, string s -1 [Array Array -1 [int size 4, char data 1]]]", 0, 0},
        {"e8", "SInt8 e8 1", 0x4000, 0},
        {"e16", "UInt16 e16 2", 0x4000, 0x2000000},
        {"points", "Point points -1 [Array Array -1 [int size 4, Point data 6 [int x 4, SInt16 y 2]]]", 0, 0x4000},
        {"target", "PPtr<$Target> target 12 [int m_FileID 4, SInt64 m_PathID 8]", 0, 0x4000},
        {"fixed",
            "WithFixed fixed -1 [int count 4, vector values -1 [Array Array -1 [int size 4, int data 4]], "
            "vector bytes -1 [Array Array -1 [int size 4, UInt8 data 1]]]",
            0, 0},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator node = Child(root, c.field);
        // Stops here with the field's name instead of reading flags through a null iterator.
        ASSERT_FALSE(node.IsNull()) << c.field;
        EXPECT_EQ(c.shape, Shape(node)) << c.field;
        EXPECT_EQ(c.flagsSet, node.GetNode().metaFlags & c.flagsSet) << c.field;
        EXPECT_EQ(0u, node.GetNode().metaFlags & c.flagsClear) << c.field;
    }

    TypeTreeIterator ints = Child(Child(root, "ints"), "Array");
    EXPECT_TRUE(ints.GetNode().IsArray());
    // For ints the alignment is on the inner Array node; the table above requires that the outer
    // vector lacks it.
    EXPECT_NE(0u, ints.GetNode().metaFlags & 0x4000);
    EXPECT_EQ(1u, Child(Child(root, "text"), "Array").GetNode().metaFlags & 1);
    TypeTreeIterator matrix = Child(root, "matrix");
    EXPECT_STREQ("Matrix4x4f", matrix.Type());
    // The second child is e01, so the nodes follow the row order of the stream and not the column
    // order in memory.
    EXPECT_STREQ("e01", matrix.Children().Next().Name());
    EXPECT_EQ(16u, matrix.ChildCount());
    EXPECT_EQ(2, Child(root, "c32").GetNode().version);
    TypeTreeIterator values = Child(Child(root, "fixed"), "values");
    // The fixed buffer's flag has to be on both levels, the vector and its Array.
    EXPECT_NE(0u, values.GetNode().metaFlags & 0x8000000);
    EXPECT_NE(0u, Child(values, "Array").GetNode().metaFlags & 0x8000000);
    // A 1-byte array aligns after "Array" and after "vector".
    TypeTreeIterator bytes = Child(Child(root, "fixed"), "bytes");
    EXPECT_NE(0u, bytes.GetNode().metaFlags & 0x4000);
    EXPECT_NE(0u, Child(bytes, "Array").GetNode().metaFlags & 0x4000);
    // Building the tree from an instance fills a null nested class field.
    EXPECT_NE(nullptr, rich->inner.Get());
}
