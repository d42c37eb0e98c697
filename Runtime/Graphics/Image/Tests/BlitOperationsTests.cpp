/*
 * Checks the blit functions against results worked out by hand, by a chain of simpler blits or by
 * a small reference model, from plain copies through conversion, scaling and clearing to refused
 * input. BlitTestImage supplies padded images with guard bytes; a test fills them, passes their
 * views to a call and compares pixels, padding or whole buffers afterwards. Where a call has to be
 * refused or stay silent, a LogCapture created before it gives the messages to compare. Random
 * pixels come from generators with fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Testing/LogCapture.h"

namespace
{
    // The one captured error came from the toolkit's source file and line.
    void ExpectLoggedFrom(const LogCapture& log, const char* file, int line)
    {
        // A fatal failure here leaves only this helper, which keeps the next two lines from
        // indexing an empty list; the calling test carries on.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(file, log.Entries()[0].file);
        EXPECT_EQ(line, log.Entries()[0].line);
    }

    // Pixels with a padded pitch and guard bytes after the last row.
    struct BlitTestImage
    {
        // Members are initialised in the order they are declared, and bytes is sized from pitch,
        // so pitch has to stay in front of it.
        int32_t format, width, height, pitch;
        std::vector<uint8_t> bytes;

        // The fill value covers pixels, padding and the 16 guard bytes alike. A 5 x 4 RGB24 image
        // with a padding of 1 has a pitch of 5 * 3 + 1 = 16 and holds 4 * 16 + 16 = 80 bytes.
        BlitTestImage(int32_t inFormat, int32_t inWidth, int32_t inHeight, int32_t padding = 3, uint8_t fill = 0)
            : format(inFormat)
            , width(inWidth)
            , height(inHeight)
            , pitch(inWidth * GetBytesPerPixelOfTextureFormat(inFormat) + padding)
            , bytes(size_t(pitch) * size_t(inHeight) + 16, fill)
        {
        }
        // The view gets a pointer into bytes, so it must not be used once the image is gone or the
        // vector has been resized.
        ImageReference View() { return ImageReference(width, height, pitch, format, bytes.data()); }
        uint8_t* Pixel(int x, int y) { return bytes.data() + y * pitch + x * GetBytesPerPixelOfTextureFormat(format); }
        uint32_t Word(int x, int y)
        {
            // Formats narrower than four bytes fill only part of the word, so the rest has to be
            // zero. The copy takes a whole pixel, which limits Word and SetWord to formats of at
            // most four bytes; wider ones are compared with memcmp instead.
            uint32_t w = 0;
            std::memcpy(&w, Pixel(x, y), size_t(GetBytesPerPixelOfTextureFormat(format)));
            return w;
        }
        void SetWord(int x, int y, uint32_t w)
        {
            std::memcpy(Pixel(x, y), &w, size_t(GetBytesPerPixelOfTextureFormat(format)));
        }
        void Randomize(std::mt19937& random)
        {
            // Padding and guard bytes are overwritten as well, so after this call they no longer
            // hold the fill value and a test needs a snapshot to check them.
            for (uint8_t& b : bytes)
                b = uint8_t(random());
        }
    };

    // Lists the pixels row by row from the top and skips the padding, so a test can write an
    // expected image as one flat list whatever its pitch.
    std::vector<uint32_t> BlitWords(BlitTestImage& image)
    {
        std::vector<uint32_t> words;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                words.push_back(image.Word(x, y));
        return words;
    }
}

TEST(BlitFrame, SameFormatCopiesRowsOfTheOverlap)
{
    std::mt19937 random(1);
    // With equal sizes there is nothing to resample, so each of the four modes has to come down to
    // a row copy. The pitches differ, 16 against 22 bytes, so one block copy of the whole image
    // would put the later rows in the wrong place.
    for (int mode : {0, 1, 2, 3})
    {
        BlitTestImage src(kTexFormatRGB24, 5, 4, 1), dst(kTexFormatRGB24, 5, 4, 7, 0xEE);
        src.Randomize(random);
        BlitOperations::Blit(src.View(), dst.View(), mode);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(0, std::memcmp(src.Pixel(0, y), dst.Pixel(0, y), 15)) << mode;
        // A row has 15 bytes of pixels and the source pitch is 16, so copying a row by its pitch
        // would overwrite this byte.
        EXPECT_EQ(0xEE, dst.bytes[15]);  // padding untouched
    }

    // Mode 0 and mode 3 from 4 x 4 into 8 x 2: the top-left 4 x 2 only.
    for (int mode : {0, 3})
    {
        // The destination is wider and lower than the source, so the overlap is limited by the
        // source in x and by the destination in y. Columns 4 to 7 have to keep their fill.
        BlitTestImage src(kTexFormatARGB32, 4, 4), dst(kTexFormatARGB32, 8, 2, 0, 0xEE);
        src.Randomize(random);
        BlitOperations::Blit(src.View(), dst.View(), mode);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(x < 4 ? src.Word(x, y) : 0xEEEEEEEEu, dst.Word(x, y)) << mode << " " << x << "," << y;
    }
}

TEST(BlitFrame, EmptyViewsLeaveTheDestination)
{
    BlitTestImage src(kTexFormatARGB32, 2, 2, 0, 7), dst(kTexFormatARGB32, 2, 2, 0, 0xEE);
    // Three ways for a view to be empty: no width, a negative height, and good sizes without
    // pixels. The first two point at real memory, so they have to be recognised by their size
    // alone.
    const ImageReference empties[] = {ImageReference(0, 2, 8, kTexFormatARGB32, src.bytes.data()),
        ImageReference(2, -1, 8, kTexFormatARGB32, src.bytes.data()),
        ImageReference(2, 2, 8, kTexFormatARGB32, nullptr)};
    for (const ImageReference& empty : empties)
    {
        BlitOperations::Blit(empty, dst.View(), BlitOperations::kScaleBilinear);
        BlitOperations::BlitAt(empty, dst.View(), 0, 0);
        BlitOperations::BlitFlipped(empty, dst.View(), 0);
        // The empty view is the destination this time; with the null one, any write would go
        // through a null pointer.
        BlitOperations::Blit(src.View(), empty, 0);
    }
    // Compares the guard bytes along with the pixels.
    EXPECT_EQ(std::vector<uint8_t>(dst.bytes.size(), 0xEE), dst.bytes);
}

TEST(BlitFrame, PlacedAndFlippedViewsOfUnknownFormatsDoNothing)
{
    BlitTestImage dst(kTexFormatRGBA32, 2, 2, 0, 0xEE);
    std::vector<uint8_t> pixels(64, 7);
    LogCapture log;
    // These entry points have to ignore a format they do not know without logging, whereas the
    // plain Blit of an unsupported pair in BlitRemap logs a message.
    for (int32_t format : {0, 40, 1003})
    {
        const ImageReference unknown(2, 2, 8, format, pixels.data());
        BlitOperations::BlitFlipped(unknown, dst.View(), 0);
        BlitOperations::BlitAt(unknown, dst.View(), 0, 0);
        BlitOperations::BlitAtFlipped(unknown, dst.View(), 0, 0);
        // Here the unknown view is the one written to, which is why pixels is compared with its
        // initial value of 7 at the end.
        BlitOperations::BlitAt(dst.View(), ImageReference(2, 2, 8, format, pixels.data()), 0, 0);
    }
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(std::vector<uint8_t>(dst.bytes.size(), 0xEE), dst.bytes);
    EXPECT_EQ(std::vector<uint8_t>(64, 7), pixels);

    // Luminance8 is the toolkit's own format: its flipped copy still runs.
    BlitTestImage grey(kTexFormatLuminance8, 1, 2, 0), out(kTexFormatLuminance8, 1, 2, 0);
    *grey.Pixel(0, 0) = 1;
    *grey.Pixel(0, 1) = 2;
    BlitOperations::BlitFlipped(grey.View(), out.View(), 0);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), BlitWords(out));
}

TEST(BlitFrame, PlacedAndFlippedCopies)
{
    // Each value names its own position: 12 is row 1, column 2. A wrong offset or row order can be
    // read directly from a failed comparison.
    BlitTestImage src(kTexFormatR8, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            *src.Pixel(x, y) = uint8_t(10 * y + x);

    BlitTestImage dst(kTexFormatR8, 3, 3, 2, 0xEE);
    // Shifted two to the left and one down, source columns 2 and 3 land in columns 0 and 1, and
    // source rows 0 and 1 land in rows 1 and 2. Source row 2 falls below the destination and is
    // dropped.
    BlitOperations::BlitAt(src.View(), dst.View(), -2, 1);
    EXPECT_EQ((std::vector<uint32_t>{0xEE, 0xEE, 0xEE, 2, 3, 0xEE, 12, 13, 0xEE}), BlitWords(dst));

    BlitTestImage untouched(kTexFormatR8, 3, 3, 2, 0xEE);
    // Each offset puts the source just outside one edge: 3 is the destination width, -3 and -4 are
    // the negated source height and width. INT32_MAX plus the source width does not fit in 32
    // bits, so the clipping has to cope with that sum.
    for (const auto& at : {std::pair{3, 0}, std::pair{0, -3}, std::pair{-4, 0}, std::pair{INT32_MAX, INT32_MAX}})
        BlitOperations::BlitAt(src.View(), untouched.View(), at.first, at.second);
    EXPECT_EQ(std::vector<uint8_t>(untouched.bytes.size(), 0xEE), untouched.bytes);

    BlitTestImage flipped(kTexFormatR8, 4, 3);
    BlitOperations::BlitFlipped(src.View(), flipped.View(), 0);
    EXPECT_EQ((std::vector<uint32_t>{20, 21, 22, 23, 10, 11, 12, 13, 0, 1, 2, 3}), BlitWords(flipped));

    BlitTestImage placed(kTexFormatARGB32, 2, 2, 0, 0);
    // The flip covers the whole source before clipping, so the 2 x 2 view receives source rows 2
    // and 1 (20 is 0x14, 10 is 0x0A) and not rows 1 and 0. In the ARGB32 word alpha is the low
    // byte and red the next; R8 leaves green, blue and alpha at 0xFF.
    BlitOperations::BlitAtFlipped(src.View(), placed.View(), 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF14FFu, 0xFFFF15FFu, 0xFFFF0AFFu, 0xFFFF0BFFu}), BlitWords(placed));
}

TEST(BlitFrame, FlipVerticalSwapsRowsOfEveryElementSize)
{
    std::mt19937 random(3);
    // The formats cover pixels of 1, 2, 3, 4, 8, 16 and 12 bytes. Odd heights have a middle row
    // that has to stay where it is; even heights have none.
    for (int32_t format : {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB32, kTexFormatRGBAHalf,
             kTexFormatRGBAFloat, kTexFormatRGBFloat})
        for (int height : {1, 2, 3, 4})
        {
            BlitTestImage image(format, 3, height, 2);
            image.Randomize(random);
            // The flip works in place, so the expected rows have to be saved before it.
            const std::vector<uint8_t> before = image.bytes;
            BlitOperations::FlipVertical(image.View());
            const size_t row = 3 * size_t(GetBytesPerPixelOfTextureFormat(format));
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(0, std::memcmp(image.Pixel(0, y), &before[size_t((height - 1 - y) * image.pitch)], row))
                    << format << " row " << y;
            // Only the pixel bytes may change places. Swapping rows by their full pitch would
            // carry the two random padding bytes along and fail here.
            for (int y = 0; y < height; ++y)  // padding stays
                EXPECT_EQ(0, std::memcmp(image.Pixel(0, y) + row, &before[size_t(y * image.pitch) + row], 2));
        }
}

TEST(BlitFrame, FlipVerticalFlipsBottomUpViewsAndLeavesOtherFormats)
{
    // A bottom-up view over three rows: flipping it swaps the outer rows of the memory too.
    BlitTestImage image(kTexFormatRGBA32, 2, 3, 0);
    for (size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = uint8_t(i);
    const std::vector<uint8_t> before = image.bytes;
    // The view starts at the last row in memory and steps back by 8 bytes, so its row y is memory
    // row 2 - y. The swap has to follow the signed pitch, as a positive one would run past the
    // third row.
    const ImageReference bottomUp(2, 3, -image.pitch, kTexFormatRGBA32, image.Pixel(0, 2));
    BlitOperations::FlipVertical(bottomUp);
    EXPECT_EQ(0, std::memcmp(image.Pixel(0, 0), &before[size_t(2 * image.pitch)], 8));
    EXPECT_EQ(0, std::memcmp(image.Pixel(0, 1), &before[size_t(image.pitch)], 8));
    EXPECT_EQ(0, std::memcmp(image.Pixel(0, 2), &before[0], 8));

    // Compressed blocks are not rows of pixels: such an image is left as it is.
    std::vector<uint8_t> blocks(64);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i);
    const std::vector<uint8_t> original = blocks;
    // Eight rows at a pitch of 16 would span 128 bytes, twice the buffer, so handling the blocks
    // as rows of pixels would also reach outside the memory.
    BlitOperations::FlipVertical(ImageReference(8, 8, 16, kTexFormatDXT1, blocks.data()));
    EXPECT_EQ(original, blocks);
}

TEST(BlitFrame, SameFormatCopiesOfFormatsWithoutPixelsCopyNothingAndLogNothing)
{
    std::vector<uint8_t> src(64, 7), dst(64, 0xEE);
    // Neither mode scales, so both take the same-format copy. The DXT5 call also has different
    // sizes and must be just as silent as the DXT1 call with equal ones.
    for (int mode : {0, 3})
    {
        LogCapture log;
        BlitOperations::Blit(ImageReference(8, 8, 16, kTexFormatDXT1, src.data()),
            ImageReference(8, 8, 16, kTexFormatDXT1, dst.data()), mode);
        BlitOperations::Blit(ImageReference(8, 8, 16, kTexFormatDXT5, src.data()),
            ImageReference(4, 4, 16, kTexFormatDXT5, dst.data()), mode);
        EXPECT_TRUE(log.Entries().empty()) << mode;
    }
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), dst);

    // Converting or scaling one still has no route.
    LogCapture log;
    // Mode 1 with different sizes asks for real scaling, so this call has to report what the
    // copies above ignore. Both numbers in the message are 10 because source and destination are
    // both DXT1.
    BlitOperations::Blit(ImageReference(8, 8, 16, kTexFormatDXT1, src.data()),
        ImageReference(4, 4, 16, kTexFormatDXT1, dst.data()), 1);
    EXPECT_EQ(std::vector<std::string>{"Remapping between formats 10 -> 10 is not supported"}, log.Messages());
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), dst);
}

TEST(BlitRemap, OverlapAndUnsupportedPairs)
{
    std::mt19937 random(4);
    BlitTestImage src(kTexFormatRGBA32, 10, 10), dst(kTexFormatARGB32, 4, 6, 0, 0xEE);
    src.Randomize(random);
    // Remap does not scale: of the 10 x 10 source only the top-left 4 x 6 pixels are converted.
    BlitOperations::Remap(src.View(), dst.View());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint32_t s = src.Word(x, y);
            // An RGBA32 word holds red in its low byte and alpha in its high byte, while ARGB32
            // has alpha lowest and red next. The conversion is therefore a rotation by 8 bits:
            // 0x44332211 becomes 0x33221144.
            EXPECT_EQ((s << 8) | (s >> 24), dst.Word(x, y));
        }

    BlitTestImage yuy(kTexFormatYUY2, 2, 2), out(kTexFormatARGB32, 2, 2, 0, 0xEE);
    for (int mode : {0, 1, 2})
    {
        LogCapture log;
        BlitTestImage small(kTexFormatARGB32, 1, 1, 0, 0xEE);
        // Mode 0 asks for a conversion at equal size; modes 1 and 2 need a scale to 1 x 1 as well.
        // All three must end with exactly one message, so a route of several steps may not report
        // the same pair twice.
        BlitOperations::Blit(yuy.View(), mode == 0 ? out.View() : small.View(), mode);
        EXPECT_EQ(std::vector<std::string>{"Remapping between formats 21 -> 5 is not supported"}, log.Messages());
        ExpectLoggedFrom(log, "External/AugurnSDK/BlitOperations/BlitterRemap", 420);
        EXPECT_EQ(std::vector<uint8_t>(small.bytes.size(), 0xEE), small.bytes);
    }
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.size(), 0xEE), out.bytes);

    // YUY2 point-scales within its own format.
    BlitTestImage big(kTexFormatYUY2, 4, 4);
    big.Randomize(random);
    BlitTestImage half(kTexFormatYUY2, 2, 2);
    // The step is 4 / 2 = 2 pixels and sampling starts half a step in, so rows and columns 1 and 3
    // are taken. Each pixel is moved as a two-byte unit without looking at its contents.
    BlitOperations::Blit(big.View(), half.View(), BlitOperations::kScalePoint);
    EXPECT_EQ((std::vector<uint32_t>{big.Word(1, 1), big.Word(3, 1), big.Word(1, 3), big.Word(3, 3)}), BlitWords(half));
}

namespace
{
    // The converters receive nothing but the row, so the two recorders below leave their counts in
    // globals, which the test resets before each case.
    int gBulkCount, gScalarCount, gScalarCalls;
    void RecordBulk(const BlitOperations::BlitRow& row)
    {
        gBulkCount += int(row.count);
    }
    void RecordScalar(const BlitOperations::BlitRow& row)
    {
        gScalarCount += int(row.count);
        ++gScalarCalls;
    }
}

TEST(BlitRemap, RowSplitKeepsBulkConvertersOffTheReservedPixels)
{
    struct Case
    {
        // The expected bulk count is what remains after the reserved pixels, rounded down to whole
        // blocks, and zero when fewer than two blocks remain. With blocks of 4, 10 - 2 = 8 pixels
        // all go to bulk, while 9 - 2 = 7 hold just one block and give 0.
        int block, slack, srcBytes, dstBytes, count, bulk;
    } cases[] = {
        {4, 4, 4, 3, 10, 8},  // two pixels reserved
        {4, 4, 4, 3, 9, 0},   // one block after the reservation: scalar only
        {4, 0, 4, 4, 7, 0}, {4, 0, 4, 4, 8, 8}, {16, 0, 4, 1, 40, 32}, {4, 8, 8, 4, 12, 8},
        {4, 64, 1, 1, 12, 0},  // a reservation larger than the row
    };
    // In the last case 64 reserved bytes stand against 12 one-byte pixels, so the remainder must
    // not wrap round to a huge unsigned count.
    for (const Case& c : cases)
    {
        BlitOperations::ConverterEntry cell;
        cell.convert = &RecordScalar;
        cell.convertBulk = &RecordBulk;
        cell.bulkBlock = uint8_t(c.block);
        cell.bulkSlack = uint8_t(c.slack);
        // Rows over real buffers: the split moves both pointers past the bulk part.
        std::vector<uint8_t> source(size_t(c.srcBytes * c.count)), destination(size_t(c.dstBytes * c.count));
        // Zeroes the fields this test does not set, so the split never sees leftover stack values.
        BlitOperations::BlitRow row = {};
        row.src0 = source.data();
        row.dst = destination.data();
        row.srcBytesPerPixel = uint8_t(c.srcBytes);
        row.dstBytesPerPixel = uint8_t(c.dstBytes);
        row.count = size_t(c.count);
        gBulkCount = gScalarCount = gScalarCalls = 0;
        BlitOperations::ConvertRowSplit(row, cell);
        EXPECT_EQ(c.bulk, gBulkCount) << c.count;
        // Bulk and scalar counts have to add up to the row, with no pixel skipped or converted
        // twice.
        EXPECT_EQ(c.count - c.bulk, gScalarCount) << c.count;
        // The scalar converter gets the tail in one call, or none at all when bulk takes the whole
        // row, as with 8 pixels in blocks of 4.
        EXPECT_LE(gScalarCalls, 1);
    }
}

namespace
{
    // One channel as a bit range of the pixel word that BlitTestImage::Word returns.
    struct ModelField
    {
        int shift, bits;
    };

    struct ModelFormatFields
    {
        int32_t format;
        // Number of fraction bits kept in the interpolation weights; it can differ from the width
        // of the fields.
        int precision;
        std::vector<ModelField> fields;
    };

    // Returns the 16.16 source position of destination pixel i along one axis, for s source and d
    // destination pixels. Mode 2 has two rules, one for shrinking and one for equal or larger
    // sizes; other modes use the point rule.
    uint32_t ModelPosition(int32_t s, int32_t d, int mode, int i, uint32_t* stepOut = nullptr)
    {
        uint32_t start, step;
        if (mode == 2 && d < s)
        {
            // Shrinking lines up pixel centres: half a step in, less half a pixel. For 4 to 2 the
            // step is 2.0 and the start 1.0 - 0.5, which gives positions 0.5 and 2.5.
            step = uint32_t((int64_t(s) << 16) / d);
            start = (step >> 1) - 0x8000;
        }
        else if (mode == 2)
        {
            // Enlarging lines up the outer pixels, with a step of (s - 1) / (d - 1): 2 to 3 gives
            // 0, 0.5 and 1.0. The max avoids a division by zero when d is 1; s is then 1 too and
            // the step is 0.
            step = uint32_t(((int64_t(s) << 16) - 65536) / std::max(d - 1, 1));
            start = 0;
        }
        else
        {
            // Point sampling starts half a step in and later drops the fraction. For 3 to 2 the
            // step is 1.5 and the positions 0.75 and 2.25, so pixels 0 and 2 are taken.
            step = uint32_t((int64_t(s) << 16) / d);
            start = step >> 1;
        }
        if (stepOut)
            *stepOut = step;
        return start + uint32_t(i) * step;
    }

    // The bilinear formula per field, with the last pixel of a row clamped to the row.
    std::vector<uint32_t> ModelBilinear(BlitTestImage& src, int dw, int dh, const ModelFormatFields& f)
    {
        std::vector<uint32_t> out;
        const uint32_t one = 1u << f.precision;
        for (int j = 0; j < dh; ++j)
        {
            const uint32_t y = ModelPosition(src.height, dh, 2, j);
            // The lower row is clamped for each output row, since the last one can land exactly on
            // the bottom source row.
            const int y0 = int(y >> 16), y1 = std::min(y0 + 1, src.height - 1);
            // Keeps the top bits of the fraction and drops the rest: 0.5 is 0x8000, which is 128
            // of 256 at precision 8. The two weights add up to one, so a blend never exceeds its
            // field.
            const uint64_t wy = (y & 0xFFFF) >> (16 - f.precision), vy = one - wy;
            for (int i = 0; i < dw; ++i)
            {
                const uint32_t x = ModelPosition(src.width, dw, 2, i);
                const int x0 = int(x >> 16);
                // Only the last output pixel can reach the final column, where x0 + 1 would be
                // outside. In 2 to 3, pixel 1 sits at 0.5 and still has a right neighbour, while
                // pixel 2 sits at 1.0 and blends with itself.
                const int x1 = src.width < 2 ? x0 : (i + 1 < dw ? x0 + 1 : std::min(x0 + 1, src.width - 1));
                // A source one pixel wide has no right neighbour, so its horizontal weight is zero
                // and the blend below is vertical only.
                const uint64_t wx = src.width < 2 ? 0 : (x & 0xFFFF) >> (16 - f.precision), vx = one - wx;
                uint32_t pixel = 0;
                for (const ModelField& field : f.fields)
                {
                    auto at = [&](int px, int py) {
                        return (src.Word(px, py) >> field.shift) & ((1u << field.bits) - 1);
                    };
                    uint64_t value;
                    if (src.width < 2)
                        value = (at(x0, y0) * vy + at(x0, y1) * wy) >> f.precision;
                    else
                    {
                        // Truncating after each direction is part of the expected result. At half
                        // weights, 0 and 1 over 1 and 2 give 0 and 1, then 0; a single truncation
                        // at the end would give 1.
                        const uint64_t h0 = (at(x0, y0) * vx + at(x1, y0) * wx) >> f.precision;
                        const uint64_t h1 = (at(x0, y1) * vx + at(x1, y1) * wx) >> f.precision;
                        value = (h0 * vy + h1 * wy) >> f.precision;
                    }
                    // The blend cannot outgrow its field, so the fields can be joined without
                    // carrying into one another.
                    pixel |= uint32_t(value) << field.shift;
                }
                out.push_back(pixel);
            }
        }
        return out;
    }
}

TEST(BlitScale, BilinearMatchesTheFieldFormula)
{
    // Each entry gives format, weight precision and fields. RG16 has 8-bit fields but keeps all 16
    // fraction bits, so its results differ from those with the 8-bit weights of RGBA32.
    const ModelFormatFields formats[] = {
        {kTexFormatRGBA32, 8, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
        {kTexFormatBGR24, 8, {{0, 8}, {8, 8}, {16, 8}}},
        {kTexFormatLuminance8, 8, {{0, 8}}},
        {kTexFormatRGB565, 5, {{11, 5}, {5, 6}, {0, 5}}},
        {kTexFormatRGBA4444, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},
        {kTexFormatRG16, 16, {{0, 8}, {8, 8}}},
        {kTexFormatR16, 16, {{0, 16}}},
    };
    // Source width and height, then destination width and height. The sets cover shrinking and
    // enlarging on both axes, a single source column, a single source row, a change of height
    // only, and one axis growing while the other shrinks.
    const int sizes[][4] = {{7, 5, 3, 2}, {3, 2, 8, 9}, {1, 4, 5, 2}, {6, 1, 2, 3}, {5, 5, 5, 11}, {2, 9, 17, 4}};
    std::mt19937 random(5);
    for (const ModelFormatFields& f : formats)
        for (const auto& size : sizes)
        {
            BlitTestImage src(f.format, size[0], size[1]);
            src.Randomize(random);
            BlitTestImage dst(f.format, size[2], size[3], 1, 0xEE);
            BlitOperations::Blit(src.View(), dst.View(), BlitOperations::kScaleBilinear);
            EXPECT_EQ(ModelBilinear(src, size[2], size[3], f), BlitWords(dst))
                << f.format << " " << size[0] << "x" << size[1] << " -> " << size[2] << "x" << size[3];
            EXPECT_EQ(0xEE, dst.bytes.back());
        }
}

// The row functions by format and mode: point by bytes per pixel, bilinear for the listed formats only,
// none for the identity; a point row copies whole pixels at the 16.16 positions.
TEST(BlitScale, RowFunctionsByFormatAndMode)
{
    using BlitOperations::GetScaleRowFunction;
    struct Case
    {
        int32_t format;
        bool point, bilinear;
    } cases[] = {
        {kTexFormatRGB24, true, true},
        {kTexFormatR8, true, true},
        {kTexFormatR16, true, true},
        {kTexFormatARGB1555, true, false},
        {kTexFormatYUY2, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.point, GetScaleRowFunction(c.format, BlitOperations::kScalePoint) != nullptr) << c.format;
        EXPECT_EQ(c.bilinear, GetScaleRowFunction(c.format, BlitOperations::kScaleBilinear) != nullptr) << c.format;
        // Both lookups have to agree on null as well, for the formats that have no bilinear row
        // function.
        EXPECT_EQ(BlitOperations::GetBilinearRowFunction(c.format),
            GetScaleRowFunction(c.format, BlitOperations::kScaleBilinear));
        EXPECT_EQ(nullptr, GetScaleRowFunction(c.format, BlitOperations::kScaleNone)) << c.format;
    }
    // Point scaling moves whole pixels, so formats that differ only in channel order can share one
    // function.
    EXPECT_EQ(GetScaleRowFunction(kTexFormatRGB24, BlitOperations::kScalePoint),
        GetScaleRowFunction(kTexFormatBGR24, BlitOperations::kScalePoint));

    // Three 3-byte pixels at 0, 1.5 and 3.0: pixels 0, 1 and 3.
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dst[9] = {};
    BlitOperations::BlitRow row = {};
    row.dst = dst;
    row.src0 = row.src1 = src;
    row.srcBytesPerPixel = row.dstBytesPerPixel = 3;
    row.count = 3;
    row.srcWidth = 4;
    row.x = 0;
    // 0x18000 is 1.5 in 16.16. The fraction is dropped and not rounded, so position 1.5 takes
    // pixel 1.
    row.xStep = 0x18000;
    GetScaleRowFunction(kTexFormatRGB24, BlitOperations::kScalePoint)(row);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 10, 11, 12}), std::vector<uint8_t>(dst, dst + 9));
}

TEST(BlitScale, SamplePositionsOfBothModes)
{
    struct Case
    {
        int mode, sw, dw;
        // With neighbours 64 apart, a bilinear result divided by 64 is the sampled position: 112
        // in the 3 to 2 case means 1.75. In point mode the quotient is the index of the chosen
        // pixel.
        std::vector<uint32_t> expected;  // of source pixels 0, 64, 128, ... (R8)
    } cases[] = {
        {2, 2, 3, {0, 32, 64}},          // 0, 0.5, 1.0
        {2, 4, 2, {32, 160}},            // 0.5, 2.5
        {2, 3, 2, {16, 112}},            // 0.25, 1.75
        {2, 2, 5, {0, 16, 32, 48, 64}},  // 0 .. 1 in quarters
        {1, 3, 2, {0, 128}},             // pixels 0 and 2
        {1, 4, 2, {64, 192}},            // pixels 1 and 3
        {1, 2, 4, {0, 0, 64, 64}},
    };
    for (const Case& c : cases)
    {
        BlitTestImage src(kTexFormatR8, c.sw, 1), dst(kTexFormatR8, c.dw, 1);
        // No source is wider than 4, so the largest value is 192 and fits in a byte.
        for (int x = 0; x < c.sw; ++x)
            *src.Pixel(x, 0) = uint8_t(64 * x);
        BlitOperations::Blit(src.View(), dst.View(), c.mode);
        EXPECT_EQ(c.expected, BlitWords(dst)) << c.mode << " " << c.sw << " -> " << c.dw;
    }

    // 2 x 1 black and white ARGB32 to 3 x 1: (255 * 128) >> 8 in the middle, the neighbour clamped at the end.
    BlitTestImage bw(kTexFormatARGB32, 2, 1), wide(kTexFormatARGB32, 3, 1);
    bw.SetWord(1, 0, 0xFFFFFFFFu);
    BlitOperations::Blit(bw.View(), wide.View(), BlitOperations::kScaleBilinear);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x7F7F7F7F, 0xFFFFFFFFu}), BlitWords(wide));

    // R16 1000 over 3000 into three rows; only heights differ, so the column is copied as is.
    BlitTestImage column(kTexFormatR16, 1, 2), tall(kTexFormatR16, 1, 3);
    column.SetWord(0, 0, 1000);
    column.SetWord(0, 1, 3000);
    BlitOperations::Blit(column.View(), tall.View(), BlitOperations::kScaleBilinear);
    EXPECT_EQ((std::vector<uint32_t>{1000, 2000, 3000}), BlitWords(tall));

    // Mode 1 of 4 x 4 into 2 x 2.
    BlitTestImage grid(kTexFormatR8, 4, 4), quarter(kTexFormatR8, 2, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *grid.Pixel(x, y) = uint8_t(10 * y + x);
    BlitOperations::Blit(grid.View(), quarter.View(), BlitOperations::kScalePoint);
    // Samples fall on 1 and 3 in both directions, so 31 is row 3, column 1.
    EXPECT_EQ((std::vector<uint32_t>{11, 13, 31, 33}), BlitWords(quarter));
}

TEST(BlitScale, WorkingFormatsBetweenDifferentFormats)
{
    std::mt19937 random(6);
    // Point: RGBA32 8 x 8 into ARGB32 4 x 4 picks source pixels and reorders them.
    BlitTestImage src(kTexFormatRGBA32, 8, 8), dst(kTexFormatARGB32, 4, 4);
    src.Randomize(random);
    BlitOperations::Blit(src.View(), dst.View(), BlitOperations::kScalePoint);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Halving has a step of 2 and starts at 1, so destination x reads source column 2 * x
            // + 1. The rotation below is the RGBA32 to ARGB32 reordering.
            const uint32_t s = src.Word(2 * x + 1, 2 * y + 1);
            EXPECT_EQ((s << 8) | (s >> 24), dst.Word(x, y));
        }

    // Bilinear between formats equals scaling in the working format, then converting.
    struct Case
    {
        // The format in which the interpolation takes place. RGB565 is used on either side of R8,
        // R16 to R8 goes through ARGB32 although neither side has that format, and ARGB1555, which
        // has no bilinear row function, is scaled in the destination's format.
        int32_t from, to, working;
    } cases[] = {
        {kTexFormatRGB565, kTexFormatR8, kTexFormatRGB565},
        {kTexFormatR8, kTexFormatRGB565, kTexFormatRGB565},
        {kTexFormatR16, kTexFormatR8, kTexFormatARGB32},
        {kTexFormatARGB1555, kTexFormatRGBA32, kTexFormatRGBA32},
        {kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatBGRA32},
    };
    for (const Case& c : cases)
    {
        BlitTestImage from(c.from, 9, 7);
        from.Randomize(random);
        BlitTestImage to(c.to, 4, 12);
        BlitOperations::Blit(from.View(), to.View(), BlitOperations::kScaleBilinear);

        // The same work as three separate blits: convert at source size, scale within one format,
        // convert at destination size. Truncation depends on the channel widths, so equal words
        // also tie the direct call to the working format named in the table.
        BlitTestImage converted(c.working, 9, 7), scaled(c.working, 4, 12), expected(c.to, 4, 12);
        BlitOperations::Blit(from.View(), converted.View(), 0);
        BlitOperations::Blit(converted.View(), scaled.View(), BlitOperations::kScaleBilinear);
        BlitOperations::Blit(scaled.View(), expected.View(), 0);
        EXPECT_EQ(BlitWords(expected), BlitWords(to)) << c.from << " -> " << c.to;
    }
}

TEST(BlitScale, FloatingPointImages)
{
    // RGBAFloat 2 x 1 to 3 x 1: the middle pixel is the mean, the last the clamped neighbour.
    float src[8] = {0.0f, 1.0f, 2.0f, 1.0f, 1.0f, 3.0f, 4.0f, 1.0f};
    float dst[12] = {};
    // Point mode is requested, yet the expected middle pixel is a blend: within one floating-point
    // format this mode interpolates as well.
    BlitOperations::Blit(ImageReference(2, 1, 32, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(src)),
        ImageReference(3, 1, 48, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(dst)), BlitOperations::kScalePoint);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 1, 0.5f, 2, 3, 1, 1, 3, 4, 1}), std::vector<float>(dst, dst + 12));

    // Half 1 x 2 to 1 x 3.
    uint16_t halves[2] = {FloatToHalf(1.0f), FloatToHalf(3.0f)}, tall[3] = {};
    BlitOperations::Blit(ImageReference(1, 2, 2, kTexFormatRHalf, reinterpret_cast<uint8_t*>(halves)),
        ImageReference(1, 3, 2, kTexFormatRHalf, reinterpret_cast<uint8_t*>(tall)), BlitOperations::kScaleBilinear);
    EXPECT_EQ(2.0f, HalfToFloat(tall[1]));
    EXPECT_EQ(3.0f, HalfToFloat(tall[2]));

    // Different floating-point formats with a size change are refused; at equal sizes they convert.
    uint16_t rgbaHalf[8] = {};
    float rgbaFloat[16];
    // Gives each float the bits 0x7F7F7F7F. The source is all zero, so an untouched output can be
    // told from a converted one.
    std::memset(rgbaFloat, 0x7F, sizeof(rgbaFloat));
    {
        LogCapture log;
        BlitOperations::Blit(ImageReference(2, 1, 16, kTexFormatRGBAHalf, reinterpret_cast<uint8_t*>(rgbaHalf)),
            ImageReference(4, 1, 64, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgbaFloat)),
            BlitOperations::kScaleBilinear);
        EXPECT_EQ(
            std::vector<std::string>{"Bilinear floating-point blitter is not supported for different pixel formats"},
            log.Messages());
        ExpectLoggedFrom(log, "External/AugurnSDK/BlitOperations/BlitterScaleBilinear", 693);
        EXPECT_EQ(0x7F7F7F7Fu, FloatBits(rgbaFloat[0]));
    }
    // The same two formats at equal size need no interpolation, so the conversion runs and
    // replaces the 0x7F pattern with zero.
    BlitOperations::Blit(ImageReference(2, 1, 16, kTexFormatRGBAHalf, reinterpret_cast<uint8_t*>(rgbaHalf)),
        ImageReference(2, 1, 32, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgbaFloat)),
        BlitOperations::kScaleBilinear);
    EXPECT_EQ(0.0f, rgbaFloat[0]);

    // Float to 8-bit with scaling goes through a float image of the destination size; 8-bit to float
    // through one of the source size.
    float gradient[4 * 4] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f,
        1.0f};
    uint32_t argb[2] = {};
    BlitOperations::Blit(ImageReference(4, 1, 64, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(gradient)),
        ImageReference(2, 1, 8, kTexFormatARGB32, reinterpret_cast<uint8_t*>(argb)), BlitOperations::kScaleBilinear);
    // Positions 0.5 and 2.5 average pixels 0 and 1, then 2 and 3. The mean 0.5 becomes 0x80
    // because scaling comes before the conversion; blending 0 and 255 in 8 bits would give 127, or
    // 0x7F.
    EXPECT_EQ(0x808080FFu, argb[0]);
    // The second mean is red 0.5, green 0.75, blue 1 and alpha 0.5. With alpha in the low byte
    // these become 0x80, 0x80, 0xBF and 0xFF, as 0.75 * 255 is 191.25.
    EXPECT_EQ(0xFFBF8080u, argb[1]);

    uint8_t r8[2] = {0, 255};
    float wide[3] = {};
    BlitOperations::Blit(ImageReference(2, 1, 2, kTexFormatR8, r8),
        ImageReference(3, 1, 12, kTexFormatRFloat, reinterpret_cast<uint8_t*>(wide)), BlitOperations::kScaleBilinear);
    // An exact 0.5 shows that the bytes became floats before the scale; scaling first would give
    // 127 / 255.
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), std::vector<float>(wide, wide + 3));
}

TEST(BlitClear, MaskedChannels)
{
    struct Case
    {
        int32_t format;
        // Bit mask of what to clear: 1 selects the colour channels, 2 selects alpha, 3 both and 0
        // nothing. Luminance8 is written under the alpha bit here, and YUY2 keeps its contents
        // even with both bits set.
        int32_t channels;
        uint32_t before;
        uint32_t after;
    };
    // In hexadecimal the four bytes are 0A, 14, 1E and 28, which is how they appear in the
    // expected words below.
    const uint8_t color[4] = {10, 20, 30, 40};
    const uint8_t orange[4] = {255, 128, 64, 0};
    const Case cases[] = {
        {kTexFormatRGBA32, 3, 0x12345678, 0x281E140A},
        {kTexFormatARGB32, 3, 0x12345678, 0x1E140A28},
        {kTexFormatARGB32, 0, 0x12345678, 0x12345678},
        {kTexFormatARGB4444, 2, 0x1234, 0x2234},  // alpha nibble 40 >> 4
        {kTexFormatRGB24, 1, 0x123456, 0x1E140A},
        {kTexFormatBGR24, 1, 0x123456, 0x0A141E},
        {kTexFormatAlpha8, 1, 0x12, 0x12},
        {kTexFormatAlpha8, 2, 0x12, 40},
        {kTexFormatLuminance8, 2, 0x12, 40},
        {kTexFormatYUY2, 3, 0x1234, 0x1234},
        {kTexFormatARGB1555, 1, 0x8000, 0x8000 | (10 >> 3) << 10 | (20 >> 3) << 5 | (30 >> 3)},
    };
    for (const Case& c : cases)
    {
        BlitTestImage image(c.format, 3, 2, 1, 0x5A);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                image.SetWord(x, y, c.before);
        BlitOperations::Clear(image.View(), color, c.channels);
        EXPECT_EQ(std::vector<uint32_t>(6, c.after), BlitWords(image)) << c.format << " " << c.channels;
        // The last byte of the first row's pitch is its single padding byte; a fill that ran over
        // the pitch would change it.
        EXPECT_EQ(0x5A, image.bytes[size_t(image.pitch - 1)]);
    }

    BlitTestImage rgb565(kTexFormatRGB565, 1, 1);
    BlitOperations::Clear(rgb565.View(), orange, 1);
    // Each channel keeps its top bits: 255 >> 3 = 31, 128 >> 2 = 32 and 64 >> 3 = 8, which pack to
    // 0xF800 + 0x0400 + 0x0008.
    EXPECT_EQ(0xFC08u, rgb565.Word(0, 0));
    BlitTestImage r16(kTexFormatR16, 1, 1);
    const uint8_t red[4] = {0x80, 0, 0, 0};
    BlitOperations::Clear(r16.View(), red, 3);
    // The red byte becomes the high half of the 16-bit value and the low half is zero; it is not
    // repeated as 0x8080.
    EXPECT_EQ(0x8000u, r16.Word(0, 0));

    for (int32_t format : {kTexFormatRFloat, kTexFormatRGBAHalf, kTexFormatRGB9e5Float})
    {
        BlitTestImage floats(format, 2, 2, 0, 0x33);
        LogCapture log;
        BlitOperations::Clear(floats.View(), color, 3);
        EXPECT_EQ(std::vector<std::string>{"Clearing float images not supported in player"}, log.Messages());
        ExpectLoggedFrom(log, "External/AugurnSDK/BlitOperations/BlitterClear", 202);
        EXPECT_EQ(std::vector<uint8_t>(floats.bytes.size(), 0x33), floats.bytes);
    }
}

TEST(BlitInput, CheckedViewsRefuseBadDescriptions)
{
    std::vector<uint8_t> buffer(64, 0);
    struct Case
    {
        int32_t width, height, pitch, format;
        // The bytes needed are the full pitch for all rows but the last, plus the pixels of the
        // last: 2 * 40 + 32 = 112 for the RGBAFloat case. The 65536 x 65536 case needs 2^34 bytes,
        // which would wrap to 0 in 32 bits and seem to fit.
        size_t size;
        const char* message;
    } cases[] = {
        {0, 4, 16, kTexFormatARGB32, 64, "Invalid image size 0 x 4"},
        {4, -1, 16, kTexFormatARGB32, 64, "Invalid image size 4 x -1"},
        {4, 4, 16, 99, 64, "Invalid image format 99"},
        {4, 4, 15, kTexFormatARGB32, 64, "Image pitch 15 is shorter than a row of 16 bytes"},
        {4, 4, -16, kTexFormatARGB32, 64, "Image pitch -16 is shorter than a row of 16 bytes"},
        {4, 4, 16, kTexFormatARGB32, 63, "Image of 4 x 4 pixels in format 5 needs 64 bytes, the buffer holds 63"},
        {2, 3, 40, kTexFormatRGBAFloat, 64, "Image of 2 x 3 pixels in format 20 needs 112 bytes, the buffer holds 64"},
        {65536, 65536, 262144, kTexFormatARGB32, 64,
            "Image of 65536 x 65536 pixels in format 5 needs 17179869184 bytes, the buffer holds 64"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const ImageReference view = BlitOperations::CheckedImageView(c.width, c.height, c.pitch, c.format,
            buffer.data(), c.size);
        // A refused view has no pixels, and the blit functions treat such a view as empty, so a
        // caller may pass it on.
        EXPECT_EQ(nullptr, view.image) << c.message;
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }
    LogCapture log;
    // Three rows of 16 bytes plus 12 bytes of pixels make exactly 60, so a buffer without padding
    // after its last row is accepted.
    const ImageReference fits = BlitOperations::CheckedImageView(3, 4, 16, kTexFormatARGB32, buffer.data(), 60);
    EXPECT_EQ(buffer.data(), fits.image);
    EXPECT_EQ(0u, log.Count());
}

TEST(BlitInput, OversizedScalingIsRefused)
{
    // The source view below claims a row of 160000 bytes over this four-byte array, so the size
    // check has to come before the pixels are walked.
    uint8_t pixel[4] = {1, 2, 3, 4}, out[4] = {};
    LogCapture log;
    // A source 40000 pixels wide of which only the first pixel is ever addressed by a failing scale.
    BlitOperations::Scale(ImageReference(40000, 1, 160000, kTexFormatARGB32, pixel),
        ImageReference(1, 1, 4, kTexFormatARGB32, out), BlitOperations::kScaleBilinear);
    EXPECT_EQ(std::vector<std::string>{"Cannot scale images larger than 32767 pixels (40000 x 1 to 1 x 1)"},
        log.Messages());
    EXPECT_EQ(0, out[0]);
}

TEST(BlitInputMutation, RandomViewsStayInsideTheirBuffers)
{
    // Random descriptions over small buffers with guard bytes; every view goes through the checked builder.
    const int32_t formats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 62, 63, 1000,
        1001, 1002, 0, 99};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round)
    {
        const size_t sizes[2] = {random() % 200, random() % 200};
        std::vector<uint8_t> buffers[2];
        ImageReference views[2];
        LogCapture log;
        for (int i = 0; i < 2; ++i)
        {
            // The 32 bytes past the size given to the checked builder are guards: a write there
            // means that a call left its view.
            buffers[i].assign(sizes[i] + 32, 0xC3);
            const int32_t format = formats[random() % (sizeof(formats) / sizeof(formats[0]))];
            // Widths and heights run from -1 to 7, so empty and negative sizes come up among the
            // valid ones.
            const int32_t width = int32_t(random() % 9) - 1, height = int32_t(random() % 9) - 1;
            // From one byte short of a row to three bytes of padding, which gives the builder
            // pitches to refuse as well as to accept.
            const int32_t pitch = width * GetBytesPerPixelOfTextureFormat(format) + int32_t(random() % 5) - 1;
            // A refused view is passed on too, so the calls below also run with null images on
            // either side.
            views[i] = BlitOperations::CheckedImageView(width, height, pitch, format, buffers[i].data(), sizes[i]);
        }
        const int op = int(random() % 5);
        // Offsets from -6 to 5 against sizes of at most 7 give placements that lie inside, partly
        // outside and wholly outside the destination.
        const int32_t x = int32_t(random() % 12) - 6, y = int32_t(random() % 12) - 6;
        const uint8_t color[4] = {1, 2, 3, 4};
        switch (op)
        {
            case 0: BlitOperations::Blit(views[0], views[1], int32_t(random() % 4)); break;
            case 1: BlitOperations::BlitFlipped(views[0], views[1], int32_t(random() % 4)); break;
            case 2: BlitOperations::BlitAt(views[0], views[1], x, y); break;
            case 3: BlitOperations::BlitAtFlipped(views[0], views[1], x, y); break;
            default:
                BlitOperations::Clear(views[1], color, 3);
                BlitOperations::FlipVertical(views[1]);
                break;
        }
        // Starts at the size that was given to the view, so only the guard bytes are checked; the
        // pixels before them may have changed.
        for (size_t i = sizes[1]; i < buffers[1].size(); ++i)
            ASSERT_EQ(0xC3, buffers[1][i]) << "round " << round;
        // No operation may write to its source, so the whole buffer, pixels included, must still
        // hold its fill.
        for (uint8_t b : buffers[0])
            ASSERT_TRUE(b == 0xC3) << "source written, round " << round;
    }
}

// Texture formats map to descriptors whose size and kind the texture code relies on; every other
// value gets the 8-bit default.
TEST(ImagePixelFormat, TextureFormatsMapToTheirDescriptors)
{
    using namespace BlitOperations;
    struct Case
    {
        int32_t textureFormat;
        int bitsPerPixel;
        uint8_t kind;
    };
    const Case listed[] = {{2, 16, kKindInteger}, {3, 24, kKindInteger}, {4, 32, kKindInteger}, {5, 32, kKindInteger},
        {6, 128, kKindFloat}, {7, 16, kKindInteger}, {8, 24, kKindInteger}, {9, 16, kKindInteger},
        {13, 16, kKindInteger}, {14, 32, kKindInteger}, {15, 16, kKindHalf}, {16, 32, kKindHalf}, {17, 64, kKindHalf},
        {18, 32, kKindFloat}, {19, 64, kKindFloat}, {20, 128, kKindFloat}, {21, 16, kKindOther}, {22, 32, kKindOther},
        {23, 96, kKindFloat}, {62, 16, kKindInteger}, {63, 8, kKindInteger}, {1000, 32, kKindInteger},
        {1002, 16, kKindInteger}};
    // Format 1 stands for the 8-bit default. The reference is kept because the checks below
    // compare addresses, not contents.
    const BlitFormatDescriptor& fallback = GetImagePixelFormat(1);
    EXPECT_EQ(8, fallback.bytesPerPixel * 8);
    EXPECT_EQ(kKindInteger, fallback.kind);
    std::vector<const BlitFormatDescriptor*> seen{&fallback};
    for (const Case& c : listed)
    {
        SCOPED_TRACE(c.textureFormat);
        const BlitFormatDescriptor& descriptor = GetImagePixelFormat(c.textureFormat);
        // The low byte of the descriptor's first word: bits per pixel plus kind.
        EXPECT_EQ(c.bitsPerPixel + c.kind, descriptor.bytesPerPixel * 8 + descriptor.kind);
        // The sum above could hide a wrong size behind a wrong kind; with the kind checked on its
        // own, the size is fixed too.
        EXPECT_EQ(c.kind, descriptor.kind);
        // No two listed formats may share a descriptor, even where size and kind agree, as for 2,
        // 7 and 9. Format 63 must differ from the default in the same way, although both are 8-bit
        // integers.
        for (const BlitFormatDescriptor* other : seen)
            EXPECT_NE(other, &descriptor);
        seen.push_back(&descriptor);
    }
    // Takes values below, between and above the listed ones; 1001 lies between two mapped formats,
    // so a simple range test would not be enough.
    for (int32_t other : {0, -1, 1, 10, 11, 12, 24, 61, 64, 1001, 1003, 0x7FFFFFFF})
        EXPECT_EQ(&fallback, &GetImagePixelFormat(other)) << other;
}
