/*
 * Holds what the texture classes share: the life of a device texture ID, the sampler settings
 * pushed to the device, asynchronous uploads, and a locked map from IDs to textures. An upload
 * starts in QueueAsyncUpload, which clears an arrival flag; OnUploadDataArrived sets the flag and
 * signals a semaphore, and WaitForAsyncUpload hands the upload to the device and then waits for
 * the flag. Setters store a changed value and call ApplySettings, which a class can override. The
 * functions that work on all textures gather instance IDs first and look each one up again before
 * touching it, so a texture destroyed meanwhile is skipped.
 */
#include "Runtime/Graphics/Texture.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Threads/Mutex.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(Texture, NamedObject, 27, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Texture)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Texture)

namespace
{
    // The render thread looks textures up too (binding checks), so the map is locked.
    struct TextureIDRegistry
    {
        Mutex mutex;
        std::map<TextureID, Texture*> map;
    };

    // Built on first use, so code that runs during static initialisation in another source can
    // already reach it.
    TextureIDRegistry& TextureIDs()
    {
        static TextureIDRegistry s_Registry;
        return s_Registry;
    }

    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // Zero and negative sizes do not count.
    bool IsPowerOfTwoExtent(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }

    // Released when upload data arrives; one unit at most, so each waiter checks its own flag.
    CappedSemaphore& TextureWaitSemaphore()
    {
        static CappedSemaphore s_Semaphore(1);
        return s_Semaphore;
    }

    // Atomic because the limit may be set on one thread while another is waiting;
    // WaitForAsyncUpload reads it once per call.
    std::atomic<int> s_UploadWaitLimitMs{10000};

    // The loading integration holds a texture back while its upload is in flight.
    AsyncUploadTicket PendingTextureUpload(Object& object)
    {
        // An empty ticket means there is nothing to wait for: the object is not a texture, it has
        // no upload, or the upload is complete.
        if (!object.Is<Texture>())
            return AsyncUploadTicket();
        const AsyncUploadHandle& handle = static_cast<Texture&>(object).GetPendingUpload();
        if (!handle.IsValid() || AsyncUploadManager::IsComplete(handle))
            return AsyncUploadTicket();
        return AsyncUploadManager::TicketFromHandle(handle);
    }

    // The comma expression is there for its side effect: the query is registered during static
    // initialisation, and the constant only gives that call a place to run.
    const bool s_PendingQueryInstalled = (AsyncUploadManager::AddDefaultPendingUploadFunction(&PendingTextureUpload),
        true);
}

// Without a device the ID stays 0, and the methods below take 0 to mean that the texture has no
// device ID.
Texture::Texture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (!IsNullGfxDevice())
        m_TexID = GetGfxDevice().CreateTextureID();
}

Texture::~Texture() {}

void Texture::ClearGlobalTextureReferences(TextureID texture)
{
    // A destroyed texture's id may be handed out again: global bindings of it must not survive it.
    ShaderPassContext* context = PeekGlobalPassContext();
    if (texture != 0 && context != nullptr)
        context->properties.ClearTextureReferences(texture);
}

void Texture::WillDestroy()
{
    // The ID leaves the global bindings and the map before it is freed; in the other order a new
    // texture could get the same ID while the old entries still stood. A derived class that has
    // already given its ID away sets m_TexID to 0, and these steps then do nothing.
    ClearGlobalTextureReferences(m_TexID);
    UnregisterTextureID(m_TexID);
    if (m_TexID != 0)
        if (!IsNullGfxDevice())
            GetGfxDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
    Super::WillDestroy();
}

void* Texture::GetNativeTexturePtr() const
{
    return GetGfxDevice().GetNativeTexturePointer(m_TexID);
}

void Texture::SetUploadWaitLimit(int milliseconds)
{
    s_UploadWaitLimitMs.store(milliseconds, std::memory_order_relaxed);
}

