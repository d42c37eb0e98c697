// Arbitrary alpha images and settings through outline generation and tessellation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/SpriteOutlineGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const int width = data[0] % 48;
    const int height = data[1] % 48;
    const int tolerance = data[2];
    const bool holes = data[3] & 1;
    const int method = (data[3] >> 1) & 1;
    const int extrusion = (data[3] >> 2) & 3;
    const float detail = static_cast<float>(data[4] % 6) * 0.25f - 0.25f;
    const float offset = static_cast<float>(data[5] % 3) * 0.5f;
    data += 6;
    size -= 6;

    // One alpha byte per input byte, repeated over the image.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 0; i < static_cast<size_t>(width) * height && size > 0; ++i)
        pixels[i * 4 + 3] = data[i % size];

    SpriteOutlineGenerator generator;
    generator.Generate(pixels.data(), width, height, tolerance, holes, extrusion, method, detail, offset);
    Rectf rect;
    GetOutlineRect(generator, rect);
    for (size_t i = 0; i < generator.contours.size(); ++i)
        GetContourPath(generator, static_cast<int>(i));

    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    TessellateOutline(generator, vertices, indices, true);
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            __builtin_trap();
    return 0;
}
