// CPU decoding of the 4x4 block formats DXT1, DXT3, DXT5 (BC1 to BC3), BC4, BC5, BC6H and BC7 into
// RGBA32 (BC6H also into RGBA half floats), for devices that cannot sample them.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the texture format is one of 10 (DXT1), 11 (DXT3), 12 (DXT5), 24 (BC6H), 25 (BC7), 26 (BC4)
// and 27 (BC5).
bool IsDecodableBCFormat(int textureFormat);
// Decodes a width x height image into width x height RGBA32 texels (BC4 and BC5 fill red, then
// green; blue 0 and alpha 255; BC6H, unsigned unless signedBC6H, is clamped to 0..1 with alpha 255).
// False for another format or too little data.
bool DecodeBCImageToRGBA32(int textureFormat, int width, int height, const uint8_t* source, size_t sourceSize,
    uint8_t* destination, bool signedBC6H = false);
// Decodes a BC6H image into width x height RGBA half-float texels, alpha 1.
bool DecodeBC6HImageToRGBAHalf(bool isSigned, int width, int height, const uint8_t* source, size_t sourceSize,
    uint16_t* destination);
