/*
 * Creates, shares and destroys render surfaces on a real GL context and checks the GL objects,
 * texture records and reference counts that result. Make only fills in a description; Prepare then
 * gives a texture surface its name and record, CreateStorage allocates, and Destroy releases the
 * GL side, while DeallocRenderSurfaceGLES frees the surface itself. Surfaces with texture id 0
 * hold a renderbuffer, the others are found through TextureIdMapGLES by their id. A recording
 * device is in place during each test, so the tests can see which textures were given up for
 * deletion.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Owns the surfaces of a test: a test may call Destroy on one, but leaves the deallocation to
    // TearDown.
    class RenderSurfaceGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            for (RenderSurfaceGLES* surface : m_Surfaces)
            {
                // Destroy leaves refCount null, so a surface the test has already destroyed is
                // skipped here and only its memory is freed.
                if (surface->refCount)
                    RenderSurfaceGLES::Destroy(Api(), surface);
                DeallocRenderSurfaceGLES(surface);
            }
            // Goes after the surfaces, whose destruction reports DeleteTexture to this device, and
            // before the base class, whose TearDown ends the test's GL setup.
            m_Device.reset();
            GLESTest::TearDown();
        }

        // Makes no GL object. An id of 0 asks for a renderbuffer, any other id for a texture.
        // Sizes are narrowed to 16 bits and samples to 8, so larger arguments would be cut.
        RenderSurfaceGLES* Make(bool color, TextureID id, GraphicsFormat format, int width, int height, int samples = 1,
            uint32_t dimension = kSurfaceDimension2D, uint32_t flags = 0, int layers = 1)
        {
            RenderSurfaceGLES* surface = AllocRenderSurfaceGLES(color);
            surface->textureID = id;
            surface->width = surface->scaledWidth = static_cast<uint16_t>(width);
            surface->height = surface->scaledHeight = static_cast<uint16_t>(height);
            surface->depth = static_cast<uint16_t>(layers);
            surface->samples = static_cast<uint8_t>(samples);
            surface->dimension = dimension;
            surface->flags = flags;
            surface->format = static_cast<int32_t>(format);
            // Registered at once, so a test that stops at a failed ASSERT still gets its surface
            // cleaned up.
            m_Surfaces.push_back(surface);
            return surface;
        }

        // The usual two steps with sRGB decoding on. Tests that need the texture name or a cleared
        // call log between the steps call them one by one.
        void Create(RenderSurfaceGLES* surface)
        {
            RenderSurfaceGLES::Prepare(Api(), surface);
            RenderSurfaceGLES::CreateStorage(Api(), surface, 1);
        }

        // GL answers for the bound renderbuffer, so it is bound for the query and 0 is bound
        // afterwards; an earlier binding is not restored.
        GLint RenderbufferParameter(GLuint renderbuffer, GLenum name)
        {
            Api().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
            // A failed query writes nothing, and -1 then fails the comparison instead of passing
            // by chance.
            GLint value = -1;
            Api().glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
            Api().glBindRenderbuffer(GL_RENDERBUFFER, 0);
            return value;
        }

        std::vector<RenderSurfaceGLES*> m_Surfaces;
        std::unique_ptr<ScopedTextureDeletingDevice> m_Device{new ScopedTextureDeletingDevice()};
    };

    // GL says yes only for a name that has been bound at least once and is not deleted; a name
    // fresh from glGenTextures does not count yet.
    bool IsTexture(ApiGLES& api, GLuint name)
    {
        // Looked up on the first call and kept for the rest of the process.
        static const auto isTexture = reinterpret_cast<decltype(&::glIsTexture)>(GetGLProcAddress("glIsTexture"));
        (void)api;
        return isTexture(name) == GL_TRUE;
    }
}

TEST_F(RenderSurfaceGLESTest, DepthRenderbuffersGetASeparateStencilWithoutPackedDepthStencil)
{
    InitApi();
    // Format 92 is depth 24 with stencil 8: one renderbuffer holds both, and the stencil name
    // stays 0.
    RenderSurfaceGLES* packed = Make(false, 0, 92, 32, 32);
    Create(packed);
    EXPECT_NE(0u, packed->renderbuffer);
    EXPECT_EQ(0u, packed->stencilRenderbuffer);
    EXPECT_EQ(GL_DEPTH24_STENCIL8, RenderbufferParameter(packed->renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));

    // Switched off by hand after the first surface, so the same driver also takes the path with
    // two renderbuffers.
    GetCapsGLES(GetGraphicsCaps()).hasPackedDepthStencil = false;
    RenderSurfaceGLES* separate = Make(false, 0, 91, 32, 32);
    Create(separate);
    ASSERT_NE(0u, separate->stencilRenderbuffer);
    EXPECT_EQ(GL_DEPTH_COMPONENT24, RenderbufferParameter(separate->renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));
    EXPECT_EQ(GL_STENCIL_INDEX8, RenderbufferParameter(separate->stencilRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));
    EXPECT_EQ(32, RenderbufferParameter(separate->stencilRenderbuffer, GL_RENDERBUFFER_WIDTH));

    // Kept aside because Destroy overwrites the names in the surface, and the last check needs the
    // old one to show that GL has really deleted the object.
    GLuint stencil = separate->stencilRenderbuffer;
    RenderSurfaceGLES::Destroy(Api(), separate);
    EXPECT_EQ(kInvalidNameGLES, separate->renderbuffer);
    EXPECT_EQ(kInvalidNameGLES, separate->stencilRenderbuffer);
    const auto isRenderbuffer = reinterpret_cast<decltype(&::glIsRenderbuffer)>(GetGLProcAddress("glIsRenderbuffer"));
    EXPECT_EQ(GL_FALSE, isRenderbuffer(stencil));
}

TEST_F(RenderSurfaceGLESTest, SamplesAreClampedToTheDevicesMaximum)
{
    InitApi();
    // The maximum depends on the driver: with 4, the request for 8 ends as 4 both in the surface
    // and in GL.
    const int maximum = GetCapsGLES(GetGraphicsCaps()).maxSamples;
    RenderSurfaceGLES* surface = Make(true, 0, 8, 16, 16, 8);
    Create(surface);
    EXPECT_EQ(std::min(8, maximum), surface->samples);
    EXPECT_EQ(std::min(8, maximum), RenderbufferParameter(surface->renderbuffer, GL_RENDERBUFFER_SAMPLES));
}

TEST_F(RenderSurfaceGLESTest, TextureSurfacesGetStorageAndSamplerState)
{
    InitApi();
    // The longer side sets the mip count: 64, 32, 16, 8, 4, 2, 1 makes 7 levels, although the
    // height reaches 1 earlier.
    RenderSurfaceGLES* color = Make(true, 80001, 8, 64, 32, 1, kSurfaceDimension2D, kSurfaceMipmaps);
    Create(color);
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(80001);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, color->renderbuffer);
    EXPECT_EQ(static_cast<GLenum>(GL_RGBA8), record->internalFormat);
    EXPECT_EQ(7, record->mipCount);
    EXPECT_EQ(64, record->width);
    // The parameter queries below read the texture bound to the active unit, not a name.
    Api().BindTexture(0, record->texture, GL_TEXTURE_2D);
    GLint filter = 0, wrap = 0, levels = 0;
    Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    // Not 0 only for storage made by the glTexStorage calls, so 7 shows that the whole chain was
    // allocated at once.
    Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    EXPECT_EQ(GL_LINEAR, filter);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrap);
    EXPECT_EQ(7, levels);

    RenderSurfaceGLES* cube = Make(true, 80002, 8, 16, 16, 1, kSurfaceDimensionCube);
    Create(cube);
    // The six faces count as depth in the record, although the surface was made with one layer.
    EXPECT_EQ(6, TextureIdMapGLES::FindRecord(80002)->depth);
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP), TextureIdMapGLES::FindRecord(80002)->target);

    // Unfiltered float formats are sampled with point filtering.
    GetGraphicsCaps().formatUsage[52] &= ~(1u << kUsageLinear);
    // Made after the linear bit was cleared above, since the filter is chosen when the surface is
    // created. The variable still holds GL_LINEAR, so a query that writes nothing cannot pass.
    RenderSurfaceGLES* floats = Make(true, 80003, 52, 8, 8);
    Create(floats);
    Api().BindTexture(0, TextureIdMapGLES::FindRecord(80003)->texture, GL_TEXTURE_2D);
    Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(GL_NEAREST, filter);
}

// The storage call's flag reaches the sampler state: the device's 1 turns sRGB decoding on.
TEST_F(RenderSurfaceGLESTest, TextureSurfacesTakeTheSRGBDecodeFlag)
{
    InitApi();
    // Set by hand, so the test does not depend on what the driver reports.
    GetCapsGLES(GetGraphicsCaps()).hasSRGBDecode = true;
    GLES_SPY(Api(), glTexParameteri);
    for (const int decode : {1, 0})
    {
        // Gives ids 80005 and 80004: both surfaces live until TearDown, so they cannot share one.
        RenderSurfaceGLES* surface = Make(true, 80004 + decode, 4, 8, 8);
        RenderSurfaceGLES::Prepare(Api(), surface);
        // Cleared between the two steps, so the call counted below can only come from
        // CreateStorage.
        GLCallLog::Get().Clear();
        RenderSurfaceGLES::CreateStorage(Api(), surface, decode);
        EXPECT_EQ(1u,
            GLCallLog::Get().Count(GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT,
                decode ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT)))
            << decode;
    }
}

TEST_F(RenderSurfaceGLESTest, CopiesShareTheTextureUntilTheLastReferenceGoes)
{
    InitApi();
    RenderSurfaceGLES* original = Make(true, 80010, 8, 8, 8);
    Create(original);
    const GLuint texture = TextureIdMapGLES::FindRecord(80010)->texture;
    ASSERT_TRUE(IsTexture(Api(), texture));
    // A copy under another texture id that names the same GL texture.
    RenderSurfaceGLES* copy = Make(true, 0, 8, 8, 8);
    // Copies the refCount pointer too, so both surfaces use one counter. The id is set after this,
    // as the copy would overwrite it, and the counter is raised by hand for the second holder.
    std::memcpy(static_cast<void*>(copy), original, sizeof(RenderSurfaceGLES));
    copy->textureID = 80011;
    copy->refCount->fetch_add(1);
    // Gives the second id a record with the same GL name, so the texture can still be found when
    // the record of the first id is gone.
    RenderSurfaceGLES::AliasTexture(80010, 80011);
    EXPECT_EQ(texture, TextureIdMapGLES::FindRecord(80011)->texture);

    // Not the last reference: the record of this id goes, but the texture stays and no deletion is
    // reported.
    RenderSurfaceGLES::Destroy(Api(), original);
    EXPECT_EQ(nullptr, TextureIdMapGLES::FindRecord(80010));
    EXPECT_TRUE(IsTexture(Api(), texture));
    EXPECT_EQ(0u, m_Device->Device().CountOf("DeleteTexture"));

    // The last reference deletes the texture under its own id, 80011, although the storage was
    // made under 80010.
    RenderSurfaceGLES::Destroy(Api(), copy);
    EXPECT_TRUE(m_Device->Device().Contains("DeleteTexture(80011)"));
    EXPECT_EQ(nullptr, TextureIdMapGLES::FindRecord(80011));
    EXPECT_FALSE(IsTexture(Api(), texture));
    EXPECT_EQ(nullptr, copy->refCount);
}

namespace
{
    // A VR device that makes eye textures of its own (or refuses to) and takes them back.
    struct FakeVREyeDevice
    {
        // Decides both answers: whether Create supplies a texture and whether Release takes it
        // back.
        bool accepts = true;
        // Makes Create write a texture name although it returns false.
        bool replacesWhenRefusing = false;
        GLuint texture = 0;
        int releases = 0;
        // The hooks are plain function pointers without a context argument, so their state sits in
        // one static object, which each test resets before use.
        static FakeVREyeDevice& Get()
        {
            static FakeVREyeDevice device;
            return device;
        }
        static bool Create(TextureID, const RenderSurfaceBase*, void** native)
        {
            if (!Get().accepts)
            {
                if (Get().replacesWhenRefusing)
                    *native = reinterpret_cast<void*>(uintptr_t(Get().texture));
                return false;
            }
            *native = reinterpret_cast<void*>(uintptr_t(Get().texture));
            return true;
        }
        static bool Release(const RenderSurfaceBase*)
        {
            // Counted even when the answer is no, so the number shows calls, not textures taken
            // back.
            ++Get().releases;
            return Get().accepts;
        }
    };
}

TEST_F(RenderSurfaceGLESTest, VREyeSurfacesTakeTheVRDevicesTextureAndHandItBack)
{
    InitApi();
    // The hooks are global; the saved ones go back at the end so that later tests do not reach the
    // fake device.
    const VREyeSurfaceHooks saved = GetVREyeSurfaceHooks();
    VREyeSurfaceHooks hooks;
    hooks.create = &FakeVREyeDevice::Create;
    hooks.release = &FakeVREyeDevice::Release;
    SetVREyeSurfaceHooks(hooks);
    FakeVREyeDevice& vr = FakeVREyeDevice::Get();
    vr = FakeVREyeDevice();
    Api().glGenTextures(1, &vr.texture);
    // Binding turns the generated name into a texture, which IsTexture needs further down.
    Api().BindTexture(0, vr.texture, GL_TEXTURE_2D);
    Api().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    // The device's texture replaces the surface's own, which is deleted; the surface makes no storage.
    RenderSurfaceGLES* eye = Make(true, 80020, 8, 16, 16, 1, kSurfaceDimension2D, kSurfaceVREyeTexture);
    RenderSurfaceGLES::Prepare(Api(), eye);
    // Read between the two steps, because CreateStorage puts the VR device's name into the record
    // and deletes this one.
    const GLuint own = TextureIdMapGLES::FindRecord(80020)->texture;
    RenderSurfaceGLES::CreateStorage(Api(), eye, 1);
    EXPECT_EQ(vr.texture, TextureIdMapGLES::FindRecord(80020)->texture);
    EXPECT_FALSE(IsTexture(Api(), own));
    EXPECT_EQ(16, TextureIdMapGLES::FindRecord(80020)->width);
    // Handed back: only the record goes, the device's texture stays.
    RenderSurfaceGLES::Destroy(Api(), eye);
    // Release returned true, so ownership went back to the device and no deletion may be reported.
    EXPECT_EQ(1, vr.releases);
    EXPECT_EQ(nullptr, TextureIdMapGLES::FindRecord(80020));
    EXPECT_EQ(0u, m_Device->Device().CountOf("DeleteTexture"));
    EXPECT_TRUE(IsTexture(Api(), vr.texture));

    // A refusing device: the surface has storage of its own and deletes it.
    vr.accepts = false;
    // This time Create leaves the handle alone, so the surface keeps the name from Prepare and
    // later deletes it like any other texture.
    RenderSurfaceGLES* refused = Make(true, 80021, 8, 16, 16, 1, kSurfaceDimension2D, kSurfaceVREyeTexture);
    Create(refused);
    EXPECT_NE(vr.texture, TextureIdMapGLES::FindRecord(80021)->texture);
    RenderSurfaceGLES::Destroy(Api(), refused);
    EXPECT_TRUE(m_Device->Device().Contains("DeleteTexture(80021)"));
    // Created by the test, not by a surface, so the test deletes it.
    Api().glDeleteTextures(1, &vr.texture);
    SetVREyeSurfaceHooks(saved);
}

TEST_F(RenderSurfaceGLESTest, VREyeTextureReplacedByARefusingDeviceIsKept)
{
    InitApi();
    const VREyeSurfaceHooks saved = GetVREyeSurfaceHooks();
    VREyeSurfaceHooks hooks;
    hooks.create = &FakeVREyeDevice::Create;
    hooks.release = &FakeVREyeDevice::Release;
    SetVREyeSurfaceHooks(hooks);
    FakeVREyeDevice& vr = FakeVREyeDevice::Get();
    vr = FakeVREyeDevice();
    vr.accepts = false;
    vr.replacesWhenRefusing = true;
    // Generated but not bound. That IsTexture says yes later shows that the surface made its
    // storage on this very name.
    Api().glGenTextures(1, &vr.texture);

    // The record takes the device's name and deletes its own; storage is then made on that name.
    RenderSurfaceGLES* eye = Make(true, 80022, 8, 16, 16, 1, kSurfaceDimension2D, kSurfaceVREyeTexture);
    RenderSurfaceGLES::Prepare(Api(), eye);
    const GLuint own = TextureIdMapGLES::FindRecord(80022)->texture;
    RenderSurfaceGLES::CreateStorage(Api(), eye, 1);
    EXPECT_EQ(vr.texture, TextureIdMapGLES::FindRecord(80022)->texture);
    EXPECT_FALSE(IsTexture(Api(), own));
    EXPECT_TRUE(IsTexture(Api(), vr.texture));
    EXPECT_EQ(16, TextureIdMapGLES::FindRecord(80022)->width);
    RenderSurfaceGLES::Destroy(Api(), eye);
    // GL ignores names that no longer exist, so this call is fine whether or not Destroy has
    // already deleted the texture.
    Api().glDeleteTextures(1, &vr.texture);
    SetVREyeSurfaceHooks(saved);
}

TEST_F(RenderSurfaceGLESTest, GLFormatOfTheFirstTableRowMapsToThatRow)
{
    InitApi();
    const RenderSurfaceSizeGLES size = {4, 4, 1, 1, false};
    // Taken from the table instead of written out, so the test follows whatever the first row
    // holds. Row 0 has to count as a match: an unknown GL format would end as 8.
    const GLenum rowZero = Api().translate->GetFormat(0).internalFormat;
    RenderSurfaceGLES* surface = RenderSurfaceGLES::CreateFromGLFormat(Api(), nullptr, true, kSurfaceDimension2D, 0, 0,
        rowZero, 0, &size);
    m_Surfaces.push_back(surface);
    EXPECT_EQ(0, surface->format);
}

TEST_F(RenderSurfaceGLESTest, PlatformSurfacesWrapGLObjects)
{
    InitApi();
    const RenderSurfaceSizeGLES size = {320, 240, 1, 8, true};
    RenderSurfaceGLES* placeholder = RenderSurfaceGLES::CreatePlaceholder(true, size);
    // Surfaces that do not come from Make are added by hand, or TearDown would not free them.
    m_Surfaces.push_back(placeholder);
    EXPECT_EQ(static_cast<uint32_t>(kSurfacePlaceholder), placeholder->flags);
    EXPECT_EQ(240, placeholder->scaledHeight);
    EXPECT_TRUE(placeholder->isBackBuffer);
    EXPECT_NE(nullptr, placeholder->refCount);

    GLuint texture = Api().GenTexture();
    // Gives an existing GL texture a new texture id with a record of format 8. The GL name 0 is
    // turned down with id 0.
    const TextureID id = RenderSurfaceGLES::RegisterExternalTexture(nullptr, texture);
    ASSERT_NE(0u, id);
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(texture, record->texture);
    EXPECT_EQ(8u, record->format);
    EXPECT_EQ(0u, RenderSurfaceGLES::RegisterExternalTexture(nullptr, 0));
    // No surface holds this id, so TearDown would not remove the texture.
    DeleteTextureGLESForTest(id);

    // Several GL formats may share one result: GL_SRGB8_ALPHA8 and GL_SRGB_ALPHA_EXT both give 4,
    // ETC1 is taken as ETC2 (120), and the unknown 0x1234 falls back to 8.
    struct Case
    {
        GLenum internal;
        GraphicsFormat format;
    } cases[] = {{GL_RGBA8, 8}, {GL_SRGB8_ALPHA8, 4}, {GL_RGB565, 68}, {GL_DEPTH24_STENCIL8, 92}, {GL_BGRA8_EXT, 59},
        {GL_ETC1_RGB8_OES, 120}, {GL_SRGB_ALPHA_EXT, 4}, {0x1234, 8}};
    for (const Case& c : cases)
    {
        RenderSurfaceGLES* surface = RenderSurfaceGLES::CreateFromGLFormat(Api(), nullptr, true, kSurfaceDimension2D, 0,
            5, c.internal, kSurfaceMemoryless | kSurfaceMipmaps, &size);
        m_Surfaces.push_back(surface);
        surface->renderbuffer = 0;  // not a real renderbuffer: nothing to delete
        EXPECT_EQ(static_cast<int32_t>(c.format), surface->format) << std::hex << c.internal;
        // The memoryless flag means the contents need not be loaded before or stored after a pass.
        EXPECT_EQ(kRenderBufferDontCare, surface->loadAction);
        EXPECT_EQ(kRenderBufferStoreDontCare, surface->storeAction);
        EXPECT_EQ(std::min(8, GetCapsGLES(GetGraphicsCaps()).maxSamples), surface->samples);
        // 320, 160, 80, 40, 20, 10, 5, 2, 1: nine levels, halving the longer side and rounding
        // down.
        EXPECT_EQ(9, surface->mipCount);
    }
}
