/*
 * Manages the memory behind one system's or probe set's GI data: reads chart masks and probe
 * positions from a stream, makes the work buffers for albedo and emission, and frees them. A
 * record starts with Init, which nulls every pointer; the getters then take a null buffer as not
 * yet made and call AllocateWorkspaces. That call needs the system core, material data and input
 * workspace in place first. ReleaseWorkspaces drops just the work buffers, which the next getter
 * makes again, while Release drops the precomputed data too.
 */
#include "Runtime/GI/RadiosityData.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const char* const kRadiosityDataSource = "Runtime/GI/Enlighten/RadiosityData";
    const char* const kPositionsSource = "Runtime/GI/Enlighten/ProbeSetPositions";

    bool ReadU32(Geo::IGeoInputStream& stream, uint32_t& value)
    {
        return stream.Read(&value, 4, 1) == 1;
    }

    // Takes the pointer by reference so the owner's field becomes null along with the free; the
    // getters rely on that null to allocate again.
    template<class T>
    void KitFree(T*& pointer, const char* description)
    {
        Geo::AlignedFree(pointer, kRadiosityDataSource, __LINE__, description);
        pointer = nullptr;
    }

    void* KitAllocate(uint32_t size, const char* description)
    {
        return Geo::AlignedMalloc(size, 16, kRadiosityDataSource, __LINE__, description);
    }
}

ChartMask* ChartMask::Create(int32_t width, int32_t height)
{
    void* memory = LUDEX_MALLOC_ALIGNED(kMemGI, sizeof(ChartMask), 16);
    if (memory == nullptr)
        return nullptr;
    ChartMask* mask = new (memory) ChartMask{nullptr, width, height};
    const int64_t texels = int64_t(width) * int64_t(height);
    if (width > 0 && height > 0)
        mask->data = static_cast<int32_t*>(LUDEX_MALLOC_ALIGNED(kMemGI, size_t(texels) * 4, 16));
    return mask;
}

void ChartMask::Destroy(ChartMask* mask)
{
    if (mask == nullptr)
        return;
    LUDEX_FREE(kMemGI, mask->data);
    LUDEX_FREE(kMemGI, mask);
}

bool ChartMask::Read(ChartMask* mask, Geo::IGeoInputStream& stream)
{
    uint32_t width = 0, height = 0;
    if (!ReadU32(stream, width) || !ReadU32(stream, height))
        return false;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass for an
    // empty mask.
    const uint64_t texels = uint64_t(width) * uint64_t(height);
    if (texels < 1)
        return true;
    // Larger masks than any stored texture could hold are refused before they are allocated.
    const uint64_t maxSide = uint64_t(Enlighten::kMaxStoredTextureSide);
    if (width > maxSide || height > maxSide)
        return false;
    // From here the old entries are gone and the new size gets stored, so after a false return
    // data may be null or only partly filled.
    LUDEX_FREE(kMemGI, mask->data);
    mask->data = static_cast<int32_t*>(LUDEX_MALLOC_ALIGNED(kMemGI, size_t(texels) * 4, 16));
    mask->width = int32_t(width);
    mask->height = int32_t(height);
    return mask->data != nullptr && stream.Read(mask->data, 4, size_t(texels)) == texels;
}

ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = Geo::AlignedMalloc(sizeof(ProbeSetPositions), 8, kPositionsSource, __LINE__, "ProbeSetPositions");
    return memory != nullptr ? new (memory) ProbeSetPositions() : nullptr;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    // The object was built by placement new, so its destructor has to run by hand to free the
    // array's storage before the block itself goes.
    positions->~ProbeSetPositions();
    Geo::AlignedFree(positions, kPositionsSource, __LINE__, "ProbeSetPositions ptr");
}

bool ProbeSetPositions::Read(ProbeSetPositions* positions, Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (!ReadU32(stream, count))
        return false;
    if (count > uint32_t(Enlighten::kMaxStoredCount))
        return false;
    // Read in pieces, so a count the stream cannot back costs no more memory than the data it holds.
    constexpr uint32_t kPiece = 4096;
    positions->resize_initialized(0);
    // A count of 10000 is read as 4096, 4096 and 1808 elements. A short read returns false with
    // the array still sized to include the unfinished piece.
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t n = count - done < kPiece ? count - done : kPiece;
        positions->resize_initialized(done + n);
        if (stream.Read(positions->data() + done, 16, n) != n)
            return false;
        done += n;
    }
    return true;
}

// Overwrites whatever the record held without freeing it, so call it on a fresh record or after
// Release.
void RadiosityData::Init()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Nulling each pointer leaves this record empty with its key kept, but a copy made earlier still
// points at the freed objects and must be neither used nor released.
void RadiosityData::Release()
{
    Enlighten::DeleteInputWorkspace(m_InputWorkspace, kRadiosityDataSource, __LINE__, "InputWorkspace inputWorkspace");
    m_InputWorkspace = nullptr;
    Enlighten::DeletePrecomputedVisibilityData(m_VisibilityData, kRadiosityDataSource, __LINE__, "visibilityData");
    m_VisibilityData = nullptr;
    Enlighten::DeleteRadSystemCore(m_SystemCore, kRadiosityDataSource, __LINE__, "RadSystemCore system");
    m_SystemCore = nullptr;
    Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(m_MaterialData, kRadiosityDataSource, __LINE__,
        "ClusterAlbedoWorkspaceMaterialData materialData");
    m_MaterialData = nullptr;
    if (m_RGBXTexture != nullptr)
        m_RGBXTexture->Release();
    m_RGBXTexture = nullptr;
    ChartMask::Destroy(m_ChartMask);
    m_ChartMask = nullptr;
    ReleaseWorkspaces();
}

