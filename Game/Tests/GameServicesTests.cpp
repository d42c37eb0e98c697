// The social platform's loads over the game-services stand-in: friends and other players, the
// achievements and their cache, score loads into leaderboards, the services' screens and the
// engine's focus, the answers of a signed-out or missing service, and hostile answers.
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/GameServices/GameServices.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Testing/LogCapture.h"

using namespace GameTests;
using ostrel::Ref;
namespace Social = LudexEngine::SocialPlatforms;
using GameServices::Player;
using Social::GameCenter::GameCenterPlatform;

namespace GameServicesTestScripts
{
    // What the callbacks handed to the platform saw, one entry per call.
    struct ServicesLog : System::Object
    {
        Ref<System::String> calls;

        void Add(const char* text) { calls = Game::Text::Concat(calls, ostrel::NewString(text)); }
        void OnBool(bool value) { Add(value ? "T;" : "F;"); }
        void OnProfiles(Social::ProfileArray* profiles)
        {
            Add(profiles ? ("profiles " + std::to_string(profiles->Length()) + ";").c_str() : "profiles null;");
            lastProfiles = profiles;
        }
        void OnAchievements(Social::AchievementArray* list)
        {
            Add(("achievements " + std::to_string(list->Length()) + ";").c_str());
            lastAchievements = list;
        }
        void OnDescriptions(Social::DescriptionArray* list)
        {
            Add(("descriptions " + std::to_string(list->Length()) + ";").c_str());
        }
        void OnScores(Social::ScoreArray* list)
        {
            Add(("scores " + std::to_string(list->Length()) + ";").c_str());
            lastScores = list;
        }

        Ref<Social::ProfileArray> lastProfiles;
        Ref<Social::AchievementArray> lastAchievements;
        Ref<Social::ScoreArray> lastScores;
    };
}

OSTREL_NAMESPACE(GameServicesTestScripts, "GameServicesTests.dll")

namespace
{
    using GameServicesTestScripts::ServicesLog;

    std::vector<bool> s_FocusCalls;

    class RecordingFocus : public GameCenter::IApplicationFocus
    {
    public:
        void SetFocused(bool focused) override { s_FocusCalls.push_back(focused); }
    };
    RecordingFocus s_Focus;

    class GameServicesTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            // No device: the do-nothing one's capabilities, as the player installs them without one.
            m_SavedCaps = GetGraphicsCaps();
            InitNullGfxDeviceCaps(GetGraphicsCaps());
            m_Manager = LoadAssemblies(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.GameCenterModule.dll"});
            GameServicesControl::Reset();
            s_FocusCalls.clear();
            GameCenter::SetApplicationFocus(&s_Focus);
            log = ostrel::New<ServicesLog>();
            log->calls = Str("");
            platform = reinterpret_cast<GameCenterPlatform*>(Social::Social::get_Active());
        }

        void TearDown() override
        {
            while (GameCenterCallbackQueue::Count() > 0)
                GameCenterCallbackQueue::ExecutePending();
            for (int32_t i = 0; i < GameCenterPlatform::m_GcBoardCount; ++i)
                Ref<Social::GameCenter::GcLeaderboard>((*GameCenterPlatform::m_GcBoards)[i])->Dispose();
            GameCenter::ReleaseMadeTextures();
            GameCenter::GcAchievement::ResetState();
            GameCenter::SetApplicationFocus(nullptr);
            GameCenterPlatform::m_LocalUser = nullptr;
            GameCenterPlatform::s_AuthenticateCallback = nullptr;
            GameCenterPlatform::s_ResetAchievements = nullptr;
            GameCenterPlatform::m_GcBoardCount = 0;
            GameCenterPlatform::_cctor();  // the lists as a new process has them
            GameServicesControl::Reset();
            Object::DestroyObject(m_Manager);
            LudexEngine::Debug::get_logger()->set_logEnabled(true);
            GetGraphicsCaps() = m_SavedCaps;
            GameScriptTest::TearDown();
        }

        void SignIn()
        {
            GameServicesControl::CompleteSignIn("Ace", "P1", false);
            ASSERT_TRUE(Ref<Social::LocalUserInterface>(platform->get_localUser())->get_authenticated());
        }

        std::string Calls() { return Utf8(log->calls); }
        template<typename D, auto Method>
        D* Callback()
        {
            return ostrel::NewDelegate<D, Method>(log);
        }
        Social::SocialCallback* OnBool() { return Callback<Social::SocialCallback, &ServicesLog::OnBool>(); }