// Fills in the part common to all textures, then lets FillUploadInstruction complete it. The
// override must run last: it replaces the size and adds to flags and settings written here.
void Texture::PrepareUploadInstruction(TextureUploadInstruction& instruction, int mipReduction, bool notify)
{
    instruction.textureID = m_TexID;
    instruction.layoutA = TextureDataLayout();
    instruction.layoutB = TextureDataLayout();
    instruction.textureName = GetName();
    instruction.forcedFallbackFormat = m_ForcedFallbackFormat;
    instruction.flags = m_DownscaleFallback ? kUploadDownscaleFallback : 0;
    instruction.dataSize = 0;
    instruction.faceSize = 0;
    instruction.imageCount = 1;
    instruction.cubeCount = 0;
    instruction.width = uint32_t(GetDataWidth());
    instruction.height = uint32_t(GetDataHeight());
    instruction.mipBias = m_TextureSettings.m_MipBias;
    const TextureSettings& s = m_TextureSettings;
    instruction.packedSettings = TexturePackedSettings::Pack(GetMipmapCount(), s.m_Aniso, GetDimension(), m_UsageMode,
        s.m_FilterMode, s.m_WrapU, s.m_WrapV, s.m_WrapW);
    // The colour space matters only when the project renders in linear space; otherwise its bits
    // stay clear.
    if (GetActiveColorSpace() == kColorSpaceLinear)
        instruction.flags |= uint8_t(m_ColorSpace & kUploadColorSpaceMask);
    instruction.mipReduction = mipReduction;
    instruction.textureToNotify = notify ? this : nullptr;
    instruction.stepIndex = 0;
    for (int i = 0; i < 2; ++i)
        instruction.createdTextures[i] = instruction.keptData[i] = instruction.copyHandles[i] = nullptr;
    FillUploadInstruction(instruction, mipReduction);
}

bool Texture::QueueAsyncUpload(int mipReduction, bool notify)
{
    if (m_StreamData.path.empty())
        return false;
    // Cleared before the upload is queued. The read may finish on its own thread at once, and
    // clearing the flag afterwards would wipe out that arrival and leave the waiter to time out.
    m_UploadArrived.store(0, std::memory_order_release);
    m_PendingUpload = AsyncUploadTexture::QueueTextureUpload(*this, mipReduction, notify);
    return m_PendingUpload.IsValid();
}

void Texture::OnUploadDataArrived()
{
    // The flag is stored before the signal, so a waiter woken by this release finds it set.
    m_UploadArrived.store(1, std::memory_order_release);
    TextureWaitSemaphore().Release(1);
}

// Needs an earlier QueueAsyncUpload. True means that the data arrived or the upload was already
// complete; a texture with no resource file returns false without an error, which tells the caller
// to use its CPU pixels instead.
bool Texture::WaitForAsyncUpload()
{
    if (m_StreamData.path.empty())
        return false;
    // Registered here rather than when the upload is queued, so the map holds the ID by the time
    // the upload is completed.
    RegisterTextureID(m_TexID);
    if (!m_PendingUpload.IsValid())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "No texture data available. Please mark the texture readable or don't instantiate it.");
        return false;
    }
    if (AsyncUploadManager::IsComplete(m_PendingUpload))
        return true;
    // The upload is pushed forward before the wait. With a null device there is no device to do
    // it, so the manager carries it out directly.
    if (!IsNullGfxDevice())
        GetGfxDevice().UploadAsyncTextureData(m_PendingUpload, GetAsyncUploadSettings());
    else
        GetAsyncUploadManager().SyncUpload(nullptr, m_PendingUpload, GetAsyncUploadSettings());
    const int limit = s_UploadWaitLimitMs.load(std::memory_order_relaxed);
    // The semaphore is shared by all textures, so a wake-up may belong to another one and the loop
    // checks this texture's flag again. After a time-out the flag is read once more, in case
    // another waiter took the signal. The limit counts from the latest wake-up, so with 10000 ms
    // the whole wait can be longer than ten seconds.
    while (!HasUploadDataArrived())
        if (!TextureWaitSemaphore().WaitForSignal(limit) && !HasUploadDataArrived())
        {
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Texture upload: gave up waiting after %d ms for the data of %s from %s", limit, GetName(),
                m_StreamData.path.c_str());
            return false;
        }
    return true;
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // Compared with the old name, so this must come before Super::SetName stores the new one. An
    // unchanged name costs no device call.
    if (m_TexID != 0 && std::strcmp(name, GetName()) != 0)
        if (!IsNullGfxDevice())
            GetGfxDevice().SetTextureName(m_TexID, name);
    Super::SetName(name);
}

