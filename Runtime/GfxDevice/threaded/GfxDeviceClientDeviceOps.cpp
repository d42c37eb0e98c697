// The client's commands that carry records or arrays of the real device's own (stage buffers,
// stereo set-up, dynamic primitives, batches, the numbered operations) and the compute-program
// resolve, which waits for the render thread.
#include <cstring>

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientDirect.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

using namespace gfxstream;

// The recorded form is the stage, the kept count and then, only if that count is above 0, the raw
// pointer array. Count 3 with a null array records stage, 0 and nothing more, so the count alone
// tells the reader whether a record follows.
void GfxDeviceClient::SetStageBuffers(ShaderType stage, int count, GfxBuffer* const* buffers)
{
    if (!m_Serializing)
        return m_RealDevice->SetStageBuffers(stage, count, buffers);
    const int32_t kept = count > 0 && buffers != nullptr ? count : 0;
    BeginCommand(kGfxCmd_SetStageBuffers);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(stage));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(kept));
    // The pointers follow at the cursor, as a record of 8-byte values.
    if (kept > 0)
        WriteRecord(*m_CurrentStream, buffers, sizeof(GfxBuffer*) * size_t(kept), false);
}

void GfxDeviceClient::SetStereoSetup(const GfxStereoSetup& setup)
{
    if (!m_Serializing)
        return m_RealDevice->SetStereoSetup(setup);
    BeginCommand(kGfxCmd_SetStereoSetup);
    WriteRecord(*m_CurrentStream, setup, true);
}

void GfxDeviceClient::DrawDynamicPrimitives(const DynamicPrimitivesDraw& draw)
{
    // The test is on m_Threaded, not m_Serializing: the draw goes through the stream whenever
    // there is a render thread.
    if (!m_Threaded)
        return m_RealDevice->DrawDynamicPrimitives(draw);
    BeginCommand(kGfxCmd_DrawDynamicPrimitives);
    WriteRecord(*m_CurrentStream, draw, true);
    PublishCommands();
}

void GfxDeviceClient::DeviceOperation104(void* const* list, int count, void* valueP, void* valueQ, int valueA,
    int valueB, void* valueR, int valueC)
{
    if (!m_Threaded)
        return m_RealDevice->DeviceOperation104(list, count, valueP, valueQ, valueA, valueB, valueR, valueC);
    const int32_t kept = count > 0 && list != nullptr ? count : 0;
    // The kept count travels inside the fixed record, ahead of the list. With count 2 and a valid
    // list, the record says 2 and a second record of two pointers follows; a null list or a count
    // of -1 gives 0 and no second record.
    const ClientDeviceOperation104 record = {kept, 0, valueP, valueQ, valueA, valueB, valueR, valueC, 0};
    BeginCommand(kGfxCmd_DeviceOperation104);
    WriteRecord(*m_CurrentStream, record, true);
    if (kept > 0)
        WriteRecord(*m_CurrentStream, list, sizeof(void*) * size_t(kept), true);
    PublishCommands();
}

void GfxDeviceClient::SurfaceOperation140(RenderSurfaceBase* surface, int value)
{
    if (!m_Serializing)
    {
        RenderSurfaceBase* real = RealSurface(surface);
        // The real surface takes over the client's description before the device works on it. The
        // direct scope covers just that copy and has ended when the device call below is made. A
        // null real surface skips the copy but is still passed on.
        if (real != nullptr)
        {
            DirectScope directScope(*this);
            CopyClientSurfaceDescription(*real, *surface);
        }
        return m_RealDevice->SurfaceOperation140(real, value);
    }
    BeginCommand(kGfxCmd_SurfaceOperation140);
    WritePointer(*m_CurrentStream, surface);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(value));
}

void GfxDeviceClient::SurfaceOperation141(RenderSurfaceBase* surface, int value)
{
    if (!m_Serializing)
        return m_RealDevice->SurfaceOperation141(RealSurface(surface), value);
    const ClientSurfaceValue record = {surface, value, 0};
    BeginCommand(kGfxCmd_SurfaceOperation141);
    WriteRecord(*m_CurrentStream, record, true);
}

void GfxDeviceClient::DrawBatchedInstances(const void* batch)
{
    // A null batch cannot be recorded, because WriteRecord copies kGfxBatchRecordSize bytes from
    // the pointer, so it goes to the real device even while serializing.
    if (!m_Serializing || batch == nullptr)
        return m_RealDevice->DrawBatchedInstances(batch);
    BeginCommand(kGfxCmd_DrawBatchedInstances);
    WriteRecord(*m_CurrentStream, batch, kGfxBatchRecordSize, true);
    PublishCommands();
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& reflection)
{
    // The program pointer is the address of the client's box, which holds the real program; null
    // is ignored.
    ComputeProgramHandle* handle = reinterpret_cast<ComputeProgramHandle*>(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
        return m_RealDevice->ResolveComputeProgramResources(handle->real, reflection);
    // Nothing runs a recording before it ends: the program is resolved at once instead.
    if (m_CurrentStream != m_MainStream || !m_Worker->IsThreadStarted())
    {
        CLIENT_DIRECT(ResolveComputeProgramResources(handle->real, reflection));
        return;
    }
    // The record holds the address of the caller's reflection, not a copy, so the wait below has
    // to finish before this method returns and the caller uses or drops it.
    const ClientComputeResolveRecord record = {handle, &reflection, nullptr, nullptr, reflection.resourcesResolved};
    BeginCommand(kGfxCmd_ResolveComputeProgramResources);
    WriteRecord(*m_CurrentStream, record, true);
    WaitForWorker();
}