        static Texture2D* TextureOf(LudexEngine::Object* image)
        {
            return static_cast<Texture2D*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(image)));
        }
        static std::string SizeOf(LudexEngine::Object* image)
        {
            Texture2D* texture = TextureOf(image);
            return texture
                ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight())
                : "none";
        }
        static std::string Describe(Social::SocialUserProfile* profile)
        {
            return Utf8(profile->get_userName()) + "|" + (profile->get_id() ? Utf8(profile->get_id()) : "null") + "|" +
                (profile->get_isFriend() ? "friend" : "-") + "|" + SizeOf(profile->get_image());
        }
        static ostrel::Array<Ref<System::String>>* Ids(std::initializer_list<const char*> ids)
        {
            auto* array = ostrel::Array<Ref<System::String>>::New(int64_t(ids.size()));
            int64_t i = 0;
            for (const char* id : ids)
                (*array)[i++] = Str(id);
            return array;
        }

        GraphicsCaps m_SavedCaps;
        MonoManager* m_Manager = nullptr;
        GameCenterPlatform* platform = nullptr;
        Ref<ServicesLog> log;
    };
}

// A profile a script makes has an image of its own, a new 32 x 32 texture, and so has the local user
// before signing in; no error is logged on the way.
TEST_F(GameServicesTest, ANewProfileHasA32By32TextureOfItsOwn)
{
    LogCapture capture;
    auto* first = ostrel::New<Social::SocialUserProfile>();
    auto* second = ostrel::New<Social::SocialUserProfile>();
    Social::SocialUserProfile* local = ostrel::New<Social::SocialLocalUser>();
    EXPECT_EQ("32x32", SizeOf(first->get_image()));
    EXPECT_EQ("32x32", SizeOf(second->get_image()));
    EXPECT_NE(TextureOf(first->get_image()), TextureOf(second->get_image()));
    EXPECT_EQ("32x32", SizeOf(local->get_image()));
    EXPECT_EQ(0u, capture.Count()) << capture.ConsoleText();
    for (Social::SocialUserProfile* profile : {first, second, local})
        if (Texture2D* texture = TextureOf(profile->get_image()))
            Object::DestroyObject(texture);
}

// Each request for the image while signed out hands out a new 76 x 76 placeholder; the one it replaces
// stays alive for the script that took it.
TEST_F(GameServicesTest, ASignedOutUserImageOutlivesTheNextOne)
{
    GameCenter::GcLocalUser& user = GameCenter::GcLocalUser::GetInstance();
    ASSERT_FALSE(user.GetAuthenticated());
    Texture2D* first = static_cast<Texture2D*>(ScriptingObjectGetNativePtr(user.GetUserImage()));
    ASSERT_NE(nullptr, first);
    const int32_t firstID = first->GetInstanceID();
    Texture2D* second = static_cast<Texture2D*>(ScriptingObjectGetNativePtr(user.GetUserImage()));
    ASSERT_NE(nullptr, second);
    EXPECT_NE(firstID, second->GetInstanceID());
    EXPECT_EQ(76, second->GetDataWidth());
    EXPECT_EQ(76, second->GetDataHeight());
    EXPECT_EQ(first, Object::FindInstanceIDInMemory(firstID, false));
}

// A photo whose pixels the services give arrives decoded: its texture takes the image's size and
// colours (a 4 x 2 image, red on the left half, blue on the right, bottom row first in the texture).
TEST_F(GameServicesTest, APhotoWithPixelsArrivesDecodedIntoItsTexture)
{
    SignIn();
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255), 255});
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));

    const Player friends[] = {{"Bo", "P2"}, {"Cy", "P3"}};
    GameServicesControl::SetFriends(friends, 2);
    GameServicesControl::SetPhoto("P2", 40, 30, png.data(), png.size());
    GameServicesControl::SetPhoto("P3", 20, 10, png.data(), 5);  // cut short: no image in it
    platform->LoadFriends(nullptr, OnBool());
    ASSERT_TRUE(GameCenterPlatform::s_Friends);
    ASSERT_EQ(2, GameCenterPlatform::s_Friends->Length());
    EXPECT_EQ("Bo|P2|friend|4x2", Describe((*GameCenterPlatform::s_Friends)[0]));
    Texture2D* texture = TextureOf((*GameCenterPlatform::s_Friends)[0]->get_image());
    ASSERT_NE(nullptr, texture);
    const ColorRGBAf left = texture->GetPixel(0, 0, 0, 0), right = texture->GetPixel(0, 3, 1, 0);
    EXPECT_TRUE(left.r == 1 && left.b == 0 && right.r == 0 && right.b == 1)
        << left.r << " " << left.b << " " << right.r << " " << right.b;
    EXPECT_EQ("Cy|P3|friend|8x8", Describe((*GameCenterPlatform::s_Friends)[1]))
        << "undecodable bytes give the image loader's placeholder";
    while (GameCenterCallbackQueue::Count() > 0)
        GameCenterCallbackQueue::ExecutePending();
}

