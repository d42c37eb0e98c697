// Shader program blobs from arbitrary bytes, shared by the fuzz target and its mutation test:
// a platform count byte, {platform, offset, compressed length, unpacked length} per platform, then
// the compressed bytes. Unpacking either refuses the entry or yields exactly its stated size, and
// every program entry found lies inside the unpacked blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Shader.h"

namespace shader_blob_fuzz
{
    inline std::vector<uint8_t> Encode(const ShaderPlatformBlobs& blobs)
    {
        std::vector<uint8_t> out(1, static_cast<uint8_t>(blobs.platforms.size()));
        auto word = [&out](uint32_t value) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        for (size_t i = 0; i < blobs.platforms.size(); ++i)
        {
            word(blobs.platforms[i]);
            word(blobs.offsets[i]);
            word(blobs.compressedLengths[i]);
            word(blobs.decompressedLengths[i]);
        }
        out.insert(out.end(), blobs.compressedBlob.begin(), blobs.compressedBlob.end());
        return out;
    }

    // False when an invariant breaks.
    inline bool Check(const uint8_t* data, size_t size)
    {
        if (size < 1)
            return true;
        const size_t count = data[0] % 9;
        size_t position = 1;
        ShaderPlatformBlobs blobs;
        for (size_t i = 0; i < count && position + 16 <= size; ++i, position += 16)
        {
            uint32_t fields[4];
            std::memcpy(fields, data + position, 16);
            blobs.platforms.push_back(fields[0]);
            blobs.offsets.push_back(fields[1]);
            blobs.compressedLengths.push_back(fields[2]);
            blobs.decompressedLengths.push_back(fields[3]);
        }
        if (blobs.platforms.empty())
            return true;
        // Lying sizes are kept small enough not to exhaust memory on a refused entry.
        for (uint32_t& length : blobs.decompressedLengths)
            length %= 1u << 20;
        for (size_t i = position; i < size; ++i)
            blobs.compressedBlob.push_back(data[i]);
        for (int renderer : {kGfxRendererOpenGLES3x, kGfxRendererNull})
        {
            const size_t index = ChooseShaderPlatformIndex(blobs.platforms, renderer);
            if (index >= blobs.platforms.size())
                return false;
            dynamic_array<uint8_t> unpacked(kMemTempAlloc);
            if (!UnpackShaderPlatformBlob(blobs, index, unpacked))
            {
                if (!unpacked.empty())
                    return false;
                continue;
            }
            if (unpacked.size() != blobs.decompressedLengths[index])
                return false;
            for (int32_t entry = -1; entry < 64; ++entry)
            {
                const uint8_t* program = nullptr;
                size_t length = 0;
                if (!GetShaderBlobEntry(unpacked, entry, &program, &length))
                    continue;
                if (program < unpacked.data() || program + length > unpacked.data() + unpacked.size())
                    return false;
            }
        }
        return true;
    }
}
