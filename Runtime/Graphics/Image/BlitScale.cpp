// Point and bilinear image scaling in 16.16 fixed point.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Logging/LogAssert.h"

namespace BlitOperations
{
    namespace
    {
        // Resamples an image to another size by walking it in 16.16 fixed point, where the high
        // half of a position picks a pixel and the low half is the blend weight. Scale handles
        // packed integer formats. It picks a working format, computes steps for both axes and runs
        // one row function per destination row, converting into and out of the working format
        // through scratch rows when the images differ from it. ScaleBilinearFloat runs the same
        // walk with float samples, and BlitFloat puts a conversion before or after it when one
        // side is not floating point. Row functions take all their input from a BlitRow, so the
        // calling loop must set its pointers, start, step and vertical fraction first.
        const int32_t kMaxScaleSize = 32767;

        // Order is priority, as SelectWorkingFormat returns the first entry that matches either
        // image. For RGB565 to RGB24 the working format is RGB24, so the source is converted first
        // and the blend runs on 8-bit channels.
        const int32_t kBilinearWorkingFormats[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32,
            kTexFormatRGBA32, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGB565, kTexFormatARGB4444,
            kTexFormatRGBA4444, kTexFormatAlpha8, kTexFormatRG16, kTexFormatLuminance8};

        // Gives ScalePointRow a type of exactly three bytes, so 24-bit pixels are stepped and
        // copied without touching a fourth byte.
        struct Pixel3
        {
            uint8_t b[3];
        };

        // Copies the pixel under each position and reads src0 only. T matters just for its size:
        // memcpy moves the bytes, so rows need no alignment and channel order is irrelevant.
        template<class T>
        void ScalePointRow(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            uint32_t x = row.x;
            for (size_t i = 0; i < row.count; ++i, x += row.xStep)
                std::memcpy(dst + i * sizeof(T), src + size_t(x >> 16) * sizeof(T), sizeof(T));
        }

        // One field of a packed pixel: bits (value >> shift) & mask.
        struct Field
        {
            uint32_t shift, mask;
        };

        template<int kBytes>
        inline uint32_t LoadWord(const uint8_t* p)
        {
            // Must start at zero, because a load of one to three bytes leaves the rest of the word
            // as it was. The field shifts expect the first byte in bits 0 to 7, which is
            // little-endian order.
            uint32_t w = 0;
            std::memcpy(&w, p, kBytes);
            return w;
        }

