/*
 * Runs a provider job per frame and hands its result to the derived class. OnSchedule creates and
 * starts the job, RunJob stores the provider's status in it, and OnComplete waits for the fence,
 * applies a successful result and deletes the job. m_PendingJob owns the job between those two
 * hooks, and FinishPendingJob throws away, unapplied, a job that was not collected.
 */
#include "Modules/XR/Subsystems/Trackables/XRFrameJobSubsystem.h"

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/Jobs.h"

XRFrameJobSubsystem::XRFrameJobSubsystem()
    : m_PendingJob(nullptr), m_LastUpdateFrame(0), m_FrameFunctionsRegistered(false)
{
}

XRFrameJobSubsystem::~XRFrameJobSubsystem()
{
    SetFrameFunctions(false);
    FinishPendingJob();
}

void XRFrameJobSubsystem::SetFrameFunctions(bool registered)
{
    // Stop and the destructor both unregister; the flag makes the second call do nothing.
    if (m_FrameFunctionsRegistered == registered)
        return;
    m_FrameFunctionsRegistered = registered;
    XRCallbacks& callbacks = GetXRCallbacks();
    if (registered)
    {
        callbacks.earlyUpdateSecond.Register(&XRFrameJobSubsystem::OnSchedule, this);
        callbacks.update.Register(&XRFrameJobSubsystem::OnComplete, this);
        return;
    }
    callbacks.earlyUpdateSecond.Unregister(&XRFrameJobSubsystem::OnSchedule, this);
    callbacks.update.Unregister(&XRFrameJobSubsystem::OnComplete, this);
}

int32_t XRFrameJobSubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    SetFrameFunctions(true);
    return kLudexXRSuccess;
}

void XRFrameJobSubsystem::Stop()
{
    if (!IsRunning())
        return;
    SetFrameFunctions(false);
    FinishPendingJob();
    StopBase();
}

void XRFrameJobSubsystem::FinishPendingJob()
{
    if (m_PendingJob == nullptr)
        return;
    // The worker may write to the job until the fence is passed, so deleting it earlier would free
    // memory in use.
    SyncFence(m_Fence);
    LUDEX_DELETE(m_PendingJob, kMemTempJobAlloc);
    m_PendingJob = nullptr;
}

void XRFrameJobSubsystem::RunJob(void* data)
{
    Job& job = *static_cast<Job*>(data);
    job.result = job.subsystem->RunProvider(job);
}

void XRFrameJobSubsystem::OnSchedule(void* self)
{
    auto& subsystem = *static_cast<XRFrameJobSubsystem*>(self);
    subsystem.FinishPendingJob();
    subsystem.m_PendingJob = subsystem.NewJob();
    ScheduleJob(subsystem.m_Fence, &XRFrameJobSubsystem::RunJob, subsystem.m_PendingJob);
}

void XRFrameJobSubsystem::OnComplete(void* self)
{
    auto& subsystem = *static_cast<XRFrameJobSubsystem*>(self);
    if (subsystem.m_PendingJob == nullptr)
        return;
    SyncFence(subsystem.m_Fence);
    Job* job = subsystem.m_PendingJob;
    // Ownership moves to the local first: if a handler called from ApplyJob stops the subsystem,
    // FinishPendingJob finds null and does not delete the job still being read.
    subsystem.m_PendingJob = nullptr;
    if (job->result == kLudexXRSuccess)
    {
        // Set before ApplyJob so that handlers see this frame's number. A handler may also destroy
        // the subsystem, so after ApplyJob only the local job is touched.
        subsystem.m_LastUpdateFrame = uint32_t(GetTimeSource().GetFrameCount());
        subsystem.ApplyJob(*job);
    }
    LUDEX_DELETE(job, kMemTempJobAlloc);
}
