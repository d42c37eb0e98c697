#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/LogCapture.h"

namespace
{
    struct StreamedInnerRecord
    {
        LUDEX_DECLARE_SERIALIZE(StreamedInnerRecord)
        uint8_t tag = 0;
        float weight = 0;

        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(tag, "tag");
            t.Align();
            t.Transfer(weight, "weight");
        }
    };

    // Plain values around alignment points, a nested struct, and fields the owning transfer reads
    // (a string, an array of values, an array of structs) in between.
    struct StreamedOuterRecord
    {
        LUDEX_DECLARE_SERIALIZE(StreamedOuterRecord)
        int32_t id = 0;
        bool enabled = false;
        int16_t small = 0;
        int64_t wide = 0;
        StreamedInnerRecord inner;
        core::string name;
        std::vector<int16_t> values;
        std::vector<StreamedInnerRecord> children;
        double last = 0;

        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(id, "id");
            t.Transfer(enabled, "enabled");
            t.Align();
            t.Transfer(small, "small");
            t.Transfer(wide, "wide");
            t.Transfer(inner, "inner");
            t.Transfer(name, "name");
            t.Transfer(values, "values");
            t.Align();
            t.Transfer(children, "children");
            t.Transfer(last, "last");
        }
    };

    // Every value is non-zero, so a value read as zero was not read from the data.
    StreamedOuterRecord MakeStreamedRecord(int i)
    {
        StreamedOuterRecord r;
        r.id = 1000 + i;
        r.enabled = true;
        r.small = int16_t(-3 - i);
        r.wide = (int64_t(i + 1) << 40) | 7;
        r.inner.tag = uint8_t(1 + i % 200);
        r.inner.weight = 0.5f + float(i);
        r.name.assign(size_t(1 + i % 7), char('a' + i % 26));
        r.values.assign(size_t(1 + i % 5), int16_t(11 + i));
        r.children.resize(size_t(1 + i % 3));
        for (StreamedInnerRecord& c : r.children)
        {
            c.tag = uint8_t(2 + i % 100);
            c.weight = 1.25f * float(i + 1);
        }
        r.last = 3.5 + i;
        return r;
    }

    // The fields in stream order: the expected value, or whether the read value is the default.
    void FlattenStreamedRecord(const StreamedOuterRecord& r, std::vector<double>& out)
    {
        out.push_back(r.id);
        out.push_back(r.enabled);
        out.push_back(r.small);
        out.push_back(double(r.wide));
        out.push_back(r.inner.tag);
        out.push_back(r.inner.weight);
        out.push_back(double(r.name.size()));
        out.push_back(r.name.empty() ? 0 : r.name[0]);
        out.push_back(double(r.values.size()));
        out.push_back(r.values.empty() ? 0 : r.values.back());
        out.push_back(double(r.children.size()));
        out.push_back(r.children.empty() ? 0 : r.children.back().weight);
        out.push_back(r.last);
    }

    // `lead` bytes, then `count` records.
    dynamic_array<uint8_t> WriteStreamedRecords(size_t lead, int count)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer writer;
        writer.GetCachedWriter().InitWrite(sink);
        for (size_t i = 0; i < lead; ++i)
            writer.GetCachedWriter().Write(uint8_t(0xEE));
        for (int i = 0; i < count; ++i)
        {
            StreamedOuterRecord r = MakeStreamedRecord(i);
            writer.Transfer(r, "data");
        }
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    std::vector<StreamedOuterRecord> ReadStreamedRecords(const dynamic_array<uint8_t>& bytes, size_t lead,
        size_t rangeSize, int count, size_t& endPosition)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer reader;
        reader.GetCachedReader().InitRead(source, 0, rangeSize);
        for (size_t i = 0; i < lead; ++i)
        {
            uint8_t skipped = 0;
            reader.GetCachedReader().Read(skipped);
        }
        std::vector<StreamedOuterRecord> records(static_cast<size_t>(count));
        for (StreamedOuterRecord& r : records)
            reader.Transfer(r, "data");
        endPosition = reader.GetCachedReader().End();
        return records;
    }
}

