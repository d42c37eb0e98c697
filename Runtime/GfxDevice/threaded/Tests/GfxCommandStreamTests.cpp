/*
 * Checks the byte stream that carries graphics commands from a recording client to the render
 * thread's worker. The tests write ids and payloads into a ring, publish them, and let a worker
 * read them back and call a recording device. All of it runs on one thread, so whatever a run
 * needs, the quit command included, has to be published before the worker starts. Read and write
 * positions are compared as byte offsets, which ties the payload table, the two ways of writing a
 * command and the replay together. Further tests expand the command list through macros and hold
 * its rows against the device classes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace gfxstream;

namespace
{
    // Turns an item's address into its byte offset in the ring, with the stream's read data
    // pointer as the ring's start. The item has to lie inside the ring: for an address before the
    // start, the cast turns a negative difference into a huge offset.
    size_t WriteOffsetOf(GfxCommandStream& stream, const void* item)
    {
        return static_cast<size_t>(
            static_cast<const uint8_t*>(item) - static_cast<const uint8_t*>(stream.GetReadDataPointer()));
    }

    TEST(GfxCommandTable, IdsAndUnusedGaps)
    {
        // The ids run from 10001 to 10218, a span of 218 numbers for 200 commands, so 18 numbers
        // in between belong to no command. The lookup has to return null for such a gap as well as
        // for the numbers just outside the span, 10000 and 10219.
        int count = 0;
        const GfxCommandInfo* infos = GetGfxCommandInfos(&count);
        EXPECT_EQ(200, count);
        EXPECT_EQ(10001u, infos[0].id);
        EXPECT_EQ(10218u, infos[count - 1].id);
        for (uint32_t unused : {10000u, 10050u, 10130u, 10138u, 10144u, 10152u, 10159u, 10191u, 10219u})
            EXPECT_EQ(nullptr, FindGfxCommandInfo(unused)) << unused;
        ASSERT_NE(nullptr, FindGfxCommandInfo(kGfxCmd_SetStencilState));
        EXPECT_STREQ("SetStencilState", FindGfxCommandInfo(kGfxCmd_SetStencilState)->name);
        // An 8-aligned item after an id at 4 starts at 8; after an id at 8 at 16.
        EXPECT_EQ(8 + 8 + 4, GfxCommandPayloadEnd("p u", 8));
        // The second argument is the position just behind the id. With an id at 8..12 the pointer
        // rounds up from 12 to 16 and fills 16..24, and the word after it ends at 28. A missing
        // payload description gives -1, which no real end can be.
        EXPECT_EQ(16 + 8 + 4, GfxCommandPayloadEnd("p u", 12));
        EXPECT_EQ(4 + 28, GfxCommandPayloadEnd("r28", 4));
        EXPECT_EQ(-1, GfxCommandPayloadEnd(nullptr, 0));
    }

    // Items keep their placement: cursor items pack, 8-aligned ones round up, and an item that would
    // cross the end of the ring starts at 0 on both sides.
    TEST(GfxCommandStream, PlacementAndWrap)
    {
        // A ring of 64 bytes is small enough to lay out by hand. Nothing fills 4..8, because the
        // pointer needs an 8-byte boundary, while the pointer at 24 follows the word before it
        // without a gap.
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
        // Gives 0..32 back to the writer. The second half of the test needs that room: its 28-byte
        // record, the 4 skipped bytes and the wrapped pointer take 40 bytes, and only 32 are left
        // behind the first half.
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
        // Positions keep counting past the end of the ring instead of starting over: the pointer
        // at offset 0 ends at 64 + 8 = 72, with the skipped bytes 60..64 included.
        EXPECT_EQ(64u + 8u, stream.GetPublishedReadPosition());
    }

    // A device that notes where the reader had published when each command ran.
    class PositionRecordingDevice : public RecordingGfxDevice
    {
    public:
        explicit PositionRecordingDevice(ThreadedStreamBuffer& stream) : m_Stream(stream) {}
        void SetViewport(const RectInt& rect) override
        {
            // The position is taken while the command is still running, so it shows what was
            // published before this command.
            RecordingGfxDevice::SetViewport(rect);
            positions.push_back(m_Stream.GetPublishedReadPosition());
        }
        std::vector<uint32_t> positions;

    private:
        ThreadedStreamBuffer& m_Stream;
    };

    TEST(GfxDeviceWorker, PublishesEvery64CommandsAndReportsUnknownIds)
    {
        // One viewport command takes 20 bytes, a 4-byte id and a 16-byte rectangle, so the 130
        // commands and the two ids behind them fit in the ring and can be written before anything
        // is read.
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemTest);
        PositionRecordingDevice& device = *LUDEX_NEW(PositionRecordingDevice, kMemGfxDevice)(stream);
        GfxDeviceWorker worker(&stream);
        worker.SetRealDevice(&device);
        for (int i = 0; i < 130; ++i)
        {
            WriteU32(stream, kGfxCmd_SetViewport);
            WriteRecord(stream, RectInt{i, 0, 1, 1});
        }
        // No command has this id, and it is written without a payload, so the worker can report it
        // and go on reading at the next id. The quit command then ends the run, which would
        // otherwise look for more commands on a thread that no longer writes any.
        WriteU32(stream, 10050);
        WriteU32(stream, kGfxCmd_Quit);
        Publish(stream);

        LogCapture log;
        worker.Run(stream);
        ASSERT_EQ(130u, device.positions.size());
        // The 64th command, at index 63, still sees position 0, because the worker publishes after
        // it has run. The 65th sees 64 * 20 = 1280 and the 129th sees 128 * 20 = 2560, so the
        // writer gets its room back in steps of 64 commands.
        EXPECT_EQ(0u, device.positions[63]);
        EXPECT_EQ(64u * 20u, device.positions[64]);
        EXPECT_EQ(128u * 20u, device.positions[128]);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Gfx command not handled: 10050 (Last command: 10027)", log.Messages()[0]);
        EXPECT_EQ(uint32_t(kGfxCmd_Quit), worker.GetLastCommand());
    }

    // Answers the invalid-state query as told.
    class InvalidStateDevice : public RecordingGfxDevice
    {
    public:
        bool HandleInvalidState() override
        {
            ++asked;
            return answer;
        }
        bool answer = true;
        int asked = 0;
    };

    // Commands no client method writes still run on the render thread: a job sync, and the
    // invalid-state query with its answer stored through the pointer and a reply.
    TEST(GfxDeviceWorker, RunsTheAsyncJobSyncAndTheInvalidStateQuery)
    {
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemTest);
        InvalidStateDevice& device = *LUDEX_NEW(InvalidStateDevice, kMemGfxDevice)();
        GfxDeviceWorker worker(&stream);
        worker.SetRealDevice(&device);
        // Starts at 7, which is neither of the stored answers 0 and 1, so a byte that was never
        // written fails the comparison.
        uint8_t answers[2] = {7, 7};
        WriteU32(stream, kGfxCmd_SyncAllAsyncJobs);
        WriteU32(stream, kGfxCmd_HandleInvalidState);
        WritePointer(stream, &answers[0]);
        WriteU32(stream, kGfxCmd_Quit);
        Publish(stream);
        LogCapture log;
        worker.Run(stream);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(1u, device.CountOf("SyncAllAsyncJobs"));
        EXPECT_EQ(1, device.asked);
        EXPECT_EQ(1, answers[0]);
        device.answer = false;
        WriteU32(stream, kGfxCmd_HandleInvalidState);
        WritePointer(stream, &answers[1]);
        WriteU32(stream, kGfxCmd_Quit);
        Publish(stream);
        worker.Run(stream);
        EXPECT_EQ(0, answers[1]);
        EXPECT_EQ(0u, log.Count());
    }

    // The commands after which the render thread gives the room back at once, before 64 have run.
    TEST(GfxDeviceWorker, PublishesAfterSurfaceOperationsDeviceOperation127RenderPassStepsAndFenceCommands)
    {
        // Pairs a command id with a function that writes its payload. The number, order and types
        // of the items matter more than their values: the worker reads what the command declares,
        // so a missing item would make it take bytes of the next command as payload. The lambdas
        // capture nothing, which lets them convert to plain function pointers.
        const std::pair<uint32_t, void (*)(ThreadedStreamBuffer&)> commands[] = {
            {kGfxCmd_SurfaceOperation133,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteByte(s, true);
                }},
            {kGfxCmd_SurfaceOperation134,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteByte(s, false);
                }},
            {kGfxCmd_SurfaceOperation135,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteU32(s, 1);
                    WriteU32(s, 2);
                    WriteByte(s, true);
                    WriteF32(s, 0.5f);
                }},
            {kGfxCmd_SurfaceOperation136,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteByte(s, true);
                    WriteU32(s, 1);
                    WriteU32(s, 2);
                    WriteByte(s, false);
                    WriteF32(s, 0.5f);
                }},
            {kGfxCmd_SurfaceOperation137,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteF32(s, 1.0f);
                    WriteF32(s, 2.0f);
                }},
            {kGfxCmd_DeviceOperation127, [](ThreadedStreamBuffer& s) { WritePointer(s, nullptr); }},
            {kGfxCmd_NextSubPass, [](ThreadedStreamBuffer&) {}},
            {kGfxCmd_EndRenderPass, [](ThreadedStreamBuffer&) {}},
            {kGfxCmd_SetFrameFenceBase,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteU32(s, 0);
                    WriteU32(s, 0);
                }},
            {kGfxCmd_WaitOnGPUFence,
                [](ThreadedStreamBuffer& s) {
                    WritePointer(s, nullptr);
                    WriteU32(s, 0);
                }},
            {kGfxCmd_SetUserPointer,
                [](ThreadedStreamBuffer& s) {
                    const uint64_t value = 5;
                    WriteRecord(s, value);
                }},
        };
        for (const auto& [id, writePayload] : commands)
        {
            // A fresh stream, device and worker for each id keep the count of commands since the
            // last publish from carrying over. Only two commands have run when the second viewport
            // starts, far from 64, so a moved read position must come from the command under test.
            GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemTest);
            PositionRecordingDevice& device = *LUDEX_NEW(PositionRecordingDevice, kMemGfxDevice)(stream);
            GfxDeviceWorker worker(&stream);
            worker.SetRealDevice(&device);
            WriteU32(stream, kGfxCmd_SetViewport);
            WriteRecord(stream, RectInt{0, 0, 1, 1});
            WriteU32(stream, id);
            writePayload(stream);
            Publish(stream);
            const uint32_t end = stream.GetPublishedWritePosition();
            WriteU32(stream, kGfxCmd_SetViewport);
            WriteRecord(stream, RectInt{1, 0, 1, 1});
            WriteU32(stream, kGfxCmd_Quit);
            Publish(stream);
            worker.Run(stream);
            ASSERT_EQ(2u, device.positions.size()) << id;
            // The first viewport sees nothing published and the second sees exactly the end of the
            // command between them. A worker that published only after 64 commands would leave 0
            // in both places.
            EXPECT_EQ(0u, device.positions[0]) << id;
            EXPECT_EQ(end, device.positions[1]) << id;
        }
    }

    // Answers the display selection as told, with back-buffer surfaces of its own.
    class DisplayDevice : public RecordingGfxDevice
    {
    public:
        DisplayDevice()
        {
            // Points the base class's back-buffer fields at this device's own two surfaces, which
            // live as long as the device. Their addresses let the test tell the selected display's
            // surfaces from the ones the records held before.
            m_BackBufferColor = &color;
            m_BackBufferDepth = &depth;
        }
        bool SelectDisplay(int, RenderSurfaceHandle&, RenderSurfaceHandle&) override { return answer; }
        bool answer = false;
        RenderSurfaceBase color{};
        RenderSurfaceBase depth{};
    };

    // The render thread re-points the client's back-buffer records only when the display was selected.
    TEST(GfxDeviceWorker, ASelectedDisplayRepointsTheBackBufferRecords)
    {
        for (bool selected : {false, true})
        {
            GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemTest);
            DisplayDevice& device = *LUDEX_NEW(DisplayDevice, kMemGfxDevice)();
            device.answer = selected;
            GfxDeviceWorker worker(&stream);
            worker.SetRealDevice(&device);
            RenderSurfaceBase previous[2] = {};
            ClientDeviceRenderSurface records[2] = {};
            records[0].real = &previous[0];
            records[1].real = &previous[1];
            WriteU32(stream, kGfxCmd_SelectDisplay);
            WriteU32(stream, 1);
            WritePointer(stream, &records[0]);
            WritePointer(stream, &records[1]);
            WriteU32(stream, kGfxCmd_Quit);
            Publish(stream);
            worker.Run(stream);
            EXPECT_EQ(selected ? &device.color : &previous[0], records[0].real) << selected;
            EXPECT_EQ(selected ? &device.depth : &previous[1], records[1].real) << selected;
        }
    }

    // Data blocks: up to half the ring in place, one byte more in chunks; both read back whole.
    TEST(GfxCommandStream, DataBlockForms)
    {
        const int32_t ringSize = 4096;
        GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemTest);
        GfxDeviceWorker worker(&stream);
        worker.SetRealDevice(LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)());
        // The sizes are an empty block, a short one, the largest that stays in place (2048 of
        // 4096) and the first that is cut into chunks (2049). Writer and reader share one thread,
        // so even a chunked block has to fit in the ring as a whole before its first byte is read.
        for (size_t size : {size_t(0), size_t(5), size_t(ringSize / 2), size_t(ringSize / 2 + 1)})
        {
            std::vector<uint8_t> bytes(size);
            // The size is mixed into the pattern, so bytes left in the ring by an earlier round do
            // not match this one: byte 0 is 5 for the block of 5 bytes and 1 for the block of
            // 2049.
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<uint8_t>(i * 7 + size);
            WriteDataBlock(stream, bytes.data(), size, false);
            const void* data = worker.ReadData(stream, size, false);
            // An empty block skips the comparison, since an empty vector may hand out a null
            // pointer, which memcmp does not accept.
            EXPECT_EQ(0, size ? std::memcmp(data, bytes.data(), size) : 0) << size;
            // Up to half the ring the bytes are used in place; beyond it they were gathered from chunks.
            const uint8_t* ring = static_cast<const uint8_t*>(stream.GetReadDataPointer());
            const bool inRing = static_cast<const uint8_t*>(data) >= ring &&
                static_cast<const uint8_t*>(data) < ring + ringSize;
            EXPECT_EQ(size <= size_t(ringSize / 2), inRing) << size;
            worker.ReleaseData(stream);
        }
        // A gathered block gives its memory back with the release.
        {
            const int32_t largeRing = 1 << 21;
            GfxCommandStream largeStream(ThreadedStreamBuffer::kModeThreaded, largeRing, kMemTest);
            // At 4096 bytes above half the ring, the block takes the gathered form with 1052672
            // bytes. It is this large so that its memory stands out: the limit of half its size,
            // 526336 bytes, leaves room for small allocations elsewhere to come and go without
            // changing the result.
            const size_t large = size_t(largeRing / 2) + 4096;
            std::vector<uint8_t> big(large, 0x5a);
            const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            WriteDataBlock(largeStream, big.data(), large, false);
            EXPECT_EQ(0, std::memcmp(worker.ReadData(largeStream, large, false), big.data(), large));
            EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before + large / 2);
            worker.ReleaseData(largeStream);
            EXPECT_LT(GetMemoryManager().GetTotalAllocatedMemory(), before + large / 2);
        }
        // With the last argument true only the address travels, so the reader gets back the
        // writer's own pointer. The source has to stay alive and unchanged until the reader
        // releases it.
        const int referenced = 42;
        WriteDataBlock(stream, &referenced, sizeof(referenced), true);
        EXPECT_EQ(&referenced, worker.ReadData(stream, sizeof(referenced), true));
        worker.ReleaseData(stream);
    }

    // Where the method's arguments, written by type after an id at `idOffset`, end: index 0 item by
    // item, index 1 as one command.
    template<typename Result, typename... Params>
    std::array<uint32_t, 2> ArgumentsEnd(Result (GfxDevice::*)(Params...), uint32_t idOffset)
    {
        // The parameter list is deduced from the method pointer, and one empty-braced argument is
        // written per parameter; their types and sizes count here, not their values. The pattern
        // takes non-const methods, and an overloaded name would leave the deduction without a
        // single answer.
        std::array<uint32_t, 2> ends{};
        for (bool whole : {false, true})
        {
            GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemTest);
            // Any offset other than 0 writes a single word, so the id stands at 0 or at 4 and no
            // further. Those two places cover both cases of 8-byte alignment: an id at 0 leaves a
            // gap before a pointer, an id at 4 does not.
            if (idOffset != 0)
                WriteU32(stream, 0);
            if (whole)
                WriteCommand(stream, 0, std::decay_t<Params>{}...);
            else
                WriteCommandByItems(stream, 0, std::decay_t<Params>{}...);
            Publish(stream);
            ends[whole] = stream.GetPublishedWritePosition();
        }
        return ends;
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
            std::array<uint32_t, 2> endAfterIdAt0;
            std::array<uint32_t, 2> endAfterIdAt4;
        };
        std::vector<Case> cases;
// The name is kept as text for failure messages, and taking the method's address makes the build
// fail if the device has no such method.
#define GFX_TEST_BY_TYPE(name, payload) \
    cases.push_back({#name, (payload), ArgumentsEnd(&GfxDevice::name, 0), ArgumentsEnd(&GfxDevice::name, 4)});
#define GFX_TEST_CASE_Record(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_RecordSubmit(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_RecordBase(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_RecordThreaded(name, payload) GFX_TEST_BY_TYPE(name, payload)
#define GFX_TEST_CASE_Replay(name, payload) GFX_TEST_BY_TYPE(name, payload)
// These four kinds expand to nothing, so their rows add no case. A kind without a macro of its own
// stops the build, because GFX_TEST_CASE pastes the kind onto the macro name.
#define GFX_TEST_CASE_Direct(name, payload)
#define GFX_TEST_CASE_Custom(name, payload)
#define GFX_TEST_CASE_Inherit(name, payload)
#define GFX_TEST_CASE_Stream(name, payload)
#define GFX_TEST_CASE(id, name, payload, family, kind, base, ret, params, args) GFX_TEST_CASE_##kind(name, payload)
        GFX_DEVICE_COMMANDS(GFX_TEST_CASE)
#undef GFX_TEST_CASE
#undef GFX_TEST_CASE_Stream
#undef GFX_TEST_CASE_Inherit
#undef GFX_TEST_CASE_Custom
#undef GFX_TEST_CASE_Direct
#undef GFX_TEST_CASE_Replay
#undef GFX_TEST_CASE_RecordThreaded
#undef GFX_TEST_CASE_RecordBase
#undef GFX_TEST_CASE_RecordSubmit
#undef GFX_TEST_CASE_Record
#undef GFX_TEST_BY_TYPE
        EXPECT_EQ(67u, cases.size());
        for (const Case& c : cases)
        {
            ASSERT_NE(nullptr, c.payload) << c.name;
            for (bool whole : {false, true})
            {
                // An id at 0 ends at 4 and an id at 4 ends at 8, hence the start positions 4 and
                // 8. A payload of "p u" ends at 20 from either start, since the pointer goes to
                // 8..16 in both, while "r28" ends at 32 and at 36.
                EXPECT_EQ(GfxCommandPayloadEnd(c.payload, 4), int64_t(c.endAfterIdAt0[whole]))
                    << c.name << " \"" << c.payload << "\" whole " << whole;
                EXPECT_EQ(GfxCommandPayloadEnd(c.payload, 8), int64_t(c.endAfterIdAt4[whole]))
                    << c.name << " \"" << c.payload << "\" whole " << whole;
            }
        }
    }

    // Every row of a command with a device method forwards a call from its `args` to the method with
    // its `params` (each row's call below must compile, for every kind: switching a row's kind to one
    // the list generates needs no other column), and only Stream rows have no method.
#define GFX_TEST_ROW_CALL(name, params, args) \
    struct CallFromRow##name \
    { \
        GfxDevice* device; \
        auto Call params { return device->name args; } \
    };
// Defining the struct is the test; it is never used. The params and args columns bring their own
// parentheses, so a row with (int a) and (a) gives a Call(int a) that returns device->name(a), and
// a wrong argument name, count or type fails the build.
#define GFX_TEST_ROW_Record(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_RecordSubmit(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_RecordBase(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_RecordThreaded(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_Replay(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_Direct(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_Custom(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_Inherit(name, params, args) GFX_TEST_ROW_CALL(name, params, args)
#define GFX_TEST_ROW_Stream(name, params, args)
#define GFX_TEST_ROW(id, name, payload, family, kind, base, ret, params, args) GFX_TEST_ROW_##kind(name, params, args)
    GFX_DEVICE_COMMANDS(GFX_TEST_ROW)
#undef GFX_TEST_ROW
#undef GFX_TEST_ROW_Stream
#undef GFX_TEST_ROW_Inherit
#undef GFX_TEST_ROW_Custom
#undef GFX_TEST_ROW_Direct
#undef GFX_TEST_ROW_Replay
#undef GFX_TEST_ROW_RecordThreaded
#undef GFX_TEST_ROW_RecordBase
#undef GFX_TEST_ROW_RecordSubmit
#undef GFX_TEST_ROW_Record
#undef GFX_TEST_ROW_CALL

    // The class that declares a member.
    template<typename Member>
    struct DeclaringClass;
    template<typename Class, typename Member>
    struct DeclaringClass<Member Class::*>
    {
        using Type = Class;
    };
    template<typename Member>
    constexpr bool DeclaredByClient(Member)
    {
        // The type of &GfxDeviceClient::name holds the class that declares the method: if the
        // client merely inherits it, the type is a pointer to a member of the base class and the
        // answer is false. The argument's type counts, not its value.
        return std::is_same_v<typename DeclaringClass<Member>::Type, GfxDeviceClient>;
    }

    // Walks the list: only the stream's own commands (written by the client, the dynamic VBO or the
    // display lists, never a device method of their name) lack a device method; every other command
    // has one on the device, which the OpenGL ES device has by its own body or the base's (a device
    // class with a missing body does not compile), and the threaded client declares its own unless
    // it keeps the base's body on the recording thread.
    TEST(GfxDeviceCommandList, EveryDeviceCommandHasItsMethodOnTheClient)
    {
        struct Row
        {
            uint32_t id;
            const char* name;
            const char* kind;
            const char* base;
            bool declaredByClient;
        };
        std::vector<Row> rows;
#define GFX_TEST_OWNER_Stream(name) false
#define GFX_TEST_OWNER_Inherit(name) false
#define GFX_TEST_OWNER_Record(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_RecordSubmit(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_RecordBase(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_RecordThreaded(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_Replay(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_Direct(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_OWNER_Custom(name) DeclaredByClient(&GfxDeviceClient::name)
#define GFX_TEST_KIND(id, name, payload, family, kind, base, ret, params, args) \
    rows.push_back({id, #name, #kind, #base, GFX_TEST_OWNER_##kind(name)});
        GFX_DEVICE_COMMANDS(GFX_TEST_KIND)
#undef GFX_TEST_KIND
#undef GFX_TEST_OWNER_Custom
#undef GFX_TEST_OWNER_Direct
#undef GFX_TEST_OWNER_Replay
#undef GFX_TEST_OWNER_RecordThreaded
#undef GFX_TEST_OWNER_RecordBase
#undef GFX_TEST_OWNER_RecordSubmit
#undef GFX_TEST_OWNER_Record
#undef GFX_TEST_OWNER_Inherit
#undef GFX_TEST_OWNER_Stream
        // The surface scale (ScaleRenderSurface), device
        // callbacks, native readback, quitting, the dynamic VBO's chunks and recycling, display
        // lists and nested streams.
        const std::vector<uint32_t> streamOwn = {10069, 10097, 10111, 10123, 10133, 10134, 10135, 10136, 10137, 10201,
            10202};
        std::vector<uint32_t> streamRows;
        for (const Row& row : rows)
        {
            const bool stream = std::strcmp(row.kind, "Stream") == 0;
            if (stream)
                streamRows.push_back(row.id);
            // Holds in both directions: a Stream row must have the base None, and a row of another
            // kind must not. The client's own methods are checked the same way below: every kind
            // but Stream and Inherit must have one.
            EXPECT_EQ(stream, std::strcmp(row.base, "None") == 0) << row.name << " " << row.kind << " " << row.base;
            const bool inherit = std::strcmp(row.kind, "Inherit") == 0;
            EXPECT_EQ(!stream && !inherit, row.declaredByClient) << row.name << " " << row.kind;
        }
        // The same count that GetGfxCommandInfos gives in the table test, so adding a command
        // means changing both.
        EXPECT_EQ(200u, rows.size());
        EXPECT_EQ(streamOwn, streamRows);
    }

    // Keeps the arguments of two commands replayed by type: pointers, words and a record.
    class ArgumentsDevice : public RecordingGfxDevice
    {
    public:
        void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override
        {
            copies.push_back({source, destination, offset});
        }
        void SetStereoViewport(StereoscopicEye eye, const RectInt& rect) override { viewports.push_back({eye, rect}); }
        struct Copy
        {
            GfxBuffer* source;
            GfxBuffer* destination;
            uint32_t offset;
        };
        struct Viewport
        {
            StereoscopicEye eye;
            RectInt rect;
        };
        std::vector<Copy> copies;
        std::vector<Viewport> viewports;
    };

    // Commands written in one piece land where item-by-item writing puts them, from every start in
    // a small ring (so some cross its end and wrap), and replay with their arguments intact.
    TEST(GfxCommandStream, WholeCommandsWrapAsTheirItems)
    {
        constexpr int32_t kRing = 128;
        // The addresses are stored and compared but never followed. Their bytes all differ, so a
        // pointer read from a wrong offset or put together from two halves does not compare equal.
        GfxBuffer* source = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1122334455667788));
        GfxBuffer* destination = reinterpret_cast<GfxBuffer*>(uintptr_t(0x0123456789abcdef));
        const RectInt rect{-3, 5, 640, 480};
        for (uint32_t start = 0; start < uint32_t(kRing); start += 4)
        {
            uint32_t ends[2] = {};
            for (bool whole : {false, true})
            {
                GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, kRing, kMemTest);
                ArgumentsDevice& device = *LUDEX_NEW(ArgumentsDevice, kMemGfxDevice)();
                GfxDeviceWorker worker(&stream);
                worker.SetRealDevice(&device);
                // Moves both sides to the start offset with an empty ring: the words are written,
                // read and given back. Without the last step they would still take up room, and at
                // start 124 only 4 bytes would be left for the two commands.
                for (uint32_t i = 0; i < start / 4; ++i)
                    WriteU32(stream, i);
                Publish(stream);
                for (uint32_t i = 0; i < start / 4; ++i)
                    ReadU32(stream);
                PublishRead(stream);

                if (whole)
                {
                    // From start 108 the id takes 108..112 and the pointers 112..120 and 120..128,
                    // so the word 7 lands at 0, behind the wrap. A command written in one piece
                    // has to fall on the same places, although it does not fit before the end.
                    WriteCommand(stream, kGfxCmd_CopyComputeBufferCount, source, destination, 7u);
                    WriteCommand(stream, kGfxCmd_SetStereoViewport, kStereoscopicEyeRight, rect);
                }
                else
                {
                    WriteCommandByItems(stream, kGfxCmd_CopyComputeBufferCount, source, destination, 7u);
                    WriteCommandByItems(stream, kGfxCmd_SetStereoViewport, kStereoscopicEyeRight, rect);
                }
                Publish(stream);
                ends[whole] = stream.GetPublishedWritePosition();

                // One call runs one command, and 0 is the answer for both commands here. Run this
                // way, the stream needs no quit command.
                EXPECT_EQ(0, worker.RunCommand(stream));
                EXPECT_EQ(0, worker.RunCommand(stream));
                PublishRead(stream);
                // The reader must end where the writer ended, bytes skipped for alignment and at
                // the wrap included; otherwise the next id would be read from the wrong place.
                EXPECT_EQ(ends[whole], stream.GetPublishedReadPosition()) << start;
                ASSERT_EQ(1u, device.copies.size()) << start;
                EXPECT_EQ(source, device.copies[0].source) << start;
                EXPECT_EQ(destination, device.copies[0].destination) << start;
                EXPECT_EQ(7u, device.copies[0].offset) << start;
                ASSERT_EQ(1u, device.viewports.size()) << start;
                EXPECT_EQ(kStereoscopicEyeRight, device.viewports[0].eye) << start;
                EXPECT_EQ(rect, device.viewports[0].rect) << start;
            }
            // Both forms must use the same number of bytes from this start, so that a reader need
            // not know which of them wrote a command.
            EXPECT_EQ(ends[0], ends[1]) << start;
        }
    }
}