// Profiles arrive at once with placeholder images, photos replace them as they load, and the
// callback comes one frame later; other players are friends only when they are in the friend
// list; empty or unknown identifier lists and failed requests still answer.
TEST_F(GameServicesTest, FriendsAndPlayersArriveAtOnceAndTheirCallbackOneFrameLater)
{
    SignIn();
    const Player friends[] = {{"Bo", "P2"}, {"Cy\xff\xfe", "P3"}, {nullptr, nullptr}};
    GameServicesControl::SetFriends(friends, 3);
    GameServicesControl::SetPhoto("P2", 40, 30);
    platform->LoadFriends(nullptr, OnBool());
    ASSERT_TRUE(GameCenterPlatform::s_Friends);
    ASSERT_EQ(3, GameCenterPlatform::s_Friends->Length());
    EXPECT_EQ("Bo|P2|friend|40x30", Describe((*GameCenterPlatform::s_Friends)[0]));
    EXPECT_EQ("Cy\xef\xbf\xbd\xef\xbf\xbd|P3|friend|76x76", Describe((*GameCenterPlatform::s_Friends)[1]));
    EXPECT_EQ("|null|friend|76x76", Describe((*GameCenterPlatform::s_Friends)[2]));
    EXPECT_EQ("", Calls());
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;", Calls());
    Social::SocialLocalUser* user = GameCenterPlatform::m_LocalUser;
    EXPECT_EQ(GameCenterPlatform::s_Friends.Get(), user->get_friends());

    // A second load of the same count keeps the array; a failed one clears it and still answers.
    Social::ProfileArray* before = GameCenterPlatform::s_Friends;
    platform->LoadFriends(nullptr, OnBool());
    EXPECT_EQ(before, GameCenterPlatform::s_Friends.Get());
    GameServicesControl::SetLoadError(GameServicesControl::kFriendsLoad, "offline");
    platform->LoadFriends(nullptr, OnBool());
    EXPECT_EQ(0, GameCenterPlatform::s_Friends->Length());
    while (GameCenterCallbackQueue::Count() > 0)
        GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;T;T;", Calls());
    GameServicesControl::SetLoadError(GameServicesControl::kFriendsLoad, nullptr);

    const Player known[] = {{"Bo", "P2"}, {"Di", "P4"}, {"Ed", ""}};
    GameServicesControl::SetKnownPlayers(known, 3);
    auto* onProfiles = Callback<Social::SocialProfilesCallback, &ServicesLog::OnProfiles>();
    platform->LoadUsers(Ids({"P4", "nobody", "P2", ""}), onProfiles);
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    ASSERT_EQ("T;T;T;profiles 3;", Calls());
    EXPECT_EQ("Di|P4|-|76x76", Describe((*log->lastProfiles)[0]));
    EXPECT_EQ("Bo|P2|friend|40x30", Describe((*log->lastProfiles)[1]));
    EXPECT_EQ("Ed||-|76x76", Describe((*log->lastProfiles)[2]));  // an empty id is nobody's friend

    const int32_t playerRequests = GameServicesControl::RequestCount(GameServicesControl::kPlayersLoad);
    platform->LoadUsers(Ids({}), onProfiles);
    platform->LoadUsers(nullptr, onProfiles);
    EXPECT_EQ(playerRequests, GameServicesControl::RequestCount(GameServicesControl::kPlayersLoad));
    GameServicesControl::SetLoadError(GameServicesControl::kPlayersLoad, "unknown players");
    platform->LoadUsers(Ids({"P4"}), onProfiles);
    ASSERT_EQ(3u, GameCenterCallbackQueue::Count());  // the triggers alone, one a frame
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;T;T;profiles 3;profiles 3;", Calls());  // the last list, unchanged
    while (GameCenterCallbackQueue::Count() > 0)
        GameCenterCallbackQueue::ExecutePending();
}

// Before any list has arrived the platform's lists are empty, not null: a load of no players
// answers an empty list.
TEST_F(GameServicesTest, AFirstLoadOfNoPlayersAnswersAnEmptyList)
{
    SignIn();
    platform->LoadUsers(Ids({}), Callback<Social::SocialProfilesCallback, &ServicesLog::OnProfiles>());
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("profiles 0;", Calls());
    ASSERT_TRUE(GameCenterPlatform::s_Friends);
    EXPECT_EQ(0, GameCenterPlatform::s_Friends->Length());
    ASSERT_TRUE(GameCenterPlatform::s_adCache);
    EXPECT_EQ(0, GameCenterPlatform::s_adCache->Length());
}

