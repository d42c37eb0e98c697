#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    using Lines = std::vector<std::string>;

    // This is the engine's own format number. The Metal pixel format it becomes is 70, which the
    // test of the pass format key checks.
    const uint32_t kPassRGBA8 = 8;  // RGBA8 UNorm
    // A surface of this format gives the pass both a depth and a stencil attachment, so each of
    // them gets its own store action in the log.
    const uint32_t kPassDepth24Stencil = 2;

    // Gives each test a fresh device support and a list of surfaces to clean up. Tests write the
    // pass state and the capabilities directly through the references it returns.
    class MetalRenderPassTest : public ::testing::Test
    {
    protected:
        // The body runs before the members are destroyed, so the device is still there to destroy
        // the surfaces. It also runs when an ASSERT leaves a test early.
        ~MetalRenderPassTest() override
        {
            for (RenderSurfaceHandle& surface : m_Surfaces)
                Device().DestroyRenderSurface(surface);
        }

        GfxDeviceMetal& Device() { return m_Support.Device(); }
        MetalPassState& Pass() { return m_Support.Context().GetPass(); }
        GraphicsCapsMetal& Caps() { return GetCapsMetal(GetGraphicsCaps()); }

        // Creates a colour surface under a fresh texture id and records its handle for the
        // destructor. The result points to the surface object, not to the vector's element, so it
        // stays valid when later surfaces make the vector grow.
        RenderSurfaceMetalColor* Color(int width, int height, int samples = 1, uint32_t flags = 0, int dimension = 2,
            int depth = 1)
        {
            m_Surfaces.push_back(Device().CreateRenderColorSurface(m_NextID++, width, height, samples, depth, -1,
                dimension, kPassRGBA8, flags));
            return AsMetalColor(m_Surfaces.back().object);
        }

        RenderSurfaceMetalDepth* Depth(int width, int height, int samples = 1, uint32_t format = kPassDepth24Stencil)
        {
            m_Surfaces.push_back(
                Device().CreateRenderDepthSurface(m_NextID++, width, height, samples, 1, 2, format, 0));
            return AsMetalDepth(m_Surfaces.back().object);
        }

        // Builds a setup with at most one colour target. The zeroed actions mean load and store,
        // which the log shows as load 1 and store 1, and a null colour gives a count of zero.
        static GfxRenderTargetSetup Targets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
        {
            GfxRenderTargetSetup setup = {};
            setup.colors[0] = color;
            setup.colorCount = color ? 1 : 0;
            setup.depthSurface = depth;
            // Zero would name the first cube face, so -1 says that no face is chosen.
            setup.cubeFace = -1;
            return setup;
        }

        // The lines of the committed command buffers that describe passes and blits.
        Lines PassLines()
        {
            // The log is read from committed command buffers, so the commit has to come first.
            // Call this after the pass under test has ended.
            m_Support.Context().Commit(0);
            Lines lines;
            for (const std::string& line : m_Support.LogLines())
            {
                // These are prefixes: "set" keeps the viewport, the scissor and the deferred store
                // actions alike. Since tests compare whole lists or fixed positions, an additional
                // set call in a pass makes them fail. The commit line itself is dropped.
                static const char* const kKept[] = {"renderCommandEncoder", "set", "endEncoding", "generateMipmaps",
                    "copyFromTexture", "blitCommandEncoder"};
                for (const char* kept : kKept)
                    if (line.compare(0, std::strlen(kept), kept) == 0)
                    {
                        lines.push_back(line);
                        break;
                    }
            }
            return lines;
        }

        // What a draw does first: open the pass.
        void Draw() { Device().BeginPendingPass(); }

        // A pass on the back buffer that clears it to (0, 0.5, 1, 1) and draws.
        void ClearBackBufferInAPass()
        {
            RenderPassSetup setup;
            RenderPassAttachment attachment;
            // The back buffer is looked up at the time of the call, so BeginFrame must already
            // have taken the display's surfaces.
            attachment.surface = Device().GetBackBufferColorSurface().object;
            attachment.loadAction = kRenderBufferClear;
            const float clear[4] = {0.0f, 0.5f, 1.0f, 1.0f};
            std::memcpy(attachment.clearValue, clear, sizeof(clear));
            setup.attachments.push_back(attachment);
            RenderPassSubPass subPass;
            // Subpass colours are indices into the setup's attachments, not surfaces.
            subPass.colors.push_back(0);
            setup.subPasses.push_back(subPass);
            Device().ValidateAndBeginRenderPass(setup);
            Draw();
            Device().ValidateAndEndRenderPass();
        }

        // Every texel of an 8 x 4 BGRA drawable holds that clear colour.
        static void ExpectClearedDrawable(mtl::Texture& drawable)
        {
            std::vector<uint8_t> bytes(8 * 4 * 4);
            // The zero row and image pitches give tightly packed rows, which the loop below walks
            // four bytes at a time.
            drawable.getBytes(bytes.data(), 0, 0, mtl::Region{0, 0, 0, 8, 4, 1}, 0, 0);
            // The clear colour is given as RGBA and read back as BGRA: blue 1 becomes 255, green
            // 0.5 * 255 = 127.5 rounds to 128, red is 0 and alpha 255.
            for (size_t i = 0; i < bytes.size(); i += 4)
                ASSERT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(&bytes[i], &bytes[i] + 4))
                    << "BGRA texel " << i / 4;
        }

        MetalDeviceTestSupport m_Support;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        // Counts up with each surface, so no two surfaces of a test share a texture id.
        TextureID m_NextID = 7001;
    };
}

