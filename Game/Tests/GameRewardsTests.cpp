// The home menu's rewards and promotions in the test process: the timed gift's rows and the daily
// reward's waiting period on a test clock, the reward popup's count, local notifications through
// the shell's plug-in into the platform's notification center, the promotion feed with its cache
// and pictures, the web page view behind promotion clicks, and the promotion views.
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Fuzz/PromoFeedFuzzDriver.h"
#include "Game/Scripts/GameClock.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/Notifications.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/PromoPanels.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Rewards.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Scripts/WebPage.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/AdsKit/AdsKit.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Platform/UIKit/LocalNotifications.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Shell/LocalNotificationPlugin.h"
#include "Shell/LudexAppController.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace Game;
using namespace GameTests;
using UiText = LudexEngine::UI::Text;

namespace
{
    int64_t s_RewardsNow = 0;
    int64_t RewardsTestClock()
    {
        return s_RewardsNow;
    }
    // 2026-12-19 00:00:00 UTC.
    constexpr int64_t kRewardsMidnight = 1797638400;

    class GameRewardsTest : public GameSceneTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll",
                "LudexEngine.AnimationModule.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            GetTimeManager().ResetTime(true);
            CoinWallet::Coins = 0;
            s_RewardsNow = kRewardsMidnight + 12 * 3600;
            GameClock::SetSource(&RewardsTestClock);
            SetLocalNotificationGlue(&ShellLocalNotifications::Shared());
            ShellLocalNotifications::Shared().ResetCategories();
            plat::LocalNotificationCenter::Shared().Reset();

            dates = AddScript<PersistentObject>(NewObject("Dates"), "PersistentObject");
            PersistentObject::Instance = dates;
            data = AddScript<GameData>(NewObject("Data"), "GameData");
            GameData::Instance = data;
            ads = AddScript<AdsManager>(NewObject("Ads"), "AdsManager");
            AdsManager::Instance = ads;
        }

        void TearDown() override
        {
            DestroyObjects(m_Objects);
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            PersistentObject::Instance = nullptr;
            GameData::Instance = nullptr;
            AdsManager::Instance = nullptr;
            AdsKit::AdsControl::Reset();
            PopupEvents::Opened = nullptr;
            PopupEvents::Closed = nullptr;
            GameClock::SetSource(nullptr);
            SetLocalNotificationGlue(nullptr);
            plat::LocalNotificationCenter::Shared().Reset();
            GameScriptTest::TearDown();
        }

        GameObject* NewObject(const char* name, bool active = true)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            go.SetActive(active);
            return &go;
        }

        LudexEngine::UI::Image* NewImage(const char* name)
        {
            return AddScript<LudexEngine::UI::Image>(NewObject(name, false), "LudexEngine.UI.dll", "LudexEngine.UI",
                "Image");
        }
        GameObject* NewAnimated(const char* name)
        {
            GameObject* go = NewObject(name);
            AddComponentByName(*go, "Animator");
            return go;
        }

        static std::string Translated(const char* key) { return Utf8(BuiltInTexts::Get(Str(key))); }

        // The popup with its box, contents, backdrop and close button.
        PopupEvents* MakePopup(GameObject* host)
        {
            PopupEvents* popup = AddScript<PopupEvents>(host, "PopupEvents");
            popup->box = reinterpret_cast<LudexEngine::Transform*>(
                Scripting::GetManagedWrapper(NewObject("Box")->QueryComponent<Transform>()));
            Ref<LudexEngine::GameObject>* contents[4] = {&popup->content1, &popup->content2, &popup->content3,
                &popup->content4};
            for (auto* content : contents)
                *content = Managed(NewAnimated("Content"));
            popup->amountText = NewText("Amount");
            popup->backdrop = Managed(NewObject("Backdrop"));
            popup->closeButton = Managed(NewObject("Close"));
            return popup;
        }

        // The dates object's time of day, as its fetch stores it.
        void SetClock(int hours, int minutes, int seconds = 0, int dayOffset = 0)
        {
            s_RewardsNow = kRewardsMidnight + dayOffset * 86400 + hours * 3600 + minutes * 60 + seconds;
        }

        static const dynamic_array<plat::LocalNotification>& Scheduled()
        {
            return plat::LocalNotificationCenter::Shared().Scheduled();
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        PersistentObject* dates = nullptr;
        GameData* data = nullptr;
        AdsManager* ads = nullptr;
    };
}

// ---- notifications ---------------------------------------------------------------------------------

TEST_F(GameRewardsTest, RepeatIntervalsMapToCalendarUnitsAndOthersAreRefused)
{
    const std::pair<int64_t, int64_t> units[] = {{0, 0}, {60000, 64}, {119999, 64}, {3600000, 32}, {86459999, 16},
        {172800000, 512}, {432059999, 512}, {604800000, 256}, {2419200000, 8}, {7862400000, 2048}, {31622459999, 4}};
    for (auto [interval, unit] : units)
        EXPECT_EQ(unit, LocalNotifications::RepeatUnit(interval)) << interval;
    for (int64_t refused : {int64_t(1), int64_t(59999), int64_t(120000), int64_t(10800000), int64_t(-60000)})
        EXPECT_EQ("ArgumentException: Repeat interval of " + std::to_string(refused) + " ms has no calendar unit",
            Raised([&] { LocalNotifications::RepeatUnit(refused); }));

    // A refused repeat reaches nothing.
    EXPECT_NE("(none)", Raised([&] {
        LocalNotifications::Schedule(3, 1000, 120000, Str("t"), Str("m"), LudexEngine::Color32{}, true, false, false,
            nullptr, nullptr, Str("c"), NotificationActions::New(0));
    }));
    EXPECT_EQ(0u, Scheduled().size());
    EXPECT_EQ("NullReferenceException", Raised([&] {
        LocalNotifications::Send(3, 1000, nullptr, Str("m"), LudexEngine::Color32{}, true, false, false, nullptr,
            nullptr, Str("c"), nullptr);
    }).substr(0, 22));
}

