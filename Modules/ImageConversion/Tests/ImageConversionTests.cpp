// Loading PNG and JPEG bytes into textures and encoding textures as PNG, JPEG, TGA and EXR: round
// trips per layout, hostile bytes, the refusals and the script calls.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tinyexr.h>

#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"
#include "Modules/ImageConversion/Fuzz/ImageDecodeFuzzDriver.h"
#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Modules/ImageConversion/Texture2D_EncodeTo.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Textures are engine objects, so the smart pointer releases them through
    // Object::DestroyObject instead of a plain delete. A test that stops at a failed ASSERT still
    // cleans up this way.
    struct ImgConvDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    using ImgConvTexture = std::unique_ptr<Texture2D, ImgConvDeleter>;

    // Starts the engine before producing the object. The texture has no image until InitTexture or
    // a load gives it one, and the refusal test relies on that to get its "Unable to retrieve
    // image reference" case.
    ImgConvTexture ImgConvNewTexture()
    {
        Physics2DTests::EnsureEngineStarted();
        return ImgConvTexture(static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    // A texture of the format whose level-0 bytes follow a pattern (alpha bytes included).
    ImgConvTexture ImgConvPatternTexture(int width, int height, int32_t format, bool mips = false)
    {
        ImgConvTexture t = ImgConvNewTexture();
        EXPECT_TRUE(t->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
        ImageReference level;
        EXPECT_TRUE(t->GetWritableImageReference(&level, 0, 0));
        // Here x counts bytes, not pixels, and covers the whole row stride. Row 0 starts 5, 34,
        // 63, 92 and row 1 starts at 76; sums above 255 wrap. Neighbouring channels, pixels and
        // rows differ, so a swapped channel or a flipped row shows up in the comparisons.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < level.rowBytes; ++x)
                level.GetRow(y)[x] = uint8_t(x * 29 + y * 71 + 5);
        return t;
    }

    // The meaning of flags depends on kind: the tests pass a quality for JPEG and the EXR flag
    // bits for EXR. A failed encode is recorded without stopping the test, and whatever was
    // written is still returned.
    std::vector<uint8_t> ImgConvEncode(Texture2D& texture, int32_t kind, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> out(kMemImage);
        EXPECT_TRUE(ImageConversion::EncodeTo(texture, out, kind, flags));
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    // The reference points into the texture's own storage, so writing through it changes the
    // picture. Ask for it again after a load, which may have replaced that storage.
    ImageReference ImgConvLevel(Texture2D& texture)
    {
        ImageReference level;
        EXPECT_TRUE(texture.GetWritableImageReference(&level, 0, 0));
        return level;
    }

    // RGBA of one pixel of an 8-bit layout.
    void ImgConvRgba(const ImageReference& image, int x, int y, uint8_t out[4])
    {
        // Row 0 is the bottom of the picture. Going through this helper lets textures of different
        // layouts be compared pixel by pixel in one channel order.
        const uint8_t* p = image.GetRow(y) + x * GetBytesPerPixelOfTextureFormat(image.format);
        switch (image.format)
        {
            // There is no stored alpha, so the pixel counts as opaque; this matches the 255
            // expected after such a texture has been through PNG.
            case kTexFormatRGB24: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
            case kTexFormatRGBA32: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3]; break;
            // Alpha comes first in memory, so the colours start at byte 1.
            case kTexFormatARGB32: out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0]; break;
            case kTexFormatBGRA32: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; break;
            // FAIL returns from the enclosing function, which GoogleTest allows only where the
            // return type is void. That is why the result goes through out.
            default: FAIL() << "layout " << image.format;
        }
    }

    // A PNG written with libpng's own interface: rows top first, with an optional palette and tRNS.
    std::vector<uint8_t> ImgConvLowLevelPng(int width, int height, int colorType, int bitDepth,
        const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {},
        const std::vector<uint8_t>& transparency = {})
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The vector is handed to libpng as its I/O pointer and the callback appends each block to
        // it. The lambda captures nothing, since libpng takes a plain function pointer. No flush
        // function is needed for memory.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n) {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Palette and transparency must be set on info before png_write_info, which writes the
        // chunks that precede the image data. Transparency may have fewer entries than the
        // palette; the remaining entries are opaque.
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!transparency.empty())
            png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
        png_write_info(png, info);
        // Each row holds packed samples as the bit depth lays them out: four 4-bit pixels take two
        // bytes. A row that is too short would make libpng read past its end.
        for (const std::vector<uint8_t>& row : rows)
            png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // The RGBA pixels of a PNG, top row first, through libpng's simple reader.
    std::vector<uint8_t> ImgConvReadPng(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height)
    {
        // The simplified reader wants a zeroed structure with its version set. If the header
        // cannot be read, the result is empty and width and height keep the caller's values.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> pixels;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return pixels;
        // Set between the two read calls: the size computed below depends on it, and the finishing
        // call converts the pixels to it.
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, top row first. A failure clears the pixels,
        // so callers detect it by the size of the result.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            pixels.clear();
        width = image.width;
        height = image.height;
        return pixels;
    }

    // The size and format checks come first and leave the helper on failure, so the comparison of
    // 8 * 8 * 3 = 192 bytes runs only on an image that has them. Leaving the helper does not end
    // the calling test.
    void ImgConvExpectPlaceholder(Texture2D& texture)
    {
        ASSERT_EQ(8, texture.GetDataWidth());
        ASSERT_EQ(8, texture.GetDataHeight());
        ASSERT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
        const ImageReference level = ImgConvLevel(texture);
        EXPECT_EQ(0, std::memcmp(level.image, ImageConversion::GetPlaceholderImage(), 8 * 8 * 3));
    }

    class ImageConversionTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are shared state, so they are saved before being changed and put
            // back in TearDown. The device member exists before SetUp and outlives TearDown, so
            // both happen while it is in place.
            m_SavedCaps = GetGraphicsCaps();
            // The layouts these tests use, sampled in either colour space (scripts check the sRGB form).
            for (int32_t format : {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32,
                     kTexFormatRGBAFloat, kTexFormatRGBFloat})
                for (bool sRGB : {false, true})
                    GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(format, sRGB)] |= 1u << kUsageSample;
        }
        void TearDown() override { GetGraphicsCaps() = m_SavedCaps; }

        ScopedRecordingGfxDevice m_Device;
        GraphicsCaps m_SavedCaps;
    };
}