TEST_F(MetalRenderPassTest, ClearDrawPresentLogsLoadStoreAndResolveActionsWithReversedDepth)
{
    // With four samples the surface has two textures: the multisampled one that is drawn into and
    // the one it resolves into.
    RenderSurfaceMetalColor* color = Color(64, 32, 4);
    RenderSurfaceMetalDepth* depth = Depth(64, 32, 4);
    ASSERT_TRUE(color->texture && color->resolvedTexture);
    RenderPassSetup setup;
    RenderPassAttachment colorAttachment;
    colorAttachment.surface = color;
    colorAttachment.loadAction = kRenderBufferClear;
    colorAttachment.storeAction = kRenderBufferStore;
    RenderPassAttachment depthAttachment;
    depthAttachment.surface = depth;
    depthAttachment.loadAction = kRenderBufferClear;
    depthAttachment.storeAction = kRenderBufferStoreDontCare;
    // Depth is stored reversed, so the pass must clear to 1 - 0.25 = 0.75. A value other than 0.5
    // is needed to tell the two apart.
    depthAttachment.clearValue[0] = 0.25f;
    setup.attachments.push_back(colorAttachment);
    setup.attachments.push_back(depthAttachment);
    setup.depthAttachment = 1;
    RenderPassSubPass subPass;
    subPass.colors.push_back(0);
    setup.subPasses.push_back(subPass);
    Device().ValidateAndBeginRenderPass(setup);
    Draw();
    // Taken while the pass is open; the descriptor is inspected before the pass is ended.
    const mtl::Ref<mtl::RenderPassDescriptor> descriptor = m_Support.Context().GetPassDescriptor();
    ASSERT_TRUE(descriptor);
    EXPECT_DOUBLE_EQ(0.75, descriptor->depthAttachment->clearDepth) << "depth is reversed";
    EXPECT_EQ(color->resolvedTexture, descriptor->colorAttachments[0]->resolveTexture);
    Device().ValidateAndEndRenderPass();
    Device().EndCurrentRenderPass(false);
    // Deferred store actions: decided when the pass ends, resolving with store-and-resolve.
    const std::string pass =
        "renderCommandEncoderWithDescriptor: color0(load 2, store 4, resolve) "
        "depth(load 2, store 4) stencil(load 2, store 4)";
    // In Metal's numbering load 2 is clear and store 4 is unknown, which obliges the encoder to
    // receive a real store action before endEncoding. Colour then gets 3, store and resolve, and
    // depth and stencil get 0, don't care.
    const Lines expected = {
        pass,
        "setViewport: 0 0 64 32 0 1",
        "setScissorRect: 0 0 64 32",
        "setColorStoreAction:atIndex: 3 0",
        "setDepthStoreAction: 0",
        "setStencilStoreAction: 0",
        "endEncoding",
    };
    EXPECT_EQ(expected, PassLines());
    EXPECT_EQ(Device().GetBackBufferColorSurface().object, Device().GetActiveRenderColorSurface(0).object)
        << "after the pass the back buffer is current again";
}

