#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    void RegisterJobsModule(ModuleRegistry&) {}
    StaticModuleRegistration s_JobsModule("Jobs", RegisterJobsModule);
}

void InitializeJobSystem()
{
    CreateJobQueue("Job", "Worker", -1);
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
