// Arbitrary alpha images and settings through outline generation and tessellation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/SpriteOutlineGenerator.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // A ring (an outline with a hole) and two blobs with soft edges, under both methods.
    fuzz_support::Seeds OutlineSeeds()
    {
        // Six settings bytes come first in each seed, in the order LLVMFuzzerTestOneInput strips
        // them, then 400 alpha bytes, one per pixel of the 20x20 image.
        fuzz_support::Seeds seeds;
        for (int form = 0; form < 2; ++form)
        {
            const int side = 20;
            // The fourth byte packs three settings: form 1 gives 1 | 2 | 4 = 7, which is read back
            // as holes on, method 1 and extrusion 1.
            std::vector<uint8_t> bytes = {uint8_t(side), uint8_t(side), 16, uint8_t(1 | form << 1 | 1 << 2),
                uint8_t(2 + form), 1};
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const int dx = x - side / 2, dy = y - side / 2;
                    const int d2 = dx * dx + dy * dy;
                    // The ring keeps squared distances 10 to 63. The blobs have alphas 200 to 219
                    // over a background of 0 to 2.
                    uint8_t alpha = form == 0
                        ? uint8_t(d2 < 64 && d2 > 9 ? 255 : 0)
                        : uint8_t((x < 8 && y < 8) || (x > 12 && y > 10) ? 200 + x : d2 % 3);
                    bytes.push_back(alpha);
                }
            seeds.push_back(bytes);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(OutlineSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // Sizes run from 0 to 47, so empty images are generated too.
    const int width = data[0] % 48;
    const int height = data[1] % 48;
    const int tolerance = data[2];
    const bool holes = data[3] & 1;
    const int method = (data[3] >> 1) & 1;
    const int extrusion = (data[3] >> 2) & 3;
    // Runs from -0.25 to 1.0 in steps of 0.25, so one value in six is negative.
    const float detail = static_cast<float>(data[4] % 6) * 0.25f - 0.25f;
    const float offset = static_cast<float>(data[5] % 3) * 0.5f;
    data += 6;
    size -= 6;

    // One alpha byte per input byte, repeated over the image.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    // With no bytes left the loop is skipped, which also avoids i % 0, and the image stays fully
    // transparent.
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
    // An index past the vertices would not crash here by itself, so the trap turns it into a
    // failure the fuzzer reports.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            __builtin_trap();
    return 0;
}