TEST_F(MetalRenderPassTest, StoreActionsFollowTheResolveTextureAndTheCapabilities)
{
    // One row of the table: the requested action, the surface's flags and storage mode, whether a
    // resolve texture exists, and the Metal action that must come out.
    struct Case
    {
        uint32_t action;
        uint32_t metalFlags;
        uint64_t storage;
        bool hasResolve, forceResolve, storeAndResolve;
        uint64_t expected;
    };
    // With a resolve texture, a plain store keeps the samples only if the device can store and
    // resolve at once; without that capability, or with memoryless storage, it just resolves.
    // Don't-care still resolves. Without a resolve texture the two resolving actions become a
    // plain store. The last row passes a bare 7 and gets don't-care.
    const Case cases[] = {
        {kRenderBufferStore, 0, 0, true, false, true, mtl::kStoreActionStoreAndMultisampleResolve},
        {kRenderBufferStore, 0, 0, true, false, false, mtl::kStoreActionMultisampleResolve},
        {kRenderBufferStoreDontCare, 0, 0, true, false, true, mtl::kStoreActionMultisampleResolve},
        {kRenderBufferStore, 0, mtl::kStorageModeMemoryless, true, false, true, mtl::kStoreActionMultisampleResolve},
        {kRenderBufferResolve, 0, 0, true, true, true, mtl::kStoreActionStoreAndMultisampleResolve},
        {kRenderBufferResolve, 0, 0, false, false, true, mtl::kStoreActionStore},
        {kRenderBufferStoreAndResolve, 0, 0, false, false, true, mtl::kStoreActionStore},
        {kRenderBufferStore, 0, 0, false, false, true, mtl::kStoreActionStore},
        {kRenderBufferStoreDontCare, 0, 0, false, false, true, mtl::kStoreActionDontCare},
        {kRenderBufferStoreDontCare, kMetalSurfaceMemoryless, 0, false, false, false, mtl::kStoreActionStore},
        {7, 0, 0, false, false, true, mtl::kStoreActionDontCare},
    };
    for (const Case& c : cases)
    {
        // The capability is not an argument of ChooseStoreAction, which reads it from the device's
        // capabilities, so it has to be set before each call.
        Caps().hasStoreAndResolve = c.storeAndResolve;
        EXPECT_EQ(c.expected, ChooseStoreAction(c.action, c.metalFlags, c.storage, c.hasResolve, c.forceResolve))
            << "action " << c.action << " resolve " << c.hasResolve << " store-and-resolve " << c.storeAndResolve;
    }
}

TEST_F(MetalRenderPassTest, SameTargetsWithNewActionsKeepThePassAndADontCareStoreStays)
{
    // Without deferral the store action is fixed in the descriptor when the encoder opens, and the
    // log has no separate store action lines.
    Caps().useDeferredStoreActions = false;
    RenderSurfaceMetalColor* color = Color(16, 16);
    GfxRenderTargetSetup setup = Targets(color, nullptr);
    setup.colorStoreActions[0] = kRenderBufferStoreDontCare;
    Device().ValidateAndSetRenderTargets(setup);
    EXPECT_EQ(1u, Device().GetRenderTargetChangeCount());
    Draw();
    // The surfaces are the same and only the actions differ, so no target change is counted. The
    // new load action goes into the pass state, while the don't-care store of the open pass is
    // kept.
    setup.colorLoadActions[0] = kRenderBufferClear;
    setup.colorStoreActions[0] = kRenderBufferStore;
    Device().ValidateAndSetRenderTargets(setup);
    EXPECT_EQ(1u, Device().GetRenderTargetChangeCount());
    EXPECT_TRUE(m_Support.Context().GetRenderEncoder()) << "the pass stays open";
    EXPECT_EQ(kRenderBufferClear, Pass().targets.colorLoadActions[0]);
    EXPECT_EQ(kRenderBufferStoreDontCare, Pass().targets.colorStoreActions[0]);
    Device().EndCurrentRenderPass(true);
    // The log still says load 1, because the encoder was opened before the clear was requested.
    const Lines expected = {
        "renderCommandEncoderWithDescriptor: color0(load 1, store 0)",
        "setViewport: 0 0 16 16 0 1",
        "setScissorRect: 0 0 16 16",
        "endEncoding",
    };
    EXPECT_EQ(expected, PassLines());
}

TEST_F(MetalRenderPassTest, APendingClearOnTargetsNeverDrawnRunsAsAnEmptyPass)
{
    Caps().useDeferredStoreActions = false;
    RenderSurfaceMetalColor* first = Color(8, 8);
    RenderSurfaceMetalColor* second = Color(8, 8);
    Device().ValidateAndSetRenderTargets(Targets(first, nullptr));
    // Written after the targets are set, because changing targets runs a clear that is already
    // waiting. Flag 1 selects the colour clear alone.
    Pass().clearFlags = 1;
    Pass().clearColor[0] = 1.0f;
    Pass().clearColor[3] = 1.0f;
    Pass().clearPending = true;
    // No draw ever opened a pass on the first target, so this switch is the last chance to clear
    // it. The device opens a pass for the clear and closes it again.
    Device().ValidateAndSetRenderTargets(Targets(second, nullptr));
    // The empty pass sets neither viewport nor scissor, since a load action clears the whole
    // attachment without them.
    const Lines expected = {
        "renderCommandEncoderWithDescriptor: color0(load 2, store 1)",
        "endEncoding",
    };
    EXPECT_EQ(expected, PassLines());
    EXPECT_FALSE(Pass().clearPending);
    uint8_t texel[4] = {};
    first->texture->getBytes(texel, 0, 0, mtl::Region{0, 0, 0, 1, 1, 1}, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(texel, texel + 4));
}

