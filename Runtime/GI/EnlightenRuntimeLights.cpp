// The runtime's light and environment passes: the lights the kit holds are kept equal to the scene
// lights plus the culling's extra lights, re-sent only when their content hash changed; the
// environment cube is re-rendered only when the environment hash changed.
#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Light.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnvironmentHash.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GI/SkyboxProcessing.h"
#include "Runtime/Graphics/LightmapSettings.h"

namespace
{
    // Copies the values, so the record does not depend on a cached table that PruneFalloffTables
    // may drop later. The table must hold at least as many bytes as the record's array; without a
    // table only the flag is set.
    void CopyFalloff(const LudexInputLightFalloffTable* table, Enlighten::LightRecord& out)
    {
        out.hasFalloff = table != nullptr;
        if (table != nullptr)
            std::memcpy(out.falloff, table->GetValues(), sizeof(out.falloff));
    }

    bool UsesRealtimeEnvironment()
    {
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr && settings->GetGISettings().UsesRealtimeEnvironmentLighting();
    }

    // The buffer size in floats, which SetEnvironment also demands of its input: a resolution of 8
    // gives 8 * 8 * 24 = 1536.
    size_t EnvironmentFloats(int32_t resolution)
    {
        return size_t(resolution) * size_t(resolution) * 24;
    }
}

// Builds the full set of wanted lights, compares it with the set already sent and forwards only
// the difference. Pruning comes last, when the tables needed for the additions have been fetched
// and copied.
void EnlightenRuntimeManager::UpdateLights()
{
    SortedHashArray<GILightEntry> lights(kMemTempAlloc);
    if (m_SceneLights != nullptr)
    {
        m_SceneLights->Update();
        Hash128 hash;
        LightmapSettings* settings = GetLightmapSettings();
        const bool enabled = settings != nullptr && settings->GetGISettings().UsesRealtimeLightmaps();
        for (const LightDataGI& record : m_SceneLights->GetLights(hash, enabled))
        {
            GILightEntry entry;
            // A light that cannot be converted is left out of the wanted set, so if it was sent
            // earlier it now turns up among the removals.
            if (ConvertLightDataGI(record, entry.light))
            {
                entry.hash = record.GetHash();
                lights.Push(entry);
            }
        }
    }
    for (const GILightEntry& entry : m_ExtraLights.GetElements())
        lights.Push(entry);
    dynamic_array<GILightEntry> additions(kMemTempAlloc), removals(kMemTempAlloc);
    // Entries are compared by hash, so an edited light appears twice: its old hash as a removal
    // and its new hash as an addition. There is no update in place.
    if (SortedHashArray<GILightEntry>::Difference(m_CurrentLights, lights, additions, removals) != 0)
        ApplyLightChanges(additions, removals);
    PruneFalloffTables(lights);
}

void EnlightenRuntimeManager::ApplyLightChanges(const dynamic_array<GILightEntry>& additions,
    const dynamic_array<GILightEntry>& removals)
{
    dynamic_array<Hash128> removed(kMemTempAlloc);
    removed.reserve(removals.size());
    for (const GILightEntry& entry : removals)
    {
        // The kit knows a light by the guid made from its hash, the same one EnqueueLight sent, so
        // the old hash is enough to remove it. Without a manager the entry still leaves the
        // current set.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueRemoveLight(ToKitGuid(entry.hash));
        removed.push_back(entry.hash);
    }
    m_CurrentLights.EraseAll(removed);
    // Only lights that were really queued become current. One that was refused is listed as an
    // addition again next time, which also means that lights met before the manager exists are
    // sent once it does.
    for (const GILightEntry& entry : additions)
        if (EnqueueLight(entry))
            m_CurrentLights.Push(entry);
}

// Rectangle lights have no kit command: they are not sent and stay out of the current lights.
bool EnlightenRuntimeManager::EnqueueLight(const GILightEntry& entry)
{
    if (m_UpdateManager == nullptr)
        return false;
    const GILightRecord& light = entry.light;
    Enlighten::LightRecord record;
    record.guid = ToKitGuid(entry.hash);
    record.kind = light.kind;
    std::memcpy(record.color, light.color, sizeof(record.color));
    // Each kind fills only the fields it uses: a directional light gets a direction but no
    // position, range or falloff, and a point light has no direction or cone.
    switch (light.kind)
    {
        case Enlighten::kSpotlight:
            std::memcpy(record.position, light.position, sizeof(record.position));
            std::memcpy(record.direction, light.direction, sizeof(record.direction));
            record.range = light.range;
            record.coneAngle = light.coneAngle;
            record.innerConeAngle = light.innerConeAngle;
            record.shape0 = light.shape0;
            CopyFalloff(GetFalloffTable(light.falloffModel, light.range), record);
            break;
        case Enlighten::kDirectionalLight:
            std::memcpy(record.direction, light.direction, sizeof(record.direction));
            break;
        case Enlighten::kPointLight:
            std::memcpy(record.position, light.position, sizeof(record.position));
            record.range = light.range;
            record.shape0 = light.shape0;
            CopyFalloff(GetFalloffTable(light.falloffModel, light.range), record);
            break;
        default: return false;
    }
    m_UpdateManager->EnqueueUpdateLight(record);
    return true;
}