// Every 8-bit layout encodes to PNG and loads back as ARGB32 with the same pixels; alpha survives only
// for layouts that have it. The PNG's first row is the texture's top row.
TEST_F(ImageConversionTest, PngRoundTripsEveryLayout)
{
    for (int32_t format : {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32})
    {
        SCOPED_TRACE(format);
        // With 7 x 5 pixels, an RGB24 row is 21 bytes, not a multiple of 4, and width differs from
        // height. A wrong row stride or swapped dimensions would therefore show.
        ImgConvTexture source = ImgConvPatternTexture(7, 5, format);
        const std::vector<uint8_t> png = ImgConvEncode(*source, kTextureEncodePNG);
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(0x89, png[0]);

        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> top = ImgConvReadPng(png, w, h);
        ASSERT_EQ(7u * 5u * 4u, top.size());
        uint8_t expected[4];
        // Row 4 is the top one of five. For RGBA32 its first byte is 4 * 71 + 5 = 289, which wraps
        // to 33, so the PNG must begin with the pixel 33, 62, 91, 120.
        ImgConvRgba(ImgConvLevel(*source), 0, 4, expected);
        EXPECT_EQ(0, std::memcmp(expected, top.data(), format == kTexFormatRGB24 ? 3 : 4));

        ImgConvTexture loaded = ImgConvNewTexture();
        // The fourth argument, 0, is the compression mode and the last one keeps the texture
        // readable, which the pixel comparison below needs.
        ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*loaded, png.data(), png.size(), 0, false));
        ASSERT_EQ(kTexFormatARGB32, loaded->GetTextureFormat());
        ASSERT_EQ(7, loaded->GetDataWidth());
        ASSERT_EQ(5, loaded->GetDataHeight());
        const ImageReference a = ImgConvLevel(*source), b = ImgConvLevel(*loaded);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
            {
                // Both sides are brought to RGBA first, since the loaded texture is ARGB32
                // whatever the layout of the source.
                uint8_t pa[4], pb[4];
                ImgConvRgba(a, x, y, pa);
                ImgConvRgba(b, x, y, pb);
                ASSERT_EQ(0, std::memcmp(pa, pb, 4)) << x << "," << y;
            }
    }
}

