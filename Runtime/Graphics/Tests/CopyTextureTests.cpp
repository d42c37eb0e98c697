/*
 * Exercises texture copies and conversions against a device that writes down copy calls instead of
 * performing them, so a test can compare three results: the return value, the logged message and
 * the list of device calls. Readable textures also carry CPU pixels, and the tests check when
 * those follow the device copy and when they stay as they were. The fixture installs the device
 * and adjusts the global capabilities before a test body, then puts both back afterwards. Refused
 * calls are expected to leave the device list untouched. Tests that change the active colour space
 * or use the render buffer pool clean those up themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Video/BaseWebCamTexture.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Turns copy calls into strings in call order. The element and region forms leave out the
    // texture ids, and the region form also leaves out elements and mips, so expectations can be
    // written as fixed text. A test that needs a fresh list clears copies itself.
    class CopyRecordingDevice : public RecordingGfxDevice
    {
    public:
        void CopyTexture(TextureID source, TextureID destination) override
        {
            copies.push_back("CopyTexture(" + std::to_string(source) + "," + std::to_string(destination) + ")");
        }
        void CopyTextureElement(TextureID, int sourceElement, int sourceMip, TextureID, int destinationElement,
            int destinationMip) override
        {
            copies.push_back("CopyTextureElement(" + std::to_string(sourceElement) + "," + std::to_string(sourceMip) +
                "," + std::to_string(destinationElement) + "," + std::to_string(destinationMip) + ")");
        }
        // The text holds source x and y, then width and height, then destination x and y. A 4 x 5
        // block from (2,3) to (9,1) reads "CopyTextureRegion(2,3,4,5,9,1)".
        void CopyTextureRegion(TextureID, int, int, int sourceX, int sourceY, int width, int height, TextureID, int,
            int, int destinationX, int destinationY) override
        {
            copies.push_back("CopyTextureRegion(" + std::to_string(sourceX) + "," + std::to_string(sourceY) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(destinationX) + "," +
                std::to_string(destinationY) + ")");
        }
        std::vector<std::string> copies;
    };

    // Engine objects go through Object::DestroyObject rather than delete, so a plain unique_ptr
    // would end them the wrong way.
    struct CopyDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    template<class T>
    using CopyPtr = std::unique_ptr<T, CopyDeleter>;

    template<class T>
    CopyPtr<T> Produce()
    {
        return CopyPtr<T>(
            static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    // Fills the whole data block, mips included, with (i * 3 + seed) mod 256. Two textures with
    // different small seeds therefore differ at each shared byte index, and an equal byte after a
    // copy shows that the copy wrote it. With seed 1 the bytes start 1, 4, 7 and byte 85 wraps to
    // 0.
    CopyPtr<Texture2D> Readable(int width, int height, TextureFormat format, bool mips, uint8_t seed)
    {
        CopyPtr<Texture2D> t = Produce<Texture2D>();
        EXPECT_TRUE(t->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
        SharedTextureData* data = const_cast<SharedTextureData*>(t->GetSharedTextureData());
        for (size_t i = 0; i < data->m_Data.size(); ++i)
            data->m_Data[i] = uint8_t(i * 3 + seed);
        return t;
    }

    // A 4 x 2 camera frame in ARGB32; rowPadding bytes follow each row.
    class CopyTestCamera : public BaseWebCamTexture
    {
        LUDEX_DECLARE_OBJECT(CopyTestCamera, BaseWebCamTexture)
    public:
        CopyTestCamera(MemLabelId label, ObjectCreationMode mode) : BaseWebCamTexture(label, mode) {}
        bool IsPlaying() const override { return playing; }
        int GetDataWidth() const override { return 4; }
        int GetDataHeight() const override { return 2; }
        int32_t GetDataFormat() const override { return kTexFormatARGB32; }
        const uint8_t* GetImageBuffer() const override { return frame.data(); }
        int32_t GetRowSize() const override { return 16 + rowPadding; }
        // Must run before the frame is read, since the buffer starts empty. Pixel bytes are 40 * y
        // + 10 * x + c, at most 73, so they cannot be mistaken for the 0xEE padding (238). Pixel
        // (2,1) holds 60, 61, 62, 63. The row stride comes from GetRowSize, so rowPadding has to
        // be set first.
        void Fill(int32_t padding)
        {
            rowPadding = padding;
            frame.assign(2 * size_t(GetRowSize()), 0xEE);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 4; ++c)
                        frame[size_t(y) * size_t(GetRowSize()) + size_t(x * 4 + c)] = uint8_t(40 * y + 10 * x + c);
        }
        bool playing = true;
        int32_t rowPadding = 0;
        std::vector<uint8_t> frame;
    };
    LUDEX_IMPLEMENT_CLASS(CopyTestCamera, BaseWebCamTexture, 900532, "")

    class CopyTextureTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The capabilities are global, so the copy is taken before the writes below; taken
            // later, it would hand the test's limits on to other tests.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 16384;
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().hasNPOT = 2;
            // Or-ing adds render and sample support for this one format and keeps its other usage
            // bits.
            GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            // Both global device pointers are replaced, so calls made through either one reach the
            // recorder.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        // Runs even when an ASSERT ended the test early. The textures a test holds in CopyPtr are
        // gone by now, destroyed while the recorder was still installed, and m_Device itself is
        // destroyed after this, so the globals must stop pointing at it here.
        void TearDown() override
        {
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps() = m_SavedCaps;
        }

        CopyRecordingDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(CopyTextureTest, WholeCopiesCheckTypesSizesAndData)
{
    CopyPtr<Texture2D> a = Readable(512, 512, kTexFormatRGBA32, false, 1);
    CopyPtr<Texture2D> b = Readable(512, 512, kTexFormatRGBA32, false, 2);
    CopyPtr<Texture2D> rgb = Readable(512, 512, kTexFormatRGB24, false, 3);
    CopyPtr<Texture2D> small = Readable(256, 256, kTexFormatRGBA32, false, 4);
    // Created after the textures, so the exact message list below holds just what the copy calls
    // log.
    LogCapture log;
    EXPECT_FALSE(CopyTexture(a.get(), a.get()));
    EXPECT_FALSE(CopyTexture(a.get(), small.get()));
    EXPECT_FALSE(CopyTexture(a.get(), rgb.get()));
    EXPECT_FALSE(CopyTexture(nullptr, a.get()));
    // Messages are compared in call order. The third case has matching dimensions but not matching
    // bytes: 512 * 512 * 4 = 1048576 against 512 * 512 * 3 = 786432.
    const std::vector<std::string> expected = {
        "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.",
        "Graphics.CopyTexture called with mismatching texture sizes (src 512x512x1 dst 256x256x1)",
        "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
        "(srcsize=1048576 dstsize=786432)",
        "Graphics.CopyTexture called with null source texture"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_TRUE(m_Device.copies.empty());

    ASSERT_TRUE(CopyTexture(a.get(), b.get()));
    // Byte 100 was 301 mod 256 = 45 in a and 46 in b, so equality here means that the CPU data was
    // copied as well.
    EXPECT_EQ(a->GetSharedTextureData()->m_Data[100], b->GetSharedTextureData()->m_Data[100]);
    ASSERT_EQ(1u, m_Device.copies.size());

    // A render texture of the same size and mip count: device copy only.
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    // The size matches the 256 x 256 texture; otherwise the copies below would stop at the size
    // check seen above.
    rt->SetWidth(256);
    rt->SetHeight(256);
    const std::vector<uint8_t> before(small->GetSharedTextureData()->m_Data.begin(),
        small->GetSharedTextureData()->m_Data.end());
    // With a render texture on one side there are no CPU pixels to exchange. Both directions
    // succeed and bring the device count from 1 to 3, while the readable texture's CPU bytes keep
    // their earlier content, even where it was the destination.
    EXPECT_TRUE(CopyTexture(rt, small.get()));
    EXPECT_TRUE(CopyTexture(small.get(), rt));
    EXPECT_EQ(3u, m_Device.copies.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), small->GetSharedTextureData()->m_Data.begin()));
    Object::DestroyObject(rt);
}

TEST_F(CopyTextureTest, ElementMipCopiesConvertOrRefuseCompressedData)
{
    CopyPtr<Texture2D> rgba = Readable(8, 8, kTexFormatRGBA32, true, 5);
    CopyPtr<Texture2D> rgb = Readable(8, 8, kTexFormatRGB24, true, 6);
    LogCapture log;
    // Mip 0 to mip 1 of one element passes the identity check and fails on the sizes.
    EXPECT_FALSE(CopyTextureElementMip(rgba.get(), 0, 0, rgba.get(), 0, 1));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 4x4)"));
    // An 8 x 8 texture has mips of 8, 4, 2 and 1 pixels, numbered 0 to 3, so 4 is the first
    // invalid level.
    EXPECT_FALSE(CopyTextureElementMip(rgba.get(), 0, 4, rgb.get(), 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)"));
    EXPECT_FALSE(CopyTextureElementMip(rgba.get(), 1, 0, rgb.get(), 0, 0));
    EXPECT_TRUE(
        log.Contains("Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"));

    // Different formats: the CPU mip is converted, then the device copies.
    ASSERT_TRUE(CopyTextureElementMip(rgba.get(), 0, 1, rgb.get(), 0, 1));
    const SharedTextureData* s = rgba->GetSharedTextureData();
    const SharedTextureData* d = rgb->GetSharedTextureData();
    const uint64_t so = s->GetMipOffset(1), dO = d->GetMipOffset(1);
    // Mip 1 is 4 x 4, hence 16 pixels. They are 4 bytes apart in the source and 3 in the
    // destination; the first three channels carry over and alpha is dropped.
    for (int px = 0; px < 16; ++px)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(s->m_Data[so + px * 4 + c], d->m_Data[dO + px * 3 + c]) << px;
    // One entry in the list also shows that the three refused calls above never got to the device.
    EXPECT_EQ(std::vector<std::string>{"CopyTextureElement(0,1,0,1)"}, m_Device.copies);

    CopyPtr<Texture2D> astc = Produce<Texture2D>();
    ASSERT_TRUE(astc->InitTexture(8, 8, 48, Texture2D::kMipmapMask));
    log.Clear();
    // Readable data cannot be converted into a compressed destination, so the call is refused as a
    // whole. The device count stays at the 1 left by the earlier copy.
    EXPECT_FALSE(CopyTextureElementMip(rgba.get(), 0, 0, astc.get(), 0, 0));
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(log.Messages()[0].find("will not copy readable texture data for compressed formats (destination"),
        std::string::npos);
    EXPECT_EQ(1u, m_Device.copies.size());

    // Whole elements: every mip.
    m_Device.copies.clear();
    // Copying an element without naming a mip issues one device call per level, four for an 8 x 8
    // chain.
    EXPECT_TRUE(CopyTextureElement(rgba.get(), 0, rgb.get(), 0));
    EXPECT_EQ(4u, m_Device.copies.size());
}

TEST_F(CopyTextureTest, RegionCopiesCheckBoundsAndCopyPixels)
{
    CopyPtr<Texture2D> a = Readable(16, 16, kTexFormatRGBA32, false, 7);
    CopyPtr<Texture2D> b = Readable(16, 16, kTexFormatRGBA32, false, 8);
    LogCapture log;
    // Source x is the largest 32-bit int, so x + width does not fit in an int. The bounds check
    // has to reject this without relying on that sum, which could come out negative and look as if
    // it fits.
    EXPECT_FALSE(CopyTextureRegion(a.get(), 0, 0, 2147483647, 0, 1, 1, b.get(), 0, 0, 0, 0));
    // The block fits the source but not the destination: 10 + 8 = 18 is past the width of 16.
    EXPECT_FALSE(CopyTextureRegion(a.get(), 0, 0, 0, 0, 8, 8, b.get(), 0, 0, 10, 0));
    EXPECT_FALSE(CopyTextureRegion(a.get(), 0, 0, -1, 0, 8, 8, b.get(), 0, 0, 0, 0));
    const std::vector<std::string> expected = {
        "Graphics.CopyTexture called with region not fitting in source element (srcX 2147483647, srcY 0, srcWidth "
        "1, srcHeight 1, srcMip 0)",
        "Graphics.CopyTexture called with region not fitting in destination element (dstX 10, dstY 0, srcWidth 8, "
        "srcHeight 8, dstMip 0)",
        "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 8, "
        "srcHeight 8, dstX 0, dstY 0)"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_TRUE(m_Device.copies.empty());

    // An empty region is not an error: with width 0 the call returns true and is still passed on
    // to the device.
    EXPECT_TRUE(CopyTextureRegion(a.get(), 0, 0, 0, 0, 0, 5, b.get(), 0, 0, 0, 0));
    ASSERT_TRUE(CopyTextureRegion(a.get(), 0, 0, 2, 3, 4, 5, b.get(), 0, 0, 9, 1));
    EXPECT_EQ((std::vector<std::string>{"CopyTextureRegion(0,0,0,5,0,0)", "CopyTextureRegion(2,3,4,5,9,1)"}),
        m_Device.copies);
    // Reads the first byte of a pixel, with 16 pixels to a row and 4 bytes to a pixel.
    const auto at = [](const Texture2D& t, int x, int y) { return t.GetSharedTextureData()->m_Data[(y * 16 + x) * 4]; };
    EXPECT_EQ(at(*a, 2, 3), at(*b, 9, 1));
    // The last pixel of the 4 x 5 block: (2 + 3, 3 + 4) in the source lands on (9 + 3, 1 + 4) in
    // the destination. One column further, a holds 143 and b still holds 100, which catches a copy
    // that is too wide.
    EXPECT_EQ(at(*a, 5, 7), at(*b, 12, 5));
    EXPECT_NE(at(*a, 6, 7), at(*b, 13, 5));  // outside the region: unchanged
}

TEST_F(CopyTextureTest, ConversionChecksSupportTargetsAndFormatsBeforeDrawing)
{
    CopyPtr<Texture2D> source = Readable(64, 64, kTexFormatRGBA32, false, 1);
    CopyPtr<Texture2D> rgb = Readable(64, 64, kTexFormatRGB24, false, 2);
    CopyPtr<RenderTexture> target = Produce<RenderTexture>();
    // The pool's count runs for its lifetime: an earlier test may have left it above zero.
    const int createdBefore = GetRenderBufferManager().GetCreatedCount();
    LogCapture log;
    // This mask and the one set below differ in bit 0x10 alone, and conversion is refused as
    // unsupported while that bit is clear.
    GetGraphicsCaps().copyTextureSupport = 0x0F;
    EXPECT_FALSE(ConvertTexture(source.get(), 0, rgb.get(), 0));
    GetGraphicsCaps().copyTextureSupport = 0x1F;
    // The calls also pin the order of the checks. A null source with a render texture destination
    // reports the destination, and a bad source element reports itself although the destination
    // format is unsupported too.
    EXPECT_FALSE(ConvertTexture(nullptr, 0, target.get(), 0));
    EXPECT_FALSE(ConvertTexture(source.get(), 1, rgb.get(), 0));
    EXPECT_FALSE(ConvertTexture(source.get(), 0, rgb.get(), 0));
    const int rgbFormat = int(GetTextureGraphicsFormat(kTexFormatRGB24, false));
    const std::vector<std::string> expected = {"Graphics.ConvertTexture is not supported on the target device.",
        "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.",
        "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)",
        "Unsupported destination format in Graphics.ConvertTexture (" + std::to_string(rgbFormat) +
            "). This is likely because the device does not support this format as a rendertarget format."};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_TRUE(m_Device.copies.empty());
    // An unchanged count means that no temporary render texture was created for a conversion that
    // was then refused.
    EXPECT_EQ(createdBefore, GetRenderBufferManager().GetCreatedCount());
    DestroyRenderBufferManager();
}

// An sRGB array of a linear texture in gamma space renders (and is refused) in the linear format.
TEST_F(CopyTextureTest, ConversionRendersInTheDestinationsTextureFormat)
{
    // The active colour space is global and not covered by the fixture's TearDown, so the test
    // keeps the old value and puts it back at its end.
    const ColorSpace savedSpace = GetActiveColorSpace();
    SetActiveColorSpace(kColorSpaceGamma);
    GetGraphicsCaps().copyTextureSupport = 0x1F;
    GetGraphicsCaps().maxTextureArraySlices = 16;
    GetGraphicsCaps().shaderCaps |= 1u << 10;
    const GraphicsFormat linear = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    const GraphicsFormat srgb = GetSRGBFormat(linear);
    // Render support is removed from both formats so that the conversion is refused whichever it
    // picks. The number in the message then tells which one was chosen.
    GetGraphicsCaps().formatUsage[linear] &= ~(1u << kUsageRender);
    GetGraphicsCaps().formatUsage[srgb] &= ~(1u << kUsageRender);
    CopyPtr<Texture2D> source = Readable(4, 4, kTexFormatRGBA32, false, 1);
    CopyPtr<Texture2DArray> array = Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, srgb, 0, 1));
    array->SetColorSpace(0);
    LogCapture log;
    EXPECT_FALSE(ConvertTexture(source.get(), 0, array.get(), 1));
    EXPECT_EQ(
        std::vector<std::string>{"Unsupported destination format in Graphics.ConvertTexture (" +
            std::to_string(linear) +
            "). This is likely because the device does not support this format as a rendertarget format."},
        log.Messages());
    SetActiveColorSpace(savedSpace);
}

TEST_F(CopyTextureTest, ConversionCopiesEveryMipOfTheTemporaryAndKeepsCpuPixels)
{
    GetGraphicsCaps().copyTextureSupport = 0x1F;
    CopyPtr<Texture2D> source = Readable(64, 32, kTexFormatRGBA32, false, 1);
    CopyPtr<Texture2D> plain = Readable(64, 32, kTexFormatRGBA32, false, 9);
    CopyPtr<Texture2D> mipped = Readable(64, 32, kTexFormatRGBA32, true, 9);
    // ConvertTexture is expected to update the device side alone, so the destination's CPU bytes
    // are kept here for comparison. Source and destination use different seeds, which means a
    // stray CPU copy would show.
    const std::vector<uint8_t> before(plain->GetSharedTextureData()->m_Data.begin(),
        plain->GetSharedTextureData()->m_Data.end());
    LogCapture log;
    EXPECT_TRUE(ConvertTexture(source.get(), 0, plain.get(), 0));
    EXPECT_EQ(std::vector<std::string>{"CopyTextureElement(0,0,0,0)"}, m_Device.copies);
    // No blit shader is loaded here: the draw is skipped with its message, the copy still happens.
    EXPECT_TRUE(log.Contains("Unable to blit. Shader is not yet initialized!"));
    const std::vector<uint8_t> after(plain->GetSharedTextureData()->m_Data.begin(),
        plain->GetSharedTextureData()->m_Data.end());
    EXPECT_EQ(before, after);

    m_Device.copies.clear();
    EXPECT_TRUE(ConvertTexture(source.get(), 0, mipped.get(), 0));
    // A 64 x 32 texture has widths 64, 32, 16, 8, 4, 2 and 1, that is 7 mips, so the last copy
    // names mip 6. Without mips, the same conversion above gave a single copy.
    ASSERT_EQ(size_t(mipped->GetMipmapCount()), m_Device.copies.size());
    EXPECT_EQ("CopyTextureElement(0,6,0,6)", m_Device.copies.back());
    // The temporary has to go back to the pool once its mips are copied. The pool is then
    // destroyed while the recording device is still installed.
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    DestroyRenderBufferManager();
}

TEST_F(CopyTextureTest, CubeConversionNeedsACubeDestination)
{
    GetGraphicsCaps().copyTextureSupport = 0x1F;
    CopyPtr<Cubemap> cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitCubemap(16, 16, GetTextureGraphicsFormat(kTexFormatRGBA32, false)));
    CopyPtr<Texture2D> flat = Readable(16, 16, kTexFormatRGBA32, false, 1);
    LogCapture log;
    // Face 3 is a valid source element, so the refusal is about the pair of texture types. It has
    // to come before a device copy and must not leave a temporary in use.
    EXPECT_FALSE(ConvertTexture(cube.get(), 3, flat.get(), 0));
    EXPECT_TRUE(log.Contains(
        "Graphics.ConvertTexture called with unsupported source and destination texture types (src=4 dst=2)"));
    EXPECT_TRUE(m_Device.copies.empty());
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    DestroyRenderBufferManager();
}

TEST_F(CopyTextureTest, CubemapFacesAreElements)
{
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    CopyPtr<Cubemap> from = Produce<Cubemap>();
    CopyPtr<Cubemap> to = Produce<Cubemap>();
    ASSERT_TRUE(from->InitCubemap(8, 8, rgba, 0, 1));
    ASSERT_TRUE(to->InitCubemap(8, 8, rgba, 0, 1));
    EXPECT_EQ(6, from->GetLayerCount());
    SharedTextureData* source = const_cast<SharedTextureData*>(from->GetSharedTextureData());
    // Bytes of one face. Faces lie one after another, so with a single mip face f starts at f *
    // 256: face 3 at 768, face 5 at 1280.
    const uint64_t face = source->m_ImageSize;
    ASSERT_EQ(8u * 8u * 4u, face);
    for (uint64_t i = 0; i < face; ++i)
        source->m_Data[3 * face + i] = uint8_t(i + 1);
    // Snapshot of the destination's face 4, the one just before the face that is written, to catch
    // a copy that starts at the wrong offset.
    const std::vector<uint8_t> otherFace(&to->GetSharedTextureData()->m_Data[4 * face],
        &to->GetSharedTextureData()->m_Data[4 * face] + face);
    EXPECT_TRUE(CopyTextureElement(from.get(), 3, to.get(), 5));
    EXPECT_EQ(std::vector<std::string>{"CopyTextureElement(3,0,5,0)"}, m_Device.copies);
    const SharedTextureData* copied = to->GetSharedTextureData();
    EXPECT_EQ(0, std::memcmp(&copied->m_Data[5 * face], &source->m_Data[3 * face], face));
    EXPECT_EQ(0, std::memcmp(&copied->m_Data[4 * face], otherFace.data(), face));
    LogCapture log;
    // Faces are numbered 0 to 5, so 6 is the first invalid element.
    EXPECT_FALSE(CopyTextureElement(from.get(), 6, to.get(), 0));
    EXPECT_TRUE(
        log.Contains("Graphics.CopyTexture called with invalid source element index (got 6, have 6 elements/layers)"));
}

// The CPU image of an element and its graphics format, by texture class and colour space.
TEST_F(CopyTextureTest, ElementImagesFollowTheClassAndTheColourSpace)
{
    const ColorSpace savedSpace = GetActiveColorSpace();
    GetGraphicsCaps().maxTextureArraySlices = 16;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    GetGraphicsCaps().has3DTextures = true;
    const GraphicsFormat linear = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    const GraphicsFormat srgb = GetSRGBFormat(linear);
    // If the two formats were equal, the checks in the loop could not tell which one was picked.
    ASSERT_NE(linear, srgb);

    TextureElementImage none = GetTextureElementImageData(nullptr, 0);
    EXPECT_EQ(nullptr, none.image);
    EXPECT_EQ(0, none.format);

    CopyPtr<Cubemap> cube = Produce<Cubemap>();
    // The cube is created with the linear format and the array with the sRGB one, but both get
    // colour-space setting 1. The loop expects the same format from them, so the setting and the
    // active space decide, not the format given at creation.
    ASSERT_TRUE(cube->InitCubemap(4, 4, linear, 0, 1));
    cube->SetColorSpace(1);
    CopyPtr<Texture2DArray> array = Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, srgb, 0, 1));
    array->SetColorSpace(1);
    CopyPtr<Texture3D> volume = Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, linear, 0, 1));
    volume->SetColorSpace(0);
    const uint64_t face = 4 * 4 * 4;
    for (ColorSpace space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        SCOPED_TRACE(int(space));
        SetActiveColorSpace(space);
        const GraphicsFormat expected = space == kColorSpaceLinear ? srgb : linear;
        const TextureElementImage third = GetTextureElementImageData(cube.get(), 3);
        EXPECT_EQ(cube->GetSharedTextureData()->m_Data.data() + 3 * face, third.image);
        // For face 3 of six, the offset and the bytes left to the end of the data are both 3 * 64
        // = 192. The reported size is thus not the 64 bytes of a single face.
        EXPECT_EQ(3 * face, third.size);
        EXPECT_EQ(expected, third.format);
        const TextureElementImage slice = GetTextureElementImageData(array.get(), 2);
        EXPECT_EQ(array->GetSlice(2), slice.image);
        EXPECT_EQ(expected, slice.format);
        // A volume is one element; its colour-space setting keeps it linear.
        const TextureElementImage whole = GetTextureElementImageData(volume.get(), 1);
        EXPECT_EQ(volume->GetPixelData(), whole.image);
        EXPECT_EQ(linear, whole.format);
    }
    // One past the last face, one past the last slice and a negative index each give a null image,
    // so callers have to test the pointer before reading.
    EXPECT_EQ(nullptr, GetTextureElementImageData(cube.get(), 6).image);
    EXPECT_EQ(nullptr, GetTextureElementImageData(array.get(), 3).image);
    EXPECT_EQ(nullptr, GetTextureElementImageData(cube.get(), -1).image);

    // Without a data block (not readable, so dropped at upload): no image, still a format.
    CopyPtr<Texture2D> empty = Readable(4, 4, kTexFormatRGBA32, false, 1);
    empty->SetIsReadable(false);
    empty->UploadTexture();
    ASSERT_EQ(nullptr, empty->GetSharedTextureData());
    // The loop left the linear colour space active, yet the linear format is expected, since this
    // texture was never given colour-space setting 1 as the cube and the array were.
    const TextureElementImage dropped = GetTextureElementImageData(empty.get(), 0);
    EXPECT_EQ(nullptr, dropped.image);
    EXPECT_EQ(linear, dropped.format);
    SetActiveColorSpace(savedSpace);
}

TEST_F(CopyTextureTest, WebcamFramesAreReadIntoReadableTextures)
{
    CopyPtr<CopyTestCamera> camera = Produce<CopyTestCamera>();
    // Four bytes of padding make rows of 20 bytes instead of 16, so a reader that assumes packed
    // rows would go wrong from the second row on.
    camera->Fill(4);
    CopyPtr<Texture2D> rgba = Readable(4, 2, kTexFormatRGBA32, false, 9);
    CopyPtr<Texture2D> argb = Readable(4, 2, kTexFormatARGB32, false, 3);
    EXPECT_NE(GraphicsFormat(0), GetTextureGraphicsFormat(camera.get()));
    EXPECT_EQ(GetTextureGraphicsFormat(argb.get()), GetTextureGraphicsFormat(camera.get()));

    // The whole copy converts the padded ARGB frame into the texture's RGBA pixels, then copies on the device.
    ASSERT_TRUE(CopyTexture(camera.get(), rgba.get()));
    const auto& pixels = rgba->GetSharedTextureData()->m_Data;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* source = &camera->frame[size_t(y) * size_t(camera->GetRowSize()) + size_t(x) * 4];
            const uint8_t* p = &pixels[(size_t(y) * 4 + size_t(x)) * 4];
            // ARGB to RGBA moves the first byte to the end: pixel (2,1) goes from 60, 61, 62, 63
            // to 61, 62, 63, 60.
            EXPECT_EQ((std::vector<uint8_t>{source[1], source[2], source[3], source[0]}),
                std::vector<uint8_t>(p, p + 4))
                << x << "," << y;
        }
    EXPECT_EQ(1u, m_Device.copies.size());

    // A stopped camera refuses: no CPU change and no device copy.
    camera->playing = false;
    // pixels is a reference to the live data, so the state before the refused copy needs a real
    // copy of its own.
    const std::vector<uint8_t> before(pixels.begin(), pixels.end());
    LogCapture log;
    EXPECT_FALSE(CopyTexture(camera.get(), rgba.get()));
    EXPECT_EQ(std::vector<std::string>{"Cannot get pixels when webcam is not running"}, log.Messages());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pixels.begin()));
    EXPECT_EQ(1u, m_Device.copies.size());

    // A packed frame is the source element of region copies; the frame itself is never written.
    camera->playing = true;
    camera->Fill(0);
    // Both sides are ARGB32 here, so the bytes can be compared without reordering. Columns 1 and 2
    // of the frame land in columns 0 and 1, hence the x + 1 below.
    ASSERT_TRUE(CopyTextureRegion(camera.get(), 0, 0, 1, 0, 2, 2, argb.get(), 0, 0, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0,
                std::memcmp(&argb->GetSharedTextureData()->m_Data[size_t((y * 4 + x) * 4)],
                    &camera->frame[size_t(y * 16 + (x + 1) * 4)], 4))
                << x << "," << y;
    const std::vector<uint8_t> frame = camera->frame;
    // With the camera as destination the call succeeds and is recorded as the third device copy,
    // but the frame's bytes must stay the same.
    ASSERT_TRUE(CopyTextureRegion(argb.get(), 0, 0, 0, 0, 4, 2, camera.get(), 0, 0, 0, 0));
    EXPECT_EQ(frame, camera->frame);
    EXPECT_EQ(3u, m_Device.copies.size());
}
