/*
 * Turns queued requests into render textures and keeps them in a map from request id to entry. A
 * request is written to a ring, then the processor is marked as wanted and joined to the
 * render-sync callbacks on the main thread. ProcessRequests sets up all new textures, creates
 * their surfaces, and then handles the destructions. Native textures supplied by the provider
 * travel through a static first-in, first-out pool: SetUpTexture fills it, and the device shim
 * callback empties it. A run that finds both rings empty unregisters the processor and resets the
 * shim entries.
 */
#include "Modules/XR/Subsystems/Display/XRTextureManager.h"

#include <atomic>
#include <cstdio>

#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // A creation record takes 56 bytes, so at most 18 fit at once, and at most 32 destruction ids
    // of 4 bytes fit in the other ring. Bookkeeping inside the rings can lower both numbers.
    constexpr int32_t kXRCreateQueueBytes = 1024;
    constexpr int32_t kXRDestroyQueueBytes = 128;
    constexpr int32_t kXRHideAndDontSave = 61;
    constexpr int kXRTextureArrayDimension = 5;

    // Shared by all managers, so ids don't repeat between them. The first id is 1, which leaves 0
    // free to report a failed request.
    std::atomic<int32_t> s_XRTextureIdCounter{0};
    // Main thread only.
    RuntimeStatic<dynamic_array<void*>, false> s_XRNativeTexturePool(kMemVR, 16, "XR", "XRNativeTexturePool");

    dynamic_array<void*>& XRNativeTexturePool()
    {
        return *s_XRNativeTexturePool;
    }

    // Hands the provider's texture to the render surface being made, which adopts it.
    bool XRCreateEyeTextureResources(void*, int32_t, const void*, bool*, void** nativeTexture)
    {
        // The callback ignores its other arguments and can't tell which texture is being made. The
        // match rests entirely on the order in which SetUpTexture filled the pool.
        void* pointer = XRTextureManager::TakePooledNativeTexture();
        ConsolePrintf("%s %p\n", "IVRDeviceCallback_CreateEyeTextureResources", pointer);
        if (pointer != nullptr && nativeTexture != nullptr)
            *nativeTexture = pointer;
        return pointer != nullptr;
    }

    // Does nothing but return true, so the provider's native texture is left alone here.
    bool XRDestroyEyeTextureResources(void*, void*, const void*)
    {
        return true;
    }

    // Graphics formats of colorFormat 0 to 2, without and with the sRGB flag.
    int XRColorFormat(int32_t colorFormat, bool srgb)
    {
        static const int kFormats[3][2] = {{8, 4}, {59, 57}, {69, 69}};
        // The index isn't checked, so callers must pass 0 to 2, as SetUpFormats ensures through
        // ownColor. Format 1 with sRGB gives 57, while format 2 gives 69 with or without it.
        return kFormats[colorFormat][srgb ? 1 : 0];
    }

    int XRAntiAliasing(const LudexXRRenderTextureDesc& desc)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr)
            return 1;
        const int samples = quality->GetCurrent().antiAliasing;
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const int path = graphics ? graphics->GetActiveTierSettings().renderingPath : 0;
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool supported = desc.textureArrayLength != 0 ? caps.hasMultiviewMultisampled : caps.hasMSAA;
        // Falls back to 1 sample unless every condition holds. With a quality setting of 4 and a
        // texture array of 2 slices, the result is 4 if multiview multisampling is supported and 1
        // if not, whatever hasMSAA says.
        return samples >= 2 && path != 2 && path != 3 && supported ? samples : 1;
    }

    // On the OpenGL renderers a depth texture supplied by the provider isn't put in the pool, and
    // the render texture isn't told to take its depth from the device.
    bool XRDeviceAllocatesDepth()
    {
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        return renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x &&
            renderer != kGfxRendererOpenGLCore;
    }
}

XRTextureManager::XRTextureManager()
    : m_CreateQueue(kXRCreateQueueBytes), m_DestroyQueue(kXRDestroyQueueBytes), m_EyeTextureEntriesSet(false)
{
}

// The callback list and the shim entries both hold a pointer to this manager, so they must be
// undone before it goes. Textures still in the map are not destroyed here; DestroyAll does that.
XRTextureManager::~XRTextureManager()
{
    UnregisterProcessor();
    SetEyeTextureEntries(false);
}

RenderTexture* XRTextureManager::TextureOf(const Entry& entry)
{
    return entry.textureID == 0
        ? nullptr
        : dynamic_cast<RenderTexture*>(Object::FindInstanceIDInMemory(entry.textureID, false));
}

