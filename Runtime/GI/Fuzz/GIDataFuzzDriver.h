// Arbitrary bytes as a GI data file: the first byte picks the reader (the kit's six objects, the
// chart mask, the probe positions), the rest is the file, read through the GI stream over a file of
// the in-memory file system. A read either fails and keeps nothing, or yields an object whose sizes
// agree with what it holds. Needs a running virtual file system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace gi_data_fuzz
{
    // Reads the stream with the chosen reader; null when the result is sound, else what is wrong.
    inline const char* ReadOne(uint8_t kind, LudexGeoStream& stream)
    {
        // The top bit reads only the sections the runtime loads.
        const int32_t systemMask = (kind & 0x80) != 0 ? 4 : Enlighten::kAllSections;
        const int32_t sectionMask = (kind & 0x80) != 0 ? 2 : Enlighten::kAllSections;
        switch (kind % 8)
        {
            case 0:
                if (Enlighten::InputWorkspace* value = Enlighten::ReadInputWorkspace(stream, sectionMask))
                {
                    const bool sound = value->pointCount >= 0 && value->clusterCount >= 0;
                    Enlighten::DeleteInputWorkspace(value, __FILE__, __LINE__, "fuzz");
                    return sound ? nullptr : "negative counts";
                }
                return nullptr;
            case 1:
                Enlighten::DeletePrecomputedVisibilityData(Enlighten::ReadPrecomputedVisibilityData(stream), __FILE__,
                    __LINE__, "fuzz");
                return nullptr;
            case 2:
                if (Enlighten::RadSystemCore* value = Enlighten::ReadRadSystemCore(stream, systemMask))
                {
                    int32_t width = -1, height = -1;
                    const bool sound = Enlighten::GetTextureSize(value, 1, width, height) && width >= 0 &&
                        height >= 0 && width <= Enlighten::kMaxStoredTextureSide &&
                        height <= Enlighten::kMaxStoredTextureSide;
                    Enlighten::DeleteRadSystemCore(value, __FILE__, __LINE__, "fuzz");
                    return sound ? nullptr : "output size out of range";
                }
                return nullptr;
            case 3:
                Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(
                    Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream), __FILE__, __LINE__, "fuzz");
                return nullptr;
            case 4:
                if (Geo::GeoRGBXTexture* value = Enlighten::ReadRGBXTexture(stream))
                {
                    const bool sound = (value->GetWidth() * value->GetHeight() == 0) == (value->GetTexels() == nullptr);
                    value->Release();
                    return sound ? nullptr : "texels disagree with the size";
                }
                return nullptr;
            case 5:
                Enlighten::DeleteRadProbeSetCore(Enlighten::ReadRadProbeSetCore(stream, sectionMask), __FILE__,
                    __LINE__, "fuzz");
                return nullptr;
            case 6:
            {
                ChartMask* mask = ChartMask::Create(0, 0);
                const bool read = mask != nullptr && ChartMask::Read(mask, stream);
                const bool sound = !read || (mask->data != nullptr) == (int64_t(mask->width) * mask->height > 0);
                ChartMask::Destroy(mask);
                return sound ? nullptr : "mask data disagrees with its size";
            }
            default:
            {
                ProbeSetPositions* positions = ProbeSetPositions::Create();
                if (positions != nullptr)
                    ProbeSetPositions::Read(positions, stream);
                ProbeSetPositions::Destroy(positions);
                return nullptr;
            }
        }
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return nullptr;
        Geo::AnsiAllocator allocator;
        Geo::IGeoMemoryAllocator* saved = Geo::GetMemoryAllocator();
        Geo::SetMemoryAllocator(&allocator);
        const char* path = "mem:/gi-fuzz.bin";
        const char* failure = nullptr;
        {
            FileAccessor writer;
            uint64_t written = 0;
            if (!writer.OpenPath(path, kWritePermission) || !writer.Write(size - 1, data + 1, &written))
                failure = "the fixture could not be written";
            writer.Close();
        }
        if (failure == nullptr)
        {
            FileAccessor file;
            if (file.OpenPath(path, kReadPermission))
            {
                LudexGeoStream stream(file);
                failure = ReadOne(data[0], stream);
            }
            file.Close();
        }
        if (failure == nullptr && allocator.GetLiveAllocations() != 0)
            failure = "a read kept kit memory";
        Geo::SetMemoryAllocator(saved);
        return failure;
    }
}
