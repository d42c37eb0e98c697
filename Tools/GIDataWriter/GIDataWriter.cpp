/*
 * Creates the kit's GI data objects at the sizes a description asks for and stores them one per
 * file, under paths derived from a hash. The kit objects are serialized straight into the GI
 * stream, while the chart mask and probe positions are packed into bytes here first. Both routes
 * end in WriteFile, which makes the folder, opens the file, runs the writing step, flushes and
 * closes. Success travels back as one bool: after the first failure later files are not attempted,
 * files already written stay on disk, and the created objects are still released.
 */
#include "Tools/GIDataWriter/GIDataWriter.h"

#include <cstring>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace GIDataWriter
{
    namespace
    {
        // Carries the two 64-bit halves over in order, so the stored id has the same 128 bits as
        // the hash.
        Geo::GeoGuid ToGuid(const Hash128& hash)
        {
            Geo::GeoGuid guid;
            guid.a = hash.u64[0];
            guid.b = hash.u64[1];
            return guid;
        }

        // Shifting the value out makes the order little-endian on any host: 0x01020304 is appended
        // as 04 03 02 01.
        void AppendU32(std::vector<uint8_t>& out, uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(value >> (8 * i)));
        }

        // Opens the file, lets the body write through the stream, and flushes what stays in its window.
        template<class Body>
        bool WriteFile(const std::string& path, Body body)
        {
            // The hash path contains a subfolder of its own ("3f/"), so the folder has to be made
            // before the file can be opened in it.
            CreateDirectoryRecursive(RemoveLastPathComponent(path).c_str());
            FileAccessor file;
            if (!file.OpenPath(path.c_str(), kWritePermission))
            {
                file.Close();
                return false;
            }
            // Declared outside the inner scope, which ends the stream's life before the file it
            // writes to is closed.
            bool ok;
            {
                LudexGeoStream stream(file);
                // The flush has to come after the body and before the close, or the bytes still in
                // the window would be missing from the file. A failed body skips it.
                ok = body(stream) && stream.FlushWindow() && stream.IsOk();
            }
            // Close stands on the left so that it runs even when the writing failed; a failing
            // close also fails the whole write.
            return file.Close() && ok;
        }
    }

    std::string FilePath(const std::string& folder, const Hash128& hash, const char* kind)
    {
        return folder + "/" + GetGIHashFileRelativePath(hash, GetGIFileExtension(kind, -1).view()).c_str();
    }

    bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        return WriteFile(path, [&](LudexGeoStream& stream) {
            // An empty vector succeeds without a Write call and leaves an empty file. With an
            // element size of 1 the returned count is in bytes, so a short write is noticed.
            return bytes.empty() || stream.Write(bytes.data(), 1, bytes.size()) == bytes.size();
        });
    }

    // Two size words, then one word per entry: a 4 x 4 mask with 16 entries takes 8 + 64 = 72
    // bytes. The entry count is neither stored nor compared with width times height, so matching
    // them is up to the caller.
    std::vector<uint8_t> ChartMaskBytes(uint32_t width, uint32_t height, const std::vector<int32_t>& entries)
    {
        std::vector<uint8_t> bytes;
        AppendU32(bytes, width);
        AppendU32(bytes, height);
        for (int32_t entry : entries)
            AppendU32(bytes, uint32_t(entry));
        return bytes;
    }

    // The count is in probes, not floats. WriteProbeSetFiles passes four floats per probe, so 2
    // probes give 4 + 32 = 36 bytes.
    std::vector<uint8_t> ProbePositionBytes(uint32_t count, const std::vector<float>& floats)
    {
        std::vector<uint8_t> bytes;
        AppendU32(bytes, count);
        for (float value : floats)
        {
            uint32_t word;
            // Copies the float's bit pattern without converting the value: 1.0f becomes
            // 0x3F800000.
            std::memcpy(&word, &value, 4);
            AppendU32(bytes, word);
        }
        return bytes;
    }

    // The radiosity hash only names the files; the GUID goes into the objects.
    bool WriteSystemFiles(const std::string& folder, const SystemFiles& system)
    {
        const Geo::GeoGuid guid = ToGuid(system.guid);
        Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(guid, system.pointCount,
            system.clusterCount);
        Enlighten::PrecomputedVisibilityData* visibility = Enlighten::CreatePrecomputedVisibilityData(64);
        Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(guid, system.outputWidth, system.outputHeight);
        Enlighten::ClusterAlbedoWorkspaceMaterialData* material = Enlighten::CreateClusterAlbedoWorkspaceMaterialData(
            guid, system.clusterCount);
        Geo::GeoRGBXTexture* rgbx = Geo::GeoRGBXTexture::Create(system.outputWidth, system.outputHeight);
        const Hash128& hash = system.radiosityHash;
        // The lambdas below dereference these pointers, so no file is started unless every object
        // was created.
        bool ok = workspace && visibility && core && material && rgbx;
        ok = ok && WriteFile(FilePath(folder, hash, "iws"), [&](LudexGeoStream& s) {
            return Enlighten::WriteInputWorkspace(*workspace, s);
        });
        ok = ok && WriteFile(FilePath(folder, hash, "vis"), [&](LudexGeoStream& s) {
            return Enlighten::WritePrecomputedVisibilityData(*visibility, s);
        });
        ok = ok && WriteFile(FilePath(folder, hash, "rsc"), [&](LudexGeoStream& s) {
            return Enlighten::WriteRadSystemCore(*core, s);
        });
        ok = ok && WriteFile(FilePath(folder, hash, "caw"), [&](LudexGeoStream& s) {
            return Enlighten::WriteClusterAlbedoWorkspaceMaterialData(*material, s);
        });
        ok = ok && WriteFile(FilePath(folder, hash, "rgb"), [&](LudexGeoStream& s) {
            return Enlighten::WriteRGBXTexture(*rgbx, s);
        });
        // One entry of 1 per output texel. Widening before the multiplication keeps the product
        // out of 32-bit int range limits.
        std::vector<int32_t> charts(size_t(system.outputWidth) * size_t(system.outputHeight), 1);
        ok = ok &&
            WriteBytes(FilePath(folder, hash, "ecm"),
                ChartMaskBytes(uint32_t(system.outputWidth), uint32_t(system.outputHeight), charts));
        // Nothing above returns early, so the objects are released after a failure too.
        Enlighten::DeleteInputWorkspace(workspace, __FILE__, __LINE__, "InputWorkspace");
        Enlighten::DeletePrecomputedVisibilityData(visibility, __FILE__, __LINE__, "PrecomputedVisibilityData");
        Enlighten::DeleteRadSystemCore(core, __FILE__, __LINE__, "RadSystemCore");
        Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(material, __FILE__, __LINE__,
            "ClusterAlbedoWorkspaceMaterialData");
        if (rgbx != nullptr)
            rgbx->Release();
        return ok;
    }

    bool WriteProbeSetFiles(const std::string& folder, const Hash128& probeSetHash, const Hash128& guid,
        uint32_t probeCount)
    {
        Enlighten::RadProbeSetCore* core = Enlighten::CreateRadProbeSetCore(ToGuid(guid), int32_t(probeCount));
        // The null test comes first and short-circuits, so the lambda cannot run without a core.
        bool ok = core != nullptr && WriteFile(FilePath(folder, probeSetHash, "rpc"), [&](LudexGeoStream& s) {
            return Enlighten::WriteRadProbeSetCore(*core, s);
        });
        std::vector<float> positions;
        // Lines the probes up along x at height 1: probe 2 gets 2, 1, 0, 1.
        for (uint32_t i = 0; i < probeCount; ++i)
            positions.insert(positions.end(), {float(i), 1.0f, 0.0f, 1.0f});
        ok = ok && WriteBytes(FilePath(folder, probeSetHash, "pos"), ProbePositionBytes(probeCount, positions));
        Enlighten::DeleteRadProbeSetCore(core, __FILE__, __LINE__, "RadProbeSetCore");
        return ok;
    }
}