void XRTextureManager::OnRenderSync(void* self)
{
    static_cast<XRTextureManager*>(self)->ProcessRequests();
}

// Lists are main-thread state: a request from another thread only marks the processor as wanted.
void XRTextureManager::RequestProcessor()
{
    m_ProcessorRequested.store(true, std::memory_order_release);
    if (!Thread::HasMainThread() || Thread::IsMainThread())
        RegisterProcessorIfRequested();
}

void XRTextureManager::RegisterProcessorIfRequested()
{
    // The exchange comes first, so the mark is consumed even when the processor is already
    // registered. Its next run reads the rings anyway.
    if (!m_ProcessorRequested.exchange(false, std::memory_order_acq_rel) || m_ProcessorRegistered)
        return;
    m_ProcessorRegistered = GetXRCallbacks().renderSync.Register(&XRTextureManager::OnRenderSync, this);
}

void XRTextureManager::UnregisterProcessor()
{
    if (!m_ProcessorRegistered)
        return;
    GetXRCallbacks().renderSync.Unregister(&XRTextureManager::OnRenderSync, this);
    m_ProcessorRegistered = false;
}

void* XRTextureManager::TakePooledNativeTexture()
{
    dynamic_array<void*>& pool = XRNativeTexturePool();
    if (pool.empty())
        return nullptr;
    void* pointer = pool[0];
    pool.erase(pool.begin());
    return pointer;
}

int32_t XRTextureManager::RequestCreateTexture(const LudexXRRenderTextureDesc& desc)
{
    ConsolePrintf("%s\n", "RequestCreateTexture");
    void* record = m_CreateQueue.ReserveSpace(int32_t(sizeof(CreateRequest)));
    // A full ring is reported before the counter is touched, so a failed request uses up no id.
    if (record == nullptr)
        return 0;
    const CreateRequest request = {s_XRTextureIdCounter.fetch_add(1) + 1, 0, desc};
    m_CreateQueue.CommitWrite(record, &request, 0, int32_t(sizeof(request)));
    // The record is committed before the processor is asked for, so a run caused by this request
    // finds it in the ring.
    RequestProcessor();
    return request.id;
}

bool XRTextureManager::RequestDestroyTexture(int32_t id)
{
    ConsolePrintf("%s\n", "RequestDestroyTexture");
    void* record = m_DestroyQueue.ReserveSpace(int32_t(sizeof(id)));
    if (record == nullptr)
        return false;
    m_DestroyQueue.CommitWrite(record, &id, 0, int32_t(sizeof(id)));
    RequestProcessor();
    return true;
}

bool XRTextureManager::QueryTextureDesc(int32_t id, LudexXRRenderTextureDesc& desc) const
{
    auto it = m_Entries.find(id);
    // Fails until the request has been processed, and again once the texture object is gone. In
    // both cases desc is left as it was.
    if (it == m_Entries.end() || TextureOf(it->second) == nullptr)
        return false;
    desc = it->second.desc;
    return true;
}

RenderTexture* XRTextureManager::GetRenderTexture(int32_t id) const
{
    auto it = m_Entries.find(id);
    return it == m_Entries.end() ? nullptr : TextureOf(it->second);
}

// True for a texture with its own depth format, 0 or 1. One that shares another texture's depth
// gives false, because SetUpFormats returns before setting the flag.
bool XRTextureManager::HasDepthBuffer(int32_t id) const
{
    auto it = m_Entries.find(id);
    return it != m_Entries.end() && it->second.hasDepthBuffer;
}

void XRTextureManager::SetEyeTextureEntries(bool installed)
{
    if (m_EyeTextureEntriesSet == installed)
        return;
    m_EyeTextureEntriesSet = installed;
    IVRDeviceShim& shim = IVRDeviceShim::Get();
    if (!installed)
    {
        shim.ResetEntry(kVRShimEntryCreateEyeTextureResources);
        shim.ResetEntry(kVRShimEntryDestroyEyeTextureResources);
        return;
    }
    shim.SetEntry(kVRShimEntryCreateEyeTextureResources, {reinterpret_cast<void*>(&XRCreateEyeTextureResources), this});
    shim.SetEntry(kVRShimEntryDestroyEyeTextureResources,
        {reinterpret_cast<void*>(&XRDestroyEyeTextureResources), this});
}

