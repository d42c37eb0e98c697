// High-quality resampling with stb_image_resize, scratch memory from the temporary allocator.
#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/Image/Image.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
// The comma expression discards the context, which is null in the one call below, and still yields
// the allocated pointer. Allocation and release name the same label, kMemTempAlloc, and have to
// keep doing so, as the release hands it back to the allocator.
#define STBIR_MALLOC(size, context) ((void)(context), MallocWithLabel((size), kMemTempAlloc, 16, __FILE__, __LINE__))
#define STBIR_FREE(pointer, context) ((void)(context), FreeWithLabel((pointer), kMemTempAlloc))
#include <stb/stb_image_resize.h>

namespace
{
    // The formats with a count here are the same ten that ChooseWorkingFormat lists, so a format
    // added there needs a case here too; -1 makes ResizeImageHighQuality refuse the format.
    int GetResizeChannelCount(int32_t format)
    {
        switch (format)
        {
            case 1:
            case 9: return 1;
            case 3:
            case 8:
            case 23: return 3;
            case 4:
            case 5:
            case 6:
            case 14:
            case 20: return 4;
            default: return -1;
        }
    }

    // Index in memory order: 0 where alpha comes first, 3 where it comes last. Format 1 names its
    // single channel as alpha, so with sRGB set the library still filters it linearly.
    int GetResizeAlphaChannel(int32_t format)
    {
        switch (format)
        {
            case 1:
            case 5:
            case 6: return 0;
            case 4:
            case 14:
            case 20: return 3;
            default: return STBIR_ALPHA_CHANNEL_NONE;
        }
    }

    // The 8-bit default also covers formats that cannot be resampled, but those have already been
    // turned away by their channel count.
    stbir_datatype GetResizeDataType(int32_t format)
    {
        if (format == 9)
            return STBIR_TYPE_UINT16;
        if (format == 6 || format == 20 || format == 23)
            return STBIR_TYPE_FLOAT;
        return STBIR_TYPE_UINT8;
    }

