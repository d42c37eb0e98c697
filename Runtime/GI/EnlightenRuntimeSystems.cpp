// The kit's GI systems and probe sets kept equal to what the loaded scenes want: differences of the
// lookups against the wanted sets, removal, and addition with the kit's allocation steps; the
// systems' pixels in their atlas textures, the probe output buffer and the published output textures.
#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/LudexGPUTexture.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr const char* kRuntimeSource = "Runtime/GI/EnlightenRuntimeManager.cpp";
    // Null until SetGIProbeSetIndexQuery installs one. BuildGIProbeSetIndex then leaves firstProbe
    // at its default, and AddProbeSet turns away each set for which the index gives no first
    // probe.
    GIProbeSetIndexQuery g_ProbeSetIndexQuery = nullptr;

    template<class... Args>
    void LogRuntimeError(const char* format, Args... args)
    {
        ::LogFormattedWithMode(kLogModeError, kRuntimeSource, __LINE__, 0, format, args...);
    }

    SortedHashArray<Hash128> LookupKeys(SortedHashArray<GIHashGuidPair>& lookup)
    {
        SortedHashArray<Hash128> keys(kMemTempAlloc);
        for (const GIHashGuidPair& pair : lookup.GetElements())
            keys.Push(pair.hash);
        return keys;
    }

    // The lookup entries whose hashes are in the list.
    dynamic_array<GIHashGuidPair> EntriesOf(SortedHashArray<GIHashGuidPair>& lookup,
        const dynamic_array<Hash128>& hashes)
    {
        // The pairs are copied out rather than pointed to, because the callers erase the same
        // entries from the lookup while they walk this list. Hashes that the lookup does not hold
        // are skipped.
        dynamic_array<GIHashGuidPair> entries(kMemTempAlloc);
        for (const Hash128& hash : hashes)
        {
            const GIHashGuidPair* pair = lookup.Find(hash);
            if (pair != lookup.GetElements().end())
                entries.push_back(*pair);
        }
        return entries;
    }

    int32_t AtlasTextureFormat(int32_t kind)
    {
        // Kind 0, the irradiance, follows the realtime lightmap format. Every other kind is
        // RGBA32.
        return kind == 0 ? GetRealtimeLightmapTextureFormat() : int32_t(kTexFormatRGBA32);
    }

    Texture2D* TextureOf(int32_t id)
    {
        // An ID of 0 means no texture was made yet. A stored ID can also outlive its object, so
        // callers resolve it anew each time and treat null as "build it" or "not available".
        return id != 0 ? dynamic_ludex_cast<Texture2D>(Object::FindInstanceIDInMemory(id, false)) : nullptr;
    }

    // The system's RGBX image at its atlas position; false when it does not fit the texture.
    bool CopyRGBXImage(Texture2D& texture, const Geo::GeoRGBXTexture& image, int32_t x, int32_t y)
    {
        ImageReference target;
        if (!texture.GetWritableImageReference(&target, 0, 0))
            return false;
        const int32_t width = image.GetWidth(), height = image.GetHeight();
        // The sums are taken in 64 bits so that a large offset cannot wrap past the test. With a
        // target 128 wide and an image 32 wide, x = 96 gives 128 and fits, while x = 97 gives 129
        // and is refused before a row is written.
        if (x < 0 || y < 0 || int64_t(x) + width > target.width || int64_t(y) + height > target.height)
            return false;
        // The source rows are packed without padding and its offset counts texels. The target row
        // comes from GetRow and its offset counts bytes, hence the factor 4 on x only.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(target.GetRow(y + row) + size_t(x) * 4, image.GetTexels() + size_t(row) * size_t(width),
                size_t(width) * 4);
        return true;
    }
}

GIProbeSetIndexQuery SetGIProbeSetIndexQuery(GIProbeSetIndexQuery query)
{
    // The former query goes back to the caller, who can pass it in again later to restore it.
    GIProbeSetIndexQuery previous = g_ProbeSetIndexQuery;
    g_ProbeSetIndexQuery = query;
    return previous;
}

