// The runtime's albedo path: queued systems are rendered (at once, or through GPU requests polled
// over later frames), their buffers applied to the kit, and emission colours set directly.
#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/FastAlbedoUpdates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    constexpr const char* kRuntimeAlbedoSource = "Runtime/GI/EnlightenRuntimeManager.cpp";

    // A message without arguments is passed through "%s", so a percent sign in it is printed and
    // not read as a format.
    template<class... Args>
    void LogRuntimeAlbedoError(const char* format, Args... args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::LogFormattedWithMode(kLogModeError, kRuntimeAlbedoSource, __LINE__, 0, "%s", format);
        else
            ::LogFormattedWithMode(kLogModeError, kRuntimeAlbedoSource, __LINE__, 0, format, args...);
    }

    // Rounds to the nearest millisecond, so a budget can count as spent slightly early: 2.6 ms
    // gives 3 and ends a budget of 3.
    int64_t AlbedoElapsedMs(uint64_t startTicks)
    {
        return std::llround(TicksToSeconds(GetHighPrecisionTicks() - startTicks) * 1000.0);
    }

    // A system already queued keeps its place. Applying it once is enough, because ApplyAlbedo
    // reads whatever its buffers hold at that moment.
    void PushUniqueGuid(dynamic_array<Hash128>& queue, const Hash128& guid)
    {
        if (std::find(queue.begin(), queue.end(), guid) == queue.end())
            queue.push_back(guid);
    }

    bool IsAlbedoEmissionWanted()
    {
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr && settings->GetGISettings().UsesRealtimeLightmaps();
    }

    void DeleteAlbedoRequest(GPUAlbedoRequest* request)
    {
        request->Release();
        LUDEX_DELETE(request, kMemGI);
    }
}

// Queues and requests carry the system's guid, while the data store is keyed by a hash derived
// from it, so lookups have to go through this conversion. The result is null for a system without
// data.
RadiosityData* EnlightenRuntimeManager::FindSystemRadiosityData(const Hash128& guid)
{
    return m_DataStore.FindRadiosityData(GetSystemGUIDHash(guid));
}

// False means the budget ran out and the caller may wait. True from the CPU path means the queue
// is empty; from the GPU path it means one sweep over the queue ended in time, and readbacks may
// still be pending.
bool EnlightenRuntimeManager::UpdateAlbedo(int32_t budgetMs, EnlightenSceneMapping& mapping)
{
    const bool emission = IsAlbedoEmissionWanted();
    if (GetGraphicsCaps().supportsAsyncGPUReadback && m_GPUAlbedoEnabled)
        return UpdateAlbedoGPU(budgetMs, mapping, emission);
    return UpdateAlbedoCPU(budgetMs, mapping, emission);
}

// Handles at least one system however small the budget, so the queue shrinks on each call. With a
// budget of 5 ms and three systems of 3 ms each, the check passes at 3 ms, stops at 6 ms and
// returns false with one system left.
bool EnlightenRuntimeManager::UpdateAlbedoCPU(int32_t budgetMs, EnlightenSceneMapping& mapping, bool emission)
{
    if (m_AlbedoQueue.empty())
        return true;
    const uint64_t start = GetHighPrecisionTicks();
    for (;;)
    {
        const Hash128 guid = m_AlbedoQueue.front();
        // The result is not looked at: a system that cannot be rendered leaves the queue like the
        // others and so cannot block those behind it.
        UpdateSystemAlbedoCPU(guid, mapping, emission);
        m_AlbedoQueue.erase(m_AlbedoQueue.begin());
        // A budget spent on the last queued system still leaves no work: the caller must not defer for it.
        if (AlbedoElapsedMs(start) >= budgetMs)
            return m_AlbedoQueue.empty();
        if (m_AlbedoQueue.empty())
            return true;
    }
}

bool EnlightenRuntimeManager::UpdateSystemAlbedoCPU(const Hash128& guid, EnlightenSceneMapping& mapping, bool emission)
{
    RadiosityData* data = FindSystemRadiosityData(guid);
    // Without a request the buffers are filled during this call, so the system can go straight to
    // the apply queue.
    if (data == nullptr || !FastAlbedoUpdates::RenderSystemAlbedo(guid, *data, mapping, emission, nullptr, false))
        return false;
    PushUniqueGuid(m_ApplyQueue, guid);
    return true;
}

