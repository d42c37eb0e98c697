// GI data files: one kit object a file, named by a 128-bit hash and a kind, below a scene's GI
// folder ("<scene folder>/GI/<scene name>"), spread over subfolders named by the hash's first two
// digits: "3f/<32 digits>.<kind>". The input workspace, system core and probe-set core kinds carry
// the solver platform too ("iws.neo").
#pragma once

#include <cstdint>
#include <string_view>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

// "<first two digits>/<hash text>.<extension>".
core::string GetGIHashFileRelativePath(const Hash128& hash, std::string_view extension);
// The folder and the relative path joined, made absolute unless the folder already is.
core::string GetGIHashFileAbsolutePath(std::string_view folder, std::string_view relativePath);
// The GI folder of a scene file: "Levels/Main.scene" gives "Levels/GI/Main", "Main.scene" "GI/Main".
core::string GetSceneGIFolderOfPath(std::string_view scenePath);
// The extension of a kind, with ".<platform name>" for the kinds that carry one.
core::string GetGIFileExtension(std::string_view kind, int32_t platformIndex);

// Opens the file for reading; unless quiet, a failure is logged with both paths.
bool OpenGIHashFile(FileAccessor& file, std::string_view folder, std::string_view relativePath, bool quiet);

// Each reads one object from its file into out (null on failure, logged unless quiet).
bool ReadGIInputWorkspace(Enlighten::InputWorkspace*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet);
bool ReadGIVisibilityData(Enlighten::PrecomputedVisibilityData*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet);
bool ReadGIRadSystemCore(Enlighten::RadSystemCore*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet);
bool ReadGIRGBXTexture(Geo::GeoRGBXTexture*& out, std::string_view folder, const Hash128& hash, int32_t platformIndex,
    bool quiet);
bool ReadGIChartMask(ChartMask*& out, std::string_view folder, const Hash128& hash, int32_t platformIndex, bool quiet);
bool ReadGIAlbedoMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, std::string_view folder,
    const Hash128& hash, int32_t platformIndex, bool quiet);
bool ReadGIRadProbeSetCore(Enlighten::RadProbeSetCore*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet);
bool ReadGIProbeSetPositions(ProbeSetPositions*& out, std::string_view folder, const Hash128& hash,
    int32_t platformIndex, bool quiet);

// The six files of a system into the record; every file is tried, true when all were read.
bool LoadGISystemFiles(std::string_view folder, const Hash128& radiosityHash, RadiosityData& record);
// The two files of a probe set into the record; both are tried, true when both were read.
bool LoadGIProbeSetFiles(std::string_view folder, const Hash128& probeSetHash, ProbeSetData& record);