void XRTextureManager::ProcessRequests()
{
    if (m_CreateQueue.PeekNextSize() == 0 && m_DestroyQueue.PeekNextSize() == 0)
    {
        // The wanted mark is not cleared here. A request that another thread makes right after the
        // check above is still picked up by the next RegisterProcessorIfRequested.
        UnregisterProcessor();
        SetEyeTextureEntries(false);
        return;
    }
    // The entries must be in place before CreateSurfaces below, since making the surfaces is what
    // calls for the pooled native textures.
    SetEyeTextureEntries(true);
    dynamic_array<int32_t> created;
    CreateRequest request;
    // All requests are set up before surfaces are made. Requests are read in order, so one can
    // share with a texture queued ahead of it in the same run.
    while (m_CreateQueue.PeekNextSize() != 0 && m_CreateQueue.ReadNext(&request))
    {
        SetUpTexture(m_Entries[request.id], request);
        created.push_back(request.id);
    }
    GfxDevice& device = GetGfxDevice();
    for (int32_t id : created)
    {
        Entry& entry = m_Entries[id];
        RenderTexture* texture = TextureOf(entry);
        // Producing the object failed, so the entry stays empty and there is nothing to create.
        if (texture == nullptr)
            continue;
        ConsolePrintf("RenderTexture->Create\n");
        texture->CreateSurfaces(entry.shareColor, entry.shareDepth, false);
        // A value from the provider is kept, whether it is a native pointer or, for format 3, the
        // id of the shared texture. A zero is replaced by the pointer of the surface just made,
        // which QueryTextureDesc then hands out.
        if (entry.desc.colorFormat != 4 && entry.desc.nativeColor == 0)
            entry.desc.nativeColor = uint64_t(uintptr_t(device.GetNativeTexturePointer(texture->GetTextureID())));
        RenderSurfaceBase* depth = texture->GetDepthSurface();
        if (entry.desc.depthFormat != 3 && entry.desc.nativeDepth == 0 && depth != nullptr)
            entry.desc.nativeDepth = uint64_t(uintptr_t(device.GetNativeTexturePointer(depth->textureID)));
    }
    // Destructions come after creations: if id 7 is requested and destroyed before the same run,
    // its entry must exist by now, or the destroy request would be lost and the texture would
    // stay.
    int32_t id = 0;
    while (m_DestroyQueue.PeekNextSize() != 0 && m_DestroyQueue.ReadNext(&id))
        DestroyEntry(id);
}

// An unknown id is ignored, so a repeated request does no harm. The entry goes even when its
// object was already destroyed.
void XRTextureManager::DestroyEntry(int32_t id)
{
    auto it = m_Entries.find(id);
    if (it == m_Entries.end())
        return;
    if (RenderTexture* texture = TextureOf(it->second))
        DestroyObjectHighLevel(texture);
    m_Entries.erase(it);
}

void XRTextureManager::SetUpTexture(Entry& entry, const CreateRequest& request)
{
    const LudexXRRenderTextureDesc& desc = request.desc;
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    entry = Entry();
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->AwakeFromLoad(4);
    texture->SetHideFlags(kXRHideAndDontSave);
    // Must be set before SetUpFormats, which finds the texture through this id and doesn't check
    // the result for null.
    entry.textureID = texture->GetInstanceID();
    entry.desc = desc;
    texture->SetWidth(int(desc.width));
    texture->SetHeight(int(desc.height));
    if (desc.flags & 2)
        texture->SetAntiAliasing(XRAntiAliasing(desc));
    texture->SetMipMap(false);
    texture->SetEyeTexture(true);
    texture->SetVRUsage(3);
    // Arrays of two or more slices replace the VR usage of 3 set above with 2. A length of 0 or 1
    // leaves dimension and volume depth as they were.
    if (desc.textureArrayLength >= 2)
    {
        texture->SetDimension(kXRTextureArrayDimension);
        texture->SetVolumeDepth(int(desc.textureArrayLength));
        texture->SetVRUsage(2);
    }
    RenderTextureDesc settings = texture->GetDesc();
    settings.flags &= ~uint32_t(kRTFlagAllowVerticalFlip);
    texture->SetRenderTextureDesc(settings);
    SetUpFormats(entry, desc);

    // With colour format 3 or depth format 2 the native field holds another texture's id, not a
    // pointer, so it must never reach the pool.
    entry.allocateColorWithDevice = desc.nativeColor != 0 && desc.colorFormat != 3 && desc.colorFormat != 4;
    entry.allocateDepthWithDevice = desc.nativeDepth != 0 && desc.depthFormat != 2 && desc.depthFormat != 3 &&
        XRDeviceAllocatesDepth();
    // Colour goes in before depth, and each pointer goes in just when the matching flag is set. An
    // extra pointer would shift the queue and hand later textures the wrong native texture.
    if (entry.allocateColorWithDevice)
        XRNativeTexturePool().push_back(reinterpret_cast<void*>(uintptr_t(desc.nativeColor)));
    if (entry.allocateDepthWithDevice)
        XRNativeTexturePool().push_back(reinterpret_cast<void*>(uintptr_t(desc.nativeDepth)));
    texture->SetAllocateWithVRDevice(entry.allocateColorWithDevice, entry.allocateDepthWithDevice);

    ConsolePrintf("%s (id: %d col: %p d: %p)\n", "SetupRenderTextureFromXRRequest", request.id,
        reinterpret_cast<void*>(uintptr_t(desc.nativeColor)), reinterpret_cast<void*>(uintptr_t(desc.nativeDepth)));
    char name[32];
    std::snprintf(name, sizeof(name), "XR Texture [%d]", request.id);
    texture->SetName(name);
}