        // Every field blended on its own: horizontally, then vertically, truncating at both stages.
        template<int kBytes, int kPrecision, int kFieldCount, const Field (&kFields)[kFieldCount]>
        void ScaleBilinearRow(const BlitRow& row)
        {
            // The two weights of a blend add up to one, so a result cannot exceed the field's mask
            // or spill into the neighbouring field when it is OR-ed in. With 8-bit precision,
            // values 10 and 20 at fraction 0x4000 get wx = 64 and vx = 192, and (10 * 192 + 20 *
            // 64) >> 8 gives 12, truncated from 12.5. A fraction of zero returns the first value
            // unchanged.
            typedef std::conditional_t<(kPrecision > 8), uint64_t, uint32_t> Wide;
            const uint32_t one = 1u << kPrecision;
            // Keeps only the top kPrecision bits of the fraction: at precision 5, a fraction of
            // 0x8000 becomes 16 out of 32. The vertical weight is constant for the row, so it is
            // computed once here.
            const uint32_t wy = row.yFraction.fixed >> (16 - kPrecision);
            const uint32_t vy = one - wy;
            const uint8_t* src0 = row.src0;
            const uint8_t* src1 = row.src1;
            uint8_t* dst = row.dst;
            uint32_t x = row.x;
            const size_t count = row.count;
            // A source one pixel wide has no right-hand neighbour, and its enlarging step is 0, so
            // the unchecked p0 + 1 below would read past the row. This branch blends vertically
            // only.
            if (row.srcWidth < 2)
            {
                for (size_t i = 0; i < count; ++i, x += row.xStep)
                {
                    const size_t i0 = size_t(x >> 16) * kBytes;
                    const uint32_t s00 = LoadWord<kBytes>(src0 + i0), s10 = LoadWord<kBytes>(src1 + i0);
                    uint32_t out = 0;
                    for (int f = 0; f < kFieldCount; ++f)
                    {
                        const Wide a = (s00 >> kFields[f].shift) & kFields[f].mask;
                        const Wide b = (s10 >> kFields[f].shift) & kFields[f].mask;
                        out |= uint32_t((a * vy + b * wy) >> kPrecision) << kFields[f].shift;
                    }
                    std::memcpy(dst + i * kBytes, &out, kBytes);
                }
                return;
            }
            for (size_t i = 0; i < count; ++i, x += row.xStep)
            {
                const size_t p0 = x >> 16;
                // Only the last sample needs the bounds test. With steps from ComputeSteps, a
                // sample that has another one after it lies before the final source pixel, so p0 +
                // 1 exists. The last one can land exactly on the final pixel, for example position
                // 2.0 when 3 pixels become 5, and then p1 falls back to p0.
                const size_t p1 = (i + 1 < count || p0 + 1 < row.srcWidth) ? p0 + 1 : p0;
                const uint32_t wx = (x & 0xFFFF) >> (16 - kPrecision);
                const uint32_t vx = one - wx;
                const uint32_t s00 = LoadWord<kBytes>(src0 + p0 * kBytes), s01 = LoadWord<kBytes>(src0 + p1 * kBytes);
                const uint32_t s10 = LoadWord<kBytes>(src1 + p0 * kBytes), s11 = LoadWord<kBytes>(src1 + p1 * kBytes);
                uint32_t out = 0;
                for (int f = 0; f < kFieldCount; ++f)
                {
                    const uint32_t shift = kFields[f].shift, mask = kFields[f].mask;
                    // Blends the upper source row first, then the lower one, both with the same
                    // horizontal weights. The vertical blend below works on these already
                    // truncated values, so changing the order of the stages can change the result.
                    const Wide h0 = (Wide((s00 >> shift) & mask) * vx + Wide((s01 >> shift) & mask) * wx) >> kPrecision;
                    const Wide h1 = (Wide((s10 >> shift) & mask) * vx + Wide((s11 >> shift) & mask) * wx) >> kPrecision;
                    out |= uint32_t((h0 * vy + h1 * wy) >> kPrecision) << shift;
                }
                std::memcpy(dst + i * kBytes, &out, kBytes);
            }
        }

        // These tables are template arguments of ScaleBilinearRow, so shifts and masks are
        // compile-time constants. Fields within a table must not overlap, since results are
        // combined with OR. The order of entries has no effect on the output.
        constexpr Field kFields8888[] = {{0, 255}, {8, 255}, {16, 255}, {24, 255}};
        constexpr Field kFields888[] = {{0, 255}, {8, 255}, {16, 255}};
        constexpr Field kFields8[] = {{0, 255}};
        constexpr Field kFields565[] = {{11, 31}, {5, 63}, {0, 31}};
        constexpr Field kFields4444[] = {{12, 15}, {8, 15}, {4, 15}, {0, 15}};
        constexpr Field kFields88[] = {{0, 255}, {8, 255}};
        constexpr Field kFields16[] = {{0, 65535}};

        // Formats that differ only in channel order share a function where their fields have the
        // same widths, because the blend treats the fields alike. The second template argument
        // sets how finely weights are divided: 1/16 for the 4444 formats, 1/32 for RGB565, 1/256
        // for most 8-bit channels, and the full 16-bit fraction for RG16 and R16. Returns null for
        // formats without a packed blend, which SelectScaleRowFunction relies on.
        BlitRowFunction BilinearRowFunction(int32_t format)
        {
            switch (format)
            {
                case kTexFormatARGB32:
                case kTexFormatABGR32:
                case kTexFormatBGRA32:
                case kTexFormatRGBA32: return &ScaleBilinearRow<4, 8, 4, kFields8888>;
                case kTexFormatRGB24:
                case kTexFormatBGR24: return &ScaleBilinearRow<3, 8, 3, kFields888>;
                case kTexFormatAlpha8:
                case kTexFormatR8:
                case kTexFormatLuminance8: return &ScaleBilinearRow<1, 8, 1, kFields8>;
                case kTexFormatRGB565: return &ScaleBilinearRow<2, 5, 3, kFields565>;
                case kTexFormatARGB4444:
                case kTexFormatRGBA4444: return &ScaleBilinearRow<2, 4, 4, kFields4444>;
                case kTexFormatRG16: return &ScaleBilinearRow<2, 16, 2, kFields88>;
                case kTexFormatR16: return &ScaleBilinearRow<2, 16, 1, kFields16>;
                default: return nullptr;
            }
        }

