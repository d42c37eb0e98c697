/*
 * Holds one instance of each visual-effects static in an unnamed namespace and hands it out
 * through free accessor functions. The objects are built in the order they are declared here and
 * destroyed in reverse. C++ sets no such order against other source files, so the accessors should
 * not be called from another file's static initialisers. Several accessors return mutable
 * references, and a change made through one is seen by every later caller.
 */
#include "Modules/VFX/VFXStatics.h"

#include "Modules/VFX/VFXBufferDesc.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
    const uint16_t kVFXMarkerFlags = 8;

    // The manager unit.
    ProfilerMarker s_VFXMarkers[] = {
        {kVFXProfilerCategory, "VFX.Update", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ProcessCamera", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.FillIndirectRenderArgs", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.CopyBuffer", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.InitializeDeadListBuffer", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ZeroInitializeBuffer", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.SortBuffer", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.NotifyModifiedAsset", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.NotifyDeletedAsset", kVFXMarkerFlags},
        // The systems unit.
        {kVFXProfilerCategory, "VFX.MeshSystem.Render", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.Init", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.Update", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.PerStripUpdate", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderPoint", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderPointIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderLine", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderLineIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderTriangle", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderTriangleIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderQuad", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderQuadIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderOctagon", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderOctagonIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderHexahedron", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderHexahedronIndirect", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderMesh", kVFXMarkerFlags},
        {kVFXProfilerCategory, "VFX.ParticleSystem.RenderMeshIndirect", kVFXMarkerFlags},
    };

    template<int N>
    struct VFXUnresolvedIDs
    {
        int32_t ids[N];
        // Without this loop the static tables would start as zeros, which differ from the unset
        // value of -1 and could pass for resolved ids.
        VFXUnresolvedIDs()
        {
            for (int32_t& id : ids)
                id = kShaderPropertyIdUnset;
        }
    };

    VFXUnresolvedIDs<kVFXManagerPropertyCount> s_VFXManagerIDs;
    VFXUnresolvedIDs<kVFXSystemsPropertyCount> s_VFXSystemsIDs;
    // Three unresolved ids each of the buffer-description and systems units.
    [[maybe_unused]] VFXUnresolvedIDs<3> s_VFXBufferDescIDs;
    [[maybe_unused]] VFXUnresolvedIDs<3> s_VFXSystemsUnitIDs;

    // The random and strings unit.
    Rand s_VFXRandom(0);
    // Each string names its memory label explicitly. Raising kVFXStaticStringCount without adding
    // an initialiser here would leave the extra strings without that label.
    core::string s_VFXStrings[kVFXStaticStringCount] = {core::string(kMemString), core::string(kMemString),
        core::string(kMemString), core::string(kMemString), core::string(kMemString), core::string(kMemString),
        core::string(kMemString), core::string(kMemString), core::string(kMemString), core::string(kMemString)};

    // The buffer-description unit.
    FastPropertyName s_VFXOnPlay("OnPlay");
    FastPropertyName s_VFXOnStop("OnStop");
    VFXCPUBufferDesc s_VFXCPUBufferDesc;
    VFXStaticArrays s_VFXStaticArrays;
}

size_t GetVFXProfilerMarkerCount()
{
    // Taken from the array itself, so it follows when markers are added or removed.
    return sizeof(s_VFXMarkers) / sizeof(s_VFXMarkers[0]);
}

// The index is not checked; it must be below GetVFXProfilerMarkerCount().
const ProfilerMarker& GetVFXProfilerMarker(size_t index)
{
    return s_VFXMarkers[index];
}

// Points at kVFXManagerPropertyCount ids. The length is not passed along, so callers loop up to
// that constant.
const int32_t* GetVFXManagerPropertyIDs()
{
    return s_VFXManagerIDs.ids;
}

const int32_t* GetVFXSystemsPropertyIDs()
{
    return s_VFXSystemsIDs.ids;
}

int32_t GetVFXOnPlayEventID()
{
    return s_VFXOnPlay.index;
}

int32_t GetVFXOnStopEventID()
{
    return s_VFXOnStop.index;
}

// Each draw through this reference advances the one shared generator; copy it to look at the
// sequence without disturbing it.
Rand& GetVFXRandom()
{
    return s_VFXRandom;
}

// Valid indices run from 0 to kVFXStaticStringCount - 1, and nothing here checks them.
const core::string& GetVFXStaticString(int index)
{
    return s_VFXStrings[index];
}

VFXCPUBufferDesc& GetVFXStaticCPUBufferDesc()
{
    return s_VFXCPUBufferDesc;
}

VFXStaticArrays& GetVFXStaticArrays()
{
    return s_VFXStaticArrays;
}
