// Writes the GI data files of one system or probe set below a GI folder, as the runtime's GI file
// readers find them ("3f/<hash>.iws.neo"), through the runtime's GI stream: the kit's data objects ("iws", "vis", "rsc", "caw", "rgb", "rpc") and the
// chart mask ("ecm") and probe positions ("pos") in their stored layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

namespace GIDataWriter
{
    struct SystemFiles
    {
        Hash128 radiosityHash;
        // The id stored at the start of the system core (the system's GUID).
        Hash128 guid;
        int32_t outputWidth = 4;
        int32_t outputHeight = 4;
        int32_t pointCount = 8;
        int32_t clusterCount = 2;
    };

    // The path of the file of the hash and kind (without platform: "iws") below the GI folder.
    std::string FilePath(const std::string& folder, const Hash128& hash, const char* kind);
    bool WriteSystemFiles(const std::string& folder, const SystemFiles& system);
    bool WriteProbeSetFiles(const std::string& folder, const Hash128& probeSetHash, const Hash128& guid,
        uint32_t probeCount);
    // One file holding the given bytes (malformed fixtures).
    bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    // The stored layouts of the chart mask and the probe positions.
    std::vector<uint8_t> ChartMaskBytes(uint32_t width, uint32_t height, const std::vector<int32_t>& entries);
    std::vector<uint8_t> ProbePositionBytes(uint32_t count, const std::vector<float>& floats);
}
