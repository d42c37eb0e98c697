/*
 * Runs the GLES framebuffer code on a live GL context and checks it by querying GL, reading pixels
 * back and comparing logs of spied GL calls. In the FrameBufferGLESTest cases, Surface makes the
 * targets, a GfxRenderTargetSetup names them as attachments, and GetFramebuffer yields the
 * framebuffer for that combination. A pass has two stages there: SetRenderTargets records a
 * request, and PrepareRenderPass or Clear applies it, so the place of a spy among these calls
 * decides what its log holds. The two GfxDeviceGLESTest cases at the end go through the whole
 * device instead, drawing with BlitProgramGLES and reading the current target back.
 */
#include <gtest/gtest.h>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    // Owns the surfaces and the optional second context, so a test that stops at a failed ASSERT
    // still has them freed in TearDown. SetUp is not overridden here: the tests call InitApi
    // themselves, which lets one of them set the command line and ask for ES2 first.
    class FrameBufferGLESTest : public GLESTest
    {
    protected:
        // The order matters: destroying surfaces needs the API and a current context, so they go
        // first, then the device, then the second context, and the base fixture comes last.
        void TearDown() override
        {
            if (m_Api)
            {
                for (RenderSurfaceGLES* surface : m_Surfaces)
                {
                    // ReleaseFramebuffer already destroys the surface it is given and leaves
                    // refCount null. Such a surface skips Destroy here, but its record still has
                    // to be deallocated.
                    if (surface->refCount)
                        RenderSurfaceGLES::Destroy(Api(), surface);
                    DeallocRenderSurfaceGLES(surface);
                }
            }
            m_Device.reset();
            if (m_Second)
                DestroyContextEGL(m_Second);
            GLESTest::TearDown();
        }

        // Makes a square surface and hands it to the fixture, so callers must not free the
        // pointer. A texture id of 0 gives a renderbuffer instead of a texture. Sizes and layer
        // counts are stored in 16 bits.
        RenderSurfaceGLES* Surface(bool color, TextureID id, GraphicsFormat format, int size,
            uint32_t dimension = kSurfaceDimension2D, uint32_t flags = 0, int layers = 1)
        {
            RenderSurfaceGLES* surface = AllocRenderSurfaceGLES(color);
            surface->textureID = id;
            surface->width = surface->scaledWidth = static_cast<uint16_t>(size);
            surface->height = surface->scaledHeight = static_cast<uint16_t>(size);
            surface->depth = static_cast<uint16_t>(layers);
            surface->dimension = dimension;
            surface->flags = flags;
            surface->format = static_cast<int32_t>(format);
            RenderSurfaceGLES::Prepare(Api(), surface);
            // A placeholder stands for an absent colour, so it gets no GL storage.
            if (!(flags & kSurfacePlaceholder))
                RenderSurfaceGLES::CreateStorage(Api(), surface, 1);
            m_Surfaces.push_back(surface);
            return surface;
        }

        // Binds the framebuffer for reading and asks GL about it.
        GLenum Status(const FramebufferNameGLES& framebuffer)
        {
            // The first argument picks the binding: 1 is the read framebuffer, 0 the draw
            // framebuffer. The read binding stays changed after this call, as it does after
            // Attachment and Pixel.
            Api().BindFramebuffer(1, framebuffer);
            return Api().glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
        }

        GLint Attachment(const FramebufferNameGLES& framebuffer, GLenum attachment, GLenum name)
        {
            Api().BindFramebuffer(1, framebuffer);
            // A failed query leaves the value untouched, and -1 cannot be mistaken for GL_NONE or
            // for mip level 0, which are both 0.
            GLint value = -1;
            Api().glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, name, &value);
            return value;
        }

        // Returns the RGBA bytes of the pixel at (1, 1), so the attachment must be at least 2x2.
        // The read buffer is state of the framebuffer object and is therefore set on each call; a
        // two-colour framebuffer would otherwise keep the attachment chosen last time.
        std::vector<uint8_t> Pixel(const FramebufferNameGLES& framebuffer, GLenum buffer = GL_COLOR_ATTACHMENT0)
        {
            Api().BindFramebuffer(1, framebuffer);
            Api().glReadBuffer(buffer);
            std::vector<uint8_t> pixel(4);
            Api().glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
            return pixel;
        }

        std::vector<RenderSurfaceGLES*> m_Surfaces;
        std::unique_ptr<ScopedTextureDeletingDevice> m_Device{new ScopedTextureDeletingDevice()};
        // Stays null except in the test with two contexts.
        void* m_Second = nullptr;
    };

    // Opaque black: alpha 255 tells a real clear from memory that merely holds zeros.
    const std::vector<uint8_t> kCleared = {0, 0, 0, 255};
    const std::vector<uint8_t> kRed = {255, 0, 0, 255};
    const float kRedColor[4] = {1, 0, 0, 1};

    // MakeRenderPassSetup fills colour slot 0; the second colour needs both its slot and the
    // raised count. There is no depth surface.
    GfxRenderTargetSetup TwoColors(RenderSurfaceBase* a, RenderSurfaceBase* b)
    {
        GfxRenderTargetSetup setup = MakeRenderPassSetup(a, nullptr);
        setup.colors[1] = b;
        setup.colorCount = 2;
        return setup;
    }
}

