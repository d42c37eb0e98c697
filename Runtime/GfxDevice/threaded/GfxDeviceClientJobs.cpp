// Device jobs behind the threaded client. A geometry job that must wait for another job is
// recorded: the render thread schedules it for the real device, which maps the real buffers, and a
// later sync in command order waits for it there. Any other job runs at once, scheduled here on the
// recording thread: its buffer writes begin and end through this client (staged, or straight into
// the real buffers), so they are recorded before the draws that read them. Without a render thread
// every job reaches the real device.
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>

#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/Jobs/Jobs.h"

using namespace gfxstream;

static_assert(sizeof(AsyncGeometryJob) == 104, "the payload of kGfxCmd_ScheduleAsyncJob");

bool GfxDeviceClient::RecordsDeviceJobs() const
{
    // A display list may run many times; its jobs run once, at once.
    return m_Threaded && m_CurrentStream == m_MainStream;
}

void GfxDeviceClient::MarkRenderThreadJob(int32_t handle)
{
    if (handle < 0)
        return;
    if (m_RenderThreadJobs.size() <= size_t(handle))
        m_RenderThreadJobs.resize_initialized(size_t(handle) + 1, uint8_t(0));
    m_RenderThreadJobs[handle] = 1;
}

bool GfxDeviceClient::IsRenderThreadJob(int32_t handle) const
{
    return handle >= 0 && size_t(handle) < m_RenderThreadJobs.size() && m_RenderThreadJobs[handle] != 0;
}

void GfxDeviceClient::ScheduleAsyncJob(const AsyncGeometryJob& job)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleAsyncJob(job);
    const bool waits = job.dependency.HasGroup() && !IsFenceDone(job.dependency);
    if (!waits || job.handle < 0 || !RecordsDeviceJobs())
        return GfxDevice::ScheduleAsyncJob(job);
    MarkRenderThreadJob(job.handle);
    BeginCommand(kGfxCmd_ScheduleAsyncJob);
    WriteRecord(*m_CurrentStream, job, true);
    PublishCommands();
}

void GfxDeviceClient::AddBatchRenderingJobs(JobFunc job, const GeometryJobBufferWrite* records, int count)
{
    if (!m_Threaded)
        return m_RealDevice->AddBatchRenderingJobs(job, records, count);
    if (!RecordsDeviceJobs())
        return GfxDevice::AddBatchRenderingJobs(job, records, count);
    const ClientBatchRenderingJobs header = {job, records != nullptr ? std::max(count, 0) : 0, 0};
    for (int i = 0; i < header.count; ++i)
        MarkRenderThreadJob(records[i].handle);
    BeginCommand(kGfxCmd_AddBatchRenderingJobs);
    WriteRecord(*m_CurrentStream, header, true);
    if (header.count != 0)
        WriteRecord(*m_CurrentStream, records, sizeof(GeometryJobBufferWrite) * size_t(header.count), true);
    PublishCommands();
}

void GfxDeviceClient::ScheduleGeometryJobs(JobFunc job, void (*fenceCallback)(const JobFence& fence),
    const GeometryJobComputeData* records, int count)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleGeometryJobs(job, fenceCallback, records, count);
    GfxDevice::ScheduleGeometryJobs(job, fenceCallback, records, count);
}

void GfxDeviceClient::SyncAsyncJob(int32_t& jobHandle)
{
    if (jobHandle == -1)
        return;
    if (!m_Threaded)
        return m_RealDevice->SyncAsyncJob(jobHandle);
    // A job scheduled here ends its writes here, in command order before the draws that read them;
    // the render thread then finds the slot done. The render thread waits for its own jobs.
    if (!IsRenderThreadJob(jobHandle))
        GetGeometryJobSlots().Sync(*this, jobHandle);
    BeginCommand(kGfxCmd_SyncAsyncJob);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(jobHandle));
    jobHandle = -1;
}

void GfxDeviceClient::SyncAsyncJobCount(int count)
{
    if (!m_Threaded)
        return GfxDevice::SyncAsyncJobCount(count);
    const int marked = static_cast<int>(m_RenderThreadJobs.size());
    for (int handle = 0; handle < std::max(count, marked); ++handle)
    {
        int32_t h = handle;
        if (IsRenderThreadJob(handle))
            SyncAsyncJob(h);
        else if (handle < count)
            GetGeometryJobSlots().Sync(*this, handle);
    }
    // The handles start over at 0 with the next frame.
    m_RenderThreadJobs.clear();
}

void GfxDeviceClient::DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
    const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
    const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags)
{
    if (!m_Threaded)
        return m_RealDevice->DrawDynamicGeometry(vertexChunk, vertexStride, indexChunk, layout, jobHandle, ranges,
            rangeCount, drawFlags);
    SyncAsyncJob(jobHandle);
    const int32_t count = ranges != nullptr ? std::max(rangeCount, 0) : 0;
    const ClientDrawDynamicGeometry header = {vertexChunk, indexChunk, layout, vertexStride, count, drawFlags, 0};
    BeginCommand(kGfxCmd_DrawDynamicGeometry);
    WriteRecord(*m_CurrentStream, header, true);
    if (count != 0)
        WriteRecord(*m_CurrentStream, ranges, sizeof(DrawBuffersRange) * size_t(count), false);
    PublishCommands();
}
