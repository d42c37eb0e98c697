/*
 * Turns the particles of a frame's particle system renderers into vertex and index data, on device
 * jobs when a job queue exists and on the calling thread otherwise. ScheduleParticleGeometryJobs
 * plans three batches (trails, geometry with 16-bit indices, meshes with 32-bit indices), fixing
 * byte offsets in the renderers' outputs before any buffer is chosen, then submits the batches
 * that hold jobs. A queued job that reads particles holds a reference on them, which its job
 * function drops after writing. Buffers come from a pool that notes its misses during a frame and
 * grows in OnDeviceFrame. SyncParticleGeometryJobs waits for the handles given out, and Shutdown
 * calls it before deleting buffers.
 */
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTrails.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Rounds up by division, not by masking, because vertex strides need not be powers of two: 100
    // aligned to 24 gives (100 + 23) / 24 = 5, so 120. An alignment of 0 or 1 returns the value
    // unchanged, which also avoids dividing by zero.
    size_t GeometryAlignUp(size_t value, size_t alignment)
    {
        return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
    }

    // The block handed to the device job service: this header, the job items, then the records.
    struct ParticleGeometryBatchHeader
    {
        int32_t count;
        ParticleGeometryJobData* records;
    };
    // The header size rounded up to 16, so the items stay 16-byte aligned in a block allocated
    // with that alignment. Job callbacks receive the items pointer and subtract this constant to
    // find the header, so allocation and lookup must use the same value.
    constexpr size_t kBatchItemsOffset = (sizeof(ParticleGeometryBatchHeader) + 15) & ~size_t(15);

    ParticleGeometryBatchHeader* BatchFromItems(void* items)
    {
        return reinterpret_cast<ParticleGeometryBatchHeader*>(static_cast<uint8_t*>(items) - kBatchItemsOffset);
    }

    // Runs one job of a geometry batch; userData is the batch's items pointer, and item and record
    // share the index. A job touches no record but its own, so jobs of one batch do not depend on
    // each other's order.
    void ParticleGeometryJobFunc(void* userData, unsigned index)
    {
        GeometryJobItem* items = static_cast<GeometryJobItem*>(userData);
        ParticleGeometryBatchHeader* batch = BatchFromItems(userData);
        const GeometryJobItem& item = items[index];
        ParticleGeometryJobData& job = batch->records[index];
        // A record without particles marks the shared quad index job planned by PlanQuadIndexJob.
        // Its item holds six indices per quad, hence the division, and there is no reference to
        // drop.
        if (job.particles == nullptr)
        {
            if (item.indices != nullptr)
                WriteParticleQuadIndices(static_cast<uint16_t*>(item.indices), item.indexCount / 6);
            return;
        }
        // Without vertex memory the generation is skipped, but the release below still runs, as
        // the reference taken at planning must be dropped either way.
        if (item.vertices != nullptr)
            GenerateParticleGeometry(job, static_cast<uint8_t*>(item.vertices), static_cast<uint8_t*>(item.indices));
        ReleaseParticleGeometryJob(job);
    }

    // Frees a whole batch from its items pointer, for geometry and trail batches alike. It runs no
    // destructors, so the records must have been released by their jobs before this.
    void FreeParticleGeometryBatch(void* userData)
    {
        LUDEX_FREE(kMemTempJobAlloc, BatchFromItems(userData));
    }

    // The trail batch has the same shape: this header, the job items, then the trail records.
    struct ParticleTrailBatchHeader
    {
        int32_t count;
        ParticleTrailJobData* records;
    };
    // Both batch kinds place their items at kBatchItemsOffset, which is what lets
    // FreeParticleGeometryBatch serve the trail batch too. A trail header that outgrew the offset
    // would overlap the first item.
    static_assert(sizeof(ParticleTrailBatchHeader) <= kBatchItemsOffset, "trail header fits the item offset");

    // Drops the trail job's reference. When Release reports the last one, the particles are
    // destroyed here and the module data with them: the modules have no count of their own in this
    // code and live as long as the particles. The pointers are cleared at the end, so a second
    // call does nothing.
    void ReleaseParticleTrailJob(ParticleTrailJobData& job)
    {
        if (job.particles != nullptr && job.particles->Release())
        {
            job.particles->~ParticleSystemParticles();
            FreeWithLabel(job.particles, job.memLabel);
            if (job.moduleData)
            {
                job.moduleData->~ParticleSystemModuleSet();
                FreeWithLabel(job.moduleData, job.memLabel);
            }
        }
        job.particles = nullptr;
        job.moduleData = nullptr;
    }

    void ParticleTrailJobFunc(void* userData, unsigned index)
    {
        GeometryJobItem* items = static_cast<GeometryJobItem*>(userData);
        ParticleTrailBatchHeader* batch = reinterpret_cast<ParticleTrailBatchHeader*>(
            static_cast<uint8_t*>(userData) - kBatchItemsOffset);
        const GeometryJobItem& item = items[index];
        ParticleTrailJobData& job = batch->records[index];
        if (item.vertices != nullptr)
            GenerateParticleTrails(job, static_cast<uint8_t*>(item.vertices), item.vertexCount);
        ReleaseParticleTrailJob(job);
    }

    // Handles given out for particle geometry since the last frame boundary (main thread).
    dynamic_array<int32_t>& PendingGeometryHandles()
    {
        // Built on first use and kept for the life of the program; entries stay until
        // SyncParticleGeometryJobs has waited for them.
        static dynamic_array<int32_t> handles(kMemParticles);
        return handles;
    }

    // Runs a batch on the calling thread: measures it, maps the buffers, gives the items their
    // addresses, runs the jobs, ends the writes and frees the batch. Neither the items nor the
    // block may be touched after it returns. A null buffer leaves the matching item pointers null.
    void RunParticleGeometryJobsInline(GfxDevice& device, GeometryJobItem* items, int32_t count,
        GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer, void (*jobFunc)(void*, unsigned) = &ParticleGeometryJobFunc,
        void* vertexMapped = nullptr, void* indexMapped = nullptr)
    {
        // The total has to be known before mapping. Each item starts at a multiple of its own
        // stride: 16 vertices of 24 bytes end at 384, and a following item with stride 36 starts
        // at 396.
        size_t vertexBytes = 0, indexBytes = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            vertexBytes = GeometryAlignUp(vertexBytes, items[i].vertexStride) +
                size_t(items[i].vertexCount) * items[i].vertexStride;
            indexBytes = GeometryAlignUp(indexBytes, items[i].indexStride) +
                size_t(items[i].indexCount) * items[i].indexStride;
        }
        // A buffer handed out mapped is written where it is mapped.
        uint8_t* vertexBase = vertexBuffer
            ? static_cast<uint8_t*>(vertexMapped ? vertexMapped : device.BeginBufferWrite(vertexBuffer, 0, vertexBytes))
            : nullptr;
        uint8_t* indexBase = indexBuffer
            ? static_cast<uint8_t*>(indexMapped ? indexMapped : device.BeginBufferWrite(indexBuffer, 0, indexBytes))
            : nullptr;
        // The same placement rule as in the Plan functions, which have already written these
        // offsets into the renderers' outputs. If the two differed, draws would read from the
        // wrong place.
        size_t vertexOffset = 0, indexOffset = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GeometryJobItem& item = items[i];
            item.vertices = item.indices = nullptr;
            if (item.vertexCount != 0 && vertexBase)
            {
                vertexOffset = GeometryAlignUp(vertexOffset, item.vertexStride);
                item.vertices = vertexBase + vertexOffset;
                vertexOffset += size_t(item.vertexCount) * item.vertexStride;
            }
            if (item.indexCount != 0 && indexBase)
            {
                indexOffset = GeometryAlignUp(indexOffset, item.indexStride);
                item.indices = indexBase + indexOffset;
                indexOffset += size_t(item.indexCount) * item.indexStride;
            }
        }
        for (int32_t i = 0; i < count; ++i)
            jobFunc(items, unsigned(i));
        // The write is ended for buffers that came already mapped as well, with the bytes really
        // placed rather than the size measured above.
        if (vertexBase)
            device.EndBufferWrite(vertexBuffer, vertexOffset);
        if (indexBase)
            device.EndBufferWrite(indexBuffer, indexOffset);
        FreeParticleGeometryBatch(items);
    }

    // ---- Buffer pool ----
    // A pooled buffer is not kept mapped between frames: the GL ES device flushes and unmaps a write
    // only at EndBufferWrite and may not draw from a mapped buffer, so each job maps the range it
    // writes. The frame step runs on the main thread once last frame's jobs are done, not as a device
    // frame callback, whose second phase runs on the render thread while these buffers are created,
    // written and deleted through the client (which stages their writes) on the main thread.
    struct PoolEntry
    {
        GfxBuffer* buffer = nullptr;
        // One mark per frame parity, set when the buffer is handed out, so that two batches of the
        // same frame never share a pooled buffer.
        bool used[2] = {false, false};
    };

    // The desired size and count are targets: Acquire raises them on a miss, and OnDeviceFrame
    // creates buffers until the entries meet them. They do not shrink until Shutdown resets them.
    struct PoolKind
    {
        dynamic_array<PoolEntry> entries{kMemDynamicArray};
        size_t desiredSize = 0;
        size_t desiredCount = 1;
    };

    struct PoolState
    {
        std::mutex lock;
        // Indexed by the buffer kind minus one, which is why callers reject other kinds before
        // indexing and creation passes the index plus one.
        PoolKind kinds[2];
        // Buffers replaced by larger ones: deleted at the next frame boundary.
        dynamic_array<GfxBuffer*> retired{kMemParticles};
        int parity = 0;
        bool initialised = false;

        PoolState()
        {
            kinds[0].desiredSize = 32768;
            kinds[1].desiredSize = 8192;
        }
    };

    PoolState& Pool()
    {
        static PoolState state;
        return state;
    }

    // Creates a buffer for the pool; the index stride of 2 means 16-bit indices. The result may be
    // null, and an entry may hold that null: Acquire skips it and OnDeviceFrame tries to create it
    // again.
    GfxBuffer* CreatePoolBuffer(GfxDevice& device, int kind, size_t bytes)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.target = kind == ParticleGeometryBufferPool::kVertex ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
        desc.stride = kind == ParticleGeometryBufferPool::kIndex ? 2 : 0;
        desc.usage = 2;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer)
            device.UpdateBuffer(buffer, nullptr, 0);
        return buffer;
    }

    // Creates one buffer of each kind on first use, matching the starting desiredCount of 1. The
    // caller must hold the pool lock.
    void InitialisePool(GfxDevice& device, PoolState& pool)
    {
        if (pool.initialised)
            return;
        pool.initialised = true;
        for (int k = 0; k < 2; ++k)
        {
            PoolEntry entry;
            entry.buffer = CreatePoolBuffer(device, k + 1, pool.kinds[k].desiredSize);
            pool.kinds[k].entries.push_back(entry);
        }
    }
}

