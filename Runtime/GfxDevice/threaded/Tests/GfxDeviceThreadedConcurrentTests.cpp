/*
 * Two groups of tests share this code. The first runs a writer and a reader thread over one
 * GfxCommandStream; both derive the commands from the same seed, so no expected data passes
 * between them. The second installs a logging device through a factory override, creates the
 * graphics device in several threading modes and compares the calls that arrive. Its tests reach
 * that device through s_LastDevice, which is set during creation and is no longer valid once
 * DestroyGfxDevice has run. In threaded modes they call something that waits for the render thread
 * before they read the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/CurrentGfxDeviceWorkerKey.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace gfxstream;

namespace
{
    // The fixed-payload commands of the table, and a generator both threads run with one seed.
    struct RandomCommands
    {
        // Keeps the entries that have a payload description, in table order, so that one random
        // index picks the same command in the writer and in the reader.
        explicit RandomCommands(uint32_t seed) : random(seed)
        {
            int count = 0;
            const GfxCommandInfo* infos = GetGfxCommandInfos(&count);
            for (int i = 0; i < count; ++i)
                if (infos[i].payload != nullptr)
                    fixed.push_back(&infos[i]);
        }
        // Writer and reader must draw the same number of values in the same order. One extra draw
        // on either side shifts everything after it and shows up as a flood of mismatches.
        uint32_t Next() { return static_cast<uint32_t>(random()); }

        // The standard fixes the output of mt19937 for a given seed, so two separate instances
        // produce the same sequence.
        std::mt19937 random;
        // Points into the table that GetGfxCommandInfos returns and owns nothing. Its size is used
        // as a modulus, so it must not be empty.
        std::vector<const GfxCommandInfo*> fixed;
    };

    // The id written ahead of a data block. What follows it here is a byte count and the block
    // itself, which the reader below parses without the command table.
    constexpr uint32_t kDataBlockCommand = kGfxCmd_UploadTexture2D;

    // Writes `count` random commands: fixed payloads filled with generated values, and now and then
    // (with blocks on) a data block whose size lies around the single-write limit. Publishes every
    // `publishEvery` commands.
    void WriteRandomCommands(ThreadedStreamBuffer& stream, uint32_t seed, int count, int publishEvery, bool blocks)
    {
        RandomCommands gen(seed);
        const int32_t half = stream.GetMaxNonStreamingSize();
        std::vector<uint8_t> bytes;
        for (int n = 0; n < count; ++n)
        {
            // The draw comes before the test of blocks, so it is consumed for every command even
            // with blocks off. The reader has the same condition in the same order, and the two
            // have to change together.
            if (gen.Next() % 16 == 0 && blocks)
            {
                // Covers an empty block, two lengths that are not multiples of 4, and both sides
                // of the limit. If half were 1024, the last four would be 1023, 1024, 1025 and
                // 3072.
                const int32_t sizes[] = {0, 1, 13, half - 1, half, half + 1, 3 * half};
                const size_t size = static_cast<size_t>(sizes[gen.Next() % 7]);
                bytes.resize(size);
                // One draw per byte, of which the low 8 bits are kept. Packing four bytes into a
                // draw would need the same change in the reader's comparison loop.
                for (uint8_t& b : bytes)
                    b = static_cast<uint8_t>(gen.Next());
                WriteU32(stream, kDataBlockCommand);
                WriteU32(stream, static_cast<uint32_t>(size));
                WriteDataBlock(stream, bytes.data(), size, false);
                // Skips the periodic Publish at the bottom of the loop: with publishEvery at 64, a
                // block at n = 63 leaves out that call, and the next one comes at n = 127 at the
                // earliest.
                continue;
            }
            const GfxCommandInfo& info = *gen.fixed[gen.Next() % gen.fixed.size()];
            WriteU32(stream, info.id);
            // The payload text is a list of items: 'p' is a 64-bit value, 'r' or 'R' with a
            // decimal number is a record of that many bytes, a space separates, and any other
            // letter is one 32-bit word. A payload of "p r16 u" would thus write 8, 16 and 4
            // bytes.
            for (const char* item = info.payload; *item != '\0';)
            {
                if (*item == ' ')
                {
                    ++item;
                    continue;
                }
                // Steps past the letter first, so that for a record item already points at the
                // digits strtoul has to parse.
                const char kind = *item++;
                if (kind == 'p')
                    WriteU64(stream, (uint64_t(gen.Next()) << 32) | gen.Next());
                else if (kind == 'r' || kind == 'R')
                {
                    char* end = nullptr;
                    const size_t size = std::strtoul(item, &end, 10);
                    // strtoul leaves end at the first character after the digits. Without this
                    // step the digits would be taken as further items, and "r16" would write two
                    // extra words.
                    item = end;
                    // Record sizes have to be multiples of 4, because size / 4 words provide the
                    // storage for size bytes.
                    std::vector<uint32_t> words(size / 4);
                    for (uint32_t& w : words)
                        w = gen.Next();
                    // The upper-case form is passed on as a flag, and the reader hands the same
                    // flag to ReadRecord.
                    WriteRecord(stream, words.data(), size, kind == 'R');
                }
                else
                    WriteU32(stream, gen.Next());
            }
            // With publishEvery at 64 this holds at n = 63, 127 and so on. With 1 << 30 it never
            // holds for 1500 commands, which leaves the Publish after the loop.
            if (n % publishEvery == publishEvery - 1)
                Publish(stream);
        }
        // A known last word lets the reader detect that it consumed too much or too little. The
        // Publish after it also covers the tail: with 1500 commands and a step of 64, the last
        // periodic call can come at n = 1471, with 28 commands still to follow.
        WriteU32(stream, kGfxCmd_Quit);
        Publish(stream);
    }

    // Reads the same sequence back; returns the number of mismatches.
    int ReadRandomCommands(ThreadedStreamBuffer& stream, uint32_t seed, int count, bool blocks)
    {
        RandomCommands gen(seed);
        // Taken from the same stream object as in the writer, so both sides compute the same table
        // of block sizes.
        const int32_t half = stream.GetMaxNonStreamingSize();
        // Mismatches are counted instead of ending the read at the first one. The writer waits for
        // room when the ring is full, so giving up early could leave it waiting and the join in
        // the test would not return.
        int mismatches = 0;
        std::vector<uint8_t> gathered;
        for (int n = 0; n < count; ++n)
        {
            if (gen.Next() % 16 == 0 && blocks)
            {
                const int32_t sizes[] = {0, 1, 13, half - 1, half, half + 1, 3 * half};
                const size_t size = static_cast<size_t>(sizes[gen.Next() % 7]);
                mismatches += ReadU32(stream) != kDataBlockCommand;
                mismatches += ReadU32(stream) != size;
                const uint8_t* data;
                // Has to split at the same size as the writing side: half itself still arrives in
                // one piece, while half + 1 and 3 * half are gathered from chunks into a separate
                // buffer.
                if (size > static_cast<size_t>(half))
                {
                    gathered.resize(size);
                    stream.ReadStreamingData(gathered.data(), static_cast<int32_t>(size), 0, 4, kGfxStreamChunkSize);
                    data = gathered.data();
                }
                else
                {
                    PublishRead(stream);
                    // The block occupies a multiple of 4 bytes in the stream, so the length is
                    // rounded up: 1 becomes 4, 13 becomes 16 and 0 stays 0. The comparison below
                    // still covers just the size bytes that were generated.
                    data = static_cast<const uint8_t*>(stream.GetReadDataPointer((size + 3) & ~size_t(3), 4));
                }
                for (size_t i = 0; i < size; ++i)
                    mismatches += data[i] != static_cast<uint8_t>(gen.Next());
                // Comes after the comparison because data may point straight into the ring, and
                // the space must not be handed back to the writer while it is still being read.
                PublishRead(stream);
                continue;
            }
            const GfxCommandInfo& info = *gen.fixed[gen.Next() % gen.fixed.size()];
            mismatches += ReadU32(stream) != info.id;
            for (const char* item = info.payload; *item != '\0';)
            {
                if (*item == ' ')
                {
                    ++item;
                    continue;
                }
                const char kind = *item++;
                if (kind == 'p')
                {
                    const uint64_t expected = (uint64_t(gen.Next()) << 32) | gen.Next();
                    mismatches += ReadU64(stream) != expected;
                }
                else if (kind == 'r' || kind == 'R')
                {
                    char* end = nullptr;
                    const size_t size = std::strtoul(item, &end, 10);
                    item = end;
                    std::vector<uint32_t> words(size / 4);
                    // Copies the whole record out of the stream first, then compares it word by
                    // word against one draw each, the order in which the writer filled it.
                    std::memcpy(words.data(), ReadRecord(stream, size, kind == 'R'), size);
                    for (uint32_t w : words)
                        mismatches += w != gen.Next();
                }
                else
                    mismatches += ReadU32(stream) != gen.Next();
            }
            // The reader's own rhythm, at n = 63, 127 and so on. It does not depend on how often
            // the writer publishes.
            if (n % 64 == 63)
                PublishRead(stream);
        }
        // Fails if the two sides ended at different positions, even when the values before
        // happened to agree.
        mismatches += ReadU32(stream) != kGfxCmd_Quit;
        return mismatches;
    }

    // Writes on a second thread and reads on the test's own thread, once for each of the five
    // cases with each of two seeds, which makes ten runs of 1500 commands.
    TEST(GfxCommandStreamConcurrent, RandomSequencesRoundTripOnSmallRings)
    {
        struct Case
        {
            int32_t ringSize;
            int publishEvery;
            bool blocks;
        };
        // The last case publishes only at the end: the writer fills the ring with commands it has
        // not published and must publish them before it waits for room.
        const Case cases[] = {{4096, 64, true}, {8192, 64, true}, {16384, 64, true}, {65536, 64, true},
            {4096, 1 << 30, false}};
        for (const Case& c : cases)
        {
            for (uint32_t seed : {1u, 2u})
            {
                // A new stream for each run, so that positions left by one run cannot influence
                // the next.
                GfxCommandStream stream(ThreadedStreamBuffer::kModeThreaded, c.ringSize, kMemTest);
                const int count = 1500;
                // Mixes the ring size into the seed: seed 1 gives 5073 on the 4096 ring and 9169
                // on the 8192 ring. The first and last cases share their seeds but differ in
                // whether blocks are written.
                const uint32_t streamSeed = seed * 977 + static_cast<uint32_t>(c.ringSize);
                // The lambda captures locals by reference, so the thread has to be joined before
                // this scope ends.
                std::thread writer([&] { WriteRandomCommands(stream, streamSeed, count, c.publishEvery, c.blocks); });
                const int mismatches = ReadRandomCommands(stream, streamSeed, count, c.blocks);
                writer.join();
                EXPECT_EQ(0, mismatches) << "ring " << c.ringSize << " seed " << seed;
            }
        }
    }

    // ---- the device in its threading modes

    class ThreadedDevice : public RecordingGfxDevice
    {
    public:
        // Notes the calling thread and returns a made-up pointer that encodes the type, 0x1002 for
        // type 2. The tests compare that pointer and must never dereference it.
        GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& programData,
            GpuProgramCreateRecord&) override
        {
            programThread = Thread::GetCurrentThreadID();
            Record("CreateGpuProgram(" + std::to_string(programType) + "," + std::to_string(programData.size()) + ")");
            return reinterpret_cast<GpuProgram*>(static_cast<uintptr_t>(0x1000 + programType));
        }
        void BindToCurrentThread() override { Record("BindToCurrentThread"); }
        void UnbindFromCurrentThread() override { Record("UnbindFromCurrentThread"); }
        void OnCreated(int value) override
        {
            Record("OnCreated(" + std::to_string(value) + ")");
            // The current worker is looked up per thread, so it has to be asked for inside the
            // hook, while the render thread is the one running.
            if (value == 1)
                renderThreadWorker = GetCurrentGfxDeviceWorker();
        }
        void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override
        {
            Record("DrawProcedural(" + std::to_string(topology) + "," + std::to_string(vertexCount) + "," +
                std::to_string(instanceCount) + ")");
        }
        // Records a checksum of the pixels, so that a corrupted upload shows.
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t uploadFlags) override
        {
            // The base class logs the call first, so an upload leaves its own entry followed by
            // the checksum entry.
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount,
                uploadFlags);
            // Each byte is xored in before the multiplication, so the sum depends on the order of
            // the bytes as well as their values. Unsigned arithmetic wraps, and an empty upload
            // logs the start value unchanged.
            uint64_t sum = 1469598103934665603ull;
            for (size_t i = 0; i < dataSize; ++i)
                sum = (sum ^ data[i]) * 1099511628211ull;
            Record("pixels " + std::to_string(sum));
        }

        Thread::ThreadID programThread{};
        // Stays null when the post-creation hook never runs with 1, which is what the client
        // without a thread is checked for.
        GfxDeviceWorker* renderThreadWorker = nullptr;
    };

    bool s_FactoryFails = false;
    // Not owned. DestroyGfxDevice deletes the device behind it, so anything needed from its log
    // must be copied before that call.
    ThreadedDevice* s_LastDevice = nullptr;
    // Lives outside the device because it is read after the device is gone.
    bool s_DeviceDestroyed = false;

    // Factory put in place of the real one; it ignores its argument. Returning null imitates a
    // device that could not be created.
    GfxDevice* MakeThreadedDevice(int)
    {
        if (s_FactoryFails)
            return nullptr;
        s_LastDevice = LUDEX_NEW(ThreadedDevice, kMemGfxDevice)();
        // Cleared for every new device, so that the destruction of an earlier one is not taken for
        // that of this one.
        s_DeviceDestroyed = false;
        s_LastDevice->SetDestroyedFlag(&s_DeviceDestroyed);
        return s_LastDevice;
    }

    // Saves and restores the process-wide threading mode and factory around each test, so that one
    // test's choice of mode does not reach the next.
    class GfxDeviceThreadingConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            s_FactoryFails = false;
            s_LastDevice = nullptr;
            SetRealGfxDeviceFactoryOverride(&MakeThreadedDevice);
        }
        void TearDown() override
        {
            // Also runs after tests that have already destroyed their device, so it has to cope
            // with none being installed.
            DestroyGfxDevice();
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
        }
        // The mode has to be set before CreateGfxDevice, which chooses by it what to build. A null
        // result is returned without being installed, so callers must check it.
        GfxDevice* Create(GfxThreadingMode mode)
        {
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            if (device != nullptr)
                SetGfxDevice(device);
            return device;
        }

    private:
        GfxThreadingMode m_Mode;
    };

    // Goes through the modes in one test, creating and destroying a device for each, so a leftover
    // from one mode would show in the next.
    TEST_F(GfxDeviceThreadingConcurrent, CreationInEveryMode)
    {
        struct Case
        {
            GfxThreadingMode mode;
            // The complete expected console text, not a part of it; an empty string demands that
            // creation logs nothing.
            const char* console;
            bool client;
            bool thread;
        };
        const Case cases[] = {
            {kGfxThreadingModeDirect, "", false, false},
            {kGfxThreadingModeNonThreadedClient, "GfxDevice: creating device client; threaded=0\n", true, false},
            {kGfxThreadingModeThreaded, "GfxDevice: creating device client; threaded=1\n", true, true},
            {kGfxThreadingModeLegacyJobs, "GfxDevice: creating device client; threaded=1\n", true, true},
            {kGfxThreadingModeNativeJobs, "GfxDevice: creating device client; threaded=1\n", true, true},
            {kGfxThreadingModeJobsDirect, "", false, false},
        };
        for (const Case& c : cases)
        {
            // Has to exist before Create, since the line it checks is logged during creation.
            LogCapture log;
            GfxDevice* device = Create(c.mode);
            ASSERT_NE(nullptr, device) << c.mode;
            EXPECT_EQ(c.console, log.ConsoleText()) << c.mode;
            GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device);
            EXPECT_EQ(c.client, client != nullptr) << c.mode;
            EXPECT_EQ(s_LastDevice, &GetRealGfxDevice());
            if (client != nullptr)
            {
                EXPECT_EQ(c.thread, client->GetWorker()->IsThreadStarted()) << c.mode;
                // The worker is found from its own thread and from the one that made it.
                EXPECT_EQ(client->GetWorker(), GetCurrentGfxDeviceWorker());
                // Without a render thread the hook that stores the worker is not called with 1, so
                // the field must still be null.
                EXPECT_EQ(c.thread ? client->GetWorker() : nullptr, s_LastDevice->renderThreadWorker);
                // Creation returns once the render thread owns the device again.
                EXPECT_EQ(c.thread, !IsRealGfxDeviceThreadOwner()) << c.mode;
                // The render thread's start-up ran the device's post-creation hook with 1, the
                // hand-over on the main thread with 0.
                EXPECT_EQ(c.thread, s_LastDevice->Contains("OnCreated(1)")) << c.mode;
                EXPECT_TRUE(s_LastDevice->Contains("OnCreated(0)")) << c.mode;
            }
            // Every operation reaches the real device.
            device->SetViewport(RectInt{1, 2, 3, 4});
            // In the threaded modes the viewport call may still be queued at this point. Taking
            // ownership first makes sure it has reached the device before the log is searched.
            device->AcquireThreadOwnership();
            EXPECT_TRUE(s_LastDevice->Contains("SetViewport(1,2,3,4)")) << c.mode;
            EXPECT_EQ(1, device->GetViewport().x);
            DestroyGfxDevice();
            EXPECT_TRUE(s_DeviceDestroyed) << c.mode;
            EXPECT_EQ(nullptr, InstalledRealGfxDevice());
            EXPECT_EQ(nullptr, GetCurrentGfxDeviceWorker());
        }
    }

    // The shutdown step replaces the key: no thread keeps its worker, and the key stays usable.
    TEST(CurrentGfxDeviceWorkerKeyConcurrent, RenewalDropsEveryThreadsValue)
    {
        // An arbitrary non-null address that is stored and compared but never dereferenced.
        GfxDeviceWorker* const marker = reinterpret_cast<GfxDeviceWorker*>(uintptr_t(0x40));
        SetCurrentGfxDeviceWorker(marker);
        // Starts as the marker, so that finding null afterwards proves the other thread really
        // looked up its own value.
        GfxDeviceWorker* seenElsewhere = marker;
        std::thread other([&] { seenElsewhere = GetCurrentGfxDeviceWorker(); });
        other.join();
        EXPECT_EQ(nullptr, seenElsewhere);
        EXPECT_EQ(marker, GetCurrentGfxDeviceWorker());
        RenewCurrentGfxDeviceWorkerKey();
        EXPECT_EQ(nullptr, GetCurrentGfxDeviceWorker());
        SetCurrentGfxDeviceWorker(marker);
        EXPECT_EQ(marker, GetCurrentGfxDeviceWorker());
        // Removes the made-up pointer, because later tests on this thread expect to find either
        // null or a real worker.
        SetCurrentGfxDeviceWorker(nullptr);
    }

    TEST_F(GfxDeviceThreadingConcurrent, FailedFactoryLeavesNothing)
    {
        s_FactoryFails = true;
        for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient,
                 kGfxThreadingModeThreaded, kGfxThreadingModeJobsDirect})
        {
            LogCapture log;
            EXPECT_EQ(nullptr, Create(mode)) << mode;
            EXPECT_EQ(nullptr, InstalledRealGfxDevice()) << mode;
            // The client modes log their line even though the factory then returns null, so the
            // message is expected while no device is.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded ? "GfxDevice: creating device client; threaded=1\n"
                    : mode == kGfxThreadingModeNonThreadedClient
                    ? "GfxDevice: creating device client; threaded=0\n"
                    : "",
                log.ConsoleText());
        }
    }

    TEST_F(GfxDeviceThreadingConcurrent, GpuProgramsAreCreatedThroughTheQueue)
    {
        GfxDevice* device = Create(kGfxThreadingModeThreaded);
        ASSERT_NE(nullptr, device);
        // Gives the log a known entry ahead of the program creations, against which their position
        // is checked.
        device->SetViewport(RectInt{0, 0, 8, 8});
        dynamic_array<uint8_t> bytes(kMemTest);
        bytes.resize_initialized(12, uint8_t(3));
        GpuProgramCreateRecord record;
        // The returned pointer comes from the render thread, so each call has to wait for its
        // answer: type 1 must give 0x1001. That wait is also why the log can be read right after
        // the loop.
        for (int type = 1; type <= 3; ++type)
            EXPECT_EQ(reinterpret_cast<GpuProgram*>(static_cast<uintptr_t>(0x1000 + type)),
                device->CreateGpuProgram(type, bytes, record));
        EXPECT_FALSE(Thread::IsCurrentThread(s_LastDevice->programThread));
        // Served in stream order: after the state change recorded before them.
        std::vector<std::string> calls = s_LastDevice->Calls();
        auto viewport = std::find(calls.begin(), calls.end(), "SetViewport(0,0,8,8)");
        auto first = std::find(calls.begin(), calls.end(), "CreateGpuProgram(1,12)");
        ASSERT_NE(calls.end(), first);
        // Compares positions in the log. If the viewport entry were missing, find would give the
        // end, which lies behind first, and the check would fail as well.
        EXPECT_LT(viewport - calls.begin(), first - calls.begin());
        // The entries must be direct neighbours, so nothing else may reach the device between the
        // three creations.
        EXPECT_EQ("CreateGpuProgram(2,12)", *(first + 1));
        EXPECT_EQ("CreateGpuProgram(3,12)", *(first + 2));

        // In the non-threaded client the real device is called directly.
        DestroyGfxDevice();
        device = Create(kGfxThreadingModeNonThreadedClient);
        EXPECT_EQ(reinterpret_cast<GpuProgram*>(0x1002), device->CreateGpuProgram(2, bytes, record));
        EXPECT_TRUE(Thread::IsCurrentThread(s_LastDevice->programThread));
    }

    TEST_F(GfxDeviceThreadingConcurrent, StopWorkerThreadHandsTheDeviceBack)
    {
        GfxDevice* device = Create(kGfxThreadingModeThreaded);
        ASSERT_NE(nullptr, device);
        GfxDeviceClient& client = static_cast<GfxDeviceClient&>(*device);
        device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0);
        // Lets the queued clear reach the device before the log is emptied; otherwise it could
        // appear among the calls that the stop is expected to make.
        device->AcquireThreadOwnership();
        s_LastDevice->ClearCalls();
        client.StopWorkerThread();
        EXPECT_FALSE(client.GetWorker()->IsThreadStarted());
        EXPECT_FALSE(client.IsThreaded());
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        // Compares the whole log, so the release must come before the new binding and no other
        // call may slip in.
        EXPECT_EQ((std::vector<std::string>{"UnbindFromCurrentThread", "BindToCurrentThread"}), s_LastDevice->Calls());
        // From now on the client calls the real device at once.
        device->SetWireframe(true);
        // No synchronizing call stands between the change and this check, which is what shows that
        // the client no longer queues.
        EXPECT_TRUE(s_LastDevice->Contains("SetWireframe(1)"));
        // A second stop changes nothing.
        client.StopWorkerThread();
        DestroyGfxDevice();
        EXPECT_TRUE(s_DeviceDestroyed);
    }

    TEST_F(GfxDeviceThreadingConcurrent, CPUFencesAdvanceInOrder)
    {
        GfxDevice* device = Create(kGfxThreadingModeThreaded);
        ASSERT_NE(nullptr, device);
        uint32_t last = 0;
        for (int i = 0; i < 100; ++i)
            last = device->InsertCPUFence();
        // On a new device the first fence is 1 and each further one adds 1, so the hundredth is
        // 100. That makes last + 1 a fence not yet issued, which must not count as passed.
        EXPECT_EQ(100u, last);
        device->WaitOnCPUFence(last);
        EXPECT_TRUE(device->HasCPUFencePassed(last));
        EXPECT_TRUE(device->HasCPUFencePassed(last - 1));
        EXPECT_FALSE(device->HasCPUFencePassed(last + 1));
    }

    TEST_F(GfxDeviceThreadingConcurrent, CPUFencesWrapPastTheSignBitAndSkipZero)
    {
        struct Case
        {
            // Treated as the latest fence, already passed; the next one issued is the value after
            // it.
            uint32_t start;
            uint32_t issued[3];
        };
        // The first row crosses from 0x7FFFFFFF to 0x80000000, where a plain signed comparison
        // would reverse. In the second, 0xFFFFFFFF plus one would be 0, which is skipped, so 1
        // follows.
        const Case cases[] = {
            {0x7FFFFFFEu, {0x7FFFFFFFu, 0x80000000u, 0x80000001u}},
            {0xFFFFFFFEu, {0xFFFFFFFFu, 1u, 2u}},
        };
        GfxDeviceClient* device = static_cast<GfxDeviceClient*>(Create(kGfxThreadingModeThreaded));
        ASSERT_NE(nullptr, device);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.start);
            device->RestartCPUFencesAt(c.start);
            EXPECT_TRUE(device->HasCPUFencePassed(c.start));
            for (uint32_t expected : c.issued)
                EXPECT_EQ(expected, device->InsertCPUFence());
            const uint32_t last = c.issued[2];
            LogCapture log;
            device->WaitOnCPUFence(last);
            // In the second row this asks about 0xFFFFFFFF while the counter stands at 2, so a
            // plain less-than on the numbers would give the wrong answer.
            for (uint32_t fence : c.issued)
                EXPECT_TRUE(device->HasCPUFencePassed(fence));
            EXPECT_EQ(last, static_cast<uint32_t>(device->GetWorker()->GetCPUFenceCounter()));
            EXPECT_FALSE(device->HasCPUFencePassed(last + 1));
            // Older fences across the wrap are passed; one not issued yet is refused, not waited for.
            device->WaitOnCPUFence(c.issued[0]);
            EXPECT_EQ(0u, log.Count());
            device->WaitOnCPUFence(last + 1);
            EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
        }
    }

    // The same calls made directly and through the render thread reach the device identically.
    void PlaySession(GfxDevice& device, const uint8_t* texture, size_t textureSize)
    {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        GfxBlendState blend;
        // Clears the whole structure, so that no field of the blend description is left undefined.
        std::memset(&blend, 0, sizeof(blend));
        const DeviceBlendState* blendState = device.CreateBlendState(blend);
        for (int frame = 0; frame < 20; ++frame)
        {
            device.BeginFrame();
            // The width grows with the frame, from 64 to 83, so a lost, repeated or swapped frame
            // changes the log. The values below vary with periods of 2, 3 and 4 for the same
            // purpose.
            device.SetViewport(RectInt{0, 0, 64 + frame, 32});
            device.SetScissorRect(RectInt{1, 1, 2, 2});
            device.DisableScissor();
            device.SetBlendState(blendState);
            device.SetWireframe(frame % 2 == 0);
            device.SetBackfaceMode(frame % 3 == 0);
            device.SetForceCullMode(frame % 4);
            device.SetWorldMatrix(matrix);
            device.Clear(7, ColorRGBAf(0.25f, 0.5f, frame / 20.0f, 1), 1, 0);
            device.UploadTexture2D(100 + frame, 2, texture, textureSize, 8, 8, 4, 1, 0);
            device.DrawProcedural(3, 6, 1);
            device.InvalidateState();
            device.EndFrame();
            device.PresentFrame();
        }
        device.DeleteTexture(100);
        // Waits until the device has received the whole session; the caller copies the log
        // straight after this.
        device.AcquireThreadOwnership();
    }

    TEST_F(GfxDeviceThreadingConcurrent, RecordedSessionMatchesDirectCalls)
    {
        std::vector<uint8_t> texture(40000);
        // The factor is odd, so each run of 256 bytes holds every byte value once, and misplaced
        // pieces change the checksum; byte 9, for example, is 279 - 256 = 23.
        for (size_t i = 0; i < texture.size(); ++i)
            texture[i] = static_cast<uint8_t>(i * 31);
        std::vector<std::string> logs[2];
        const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
        for (int i = 0; i < 2; ++i)
        {
            GfxDevice* device = Create(modes[i]);
            ASSERT_NE(nullptr, device);
            // Creation logs different calls in the two modes, such as the hook with 1, so those
            // are dropped before the session starts.
            s_LastDevice->ClearCalls();
            PlaySession(*device, texture.data(), texture.size());
            logs[i] = s_LastDevice->Calls();
            DestroyGfxDevice();
        }
        EXPECT_EQ(logs[0], logs[1]);
        // Guards against two empty or cut-off logs passing as equal.
        EXPECT_GT(logs[0].size(), 200u);
    }
}
