// Shared by the GI runtime tests: a kit allocator of the test's own that counts its blocks, and
// readers of the fixture files the project's GI data writer makes.
#pragma once

#include <string>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/GI/HashFile.h"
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

    // The six files of a system, read by the runtime's loader; false (and nothing kept) when any fails.
    inline bool ReadSystem(const std::string& folder, const Hash128& hash, RadiosityData& out)
    {
        out.Init();
        out.m_Key = hash;
        const bool complete = LoadGISystemFiles(folder, hash, out);
        if (!complete)
            out.Release();
        return complete;
    }

    inline bool ReadProbeSet(const std::string& folder, const Hash128& hash, ProbeSetData& out)
    {
        out.Init();
        out.m_Key = hash;
        const bool complete = LoadGIProbeSetFiles(folder, hash, out);
        if (!complete)
            out.Release();
        return complete;
    }
}
