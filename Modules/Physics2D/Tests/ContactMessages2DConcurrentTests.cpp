// The contact processing on the job system: the same scene stepped with the serial and with the
// parallel path sends the same messages at every step.
#include "Modules/Physics2D/Tests/ContactMessages2DTestSupport.h"

#include <algorithm>
#include <string>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

using namespace Physics2DTests;

namespace
{
    class ContactMessages2DConcurrent : public ContactMessagesTest
    {
    protected:
        void TearDown() override
        {
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            ContactMessagesTest::TearDown();
        }

        // Columns of two boxes on a long ground, stepped; the messages of each step, sorted.
        std::vector<std::vector<ContactRecord2D>> Run(bool multithreading)
        {
            Configure<StoredPhysics2DSettings>(Settings(), [multithreading](StoredPhysics2DSettings& s) {
                s.jobOptions.useMultithreading = multithreading;
            });
            GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
            AddBox(ground, Vector2f(2000, 1));
            AddProbe(ground);
            Wake(ground);
            std::vector<GameObject*> tops;
            for (int column = 0; column < kColumns; ++column)
                for (int level = 0; level < 2; ++level)
                {
                    const std::string name = "box" + std::to_string(column) + "_" + std::to_string(level);
                    GameObject& go = NewObject(name.c_str(), nullptr, Vector3f(float(column) * 1.5f, 0.5f + level, 0));
                    Add<Rigidbody2D>(go);
                    AddBox(go, Vector2f(1, 1));
                    AddProbe(go);
                    Wake(go);
                    if (level == 1)
                        tops.push_back(&go);
                }
            std::vector<std::vector<ContactRecord2D>> steps;
            for (int step = 0; step < 12; ++step)
            {
                if (step == 8)
                    for (size_t i = 0; i < tops.size(); i += 3)
                        tops[i]->QueryTransform()->SetPosition(Vector3f(float(i) * 1.5f, 30, 0));
                Clear();
                EXPECT_TRUE(Step());
                std::vector<ContactRecord2D> log = Log();
                std::sort(log.begin(), log.end());
                steps.push_back(log);
            }
            return steps;
        }

        // A trigger pair first in the list whose stay handler, at the step that lifts every third
        // top box off, probes every box: the message is the first of the dispatch, so the pairs of
        // every range, including the removed and the moved ones, are told in that step.
        std::vector<ContactRecord2D> RunWithLateReceivers(bool multithreading)
        {
            Configure<StoredPhysics2DSettings>(Settings(), [multithreading](StoredPhysics2DSettings& s) {
                s.jobOptions.useMultithreading = multithreading;
            });
            GameObject& volume = NewObject("volume", nullptr, Vector3f(-50, 0, 0));
            AddBox(volume, Vector2f(4, 4)).SetIsTrigger(true);
            Add<ProbeAdder2D>(volume);
            Wake(volume);
            GameObject& ball = NewObject("ball", nullptr, Vector3f(-50, 0, 0));
            Add<Rigidbody2D>(ball).SetGravityScale(0.0f);
            AddBox(ball, Vector2f(1, 1));
            Wake(ball);
            EXPECT_TRUE(Step());
            GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
            AddBox(ground, Vector2f(2000, 1));
            Wake(ground);
            std::vector<GameObject*> boxes;
            for (int column = 0; column < kColumns; ++column)
                for (int level = 0; level < 2; ++level)
                {
                    const std::string name = "box" + std::to_string(column) + "_" + std::to_string(level);
                    GameObject& go = NewObject(name.c_str(), nullptr, Vector3f(float(column) * 1.5f, 0.5f + level, 0));
                    Add<Rigidbody2D>(go);
                    AddBox(go, Vector2f(1, 1));
                    Wake(go);
                    boxes.push_back(&go);
                }
            for (int step = 0; step < 8; ++step)
                EXPECT_TRUE(Step());
            for (size_t i = 1; i < boxes.size(); i += 6)
                boxes[i]->QueryTransform()->SetPosition(Vector3f(float(i) * 0.75f, 30, 0));
            Clear();
            ProbeAdder2D::s_On = &kOnTriggerStay2D;
            ProbeAdder2D::s_Targets = boxes;
            EXPECT_TRUE(Step());
            EXPECT_TRUE(ProbeAdder2D::s_Targets.empty());
            std::vector<ContactRecord2D> log = Log();
            std::sort(log.begin(), log.end());
            return log;
        }

        static constexpr int kColumns = 150;
        bool m_Jobs = false;
    };
}

TEST_F(ContactMessages2DConcurrent, SerialAndParallelProcessingSendTheSameMessages)
{
    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;

    const std::vector<std::vector<ContactRecord2D>> serial = Run(false);
    // A fresh scene of the same objects for the parallel run.
    DestroyRoots();
    ASSERT_TRUE(Contacts().GetPairs().empty());
    const std::vector<std::vector<ContactRecord2D>> parallel = Run(true);
    ASSERT_EQ(serial.size(), parallel.size());
    size_t total = 0;
    for (size_t step = 0; step < serial.size(); ++step)
    {
        EXPECT_TRUE(serial[step] == parallel[step]) << "step " << step;
        total += serial[step].size();
    }
    // Up to 300 pairs (several job ranges), each told to both sides in each step, and exits.
    EXPECT_GT(total, size_t(12 * 2 * 250));
    EXPECT_GT(std::count_if(serial[8].begin(), serial[8].end(),
                  [](const ContactRecord2D& r) { return r.message == "OnCollisionExit2D"; }),
        0);
}

TEST_F(ContactMessages2DConcurrent, AReceiverAHandlerAddsIsToldThePairsOfEveryLaterRange)
{
    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    m_Jobs = true;

    const std::vector<ContactRecord2D> serial = RunWithLateReceivers(false);
    DestroyRoots();
    ASSERT_TRUE(Contacts().GetPairs().empty());
    const std::vector<ContactRecord2D> parallel = RunWithLateReceivers(true);
    EXPECT_TRUE(serial == parallel);
    // Each bottom box of its pair with the ground, both boxes of each column still standing, and
    // both boxes of each column whose top was lifted off (its exit).
    const auto count = [&](const char* message) {
        return std::count_if(parallel.begin(), parallel.end(), [&](const ContactRecord2D& r) {
            return r.message == message;
        });
    };
    const int lifted = kColumns / 3;
    EXPECT_EQ(kColumns + 2 * (kColumns - lifted), count("OnCollisionStay2D"));
    EXPECT_EQ(2 * lifted, count("OnCollisionExit2D"));
}