    // Mitchell-Netravali (B = C = 1/3) lifted by 2/27 and rescaled so it never goes negative: HDR shrinks keep
    // their sharpness without ringing below zero around bright spots.
    float NonNegativeMitchellKernel(float x, float scale)
    {
        (void)scale;
        // The kernel is symmetric, so one half of the curve is enough.
        x = std::fabs(x);
        float mitchell;
        if (x < 1.0f)
            mitchell = (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
        else if (x < 2.0f)
            mitchell = (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
        else
            return 0.0f;
        // Mitchell reaches its minimum of -16/441 (about -0.036) at x = 10/7, so adding 2/27
        // (about 0.074) keeps it positive. The lift over a support four wide adds 8/27 to an area
        // of 1, giving 35/27, and the factor 27/35 brings the area back to 1.
        return (mitchell + 2.0f / 27.0f) * 27.0f / 35.0f;
    }

    // The library's filters come from its own table, private to this file; its Catmull-Rom entry is never asked
    // for here, so that slot carries the non-negative Mitchell filter (support 2, like the other cubics).
    constexpr stbir_filter kFilterNonNegativeMitchell = STBIR_FILTER_CATMULLROM;

    void InstallNonNegativeMitchellFilter()
    {
        // Initialising a function-local static runs the table write once, even with several
        // threads calling, and before the caller goes on to the resize that reads the table.
        static const bool installed = [] {
            stbir__filter_info_table[kFilterNonNegativeMitchell] = {NonNegativeMitchellKernel, stbir__support_two};
            return true;
        }();
        (void)installed;
    }

    // Both images in one format; false when the format cannot be resampled.
    bool ResizeImageHighQuality(const ImageReference& source, const ImageReference& destination, bool sRGB)
    {
        const int channels = GetResizeChannelCount(source.format);
        // Checked before the library is called, since a count of -1 and mixed formats have no
        // meaning there: it gets one data type and one channel count for both images.
        if (channels < 0 || source.format != destination.format || !source.image || !destination.image)
            return false;
        InstallNonNegativeMitchellFilter();
        // Enlarging: cubic B-spline; shrinking: Mitchell, or its non-negative form for HDR formats.
        const stbir_filter shrink = IsHDRTextureFormat(source.format)
            ? kFilterNonNegativeMitchell
            : STBIR_FILTER_MITCHELL;
        // Each axis picks for itself, and equal sizes count as enlarging: 256x64 to 128x128
        // shrinks horizontally and uses the B-spline vertically.
        auto filter = [shrink](int from, int to) { return to >= from ? STBIR_FILTER_CUBICBSPLINE : shrink; };
        // The premultiplied flag stops the library from weighting colours by alpha before
        // filtering and dividing afterwards, so the channels are filtered independently. Zero is
        // its failure result.
        return stbir_resize(source.image, source.width, source.height, source.rowBytes, destination.image,
                   destination.width, destination.height, destination.rowBytes, GetResizeDataType(source.format),
                   channels, GetResizeAlphaChannel(source.format), STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                   STBIR_EDGE_CLAMP, filter(source.width, destination.width), filter(source.height, destination.height),
                   sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
    }

    // Picks the format to resample in, if possible one of the two given, which saves a conversion.
    // 0 means that there is none.
    int32_t ChooseWorkingFormat(int32_t source, int32_t destination)
    {
        // Resampling in a destination without alpha would drop the source's alpha early, so such a
        // destination is not a candidate: from 4 to 3, the 3 is passed over and 4 is chosen.
        const bool allowDestination = !(HasAlphaTextureFormat(source) && !HasAlphaTextureFormat(destination));
        // The order is the preference when both formats qualify: from 3 to 4, the 3 wins and the
        // conversion comes after the resize.
        for (int32_t candidate : {1, 3, 8, 4, 14, 5, 9, 23, 6, 20})
            if (candidate == source || (allowDestination && candidate == destination))
                return candidate;
        // Packed 16-bit formats have no channels the library can address, so they go through an
        // 8-bit format. The alpha formats are tested before 7, so a pair of 2 and 7 works in 5.
        if (source == 2 || destination == 2)
            return 5;
        if (source == 13 || destination == 13)
            return 4;
        if (source == 7 || destination == 7)
            return 3;
        return 0;
    }
}

void BlitImageHighQuality(const ImageReference& destination, const ImageReference& source, bool sRGB, bool flip)
{
    if (!destination.image || !source.image)
        return;
    // With equal sizes nothing is filtered and sRGB has no effect; the blit just converts the
    // format.
    if (destination.width == source.width && destination.height == source.height)
        BlitOperations::Blit(source, destination, BlitOperations::kScaleNone);
    else
    {
        const int32_t work = ChooseWorkingFormat(source.format, destination.format);
        if (work == 0)
            return;
        const bool sourceIsWork = work == source.format, destinationIsWork = work == destination.format;
        if (sourceIsWork && destinationIsWork)
            ResizeImageHighQuality(source, destination, sRGB);
        else if (sourceIsWork)
        {
            // Already at the destination's size, so the blit that follows changes the format
            // alone.
            Image resized(destination.width, destination.height, work);
            if (ResizeImageHighQuality(source, resized, sRGB))
                BlitOperations::Blit(resized, destination, BlitOperations::kScaleNone);
        }
        else if (destinationIsWork)
        {
            // Keeps the source's size, because the conversion has to come before the filtering
            // here.
            Image converted(source.width, source.height, work);
            BlitOperations::Blit(source, converted, BlitOperations::kScaleNone);
            ResizeImageHighQuality(converted, destination, sRGB);
        }
        else
        {
            Image converted(source.width, source.height, work);
            Image resized(destination.width, destination.height, work);
            BlitOperations::Blit(source, converted, BlitOperations::kScaleNone);
            if (ResizeImageHighQuality(converted, resized, sRGB))
                BlitOperations::Blit(resized, destination, BlitOperations::kScaleNone);
        }
    }
    // Works in place on the finished destination, so it serves the plain blit and the resized
    // paths alike.
    if (flip)
        BlitOperations::FlipVertical(destination);
}