GIProbeSetIndex BuildGIProbeSetIndex()
{
    GIProbeSetIndex index;
    LightmapSettings* settings = GetLightmapSettings();
    Object* lightProbes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    // Without light probes the index stays as constructed. UpdateProbeOutputBuffer then takes the
    // probe count as 0.
    if (lightProbes == nullptr)
        return index;
    index.hasLightProbes = true;
    LightProbesAssetState state;
    if (QueryLightProbesAsset(lightProbes, state))
        index.probeCount = std::max(state.probeCount, 0);
    // A failed query may have filled part of the list, so what it left is dropped instead of being
    // used.
    if (g_ProbeSetIndexQuery != nullptr && !g_ProbeSetIndexQuery(*lightProbes, index))
        index.firstProbe.clear();
    // The sort reads one list while it writes the other, so the input has to be a separate copy of
    // firstProbe.
    const dynamic_array<HashIndexPair> given(index.firstProbe);
    CopyAndSortByHash(given, index.firstProbe);
    return index;
}

int32_t GetGITextureRowBytes(const Hash128& guid, int32_t kind, EnlightenSceneMapping& mapping)
{
    const EnlightenSystemAtlasInformation* atlas = mapping.FindSystemAtlas(guid);
    // Both atlas formats (RGB9e5 and RGBA32) take four bytes a texel.
    return atlas != nullptr && AtlasTextureFormat(kind) >= 0 ? atlas->atlasSize * 4 : 0;
}

void EnlightenRuntimeManager::UpdateSystems(SortedHashArray<Hash128>& wanted, EnlightenSceneMapping& mapping,
    bool flush)
{
    // The wanted hashes are compared with a snapshot of the lookup, so the removals and additions
    // below can change the lookup itself. With A and B loaded and B and C wanted, A is removed, C
    // is added and B is left alone.
    SortedHashArray<Hash128> current = LookupKeys(m_SystemLookup);
    dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
    if (SortedHashArray<Hash128>::Difference(current, wanted, additions, removals) == 0)
        return;
    for (const GIHashGuidPair& entry : EntriesOf(m_SystemLookup, removals))
        RemoveSystem(entry);
    // AddSystem enters a hash in the lookup only once everything succeeded. A system that fails
    // here therefore shows up as an addition again on the next call and is retried.
    for (const Hash128& hash : additions)
        AddSystem(hash, mapping);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
    if (!flush)
        return;
    // The removals above are only queued, and the kit may still use the radiosity data until they
    // have run. The commands are flushed before the data leaves the store. Without flush the data
    // simply stays there.
    for (const Hash128& hash : removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        m_DataStore.RemoveRadiosityData(hash);
    }
}

