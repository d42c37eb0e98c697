// The client's frame cycle and GPU program destruction, against a recording device: what reaches
// the real device, on which thread, and what the client answers afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/RecordingGfxDevice.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace
{
    // Answers the generation the test sets, and notes the thread that destroys a GPU program.
    class FrameTestDevice : public RecordingGfxDevice
    {
    public:
        int GetDeviceGeneration() override { return generation.load(); }
        bool IsValidState() override { return valid.load(); }
        // The thread is written into the recorded name, so one comparison of strings checks both
        // that a call arrived and where it ran. Returning this gives the tests an address they can
        // compare with s_FrameTestDevice.
        void* GetNativeDevicePointer() override
        {
            Record(Thread::IsCurrentThread(mainThread)
                    ? "GetNativeDevicePointer on main"
                    : "GetNativeDevicePointer elsewhere");
            return this;
        }
        void DrawProcedural(int, uint32_t, uint32_t) override
        {
            Record(Thread::IsCurrentThread(mainThread) ? "DrawProcedural on main" : "DrawProcedural elsewhere");
        }
        void DestroyGpuProgram(GpuProgram* program) override
        {
            Record(Thread::IsCurrentThread(mainThread) ? "DestroyGpuProgram on main" : "DestroyGpuProgram elsewhere");
            // The qualified call runs GfxDevice's own version directly, without virtual dispatch
            // and past any override in RecordingGfxDevice. The test compares the whole log, so
            // each destroyed program must leave just the one entry made above.
            GfxDevice::DestroyGpuProgram(program);
        }

        // Atomic because the test thread sets these while the render thread may be running the
        // device and reading them.
        std::atomic<int> generation{0};
        std::atomic<bool> valid{true};
        // Taken when the device is constructed, so "on main" means the thread that ran the
        // factory. The expectations hold because that is also the thread that records the test's
        // calls.
        Thread::ThreadID mainThread = Thread::GetCurrentThreadID();
    };

    // The device made last. Each new scoped client replaces it through the factory, so a test must
    // use it only within the scope of the client that it created.
    FrameTestDevice* s_FrameTestDevice = nullptr;
    GfxDevice* MakeFrameTestDevice(int)
    {
        s_FrameTestDevice = LUDEX_NEW(FrameTestDevice, kMemGfxDevice)();
        return s_FrameTestDevice;
    }

    // Adds nothing to GpuProgram: the tests only need an object that can be bound to a stage or
    // handed over for destruction.
    class FrameTestGpuProgram : public GpuProgram
    {
    };

    // The real device's calls once the render thread has run everything recorded so far.
    std::vector<std::string> RunCalls(GfxDevice& device)
    {
        // This call is the wait: when it returns, the render thread has worked through what was
        // recorded before it, so the log copied next is complete for those commands.
        device.AcquireThreadOwnership();
        std::vector<std::string> calls = s_FrameTestDevice->Calls();
        // The wait itself may be logged as the last entry, and it is not part of what a test
        // checks. A log of BeginFrame, EndFrame, AcquireThreadOwnership is returned as BeginFrame,
        // EndFrame.
        if (!calls.empty() && calls.back() == "AcquireThreadOwnership")
            calls.pop_back();
        // Each result therefore starts where the previous one stopped. Tests also call this and
        // ignore the result, just to drop the calls made so far.
        s_FrameTestDevice->ClearCalls();
        return calls;
    }

    // Runs the body on a fresh client of each client mode, with the set-up calls already run.
    template<typename Body>
    void ForEachClientMode(Body body)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice, mode);
            // A failed ASSERT returns from this helper alone, which is why the helper returns
            // void: the remaining mode is skipped, but the calling test goes on after it. In the
            // same way, an ASSERT inside a body ends just that run of the body.
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            // The cast is to a reference, so a device of another type throws std::bad_cast instead
            // of giving a null pointer that the body would have to check.
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(*scoped.Get());
            RunCalls(client);
            body(client, mode);
        }
    }

    // Phase 0 runs on the recording thread; phase 1 where the device runs.
    std::vector<std::string> s_FrameCallbackPhases;
    void NoteFrameCallback(GfxDevice&, int phase)
    {
        // Phase 1 can arrive on the render thread. Ignoring it means the vector is touched on the
        // recording thread alone and needs no lock.
        if (phase == 0)
            s_FrameCallbackPhases.push_back("callback 0");
    }

    // Global because the marker callback is a plain function. The contents outlast a test, so each
    // test that reads them clears them first.
    std::vector<std::string> s_MarkerEvents;
    void NoteMarkerEvent(const ProfilerMarker* marker, uint16_t eventType, uint16_t, const void*, void*)
    {
        // Every event type other than begin is written as an end, so a complete wait gives a
        // "begin " entry followed by an "end " entry with the same marker name.
        s_MarkerEvents.push_back(
            std::string(eventType == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
    }

    // Walks the linked list of static markers and returns the first whose name has the same
    // characters, or null if there is none. Callers assert on the result before they hook the
    // marker.
    ProfilerMarker* FindStaticMarker(const char* name)
    {
        for (ProfilerMarker* marker = ProfilerMarker::GetStaticListHead(); marker != nullptr;
             marker = marker->GetNextStatic())
        {
            // Comparing through std::string compares the text; comparing the two char pointers
            // would compare addresses.
            if (std::string(marker->GetName()) == name)
                return marker;
        }
        return nullptr;
    }

    // Runs in both client modes. The dirty flag is cleared before each step, so a flag found set
    // afterwards was set by that step.
    TEST(GfxDeviceClientFrameConcurrent, FramesEndOnlyInsideAFrameAndBeginWithTheDevicesGeneration)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice, mode);
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            GfxDevice& client = *scoped.Get();
            RunCalls(client);

            // An end without a frame reaches nothing; a frame's begin and end mark the state dirty.
            client.ClearStateDirty();
            client.EndFrame();
            EXPECT_FALSE(client.IsStateDirty()) << mode;
            EXPECT_EQ(std::vector<std::string>{}, RunCalls(client)) << mode;
            // The device starts at generation 0, so the 7 expected after BeginFrame cannot be an
            // answer the client took from the device before this point.
            s_FrameTestDevice->generation.store(7);
            client.BeginFrame();
            EXPECT_TRUE(client.IsStateDirty()) << mode;
            EXPECT_EQ(7, client.GetDeviceGeneration()) << mode;
            // BeginFrame left the flag set. Without this clear, the check after EndFrame would
            // pass even if EndFrame did not touch it.
            client.ClearStateDirty();
            client.EndFrame();
            EXPECT_TRUE(client.IsStateDirty()) << mode;
            // The frame is already closed here, so this second end must be dropped: the log below
            // holds one EndFrame for the two calls.
            client.EndFrame();
            EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame"}), RunCalls(client)) << mode;
        }
    }

    TEST(GfxDeviceClientFrameConcurrent, TheWaitForPresentRunsItsSyncPointAndMarksTheWait)
    {
        ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice);
        ASSERT_NE(nullptr, scoped.Get());
        GfxDevice& client = *scoped.Get();
        ProfilerMarker* marker = FindStaticMarker("Gfx.WaitForPresentOnGfxThread");
        ASSERT_NE(nullptr, marker);
        // The third member links to the current head, so storing the node's address as the new
        // head puts it in front and keeps callbacks already installed. The node lives on this
        // stack frame, so the list must be set back to node.next before the test returns.
        ProfilerMarkerCallbackNode node = {&NoteMarkerEvent, nullptr, *marker->GetCallbackListHead()};
        *marker->GetCallbackListHead() = &node;
        // Both logs are globals that may still hold entries from an earlier test.
        s_MarkerEvents.clear();
        s_FrameCallbackPhases.clear();
        client.AddFrameCallback(&NoteFrameCallback);

        // The sync point of another setting does nothing; the wait-for-present point runs the frame's
        // callbacks, also when nothing is pending. Only a pending present is waited for.
        client.SetFrameSyncPoint(kGfxJobsSyncEndOfFrame);
        client.BeginFrame();
        client.EndFrame();
        EXPECT_EQ(std::vector<std::string>{}, s_FrameCallbackPhases);
        // The next frame has no present before it: it adds "callback 0" but no marker event, which
        // separates running the sync point from waiting.
        client.SetFrameSyncPoint(kGfxJobsSyncWaitForPresent);
        client.BeginFrame();
        EXPECT_EQ(std::vector<std::string>{"callback 0"}, s_FrameCallbackPhases);
        EXPECT_EQ(std::vector<std::string>{}, s_MarkerEvents);
        client.EndFrame();
        // This present is what gives the following frame something to wait for. That frame adds
        // the second "callback 0" and the one begin and end pair.
        client.PresentFrame();
        client.BeginFrame();
        client.EndFrame();
        const std::vector<std::string> markers = {"begin Gfx.WaitForPresentOnGfxThread",
            "end Gfx.WaitForPresentOnGfxThread"};
        // The whole list is compared, so a second wait, or a begin without its end, would fail as
        // well.
        EXPECT_EQ(markers, s_MarkerEvents);
        EXPECT_EQ((std::vector<std::string>{"callback 0", "callback 0"}), s_FrameCallbackPhases);
        *marker->GetCallbackListHead() = node.next;
        RunCalls(client);
    }

    // HandleInvalidState is called twice: with a valid device, where it returns true and runs no
    // callback, and then with an invalid one inside an open frame.
    TEST(GfxDeviceClientFrameConcurrent, RecoveryFromAnInvalidStateRunsTheFramesUpkeepFirst)
    {
        ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice);
        ASSERT_NE(nullptr, scoped.Get());
        GfxDevice& client = *scoped.Get();
        s_FrameCallbackPhases.clear();
        client.AddFrameCallback(&NoteFrameCallback);
        EXPECT_TRUE(client.HandleInvalidState());
        EXPECT_EQ(std::vector<std::string>{}, s_FrameCallbackPhases) << "a valid device needs nothing";

        // The frame's callbacks run, the open frame ends, the real device recovers, the frame opens again.
        s_FrameTestDevice->valid.store(false);
        client.BeginFrame();
        // Drops the BeginFrame just recorded, so the one counted after the recovery can only be
        // the reopened frame.
        RunCalls(client);
        EXPECT_TRUE(client.HandleInvalidState());
        EXPECT_EQ(std::vector<std::string>{"callback 0"}, s_FrameCallbackPhases);
        EXPECT_TRUE(client.IsInsideFrame());
        const std::vector<std::string> calls = RunCalls(client);
        // Counting the two names leaves other calls made during the recovery out of the check;
        // comparing the whole log would tie the test to them.
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "EndFrame"));
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "BeginFrame"));
        // Nothing but the test changes this flag, so it stays false through the recovery and has
        // to be set back before the frame is closed.
        s_FrameTestDevice->valid.store(true);
        client.EndFrame();
        RunCalls(client);
    }

    // A VR device that says whether it waits for presents itself.
    class PresentWaitVRDevice : public IVRDevice
    {
    public:
        bool SkipsRenderThreadWait() override { return skips; }
        // Starts as true and is switched by the test, so one registered device can give both
        // answers.
        bool skips = true;
    };

    TEST(GfxDeviceClientFrameConcurrent, AVRDeviceThatWaitsForPresentsSkipsTheClientsWait)
    {
        ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice);
        ASSERT_NE(nullptr, scoped.Get());
        GfxDevice& client = *scoped.Get();
        ProfilerMarker* marker = FindStaticMarker("Gfx.WaitForPresentOnGfxThread");
        ASSERT_NE(nullptr, marker);
        ProfilerMarkerCallbackNode node = {&NoteMarkerEvent, nullptr, *marker->GetCallbackListHead()};
        *marker->GetCallbackListHead() = &node;
        s_MarkerEvents.clear();
        s_FrameCallbackPhases.clear();
        client.AddFrameCallback(&NoteFrameCallback);
        client.SetFrameSyncPoint(kGfxJobsSyncWaitForPresent);
        PresentWaitVRDevice vr;
        // The device is registered globally but lives on the stack, so it must be unregistered
        // before the test ends; SetVRDevice(nullptr) below does that.
        SetVRDevice(&vr);

        // Neither the wait nor its sync point runs while the VR device waits for presents.
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
        client.BeginFrame();
        client.EndFrame();
        EXPECT_EQ(std::vector<std::string>{}, s_MarkerEvents);
        EXPECT_EQ(std::vector<std::string>{}, s_FrameCallbackPhases);
        // A VR device that does not, and no VR device, leave the wait to the client.
        vr.skips = false;
        // No new present is needed here. The one made above was not waited for while the VR device
        // skipped the wait, so it is still pending and this frame produces its two events.
        client.BeginFrame();
        client.EndFrame();
        EXPECT_EQ(2u, s_MarkerEvents.size());
        EXPECT_EQ(std::vector<std::string>{"callback 0"}, s_FrameCallbackPhases);
        // Set back to true before the device is removed, so that the wait seen next comes from
        // there being no VR device and not from its last answer.
        vr.skips = true;
        SetVRDevice(nullptr);
        // The earlier present has been waited for, so a new one is needed. Its begin and end bring
        // the total from 2 to 4.
        client.PresentFrame();
        client.BeginFrame();
        client.EndFrame();
        EXPECT_EQ(4u, s_MarkerEvents.size());
        *marker->GetCallbackListHead() = node.next;
        RunCalls(client);
    }

    TEST(GfxDeviceClientFrameConcurrent, TheNativeDeviceIsTheRealDevicesAskedOnTheCallingThread)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice, mode);
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            GfxDevice& client = *scoped.Get();
            RunCalls(client);
            // Both sides convert the same FrameTestDevice pointer to void*, so the addresses match
            // whatever the layout of the base classes.
            EXPECT_EQ(static_cast<void*>(s_FrameTestDevice), client.GetNativeDevicePointer()) << mode;
            const std::vector<std::string> calls = RunCalls(client);
            EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "GetNativeDevicePointer on main")) << mode;
        }
    }

    TEST(GfxDeviceClientFrameConcurrent, GpuProgramsAreDestroyedOnceWhereTheDeviceIs)
    {
        ForEachClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            // The thread that holds the device destroys at once; a recording client hands it on.
            client.BindToCurrentThread();
            // The client takes the program over and the test never deletes it, so each call gets a
            // newly allocated one.
            client.DestroyGpuProgram(LUDEX_NEW(FrameTestGpuProgram, kMemShader)());
            client.UnbindFromCurrentThread();
            client.DestroyGpuProgram(LUDEX_NEW(FrameTestGpuProgram, kMemShader)());
            // A threaded client is expected to give "on main" and then "elsewhere"; without a
            // render thread both entries are "on main". The order of the entries is checked too.
            const std::vector<std::string> destroyed = {"DestroyGpuProgram on main",
                mode == kGfxThreadingModeThreaded ? "DestroyGpuProgram elsewhere" : "DestroyGpuProgram on main"};
            EXPECT_EQ(destroyed, RunCalls(client)) << mode;

            // A display list that destroys parameters runs once and is not kept.
            ASSERT_TRUE(client.BeginRecording());
            client.DestroyGpuProgramParameters(LUDEX_NEW(GpuProgramParameters, kMemShader)());
            GfxDisplayList* list = nullptr;
            EXPECT_FALSE(client.EndRecording(&list, nullptr)) << mode;
            EXPECT_EQ(nullptr, list) << mode;
            // The recorded destruction still reaches the device once, although no list comes back.
            // Keeping the list would allow the same parameters to be destroyed again at each call.
            EXPECT_EQ(std::vector<std::string>{"DestroyGpuProgramParameters"}, RunCalls(client)) << mode;
        });
    }

    TEST(GfxDeviceClientFrameConcurrent, ProceduralDrawsAreRecordedExactlyWhileTheClientSerializes)
    {
        ForEachClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            // The main thread holding the device draws there and then, in order with its other calls.
            client.BindToCurrentThread();
            client.DrawProcedural(3, 6, 1);
            // The log is read directly, not through RunCalls: waiting there would hide a draw that
            // had been queued instead of made at once.
            EXPECT_EQ(std::vector<std::string>{"DrawProcedural on main"}, s_FrameTestDevice->Calls()) << mode;
            client.UnbindFromCurrentThread();
            RunCalls(client);

            // A display list keeps the draw, with or without a render thread: it runs when the recording
            // ends and at each call.
            ASSERT_TRUE(client.BeginRecording());
            client.DrawProcedural(3, 6, 1);
            // While recording, the draw must not reach the device in either mode, not even when
            // the client has no render thread.
            EXPECT_EQ(std::vector<std::string>{}, s_FrameTestDevice->Calls()) << mode;
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, nullptr)) << mode;
            list->Call(nullptr);
            list->Call(nullptr);
            // In the threaded mode the render thread may not have run the calls yet when the list
            // is released. All three draws are still expected below.
            list->Release();
            // Three entries are expected: one from the end of the recording and one from each of
            // the two calls. The mode changes only the thread they run on.
            const std::string where = mode == kGfxThreadingModeThreaded
                ? "DrawProcedural elsewhere"
                : "DrawProcedural on main";
            EXPECT_EQ((std::vector<std::string>{where, where, where}), RunCalls(client)) << mode;
        });
    }

    TEST(GfxDeviceClientFrameConcurrent, TheRenderThreadsStatsIntervalLeavesOutItsWaitsForCommands)
    {
        ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice);
        ASSERT_NE(nullptr, scoped.Get());
        GfxDevice& client = *scoped.Get();
        client.BeginFrameStats();
        // Waits until the render thread has run the begin command, so its interval is already open
        // when the sleep starts.
        RunCalls(client);
        // The render thread waits for commands meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.EndFrameStats();
        RunCalls(client);
        // The sleep lasts at least 0.2 seconds, twice this limit, so an interval that included the
        // waiting would fail.
        EXPECT_LT(s_FrameTestDevice->GetFrameStats().elapsedSeconds, 0.1f);
        EXPECT_FALSE(s_FrameTestDevice->GetFrameStats().timerRunning);
    }

    TEST(GfxDeviceClientFrameConcurrent, ADisplayListCallLeavesTheStagesAndStencilBitsItsRecordingEndedWith)
    {
        // Static, so the program outlives the clients of both modes that bind it.
        static FrameTestGpuProgram program;
        GpuProgramParameters parameters;
        parameters.ComputeValuesSize();
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice, mode);
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(*scoped.Get());
            GpuProgramStageBinding stages[kShaderTypeCount];
            stages[kShaderVertex].program = &program;
            stages[kShaderVertex].parameters = &parameters;
            // Default bindings for all stages; setting them clears the vertex program that the
            // recording had bound.
            const GpuProgramStageBinding none[kShaderTypeCount];
            // The outer level uses 6 and the recording ends with 3. The value is set to 6 again
            // before the call, so a 3 read afterwards must come from the list.
            client.SetGlobalStencilRefBits(6);
            ASSERT_TRUE(client.BeginRecording());
            client.SetShadersMainThread(stages, nullptr, nullptr);
            client.SetGlobalStencilRefBits(3);
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, nullptr)) << mode;
            ASSERT_NE(nullptr, list) << mode;

            // The outer level moves on; each call brings back what the recording ended with.
            client.SetShadersMainThread(none, nullptr, nullptr);
            client.SetGlobalStencilRefBits(6);
            EXPECT_FALSE(client.IsShaderActive(kShaderVertex)) << mode;
            list->Call(nullptr);
            EXPECT_TRUE(client.IsShaderActive(kShaderVertex)) << mode;
            EXPECT_EQ(3, client.GetGlobalStencilRefBits()) << mode;
            EXPECT_EQ(3u, client.GetRecordedStencilRefBits()) << mode;
            list->Release();
            RunCalls(client);
        }
    }

    // A texture that neither sheet has is bound as the default texture and cannot be patched at a call:
    // the recording runs once and is not kept. A texture the global sheet has is patched and kept.
    TEST(GfxDeviceClientFrameConcurrent, ARecordedBindingWithATextureFoundNowhereIsNotKept)
    {
        static FrameTestGpuProgram program;
        GpuProgramParameters parameters;
        // The same name is used for the global sheet's texture below, so passing or leaving out
        // that sheet decides whether the binding can find it.
        parameters.AddTextureParam("_ListMissingTex", 0, 0, false, 2, nullptr);
        parameters.ComputeValuesSize();
        ShaderPropertySheet global;
        global.SetTextureWithId(PropertyIdFromName("_ListMissingTex"), 91, 2);
        ForEachClientMode([&](GfxDeviceClient& client, GfxThreadingMode mode) {
            GpuProgramStageBinding stages[kShaderTypeCount];
            stages[kShaderVertex].program = &program;
            stages[kShaderVertex].parameters = &parameters;
            // A braced list in a range for needs one element type. The cast and std::as_const make
            // both entries pointers to a const sheet; a bare nullptr beside a non-const pointer
            // would not compile.
            for (const ShaderPropertySheet* sheet :
                {static_cast<const ShaderPropertySheet*>(nullptr), &std::as_const(global)})
            {
                ASSERT_TRUE(client.BeginRecording());
                client.SetShadersMainThread(stages, nullptr, sheet);
                GfxDisplayList* list = nullptr;
                // The null sheet comes first and must give false and no list; the global sheet
                // must give true and a list.
                EXPECT_EQ(sheet != nullptr, client.EndRecording(&list, nullptr)) << mode;
                EXPECT_EQ(sheet != nullptr, list != nullptr) << mode;
                if (list != nullptr)
                    list->Release();
                RunCalls(client);
            }
        });
    }

    TEST(GfxDeviceClientFrameConcurrent, TheClientsOwnStatisticsAreSavedAndRestored)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeFrameTestDevice, mode);
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            GfxDevice& client = *scoped.Get();
            // Draws counted on the recording thread land in the client's block.
            client.GetFrameStats().drawCalls = 5;
            client.SaveFrameStats();
            client.GetFrameStats().drawCalls = 9;
            client.RestoreFrameStats();
            // The save holds 5 and the 9 written after it is discarded by the restore. The reset
            // then brings the counter to 0.
            EXPECT_EQ(5u, client.GetFrameStats().drawCalls) << mode;
            client.ResetFrameStats();
            EXPECT_EQ(0u, client.GetFrameStats().drawCalls) << mode;
            RunCalls(client);
        }
    }

    TEST(GfxDeviceClientFrameConcurrent, SynchronisedStatisticsAreTheRealDevicesFromThePreviousSynchronisation)
    {
        ForEachClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            // Written straight into the real device's block from this thread. The set-up commands
            // have already been run by the helper, so the render thread has nothing queued that
            // would use the block now.
            s_FrameTestDevice->GetFrameStats().drawCalls = 4;
            client.GetFrameStats().grabs = 2;  // counted on the recording side, kept
            client.SynchronizeFrameStats();
            EXPECT_EQ(2u, client.GetFrameStats().grabs) << mode;
            // A threaded client takes the copy the render thread made at the previous synchronisation.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded ? 0u : 4u, client.GetFrameStats().drawCalls) << mode;
            // Lets the render thread finish its copy. In the threaded mode the first
            // synchronisation therefore shows 0 draws and the second shows 4.
            RunCalls(client);
            client.SynchronizeFrameStats();
            EXPECT_EQ(4u, client.GetFrameStats().drawCalls) << mode;
            RunCalls(client);
        });
    }

    TEST(GfxDeviceClientFrameConcurrent, TheUserPointerStaysInTheClientOnlyWhenItIsRecorded)
    {
        ForEachClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            // A threaded client records it; one without a render thread calls the real device directly.
            const uint64_t first = 0x1234;
            client.SetUserPointer(&first);
            RunCalls(client);
            // Without a render thread the call goes past the client's own copy, which stays 0,
            // while the real device holds 0x1234 in both modes.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded ? first : 0u, client.GetUserPointer()) << mode;
            EXPECT_EQ(first, s_FrameTestDevice->GetUserPointer()) << mode;
            // Held by this thread, the threaded client passes the value straight to the real device too.
            const uint64_t direct = 0x5678;
            client.BindToCurrentThread();
            client.SetUserPointer(&direct);
            client.UnbindFromCurrentThread();
            RunCalls(client);
            // The direct call leaves the client's copy as it was: a threaded client still answers
            // 0x1234 while the real device now holds 0x5678.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded ? first : 0u, client.GetUserPointer()) << mode;
            EXPECT_EQ(direct, s_FrameTestDevice->GetUserPointer()) << mode;
        });
    }

    TEST(GfxDeviceClientFrameConcurrent, AClientWithoutARealDeviceIsInAValidState)
    {
        // The threading mode is global, so it is saved here and restored after the inner block,
        // when the client has already been destroyed.
        const GfxThreadingMode saved = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        {
            GfxDeviceClient client(kMemGfxDevice, 0, 0, nullptr);
            client.AttachRealDevice(nullptr);
            EXPECT_TRUE(client.IsValidState());
            EXPECT_EQ(kGfxRendererNull, client.GetRenderer());
        }
        SetGfxThreadingMode(saved);
    }

    TEST(GfxDeviceClientFrameConcurrent, ANewClientAnswersIdentityTransformsMarkedDirty)
    {
        const GfxThreadingMode saved = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        {
            // The values are read before anything is attached, so they are what the constructor
            // itself leaves in the client.
            GfxDeviceClient client(kMemGfxDevice, 0, 0, nullptr);
            Matrix4x4f identity;
            identity.SetIdentity();
            const BuiltinShaderParamValues& values = client.GetBuiltinParamValues();
            // Exact comparison works because an identity matrix holds only 0 and 1, which floats
            // represent exactly.
            for (int matrix : {kShaderMatProj, kShaderMatView, kShaderMatInvView, kShaderMatViewProj})
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ(identity.m_Data[i], values.GetMatrixParam(matrix).m_Data[i]) << matrix << " " << i;
            for (int i = 0; i < 16; ++i)
            {
                EXPECT_EQ(identity.m_Data[i], client.GetViewMatrix().m_Data[i]);
                EXPECT_EQ(identity.m_Data[i], client.GetWorldMatrix().m_Data[i]);
                EXPECT_EQ(identity.m_Data[i], client.GetProjectionMatrix().m_Data[i]);
            }
            EXPECT_TRUE(values.IsDirty());
            client.AttachRealDevice(nullptr);
        }
        SetGfxThreadingMode(saved);
    }

    // A real device with its own answers, whose scratch buffers are tokens it counts handing out.
    class AnsweringRealDevice : public RecordingGfxDevice
    {
    public:
        // These two answers are the opposite of what a client without a device gives, so each
        // check after attaching fails if the client still uses its own default.
        bool QueryDeviceFlag() override { return false; }
        bool QueryGraphicsCapsFlag() override { return true; }
        GfxBuffer* GetScratchVertexBuffer(int kind, uint32_t) override
        {
            ++scratchRequests;
            // A number made to look like a pointer: kind 1 gives 0x101. It may be compared but
            // never dereferenced or deleted.
            return reinterpret_cast<GfxBuffer*>(uintptr_t(0x100 + kind));
        }
        int scratchRequests = 0;
    };

    TEST(GfxDeviceClientFrameConcurrent, DeviceQueriesSettingsAndScratchBuffersFollowTheRealDevice)
    {
        const GfxThreadingMode saved = GetGfxThreadingMode();
        // The graphics caps are global, so the two fields this test writes are saved here and put
        // back at the end.
        const uint32_t savedFlags = GetGraphicsCaps().scratchBufferFlags;
        const int32_t savedValue = GetGraphicsCaps().deviceValue;
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        {
            GfxDeviceClient client(kMemGfxDevice, 0, 0, nullptr);
            client.AttachRealDevice(nullptr);
            EXPECT_FALSE(client.QueryGraphicsCapsFlag());
            EXPECT_TRUE(client.QueryDeviceFlag());

            // Declared after the client and so destroyed before it. The client must be detached by
            // the end of the block, or it would be left pointing at a destroyed device.
            AnsweringRealDevice real;
            // Buffers the device grows itself are not handed to the client.
            GetGraphicsCaps().scratchBufferFlags = 0;
            client.AttachRealDevice(&real);
            EXPECT_EQ(0, real.scratchRequests);
            EXPECT_FALSE(client.QueryDeviceFlag());
            EXPECT_TRUE(client.QueryGraphicsCapsFlag());
            client.AttachRealDevice(nullptr);

            GetGraphicsCaps().scratchBufferFlags = 1;
            client.AttachRealDevice(&real);
            // Checked before the client is asked for a buffer, so both requests were made by
            // attaching.
            EXPECT_EQ(2, real.scratchRequests);
            // The answer is the real device's token for kind 1, 0x100 + 1.
            EXPECT_EQ(reinterpret_cast<GfxBuffer*>(uintptr_t(0x101)), client.GetScratchVertexBuffer(1, 500));
            client.AttachRealDevice(nullptr);
            EXPECT_EQ(1, client.GetDeviceSetting());

            // The device setting is copied at attach time and kept on both sides; the caps value is global.
            real.SetDeviceSetting(7);
            client.AttachRealDevice(&real);
            EXPECT_EQ(7, client.GetDeviceSetting());
            // Goes through the client and must change both sides, unlike the 7 above, which was
            // set on the real device while it was detached and became visible on attaching.
            client.SetDeviceSetting(3);
            EXPECT_EQ(3, client.GetDeviceSetting());
            EXPECT_EQ(3, real.GetDeviceSetting());
            client.SetGraphicsCapsValue(5);
            EXPECT_EQ(5, GetGraphicsCaps().deviceValue);
            client.AttachRealDevice(nullptr);
        }
        GetGraphicsCaps().scratchBufferFlags = savedFlags;
        GetGraphicsCaps().deviceValue = savedValue;
        SetGfxThreadingMode(saved);
    }

    // The commands published on a client's main stream, read back in order.
    std::vector<uint32_t> PublishedCommands(ThreadedStreamBuffer& stream, size_t count)
    {
        // Each id is read as one uint32_t directly after the last, so this suits only commands
        // that carry no parameters. The count must not exceed the number of commands published.
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < count; ++i)
            ids.push_back(*stream.ReadValueType<uint32_t>());
        return ids;
    }

    TEST(GfxDeviceClientFrameConcurrent, AnExternalWorkerGetsTheDeviceHandOverWithoutAReplyWait)
    {
        const GfxThreadingMode saved = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        {
            // Nobody runs this worker: a reply wait would never end.
            GfxDeviceWorker worker(nullptr);
            // The worker is declared before the client and so outlives it, while the real device
            // comes after the client and has to be detached before the block ends.
            GfxDeviceClient client(kMemGfxDevice, GfxDeviceClient::kClientFlagExternalWorker, 1 << 16, &worker);
            RecordingGfxDevice real;
            client.AttachRealDevice(&real);
            ThreadedStreamBuffer& stream = *client.GetMainStream();
            // Only the outermost pair hands the device over.
            const uint32_t start = stream.GetPublishedWritePosition();
            client.BindToCurrentThread();
            const uint32_t bound = stream.GetPublishedWritePosition();
            EXPECT_LT(start, bound);
            client.BindToCurrentThread();
            client.UnbindFromCurrentThread();
            // The inner pair publishes nothing: the position is still the one reached by the first
            // bind. The last unbind then moves it on.
            EXPECT_EQ(bound, stream.GetPublishedWritePosition());
            client.UnbindFromCurrentThread();
            EXPECT_LT(bound, stream.GetPublishedWritePosition());
            // The commands are named from the worker's side: when the client binds, the worker is
            // told to unbind, and when the client lets go, the worker is told to bind again.
            EXPECT_EQ((std::vector<uint32_t>{kGfxCmd_UnbindFromCurrentThread, kGfxCmd_BindToCurrentThread}),
                PublishedCommands(stream, 2));
            client.AttachRealDevice(nullptr);
        }
        SetGfxThreadingMode(saved);
    }
}