        // Chosen by pixel size alone, as a point scale never looks inside a pixel. Pixels wider
        // than four bytes get null, which makes SelectScaleRowFunction switch to ARGB32.
        BlitRowFunction GetPointRowFunction(int32_t bytesPerPixel)
        {
            switch (bytesPerPixel)
            {
                case 1: return &ScalePointRow<uint8_t>;
                case 2: return &ScalePointRow<uint16_t>;
                case 3: return &ScalePointRow<Pixel3>;
                case 4: return &ScalePointRow<uint32_t>;
                default: return nullptr;
            }
        }

        // Float samples of component count kN; half samples when kHalf.
        template<int kN, bool kHalf>
        struct FloatSamples
        {
            // Bytes one pixel takes in the row; ScaleBilinearFloatRow multiplies pixel indices by
            // it, so it must match what Load reads and Store writes.
            static constexpr int kBytes = kN * (kHalf ? 2 : 4);
            static void Load(const uint8_t* p, float* out)
            {
                // Fills only the first kN floats and leaves the rest of the caller's array unset.
                // The component count given to ScaleBilinearFloatRow must therefore not exceed kN.
                for (int i = 0; i < kN; ++i)
                {
                    if (kHalf)
                    {
                        uint16_t h;
                        std::memcpy(&h, p + 2 * i, 2);
                        out[i] = HalfToFloat(h);
                    }
                    else
                        std::memcpy(out + i, p + 4 * i, 4);
                }
            }
            static void Store(uint8_t* p, const float* in)
            {
                for (int i = 0; i < kN; ++i)
                {
                    if (kHalf)
                    {
                        const uint16_t h = FloatToHalf(in[i]);
                        std::memcpy(p + 2 * i, &h, 2);
                    }
                    else
                        std::memcpy(p + 4 * i, in + i, 4);
                }
            }
        };

        // The three colours share one exponent, so the packed bits cannot be blended field by
        // field. Unpacking to three floats and packing again gives this format the same Load and
        // Store interface as FloatSamples.
        struct SharedExponentSamples
        {
            static constexpr int kBytes = 4;
            static void Load(const uint8_t* p, float* out)
            {
                uint32_t word;
                std::memcpy(&word, p, 4);
                RGB9E5ToFloat(word, out);
            }
            static void Store(uint8_t* p, const float* in)
            {
                const uint32_t word = FloatToRGB9E5(in[0], in[1], in[2]);
                std::memcpy(p, &word, 4);
            }
        };

        // Float counterpart of ScaleBilinearRow. It reads yFraction.real where the packed version
        // reads yFraction.fixed, so the two kinds of row function cannot be swapped without
        // changing the loop that calls them.
        template<class Samples, int kN>
        void ScaleBilinearFloatRow(const BlitRow& row)
        {
            const float fy = row.yFraction.real;
            uint32_t x = row.x;
            for (size_t i = 0; i < row.count; ++i, x += row.xStep)
            {
                const size_t p0 = x >> 16;
                size_t p1 = p0;
                // Same neighbour rule as in the packed version, with the one-pixel-wide source
                // folded in: p1 stays at p0 and both horizontal samples are equal.
                if (row.srcWidth >= 2 && (i + 1 < row.count || p0 + 1 < row.srcWidth))
                    p1 = p0 + 1;
                float s00[4], s01[4], s10[4], s11[4], out[4];
                Samples::Load(row.src0 + p0 * Samples::kBytes, s00);
                Samples::Load(row.src0 + p1 * Samples::kBytes, s01);
                Samples::Load(row.src1 + p0 * Samples::kBytes, s10);
                Samples::Load(row.src1 + p1 * Samples::kBytes, s11);
                // Turns the low 16 bits into a fraction from 0 up to just under 1. Position
                // 0x18000 gives p0 = 1 and fx = 0.5.
                const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
                for (int c = 0; c < kN; ++c)
                    out[c] = (1.0f - fy) * ((1.0f - fx) * s00[c] + fx * s01[c]) +
                        fy * ((1.0f - fx) * s10[c] + fx * s11[c]);
                Samples::Store(row.dst + i * Samples::kBytes, out);
            }
        }