void RadiosityData::ReleaseWorkspaces()
{
    KitFree(m_DynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    KitFree(m_AlbedoBuffer, "albedoBuffer");
    KitFree(m_EmissiveBuffer, "emissiveBuffer");
    KitFree(m_AlbedoTextureData, "albedoTextureData");
    KitFree(m_EmissiveTextureData, "emissiveTextureData");
}

// Makes only the buffers still missing: a call after a failed allocation neither leaks the buffers
// made before nor moves ones a caller already holds.
bool RadiosityData::AllocateWorkspaces()
{
    if (m_SystemCore == nullptr || m_MaterialData == nullptr || m_InputWorkspace == nullptr)
        return false;
    if (m_DynamicMaterialWorkspace == nullptr)
    {
        const uint32_t size = Enlighten::CalcDynamicMaterialWorkspaceSize(m_MaterialData);
        m_DynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(m_MaterialData,
            KitAllocate(size, "dynamicMaterialWorkspaceSize 16"));
    }
    if (m_AlbedoBuffer == nullptr)
        m_AlbedoBuffer = Enlighten::CreateAlbedoBuffer(m_InputWorkspace,
            KitAllocate(Enlighten::CalcAlbedoBufferSize(m_InputWorkspace), "albedoBuffersSize 16"));
    if (m_EmissiveBuffer == nullptr)
        m_EmissiveBuffer = Enlighten::CreateEmissiveBuffer(m_InputWorkspace,
            KitAllocate(Enlighten::CalcEmissiveBufferSize(m_InputWorkspace), "emissiveBuffersSize 16"));

    int32_t width = 0, height = 0;
    Enlighten::GetTextureSize(m_SystemCore, 1, width, height);
    // Albedo takes 4 bytes per texel and emission 8: a 64 x 32 output has 2048 texels, so 8192 and
    // 16384 bytes. A width or height that is not positive counts as no texels.
    const size_t texels = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    if (m_AlbedoTextureData == nullptr)
    {
        m_AlbedoTextureData = static_cast<uint8_t*>(KitAllocate(uint32_t(texels * 4), "width * height * sizeA 16"));
        if (m_AlbedoTextureData != nullptr)
            std::memset(m_AlbedoTextureData, 0, texels * 4);
    }
    if (m_EmissiveTextureData == nullptr)
    {
        m_EmissiveTextureData = static_cast<uint8_t*>(KitAllocate(uint32_t(texels * 8), "width * height * sizeE 16"));
        if (m_EmissiveTextureData != nullptr)
            std::memset(m_EmissiveTextureData, 0, texels * 8);
    }
    // True needs all five; after a false return the buffers that were made stay with the record
    // for the next attempt.
    return m_DynamicMaterialWorkspace != nullptr && m_AlbedoBuffer != nullptr && m_EmissiveBuffer != nullptr &&
        m_AlbedoTextureData != nullptr && m_EmissiveTextureData != nullptr;
}

// The first call to one of these getters makes all the missing buffers, not just its own, and a
// failure is retried on the next call. The pointer stays good until ReleaseWorkspaces or Release.
uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (m_AlbedoTextureData == nullptr)
        AllocateWorkspaces();
    return m_AlbedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (m_EmissiveTextureData == nullptr)
        AllocateWorkspaces();
    return m_EmissiveTextureData;
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    if (m_AlbedoBuffer == nullptr)
        AllocateWorkspaces();
    return m_AlbedoBuffer;
}

Enlighten::EmissiveBuffer* RadiosityData::GetEmissiveBuffer()
{
    if (m_EmissiveBuffer == nullptr)
        AllocateWorkspaces();
    return m_EmissiveBuffer;
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (m_DynamicMaterialWorkspace == nullptr)
        AllocateWorkspaces();
    return m_DynamicMaterialWorkspace;
}

// Asks for the same size that AllocateWorkspaces uses, so it gives the dimensions of the albedo
// and emissive texture data.
bool RadiosityData::GetOutputSize(int32_t& width, int32_t& height) const
{
    if (m_SystemCore == nullptr)
        return false;
    return Enlighten::GetTextureSize(m_SystemCore, 1, width, height);
}

void ProbeSetData::Init()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// The positions belong to the record, so a ProbeSetPositions handed to it must not be destroyed
// separately.
void ProbeSetData::Release()
{
    Enlighten::DeleteRadProbeSetCore(m_ProbeSetCore, "Runtime/GI/Enlighten/ProbeSetData", __LINE__,
        "RadProbeSetCore probeSet");
    m_ProbeSetCore = nullptr;
    ProbeSetPositions::Destroy(m_Positions);
    m_Positions = nullptr;
}
