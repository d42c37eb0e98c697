/*
 * Drives the device base class through a RecordingGfxDevice, which keeps a textual list of calls
 * that the tests read back with Calls(). Each test builds its own device, runs a few methods and
 * then compares returned state, the call list, traced steps or the messages held by a LogCapture.
 * The freed-id count, the texture id map and the setup hooks are reached through free functions
 * rather than the device, so tests work from a starting count, unregister the native textures they
 * registered, and put saved hooks back. Buffers are deleted before their device goes out of scope.
 * The last test shares one device between several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Lives at namespace scope so that lambdas without captures can append to it. It is shared
    // between tests, so a test must clear it before the steps it wants to compare.
    std::vector<std::string> s_Trace;

    // Collects the nodes in the order the device visits them, so comparing the result checks the
    // order of the list as well as its members.
    std::vector<GfxBufferListNode*> ListOf(const GfxDevice& device)
    {
        std::vector<GfxBufferListNode*> nodes;
        device.ForEachLinkedBuffer([&](GfxBufferListNode* node) { nodes.push_back(node); });
        return nodes;
    }

    // Only size and target are set; the other descriptor fields keep their defaults. The caller
    // gives the buffer back with DeleteBuffer.
    GfxBuffer* MakeBuffer(GfxDevice& device, uint64_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        return device.CreateBuffer(desc);
    }
}

TEST(GfxDevice, ConstructionStartsFromTheResetState)
{
    RecordingGfxDevice device;
    const GfxDeviceRenderStateWords& s = device.GetRenderStateWords();
    EXPECT_FALSE(s.insideFrame);
    EXPECT_EQ(s.activeCubeFace, -1);
    EXPECT_EQ(s.forcedCullMode, -1);
    EXPECT_EQ(s.stereoActiveEye, 3);
    EXPECT_TRUE(s.stateDirty);
    EXPECT_EQ(device.GetFrameSyncPoint(), kGfxJobsSyncAfterScriptUpdate);
    EXPECT_EQ(device.GetDefaultFrameSyncPoint(), kGfxJobsSyncAfterScriptUpdate);
    EXPECT_FALSE(device.GetStereoSupport().IsStereoEnabled());
    EXPECT_EQ(device.GetStereoSupport().GetOwner(), &device);

    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    EXPECT_FALSE(params.IsDirty());
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        // The eight vectors starting at kShaderVecLightPosition0 begin with w = 1, while every
        // other built-in vector begins with w = 0.
        const bool lightPosition = i >= kShaderVecLightPosition0 && i < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(params.GetVectorParam(i).w, lightPosition ? 1.0f : 0.0f) << i;
    }
    // The last record is the one checked, so initialization that stops before the end of the array
    // is noticed.
    const BuiltinTextureRecord& texture = params.GetTextureParam(kBuiltinTextureCount - 1);
    EXPECT_EQ(texture.words[0], 0u);
    EXPECT_EQ(texture.words[1], 1u);
    EXPECT_EQ(texture.words[2], 0xFFFFFFFF00000000ull);

    const FrameStats& stats = device.GetFrameStats();
    const uint32_t fixed[7] = {64, 64, 4, 4, 4, 49152, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(stats.fixedWords[i], fixed[i]);

    // The framebuffer inputs are ordinary, distinct property ids.
    std::set<int32_t> inputs;
    for (int i = 0; i < 8; ++i)
    {
        const int32_t id = device.GetFramebufferInputName(i);
        EXPECT_FALSE(FastPropertyName::IsBuiltinId(id));
        // Looking the name up again must give the same id: for i = 3 the text is "_LudexFBInput3",
        // and both routes have to agree on it.
        EXPECT_EQ(id, PropertyIdFromName(("_LudexFBInput" + std::to_string(i)).c_str()));
        inputs.insert(id);
    }
    // A set drops duplicates, so a size of 8 proves that no two inputs share an id.
    EXPECT_EQ(inputs.size(), 8u);
}

TEST(GfxDevice, FrameCallbacksRunTwiceEachInRegistrationOrder)
{
    RecordingGfxDevice device;
    s_Trace.clear();
    device.AddFrameCallback([](GfxDevice&, int phase) { s_Trace.push_back("A" + std::to_string(phase)); });
    device.AddFrameCallback([](GfxDevice&, int phase) { s_Trace.push_back("B" + std::to_string(phase)); });
    device.ExecuteFrameCallbacks();
    // One callback gets phase 0 and then phase 1 before the next one starts; running all callbacks
    // once per phase would give A0, B0, A1, B1 instead.
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"A0", "A1", "B0", "B1"}));
}

// The dynamic vertex buffer lives under the label the device was made with, like its arrays.
TEST(GfxDevice, DynamicVBOIsAllocatedUnderTheDevicesLabel)
{
    MemoryManager& memory = GetMemoryManager();
    // If both labels led to the same allocator, the final check would pass whichever label the
    // buffer was allocated under, so the test stops here in that case.
    ASSERT_NE(memory.GetAllocator(kMemTempJobAlloc), memory.GetAllocator(kMemGfxDevice));
    RecordingGfxDevice device(kMemTempJobAlloc);
    DynamicVBO& vbo = device.GetDynamicVBO();
    // A second call must return the same object, not build another.
    EXPECT_EQ(&vbo, &device.GetDynamicVBO());
    EXPECT_EQ(memory.FindAllocatorOfPointer(&vbo), memory.GetAllocator(kMemTempJobAlloc));
}

TEST(GfxDevice, BufferListRunsFromTheLatestLinkedBuffer)
{
    RecordingGfxDevice device;
    GfxBuffer* a = MakeBuffer(device, 16);
    GfxBuffer* b = MakeBuffer(device, 16);
    GfxBuffer* c = MakeBuffer(device, 16);
    // Creating a buffer does not link it; it joins the list only through LinkBuffer.
    EXPECT_TRUE(ListOf(device).empty());

    device.LinkBuffer(a);
    device.LinkBuffer(b);
    device.LinkBuffer(c);
    EXPECT_EQ(ListOf(device),
        (std::vector<GfxBufferListNode*>{&c->GetListNode(), &b->GetListNode(), &a->GetListNode()}));
    device.LinkBuffer(c);  // already first
    EXPECT_EQ(ListOf(device),
        (std::vector<GfxBufferListNode*>{&c->GetListNode(), &b->GetListNode(), &a->GetListNode()}));
    // Linking a buffer that is already in the list moves it to the front instead of adding it
    // twice: c, b, a becomes a, c, b.
    device.LinkBuffer(a);
    EXPECT_EQ(ListOf(device),
        (std::vector<GfxBufferListNode*>{&a->GetListNode(), &c->GetListNode(), &b->GetListNode()}));

    device.UnlinkBuffer(c);
    EXPECT_EQ(c->GetListNode().next, nullptr);
    EXPECT_EQ(c->GetListNode().prev, nullptr);
    // Unlinking cleared both links of c, so this second call meets a node that is in no list and
    // must leave a and b linked as they are.
    device.UnlinkBuffer(c);
    EXPECT_EQ(ListOf(device), (std::vector<GfxBufferListNode*>{&a->GetListNode(), &b->GetListNode()}));

    // Here a and b are still linked and c is not. Deletion has to take a linked buffer out of the
    // list, or the final walk would reach nodes of deleted buffers.
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);
    device.DeleteBuffer(c);
    EXPECT_TRUE(ListOf(device).empty());
}

TEST(GfxDevice, BufferRangesAreCopiedRelativeToTheMappedSpan)
{
    RecordingGfxDevice device;
    GfxBuffer* buffer = MakeBuffer(device, 32);
    // This pointer is read again after the updates below, so the test relies on the buffer's bytes
    // staying at the same address.
    uint8_t* bytes = static_cast<uint8_t*>(device.BeginBufferWriteWhole(buffer));
    ASSERT_NE(bytes, nullptr);
    const uint8_t one[3] = {1, 2, 3};
    const uint8_t two[2] = {9, 8};
    const GfxBufferRange ranges[2] = {{0, 3, one}, {6, 2, two}};
    // Drops the creation and the whole-buffer mapping from the record, leaving only what
    // UpdateBufferRanges does.
    device.ClearCalls();
    // The span 10 to 20 is mapped as offset 10, size 10, and range offsets count from its start.
    // The range at 6 with two bytes therefore lands on bytes 16 and 17, and the one at 0 on bytes
    // 10 to 12.
    device.UpdateBufferRanges(buffer, ranges, 2, 10, 20, 0);
    const uint8_t expected[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 9, 8};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(expected, expected + 32));

    device.UpdateBufferRanges(buffer, ranges, 0, 4, 8, 0);  // no ranges still maps and unmaps
    EXPECT_EQ(device.Calls(),
        (std::vector<std::string>{"BeginBufferWrite(10,10)", "EndBufferWrite(10)", "BeginBufferWrite(4,4)",
            "EndBufferWrite(4)"}));

    // A span the buffer cannot map is not written and not ended.
    device.ClearCalls();
    // The span would end at byte 40 of a 32-byte buffer, so the mapping fails. The attempt is
    // recorded, but there must be no matching EndBufferWrite.
    device.UpdateBufferRanges(buffer, ranges, 2, 30, 40, 0);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"BeginBufferWrite(30,10)"});
    device.DeleteBuffer(buffer);
}

TEST(GfxDevice, TransientBufferGoesThroughCreateBuffer)
{
    RecordingGfxDevice device;
    int marker = 0;
    void* scratch = &marker;
    // The scratch pointer is passed by address because the call sets it to null. It points at
    // marker only to be non-null beforehand.
    GfxBuffer* buffer = device.CreateTransientBuffer(&scratch, 256, kGfxBufferTargetIndex, 3);
    EXPECT_EQ(scratch, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetDesc().size, 256u);
    EXPECT_EQ(buffer->GetDesc().stride, 0u);
    EXPECT_EQ(buffer->GetDesc().target, static_cast<uint32_t>(kGfxBufferTargetIndex));
    EXPECT_EQ(buffer->GetDesc().usage, 3u);
    // The recorded text holds size, stride, target and usage but not this field, so it is checked
    // on the descriptor itself.
    EXPECT_EQ(buffer->GetDesc().extra, 1u);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"CreateBuffer(256,0,2,3)"});
    device.DeleteBuffer(buffer);
}

TEST(GfxDevice, InvokeObjectOperationRunsTheObjectsOwnOperation)
{
    struct Object : GfxDeviceObject
    {
        void* Invoke(void* valueA, void* valueB) override
        {
            // Assigning replaces the earlier contents, so the later comparison also fails if the
            // arguments arrive in the wrong order.
            seen = {valueA, valueB};
            return reinterpret_cast<void*>(0x5A);
        }
        std::vector<void*> seen;
    };
    RecordingGfxDevice device;
    Object object;
    // These addresses are made up and are only compared, never dereferenced.
    void* const a = reinterpret_cast<void*>(0x11);
    void* const b = reinterpret_cast<void*>(0x22);
    EXPECT_EQ(device.InvokeObjectOperation(&object, a, b), reinterpret_cast<void*>(0x5A));
    EXPECT_EQ(object.seen, (std::vector<void*>{a, b}));
    // Without an object there is nothing to run, and the result is null.
    EXPECT_EQ(device.InvokeObjectOperation(nullptr, a, b), nullptr);
}

TEST(GfxDevice, TextureIdsAndNativeTextures)
{
    RecordingGfxDevice device;
    const TextureID a = device.CreateTextureID();
    const TextureID b = device.CreateTextureID();
    EXPECT_GE(a, 11u);
    EXPECT_NE(a, b);

    // The count is not tied to this device and may already include ids freed elsewhere, so later
    // checks are relative to this value.
    const uint32_t waiting = GetFreedTextureIDCount();
    device.FreeTextureID(0);
    device.FreeTextureID(5);  // below the base: never handed out
    EXPECT_EQ(GetFreedTextureIDCount(), waiting);
    device.FreeTextureID(a);
    EXPECT_EQ(GetFreedTextureIDCount(), waiting + 1);
    // Handing a straight back could give a new texture an id that was freed only a moment ago.
    EXPECT_NE(device.CreateTextureID(), a);  // freed ids wait before they come back

    int nativeA = 0, nativeB = 0;
    device.RegisterNativeTexture(b, &nativeA, 2);
    EXPECT_EQ(GetTextureIdMap().GetResource(b), &nativeA);
    const TextureID c = device.CreateTextureID();
    device.RegisterNativeTexture(c, &nativeB, 2);

    // The object made under c replaces b's; b's old object is deleted under c, and c is freed.
    device.ClearCalls();
    device.UpdateExternalTexture(nullptr, b, c);
    EXPECT_EQ(GetTextureIdMap().GetResource(b), &nativeB);
    EXPECT_EQ(GetTextureIdMap().GetResource(c), &nativeA);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"DeleteTexture(" + std::to_string(c) + ")"});
    // The two ids added to the count are a, freed earlier, and c, freed by the update.
    EXPECT_EQ(GetFreedTextureIDCount(), waiting + 2);

    // The map outlives this test and holds addresses of local variables, so both entries are
    // cleared before the function returns.
    device.UnregisterNativeTexture(b);
    EXPECT_EQ(GetTextureIdMap().GetResource(b), nullptr);
    device.UnregisterNativeTexture(c);

    LogCapture log;
    // 1048576 is one more than the largest valid id, 1048575, so the call logs an error.
    device.RegisterNativeTexture(1048576, &nativeA, 2);
    EXPECT_EQ(log.Messages(),
        std::vector<std::string>{"Resource ID out of range in SetResource: 1048576 (max is 1048575)"});

    const uint32_t firstBuffer = device.CreateBufferID();
    EXPECT_GE(firstBuffer, 1u);
    // Buffer ids are handed out one after another; the first may be any value from 1 up, depending
    // on what ran before.
    EXPECT_EQ(device.CreateBufferID(), firstBuffer + 1);
}

TEST(GfxDevice, UnsupportedOperationsReportThemselves)
{
    RecordingGfxDevice device;
    LogCapture log;
    device.CopyBuffer(nullptr, nullptr);
    device.IssuePluginCustomTextureUpdate(nullptr, nullptr);
    // The qualified name bypasses virtual dispatch, so the body in GfxThreadableDevice runs even
    // if the recording device overrides it.
    device.GfxThreadableDevice::SetShadersMainThread(nullptr, nullptr, nullptr);
    // Called twice on purpose: the error is logged on every call, which gives the last two entries
    // in the table below.
    EXPECT_EQ(device.GetPreparedThreadedDeviceClient(), nullptr);
    EXPECT_EQ(device.GetPreparedThreadedDeviceClient(), nullptr);

    struct Expected
    {
        const char* message;
        const char* file;
        int line;
    };
    // File and line belong to the comparison, so the device must report exactly these values.
    // Entries with a null file have only their message and type checked.
    const Expected expected[] = {
        {"CopyBuffer is not supported by this GfxDevice", "Runtime/GfxDevice/GfxDevice", 896},
        {"IssuePluginCustomTextureUpdate is not supported by this GfxDevice", "Runtime/GfxDevice/GfxDevice", 882},
        {"Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead",
            "Runtime/GfxDevice/GfxDevice", 1196},
        {"GetPreparedThreadedDeviceClient is not supported by this GfxDevice", nullptr, 0},
        {"GetPreparedThreadedDeviceClient is not supported by this GfxDevice", nullptr, 0},
    };
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Stops the test on a wrong count, since the loop indexes five entries.
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i].message);
        EXPECT_EQ(entries[i].type, LogType_Error);
        if (expected[i].file)
        {
            EXPECT_EQ(entries[i].file, expected[i].file);
            EXPECT_EQ(entries[i].line, expected[i].line);
        }
    }

    // The neutral defaults of a device used directly.
    EXPECT_EQ(device.GfxDevice::InsertCPUFence(), 0u);
    EXPECT_TRUE(device.HasCPUFencePassed(12));
    EXPECT_TRUE(device.HasFrameFenceCompleted(99));
    EXPECT_EQ(device.GetRenderJobCount(5000), 1);
    EXPECT_EQ(device.QueryDeviceLimit(), 128);
    EXPECT_EQ(device.CreateSparseTexture(1, 64, 64, 4, 1).tileWidth, 1);
    RenderSurfaceBase surface{};
    RenderSurfaceBase* wrapper = nullptr;
    // The wrapper is simply the surface that was passed in. That surface lives on the stack here,
    // so destroying the wrapper may only clear the pointer and must not free it.
    device.InitRenderSurfaceWrapper(&wrapper, &surface, 3);
    EXPECT_EQ(wrapper, &surface);
    device.DestroyRenderSurfaceWrapper(&wrapper);
    EXPECT_EQ(wrapper, nullptr);
    // A null program has to be accepted without effect.
    device.DestroyGpuProgram(nullptr);
}

TEST(GfxDevice, PluginCallbacksRunBetweenInvalidationsAndMarkersCallBackAtOnce)
{
    RecordingGfxDevice device;
    // The callback below captures nothing, so it reaches the device through this static, which is
    // set anew on each run.
    static RecordingGfxDevice* s_Device = nullptr;
    s_Device = &device;
    // Starts at a value the callback would not write, so a callback that never ran is noticed.
    size_t callsSeen = 99;
    device.InvokePluginCallback([](void* data) { *static_cast<size_t*>(data) = s_Device->Calls().size(); }, &callsSeen);
    // One recorded call at this moment means the first invalidation came before the callback; the
    // second entry in the list then came after it.
    EXPECT_EQ(callsSeen, 1u);
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"InvalidateState", "InvalidateState"}));

    static int s_Event = 0;
    static void* s_Data = nullptr;
    int payload = 0;
    device.InsertCustomMarker(
        [](int eventId, void* data) {
            s_Event = eventId;
            s_Data = data;
        },
        &payload);
    // The marker's callback has already run when InsertCustomMarker returns, with event id 6 and
    // the caller's own pointer.
    EXPECT_EQ(s_Event, 6);
    EXPECT_EQ(s_Data, &payload);
}

TEST(GfxDevice, AsyncReadbackIsRefusedByTheBase)
{
    // The recording device reads back on its own; the base's bodies are called by name.
    RecordingGfxDevice device;
    GfxAsyncReadbackData* data = device.GfxDevice::CreateAsyncReadbackData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNotStarted);
    alignas(8) unsigned char storage[64] = {};
    const AsyncReadbackDesc& request = *reinterpret_cast<const AsyncReadbackDesc*>(storage);
    LogCapture log;
    // Set to in flight so that the reset to not started can be seen; a refused request must not
    // look as if it were still pending.
    data->status = GfxAsyncReadbackData::kStatusInFlight;
    device.GfxDevice::SubmitAsyncReadback(data, request);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNotStarted);
    // Null data is tolerated. The two submits together leave a single message.
    device.GfxDevice::SubmitAsyncReadback(nullptr, request);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"This GfxDevice does not support asynchronous readback"});
    // The pointer is taken by reference and nulled after deletion, so the caller cannot keep using
    // it.
    device.GfxDevice::DeleteAsyncReadbackData(data);
    EXPECT_EQ(data, nullptr);
}

TEST(GfxDevice, StatisticsKeepTheirConstantsAndSaveRestoreCounters)
{
    RecordingGfxDevice device;
    device.RecordSetPassCall();
    device.RecordSetPassCall();
    // GetFrameStats returns a reference, so this writes the device's own counter.
    device.GetFrameStats().drawCalls = 5;
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(device.GetFrameStats().setPassCalls, 0u);
    EXPECT_EQ(device.GetFrameStats().fixedWords[5], 49152u);
    device.RecordSetPassCall();
    // Restoring replaces the counters rather than adding to them: two calls were saved and one was
    // recorded after the reset, yet the result is 2, not 3 or 1.
    device.RestoreFrameStats();
    EXPECT_EQ(device.GetFrameStats().setPassCalls, 2u);
    EXPECT_EQ(device.GetFrameStats().drawCalls, 5u);

    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().timerRunning);
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().timerRunning);
    // Zero is allowed, because the clock may not advance between two calls this close together.
    EXPECT_GE(device.GetFrameStats().elapsedSeconds, 0.0f);
}

TEST(GfxDevice, SharedObjectsGoWithTheirLastReference)
{
    struct Shared : ThreadSharedObject
    {
        // The label passed to the base is the one the object is allocated under below.
        explicit Shared(bool* flag) : ThreadSharedObject(kMemGfxDevice), destroyed(flag) {}
        ~Shared() override { *destroyed = true; }
        // Points at a variable outside the object, so it can still be read after destruction.
        bool* destroyed;
    };
    RecordingGfxDevice device;
    bool destroyed = false;
    Shared* shared = LUDEX_NEW(Shared, kMemGfxDevice)(&destroyed);
    // The object starts with one reference, so this makes two; the first release leaves one and
    // the second destroys it.
    shared->AddRef();
    device.ReleaseSharedObject(shared);
    EXPECT_FALSE(destroyed);
    device.ReleaseSharedObject(shared);
    EXPECT_TRUE(destroyed);
    device.ReleaseSharedObject(nullptr);
}

TEST(GfxDevice, ReloadingResourcesRunsItsStepsInOrder)
{
    // The hooks are shared by the whole process, so they are kept here and put back at the end.
    const GfxDeviceSetupHooks saved = GetGfxDeviceSetupHooks();
    GfxDeviceSetupHooks hooks;
    hooks.reloadAllTextures = [] { s_Trace.push_back("textures"); };
    hooks.activateBackBuffer = [] { s_Trace.push_back("back buffer"); };
    hooks.recreateAllRenderTextures = [] { s_Trace.push_back("render textures"); };
    SetGfxDeviceSetupHooks(hooks);
    RecordingGfxDevice device;
    LogCapture log;
    // Cleared after the device is built, so only steps of the reload itself are compared.
    s_Trace.clear();
    device.ReloadGraphicsResources(7);
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"textures", "back buffer", "render textures"}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cannot reload shaders on this platform"});
    s_Trace.clear();
    // The argument selects the optional steps: 7 also reloads textures, while 1 leaves them out.
    // The back buffer and then the render textures are handled in both cases.
    device.ReloadGraphicsResources(1);
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"back buffer", "render textures"}));
    SetGfxDeviceSetupHooks(saved);
}

TEST(GfxDeviceConcurrent, TextureIdsStayUniqueAcrossThreads)
{
    RecordingGfxDevice device;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<TextureID>> ids(kThreads);
    // Holds the threads back until all of them exist, so that their calls really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The index is captured by value because the loop changes t while threads are starting.
        // Each thread appends only to ids[t], and the outer vector keeps its size, so no lock is
        // needed.
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
            {
                const TextureID id = device.CreateTextureID();
                ids[t].push_back(id);
                // Every third round also creates an id and frees it at once, which keeps the freed
                // ids changing while others are being created. That is 167 extra ids per thread.
                if (i % 3 == 0)
                    device.FreeTextureID(device.CreateTextureID());
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    std::set<TextureID> unique;
    for (const std::vector<TextureID>& list : ids)
        unique.insert(list.begin(), list.end());
    // No kept id has been freed yet, so 4 x 500 ids must all differ; one duplicate would leave
    // 1999.
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kPerThread));
    for (const std::vector<TextureID>& list : ids)
    {
        for (TextureID id : list)
            device.FreeTextureID(id);
    }
}
