// Stored form of the kit's data objects (little-endian): u32 magic, u32 version 1, the 16-byte id,
// the object's counts (u32 each), then each block as u32 byte count and bytes.
#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/GIKit/EnlightenKit.h"

namespace Enlighten
{
    namespace
    {
        constexpr uint32_t kVersion = 1;
        constexpr uint32_t kMaxBlockBytes = 64u << 20;
        constexpr uint32_t kMagicInputWorkspace = 0x53574945;  // "EIWS"
        constexpr uint32_t kMagicVisibility = 0x53495645;      // "EVIS"
        constexpr uint32_t kMagicSystemCore = 0x43535245;      // "ERSC"
        constexpr uint32_t kMagicMaterial = 0x57414345;        // "ECAW"
        constexpr uint32_t kMagicProbeSetCore = 0x43505245;    // "ERPC"
        constexpr uint32_t kMagicRGBX = 0x42475245;            // "ERGB"

        template<class T>
        T* NewObject(const char* description)
        {
            void* memory = Geo::AlignedMalloc(sizeof(T), alignof(T), __FILE__, __LINE__, description);
            return memory != nullptr ? new (memory) T() : nullptr;
        }

        template<class T>
        void FreeObject(T* value, const char* file, int line, const char* description)
        {
            value->~T();
            Geo::AlignedFree(value, file, line, description);
        }

        void* NewBlock(uint32_t bytes)
        {
            void* block = Geo::AlignedMalloc(bytes, 16, __FILE__, __LINE__, "Enlighten data block");
            if (block != nullptr)
                std::memset(block, 0, bytes);
            return block;
        }

        bool ReadU32(Geo::IGeoInputStream& stream, uint32_t& value)
        {
            uint8_t bytes[4];
            if (stream.Read(bytes, 4, 1) != 1)
                return false;
            value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            return true;
        }

        bool ReadCount(Geo::IGeoInputStream& stream, int32_t& value, int32_t limit)
        {
            uint32_t raw = 0;
            if (!ReadU32(stream, raw) || raw > uint32_t(limit))
                return false;
            value = int32_t(raw);
            return true;
        }

        bool ReadHeader(Geo::IGeoInputStream& stream, uint32_t magic, GeoGuid& id)
        {
            uint32_t storedMagic = 0, version = 0;
            uint8_t guid[16];
            if (!ReadU32(stream, storedMagic) || storedMagic != magic || !ReadU32(stream, version) ||
                version != kVersion)
                return false;
            if (stream.Read(guid, 16, 1) != 1)
                return false;
            std::memcpy(&id, guid, 16);
            return true;
        }

        // The block and its byte count; false on a short stream or an oversized count.
        bool ReadBlock(Geo::IGeoInputStream& stream, void*& block, uint32_t* byteCount = nullptr)
        {
            uint32_t bytes = 0;
            if (!ReadU32(stream, bytes) || bytes > kMaxBlockBytes)
                return false;
            block = NewBlock(bytes);
            if (block == nullptr)
                return false;
            if (byteCount != nullptr)
                *byteCount = bytes;
            return bytes == 0 || stream.Read(block, 1, bytes) == bytes;
        }

        bool WriteU32(Geo::IGeoStream& stream, uint32_t value)
        {
            const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
            return stream.Write(bytes, 4, 1) == 1;
        }

        bool WriteHeader(Geo::IGeoStream& stream, uint32_t magic, const GeoGuid& id)
        {
            return WriteU32(stream, magic) && WriteU32(stream, kVersion) && stream.Write(&id, 16, 1) == 1;
        }

        // A null block is written empty.
        bool WriteBlock(Geo::IGeoStream& stream, const void* block, uint32_t bytes)
        {
            if (block == nullptr)
                bytes = 0;
            return WriteU32(stream, bytes) && (bytes == 0 || stream.Write(block, 1, bytes) == bytes);
        }

        template<size_t N>
        void FreeBlocks(void* (&blocks)[N], const char* file, int line)
        {
            for (void*& block : blocks)
            {
                Geo::AlignedFree(block, file, line, "Enlighten data block");
                block = nullptr;
            }
        }

        template<size_t N>
        bool ReadBlocks(Geo::IGeoInputStream& stream, void* (&blocks)[N])
        {
            for (void*& block : blocks)
                if (!ReadBlock(stream, block))
                    return false;
            return true;
        }

        // Block sizes of objects made in memory.
        uint32_t Clamped(int64_t bytes)
        {
            return bytes < 0 ? 0 : bytes > kMaxBlockBytes ? kMaxBlockBytes : uint32_t(bytes);
        }

