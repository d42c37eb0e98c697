/*
 * Reads and writes a simple texture container: nine little-endian 32-bit header fields, then the
 * raw blocks, level by level with a level's faces side by side. Nothing is decoded; unpacking
 * copies rows of blocks to the caller's pitch. BeginUnpack checks the header and notes where each
 * level starts, UnpackLevel copies one level, and EndUnpack frees the context. The context points
 * into the caller's buffer, which must stay alive and unchanged until then.
 */
#include "Platform/CrunchKit/CrunchKit.h"

#include <algorithm>
#include <cstring>

namespace crunchkit
{
    namespace
    {
        constexpr uint32_t kMagic = 0x314B5243u;  // "CRK1"
        constexpr uint32_t kHeaderFields = 9;
        constexpr uint32_t kHeaderSize = kHeaderFields * 4;
        // Keeps every level's size, six faces included, far inside 64 bits.
        constexpr uint32_t kMaxSide = 1u << 16;

        // Assembles the value byte by byte, so neither the host's byte order nor the alignment of
        // p matters.
        uint32_t ReadU32(const uint8_t* p)
        {
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        }

        void WriteU32(std::vector<uint8_t>& out, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        }

        // Rounds up to whole blocks of 4 pixels, with at least one block: 1 and 4 pixels give 1,
        // and 5 gives 2.
        uint32_t BlocksAcross(uint32_t pixels)
        {
            return (std::max(pixels, 1u) + 3) / 4;
        }

        // Bytes of one face of the level; 0 on overflow.
        uint64_t LevelFaceSize(const TextureInfo& info, uint32_t level)
        {
            // Small levels stop at one pixel per side. For 256x64 at level 7 the sides are 2 and
            // 1, so a face is a single block.
            const uint32_t w = std::max(info.width >> level, 1u);
            const uint32_t h = std::max(info.height >> level, 1u);
            return uint64_t(BlocksAcross(w)) * BlocksAcross(h) * info.bytesPerBlock;
        }

        // May leave info partly filled when it returns false, so callers read into a local first.
        bool ReadHeader(const void* data, uint32_t size, TextureInfo& info)
        {
            if (data == nullptr || size < kHeaderSize)
                return false;
            const uint8_t* p = static_cast<const uint8_t*>(data);
            if (ReadU32(p) != kMagic)
                return false;
            info.width = ReadU32(p + 4);
            info.height = ReadU32(p + 8);
            info.levels = ReadU32(p + 12);
            info.faces = ReadU32(p + 16);
            const uint32_t format = ReadU32(p + 20);
            info.bytesPerBlock = ReadU32(p + 24);
            info.userData0 = ReadU32(p + 28);
            info.userData1 = ReadU32(p + 32);
            // These limits protect later code: kMaxLevels bounds the context's levels array, and
            // the level count keeps the size shifts in range. The stored block size must agree
            // with the format, since sizes and offsets are computed from it.
            if (format >= kFormatCount || info.width == 0 || info.height == 0 || info.width > kMaxSide ||
                info.height > kMaxSide || info.levels == 0 || info.levels > kMaxLevels || info.faces == 0 ||
                info.faces > 6 || info.bytesPerBlock != BytesPerBlock(Format(format)))
                return false;
            info.format = Format(format);
            return true;
        }
    }

    struct UnpackContext
    {
        uint32_t magic;
        TextureInfo info;
        const uint8_t* levels[kMaxLevels];
    };

    uint32_t BytesPerBlock(Format format)
    {
        switch (format)
        {
            case kFormatDXT1:
            case kFormatDXT5A:
            case kFormatETC1:
            case kFormatETC2: return 8;
            default: return 16;
        }
    }

