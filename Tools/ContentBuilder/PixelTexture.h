// A texture of the bundle with RGBA32 pixels drawn by a function of (x, y) that returns a value with
// r, g, b and a bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

template<class PixelFunction>
Texture2D& MakePixelTexture(PlayerDataBuilder& b, const char* file, int64_t localID, const char* name, int width,
    int height, int filterMode, PixelFunction pixel)
{
    Texture2D& texture = b.Make<Texture2D>(file, localID);
    texture.SetName(name);
    texture.InitTexture(width, height, kTexFormatRGBA32, 0);
    texture.SetFilterMode(filterMode);
    SharedTextureData* data = texture.AcquireSharedTextureData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto p = pixel(x, y);
            uint8_t* out = data->m_Data.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = p.a;
        }
    data->Release();
    return texture;
}
