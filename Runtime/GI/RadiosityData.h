// The precomputed GI data of one system (RadiosityData) and of one light-probe set (ProbeSetData),
// with the chart mask and probe positions read beside them and the work buffers that albedo and
// emission updates write into. Records are plain values: exactly one copy is released.
#pragma once

#include <cstdint>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

// Per-texel chart indices, row after row; data is null for an empty mask.
struct ChartMask
{
    int32_t* data;
    int32_t width;
    int32_t height;

    // Null when the record cannot be allocated.
    static ChartMask* Create(int32_t width, int32_t height);
    static void Destroy(ChartMask* mask);
    // u32 width, u32 height, then width x height int32 entries. An empty size reads as success and
    // keeps the current data.
    static bool Read(ChartMask* mask, Geo::IGeoInputStream& stream);
};

// Four floats per probe, 16-byte aligned elements.
class ProbeSetPositions : public dynamic_array<Vector4f, 16>
{
public:
    ProbeSetPositions() : dynamic_array<Vector4f, 16>(kMemDynamicArray) {}
    static ProbeSetPositions* Create();
    static void Destroy(ProbeSetPositions* positions);
    // u32 count, then count x 16 bytes.
    static bool Read(ProbeSetPositions* positions, Geo::IGeoInputStream& stream);
};

struct RadiosityData
{
    Enlighten::InputWorkspace* m_InputWorkspace;
    Enlighten::PrecomputedVisibilityData* m_VisibilityData;
    Enlighten::RadSystemCore* m_SystemCore;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* m_MaterialData;
    Geo::GeoRGBXTexture* m_RGBXTexture;
    ChartMask* m_ChartMask;
    Hash128 m_Key;
    uint8_t* m_AlbedoTextureData;
    uint8_t* m_EmissiveTextureData;
    Enlighten::DynamicMaterialWorkspace* m_DynamicMaterialWorkspace;
    Enlighten::AlbedoBuffer* m_AlbedoBuffer;
    Enlighten::EmissiveBuffer* m_EmissiveBuffer;

    void Init();
    void Release();
    void ReleaseWorkspaces();
    bool AllocateWorkspaces();

    // Each allocates the work buffers on first use; null when that failed.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();

    // False, outputs untouched, without a system core.
    bool GetOutputSize(int32_t& width, int32_t& height) const;
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* m_ProbeSetCore;
    ProbeSetPositions* m_Positions;
    Hash128 m_Key;

    void Init();
    void Release();
};
