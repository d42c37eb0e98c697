// Many animators updated through the job system: the same values with no workers and with seven.
#include <vector>

#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    using namespace animator_test;

    class AnimatorConcurrent : public AnimatorFixture
    {
    protected:
        void TearDown() override
        {
            StopJobs();
            AnimatorFixture::TearDown();
        }
        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void StopJobs()
        {
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }

        // Panels whose parameters differ, run for some frames; every panel's x and hand x per frame.
        std::vector<float> Run(AnimatorController& controller, int count, int frames)
        {
            std::vector<Panel> panels;
            for (int i = 0; i < count; ++i)
                panels.push_back(MakePanel("Panel", &controller));
            std::vector<float> values;
            for (int frame = 0; frame < frames; ++frame)
            {
                for (int i = 0; i < count; ++i)
                {
                    if (frame == 1 + i % 3)
                        panels[size_t(i)].animator->SetTriggerID(Hash("Open"));
                    if (frame == 6 + i % 4 && i % 2 == 0)
                        panels[size_t(i)].animator->SetBoolID(Hash("Shown"), true);
                }
                Frame(0.05f + 0.01f * float(frame % 3));
                for (const Panel& panel : panels)
                {
                    values.push_back(X(panel));
                    values.push_back(panel.hand->GetLocalPosition().x);
                }
            }
            for (const Panel& panel : panels)
                DestroyObjectHighLevel(panel.object);
            GetDirectorManager().ProcessCommands();
            return values;
        }

        bool m_Jobs = false;
    };
}

TEST_F(AnimatorConcurrent, SevenWorkersGiveTheValuesOfNone)
{
    AnimatorController& controller = MakeController(PanelSource());
    const std::vector<float> inline_ = Run(controller, 40, 12);
    StartJobs(7);
    ASSERT_EQ(7, GetJobQueueWorkerThreadCount());
    const std::vector<float> parallel = Run(controller, 40, 12);
    ASSERT_EQ(inline_.size(), parallel.size());
    for (size_t i = 0; i < inline_.size(); ++i)
        ASSERT_EQ(inline_[i], parallel[i]) << "value " << i;
    // The values moved: some panels slid, some went out.
    EXPECT_NE(inline_.front(), inline_[inline_.size() - 2]);
}