TEST_F(GameRewardsTest, RequestsReachTheNotificationCenterWithTheirDelaysAndReplaceTheSameIdentifier)
{
    const LudexEngine::Color32 colour{255, 68, 68, 255};
    LocalNotifications::Send(7, 1500, Str("Title"), Str("Body"), colour, false, false, false, nullptr, nullptr,
        Str("cat"), NotificationActions::New(0));
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ(1.5, Scheduled()[0].fireDelaySeconds);
    EXPECT_EQ(0, Scheduled()[0].repeatInterval);
    EXPECT_EQ("Body", std::string(Scheduled()[0].alertBody.c_str()));
    EXPECT_EQ(7, Scheduled()[0].identifier);
    EXPECT_EQ(uint32_t(plat::kUserNotificationTypeBadge | plat::kUserNotificationTypeAlert),
        plat::LocalNotificationCenter::Shared().RegisteredTypes());

    // A span keeps whole seconds; the same identifier replaces the earlier notification.
    LocalNotifications::SendAfter(7, System::TimeSpan{15000000}, Str("Title"), Str("Again"), colour, true, false, false,
        nullptr, nullptr, Str("cat"), NotificationActions::New(0));
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ(1.0, Scheduled()[0].fireDelaySeconds);
    EXPECT_EQ("Again", std::string(Scheduled()[0].alertBody.c_str()));
    LocalNotifications::ScheduleAfter(8, System::TimeSpan{25000000}, System::TimeSpan{600000000}, Str("Title"),
        Str("Minute"), colour, true, false, false, nullptr, nullptr, Str("cat"), NotificationActions::New(0));
    ASSERT_EQ(2u, Scheduled().size());
    EXPECT_EQ(2.0, Scheduled()[1].fireDelaySeconds);
    EXPECT_EQ(64, Scheduled()[1].repeatInterval);
    // The category was registered once, with the first request's types.
    EXPECT_EQ(1, plat::LocalNotificationCenter::Shared().RegistrationCount());

    LocalNotifications::Cancel(7);
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ(8, Scheduled()[0].identifier);
    LocalNotifications::CancelAll();
    EXPECT_EQ(0u, Scheduled().size());
    EXPECT_EQ(0x00446688, LocalNotifications::SwapRedBlue(int32_t(0x7F886644)));
}

namespace
{
    // Keeps the raw bytes of the last record the scripts passed.
    class RecordingNotificationGlue : public LocalNotificationGlue
    {
    public:
        // The texts live only for the call: they are copied here, by offset ("(null)" for none).
        void ScheduleLocalNotification(const LocalNotificationRecord& record) override
        {
            std::memcpy(bytes, &record, sizeof(record));
            texts.clear();
            std::vector<size_t> offsets = {8, 32, 48};
            for (size_t action = 0; action < 4; ++action)
                for (size_t field : {0, 8, 24, 32})
                    offsets.push_back(64 + action * 40 + field);
            for (size_t offset : offsets)
            {
                const char* text;
                std::memcpy(&text, bytes + offset, sizeof(text));
                texts[offset] = text != nullptr ? text : "(null)";
            }
            ++scheduled;
        }
        uint8_t bytes[224] = {};
        std::map<size_t, std::string> texts;
        int scheduled = 0;
    };

    template<typename T>
    T RecordField(const uint8_t* bytes, size_t offset)
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
}

// The record at the offsets the shell reads: identifier 0, message 8, delay 16, repeat unit 24,
// category 32, sound 40, sound name 48, action count 56, actions of 40 bytes from 64.
TEST_F(GameRewardsTest, TheRecordReachesTheShellAtItsOffsets)
{
    RecordingNotificationGlue glue;
    SetLocalNotificationGlue(&glue);
    Ref<NotificationActions> actions = NotificationActions::New(5);
    for (int i = 0; i < 5; ++i)
        (*actions)[i] = ostrel::New<NotificationAction>(Str("act"), Str("Title"), nullptr);
    (*actions)[1]->foreground = false;
    LocalNotifications::Schedule(-42, 2500, 3600000, Str("ignored"), Str("Hello"), LudexEngine::Color32{}, true, false,
        false, nullptr, Str("bell"), Str("cat"), actions);
    ASSERT_EQ(1, glue.scheduled);
    const uint8_t* b = glue.bytes;
    EXPECT_EQ(-42, RecordField<int32_t>(b, 0));
    EXPECT_EQ("Hello", glue.texts[8]);
    EXPECT_EQ(2.5, RecordField<double>(b, 16));
    EXPECT_EQ(32u, RecordField<uint64_t>(b, 24));
    EXPECT_EQ("cat", glue.texts[32]);
    EXPECT_EQ(1, b[40]);
    EXPECT_EQ("bell", glue.texts[48]);
    EXPECT_EQ(5, RecordField<int32_t>(b, 56));
    EXPECT_EQ("act", glue.texts[64]);
    EXPECT_EQ("Title", glue.texts[64 + 8]);
    EXPECT_EQ(1, b[64 + 16]);
    EXPECT_EQ(0, b[64 + 40 + 16]);
    EXPECT_EQ("(null)", glue.texts[64 + 24]);
    EXPECT_EQ("OnAction", glue.texts[64 + 32]);
    // Without a sound name and with no actions the texts are null.
    LocalNotifications::Send(1, 0, nullptr, nullptr, LudexEngine::Color32{}, false, false, false, nullptr, nullptr,
        nullptr, NotificationActions::New(0));
    EXPECT_EQ("(null)", glue.texts[8]);
    EXPECT_EQ("(null)", glue.texts[48]);
    EXPECT_EQ(0, RecordField<int32_t>(b, 56));
    EXPECT_EQ(0u, RecordField<uint64_t>(b, 24));
    SetLocalNotificationGlue(&ShellLocalNotifications::Shared());
}