TEST_F(MetalRenderPassTest, AttachmentsTakeTheLevelSliceAndPlaneOfTheTargets)
{
    // One row: the kind and depth of the surface, the mip, face and slice asked for, and the
    // level, slice and plane the attachment must carry.
    struct Case
    {
        int dimension, depth;
        int32_t mip, face, slice;
        uint64_t level, expectedSlice, plane;
    };
    // The same depthSlice goes to a different field by dimension: slice 3 of the array becomes the
    // attachment's slice, while slice 2 of the volume becomes its depth plane and leaves the slice
    // at 0. A 16 x 16 chain has the levels 16, 8, 4, 2 and 1, so mip 9 is held at level 4.
    const Case cases[] = {
        {4, 1, 0, 7, 0, 0, 5, 0},                             // a cube face past the last renders into face 5
        {4, 1, 0, 2, 0, 0, 2, 0}, {5, 4, 1, -1, 3, 1, 3, 0},  // array slice
        {3, 4, 0, -1, 2, 0, 0, 2},                            // volume plane
        {2, 1, 9, -1, 0, 4, 0, 0},                            // the level is clamped to the chain
    };
    for (const Case& c : cases)
    {
        RenderSurfaceMetalColor* color = Color(16, 16, 1, kSurfaceCreateMipmap, c.dimension, c.depth);
        GfxRenderTargetSetup setup = Targets(color, nullptr);
        setup.mipLevel = c.mip;
        setup.cubeFace = c.face;
        setup.depthSlice = c.slice;
        Device().ValidateAndSetRenderTargets(setup);
        // The descriptor is built straight from the current targets, so no encoder has to be
        // opened to inspect it.
        mtl::Ref<mtl::RenderPassDescriptor> descriptor = Device().BuildPassDescriptor();
        const mtl::RenderPassColorAttachmentDescriptor& attachment = *descriptor->colorAttachments[0].get();
        EXPECT_EQ(c.level, attachment.level) << "dimension " << c.dimension;
        EXPECT_EQ(c.expectedSlice, attachment.slice) << "dimension " << c.dimension;
        EXPECT_EQ(c.plane, attachment.depthPlane) << "dimension " << c.dimension;
    }
}

TEST_F(MetalRenderPassTest, SubpassMapsSkipTheDepthAttachment)
{
    RenderSurfaceMetalColor* a = Color(8, 8);
    RenderSurfaceMetalColor* b = Color(8, 8);
    RenderSurfaceMetalDepth* depth = Depth(8, 8);
    // Begins a pass with three attachments, where the middle one is either depth or a second
    // colour. The subpass writes attachments 2 and 0 in both cases, so the two maps differ only by
    // how the middle one is counted.
    auto begin = [&](bool withDepth) {
        RenderPassSetup setup;
        RenderPassAttachment attachment;
        attachment.surface = a;
        setup.attachments.push_back(attachment);
        attachment.surface = withDepth ? static_cast<RenderSurfaceBase*>(depth) : b;
        setup.attachments.push_back(attachment);
        attachment.surface = b;
        setup.attachments.push_back(attachment);
        setup.depthAttachment = withDepth ? 1 : -1;
        RenderPassSubPass subPass;
        subPass.colors.push_back(2);
        subPass.colors.push_back(0);
        subPass.inputs.push_back(withDepth ? 1 : 2);
        setup.subPasses.push_back(subPass);
        Device().ValidateAndBeginRenderPass(setup);
    };
    begin(true);
    // Each hex digit is one entry, the lowest digit first. Outputs {2, 0} skip the depth
    // attachment and give 1 and 0, hence the ending 01; entries the subpass does not name keep
    // their own index, 2 to 7.
    EXPECT_EQ(0x76543201u, Pass().subpassOutputMap) << "colour attachment 2 is entry 1 with depth at 1";
    EXPECT_EQ(0x76543216u, Pass().subpassInputMap) << "an input naming the depth attachment reads 6";
    Device().ValidateAndEndRenderPass();
    // Ending the pass must drop the maps, or later draws outside a render pass would still have
    // their attachments remapped.
    EXPECT_EQ(MetalPassState::kNoRemap, Pass().RemapWord());
    begin(false);
    // With no depth to skip, outputs {2, 0} end the word in 02, and the single input 2 replaces
    // just the lowest digit.
    EXPECT_EQ(0x76543202u, Pass().subpassOutputMap) << "without depth the indices are copied";
    EXPECT_EQ(0x76543212u, Pass().subpassInputMap);
    Device().ValidateAndEndRenderPass();
}

