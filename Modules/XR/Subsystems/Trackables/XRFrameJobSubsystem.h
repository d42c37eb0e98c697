// A kind whose provider reports once per frame from a job: "Initialization/XREarlyUpdate" (list 1)
// schedules it on a worker, "EarlyUpdate/XRUpdate" (list 2) waits for it and applies what it
// reported. The job's data is touched by the main thread only before scheduling and after the fence.
#pragma once

#include "Modules/XR/XRSubsystem.h"
#include "Runtime/Jobs/JobTypes.h"

class XRFrameJobSubsystem : public XRSubsystem
{
public:
    XRFrameJobSubsystem();
    ~XRFrameJobSubsystem() override;

    int32_t Start() override;
    // Removes the frame functions and drops a job in flight (waiting for it) before the base stop.
    void Stop() override;

    uint32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }

protected:
    struct Job
    {
        explicit Job(XRFrameJobSubsystem& owner) : subsystem(&owner) {}
        virtual ~Job() = default;
        XRFrameJobSubsystem* subsystem;
        int32_t result = kLudexXRFailure;
    };
    // Main thread: a new job record (temporary job memory).
    virtual Job* NewJob() = 0;
    // Worker: calls the provider; answers its status.
    virtual int32_t RunProvider(Job& job) = 0;
    // Main thread, after a successful job.
    virtual void ApplyJob(Job& job) = 0;

private:
    static void OnSchedule(void* self);
    static void OnComplete(void* self);
    static void RunJob(void* job);
    void FinishPendingJob();
    void SetFrameFunctions(bool registered);

    JobFence m_Fence;
    Job* m_PendingJob;
    uint32_t m_LastUpdateFrame;
    bool m_FrameFunctionsRegistered;
};
