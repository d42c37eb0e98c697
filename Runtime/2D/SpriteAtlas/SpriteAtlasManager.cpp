/*
 * Binds sprites to atlases by tag through two maps, one from tag to atlas IDs and one from tag to
 * waiting sprite IDs. A sprite asks through FindAtlasForSprite; if nothing matches, QueueRequest
 * records it as waiting and the tag as pending. Update purges dead atlas IDs and passes the
 * pending tags to the script callback. When an atlas is registered, the sprites waiting for its
 * tag are told and then the scripts. The static s_HasWork mirrors the two pending flags for the
 * player loop.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

#include <algorithm>
#include <string_view>

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kSpriteAtlasManagerFile = "Runtime/2D/SpriteAtlas/SpriteAtlasManager";

    RuntimeStatic<SpriteAtlasManager, true> s_SpriteAtlasManager(kMemSpriteAtlas, 16, "Managers", "SpriteAtlasManager");
    // True while a purge or requests wait; the frame's update recomputes it.
    bool s_HasWork = false;

    // Both pointers are null until the scripting layer installs them, so they are tested before
    // each call.
    SpriteAtlasScriptCallbacks s_Callbacks;

    // The live object of the ID when it is a T (loaded on demand like a reference), else null.
    template<class T>
    T* ResolveAs(int32_t instanceID)
    {
        PPtr<Object> reference;
        reference.SetInstanceID(instanceID);
        Object* object = reference;
        // The type is checked before the cast because an ID alone does not say what kind of object
        // it belongs to.
        return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    SpriteAtlas* ResolveAtlas(int32_t instanceID)
    {
        return ResolveAs<SpriteAtlas>(instanceID);
    }
    Sprite* ResolveSprite(int32_t instanceID)
    {
        return ResolveAs<Sprite>(instanceID);
    }

    void SortUnique(dynamic_array<int32_t>& ids)
    {
        // std::unique drops only neighbouring duplicates, so the sort has to come first: {7, 3, 7}
        // becomes {3, 7}. The smallest ID ends up in front, which FindAtlasForSprite relies on.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }

    // Byte-wise, a prefix before the longer string.
    bool TagLess(const core::string& a, const core::string& b)
    {
        return a.view() < b.view();
    }
}

SpriteAtlasManager& GetSpriteAtlasManager()
{
    return *s_SpriteAtlasManager;
}

void SetSpriteAtlasScriptCallbacks(const SpriteAtlasScriptCallbacks& callbacks)
{
    s_Callbacks = callbacks;
}

const SpriteAtlasScriptCallbacks& GetSpriteAtlasScriptCallbacks()
{
    return s_Callbacks;
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_PendingRequests(kMemSpriteAtlas), m_RequestsPending(false), m_PurgeNeeded(false)
{
}

SpriteAtlasManager::~SpriteAtlasManager() = default;

// s_HasWork is left as it is; the next Update recomputes it from the cleared flags.
void SpriteAtlasManager::Clear()
{
    m_AtlasesByTag.clear();
    m_WaitingSprites.clear();
    m_PendingRequests.clear();
    m_RequestsPending = false;
    m_PurgeNeeded = false;
}

const dynamic_array<int32_t>* SpriteAtlasManager::GetAtlasIDs(const core::string& tag) const
{
    auto it = m_AtlasesByTag.find(tag);
    return it == m_AtlasesByTag.end() ? nullptr : &it->second;
}

const dynamic_array<int32_t>* SpriteAtlasManager::GetWaitingSprites(const core::string& tag) const
{
    auto it = m_WaitingSprites.find(tag);
    return it == m_WaitingSprites.end() ? nullptr : &it->second;
}

void SpriteAtlasManager::Register(SpriteAtlas* atlas)
{
    // Looking the atlas up by its own ID must give the same object back; a destroyed atlas fails
    // this and is ignored.
    if (atlas == nullptr || ResolveAtlas(atlas->GetInstanceID()) != atlas)
        return;
    const int32_t atlasID = atlas->GetInstanceID();
    const core::string tag = atlas->GetTag();
    auto found = m_AtlasesByTag.find(tag);
    if (found == m_AtlasesByTag.end())
    {
        dynamic_array<int32_t> ids(kMemSpriteAtlas);
        ids.push_back(atlasID);
        m_AtlasesByTag.insert(tag, ids);
    }
    else
    {
        found->second.push_back(atlasID);
        // Registering the same atlas again leaves one entry for it.
        SortUnique(found->second);
    }

    auto waiting = m_WaitingSprites.find(tag);
    if (waiting != m_WaitingSprites.end())
    {
        // Binding may queue other sprites: work on a copy and drop the entry first.
        const dynamic_array<int32_t> sprites(waiting->second, kMemTempAlloc);
        m_WaitingSprites.erase(waiting);
        // Sprites destroyed while waiting resolve to null and are skipped. A sprite that also
        // waits under other tags stays in those lists.
        for (int32_t spriteID : sprites)
            if (Sprite* sprite = ResolveSprite(spriteID))
                sprite->OnAtlasRegistered(*atlas);
    }

    // Called last, so a listener finds the atlas listed and the waiting sprites already notified.
    if (s_Callbacks.postRegisteredAtlas)
        s_Callbacks.postRegisteredAtlas(*atlas, kRegisteredExceptionMessage);
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(int32_t spriteInstanceID)
{
    Sprite* sprite = ResolveSprite(spriteInstanceID);
    if (sprite == nullptr)
        return nullptr;
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto it = m_AtlasesByTag.find(tag);
        if (it == m_AtlasesByTag.end())
            continue;
        for (int32_t id : it->second)
        {
            if (ResolveAtlas(id))
                candidates.push_back(id);
            else
            {
                // The dead ID is only flagged here, since its list is being walked; the next
                // Update removes it.
                m_PurgeNeeded = true;
                s_HasWork = true;
            }
        }
    }
    // Several tags may lead to the same atlas, so duplicates are dropped before counting. Sorting
    // also makes the choice independent of the order of the sprite's tags.
    SortUnique(candidates);
    if (candidates.empty())
    {
        QueueRequest(spriteInstanceID);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string tags;
        for (int32_t id : candidates)
        {
            // Each tag is followed by a comma, so two atlases tagged UI and Icons appear as
            // "UI,Icons," in the warning.
            tags += ResolveAtlas(id)->GetTag().view();
            tags += ",";
        }
        const core::string message = core::Format(
            "Sprite {0} matches more than one atlases ({1}). Default to first atlas.", sprite->GetName(), tags);
        LUDEX_LOG_AT(kLogModeScriptingWarning, kSpriteAtlasManagerFile, 0, "%s", message.c_str());
    }
    return ResolveAtlas(candidates[0]);
}

// Adds the sprite to the waiting list of each of its tags; a sprite without tags queues nothing.
void SpriteAtlasManager::QueueRequest(int32_t spriteInstanceID)
{
    Sprite* sprite = ResolveSprite(spriteInstanceID);
    if (sprite == nullptr)
        return;
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto it = m_WaitingSprites.find(tag);
        // An existing entry means the tag was already queued for request, so only the sprite is
        // added. If sprites 10 and 11 both want "UI", the first creates the entry and the request,
        // and the second just extends the list to 10, 11. Registering an atlas with the tag drops
        // the entry, after which the tag can be requested anew.
        if (it != m_WaitingSprites.end())
        {
            it->second.push_back(spriteInstanceID);
            continue;
        }
        dynamic_array<int32_t> sprites(kMemSpriteAtlas);
        sprites.push_back(spriteInstanceID);
        m_WaitingSprites.insert(tag, sprites);
        // The list is kept sorted once requests go out; until then it may not be, so look linearly
        // when the binary search misses.
        const bool known = std::binary_search(m_PendingRequests.begin(), m_PendingRequests.end(), tag, TagLess) ||
            std::find(m_PendingRequests.begin(), m_PendingRequests.end(), tag) != m_PendingRequests.end();
        if (!known)
            m_PendingRequests.push_back(tag);
        m_RequestsPending = true;
        s_HasWork = true;
    }
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
        PurgeDestroyedAtlases();
    if (m_RequestsPending)
        TriggerAtlasRequests();
    // Read from the flags after both steps, so work raised by a script callback during this update
    // keeps the word true.
    s_HasWork = m_PurgeNeeded || m_RequestsPending;
}

const bool* SpriteAtlasManager::GetHasWorkWord()
{
    return &s_HasWork;
}

void SpriteAtlasManager::PurgeDestroyedAtlases()
{
    // Emptied tags are gathered first and erased after the loop, because erasing from the map
    // while iterating over it could invalidate the iteration.
    dynamic_array<core::string> emptied(kMemTempAlloc);
    for (auto& entry : m_AtlasesByTag)
    {
        dynamic_array<int32_t>& ids = entry.second;
        // remove_if keeps the order of the survivors, so the lists stay sorted.
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return ResolveAtlas(id) == nullptr; }),
            ids.end());
        if (ids.empty())
            emptied.push_back(entry.first);
    }
    for (const core::string& tag : emptied)
        m_AtlasesByTag.erase(tag);
    m_PurgeNeeded = false;
}

void SpriteAtlasManager::TriggerAtlasRequests()
{
    if (m_PendingRequests.empty())
    {
        m_RequestsPending = false;
        return;
    }
    // The order must be the one TagLess gives, since QueueRequest runs its binary search over this
    // list with the same comparison.
    std::sort(m_PendingRequests.begin(), m_PendingRequests.end(), TagLess);
    m_PendingRequests.erase(std::unique(m_PendingRequests.begin(), m_PendingRequests.end()), m_PendingRequests.end());
    bool delivered = true;
    for (const core::string& tag : m_PendingRequests)
    {
        // With no callback installed, a request counts as having no listener.
        const SpriteAtlasScriptCallbacks::Result result = s_Callbacks.requestAtlas
            ? s_Callbacks.requestAtlas(tag, kRequestedExceptionMessage)
            : SpriteAtlasScriptCallbacks::kNoListener;
        if (result == SpriteAtlasScriptCallbacks::kDelivered)
            continue;
        // A script exception has already been logged by the callback, so only the missing listener
        // is reported here. Either result ends the pass, which limits it to one warning.
        if (result == SpriteAtlasScriptCallbacks::kNoListener)
        {
            const core::string message = core::Format(
                "SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.", tag);
            LUDEX_LOG_AT(kLogModeScriptingWarning, kSpriteAtlasManagerFile, 0, "%s", message.c_str());
        }
        delivered = false;
        break;
    }
    // After a failed pass the whole list is kept, including tags delivered before the failure. The
    // flag below is lowered all the same, so the list goes out again once QueueRequest adds a new
    // tag and raises it.
    if (delivered)
        m_PendingRequests.clear();
    m_RequestsPending = false;
}