TEST_F(MetalRenderPassTest, ViewportAndScissorFlipOnTopOriginTargetsAndUseTheScaledSize)
{
    Caps().useDeferredStoreActions = false;
    RenderSurfaceMetalColor* color = Color(100, 80, 1, kSurfaceCreateOriginTop);
    Device().ValidateAndSetRenderTargets(Targets(color, nullptr));
    // Setting targets resets the viewport to the whole target.
    EXPECT_EQ(RectInt(0, 0, 100, 80), Device().GetViewport());
    Device().SetViewport(RectInt(10, 10, 30, 40));
    EXPECT_EQ(RectInt(10, 30, 30, 40), Device().GetViewport()) << "stored flipped: 80 - 10 - 40 = 30";
    // Setting a rectangle also turns the scissor on. It is flipped like the viewport: 80 - 0 - 10
    // = 70.
    Device().SetScissorRect(RectInt(0, 0, 50, 10));
    EXPECT_TRUE(Device().IsScissorEnabled());
    EXPECT_EQ(RectInt(0, 70, 50, 10), Device().GetScissorRect());
    Draw();
    // The scaled size changes while the pass is open and without setting the targets again, so
    // DisableScissor has to read it from the surface at that moment.
    color->scaledWidth = 50;
    color->scaledHeight = 40;
    Device().DisableScissor();
    EXPECT_FALSE(Device().IsScissorEnabled());
    EXPECT_EQ(RectInt(0, 0, 50, 40), Device().GetScissorRect()) << "the scaled size of the first target";
    Device().EndCurrentRenderPass(true);
    const Lines lines = PassLines();
    // The five lines are the pass, the viewport, the scissor, the scissor again and the end. The
    // second scissor goes straight to the open encoder, and the viewport is not sent again.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("setViewport: 10 30 30 40 0 1", lines[1]);
    EXPECT_EQ("setScissorRect: 0 70 50 10", lines[2]);
    EXPECT_EQ("setScissorRect: 0 0 50 40", lines[3]);
}

TEST_F(MetalRenderPassTest, ANewEncoderTakesTheStoredScissorAndForgetsTheComputeProgram)
{
    Caps().useDeferredStoreActions = false;
    RenderSurfaceMetalColor* color = Color(64, 32);
    Device().ValidateAndSetRenderTargets(Targets(color, nullptr));
    ComputeProgramMetal program;
    MetalDrawState& draw = m_Support.Context().GetDraw();
    // Puts a program into the draw state as though a dispatch had bound it. The program is a local
    // of this test, and opening the render encoder is what removes the pointer to it.
    draw.computeProgram = &program;
    draw.boundComputePipeline = program.pipelineState;
    ASSERT_FALSE(Device().IsScissorEnabled());
    Draw();
    EXPECT_EQ(nullptr, draw.computeProgram) << "set again after a new render encoder";
    EXPECT_FALSE(draw.boundComputePipeline);
    Device().EndCurrentRenderPass(true);
    const Lines lines = PassLines();
    // The indexing below needs three lines, so a shorter log stops the test here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("setViewport: 0 0 64 32 0 1", lines[1]);
    EXPECT_EQ("setScissorRect: 0 0 64 32", lines[2]) << "the whole target while scissor is off";
}

