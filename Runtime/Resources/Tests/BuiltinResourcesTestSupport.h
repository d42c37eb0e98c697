// Built-in resources for tests that run without the player's resource file: objects made by the
// test under the resource IDs the player's built-in resources list, so that lookups by name find
// them. When nobody has filled the registry, the scope fills it, with the IDs of the persistent
// manager in use (one of its own when there is none); an inner scope adds its objects to the outer
// one's registry. What a scope made goes when it ends, its objects first (each only if still
// there); a scope ends before the persistent manager it took its IDs from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"

class ScopedBuiltinResources
{
public:
    ScopedBuiltinResources()
    {
        m_MadeResources = GetBuiltinResourceManager() == nullptr;
        if (m_MadeResources)
            CreateBuiltinResourceManager();
        m_Registered = GetBuiltinResourceManager()->GetEntries().empty();
        if (!m_Registered)
            return;
        m_MadePersistent = GetPersistentManagerPtr() == nullptr;
        if (m_MadePersistent)
            InitPersistentManager();
        GetBuiltinResourceManager()->RegisterPlayerResources();
    }
    ~ScopedBuiltinResources()
    {
        for (int32_t id : m_Made)
            if (Object* object = Object::FindInstanceIDInMemory(id, false))
                Object::DestroyObject(object);
        if (m_Registered)
            GetBuiltinResourceManager()->DestroyLoadedResources();
        if (m_MadeResources)
            DestroyBuiltinResourceManager();
        if (m_MadePersistent)
        {
            CleanupPersistentManager();
            SetPersistentManager(nullptr);
        }
    }
    ScopedBuiltinResources(const ScopedBuiltinResources&) = delete;
    ScopedBuiltinResources& operator=(const ScopedBuiltinResources&) = delete;

    // The empty object of class T under the resource's ID for the caller to fill; null when the
    // registry does not list it or one is in memory already.
    template<class T>
    T* Make(const char* name)
    {
        const int32_t id = GetBuiltinResourceManager()->FindResourceInstanceID(TypeOf<T>(), name);
        EXPECT_NE(0, id) << name;
        if (id == 0 || Object::FindInstanceIDInMemory(id, false) != nullptr)
            return nullptr;
        m_Made.push_back(id);
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), id, kMemBaseObject, kCreateObjectDefault));
    }

private:
    bool m_MadePersistent = false;
    bool m_MadeResources = false;
    bool m_Registered = false;
    std::vector<int32_t> m_Made;
};

// The render settings' default spot cookie, "Soft.psd", for tests whose render settings become
// active (a scene made or loaded, a lit scene drawn): white, so that spot lights draw as they do
// without a cookie.
class ScopedBuiltinSpotCookie : public ScopedBuiltinResources
{
public:
    ScopedBuiltinSpotCookie()
    {
        Texture2D* texture = Make<Texture2D>("Soft.psd");
        if (texture == nullptr)
            return;
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        std::memset(data->m_Data.data(), 255, data->m_Data.size());
        data->Release();
        texture->UploadTexture();
    }
};
