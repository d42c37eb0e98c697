// Pools of temporary render textures and device buffers: a request takes the most recently
// released object of exactly the same description or makes a new one; once a frame objects unused
// for a number of frames are destroyed.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/MemoryPool.h"

class GfxBuffer;

// Request flags of GetTempBuffer.
enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 0x1,
    kTempBufferCreatedFromScript = 0x2,
    kTempBufferKeepPooledState = 0x4,
    kTempBufferRandomWrite = 0x10,
    kTempBuffer2DArray = 0x20,
    kTempBufferDynamicScale = 0x40,
    kTempBufferBindMS = 0x80,
    kTempBufferMipMap = 0x100,
    kTempBufferNoAutoGenerateMips = 0x200,
};

struct RenderBufferTextureEntry
{
    RenderBufferTextureEntry* prev = nullptr;
    RenderBufferTextureEntry* next = nullptr;
    int32_t stamp = 0;
    int32_t instanceID = 0;
    bool inUse = false;
    RenderTextureDesc key;  // the free list it is filed under
};

struct RenderBufferBufferEntry
{
    RenderBufferBufferEntry* prev = nullptr;
    RenderBufferBufferEntry* next = nullptr;
    GfxBuffer* buffer = nullptr;
    int32_t stamp = 0;
};

struct RenderTextureDescHash
{
    uint32_t operator()(const RenderTextureDesc& desc) const;
};

struct TempGfxBufferKey
{
    uint64_t size;
    uint32_t target;
    uint32_t stride;
    uint32_t usage;
    bool operator==(const TempGfxBufferKey& o) const
    {
        return size == o.size && target == o.target && stride == o.stride && usage == o.usage;
    }
};

struct TempGfxBufferKeyHash
{
    uint32_t operator()(const TempGfxBufferKey& key) const;
};

class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
        int antiAliasing = 1, uint32_t memoryless = 0);
    RenderTexture* GetTempBufferWithVolumeDepth(int width, int height, int volumeDepth, int depthFormat,
        int colorFormat, uint32_t flags, int antiAliasing = 1, uint32_t memoryless = 0);
    RenderTexture* GetTempBufferFromDesc(RenderTextureDesc& desc);
    void ReleaseTempBuffer(RenderTexture* rt);
    void GarbageCollect(int frames);
    void CleanupAll();

    // A pooled buffer of this size, target, stride and usage (GfxBufferDesc::usage), made when none is free.
    GfxBuffer* GetTempGfxBuffer(uint64_t size, uint32_t target, uint32_t stride, uint32_t usage = 0);
    void ReleaseTempGfxBuffer(GfxBuffer* buffer);

    int GetStereoMode() const { return m_StereoMode; }
    void SetStereoMode(int mode) { m_StereoMode = mode; }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFrameCounter() const { return m_FrameCounter; }
    // Temporaries handed out / waiting in the free lists.
    size_t GetInUseCount() const;
    size_t GetFreeCount() const;

    // A temporary render texture destroyed by other means drops out of the pool.
    void ForgetTexture(RenderTexture* rt);

    // Where the texture and buffer entries come from.
    const MemoryPool& GetTextureEntryPool() const { return m_TextureEntries; }
    const MemoryPool& GetBufferEntryPool() const { return m_BufferEntries; }

private:
    RenderBufferTextureEntry* NewTextureEntry();
    void FreeTextureEntry(RenderBufferTextureEntry* entry);
    void UnlinkFree(RenderBufferTextureEntry* entry);
    void LinkInUse(RenderBufferTextureEntry* entry);
    void UnlinkInUse(RenderBufferTextureEntry* entry);
    void DestroyBuffer(GfxBuffer* buffer);
    RenderBufferBufferEntry* NewBufferEntry();
    void FreeBufferEntry(RenderBufferBufferEntry* entry);

    // Entries come from fixed-size pools, so a warm request and release cycle allocates nothing.
    MemoryPool m_TextureEntries;
    MemoryPool m_BufferEntries;
    // Heads of the circular free lists (most recently released); null when a list is empty.
    core::hash_map<RenderTextureDesc, RenderBufferTextureEntry*, RenderTextureDescHash> m_FreeByDesc;
    RenderBufferTextureEntry m_InUse;  // sentinel of the in-use list
    int32_t m_StereoMode = 0;
    int32_t m_CreatedCount = 0;
    int32_t m_FrameCounter = 0;

    core::hash_map<TempGfxBufferKey, RenderBufferBufferEntry*, TempGfxBufferKeyHash> m_FreeBuffers;
    int32_t m_BufferFrameCounter = 0;
};

RenderBufferManager& GetRenderBufferManager();
// Null before the first GetRenderBufferManager or after DestroyRenderBufferManager.
RenderBufferManager* GetRenderBufferManagerPtr();
void DestroyRenderBufferManager();
// Makes the manager's buffer pool the source of the engine device's dynamic frame buffers (devices
// that do not pool their own), or stops it; graphics start-up and shutdown call these.
void InstallDynamicFrameBufferSource();
void UninstallDynamicFrameBufferSource();