// Signed out, every guarded request answers its callback before returning with false or an empty
// list and nothing reaches the services; missing services answer the same.
TEST_F(GameServicesTest, RequestsWhileSignedOutOrWithoutTheServicesAnswerAtOnce)
{
    Ref<Social::SocialLeaderboard> board = ostrel::New<Social::SocialLeaderboard>();
    auto* boardView = reinterpret_cast<Social::LeaderboardInterface*>(board.Get());
    for (bool present : {true, false})
    {
        GameServicesControl::SetPresent(present);
        log->calls = Str("");
        LudexEngine::Debug::get_logger()->set_logEnabled(false);
        platform->LoadFriends(nullptr, OnBool());
        platform->LoadUsers(Ids({"P2"}), Callback<Social::SocialProfilesCallback, &ServicesLog::OnProfiles>());
        platform->LoadAchievementDescriptions(
            Callback<Social::SocialDescriptionsCallback, &ServicesLog::OnDescriptions>());
        platform->LoadAchievements(Callback<Social::SocialAchievementsCallback, &ServicesLog::OnAchievements>());
        platform->ReportProgress(Str("a"), 50, OnBool());
        platform->LoadScores(Str("best"), Callback<Social::SocialScoresCallback, &ServicesLog::OnScores>());
        platform->LoadScores(boardView, OnBool());
        platform->ShowAchievementsUI();
        platform->ShowLeaderboardUI();
        EXPECT_FALSE(platform->GetLoading(boardView));
        LudexEngine::Debug::get_logger()->set_logEnabled(true);
        EXPECT_EQ("F;profiles 0;descriptions 0;achievements 0;F;scores 0;F;", Calls()) << present;
        EXPECT_EQ(0u, GameCenterCallbackQueue::Count());
        for (int kind = 0; kind < GameServicesControl::kLoadKindCount; ++kind)
            EXPECT_EQ(0, GameServicesControl::RequestCount(GameServicesControl::LoadKind(kind))) << kind;
        EXPECT_EQ(0, GameServicesControl::LeaderboardScreensShown() + GameServicesControl::AchievementScreensShown());
        EXPECT_EQ(0, GameCenterPlatform::m_GcBoardCount);
    }
    // Without the services the engine's own requests do nothing, even unguarded.
    GameServicesControl::SetPresent(false);
    GameCenterPlatform::ResetAllAchievements(OnBool());
    GameCenterPlatform::ShowLeaderboardUI(Str("best"), Social::ScoreTimeScope::Week);
    EXPECT_EQ(0, GameServicesControl::ResetCount());
    EXPECT_EQ(0, GameServicesControl::LeaderboardScreensShown());
    EXPECT_EQ(0u, GameCenterCallbackQueue::Count());
}

