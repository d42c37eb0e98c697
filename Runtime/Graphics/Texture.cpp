#include "Runtime/Graphics/Texture.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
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

    TextureIDRegistry& TextureIDs()
    {
        static TextureIDRegistry s_Registry;
        return s_Registry;
    }

    bool IsPowerOfTwoExtent(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture() {}

void Texture::WillDestroy()
{
    UnregisterTextureID(m_TexID);
    if (m_TexID != 0)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->FreeTextureID(m_TexID);
    m_TexID = 0;
    Super::WillDestroy();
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
    if (m_TexID != 0 && std::strcmp(name, GetName()) != 0)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SetTextureName(m_TexID, name);
    Super::SetName(name);
}

void Texture::ApplySettings()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device || m_TexID == 0)
        return;
    const bool npot = !IsPowerOfTwoExtent(GetGLWidth()) || !IsPowerOfTwoExtent(GetGLHeight());
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    m_TextureSettings.Apply(*device, m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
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
    if (--m_RefCount == 0)
        Object::DestroyObject(this);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    auto it = ids.map.find(id);
    return it != ids.map.end() ? it->second : nullptr;
}

bool Texture::TestTextureByID(TextureID id, bool (*test)(const Texture&))
{
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    auto it = ids.map.find(id);
    return it != ids.map.end() && test(*it->second);
}

void Texture::RegisterTextureID(TextureID id)
{
    if (id == 0)
        return;
    TextureIDRegistry& ids = TextureIDs();
    Mutex::AutoLock lock(ids.mutex);
    ids.map[id] = this;
}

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
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    std::vector<int32_t> kept;
    for (int32_t id : LiveTextureIDs())
    {
        Texture* texture = LiveTexture(id);
        if (!texture || texture->GetIgnoreMasterTextureLimit() || !texture->HasMipMap() || !texture->IsReloadable())
            continue;
        kept.push_back(id);
        texture->UnloadFromGfxDevice(false);
    }
    // The deletions are carried out before the textures are built again.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->WaitOnCPUFence(device->InsertCPUFence());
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

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    for (int32_t id : LiveTextureIDs())
    {
        Texture* texture = LiveTexture(id);
        if (texture && unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        texture = LiveTexture(id);
        if (texture && load)
            texture->ReloadToGfxDevice();
    }
    Sprite::MarkAllSpritesDirty();
}