void Texture::ApplySettings()
{
    if (IsNullGfxDevice() || m_TexID == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Judged by the device size, not the stored one: 100 texels held as 128 on the device count as
    // a power of two.
    const bool npot = !IsPowerOfTwoExtent(GetGLWidth()) || !IsPowerOfTwoExtent(GetGLHeight());
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    m_TextureSettings.Apply(device, m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    TextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetColorSpace(int value)
{
    if (m_ColorSpace == value)
        return;
    m_ColorSpace = value;
    ApplySettings();
}

void Texture::Release()
{
    // Destroys the texture only when the count comes down to exactly 0. The count starts at 0, so
    // each Release needs a Retain before it.
    if (--m_RefCount == 0)
        Object::DestroyObject(this);
}

// The lock covers the lookup alone. Use TestTextureByID when the texture must stay in the map
// while it is examined.
Texture* Texture::FindTextureByID(TextureID id)
{
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    auto it = ids.map.find(id);
    return it != ids.map.end() ? it->second : nullptr;
}

// The test runs with the mutex held, so other threads that look up, register or unregister a
// texture wait until it returns.
bool Texture::TestTextureByID(TextureID id, bool (*test)(const Texture&))
{
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    auto it = ids.map.find(id);
    return it != ids.map.end() && test(*it->second);
}

// A later registration of the same ID replaces the earlier one; ID 0 is never stored.
void Texture::RegisterTextureID(TextureID id)
{
    if (id == 0)
        return;
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    ids.map[id] = this;
}

// Erases the entry only if it still points to this texture, so an ID since registered by another
// texture keeps its new owner.
void Texture::UnregisterTextureID(TextureID id)
{
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    auto it = ids.map.find(id);
    if (it != ids.map.end() && it->second == this)
        ids.map.erase(it);
}

bool Texture::CanReloadFromFile() const
{
    PersistentManager* manager = GetPersistentManagerPtr();
    SerializedObjectIdentifier location;
    return manager && IsPersistent() && manager->InstanceIDToLocation(GetInstanceID(), location);
}

bool Texture::ReloadFromDisk(bool hasData, bool readable)
{
    if (hasData || readable)
        return false;
    // Reading the object again overwrites its settings with those in the file, so the current ones
    // are kept aside, put back and sent to the device.
    const TextureSettings saved = m_TextureSettings;
    if (IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(*this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

namespace
{
    // Returns IDs rather than pointers because the callers unload and reload textures as they go,
    // and a pointer could outlive its object.
    std::vector<int32_t> LiveTextureIDs()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Texture>(), objects);
        std::vector<int32_t> ids;
        ids.reserve(objects.size());
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    Texture* LiveTexture(int32_t instanceID)
    {
        Object* object = Object::IDToPointerThreadSafe(instanceID, false);
        return object && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (limit == GetMasterTextureLimit())
        return;
    // Stored before anything is rebuilt, since the uploads below read the new limit.
    s_MasterTextureLimit.store(limit, std::memory_order_relaxed);
    // Without reload nothing is rebuilt, but the fence and the sprite refresh below still run.
    std::vector<int32_t> kept;
    for (int32_t id : reload ? LiveTextureIDs() : std::vector<int32_t>())
    {
        Texture* texture = LiveTexture(id);
        if (!texture || texture->GetIgnoreMasterTextureLimit() || !texture->HasMipMap() || !texture->IsReloadable())
            continue;
        kept.push_back(id);
        // Passing false lets a texture that cannot be built again keep its device copy.
        texture->UnloadFromGfxDevice(false);
    }
    // The deletions are carried out before the textures are built again.
    if (!IsNullGfxDevice())
        GetGfxDevice().WaitOnCPUFence(GetGfxDevice().InsertCPUFence());
    for (int32_t id : kept)
        if (Texture* texture = LiveTexture(id))
            texture->ReloadToGfxDevice();
    Sprite::MarkAllSpritesDirty();
}

void Texture::ReapplyAllSettings()
{
    for (int32_t id : LiveTextureIDs())
        if (Texture* texture = LiveTexture(id))
            texture->ApplySettings();
}

// Unloads and reloads one texture at a time, between the two global callbacks. Each callback runs
// only if its half of the work was asked for.
void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    if (unload)
        GlobalCallbacks::Get().willUnloadGfxTextures.Invoke();
    for (int32_t id : LiveTextureIDs())
    {
        Texture* texture = LiveTexture(id);
        if (texture && unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        // Looked up again because the unload may have ended the object's life.
        texture = LiveTexture(id);
        if (texture && load)
            texture->ReloadToGfxDevice();
    }
    Sprite::MarkAllSpritesDirty();
    if (load)
        GlobalCallbacks::Get().didReloadGfxTextures.Invoke();
}
