// Stored form of the kit's data objects, little-endian, no padding:
//   u32 magic 0xAD105174, u32 object type, the object's fixed header, then its blocks, each as
//   u16 block tag, u16 platform tag, i32 length and length bytes.
// Fixed headers: input workspace and albedo material data 16 bytes (the id); system core 48 bytes
// (the id, i32 output width, i32 output height, zeros); probe-set core 192 bytes (the id, i32 probe
// count, zeros). Blocks: input workspace main block (i32 point count, i32 cluster count, 8 zero
// bytes) then sections 2, 8, 16; system core main block then sections 8, 4, 1; probe-set core
// sections 1, 8, 2, 4, 16; albedo material data block 1 (i32 cluster count, 12 zero bytes) and
// block 2. Visibility data is an i32 length and its bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/GIKit/EnlightenKit.h"

namespace Enlighten
{
    namespace
    {
        constexpr uint32_t kRGBXMagic = 0x42475245;  // "ERGB"
        constexpr uint32_t kRGBXVersion = 1;
        constexpr uint16_t kPlatformNeo = 5;
        constexpr size_t kSmallHeaderBytes = 16;
        constexpr size_t kSystemCoreHeaderBytes = 48;
        constexpr size_t kProbeSetCoreHeaderBytes = 192;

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

        uint32_t LoadU32(const uint8_t* bytes)
        {
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        }

        void StoreU32(uint8_t* bytes, uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes[i] = uint8_t(value >> (8 * i));
        }

        GeoGuid LoadGuid(const uint8_t* bytes)
        {
            GeoGuid id;
            std::memcpy(&id, bytes, 16);
            return id;
        }

        // Reads fields in order; the first short read or oversized block marks the whole read failed.
        struct BlockReader
        {
            Geo::IGeoInputStream& stream;
            bool failed = false;

            bool Bytes(void* destination, size_t count)
            {
                if (!failed && count > 0 && stream.Read(destination, 1, count) != count)
                    failed = true;
                return !failed;
            }

            uint32_t U32()
            {
                uint8_t bytes[4] = {};
                Bytes(bytes, 4);
                return LoadU32(bytes);
            }

            bool BlockHeader(DataBlock& block)
            {
                uint8_t bytes[8] = {};
                if (!Bytes(bytes, 8))
                    return false;
                block.m_BlockTag = uint16_t(bytes[0] | bytes[1] << 8);
                block.m_PlatformTag = uint16_t(bytes[2] | bytes[3] << 8);
                block.m_Length = int32_t(LoadU32(bytes + 4));
                if (block.m_Length > kMaxStoredBlockBytes)
                    failed = true;
                return !failed;
            }

            void Block(DataBlock& block)
            {
                if (!BlockHeader(block) || block.m_Length < 1)
                    return;
                block.m_Data = Geo::AlignedMalloc(size_t(block.m_Length), 16, __FILE__, __LINE__,
                    "block->m_Length block->GetRequiredAlignment()");
                if (block.m_Data == nullptr)
                    failed = true;
                else
                    Bytes(block.m_Data, size_t(block.m_Length));
            }

            // A section outside the mask costs one position change and stays empty: its tags are not kept.
            void Section(DataBlock& block, int32_t sectionMask, int32_t bit)
            {
                if ((sectionMask & bit) != 0)
                {
                    Block(block);
                    return;
                }
                DataBlock skipped;
                if (BlockHeader(skipped) && skipped.m_Length > 0)
                    stream.SetPosition(stream.GetPosition() + uint64_t(skipped.m_Length));
            }
        };

        void FreeBlock(DataBlock& block, const char* file, int line)
        {
            Geo::AlignedFree(block.m_Data, file, line, "DataBlock");
            block = DataBlock();
        }

        template<size_t N>
        void FreeBlocks(DataBlock (&blocks)[N], const char* file, int line)
        {
            for (DataBlock& block : blocks)
                FreeBlock(block, file, line);
        }

        // Magic and type; false with the reader's message on a wrong magic, silently on another type.
        bool ReadObjectHeader(BlockReader& reader, uint32_t type, const char* readerName)
        {
            const uint32_t magic = reader.U32();
            const uint32_t storedType = reader.U32();
            if (magic != kDataObjectMagic)
            {
                char text[128];
                std::snprintf(text, sizeof(text), "%s failed : invalid data format", readerName);
                Geo::GeoReport(kReportSeverityError, text);
                return false;
            }
            return storedType == type;
        }