// Records over the memory reader's 256-byte windows: with every lead from 0 to 63 bytes each value
// of the records lands on many offsets of a window, across its end and on it.
TEST(StreamedRecordReadTests, StructsReadBackAtEveryWindowOffset)
{
    const int count = 40;
    for (size_t lead = 0; lead < 64; ++lead)
    {
        SCOPED_TRACE(lead);
        const dynamic_array<uint8_t> bytes = WriteStreamedRecords(lead, count);
        LogCapture log;
        size_t end = 0;
        const std::vector<StreamedOuterRecord> read = ReadStreamedRecords(bytes, lead, bytes.size(), count, end);
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(end, bytes.size());
        for (int i = 0; i < count; ++i)
        {
            std::vector<double> expected, actual;
            FlattenStreamedRecord(MakeStreamedRecord(i), expected);
            FlattenStreamedRecord(read[size_t(i)], actual);
            ASSERT_EQ(actual, expected) << "record " << i;
            ASSERT_EQ(read[size_t(i)].name, MakeStreamedRecord(i).name);
        }
    }
}

// A range cut at any byte: what lies before the first value the cut reaches reads back, that value
// and everything after it read as defaults (even values that would fit in what is left), with one
// message.
TEST(StreamedRecordReadTests, ARangeCutAnywhereReadsAPrefixThenDefaults)
{
    const int count = 6;
    for (size_t lead : {size_t(0), size_t(3)})
    {
        const dynamic_array<uint8_t> bytes = WriteStreamedRecords(lead, count);
        std::vector<double> expected;
        for (int i = 0; i < count; ++i)
            FlattenStreamedRecord(MakeStreamedRecord(i), expected);
        for (size_t cut = lead; cut <= bytes.size(); ++cut)
        {
            SCOPED_TRACE(testing::Message() << "lead " << lead << " cut " << cut);
            LogCapture log;
            size_t end = 0;
            const std::vector<StreamedOuterRecord> read = ReadStreamedRecords(bytes, lead, cut, count, end);
            std::vector<double> actual;
            for (const StreamedOuterRecord& r : read)
                FlattenStreamedRecord(r, actual);
            size_t matching = 0;
            while (matching < actual.size() && actual[matching] == expected[matching])
                ++matching;
            for (size_t f = matching; f < actual.size(); ++f)
                ASSERT_EQ(actual[f], 0.0) << "field " << f;
            // Reading stops at the refused value; an alignment step may still follow it.
            EXPECT_LE(end, (cut + 3) & ~size_t(3));
            if (cut == bytes.size())
            {
                EXPECT_EQ(matching, expected.size());
                EXPECT_EQ(log.Count(), 0u);
            }
            else
            {
                EXPECT_LT(matching, expected.size());
                EXPECT_EQ(log.CountOfType(LogType_Error), 1u);
                EXPECT_TRUE(log.Contains(
                    "The file 'MemoryStream' is corrupted! Remove it and launch ludex again!\n[Position out of bounds!]"));
            }
        }
    }
}

