// Late binding of sprites to atlases by tag: scripts register atlases, sprites that carry tags
// without a usable atlas ask for one, and tags nobody has registered yet are requested from the
// scripts once per frame. Atlases and sprites are held by instance ID only. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

class Sprite;
class SpriteAtlas;

// The managed side, installed by the scripting layer. Each call logs a script exception itself
// with the message it is given and then answers kThrew.
struct SpriteAtlasScriptCallbacks
{
    enum Result
    {
        kDelivered,
        kNoListener,
        kThrew,
    };
    // "RequestAtlas" with the tag: delivered when the request event had a listener.
    Result (*requestAtlas)(const core::string& tag, const char* exceptionMessage) = nullptr;
    // "PostRegisteredAtlas" with the atlas's managed object.
    Result (*postRegisteredAtlas)(SpriteAtlas& atlas, const char* exceptionMessage) = nullptr;
};

class SpriteAtlasManager
{
public:
    static constexpr const char* kRegisteredExceptionMessage =
        "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.";
    static constexpr const char* kRequestedExceptionMessage =
        "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.";

    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    // A null or destroyed atlas does nothing.
    void Register(SpriteAtlas* atlas);
    // The atlas with the smallest instance ID among those of the sprite's tags, or null (the sprite
    // then waits for one).
    SpriteAtlas* FindAtlasForSprite(int32_t spriteInstanceID);
    void QueueRequest(int32_t spriteInstanceID);
    // Once per frame: drops destroyed atlases, then sends the pending requests.
    void Update();
    // The update step's "has work" word: true from a destroyed atlas found or a request queued
    // until an update finds neither left.
    static const bool* GetHasWorkWord();
    void PurgeDestroyedAtlases();
    void TriggerAtlasRequests();

    // Read by tests.
    const dynamic_array<int32_t>* GetAtlasIDs(const core::string& tag) const;
    const dynamic_array<int32_t>* GetWaitingSprites(const core::string& tag) const;
    const dynamic_array<core::string>& GetPendingRequests() const { return m_PendingRequests; }
    bool AreRequestsPending() const { return m_RequestsPending; }
    // Forgets every atlas, waiting sprite and request (tests, shutdown).
    void Clear();

private:
    core::hash_map<core::string, dynamic_array<int32_t>> m_AtlasesByTag;
    core::hash_map<core::string, dynamic_array<int32_t>> m_WaitingSprites;
    dynamic_array<core::string> m_PendingRequests;
    bool m_RequestsPending;
    bool m_PurgeNeeded;
};

SpriteAtlasManager& GetSpriteAtlasManager();
// Process-wide, so the scripting layer may install them during static initialisation.
void SetSpriteAtlasScriptCallbacks(const SpriteAtlasScriptCallbacks& callbacks);
const SpriteAtlasScriptCallbacks& GetSpriteAtlasScriptCallbacks();
