// Script coroutines over frames of the real player loop (threaded: the runtime's finaliser thread
// frees the records of collected Coroutine handles): every wait instruction resumes its coroutine
// in the frame and phase it names, nested enumerators resume their parent, and invocations repeat
// at their rate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace LoopCoroutineScripts
{
    // "<what>@<frame>" for every step the scripts log.
    std::vector<std::string> g_LoopLog;

    void LoopNote(const char* what)
    {
        std::string entry(what);
        entry.append("@").append(std::to_string(GetTimeManager().GetFrameCount()));
        g_LoopLog.push_back(entry);
    }

    struct LoopRunner : LudexEngine::MonoBehaviour
    {
        ostrel::Coroutine Wait(System::Object* instruction, int32_t tag)
        {
            static const char* const kTags[] = {"null", "fixed", "endofframe", "seconds", "realtime", "nested"};
            co_yield instruction;
            LoopNote(kTags[tag]);
        }
        ostrel::Coroutine Inner()
        {
            co_yield nullptr;
            co_yield nullptr;
            LoopNote("inner done");
        }
        ostrel::Coroutine Outer()
        {
            co_yield Inner();
            LoopNote("outer resumed");
        }
        void Tick() { LoopNote("tick"); }
    };
}

OSTREL_NAMESPACE(LoopCoroutineScripts, "MonoScriptTests.dll")

OSTREL_CLASS(LoopCoroutineScripts::LoopRunner, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Wait, Inner, Outer, Tick)
}

using namespace LoopCoroutineScripts;

namespace
{
    std::atomic<uint64_t> s_LoopTicks{0};
    uint64_t LoopVirtualTicks()
    {
        return s_LoopTicks.load();
    }

    class CoroutinePlayerLoopTest : public MonoTests::ScriptBehaviourTest
    {
    protected:
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            RegisterAllInternalCalls();
            CreateBehaviourManagers();
            g_LoopLog.clear();
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            ResetPlayerCoreFrameFlags();
            SetBatchmode(false);
            RegisterPlayerCoreLoopSteps();
            s_LoopTicks = GetHighPrecisionTicks();
            SetTickSource(&LoopVirtualTicks);
            for (int slot : {int(kTimeManager), int(kInputManager)})
                m_Saved[slot] = GetManagerFromContext(slot);
            m_Time = BridgeTests::NewNative<TimeManager>();
            m_Time->Reset();
            m_Time->AwakeFromLoad(0);
            m_Time->ResetTime(true);
            m_Input = BridgeTests::NewNative<InputManager>();
            m_Input->Reset();
            SetManagerInContext(kTimeManager, m_Time);
            SetManagerInContext(kInputManager, m_Input);
        }
        void TearDown() override
        {
            ScriptBehaviourTest::TearDown();
            ReleasePlayerLoopStorage();
            for (Object* object : {static_cast<Object*>(m_Input), static_cast<Object*>(m_Time)})
                Object::DestroyObject(object);
            for (int slot : {int(kTimeManager), int(kInputManager)})
                SetManagerInContext(slot, m_Saved[slot]);
            SetTickSource(nullptr);
            ResetPlayerCoreFrameFlags();
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
        }

        LoopRunner* AddRunner()
        {
            GameObject* go = NewGameObject("runner");
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClass(MonoTests::kScriptAssembly, "LoopCoroutineScripts", "LoopRunner"));
            m_Objects.push_back(script->GetInstanceID());
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            return reinterpret_cast<LoopRunner*>(behaviour->GetInstance());
        }
        void Frame(double seconds)
        {
            s_LoopTicks += uint64_t(std::llround(seconds * 1e9));
            PlayerLoop();
        }
        std::vector<std::string> TakeLog()
        {
            std::vector<std::string> log = g_LoopLog;
            g_LoopLog.clear();
            return log;
        }

        PlayerLoopCallbacks m_SavedCallbacks;
        Object* m_Saved[kManagerCount] = {};
        TimeManager* m_Time = nullptr;
        InputManager* m_Input = nullptr;
    };

    template<typename T>
    System::Object* NewInstruction()
    {
        return ostrel::New<T>();
    }
}

