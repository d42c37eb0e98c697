// The render textures a display provider asks for: requests come from any thread through two
// lock-free rings and become textures on the main thread, at the next run of the render-sync list
// (list 9), which the first request joins the processor to.
#pragma once

#include <atomic>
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
    // The request processor, run in list 9: creates and destroys what was requested since the last
    // run; a run that finds nothing to do leaves the list.
    void ProcessRequests();
    // Main thread: joins the processor to list 9 when a request is waiting for it. Requests made on
    // the main thread join it at once; the display's swap and start pick up the others.
    void RegisterProcessorIfRequested();
    bool IsProcessorRegistered() const { return m_ProcessorRegistered; }

    // The oldest native texture waiting to be adopted by an eye texture, or null (first in, first out).
    static void* TakePooledNativeTexture();

private:
    struct Entry
    {
        // The texture's instance id: a script may destroy the object, so it is looked up alive.
        int32_t textureID = 0;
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

    static RenderTexture* TextureOf(const Entry& entry);
    static void OnRenderSync(void* self);
    void RequestProcessor();
    void UnregisterProcessor();
    void SetEyeTextureEntries(bool installed);
    void SetUpTexture(Entry& entry, const CreateRequest& request);
    void SetUpFormats(Entry& entry, const LudexXRRenderTextureDesc& desc);
    void DestroyEntry(int32_t id);

    MultiWriterSingleReaderAtomicCircularBuffer m_CreateQueue;
    MultiWriterSingleReaderAtomicCircularBuffer m_DestroyQueue;
    std::map<int32_t, Entry, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Entry>, kMemVRId>> m_Entries;
    bool m_EyeTextureEntriesSet;
    // A request is waiting for the processor (any thread); the processor is in list 9 (main thread).
    std::atomic<bool> m_ProcessorRequested{false};
    bool m_ProcessorRegistered = false;
};