        // RGBAFloat and ARGBFloat share an instance because components are blended independently
        // of their order. Formats missing here return null, and ScaleBilinearFloat then stops.
        BlitRowFunction GetBilinearFloatRowFunction(int32_t format)
        {
            switch (format)
            {
                case kTexFormatRFloat: return &ScaleBilinearFloatRow<FloatSamples<1, false>, 1>;
                case kTexFormatRGFloat: return &ScaleBilinearFloatRow<FloatSamples<2, false>, 2>;
                case kTexFormatRGBFloat: return &ScaleBilinearFloatRow<FloatSamples<3, false>, 3>;
                case kTexFormatRGBAFloat:
                case kTexFormatARGBFloat: return &ScaleBilinearFloatRow<FloatSamples<4, false>, 4>;
                case kTexFormatRHalf: return &ScaleBilinearFloatRow<FloatSamples<1, true>, 1>;
                case kTexFormatRGHalf: return &ScaleBilinearFloatRow<FloatSamples<2, true>, 2>;
                case kTexFormatRGBAHalf: return &ScaleBilinearFloatRow<FloatSamples<4, true>, 4>;
                case kTexFormatRGB9e5Float: return &ScaleBilinearFloatRow<SharedExponentSamples, 3>;
                default: return nullptr;
            }
        }

        // Both values are 16.16 source coordinates: where destination pixel 0 samples, and how far
        // the position moves per destination pixel.
        struct AxisSteps
        {
            uint32_t start, step;
        };

        // Divisions round down, so the accumulated position never passes the end of the source.
        // Sizes up to kMaxScaleSize keep source << 16 below 2^31, so positions fit in uint32_t.
        AxisSteps ComputeSteps(int32_t source, int32_t destination, int32_t mode)
        {
            const int64_t s = int64_t(source) << 16;
            if (mode == kScaleBilinear)
            {
                if (destination < source)
                {
                    const uint32_t step = uint32_t(s / destination);
                    // Shrinking samples at the centre of the area each destination pixel covers,
                    // less half a pixel because blending happens between pixel centres. For 4 to
                    // 2, step is 2.0 and start 0.5, so the samples at 0.5 and 2.5 average pixels 0
                    // and 1, then 2 and 3. Step is above 1.0 here, so the subtraction cannot wrap.
                    return {(step >> 1) - 0x8000u, step};
                }
                // Enlarging maps first pixel to first and last towards last. For 2 to 4 the step
                // is 65536 / 3 = 21845, giving positions 0, 21845, 43690 and 65535. Equal sizes of
                // two or more give a step of exactly 1.0 and zero fractions, which reproduces the
                // source. The max keeps a one-pixel destination from dividing by zero.
                return {0, uint32_t(uint64_t(s - 65536) / uint64_t(std::max(destination - 1, 1)))};
            }
            const uint32_t step = uint32_t(s / destination);
            // Point sampling starts half a step in, at the centre of the covered area. For 4 to 2
            // it picks pixels 1 and 3; for 2 to 4 the positions 0.25, 0.75, 1.25 and 1.75 pick 0,
            // 0, 1, 1.
            return {step >> 1, step};
        }

        // Enforces the limit the 16.16 arithmetic in ComputeSteps depends on, so it has to pass
        // before any steps are computed. A failure is logged and the caller returns without
        // writing to the destination.
        bool CheckScaleSize(const ImageReference& src, const ImageReference& dst)
        {
            if (src.width <= kMaxScaleSize && src.height <= kMaxScaleSize && dst.width <= kMaxScaleSize &&
                dst.height <= kMaxScaleSize)
                return true;
            LUDEX_LOG_AT(kLogModeError, "Runtime/Graphics/Image/BlitScale", __LINE__,
                "Cannot scale images larger than %d pixels (%d x %d to %d x %d)", kMaxScaleSize, src.width, src.height,
                dst.width, dst.height);
            return false;
        }

        // An image owned for the length of one operation.
        struct TemporaryImage
        {
            ImageReference view;
            TemporaryImage(int32_t width, int32_t height, int32_t format)
            {
                const int32_t rowBytes = width * GetBytesPerPixelOfTextureFormat(format);
                // The product is taken in size_t because 32767 rows of 32767 four-byte pixels come
                // to about 4.29 billion bytes, beyond int32_t. The result is not checked here;
                // users of the type test view.image before touching pixels.
                void* pixels = LUDEX_MALLOC_NULL(kMemImage, size_t(rowBytes) * size_t(height));
                view = ImageReference(width, height, rowBytes, format, static_cast<uint8_t*>(pixels));
            }
            ~TemporaryImage() { LUDEX_FREE(kMemImage, view.image); }
        };

