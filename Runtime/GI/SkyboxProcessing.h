// Filling the GI environment cube: six faces (+X, -X, +Y, -Y, +Z, -Z) of res x res texels of four
// linear floats, face after face, row after row.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

struct ImageReference;

// The environment cube of the active render settings' ambient: the skybox material rendered into
// each face (ambient mode 0 with a material), the trilight colours (mode 1) or the flat sky colour
// (every other case). False for a null output, a device that cannot render, no render target or a
// sun whose transform hierarchy is not set up yet.
bool ProcessSkybox(int32_t res, float* output);

// Every texel of the six faces: the colour linearised per channel, alpha kept.
void FillFlatAmbient(const ColorRGBAf& color, int32_t res, float* output);

struct SkyboxFaceTarget
{
    float* output;
    float intensity;
};

// One face from an ARGB byte (format 5) or ARGB float (format 6) image of res x res, res being the
// image's width; other formats are ignored. The intensity applies to gamma-space values; alpha is 1.
void ConvertSkyboxFace(const SkyboxFaceTarget& target, const ImageReference& image, int32_t face, bool gammaInput);