TEST_F(MetalRenderPassTest, PassFormatsAreInternedByTheirKey)
{
    RenderSurfaceMetalColor* a = Color(8, 8);
    RenderSurfaceMetalColor* b = Color(16, 16);
    // Same format as the first two with four samples, so the sample count alone must lead to
    // another id.
    RenderSurfaceMetalColor* multisampled = Color(8, 8, 4);
    Device().ValidateAndSetRenderTargets(Targets(a, nullptr));
    const uint16_t first = Pass().passFormatId;
    Device().ValidateAndSetRenderTargets(Targets(b, nullptr));
    EXPECT_EQ(first, Pass().passFormatId) << "same formats, another size";
    Device().ValidateAndSetRenderTargets(Targets(multisampled, nullptr));
    EXPECT_NE(first, Pass().passFormatId);
    const GfxDeviceMetalBase::MetalPassFormatKey& key = Device().GetRenderPassFormats()[Pass().passFormatId];
    // The first two bytes hold the Metal pixel format of colour 0, low byte first. The surface's
    // size has no part in the key, which is why the 16 x 16 target shares the id of the 8 x 8 one.
    EXPECT_EQ(70, key[0] | key[1] << 8) << "RGBA8Unorm";
    EXPECT_EQ(4, key[20]) << "samples";
    EXPECT_EQ(1, key[21]) << "colours";
}

TEST_F(MetalRenderPassTest, MipsAreGeneratedWhenThePassEnds)
{
    Caps().useDeferredStoreActions = false;
    // Both flags are given: one creates the chain, the other asks for it to be filled when the
    // pass ends.
    RenderSurfaceMetalColor* color = Color(16, 16, 1, kSurfaceCreateMipmap | kSurfaceCreateAutoGenerateMips);
    Device().ValidateAndSetRenderTargets(Targets(color, nullptr));
    Draw();
    Device().EndCurrentRenderPass(true);
    const Lines lines = PassLines();
    // Four lines belong to the render pass and three to the blit. A command buffer has one open
    // encoder at a time, so the pass's endEncoding must come before the blit encoder.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("blitCommandEncoder", lines[4]);
    EXPECT_EQ("generateMipmapsForTexture: 5", lines[5]);
}

// Handing the device to another thread and the committing end both end the pass as any pass ends,
// keeping the targets: the pass's mips are made and a clear still waiting runs, before the commit.
TEST_F(MetalRenderPassTest, HandOverAndCommittingEndFinishThePassBeforeTheCommit)
{
    Caps().useDeferredStoreActions = false;
    // The ways of ending are plain function pointers, which lambdas without captures convert to.
    struct Case
    {
        const char* name;
        void (*end)(GfxDeviceMetal&);
    };
    const Case cases[] = {
        {"release", [](GfxDeviceMetal& device) { device.ReleaseThreadOwnership(); }},
        {"acquire", [](GfxDeviceMetal& device) { device.AcquireThreadOwnership(); }},
        {"end and commit", [](GfxDeviceMetal& device) { device.EndPassAndCommit(0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetalColor* mipped = Color(16, 16, 1, kSurfaceCreateMipmap | kSurfaceCreateAutoGenerateMips);
        Device().ValidateAndSetRenderTargets(Targets(mipped, nullptr));
        Draw();
        // Drops what was logged so far, so the lines read next come from the ending under test.
        mtl::ClearCommandLog();
        c.end(Device());
        const Lines drawn = m_Support.LogLines();
        ASSERT_GE(drawn.size(), 5u);
        // Only the last five lines are compared, since the lines that opened the pass may stand
        // before them.
        const Lines tail(drawn.end() - 5, drawn.end());
        EXPECT_EQ("endEncoding", tail[0]) << "the pass";
        EXPECT_EQ("blitCommandEncoder", tail[1]);
        // A prefix test, so the argument of the call is not compared.
        EXPECT_EQ(0u, tail[2].rfind("generateMipmapsForTexture:", 0)) << tail[2];
        EXPECT_EQ("endEncoding", tail[3]);
        EXPECT_EQ("commit", tail[4]);
        // A later draw can open a new pass on the same surface without setting it again.
        EXPECT_EQ(mipped, Pass().targets.colors[0]) << "the targets stay";

        RenderSurfaceMetalColor* cleared = Color(8, 8);
        Device().ValidateAndSetRenderTargets(Targets(cleared, nullptr));
        Pass().clearFlags = 1;
        Pass().clearColor[2] = 1.0f;
        Pass().clearColor[3] = 1.0f;
        Pass().clearPending = true;
        mtl::ClearCommandLog();
        c.end(Device());
        // Nothing was drawn on this target, so the whole log is the empty pass that runs the
        // clear. It has to come before the commit, or the clear would miss the command buffer
        // being handed over.
        EXPECT_EQ((Lines{"renderCommandEncoderWithDescriptor: color0(load 2, store 1)", "endEncoding", "commit"}),
            m_Support.LogLines());
        EXPECT_FALSE(Pass().clearPending);
        uint8_t texel[4] = {};
        cleared->texture->getBytes(texel, 0, 0, mtl::Region{0, 0, 0, 1, 1, 1}, 0, 0);
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(texel, texel + 4));
    }
}

TEST_F(MetalRenderPassTest, ResolvingCopiesTheSourceIntoTheDestination)
{
    RenderSurfaceMetalColor* source = Color(4, 4);
    RenderSurfaceMetalColor* destination = Color(4, 4);
    Device().ValidateAndSetRenderTargets(Targets(source, nullptr));
    // Alpha is not set and stays 0, which is why the texel read at the end is {0, 255, 0, 0}.
    Pass().clearFlags = 1;
    Pass().clearColor[1] = 1.0f;
    Pass().clearPending = true;
    Draw();
    // The copy cannot be encoded while the render encoder is open, so resolving ends the pass
    // first, and with it the clear reaches the source.
    Device().ResolveColorSurface(RenderSurfaceHandle(source), RenderSurfaceHandle(destination));
    EXPECT_FALSE(m_Support.Context().GetRenderEncoder());
    uint8_t texel[4] = {};
    // Reads the far corner (3, 3), which a copy of only part of the surface would miss.
    destination->texture->getBytes(texel, 0, 0, mtl::Region{3, 3, 0, 1, 1, 1}, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 0}), std::vector<uint8_t>(texel, texel + 4));
}

