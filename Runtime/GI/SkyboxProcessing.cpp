#include "Runtime/GI/SkyboxProcessing.h"

#include <cstring>

#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GfxDevice/ImageReference.h"

void FillFlatAmbient(const ColorRGBAf& color, int32_t res, float* output)
{
    if (output == nullptr || res <= 0)
        return;
    const float texel[4] = {GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a};
    const size_t count = size_t(res) * size_t(res) * 6;
    for (size_t i = 0; i < count; ++i)
        std::memcpy(output + i * 4, texel, sizeof(texel));
}

void ConvertSkyboxFace(const SkyboxFaceTarget& target, const ImageReference& image, int32_t face, bool gammaInput)
{
    const bool bytes = image.format == kTexFormatARGB32;
    if ((!bytes && image.format != kTexFormatARGBFloat) || target.output == nullptr || image.image == nullptr)
        return;
    const int32_t res = image.width;
    float* out = target.output + size_t(face) * size_t(res) * size_t(res) * 4;
    for (int32_t y = 0; y < image.height && y < res; ++y)
    {
        const uint8_t* row = image.GetRow(y);
        for (int32_t x = 0; x < res; ++x)
        {
            float rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                if (bytes)
                    rgb[c] = float(row[size_t(x) * 4 + 1 + size_t(c)]) / 255.0f;
                else
                    std::memcpy(&rgb[c], row + (size_t(x) * 4 + 1 + size_t(c)) * sizeof(float), sizeof(float));
                rgb[c] = gammaInput ? GammaToLinear(rgb[c] * target.intensity)
                                    : GammaToLinear(LinearToGamma(rgb[c]) * target.intensity);
            }
            float* texel = out + (size_t(y) * size_t(res) + size_t(x)) * 4;
            texel[0] = rgb[0];
            texel[1] = rgb[1];
            texel[2] = rgb[2];
            texel[3] = 1.0f;
        }
    }
}
