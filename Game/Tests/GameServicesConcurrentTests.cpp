// Answers of the game services given on another thread: deliveries made there reach the managed
// platform on that thread (attached to the runtime by the delivery), queued ones arrive on the main
// thread one a frame, in the order they were queued, while the main thread keeps delivering.
#include <atomic>
#include <string>
#include <thread>

#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/Mono/MonoManager.h"

using namespace GameTests;
using ostrel::Ref;
namespace Social = LudexEngine::SocialPlatforms;
using Social::GameCenter::GameCenterPlatform;

namespace GameServicesConcurrentScripts
{
    struct AnswerLog : System::Object
    {
        Ref<System::String> answers;
        void OnAnswer(bool value) { answers = Game::Text::Concat(answers, ostrel::NewString(value ? "T" : "F")); }
    };
}

OSTREL_NAMESPACE(GameServicesConcurrentScripts, "GameServicesConcurrentTests.dll")

namespace
{
    using GameServicesConcurrentScripts::AnswerLog;

    class GameServicesConcurrent : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.GameCenterModule.dll"});
            GameServicesControl::Reset();
            GameCenter::GcLocalUser::GetInstance();  // keeps the domain the deliveries attach to
        }

        void TearDown() override
        {
            while (GameCenterCallbackQueue::Count() > 0)
                GameCenterCallbackQueue::ExecutePending();
            GameCenterPlatform::s_ResetAchievements = nullptr;
            GameCenterPlatform::_cctor();
            GameServicesControl::Reset();
            Object::DestroyObject(m_Manager);
            GameScriptTest::TearDown();
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(GameServicesConcurrent, AnswersFromAnotherThreadArriveOnTheMainThreadInOrder)
{
    constexpr int kAnswers = 200;
    Ref<AnswerLog> log = ostrel::New<AnswerLog>();
    log->answers = Str("");
    GameCenterPlatform::s_ResetAchievements = ostrel::NewDelegate<Social::SocialCallback, &AnswerLog::OnAnswer>(log);

    std::atomic<bool> done{false};
    std::thread worker([&done] {
        InvokeGameCenterCallbackNow("ClearUsers", 5);  // at once, on this thread
        for (int i = 0; i < kAnswers; ++i)
            QueueGameCenterCallback("TriggerResetAchievementCallback", i % 3 == 0 ? 1 : 0);
        done = true;
    });
    // The main thread delivers one a frame while the worker queues.
    while (!done || GameCenterCallbackQueue::Count() > 0)
    {
        GameCenterCallbackQueue::ExecutePending();
        std::this_thread::yield();
    }
    worker.join();

    std::string expected;
    for (int i = 0; i < kAnswers; ++i)
        expected += i % 3 == 0 ? "T" : "F";
    EXPECT_EQ(expected, Utf8(log->answers));
    ASSERT_TRUE(GameCenterPlatform::s_Users);
    EXPECT_EQ(5, GameCenterPlatform::s_Users->Length());
}

// clang-format off
OSTREL_CLASS(GameServicesConcurrentScripts::AnswerLog, System::Object)
{
    OSTREL_FIELDS(answers)
    OSTREL_METHODS(OnAnswer)
}