namespace
{
    // Plain values only: read after one test of the bytes left when the window holds the record.
    struct StreamedPlainRecord
    {
        LUDEX_DECLARE_SERIALIZE(StreamedPlainRecord)
        int32_t id = 0;
        bool enabled = false;
        int64_t wide = 0;
        uint16_t small = 0;
        float weight = 0;

        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(id, "id");
            t.Transfer(enabled, "enabled");
            t.Align();
            t.Transfer(wide, "wide");
            t.Transfer(small, "small");
            t.Align();
            t.Transfer(weight, "weight");
        }
    };

    void FlattenPlainRecord(const StreamedPlainRecord& r, std::vector<double>& out)
    {
        out.insert(out.end(), {double(r.id), double(r.enabled), double(r.wide), double(r.small), double(r.weight)});
    }

    // 32-byte blocks, each copied into its own buffer followed by poison bytes, so that a read past
    // a window's end sees neither the stream's next bytes nor zeros.
    class CopiedBlockSource : public CacheReaderBase
    {
    public:
        static constexpr size_t kBlock = 32;
        explicit CopiedBlockSource(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}

        bool DirectRead(void* destination, size_t position, size_t size) override
        {
            if (position > m_Bytes.size() || size > m_Bytes.size() - position)
            {
                std::memset(destination, 0, size);
                return false;
            }
            std::memcpy(destination, m_Bytes.data() + position, size);
            return true;
        }
        bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override
        {
            const size_t start = std::min(block * kBlock, m_Bytes.size());
            const size_t size = std::min(kBlock, m_Bytes.size() - start);
            std::memset(m_Window, 0xA5, sizeof(m_Window));
            std::memcpy(m_Window, m_Bytes.data() + start, size);
            *begin = m_Window;
            *end = m_Window + size;
            return true;
        }
        void UnlockCacheBlock(size_t) override {}
        size_t GetCacheSize() const override { return kBlock; }
        core::string GetPathName() const override { return core::string("MemoryStream"); }
        size_t GetFileLength() const override { return m_Bytes.size(); }

    private:
        const dynamic_array<uint8_t>& m_Bytes;
        uint8_t m_Window[kBlock + 64];
    };
}

// Records of plain values, led by 0 to 63 bytes and cut near the end at every byte, from memory
// and from copied blocks smaller than a record's first test: whole records read back, the value
// the cut reaches and everything after it read as defaults, with one message.
TEST(StreamedRecordReadTests, PlainRecordsReadBackOrStopAtTheCut)
{
    const int count = 30;
    std::vector<double> expected;
    for (int i = 0; i < count; ++i)
    {
        const StreamedPlainRecord r{7 + i, true, (int64_t(i + 3) << 36) | 5, uint16_t(40 + i), 0.75f + float(i)};
        FlattenPlainRecord(r, expected);
    }
    for (size_t lead = 0; lead < 64; ++lead)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        {
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer writer;
            writer.GetCachedWriter().InitWrite(sink);
            for (size_t i = 0; i < lead; ++i)
                writer.GetCachedWriter().Write(uint8_t(0xEE));
            for (int i = 0; i < count; ++i)
            {
                StreamedPlainRecord r{7 + i, true, (int64_t(i + 3) << 36) | 5, uint16_t(40 + i), 0.75f + float(i)};
                writer.Transfer(r, "data");
            }
            writer.GetCachedWriter().CompleteWriting();
        }
        for (bool blocks : {false, true})
            for (size_t cut = bytes.size() - 70; cut <= bytes.size(); ++cut)
            {
                SCOPED_TRACE(testing::Message() << "lead " << lead << " cut " << cut << " blocks " << blocks);
                MemoryCacheReader memory(bytes);
                CopiedBlockSource copied(bytes);
                StreamedReadTransfer reader;
                LogCapture log;
                reader.GetCachedReader().InitRead(blocks ? static_cast<CacheReaderBase&>(copied) : memory, 0, cut);
                for (size_t i = 0; i < lead; ++i)
                {
                    uint8_t skipped = 0;
                    reader.GetCachedReader().Read(skipped);
                }
                std::vector<double> actual;
                for (int i = 0; i < count; ++i)
                {
                    StreamedPlainRecord r;
                    reader.Transfer(r, "data");
                    FlattenPlainRecord(r, actual);
                }
                const size_t end = reader.GetCachedReader().End();
                size_t matching = 0;
                while (matching < actual.size() && actual[matching] == expected[matching])
                    ++matching;
                for (size_t f = matching; f < actual.size(); ++f)
                    ASSERT_EQ(actual[f], 0.0) << "field " << f;
                EXPECT_LE(end, (cut + 3) & ~size_t(3));
                if (cut == bytes.size())
                {
                    EXPECT_EQ(matching, expected.size());
                    EXPECT_EQ(end, bytes.size());
                    EXPECT_EQ(log.Count(), 0u);
                }
                else
                {
                    EXPECT_LT(matching, expected.size());
                    EXPECT_EQ(log.CountOfType(LogType_Error), 1u);
                }
            }
    }
}
