// CPU decoding of compressed texture data: PVRTC, ETC, ETC2, EAC, DXT, BC4 to BC7 by our own
// decoders, ASTC through the astcenc library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// Decodes one image (one mip of one slice) of width x height texels into a destination of
// destinationWidth x destinationHeight texels (rows without gaps). The produced format depends on
// the source and the requested one (GetDecodedTextureFormat); true when the source format is one
// of PVRTC, ETC, ETC2, unsigned EAC, ASTC, DXT, BC4, BC5, BC7 or BC6H (unsigned; RGBA half when asked
// for, else RGBA32). The source must hold the whole image and the
// destination must not be smaller than it: use DecodeCompressedImageChecked for data from outside.
bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, int destinationWidth, int destinationHeight, uint8_t* destination);

// The same after checking the sizes: positive dimensions of at most 16384, a destination at least
// as large as the image, power-of-two sides for PVRTC, and enough source and destination bytes.
bool DecodeCompressedImageChecked(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, size_t sourceSize, int destinationWidth, int destinationHeight, uint8_t* destination,
    size_t destinationSize);

// The format DecodeCompressedImage writes for a source and a requested format; 0 when it writes
// nothing or does not decode the source.
TextureFormat GetDecodedTextureFormat(TextureFormat sourceFormat, TextureFormat destinationFormat);

// Source bytes one image of the format takes when decoded (PVRTC reads at least 2 x 2 blocks).
uint64_t GetDecodeSourceSize(TextureFormat format, int width, int height);

// Texel alignment the decoders need of a destination: 16 for PVRTC 2 bpp, 8 for PVRTC 4 bpp, 4 for
// the other 4x4 block formats and the crunched ones, 1 otherwise.
int GetDecoderAlignment(TextureFormat format);

// PVRTC (version 1) blocks: a modulation word, then a colour word holding colour A in its low half
// (bit 0 is the modulation mode) and colour B in its high half.
struct PVRTCBlock
{
    uint32_t modulation;
    uint32_t color;
};

// Red, green and blue 0..31, alpha 0..15 as unpacked; wider once interpolated.
struct PVRTCColor
{
    int32_t r, g, b, a;
};

void UnpackPVRTCColors(const PVRTCBlock& block, PVRTCColor& colorA, PVRTCColor& colorB);

// Bilinear weighting of four blocks' colours at weights x and y: p and r are the colours of the left
// blocks, q and s the differences of the right blocks' colours to them. The results are on the
// 8-bit scale for red, green and blue and the 4-bit scale widened by 16 for alpha.
PVRTCColor InterpolatePVRTCColors4bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r,
    const PVRTCColor& s, int x, int y);
PVRTCColor InterpolatePVRTCColors2bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r,
    const PVRTCColor& s, int x, int y);