// Works in stages: find the precomputed data, allocate the system, hand it to the update manager,
// attach the two atlas textures, then the solution space. The lookups are written last, so a
// system found in them is complete. Each early exit returns false and leaves the lookups as they
// were.
bool EnlightenRuntimeManager::AddSystem(const Hash128& radiosityHash, EnlightenSceneMapping& mapping)
{
    const core::string name = Hash128ToString(radiosityHash);
    RadiosityData* data = m_DataStore.FindRadiosityData(radiosityHash);
    if (data == nullptr || data->m_SystemCore == nullptr)
    {
        LogRuntimeError("Error adding Enlighten system data: %s. RadiosityData is missing.", name.c_str());
        return false;
    }
    if (m_UpdateManager == nullptr)
        return false;
    AtlasedSystem* system = static_cast<AtlasedSystem*>(
        m_UpdateManager->AllocateSystem(data->m_InputWorkspace, data->m_VisibilityData, 1));
    if (system == nullptr)
    {
        LogRuntimeError("Error adding Enlighten system %s: Failed to allocate system.", name.c_str());
        return false;
    }
    // Copied because the removal commands on the failure paths name the system by its guid, not by
    // its pointer.
    const Geo::GeoGuid guid = system->guid;
    if (!m_UpdateManager->EnqueueAddSystem(system))
    {
        m_UpdateManager->EnqueueRemoveSystem(guid, 0, nullptr);
        LogRuntimeError("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str());
        return false;
    }
    // The kit holds the system from here on: a later failure takes it out again.
    auto fail = [&](const char* format) {
        m_UpdateManager->EnqueueRemoveSystem(guid, 0, nullptr);
        LogRuntimeError(format, name.c_str());
        return false;
    };
    // This guid is also the key under which the scene mapping knows the system:
    // AcquireAtlasTextures passes it to FindSystem, which compares it with inputSystemHash. The
    // radiosity hash is a different key and finds the data store entry.
    const Hash128 systemGUID(guid.a, guid.b);
    LudexGPUTexture* textures[2] = {};
    bool acquired = true;
    // Kind 0 must come before kind 1, since only kind 0 counts the system on an atlas record that
    // already exists. A failure is noted and the loop goes on; the check after it rejects the
    // system.
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        uint8_t* texels = AcquireAtlasTextures(systemGUID, *system, kind, mapping);
        if (texels == nullptr)
        {
            acquired = false;
            continue;
        }
        const int32_t format = kind == 0 && IsGIIrradianceFormatRGB9e5()
            ? Enlighten::kTextureFormatRGB9E5
            : Enlighten::kTextureFormatRGBA8;
        LudexGPUTextureUpdater* updater = LudexGPUTextureUpdater::Create(format,
            GetGITextureRowBytes(systemGUID, kind, mapping), data->m_SystemCore, texels, int32_t(GetActiveColorSpace()),
            kind == 0 ? LudexGPUTextureUpdater::kIrradiance : LudexGPUTextureUpdater::kDirectionality);
        // The record is set whenever AcquireAtlasTextures returned an address, so it can be used
        // here without a test. Systems in the same atlas share this one lock.
        if (updater != nullptr)
            updater->SetImageLock(&system->m_AtlasRecord->imageLock);
        textures[kind] = LudexGPUTexture::Create(updater);
    }
    // Both textures are stored on the system before the check, so if just one could be made it is
    // still reachable from the system.
    system->m_IrradianceTexture = textures[0];
    system->m_DirectionalityTexture = textures[1];
    if (!acquired || textures[0] == nullptr || textures[1] == nullptr)
        return fail("Error adding Enlighten system %s: Failed to get the system texture pointer.");
    Enlighten::IGpuTexture* outputs[2] = {textures[0], textures[1]};
    // The last argument follows the same irradiance format switch as the texture format chosen in
    // the loop, so the two have to be changed together.
    Enlighten::CpuSystemSolutionSpace* space = m_UpdateManager->AllocateSystemSolutionSpace(data->m_SystemCore, outputs,
        IsGIIrradianceFormatRGB9e5() ? 5 : 6);
    if (space == nullptr)
        return fail("Error adding Enlighten system %s: Failed to allocate system solution space.");
    system->SetSolutionSpace(space);
    m_UpdateManager->EnqueueSetSystemEnvironment(guid, ToKitGuid(m_EnvironmentGUID));
    // Four records are kept for a live system: radiosity hash to guid, guid to object, guid back
    // to hash, and the queue of systems whose albedo is due. FindSystemObject chains the first
    // two.
    m_SystemLookup.Push(GIHashGuidPair{radiosityHash, systemGUID});
    m_SystemObjects[systemGUID] = system;
    m_SystemTable[systemGUID] = radiosityHash;
    m_AlbedoQueue.push_back(systemGUID);
    return true;
}

// The entry must not be a reference into m_SystemLookup, because its guid is still read after the
// lookup entry has been erased. EntriesOf provides such copies.
void EnlightenRuntimeManager::RemoveSystem(const GIHashGuidPair& entry)
{
    auto found = m_SystemObjects.find(entry.guid);
    if (m_UpdateManager != nullptr)
    {
        // The solution space is read from the object before the maps forget it, and travels with
        // the removal command as release information. A system without one passes a count of 0.
        // With no update manager only the bookkeeping is cleared.
        Enlighten::CpuSystemSolutionSpace* space = found != m_SystemObjects.end()
            ? found->second->GetSolutionSpace()
            : nullptr;
        m_UpdateManager->EnqueueRemoveSystem(ToKitGuid(entry.guid), 0,
            m_UpdateManager->CreateReleaseSolutionSpacesInfo(&space, space != nullptr ? 1 : 0));
    }
    m_SystemTable.erase(entry.guid);
    if (found != m_SystemObjects.end())
        m_SystemObjects.erase(found);
    m_SystemLookup.Erase(entry.hash);
    // The guid may still be waiting in the apply queue, perhaps more than once, so all its
    // occurrences are taken out.
    m_ApplyQueue.erase(std::remove(m_ApplyQueue.begin(), m_ApplyQueue.end(), entry.guid), m_ApplyQueue.end());
}

