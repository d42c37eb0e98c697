// Small rules the texture, analytics and scripting code ask of the device layer: the shader level
// from the capability bits, how many mip levels an upload skips, and the format a compressed
// texture the device cannot sample decompresses into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Utilities/dynamic_array.h"

// 20, 25, 30, 35, 40, 45, 46 or 50.
int GetGraphicsShaderLevel(uint32_t shaderCaps);

// The mip levels to skip for a requested skip: levels stay at least 8 pixels on both sides (one
// level fewer with keepOne), never all levels go, and the top level fits maxTextureSize.
int ComputeMipSkip(int requestedSkip, int mipCount, int width, int height, bool keepOne);
// The same, adding the byte sizes of the skipped levels to sizeAccumulator and halving width and
// height for each; answers whether the remaining top level fits the device.
bool ComputeMipSkipAndSize(int requestedSkip, GraphicsFormat format, int mipCount, uint64_t& sizeAccumulator,
    int& width, int& height, int& outSkip, bool keepOne);

// The texture format to decompress a texture format into.
int GetDecompressionFormat(int textureFormat);

// Decodes one level (one slice) of a compressed format the device cannot sample into an
// uncompressed format, answering that format (none when it cannot). The texture code installs it.
using CompressedLevelDecoder = GraphicsFormat (*)(GraphicsFormat source, int width, int height, const uint8_t* data,
    size_t dataSize, dynamic_array<uint8_t>& out);
void SetCompressedLevelDecoder(CompressedLevelDecoder decoder);
CompressedLevelDecoder GetCompressedLevelDecoder();