// Replaces the whole extra set; the kit hears of it at the next UpdateLights. Null lights, lights
// without bounce and repeated hashes are skipped, the first of equal hashes being kept. Lights are
// converted here, so UpdateLights does not need the Light objects.
void EnlightenRuntimeManager::SetExtraLights(const dynamic_array<Light*>& lights)
{
    m_ExtraLights.Clear();
    for (const Light* light : lights)
    {
        if (light == nullptr || light->GetBounceIntensity() == 0.0f)
            continue;
        GILightEntry entry;
        entry.hash = ComputeExtraLightHash(*light);
        if (m_ExtraLights.Find(entry.hash) != m_ExtraLights.GetElements().end())
            continue;
        entry.light = ConvertLightToGIRecord(*light);
        m_ExtraLights.Push(entry);
    }
}

// Created on first use and then shared by all lights that fall back to it.
LudexInputLightFalloffTable* EnlightenRuntimeManager::GetDefaultFalloffTable()
{
    if (m_DefaultFalloffTable.Get() == nullptr)
        m_DefaultFalloffTable.Adopt(LudexInputLightFalloffTable::CreateLegacy());
    return m_DefaultFalloffTable.Get();
}

// The returned table belongs to the cache and may go at the next prune, so callers copy its values
// and do not keep the pointer. Models 3 and 4 share the default table whatever their range and add
// no cache entry.
LudexInputLightFalloffTable* EnlightenRuntimeManager::GetFalloffTable(int32_t model, float range)
{
    if (model == 3 || model == 4)
        return GetDefaultFalloffTable();
    const Hash128 key = GetFalloffTableKey(model, range);
    for (const FalloffCacheEntry& cached : m_FalloffTables)
        if (cached.key == key)
            return cached.table.Get();
    FalloffCacheEntry& added = m_FalloffTables.emplace_back();
    added.key = key;
    added.table.Adopt(LudexInputLightFalloffTable::Create(model, range));
    return added.table.Get();
}

// Drops tables that no wanted light uses, but only once the cache has outgrown the lights: with 5
// lights, 10 tables are left alone and an 11th starts a prune. With no lights, any cached table is
// dropped.
void EnlightenRuntimeManager::PruneFalloffTables(SortedHashArray<GILightEntry>& lights)
{
    if (m_FalloffTables.size() <= 2 * lights.size())
        return;
    dynamic_array<Hash128> keys(kMemTempAlloc);
    for (const GILightEntry& entry : lights.GetElements())
        keys.push_back(GetFalloffTableKey(entry.light.falloffModel, entry.light.range));
    // The binary search below needs the keys in order.
    std::sort(keys.begin(), keys.end());
    std::vector<FalloffCacheEntry> kept;
    for (const FalloffCacheEntry& cached : m_FalloffTables)
        if (std::binary_search(keys.begin(), keys.end(), cached.key))
            kept.push_back(cached);
    m_FalloffTables.swap(kept);
}

// Forgets what was sent without queuing any removals, so the next UpdateLights sees every wanted
// light as new and sends it again.
void EnlightenRuntimeManager::ClearLights()
{
    m_CurrentLights.Clear();
    m_ExtraLights.Clear();
    m_EnvironmentHash = Hash128();
}

// The default hash stands for no realtime environment, and UpdateEnvironment answers it with a
// removal.
Hash128 EnlightenRuntimeManager::GetAmbientHash() const
{
    return UsesRealtimeEnvironment() ? EnvironmentHash::Compute() : Hash128();
}

void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 h = GetAmbientHash();
    // Without a manager the new hash is not stored, so the change is still noticed once there is
    // one.
    if (h == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    const Geo::GeoGuid guid = ToKitGuid(m_EnvironmentGUID);
    if (h.IsValid())
    {
        const size_t floats = EnvironmentFloats(m_EnvironmentResolution);
        if (m_EnvironmentBuffer.size() != floats)
            m_EnvironmentBuffer.resize_initialized(floats);
        // If the sky cannot be rendered, the kit's environment is removed so that it does not keep
        // lighting with the old one. The hash is stored all the same, so the next attempt waits
        // for a change or for InvalidateEnvironment.
        if (ProcessSkybox(m_EnvironmentResolution, m_EnvironmentBuffer.data()))
            m_UpdateManager->EnqueueUpdateEnvironment(guid, m_EnvironmentResolution, m_EnvironmentBuffer.data());
        else
            m_UpdateManager->EnqueueRemoveEnvironment(guid);
    }
    else
        m_UpdateManager->EnqueueRemoveEnvironment(guid);
    // Queued after the environment command, so that the refresh follows the change it is for.
    m_UpdateManager->EnqueueUpdateAllCubeMaps();
    m_EnvironmentHash = h;
}

// Takes a ready-made cube in place of a rendered sky. An empty cube only resets the stored hash
// and sends nothing; a cube of the wrong size is refused before anything changes.
bool EnlightenRuntimeManager::SetEnvironment(const dynamic_array<float>& cube)
{
    if (cube.empty())
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    const size_t floats = EnvironmentFloats(m_EnvironmentResolution);
    if (cube.size() != floats)
        return false;
    if (m_EnvironmentBuffer.size() != floats)
        m_EnvironmentBuffer.resize_initialized(floats);
    std::memcpy(m_EnvironmentBuffer.data(), cube.data(), floats * sizeof(float));
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->EnqueueUpdateEnvironment(ToKitGuid(m_EnvironmentGUID), m_EnvironmentResolution,
            m_EnvironmentBuffer.data());
        m_UpdateManager->EnqueueUpdateAllCubeMaps();
    }
    // Storing the scene's present hash makes UpdateEnvironment see nothing new, so the given cube
    // stays in use until the scene environment itself changes.
    m_EnvironmentHash = GetAmbientHash();
    return true;
}

void EnlightenRuntimeManager::InvalidateEnvironment()
{
    // All bits set, not the default hash: the default would match when realtime environment
    // lighting is off, and the next UpdateEnvironment would then skip its work.
    m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
}