TEST_F(MetalRenderPassTest, TheDrawableReadsBackTheClearColour)
{
    mtl::Ref<mtl::MetalLayer> layer = mtl::Make<mtl::MetalLayer>();
    layer->setDevice(MetalDeviceTestSupport::s_Device);
    layer->setDrawableSize(8, 4);
    // The hook lambdas capture nothing, so whatever they use has to be static.
    static mtl::MetalLayer* s_Layer = nullptr;
    static RenderSurfaceBase* s_Color = nullptr;
    static mtl::Ref<mtl::Texture> s_Drawable;
    s_Layer = layer.get();
    // This surface is allocated by hand and is not in the fixture's list, so the test has to free
    // it itself.
    RenderSurfaceMetalColor* display = AsMetalColor(Device().AllocRenderSurface(true));
    display->width = display->scaledWidth = 8;
    display->height = display->scaledHeight = 4;
    // The hook receives this pointer as a void* and casts it back, so it must be the layer itself.
    display->displaySurface = s_Layer;
    s_Color = display;
    MetalShellHooks hooks = GetMetalShellHooks();
    hooks.getMainDisplayColorSurface = [] { return s_Color; };
    hooks.acquireDrawableTexture = [](void* surface) {
        s_Drawable = static_cast<mtl::MetalLayer*>(surface)->nextDrawable()->texture();
        return s_Drawable;
    };
    SetMetalShellHooks(hooks);
    Device().BeginFrame();
    EXPECT_EQ(Device().GetBackBufferColorSurface().object, Device().GetActiveRenderColorSurface(0).object);
    ClearBackBufferInAPass();
    Device().PresentFrame();
    ASSERT_TRUE(s_Drawable);
    ExpectClearedDrawable(*s_Drawable.get());
    EXPECT_EQ(nullptr, AsMetalColor(Device().GetBackBufferColorSurface().object)->displaySurface)
        << "the drawable is taken once per frame";
    // The hooks go first: they return s_Color, which points to the surface freed below.
    SetMetalShellHooks(MetalShellHooks());
    // A static reference would keep the drawable's texture alive after the test.
    s_Drawable = nullptr;
    Device().DeallocRenderSurface(display);
}