// JPEG keeps the picture within the codec's error; TGA stores the bottom row first with blue first;
// EXR stores floats (or halves) as B, G, R(, A) planes top row first, compressed as its flags say.
TEST_F(ImageConversionTest, JpegTgaAndExrEncodeThePixels)
{
    // A smooth picture, so that quality 95 stays close.
    ImgConvTexture smooth = ImgConvNewTexture();
    ASSERT_TRUE(smooth->InitTexture(16, 16, kTexFormatRGB24, 0));
    ImageReference level = ImgConvLevel(*smooth);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = level.GetRow(y) + x * 3;
            // The largest value is 15 * 16 = 240, so nothing wraps and neighbouring pixels differ
            // by at most 16 in a channel. The wrapping pattern used elsewhere has sharp jumps that
            // JPEG would blur.
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = 128;
        }
    const std::vector<uint8_t> jpeg = ImgConvEncode(*smooth, kTextureEncodeJPG, 95);
    ASSERT_EQ(0xFF, jpeg[0]);
    ImgConvTexture loaded = ImgConvNewTexture();
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*loaded, jpeg.data(), jpeg.size(), 0, false));
    ASSERT_EQ(kTexFormatRGB24, loaded->GetTextureFormat());
    const ImageReference back = ImgConvLevel(*loaded);
    // Tracks the largest difference of any single channel rather than an average, so one badly
    // wrong pixel is enough to fail.
    int worst = 0;
    for (int y = 0; y < 16; ++y)
        for (int i = 0; i < 16 * 3; ++i)
            worst = std::max(worst, std::abs(int(back.GetRow(y)[i]) - int(level.GetRow(y)[i])));
    EXPECT_LE(worst, 12);

    ImgConvTexture rgba = ImgConvPatternTexture(3, 2, kTexFormatRGBA32);
    const std::vector<uint8_t> tga = ImgConvEncode(*rgba, kTextureEncodeTGA);
    // An 18-byte header and 24 bytes of pixels make 42, which leaves no room for a footer or row
    // padding.
    ASSERT_EQ(18u + 3 * 2 * 4, tga.size());
    // The 3 and the 2 near the end are the width and height, low byte first, and 32 is the bits
    // per pixel.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0};
    EXPECT_EQ(0, std::memcmp(header, tga.data(), 18));
    const uint8_t* bottom = ImgConvLevel(*rgba).GetRow(0);
    // The bottom row starts 5, 34, 63, 92 as red, green, blue and alpha, so the file must continue
    // 63, 34, 5, 92 after its header.
    EXPECT_EQ(bottom[2], tga[18]);
    EXPECT_EQ(bottom[1], tga[19]);
    EXPECT_EQ(bottom[0], tga[20]);
    EXPECT_EQ(bottom[3], tga[21]);

    ImgConvTexture hdr = ImgConvNewTexture();
    ASSERT_TRUE(hdr->InitTexture(4, 3, kTexFormatRGBAFloat, 0));
    ImageReference floats = ImgConvLevel(*hdr);
    // Four pixels of four channels make 16 floats a row. The values run from 0.125 to 47 * 0.25 +
    // 0.125 = 11.875 and all differ, so a misplaced row or channel cannot match.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i)
            reinterpret_cast<float*>(floats.GetRow(y))[i] = float(y * 16 + i) * 0.25f + 0.125f;
    struct
    {
        // Two cases set several compression bits to pin down which wins: 0x7 has ZIP and RLE and
        // expects ZIP, 0xC has RLE and PIZ and expects RLE. The cases without bit 0x1 also cover
        // half floats.
        uint32_t flags;
        int compression;
    } exrCases[] = {{0x1, TINYEXR_COMPRESSIONTYPE_NONE}, {0x0, TINYEXR_COMPRESSIONTYPE_NONE},
        {0x1 | 0x6, TINYEXR_COMPRESSIONTYPE_ZIP}, {0x4 | 0x8, TINYEXR_COMPRESSIONTYPE_RLE},
        {0x8, TINYEXR_COMPRESSIONTYPE_PIZ}};
    for (const auto& c : exrCases)
    {
        SCOPED_TRACE(c.flags);
        const std::vector<uint8_t> exr = ImgConvEncode(*hdr, kTextureEncodeEXR, c.flags);
        EXRVersion version;
        // tinyexr needs the version before it can parse the header, and the header structure must
        // be initialised before parsing fills it.
        ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromMemory(&version, exr.data(), exr.size()));
        EXRHeader parsed;
        InitEXRHeader(&parsed);
        const char* error = nullptr;
        ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromMemory(&parsed, &version, exr.data(), exr.size(), &error));
        EXPECT_EQ(c.compression, parsed.compression_type);
        ASSERT_EQ(4, parsed.num_channels);
        // EXR keeps its channels sorted by name, giving A, B, G, R: alpha is at index 0 and red at
        // index 3.
        EXPECT_STREQ("A", parsed.channels[0].name);
        EXPECT_STREQ("R", parsed.channels[3].name);
        EXPECT_EQ((c.flags & 1) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF, parsed.pixel_types[0]);
        FreeEXRHeader(&parsed);
        float* rgbaOut = nullptr;
        int w = 0, h = 0;
        // This call returns RGBA floats whichever type the file stores, so one comparison serves
        // both the float and the half cases.
        ASSERT_EQ(TINYEXR_SUCCESS, LoadEXRFromMemory(&rgbaOut, &w, &h, exr.data(), exr.size(), &error));
        ASSERT_EQ(4, w);
        ASSERT_EQ(3, h);
        // Top row first: the file's first pixel is the texture's last stored row.
        const float* top = reinterpret_cast<const float*>(floats.GetRow(2));
        // Compares one pixel. Row 2 starts at value index 32, so 8.125, 8.375, 8.625 and 8.875 are
        // expected: exactly for floats, within 0.02 for halves.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(top[i], rgbaOut[i], (c.flags & 1) ? 0.0f : 0.02f);
        // tinyexr allocates the pixels with malloc and leaves them to the caller to free.
        std::free(rgbaOut);
    }
}