        void ReportCorrupt(const char* readerName)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "%s failed : corrupt data", readerName);
            Geo::GeoReport(kReportSeverityError, text);
        }

        bool InRange(int32_t value, int32_t limit)
        {
            return value >= 0 && value <= limit;
        }

        // The counts a main block holds: two i32 at its start.
        bool PrepareCounts(const DataBlock& block, int32_t& first, int32_t& second, int32_t limit)
        {
            if (block.m_Data == nullptr || block.m_Length < 8)
                return false;
            const uint8_t* bytes = static_cast<const uint8_t*>(block.m_Data);
            first = int32_t(LoadU32(bytes));
            second = int32_t(LoadU32(bytes + 4));
            return InRange(first, limit) && InRange(second, limit);
        }

        bool PrepareInputWorkspace(InputWorkspace& value)
        {
            return PrepareCounts(value.main, value.pointCount, value.clusterCount, kMaxStoredCount);
        }

        bool PrepareMaterial(ClusterAlbedoWorkspaceMaterialData& value)
        {
            const DataBlock& block = value.blocks[0];
            if (block.m_Data == nullptr || block.m_Length < 4)
                return false;
            value.clusterCount = int32_t(LoadU32(static_cast<const uint8_t*>(block.m_Data)));
            return InRange(value.clusterCount, kMaxStoredCount);
        }

        struct BlockWriter
        {
            Geo::IGeoStream& stream;
            bool ok = true;

            void Bytes(const void* source, size_t count)
            {
                if (ok && count > 0 && stream.Write(source, 1, count) != count)
                    ok = false;
            }

            void U32(uint32_t value)
            {
                uint8_t bytes[4];
                StoreU32(bytes, value);
                Bytes(bytes, 4);
            }

            // A block without data is written with length 0.
            void Block(const DataBlock& block)
            {
                const int32_t length = block.m_Data != nullptr && block.m_Length > 0 ? block.m_Length : 0;
                const uint8_t bytes[4] = {uint8_t(block.m_BlockTag), uint8_t(block.m_BlockTag >> 8),
                    uint8_t(block.m_PlatformTag), uint8_t(block.m_PlatformTag >> 8)};
                Bytes(bytes, 4);
                U32(uint32_t(length));
                Bytes(block.m_Data, size_t(length));
            }
        };

        // The fixed header: the id, then the i32 values, zero-padded to the header's size.
        template<size_t N>
        void WriteFixedHeader(BlockWriter& writer, uint32_t type, const GeoGuid& id, const int32_t (&values)[N],
            size_t headerBytes)
        {
            uint8_t header[kProbeSetCoreHeaderBytes] = {};
            std::memcpy(header, &id, 16);
            for (size_t i = 0; i < N && 16 + 4 * i + 4 <= headerBytes; ++i)
                StoreU32(header + 16 + 4 * i, uint32_t(values[i]));
            writer.U32(kDataObjectMagic);
            writer.U32(type);
            writer.Bytes(header, headerBytes);
        }

        // Block sizes of objects made in memory.
        int32_t Clamped(int64_t bytes)
        {
            return bytes < 0 ? 0 : bytes > kMaxStoredBlockBytes ? kMaxStoredBlockBytes : int32_t(bytes);
        }

        bool NewBlock(DataBlock& block, uint16_t tag, int64_t bytes)
        {
            block.m_BlockTag = tag;
            block.m_PlatformTag = kPlatformNeo;
            block.m_Length = Clamped(bytes);
            if (block.m_Length < 1)
                return true;
            block.m_Data = Geo::AlignedMalloc(size_t(block.m_Length), 16, __FILE__, __LINE__, "Enlighten data block");
            if (block.m_Data != nullptr)
                std::memset(block.m_Data, 0, size_t(block.m_Length));
            return block.m_Data != nullptr;
        }

        // A 16-byte block holding two i32 counts.
        bool NewCountBlock(DataBlock& block, uint16_t tag, int32_t first, int32_t second)
        {
            if (!NewBlock(block, tag, 16))
                return false;
            StoreU32(static_cast<uint8_t*>(block.m_Data), uint32_t(first));
            StoreU32(static_cast<uint8_t*>(block.m_Data) + 4, uint32_t(second));
            return true;
        }
    }

    const char* GetSolverPlatformName(int32_t platformTag)
    {
        if (platformTag == -1)
            platformTag = kPlatformNeo;
        switch (platformTag)
        {
            case 0: return "ref";
            case 1: return "sse";
            case 5: return "neo";
            default: return "nil";
        }
    }

    const char* GetInputWorkspacePlatformName(const InputWorkspace* value)
    {
        return value != nullptr ? GetSolverPlatformName(value->main.m_PlatformTag) : "ref";
    }

    const char* GetRadSystemCorePlatformName(const RadSystemCore* value)
    {
        return value != nullptr ? GetSolverPlatformName(value->main.m_PlatformTag) : "ref";
    }

    const char* GetRadProbeSetCorePlatformName(const RadProbeSetCore* value)
    {
        return value != nullptr ? GetSolverPlatformName(value->sections[0].m_PlatformTag) : "ref";
    }

    InputWorkspace* CreateInputWorkspace(const GeoGuid& id, int32_t pointCount, int32_t clusterCount)
    {
        InputWorkspace* value = NewObject<InputWorkspace>("InputWorkspace");
        if (value == nullptr)
            return nullptr;
        value->id = id;
        value->pointCount = pointCount;
        value->clusterCount = clusterCount;
        if (!NewCountBlock(value->main, 1, pointCount, clusterCount) ||
            !NewBlock(value->sections[0], 2, int64_t(pointCount) * 16) ||
            !NewBlock(value->sections[1], 8, int64_t(pointCount) * 4) ||
            !NewBlock(value->sections[2], 16, int64_t(clusterCount) * 16))
        {
            DeleteInputWorkspace(value, __FILE__, __LINE__, "InputWorkspace");
            return nullptr;
        }
        return value;
    }

    PrecomputedVisibilityData* CreatePrecomputedVisibilityData(uint32_t byteCount)
    {
        auto* value = NewObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
        if (value == nullptr)
            return nullptr;
        DataBlock block;
        if (!NewBlock(block, 0, byteCount))
        {
            DeletePrecomputedVisibilityData(value, __FILE__, __LINE__, "PrecomputedVisibilityData");
            return nullptr;
        }
        value->byteCount = uint32_t(block.m_Length);
        value->data = block.m_Data;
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
        const int64_t texels = int64_t(outputWidth) * outputHeight;
        if (!NewBlock(value->main, 1, 16) || !NewBlock(value->sections[0], 8, texels * 4) ||
            !NewBlock(value->sections[1], 4, texels * 2) || !NewBlock(value->sections[2], 1, 16))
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
        if (!NewCountBlock(value->blocks[0], 1, clusterCount, 0) ||
            !NewBlock(value->blocks[1], 2, int64_t(clusterCount) * 8))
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
        const int64_t count = probeCount;
        if (!NewBlock(value->sections[0], 1, 16) || !NewBlock(value->sections[1], 8, count * 16) ||
            !NewBlock(value->sections[2], 2, count * 4) || !NewBlock(value->sections[3], 4, 16) ||
            !NewBlock(value->sections[4], 16, 16))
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
        FreeBlock(value->main, file, line);
        FreeBlocks(value->sections, file, line);
        FreeObject(value, file, line, description);
    }

    void DeletePrecomputedVisibilityData(PrecomputedVisibilityData* value, const char* file, int line,
        const char* description)
    {
        if (value == nullptr)
            return;
        Geo::AlignedFree(value->data, file, line, "visibilityData");
        FreeObject(value, file, line, description);
    }

    void DeleteRadSystemCore(RadSystemCore* value, const char* file, int line, const char* description)
    {
        if (value == nullptr)
            return;
        FreeBlock(value->main, file, line);
        FreeBlocks(value->sections, file, line);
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
        FreeBlocks(value->sections, file, line);
        FreeObject(value, file, line, description);
    }

    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, int32_t sectionMask)
    {
        BlockReader reader{stream};
        if (!ReadObjectHeader(reader, kObjectTypeInputWorkspace, "ReadInputWorkspace"))
            return nullptr;
        InputWorkspace* value = NewObject<InputWorkspace>("InputWorkspace");
        if (value == nullptr)
            return nullptr;
        uint8_t header[kSmallHeaderBytes] = {};
        reader.Bytes(header, sizeof(header));
        value->id = LoadGuid(header);
        reader.Block(value->main);
        const int32_t bits[3] = {2, 8, 16};
        for (int i = 0; i < 3; ++i)
            reader.Section(value->sections[i], sectionMask, bits[i]);
        if (reader.failed || !stream.IsOk() || !PrepareInputWorkspace(*value))
        {
            ReportCorrupt("ReadInputWorkspace");
            DeleteInputWorkspace(value, __FILE__, __LINE__, "InputWorkspace inputWorkspace");
            return nullptr;
        }
        return value;
    }

    PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoInputStream& stream)
    {
        BlockReader reader{stream};
        const int32_t length = int32_t(reader.U32());
        if (reader.failed || length < 0 || length > kMaxStoredBlockBytes)
            return nullptr;
        auto* value = NewObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
        if (value == nullptr)
            return nullptr;
        value->byteCount = uint32_t(length);
        value->data = Geo::AlignedMalloc(size_t(length), 16, __FILE__, __LINE__, "visLength 16");
        if (value->data == nullptr || !reader.Bytes(value->data, size_t(length)) || !stream.IsOk())
        {
            DeletePrecomputedVisibilityData(value, __FILE__, __LINE__, "visibilityData");
            return nullptr;
        }
        return value;
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, int32_t sectionMask)
    {
        BlockReader reader{stream};
        if (!ReadObjectHeader(reader, kObjectTypeRadSystemCore, "ReadRadSystemCore"))
            return nullptr;
        RadSystemCore* value = NewObject<RadSystemCore>("RadSystemCore");
        if (value == nullptr)
            return nullptr;
        uint8_t header[kSystemCoreHeaderBytes] = {};
        reader.Bytes(header, sizeof(header));
        value->id = LoadGuid(header);
        value->outputWidth = int32_t(LoadU32(header + 16));
        value->outputHeight = int32_t(LoadU32(header + 20));
        reader.Block(value->main);
        const int32_t bits[3] = {8, 4, 1};
        for (int i = 0; i < 3; ++i)
            reader.Section(value->sections[i], sectionMask, bits[i]);
        if (reader.failed || !stream.IsOk() || !InRange(value->outputWidth, kMaxStoredTextureSide) ||
            !InRange(value->outputHeight, kMaxStoredTextureSide))
        {
            ReportCorrupt("ReadRadSystemCore");
            DeleteRadSystemCore(value, __FILE__, __LINE__, "RadSystemCore system");
            return nullptr;
        }
        return value;
    }

    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
    {
        BlockReader reader{stream};
        if (!ReadObjectHeader(reader, kObjectTypeAlbedoMaterial, "ReadClusterAlbedoWorkspaceMaterialData"))
            return nullptr;
        auto* value = NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
        if (value == nullptr)
            return nullptr;
        uint8_t header[kSmallHeaderBytes] = {};
        reader.Bytes(header, sizeof(header));
        value->id = LoadGuid(header);
        reader.Block(value->blocks[0]);
        reader.Block(value->blocks[1]);
        // A cut or malformed file is refused here too, not handed on as read.
        if (reader.failed || !stream.IsOk() || !PrepareMaterial(*value))
        {
            ReportCorrupt("ReadClusterAlbedoWorkspaceMaterialData");
            DeleteClusterAlbedoWorkspaceMaterialData(value, __FILE__, __LINE__,
                "ClusterAlbedoWorkspaceMaterialData materialData");
            return nullptr;
        }
        return value;
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, int32_t sectionMask)
    {
        BlockReader reader{stream};
        if (!ReadObjectHeader(reader, kObjectTypeRadProbeSetCore, "ReadRadProbeSetCore"))
            return nullptr;
        RadProbeSetCore* value = NewObject<RadProbeSetCore>("RadProbeSetCore");
        if (value == nullptr)
            return nullptr;
        uint8_t header[kProbeSetCoreHeaderBytes] = {};
        reader.Bytes(header, sizeof(header));
        value->id = LoadGuid(header);
        value->probeCount = int32_t(LoadU32(header + 16));
        const int32_t bits[5] = {1, 8, 2, 4, 16};
        for (int i = 0; i < 5; ++i)
            reader.Section(value->sections[i], sectionMask, bits[i]);
        if (reader.failed || !stream.IsOk() || !InRange(value->probeCount, kMaxStoredCount))
        {
            ReportCorrupt("ReadRadProbeSetCore");
            DeleteRadProbeSetCore(value, __FILE__, __LINE__, "RadProbeSetCore probeSet");
            return nullptr;
        }
        return value;
    }

    Geo::GeoRGBXTexture* ReadRGBXTexture(Geo::IGeoInputStream& stream)
    {
        BlockReader reader{stream};
        uint8_t header[32] = {};
        if (!reader.Bytes(header, sizeof(header)) || LoadU32(header) != kRGBXMagic ||
            LoadU32(header + 4) != kRGBXVersion)
            return nullptr;
        const int32_t width = int32_t(LoadU32(header + 24)), height = int32_t(LoadU32(header + 28));
        if (!InRange(width, kMaxStoredTextureSide) || !InRange(height, kMaxStoredTextureSide))
            return nullptr;
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create(width, height);
        if (texture == nullptr)
            return nullptr;
        const size_t texels = size_t(width) * size_t(height);
        if (texels > 0 && (!reader.Bytes(texture->GetTexels(), texels * 4) || !stream.IsOk()))
        {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    bool WriteInputWorkspace(const InputWorkspace& value, Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        WriteFixedHeader(writer, kObjectTypeInputWorkspace, value.id, {0}, kSmallHeaderBytes);
        writer.Block(value.main);
        for (const DataBlock& block : value.sections)
            writer.Block(block);
        return writer.ok;
    }

    bool WritePrecomputedVisibilityData(const PrecomputedVisibilityData& value, Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        const uint32_t length = value.data != nullptr ? value.byteCount : 0;
        writer.U32(length);
        writer.Bytes(value.data, length);
        return writer.ok;
    }

    bool WriteRadSystemCore(const RadSystemCore& value, Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        WriteFixedHeader(writer, kObjectTypeRadSystemCore, value.id, {value.outputWidth, value.outputHeight},
            kSystemCoreHeaderBytes);
        writer.Block(value.main);
        for (const DataBlock& block : value.sections)
            writer.Block(block);
        return writer.ok;
    }

    bool WriteClusterAlbedoWorkspaceMaterialData(const ClusterAlbedoWorkspaceMaterialData& value,
        Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        WriteFixedHeader(writer, kObjectTypeAlbedoMaterial, value.id, {0}, kSmallHeaderBytes);
        for (const DataBlock& block : value.blocks)
            writer.Block(block);
        return writer.ok;
    }

    bool WriteRadProbeSetCore(const RadProbeSetCore& value, Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        WriteFixedHeader(writer, kObjectTypeRadProbeSetCore, value.id, {value.probeCount}, kProbeSetCoreHeaderBytes);
        for (const DataBlock& block : value.sections)
            writer.Block(block);
        return writer.ok;
    }

    bool WriteRGBXTexture(const Geo::GeoRGBXTexture& value, Geo::IGeoStream& stream)
    {
        BlockWriter writer{stream};
        uint8_t header[32] = {};
        StoreU32(header, kRGBXMagic);
        StoreU32(header + 4, kRGBXVersion);
        StoreU32(header + 24, uint32_t(value.GetWidth()));
        StoreU32(header + 28, uint32_t(value.GetHeight()));
        writer.Bytes(header, sizeof(header));
        writer.Bytes(value.GetTexels(), size_t(value.GetWidth()) * size_t(value.GetHeight()) * 4);
        return writer.ok;
    }

    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? std::max(workspace->pointCount, 0) : 0;
    }

    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, InputWorkspaceDebugPoint& out)
    {
        // The stand-in keeps a point's position (16 bytes) in section 2 and its flags (4 bytes) in section 8.
        if (index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
            return false;
        const DataBlock& positions = workspace->sections[0];
        const DataBlock& flags = workspace->sections[1];
        if (positions.m_Data == nullptr || flags.m_Data == nullptr ||
            size_t(positions.m_Length) < (size_t(index) + 1) * 16 || size_t(flags.m_Length) < (size_t(index) + 1) * 4)
            return false;
        std::memcpy(out.position, static_cast<const uint8_t*>(positions.m_Data) + size_t(index) * 16,
            sizeof(out.position));
        std::memcpy(&out.flags, static_cast<const uint8_t*>(flags.m_Data) + size_t(index) * 4, sizeof(out.flags));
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
        return material != nullptr
            ? uint32_t(sizeof(DynamicMaterialWorkspace)) + Clamped(int64_t(material->clusterCount) * 16)
            : 0;
    }

    DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material,
        void* memory)
    {
        if (material == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) DynamicMaterialWorkspace{material->clusterCount, 0, {}, {}, {}};
    }

    uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? 16 + Clamped(int64_t(workspace->pointCount) * 4) : 0;
    }

    AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
    {
        if (workspace == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) AlbedoBuffer{workspace->pointCount, {}};
    }

    uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
    {
        return workspace != nullptr ? 16 + Clamped(int64_t(workspace->pointCount) * 8) : 0;
    }

    EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
    {
        if (workspace == nullptr || memory == nullptr)
            return nullptr;
        return new (memory) EmissiveBuffer{workspace->pointCount, {}};
    }
}