    // The caller must set structSize beforehand; a different size is refused. On failure info is
    // left as it was.
    bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info)
    {
        if (info.structSize != sizeof(TextureInfo))
            return false;
        TextureInfo read;
        if (!ReadHeader(data, size, read))
            return false;
        read.structSize = info.structSize;
        info = read;
        return true;
    }

    UnpackContext* BeginUnpack(const void* data, uint32_t size)
    {
        TextureInfo info;
        if (!ReadHeader(data, size, info))
            return nullptr;
        UnpackContext* context = new UnpackContext();
        context->magic = kMagic;
        context->info = info;
        const uint8_t* cursor = static_cast<const uint8_t*>(data) + kHeaderSize;
        uint64_t left = size - kHeaderSize;
        for (uint32_t level = 0; level < info.levels; ++level)
        {
            // Checked before the cursor moves, so each recorded level lies wholly inside the data.
            // A one-face 8x8 DXT1 texture with two levels needs 32 + 8 bytes after the 36-byte
            // header; extra bytes at the end are accepted.
            const uint64_t bytes = LevelFaceSize(info, level) * info.faces;
            if (bytes > left)
            {
                delete context;
                return nullptr;
            }
            context->levels[level] = cursor;
            cursor += bytes;
            left -= bytes;
        }
        return context;
    }

    bool IsValidContext(const UnpackContext* context)
    {
        return context != nullptr && context->magic == kMagic;
    }

    // Needs one destination per face, each with destinationSize bytes. A null destination ends the
    // call with false, but faces before it have already been written.
    bool UnpackLevel(UnpackContext* context, void* const* faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
        uint32_t level)
    {
        if (!IsValidContext(context) || faceDestinations == nullptr || level >= context->info.levels)
            return false;
        const TextureInfo& info = context->info;
        const uint32_t rowBytes = BlocksAcross(std::max(info.width >> level, 1u)) * info.bytesPerBlock;
        const uint32_t rows = BlocksAcross(std::max(info.height >> level, 1u));
        // The last row counts with its full pitch too. A 16x16 DXT1 level has 4 rows of 32 bytes,
        // so a pitch of 64 needs 256 bytes. The product is taken in 64 bits so that it can't wrap.
        if (rowPitch < rowBytes || uint64_t(rowPitch) * rows > destinationSize)
            return false;
        const uint64_t faceSize = LevelFaceSize(info, level);
        for (uint32_t face = 0; face < info.faces; ++face)
        {
            uint8_t* destination = static_cast<uint8_t*>(faceDestinations[face]);
            if (destination == nullptr)
                return false;
            const uint8_t* source = context->levels[level] + face * faceSize;
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(destination + uint64_t(row) * rowPitch, source + uint64_t(row) * rowBytes, rowBytes);
        }
        return true;
    }

    // Frees the context, so the pointer must not be used again; the caller's data buffer is left
    // alone.
    bool EndUnpack(UnpackContext* context)
    {
        if (!IsValidContext(context))
            return false;
        context->magic = 0;
        delete context;
        return true;
    }

    // faceLevels is indexed by face, then level. The face count comes from its size and the block
    // size from the format, so info.faces and info.bytesPerBlock are ignored.
    std::vector<uint8_t> Pack(const TextureInfo& info, const std::vector<std::vector<std::vector<uint8_t>>>& faceLevels)
    {
        std::vector<uint8_t> out;
        WriteU32(out, kMagic);
        WriteU32(out, info.width);
        WriteU32(out, info.height);
        WriteU32(out, info.levels);
        WriteU32(out, uint32_t(faceLevels.size()));
        WriteU32(out, uint32_t(info.format));
        WriteU32(out, BytesPerBlock(info.format));
        WriteU32(out, info.userData0);
        WriteU32(out, info.userData1);
        // Levels form the outer loop to match the layout BeginUnpack walks. Block data is copied
        // as given, so each entry must have exactly the size its level implies, or later levels
        // are read from the wrong offset.
        for (uint32_t level = 0; level < info.levels; ++level)
            for (const std::vector<std::vector<uint8_t>>& levels : faceLevels)
                if (level < levels.size())
                    out.insert(out.end(), levels[level].begin(), levels[level].end());
        return out;
    }
}