// Five actions: four are carried and registered, two of them for the compact context, each with the
// identifier that comes back on a tap; a sound found with the second extension.
TEST_F(GameRewardsTest, ActionsAndSoundsReachTheCategoryAndTheNotification)
{
    char folder[] = "/tmp/ludex-notification-bundle-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string raw = std::string(folder) + "/Data/Raw";
    ASSERT_EQ(0, system(("mkdir -p " + raw + " && touch " + raw + "/chime.caf " + raw + "/chime.aiff").c_str()));
    SetBundlePath(folder);

    GameObject* target = NewObject("Reminders");
    NotificationScheduler* scheduler = AddScript<NotificationScheduler>(target, "NotificationScheduler");
    Ref<NotificationActions> actions = NotificationActions::New(5);
    for (int i = 0; i < 5; ++i)
        (*actions)[i] = ostrel::New<NotificationAction>(Str(("id" + std::to_string(i)).c_str()), Str("Go"),
            i == 1 ? nullptr : static_cast<LudexEngine::Component*>(scheduler));
    (*actions)[2]->identifier = nullptr;
    (*actions)[3]->foreground = false;
    LocalNotifications::Send(2, 0, nullptr, Str("Tap"), LudexEngine::Color32{}, true, false, false, nullptr,
        Str("chime"), Str("actions"), actions);

    const auto& categories = plat::LocalNotificationCenter::Shared().Categories();
    ASSERT_EQ(1u, categories.size());
    ASSERT_EQ(4u, categories[0].defaultActions.size());
    EXPECT_EQ(2u, categories[0].minimalActions.size());
    const char* expected[4] = {"Reminders:OnAction:id0", ":OnAction:id1", "Reminders:OnAction:Go",
        "Reminders:OnAction:id3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], std::string(categories[0].defaultActions[i].identifier.c_str()));
    EXPECT_FALSE(categories[0].defaultActions[3].foreground);
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ("Data/Raw/chime.caf", std::string(Scheduled()[0].soundName.c_str()));
    EXPECT_EQ("", std::string(FindNotificationSound("missing").c_str()));
    EXPECT_EQ("", std::string(FindNotificationSound("../Raw/chime").c_str()));

    // The scheduler's buttons: one minute's repeat, two actions on its own object.
    scheduler->SendRepeating();
    EXPECT_EQ(64, Scheduled().back().repeatInterval);
    EXPECT_EQ(5.0, Scheduled().back().fireDelaySeconds);
    scheduler->SendWithActions();
    ASSERT_EQ(2u, Scheduled().size());
    EXPECT_EQ("Your daily reward is ready!", std::string(Scheduled().back().alertBody.c_str()));
    scheduler->CancelAll();
    EXPECT_EQ(0u, Scheduled().size());
    SetBundlePath(nullptr);
    ASSERT_EQ(0, system((std::string("rm -rf ") + folder).c_str()));
}

namespace
{
    int s_RewardsCompletions = 0;
    void RewardsCompletion(void*)
    {
        ++s_RewardsCompletions;
    }
}

// A tap whose identifier does not split into three parts only completes; before the engine is
// ready a tap waits for the ready notification.
TEST_F(GameRewardsTest, ActionTapsCompleteAndWaitForTheEngine)
{
    const bool ready = AppReadyFlag;
    AppReadyFlag = true;
    s_RewardsCompletions = 0;
    NotifyLudexOfAction("only:two", &RewardsCompletion, nullptr);
    EXPECT_EQ(1, s_RewardsCompletions);
    AppReadyFlag = false;
    NotifyLudexOfAction("a:b:c:d", &RewardsCompletion, nullptr);
    EXPECT_EQ(1, s_RewardsCompletions);
    plat::NotificationCenter::Default().Post("LudexReady", nullptr, nullptr);
    EXPECT_EQ(2, s_RewardsCompletions);
    EXPECT_TRUE(AppReadyFlag);
    AppReadyFlag = ready;
}

// ---- reward amounts and the popup ---------------------------------------------------------------

TEST_F(GameRewardsTest, RewardAmountsAreMultiplesOfFiveWithinTheirRanges)
{
    struct Case
    {
        int32_t minimum, maximum;
        std::set<int32_t> amounts;
    };
    const Case cases[] = {{5, 20, {5, 10, 15, 20}}, {20, 50, {20, 25, 30, 35, 40, 45, 50}}};
    for (const Case& c : cases)
    {
        std::set<int32_t> seen;
        for (int i = 0; i < 3000; ++i)
            seen.insert(RewardTimes::RewardAmount(c.minimum, c.maximum));
        EXPECT_EQ(c.amounts, seen) << c.minimum;
    }
}

TEST_F(GameRewardsTest, ThePopupCountsUpByItsStepAndPaysTheCoins)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case
    {
        int32_t amount, step;
        std::vector<std::string> counts;
        int32_t balance, paid;  // before and after
    };
    const Case cases[] = {{20, 5, {"1", "6", "11", "16", "20"}, 3, 23}, {4, 1, {"1", "2", "3", "4"}, 3, 7},
        {4, 1, {"1", "2", "3", "4"}, kMost - 2, kMost}};  // stops at the int's maximum
    for (const Case& c : cases)
    {
        CoinWallet::Coins = c.balance;
        GameObject* host = NewObject("Popup");
        PopupEvents* popup = MakePopup(host);
        int opened = 0;
        Ref<System::Collections::IEnumerator> routine = static_cast<System::Collections::IEnumerator*>(
            popup->OpenRoutine(c.amount, c.step, true));
        std::vector<std::string> counts;
        TimeManager& time = GetTimeManager();
        time.SetFrameTime(0);
        for (int frame = 0; frame < 1000 && routine->MoveNext(); ++frame)
        {
            const std::string shown = Shown(popup->amountText);
            if (!shown.empty() && (counts.empty() || counts.back() != shown))
                counts.push_back(shown);
            if (frame == 0)
                opened = popup->busy ? 1 : 0;
            time.SetFrameTime(0.05 * (frame + 1));
        }
        EXPECT_EQ(1, opened);
        EXPECT_EQ(c.counts, counts);
        EXPECT_EQ(c.paid, CoinWallet::Coins);
        EXPECT_FALSE(popup->busy);
        // Closed by itself at the end.
        EXPECT_FALSE(host->IsActive());
    }

    // Busy: Show does nothing (the close button stays as it is).
    PopupEvents* popup = MakePopup(NewObject("Popup"));
    popup->busy = true;
    popup->Show(10, 5, false);
    EXPECT_TRUE(popup->closeButton->get_activeSelf());
}

// ---- timed gift --------------------------------------------------------------------------------

namespace
{
    struct GiftRow
    {
        int hour;
        int32_t gifts;
        bool video;
        const char* label;  // text key, or null for no decision (loading text)
        double remainingMs;
        int32_t giftsAfter;
    };
}

// The window is 10:00 to 20:00; each row of the decision table on the test clock.
TEST_F(GameRewardsTest, TheTimedGiftDecidesByTheWindowTheGiftsAndTheVideo)
{
    namespace R = GameLiterals::Rewards;
    const GiftRow rows[] = {
        {12, 3, true, R::kGiftReadyText, 8 * 3600e3, 3},      // 1: ready until the window's end
        {12, 0, true, R::kGiftWaitingText, -2 * 3600e3, 0},   // 2
        {8, 0, false, R::kGiftWaitingText, 2 * 3600e3, 0},    // 3
        {8, 4, true, R::kGiftWaitingText, 2 * 3600e3, 4},     // 4: waiting until the window's start
        {21, 0, false, R::kGiftReadyText, -11 * 3600e3, 10},  // 5: refilled after the window
        {21, 2, false, R::kGiftReadyText, -11 * 3600e3, 2},   // 6: reminder (the repeat is refused)
        {12, 3, false, R::kGiftLoadingText, 0, 3},            // none
    };
    for (const GiftRow& row : rows)
    {
        SCOPED_TRACE(row.hour * 100 + row.gifts);
        plat::LocalNotificationCenter::Shared().Reset();
        SetClock(row.hour, 0);
        data->Gifts = row.gifts;
        ads->rewardedAvailable = row.video;
        RewardTimerPanel* panel = AddScript<RewardTimerPanel>(NewObject("Gift"), "RewardTimerPanel");
        panel->giftButton = NewButton("GiftButton");
        panel->label = NewText("Label");
        panel->giftsText = NewText("Gifts");
        panel->animatedObject = Managed(NewAnimated("Anim"));
        panel->windowStartText = Str("10:00:00");
        panel->windowEndText = Str("20:00");
        panel->Start();
        EXPECT_TRUE(panel->timeKnown);
        EXPECT_EQ(Translated(R::kGiftLoadingText), Shown(panel->label));
        // Frames of no length: the countdown does not move.
        GetTimeManager().ResetTime(true);
        panel->Update();
        EXPECT_EQ(Translated(row.label), Shown(panel->label));
        EXPECT_EQ(row.giftsAfter, data->Gifts);
        EXPECT_EQ(std::to_string(row.gifts), Shown(panel->giftsText));
        if (row.label == R::kGiftLoadingText)
            continue;
        // One frame of 0.02 s counted down.
        EXPECT_NEAR(row.remainingMs - 20, panel->remainingMilliseconds, 1);
        const bool ready = row.label == R::kGiftReadyText;
        // A countdown that has run out stops and fetches the time again.
        const bool counting = row.remainingMs > 20;
        EXPECT_EQ(ready && counting, panel->readyCountdownOn);
        EXPECT_EQ(!ready && counting, panel->waitingCountdownOn);
        EXPECT_EQ(ready && row.video, panel->giftButton->get_interactable());
        // Only row 6 asks for a reminder: sent once after a minute, since three hours has no unit.
        if (row.hour == 21 && row.gifts == 2)
        {
            ASSERT_EQ(1u, Scheduled().size());
            EXPECT_EQ(60.0, Scheduled()[0].fireDelaySeconds);
            EXPECT_EQ(0, Scheduled()[0].repeatInterval);
            EXPECT_EQ(1, Scheduled()[0].identifier);
        }
        else
        {
            EXPECT_EQ(0u, Scheduled().size());
        }
    }
}