// Returns the address of the system's first texel inside the shared atlas texture, creating the
// atlas record and its textures on first use. AddSystem calls it once per kind and passes the
// address on to the texture updater. Null means the system has no usable output.
uint8_t* EnlightenRuntimeManager::AcquireAtlasTextures(const Hash128& guid, AtlasedSystem& system, int32_t kind,
    EnlightenSceneMapping& mapping)
{
    const EnlightenSystemInformation* info = mapping.FindSystem(guid);
    const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(info);
    RadiosityData* data = info != nullptr ? m_DataStore.FindRadiosityData(info->radiositySystemHash) : nullptr;
    int32_t width = 0, height = 0;
    // The kit writes the system's whole output from the returned address: it must lie inside the atlas.
    const bool fits = atlas != nullptr && data != nullptr && data->GetOutputSize(width, height) &&
        info->atlasOffsetX >= 0 && info->atlasOffsetY >= 0 && int64_t(info->atlasOffsetX) + width <= atlas->atlasSize &&
        int64_t(info->atlasOffsetY) + height <= atlas->atlasSize;
    if (!fits)
    {
        system.m_AtlasRecord = nullptr;
        return nullptr;
    }
    // A reference to the map's slot, so a record made below is stored in the map at once. Systems
    // whose atlas has the same hash get the same record.
    AtlasTextureRecord*& record = m_AtlasTextures[atlas->atlasHash];
    if (record == nullptr)
    {
        record = static_cast<AtlasTextureRecord*>(LUDEX_MALLOC_ALIGNED(kMemGI, sizeof(AtlasTextureRecord), 4));
        new (record) AtlasTextureRecord();
        record->Init();
    }
    else if (kind == 0)
        record->systemCount.fetch_add(1, std::memory_order_seq_cst);
    // The system's share goes with the system, whatever happens below.
    system.m_AtlasRecord = record;
    const int i = kind == 1 ? 1 : 0;
    // The texture may be missing because the record is new or because the object is gone from
    // memory. Either way a fresh one is built and marked dirty and not uploaded, which keeps
    // AreAllSystemsReady false until both flags have changed.
    if (!TextureOf(record->textures[i]))
    {
        Texture2D* texture = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize,
            i == 0 ? kGITextureTypeIrradiance : kGITextureTypeDirectionality);
        record->textures[i] = texture != nullptr ? texture->GetInstanceID() : 0;
        record->dirty[i].store(true, std::memory_order_release);
        record->uploaded[i].store(false, std::memory_order_relaxed);
    }
    // The directionality pass also fills slot 2 with the RGBX image that comes with the radiosity
    // data. PublishOutputTextures hands that slot out as the shadow mask.
    if (kind == 1)
    {
        if (!TextureOf(record->textures[2]))
        {
            Texture2D* rgbx = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, kGITextureTypeDirectionality);
            record->textures[2] = rgbx != nullptr ? rgbx->GetInstanceID() : 0;
        }
        Texture2D* rgbx = TextureOf(record->textures[2]);
        if (rgbx == nullptr || data->m_RGBXTexture == nullptr ||
            !CopyRGBXImage(*rgbx, *data->m_RGBXTexture, info->atlasOffsetX, info->atlasOffsetY))
            return nullptr;
        // The release store follows the copy, so a thread that reads the flag with acquire and
        // finds it set also sees the new texels. Since uploaded is set right away, readiness of
        // this slot hangs on the dirty flag alone.
        record->dirty[2].store(true, std::memory_order_release);
        record->uploaded[2].store(true, std::memory_order_relaxed);
    }
    Texture2D* texture = TextureOf(record->textures[i]);
    if (texture == nullptr)
        return nullptr;
    // This has to precede taking the address, which must point into the pixel data the texture
    // holds from now on.
    texture->UnshareTextureData();
    ImageReference image;
    if (!texture->GetWritableImageReference(&image, 0, 0))
        return nullptr;
    // An offset of (32, 16) gives the start of row 16 plus 128 bytes.
    return image.GetRow(info->atlasOffsetY) + size_t(info->atlasOffsetX) * 4;
}

