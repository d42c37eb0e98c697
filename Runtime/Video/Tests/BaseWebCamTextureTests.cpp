/*
 * Checks the camera frame copy and the image blit beneath it against bytes worked out by hand. A
 * fake camera serves a small padded frame whose channel values depend on row and column, so a
 * swapped channel or a misread row shows up as a wrong byte. Refusals are checked by the exact log
 * message and by a fill pattern that must survive the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Video/BaseWebCamTexture.h"
#include "Testing/LogCapture.h"

namespace
{
    // A 3 x 2 camera frame in ARGB32 with two bytes of padding per row.
    class FakeWebCam : public BaseWebCamTexture
    {
        LUDEX_DECLARE_OBJECT(FakeWebCam, BaseWebCamTexture)
    public:
        // The frame starts as 0xEE and the loop leaves the last two bytes of each row alone, so
        // padding copied by mistake is easy to spot.
        FakeWebCam(MemLabelId label, ObjectCreationMode mode) : BaseWebCamTexture(label, mode), pixels(2 * kRow, 0xEE)
        {
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                {
                    // Column 2 of row 1 starts at byte 14 + 8 = 22 and holds alpha 202, red 12,
                    // green 102 and blue 51.
                    uint8_t* p = &pixels[y * kRow + x * 4];
                    p[0] = uint8_t(200 + x);     // alpha
                    p[1] = uint8_t(10 * y + x);  // red
                    p[2] = uint8_t(100 + x);     // green
                    p[3] = uint8_t(50 + y);      // blue
                }
        }
        bool IsPlaying() const override { return playing; }
        int32_t GetDataWidth() const override { return 3; }
        int32_t GetDataHeight() const override { return 2; }
        int32_t GetDataFormat() const override { return kTexFormatARGB32; }
        const uint8_t* GetImageBuffer() const override { return pixels.data(); }
        int32_t GetRowSize() const override { return kRow; }

        // Three pixels of 4 bytes take 12 bytes and the other 2 are padding, so code that ignores
        // the row size would read row 1 from the wrong place.
        static constexpr int32_t kRow = 14;
        bool playing = true;
        std::vector<uint8_t> pixels;
    };
    LUDEX_IMPLEMENT_CLASS(FakeWebCam, BaseWebCamTexture, 900531, "")

    struct CameraDeleter
    {
        // The camera comes from Object::Produce, so it is given back through the object system and
        // not by a plain delete.
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    std::unique_ptr<FakeWebCam, CameraDeleter> MakeCamera()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return std::unique_ptr<FakeWebCam, CameraDeleter>(static_cast<FakeWebCam*>(
            Object::Produce(TypeOf<FakeWebCam>(), TypeOf<FakeWebCam>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }
}

TEST(BaseWebCamTextureTest, CopiesTheFrameConvertedIntoTheRequestedFormat)
{
    auto owner = MakeCamera();
    FakeWebCam& camera = *owner;
    std::vector<uint8_t> rgba(3 * 2 * 4, 0);
    ASSERT_TRUE(camera.CopyPixelsTo(kTexFormatRGBA32, rgba.data(), int64_t(rgba.size())));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The expected rows are 3 pixels wide with no padding, unlike the camera's own rows.
            const uint8_t* p = &rgba[(y * 3 + x) * 4];
            EXPECT_EQ((std::vector<uint8_t>{uint8_t(10 * y + x), uint8_t(100 + x), uint8_t(50 + y), uint8_t(200 + x)}),
                std::vector<uint8_t>(p, p + 4))
                << x << "," << y;
        }

    // Same format: rows are packed tightly, the padding is not copied.
    std::vector<uint8_t> same(3 * 2 * 4, 0);
    ASSERT_TRUE(camera.CopyPixelsTo(kTexFormatARGB32, same.data(), int64_t(same.size())));
    // Row 1 begins at byte 12 of the tight copy but at byte 14 of the camera's frame.
    EXPECT_EQ(0, std::memcmp(same.data() + 12, camera.pixels.data() + FakeWebCam::kRow, 12));

    std::vector<uint8_t> rgb(3 * 2 * 3, 0);
    ASSERT_TRUE(camera.CopyPixelsTo(kTexFormatRGB24, rgb.data(), int64_t(rgb.size())));
    // The last pixel is column 2 of row 1: red 10 + 2, green 100 + 2, blue 50 + 1, with alpha
    // dropped.
    EXPECT_EQ((std::vector<uint8_t>{12, 102, 51}), std::vector<uint8_t>(rgb.end() - 3, rgb.end()));
}

TEST(BaseWebCamTextureTest, RefusalsLogAndLeaveTheBufferUntouched)
{
    auto owner = MakeCamera();
    FakeWebCam& camera = *owner;
    // The two size cases sit one byte under the need: RGBA32 takes 24 bytes and RGB24 takes 3 * 3
    // * 2 = 18. The YUY2 case has room enough to reach the blit, whose refusal names both formats.
    struct RefusalCase
    {
        bool playing;
        int32_t format;
        int64_t size;
        const char* message;
    } cases[] = {
        {false, kTexFormatRGBA32, 24, "Cannot get pixels when webcam is not running"},
        {true, kTexFormatRGBA32, 23, "Buffer is too small to get image data"},
        {true, kTexFormatRGB24, 17, "Buffer is too small to get image data"},
        {true, kTexFormatYUY2, 12, "Cannot convert webcam image from texture format 5 to 21"},
    };
    for (const RefusalCase& c : cases)
    {
        camera.playing = c.playing;
        std::vector<uint8_t> buffer(size_t(c.size), 0x5A);
        // A new capture for each case means the list must hold exactly that case's one message.
        LogCapture log;
        EXPECT_FALSE(camera.CopyPixelsTo(c.format, buffer.data(), c.size)) << c.message;
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(std::vector<uint8_t>(size_t(c.size), 0x5A), buffer) << c.message;
    }
}

TEST(ImageBlitTest, ConvertsBetweenByteChannelFormats)
{
    struct BlitCase
    {
        int32_t from;
        std::vector<uint8_t> pixel;
        int32_t to;
        // Channels the source lacks come out as 255, such as the alpha of an RGB24 pixel or the
        // green of an R8 pixel.
        std::vector<uint8_t> expected;
    } cases[] = {
        {kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatBGRA32, {3, 2, 1, 4}},
        {kTexFormatBGRA32, {3, 2, 1, 4}, kTexFormatARGB32, {4, 1, 2, 3}},
        {kTexFormatRGB24, {1, 2, 3}, kTexFormatRGBA32, {1, 2, 3, 255}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatAlpha8, {4}},
        {kTexFormatR8, {9}, kTexFormatRG16, {9, 255}},
    };
    for (const BlitCase& c : cases)
    {
        std::vector<uint8_t> in = c.pixel;
        // No expected byte is 0xCC, so a byte the blit fails to write makes the comparison fail.
        std::vector<uint8_t> out(c.expected.size(), 0xCC);
        ImageReference source(1, 1, int32_t(in.size()), c.from, in.data());
        ImageReference destination(1, 1, int32_t(out.size()), c.to, out.data());
        EXPECT_TRUE(BlitImage(destination, source)) << c.from << "->" << c.to;
        EXPECT_EQ(c.expected, out) << c.from << "->" << c.to;
    }

    uint8_t a[4] = {}, b[8] = {};
    // The blit refuses images of different sizes, a YUY2 source and an unknown format number.
    EXPECT_FALSE(BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, a), ImageReference(2, 1, 8, kTexFormatRGBA32, b)));
    EXPECT_FALSE(BlitImage(ImageReference(1, 1, 8, kTexFormatYUY2, b), ImageReference(1, 1, 4, kTexFormatRGBA32, a)));
    EXPECT_FALSE(BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, a), ImageReference(1, 1, 4, 99, b)));
    EXPECT_EQ(12, GetRowSizeFromWidthAndFormat(3, kTexFormatRGBA32));
    EXPECT_EQ(0, GetRowSizeFromWidthAndFormat(3, 99));
}