TEST_F(GameRewardsTest, AGiftIsSpentOnTheClickEvenWhenTheVideoIsSkipped)
{
    namespace R = GameLiterals::Rewards;
    SetClock(12, 0);
    data->Gifts = 1;
    ads->rewardedAvailable = true;
    AdsKit::AdsControl::RewardedAvailable = true;
    RewardTimerPanel* panel = AddScript<RewardTimerPanel>(NewObject("Gift"), "RewardTimerPanel");
    panel->giftButton = NewButton("GiftButton");
    panel->label = NewText("Label");
    panel->giftsText = NewText("Gifts");
    panel->animatedObject = Managed(NewAnimated("Anim"));
    panel->windowStartText = Str("10:00");
    panel->windowEndText = Str("20:00");
    GameObject* host = NewObject("Host", false);
    MakePopup(host);
    panel->popupHost = Managed(host);
    panel->popupShade = Managed(NewObject("Shade", false));
    panel->Start();
    panel->Update();
    ASSERT_EQ(Translated(R::kGiftReadyText), Shown(panel->label));
    const int32_t shownBefore = AdsKit::AdsControl::RewardedShown;
    panel->OnGiftClicked();
    EXPECT_EQ(0, data->Gifts);
    EXPECT_EQ(shownBefore + 1, AdsKit::AdsControl::RewardedShown);
    EXPECT_EQ(Translated(R::kGiftWaitingText), Shown(panel->label));
    // Skipped: no popup; a second click does nothing.
    Ref<BoolCallback>(ads->pendingRewardCallback)->Invoke(false);
    EXPECT_FALSE(panel->popupHost->get_activeSelf());
    panel->OnGiftClicked();
    EXPECT_EQ(0, data->Gifts);
    EXPECT_EQ(shownBefore + 1, AdsKit::AdsControl::RewardedShown);
    // Completed: the popup opens with a closing handler that removes itself.
    Ref<BoolCallback>(ads->pendingRewardCallback)->Invoke(true);
    EXPECT_TRUE(panel->popupHost->get_activeSelf());
    EXPECT_TRUE(panel->popupShade->get_activeSelf());
    ASSERT_TRUE(PopupEvents::Closed);
    panel->popupShade->SetActive(true);
    Ref<PopupEvents>(panel->popupHost->GetComponent<PopupEvents>())->busy = false;
    panel->ClosePopup();
    EXPECT_FALSE(panel->popupShade->get_activeSelf());
    EXPECT_FALSE(PopupEvents::Closed);
}

// ---- daily reward --------------------------------------------------------------------------------

TEST_F(GameRewardsTest, TheDailyRewardIsReadyFromAnEarlierDayAndWaitsOutItsPeriod)
{
    namespace R = GameLiterals::Rewards;
    namespace P = GameLiterals::Prefs;
    auto makePanel = [&] {
        DailyRewardPanel* panel = AddScript<DailyRewardPanel>(NewObject("Daily"), "DailyRewardPanel");
        panel->label = NewText("Label");
        panel->claimButton = NewButton("Claim");
        panel->progressImage = NewImage("Progress");
        panel->animatedObject = Managed(NewAnimated("Anim"));
        panel->popupHost = Managed(NewObject("Host", false));
        panel->popupShade = Managed(NewObject("Shade", false));
        panel->periodHours = 1;
        return panel;
    };

    // No claim yet: ready, with the half-hour reminder.
    DailyRewardPanel* first = makePanel();
    first->Start();
    EXPECT_EQ(Translated(R::kDailyClaimText), Shown(first->label));
    EXPECT_TRUE(first->claimButton->get_interactable());
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ(1800.0, Scheduled()[0].fireDelaySeconds);
    first->ClearNotifications();
    EXPECT_EQ(0u, Scheduled().size());

    // Claimed yesterday, later in the day than now: ready on the next check.
    SetClock(9, 0);
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("23:30:00"));
    LudexEngine::PlayerPrefs::SetInt(Str(P::kDailyClaimDay), 20261218);
    DailyRewardPanel* yesterday = makePanel();
    yesterday->Start();
    EXPECT_EQ(Translated(R::kDailyClaimText), Shown(yesterday->label));

    // Claimed ten minutes ago with a one-hour period: waiting at five sixths.
    SetClock(9, 10);
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("09:00:00"));
    LudexEngine::PlayerPrefs::SetInt(Str(P::kDailyClaimDay), 20261219);
    DailyRewardPanel* waiting = makePanel();
    waiting->Start();
    EXPECT_EQ(Translated(R::kDailyWaitingText), Shown(waiting->label));
    EXPECT_FALSE(waiting->claimButton->get_interactable());
    EXPECT_NEAR(5.0 / 6.0, waiting->fill, 1e-6);
    EXPECT_NEAR(5.0 / 6.0, waiting->progressImage->GetFillAmount(), 1e-6);
    EXPECT_TRUE(waiting->timerOn);
    // The timer runs the fill down on the frame's time and fetches once when it is out.
    TimeManager& time = GetTimeManager();
    time.Update();
    waiting->Update();
    EXPECT_NEAR(5.0 / 6.0 - time.GetDeltaTime() / 3600.0, waiting->fill, 1e-6);
    waiting->fill = 0.000001f;
    waiting->Update();
    EXPECT_TRUE(waiting->timerDone);
}

