#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    void RegisterJobsModule(ModuleRegistry&) {}
    StaticModuleRegistration s_JobsModule("Jobs", RegisterJobsModule);
}

void InitializeJobSystem()
{
    // The boot option "job-worker-count" asks for a number of workers; -1 (the default) is one fewer than the
    // processors. The queue keeps at least one.
    CreateJobQueue("Job", "Worker", BootConfigParameter<int32_t>("job-worker-count", -1).Get());
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
}

void StopJobSystem()
{
    KickBatchedJobs();
    if (JobQueue* queue = GetJobQueue())
        queue->Shutdown(JobQueue::kQuitNow);
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
}

void DestroyJobSystem()
{
    DestroyBatchedJobs();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
}