        // The format rows are scaled in: for point scaling the larger image's, for bilinear the first of the
        // bilinear working formats that either image has.
        int32_t SelectWorkingFormat(const ImageReference& src, const ImageReference& dst, int32_t mode)
        {
            if (src.format == dst.format)
                return src.format;
            // Converts on the side with fewer pixels per row: shrinking scales first and converts
            // the shorter result, enlarging converts the shorter source. Only widths are compared,
            // and a tie picks the destination's format.
            if (mode == kScalePoint)
                return src.width > dst.width ? src.format : dst.format;
            for (int32_t format : kBilinearWorkingFormats)
            {
                if (format == src.format || format == dst.format)
                    return format;
            }
            // Neither image has a listed format. The caller passes this on to
            // SelectScaleRowFunction, which substitutes ARGB32 when no row function is found.
            return 0;
        }

        // The row function for the working format; ARGB32 becomes the working format when it has none.
        BlitRowFunction SelectScaleRowFunction(int32_t& working, int32_t mode)
        {
            // The format is an in-out argument: after the fallback, both images may need
            // conversion even if they share a format. Anything derived from the working format has
            // to be computed after this call.
            BlitRowFunction function = GetScaleRowFunction(working, mode);
            if (function == nullptr)
            {
                working = kTexFormatARGB32;
                function = GetScaleRowFunction(working, mode);
            }
            return function;
        }

        // The remap plan from one format to another; false, reported, when there is none.
        bool MakeUsableRemapPlan(RemapPlan& plan, int32_t from, int32_t to)
        {
            // The plan is filled in the caller's object, so Scale can build it once and run it for
            // all rows.
            MakeRemapPlan(plan, from, to);
            if (plan.IsUsable())
                return true;
            ReportRemapUnsupported(from, to);
            return false;
        }

        // Rows in the working format: the source rows last converted (one, two for bilinear) and the row
        // converted to the destination.
        struct ScaleScratch
        {
            // Start of the single allocation and the pointer that is freed. It is kept apart from
            // rowA and rowB because those two trade places while rows are converted.
            uint8_t* buffer = nullptr;
            uint8_t* rowA = nullptr;
            uint8_t* rowB = nullptr;
            uint8_t* output = nullptr;
            // -1 matches no source row, so the first request always converts.
            int tagA = -1, tagB = -1;  // source row held in rowA and rowB

            ScaleScratch(size_t sourceWidth, size_t destinationWidth, size_t bytesPerPixel, bool bilinear)
            {
                if (sourceWidth == 0 && destinationWidth == 0)
                    return;
                // One stride, wide enough for the longer of the two row kinds, serves all rows.
                // Bilinear from 100 to 40 pixels at 4 bytes, converting on both sides, allocates 3
                // rows of 400 bytes.
                const size_t stride = std::max(sourceWidth, destinationWidth) * bytesPerPixel;
                const size_t rows = (sourceWidth != 0 ? (bilinear ? 2 : 1) : 0) + (destinationWidth != 0 ? 1 : 0);
                buffer = new uint8_t[stride * rows];
                uint8_t* next = buffer;
                if (sourceWidth != 0)
                {
                    rowA = next;
                    next += stride;
                    if (bilinear)
                    {
                        rowB = next;
                        next += stride;
                    }
                }
                if (destinationWidth != 0)
                    output = next;
            }
            ~ScaleScratch() { delete[] buffer; }
            ScaleScratch(const ScaleScratch&) = delete;
            ScaleScratch& operator=(const ScaleScratch&) = delete;
        };

