#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace gfxstream;

namespace
{
    size_t WriteOffsetOf(GfxCommandStream& stream, const void* item)
    {
        return static_cast<size_t>(
            static_cast<const uint8_t*>(item) - static_cast<const uint8_t*>(stream.GetReadDataPointer()));
    }

    TEST(GfxCommandTable, IdsAndUnusedGaps)
    {
        int count = 0;
        const GfxCommandInfo* infos = GetGfxCommandInfos(&count);
        EXPECT_EQ(196, count);
        EXPECT_EQ(10001u, infos[0].id);
        EXPECT_EQ(10214u, infos[count - 1].id);
        for (uint32_t unused : {10000u, 10050u, 10130u, 10138u, 10144u, 10152u, 10159u, 10191u, 10215u})
            EXPECT_EQ(nullptr, FindGfxCommandInfo(unused)) << unused;
        ASSERT_NE(nullptr, FindGfxCommandInfo(kGfxCmd_SetStencilState));
        EXPECT_STREQ("SetStencilState", FindGfxCommandInfo(kGfxCmd_SetStencilState)->name);
        // An 8-aligned item after an id at 4 starts at 8; after an id at 8 at 16.
        EXPECT_EQ(8 + 8 + 4, GfxCommandPayloadEnd("p u", 8));
        EXPECT_EQ(16 + 8 + 4, GfxCommandPayloadEnd("p u", 12));
        EXPECT_EQ(4 + 28, GfxCommandPayloadEnd("r28", 4));
        EXPECT_EQ(-1, GfxCommandPayloadEnd(nullptr, 0));
    }

