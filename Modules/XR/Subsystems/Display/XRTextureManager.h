// The render textures a display provider asks for: requests come from any thread through two
// lock-free rings and become textures on the main thread, when the display next swaps its frames.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct RenderSurfaceBase;

class XRTextureManager
{
public:
    XRTextureManager();
    ~XRTextureManager();
    XRTextureManager(const XRTextureManager&) = delete;
    XRTextureManager& operator=(const XRTextureManager&) = delete;

    // Any thread. The new id, or 0 when the creation ring is full (nothing is queued then).
    int32_t RequestCreateTexture(const LudexXRRenderTextureDesc& desc);
    // Any thread. False when the destruction ring is full.
    bool RequestDestroyTexture(int32_t id);

    // Main thread.
    bool QueryTextureDesc(int32_t id, LudexXRRenderTextureDesc& desc) const;
    RenderTexture* GetRenderTexture(int32_t id) const;
    bool HasDepthBuffer(int32_t id) const;
    void DestroyAll();
    // The request processor, run by the display's swap in list 9: creates and destroys what was
    // requested since the last run.
    void ProcessRequests();

    // The oldest native texture waiting to be adopted by an eye texture, or null (first in, first out).
    static void* TakePooledNativeTexture();

private:
    struct Entry
    {
        RenderTexture* texture = nullptr;
        LudexXRRenderTextureDesc desc = {};
        RenderSurfaceBase* shareColor = nullptr;
        RenderSurfaceBase* shareDepth = nullptr;
        bool allocateColorWithDevice = false;
        bool allocateDepthWithDevice = false;
        bool hasDepthBuffer = false;
    };
    struct CreateRequest
    {
        int32_t id;
        int32_t padding;
        LudexXRRenderTextureDesc desc;
    };
    static_assert(sizeof(CreateRequest) == 56, "texture creation request");

    void SetEyeTextureEntries(bool installed);
    void SetUpTexture(Entry& entry, const CreateRequest& request);
    void SetUpFormats(Entry& entry, const LudexXRRenderTextureDesc& desc);
    void DestroyEntry(int32_t id);

    MultiWriterSingleReaderAtomicCircularBuffer m_CreateQueue;
    MultiWriterSingleReaderAtomicCircularBuffer m_DestroyQueue;
    std::map<int32_t, Entry, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Entry>, kMemVRId>> m_Entries;
    bool m_EyeTextureEntriesSet;
};
