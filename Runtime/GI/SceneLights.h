// The GI runtime's view of the scene's lights: a table of the relevant lights' records keyed by
// instance ID, refreshed from the lights whose transforms or properties changed, and handed out as
// one list sorted by content with a 128-bit hash of the whole list.
#pragma once

#include <cstdint>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/GI/LightDataGI.h"
#include "Runtime/GI/SortedHashArray.h"

class Light;

class SceneLights : public LightManager::LightListener
{
public:
    // Fills one record per light, in order; false when the conversion raised (and reported) an
    // exception. The scripting layer installs the managed conversion.
    typedef bool (*LightConversion)(Light* const* lights, int32_t count, LightDataGI* out);
    static LightConversion SetLightConversion(LightConversion conversion);

    // Registers the transform-change system "<name>.m_TCSHandle".
    SceneLights(const char* name, bool realtimeOnly);
    ~SceneLights() override;
    SceneLights(const SceneLights&) = delete;
    SceneLights& operator=(const SceneLights&) = delete;

    void OnLightAdded(Light& light) override;
    void OnLightRemoved(Light& light) override;
    void OnLightChanged(Light& light) override;

    // Converts the lights whose transforms or properties changed; no conversion runs without one.
    void Update();
    // The sorted list and its hash (all bits set for an empty list); with GI off, the empty list
    // and a zero hash.
    const dynamic_array<LightDataGI>& GetLights(Hash128& outHash, bool giEnabled);

    int32_t GetTransformSystem() const { return m_TransformSystem; }
    size_t GetTableSize() const { return m_Table.size(); }
    bool IsDirty() const { return m_Dirty; }

private:
    bool IsRelevant(uint8_t mode) const;

    int32_t m_TransformSystem = -1;
    core::hash_map<int32_t, LightDataGI> m_Table;
    SortedHashArray<LightDataGI> m_Lights;
    Hash128 m_ListHash;
    bool m_Dirty = true;
    bool m_RealtimeOnly;
    dynamic_array<LightDataGI> m_EmptyList;
};
