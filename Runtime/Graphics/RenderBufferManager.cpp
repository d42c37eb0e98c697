/*
 * Hands out temporary render textures and device buffers and takes them back for reuse. A request
 * completes its description, looks for a free list filed under exactly that description and
 * creates an object when there is none; a release puts the object at the head of its list, stamped
 * with the frame counter. A texture keeps its entry as it moves between the in-use list and a free
 * list, while a buffer has an entry only as long as it is free. GarbageCollect advances the
 * counters and destroys from the old end of each list. CleanupAll must run before the manager is
 * deleted, as the destructor destroys no pooled object.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include <xxhash.h>

#include <cstdio>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr uint32_t kRenderBufferHashSeed = 0x8F37154B;
    constexpr int32_t kEntryPoolChunkSize = 4096;
    RenderBufferManager* s_RenderBufferManager = nullptr;
}

uint32_t RenderTextureDescHash::operator()(const RenderTextureDesc& desc) const
{
    // The raw bytes are hashed, any padding included, so descriptions that compare equal meet in
    // one list only when their bytes are identical too.
    return XXH32(&desc, sizeof(desc), kRenderBufferHashSeed);
}

uint32_t TempGfxBufferKeyHash::operator()(const TempGfxBufferKey& key) const
{
    // Spelled out as words because the struct's members fill 20 bytes and can leave padding behind
    // them, whose stray bytes would make equal keys hash differently. A size of 0x100000002 gives
    // the words 2 and 1.
    const uint32_t words[5] = {uint32_t(key.size), uint32_t(key.size >> 32), key.target, key.stride, key.usage};
    return XXH32(words, sizeof(words), kRenderBufferHashSeed);
}

// Made on first use. A call after DestroyRenderBufferManager makes a new manager, so code that can
// run during shutdown asks GetRenderBufferManagerPtr instead.
RenderBufferManager& GetRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        s_RenderBufferManager = LUDEX_NEW(RenderBufferManager, kMemTexture)();
    return *s_RenderBufferManager;
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return s_RenderBufferManager;
}

void DestroyRenderBufferManager()
{
    RenderBufferManager* manager = s_RenderBufferManager;
    if (manager == nullptr)
        return;
    // The pointer stays set during the clean-up, so code reached from it still finds this manager
    // rather than creating a second one.
    manager->CleanupAll();
    s_RenderBufferManager = nullptr;
    LUDEX_DELETE(manager, kMemTexture);
}

namespace
{
    // The engine device's frame buffers, from the manager's buffer pool and back to it.
    class ManagerFrameBufferSource final : public DynamicFrameBufferSource
    {
    public:
        bool Serves(const GfxDevice& device) const override { return &device == &GetGfxDevice(); }
        GfxBuffer* Get(uint64_t size, uint32_t target) override
        {
            // Streamed, as the dynamic VBO's own frame buffers: rewritten whole every frame, and the
            // OpenGL ES device maps no static buffer for writing.
            return GetRenderBufferManager().GetTempGfxBuffer(size, target, 0, 2);
        }
        void Release(GfxBuffer* buffer) override
        {
            // A buffer can come back after the manager is gone; it is then deleted on the device
            // directly, without bringing a manager to life again.
            if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
                manager->ReleaseTempGfxBuffer(buffer);
            else if (buffer != nullptr)
                GetGfxDevice().DeleteBuffer(buffer);
        }
    };
    ManagerFrameBufferSource s_ManagerFrameBufferSource;
}

void InstallDynamicFrameBufferSource()
{
    SetDynamicFrameBufferSource(&s_ManagerFrameBufferSource);
}

void UninstallDynamicFrameBufferSource()
{
    // A different source installed in the meantime stays in place.
    if (&GetDynamicFrameBufferSource() == &s_ManagerFrameBufferSource)
        SetDynamicFrameBufferSource(nullptr);
}

RenderBufferManager::RenderBufferManager()
    : m_TextureEntries(kMemTexture, int32_t(sizeof(RenderBufferTextureEntry)), kEntryPoolChunkSize)
    , m_BufferEntries(kMemTexture, int32_t(sizeof(RenderBufferBufferEntry)), kEntryPoolChunkSize)
    , m_FreeByDesc(kMemTexture)
    , m_FreeBuffers(kMemTexture)
{
    m_TextureEntries.SetName("RenderBufferManager::Textures::TextureEntry");
    m_BufferEntries.SetName("RenderBufferManager::Buffers::BufferEntry");
    // An empty list is the sentinel pointing at itself, so linking and unlinking never meet a null
    // neighbour.
    m_InUse.prev = m_InUse.next = &m_InUse;
}

RenderBufferManager::~RenderBufferManager() = default;

RenderBufferTextureEntry* RenderBufferManager::NewTextureEntry()
{
    // The pool hands out raw memory: the constructor is run here by placement new, and
    // FreeTextureEntry runs the destructor by hand before giving the memory back.
    return new (m_TextureEntries.Allocate()) RenderBufferTextureEntry();
}

void RenderBufferManager::FreeTextureEntry(RenderBufferTextureEntry* entry)
{
    entry->~RenderBufferTextureEntry();
    m_TextureEntries.Deallocate(entry);
}

RenderBufferBufferEntry* RenderBufferManager::NewBufferEntry()
{
    return new (m_BufferEntries.Allocate()) RenderBufferBufferEntry();
}

void RenderBufferManager::FreeBufferEntry(RenderBufferBufferEntry* entry)
{
    entry->~RenderBufferBufferEntry();
    m_BufferEntries.Deallocate(entry);
}

void RenderBufferManager::LinkInUse(RenderBufferTextureEntry* entry)
{
    // The entry takes over the link to the old first entry before the sentinel is redirected; the
    // other way round the rest of the list would be lost.
    entry->next = m_InUse.next;
    entry->prev = &m_InUse;
    m_InUse.next->prev = entry;
    m_InUse.next = entry;
    entry->inUse = true;
}

void RenderBufferManager::UnlinkInUse(RenderBufferTextureEntry* entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->prev = entry->next = nullptr;
    entry->inUse = false;
}

// Takes a free entry out of its circular list, moving the list's head on when needed.
void RenderBufferManager::UnlinkFree(RenderBufferTextureEntry* entry)
{
    // The lookup uses the key stored at release, because the list was chosen by it.
    auto it = m_FreeByDesc.find(entry->key);
    if (it == m_FreeByDesc.end())
        return;
    // A lone entry is its own neighbour. Its map slot goes with it, so a list found in the map has
    // at least one entry, which the do-while walks below rely on.
    if (entry->next == entry)
        m_FreeByDesc.erase(it);
    else
    {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (it->second == entry)
            it->second = entry->next;
    }
    entry->prev = entry->next = nullptr;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
    uint32_t flags, int antiAliasing, uint32_t memoryless)
{
    return GetTempBufferWithVolumeDepth(width, height, 1, depthFormat, colorFormat, flags, antiAliasing, memoryless);
}

RenderTexture* RenderBufferManager::GetTempBufferWithVolumeDepth(int width, int height, int volumeDepth,
    int depthFormat, int colorFormat, uint32_t flags, int antiAliasing, uint32_t memoryless)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.volumeDepth = volumeDepth;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.antiAliasing = antiAliasing;
    desc.memoryless = memoryless;
    desc.mipCount = -1;
    // The cube flag wins when both shape flags are set.
    desc.dimension = (flags & kTempBufferCube)
        ? kTexDimCUBE
        : ((flags & kTempBuffer2DArray) ? kTexDim2DArray : kTexDim2D);
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    // Automatic mips start switched on and the last flag test takes them off again: request flags
    // of 0x300 give kRTFlagUseMipMap without kRTFlagAutoGenerateMips.
    desc.flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
    if (IsSRGBFormat(GraphicsFormat(colorFormat)))
        desc.flags |= kRTFlagSRGB;
    if (flags & kTempBufferCreatedFromScript)
        desc.flags |= kRTFlagCreatedFromScript;
    if (flags & kTempBufferKeepPooledState)
        desc.flags |= kRTFlagKeepPooledState;
    if (flags & kTempBufferRandomWrite)
        desc.flags |= kRTFlagEnableRandomWrite;
    if (flags & kTempBufferDynamicScale)
        desc.flags |= kRTFlagUseDynamicScale;
    if (flags & kTempBufferBindMS)
        desc.flags |= kRTFlagBindTextureMS;
    if (flags & kTempBufferMipMap)
        desc.flags |= kRTFlagUseMipMap;
    if (flags & kTempBufferNoAutoGenerateMips)
        desc.flags &= ~uint32_t(kRTFlagAutoGenerateMips);
    return GetTempBufferFromDesc(desc);
}

// Works on the caller's description in place, so the caller gets back the resolved size and flags.
// Returns null for a relative size without a current camera or on a cube, for a cube that is not a
// square power of two, and for an antiAliasing below 1.
RenderTexture* RenderBufferManager::GetTempBufferFromDesc(RenderTextureDesc& desc)
{
    // The sRGB flag follows the colour format whatever the caller passed, so two requests for one
    // format cannot end up in different lists because of it.
    if (IsSRGBFormat(GraphicsFormat(desc.colorFormat)))
        desc.flags |= kRTFlagSRGB;
    else
        desc.flags &= ~uint32_t(kRTFlagSRGB);
    // Sizes below 1 are relative to the current camera's viewport: -n is a n-th of it.
    if (desc.width < 1 || desc.height < 1)
    {
        const Camera* camera = GetRenderManager().GetCurrentCamera();
        if (desc.dimension == kTexDimCUBE || camera == nullptr)
            return nullptr;
        const RectInt viewport = camera->GetScreenViewportRectInt();
        // With a viewport of 1920 by 1080, a request of -2 by -4 becomes 960 by 270, and 0 stands
        // for the whole side.
        desc.width = desc.width < 0 ? viewport.width / -desc.width : viewport.width;
        desc.height = desc.height < 0 ? viewport.height / -desc.height : viewport.height;
        // A divisor larger than the viewport rounds down to 0, as 1920 / 4000 does, and is raised
        // to 1.
        desc.width = desc.width < 1 ? 1 : desc.width;
        desc.height = desc.height < 1 ? 1 : desc.height;
    }
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296 and is refused.
    if (desc.dimension == kTexDimCUBE && (desc.width != desc.height || (desc.width & (desc.width - 1)) != 0))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;
    // Sanitised before the lookup, since the result is what both the free lists and a new texture
    // work with.
    SanitizeRenderTextureDesc(desc);
    const bool valid = ValidateRenderTextureDesc(desc, nullptr);
    const bool fromScript = (desc.flags & kRTFlagCreatedFromScript) != 0;

    RenderTexture* rt = nullptr;
    auto it = m_FreeByDesc.find(desc);
    if (it == m_FreeByDesc.end())
    {
        ++m_CreatedCount;
        rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->Reset();
        rt->SetHideFlags(0x7D);
        char name[64];
        std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, desc.width, desc.height);
        rt->SetName(name);
        rt->SetRenderTextureDesc(desc);
        rt->SetUseDynamicScale((desc.flags & kRTFlagUseDynamicScale) && rt->IsDynamicallyScaled());
        rt->AwakeFromLoad(4);
        // A description that failed validation still yields a texture object, but Create is not
        // called for it; nor is it called here for a script's texture.
        if (!fromScript && valid)
            rt->Create(true);
        if (desc.mipCount == 0)
            desc.mipCount = -1;
        RenderBufferTextureEntry* entry = NewTextureEntry();
        entry->stamp = m_FrameCounter;
        // The entry holds the instance ID and not a pointer, so a texture that no longer exists
        // shows up as a failed lookup instead of a dangling pointer.
        entry->instanceID = rt->GetInstanceID();
        rt->SetTempEntry(entry);
        LinkInUse(entry);
    }
    else
    {
        RenderBufferTextureEntry* entry = it->second;
        UnlinkFree(entry);
        LinkInUse(entry);
        rt = static_cast<RenderTexture*>(Object::FindInstanceIDInMemory(entry->instanceID, false));
        if (rt == nullptr)
        {
            // The texture behind this entry is gone. The entry is dropped and the request starts
            // over; each round removes one entry, so it ends with a live texture or a new one.
            UnlinkInUse(entry);
            FreeTextureEntry(entry);
            return GetTempBufferFromDesc(desc);
        }
        // Filtering and wrapping are not part of the key, so whatever the previous user set has to
        // be undone before the texture is handed out again.
        TextureSettings& settings = rt->GetSettings();
        settings.Reset();
        settings.m_Aniso = 0;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        rt->ApplySettings();
        rt->SetDescFlag(kRTFlagCreatedFromScript, fromScript);
        if (fromScript)
            rt->DiscardContents(true, true);
        rt->SetTexelHeightSign(true);
    }
    return rt;
}

// Null is ignored, and a texture without a pool entry is reported and left alone.
void RenderBufferManager::ReleaseTempBuffer(RenderTexture* rt)
{
    if (rt == nullptr)
        return;
    RenderBufferTextureEntry* entry = rt->GetTempEntry();
    if (entry == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(rt->GetInstanceID(),
            "Attempting to release a non-temporary RenderTexture as a temporary texture.");
        return;
    }
    // GarbageCollect measures age from this stamp. It is set ahead of the in-use test, so it is
    // renewed on a repeated release as well.
    entry->stamp = m_FrameCounter;
    // Already in a free list: a second release changes nothing.
    if (!entry->inUse)
        return;
    UnlinkInUse(entry);
    // Filed under the description the texture has now, which need not be the one it was requested
    // with.
    entry->key = rt->GetDesc();
    auto it = m_FreeByDesc.find(entry->key);
    if (it == m_FreeByDesc.end())
    {
        entry->prev = entry->next = entry;
        m_FreeByDesc.emplace(entry->key, entry);
    }
    else
    {
        RenderBufferTextureEntry* head = it->second;
        // The entry goes in before the head and becomes the head, which keeps the list ordered
        // from newest to oldest. Releasing A, B and C gives C, B, A, with A, the oldest, as C's
        // prev.
        entry->next = head;
        entry->prev = head->prev;
        head->prev->next = entry;
        head->prev = entry;
        it->second = entry;
    }
}

void RenderBufferManager::ForgetTexture(RenderTexture* rt)
{
    RenderBufferTextureEntry* entry = rt->GetTempEntry();
    if (entry == nullptr)
        return;
    // The flag tells which of the two lists holds the entry; both use the same link fields, so the
    // wrong unlink would damage the other list.
    if (entry->inUse)
        UnlinkInUse(entry);
    else
        UnlinkFree(entry);
    rt->SetTempEntry(nullptr);
    FreeTextureEntry(entry);
}

// Destroys free objects whose age exceeds the given number of frames; one call counts as one
// frame. Textures in use are not looked at, however old. With frames at 0, whatever was released
// before the call goes.
void RenderBufferManager::GarbageCollect(int frames)
{
    ++m_FrameCounter;
    for (auto it = m_FreeByDesc.begin(); it != m_FreeByDesc.end();)
    {
        RenderBufferTextureEntry* head = it->second;
        bool emptied = false;
        // The oldest entry is the one before the head.
        while (true)
        {
            RenderBufferTextureEntry* oldest = head->prev;
            // With frames at 2, a texture released at counter 10 survives at 11 and 12 and is
            // destroyed at 13. A negative age also counts as expired. The first entry young enough
            // ends the walk, as those nearer the head were released later.
            const int32_t age = m_FrameCounter - oldest->stamp;
            if (age >= 0 && age <= frames)
                break;
            const bool last = oldest == head;
            if (!last)
            {
                oldest->prev->next = oldest->next;
                oldest->next->prev = oldest->prev;
            }
            if (RenderTexture* rt = static_cast<RenderTexture*>(
                    Object::FindInstanceIDInMemory(oldest->instanceID, false)))
            {
                // Detached first, so that destroying the texture does not lead through
                // ForgetTexture, which would free the entry a second time and could erase the map
                // slot this loop stands on.
                rt->SetTempEntry(nullptr);
                Object::DestroyObject(rt);
            }
            FreeTextureEntry(oldest);
            if (last)
            {
                emptied = true;
                break;
            }
        }
        if (emptied)
            it = m_FreeByDesc.erase(it);
        else
            ++it;
    }

    // Buffers age by a counter of their own, advanced in the same call, and follow the same rules
    // as the textures above.
    ++m_BufferFrameCounter;
    for (auto it = m_FreeBuffers.begin(); it != m_FreeBuffers.end();)
    {
        RenderBufferBufferEntry* head = it->second;
        bool emptied = false;
        while (true)
        {
            RenderBufferBufferEntry* oldest = head->prev;
            const int32_t age = m_BufferFrameCounter - oldest->stamp;
            if (age >= 0 && age <= frames)
                break;
            const bool last = oldest == head;
            if (!last)
            {
                oldest->prev->next = oldest->next;
                oldest->next->prev = oldest->prev;
            }
            DestroyBuffer(oldest->buffer);
            FreeBufferEntry(oldest);
            if (last)
            {
                emptied = true;
                break;
            }
        }
        if (emptied)
            it = m_FreeBuffers.erase(it);
        else
            ++it;
    }
}

void RenderBufferManager::CleanupAll()
{
    // The IDs are gathered first because each destruction unlinks an entry from the very lists
    // being walked.
    std::vector<int32_t> ids;
    for (RenderBufferTextureEntry* e = m_InUse.next; e != &m_InUse; e = e->next)
        ids.push_back(e->instanceID);
    for (auto& [key, head] : m_FreeByDesc)
    {
        RenderBufferTextureEntry* e = head;
        do
        {
            ids.push_back(e->instanceID);
            e = e->next;
        } while (e != head);
    }
    // Destroying a render texture takes its entry out through ForgetTexture.
    for (int32_t id : ids)
        if (RenderTexture* rt = static_cast<RenderTexture*>(Object::FindInstanceIDInMemory(id, false)))
            Object::DestroyObject(rt);
    // Entries whose texture had already vanished were not unlinked by the loop above, so the lists
    // are reset outright.
    m_FreeByDesc.clear();
    m_InUse.prev = m_InUse.next = &m_InUse;
    ResetGrabTextures();
    for (auto& [key, head] : m_FreeBuffers)
    {
        RenderBufferBufferEntry* e = head;
        do
        {
            // The link is read before the entry goes back to its pool. Only free buffers are
            // reached here; one still handed out has no entry.
            RenderBufferBufferEntry* next = e->next;
            DestroyBuffer(e->buffer);
            FreeBufferEntry(e);
            e = next;
        } while (e != head);
    }
    m_FreeBuffers.clear();
}

size_t RenderBufferManager::GetInUseCount() const
{
    size_t count = 0;
    for (const RenderBufferTextureEntry* e = m_InUse.next; e != &m_InUse; e = e->next)
        ++count;
    return count;
}

size_t RenderBufferManager::GetFreeCount() const
{
    size_t count = 0;
    for (const auto& [key, head] : m_FreeByDesc)
    {
        const RenderBufferTextureEntry* e = head;
        do
        {
            ++count;
            e = e->next;
        } while (e != head);
    }
    return count;
}

GfxBuffer* RenderBufferManager::GetTempGfxBuffer(uint64_t size, uint32_t target, uint32_t stride, uint32_t usage)
{
    // Sizes must match exactly: a request for 100 bytes does not take a free buffer of 128.
    const TempGfxBufferKey key{size, target, stride, usage};
    auto it = m_FreeBuffers.find(key);
    if (it != m_FreeBuffers.end())
    {
        RenderBufferBufferEntry* head = it->second;
        if (head->next == head)
            m_FreeBuffers.erase(it);
        else
        {
            head->prev->next = head->next;
            head->next->prev = head->prev;
            it->second = head->next;
        }
        GfxBuffer* buffer = head->buffer;
        // The entry ends here and the release makes a new one; both come from the pool, so this
        // costs little.
        FreeBufferEntry(head);
        return buffer;
    }
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = stride;
    desc.target = target;
    desc.usage = usage;
    // Targets with one of these bits get an ID from the real device, which DestroyBuffer hands
    // back. Reuse from the pool keeps the ID.
    if (target & 0x1F0)
        desc.bufferID = GetRealGfxDevice().CreateBufferID();
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer)
        device.UpdateBuffer(buffer, nullptr, 0);
    return buffer;
}

void RenderBufferManager::ReleaseTempGfxBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const GfxBufferDesc& desc = buffer->GetDesc();
    // The key is rebuilt from the buffer's own description, so the caller need not repeat what it
    // asked for. There is no in-use flag as with textures: a buffer may be released only once for
    // each request.
    const TempGfxBufferKey key{desc.size, desc.target, desc.stride, desc.usage};
    RenderBufferBufferEntry* entry = NewBufferEntry();
    entry->buffer = buffer;
    entry->stamp = m_BufferFrameCounter;
    auto it = m_FreeBuffers.find(key);
    if (it == m_FreeBuffers.end())
    {
        entry->prev = entry->next = entry;
        m_FreeBuffers.emplace(key, entry);
    }
    else
    {
        RenderBufferBufferEntry* head = it->second;
        entry->next = head;
        entry->prev = head->prev;
        head->prev->next = entry;
        head->prev = entry;
        it->second = entry;
    }
}

void RenderBufferManager::DestroyBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Read before the deletion, because the description belongs to the buffer. An ID of 0 means
    // that none was assigned.
    const uint32_t id = buffer->GetDesc().bufferID;
    GetGfxDevice().DeleteBuffer(buffer);
    if (id != 0)
        GetRealGfxDevice().FreeBufferID(id);
}
