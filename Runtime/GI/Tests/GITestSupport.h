// Shared by the GI runtime tests: a kit allocator of the test's own that counts its blocks, and
// readers of the fixture files the project's GI data writer makes.
#pragma once

#include <string>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace GITests
{
    struct KitAllocatorScope
    {
        KitAllocatorScope() : saved(Geo::GetMemoryAllocator()) { Geo::SetMemoryAllocator(&allocator); }
        ~KitAllocatorScope() { Geo::SetMemoryAllocator(saved); }
        int64_t Live() const { return allocator.GetLiveAllocations(); }

        Geo::AnsiAllocator allocator;
        Geo::IGeoMemoryAllocator* saved;
    };

    // A virtual file system for the test's files, when none runs yet, with "mem:/" mounted.
    struct FileSystemScope
    {
        FileSystemScope() : created(GetVirtualFileSystem() == nullptr)
        {
            if (created)
                CreateVirtualFileSystem();
            mounted = GetVirtualFileSystem()->Mount(GetVirtualFileSystem()->GetMemoryFileSystem());
        }
        ~FileSystemScope()
        {
            if (mounted)
                GetVirtualFileSystem()->Unmount(GetVirtualFileSystem()->GetMemoryFileSystem());
            if (created)
                DestroyVirtualFileSystem();
        }
        bool created;
        bool mounted;
    };

    // Opens the file, hands the stream to the reader and closes the file.
    template<class Reader>
    auto ReadFile(const std::string& path, Reader reader)
    {
        FileAccessor file;
        const bool opened = file.OpenPath(path.c_str(), kReadPermission);
        LudexGeoStream stream(file);
        auto result = reader(stream, opened);
        file.Close();
        return result;
    }

    // The six files of a system, read into a record; false (and nothing kept) when any fails.
    inline bool ReadSystem(const std::string& folder, const Hash128& hash, RadiosityData& out)
    {
        using GIDataWriter::FilePath;
        out.Init();
        out.m_Key = hash;
        out.m_InputWorkspace = ReadFile(FilePath(folder, hash, "iws"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadInputWorkspace(s) : nullptr;
        });
        out.m_VisibilityData = ReadFile(FilePath(folder, hash, "vis"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadPrecomputedVisibilityData(s) : nullptr;
        });
        out.m_SystemCore = ReadFile(FilePath(folder, hash, "rsc"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadRadSystemCore(s) : nullptr;
        });
        out.m_MaterialData = ReadFile(FilePath(folder, hash, "caw"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s) : nullptr;
        });
        out.m_RGBXTexture = ReadFile(FilePath(folder, hash, "rgb"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadRGBXTexture(s) : nullptr;
        });
        out.m_ChartMask = ReadFile(FilePath(folder, hash, "ecm"), [](LudexGeoStream& s, bool opened) {
            ChartMask* mask = ChartMask::Create(0, 0);
            if (!opened || !ChartMask::Read(mask, s))
            {
                ChartMask::Destroy(mask);
                return static_cast<ChartMask*>(nullptr);
            }
            return mask;
        });
        const bool complete = out.m_InputWorkspace && out.m_VisibilityData && out.m_SystemCore && out.m_MaterialData &&
            out.m_RGBXTexture && out.m_ChartMask;
        if (!complete)
            out.Release();
        return complete;
    }

    inline bool ReadProbeSet(const std::string& folder, const Hash128& hash, ProbeSetData& out)
    {
        using GIDataWriter::FilePath;
        out.Init();
        out.m_Key = hash;
        out.m_ProbeSetCore = ReadFile(FilePath(folder, hash, "rpc"), [](LudexGeoStream& s, bool opened) {
            return opened ? Enlighten::ReadRadProbeSetCore(s) : nullptr;
        });
        out.m_Positions = ReadFile(FilePath(folder, hash, "pos"), [](LudexGeoStream& s, bool opened) {
            ProbeSetPositions* positions = ProbeSetPositions::Create();
            if (!opened || !ProbeSetPositions::Read(positions, s))
            {
                ProbeSetPositions::Destroy(positions);
                return static_cast<ProbeSetPositions*>(nullptr);
            }
            return positions;
        });
        const bool complete = out.m_ProbeSetCore && out.m_Positions;
        if (!complete)
            out.Release();
        return complete;
    }
}