// Descriptions arrive at once and their callback after the last image, a frame later; a failed
// load empties the list over two frames; achievements load into the cache, and reports are
// compared with it: not higher, or already complete, answers false without a request.
TEST_F(GameServicesTest, AchievementsLoadIntoTheCacheThatDecidesWhatIsReported)
{
    SignIn();
    const GameServices::AchievementDescription descriptions[] = {{"a", "A", "got A", "get A", false, 10},
        {"b", nullptr, nullptr, nullptr, true, 20}, {"c", "C", "", "", false, -5}};
    GameServicesControl::SetDescriptions(descriptions, 3);
    GameServicesControl::SetPhoto("a", 8, 8);
    GameServicesControl::SetPhoto("c", 16, 4);
    auto* onDescriptions = Callback<Social::SocialDescriptionsCallback, &ServicesLog::OnDescriptions>();
    platform->LoadAchievementDescriptions(onDescriptions);
    Ref<Social::DescriptionArray> list = GameCenterPlatform::s_adCache;
    ASSERT_EQ(3, list->Length());
    EXPECT_EQ("A", Utf8((*list)[0]->get_title()));
    EXPECT_EQ("8x8", SizeOf((*list)[0]->get_image()));
    EXPECT_EQ(nullptr, (*list)[1]->get_title());
    EXPECT_TRUE((*list)[1]->get_hidden());
    EXPECT_EQ("none", SizeOf((*list)[1]->get_image()));  // its image failed to load
    EXPECT_EQ(-5, (*list)[2]->get_points());
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("descriptions 3;", Calls());

    GameServicesControl::SetLoadError(GameServicesControl::kDescriptionsLoad, "no network");
    platform->LoadAchievementDescriptions(onDescriptions);
    ASSERT_EQ(2u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ(0, GameCenterPlatform::s_adCache->Length());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("descriptions 3;descriptions 0;", Calls());

    const GameServices::Achievement achievements[] = {{"half", 50, false, false, 0},
        {"done", 100, true, true, 86400.9}};
    GameServicesControl::SetAchievements(achievements, 2);
    {
        LogCapture console;
        platform->LoadAchievements(Callback<Social::SocialAchievementsCallback, &ServicesLog::OnAchievements>());
        EXPECT_EQ("Nr 0: half - 0 - 1970-01-01 00:00:00 +0000\nNr 1: done - 1 - 1970-01-02 00:00:00 +0000\n",
            console.ConsoleText());
    }
    EXPECT_EQ("descriptions 3;descriptions 0;achievements 2;", Calls());
    Ref<Social::SocialAchievement> done = (*log->lastAchievements)[1];
    EXPECT_EQ("done - 100 - True - True - 1970-01-02 00:00:00", Utf8(done->ToString()));
    EXPECT_EQ("1970-01-01 00:00:00",
        Utf8(Ref<Social::SocialAchievement>((*log->lastAchievements)[0])->ToString())
            .substr(std::string("half - 50 - False - False - ").size()));

    // A failed load answers an empty list and leaves the cache.
    GameServicesControl::SetLoadError(GameServicesControl::kAchievementsLoad, "offline");
    {
        LogCapture console;
        platform->LoadAchievements(Callback<Social::SocialAchievementsCallback, &ServicesLog::OnAchievements>());
        EXPECT_EQ(0u, console.ConsoleText().find("Failed to load achievements offline\n"));
    }
    GameServicesControl::SetLoadError(GameServicesControl::kAchievementsLoad, nullptr);
    EXPECT_EQ("descriptions 3;descriptions 0;achievements 2;achievements 0;", Calls());
    EXPECT_EQ(50, GameCenter::GcAchievement::CachedProgress("half"));

    struct Case
    {
        const char* id;
        double progress;
        bool reported;
    };
    // In order: each row sees the cache the rows before it left.
    const Case cases[] = {{"half", 50, false}, {"half", 60, true}, {"half", 55, false}, {"done", 100.5, false},
        {"new", 0, true}, {"new", 0, false}, {"", 10, true}};
    GameCenterPlatform::ShowDefaultAchievementCompletionBanner(true);
    size_t reports = 0;
    for (const Case& c : cases)
    {
        log->calls = Str("");
        platform->ReportProgress(Str(c.id), c.progress, OnBool());
        ASSERT_EQ(1u, GameCenterCallbackQueue::Count()) << c.id << " " << c.progress;
        GameCenterCallbackQueue::ExecutePending();
        if (c.reported)
        {
            ASSERT_EQ(++reports, GameServicesControl::AchievementReportCount()) << c.id << " " << c.progress;
            EXPECT_EQ(c.progress, GameServicesControl::AchievementReportPercent(reports - 1));
            EXPECT_TRUE(GameServicesControl::AchievementReportBanner(reports - 1));
        }
        EXPECT_EQ(reports, GameServicesControl::AchievementReportCount()) << c.id << " " << c.progress;
        // The services refuse an achievement without an identifier.
        EXPECT_EQ(c.reported && c.id[0] != '\0' ? "T;" : "F;", Calls()) << c.id << " " << c.progress;
    }
    EXPECT_EQ(60, GameCenter::GcAchievement::CachedProgress("half"));

    // A reset answers through the callback stored last and leaves the cache.
    log->calls = Str("");
    Ref<ServicesLog> first = ostrel::New<ServicesLog>();
    first->calls = Str("");
    GameCenterPlatform::ResetAllAchievements(ostrel::NewDelegate<Social::SocialCallback, &ServicesLog::OnBool>(first));
    GameServicesControl::SetLoadError(GameServicesControl::kAchievementReset, "denied");
    GameCenterPlatform::ResetAllAchievements(OnBool());
    ASSERT_EQ(2u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;F;", Calls());
    EXPECT_EQ("", Utf8(first->calls));
    EXPECT_EQ(60, GameCenter::GcAchievement::CachedProgress("half"));

    // The first report before any load loads the achievements for the cache (reset to 0 above).
    GameCenter::GcAchievement::ResetState();
    const int32_t loads = GameServicesControl::RequestCount(GameServicesControl::kAchievementsLoad);
    log->calls = Str("");
    platform->ReportProgress(Str("done"), 100, OnBool());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;", Calls());
    EXPECT_EQ(loads + 1, GameServicesControl::RequestCount(GameServicesControl::kAchievementsLoad));
}

// The best score comes straight back; a leaderboard load runs until the services answer, fills
// the script's leaderboard and calls back a frame later; an unresolved player filter falls back to
// the whole board with the asked range and scopes.
TEST_F(GameServicesTest, ScoresLoadIntoTheLeaderboardTheScriptAskedFor)
{
    SignIn();
    const GameServices::Score scores[] = {{"best", int64_t(4294967301), 0, "4,294,967,301", "P2", 1},
        {nullptr, -1, 1e12, nullptr, nullptr, 2}};
    GameServicesControl::SetScores(scores, 2);
    {
        LogCapture console;
        platform->LoadScores(Str("best"), Callback<Social::SocialScoresCallback, &ServicesLog::OnScores>());
        EXPECT_EQ("Nr 0: P2 - 4,294,967,301 - 1970-01-01 00:00:00 +0000\n"
                  "Nr 1: (null) - (null) - 33658-09-27 01:46:40 +0000\n",
            console.ConsoleText());
    }
    EXPECT_EQ("scores 2;", Calls());
    const GameServices::ScoreQuery plain = GameServicesControl::LastScoreQuery();
    EXPECT_EQ(std::vector<int32_t>({2, 0, 1, 1}),
        std::vector<int32_t>({plain.timeScope, plain.playerScope, plain.rangeStart, plain.rangeLength}));
    Ref<Social::SocialScore> first = (*log->lastScores)[0];
    EXPECT_EQ(int64_t(4294967301), first->get_value());
    EXPECT_EQ("Rank: '1' Value: '4294967301' Category: 'best' PlayerID: 'P2' Date: '1970-01-01 00:00:00'",
        Utf8(first->ToString()));
    Ref<Social::SocialScore> second = (*log->lastScores)[1];
    EXPECT_EQ(-1, second->get_value());
    EXPECT_EQ(nullptr, second->get_userID());
    EXPECT_EQ("2038-01-19 03:14:07", Utf8(second->ToString()).substr(Utf8(second->ToString()).size() - 20, 19));

    Ref<Social::SocialLeaderboard> board = reinterpret_cast<Social::SocialLeaderboard*>(platform->CreateLeaderboard());
    EXPECT_EQ("ID: 'unknown' Title: 'unknown' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0' UserScope: "
              "'0' TimeScope: '2' UserFilter: '0'",
        Utf8(board->ToString()));
    auto* view = reinterpret_cast<Social::LeaderboardInterface*>(board.Get());
    EXPECT_FALSE(platform->GetLoading(view));  // never loaded
    board->set_id(Str("best"));
    board->set_range(Social::ScoreRange{5, 20});
    board->set_timeScope(Social::ScoreTimeScope::Week);
    board->set_userScope(Social::ScoreUserScope::FriendsOnly);
    const GameServices::Score mine = {"best", 77, 60, "77", "P1", 9};
    GameServicesControl::SetLocalPlayerScore(&mine);
    GameServicesControl::SetLeaderboardDetails("Best runs", 0x100000005ull);
    GameServicesControl::SetHoldsScoreLoads(true);
    log->calls = Str("");
    platform->LoadScores(view, OnBool());
    EXPECT_TRUE(platform->GetLoading(view));
    EXPECT_EQ(0, board->get_scores()->Length());
    ASSERT_EQ(1u, GameServicesControl::AnswerHeldScoreLoads());
    EXPECT_FALSE(platform->GetLoading(view));
    EXPECT_EQ(2, board->get_scores()->Length());
    EXPECT_EQ("Best runs", Utf8(board->get_title()));
    EXPECT_EQ(5u, board->get_maxRange());  // the services' range cut to 32 bits
    EXPECT_EQ(77, Ref<Social::SocialScore>(board->get_localUserScore())->get_value());
    EXPECT_EQ("", Calls());
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;", Calls());
    const GameServices::ScoreQuery query = GameServicesControl::LastScoreQuery();
    EXPECT_EQ(std::vector<int32_t>({1, 1, 5, 20}),
        std::vector<int32_t>({query.timeScope, query.playerScope, query.rangeStart, query.rangeLength}));
    EXPECT_STREQ("best", query.leaderboardId);

    // Filtered: the known players only; an unresolved filter loads the whole board.
    const Player known[] = {{"Bo", "P2"}};
    GameServicesControl::SetKnownPlayers(known, 1);
    GameServicesControl::SetHoldsScoreLoads(false);
    board->SetUserFilter(Ids({"P2", "P9"}));
    platform->LoadScores(view, OnBool());
    EXPECT_STREQ("P2", GameServicesControl::LastScoreQueryPlayers());
    GameServicesControl::SetLoadError(GameServicesControl::kPlayersLoad, "lookup failed");
    {
        LogCapture console;
        platform->LoadScores(view, OnBool());
        EXPECT_NE(std::string::npos,
            console.ConsoleText().find("Failed to init leaderboard with player ids lookup failed"));
    }
    EXPECT_STREQ("", GameServicesControl::LastScoreQueryPlayers());
    EXPECT_EQ(5, GameServicesControl::LastScoreQuery().rangeStart);
    GameServicesControl::SetLoadError(GameServicesControl::kScoresLoad, "busy");
    platform->LoadScores(view, OnBool());
    while (GameCenterCallbackQueue::Count() > 0)
        GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;T;T;F;", Calls());
    EXPECT_EQ(4, GameCenterPlatform::m_GcBoardCount);  // every request stays listed

    // A leaderboard disposed while its load runs drops the answer; a null handle does nothing.
    GameServicesControl::SetLoadError(GameServicesControl::kScoresLoad, nullptr);
    GameServicesControl::SetHoldsScoreLoads(true);
    board->SetUserFilter(nullptr);
    platform->LoadScores(view, OnBool());
    Ref<Social::GameCenter::GcLeaderboard> entry = (*GameCenterPlatform::m_GcBoards)[4];
    entry->Dispose();
    entry->Dispose();
    EXPECT_EQ(0u, GameServicesControl::AnswerHeldScoreLoads());
    EXPECT_EQ(0u, GameCenterCallbackQueue::Count());

    // Another implementation of the leaderboard interface is refused.
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([&] {
        platform->LoadScores(reinterpret_cast<Social::LeaderboardInterface*>(log.Get()), OnBool());
    }));
}

namespace
{
    // Leaderboards nothing refers to, each over a record with a held score load. A record made by
    // the platform would hold its leaderboard; these hold nothing, so only a finalizer frees them.
    __attribute__((noinline)) void MakeUnreachableBoards(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* record = LUDEX_NEW(GameCenter::GcLeaderboard, kMemScriptingNativeRuntime)(nullptr);
            record->LoadScores(nullptr, core::string("best"), 1, 10, 0, 2, nullptr);
            auto* board = ostrel::New<Social::GameCenter::GcLeaderboard>(
                static_cast<Social::SocialLeaderboard*>(nullptr));
            board->m_InternalLeaderboard = System::IntPtr{record};
        }
    }
}