namespace ParticleGeometryBufferPool
{
    // Returns the first buffer of this kind that is large enough and not yet handed out this
    // frame, or null. The pool keeps ownership. A miss creates nothing at once; it raises the
    // targets for the next OnDeviceFrame, and the caller falls back to AcquireFrameBuffer for this
    // frame.
    GfxBuffer* Acquire(GfxDevice& device, int kind, size_t bytes)
    {
        if (kind != kVertex && kind != kIndex)
            return nullptr;
        if (!device.CanRenderInFrame())
            return nullptr;
        PoolState& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        InitialisePool(device, pool);
        PoolKind& k = pool.kinds[kind - 1];
        // Tells apart the two reasons for a miss: no unused buffer at all asks for one more entry,
        // while an unused buffer that is too small does not raise the count.
        bool anyFree = false;
        for (PoolEntry& entry : k.entries)
        {
            if (entry.used[pool.parity] || entry.buffer == nullptr)
                continue;
            anyFree = true;
            if (entry.buffer->GetDesc().size < bytes)
                continue;
            entry.used[pool.parity] = true;
            return entry.buffer;
        }
        if (!anyFree)
            k.desiredCount += 1;
        if (!k.entries.empty() && k.entries[0].buffer && k.entries[0].buffer->GetDesc().size < bytes)
        {
            // Rounds the request up to a power of 1.5, so slowly growing requests do not replace
            // the buffers every frame. For 40000 bytes the logarithm is about 26.1, the power 27,
            // and the new size 56815. The max keeps an earlier, larger target.
            const double power = std::ceil(std::log(double(bytes)) / std::log(1.5));
            k.desiredSize = std::max(k.desiredSize, size_t(std::pow(1.5, power)));
        }
        return nullptr;
    }

