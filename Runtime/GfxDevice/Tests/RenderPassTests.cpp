/*
 * Drives the device base class through render target setup, render passes, surface creation and
 * back buffers, with a recording device in place of a real one. The fixture installs that device
 * globally, its helpers create surfaces and keep their handles, and TearDown destroys them. A pass
 * runs from ValidateAndBeginRenderPass through ValidateAndNextSubPass to ValidateAndEndRenderPass,
 * and an accepted subpass arrives as a GfxRenderTargetSetup in setups, where the computed load and
 * store actions can be read. Refused calls are judged by the logged message and by the device
 * state they leave untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Keeps every render-target setup it is given.
    class TargetRecordingDevice : public RecordingGfxDevice
    {
    public:
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
            setups.push_back(setup);
        }
        // Counting is enough here, since the test asks only whether a depth resolve was issued.
        void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { ++depthResolves; }
        bool CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override
        {
            // The base does its work either way; only the answer is turned into a failure, which
            // is what the creating code reacts to.
            RecordingGfxDevice::CreateColorSurfaceResource(surface, flags);
            return !failCreation;
        }

        std::vector<GfxRenderTargetSetup> setups;
        int depthResolves = 0;
        bool failCreation = false;
    };

    // googletest builds a new fixture for each test, so the device and the surface list start
    // fresh. The graphics caps and the resolution scaler are global and do not.
    class RenderPassTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
        }
        void TearDown() override
        {
            // The surfaces go while the device is still installed. The loop takes references
            // because DestroyRenderSurface invalidates the handle it is given.
            for (RenderSurfaceHandle& surface : surfaces)
                device.DestroyRenderSurface(surface);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        RenderSurfaceBase* Color(int width, int height, int samples = 1, uint32_t flags = 0)
        {
            // The id grows with the list: 100 for the first surface, 101 for the second. The
            // returned pointer belongs to the handle kept in surfaces, so a test that destroys the
            // surface itself must also take that handle out.
            surfaces.push_back(device.CreateRenderColorSurface(100 + int(surfaces.size()), width, height, samples, 1,
                -1, 2, 0, flags));
            return surfaces.back().object;
        }
        RenderSurfaceBase* Depth(int width, int height, int samples = 1, uint32_t flags = 0)
        {
            surfaces.push_back(
                device.CreateRenderDepthSurface(100 + int(surfaces.size()), width, height, samples, 1, 2, 0, flags));
            return surfaces.back().object;
        }
        static RenderPassAttachment Attachment(RenderSurfaceBase* surface, int load, int store)
        {
            RenderPassAttachment attachment;
            attachment.surface = surface;
            attachment.loadAction = load;
            attachment.storeAction = store;
            return attachment;
        }
        // Colors and inputs are indices into the attachments of the pass, not surfaces, and their
        // order is the order of the slots they are bound to.
        static RenderPassSubPass SubPass(std::initializer_list<int32_t> colors,
            std::initializer_list<int32_t> inputs = {})
        {
            RenderPassSubPass subPass;
            for (int32_t c : colors)
                subPass.colors.push_back(c);
            for (int32_t i : inputs)
                subPass.inputs.push_back(i);
            return subPass;
        }

        TargetRecordingDevice device;
        std::vector<RenderSurfaceHandle> surfaces;
    };
}

TEST_F(RenderPassTest, SetRenderTargetsRejectsSurfacesOfTheWrongKind)
{
    RenderSurfaceBase* color = Color(64, 64);
    RenderSurfaceBase* depth = Depth(64, 64);
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.colors[0] = depth;
    // A face other than the default shows whether a refused setup leaks into the render state:
    // activeCubeFace must still be -1 after both failures.
    setup.cubeFace = 3;
    {
        LogCapture log;
        device.ValidateAndSetRenderTargets(setup);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0], "SetRenderTargets: Cannot set a depth surface as a color render target");
    }
    // The color slot is now right, which leaves the color surface in the depth slot as the one
    // thing to refuse.
    setup.colors[0] = color;
    setup.depthSurface = color;
    {
        LogCapture log;
        device.ValidateAndSetRenderTargets(setup);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0], "SetRenderTargets: Cannot set a color surface as a depth render target");
    }
    EXPECT_TRUE(device.setups.empty());
    EXPECT_EQ(device.GetRenderStateWords().activeCubeFace, -1);

    setup.depthSurface = depth;
    setup.mipLevel = 2;
    // Cleared first, so the dirty flag checked below can only come from this call.
    device.ClearStateDirty();
    device.ValidateAndSetRenderTargets(setup);
    ASSERT_EQ(device.setups.size(), 1u);
    EXPECT_EQ(device.GetRenderStateWords().activeCubeFace, 3);
    EXPECT_EQ(device.GetRenderStateWords().activeMipLevel, 2);
    EXPECT_TRUE(device.IsStateDirty());
}

TEST_F(RenderPassTest, PassSetupValidation)
{
    RenderSurfaceBase* big = Color(512, 512);
    RenderSurfaceBase* small = Color(256, 256);
    RenderSurfaceBase* empty = Color(0, 0);
    RenderSurfaceBase* multisampled = Color(512, 512, 4);
    RenderSurfaceBase* depth = Depth(512, 512);

    struct Case
    {
        const char* name;
        std::vector<RenderSurfaceBase*> attachments;
        int depthAttachment;
        std::vector<int32_t> colors;
        const char* message;  // null: valid
    };
    // A failing row must log exactly one message, so validation stops at the first fault: the row
    // without attachments also has a color index that points at nothing, yet only the missing
    // attachments are reported. Zero-sized surfaces take no part in the size comparison. With a
    // 0x0 surface first, the 256x256 one after it becomes the reference.
    const Case cases[] = {
        {"no attachments", {}, -1, {0}, "BeginRenderPass: No attachments specified"},
        {"null surface", {big, nullptr}, -1, {0}, "BeginRenderPass: Attachment surface == NULL"},
        {"sizes differ", {big, small}, -1, {0},
            "BeginRenderPass: Attachment resolutions must match: (512x512) vs (256x256) in attachment 1"},
        {"zero size is skipped", {big, empty}, -1, {0}, nullptr},
        {"zero size reference is replaced", {empty, small}, -1, {0}, nullptr},
        {"samples differ", {big, multisampled}, -1, {0}, "BeginRenderPass: Attachment AA sample counts must match"},
        {"color as depth", {big, big}, 1, {0}, "BeginRenderPass: Cannot use color surface as depth attachment"},
        {"depth as color", {big, depth}, 1, {1}, "BeginRenderPass: Cannot use depth surface as color attachment"},
        {"index out of range", {big}, -1, {4}, "BeginRenderPass: Attachment index 4 is out of range"},
        {"depth index out of range", {big}, 3, {0}, "BeginRenderPass: Depth attachment index 3 is out of range"},
        {"valid", {big, depth}, 1, {0}, nullptr},
    };
    for (const Case& c : cases)
    {
        RenderPassSetup setup;
        for (RenderSurfaceBase* surface : c.attachments)
            setup.attachments.push_back(Attachment(surface, 0, 0));
        RenderPassSubPass subPass;
        for (int32_t index : c.colors)
            subPass.colors.push_back(index);
        setup.subPasses.push_back(subPass);
        setup.depthAttachment = c.depthAttachment;
        LogCapture log;
        // The expected result follows from the message: a row without one must validate. The
        // function is static, so these rows leave the device alone.
        EXPECT_EQ(GfxDevice::ValidateRenderPassSetup(setup), c.message == nullptr) << c.name;
        if (c.message)
        {
            ASSERT_EQ(log.Count(), 1u) << c.name;
            EXPECT_EQ(log.Messages()[0], c.message) << c.name;
            EXPECT_EQ(log.Entries()[0].file, "./Runtime/GfxDevice/RenderPassSetup") << c.name;
        }
    }

    // The missing subpass is tested through the begin call instead, to show that a refused pass
    // leaves no trace: no subpass is current and no targets were set.
    RenderPassSetup noSubPasses;
    noSubPasses.attachments.push_back(Attachment(big, 0, 0));
    LogCapture log;
    device.ValidateAndBeginRenderPass(noSubPasses);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"BeginRenderPass: No subpasses specified"});
    EXPECT_EQ(device.GetCurrentSubPass(), -1);
    EXPECT_TRUE(device.setups.empty());
}

TEST_F(RenderPassTest, SubPassesGetComputedActionsClearsAndInputs)
{
    RenderSurfaceBase* gbuffer = Color(128, 128, 4);
    RenderSurfaceBase* lighting = Color(128, 128, 4);
    RenderSurfaceBase* transient = Color(128, 128, 4);
    RenderSurfaceBase* depth = Depth(128, 128, 4);
    RenderSurfaceBase* resolved = Color(128, 128);
    lighting->resolveSurface = resolved;

    RenderPassSetup setup;
    setup.attachments.push_back(Attachment(gbuffer, kRenderBufferClear, kRenderBufferStore));               // 0
    setup.attachments.push_back(Attachment(lighting, kRenderBufferClear, kRenderBufferResolve));            // 1
    setup.attachments.push_back(Attachment(transient, kRenderBufferDontCare, kRenderBufferStoreDontCare));  // 2
    setup.attachments.push_back(Attachment(depth, kRenderBufferClear, kRenderBufferStoreDontCare));         // 3
    setup.attachments[1].clearValue[0] = 0.25f;
    setup.attachments[3].clearValue[0] = 0.5f;
    // The stencil value travels as raw bits in a float slot, so it is copied byte for byte.
    // Assigning 7 would store 7.0f, whose bits are a different integer.
    const uint32_t stencil = 7;
    memcpy(&setup.attachments[3].clearValue[1], &stencil, 4);
    // The 3 comes back below as the mip level of the first setup, whose slot 0 holds this
    // attachment.
    setup.attachments[2].target = RenderPassAttachment::MakeTarget(-1, 3, -1);
    setup.depthAttachment = 3;
    // Listed as 2, 0, 1 so that slot order differs from attachment order: slot 0 is transient,
    // slot 1 gbuffer and slot 2 lighting. The second subpass draws to lighting and reads gbuffer
    // and transient as inputs 0 and 1.
    setup.subPasses.push_back(SubPass({2, 0, 1}));
    setup.subPasses.push_back(SubPass({1}, {0, 2}));
    setup.subPasses[1].readOnlyDepth = 1;

    device.ValidateAndBeginRenderPass(setup);
    EXPECT_EQ(device.GetCurrentSubPass(), 0);
    ASSERT_EQ(device.setups.size(), 1u);
    // This reference holds only until the next setup is pushed, which can move the vector's
    // contents. It is last read before ValidateAndNextSubPass.
    const GfxRenderTargetSetup& first = device.setups[0];
    EXPECT_EQ(first.colorCount, 3u);
    EXPECT_EQ(first.colors[0], transient);
    EXPECT_EQ(first.mipLevel, 3);
    EXPECT_EQ(first.cubeFace, -1);
    EXPECT_EQ(first.depthSlice, -1);
    EXPECT_EQ(first.flags, 32);
    // Don't-care load stays; the transient is read later, so it is stored; resolve becomes store.
    EXPECT_EQ(first.colorLoadActions[0], kRenderBufferDontCare);
    EXPECT_EQ(first.colorStoreActions[0], kRenderBufferStore);
    EXPECT_EQ(first.colorLoadActions[2], kRenderBufferClear);
    EXPECT_EQ(first.colorStoreActions[2], kRenderBufferStore);
    EXPECT_EQ(first.depthSurface, depth);
    EXPECT_EQ(first.depthLoadAction, kRenderBufferClear);
    EXPECT_EQ(first.depthStoreAction, kRenderBufferStoreDontCare);
    // The call carries the clear values set above: 0.25 in the first color component, depth 0.5,
    // and at the end the stencil 7 recovered from its bits.
    EXPECT_TRUE(device.Contains("Clear(7,0.25,0,0,0,0.5,7)"));

    // Drops the clear just seen, so the zero count below speaks for the second subpass alone.
    // Clearing lighting or depth again would wipe what subpass 0 drew.
    device.ClearCalls();
    device.ValidateAndNextSubPass();
    ASSERT_EQ(device.setups.size(), 2u);
    const GfxRenderTargetSetup& second = device.setups[1];
    EXPECT_EQ(second.flags, 32 | 64);
    EXPECT_EQ(second.colorLoadActions[0], kRenderBufferLoad);  // cleared in subpass 0, loaded now
    EXPECT_EQ(second.colorStoreActions[0], kRenderBufferStore);
    EXPECT_EQ(second.depthLoadAction, kRenderBufferLoad);
    EXPECT_EQ(device.CountOf("Clear"), 0u);
    // Bound in the global sheet that passes read.
    const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    // Inputs are found by name in the order of the subpass's list, not by attachment number: input
    // 1 is attachment 2, so the second name must lead to transient. A negative index would mean
    // the name isn't bound.
    const int input0 = globals.Find(kShaderPropTexture, device.GetFramebufferInputName(0));
    const int input1 = globals.Find(kShaderPropTexture, device.GetFramebufferInputName(1));
    ASSERT_GE(input0, 0);
    ASSERT_GE(input1, 0);
    EXPECT_EQ(globals.GetTexture(input0).textureId, gbuffer->textureID);
    EXPECT_EQ(globals.GetTexture(input1).textureId, transient->textureID);

    {
        LogCapture log;
        // The call is refused but the pass stays open, so the end call below still resolves.
        device.ValidateAndNextSubPass();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"NextSubPass: Already at the last subpass"});
        EXPECT_EQ(log.Entries()[0].file, "./Runtime/GfxDevice/GfxDevice");
    }
    device.ValidateAndEndRenderPass();
    EXPECT_EQ(device.CountOf("ResolveColorSurface"), 1u);  // resolved once, at the end
    EXPECT_EQ(device.GetCurrentSubPass(), -1);

    // With the pass closed, both calls are reported, in the order they were made.
    LogCapture log;
    device.ValidateAndNextSubPass();
    device.ValidateAndEndRenderPass();
    EXPECT_EQ(log.Messages(),
        (std::vector<std::string>{"NextSubPass: Not inside a renderpass", "EndRenderPass: Not inside a renderpass"}));
    for (const auto& entry : log.Entries())
        EXPECT_EQ(entry.file, "./Runtime/GfxDevice/GfxDevice");
}

TEST_F(RenderPassTest, ResolvesThatCannotHappenAreReported)
{
    RenderSurfaceBase* single = Color(32, 32);
    RenderSurfaceBase* noTarget = Color(32, 32, 2);
    RenderSurfaceBase* depth = Depth(32, 32, 2);
    // single has a resolve target but one sample, and noTarget has two samples but no target. Only
    // depth has both, so it accounts for the one depth resolve counted at the end.
    single->resolveSurface = Color(32, 32);
    depth->resolveSurface = Depth(32, 32);
    RenderPassSetup setup;
    setup.attachments.push_back(Attachment(single, kRenderBufferDontCare, kRenderBufferStoreAndResolve));
    setup.attachments.push_back(Attachment(noTarget, kRenderBufferDontCare, kRenderBufferResolve));
    setup.attachments.push_back(Attachment(depth, kRenderBufferDontCare, kRenderBufferResolve));
    setup.depthAttachment = 2;
    setup.subPasses.push_back(SubPass({1}));
    LogCapture log;
    // The single-sampled attachment is 32x32 with 1 sample against 2: compare only the end-of-pass reports.
    setup.attachments[0].surface->samples = 2;
    device.ValidateAndBeginRenderPass(setup);
    // Put back before the pass ends, because the resolve check reads the sample count then; left
    // at 2, the first report would not appear.
    setup.attachments[0].surface->samples = 1;
    device.ValidateAndEndRenderPass();
    // single is in no subpass and is still reported, so the end of the pass goes through the
    // attachments and not the color lists.
    EXPECT_EQ(log.Messages(),
        (std::vector<std::string>{"Error: Attempting to resolve a render surface that isn't antialiased.",
            "Error: Attempting to resolve render surface with no resolve target specified."}));
    EXPECT_EQ(device.depthResolves, 1);
}

TEST_F(RenderPassTest, SurfacesFollowTheirCreationFlags)
{
    GetGraphicsCaps().hasMipMaxLevel = true;
    RenderSurfaceBase* mipped = Color(256, 64, 1, kSurfaceCreateMipmap | kSurfaceCreateNeverKeep);
    // Levels are counted from the larger side down to 1: 256 gives 9, and the 128x32 depth surface
    // below gives 8.
    EXPECT_EQ(mipped->mipCount, 9);
    EXPECT_EQ(mipped->storeAction, kRenderBufferStoreDontCare);
    EXPECT_EQ(mipped->loadAction, kRenderBufferDontCare);
    EXPECT_EQ(mipped->scaledWidth, 256);
    EXPECT_EQ(mipped->samples, 1);
    EXPECT_TRUE(mipped->isColor);
    // An explicit level count replaces the -1 that Color passes: 256x256 has room for 9 levels but
    // gets the 4 asked for.
    surfaces.push_back(device.CreateRenderColorSurface(5, 256, 256, 1, 1, 4, 2, 0, kSurfaceCreateMipmap));
    EXPECT_EQ(surfaces.back().object->mipCount, 4);
    EXPECT_EQ(Depth(128, 32, 1, kSurfaceCreateMipmap)->mipCount, 8);
    GetGraphicsCaps().hasMipMaxLevel = false;

    DynamicResolutionScaler& scaler = DynamicResolutionScaler::Get();
    const size_t before = scaler.GetRegisteredCount();
    RenderSurfaceBase* scaled = Color(64, 64, 1, kSurfaceCreateDynamicScale);
    // With both flags set, the one that excludes the surface wins.
    RenderSurfaceBase* excludedDepth = Depth(64, 64, 1, kSurfaceCreateDynamicScale | kSurfaceCreateNoDynamicScale);
    // A refused creation still returns a surface object, marked kSurfaceCreateFailed, and that
    // object must not reach the scaler. The switch is turned off again at once so that later
    // surfaces succeed.
    device.failCreation = true;
    RenderSurfaceBase* failed = Color(64, 64, 1, kSurfaceCreateDynamicScale);
    device.failCreation = false;
    EXPECT_TRUE(failed->flags & kSurfaceCreateFailed);
    EXPECT_TRUE(scaler.IsRegistered(scaled));
    EXPECT_FALSE(scaler.IsRegistered(excludedDepth));
    EXPECT_FALSE(scaler.IsRegistered(failed));

    // The clone gets the new id and takes its size and dynamic scaling from the source, so it is
    // registered as well. Its handle is added to the list by hand because no helper made it.
    RenderSurfaceBase* clone = device.CloneRenderSurface(77, scaled);
    EXPECT_EQ(clone->textureID, 77u);
    EXPECT_EQ(clone->width, 64);
    EXPECT_TRUE(scaler.IsRegistered(clone));
    surfaces.push_back(RenderSurfaceHandle(clone));
    // Two more than before, for scaled and its clone; excludedDepth and failed don't count.
    EXPECT_EQ(scaler.GetRegisteredCount(), before + 2);

    // The list now ends with scaled, excludedDepth, failed and clone, which puts scaled fourth
    // from the end.
    RenderSurfaceHandle handle = surfaces[surfaces.size() - 4];  // the scaled surface
    device.DestroyRenderSurface(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(scaler.IsRegistered(scaled));
    // Destroying invalidated the local copy of the handle alone. The entry in the list still
    // points at the destroyed surface, and TearDown would destroy it a second time.
    surfaces.erase(surfaces.end() - 4);
    EXPECT_TRUE(device.Contains("SyncAllAsyncJobs"));
}

TEST_F(RenderPassTest, BackBuffersAreCopiedKeptAndFlipped)
{
    RenderSurfaceBase* color = Color(200, 100);
    RenderSurfaceBase* depth = Depth(200, 100);
    // The device makes its own copies and marks those as back buffers. The surfaces passed in stay
    // ordinary ones, which the fixture can destroy as usual.
    device.SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    ASSERT_TRUE(backColor.IsValid());
    EXPECT_NE(backColor.object, color);
    EXPECT_EQ(backColor.object->width, 200);
    EXPECT_TRUE(backColor.object->isBackBuffer);
    EXPECT_TRUE(device.GetBackBufferDepthSurface().object->isBackBuffer);

    device.DestroyRenderSurface(backColor);
    EXPECT_TRUE(backColor.IsValid());  // back buffers are never destroyed this way

    // The rect is x, y, width and height. On a surface 100 high, y becomes 100 - (10 + 20) = 70
    // and the height stays at 20.
    int rect[4] = {5, 10, 50, 20};
    FlipRectForSurface(backColor.object, rect);
    EXPECT_EQ(rect[1], 70);
    EXPECT_EQ(rect[3], 20);
    // The original is neither a back buffer nor flagged with a top origin, so its rect is left
    // alone.
    int kept[4] = {5, 10, 50, 20};
    FlipRectForSurface(color, kept);
    EXPECT_EQ(kept[1], 10);
    color->flags |= kSurfaceCreateOriginTop;
    // With the flag set the rect is flipped, and the part outside the surface is cut off: 100 -
    // (90 + 30) = -20, so y is raised to 0 and the height drops by 20, from 30 to 10.
    int tall[4] = {0, 90, 10, 30};
    FlipRectForSurface(color, tall);
    EXPECT_EQ(tall[1], 0);
    EXPECT_EQ(tall[3], 10);
}
