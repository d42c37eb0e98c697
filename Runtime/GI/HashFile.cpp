/*
 * Builds the paths of GI data files and reads kit objects from them. Each typed reader supplies an
 * extension and a small parsing function to one shared template, which opens the file, parses a
 * single object and closes the file again. The two load functions run these readers for a whole
 * system or probe set and store the results in its record. Objects read successfully belong to
 * whoever receives the pointer.
 */
#include "Runtime/GI/HashFile.h"

#include "Runtime/File/FileVFS.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    const char* const kHashFileSource = "Runtime/GI/HashFile";

    // Opens the hash's file of the extension, reads one object with the reader and closes the file.
    template<class T, class Reader>
    bool ReadHashFile(T*& out, std::string_view folder, const Hash128& hash, const core::string& extension, bool quiet,
        Reader reader)
    {
        // The old pointer is overwritten, not freed, so a caller that still owns an object there
        // must release it first. From here on, null stands for failure on every path.
        out = nullptr;
        const core::string relative = GetGIHashFileRelativePath(hash, extension.view());
        FileAccessor file;
        if (!OpenGIHashFile(file, folder, relative.view(), quiet))
        {
            file.Close();
            return false;
        }
        {
            // The inner scope ends the stream's life before the file it reads from is closed.
            LudexGeoStream stream(file);
            out = reader(stream);
        }
        // Reports only a failed parse, since OpenGIHashFile has already logged a failed open. Each
        // failure thus gives one message, or none when quiet.
        if (out == nullptr && !quiet)
            LUDEX_LOG_AT(kLogModeError, kHashFileSource, __LINE__, "Failed reading from: '%s'.\n", relative.c_str());
        file.Close();
        return out != nullptr;
    }
}

core::string GetGIHashFileRelativePath(const Hash128& hash, std::string_view extension)
{
    // The file name keeps all the digits, including the two that name the subfolder, so it
    // identifies the hash by itself.
    const core::string text = Hash128ToString(hash);
    core::string relative(text.view().substr(0, 2));
    relative += "/";
    relative += text;
    relative += ".";
    relative += extension;
    return relative;
}

core::string GetGIHashFileAbsolutePath(std::string_view folder, std::string_view relativePath)
{
    // The folder decides, not the joined path. Without a file system the path goes through
    // PathToAbsolutePath as well. The folder is copied into a string because a string_view need
    // not end in a null character, which c_str() guarantees.
    core::string joined = AppendPathName(folder, relativePath);
    const core::string folderText(folder);
    VirtualFileSystem* files = GetVirtualFileSystem();
    if (files != nullptr && files->IsAbsolutePath(folderText.c_str()))
        return joined;
    return PathToAbsolutePath(joined.c_str());
}

core::string GetSceneGIFolderOfPath(std::string_view scenePath)
{
    // For "Levels/Main.scene" the name is "Main" and the remaining folder "Levels", to which "GI"
    // and then the name are appended. The views point into temporary strings that live until the
    // end of each full expression, so keep strings, not views, when splitting these lines.
    const core::string name = StripPathExtension(GetLastPathComponent(scenePath).view());
    return AppendPathName(AppendPathName(RemoveLastPathComponent(scenePath).view(), "GI").view(), name.view());
}

core::string GetGIFileExtension(std::string_view kind, int32_t platformIndex)
{
    core::string extension(kind);
    // These literals must match the ones the readers below pass. For the other kinds platformIndex
    // has no effect: "vis" stays "vis" whatever the index, so one file serves all platforms.
    if (kind == "iws" || kind == "rsc" || kind == "rpc")
    {
        extension += ".";
        extension += Enlighten::GetSolverPlatformName(platformIndex);
    }
    return extension;
}

bool OpenGIHashFile(FileAccessor& file, std::string_view folder, std::string_view relativePath, bool quiet)
{
    // No path-redirection service is registered here, so a missing file is tried once.
    const core::string absolute = GetGIHashFileAbsolutePath(folder, relativePath);
    const FileSystemEntry entry(absolute.c_str());
    if (file.Open(entry, kReadPermission, 3))
        return true;
    if (!quiet)
    {
        // The view is copied because %s needs a null-terminated string.
        const core::string relative(relativePath);
        LUDEX_LOG_AT(kLogModeError, kHashFileSource, __LINE__,
            "Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relative.c_str(),
            absolute.c_str());
    }
    return false;
}

