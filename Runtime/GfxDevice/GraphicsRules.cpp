#include "Runtime/GfxDevice/GraphicsRules.h"

#include <algorithm>
#include <atomic>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    const int kShaderLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};

    bool Has(uint32_t bits, uint32_t mask)
    {
        return (bits & mask) == mask;
    }
}

int GetGraphicsShaderLevel(uint32_t bits)
{
    int index = (bits & 1) ? 0 : -1;
    if (Has(bits, 0x21))
        index = 1;
    if (Has(bits, 0xE3))
        index = 2;
    if (Has(bits, 0xFEB))
        index = 3;
    if (Has(bits, 0x1FEB))
        index = 4;
    if (Has(bits, 0x13DFEB))
        index = 7;
    if (index == 7)
        return kShaderLevels[7];
    if (index <= 3 && Has(bits, 0x10CFEB))
        index = 5;
    if (Has(bits, 0x131FEB))
        index = 6;
    if (Has(bits, 0x24000))
        return kShaderLevels[7];

    struct Raise
    {
        uint32_t mask;
        int index;
    };
    const Raise raises[] = {{1u << 3, 2}, {1u << 10, 3}, {1u << 11, 3}, {1u << 12, 4}, {1u << 14, 5}, {1u << 20, 5},
        {1u << 17, 6}, {1u << 18, 7}};
    for (const Raise& raise : raises)
    {
        if ((bits & raise.mask) != 0)
            index = std::max(index, raise.index);
    }
    if (index == -1)
        index = 2;
    return kShaderLevels[index];
}

int ComputeMipSkip(int s, int n, int w, int h, bool keep)
{
    s = std::max(s, 0);
    bool found = false;
    if (s >= 1)
    {
        while (s > 0)
        {
            if ((w >> s) >= 8 && (h >> s) >= 8)
            {
                found = true;
                break;
            }
            --s;
        }
    }
    const int k = (found && keep) ? s - 1 : s;
    int result = std::min(k, n - 1);
    if (k < n - 1)
    {
        int wi = std::max(w >> s, 1);
        int hi = std::max(h >> s, 1);
        const int maxSize = GetGraphicsCaps().maxTextureSize;
        while ((wi > maxSize || hi > maxSize) && result < n - 1)
        {
            wi = std::max(wi / 2, 1);
            hi = std::max(hi / 2, 1);
            ++result;
        }
    }
    return std::max(result, 0);
}

bool ComputeMipSkipAndSize(int requestedSkip, GraphicsFormat format, int mipCount, uint64_t& sizeAccumulator,
    int& width, int& height, int& outSkip, bool keepOne)
{
    const int skip = ComputeMipSkip(requestedSkip, mipCount, width, height, keepOne);
    outSkip = skip;
    for (int level = 0; level < skip; ++level)
    {
        sizeAccumulator += ComputeTextureSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    return width <= maxSize && height <= maxSize;
}

int GetDecompressionFormat(int textureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (textureFormat == 24)
        return caps.IsFormatSupported(static_cast<GraphicsFormat>(48), kUsageSample) ? 17 : 4;
    if (textureFormat >= 66 && textureFormat <= 71)
        return caps.IsFormatSupported(static_cast<GraphicsFormat>(73), kUsageSample) ? 22 : 4;
    return 4;
}

namespace
{
    std::atomic<CompressedLevelDecoder> s_CompressedLevelDecoder{nullptr};
}

void SetCompressedLevelDecoder(CompressedLevelDecoder decoder)
{
    s_CompressedLevelDecoder.store(decoder, std::memory_order_release);
}

CompressedLevelDecoder GetCompressedLevelDecoder()
{
    return s_CompressedLevelDecoder.load(std::memory_order_acquire);
}