// Leaderboards have a finalizer, and the first one made starts the runtime's finalizer thread: this
// suite's name puts the file in the threaded test executable.
namespace
{
    class LeaderboardFinalizerConcurrent : public GameServicesTest
    {
    };
}

TEST_F(LeaderboardFinalizerConcurrent, AnUnreachableLeaderboardIsDisposedByItsFinalizer)
{
    SignIn();
    GameServicesControl::SetHoldsScoreLoads(true);
    constexpr int kCount = 64;
    MakeUnreachableBoards(kCount);
    ASSERT_EQ(size_t(kCount), GameServicesControl::HeldScoreLoadCount());
    for (int attempt = 0; attempt < 20 && GameServicesControl::HeldScoreLoadCount() > kCount * 3 / 4; ++attempt)
    {
        ostrel_api_gc_collect(0);
        ostrel_api_gc_wait_for_pending_finalizers();
    }
    EXPECT_LE(GameServicesControl::HeldScoreLoadCount(), size_t(kCount * 3 / 4))
        << "a disposed record forgets its load";
}

// Profiles and images for places outside the received list are reported and dropped.
TEST_F(GameServicesTest, RecordsOutsideTheirListsAreReportedAndDropped)
{
    GameCenterPlatform::ClearFriends(3);
    Ref<Social::ProfileArray> friends = GameCenterPlatform::s_Friends;
    GameCenterPlatform::ClearFriends(3);
    EXPECT_EQ(friends.Get(), GameCenterPlatform::s_Friends.Get());  // same length: the same list
    Social::GameCenter::GcUserProfileData record = {};
    record.userName = Str("Bo");
    record.isFriend = 1;
    LogCapture log;
    for (int32_t index : {-1, 3})
        GameCenterPlatform::SetFriends(record, index);
    GameCenterPlatform::SetFriendImage(nullptr, 5);
    EXPECT_EQ(4u, log.Count());  // one message a profile, two for the image
    for (int64_t i = 0; i < friends->Length(); ++i)
        EXPECT_EQ(nullptr, (*friends)[i].Get());
    GameCenterPlatform::SetFriends(record, 2);
    EXPECT_EQ("Bo|null|friend|none", Describe((*friends)[2]));
    Ref<Social::ProfileArray> none;
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        record.StoreInArray(none, 0);
    }));
}