void EnlightenRuntimeManager::UpdateProbeSets(SortedHashArray<Hash128>& wanted, const GIProbeSetIndex& index,
    bool flush)
{
    SortedHashArray<Hash128> current = LookupKeys(m_ProbeSetLookup);
    dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
    if (SortedHashArray<Hash128>::Difference(current, wanted, additions, removals) == 0)
        return;
    // A set that cannot be added stays out of the lookup, so the next call tries it again, as with
    // the systems.
    ApplyProbeSetChanges(additions, EntriesOf(m_ProbeSetLookup, removals), index);
    if (!flush)
        return;
    // The queued removals have to run before the probe set data they may refer to is released.
    for (const Hash128& hash : removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        m_DataStore.RemoveProbeSetData(hash);
    }
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(const dynamic_array<Hash128>& additions,
    const dynamic_array<GIHashGuidPair>& removals, const GIProbeSetIndex& index)
{
    // Removals go first. A failed addition is logged or skipped and does not stop the ones after
    // it.
    for (const GIHashGuidPair& entry : removals)
        RemoveProbeSet(entry);
    bool added = false;
    for (const Hash128& hash : additions)
    {
        ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
        if (data == nullptr || data->m_ProbeSetCore == nullptr)
        {
            LogRuntimeError("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(hash).c_str());
            continue;
        }
        if (AddProbeSet(hash, *data, index))
        {
            const Geo::GeoGuid& guid = data->m_ProbeSetCore->id;
            // The lookup stores the id of the core data, while AddProbeSet keys its maps by the
            // guid of the allocated set. RemoveProbeSet uses the stored id for both, so it relies
            // on the two being equal.
            m_ProbeSetLookup.Push(GIHashGuidPair{hash, Hash128(guid.a, guid.b)});
            added = true;
        }
    }
    // The update counter is touched only when the kit's sets really changed, not when every
    // addition failed.
    if ((added || !removals.empty()) && m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& probeSetHash, ProbeSetData& data, const GIProbeSetIndex& index)
{
    const int32_t first = index.FindFirstProbe(probeSetHash);
    // A set that has no place in the light probes is turned away without a message.
    if (first < 0 || m_UpdateManager == nullptr)
        return false;
    const core::string name = Hash128ToString(probeSetHash);
    const int64_t count = data.m_ProbeSetCore->probeCount;
    // The kit writes count records from the first: they must lie inside the output buffer.
    const size_t records = m_ProbeOutputBuffer.size() / kProbeRecordFloats;
    Enlighten::BaseProbeSet* probeSet = count >= 0 && int64_t(first) + count <= int64_t(records)
        ? m_UpdateManager->AllocateProbeSet(data.m_ProbeSetCore, 0,
              data.m_Positions != nullptr ? data.m_Positions->data() : nullptr, 9,
              m_ProbeOutputBuffer.data() + size_t(first) * kProbeRecordFloats, uint32_t(count * 108))
        : nullptr;
    if (probeSet == nullptr)
    {
        LogRuntimeError("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str());
        return false;
    }
    if (!m_UpdateManager->EnqueueAddProbeSet(probeSet))
    {
        // The manager did not take the set, so it is freed directly here. AddSystem instead queues
        // a removal in the same situation.
        m_UpdateManager->FreeProbeSet(probeSet);
        LogRuntimeError("Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
            name.c_str());
        return false;
    }
    m_UpdateManager->EnqueueSetProbeSetEnvironment(probeSet->guid, ToKitGuid(m_EnvironmentGUID));
    const Hash128 guid(probeSet->guid.a, probeSet->guid.b);
    m_ProbeSets[guid] = KitProbeSet{probeSet, 0};
    // m_SystemTable is shared by systems and probe sets, both keyed by guid.
    m_SystemTable[guid] = probeSetHash;
    return true;
}

void EnlightenRuntimeManager::RemoveProbeSet(const GIHashGuidPair& entry)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueRemoveProbeSet(ToKitGuid(entry.guid), 0);
    m_SystemTable.erase(entry.guid);
    m_ProbeSets.erase(entry.guid);
    m_ProbeSetLookup.Erase(entry.hash);
}

// Decides whether the buffer may be resized. Registered sets hold addresses into it, so it is
// rebuilt only when none are left or after all have been taken out. If additions alone are pending
// and sets are registered, it stays where it is.
void EnlightenRuntimeManager::UpdateProbeOutputBuffer(const GIProbeSetIndex& index)
{
    const int32_t count = index.hasLightProbes ? index.probeCount : 0;
    SortedHashArray<Hash128> wanted(kMemTempAlloc);
    for (const HashIndexPair& entry : index.firstProbe)
        wanted.Push(entry.hash);
    SortedHashArray<Hash128> current = LookupKeys(m_ProbeSetLookup);
    dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
    bool resize;
    if (SortedHashArray<Hash128>::Difference(current, wanted, additions, removals) != 0)
    {
        if (!removals.empty())
        {
            // The kit writes into the buffer: every probe set leaves it before it moves.
            SortedHashArray<Hash128> none(kMemTempAlloc);
            // An empty wanted list removes every set, including those that are still wanted. Their
            // data stays in the store because flush is false, so a later UpdateProbeSets can add
            // them again at their new places.
            UpdateProbeSets(none, index, false);
            resize = true;
        }
        else
            resize = m_ProbeOutputBuffer.empty() || m_ProbeSetLookup.empty();
    }
    else
        resize = wanted.empty();
    if (resize)
        ResizeProbeOutputBuffer(count);
}

void EnlightenRuntimeManager::ResizeProbeOutputBuffer(int32_t probeCount)
{
    // Removals still in the queue must have run before the memory moves, or the kit could write to
    // the old address.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // The light probes must not keep reading the buffer where it was.
    DetachProbeOutputBuffer();
    const size_t floats = size_t(std::max(probeCount, 0)) * kProbeRecordFloats;
    m_ProbeOutputBuffer.resize_initialized(floats);
    // Clears the floats that survive the resize too, so no lighting from the former layout is left
    // behind.
    std::fill(m_ProbeOutputBuffer.begin(), m_ProbeOutputBuffer.end(), 0.0f);
}

void EnlightenRuntimeManager::PublishOutputTextures(EnlightenSceneMapping& mapping)
{
    LightmapSettings* settings = GetLightmapSettings();
    dynamic_array<LightmapTextureIDs> ids(kMemTempAlloc);
    // One entry is written per atlas, in atlas order, so a position in the list matches the
    // atlasIndex of the systems. An atlas without output still gets its entry, filled with black,
    // because leaving it out would shift the later ones.
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        const bool valid = atlas.firstSystemId >= 0 && atlas.firstSystemId < mapping.GetSystemCount();
        // The first system can stand for the whole atlas, as systems in one atlas share its
        // texture record.
        const EnlightenSystemInformation* system = valid ? &mapping.GetSystems()[size_t(atlas.firstSystemId)] : nullptr;
        Texture2D* outputs[3] = {};
        for (int32_t kind = 0; kind < 3 && system != nullptr; ++kind)
            outputs[kind] = GetSystemOutputTexture(system->radiositySystemHash, kind);
        if (outputs[0] == nullptr)
            LogRuntimeError("GI output for inputsystem: %s (%s) is missing.",
                Hash128ToString(system != nullptr ? system->inputSystemHash : Hash128()).c_str(),
                Hash128ToString(system != nullptr ? system->radiositySystemHash : Hash128()).c_str());
        LightmapTextureIDs& entry = ids.emplace_back();
        entry.lightmap = outputs[0] != nullptr ? outputs[0]->GetTextureID() : GetBlackTextureID();
        entry.directional = outputs[1] != nullptr ? outputs[1]->GetTextureID() : GetBlackTextureID();
        entry.shadowMask = outputs[2] != nullptr ? outputs[2]->GetTextureID() : GetBlackTextureID();
    }
    if (settings != nullptr)
        settings->SetRealtimeLightmapTextureIDs(ids.data(), int(ids.size()));
}

AtlasedSystem* EnlightenRuntimeManager::FindSystemObject(const Hash128& radiosityHash)
{
    const GIHashGuidPair* pair = m_SystemLookup.Find(radiosityHash);
    if (pair == m_SystemLookup.GetElements().end())
        return nullptr;
    auto found = m_SystemObjects.find(pair->guid);
    return found != m_SystemObjects.end() ? found->second : nullptr;
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& radiosityHash, int32_t kind)
{
    AtlasedSystem* system = FindSystemObject(radiosityHash);
    if (system == nullptr || system->m_AtlasRecord == nullptr || kind < 0 || kind > 2)
        return nullptr;
    return TextureOf(system->m_AtlasRecord->textures[kind]);
}

void EnlightenRuntimeManager::RemoveAll(bool flush)
{
    SortedHashArray<Hash128> none(kMemTempAlloc);
    EnlightenSceneMapping unused;
    // With nothing wanted, all current entries become removals. There are no additions, so the
    // empty mapping is never consulted.
    UpdateSystems(none, unused, flush);
    UpdateProbeSets(none, m_ProbeSetIndex, flush);
}

// True when no texture in use is still dirty or waiting for its first upload, and also when there
// are no systems at all. Slot 1 counts only while the lightmaps mode in use is 1, and a slot
// without a texture is passed over.
bool EnlightenRuntimeManager::AreAllSystemsReady()
{
    for (const auto& entry : m_SystemObjects)
    {
        const AtlasTextureRecord* record = entry.second->m_AtlasRecord;
        if (record == nullptr)
            continue;
        for (int i = 0; i < 3; ++i)
        {
            if (i == 1 && m_LightmapsModeInUse != 1)
                continue;
            if (record->textures[i] == 0)
                continue;
            if (record->dirty[i].load(std::memory_order_acquire) ||
                !record->uploaded[i].load(std::memory_order_relaxed))
                return false;
        }
    }
    return true;
}