// Covers the framebuffer cache: the same setup returns the same framebuffer, while another mip
// level, cube face or slice gets one of its own.
TEST_F(FrameBufferGLESTest, FramebuffersAreCompleteAndBuiltOncePerAttachmentCombination)
{
    InitApi();
    RenderSurfaceGLES* color = Surface(true, 90001, 8, 32, kSurfaceDimension2D, kSurfaceMipmaps);
    RenderSurfaceGLES* depth = Surface(false, 0, 92, 32);
    GfxRenderTargetSetup setup = MakeRenderPassSetup(color, depth);
    const FramebufferNameGLES first = FrameBuffer().GetFramebuffer(setup);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(first));
    // The depth surface has texture id 0, hence the renderbuffer. Its format, 92, fills the
    // stencil attachment too, unlike format 93 in the next test.
    EXPECT_EQ(GL_RENDERBUFFER, Attachment(first, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    // Counts are compared with this baseline and not with fixed numbers, so framebuffers that
    // exist for other reasons do not matter.
    const size_t count = FrameBuffer().GetFramebufferCount();
    EXPECT_EQ(first, FrameBuffer().GetFramebuffer(setup));
    EXPECT_EQ(count, FrameBuffer().GetFramebufferCount());

    struct Case
    {
        int mipLevel;
        // The 32x32 chain has the sizes 32, 16, 8, 4, 2 and 1, so its last level is 5 and a
        // request for level 9 ends there.
        GLint attachedLevel;
    } cases[] = {{1, 1}, {9, 5}};  // a level past the chain attaches the last one
    for (const Case& c : cases)
    {
        setup.mipLevel = c.mipLevel;
        const FramebufferNameGLES other = FrameBuffer().GetFramebuffer(setup);
        EXPECT_NE(first, other);
        EXPECT_EQ(c.attachedLevel, Attachment(other, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL));
    }
    // Levels 1 and 5 added one framebuffer apiece; the repeated request for level 0 added none.
    EXPECT_EQ(count + 2, FrameBuffer().GetFramebufferCount());

    RenderSurfaceGLES* cube = Surface(true, 90002, 8, 16, kSurfaceDimensionCube);
    GfxRenderTargetSetup face = MakeRenderPassSetup(cube, nullptr);
    // GL numbers the faces +X, -X, +Y, -Y, +Z, -Z from 0, so face 3 is negative Y.
    face.cubeFace = 3;
    const FramebufferNameGLES faceFramebuffer = FrameBuffer().GetFramebuffer(face);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(faceFramebuffer));
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
        Attachment(faceFramebuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE));
    face.cubeFace = 4;
    EXPECT_NE(faceFramebuffer, FrameBuffer().GetFramebuffer(face));

    RenderSurfaceGLES* array = Surface(true, 90003, 8, 16, kSurfaceDimension2DArray, 0, 4);
    GfxRenderTargetSetup slice = MakeRenderPassSetup(array, nullptr);
    slice.depthSlice = 2;
    const FramebufferNameGLES sliceFramebuffer = FrameBuffer().GetFramebuffer(slice);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(sliceFramebuffer));
    EXPECT_EQ(2, Attachment(sliceFramebuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER));
    slice.depthSlice = -1;  // every layer
    EXPECT_EQ(GL_TRUE,
        Attachment(FrameBuffer().GetFramebuffer(slice), GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_LAYERED));
}