// The shell bridge's back buffer of a display: single-sampled it renders into the drawable itself;
// multisampled it renders into its own texture and resolves into the drawable.
// The frame start hands the display's surfaces to the render textures' activation, which takes the
// clear they wait with: the next activation of the back buffer loads what the frame drew.
TEST_F(MetalRenderPassTest, TheFrameStartActivatesTheBackBufferTakingItsClear)
{
    static RenderSurfaceBase* s_Color = nullptr;
    static RenderSurfaceBase* s_Depth = nullptr;
    // The fixture destroys these surfaces after the test, so the hooks that return them are
    // restored before it ends.
    s_Color = Color(8, 4);
    s_Depth = Depth(8, 4);
    const MetalShellHooks savedShell = GetMetalShellHooks();
    MetalShellHooks shell = savedShell;
    shell.getMainDisplayColorSurface = [] { return s_Color; };
    shell.getMainDisplayDepthSurface = [] { return s_Depth; };
    SetMetalShellHooks(shell);
    const GfxDeviceSetupHooks savedSetup = GetGfxDeviceSetupHooks();
    GfxDeviceSetupHooks setup = savedSetup;
    // Gives the frame start a way to activate the display's surfaces, the same function the test
    // calls itself further down.
    setup.activateRenderSurfaces = &SetRenderTargetsDirect;
    SetGfxDeviceSetupHooks(setup);

    Device().PresentFrame();  // a new frame index: the next frame start takes the display's surfaces
    Device().BeginFrame();
    RenderSurfaceBase* back[2] = {Device().GetBackBufferColorSurface().object,
        Device().GetBackBufferDepthSurface().object};
    EXPECT_EQ(back[0], Pass().targets.colors[0]);
    EXPECT_EQ(kRenderBufferClear, Pass().targets.colorLoadActions[0]);
    EXPECT_EQ(kRenderBufferClear, Pass().targets.depthLoadAction);
    // The clear moves rather than being copied: the pass state now holds it, and the surfaces are
    // back to load. If it stayed on them, activating the back buffer again in the middle of a
    // frame would wipe what was drawn.
    EXPECT_EQ(kRenderBufferLoad, back[0]->loadAction) << "taken";
    EXPECT_EQ(kRenderBufferLoad, back[1]->loadAction);
    SetRenderTargetsDirect(Device(), 1, &back[0], back[1], 0, -1, 0, 0);
    EXPECT_EQ(kRenderBufferLoad, Pass().targets.colorLoadActions[0]);

    SetGfxDeviceSetupHooks(savedSetup);
    SetMetalShellHooks(savedShell);
}

TEST_F(MetalRenderPassTest, TheDisplaysBackBufferRendersIntoOrResolvesIntoItsDrawable)
{
    GfxDevice* previousReal = InstalledRealGfxDevice();
    // The wrapping call below takes no device, so the fixture's device is installed as the real
    // one and the earlier one comes back at the end.
    SetRealGfxDevice(&Device());
    mtl::Ref<mtl::MetalLayer> layer = mtl::Make<mtl::MetalLayer>();
    layer->setDevice(MetalDeviceTestSupport::s_Device);
    layer->setDrawableSize(8, 4);
    static RenderSurfaceBase* s_Color = nullptr;
    static RenderSurfaceBase* s_Depth = nullptr;
    static mtl::Ref<mtl::Texture> s_Drawable;
    MetalShellHooks hooks = GetMetalShellHooks();
    hooks.getMainDisplayColorSurface = [] { return s_Color; };
    hooks.getMainDisplayDepthSurface = [] { return s_Depth; };
    hooks.acquireDrawableTexture = [](void* surface) {
        s_Drawable = static_cast<mtl::MetalLayer*>(surface)->nextDrawable()->texture();
        return s_Drawable;
    };
    SetMetalShellHooks(hooks);
    for (int samples : {1, 4})
    {
        SCOPED_TRACE(samples);
        // The surface pointers are not cleared between rounds, so the second call is handed the
        // surfaces of the first.
        LudexWrapMetalDisplaySurfaces(layer.get(), 8, 4, samples, uint32_t(layer->pixelFormat()), false, &s_Color,
            &s_Depth);
        ASSERT_NE(nullptr, s_Color);
        EXPECT_EQ(samples, int(s_Color->samples));
        EXPECT_EQ(samples, int(s_Depth->samples));
        // Single-sampled, the surface has no texture until a drawable is taken. Multisampled, it
        // already owns the texture it renders into.
        EXPECT_EQ(samples > 1, bool(AsMetalColor(s_Color)->texture));
        // Cleared so that the check after the pass proves this round took a drawable of its own.
        s_Drawable = nullptr;
        Device().BeginFrame();
        ClearBackBufferInAPass();
        const RenderSurfaceMetalColor& back = *AsMetalColor(Device().GetBackBufferColorSurface().object);
        ASSERT_TRUE(s_Drawable);
        ASSERT_TRUE(back.texture);
        EXPECT_EQ(uint64_t(samples), back.texture->sampleCount());
        EXPECT_EQ(layer->pixelFormat(), back.texture->pixelFormat());
        // With one sample the drawable is the render texture itself; with four it is the resolve
        // target, and the samples stay in the surface's own texture.
        EXPECT_EQ(samples > 1 ? back.resolvedTexture.get() : back.texture.get(), s_Drawable.get());
        Device().PresentFrame();
        ExpectClearedDrawable(*s_Drawable.get());
    }
    // Released while the fixture's device is still the installed one and the layer is still alive.
    LudexReleaseMetalDisplaySurfaces(layer.get(), &s_Color, &s_Depth);
    SetMetalShellHooks(MetalShellHooks());
    s_Drawable = nullptr;
    SetRealGfxDevice(previousReal);
}