// Bytes that are no image this decodes (or none) leave the 8 x 8 placeholder and still answer true; a
// cut JPEG still decodes (the reader ends it); huge sizes are refused by the texture.
TEST_F(ImageConversionTest, HostileBytesLeaveThePlaceholder)
{
    ImgConvTexture source = ImgConvPatternTexture(9, 6, kTexFormatRGB24);
    const std::vector<uint8_t> png = ImgConvEncode(*source, kTextureEncodePNG);
    const std::vector<uint8_t> jpeg = ImgConvEncode(*source, kTextureEncodeJPG, 75);

    std::vector<uint8_t> notPng = png;
    // PNG files start with 0x89 and JPEG files with 0xFF, so this value matches neither.
    notPng[0] = 0x88;
    std::vector<uint8_t> badCrc = png;
    badCrc[20] ^= 0x40;  // inside the header chunk: width changes, CRC errors pass quietly
    std::vector<uint8_t> corruptData = png;
    // Stops 12 bytes before the end, which keeps the closing IEND chunk whole; the damage is
    // confined to what comes before it.
    for (size_t i = 40; i < corruptData.size() - 12; ++i)
        corruptData[i] = uint8_t(i * 131);
    // A valid header chunk claiming 20000 x 20000.
    std::vector<uint8_t> huge(png.begin(), png.begin() + 33);
    // The first 33 bytes are the 8-byte signature and the 25-byte header chunk. Width sits at 16
    // to 19 and height at 20 to 23, high byte first; 0x4E20 is 20000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20, huge[20] = 0, huge[21] = 0, huge[22] = 0x4E,
    huge[23] = 0x20;
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12.
    // It is stored high byte first at 29 to 32. Recomputing it leaves the claimed size as the only
    // oddity in the header.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    huge[29] = uint8_t(crc >> 24), huge[30] = uint8_t(crc >> 16), huge[31] = uint8_t(crc >> 8), huge[32] = uint8_t(crc);
    huge.insert(huge.end(), png.begin() + 33, png.end());
    std::vector<uint8_t> jpegGarbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};

    struct
    {
        // The log flag is set just for the oversized PNG, whose header is valid so that the size
        // reaches the texture. The two shortened PNGs expect the placeholder even when only the
        // last 12 bytes are gone, unlike the cut JPEG further down.
        const char* name;
        std::vector<uint8_t> bytes;
        bool logsOutOfRange;
    } cases[] = {
        {"empty", {}, false},
        {"one 0xFF", {0xFF}, false},
        {"first byte changed", notPng, false},
        {"PNG cut in half", std::vector<uint8_t>(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)), false},
        {"PNG without its end", std::vector<uint8_t>(png.begin(), png.end() - 12), false},
        {"PNG image data scrambled", corruptData, false},
        {"PNG of 20000 x 20000", huge, true},
        {"JPEG header only", jpegGarbage, false},
        {"text", {'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as 4 x 4 RGBA32, which differs from the placeholder in both size and format, so
        // finding the placeholder proves that the load replaced the picture.
        ImgConvTexture t = ImgConvPatternTexture(4, 4, kTexFormatRGBA32);
        // A new capture for each case, so a message from an earlier one cannot satisfy or break
        // the check below.
        LogCapture log;
        EXPECT_TRUE(ImageConversion::LoadImageIntoTexture(*t, c.bytes.data(), c.bytes.size(), 0, false));
        ImgConvExpectPlaceholder(*t);
        EXPECT_EQ(c.logsOutOfRange, log.Contains("Texture has out of range width / height"));
    }
    // No data at all.
    ImgConvTexture none = ImgConvNewTexture();
    // A null pointer with size 0 is what the script call may pass for a null array.
    EXPECT_TRUE(ImageConversion::LoadImageIntoTexture(*none, nullptr, 0, 0, false));
    ImgConvExpectPlaceholder(*none);

    // A corrupted header CRC is read quietly; the picture is the changed width's.
    ImgConvTexture crcTexture = ImgConvNewTexture();
    EXPECT_TRUE(ImageConversion::LoadImageIntoTexture(*crcTexture, badCrc.data(), badCrc.size(), 0, false));
    EXPECT_EQ(kTexFormatRGB24, crcTexture->GetTextureFormat());

    // A JPEG cut inside its scan (after the start-of-scan marker) still decodes to the full size.
    size_t scan = 0;
    // Finds the first 0xFF 0xDA pair. Zero can stand for "not found" because a JPEG begins with
    // its start-of-image marker, so no scan starts there.
    for (size_t i = 0; i + 1 < jpeg.size() && scan == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i;
    ASSERT_NE(0u, scan);
    // Keeps the headers and tables before the marker and half of what follows. Cutting earlier
    // would remove what the decoder needs to know the size.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan + (jpeg.size() - scan) / 2));
    ImgConvTexture cutTexture = ImgConvNewTexture();
    EXPECT_TRUE(ImageConversion::LoadImageIntoTexture(*cutTexture, cut.data(), cut.size(), 0, false));
    EXPECT_EQ(9, cutTexture->GetDataWidth());
    EXPECT_EQ(6, cutTexture->GetDataHeight());
    EXPECT_EQ(kTexFormatRGB24, cutTexture->GetTextureFormat());
}

// Mutated PNGs and JPEGs through both decoders: never a write past the image (the fuzz target's check).
TEST_F(ImageConversionTest, MutatedImagesKeepTheDecodersInBounds)
{
    // A fixed seed gives the same random sequence on each run, so the mutation number in a failure
    // message leads back to the same bytes.
    std::mt19937 random(20261219);
    const std::vector<std::vector<uint8_t>> seeds = image_decode_fuzz::Seeds();
    LogCapture quiet;
    // Must hold before the loop, which takes a remainder by the seed count. With three seeds, each
    // one is mutated 200 times.
    ASSERT_EQ(3u, seeds.size());
    for (int i = 0; i < 600; ++i)
    {
        // A copy, because Mutate changes the bytes in place and the seed is used again three
        // rounds later.
        std::vector<uint8_t> bytes = seeds[size_t(i) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        // Null means the run passed; otherwise the pointer is the text of what went wrong, which
        // the assertion prints.
        const char* failure = image_decode_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_EQ(nullptr, failure) << failure << " (mutation " << i << ")";
    }
}

// Grey below 8 bits expands to grey RGB with opaque alpha; a palette's transparency becomes alpha.
TEST_F(ImageConversionTest, GreyAndPalettePngsExpandToArgb)
{
    // 4-bit grey: 0x0, 0x5, 0xA, 0xF -> 0, 85, 170, 255.
    const std::vector<uint8_t> grey = ImgConvLowLevelPng(4, 1, PNG_COLOR_TYPE_GRAY, 4, {{0x05, 0xAF}});
    ImgConvTexture t = ImgConvNewTexture();
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*t, grey.data(), grey.size(), 0, false));
    ASSERT_EQ(kTexFormatARGB32, t->GetTextureFormat());
    // Alpha comes first in ARGB32, so each group of four is 255 followed by the grey value three
    // times.
    const uint8_t expectedGrey[16] = {255, 0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(expectedGrey, ImgConvLevel(*t).image, 16));

    // Two palette colours but one transparency entry: index 0 gets alpha 77, and index 1, which
    // has no entry, stays opaque at 255.
    const std::vector<uint8_t> paletted = ImgConvLowLevelPng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}},
        {{10, 20, 30}, {40, 50, 60}}, {77});
    // Reuses the texture that holds the 4 x 1 grey picture, so this load also has to shrink it to
    // 2 x 1.
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*t, paletted.data(), paletted.size(), 0, false));
    const uint8_t expectedPalette[8] = {77, 10, 20, 30, 255, 40, 50, 60};
    EXPECT_EQ(0, std::memcmp(expectedPalette, ImgConvLevel(*t).image, 8));
}