    // The fallback for a pool miss. Where the buffer comes already mapped, its address goes to the
    // caller through mapped, and the jobs must write there instead of mapping the range again. The
    // minimum of 16 keeps an empty request from asking for a zero-sized buffer.
    GfxBuffer* AcquireFrameBuffer(GfxDevice& device, int kind, size_t bytes, void** mapped)
    {
        const DynamicVBOChunkBuffer record = GetDynamicFrameBuffer(device,
            kind == kVertex ? kDynamicVBOVertex : kDynamicVBOIndex, std::max<size_t>(bytes, 16));
        if (mapped)
            *mapped = record.mapped;
        return record.buffer;
    }

    // Creates a buffer of 32-bit indices for one frame. It goes straight onto the retired list, so
    // the next OnDeviceFrame deletes it and the caller must not. It returns null when the device
    // cannot render in the frame or creation fails.
    GfxBuffer* AcquireWideIndexBuffer(GfxDevice& device, size_t bytes)
    {
        if (!device.CanRenderInFrame())
            return nullptr;
        GfxBufferDesc desc;
        desc.size = std::max<size_t>(bytes, 16);
        desc.target = kGfxBufferTargetIndex;
        desc.stride = 4;
        desc.usage = 2;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return nullptr;
        device.UpdateBuffer(buffer, nullptr, 0);
        PoolState& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        // OnDeviceFrame returns early while the pool is not initialised, so without this call a
        // frame with nothing but wide meshes would leave its buffers on the retired list.
        InitialisePool(device, pool);
        pool.retired.push_back(buffer);
        return buffer;
    }

    // The frame step: deletes what was retired earlier, brings the entries up to the target size
    // and count, and opens the new frame's use marks.
    void OnDeviceFrame(GfxDevice& device)
    {
        PoolState& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.initialised)
            return;
        // Deleting comes before the loop that retires replaced buffers. A buffer replaced in this
        // call therefore lives until the next one, since the last frame's draws may still use it.
        for (GfxBuffer* buffer : pool.retired)
            device.DeleteBuffer(buffer);
        pool.retired.clear();
        for (int kind = 0; kind < 2; ++kind)
        {
            PoolKind& k = pool.kinds[kind];
            for (PoolEntry& entry : k.entries)
                if (entry.buffer == nullptr || entry.buffer->GetDesc().size < k.desiredSize)
                {
                    if (entry.buffer)
                        pool.retired.push_back(entry.buffer);
                    entry.buffer = CreatePoolBuffer(device, kind + 1, k.desiredSize);
                    // The replacement has not been handed out in either frame, so the marks of the
                    // old buffer must not carry over.
                    entry.used[0] = entry.used[1] = false;
                }
            while (k.entries.size() < k.desiredCount)
            {
                PoolEntry entry;
                entry.buffer = CreatePoolBuffer(device, kind + 1, k.desiredSize);
                k.entries.push_back(entry);
            }
        }
        // Flips first, then clears the marks of the parity that has just become current, so every
        // entry can be handed out again. Clearing before the flip would wipe the marks of the
        // frame that just ended instead.
        pool.parity ^= 1;
        for (PoolKind& k : pool.kinds)
            for (PoolEntry& entry : k.entries)
                entry.used[pool.parity] = false;
    }

    void ReleaseBeforeDeviceDestroy()
    {
        if (!IsNullGfxDevice())
            Shutdown(GetGfxDevice());
    }

    // Waits for the jobs, then for the device, then deletes every pooled and retired buffer. The
    // jobs come first because they may still be writing into these buffers.
    void Shutdown(GfxDevice& device)
    {
        SyncParticleGeometryJobs();
        PoolState& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        // The last frames' draws may still read the buffers.
        if (pool.initialised)
            device.WaitOnCPUFence(device.InsertCPUFence());
        for (GfxBuffer* buffer : pool.retired)
            device.DeleteBuffer(buffer);
        pool.retired.clear();
        for (PoolKind& k : pool.kinds)
        {
            for (PoolEntry& entry : k.entries)
                if (entry.buffer)
                    device.DeleteBuffer(entry.buffer);
            k.entries.clear();
        }
        // Back to the numbers the PoolState constructor sets, so a later Acquire can build the
        // pool anew. A change to the defaults must be made in both places.
        pool.kinds[0].desiredSize = 32768;
        pool.kinds[1].desiredSize = 8192;
        pool.kinds[0].desiredCount = pool.kinds[1].desiredCount = 1;
        pool.parity = 0;
        pool.initialised = false;
    }

    size_t GetDesiredSize(int kind)
    {
        return kind == kVertex || kind == kIndex ? Pool().kinds[kind - 1].desiredSize : 0;
    }

    size_t GetDesiredCount(int kind)
    {
        return kind == kVertex || kind == kIndex ? Pool().kinds[kind - 1].desiredCount : 0;
    }
}

// Takes one block for all arrays: colours, then optional frames, then optional sort records. The
// count is rounded up to four, so each array's size is a multiple of 16 bytes and the next one
// starts 16-byte aligned. Five particles with both options need 8 * 4 + 8 * 4 + 8 * 8 = 128 bytes.
// A count of zero allocates nothing.
void ParticleGeometryScratch::Allocate(uint32_t particleCount, bool withFrames, bool withSortRecords)
{
    count = particleCount;
    if (particleCount == 0)
        return;
    const size_t n4 = RoundUpToFour(particleCount);
    const size_t bytes = n4 * 4 + (withFrames ? n4 * 4 : 0) + (withSortRecords ? n4 * 8 : 0);
    block = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    uint8_t* p = static_cast<uint8_t*>(block);
    colors = reinterpret_cast<ColorRGBA32*>(p);
    p += n4 * 4;
    if (withFrames)
    {
        frames = reinterpret_cast<float*>(p);
        // Only the frames are cleared. The colours and sort records hold no usable values until
        // PrepareJobParams fills them.
        std::memset(frames, 0, n4 * 4);
        p += n4 * 4;
    }
    if (withSortRecords)
        sortRecords = reinterpret_cast<ParticleSortRecord*>(p);
}