// Checks the draw buffer list, which GL keeps per framebuffer object and which therefore has to be
// set when the framebuffer is built.
TEST_F(FrameBufferGLESTest, SeveralColorsAndDepthOnlyPassesSetTheirDrawBuffers)
{
    InitApi();
    RenderSurfaceGLES* a = Surface(true, 90010, 8, 16);
    RenderSurfaceGLES* b = Surface(true, 0, 8, 16);  // a renderbuffer
    GLES_SPY(Api(), glDrawBuffers);
    const FramebufferNameGLES both = FrameBuffer().GetFramebuffer(TwoColors(a, b));
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(both));
    EXPECT_EQ(GL_RENDERBUFFER, Attachment(both, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    // The log prints pointer arguments as p, so this checks the number of buffers but not their
    // names.
    EXPECT_EQ(1u, GLCallLog::Get().Count("glDrawBuffers(2, p)"));

    // A placeholder as the only colour leaves a depth-only framebuffer drawing to no colour.
    RenderSurfaceGLES* placeholder = Surface(true, 0, 8, 16, kSurfaceDimension2D, kSurfacePlaceholder);
    RenderSurfaceGLES* depth = Surface(false, 90011, 93, 16);
    GfxRenderTargetSetup depthOnly = MakeRenderPassSetup(placeholder, depth);
    // The placeholder is dropped from the key, so the cache sees a pass without colours.
    EXPECT_EQ(0, BuildFramebufferKey(depthOnly).colorCount);
    // Drops the call made for the two-colour framebuffer, so the exact comparison below sees the
    // depth-only build alone.
    GLCallLog::Get().Clear();
    const FramebufferNameGLES framebuffer = FrameBuffer().GetFramebuffer(depthOnly);
    // With no colours one entry is still sent; the query at the end of the test shows that it is
    // GL_NONE.
    EXPECT_EQ(std::vector<std::string>{"glDrawBuffers(1, p)"}, GLCallLog::Get().Calls());
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(framebuffer));
    EXPECT_EQ(GL_TEXTURE, Attachment(framebuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    EXPECT_EQ(GL_NONE, Attachment(framebuffer, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    // GL_DRAW_BUFFER0 is answered for the draw framebuffer, while Status bound this one for
    // reading only.
    Api().BindFramebuffer(0, framebuffer);
    GLint drawBuffer = 0;
    Api().glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(GL_NONE, drawBuffer);
}

// Covers how don't-care load actions are applied at the start of a pass, first with mixed actions
// and then with both colours alike.
TEST_F(FrameBufferGLESTest, DontCareLoadsAreClearedOnlyWhenEveryColourAllowsIt)
{
    InitApi();
    // The expectations below are for a device with this capability flag set; the test stops here
    // on any other.
    ASSERT_TRUE(GetCapsGLES(GetGraphicsCaps()).invalidateFramebufferBroken);
    RenderSurfaceGLES* a = Surface(true, 90020, 8, 8);
    RenderSurfaceGLES* b = Surface(true, 90021, 8, 8);
    GfxRenderTargetSetup setup = TwoColors(a, b);
    FrameBuffer().SetRenderTargets(setup);
    // Clear applies the waiting pass itself, so no PrepareRenderPass is needed before the active
    // framebuffer is read. The red in both attachments is the old content that later passes either
    // keep or lose.
    FrameBuffer().Clear(kGfxClearColor, kRedColor, 1.0f, 0);
    const FramebufferNameGLES framebuffer = FrameBuffer().GetActiveFramebuffer();
    EXPECT_EQ(kRed, Pixel(framebuffer, GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(kRed, Pixel(framebuffer, GL_COLOR_ATTACHMENT1));

    // Colour 1 must be loaded: nothing is cleared, colour 0 alone is invalidated.
    GLES_SPY(Api(), glInvalidateFramebuffer);
    setup.colorLoadActions[0] = kRenderBufferDontCare;
    FrameBuffer().SetRenderTargets(setup);
    // Nothing is drawn or cleared explicitly, so changes in the pixels can come only from the load
    // actions.
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(kRed, Pixel(framebuffer, GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(kRed, Pixel(framebuffer, GL_COLOR_ATTACHMENT1));
    // Comparing the whole log proves that there was exactly one call, with one attachment in its
    // list. The null pointer only supplies the argument type, since pointers are logged without
    // their value.
    EXPECT_EQ(std::vector<std::string>{GLCall("glInvalidateFramebuffer", GL_FRAMEBUFFER, 1,
                  static_cast<const GLenum*>(nullptr))},
        GLCallLog::Get().Calls());

    // Every colour is don't-care: both are cleared to opaque black.
    setup.colorLoadActions[1] = kRenderBufferDontCare;
    FrameBuffer().SetRenderTargets(setup);
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(kCleared, Pixel(framebuffer, GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(kCleared, Pixel(framebuffer, GL_COLOR_ATTACHMENT1));
}

// Shows that the viewport is held back until the pass is applied and that a repeated rectangle
// costs no GL call.
TEST_F(FrameBufferGLESTest, ViewportAndScissorReachGLOnlyWhenChanged)
{
    InitApi();
    RenderSurfaceGLES* color = Surface(true, 90030, 8, 32);
    GLES_SPY(Api(), glViewport);
    GLES_SPY(Api(), glScissor);
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(color, nullptr));
    // Recorded while the pass waits, sent once it is applied.
    FrameBuffer().SetViewport(RectGLES{4, 4, 8, 8});
    EXPECT_EQ(0u, GLCallLog::Get().Count("glViewport"));
    FrameBuffer().PrepareRenderPass();
    // The same rectangle as the one just sent, so the expected list below has a single glViewport.
    FrameBuffer().SetViewport(RectGLES{4, 4, 8, 8});
    FrameBuffer().SetScissor(RectGLES{0, 0, 32, 32});
    const std::vector<std::string> expected = {GLCall("glViewport", 4, 4, 8, 8), GLCall("glScissor", 0, 0, 32, 32)};
    EXPECT_EQ(expected, GLCallLog::Get().Calls());
    GLint viewport[4] = {};
    Api().glGetIntegerv(GL_VIEWPORT, viewport);
    // Index 2 is the width. The target is 32 wide, so 8 can only come from the requested
    // rectangle.
    EXPECT_EQ(8, viewport[2]);
}

// Follows an auto-mipmapped surface through the queue: rendering to it adds it, and applying the
// next pass generates its mipmaps and empties the queue.
TEST_F(FrameBufferGLESTest, AutomaticMipmapsAreGeneratedWhenTheNextPassStarts)
{
    InitApi();
    RenderSurfaceGLES* mipped = Surface(true, 90040, 8, 16, kSurfaceDimension2D, kSurfaceMipmaps | kSurfaceAutoMipmaps);
    RenderSurfaceGLES* other = Surface(true, 90041, 8, 16);
    GLES_SPY(Api(), glGenerateMipmap);
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(mipped, nullptr));
    FrameBuffer().Clear(kGfxClearColor, kRedColor, 1.0f, 0);
    EXPECT_EQ(1u, m_MipQueue.Size());
    // Generating now would be too early, because the pass is still open and may draw more into
    // level 0.
    EXPECT_EQ(0u, GLCallLog::Get().Count("glGenerateMipmap"));
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(other, nullptr));
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(1u, GLCallLog::Get().Count("glGenerateMipmap"));
    EXPECT_EQ(0u, m_MipQueue.Size());

    // The last mip level holds the cleared colour.
    GfxRenderTargetSetup last = MakeRenderPassSetup(mipped, nullptr);
    // A 16x16 chain has the levels 0 to 4, and level 4 is 1x1. That is why the pixel is read at
    // (0, 0) here and not with Pixel, which reads (1, 1).
    last.mipLevel = 4;
    const FramebufferNameGLES smallest = FrameBuffer().GetFramebuffer(last);
    Api().BindFramebuffer(1, smallest);
    std::vector<uint8_t> pixel(4);
    Api().glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(kRed, pixel);

    // A dying surface leaves the queue.
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(mipped, nullptr));
    // Applying the pass queues the surface even without a clear or a draw.
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(1u, m_MipQueue.Size());
    // Were the surface left in the queue, the next pass would generate mipmaps for a texture that
    // no longer exists.
    FrameBuffer().ReleaseFramebuffer(mipped, Registry());
    EXPECT_EQ(0u, m_MipQueue.Size());
}

TEST_F(FrameBufferGLESTest, RenderingToAMipLevelWithoutSupportUsesLevelZero)
{
    // Has to come before InitApi, which sets up the capabilities asserted below.
    SetCommandLine({"no-extensions"});
    InitApi(kGfxLevelES2);
    ASSERT_FALSE(GetCapsGLES(GetGraphicsCaps()).canRenderToMipES2);
    RenderSurfaceGLES* color = Surface(true, 90050, 8, 16, kSurfaceDimension2D, kSurfaceMipmaps);
    GfxRenderTargetSetup setup = MakeRenderPassSetup(color, nullptr);
    setup.mipLevel = 2;
    // Opened after the setup, so the exact comparison sees just what GetFramebuffer logs.
    LogCapture log;
    const FramebufferNameGLES framebuffer = FrameBuffer().GetFramebuffer(setup);
    EXPECT_EQ(
        std::vector<std::string>{
            "Warning: Rendering to mipmap levels other than zero is not supported on "
            "this device"},
        log.Messages());
    // Level 2 was requested; the framebuffer is still built, with level 0 attached.
    EXPECT_EQ(0, Attachment(framebuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL));
}

// Destroys a surface that is requested but not yet applied, while a pass on another surface is
// active.
TEST_F(FrameBufferGLESTest, DestroyingTheRequestedTargetFallsBackToTheBackBuffer)
{
    InitApi();
    RenderSurfaceGLES* color = Surface(true, 90060, 8, 16);
    RenderSurfaceGLES* kept = Surface(true, 90061, 8, 16);
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(kept, nullptr));
    FrameBuffer().PrepareRenderPass();
    FrameBuffer().SetRenderTargets(MakeRenderPassSetup(color, nullptr));
    // Already includes the framebuffer of the waiting target, so the release below lowers the
    // count by one.
    const size_t count = FrameBuffer().GetFramebufferCount();
    LogCapture log;
    FrameBuffer().ReleaseFramebuffer(color, Registry());
    EXPECT_EQ(
        std::vector<std::string>{
            "RenderTexture warning: Destroying active render texture. Switching to main "
            "context."},
        log.Messages());
    EXPECT_EQ(count - 1, FrameBuffer().GetFramebufferCount());
    // The request is replaced, not dropped: a valid pass still waits, and applying it below binds
    // the default framebuffer.
    EXPECT_TRUE(FrameBuffer().IsPendingValid());
    EXPECT_TRUE(FrameBuffer().IsPassPending());
    EXPECT_EQ(nullptr, color->refCount);
    // Releasing the framebuffer also gives up the surface's texture, including its entry in the id
    // map.
    EXPECT_EQ(nullptr, TextureIdMapGLES::FindRecord(90060));
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(FrameBuffer().GetDefaultFramebuffer(), FrameBuffer().GetActiveFramebuffer());
}

// Contexts can share textures but not framebuffer objects, and GL can delete a framebuffer only
// while its own context is current. A surface released in one context must therefore leave its
// framebuffers in the others queued.
TEST_F(FrameBufferGLESTest, FramebuffersOfAnotherContextAreReleasedWhenItIsCurrentAgain)
{
    InitApi();
    m_Second = CreateContextEGL(3, 2, m_Context);
    ASSERT_NE(nullptr, m_Second);
    RenderSurfaceGLES* shared = Surface(true, 90070, 8, 16);
    RenderSurfaceGLES* other = Surface(true, 90071, 8, 16);
    FrameBufferGLES& first = FrameBuffer();
    first.GetFramebuffer(MakeRenderPassSetup(shared, nullptr));
    // A framebuffer that must survive: releasing the shared surface lowers the first context's
    // count by one, not two.
    first.GetFramebuffer(MakeRenderPassSetup(other, nullptr));

    ASSERT_TRUE(MakeCurrentEGL(m_Second));
    // The EGL switch comes first, because activating a context may delete queued framebuffers, and
    // those GL calls must reach the right context.
    ActivateContext(reinterpret_cast<ContextHandleGLES>(m_Second));
    FrameBufferGLES& second = FrameBuffer();
    ASSERT_NE(&first, &second);
    EXPECT_EQ(2u, Registry().GetContextCount());
    const FramebufferNameGLES secondsFramebuffer = second.GetFramebuffer(MakeRenderPassSetup(shared, nullptr));
    EXPECT_EQ(reinterpret_cast<ContextHandleGLES>(m_Second), secondsFramebuffer.context);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(secondsFramebuffer));
    const size_t secondCount = second.GetFramebufferCount();

    ASSERT_TRUE(MakeCurrentEGL(m_Context));
    ActivateContext(ContextRegistryGLES::kMainContext);
    ASSERT_EQ(&first, &FrameBuffer());
    const size_t firstCount = first.GetFramebufferCount();
    // The framebuffer of the current context goes at once. The second context keeps its own, with
    // one release queued.
    first.ReleaseFramebuffer(shared, Registry());
    EXPECT_EQ(firstCount - 1, first.GetFramebufferCount());
    EXPECT_EQ(secondCount, second.GetFramebufferCount());
    EXPECT_EQ(1u, second.GetQueuedReleaseCount());

    // Only EGL has switched at this point, so the framebuffer is still alive. This proves that
    // ActivateContext does the deleting.
    ASSERT_TRUE(MakeCurrentEGL(m_Second));
    const auto isFramebuffer = reinterpret_cast<decltype(&::glIsFramebuffer)>(GetGLProcAddress("glIsFramebuffer"));
    // Framebuffer names belong to a context, so the question makes sense only while the second one
    // is current. GL also answers true only for a name that has been bound once, which Status did
    // above.
    EXPECT_EQ(GL_TRUE, isFramebuffer(secondsFramebuffer.name));
    ActivateContext(reinterpret_cast<ContextHandleGLES>(m_Second));
    EXPECT_EQ(secondCount - 1, second.GetFramebufferCount());
    EXPECT_EQ(0u, second.GetQueuedReleaseCount());
    EXPECT_EQ(GL_FALSE, isFramebuffer(secondsFramebuffer.name));

    // TearDown destroys the surfaces and then the second context, so the main context has to be
    // current again.
    ASSERT_TRUE(MakeCurrentEGL(m_Context));
    ActivateContext(ContextRegistryGLES::kMainContext);
}

// Covers a back buffer made of surfaces: a frame without a clear starts black, and a full clear
// takes the place of that one.
TEST_F(FrameBufferGLESTest, TheBackBufferFramebufferStartsEveryFrameCleared)
{
    InitApi();
    RenderSurfaceGLES* color = Surface(true, 0, 8, 16);
    RenderSurfaceGLES* depth = Surface(false, 0, 92, 16);
    FrameBuffer().SetBackBufferSurfacesWithFramebuffer(color, depth);
    const FramebufferNameGLES backBuffer = FrameBuffer().GetDefaultFramebuffer();
    // Name 0 would be the window's own framebuffer, but here the back buffer is a framebuffer
    // object built from the two renderbuffers.
    ASSERT_NE(0u, backBuffer.name);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), Status(backBuffer));
    // A clear that covers the whole pass replaces its don't-care loads.
    FrameBuffer().BeginFrame();
    // The flags name colour, depth and stencil, so nothing is left for the don't-care loads to
    // clear, and the red must survive.
    FrameBuffer().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, kRedColor, 1.0f, 0);
    EXPECT_EQ(kRed, Pixel(backBuffer));
    FrameBuffer().BeginFrame();
    // No explicit clear this time: applying the pass alone must replace the red of the previous
    // frame.
    FrameBuffer().PrepareRenderPass();
    EXPECT_EQ(backBuffer, FrameBuffer().GetActiveFramebuffer());
    EXPECT_EQ(kCleared, Pixel(backBuffer));
}

// The device's blit program copies a whole texture, or a region of it into a rectangle of the target.
TEST_F(GfxDeviceGLESTest, BlitProgramCopiesTexturesAndRegionsIntoTheTarget)
{
    // Source: 4x4, left half red, right half blue.
    RenderSurfaceBase* source = ColorTarget(4, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // The scissor limits the second clear to columns 2 and 3, which leaves the left half red.
    m_Device->SetScissorRect(RectInt(2, 0, 2, 4));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Device->DisableScissor();

    // Makes the new 8x8 surface the current target; the source is read only as a texture from here
    // on.
    ColorTarget(8, 8);
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    BlitProgramGLES blit;
    blit.Init(*m_Device, 1, 0);
    ASSERT_TRUE(blit.IsReady());
    blit.BlitTexture(*m_Device, source->textureID);
    std::vector<uint8_t> pixels = ReadPixels(8, 8);
    // Columns 3 and 4 sample across the red-blue edge (bilinear); the others are pure.
    for (int x : {0, 2, 5, 7})
    {
        // Column x samples the source at (x + 0.5) / 2. Column 2 gives 1.25, between the centres
        // 0.5 and 1.5 of two red texels. Column 3 gives 1.75, between red at 1.5 and blue at 2.5,
        // and is therefore mixed.
        const uint8_t* p = &pixels[size_t(5 * 8 + x) * 4];
        EXPECT_EQ(x < 4 ? 255 : 0, p[0]) << x;
        EXPECT_EQ(x < 4 ? 0 : 255, p[2]) << x;
    }

    // The blue column 3 stretched over the top right quarter (the left and bottom quarters keep the
    // whole copy); the scissor set before the blit comes back.
    m_Device->SetScissorRect(RectInt(0, 0, 1, 1));
    // The arguments after the target are the source size, the texture, the source region (x 3, y
    // 0, 1 wide, 4 high) and the destination rectangle. The 1x1 scissor lies outside that
    // rectangle, so nothing would show if the blit left it on.
    blit.BlitTextureRect(*m_Device, 4, 4, source->textureID, 3, 0, 1, 4, RectInt(4, 4, 4, 4));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    // The blit draws into a 4x4 rectangle, so a width of 8 shows that the caller's viewport was
    // restored.
    EXPECT_EQ(8, m_Device->GetViewport().width);
    m_Device->DisableScissor();
    pixels = ReadPixels(8, 8);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
            const bool region = x >= 4 && y >= 4;
            // Columns 3 and 4 of the first copy hold mixed colours. Column 4 is skipped at y = 2,
            // for example, but checked at y = 6, where the second blit covered it.
            if (!region && (x == 3 || x == 4))
                continue;
            const bool blue = region || x >= 5;
            ASSERT_EQ(blue ? 0 : 255, p[0]) << x << "," << y;
            ASSERT_EQ(blue ? 255 : 0, p[2]) << x << "," << y;
        }
    }
    // A texture id beyond the map's range draws nothing and says so.
    {
        LogCapture log;
        // 0x100000 is 1048576, one past the largest valid id.
        blit.BlitTexture(*m_Device, 0x100000);
        EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
    }
    blit.Release(*m_Device);
    EXPECT_FALSE(blit.IsReady());
}