TEST_F(GameRewardsTest, AClaimStoresItsTimeAndDayAndPaysThroughThePopup)
{
    namespace R = GameLiterals::Rewards;
    namespace P = GameLiterals::Prefs;
    SetClock(15, 45, 30);
    DailyRewardPanel* panel = AddScript<DailyRewardPanel>(NewObject("Daily"), "DailyRewardPanel");
    panel->label = NewText("Label");
    panel->claimButton = NewButton("Claim");
    panel->progressImage = NewImage("Progress");
    panel->animatedObject = Managed(NewAnimated("Anim"));
    GameObject* host = NewObject("Host", false);
    MakePopup(host);
    panel->popupHost = Managed(host);
    panel->popupShade = Managed(NewObject("Shade", false));
    panel->periodHours = 1;
    panel->Start();
    ASSERT_EQ(Translated(R::kDailyClaimText), Shown(panel->label));
    panel->OnClaimClicked();
    EXPECT_EQ("15:45:30", Utf8(LudexEngine::PlayerPrefs::GetString(Str(P::kDailyClaimText))));
    EXPECT_EQ(20261219, LudexEngine::PlayerPrefs::GetInt(Str(P::kDailyClaimDay)));
    EXPECT_EQ(Translated(R::kDailyWaitingText), Shown(panel->label));
    EXPECT_NEAR(1.0, panel->fill, 1e-6);
    EXPECT_TRUE(host->IsActive());
    ASSERT_TRUE(PopupEvents::Closed);

    // Stored texts that are not durations raise to the caller; the panel keeps its state.
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("quarter past three"));
    EXPECT_EQ("FormatException", Raised([&] { panel->ComputeRemaining(); }).substr(0, 15));
    panel->periodHours = 24;
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("15:45:30"));
    EXPECT_EQ("OverflowException", Raised([&] { panel->ComputeRemaining(); }).substr(0, 17));
    EXPECT_EQ(Translated(R::kDailyWaitingText), Shown(panel->label));
}

TEST_F(GameRewardsTest, DurationTextsParseAsTheRuntimesInvariantTimeSpans)
{
    const std::pair<const char*, int64_t> parsed[] = {{"10:00", 36000LL * 10000000}, {"1:2:3", 3723LL * 10000000},
        {" 23:59:59 ", 86399LL * 10000000}, {"2", 2 * 86400LL * 10000000}, {"1.02:00:00", 93600LL * 10000000},
        {"-0:01", -60LL * 10000000}, {"0:0:1.5", 15000000}};
    for (auto [text, ticks] : parsed)
        EXPECT_EQ(ticks, RewardTimes::ParseDuration(Str(text))) << text;
    for (const char* bad : {"", ":30", "10:", "1:2:3:4", "a:b", "10:00pm", "1,5:00"})
        EXPECT_EQ("FormatException", Raised([&] { RewardTimes::ParseDuration(Str(bad)); }).substr(0, 15)) << bad;
    for (const char* big : {"24:00", "0:60", "0:0:60", "9999999999:00"})
        EXPECT_EQ("OverflowException", Raised([&] { RewardTimes::ParseDuration(Str(big)); }).substr(0, 17)) << big;
}

// ---- promotion feed, web page and panels --------------------------------------------------------

namespace
{
    constexpr const char* kPromoOwnBundle = "com.ludex.stunt";

    class PromoTestPlatform : public ApplicationPlatform
    {
    public:
        core::string GetApplicationIdentifier() override { return core::string(kPromoOwnBundle); }
        int GetInternetReachability() override { return reachability; }
        int GetSystemLanguage() override { return 10; }
        void OpenURL(const core::string& url) override { opened.push_back(url.c_str()); }
        int reachability = 2;
        std::vector<std::string> opened;
    };

    // A list feed: a built-in picture, the game's own application, a picture nowhere, a cached picture.
    const char* const kBuiltInListFeed = R"({"number": 4, "items": [
        {"title": "Caf\u00e9 Run", "image": "sky.png", "bundle": "com.other.cafe"},
        {"title": "Ourselves", "image": "sky.png", "bundle": "com.ludex.stunt"},
        {"title": "No Picture", "image": "none.png", "bundle": "com.other.none"},
        {"title": "Cached", "image": "cached.png", "bundle": "com.other.cached"}]})";
    const char* const kBuiltInFeaturedFeed = R"({"number": "2", "items": [
        {"title": "Deep Dive", "image": "sky.png", "bundle": "com.other.dive", "order": 9},
        {"title": "Ourselves", "image": "sky.png", "bundle": "com.ludex.stunt", "order": 1}]})";

    class GamePromotionTest : public GameRewardsTest
    {
    protected:
        void SetUp() override
        {
            GameRewardsTest::SetUp();
            // The persistent data path needs the file system.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            ASSERT_FALSE(Utf8(LudexEngine::Application::get_persistentDataPath()).empty());
            m_PreviousPlatform = &GetApplicationPlatform();
            SetApplicationPlatform(&m_Platform);
            // Pictures are RGBA32 textures on a recording device.
            m_Device = std::make_unique<ScopedRecordingGfxDevice>();
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 4096;
            for (bool sRGB : {false, true})
                GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
            if (GetResourceManager() == nullptr)
            {
                m_Resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(),
                    TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kResourceManager, m_Resources);
            }
            m_ListText = AddText("promo_list", kBuiltInListFeed);
            AddText("promo_featured", kBuiltInFeaturedFeed);
            Texture2D* sky = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            // Objects, textures and sprites the scripts make are destroyed at the end, before the device.
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Texture2D>(), TypeOf<Sprite>()})
            {
                dynamic_array<Object*> existing(kMemTempAlloc);
                Object::FindObjectsOfType(type, existing);
                for (Object* object : existing)
                    m_Existing.insert(object->GetInstanceID());
            }
            ASSERT_TRUE(sky->InitTexture(2, 2, kTexFormatRGBA32, 0));
            sky->SetName("sky");
            Keep(sky, "PromoImages/sky");
        }

        void TearDown() override
        {
            PromoFeed::Instance = nullptr;
            WebPageView::Instance = nullptr;
            PromoList::Instance = nullptr;
            Messenger::s_Shared = nullptr;
            if (m_Resources != nullptr)
            {
                SetManagerInContext(kResourceManager, nullptr);
                Object::DestroyObject(m_Resources);
            }
            for (Object* object : m_Made)
                Object::DestroyObject(object);
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Sprite>(), TypeOf<Texture2D>()})
            {
                dynamic_array<Object*> made(kMemTempAlloc);
                Object::FindObjectsOfType(type, made);
                std::vector<int32_t> ids;
                for (Object* object : made)
                    if (m_Existing.count(object->GetInstanceID()) == 0)
                        ids.push_back(object->GetInstanceID());
                // A game object takes its children with it.
                for (int32_t id : ids)
                    if (Object* object = Object::FindInstanceIDInMemory(id, false))
                        DestroyObjectHighLevel(object);
            }
            SetApplicationPlatform(m_PreviousPlatform);
            GetGraphicsCaps() = m_SavedCaps;
            m_Device.reset();
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
            GameRewardsTest::TearDown();
        }

        void Keep(Object* object, const char* path)
        {
            m_Made.push_back(object);
            GetResourceManager()->m_Container.insert({path, PPtr<Object>(object)});
        }
        TextAsset* AddText(const char* path, const char* text)
        {
            TextAsset* asset = static_cast<TextAsset*>(
                Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->SetText(text);
            asset->SetName(path);
            Keep(asset, path);
            return asset;
        }

        static std::string CacheRoot() { return Utf8(PromoFeed::CacheRoot()); }
        static std::string FeedPath(const char* file) { return CacheRoot() + "/feeds/" + file; }
        static void WriteFile(const std::string& path, const std::string& bytes)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        static std::string ReadFile(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A 3 x 2 picture, written with libpng.
        static void WritePng(const std::string& path)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            image.width = 3;
            image.height = 2;
            image.format = PNG_FORMAT_RGBA;
            const uint8_t pixels[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8,
                9, 10, 11, 12};
            ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr));
        }

        PromoFeed* NewFeed()
        {
            PromoFeed* feed = AddScript<PromoFeed>(NewObject("Feed"), "PromoFeed");
            feed->Awake();
            return feed;
        }
        static std::vector<std::string> Titles(System::Collections::Generic::List<PromoItem*>* items)
        {
            std::vector<std::string> titles;
            for (int32_t i = 0; i < items->get_Count(); ++i)
                titles.push_back(Utf8(items->get_Item(i)->title));
            return titles;
        }

        PromoTestPlatform m_Platform;
        ApplicationPlatform* m_PreviousPlatform = nullptr;
        ResourceManager* m_Resources = nullptr;
        std::vector<Object*> m_Made;
        TextAsset* m_ListText = nullptr;
        bool m_CreatedFileSystem = false;
        std::unique_ptr<ScopedRecordingGfxDevice> m_Device;
        GraphicsCaps m_SavedCaps;
        std::set<int32_t> m_Existing;
    };
}