// The sign-in screen and the services' own screens take the engine's focus while they are up and
// give it back once when they close; the leaderboard screen opens on a board only when given one.
TEST_F(GameServicesTest, TheServicesScreensTakeTheFocusUntilTheyClose)
{
    Social::LocalUserInterface* user = platform->get_localUser();
    platform->Authenticate(user, OnBool());
    GameServicesControl::PresentSignInView();
    EXPECT_EQ(std::vector<bool>{false}, s_FocusCalls);
    GameServicesControl::CompleteSignIn("Ace", "P1", false);
    GameServicesControl::CompleteSignIn("Ace", "P1", false);  // no screen this time: no focus change
    EXPECT_EQ(std::vector<bool>({false, true}), s_FocusCalls);
    while (GameCenterCallbackQueue::Count() > 0)
        GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;", Calls());

    s_FocusCalls.clear();
    platform->ShowLeaderboardUI();
    EXPECT_EQ(-1, GameServicesControl::LastLeaderboardScreenTimeScope());
    EXPECT_TRUE(GameServicesControl::CloseScreen());
    EXPECT_FALSE(GameServicesControl::CloseScreen());
    GameCenterPlatform::ShowLeaderboardUI(Str("best"), Social::ScoreTimeScope::Today);
    EXPECT_STREQ("best", GameServicesControl::LastLeaderboardScreenId());
    EXPECT_EQ(0, GameServicesControl::LastLeaderboardScreenTimeScope());
    EXPECT_TRUE(GameServicesControl::CloseScreen());
    platform->ShowAchievementsUI();
    EXPECT_EQ(1, GameServicesControl::AchievementScreensShown());
    EXPECT_TRUE(GameServicesControl::CloseScreen());
    EXPECT_EQ(std::vector<bool>({false, true, false, true, false, true}), s_FocusCalls);
}