// A texture already of the image's size and format keeps its storage (and its mips, rebuilt); one of
// another format is reinitialised.
TEST_F(ImageConversionTest, AMatchingTextureKeepsItsStorage)
{
    ImgConvTexture source = ImgConvPatternTexture(10, 20, kTexFormatRGBA32);
    const std::vector<uint8_t> png = ImgConvEncode(*source, kTextureEncodePNG);

    // ARGB32 is the format PNGs load as, so size and format already match and only the pixels
    // should change. The mip chain is there to check that it survives too.
    ImgConvTexture same = ImgConvPatternTexture(10, 20, kTexFormatARGB32, true);
    // Taken before the load; an unchanged address afterwards shows that the pixels were written
    // into the existing buffer.
    const uint8_t* storage = same->GetSharedTextureData()->m_Data.data();
    const int mips = same->GetMipmapCount();
    ASSERT_GT(mips, 1);
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*same, png.data(), png.size(), 0, false));
    EXPECT_EQ(storage, same->GetSharedTextureData()->m_Data.data());
    EXPECT_EQ(mips, same->GetMipmapCount());
    const SharedTextureData* data = same->GetSharedTextureData();
    ImgConvTexture other = ImgConvPatternTexture(10, 20, kTexFormatRGBA32);
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(*other, png.data(), png.size(), 0, false));
    EXPECT_EQ(kTexFormatARGB32, other->GetTextureFormat());
    // Both textures must now hold the same picture, whichever way they got their storage. Only
    // level 0 is compared, 10 * 20 * 4 = 800 bytes, because just the first texture was created
    // with mips.
    EXPECT_EQ(0, std::memcmp(data->m_Data.data(), other->GetSharedTextureData()->m_Data.data(), 10 * 20 * 4));
}