TEST_F(GamePromotionTest, TheFirstRunCopiesTheBuiltInFeedToTheCacheAndTheNextRunReadsIt)
{
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    ASSERT_FALSE(std::filesystem::exists(FeedPath("promo_list.txt")));
    feed->Load(PromoFeed::kListKind);
    // The copy is the built-in text byte for byte (UTF-8 kept).
    EXPECT_EQ(std::string(kBuiltInListFeed), ReadFile(FeedPath("promo_list.txt")));
    EXPECT_EQ(4, feed->feedNumber);
    // Pictured items in feed order, then the first item still without a picture.
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "Ourselves", "Cached", "No Picture"}),
        Titles(feed->listItems));
    EXPECT_EQ(0, feed->pendingListItems->get_Count());
    Ref<PromoItem> cached = feed->listItems->get_Item(2);
    ASSERT_TRUE(cached->image);
    EXPECT_EQ(3, cached->image->get_width());
    EXPECT_EQ(3, cached->order);
    EXPECT_FALSE(feed->listItems->get_Item(3)->image);
    // The game's own application is never shown.
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "Cached", "No Picture"}), Titles(feed->VisibleListItems()));

    // The next run reads the cache, not the built-in text.
    m_ListText->SetText(R"({"number": 1, "items": []})");
    PromoFeed* next = NewFeed();
    next->Load(PromoFeed::kListKind);
    EXPECT_EQ(4, next->feedNumber);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(next->listItems->get_Item(0)->title));

    // Featured: the own application is left out when added; the order is the item's number.
    next->Load(PromoFeed::kFeaturedKind);
    ASSERT_EQ(1, next->featuredItems->get_Count());
    EXPECT_EQ("Deep Dive", Utf8(next->featuredItems->get_Item(0)->title));
    EXPECT_EQ(9, next->featuredItems->get_Item(0)->order);
}

// A cached feed that is damaged, cut short, too large or not UTF-8 leaves the built-in feed in
// use (and in the cache); pictures that are not images and names that are paths are not used.
TEST_F(GamePromotionTest, ADamagedCachedFeedLeavesTheBuiltInFeedInUse)
{
    const std::string full(kBuiltInListFeed);
    const std::string cases[] = {
        full.substr(0, full.size() / 2),
        "{\"number\": 4, \"items\": [{\"title\": \"\xC3\x28\", \"image\": \"a.png\", \"bundle\": \"b\"}]}",
        std::string(GameLiterals::Promo::kMaxFeedBytes + 1, ' '),
        R"({"number": 4, "items": [{"title": "No image key", "bundle": "b"}]})",
        R"({"number": "four", "items": []})",
        R"({"number": 4, "items": {"title": "x"}})",
        std::string(100000, '[') + std::string(100000, ']'),
        std::string("\0\0\0", 3),
    };
    for (const std::string& damaged : cases)
    {
        SCOPED_TRACE(damaged.substr(0, 40));
        WriteFile(FeedPath("promo_list.txt"), damaged);
        PromoFeed* feed = NewFeed();
        EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
        // Two pictured items and the first one without a picture.
        EXPECT_EQ(3u, Titles(feed->listItems).size());
        EXPECT_EQ(full, ReadFile(FeedPath("promo_list.txt")));
    }

    // A cached picture that is no image loads as the image loader's 8 x 8 placeholder; a picture name
    // that is a path gives no picture.
    WriteFile(CacheRoot() + "/list_images/cached.png", "GIF89a not a picture");
    WritePng(CacheRoot() + "/secret.png");
    WriteFile(FeedPath("promo_list.txt"), R"({"number": 1, "items": [
        {"title": "Broken", "image": "cached.png", "bundle": "a"},
        {"title": "Escape", "image": "../secret.png", "bundle": "b"},
        {"title": "Short", "image": "png", "bundle": "c"}]})");
    PromoFeed* feed = NewFeed();
    // The short name raises out of the load, as its substring would; earlier items stay.
    EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { feed->Load(PromoFeed::kListKind); }).substr(0, 27));
    EXPECT_EQ((std::vector<std::string>{"Broken"}), Titles(feed->listItems));
    EXPECT_EQ(8, feed->listItems->get_Item(0)->image->get_width());
    EXPECT_EQ((std::vector<std::string>{"Escape"}), Titles(feed->pendingListItems));
}