        // Converts source rows y0 and (for bilinear) y1 into the scratch rows unless they are held already.
        void ConvertSourceRows(ScaleScratch& scratch, RemapPlan& plan, BlitRow& row, const ImageReference& src, int y0,
            int y1, bool bilinear)
        {
            // Moving down one source row reuses the lower row as the new upper one. With rows 3
            // and 4 held and 4 and 5 wanted, the buffers swap and only row 5 is converted. For
            // point scaling tagB stays -1, so the null rowB is never swapped in.
            if (scratch.tagA != y0)
            {
                if (scratch.tagB == y0)
                {
                    std::swap(scratch.rowA, scratch.rowB);
                    std::swap(scratch.tagA, scratch.tagB);
                }
                else
                {
                    row.dst = scratch.rowA;
                    row.src0 = src.GetRow(y0);
                    RunRemapPlan(plan, row);
                    scratch.tagA = y0;
                }
            }
            // Has to follow the rowA step, since a swap there changes what rowB holds. On the last
            // source row y1 equals y0, and the row is then held in both buffers.
            if (bilinear && scratch.tagB != y1)
            {
                row.dst = scratch.rowB;
                row.src0 = src.GetRow(y1);
                RunRemapPlan(plan, row);
                scratch.tagB = y1;
            }
        }

        BlitRow MakeBlitRow(size_t srcBytesPerPixel, size_t dstBytesPerPixel, int count, int srcWidth)
        {
            // Zeroing leaves pointers, start and step at zero for the caller to fill. The
            // conversion rows in Scale keep a zero step; only the scaling row gets one.
            BlitRow row = {};
            row.srcBytesPerPixel = uint8_t(srcBytesPerPixel);
            row.dstBytesPerPixel = uint8_t(dstBytesPerPixel);
            row.count = size_t(count);
            row.srcWidth = size_t(srcWidth);
            return row;
        }
    }

    // Gives code outside the unnamed namespace access to the packed bilinear table. The functions
    // returned expect yFraction.fixed to be set.
    BlitRowFunction GetBilinearRowFunction(int32_t format)
    {
        return BilinearRowFunction(format);
    }

    BlitRowFunction GetScaleRowFunction(int32_t format, int32_t mode)
    {
        switch (mode)
        {
            case kScalePoint: return GetPointRowFunction(GetBytesPerPixelOfTextureFormat(format));
            case kScaleBilinear: return BilinearRowFunction(format);
            case kScaleNone:
            {
                // Without scaling, the row function is the converter from the format to itself, or
                // null if the lookup finds none.
                EnsureTables();
                const RowCall identity = FindConverter(format, format);
                return identity ? identity.entry->convert : nullptr;
            }
            default: return nullptr;
        }
    }

    void Scale(const ImageReference& src, const ImageReference& dst, int32_t mode)
    {
        if (!CheckScaleSize(src, dst))
            return;
        // The order matters: the row function lookup may replace the working format, and the pixel
        // size and both conversion flags below depend on the final choice.
        int32_t working = SelectWorkingFormat(src, dst, mode);
        const BlitRowFunction function = SelectScaleRowFunction(working, mode);
        const size_t bytesPerPixel = size_t(GetBytesPerPixelOfTextureFormat(working));

        // Both plans are checked before the first row is written, so an unsupported conversion
        // leaves the destination untouched.
        RemapPlan toWorking, fromWorking;
        const bool convertSource = src.format != working;
        const bool convertDestination = dst.format != working;
        if (convertSource && !MakeUsableRemapPlan(toWorking, src.format, working))
            return;
        if (convertDestination && !MakeUsableRemapPlan(fromWorking, working, dst.format))
            return;

        const bool bilinear = mode == kScaleBilinear;
        const AxisSteps xs = ComputeSteps(src.width, dst.width, mode);
        const AxisSteps ys = ComputeSteps(src.height, dst.height, mode);
        // Lives across the whole loop so that converted rows carry over between destination rows.
        // Enlarging 2 rows to 4 needs just two source conversions.
        ScaleScratch scratch(convertSource ? size_t(src.width) : 0, convertDestination ? size_t(dst.width) : 0,
            bytesPerPixel, bilinear);
        BlitRow convertRow = MakeBlitRow(GetBytesPerPixelOfTextureFormat(src.format), bytesPerPixel, src.width,
            src.width);
        BlitRow scaleRow = MakeBlitRow(bytesPerPixel, bytesPerPixel, dst.width, src.width);
        scaleRow.xStep = xs.step;
        BlitRow outputRow = MakeBlitRow(bytesPerPixel, GetBytesPerPixelOfTextureFormat(dst.format), dst.width,
            dst.width);

        uint32_t y = ys.start;
        for (int j = 0; j < dst.height; ++j, y += ys.step)
        {
            const int y0 = int(y >> 16);
            // Clamps the lower row at the bottom edge, so the last source row is blended with
            // itself.
            const int y1 = y0 + 1 < src.height ? y0 + 1 : y0;
            if (convertSource)
            {
                ConvertSourceRows(scratch, toWorking, convertRow, src, y0, y1, bilinear);
                // Read again for each destination row, because ConvertSourceRows may have swapped
                // the two buffers.
                scaleRow.src0 = scratch.rowA;
                scaleRow.src1 = bilinear ? scratch.rowB : scratch.rowA;
            }
            else
            {
                scaleRow.src0 = src.GetRow(y0);
                scaleRow.src1 = src.GetRow(y1);
            }
            scaleRow.dst = convertDestination ? scratch.output : dst.GetRow(j);
            // The row function advances its own copy of the position, so the start only has to be
            // set here, along with the fraction for this row.
            scaleRow.x = xs.start;
            scaleRow.yFraction.fixed = y & 0xFFFF;
            function(scaleRow);
            if (convertDestination)
            {
                outputRow.dst = dst.GetRow(j);
                outputRow.src0 = scratch.output;
                RunRemapPlan(fromWorking, outputRow);
            }
        }
    }

