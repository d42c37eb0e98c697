/*
 * Runs a GfxDeviceClient over a tracking real device and checks which surface records each side
 * gets to see. The client hands out records of its own, and ClientRealSurface gives the real
 * record behind one. The tracking device notes "foreign" and the operation for a record that it
 * neither allocated nor holds as a back buffer, so tests make their calls and expect that list to
 * be empty. The fixture installs this device through the factory override before a client is
 * created. With a render thread, a test has to call Sync before it looks at the real device's
 * side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Creation flags that make the tracking device report a failed colour resource; with other
    // flags its creation succeeds.
    constexpr uint32_t kSurfaceTestFailingFlags = 77;

    // Records every surface it is handed that it did not allocate itself ("foreign"), so that a
    // client record reaching the real device shows; keeps two generations of back buffers.
    class SurfaceTrackingDevice : public RecordingGfxDevice
    {
    public:
        // Makes a colour (kind 0) and a depth record (kind 1) per generation, 128 wide in the
        // first and 256 in the second, so a width tells which generation the client follows. They
        // are allocated through GfxDevice directly, which keeps them out of m_Live and lets
        // LiveCount reach 0 while they exist.
        SurfaceTrackingDevice()
        {
            for (int generation = 0; generation < 2; ++generation)
            {
                for (int kind = 0; kind < 2; ++kind)
                {
                    RenderSurfaceBase* surface = GfxDevice::AllocRenderSurface(kind == 0);
                    surface->width = static_cast<uint16_t>(128 * (generation + 1));
                    surface->height = 64;
                    surface->isBackBuffer = 1;
                    m_Backs[generation][kind] = surface;
                }
            }
        }
        ~SurfaceTrackingDevice() override
        {
            // Freed through GfxDevice, as they were allocated; the override would treat them as
            // tracked surfaces.
            for (auto& generation : m_Backs)
                for (RenderSurfaceBase* surface : generation)
                    GfxDevice::DeallocRenderSurface(surface);
        }

        // Records longer than the common fields, as every real device's are.
        static constexpr size_t kRecordSize = 64;
        // Differs from the 56 bytes the tests expect of the client's records, so a size forwarded
        // from here would be noticed.
        size_t GetRenderSurfaceSize(bool) const override { return kRecordSize; }
        RenderSurfaceBase* AllocRenderSurface(bool isColor) override
        {
            RenderSurfaceBase* surface = GfxDevice::AllocRenderSurface(isColor);
            // The set is locked because the render thread allocates here while the test thread may
            // ask Owns or LiveCount.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Live.insert(surface);
            return surface;
        }
        void DeallocRenderSurface(RenderSurfaceBase* surface) override
        {
            // Has to come before the erase, after which the record would count as foreign. It also
            // has to stay outside the lock below, because Check locks the same non-recursive mutex
            // through Owns.
            Check("DeallocRenderSurface", surface);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Erased before the memory is freed. The other way round, a new surface could get
                // the same address in between and lose its entry to this erase.
                m_Live.erase(surface);
            }
            GfxDevice::DeallocRenderSurface(surface);
        }
        bool CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override
        {
            // The refusal is just the return value: the record stays allocated and in m_Live, so
            // it still has to be freed through DeallocRenderSurface.
            Check("CreateColorSurfaceResource", surface);
            return flags != kSurfaceTestFailingFlags;
        }
        bool CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t) override
        {
            Check("CreateDepthSurfaceResource", surface);
            return true;
        }
        void DestroyRenderSurfaceResource(RenderSurfaceBase* surface) override
        {
            Check("DestroyRenderSurfaceResource", surface);
        }
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            // Checks the first colorCount colours and the depth, then notes where colour 0 and the
            // depth point. A null surface passes the check but reads as "texture", so "targets
            // back back" proves that the real back buffer records themselves arrived.
            for (uint32_t i = 0; i < setup.colorCount; ++i)
                Check("SetRenderTargets", setup.colors[i]);
            Check("SetRenderTargets", setup.depthSurface);
            Record(std::string("targets ") + (setup.colors[0] == m_Backs[m_Generation][0] ? "back" : "texture") +
                (setup.depthSurface == m_Backs[m_Generation][1] ? " back" : " texture"));
        }
        void DiscardContents(RenderSurfaceHandle& surface) override { Check("DiscardContents", surface.object); }
        void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            Check("ResolveColorSurface", source.object, destination.object);
        }
        void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            Check("ResolveDepthIntoTexture", source.object, destination.object);
        }
        void GenerateRenderTextureMips(RenderSurfaceBase* surface) override
        {
            Check("GenerateRenderTextureMips", surface);
        }
        void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int, int, int, int) override
        {
            Check("GrabIntoRenderTexture", color.object, depth.object);
        }
        void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
        {
            Check("CopyRenderSurfaceDesc", destination, source);
            // Forwarded, unlike most of the checked calls, because tests read the copied
            // description from the real record.
            GfxDevice::CopyRenderSurfaceDesc(destination, source);
        }
        void SurfaceOperation133(RenderSurfaceBase* surface, bool) override { Check("SurfaceOperation133", surface); }
        void SurfaceOperation134(RenderSurfaceBase* surface, bool) override { Check("SurfaceOperation134", surface); }
        void SurfaceOperation135(RenderSurfaceBase* surface, int, int, bool, float) override
        {
            Check("SurfaceOperation135", surface);
        }
        void SurfaceOperation136(RenderSurfaceBase* surface, bool, int, int, bool, float) override
        {
            Check("SurfaceOperation136", surface);
        }
        void ScaleRenderSurface(RenderSurfaceBase* surface, float, float) override
        {
            Check("ScaleRenderSurface", surface);
        }
        RenderSurfaceHandle GetBackBufferColorSurface() override
        {
            return RenderSurfaceHandle(m_Backs[m_Generation][0]);
        }
        RenderSurfaceHandle GetBackBufferDepthSurface() override
        {
            return RenderSurfaceHandle(m_Backs[m_Generation][1]);
        }
        void RecreateBackBuffer(void*, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override
        {
            // Switches to the 256 wide pair and returns it through the handles. There is no way
            // back to the first pair; a test that needs it creates a new device.
            m_Generation = 1;
            color = GetBackBufferColorSurface();
            depth = GetBackBufferDepthSurface();
        }
        // Says no, as every real device does, unless told to select: then it waits for the gate and
        // selects the display of the second back buffers.
        bool SelectDisplay(int, RenderSurfaceHandle&, RenderSurfaceHandle&) override
        {
            // Noted before the decision, so a selection that is refused counts as well.
            Record("SelectDisplay");
            if (!selectsDisplay)
                return false;
            std::unique_lock<std::mutex> lock(m_GateMutex);
            // The wait gives up the mutex, so OpenDisplayGate can take it meanwhile. A gate that
            // is already open returns true at once. After three seconds without it the result is
            // false and the call goes on, so a client that blocks fails the test rather than
            // hanging it.
            gateOpenedInTime = m_GateChanged.wait_for(lock, std::chrono::seconds(3), [this] { return m_GateOpen; });
            m_Generation = 1;
            return true;
        }
        void OpenDisplayGate()
        {
            {
                // The flag changes under the mutex, so the change cannot slip in between the
                // waiter's check and its sleep. Nothing closes the gate again, so later selections
                // pass directly.
                std::lock_guard<std::mutex> lock(m_GateMutex);
                m_GateOpen = true;
            }
            m_GateChanged.notify_all();
        }
        // Slow, so that a caller that stops waiting early finds no answer yet.
        bool ReadbackImageNative(int, int, int, int, uint8_t* rgbaPixels) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Written after the sleep and in the first byte alone; a caller that returned early
            // would still find its own 0 there.
            rgbaPixels[0] = 7;
            return true;
        }
        void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
            Check("SetBackBufferColorDepthSurface", color);
            Check("SetBackBufferColorDepthSurface", depth);
        }

        // A pass shows its shape: attachments, subpasses, each subpass's inputs and colours, the depth.
        void BeginRenderPass(const RenderPassSetup& setup) override
        {
            // Three attachments, a first subpass drawing to 0 and a second reading 0 and drawing
            // to 1, with depth 2, give "BeginRenderPass 3 [>0] [0>1] depth 2". The indices have no
            // separator, so the text is unambiguous for indices below 10.
            std::string call = "BeginRenderPass " + std::to_string(setup.attachments.size());
            for (const RenderPassAttachment& attachment : setup.attachments)
                Check("BeginRenderPass", attachment.surface);
            for (const RenderPassSubPass& subPass : setup.subPasses)
            {
                call += " [";
                for (int32_t index : subPass.inputs)
                    call += std::to_string(index);
                call += ">";
                for (int32_t index : subPass.colors)
                    call += std::to_string(index);
                call += "]";
            }
            Record(call + " depth " + std::to_string(setup.depthAttachment));
        }
        // The number is that of the subpass being entered: the first step of a pass shows 1.
        void NextSubPass() override { Record("NextSubPass " + std::to_string(GetCurrentSubPass())); }
        void EndRenderPass() override { Record("EndRenderPass"); }

        // Binding and unbinding are noted so that a test can compare the order in which threads
        // let go of the device and take it.
        void BindToCurrentThread() override { Record("BindToCurrentThread"); }
        void UnbindFromCurrentThread() override { Record("UnbindFromCurrentThread"); }

        // True for surfaces allocated through AllocRenderSurface and not yet freed. The back
        // buffers are not in the set, so for them it answers false.
        bool Owns(const RenderSurfaceBase* surface)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Live.count(surface) != 0;
        }
        size_t LiveCount()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Live.size();
        }

    private:
        // Compares addresses without reading the records, so even a pointer to freed memory can be
        // judged. Null counts as known. It must not be called with m_Mutex held, since Owns takes
        // it.
        void Check(const char* operation, const RenderSurfaceBase* surface, const RenderSurfaceBase* other = nullptr)
        {
            for (const RenderSurfaceBase* given : {surface, other})
            {
                bool known = given == nullptr || Owns(given);
                // Both generations are accepted, so a command that still names the earlier back
                // buffer is not reported after a switch.
                for (auto& generation : m_Backs)
                    for (RenderSurfaceBase* back : generation)
                        known = known || given == back;
                if (!known)
                    Record(std::string("foreign ") + operation);
            }
        }

    public:
        // Atomic because the test thread sets it while the render thread reads it in
        // SelectDisplay.
        std::atomic<bool> selectsDisplay{false};
        // Holds the outcome of the latest gate wait: true if the gate was open within the time
        // limit.
        std::atomic<bool> gateOpenedInTime{false};

    private:
        std::mutex m_GateMutex;
        std::condition_variable m_GateChanged;
        bool m_GateOpen = false;
        std::mutex m_Mutex;
        // Addresses for lookup; the set does not own the records. Guarded by m_Mutex.
        std::set<const RenderSurfaceBase*> m_Live;
        // Indexed by generation, then 0 for colour and 1 for depth.
        RenderSurfaceBase* m_Backs[2][2];
        int m_Generation = 0;
    };

    // Names the device of the latest factory call. Tests that create several clients read it
    // between Create and DestroyGfxDevice of the same round.
    SurfaceTrackingDevice* s_SurfaceTrackingDevice = nullptr;

    GfxDevice* MakeSurfaceTrackingDevice(int)
    {
        s_SurfaceTrackingDevice = LUDEX_NEW(SurfaceTrackingDevice, kMemGfxDevice)();
        return s_SurfaceTrackingDevice;
    }

    class GfxDeviceClientSurfacesConcurrent : public testing::Test
    {
    protected:
        // The threading mode and the factory override are global, so the mode is saved here and
        // both are put back in TearDown. The override has to be in place before Create is called.
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            SetRealGfxDeviceFactoryOverride(&MakeSurfaceTrackingDevice);
        }
        void TearDown() override
        {
            // Tests that loop over modes have already destroyed their last device, so this call
            // also happens with none left.
            DestroyGfxDevice();
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
        }
        GfxDeviceClient& Create(GfxThreadingMode mode)
        {
            // The mode is set first because it decides which kind of client CreateGfxDevice
            // builds.
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            // An EXPECT, since ASSERT needs a function that returns void and this one returns a
            // reference.
            EXPECT_NE(nullptr, device);
            SetGfxDevice(device);
            // An unchecked cast: it relies on both modes used here giving a GfxDeviceClient.
            return *static_cast<GfxDeviceClient*>(device);
        }
        // Everything recorded so far has run on the render thread.
        static void Sync(GfxDevice& device) { device.AcquireThreadOwnership(); }
        // Picks the complaints made by Check out of the call list. They stay there until
        // ClearCalls, so a later call returns the earlier ones again.
        static std::vector<std::string> Foreign()
        {
            std::vector<std::string> foreign;
            for (const std::string& call : s_SurfaceTrackingDevice->Calls())
                if (call.rfind("foreign", 0) == 0)
                    foreign.push_back(call);
            return foreign;
        }

    private:
        GfxThreadingMode m_Mode;
    };

    TEST_F(GfxDeviceClientSurfacesConcurrent, TheRealDeviceOnlySeesItsOwnSurfaces)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeThreaded);
        // The size of the client's own record, not the 64 bytes that the real device answers.
        EXPECT_EQ(56u, device.GetRenderSurfaceSize(true));
        RenderSurfaceHandle color = device.CreateRenderColorSurface(500, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(501, 64, 32, 1, 1, 2, 0, 0);
        // The real record is made on the render thread, so ClientRealSurface is asked after this.
        Sync(device);
        RenderSurfaceBase* real = ClientRealSurface(color.object);
        ASSERT_NE(nullptr, real);
        EXPECT_NE(color.object, real);
        EXPECT_TRUE(s_SurfaceTrackingDevice->Owns(real));
        // The description reached the real record with the resource.
        EXPECT_EQ(64, real->width);
        EXPECT_EQ(500u, real->textureID);
        EXPECT_EQ(0, real->isBackBuffer);

        // Every operation that names surfaces hands the real device the real records behind them.
        using SurfaceOp = std::function<void(GfxDeviceClient&, RenderSurfaceHandle&, RenderSurfaceHandle&)>;
        // Each entry gets the same colour (c) and depth (z) handles. The order counts: the clear
        // works on the targets set by the first entry, and the last entry replaces them with the
        // back buffers.
        const std::pair<const char*, SurfaceOp> ops[] = {
            {"SetRenderTargets",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle& z) {
                    GfxRenderTargetSetup setup{};
                    setup.colors[0] = c.object;
                    setup.depthSurface = z.object;
                    setup.colorCount = 1;
                    d.SetRenderTargets(setup);
                }},
            {"Clear",
                [](GfxDeviceClient& d, RenderSurfaceHandle&, RenderSurfaceHandle&) {
                    d.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);
                }},
            {"DiscardContents",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) { d.DiscardContents(c); }},
            {"GrabIntoRenderTexture",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle& z) {
                    d.GrabIntoRenderTexture(c, z, 0, 0, 4, 4);
                }},
            {"ResolveColorSurface",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) { d.ResolveColorSurface(c, c); }},
            {"ResolveDepthIntoTexture",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle& z) {
                    d.ResolveDepthIntoTexture(z, c);
                }},
            {"GenerateRenderTextureMips",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) {
                    d.GenerateRenderTextureMips(c.object);
                }},
            {"SurfaceOperation133",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) {
                    d.SurfaceOperation133(c.object, true);
                }},
            {"SurfaceOperation134",
                [](GfxDeviceClient& d, RenderSurfaceHandle&, RenderSurfaceHandle& z) {
                    d.SurfaceOperation134(z.object, false);
                }},
            {"SurfaceOperation135",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) {
                    d.SurfaceOperation135(c.object, 1, 2, true, 0.5f);
                }},
            {"SurfaceOperation136",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) {
                    d.SurfaceOperation136(c.object, true, 3, 4, false, 0.25f);
                }},
            {"ScaleRenderSurface",
                [](GfxDeviceClient& d, RenderSurfaceHandle& c, RenderSurfaceHandle&) {
                    d.ScaleRenderSurface(c.object, 0.5f, 0.5f);
                }},
            // A missing colour or depth target is the real device's back buffer.
            {"SetRenderTargets without surfaces",
                [](GfxDeviceClient& d, RenderSurfaceHandle&, RenderSurfaceHandle&) {
                    // One colour is announced but its pointer is null, and so is the depth.
                    GfxRenderTargetSetup empty{};
                    empty.colorCount = 1;
                    d.SetRenderTargets(empty);
                }},
        };
        for (const auto& op : ops)
        {
            op.second(device, color, depth);
            // Syncing after every operation ties a complaint to the name printed with it. As the
            // list is not cleared, one bad operation also fails the entries after it; the first
            // one reported is the cause.
            Sync(device);
            EXPECT_EQ(std::vector<std::string>{}, Foreign()) << op.first;
        }
        // Both results come from the table: the first entry set the two textures, the last one the
        // missing surfaces.
        EXPECT_TRUE(s_SurfaceTrackingDevice->Contains("targets texture texture"));
        EXPECT_TRUE(s_SurfaceTrackingDevice->Contains("targets back back"));

        RenderSurfaceBase* clone = device.CloneRenderSurface(502, color.object);
        // A surface made by hand, linked to the one it resolves into: the real records are linked.
        RenderSurfaceBase* multisampled = device.AllocRenderSurface(true);
        // The fields are filled in before the resource is created, which is when they travel to
        // the real record. The link is set to the client's record, and the check below expects the
        // real record of the same surface in its place.
        multisampled->width = 64;
        multisampled->samples = 4;
        multisampled->resolveSurface = color.object;
        EXPECT_TRUE(device.CreateColorSurfaceResource(multisampled, 0));
        Sync(device);
        ASSERT_NE(nullptr, ClientRealSurface(clone));
        EXPECT_EQ(502u, ClientRealSurface(clone)->textureID);
        EXPECT_EQ(real, ClientRealSurface(multisampled)->resolveSurface);
        EXPECT_EQ(4, ClientRealSurface(multisampled)->samples);
        // Made in two steps and therefore released in two, the resource first and the record after
        // it.
        device.DestroyRenderSurfaceResource(multisampled);
        device.DeallocRenderSurface(multisampled);
        RenderSurfaceHandle cloneHandle(clone);
        device.DestroyRenderSurface(cloneHandle);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        Sync(device);
        EXPECT_EQ(std::vector<std::string>{}, Foreign());
        // Every real surface was freed with its record.
        EXPECT_EQ(0u, s_SurfaceTrackingDevice->LiveCount());
    }

    TEST_F(GfxDeviceClientSurfacesConcurrent, ADisplayListThatMakesASurfaceRunsOnce)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeThreaded);
        // The surface is created while a display list is being recorded. Replaying such a list
        // would create it again, so EndRecording has to refuse and leave the list null.
        ASSERT_TRUE(device.BeginRecording());
        RenderSurfaceHandle surface = device.CreateRenderColorSurface(530, 8, 8, 1, 1, 0, 2, 0, 0);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(device.EndRecording(&list, nullptr));
        EXPECT_EQ(nullptr, list);
        Sync(device);
        // The refusal does not lose the commands: after the sync the real surface exists with its
        // texture ID, so the recorded creation was executed.
        ASSERT_NE(nullptr, ClientRealSurface(surface.object));
        EXPECT_EQ(530u, ClientRealSurface(surface.object)->textureID);
        device.DestroyRenderSurface(surface);
        Sync(device);
        EXPECT_EQ(0u, s_SurfaceTrackingDevice->LiveCount());
    }

    TEST_F(GfxDeviceClientSurfacesConcurrent, AFailedResourceIsMarkedOnTheRealRecord)
    {
        const GfxThreadingMode modes[2] = {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
        for (GfxThreadingMode mode : modes)
        {
            GfxDeviceClient& device = Create(mode);
            // The failing flags reach CreateColorSurfaceResource of the tracking device, which
            // then returns false.
            RenderSurfaceHandle failed = device.CreateRenderColorSurface(510, 8, 8, 1, 1, 0, 2,
                kSurfaceTestFailingFlags, 0);
            Sync(device);
            // The recording client cannot know yet: the render thread marks the real record. Without a
            // render thread both records are marked at once.
            EXPECT_EQ(mode == kGfxThreadingModeNonThreadedClient, (failed.object->flags & kSurfaceCreateFailed) != 0);
            // Holds in both modes: the real record exists although its resource failed, and it
            // carries the mark.
            EXPECT_NE(0u, ClientRealSurface(failed.object)->flags & kSurfaceCreateFailed);
            device.DestroyRenderSurface(failed);
            // The threading mode is chosen at creation, so each round needs a device of its own.
            DestroyGfxDevice();
        }
    }

    // A device with passes of its own gets the pass with its real surfaces; without them the client
    // runs the pass as target changes. Either way the client answers the subpass's targets.
    TEST_F(GfxDeviceClientSurfacesConcurrent, ADeviceWithNativePassesGetsThePassItself)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool savedNative = caps.hasNativeRenderPass;
        const GfxThreadingMode modes[2] = {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
        for (GfxThreadingMode mode : modes)
        {
            for (bool native : {false, true})
            {
                GfxDeviceClient& device = Create(mode);
                // Switches the same pass between the two ways of running it. The saved value is
                // restored after the loops, as the caps are global.
                caps.hasNativeRenderPass = native;
                RenderSurfaceHandle first = device.CreateRenderColorSurface(520, 64, 32, 1, 1, 0, 2, 0, 0);
                RenderSurfaceHandle second = device.CreateRenderColorSurface(521, 64, 32, 1, 1, 0, 2, 0, 0);
                RenderSurfaceHandle depth = device.CreateRenderDepthSurface(522, 64, 32, 1, 1, 2, 0, 0);
                Sync(device);
                // Removes what creating the surfaces recorded, so the checks below see the pass
                // alone.
                s_SurfaceTrackingDevice->ClearCalls();
                RenderPassSetup pass;
                pass.attachments.resize_initialized(3);
                pass.attachments[0].surface = first.object;
                pass.attachments[1].surface = second.object;
                pass.attachments[2].surface = depth.object;
                pass.depthAttachment = 2;
                pass.subPasses.resize_initialized(2);
                // Subpass 0 draws to attachment 0. Subpass 1 reads attachment 0 as input and draws
                // to attachment 1. Attachment 2 is the depth throughout.
                pass.subPasses[0].colors.push_back(0);
                pass.subPasses[1].inputs.push_back(0);
                pass.subPasses[1].colors.push_back(1);
                // The sheet is global and outlives a round; without this, a texture bound by an
                // earlier emulated pass could pass for a binding of this one.
                GetGlobalPassContext().properties.Clear();
                device.ValidateAndBeginRenderPass(pass);
                EXPECT_EQ(1, device.GetActiveRenderTargetCount());
                EXPECT_EQ(first.object, device.GetActiveRenderColorSurface(0).object);
                EXPECT_EQ(depth.object, device.GetActiveRenderDepthSurface().object);
                device.ValidateAndNextSubPass();
                // Targets are numbered within the subpass: attachment 1 is the sole colour of
                // subpass 1 and so appears in slot 0, with slot 1 empty.
                EXPECT_EQ(second.object, device.GetActiveRenderColorSurface(0).object);
                EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(1).object);
                // Run as target changes, the pass binds its input on the recording thread, in the
                // global sheet that passes read.
                const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
                const int input = globals.Find(kShaderPropTexture, device.GetFramebufferInputName(0));
                // Find gives a negative index when the name is missing, so GetTexture is reached
                // with a valid one only. 520 is the texture of the first surface, the input of
                // subpass 1; in a native pass no such binding is expected.
                EXPECT_EQ(!native, input >= 0 && globals.GetTexture(input).textureId == TextureID(520));
                device.ValidateAndEndRenderPass();
                Sync(device);
                const std::string shown = std::to_string(mode) + (native ? " native" : " emulated");
                EXPECT_EQ(native, s_SurfaceTrackingDevice->Contains("BeginRenderPass 3 [>0] [0>1] depth 2")) << shown;
                EXPECT_EQ(native, s_SurfaceTrackingDevice->Contains("NextSubPass 1")) << shown;
                EXPECT_EQ(native, s_SurfaceTrackingDevice->Contains("EndRenderPass")) << shown;
                // Emulated, the pass shows as target changes naming two textures; native, it shows
                // as the three pass calls checked above and no target change to textures.
                EXPECT_EQ(!native, s_SurfaceTrackingDevice->Contains("targets texture texture")) << shown;
                EXPECT_EQ(std::vector<std::string>{}, Foreign()) << shown;
                for (RenderSurfaceHandle* surface : {&first, &second, &depth})
                    device.DestroyRenderSurface(*surface);
                DestroyGfxDevice();
            }
        }
        caps.hasNativeRenderPass = savedNative;
    }

    // Without a render thread the client still hands out its own records; the shell's real records
    // given as the back buffer only lend their description.
    TEST_F(GfxDeviceClientSurfacesConcurrent, AClientWithoutARenderThreadHandsOutItsOwnRecords)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeNonThreadedClient);
        EXPECT_EQ(56u, device.GetRenderSurfaceSize(true));
        RenderSurfaceHandle color = device.CreateRenderColorSurface(530, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(531, 64, 32, 1, 1, 2, 0, 0);
        // No sync is needed in this mode, as the real record exists when the creating call
        // returns.
        RenderSurfaceBase* real = ClientRealSurface(color.object);
        ASSERT_NE(nullptr, real);
        EXPECT_NE(color.object, real);
        EXPECT_TRUE(s_SurfaceTrackingDevice->Owns(real));
        EXPECT_EQ(530u, real->textureID);
        GfxRenderTargetSetup setup{};
        setup.colors[0] = color.object;
        setup.depthSurface = depth.object;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);

        RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
        RenderSurfaceBase* realBack = ClientRealSurface(back);
        EXPECT_EQ(s_SurfaceTrackingDevice->GetBackBufferColorSurface().object, realBack);
        // Allocated on the real device itself, so it is a real record of 64 bytes and not one of
        // the client's.
        RenderSurfaceBase* shellColor = s_SurfaceTrackingDevice->AllocRenderSurface(true);
        shellColor->width = 48;
        shellColor->height = 24;
        // The device's own fields after the common ones.
        std::memset(reinterpret_cast<uint8_t*>(shellColor) + sizeof(RenderSurfaceBase), 0xAB,
            SurfaceTrackingDevice::kRecordSize - sizeof(RenderSurfaceBase));
        device.SetBackBufferColorDepthSurface(shellColor, nullptr);
        // The width is taken over at once, while the mark as a client record and the link to the
        // real back buffer survive the copy. The real back buffer gets the new width too.
        EXPECT_EQ(48, back->width);
        EXPECT_EQ(1, back->isClientRecord);
        EXPECT_EQ(realBack, ClientRealSurface(back));
        EXPECT_EQ(48, realBack->width);
        // The shell's record as a target reaches the real device as itself; its load state is kept
        // outside it.
        GfxRenderTargetSetup shellSetup{};
        shellSetup.colors[0] = shellColor;
        shellSetup.colorCount = 1;
        device.SetRenderTargets(shellSetup);
        uint8_t before[SurfaceTrackingDevice::kRecordSize];
        // Taken once the record is a target and before the clear, which changes its load state.
        // The filler behind the common fields is included, so a client that wrote state of its own
        // there would be caught.
        std::memcpy(before, shellColor, sizeof(before));
        device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadCleared, device.GetSurfaceLoadState(shellColor));
        // Byte for byte: the record's padding is part of what must not change.
        EXPECT_EQ(0, std::memcmp(before, reinterpret_cast<const uint8_t*>(shellColor), sizeof(before)));
        device.SetRenderTargets(setup);
        // Setting other targets makes the shell's surface leave, and its state goes from cleared
        // to kept.
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadKept, device.GetSurfaceLoadState(shellColor));
        // Returned to the device that allocated it, after it has stopped being a target.
        s_SurfaceTrackingDevice->DeallocRenderSurface(shellColor);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        EXPECT_EQ(std::vector<std::string>{}, Foreign());
    }

    // With the device's surface tracking off, clears and target changes leave every load state alone;
    // turned back on, both keep it again.
    TEST_F(GfxDeviceClientSurfacesConcurrent, LoadStatesFollowTheSurfaceTrackingFlag)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeNonThreadedClient);
        EXPECT_TRUE(device.TracksSurfaceContents());
        RenderSurfaceHandle first = device.CreateRenderColorSurface(540, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle second = device.CreateRenderColorSurface(541, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(542, 64, 32, 1, 1, 2, 0, 0);
        GfxRenderTargetSetup setup{};
        setup.colors[0] = first.object;
        setup.depthSurface = depth.object;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);

        // The surfaces are already bound but have not been cleared, so their state is still "not
        // needed", and the untracked clear must leave it so.
        device.SetTracksSurfaceContents(false);
        device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadNotNeeded, device.GetSurfaceLoadState(first.object));
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadNotNeeded, device.GetSurfaceLoadState(depth.object));

        device.SetTracksSurfaceContents(true);
        device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadCleared, device.GetSurfaceLoadState(first.object));
        device.SetTracksSurfaceContents(false);
        // This setup drops both the first colour and the depth. With tracking on they would turn
        // to kept; with it off they stay cleared.
        GfxRenderTargetSetup other = setup;
        other.colors[0] = second.object;
        other.depthSurface = nullptr;
        device.SetRenderTargets(other);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadCleared, device.GetSurfaceLoadState(first.object));
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadCleared, device.GetSurfaceLoadState(depth.object));

        device.SetTracksSurfaceContents(true);
        // The same change of targets again, now tracked: both surfaces leave and their contents
        // count as kept.
        device.SetRenderTargets(setup);
        device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0);
        device.SetRenderTargets(other);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadKept, device.GetSurfaceLoadState(first.object));
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadKept, device.GetSurfaceLoadState(depth.object));
        device.DestroyRenderSurface(first);
        device.DestroyRenderSurface(second);
        device.DestroyRenderSurface(depth);
    }

    TEST_F(GfxDeviceClientSurfacesConcurrent, BackBufferRecordsFollowTheRealBackBuffers)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeThreaded);
        RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(1, back->isBackBuffer);
        EXPECT_EQ(s_SurfaceTrackingDevice->GetBackBufferColorSurface().object, ClientRealSurface(back));
        GfxRenderTargetSetup setup{};
        setup.colors[0] = back;
        setup.depthSurface = device.GetBackBufferDepthSurface().object;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        // The client's record has no size of its own: the real back buffer's answers.
        EXPECT_EQ(128, device.GetActiveRenderTargetWidth());

        RenderSurfaceHandle color, depth;
        device.RecreateBackBuffer(nullptr, color, depth);
        // The caller's record stays the same object and just points to the new real surface, so a
        // pointer taken earlier remains usable. The width follows from 128 to 256 without setting
        // the targets again.
        EXPECT_EQ(back, color.object);
        EXPECT_EQ(s_SurfaceTrackingDevice->GetBackBufferColorSurface().object, ClientRealSurface(back));
        EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
        // The client answers yes where every real device says no.
        EXPECT_TRUE(device.SelectDisplay(1, color, depth));
        EXPECT_EQ(back, color.object);

        // Given records describe the back buffer; the records keep their real surfaces.
        RenderSurfaceHandle texture = device.CreateRenderColorSurface(520, 40, 20, 1, 1, 0, 2, 0, 0);
        RenderSurfaceBase* realBack = ClientRealSurface(back);
        device.SetBackBufferColorDepthSurface(texture.object, nullptr);
        // The client's record changes during the call, the real one after the sync. In both, the
        // mark as a back buffer is not overwritten by the texture's description.
        EXPECT_EQ(40, back->width);
        EXPECT_EQ(1, back->isBackBuffer);
        EXPECT_EQ(realBack, ClientRealSurface(back));
        Sync(device);
        EXPECT_EQ(40, realBack->width);
        EXPECT_EQ(1, realBack->isBackBuffer);

        // A wrapper gives a real surface a record of the client's.
        RenderSurfaceBase* wrapper = device.CreateRenderSurfaceWrapper();
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(0, wrapper->isColor);
        // The real surface is available because of the sync above. From here two client records,
        // the texture's and the wrapper's, share one real record.
        device.InitRenderSurfaceWrapper(&wrapper, ClientRealSurface(texture.object), 9);
        EXPECT_EQ(ClientRealSurface(texture.object), ClientRealSurface(wrapper));
        EXPECT_EQ(520u, wrapper->textureID);
        // The value is the record's extra, which CopyRenderSurfaceDesc carries on.
        EXPECT_EQ(9, static_cast<ClientDeviceRenderSurface*>(wrapper)->extra);
        EXPECT_EQ(GfxDeviceClient::kSurfaceLoadNotNeeded, device.GetSurfaceLoadState(wrapper));
        // Destroys the wrapper and resets the caller's pointer. The texture is destroyed
        // separately afterwards, and the real surface goes with it.
        device.DestroyRenderSurfaceWrapper(&wrapper);
        EXPECT_EQ(nullptr, wrapper);
        device.DestroyRenderSurface(texture);
        Sync(device);
        EXPECT_EQ(std::vector<std::string>{}, Foreign());
        // The refused selection still reached the real device, and exactly once.
        EXPECT_EQ(1u, s_SurfaceTrackingDevice->CountOf("SelectDisplay"));
    }

    // Selecting a display is not waited for: the client goes on while the render thread is still in
    // the real device's selection, which then re-points the back-buffer records; a reply wait after it
    // waits for its own command.
    TEST_F(GfxDeviceClientSurfacesConcurrent, SelectingADisplayDoesNotWaitForTheRenderThread)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeThreaded);
        RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
        GfxRenderTargetSetup setup{};
        setup.colors[0] = back;
        setup.depthSurface = device.GetBackBufferDepthSurface().object;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        EXPECT_EQ(128, device.GetActiveRenderTargetWidth());
        // Makes the real device's selection stop at the gate, which is still shut.
        s_SurfaceTrackingDevice->selectsDisplay = true;
        RenderSurfaceHandle color, depth;
        // Has to return with the gate shut. A client that waited here would keep the test from
        // opening it, the wait would time out and gateOpenedInTime would be false.
        EXPECT_TRUE(device.SelectDisplay(1, color, depth));
        EXPECT_EQ(back, color.object);
        // Read while the render thread may re-point the record.
        const int width = device.GetActiveRenderTargetWidth();
        // Either generation is valid at this moment; a different value would mean a record read
        // halfway through the change.
        EXPECT_TRUE(width == 128 || width == 256) << width;
        s_SurfaceTrackingDevice->OpenDisplayGate();
        uint8_t pixels[4] = {};
        // This command runs after the selection and takes 100 ms before it writes 7. Finding the 7
        // shows that the client waited for this reply and was not released by the end of the
        // selection.
        EXPECT_TRUE(device.ReadbackImageNative(0, 0, 1, 1, pixels));
        EXPECT_EQ(7, pixels[0]);
        Sync(device);
        EXPECT_TRUE(s_SurfaceTrackingDevice->gateOpenedInTime);
        // After the sync the same client records lead to the second pair of back buffers, for
        // colour as well as depth.
        EXPECT_EQ(s_SurfaceTrackingDevice->GetBackBufferColorSurface().object, ClientRealSurface(back));
        EXPECT_EQ(s_SurfaceTrackingDevice->GetBackBufferDepthSurface().object,
            ClientRealSurface(device.GetBackBufferDepthSurface().object));
        EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
        // Selected at once this time: the record is read while the render thread may re-point it.
        EXPECT_TRUE(device.SelectDisplay(1, color, depth));
        EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
        Sync(device);
    }

    TEST_F(GfxDeviceClientSurfacesConcurrent, FreeingAnActiveTargetMakesTheBackBufferActive)
    {
        enum Freed
        {
            kFreeSecondColor,
            kFreeDepth,
            kFreeWrapper,
        };
        struct Case
        {
            GfxThreadingMode mode;
            Freed freed;
        };
        // Covers a freed colour and a freed depth in both modes; the wrapper is tried with a
        // render thread.
        const Case cases[] = {
            {kGfxThreadingModeNonThreadedClient, kFreeSecondColor},
            {kGfxThreadingModeNonThreadedClient, kFreeDepth},
            {kGfxThreadingModeThreaded, kFreeSecondColor},
            {kGfxThreadingModeThreaded, kFreeDepth},
            {kGfxThreadingModeThreaded, kFreeWrapper},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.freed));
            GfxDeviceClient& device = Create(c.mode);
            RenderSurfaceHandle kept = device.CreateRenderColorSurface(540, 32, 32, 1, 1, 0, 2, 0, 0);
            RenderSurfaceHandle second = device.CreateRenderColorSurface(541, 32, 32, 1, 1, 0, 2, 0, 0);
            RenderSurfaceHandle depth = device.CreateRenderDepthSurface(542, 32, 32, 1, 1, 2, 0, 0);
            RenderSurfaceBase* wrapper = nullptr;
            GfxRenderTargetSetup setup{};
            setup.colors[0] = kept.object;
            setup.colors[1] = second.object;
            setup.depthSurface = depth.object;
            setup.colorCount = 2;
            if (c.freed == kFreeWrapper)
            {
                // The wrapper needs the real record behind the second colour, which the render
                // thread has to make first.
                Sync(device);
                wrapper = device.CreateRenderSurfaceWrapper();
                device.InitRenderSurfaceWrapper(&wrapper, ClientRealSurface(second.object), 0);
                // The wrapper takes the place of the second colour as target, so freeing it
                // removes an active target while the surface behind it lives on.
                setup.colors[1] = wrapper;
            }
            device.SetRenderTargets(setup);
            // Puts the targets into the cleared state, so the later "kept" of the surviving colour
            // shows that it left the targets properly.
            device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);
            if (c.freed == kFreeSecondColor)
                device.DestroyRenderSurface(second);
            else if (c.freed == kFreeDepth)
                device.DestroyRenderSurface(depth);
            else
                device.DestroyRenderSurfaceWrapper(&wrapper);

            // No mirror keeps the freed record; clears and draws reach the back buffer's.
            EXPECT_EQ(device.GetBackBufferColorSurface().object, device.GetActiveRenderColorSurface(0).object);
            // Freeing one target replaces the whole set: the count goes from 2 to 1 and the width
            // from 32 to 128, even if colour 0 was not the one freed.
            EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(1).object);
            EXPECT_EQ(device.GetBackBufferDepthSurface().object, device.GetActiveRenderDepthSurface().object);
            EXPECT_EQ(1, device.GetActiveRenderTargetCount());
            EXPECT_EQ(128, device.GetActiveRenderTargetWidth());
            device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1, 0);
            device.BeginFrameStats();
            // Goes through the client's work before a draw, which must now meet the back buffer's
            // records and not the freed one.
            device.BeforeDrawCall();
            device.EndFrameStats();
            // The target that stayed alive left the targets with its contents.
            EXPECT_EQ(GfxDeviceClient::kSurfaceLoadKept, device.GetSurfaceLoadState(kept.object));
            device.ForgetActiveRenderTargetContents();
            // Except in the wrapper case, one of these handles was already destroyed above, so
            // DestroyRenderSurface has to accept it a second time.
            device.DestroyRenderSurface(kept);
            device.DestroyRenderSurface(second);
            device.DestroyRenderSurface(depth);
            Sync(device);
            EXPECT_EQ(std::vector<std::string>{}, Foreign());
            // Reaches 0 in the wrapper case too: the real surface is freed with the second colour,
            // not lost or freed twice through the wrapper.
            EXPECT_EQ(0u, s_SurfaceTrackingDevice->LiveCount());
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxDeviceClientSurfacesConcurrent, NestedTakeOversHandTheDeviceOverOnce)
    {
        GfxDeviceClient& device = Create(kGfxThreadingModeThreaded);
        Sync(device);
        // Drops the binding done when the render thread started, so the list begins with the
        // take-over below.
        s_SurfaceTrackingDevice->ClearCalls();
        device.BindToCurrentThread();
        // The inner bind hands nothing over. The first unbind leaves the device with this thread,
        // and the second gives it back, after which the client serializes again.
        device.BindToCurrentThread();
        EXPECT_FALSE(device.IsSerializing());
        device.UnbindFromCurrentThread();
        EXPECT_FALSE(device.IsSerializing());
        device.UnbindFromCurrentThread();
        EXPECT_TRUE(device.IsSerializing());
        // The last entry, the render thread binding again, is made over there; this waits for it.
        // The sync's own entries are taken out of the copy before comparing.
        Sync(device);
        std::vector<std::string> calls = s_SurfaceTrackingDevice->Calls();
        calls.erase(std::remove(calls.begin(), calls.end(), "AcquireThreadOwnership"), calls.end());
        // The render thread let go once and took the device back once; this thread did the same.
        EXPECT_EQ((std::vector<std::string>{"UnbindFromCurrentThread", "BindToCurrentThread", "UnbindFromCurrentThread",
                      "BindToCurrentThread"}),
            calls);
    }

    // On the calling thread and on the render thread the real device takes targets through its
    // checked entry: the target words are stored, and swapped kinds are refused there.
    TEST_F(GfxDeviceClientSurfacesConcurrent, TargetsReachTheRealDeviceThroughItsCheckedEntry)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& device = Create(mode);
            RenderSurfaceHandle color = device.CreateRenderColorSurface(510, 64, 32, 1, 1, 0, 2, 0, 0);
            RenderSurfaceHandle depth = device.CreateRenderDepthSurface(511, 64, 32, 1, 1, 2, 0, 0);
            GfxRenderTargetSetup setup{};
            setup.colors[0] = color.object;
            setup.depthSurface = depth.object;
            setup.colorCount = 1;
            // Three different values, so each word checked below shows that it received its own
            // one.
            setup.mipLevel = 2;
            setup.cubeFace = 3;
            setup.depthSlice = 1;
            device.SetRenderTargets(setup);
            GfxRenderTargetSetup swapped = setup;
            swapped.colors[0] = depth.object;
            swapped.depthSurface = color.object;
            // If the refused setup were stored after all, the mip word would read 0 and not 2.
            swapped.mipLevel = 0;
            LogCapture log;
            device.SetRenderTargets(swapped);
            // In threaded mode the refusal and its message happen on the render thread, so both
            // the call list and the log are read after this.
            Sync(device);

            const std::vector<std::string> calls = s_SurfaceTrackingDevice->Calls();
            // Two setups were sent and one entry is expected: the swapped one is stopped before
            // the device's SetRenderTargets override runs.
            EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.rfind("targets", 0) == 0;
            })) << mode;
            EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a depth surface as a color render target")) << mode;
            const GfxDeviceRenderStateWords& words = s_SurfaceTrackingDevice->GetRenderStateWords();
            EXPECT_EQ(2, words.activeMipLevel) << mode;
            EXPECT_EQ(3, words.activeCubeFace) << mode;
            EXPECT_EQ(1, words.activeDepthSlice) << mode;
            device.DestroyRenderSurface(color);
            device.DestroyRenderSurface(depth);
            DestroyGfxDevice();
        }
    }
}