// Frees the shared block once and clears all pointers into it, so calling it again, or after an
// empty Allocate, does nothing.
void ParticleGeometryScratch::Free()
{
    if (block)
        LUDEX_FREE(kMemTempJobAlloc, block);
    block = nullptr;
    colors = nullptr;
    frames = nullptr;
    sortRecords = nullptr;
}

// Completes the parameters before any vertex is written: sort order, colours, and the fixed axes
// in view space. It must run once per job, because cameraVelocity is rotated in place and a second
// call would rotate it again.
void PrepareJobParams(ParticleGeometryParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, const ParticleSystemModuleSet* modules, ParticleGeometryScratch& scratch)
{
    const Matrix4x4f& view = params.viewMatrix;
    params.cameraVelocity = view.MultiplyVector3(params.cameraVelocity);
    if (settings.sortMode != kParticleSortNone && scratch.sortRecords)
        SortParticles(params, particles, scratch.count, settings.sortMode, scratch.sortRecords);
    if (scratch.colors)
    {
        if (modules)
            ParticleSystem::UpdateRenderModules(*modules, particles, scratch.colors,
                (params.flags & kParticleFlagLinearColors) != 0);
        else
            std::memcpy(static_cast<void*>(scratch.colors), particles.color.data(),
                RoundUpToFour(scratch.count) * sizeof(ColorRGBA32));
    }
    // The default axes span the horizontal XZ plane. The vertical mode below replaces both of
    // them, and either pair is turned into view space afterwards.
    params.fixedAxisA = Vector3f(-1.0f, 0.0f, 0.0f);
    params.fixedAxisB = Vector3f(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderVertical)
    {
        const Vector3f c = view.GetAxisZ();
        // This vector is horizontal and at right angles to c, as c.z * c.x - c.x * c.z is 0. For c
        // = (0, 0.6, 0.8) it is (0.8, 0, 0), which scales to (1, 0, 0). When c points straight up
        // or down it has no length, and the axis becomes zero instead of being divided by zero.
        const Vector3f a(c.z, 0.0f, -c.x);
        const float sq = SqrMagnitude(a);
        params.fixedAxisA = sq > 1e-30f ? a * (1.0f / std::sqrt(sq)) : Vector3f(0.0f, 0.0f, 0.0f);
        params.fixedAxisB = Vector3f(0.0f, 1.0f, 0.0f);
    }
    params.fixedAxisA = view.MultiplyVector3(params.fixedAxisA);
    params.fixedAxisB = view.MultiplyVector3(params.fixedAxisB);
    // The setting from 0 to 1 maps to an angle from 0 to 90 degrees, converted to radians by
    // 0.017453292. A value of 0 gives 1, and 1 gives about 0. Billboards scale the result by the
    // square root of one half, so 0.5 gives about 0.5 for them and 0.707 for other modes.
    params.normalBend = std::cos(settings.normalDirection * 90.0f * 0.017453292f) *
        (settings.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
}

// Gives back the reference held on each mesh's data and empties the list. It walks all slots, not
// just the first meshCount, and leaves them null, so a repeated call releases nothing twice.
void ParticleGeometryMeshList::Release()
{
    for (ParticleGeometryMeshEntry& entry : meshes)
    {
        if (entry.data)
            entry.data->Release();
        entry = ParticleGeometryMeshEntry();
    }
    meshCount = 0;
    totalVertices = totalIndices = 0;
    indexFormat = 0;
}

// Writes one job's vertices, and for meshes its indices too, into memory reserved at planning. The
// particle count may have changed since then, so the smaller of the reserved and live counts is
// generated; writing more would run past the reserved range. References are left to the caller.
void GenerateParticleGeometry(ParticleGeometryJobData& job, uint8_t* vertexOut, uint8_t* indexOut)
{
    if (job.particles == nullptr || vertexOut == nullptr)
        return;
    const ParticleSystemParticles& ps = *job.particles;
    const uint32_t live = uint32_t(ps.array_size());
    const uint32_t count = std::min(job.particleCount, live);
    const ParticleSystemModuleSet* modules = job.moduleData;
    const bool withFrames = modules && modules->uv.enabled &&
        (modules->uv.tilesX > 1 || modules->uv.tilesY > 1 || modules->uv.mode == 1);
    ParticleGeometryScratch scratch;
    // Colours are computed for every live particle; the sort and the quads cover the reserved ones.
    scratch.Allocate(live, withFrames, job.settings.sortMode != kParticleSortNone);
    // Allocate has just set this to the live count, for which the arrays are sized. It is lowered
    // here so that the steps below stop at the reserved particles.
    scratch.count = count;
    PrepareJobParams(job.params, job.settings, ps, modules, scratch);
    if (scratch.frames && modules)
        modules->uv.Update(ps, scratch.frames, job.meshes.meshCount);
    // A filled mesh list decides the path, whatever the render mode says. This exit has to free
    // the scratch block itself.
    if (job.meshes.meshCount > 0)
    {
        GenerateMeshParticles(job.meshes, job.params, ps, count, scratch, job.settings, modules, vertexOut, indexOut);
        scratch.Free();
        return;
    }
    if (job.settings.renderMode <= kParticleRenderVertical)
        GenerateParticleQuads(vertexOut, job.params, job.settings, modules, ps, count, scratch);
    // Quads reserved but no longer backed by particles collapse to nothing.
    const size_t written = RoundUpToFour(count) * 4 * job.settings.vertexStride;
    const size_t reserved = RoundUpToFour(job.particleCount) * 4 * job.settings.vertexStride;
    if (reserved > written)
        std::memset(vertexOut + written, 0, reserved - written);
    scratch.Free();
}

// Drops what a geometry record holds. The mesh list goes first, ahead of the early return, so it
// is released even for a record without particles. The last particle reference takes the module
// data with it, as in ReleaseParticleTrailJob.
void ReleaseParticleGeometryJob(ParticleGeometryJobData& job)
{
    job.meshes.Release();
    if (job.particles == nullptr)
        return;
    if (job.particles->Release())
    {
        job.particles->~ParticleSystemParticles();
        FreeWithLabel(job.particles, job.memLabel);
        if (job.moduleData)
        {
            job.moduleData->~ParticleSystemModuleSet();
            FreeWithLabel(job.moduleData, job.memLabel);
        }
    }
    job.particles = nullptr;
    job.moduleData = nullptr;
}

namespace
{
    // Hands the trail batch to the job service (or runs it here without workers) and tells each
    // output where its strip is; frees the batch when it holds no job.
    void ScheduleParticleTrailJobs(GfxDevice& device, void* block, GeometryJobItem* items, int32_t jobs, size_t bytes,
        const dynamic_array<ParticleRenderOutput*>& outputs)
    {
        if (jobs == 0)
        {
            LUDEX_FREE(kMemTempJobAlloc, block);
            return;
        }
        GfxBuffer* buffer = ParticleGeometryBufferPool::Acquire(device, ParticleGeometryBufferPool::kVertex, bytes);
        void* mapped = nullptr;
        if (buffer == nullptr)
            buffer = ParticleGeometryBufferPool::AcquireFrameBuffer(device, ParticleGeometryBufferPool::kVertex, bytes,
                &mapped);
        // A handle of -1 in an output means there is no job to wait for, which is how it stays
        // when the jobs run inline.
        int32_t handle = -1;
        if (!JobQueueExists())
            RunParticleGeometryJobsInline(device, items, jobs, buffer, nullptr, &ParticleTrailJobFunc, mapped);
        else
        {
            GeometryJobSlots& slots = GetGeometryJobSlots();
            handle = slots.AllocateHandle();
            const GeometryJobBufferDesc vertexDesc{buffer, 0, mapped};
            const GeometryJobBufferDesc indexDesc{nullptr, 0, nullptr};
            slots.ScheduleForEach(device, handle, &ParticleTrailJobFunc, &FreeParticleGeometryBatch, nullptr, items,
                jobs, &vertexDesc, &indexDesc);
            if (handle < 0)
            {
                // No job will run to drop the references, so they are dropped here and the block
                // is freed by hand. The vertex counts are zeroed because the strips were never
                // written.
                ParticleTrailBatchHeader* batch = static_cast<ParticleTrailBatchHeader*>(block);
                for (int32_t i = 0; i < jobs; ++i)
                    ReleaseParticleTrailJob(batch->records[i]);
                LUDEX_FREE(kMemTempJobAlloc, block);
                for (ParticleRenderOutput* output : outputs)
                    output->trailVertexCount = 0;
                return;
            }
            PendingGeometryHandles().push_back(handle);
        }
        for (ParticleRenderOutput* output : outputs)
        {
            output->trailJobHandle = handle;
            output->trailVertexBuffer = buffer;
        }
    }
}

namespace
{
    // Instanced mesh particles: one record per particle written into staging memory and uploaded
    // into the renderer's instance buffer. This runs on the scheduling thread, as the device has no
    // buffer-job service; the records are in place before any draw. The particles drawn.
    uint32_t RunInstancedMeshJob(ParticleSystemRenderer& renderer, ParticleGeometryJobData& job,
        ParticleRenderOutput& output, uint32_t count)
    {
        GfxBuffer* buffer = renderer.GetInstanceBuffer();
        const uint32_t stride = job.meshes.instanceStride;
        if (buffer == nullptr || stride == 0 || job.meshes.meshCount == 0)
        {
            job.meshes.Release();
            return 0;
        }
        const size_t bytes = size_t(count) * stride;
        uint8_t* staging = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        std::memset(staging, 0, bytes);
        GenerateParticleGeometry(job, staging);
        GetGfxDevice().SetComputeBufferData(buffer, staging, bytes, 0);
        LUDEX_FREE(kMemTempJobAlloc, staging);
        output.instanced = true;
        output.instanceBuffer = buffer;
        // The output takes its copies of the mesh values, and PrepareInstancedMeshes reads the
        // list, before Release empties it.
        output.meshCount = job.meshes.meshCount;
        output.meshHasColors = job.meshes.meshHasColors;
        std::memcpy(output.uvShift, job.meshes.uvShift, sizeof(output.uvShift));
        renderer.PrepareInstancedMeshes(job.meshes, output);
        job.meshes.Release();
        return count;
    }
}

namespace
{
    // The frame's geometry and trail batches as they are filled, renderer by renderer.
    struct GeometryJobPlan
    {
        void* block = nullptr;
        ParticleGeometryBatchHeader* batch = nullptr;
        GeometryJobItem* items = nullptr;
        void* trailBlock = nullptr;
        ParticleTrailBatchHeader* trailBatch = nullptr;
        GeometryJobItem* trailItems = nullptr;
        dynamic_array<ParticleRenderOutput*> trailOutputs;
        dynamic_array<ParticleRenderOutput*> quadOutputs;
        dynamic_array<ParticleRenderOutput*> meshOutputs;
        // Running totals that serve as the next free offset in each buffer while planning, and as
        // the sizes to ask for when submitting.
        size_t trailBytes = 0, vertexBytes = 0, indexBytes = 0;
        uint32_t maxQuads = 0;
        // The next free slot of the batch, shared by items and records. A slot is filled first and
        // counted last, so a renderer that ends up drawing nothing leaves its slot to the next
        // one.
        int32_t jobs = 0, trailJobs = 0;
        // Mesh jobs with 32-bit indices: a batch of their own, with its own buffers.
        void* wideBlock = nullptr;
        ParticleGeometryBatchHeader* wideBatch = nullptr;
        GeometryJobItem* wideItems = nullptr;
        dynamic_array<ParticleRenderOutput*> wideOutputs;
        size_t wideVertexBytes = 0, wideIndexBytes = 0;
        int32_t wideJobs = 0;
        // A system's update was folded in here: the renderers' bounds are out of date.
        bool foldedUpdate = false;

        GeometryJobPlan()
            : trailOutputs(kMemTempAlloc)
            , quadOutputs(kMemTempAlloc)
            , meshOutputs(kMemTempAlloc)
            , wideOutputs(kMemTempAlloc)
        {
        }
    };

    // A geometry batch block: its header, count job items, then count records.
    void* AllocateGeometryBatch(int32_t count, ParticleGeometryBatchHeader*& batch, GeometryJobItem*& items)
    {
        const size_t itemsBytes = GeometryAlignUp(sizeof(GeometryJobItem) * size_t(count), 16);
        const size_t bytes = kBatchItemsOffset + itemsBytes + sizeof(ParticleGeometryJobData) * size_t(count);
        void* block = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
        batch = static_cast<ParticleGeometryBatchHeader*>(block);
        items = reinterpret_cast<GeometryJobItem*>(static_cast<uint8_t*>(block) + kBatchItemsOffset);
        batch->records = reinterpret_cast<ParticleGeometryJobData*>(
            static_cast<uint8_t*>(block) + kBatchItemsOffset + itemsBytes);
        batch->count = 0;
        return block;
    }

    // Room for a job item and a record per renderer, and one more for the shared quad indices.
    void AllocateGeometryBatches(GeometryJobPlan& plan, int32_t count)
    {
        plan.block = AllocateGeometryBatch(count + 1, plan.batch, plan.items);

        // The trail batch: count job items and records.
        const size_t trailItemsBytes = GeometryAlignUp(sizeof(GeometryJobItem) * size_t(count), 16);
        plan.trailBlock = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc,
            kBatchItemsOffset + trailItemsBytes + sizeof(ParticleTrailJobData) * size_t(count), 16);
        plan.trailBatch = static_cast<ParticleTrailBatchHeader*>(plan.trailBlock);
        plan.trailItems = reinterpret_cast<GeometryJobItem*>(
            static_cast<uint8_t*>(plan.trailBlock) + kBatchItemsOffset);
        plan.trailBatch->records = reinterpret_cast<ParticleTrailJobData*>(
            static_cast<uint8_t*>(plan.trailBlock) + kBatchItemsOffset + trailItemsBytes);
        plan.trailBatch->count = 0;
        plan.wideBlock = AllocateGeometryBatch(count, plan.wideBatch, plan.wideItems);
    }

    // Clears what the previous frame left, so a renderer that plans no job does not keep old
    // buffers or handles. It runs before the early exits of PlanRendererGeometryJobs.
    void ResetParticleRenderOutput(ParticleRenderOutput& output, uint32_t particleCount)
    {
        output.particleCount = particleCount;
        output.geometryJobHandle = -1;
        output.vertexBuffer = output.indexBuffer = nullptr;
        output.trailVertexCount = 0;
        output.trailVertexOffset = 0;
        output.trailHasLightingData = false;
        output.trailJobHandle = -1;
        output.trailVertexBuffer = nullptr;
        output.meshCount = 0;
        output.meshVertexCount = output.meshIndexCount = 0;
        output.meshIndexFormat = 0;
        output.instanced = false;
        output.instanceBuffer = nullptr;
    }

    void PlanParticleTrailJob(GeometryJobPlan& plan, const ParticleGeometryJobData& job, ParticleSystem& system,
        GameObject& go, const TrailModule& trail, uint32_t trailVertices, const RenderNodePrepareContext& context,
        bool meshMode, ParticleRenderOutput& output)
    {
        // The trail record copies the particle and module pointers from the geometry record, whose
        // slot may be reused. It reads the parameters now, before the geometry job rotates the
        // camera velocity in them.
        ParticleTrailJobData* trailJob = new (&plan.trailBatch->records[plan.trailJobs]) ParticleTrailJobData();
        trailJob->memLabel = job.memLabel;
        trailJob->particles = job.particles;
        trailJob->moduleData = job.moduleData;
        Transform* transform = go.QueryTransform();
        InitParticleTrailJobData(*trailJob, trail, job.params,
            transform ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity,
            system.GetReadOnlyState().moveWithTransform == 1, context.shadowBias != 0, meshMode);
        const uint32_t stride = trail.generateLightingData ? kParticleTrailLightingStride : kParticleTrailStride;
        const size_t offset = GeometryAlignUp(plan.trailBytes, stride);
        plan.trailItems[plan.trailJobs] = GeometryJobItem{nullptr, nullptr, trailVertices, 0, stride, 2};
        output.trailVertexCount = trailVertices;
        output.trailVertexOffset = uint32_t(offset);
        output.trailHasLightingData = trail.generateLightingData;
        // The trail job holds a reference apart from the geometry job's. The two jobs may finish
        // in either order, and the later release must still find the particles alive.
        job.particles->Retain();
        plan.trailBytes = offset + size_t(trailVertices) * stride;
        plan.trailOutputs.push_back(&output);
        ++plan.trailJobs;
    }

    // Ends in one of three ways: instanced meshes are generated at once, an undrawable list is
    // released and drawn as nothing, and the rest is queued in the 16-bit or 32-bit batch.
    void PlanParticleMeshJob(GeometryJobPlan& plan, ParticleSystemRenderer& renderer, ParticleGeometryJobData& job,
        uint32_t n, ParticleRenderOutput& output)
    {
        job.meshes.instanced = renderer.CanUseGPUInstancing();
        const bool drawable = renderer.SetupMeshList(job.meshes, *job.particles, n, job.settings, job.params.flags);
        if (job.meshes.instanced)
        {
            output.particleCount = RunInstancedMeshJob(renderer, job, output, n);
            return;
        }
        if (!drawable && job.meshes.meshCount > 0)
            LUDEX_LOG_WARNING_OBJECT(renderer.GetInstanceID(),
                "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.");
        if (!drawable || job.meshes.totalVertices == 0)
        {
            // SetupMeshList may have filled entries, so they are released here. The particles have
            // not been retained yet and need no release.
            job.meshes.Release();
            output.particleCount = 0;
            output.meshIndexCount = 0;
            return;
        }
        // 32-bit indices go to buffers of their own, written by a batch of their own.
        const bool wide = job.meshes.indexFormat == 1;
        ParticleGeometryJobData* record = &job;
        if (wide)
        {
            // The record moves to the wide batch and takes over the mesh references. The old slot
            // is then overwritten without a Release, so the references are held once. As plan.jobs
            // is not raised, the next renderer can use that slot.
            record = new (&plan.wideBatch->records[plan.wideJobs]) ParticleGeometryJobData(job);
            new (&job) ParticleGeometryJobData();
        }
        const size_t stride = renderer.GetSettings().vertexStride;
        const uint32_t indexSize = wide ? 4 : 2;
        // From here on the same code serves both batches, with these references choosing whose
        // totals advance.
        size_t& vertexBytes = wide ? plan.wideVertexBytes : plan.vertexBytes;
        size_t& indexBytes = wide ? plan.wideIndexBytes : plan.indexBytes;
        const size_t offset = GeometryAlignUp(vertexBytes, stride);
        const size_t indexOffset = GeometryAlignUp(indexBytes, indexSize);
        output.vertexOffset = int32_t(offset);
        output.indexOffset = int32_t(indexOffset);
        output.meshCount = record->meshes.meshCount;
        output.meshVertexCount = record->meshes.totalVertices;
        output.meshIndexCount = record->meshes.totalIndices;
        output.meshIndexFormat = record->meshes.indexFormat;
        const GeometryJobItem item{nullptr, nullptr, record->meshes.totalVertices, record->meshes.totalIndices,
            uint32_t(stride), indexSize};
        record->particles->Retain();
        vertexBytes = offset + size_t(record->meshes.totalVertices) * stride;
        indexBytes = indexOffset + size_t(record->meshes.totalIndices) * indexSize;
        if (wide)
        {
            plan.wideItems[plan.wideJobs++] = item;
            plan.wideOutputs.push_back(&output);
            return;
        }
        plan.items[plan.jobs] = item;
        plan.meshOutputs.push_back(&output);
        ++plan.jobs;
    }

    void PlanParticleQuadJob(GeometryJobPlan& plan, const ParticleGeometryJobData& job, size_t stride, uint32_t n,
        ParticleRenderOutput& output)
    {
        // Rounded up to match the reserved size in GenerateParticleGeometry, which clears up to
        // that end. Five particles give 8 quads, so 32 vertices, or 768 bytes at a stride of 24.
        // The item has no indices of its own; maxQuads sizes the list all quad renderers share.
        const uint32_t n4 = uint32_t(RoundUpToFour(n));
        const size_t offset = GeometryAlignUp(plan.vertexBytes, stride);
        output.vertexOffset = int32_t(offset);
        plan.items[plan.jobs] = GeometryJobItem{nullptr, nullptr, 4 * n4, 0, uint32_t(stride), 2};
        plan.maxQuads = std::max(plan.maxQuads, n4);
        job.particles->Retain();
        plan.vertexBytes = offset + size_t(4) * n4 * stride;
        plan.quadOutputs.push_back(&output);
        ++plan.jobs;
    }

    // A particle system renderer's geometry and trail jobs, if it draws anything.
    void PlanRendererGeometryJobs(GeometryJobPlan& plan, BaseRenderer* base, const RenderNodePrepareContext& context)
    {
        if (base == nullptr || base->GetRendererType() != kRendererParticleSystem)
            return;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*base));
        renderer.MarkOutputPrepared();
        ParticleRenderOutput& output = renderer.GetOutput();
        GameObject* go = renderer.GetGameObjectPtr();
        ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
        uint32_t n = 0;
        if (system)
        {
            // Asked before SyncJobs, which completes the pending update. The particle count read
            // afterwards then belongs to the finished update.
            plan.foldedUpdate = plan.foldedUpdate || system->IsJobPending();
            ParticleSystem::SyncJobs(*system, false);
            n = uint32_t(system->GetParticleCount());
        }
        ResetParticleRenderOutput(output, n);
        renderer.UpdateVertexStreams(false);
        const ParticleRendererSettings& settings = renderer.GetSettings();
        output.vertexStride = settings.vertexStride;
        renderer.GetSettings().trailFlagWord = 0;
        const bool meshMode = settings.renderMode == kParticleRenderMesh;
        const Mesh* firstMesh = meshMode ? renderer.GetListedMesh(0) : nullptr;
        if (n == 0 || settings.vertexStride == 0 ||
            (meshMode && (firstMesh == nullptr || firstMesh->GetVertexCount() == 0)))
        {
            // If neither condition holds, the early exit was taken because n is 0, and the count
            // already says so.
            if (settings.vertexStride == 0 || meshMode)
                output.particleCount = 0;
            return;
        }
        // Constructed in the next free slot but not yet counted. The plan functions count it when
        // they queue it.
        ParticleGeometryJobData* job = new (&plan.batch->records[plan.jobs]) ParticleGeometryJobData();
        job->memLabel = system->GetMemoryLabel();
        // The jobs read the system's own particles and modules, not a copy. The reference taken
        // later keeps them alive but does not stop them from changing.
        job->particles = &system->GetParticles();
        job->moduleData = &system->GetModules();
        job->particleCount = n;
        renderer.FillJobSettings(*system, context, job->params, job->settings);
        const TrailModule& trail = system->GetModules().trail;
        const uint32_t trailVertices = trail.enabled ? CountParticleTrailVertices(trail, system->GetParticles()) : 0;
        if (trail.enabled && trail.generateLightingData)
            renderer.GetSettings().trailFlagWord = -1;
        if (trailVertices > 0)
            PlanParticleTrailJob(plan, *job, *system, *go, trail, trailVertices, context, meshMode, output);
        // Trails are planned above this exit, so a renderer with geometry turned off still draws
        // its trails.
        if (settings.renderMode == kParticleRenderNone)
            return;
        if (meshMode)
            PlanParticleMeshJob(plan, renderer, *job, n, output);
        else
            PlanParticleQuadJob(plan, *job, settings.vertexStride, n, output);
    }

    // The quads' shared index list, as one more job.
    void PlanQuadIndexJob(GeometryJobPlan& plan)
    {
        const uint32_t quads = std::min(plan.maxQuads, kParticleMaxQuadsPerDraw);
        plan.indexBytes = GeometryAlignUp(plan.indexBytes, 2);
        for (ParticleRenderOutput* output : plan.quadOutputs)
            output->indexOffset = int32_t(plan.indexBytes);
        // Particles stay null in this record, which is how ParticleGeometryJobFunc recognises the
        // index job.
        new (&plan.batch->records[plan.jobs]) ParticleGeometryJobData();
        plan.items[plan.jobs] = GeometryJobItem{nullptr, nullptr, 0, 6 * quads, 1, 2};
        plan.indexBytes += size_t(12) * quads;
        ++plan.jobs;
    }

    // Hands the geometry batch to the job service (or runs it here without workers) and tells each output
    // where its geometry is.
    // Hands a geometry batch (block, its items and job count) to the job service, or runs it here without
    // workers, and tells each output where its geometry is. A wide batch writes 32-bit indices.
    void SubmitGeometryBatch(GfxDevice& device, void* block, GeometryJobItem* items, int32_t jobs, size_t vertexBytes,
        size_t indexBytes, const dynamic_array<ParticleRenderOutput*>& outputs, bool wide)
    {
        // A pool miss takes a whole buffer for this frame from the device's frame buffers.
        void* vertexMapped = nullptr;
        void* indexMapped = nullptr;
        GfxBuffer* vertexBuffer = ParticleGeometryBufferPool::Acquire(device, ParticleGeometryBufferPool::kVertex,
            vertexBytes);
        if (vertexBuffer == nullptr)
            vertexBuffer = ParticleGeometryBufferPool::AcquireFrameBuffer(device, ParticleGeometryBufferPool::kVertex,
                vertexBytes, &vertexMapped);
        // Pooled index buffers hold 16-bit indices, so a wide batch gets its own buffer. The frame
        // buffer fallback below is likewise limited to narrow batches.
        GfxBuffer* indexBuffer = wide
            ? ParticleGeometryBufferPool::AcquireWideIndexBuffer(device, indexBytes)
            : ParticleGeometryBufferPool::Acquire(device, ParticleGeometryBufferPool::kIndex, indexBytes);
        if (indexBuffer == nullptr && !wide)
            indexBuffer = ParticleGeometryBufferPool::AcquireFrameBuffer(device, ParticleGeometryBufferPool::kIndex,
                indexBytes, &indexMapped);
        if (!JobQueueExists())
        {
            // No workers: the jobs run here, into the same placements the job service would give.
            RunParticleGeometryJobsInline(device, items, jobs, vertexBuffer, indexBuffer, &ParticleGeometryJobFunc,
                vertexMapped, indexMapped);
            for (ParticleRenderOutput* output : outputs)
            {
                output->geometryJobHandle = -1;
                output->vertexBuffer = vertexBuffer;
                output->indexBuffer = indexBuffer;
            }
            return;
        }
        GeometryJobSlots& slots = GetGeometryJobSlots();
        const int32_t handle = slots.AllocateHandle();
        const GeometryJobBufferDesc vertexDesc{vertexBuffer, 0, vertexMapped};
        const GeometryJobBufferDesc indexDesc{indexBuffer, 0, indexMapped};
        slots.ScheduleForEach(device, handle, &ParticleGeometryJobFunc, &FreeParticleGeometryBatch, nullptr, items,
            jobs, &vertexDesc, &indexDesc);
        if (handle < 0)
        {
            // Nothing was scheduled: run the jobs here so the references are dropped.
            ParticleGeometryBatchHeader* batch = static_cast<ParticleGeometryBatchHeader*>(block);
            // Releasing the records writes no geometry, so the outputs' particle counts are set to
            // zero below to keep the unwritten ranges from being drawn.
            for (int32_t i = 0; i < jobs; ++i)
                ReleaseParticleGeometryJob(batch->records[i]);
            LUDEX_FREE(kMemTempJobAlloc, block);
            for (ParticleRenderOutput* output : outputs)
                output->particleCount = 0;
            return;
        }
        // Once scheduled, the block belongs to the job service, which has
        // FreeParticleGeometryBatch to free it. The handle is kept for SyncParticleGeometryJobs.
        PendingGeometryHandles().push_back(handle);
        for (ParticleRenderOutput* output : outputs)
        {
            output->geometryJobHandle = handle;
            output->vertexBuffer = vertexBuffer;
            output->indexBuffer = indexBuffer;
        }
    }

    void SubmitParticleGeometryJobs(GfxDevice& device, GeometryJobPlan& plan)
    {
        dynamic_array<ParticleRenderOutput*>& outputs = plan.quadOutputs;
        // Quads and 16-bit meshes sit in one batch, so their outputs receive the same handle and
        // buffers. The merge must follow PlanQuadIndexJob, which sets the shared index offset on
        // everything in quadOutputs and would overwrite the meshes' own.
        outputs.insert(outputs.end(), plan.meshOutputs.begin(), plan.meshOutputs.end());
        SubmitGeometryBatch(device, plan.block, plan.items, plan.jobs, plan.vertexBytes, plan.indexBytes, outputs,
            false);
    }
}