    void ScaleBilinearFloat(const ImageReference& src, const ImageReference& dst)
    {
        if (src.format != dst.format)
        {
            LUDEX_LOG_AT(kLogModeError, "External/AugurnSDK/BlitOperations/BlitterScaleBilinear", 693,
                "Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        // Formats without a float row function return silently, while oversized images are
        // reported by CheckScaleSize. Either way nothing is written.
        const BlitRowFunction function = GetBilinearFloatRowFunction(src.format);
        if (function == nullptr || !CheckScaleSize(src, dst))
            return;
        const AxisSteps xs = ComputeSteps(src.width, dst.width, kScaleBilinear);
        const AxisSteps ys = ComputeSteps(src.height, dst.height, kScaleBilinear);
        BlitRow row = {};
        row.dstBytesPerPixel = row.srcBytesPerPixel = uint8_t(GetBytesPerPixelOfTextureFormat(src.format));
        row.count = size_t(dst.width);
        row.srcWidth = size_t(src.width);
        row.xStep = xs.step;
        uint32_t y = ys.start;
        for (int j = 0; j < dst.height; ++j, y += ys.step)
        {
            const int y0 = int(y >> 16);
            row.src0 = src.GetRow(y0);
            // On the last source row both pointers are the same, so the vertical fraction has no
            // row beyond the image to read.
            row.src1 = y0 + 1 < src.height ? src.GetRow(y0 + 1) : row.src0;
            row.dst = dst.GetRow(j);
            row.x = xs.start;
            row.yFraction.real = float(y & 0xFFFF) * (1.0f / 65536.0f);
            function(row);
        }
    }

    void BlitFloat(const ImageReference& src, const ImageReference& dst, int32_t mode)
    {
        // The mode only decides whether to scale at all. Both scaling modes go through
        // ScaleBilinearFloat, and equal sizes or any other mode go to Remap.
        const bool scaling = (src.width != dst.width || src.height != dst.height) &&
            (mode == kScalePoint || mode == kScaleBilinear);
        if (!scaling)
        {
            Remap(src, dst);
            return;
        }
        const bool sourceFloat = IsFloatingPointFormat(src.format);
        const bool destinationFloat = IsFloatingPointFormat(dst.format);
        if (sourceFloat && destinationFloat)
        {
            ScaleBilinearFloat(src, dst);
            return;
        }
        if (!CheckScaleSize(src, dst))
            return;
        // Tested before allocating, so an unsupported pair is reported without building the
        // temporary image.
        if (!CanConvert(src.format, dst.format))
        {
            ReportRemapUnsupported(src.format, dst.format);
            return;
        }
        if (sourceFloat)
        {
            // Scales in the source's float format at the destination size, then converts, so the
            // blend happens before any loss of precision in the destination format.
            TemporaryImage temporary(dst.width, dst.height, src.format);
            if (temporary.view.image == nullptr)
                return;
            ScaleBilinearFloat(src, temporary.view);
            Remap(temporary.view, dst);
        }
        else
        {
            // Converts at the source size first, so that the scaling runs in the destination's
            // format, as ScaleBilinearFloat requires both formats to match.
            TemporaryImage temporary(src.width, src.height, dst.format);
            if (temporary.view.image == nullptr)
                return;
            Remap(src, temporary.view);
            ScaleBilinearFloat(temporary.view, dst);
        }
    }
}