// Takes a system through two stages over several calls. The first visit renders it and files a
// request while the system stays queued; later visits poll that request, and when it is finished
// both the request and the queue entry go. A system whose render could not be issued keeps no
// request and is tried again on the next call.
bool EnlightenRuntimeManager::UpdateAlbedoGPU(int32_t budgetMs, EnlightenSceneMapping& mapping, bool emission)
{
    if (m_AlbedoQueue.empty())
        return true;
    const uint64_t start = GetHighPrecisionTicks();
    size_t index = 0;
    while (index < m_AlbedoQueue.size())
    {
        const Hash128 guid = m_AlbedoQueue[index];
        auto found = m_AlbedoRequests.find(guid);
        if (found == m_AlbedoRequests.end())
        {
            GPUAlbedoRequest* request = LUDEX_NEW(GPUAlbedoRequest, kMemGI)();
            request->albedo = LUDEX_NEW(AsyncReadbackRequest, kMemGI)();
            // The choice is fixed when the request is made: a null emission readback later counts
            // as done and tells the finishing step that there is no emission to read, even if the
            // settings have changed in between.
            request->emission = emission ? LUDEX_NEW(AsyncReadbackRequest, kMemGI)() : nullptr;
            RadiosityData* data = FindSystemRadiosityData(guid);
            if (data != nullptr && FastAlbedoUpdates::RenderSystemAlbedo(guid, *data, mapping, emission, request, true))
                m_AlbedoRequests.emplace(guid, request);
            else
                DeleteAlbedoRequest(request);
            ++index;
        }
        else if (FinishGPUAlbedoRequest(guid, *found->second))
        {
            DeleteAlbedoRequest(found->second);
            m_AlbedoRequests.erase(found);
            // The index stays put here, because the erase moves the next system into this slot and
            // advancing would skip it.
            m_AlbedoQueue.erase(m_AlbedoQueue.begin() + ptrdiff_t(index));
        }
        else
            ++index;
        if (AlbedoElapsedMs(start) >= budgetMs)
            return false;
    }
    return true;
}

// True means the readbacks are over, not that they succeeded; the caller then drops the request in
// either case. Only usable results put the system in the apply queue.
bool EnlightenRuntimeManager::FinishGPUAlbedoRequest(const Hash128& guid, GPUAlbedoRequest& request)
{
    // Both readbacks are polled on every call: a pending albedo readback must not hold back the
    // emission readback's progress.
    const bool albedoDone = request.albedo == nullptr || request.albedo->Update(false) == kAsyncReadbackDone;
    const bool emissionDone = request.emission == nullptr || request.emission->Update(false) == kAsyncReadbackDone;
    if (!albedoDone || !emissionDone)
        return false;
    // Looked up afresh because frames may have passed since the request was made, and the system's
    // data may be gone by now.
    RadiosityData* data = FindSystemRadiosityData(guid);
    const bool emission = request.emission != nullptr;
    if (data != nullptr && FastAlbedoUpdates::FinishGPUAlbedoReadback(*data, request, emission))
        PushUniqueGuid(m_ApplyQueue, guid);
    return true;
}

// Leaves the albedo queue alone: systems still in it get a new request on the next GPU pass.
void EnlightenRuntimeManager::ReleaseAlbedoRequests()
{
    for (auto& entry : m_AlbedoRequests)
        DeleteAlbedoRequest(entry.second);
    m_AlbedoRequests.clear();
}