// The refusals of the encoder, each with its message.
TEST_F(ImageConversionTest, EncodeToRefusesWhatItCannotWrite)
{
    ImgConvTexture rgb = ImgConvPatternTexture(4, 4, kTexFormatRGB24);
    ImgConvTexture empty = ImgConvNewTexture();
    struct
    {
        // Each case fails for a different reason: 8-bit pixels where EXR wants floats, a kind that
        // names no encoder, and a texture that was never given an image.
        Texture2D* texture;
        int32_t kind;
        const char* message;
    } cases[] = {
        {rgb.get(), kTextureEncodeEXR,
            "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."},
        {rgb.get(), 7, "Failed to encode to <Unknown 'TextureEncodeFormat' value>"},
        {empty.get(), kTextureEncodePNG, "Unable to retrieve image reference"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        dynamic_array<uint8_t> out(kMemImage);
        EXPECT_FALSE(ImageConversion::EncodeTo(*c.texture, out, c.kind, 0));
        EXPECT_TRUE(log.Contains(c.message)) << testing::PrintToString(log.Messages());
        // A refusal must leave the buffer untouched, so a caller cannot mistake leftover bytes for
        // a file.
        EXPECT_TRUE(out.empty());
    }

    // A compressed texture (ETC).
    ImgConvTexture compressed = ImgConvNewTexture();
    // Unlike the empty texture above, this one is initialised, so the refusal comes from its
    // format and not from a missing image.
    ASSERT_TRUE(compressed->InitTexture(8, 8, 34, 0));
    LogCapture log;
    dynamic_array<uint8_t> out(kMemImage);
    EXPECT_FALSE(ImageConversion::EncodeTo(*compressed, out, kTextureEncodePNG, 0));
    EXPECT_TRUE(log.Contains(
        "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."));
}

// Through the script calls: a null texture raises ArgumentNullException, markNonReadable makes a later
// EncodeToPNG raise the not-readable ArgumentException, and a readable texture's PNG loads back.
TEST_F(ImageConversionTest, TheScriptCallsLoadEncodeAndRefuseNonReadableTextures)
{
    // The managed runtime has to run before the module's manager is created and before any managed
    // object is made.
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.ImageConversionModule.dll");
    using LudexEngine::ImageConversion;
    // Runs an action and returns "Name: message" for a managed exception, or "(none)" if nothing
    // was thrown. Characters are narrowed one by one, which is enough for the plain ASCII messages
    // compared here.
    auto raised = [](auto&& action) -> std::string {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            auto* ex = static_cast<System::Exception*>(exception.Get());
            std::string text = std::string(ex->klass->name) + ": ";
            if (System::String* message = ex->_message.Get())
                for (int32_t i = 0; i < message->length; ++i)
                    text += char(message->chars[i]);
            return text;
        }
        return "(none)";
    };
    ostrel::Ref<LudexEngine::Texture2D> texture = ostrel::New<LudexEngine::Texture2D>(3, 2,
        LudexEngine::TextureFormat::RGBA32, false);
    ostrel::Ref<ostrel::Array<uint8_t>> png = ImageConversion::EncodeToPNG(texture);
    ASSERT_TRUE(png);
    EXPECT_EQ(0x89, (*png)[0]);
    // Encoding a null texture answers null without an exception, whereas loading into one raises.
    // Only the first 21 characters are compared below, the length of the exception's name, so the
    // wording of its message does not matter.
    EXPECT_EQ(nullptr, ImageConversion::EncodeToPNG(nullptr));
    EXPECT_EQ("ArgumentNullException", raised([&] { ImageConversion::LoadImage(nullptr, png); }).substr(0, 21));

    ostrel::Ref<LudexEngine::Texture2D> target = ostrel::New<LudexEngine::Texture2D>(2, 2,
        LudexEngine::TextureFormat::RGB24, false);
    EXPECT_TRUE(ImageConversion::LoadImage(target, png));
    // The target was 2 x 2 RGB24, so a width of 3 and ARGB32 show that it took on the size and
    // format of the PNG.
    EXPECT_EQ(3, target->get_width());
    EXPECT_EQ(LudexEngine::TextureFormat::ARGB32, target->get_format());
    // A null array still returns true and leaves the 8 x 8 placeholder, as empty bytes do in the
    // native call.
    EXPECT_TRUE(ImageConversion::LoadImage(target, nullptr));
    EXPECT_EQ(8, target->get_width());

    // Comes last among the loads because it gives up the readable pixels, after which the encode
    // below has to raise.
    EXPECT_TRUE(ImageConversion::LoadImage(target, png, true));
    EXPECT_FALSE(target->get_isReadable());
    EXPECT_EQ("ArgumentException: Texture '' is not readable, the texture memory can not be accessed from scripts. "
              "You can make the texture readable in the Texture Import Settings.",
        raised([&] { ImageConversion::EncodeToPNG(target); }));
    // The textures are destroyed before the manager they were used under.
    LudexEngine::Object::DestroyImmediate(texture);
    LudexEngine::Object::DestroyImmediate(target);
    Object::DestroyObject(mono);
}