bool ReadGIInputWorkspace(Enlighten::InputWorkspace*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("iws", platformIndex), quiet, [](LudexGeoStream& stream) {
        // The stream is only borrowed for the call; the template owns it and the file, so a reader
        // must not keep a reference to either.
        return Enlighten::ReadInputWorkspace(stream, Enlighten::kAllSections);
    });
}

bool ReadGIVisibilityData(Enlighten::PrecomputedVisibilityData*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("vis", platformIndex), quiet, [](LudexGeoStream& stream) {
        return Enlighten::ReadPrecomputedVisibilityData(stream);
    });
}

bool ReadGIRadSystemCore(Enlighten::RadSystemCore*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet)
{
    // The runtime needs only the system core's section 4.
    return ReadHashFile(out, folder, hash, GetGIFileExtension("rsc", platformIndex), quiet, [](LudexGeoStream& stream) {
        return Enlighten::ReadRadSystemCore(stream, 4);
    });
}

bool ReadGIRGBXTexture(Geo::GeoRGBXTexture*& out, std::string_view folder, const Hash128& hash, int32_t platformIndex,
    bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("rgb", platformIndex), quiet, [](LudexGeoStream& stream) {
        return Enlighten::ReadRGBXTexture(stream);
    });
}

bool ReadGIChartMask(ChartMask*& out, std::string_view folder, const Hash128& hash, int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("ecm", platformIndex), quiet, [](LudexGeoStream& stream) {
        // Reading fills an existing mask, so an empty one is made first. If the read fails, the
        // mask is destroyed and null returned, so that no half-read mask reaches the caller and
        // the template sees the failure. A failed Create also ends as null and is logged as a read
        // failure.
        ChartMask* mask = ChartMask::Create(0, 0);
        if (mask != nullptr && !ChartMask::Read(mask, stream))
        {
            ChartMask::Destroy(mask);
            mask = nullptr;
        }
        return mask;
    });
}

bool ReadGIAlbedoMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, std::string_view folder,
    const Hash128& hash, int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("caw", platformIndex), quiet, [](LudexGeoStream& stream) {
        return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
    });
}

bool ReadGIRadProbeSetCore(Enlighten::RadProbeSetCore*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("rpc", platformIndex), quiet, [](LudexGeoStream& stream) {
        return Enlighten::ReadRadProbeSetCore(stream, Enlighten::kAllSections);
    });
}

bool ReadGIProbeSetPositions(ProbeSetPositions*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet)
{
    return ReadHashFile(out, folder, hash, GetGIFileExtension("pos", platformIndex), quiet, [](LudexGeoStream& stream) {
        // Follows the same create, read, destroy-on-failure steps as the chart mask.
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        if (positions != nullptr && !ProbeSetPositions::Read(positions, stream))
        {
            ProbeSetPositions::Destroy(positions);
            positions = nullptr;
        }
        return positions;
    });
}

bool LoadGISystemFiles(std::string_view folder, const Hash128& radiosityHash, RadiosityData& record)
{
    // The results are combined with &= because && would skip the remaining readers after the first
    // failure. If only the visibility file is missing, the result is false, m_VisibilityData is
    // null and the other five pointers are set. A false result can therefore leave loaded objects
    // in the record, which still have to be released. Passing false for quiet logs each file that
    // fails.
    bool ok = ReadGIInputWorkspace(record.m_InputWorkspace, folder, radiosityHash, -1, false);
    ok &= ReadGIVisibilityData(record.m_VisibilityData, folder, radiosityHash, -1, false);
    ok &= ReadGIRadSystemCore(record.m_SystemCore, folder, radiosityHash, -1, false);
    ok &= ReadGIRGBXTexture(record.m_RGBXTexture, folder, radiosityHash, -1, false);
    ok &= ReadGIChartMask(record.m_ChartMask, folder, radiosityHash, -1, false);
    ok &= ReadGIAlbedoMaterialData(record.m_MaterialData, folder, radiosityHash, -1, false);
    return ok;
}

bool LoadGIProbeSetFiles(std::string_view folder, const Hash128& probeSetHash, ProbeSetData& record)
{
    // A failed core does not stop the positions from loading, so after false either pointer may
    // still be set.
    bool ok = ReadGIRadProbeSetCore(record.m_ProbeSetCore, folder, probeSetHash, -1, false);
    ok &= ReadGIProbeSetPositions(record.m_Positions, folder, probeSetHash, -1, false);
    return ok;
}