        template<size_t N>
        bool NewBlocks(void* (&blocks)[N], const uint32_t (&sizes)[N])
        {
            for (size_t i = 0; i < N; ++i)
                if ((blocks[i] = NewBlock(sizes[i])) == nullptr)
                    return false;
            return true;
        }

        // The four stored block sizes of each object kind are kept beside the blocks.
        struct BlockSizes
        {
            uint32_t bytes[5] = {};
        };
        BlockSizes InputWorkspaceBlocks(const InputWorkspace& value)
        {
            return {{Clamped(int64_t(value.pointCount) * 16), Clamped(int64_t(value.pointCount) * 4),
                Clamped(int64_t(value.clusterCount) * 16), 16, 0}};
        }
        BlockSizes SystemCoreBlocks(const RadSystemCore& value)
        {
            const int64_t texels = int64_t(value.outputWidth) * value.outputHeight;
            return {{16, Clamped(texels * 4), Clamped(texels * 2), 16, 0}};
        }
        BlockSizes MaterialBlocks(const ClusterAlbedoWorkspaceMaterialData& value)
        {
            return {{Clamped(int64_t(value.clusterCount) * 8), 16, 0, 0, 0}};
        }
        BlockSizes ProbeSetBlocks(const RadProbeSetCore& value)
        {
            return {{16, Clamped(int64_t(value.probeCount) * 16), Clamped(int64_t(value.probeCount) * 4), 16, 16}};
        }
    }

    InputWorkspace* CreateInputWorkspace(const GeoGuid& id, int32_t pointCount, int32_t clusterCount)
    {
        InputWorkspace* value = NewObject<InputWorkspace>("InputWorkspace");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->pointCount = pointCount;
        value->clusterCount = clusterCount;
        const BlockSizes sizes = InputWorkspaceBlocks(*value);
        if (!NewBlocks(value->blocks, {sizes.bytes[0], sizes.bytes[1], sizes.bytes[2], sizes.bytes[3]}))
        {
            DeleteInputWorkspace(value, __FILE__, __LINE__, "InputWorkspace");
            return nullptr;
        }
        return value;
    }

    PrecomputedVisibilityData* CreatePrecomputedVisibilityData(const GeoGuid& id, uint32_t byteCount)
    {
        PrecomputedVisibilityData* value = NewObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->byteCount = Clamped(byteCount);
        if ((value->data = NewBlock(value->byteCount)) == nullptr)
        {
            DeletePrecomputedVisibilityData(value, __FILE__, __LINE__, "PrecomputedVisibilityData");
            return nullptr;
        }
        return value;
    }

    RadSystemCore* CreateRadSystemCore(const GeoGuid& id, int32_t outputWidth, int32_t outputHeight)
    {
        RadSystemCore* value = NewObject<RadSystemCore>("RadSystemCore");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->outputWidth = outputWidth;
        value->outputHeight = outputHeight;
        const BlockSizes sizes = SystemCoreBlocks(*value);
        if (!NewBlocks(value->blocks, {sizes.bytes[0], sizes.bytes[1], sizes.bytes[2], sizes.bytes[3]}))
        {
            DeleteRadSystemCore(value, __FILE__, __LINE__, "RadSystemCore");
            return nullptr;
        }
        return value;
    }

    ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(const GeoGuid& id,
        int32_t clusterCount)
    {
        auto* value = NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->clusterCount = clusterCount;
        const BlockSizes sizes = MaterialBlocks(*value);
        if (!NewBlocks(value->blocks, {sizes.bytes[0], sizes.bytes[1]}))
        {
            DeleteClusterAlbedoWorkspaceMaterialData(value, __FILE__, __LINE__, "ClusterAlbedoWorkspaceMaterialData");
            return nullptr;
        }
        return value;
    }

    RadProbeSetCore* CreateRadProbeSetCore(const GeoGuid& id, int32_t probeCount)
    {
        RadProbeSetCore* value = NewObject<RadProbeSetCore>("RadProbeSetCore");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->probeCount = probeCount;
        const BlockSizes s = ProbeSetBlocks(*value);
        if (!NewBlocks(value->blocks, {s.bytes[0], s.bytes[1], s.bytes[2], s.bytes[3], s.bytes[4]}))
        {
            DeleteRadProbeSetCore(value, __FILE__, __LINE__, "RadProbeSetCore");
            return nullptr;
        }
        return value;
    }

