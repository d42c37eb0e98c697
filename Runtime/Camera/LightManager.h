// The registry of the enabled lights that culling walks each frame; new lights go to the front.
// Listeners hear of lights added, removed and changed; lights learn of transform moves through the
// manager's transform-change system.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SharedLightData;
class Light;

class LightManager
{
public:
    struct Entry
    {
        SharedLightData* light;
        // The scenes the light's game object is in.
        uint64_t sceneMask;
        // The component that registered the record; null for records registered on their own.
        Light* component;
    };

    class LightListener
    {
    public:
        virtual ~LightListener() = default;
        virtual void OnLightAdded(Light& light) = 0;
        virtual void OnLightRemoved(Light& light) = 0;
        virtual void OnLightChanged(Light& light) = 0;
    };

    LightManager();
    ~LightManager();
    // Start-up registers the transform-change system; shutdown unregisters it and releases the
    // listener array, so that a later start-up gets a system of the dispatch then in use.
    void Startup();
    void Shutdown();
    int32_t GetTransformSystem() const { return m_TransformSystem; }
    // A light already registered moves to the front.
    void AddLight(SharedLightData* light, uint64_t sceneMask);
    void RemoveLight(SharedLightData* light);
    const dynamic_array<Entry>& GetLights() const { return m_Lights; }

    // The component's record goes to the front (moved there when already listed) and the listeners
    // hear of it; its transform is watched while it is registered.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    void LightChanged(Light& light);
    // The component replaced its record (it copied a shared one before writing).
    void LightDataReplaced(Light& light, SharedLightData* data);
    bool IsRegistered(const Light& light) const;

    // Each listener at most once; it hears of every registered light at once, and of their removal
    // when it leaves.
    void AddListener(LightListener* listener);
    void RemoveListener(LightListener* listener);

    // False for a light that is not registered; else whether its transform has no change pending.
    bool IsTransformUnchanged(const Light& light) const;
    // Refreshes every light whose transform moved since the last call.
    void UpdateChangedTransforms();

private:
    int32_t FindComponent(const Light& light) const;
    void EnsureTransformSystem();
    void SetTransformInterest(Light& light, bool interested);

    dynamic_array<Entry> m_Lights;
    dynamic_array<LightListener*> m_Listeners;
    int32_t m_TransformSystem = -1;
};

LightManager& GetLightManager();

// A map from 128-bit hashes to indices, kept sorted by hash (first word, then the second), as the
// global-illumination data keys its lights.
struct HashIndexPair
{
    Hash128 hash;
    int32_t index;
};
// The index stored for the hash, or -1.
int32_t FindIndexByHash(const dynamic_array<HashIndexPair>& sorted, const Hash128& hash);
void CopyAndSortByHash(const dynamic_array<HashIndexPair>& source, dynamic_array<HashIndexPair>& destination);
