// The device commands that carry the real device's own records and arrays, plug-in event callbacks
// and VR events: on the threaded client they reach the real device as direct calls do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Taking int64_t lets enums, bools, flags and bytes go through one function and come out as
    // decimal numbers. A uint8_t of 0x71 gives "113", not the character it would be in a stream.
    std::string Word(int64_t value)
    {
        return std::to_string(value);
    }
    // A pointer is shown as its address in decimal, so Token(0x11) reads 17 in the expected calls
    // and null reads 0. The cast is to a signed type, so an address with the top bit set would
    // print as negative.
    std::string Ptr(const void* value)
    {
        return Word(static_cast<int64_t>(reinterpret_cast<uintptr_t>(value)));
    }
    // Turns a chosen number into a pointer whose bits can be recognised later. Nothing lies behind
    // it, so pass it just to operations that print, compare or hand back the pointer without
    // reading through it.
    void* Token(uintptr_t value)
    {
        return reinterpret_cast<void*>(value);
    }

    // Records the operations with their arguments, and where they ran.
    class DeviceOpsDevice : public RecordingGfxDevice
    {
    public:
        // The suffix makes the thread part of the recorded text: an operation that runs on a
        // thread not owning the real device no longer equals its expected string, so the
        // comparison of calls checks the thread as well.
        void Note(const std::string& call) { Record(call + (IsRealGfxDeviceThreadOwner() ? "" : " (elsewhere)")); }
        // For entries the test writes itself. The recording thread need not own the device while a
        // render thread does, so Note would add its suffix here and the threaded mode would differ
        // from the direct one.
        void Log(const std::string& call) { Record(call); }
        void BeforePluginRender() override { Note("BeforePluginRender"); }
        void AfterPluginRender() override { Note("AfterPluginRender"); }
        int QueryDeviceOption() override
        {
            optionThread = std::this_thread::get_id();
            return 7;
        }
        // Holds a default id, which matches no running thread, until the option is first asked
        // for.
        std::thread::id optionThread;
        // Answers that differ from the base's, noting the thread that asked.
        void* GetDeviceValue() override
        {
            askedOn = std::this_thread::get_id();
            return Token(0x71);
        }
        int GetDefaultFrameSyncPoint() const override
        {
            askedOn = std::this_thread::get_id();
            return kGfxJobsSyncAfterScriptLateUpdate;
        }
        // Adds 0x100 to the base's result, so the answer shows two things at once: that the object
        // ran, and that this override was on the path. For inputs 1 and 2 and an object that adds
        // them, 3 becomes 0x103.
        void* InvokeObjectOperation(GfxDeviceObject* object, void* a, void* b) override
        {
            askedOn = std::this_thread::get_id();
            return Token(reinterpret_cast<uintptr_t>(RecordingGfxDevice::InvokeObjectOperation(object, a, b)) + 0x100);
        }
        // The scratch pointer is overwritten after the base call, whatever the base stored there,
        // so a caller that sees 0x5C got its value from this device. outScratch must not be null.
        GfxBuffer* CreateTransientBuffer(void** outScratch, uint64_t size, uint32_t target, uint32_t usage) override
        {
            askedOn = std::this_thread::get_id();
            GfxBuffer* buffer = RecordingGfxDevice::CreateTransientBuffer(outScratch, size, target, usage);
            *outScratch = Token(0x5C);
            return buffer;
        }
        // Mutable because GetDefaultFrameSyncPoint is const and still has to note its thread. Four
        // overrides share the field, so a test must reset it before each query to know which of
        // them wrote it.
        mutable std::thread::id askedOn;
        // Prints one value from each of the two rows, enough to show that both rows arrived.
        // std::to_string writes floats with six decimals, so 1.5 reads "1.500000".
        void SetStereoParamBlock(const GfxStereoParamBlock& block) override
        {
            Note(
                "SetStereoParamBlock " + std::to_string(block.values[0][1]) + " " + std::to_string(block.values[1][3]));
        }
        // The array is read just for indices below count, so a null array is fine with a count of
        // 0. Entries may be null themselves and then print as 0.
        void SetStageBuffers(ShaderType stage, int count, GfxBuffer* const* buffers) override
        {
            std::string call = "SetStageBuffers(" + Word(stage) + "," + Word(count) + ")";
            for (int i = 0; i < count; ++i)
                call += " " + Ptr(buffers[i]);
            Note(call);
        }
        void SetStereoSetup(const GfxStereoSetup& s) override
        {
            Note("SetStereoSetup(" + Word(s.valueA) + "," + Word(s.valueB) + "," + Word(s.valueC) + "," +
                Ptr(s.pointer) + ")");
        }
        void ProcessRenderJobs(int pending) override { Note("ProcessRenderJobs(" + Word(pending) + ")"); }
        void DrawDynamicPrimitives(const DynamicPrimitivesDraw& d) override
        {
            Note("DrawDynamicPrimitives(" + Word(d.valueA) + "," + Ptr(d.declaration) + "," + Word(d.valueB) + ")");
        }
        // The list is printed entry by entry after the scalar arguments, so a client that passed
        // on the pointers but lost the list contents or their order would show up in the text.
        void DeviceOperation104(void* const* list, int count, void* p, void* q, int a, int b, void* r, int c) override
        {
            std::string call = "DeviceOperation104(" + Word(count) + "," + Ptr(p) + "," + Ptr(q) + "," + Word(a) + "," +
                Word(b) + "," + Ptr(r) + "," + Word(c) + ")";
            for (int i = 0; i < count; ++i)
                call += " " + Ptr(list[i]);
            Note(call);
        }
        // Surfaces show as their widths: the records differ from mode to mode.
        void SurfaceOperation140(RenderSurfaceBase* s, int value) override
        {
            Note("SurfaceOperation140(" + Word(s != nullptr ? s->width : 0) + "," + Word(value) + ")");
        }
        // As on the Metal device, the surface-flags operation a client records sets the flags; the
        // surface shows whether it is the real device's own record.
        void SurfaceOperation141(RenderSurfaceBase* s, int value) override
        {
            SetRenderSurfaceFlags(s, static_cast<uint32_t>(value));
        }
        // Null is tested before isClientRecord is read. The flag tells a record made by the client
        // from the device's own, and "real" is the answer the tests expect in every mode.
        void SetRenderSurfaceFlags(RenderSurfaceBase* s, uint32_t flags) override
        {
            const char* kind = s == nullptr ? "null" : s->isClientRecord ? "client record" : "real";
            Note(std::string("SetRenderSurfaceFlags(") + kind + "," + Word(static_cast<int>(flags)) + ")");
        }
        void DeviceOperation127(void* value) override { Note("DeviceOperation127(" + Ptr(value) + ")"); }
        void SubmitCommands() override { Note("SubmitCommands"); }
        // Copies the whole record before printing its first and last bytes. A record cut short on
        // its way through the command stream would lose the last byte.
        void DrawBatchedInstances(const void* batch) override
        {
            uint8_t bytes[kGfxBatchRecordSize];
            std::memcpy(bytes, batch, sizeof(bytes));
            Note("DrawBatchedInstances " + Word(bytes[0]) + " " + Word(bytes[kGfxBatchRecordSize - 1]));
        }
        // The program is printed as present or not, since its address changes from run to run. The
        // reflection belongs to the caller and is written in place: the flag and a count of two
        // are what the caller looks for afterwards.
        void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& r) override
        {
            Note("ResolveComputeProgramResources(" + Word(program != nullptr) + "," + Word(r.resourcesResolved) + ")");
            r.reflected = true;
            r.uniforms.resize_initialized(2);
        }
    };

    // The device made last by the factory. It is not reset when that device is destroyed, so use
    // it just between creating a device and destroying it.
    DeviceOpsDevice* s_Device = nullptr;
    // Installed as the factory for real devices, so each mode gets a recording device underneath,
    // with or without a client in front. The int argument has no influence on the result.
    GfxDevice* MakeDeviceOpsDevice(int)
    {
        s_Device = LUDEX_NEW(DeviceOpsDevice, kMemGfxDevice)();
        return s_Device;
    }
    // The callback receives nothing but the event id, so it finds the device to record on through
    // s_Device. Note also checks the thread the callback was run on.
    void PluginRenderEvent(int eventId)
    {
        s_Device->Note("plug-in event " + Word(eventId));
    }
    void VRRenderThreadEvent(int eventId, int argument)
    {
        s_Device->Note("VR event " + Word(eventId) + "," + Word(argument));
    }

    // One operation under test. The same function is run against the direct device and against
    // both kinds of client, so it must not depend on the mode; the name appears in failure
    // messages.
    struct DeviceOp
    {
        const char* name;
        std::function<void(GfxDevice&)> run;
    };

    // The entries are matched by position with the expected lists of
    // OperationsReachTheRealDeviceAsDirectCalls. Adding, removing or moving one here needs the
    // same change there.
    std::vector<DeviceOp> DeviceOps()
    {
        // Static because the lambdas capture nothing and run after this function has returned. The
        // null in the middle must keep its place, and the last value uses the upper 32 bits too,
        // so a pointer cut to 32 bits would show.
        static GfxBuffer* const kBuffers[3] = {static_cast<GfxBuffer*>(Token(0x11)), nullptr,
            static_cast<GfxBuffer*>(Token(0x1122334455667788))};
        static void* const kList[2] = {Token(0x21), Token(0x22)};
        return {
            {"SetStereoParamBlock",
                [](GfxDevice& d) {
                    d.SetStereoParamBlock({{{0, 1.5f, 0, 0}, {0, 0, 0, -2.0f}}});
                }},
            {"SetStageBuffers", [](GfxDevice& d) { d.SetStageBuffers(kShaderFragment, 3, kBuffers); }},
            {"SetStageBuffers none", [](GfxDevice& d) { d.SetStageBuffers(kShaderVertex, 0, nullptr); }},
            {"SetStereoSetup",
                [](GfxDevice& d) {
                    d.SetStereoSetup({1, -2, 3, Token(0x31)});
                }},
            {"ProcessRenderJobs", [](GfxDevice& d) { d.ProcessRenderJobs(4); }},
            {"DrawDynamicPrimitives",
                [](GfxDevice& d) {
                    d.DrawDynamicPrimitives({5, static_cast<VertexDeclaration*>(Token(0x41)), 6});
                }},
            {"DeviceOperation104",
                [](GfxDevice& d) { d.DeviceOperation104(kList, 2, Token(0x51), Token(0x52), 7, 8, Token(0x53), 9); }},
            {"DeviceOperation127", [](GfxDevice& d) { d.DeviceOperation127(Token(0x61)); }},
            {"SubmitCommands", [](GfxDevice& d) { d.SubmitCommands(); }},
            {"DrawBatchedInstances",
                [](GfxDevice& d) {
                    // The batch is a local array that is gone once this lambda returns, while the
                    // render thread may draw later. The operation passes just if the client copied
                    // the bytes during the call.
                    uint8_t batch[kGfxBatchRecordSize] = {};
                    batch[0] = 0x71;
                    batch[kGfxBatchRecordSize - 1] = 0x72;
                    d.DrawBatchedInstances(batch);
                }},
            {"IssuePluginEventWithCallback",
                [](GfxDevice& d) {
                    d.IssuePluginEventWithCallback(&PluginRenderEvent, 12);
                    // A null callback must leave no trace: the expected list holds a single
                    // bracket, the one around event 12.
                    d.IssuePluginEventWithCallback(nullptr, 13);
                }},
            {"ForwardVREvent", [](GfxDevice& d) { d.ForwardVREvent(14, -15); }},
            {"SendVRDeviceEvent", [](GfxDevice& d) { d.SendVRDeviceEvent(18, 19); }},
            {"SurfaceOperation140 and 141",
                [](GfxDevice& d) {
                    // The returned record is the client's own when a client is in front, so
                    // writing the width below touches that record and not the device's.
                    RenderSurfaceBase* surface = d.AllocRenderSurface(true);
                    // The description reaches the real record before the operation.
                    surface->width = 96;
                    d.SurfaceOperation140(surface, 16);
                    d.SurfaceOperation141(surface, 17);
                    d.DeallocRenderSurface(surface);
                }},
            {"SetRenderSurfaceFlags",
                [](GfxDevice& d) {
                    RenderSurfaceBase* surface = d.AllocRenderSurface(false);
                    d.SetRenderSurfaceFlags(surface, 0x2000);
                    d.DeallocRenderSurface(surface);
                }},
            {"ResolveComputeProgramResources",
                [](GfxDevice& d) {
                    static const uint8_t kCode[4] = {1, 2, 3, 4};
                    ComputeProgram* program = d.CreateComputeProgram(kCode, sizeof(kCode), "p");
                    ComputeProgramReflection reflection;
                    // An input value: it comes out as the second 1 in
                    // "ResolveComputeProgramResources(1,1)", which shows that the caller's
                    // reflection reached the device and not a fresh one.
                    reflection.resourcesResolved = true;
                    ResolveComputeProgramResources(program, reflection);
                    // Filled before the call returns, also behind the render thread.
                    s_Device->Log("reflected " + Word(reflection.reflected) + "," + Word(reflection.uniforms.size()));
                    // Without a program nothing reaches the device, so the expected list has one
                    // resolve entry, not two.
                    ResolveComputeProgramResources(nullptr, reflection);
                    d.DestroyComputeProgram(program);
                }},
        };
    }

    class GfxDeviceClientDeviceOpsConcurrent : public testing::Test
    {
    protected:
        // The factory must be in place before a device is created. The threading mode is
        // process-wide, so the value found here is put back in TearDown.
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            SetRealGfxDeviceFactoryOverride(&MakeDeviceOpsDevice);
            SetVRRenderThreadEventHandler(&VRRenderThreadEvent);
        }
        // The device goes first, while the factory and the VR handler are still set. A test that
        // ended early at an ASSERT leaves its device to this call; after the others it runs with
        // no device left, which must be harmless.
        void TearDown() override
        {
            DestroyGfxDevice();
            SetVRRenderThreadEventHandler(nullptr);
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
        }
        // The operation's calls on the real device, in a mode, once everything recorded has run.
        std::vector<std::string> CallsOf(GfxThreadingMode mode, const DeviceOp& op)
        {
            // The mode has to be set before the device is created, because CreateGfxDevice takes
            // no mode and the choice between a direct device and a client is made from the global
            // setting.
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            EXPECT_NE(nullptr, device);
            SetGfxDevice(device);
            // Drops what creating the device recorded, so the list starts with the operation.
            s_Device->ClearCalls();
            op.run(*device);
            // Waits until the recorded commands have run and takes the device over. Reading the
            // calls earlier could miss commands still queued in threaded mode.
            device->AcquireThreadOwnership();
            std::vector<std::string> calls;
            // Leaves out ownership changes and the creation and destruction around an operation,
            // which would keep one expected list from serving all modes. rfind with position 0
            // matches at the start of the string alone, so it is a prefix test.
            for (const std::string& call : s_Device->Calls())
                if (call.rfind("AcquireThreadOwnership", 0) != 0 && call.rfind("AllocRenderSurface", 0) != 0 &&
                    call.rfind("DeallocRenderSurface", 0) != 0 && call.rfind("CreateComputeProgram", 0) != 0 &&
                    call.rfind("DestroyComputeProgram", 0) != 0 && call.rfind("BindToCurrentThread", 0) != 0 &&
                    call.rfind("UnbindFromCurrentThread", 0) != 0)
                    calls.push_back(call);
            DestroyGfxDevice();
            return calls;
        }

    private:
        GfxThreadingMode m_Mode = kGfxThreadingModeDirect;
    };

    // Every operation gives the calls of direct calls, on the device's own thread, in every mode.
    TEST_F(GfxDeviceClientDeviceOpsConcurrent, OperationsReachTheRealDeviceAsDirectCalls)
    {
        // Pointers and flags stand in decimal: 0x11 is 17, 0x31 is 49, 0x2000 is 8192. The inner
        // lists hold the calls in order, one list for each entry of DeviceOps().
        const std::vector<std::vector<std::string>> expected = {
            {"SetStereoParamBlock 1.500000 -2.000000"},
            {"SetStageBuffers(2,3) 17 0 1234605616436508552"},
            {"SetStageBuffers(1,0)"},
            {"SetStereoSetup(1,-2,3,49)"},
            {"ProcessRenderJobs(4)"},
            {"DrawDynamicPrimitives(5,65,6)"},
            {"DeviceOperation104(2,81,82,7,8,83,9) 33 34"},
            {"DeviceOperation127(97)"},
            {"SubmitCommands"},
            {"DrawBatchedInstances 113 114"},
            {"BeforePluginRender", "plug-in event 12", "AfterPluginRender"},
            {"VR event 14,-15"},
            {"VR event 18,19"},
            {"SurfaceOperation140(96,16)", "SetRenderSurfaceFlags(real,17)"},
            {"SetRenderSurfaceFlags(real,8192)"},
            {"ResolveComputeProgramResources(1,1)", "reflected 1,2"},
        };
        const std::vector<DeviceOp> ops = DeviceOps();
        // An ASSERT, because the loop below uses the same index for both vectors and would read
        // past the end of the shorter one.
        ASSERT_EQ(expected.size(), ops.size());
        // The direct mode runs first and checks the expected text itself; the two client modes are
        // then held to the same text. Each combination gets a new device, so no state carries
        // over.
        for (size_t i = 0; i < ops.size(); ++i)
            for (GfxThreadingMode mode :
                {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
                EXPECT_EQ(expected[i], CallsOf(mode, ops[i])) << ops[i].name << " mode " << mode;
    }

    // The client keeps no plug-in bracket of its own: the real device brackets the plug-in calls it runs.
    TEST_F(GfxDeviceClientDeviceOpsConcurrent, PluginRenderBracketsOnTheClientReachNothing)
    {
        const DeviceOp bracket = {"plug-in bracket",
            [](GfxDevice& d) {
                d.BeforePluginRender();
                d.AfterPluginRender();
            }};
        // The direct mode is left out: there the two calls go straight to the recording device,
        // which notes them.
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            EXPECT_EQ(std::vector<std::string>(), CallsOf(mode, bracket)) << "mode " << mode;
    }

    // Asked of the real device on the calling thread, also while the render thread owns it.
    TEST_F(GfxDeviceClientDeviceOpsConcurrent, QueryDeviceOptionIsTheRealDevicesAnswerOnTheCallingThread)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            EXPECT_EQ(7, device->QueryDeviceOption()) << "mode " << mode;
            // No ownership is acquired before the question, so in threaded mode this also shows
            // that the answer does not come by way of the render thread.
            EXPECT_EQ(std::this_thread::get_id(), s_Device->optionThread) << "mode " << mode;
            DestroyGfxDevice();
        }
    }

    // As QueryDeviceOption: the real device's answers, asked on the calling thread. A transient buffer is
    // staged on the client like any other.
    TEST_F(GfxDeviceClientDeviceOpsConcurrent, QueriesAndTransientBuffersAreTheRealDevicesOnTheCallingThread)
    {
        // A local object whose result depends on both arguments, so swapping in another object or
        // losing an argument changes the sum.
        struct Sum : GfxDeviceObject
        {
            void* Invoke(void* a, void* b) override
            {
                return Token(reinterpret_cast<uintptr_t>(a) + reinterpret_cast<uintptr_t>(b));
            }
        };
        // Answers of different types, pointers and an enum, are brought to uintptr_t so one loop
        // can compare them.
        struct Query
        {
            const char* name;
            std::function<uintptr_t(GfxDevice&)> ask;
            uintptr_t answer;
        };
        const Query queries[] = {
            {"GetDeviceValue", [](GfxDevice& d) { return reinterpret_cast<uintptr_t>(d.GetDeviceValue()); }, 0x71},
            {"GetDefaultFrameSyncPoint", [](GfxDevice& d) { return uintptr_t(d.GetDefaultFrameSyncPoint()); },
                kGfxJobsSyncAfterScriptLateUpdate},
            {"InvokeObjectOperation",
                [](GfxDevice& d) {
                    // The object lives on this lambda's stack, so the operation has to be finished
                    // with it when the call returns.
                    Sum sum;
                    return reinterpret_cast<uintptr_t>(d.InvokeObjectOperation(&sum, Token(1), Token(2)));
                },
                0x103},
            {"CreateTransientBuffer",
                [](GfxDevice& d) {
                    void* scratch = nullptr;
                    GfxBuffer* buffer = d.CreateTransientBuffer(&scratch, 64, kGfxBufferTargetVertex, 1);
                    // A write pointer shows that the client can stage data for a buffer the real
                    // device made. If either step fails the lambda answers 0, which cannot equal
                    // the expected 0x5C.
                    const bool written = buffer != nullptr && d.BeginBufferWrite(buffer, 0, 0) != nullptr;
                    if (buffer != nullptr)
                    {
                        d.EndBufferWrite(buffer, 0);
                        d.DeleteBuffer(buffer);
                    }
                    return written ? reinterpret_cast<uintptr_t>(scratch) : 0;
                },
                0x5C},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            for (const Query& query : queries)
            {
                // Reset before each query: if the client answered by itself, the field would keep
                // the default id and the thread check would fail instead of passing on an earlier
                // query's value.
                s_Device->askedOn = std::thread::id();
                EXPECT_EQ(query.answer, query.ask(*device)) << query.name << " mode " << mode;
                EXPECT_EQ(std::this_thread::get_id(), s_Device->askedOn) << query.name << " mode " << mode;
            }
            DestroyGfxDevice();
        }
    }
}