// Grabbing from a texture target draws the region through the blit program into the destination,
// so a destination of another format (half floats here, which a texture copy cannot take from 8-bit
// colour) gets the pixels; the source pass goes on with its contents.
TEST_F(GfxDeviceGLESTest, GrabbingARegionOfATextureTargetCopiesItsPixelsAcrossFormats)
{
    const int kHalfRGBA = 48;
    RenderSurfaceBase* destination = ColorTarget(4, 4, 1, kHalfRGBA);
    // Black before the grab, so green found later must have come from the grab.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ColorTarget(8, 8);
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(RectInt(4, 4, 4, 4));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();

    // The green top right quarter into the whole destination.
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 4, 4, 4, 4);
    // Reads the current target without setting it again, which also shows that the grab returned
    // to the source pass.
    const std::vector<uint8_t> sourcePixels = ReadPixels(8, 8);
    EXPECT_EQ(255, sourcePixels[0]);                          // (0, 0) still red
    EXPECT_EQ(255, sourcePixels[size_t(7 * 8 + 7) * 4 + 1]);  // (7, 7) still green

    // Read the half-float destination back through an 8-bit target.
    ColorTarget(4, 4);
    // The viewport was last set to 8x8 for the source and has to match the smaller target before
    // the blit.
    m_Device->SetViewport(RectInt(0, 0, 4, 4));
    BlitProgramGLES blit;
    blit.Init(*m_Device, 1, 0);
    blit.BlitTexture(*m_Device, destination->textureID);
    const std::vector<uint8_t> pixels = ReadPixels(4, 4);
    // Tests all 16 pixels. A grab from another quarter of the source would bring red 255 and green
    // 0, and a grab that drew nothing would leave green 0.
    for (size_t p = 0; p < 16; ++p)
    {
        ASSERT_EQ(0, pixels[p * 4 + 0]) << p;
        ASSERT_EQ(255, pixels[p * 4 + 1]) << p;
    }
    blit.Release(*m_Device);
}
