// Slow motion's hold in the test process, on a clock of the test's own. Threaded: each hold is a
// managed coroutine, which is finalisable, and its finalizer runs on the runtime's thread.
#include <vector>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Tests/GameTestSupport.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"

using namespace Game;
using namespace GameTests;

namespace
{
    class GameSlowMotionConcurrentTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            m_Calls = ReplaceDelayedCalls(m_SavedCalls);
            BeginClock();
            GameState::Paused = false;
            m_Scale = GetTimeManager().GetTimeScale();
            m_Fixed = GetTimeManager().GetFixedDeltaTime();
        }

        void TearDown() override
        {
            GetTimeManager().SetTimeScale(m_Scale);
            GetTimeManager().SetFixedDeltaTime(m_Fixed);
            EndClock();
            DestroyObjects(m_Objects);
            SetManagerInContext(kDelayedCallManager, m_SavedCalls);
            Object::DestroyObject(m_Calls);
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            SlowMotion::Instance = nullptr;
            // The finished holds' handles let their native coroutines go when they are finalized.
            ostrel_api_gc_collect(0);
            ostrel_api_gc_wait_for_pending_finalizers();
            GameScriptTest::TearDown();
        }

        SlowMotion* NewSlowMotion()
        {
            GameObject& go = CreateGameObject("Slow", "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass("Game.dll", "Game", "SlowMotion"));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(go, TypeOf<::MonoBehaviour>()));
            behaviour->SetScript(script);
            return reinterpret_cast<SlowMotion*>(behaviour->GetInstance());
        }

        // Real seconds from the first trigger until the hold ends, triggering at the given times
        // (20 ms frames, the script's update each frame); -1 when it does not end within 10 s.
        double HoldLength(SlowMotion& slow, std::vector<double> triggers)
        {
            TimeManager& time = GetTimeManager();
            time.ResetTime(true);
            time.Update();
            const double start = time.GetRealtime();
            for (int frame = 0; frame < 500; ++frame)
            {
                const double now = time.GetRealtime() - start;
                while (!triggers.empty() && now >= triggers.front() - 1e-9)
                {
                    slow.Trigger();
                    triggers.erase(triggers.begin());
                }
                m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
                m_Calls->Update(DelayedCallManager::kEndOfFrame);
                slow.Update();
                if (!slow.active)
                    return now;
                AdvanceClock(20000000);
                time.Update();
            }
            return -1;
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        Object* m_SavedCalls = nullptr;
        float m_Scale = 1, m_Fixed = 0.02f;
        std::vector<int32_t> m_Objects;
    };
}

// The hold is measured in real time, whatever the scale it sets, and renews by whole durations while
// triggers keep arriving: one hit gives one duration, hits within the first hold one more, and a hit
// in the second hold a third.
TEST_F(GameSlowMotionConcurrentTest, TheHoldLastsOneDurationPastTheHoldOfTheLastTrigger)
{
    SlowMotion* slow = NewSlowMotion();
    slow->slowScale = 0.25f;
    slow->normalScale = 1.0f;
    slow->duration = 1.0f;
    const struct
    {
        std::vector<double> triggers;
        double length;
    } cases[] = {{{0.0}, 1.0}, {{0.0, 0.3, 0.6}, 2.0}, {{0.0, 0.5, 1.5}, 3.0}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.length, HoldLength(*slow, c.triggers), 0.05) << c.triggers.size();
        EXPECT_EQ(0, slow->triggerCount);
        EXPECT_EQ(0, slow->startCount);
        EXPECT_EQ(1.0f, GetTimeManager().GetTimeScale());
    }
}