TEST_F(CoroutinePlayerLoopTest, EveryWaitInstructionResumesInItsFrameAndPhase)
{
    LoopRunner* runner = AddRunner();
    auto* seconds = ostrel::New<LudexEngine::WaitForSeconds>(0.05f);
    auto* realtime = ostrel::New<LudexEngine::WaitForSecondsRealtime>(0.1f);
    m_Time->SetTimeScale(0.5f);  // scaled waits take twice as long in real time; real-time waits do not
    // Started before the first frame, in this order; the first frame runs one fixed step.
    System::Object* instructions[] = {nullptr, NewInstruction<LudexEngine::WaitForFixedUpdate>(),
        NewInstruction<LudexEngine::WaitForEndOfFrame>(), seconds, realtime};
    for (int32_t tag = 0; tag < 5; ++tag)
    {
        System::Collections::IEnumerator* routine = runner->Wait(instructions[tag], tag);
        EXPECT_NE(nullptr, runner->StartCoroutine(routine));
    }
    EXPECT_TRUE(g_LoopLog.empty());

    Frame(0.0);
    // The fixed step comes before the update, the frame's end after it.
    EXPECT_EQ((std::vector<std::string>{"fixed@1", "null@1", "endofframe@1"}), TakeLog());
    // The frame after a reset advances game time by a fixed 0.02 step (0.01 scaled); later frames by
    // the scaled real time.
    Frame(0.06);  // game time 0.01 of 0.05, real time 0.06 of 0.1
    EXPECT_TRUE(TakeLog().empty());
    Frame(0.06);  // game 0.04, real 0.12: only the real-time wait is over
    EXPECT_EQ((std::vector<std::string>{"realtime@3"}), TakeLog());
    EXPECT_EQ(-1.0f, realtime->resumeTime);
    Frame(0.06);  // game 0.07
    EXPECT_EQ((std::vector<std::string>{"seconds@4"}), TakeLog());
}

TEST_F(CoroutinePlayerLoopTest, NestedEnumeratorsResumeTheirParentWhenTheyEnd)
{
    LoopRunner* runner = AddRunner();
    System::Collections::IEnumerator* routine = runner->Outer();
    EXPECT_NE(nullptr, runner->StartCoroutine(routine));
    Frame(0.0);
    EXPECT_TRUE(TakeLog().empty());
    Frame(0.02);
    EXPECT_EQ((std::vector<std::string>{"inner done@2", "outer resumed@2"}), TakeLog());
}

TEST_F(CoroutinePlayerLoopTest, RepeatedInvocationsFollowTheirRate)
{
    LoopRunner* runner = AddRunner();
    runner->InvokeRepeatedly(ostrel::NewString("Tick"), 0.1f, 0.2f);
    double elapsed = 0.0;
    std::vector<double> ticks;
    for (int i = 0; i < 12; ++i)
    {
        Frame(i == 0 ? 0.0 : 0.05);
        elapsed = m_Time->GetCurTime();
        for (const std::string& entry : TakeLog())
            if (entry.rfind("tick@", 0) == 0)
                ticks.push_back(elapsed);
    }
    // Game time runs 0, 0.02 (the fixed step after a reset), then +0.05 a frame, up to 0.52. Due at
    // 0.1, then every 0.2: each call runs in the first frame at or past its due time.
    ASSERT_EQ(3u, ticks.size());
    EXPECT_NEAR(0.12, ticks[0], 1e-6);
    EXPECT_NEAR(0.32, ticks[1], 1e-6);
    EXPECT_NEAR(0.52, ticks[2], 1e-6);
    runner->CancelInvoke();
    Frame(0.3);
    EXPECT_TRUE(TakeLog().empty());
}