// Plans all renderers first, because the buffer sizes and the shared index list depend on the
// totals, then submits the batches. Each block is either freed here or by its submit function when
// empty, or handed over with its jobs. Null entries in renderers are allowed.
void ScheduleParticleGeometryJobs(BaseRenderer** renderers, int32_t count, const RenderNodePrepareContext& context)
{
    if (count <= 0)
        return;
    GeometryJobPlan plan;
    AllocateGeometryBatches(plan, count);
    for (int32_t r = 0; r < count; ++r)
        PlanRendererGeometryJobs(plan, renderers[r], context);
    if (plan.maxQuads > 0)
        PlanQuadIndexJob(plan);
    plan.batch->count = plan.jobs;
    plan.trailBatch->count = plan.trailJobs;
    GfxDevice& device = GetGfxDevice();
    ScheduleParticleTrailJobs(device, plan.trailBlock, plan.trailItems, plan.trailJobs, plan.trailBytes,
        plan.trailOutputs);
    if (plan.jobs == 0)
        LUDEX_FREE(kMemTempJobAlloc, plan.block);
    else
        SubmitParticleGeometryJobs(device, plan);
    plan.wideBatch->count = plan.wideJobs;
    if (plan.wideJobs == 0)
        LUDEX_FREE(kMemTempJobAlloc, plan.wideBlock);
    else
        SubmitGeometryBatch(device, plan.wideBlock, plan.wideItems, plan.wideJobs, plan.wideVertexBytes,
            plan.wideIndexBytes, plan.wideOutputs, true);
    if (plan.foldedUpdate)
        GetRendererUpdateManager().UpdateType(GetRendererScene(), kRendererParticleSystem);
}

// Blocks until the scheduled geometry and trail jobs are done, then forgets their handles so they
// are not waited for again. Inline runs add no handle, so there is nothing to wait for after them.
void SyncParticleGeometryJobs()
{
    dynamic_array<int32_t>& handles = PendingGeometryHandles();
    if (handles.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int32_t handle : handles)
    {
        int32_t h = handle;
        device.SyncAsyncJob(h);
    }
    handles.clear();
}