    // Items keep their placement: cursor items pack, 8-aligned ones round up, and an item that would
    // cross the end of the ring starts at 0 on both sides.
    TEST(GfxCommandStream, PlacementAndWrap)
    {
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
        WriteU32(stream, kGfxCmd_SetBlendState);    // 0..4
        WritePointer(stream, &stream);              // 8..16
        WriteU32(stream, kGfxCmd_SetStencilState);  // 16..20
        WriteU32(stream, 7);                        // 20..24
        WritePointer(stream, nullptr);              // 24..32
        Publish(stream);
        EXPECT_EQ(uint32_t(kGfxCmd_SetBlendState), ReadU32(stream));
        const void* pointer = ReadRecord(stream, 8, true);
        EXPECT_EQ(8u, WriteOffsetOf(stream, pointer));
        EXPECT_EQ(uint32_t(kGfxCmd_SetStencilState), ReadU32(stream));
        EXPECT_EQ(7u, ReadU32(stream));
        EXPECT_EQ(24u, WriteOffsetOf(stream, ReadRecord(stream, 8, true)));
        PublishRead(stream);

        // 32..60 holds a record; the next pointer (60..68) does not fit and goes to 0.
        const uint32_t filler[7] = {1, 2, 3, 4, 5, 6, 7};
        WriteRecord(stream, filler);
        WritePointer(stream, &filler);
        Publish(stream);
        const void* record = ReadRecord(stream, sizeof(filler), false);
        EXPECT_EQ(32u, WriteOffsetOf(stream, record));
        EXPECT_EQ(0, std::memcmp(record, filler, sizeof(filler)));
        const void* wrapped = ReadRecord(stream, 8, true);
        EXPECT_EQ(0u, WriteOffsetOf(stream, wrapped));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&filler), *static_cast<const uint64_t*>(wrapped));
        PublishRead(stream);
        EXPECT_EQ(64u + 8u, stream.GetPublishedReadPosition());
    }

    // A device that notes where the reader had published when each command ran.
    class PositionRecordingDevice : public RecordingGfxDevice
    {
    public:
        explicit PositionRecordingDevice(ThreadedStreamBuffer& stream) : m_Stream(stream) {}
        void SetViewport(const RectInt& rect) override
        {
            RecordingGfxDevice::SetViewport(rect);
            positions.push_back(m_Stream.GetPublishedReadPosition());
        }
        std::vector<uint32_t> positions;

    private:
        ThreadedStreamBuffer& m_Stream;
    };

    TEST(GfxDeviceWorker, PublishesEvery64CommandsAndReportsUnknownIds)
    {
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemTest);
        PositionRecordingDevice& device = *LUDEX_NEW(PositionRecordingDevice, kMemGfxDevice)(stream);
        GfxDeviceWorker worker(&stream);
        worker.SetRealDevice(&device);
        for (int i = 0; i < 130; ++i)
        {
            WriteU32(stream, kGfxCmd_SetViewport);
            WriteRecord(stream, RectInt{i, 0, 1, 1});
        }
        WriteU32(stream, 10050);
        WriteU32(stream, kGfxCmd_Quit);
        Publish(stream);

        LogCapture log;
        worker.Run(stream);
        ASSERT_EQ(130u, device.positions.size());
        EXPECT_EQ(0u, device.positions[63]);
        EXPECT_EQ(64u * 20u, device.positions[64]);
        EXPECT_EQ(128u * 20u, device.positions[128]);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Gfx command not handled: 10050 (Last command: 10027)", log.Messages()[0]);
        EXPECT_EQ(uint32_t(kGfxCmd_Quit), worker.GetLastCommand());
    }

    // Data blocks: up to half the ring in place, one byte more in chunks; both read back whole.
    TEST(GfxCommandStream, DataBlockForms)
    {
        const int32_t ringSize = 4096;
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemTest);
        GfxDeviceWorker worker(&stream);
        worker.SetRealDevice(LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)());
        for (size_t size : {size_t(0), size_t(5), size_t(ringSize / 2), size_t(ringSize / 2 + 1)})
        {
            std::vector<uint8_t> bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<uint8_t>(i * 7 + size);
            WriteDataBlock(stream, bytes.data(), size, false);
            const void* data = worker.ReadData(stream, size, false);
            EXPECT_EQ(0, size ? std::memcmp(data, bytes.data(), size) : 0) << size;
            // Up to half the ring the bytes are used in place; beyond it they were gathered from chunks.
            const uint8_t* ring = static_cast<const uint8_t*>(stream.GetReadDataPointer());
            const bool inRing = static_cast<const uint8_t*>(data) >= ring &&
                static_cast<const uint8_t*>(data) < ring + ringSize;
            EXPECT_EQ(size <= size_t(ringSize / 2), inRing) << size;
            worker.ReleaseData(stream);
        }
        const int referenced = 42;
        WriteDataBlock(stream, &referenced, sizeof(referenced), true);
        EXPECT_EQ(&referenced, worker.ReadData(stream, sizeof(referenced), true));
        worker.ReleaseData(stream);
    }

    // Where the method's arguments, written by type after an id at 0, end.
    template<typename Result, typename... Params>
    uint32_t ArgumentsEnd(Result (GfxDevice::*)(Params...))
    {
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemTest);
        WriteU32(stream, 0);
        ArgWriter{stream}(std::decay_t<Params>{}...);
        Publish(stream);
        return stream.GetPublishedWritePosition();
    }

    // Every command of the list that travels by type has a fixed payload, and its device method's
    // arguments fill exactly that payload: the client's writer and the worker's replay agree with
    // the table the stream is checked against.
    TEST(GfxDeviceCommandList, ArgumentsByTypeFillTheirPayload)
    {
        struct Case
        {
            const char* name;
            const char* payload;
            uint32_t end;
        };
        std::vector<Case> cases;
#define GFX_TEST_BY_TYPE(name, payload) cases.push_back({#name, (payload), ArgumentsEnd(&GfxDevice::name)});
#define GFX_TEST_CASE_Record(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_RecordSubmit(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_Replay(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_Direct(name, payload)
#define GFX_TEST_CASE_Custom(name, payload)
#define GFX_TEST_CASE(id, name, payload, family, kind, params, args) GFX_TEST_CASE_##kind(name, payload)
        GFX_DEVICE_COMMANDS(GFX_TEST_CASE)
#undef GFX_TEST_CASE
#undef GFX_TEST_CASE_Custom
#undef GFX_TEST_CASE_Direct
#undef GFX_TEST_CASE_Replay
#undef GFX_TEST_CASE_RecordSubmit
#undef GFX_TEST_CASE_Record
#undef GFX_TEST_BY_TYPE
        EXPECT_EQ(51u, cases.size());
        for (const Case& c : cases)
        {
            ASSERT_NE(nullptr, c.payload) << c.name;
            EXPECT_EQ(GfxCommandPayloadEnd(c.payload, 4), int64_t(c.end)) << c.name << " \"" << c.payload << "\"";
        }
    }
}