// Converts the system's material data into kit buffers and queues a command that hands those
// buffers to the system. Every pointer is checked before the first kit call, so a false return has
// changed nothing and the caller can try again later.
bool EnlightenRuntimeManager::ApplyAlbedo(const Hash128& guid)
{
    const Hash128 radiosityHash = GetSystemGUIDHash(guid);
    RadiosityData* data = m_DataStore.FindRadiosityData(radiosityHash);
    if (data == nullptr)
    {
        LogRuntimeAlbedoError("Failed to apply albedo. SystemCoreData %s not found.",
            Hash128ToString(radiosityHash).c_str());
        return false;
    }
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || data->m_MaterialData == nullptr ||
        m_UpdateManager == nullptr)
    {
        LogRuntimeAlbedoError("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
            static_cast<void*>(albedo), static_cast<void*>(emissive), static_cast<void*>(workspace),
            static_cast<void*>(data->m_MaterialData));
        return false;
    }
    // Both buffers are brought up to date before the command is queued, so the system is not
    // pointed at stale contents.
    Enlighten::UpdateAlbedoBuffer(workspace, data->m_MaterialData, albedo);
    Enlighten::UpdateEmissiveBuffer(workspace, data->m_MaterialData, emissive);
    const Enlighten::SystemAlbedoData record{nullptr, nullptr, albedo, emissive, nullptr, true};
    m_UpdateManager->EnqueueCommand(
        new Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>(ToKitGuid(guid),
            &Enlighten::BaseSystem::SetAlbedoData, record));
    return true;
}

// Returns false only when there was nothing to apply on entry; a pass that stops at a failure
// still returns true. At least one system is tried whatever the budget.
bool EnlightenRuntimeManager::ApplyAlbedoQueue(int32_t budgetMs)
{
    if (m_ApplyQueue.empty())
        return false;
    const uint64_t start = GetHighPrecisionTicks();
    while (!m_ApplyQueue.empty())
    {
        if (!ApplyAlbedo(m_ApplyQueue.front()))
        {
            // It stays first and is tried again next frame: its data and buffers change only on this
            // thread, so retrying within the frame would spin out the budget logging the same error.
            LogRuntimeAlbedoError("Failed to issue albedo update.");
            break;
        }
        m_ApplyQueue.erase(m_ApplyQueue.begin());
        if (AlbedoElapsedMs(start) >= budgetMs)
            break;
    }
    // Cube maps are refreshed once, after the last waiting system, and not after each partial
    // pass. The manager cannot be null here: the queue empties only through successful applies,
    // and those require it.
    if (m_ApplyQueue.empty())
        m_UpdateManager->EnqueueUpdateAllCubeMaps();
    // Counts passes, not systems. GetGITextureHash mixes this value into the keys of albedo and
    // emissive textures, so a pass gives them new keys.
    ++m_AlbedoAppliedCounter;
    return true;
}

// Tells the caller whether to hold back its later work until more albedo is ready. The queue
// length is taken before the update and compared with that of the previous call, so progress shows
// one call later.
bool EnlightenRuntimeManager::DeferAfterAlbedo(int32_t budgetMs, EnlightenSceneMapping& mapping)
{
    const int32_t pending = int32_t(m_AlbedoQueue.size());
    const int32_t previous = m_PreviousAlbedoPending;
    m_PreviousAlbedoPending = pending;
    if (UpdateAlbedo(budgetMs, mapping))
        return false;
    const int32_t deferrals = m_AlbedoDeferrals++;
    // Waiting goes on while the queue shrinks, or for the first four deferrals. With the count at
    // 0 and a queue stuck at 6, four calls return true and the fifth returns false and clears the
    // count. Deferrals made while the queue shrank count as well, so after a long shrinking run
    // the first stalled call ends the wait.
    if (pending < previous || deferrals < 4)
        return true;
    m_AlbedoDeferrals = 0;
    return false;
}

// Writes the colour straight into the system's radiosity data and queues only the apply step, so
// no albedo render is needed. It returns false, with nothing queued, when the renderer is not in
// the scene mapping or its system has no data.
bool EnlightenRuntimeManager::SetRendererEmissionColor(Renderer& renderer, const ColorRGBAf& color)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.FindRenderer(renderer.GetInstanceID());
    if (record == nullptr)
        return false;
    const Hash128 guid = mapping.GetRendererInputSystemHash(renderer.GetInstanceID());
    RadiosityData* data = FindSystemRadiosityData(guid);
    if (data == nullptr || !FastAlbedoUpdates::SetEmissionColor(record->instanceHash, *data, color))
        return false;
    PushUniqueGuid(m_ApplyQueue, guid);
    return true;
}