// What is not a regular file in place of the cached feed is neither waited on nor written through:
// a FIFO does not hold the game, and a link to the preferences leaves them as they were.
TEST_F(GamePromotionTest, ACachedFeedThatIsNotARegularFileIsLeftAlone)
{
    const std::string path = FeedPath("promo_list.txt");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string prefs = m_Folder + "/prefs-copy";
    WriteFile(prefs, "LudexPreferences 1\nend 0\n");
    for (const char* kind : {"FIFO", "link"})
    {
        SCOPED_TRACE(kind);
        std::filesystem::remove(path);
        std::unique_ptr<FifoOpenWatch> watch;
        if (kind[0] == 'F')
            watch = std::make_unique<FifoOpenWatch>(path);
        else
            std::filesystem::create_symlink(prefs, path);
        LogCapture log;
        PromoFeed* feed = NewFeed();
        EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
        EXPECT_FALSE(watch && watch->Released()) << "blocked on the FIFO";
        EXPECT_EQ(3u, Titles(feed->listItems).size());
        EXPECT_TRUE(log.Contains("Cannot write the promotion cache " + path + " (not a regular file)"));
        EXPECT_EQ("LudexPreferences 1\nend 0\n", ReadFile(prefs));
    }
}

// Without a data folder the cache would lie at the file system's root: the built-in feed is used
// and nothing is written.
TEST_F(GamePromotionTest, WithoutADataFolderTheBuiltInFeedIsUsedUncached)
{
    SetUserFolders("", "");
    ASSERT_EQ("", Utf8(LudexEngine::Application::get_persistentDataPath()));
    PromoFeed* feed = NewFeed();
    EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
    EXPECT_EQ(3, feed->listItems->get_Count());
    EXPECT_FALSE(std::filesystem::exists("/promo"));
    SetUserDataFolder(m_Folder.c_str());
}

TEST_F(GamePromotionTest, MutatedFeedsNeverCrashTheReader)
{
    std::mt19937 random(113);
    const fuzz_support::Seeds seeds = promo_feed_fuzz::Seeds();
    for (int run = 0; run < 3000; ++run)
    {
        std::vector<uint8_t> bytes = seeds[size_t(run) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        const char* failure = promo_feed_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_EQ(nullptr, failure) << run;
    }
}

namespace
{
    std::vector<bool> s_PromoAvailability;
    void PromoAvailabilitySeen(bool available)
    {
        s_PromoAvailability.push_back(available);
    }
}

TEST_F(GamePromotionTest, TheRotationWrapsWhenTheVisibleListShrinks)
{
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    s_PromoAvailability.clear();
    Messenger::AddListener<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged),
        ostrel::NewDelegate<BoolCallback, &PromoAvailabilitySeen>());
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(feed->NextPromo()->title));
    EXPECT_EQ("Cached", Utf8(feed->NextPromo()->title));
    EXPECT_EQ("No Picture", Utf8(feed->NextPromo()->title));
    EXPECT_EQ(3, feed->rotationIndex);
    feed->listItems->RemoveAt(3);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(feed->NextPromo()->title));
    feed->listItems->Clear();
    EXPECT_EQ(nullptr, feed->NextPromo());
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false}), s_PromoAvailability);
}

// ---- web page view ---------------------------------------------------------------------------------

namespace
{
    int64_t s_WebNow = 0;
    int64_t WebTestClock()
    {
        return s_WebNow;
    }
}

TEST_F(GamePromotionTest, APromotionClickShowsThePageOnlyAfterAWeekAndALoadedPage)
{
    namespace WP = GameLiterals::WebPage;
    s_WebNow = 1800000000;
    GameClock::SetSource(&WebTestClock);
    GameObject* holder = NewObject("Web");
    EmbeddedWebView* kit = AddScript<EmbeddedWebView>(holder, "EmbeddedWebView");
    WebPageView* view = AddScript<WebPageView>(holder, "WebPageView");
    view->webView = kit;
    view->pageAddress = Str("https://example.com/more");
    view->frame = Managed(NewObject("Frame", false));
    view->Start();
    EXPECT_EQ("2027-01-15T08:00:00Z",
        Utf8(LudexEngine::PlayerPrefs::GetString(Str(GameLiterals::Prefs::kFirstRunTime))));
    EXPECT_FALSE(kit->backKeyEnabled);

    // Shown directly before the page is loaded: it starts loading and shows nothing.
    view->Show();
    EXPECT_EQ("https://example.com/more", Utf8(kit->requestedAddress));
    EXPECT_FALSE(kit->shown);
    struct Case
    {
        int64_t daysLater;
        bool pageLoaded;
        bool viewShown;
    };
    const Case cases[] = {{0, true, false}, {6, true, false}, {7, false, false}, {7, true, true}, {30, true, true}};
    // The session's more-games button takes the same way.
    GameSession* session = AddScript<GameSession>(NewObject("Session"), "GameSession");
    for (int opener = 0; opener < 2; ++opener)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.daysLater * 10 + c.pageLoaded + opener * 1000);
            s_WebNow = 1800000000 + c.daysLater * 86400;
            view->loaded = c.pageLoaded;
            kit->shown = false;
            m_Platform.opened.clear();
            if (opener == 0)
                OpenUrlButton::Open();
            else
                session->OpenMoreGames();
            EXPECT_EQ(c.viewShown, kit->shown);
            EXPECT_EQ(c.viewShown, view->frame->get_activeSelf());
            EXPECT_EQ(c.viewShown ? 0u : 1u, m_Platform.opened.size());
            if (c.viewShown)
            {
                EXPECT_FALSE(kit->lastFade);
                EXPECT_EQ(0.4f, kit->lastDuration);
                view->Hide();
            }
        }

    // The remote page finishes: loaded. A remote error falls back to the local page, which is not
    // asked for again when it fails too.
    view->loaded = false;
    view->LoadPage();
    kit->FinishRemote(200);
    EXPECT_TRUE(view->loaded);
    view->loaded = false;
    view->LoadPage();
    const int32_t loads = kit->loadCount;
    kit->FailRemote(-1009, Str("offline"));
    EXPECT_FALSE(view->loaded);
    EXPECT_EQ(loads + 1, kit->loadCount);
    EXPECT_EQ(Utf8(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage))), Utf8(kit->requestedAddress));
    // Without the internet the local page is asked for at once.
    m_Platform.reachability = 0;
    view->LoadPage();
    EXPECT_EQ(Utf8(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage))), Utf8(kit->requestedAddress));
    GameClock::SetSource(&RewardsTestClock);
}

