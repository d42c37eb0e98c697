/*
 * Checks how device capabilities steer the choice of GL formats and enums, and how ApiGLES then
 * creates, uploads, samples and deletes textures. The first two tests need no GL context: Build
 * turns a few flags into a translator whose answers are compared with expected rows. The others
 * call InitApi before they touch Api(), then judge the outcome by state read back from GL, by the
 * binding records inside the api object, and by the calls that spied entry points leave in
 * GLCallLog. That log is shared, so it is cleared between steps that look up a call by its
 * position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    // Brace-initialised by position in the tables below, so the field order is part of the cases:
    // {1, false, false, true, false, false} means level 1 with texture storage alone.
    struct CapsFlags
    {
        // The case names tie 1 to ES2, 2 to ES3 and 6 to desktop GL.
        int level;
        bool rg, swizzle, storage, packedDepthStencil, depth24;
    };

    // The level goes in twice, as a capability and as an argument of Init, and the two must agree.
    // The translator outlives caps, so it has to take what it needs from them during Init.
    TranslateGLES Build(const CapsFlags& flags)
    {
        GraphicsCaps caps;
        GetCapsGLES(caps).level = flags.level;
        GetCapsGLES(caps).hasRGTextures = flags.rg;
        GetCapsGLES(caps).hasTextureSwizzle = flags.swizzle;
        GetCapsGLES(caps).hasTextureStorage = flags.storage;
        GetCapsGLES(caps).hasPackedDepthStencil = flags.packedDepthStencil;
        GetCapsGLES(caps).hasDepth24 = flags.depth24;
        TranslateGLES translate;
        translate.Init(caps, flags.level);
        return translate;
    }

    // A GL entry point has no user-data argument, so the sparse test hands its tile size to the
    // fake query through this static and sets it anew for each case.
    GLint s_FakePageSize = 0;
    // Gives the same number whatever is asked, so tile width and height come out equal; the sparse
    // test relies on that when it prints one tile value twice.
    void GL_APIENTRY FakeInternalformativ(GLenum, GLenum, GLenum, GLsizei, GLint* value)
    {
        *value = s_FakePageSize;
    }
    void GL_APIENTRY IgnoreTexParameteri(GLenum, GLenum, GLint) {}
    void GL_APIENTRY IgnoreTranslatedTexStorage2D(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
    // Reports 3 for any parameter, which makes level 3 the first level of the mip tail in the
    // sparse test.
    void GL_APIENTRY FakeSparseLevels(GLenum, GLenum, GLint* value)
    {
        *value = 3;
    }

    // GL reads parameters from the texture bound on the active unit, so the texture is bound on
    // unit 0 first and stays there afterwards. The value starts at -1, which no check expects, so
    // a query that GL rejects shows up as a mismatch.
    GLint TexParameter(ApiGLES& api, GLuint texture, GLenum target, GLenum name)
    {
        api.BindTexture(0, texture, target);
        GLint value = -1;
        api.glGetTexParameteriv(target, name, &value);
        return value;
    }

    // Needs a name of its own: GoogleTest does not allow TEST and TEST_F to share a suite name,
    // and TranslateGLES is taken by the tests without a context.
    class TranslateGLESTest : public GLESTest
    {
    };
}

// Runs one translator per row, because the same format number maps differently as capabilities
// change. Format 59, for example, is GL_RGBA8 read as GL_RGBA with swizzle, GL_BGRA8_EXT at level
// 2 without it, and GL_RGBA8 fed with GL_BGRA_EXT at level 6.
TEST(TranslateGLES, FormatRowsFollowTheCapabilities)
{
    struct Case
    {
        // Printed on failure, since a format number such as 59 occurs in several rows and would
        // not identify one.
        const char* what;
        CapsFlags caps;
        GraphicsFormat format;
        // The compressed rows expect 0 for external and type, as a compressed upload is described
        // by its internal format alone.
        GLenum internal, external, type;
        // Follows the format as well as the device: luminance expects false even where texture
        // storage is available.
        bool storage;
    } cases[] = {
        {"R8 at ES2 without RG", {1, false, false, false, false, false}, 5, GL_LUMINANCE, GL_LUMINANCE,
            GL_UNSIGNED_BYTE, false},
        {"R8 with RG", {5, true, true, true, true, true}, 5, GL_R8, GL_RED, GL_UNSIGNED_BYTE, true},
        {"BGRA8 with swizzle", {5, true, true, true, true, true}, 59, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true},
        {"BGRA8 on ES3 storage without swizzle", {2, true, false, true, true, true}, 59, GL_BGRA8_EXT, GL_BGRA_EXT,
            GL_UNSIGNED_BYTE, true},
        {"BGRA8 on desktop without swizzle", {6, true, false, true, true, true}, 59, GL_RGBA8, GL_BGRA_EXT,
            GL_UNSIGNED_BYTE, true},
        {"BGRA8 at ES2 with swizzle, no storage", {1, true, true, false, true, true}, 59, GL_RGBA, GL_RGBA,
            GL_UNSIGNED_BYTE, false},
        {"D24S8 without packed depth-stencil", {1, false, false, false, false, true}, 92, GL_DEPTH_COMPONENT24,
            GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false},
        {"D24S8 without depth 24", {1, false, false, false, false, false}, 92, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT,
            GL_UNSIGNED_SHORT, false},
        {"D24S8 packed", {5, true, true, true, true, true}, 142, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
            GL_UNSIGNED_INT_24_8, true},
        {"ETC1 at ES2", {1, false, false, false, false, false}, 118, GL_ETC1_RGB8_OES, 0, 0, false},
        {"ETC1 above ES2", {5, true, true, true, true, true}, 118, GL_COMPRESSED_RGB8_ETC2, 0, 0, true},
        {"sRGB at ES2 without storage", {1, false, false, false, false, false}, 4, GL_SRGB_ALPHA_EXT, GL_RGBA,
            GL_UNSIGNED_BYTE, false},
        {"half float at ES2", {1, false, false, false, false, false}, 48, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES,
            false},
        {"luminance never takes storage", {5, true, true, true, true, true}, 53, GL_LUMINANCE, GL_LUMINANCE,
            GL_UNSIGNED_BYTE, false},
        {"alpha without swizzle", {1, false, false, true, false, false}, 54, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE,
            false},
    };
    for (const Case& c : cases)
    {
        // Held in a named variable so that the row taken from it stays valid through the checks.
        const TranslateGLES translate = Build(c.caps);
        const FormatDescGLES& row = translate.GetFormat(c.format);
        EXPECT_EQ(c.internal, row.internalFormat) << c.what;
        EXPECT_EQ(c.external, row.externalFormat) << c.what;
        EXPECT_EQ(c.type, row.type) << c.what;
        // Masked because the flags may carry other bits, then reduced to a bool to compare with
        // the table.
        EXPECT_EQ(c.storage, (row.flags & kFormatUsesStorage) != 0) << c.what;
    }
    // With all five capabilities on, a missing row cannot be blamed on the device: these numbers
    // have no GL format, which the table marks with internal format 0.
    const TranslateGLES es3 = Build({5, true, true, true, true, true});
    for (GraphicsFormat none : {0u, 77u, 80u, 86u, 141u, 144u})
        EXPECT_EQ(0u, es3.GetFormat(none).internalFormat) << none;
}

// The two translators sit at opposite ends, one with the flags all off and one with them all on,
// so paired checks show what the capabilities change.
TEST(TranslateGLES, VertexFormatsLookupsAndTargets)
{
    const TranslateGLES es2 = Build({1, false, false, false, false, false});
    const TranslateGLES es3 = Build({5, true, true, true, true, true});
    // GL_HALF_FLOAT_OES and GL_HALF_FLOAT are different enum values, and ES2 knows only the first
    // for vertex data.
    EXPECT_EQ(static_cast<GLenum>(GL_HALF_FLOAT_OES), es2.GetVertexFormat(1).type);
    EXPECT_EQ(static_cast<GLenum>(GL_HALF_FLOAT), es3.GetVertexFormat(1).type);
    // Compares the whole flag word, so a normalized format must not be marked as integer too, nor
    // the integer one below as normalized.
    EXPECT_EQ(static_cast<uint32_t>(kVertexFormatNormalized), es3.GetVertexFormat(2).flags);
    EXPECT_EQ(static_cast<uint32_t>(kVertexFormatInteger), es3.GetVertexFormat(11).flags);
    EXPECT_EQ(0u, es2.GetVertexFormat(11).flags);  // plain, converted to float
    // ES2 has no separate read and draw targets, so index 1 has to fall back to the common one.
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER), es2.GetFramebufferTarget(1));
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE), es3.GetLabelType(kObjectTexture));

    // Multisample targets share the dimension of their single-sample forms, 2 or 5. A target
    // without a texture dimension gives -1, so a caller has to test for that before using it as an
    // index.
    struct Target
    {
        GLenum target;
        int dimension;
    } targets[] = {{GL_TEXTURE_2D, 2}, {GL_TEXTURE_2D_MULTISAMPLE, 2}, {GL_TEXTURE_3D, 3}, {GL_TEXTURE_CUBE_MAP, 4},
        {GL_TEXTURE_2D_ARRAY, 5}, {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 5}, {GL_TEXTURE_CUBE_MAP_ARRAY, 6},
        {GL_TEXTURE_BUFFER, 7}, {GL_TEXTURE_EXTERNAL_OES, -1}, {GL_RENDERBUFFER, -1}};
    // Hexadecimal, so that a failing enum can be looked up in the GL headers.
    for (const Target& t : targets)
        EXPECT_EQ(t.dimension, es3.GetDimension(t.target)) << std::hex << t.target;
    // Shadow, integer and multisample samplers fold onto the dimension of the plain type. A
    // uniform that is no sampler, such as GL_FLOAT_VEC4, gives -1.
    struct Sampler
    {
        GLenum type;
        int dimension;
    } samplers[] = {{GL_SAMPLER_2D_SHADOW, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_3D, 3},
        {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
        {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}, {GL_FLOAT_VEC4, -1}};
    for (const Sampler& s : samplers)
        EXPECT_EQ(s.dimension, es3.GetSamplerDimension(s.type)) << std::hex << s.type;
}

// A round trip: four equal texels go up as a 2x2 image, the texture becomes a framebuffer
// attachment, and one pixel comes back as RGBA8. Channels the format lacks read as 0 and a missing
// alpha as 255, so {200} in format 5 returns {200, 0, 0, 255}.
TEST_F(TranslateGLESTest, UploadedPixelsReadBackThroughTheTranslatedFormats)
{
    InitApi();
    ApiGLES& api = Api();
    struct Case
    {
        GraphicsFormat format;
        // Bytes stand in memory order: {0x00, 0xF8} is the little-endian word 0xF800, whose top
        // five bits give red 31 of 31 and whose green and blue are 0.
        std::vector<uint8_t> texel;  // one texel as uploaded
        std::vector<uint8_t> rgba;   // what reading it back as RGBA8 gives
    } cases[] = {
        {8, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {5, {200}, {200, 0, 0, 255}},
        {6, {7, 9}, {7, 9, 0, 255}},
        {68, {0x00, 0xF8}, {255, 0, 0, 255}},  // 5:6:5, red only
        {59, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases)
    {
        GLuint texture = api.GenTexture();
        EXPECT_EQ(1, api.CreateTexture(texture, GL_TEXTURE_2D, c.format, 1, 1, 2, 2, 1));
        // Rows are packed without padding. In format 5 a row is 2 bytes, less than GL's default
        // unpack alignment of 4, so the upload has to allow for tight rows.
        std::vector<uint8_t> image;
        for (int i = 0; i < 4; ++i)
            image.insert(image.end(), c.texel.begin(), c.texel.end());
        api.UploadTextureImage(texture, GL_TEXTURE_2D, 0, c.format, 0, 2, 2, 1, static_cast<int>(image.size()),
            image.data());
        const FramebufferNameGLES framebuffer = api.GenFramebuffer();
        // Bound at both indices so that the read target used below refers to this framebuffer.
        api.BindFramebuffer(0, framebuffer);
        api.BindFramebuffer(1, framebuffer);
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Stops the test, because glReadPixels on an incomplete framebuffer is a GL error and
        // would say nothing about the format.
        ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER))
            << c.format;
        std::vector<uint8_t> pixel(4);
        // Reads the far corner, which lies in the second row and so also depends on the row
        // spacing of the upload.
        api.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(c.rgba, pixel) << "format " << c.format;
        EXPECT_TRUE(CheckErrorGLES(api, nullptr, "test", c.format));
        // The window framebuffer is bound again before the deletion, so the name being deleted is
        // no longer in use and the next format starts from the same bindings.
        api.BindFramebuffer(0, kWindowFramebufferGLES);
        api.BindFramebuffer(1, kWindowFramebufferGLES);
        // The deletion takes a pointer to a name it may change, and framebuffer is const, so a
        // copy is passed.
        FramebufferNameGLES deleted = framebuffer;
        api.DeleteFramebuffer(&deleted, kWindowFramebufferGLES);
        api.DeleteTexture(&texture);
    }
}

TEST_F(TranslateGLESTest, CreatedTexturesHaveTheClampedLevelCount)
{
    InitApi();
    ApiGLES& api = Api();
    // The spy records the call and still passes it on: the immutable level count read below comes
    // from GL itself.
    GLES_SPY(api, glTexStorage2D);
    // A 16x16 ETC2 texture asked for 5 levels stops at the 4x4 block: 3 levels.
    GLuint texture = api.GenTexture();
    EXPECT_EQ(3, api.CreateTexture(texture, GL_TEXTURE_2D, 120, 5, 1, 16, 16, 1));
    EXPECT_EQ(GLCall("glTexStorage2D", GL_TEXTURE_2D, 5, GL_COMPRESSED_RGB8_ETC2, 16, 16),
        GLCallLog::Get().Calls().at(0));
    // Storage is made for the 5 levels asked for, while sampling is held to the 3 usable ones by
    // the zero-based last level, 2.
    EXPECT_EQ(2, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL));
    EXPECT_EQ(5, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS));
    // Creating it again changes nothing but the binding.
    GLCallLog::Get().Clear();
    // Immutable storage cannot be specified twice without a GL error, so the empty log matters as
    // much as the level count, which must still be 3.
    EXPECT_EQ(3, api.CreateTexture(texture, GL_TEXTURE_2D, 120, 5, 1, 16, 16, 1));
    EXPECT_TRUE(GLCallLog::Get().Calls().empty());

    // Without a maximum-level parameter the sampled range cannot be limited afterwards, so the
    // storage itself has to stop at 3 levels.
    GetCapsGLES(GetGraphicsCaps()).hasMaxLevelES2 = false;
    GLuint other = api.GenTexture();
    EXPECT_EQ(3, api.CreateTexture(other, GL_TEXTURE_2D, 120, 5, 1, 16, 16, 1));
    EXPECT_EQ(3, TexParameter(api, other, GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS));

    // Unsized luminance takes no immutable storage and makes no GL error; a cube has six faces.
    GLuint luminance = api.GenTexture();
    api.CreateTexture(luminance, GL_TEXTURE_2D, 53, 1, 1, 4, 4, 1);
    GLuint cube = api.GenTexture();
    // An uncompressed 8x8 face has levels of 8, 4, 2 and 1, so none of the 4 is cut off.
    EXPECT_EQ(4, api.CreateTexture(cube, GL_TEXTURE_CUBE_MAP, 8, 4, 1, 8, 8, 1));
    // GL keeps an error pending until it is read, so this one check covers the luminance texture
    // and the cube.
    EXPECT_TRUE(CheckErrorGLES(api, nullptr, "test", 1));
    for (GLuint* name : {&texture, &other, &luminance, &cube})
        api.DeleteTexture(name);
}

// Creating a texture and generating its mips both need it bound, so they borrow the active unit
// and must put back what was there, in GL and in the api's record alike.
TEST_F(TranslateGLESTest, TextureWorkRestoresTheUnitsBinding)
{
    InitApi();
    ApiGLES& api = Api();
    GLuint bound = api.GenTexture();
    api.BindTexture(2, bound, GL_TEXTURE_2D);
    GLuint created = api.GenTexture();
    api.CreateTexture(created, GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1);
    api.GenerateMipmap(created, GL_TEXTURE_2D);
    GLint binding = 0;
    // GL is asked as well as the record: if the two disagreed, a later bind could be skipped as
    // redundant and leave the wrong texture in use.
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(static_cast<GLint>(bound), binding);
    EXPECT_EQ(bound, api.textures[2]);
    // Deleting a texture unbinds it from every unit and keeps the active unit.
    api.BindTexture(5, created, GL_TEXTURE_2D);
    // Unit 2 is made active so that the deletion has to clean up unit 5 while another unit is
    // current.
    api.ActivateTextureUnit(2);
    api.DeleteTexture(&created);
    // The caller's variable becomes kInvalidNameGLES, whereas the unit record becomes 0, the
    // binding GL falls back to when a bound texture is deleted.
    EXPECT_EQ(kInvalidNameGLES, created);
    EXPECT_EQ(0u, api.textures[5]);
    EXPECT_EQ(2u, api.activeTextureUnit);
    api.DeleteTexture(&bound);
}

TEST_F(TranslateGLESTest, SamplingStateFollowsTheCapabilities)
{
    InitApi();
    ApiGLES& api = Api();
    GraphicsCaps& caps = GetGraphicsCaps();
    TextureRecordGLES record = {};
    record.format = 8;
    GLuint texture = api.GenTexture();
    api.CreateTexture(texture, GL_TEXTURE_2D, 8, 2, 1, 4, 4, 1);
    api.BindTexture(0, texture, GL_TEXTURE_2D);
    const TextureSamplingGLES trilinearMirrorOnce = {2, 3, 0, 1, 4, 0.0f, true, 1};

    // The first half checks the extension's own wrap mode, so it means nothing on a device without
    // it.
    ASSERT_TRUE(caps.hasMirrorOnce);
    GLES_SPY(api, glTexParameteri);
    api.SetTextureSampling(record, GL_TEXTURE_2D, trilinearMirrorOnce, 1);
    // Looked up in the call log, so the check does not hang on the driver accepting this enum.
    EXPECT_EQ(1u,
        GLCallLog::Get().Count(
            GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRROR_CLAMP_TO_EDGE_EXT)));
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    // The last argument chooses the sRGB decode: 1 gives GL_DECODE_EXT here, and 0 gives
    // GL_SKIP_DECODE_EXT below.
    EXPECT_EQ(GL_DECODE_EXT, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT));
    caps.hasMirrorOnce = false;
    api.SetTextureSampling(record, GL_TEXTURE_2D, trilinearMirrorOnce, 0);
    // Mirrored repeat is the fallback; it agrees with mirror-once for coordinates from -1 to 1.
    EXPECT_EQ(GL_MIRRORED_REPEAT, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_WRAP_R));
    EXPECT_EQ(GL_SKIP_DECODE_EXT, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT));
    // glGetError hands out one flag per call, so it is read until nothing is left and no error
    // carries over into later checks.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }

    // A float format that cannot be filtered is sampled with point filtering whatever is asked.
    record.format = 52;
    // The decision rests on the record's format and its usage bits; the GL texture itself is still
    // the one made with format 8. Mipmapping survives, but both filters within it turn to nearest.
    caps.formatUsage[52] &= ~(1u << kUsageLinear);
    api.SetTextureSampling(record, GL_TEXTURE_2D, trilinearMirrorOnce, 0);
    EXPECT_EQ(GL_NEAREST, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, TexParameter(api, texture, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));

    // External textures clamp on every axis.
    GLCallLog::Get().Clear();
    api.SetTextureSampling(record, GL_TEXTURE_EXTERNAL_OES, trilinearMirrorOnce, 0);
    EXPECT_EQ(GLCall("glTexParameteri", GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
        GLCallLog::Get().Calls().at(0));
    EXPECT_EQ(GLCall("glTexParameteri", GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
        GLCallLog::Get().Calls().at(1));

    // Sampler objects follow the same rules as texture parameters: mirror-once is still switched
    // off here, so wrap mode 3 becomes mirrored repeat.
    GLuint sampler = api.CreateSampler(GL_TEXTURE_2D, 1, 3, 1, 0, 0, false);
    const auto getSamplerParameter = reinterpret_cast<decltype(&::glGetSamplerParameteriv)>(
        GetGLProcAddress("glGetSamplerParameteriv"));
    GLint wrap = 0, decode = 0;
    getSamplerParameter(sampler, GL_TEXTURE_WRAP_S, &wrap);
    getSamplerParameter(sampler, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
    EXPECT_EQ(GL_MIRRORED_REPEAT, wrap);
    EXPECT_EQ(GL_SKIP_DECODE_EXT, decode);
    api.DeleteSampler(&sampler);
    EXPECT_EQ(kInvalidNameGLES, sampler);
    api.DeleteTexture(&texture);
}

// With a tile of 128, a width of 200 leaves 72 over and is refused, while 256x128 fits. A tile
// size of 0 is refused for any size, and -1 is accepted because 200 and 100 both divide by it
// without remainder.
TEST_F(TranslateGLESTest, SparseTexturesMustBeMultiplesOfTheTileSize)
{
    InitApi();
    ApiGLES& api = Api();
    // Faked entry points let the test choose the tile size and spare it from needing sparse
    // support in the driver.
    api.glGetInternalformativ = &FakeInternalformativ;
    api.glTexParameteri = &IgnoreTexParameteri;
    api.glTexStorage2D = &IgnoreTranslatedTexStorage2D;
    api.glGetTexParameteriv = &FakeSparseLevels;
    // Cleared before the spy goes in, so that no driver function stands behind it.
    api.glTexPageCommitment = nullptr;
    GLES_SPY(api, glTexPageCommitment);
    struct Case
    {
        GLint tile;
        int width, height;
        bool created;
    } cases[] = {{128, 200, 256, false}, {128, 256, 128, true}, {0, 64, 64, false}, {-1, 200, 100, true}};
    for (const Case& c : cases)
    {
        s_FakePageSize = c.tile;
        GLCallLog::Get().Clear();
        LogCapture log;
        int tileWidth = 0, tileHeight = 0, levels = 0;
        EXPECT_EQ(c.created,
            api.CreateSparseTexture(GL_TEXTURE_2D, 5, 8, c.width, c.height, &tileWidth, &tileHeight, &levels))
            << c.tile << " " << c.width;
        // The tile size is reported even when creation is refused.
        EXPECT_EQ(c.tile, tileWidth);
        if (!c.created)
        {
            char expected[200];
            snprintf(expected, sizeof(expected),
                "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                "trying to create texture of size %ix%i",
                c.tile, c.tile, c.width, c.height);
            // Comparing the whole list demands exactly one message with exactly this text.
            EXPECT_EQ(std::vector<std::string>{expected}, log.Messages());
        }
        else
        {
            // Levels 3 and 4 form the mip tail, committed whole.
            EXPECT_EQ(3, levels);
            // Level 3 of the 256x128 texture is 32x16, and that of the 200x100 one is 25x12. The
            // lower bound of 1 keeps a small side from shifting down to 0.
            EXPECT_EQ(GLCall("glTexPageCommitment", GL_TEXTURE_2D, 3, 0, 0, 0, std::max(c.width >> 3, 1),
                          std::max(c.height >> 3, 1), 1, GL_TRUE),
                GLCallLog::Get().Calls().at(0));
        }
    }
}

TEST_F(TranslateGLESTest, CompressedTexturesWithoutStorageAreSpecifiedWithTheirSize)
{
    // Has to precede InitApi, which settles the capabilities; the assertion below confirms that
    // storage is really off.
    SetCommandLine({"no-extensions"});
    InitApi(kGfxLevelES2);
    ApiGLES& api = Api();
    ASSERT_FALSE(GetCapsGLES(GetGraphicsCaps()).hasTextureStorage);
    GLES_SPY(api, glCompressedTexImage2D);
    GLuint texture = api.GenTexture();
    EXPECT_EQ(1, api.CreateTexture(texture, GL_TEXTURE_2D, 118, 1, 1, 8, 8, 1));
    // ETC1 stores a 4x4 block in 8 bytes, so 8x8 is 4 blocks or 32 bytes. The size must be right
    // even though the null pointer supplies no data.
    EXPECT_EQ(GLCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 8, 8, 0, 32,
                  static_cast<const void*>(nullptr)),
        GLCallLog::Get().Calls().at(0));
    EXPECT_TRUE(CheckErrorGLES(api, nullptr, "test", 1));
    // Layered compressed textures need immutable storage, which this device lacks.
    LogCapture log;
    GLuint array = api.GenTexture();
    api.CreateTexture(array, GL_TEXTURE_2D_ARRAY, 118, 1, 1, 8, 8, 2);
    EXPECT_EQ(1u, log.Count());
    // The count is still 1, from the 2D texture above: the array logs its error and makes no such
    // call.
    EXPECT_EQ(1u, GLCallLog::Get().Count("glCompressedTexImage2D"));
    api.DeleteTexture(&texture);
    api.DeleteTexture(&array);
}