// A script's null board counts as the board "": a report goes to it, and a screen opens on it with
// the time scope, as an empty board does.
TEST_F(GameServicesTest, ANullBoardCountsAsTheEmptyBoard)
{
    SignIn();
    platform->ReportScore(5, nullptr, OnBool());
    platform->ReportScore(6, Str(""), OnBool());
    ASSERT_EQ(2u, GameServicesControl::ReportCount());
    EXPECT_STREQ("", GameServicesControl::ReportBoard(0));
    EXPECT_STREQ("", GameServicesControl::ReportBoard(1));

    GameCenterPlatform::ShowLeaderboardUI(nullptr, Social::ScoreTimeScope::Today);
    EXPECT_STREQ("", GameServicesControl::LastLeaderboardScreenId());
    EXPECT_EQ(0, GameServicesControl::LastLeaderboardScreenTimeScope());
    EXPECT_TRUE(GameServicesControl::CloseScreen());
    GameCenterPlatform::ShowLeaderboardUI(Str(""), Social::ScoreTimeScope::Today);
    EXPECT_EQ(0, GameServicesControl::LastLeaderboardScreenTimeScope());
    EXPECT_TRUE(GameServicesControl::CloseScreen());
}

// Answers larger than scripts are handed are cut with a console message, and what is handed
// stays whole: names that are not UTF-8 arrive with replacement characters, dates outside 32 bits
// are held at their ends.
TEST_F(GameServicesTest, HostileAnswersAreCutAndKeptWhole)
{
    SignIn();
    std::vector<std::string> texts;
    for (size_t i = 0; i < GameCenter::kMaxAnswerEntries + 500; ++i)
        texts.push_back("F" + std::to_string(i));
    std::vector<Player> many;
    for (const std::string& text : texts)
        many.push_back(Player{text.c_str(), text.c_str()});
    GameServicesControl::SetFriends(many.data(), many.size());
    {
        LogCapture console;
        platform->LoadFriends(nullptr, OnBool());
        EXPECT_NE(std::string::npos,
            console.ConsoleText().find("The game services answered 1500 players; only the first 1000 are kept."));
    }
    ASSERT_EQ(int64_t(GameCenter::kMaxAnswerEntries), GameCenterPlatform::s_Friends->Length());
    EXPECT_EQ("F999", Utf8(Ref<Social::SocialUserProfile>((*GameCenterPlatform::s_Friends)[999])->get_id()));
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("T;", Calls());
    GameCenter::ReleaseMadeTextures();

    std::vector<GameServices::Score> scores(GameCenter::kMaxAnswerEntries + 1,
        GameServices::Score{"\xc0\xaf", INT64_MIN, -1e300, "\xed\xa0\x80", "", 0});
    scores[0].date = std::nan("");
    GameServicesControl::SetScores(scores.data(), scores.size());
    platform->LoadScores(Str("best"), Callback<Social::SocialScoresCallback, &ServicesLog::OnScores>());
    EXPECT_EQ("T;scores 1000;", Calls());
    Ref<Social::SocialScore> score = (*log->lastScores)[1];
    EXPECT_EQ(INT64_MIN, score->get_value());
    EXPECT_EQ("\xef\xbf\xbd", Utf8(score->get_leaderboardID()));  // an overlong form
    EXPECT_EQ("", Utf8(score->get_userID()));
    EXPECT_EQ("1901-12-13 20:45:52", Utf8(score->ToString()).substr(Utf8(score->ToString()).size() - 20, 19));
    EXPECT_EQ("1970-01-01 00:00:00",
        Utf8(Ref<Social::SocialScore>((*log->lastScores)[0])->ToString())
            .substr(Utf8(score->ToString()).size() - 20, 19));

    // A photo larger than any texture gives a texture that could not be sized; the batch still ends.
    const Player one[] = {{"Huge", "H"}};
    GameServicesControl::SetFriends(one, 1);
    GameServicesControl::SetPhoto("H", 100000, 100000);
    {
        LogCapture log;
        platform->LoadFriends(nullptr, OnBool());
        EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
    }
    EXPECT_EQ(1u, GameCenterCallbackQueue::Count());
}

// clang-format off
OSTREL_CLASS(GameServicesTestScripts::ServicesLog, System::Object)
{
    OSTREL_FIELDS(calls, lastProfiles, lastAchievements, lastScores)
    OSTREL_METHODS(OnBool, OnProfiles, OnAchievements, OnDescriptions, OnScores)
}