// A first-run time in another form (an earlier version's local text) starts the week again
// instead of failing every click.
TEST_F(GamePromotionTest, AnUnreadableFirstRunTimeIsRewrittenAsNow)
{
    const char* key = GameLiterals::Prefs::kFirstRunTime;
    EXPECT_FALSE(WebPageView::FirstRunWeekOld());
    for (const char* stored : {"12/19/2026 1:22:00 PM", "", "2026-02-30T00:00:00Z", "2026-12-19T13:22:00", "x"})
    {
        SCOPED_TRACE(stored);
        LudexEngine::PlayerPrefs::SetString(Str(key), Str(stored));
        EXPECT_FALSE(WebPageView::FirstRunWeekOld());
        EXPECT_EQ(Utf8(WebPageView::FormatFirstRunTime(s_RewardsNow)),
            Utf8(LudexEngine::PlayerPrefs::GetString(Str(key))));
    }
    LudexEngine::PlayerPrefs::SetString(Str(key), WebPageView::FormatFirstRunTime(s_RewardsNow - 604800));
    EXPECT_TRUE(WebPageView::FirstRunWeekOld());

    // The loading overlay's promotion tap opens the store in the first week.
    GameObject* go = NewObject("Overlay");
    LoadingOverlay* overlay = AddScript<LoadingOverlay>(go, "LoadingOverlay");
    overlay->promotionObject = Managed(NewObject("Promotion"));
    LudexEngine::PlayerPrefs::SetString(Str(key), WebPageView::FormatFirstRunTime(s_RewardsNow));
    overlay->OpenPromotion();
    EXPECT_FALSE(overlay->promotionObject->get_activeSelf());
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
}

// ---- promotion views ---------------------------------------------------------------------------

TEST_F(GamePromotionTest, TheFeaturedPanelHidesBehindABannerAndWithoutItems)
{
    PromoFeed* feed = NewFeed();
    GameObject* go = NewObject("Featured");
    FeaturedPromoPanel* panel = AddScript<FeaturedPromoPanel>(go, "FeaturedPromoPanel");
    panel->popupRoot = Managed(NewObject("Root"));
    panel->picture = AddScript<LudexEngine::UI::RawImage>(NewObject("Picture", false), "LudexEngine.UI.dll",
        "LudexEngine.UI", "RawImage");
    ads->bannerLoaded = true;
    panel->OnEnable();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    ads->bannerLoaded = false;
    panel->OnEnable();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    feed->Load(PromoFeed::kFeaturedKind);
    panel->OnEnable();
    EXPECT_TRUE(panel->popupRoot->get_activeSelf());
    EXPECT_EQ("Deep Dive", Utf8(panel->shownItem->title));
    EXPECT_EQ(panel->shownItem->image.Get(), panel->picture->GetTexture());
    panel->OnClick();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
}

// The list shows the visible items by their order field; a fill with nothing visible leaves the
// earlier views as they were.
TEST_F(GamePromotionTest, ThePromotionListShowsVisibleItemsByOrder)
{
    namespace PF = GameLiterals::Promo;
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    // Found in another order than the feed's.
    Ref<PromoItem> first = feed->listItems->get_Item(0);
    feed->listItems->RemoveAt(0);
    feed->listItems->Add(first);

    GameObject* root = NewObject("List", false);
    auto child = [&](const char* name, GameObject* parent) {
        GameObject* go = NewObject(name);
        go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        return go;
    };
    GameObject* templateObject = child(PF::kListTemplateChild, root);
    AddScript<LudexEngine::UI::Image>(child(PF::kItemImageChild, templateObject), "LudexEngine.UI.dll",
        "LudexEngine.UI", "Image");
    AddScript<LudexEngine::UI::Button>(child(PF::kItemButtonChild, templateObject), "LudexEngine.UI.dll",
        "LudexEngine.UI", "Button");
    GameObject* caption = child(PF::kItemCaptionChild, templateObject);
    caption->SetActive(false);
    AddScript<UiText>(caption, "LudexEngine.UI.dll", "LudexEngine.UI", "Text");
    AddScript<PromoItemView>(templateObject, "PromoItemView");
    AddScript<LudexEngine::UI::Button>(child(PF::kListCloseChild, root), "LudexEngine.UI.dll", "LudexEngine.UI",
        "Button");
    for (const char* name : {PF::kListLoadingChild, PF::kListSideChildren[0], PF::kListSideChildren[1]})
        AddScript<LudexEngine::UI::Image>(child(name, root), "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    child(PF::kListContentChild, root);
    PromoList* list = AddScript<PromoList>(root, "PromoList");
    list->Awake();
    list->Populate();
    ASSERT_EQ(3, list->views->get_Count());
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list->views->get_Count(); ++i)
        shown.push_back(Shown(list->views->get_Item(i)->caption));
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "No Picture", "Cached"}), shown);

    feed->listItems->Clear();
    list->Populate();
    EXPECT_EQ(3, list->views->get_Count());
    EXPECT_TRUE(list->views->get_Item(0)->shownItem);

    // A click on a shown item opens the promotion target; the close button without a screen stack
    // hides the list.
    list->views->get_Item(0)->OnClick();
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
    root->SetActive(true);
    list->OnClose();
    EXPECT_FALSE(root->IsActive());
}

// The panel switches to the next visible item once its display time is over; without a visible
// item it has nothing to click.
TEST_F(GamePromotionTest, ThePromotionPanelRotatesThroughTheVisibleItems)
{
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    GameObject* go = NewObject("Panel", false);
    auto* own = AddScript<LudexEngine::UI::Image>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    AddScript<LudexEngine::UI::Button>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Button");
    AddScript<PromoAppearEffect>(go, "PromoAppearEffect");
    GameObject* picture = NewObject(GameLiterals::Promo::kPanelChild, false);
    picture->QueryComponent<Transform>()->SetParent(go->QueryComponent<Transform>(), false);
    AddScript<LudexEngine::UI::Image>(picture, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    PromoPanel* panel = AddScript<PromoPanel>(go, "PromoPanel");
    panel->Awake();
    EXPECT_FALSE(own->get_enabled());
    EXPECT_FALSE(panel->button->get_enabled());

    TimeManager& time = GetTimeManager();
    time.SetFrameTime(10);
    panel->OnEnable();
    ASSERT_TRUE(panel->shownItem);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(panel->shownItem->title));
    EXPECT_TRUE(own->get_enabled());
    ASSERT_NE(nullptr, own->GetSprite());
    EXPECT_TRUE(panel->childImage->get_enabled());
    EXPECT_EQ(15.0f, panel->nextSwitchTime);
    EXPECT_EQ(0.3f, panel->get_transform()->get_localScale().x);
    time.SetFrameTime(15);
    panel->Update();
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(panel->shownItem->title));
    time.SetFrameTime(15.5);
    panel->Update();
    EXPECT_EQ("No Picture", Utf8(panel->shownItem->title));
    panel->OnClick();
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);

    feed->listItems->Clear();
    panel->ShowNext();
    EXPECT_FALSE(panel->shownItem);
    panel->OnClick();
    EXPECT_EQ(1u, m_Platform.opened.size());
    panel->OnDisable();
}