    void DeleteInputWorkspace(InputWorkspace* value, const char* file, int line, const char* description)
    {
        if (value == nullptr)
            return;
        FreeBlocks(value->blocks, file, line);
        FreeObject(value, file, line, description);
    }

    void DeletePrecomputedVisibilityData(PrecomputedVisibilityData* value, const char* file, int line,
        const char* description)
    {
        if (value == nullptr)
            return;
        Geo::AlignedFree(value->data, file, line, "Enlighten data block");
        FreeObject(value, file, line, description);
    }

    void DeleteRadSystemCore(RadSystemCore* value, const char* file, int line, const char* description)
    {
        if (value == nullptr)
            return;
        FreeBlocks(value->blocks, file, line);
        FreeObject(value, file, line, description);
    }

    void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* value, const char* file, int line,
        const char* description)
    {
        if (value == nullptr)
            return;
        FreeBlocks(value->blocks, file, line);
        FreeObject(value, file, line, description);
    }

    void DeleteRadProbeSetCore(RadProbeSetCore* value, const char* file, int line, const char* description)
    {
        if (value == nullptr)
            return;
        FreeBlocks(value->blocks, file, line);
        FreeObject(value, file, line, description);
    }

    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream)
    {
        InputWorkspace* value = NewObject<InputWorkspace>("InputWorkspace");
        if (value == nullptr)
            return nullptr;
        if (ReadHeader(stream, kMagicInputWorkspace, value->id) &&
            ReadCount(stream, value->pointCount, kMaxStoredCount) &&
            ReadCount(stream, value->clusterCount, kMaxStoredCount) && ReadBlocks(stream, value->blocks) &&
            stream.IsOk())
            return value;
        DeleteInputWorkspace(value, __FILE__, __LINE__, "InputWorkspace");
        return nullptr;
    }

    PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoInputStream& stream)
    {
        auto* value = NewObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
        if (value == nullptr)
            return nullptr;
        if (ReadHeader(stream, kMagicVisibility, value->id) && ReadBlock(stream, value->data, &value->byteCount) &&
            stream.IsOk())
            return value;
        DeletePrecomputedVisibilityData(value, __FILE__, __LINE__, "PrecomputedVisibilityData");
        return nullptr;
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream)
    {
        RadSystemCore* value = NewObject<RadSystemCore>("RadSystemCore");
        if (value == nullptr)
            return nullptr;
        if (ReadHeader(stream, kMagicSystemCore, value->id) &&
            ReadCount(stream, value->outputWidth, kMaxStoredTextureSide) &&
            ReadCount(stream, value->outputHeight, kMaxStoredTextureSide) && ReadBlocks(stream, value->blocks) &&
            stream.IsOk())
            return value;
        DeleteRadSystemCore(value, __FILE__, __LINE__, "RadSystemCore");
        return nullptr;
    }

    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
    {
        auto* value = NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
        if (value == nullptr)
            return nullptr;
        if (ReadHeader(stream, kMagicMaterial, value->id) && ReadCount(stream, value->clusterCount, kMaxStoredCount) &&
            ReadBlocks(stream, value->blocks) && stream.IsOk())
            return value;
        DeleteClusterAlbedoWorkspaceMaterialData(value, __FILE__, __LINE__, "ClusterAlbedoWorkspaceMaterialData");
        return nullptr;
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream)
    {
        RadProbeSetCore* value = NewObject<RadProbeSetCore>("RadProbeSetCore");
        if (value == nullptr)
            return nullptr;
        if (ReadHeader(stream, kMagicProbeSetCore, value->id) &&
            ReadCount(stream, value->probeCount, kMaxStoredCount) && ReadBlocks(stream, value->blocks) && stream.IsOk())
            return value;
        DeleteRadProbeSetCore(value, __FILE__, __LINE__, "RadProbeSetCore");
        return nullptr;
    }

    Geo::GeoRGBXTexture* ReadRGBXTexture(Geo::IGeoInputStream& stream)
    {
        GeoGuid unused;
        int32_t width = 0, height = 0;
        if (!ReadHeader(stream, kMagicRGBX, unused) || !ReadCount(stream, width, kMaxStoredTextureSide) ||
            !ReadCount(stream, height, kMaxStoredTextureSide))
            return nullptr;
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create(width, height);
        if (texture == nullptr)
            return nullptr;
        const size_t texels = size_t(width) * size_t(height);
        if (texels > 0 && (stream.Read(texture->GetTexels(), 4, texels) != texels || !stream.IsOk()))
        {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    bool WriteInputWorkspace(const InputWorkspace& value, Geo::IGeoStream& stream)
    {
        const BlockSizes sizes = InputWorkspaceBlocks(value);
        bool ok = WriteHeader(stream, kMagicInputWorkspace, value.id) && WriteU32(stream, uint32_t(value.pointCount)) &&
            WriteU32(stream, uint32_t(value.clusterCount));
        for (int i = 0; i < 4 && ok; ++i)
            ok = WriteBlock(stream, value.blocks[i], sizes.bytes[i]);
        return ok;
    }

    bool WritePrecomputedVisibilityData(const PrecomputedVisibilityData& value, Geo::IGeoStream& stream)
    {
        return WriteHeader(stream, kMagicVisibility, value.id) && WriteBlock(stream, value.data, value.byteCount);
    }

    bool WriteRadSystemCore(const RadSystemCore& value, Geo::IGeoStream& stream)
    {
        const BlockSizes sizes = SystemCoreBlocks(value);
        bool ok = WriteHeader(stream, kMagicSystemCore, value.id) && WriteU32(stream, uint32_t(value.outputWidth)) &&
            WriteU32(stream, uint32_t(value.outputHeight));
        for (int i = 0; i < 4 && ok; ++i)
            ok = WriteBlock(stream, value.blocks[i], sizes.bytes[i]);
        return ok;
    }

    bool WriteClusterAlbedoWorkspaceMaterialData(const ClusterAlbedoWorkspaceMaterialData& value,
        Geo::IGeoStream& stream)
    {
        const BlockSizes sizes = MaterialBlocks(value);
        bool ok = WriteHeader(stream, kMagicMaterial, value.id) && WriteU32(stream, uint32_t(value.clusterCount));
        for (int i = 0; i < 2 && ok; ++i)
            ok = WriteBlock(stream, value.blocks[i], sizes.bytes[i]);
        return ok;
    }

    bool WriteRadProbeSetCore(const RadProbeSetCore& value, Geo::IGeoStream& stream)
    {
        const BlockSizes sizes = ProbeSetBlocks(value);
        bool ok = WriteHeader(stream, kMagicProbeSetCore, value.id) && WriteU32(stream, uint32_t(value.probeCount));
        for (int i = 0; i < 5 && ok; ++i)
            ok = WriteBlock(stream, value.blocks[i], sizes.bytes[i]);
        return ok;
    }

    bool WriteRGBXTexture(const Geo::GeoRGBXTexture& value, Geo::IGeoStream& stream)
    {
        const size_t texels = size_t(value.GetWidth()) * size_t(value.GetHeight());
        return WriteHeader(stream, kMagicRGBX, GeoGuid()) && WriteU32(stream, uint32_t(value.GetWidth())) &&
            WriteU32(stream, uint32_t(value.GetHeight())) &&
            (texels == 0 || stream.Write(value.GetTexels(), 4, texels) == texels);
    }

    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? std::max(workspace->pointCount, 0) : 0;
    }

    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, InputWorkspaceDebugPoint& out)
    {
        if (index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace) || workspace->blocks[0] == nullptr ||
            workspace->blocks[1] == nullptr)
            return false;
        std::memcpy(out.position, static_cast<const uint8_t*>(workspace->blocks[0]) + size_t(index) * 16,
            sizeof(out.position));
        std::memcpy(&out.flags, static_cast<const uint8_t*>(workspace->blocks[1]) + size_t(index) * 4,
            sizeof(out.flags));
        return true;
    }

    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, const float* buffer, int32_t index,
        float* outRgb)
    {
        if (buffer == nullptr || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
            return false;
        std::memcpy(outRgb, buffer + size_t(index) * 4, 3 * sizeof(float));
        return true;
    }

    bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height)
    {
        if (core == nullptr || kind != 1)
            return false;
        width = core->outputWidth;
        height = core->outputHeight;
        return true;
    }

    uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
    {
        return material != nullptr ? 16 + Clamped(int64_t(material->clusterCount) * 16) : 0;
    }

    DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material,
        void* memory)
    {
        if (material == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) DynamicMaterialWorkspace{material->clusterCount};
    }

    uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? 16 + Clamped(int64_t(workspace->pointCount) * 4) : 0;
    }

    AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
    {
        if (workspace == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) AlbedoBuffer{workspace->pointCount};
    }

    uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? 16 + Clamped(int64_t(workspace->pointCount) * 8) : 0;
    }

    EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
    {
        if (workspace == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) EmissiveBuffer{workspace->pointCount};
    }
}