// Colour and depth: own formats, or another XR texture's description and buffer to share. A
// reference to an unknown texture, or one not created yet, shares nothing.
void XRTextureManager::SetUpFormats(Entry& entry, const LudexXRRenderTextureDesc& desc)
{
    RenderTexture& texture = *TextureOf(entry);
    const bool srgb = (desc.flags & 16) != 0;
    const bool ownColor = desc.colorFormat >= 0 && desc.colorFormat <= 2;
    auto findCreated = [this](uint64_t reference) -> const Entry* {
        auto it = m_Entries.find(int32_t(uint32_t(reference)));
        return it != m_Entries.end() && TextureOf(it->second) != nullptr ? &it->second : nullptr;
    };
    if (desc.colorFormat == 3)
    {
        if (const Entry* shared = findCreated(desc.nativeColor))
        {
            const RenderTexture& source = *TextureOf(*shared);
            // Copies the whole description, so the size and sample count set from the request give
            // way to those of the source.
            texture.SetRenderTextureDesc(source.GetDesc());
            entry.shareColor = source.GetColorSurface();
        }
    }
    else if (ownColor)
    {
        texture.SetColorFormat(XRColorFormat(desc.colorFormat, srgb));
    }
    const Entry* sharedDepth = desc.depthFormat == 2 ? findCreated(desc.nativeDepth) : nullptr;
    if (sharedDepth != nullptr)
    {
        const RenderTexture& source = *TextureOf(*sharedDepth);
        texture.SetRenderTextureDesc(source.GetDesc());
        // The description copied from the depth source brings its colour format along, so the
        // texture's own format has to be set again.
        if (ownColor)
            texture.SetColorFormat(XRColorFormat(desc.colorFormat, srgb));
        entry.shareDepth = source.GetDepthSurface();
        // Leaves hasDepthBuffer false and skips the format choices below, which are for textures
        // that don't share depth.
        return;
    }
    if (desc.colorFormat == 4)
        texture.SetColorFormat(142);
    // Format 1 maps to 1 and anything else to 2, including a depth reference that found no
    // texture. In that last case hasDepthBuffer still stays false.
    texture.SetDepthFormat(desc.depthFormat == 1 ? 1 : 2);
    entry.hasDepthBuffer = desc.depthFormat == 0 || desc.depthFormat == 1;
}

void XRTextureManager::DestroyAll()
{
    GfxDevice& device = GetGfxDevice();
    // Waits until the device has passed a fence inserted now, so commands issued earlier are
    // behind it before the textures are destroyed.
    device.WaitOnCPUFence(device.InsertCPUFence());
    CreateRequest request;
    // Waiting requests are read and dropped. Ids already handed out for them will not lead to a
    // texture.
    while (m_CreateQueue.PeekNextSize() != 0 && m_CreateQueue.ReadNext(&request))
    {
    }
    int32_t id = 0;
    while (m_DestroyQueue.PeekNextSize() != 0 && m_DestroyQueue.ReadNext(&id))
    {
    }
    for (auto& entry : m_Entries)
        if (RenderTexture* texture = TextureOf(entry.second))
            DestroyObjectHighLevel(texture);
    m_Entries.clear();
    // The shim entries stay installed until the device has also passed the destructions, which may
    // still call them.
    device.WaitOnCPUFence(device.InsertCPUFence());
    SetEyeTextureEntries(false);
}
