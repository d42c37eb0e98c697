// The home menu's rewards in the test process: the timed gift's rows and the daily reward's waiting
// period on a test clock, the reward popup's count, and local notifications through the shell's
// plug-in into the platform's notification center.
#include "Game/Tests/GameRewardsTestSupport.h"

using namespace Game;
using namespace GameTests;

// ---- notifications ---------------------------------------------------------------------------------

TEST_F(GameRewardsTest, RepeatIntervalsMapToCalendarUnitsAndOthersAreRefused)
{
    // Pairs of interval in milliseconds and expected unit. The part below a whole minute is
    // dropped: 119999 still counts as one minute, and 86459999 is 24 hours plus 59999 ms, so it
    // gives the same unit as an even day. Zero is accepted and means no repeat.
    const std::pair<int64_t, int64_t> units[] = {{0, 0}, {60000, 64}, {119999, 64}, {3600000, 32}, {86459999, 16},
        {172800000, 512}, {432059999, 512}, {604800000, 256}, {2419200000, 8}, {7862400000, 2048}, {31622459999, 4}};
    for (auto [interval, unit] : units)
        EXPECT_EQ(unit, LocalNotifications::RepeatUnit(interval)) << interval;
    // Values on either side of the accepted ones: 59999 is less than a minute, 120000 is two whole
    // minutes and 10800000 is three hours. None is rounded to a neighbouring unit, and a negative
    // interval is refused as well.
    for (int64_t refused : {int64_t(1), int64_t(59999), int64_t(120000), int64_t(10800000), int64_t(-60000)})
        EXPECT_EQ("ArgumentException: Repeat interval of " + std::to_string(refused) + " ms has no calendar unit",
            Raised([&] { LocalNotifications::RepeatUnit(refused); }));

    // A refused repeat reaches nothing.
    EXPECT_NE("(none)", Raised([&] {
        // Everything but the repeat of 120000 ms is acceptable here, so the interval alone causes
        // the exception.
        LocalNotifications::Schedule(3, 1000, 120000, Str("t"), Str("m"), LudexEngine::Color32{}, true, false, false,
            nullptr, nullptr, Str("c"), NotificationActions::New(0));
    }));
    // The interval has to be checked before the request is handed on, otherwise a notification
    // would stay behind after the exception.
    EXPECT_EQ(0u, Scheduled().size());
    // A null actions array is an error, unlike an empty one. The comparison takes the 22
    // characters of the exception's name, so a message after it does not matter.
    EXPECT_EQ("NullReferenceException", Raised([&] {
        LocalNotifications::Send(3, 1000, nullptr, Str("m"), LudexEngine::Color32{}, true, false, false, nullptr,
            nullptr, Str("c"), nullptr);
    }).substr(0, 22));
}

// Goes through the real glue to the notification center, so it covers the conversion of units as
// well as the bookkeeping by identifier. The steps build on each other: each count assumes the
// notifications left by the step before.
TEST_F(GameRewardsTest, RequestsReachTheNotificationCenterWithTheirDelaysAndReplaceTheSameIdentifier)
{
    const LudexEngine::Color32 colour{255, 68, 68, 255};
    LocalNotifications::Send(7, 1500, Str("Title"), Str("Body"), colour, false, false, false, nullptr, nullptr,
        Str("cat"), NotificationActions::New(0));
    // An ASSERT, because the lines below index the list and would read past its end if it were
    // empty.
    ASSERT_EQ(1u, Scheduled().size());
    // The plain calls take milliseconds and the center takes seconds: 1500 becomes 1.5, with the
    // fraction kept.
    EXPECT_EQ(1.5, Scheduled()[0].fireDelaySeconds);
    EXPECT_EQ(0, Scheduled()[0].repeatInterval);
    EXPECT_EQ("Body", std::string(Scheduled()[0].alertBody.c_str()));
    EXPECT_EQ(7, Scheduled()[0].identifier);
    // The first of the three flags is the sound. It is false in this request, so badge and alert
    // are registered without a sound type.
    EXPECT_EQ(uint32_t(plat::kUserNotificationTypeBadge | plat::kUserNotificationTypeAlert),
        plat::LocalNotificationCenter::Shared().RegisteredTypes());

    // A span keeps whole seconds; the same identifier replaces the earlier notification.
    LocalNotifications::SendAfter(7, System::TimeSpan{15000000}, Str("Title"), Str("Again"), colour, true, false, false,
        nullptr, nullptr, Str("cat"), NotificationActions::New(0));
    ASSERT_EQ(1u, Scheduled().size());
    // 15000000 ticks of 100 ns are 1.5 seconds, and the span overload cuts that to 1.0. The
    // millisecond overload above kept its half second.
    EXPECT_EQ(1.0, Scheduled()[0].fireDelaySeconds);
    EXPECT_EQ("Again", std::string(Scheduled()[0].alertBody.c_str()));
    // The delay of 25000000 ticks is 2.5 seconds and is cut to 2. The repeat of 600000000 ticks is
    // 60 seconds, or 60000 ms, which maps to unit 64.
    LocalNotifications::ScheduleAfter(8, System::TimeSpan{25000000}, System::TimeSpan{600000000}, Str("Title"),
        Str("Minute"), colour, true, false, false, nullptr, nullptr, Str("cat"), NotificationActions::New(0));
    // Identifier 8 is new, so this request is added behind number 7 instead of replacing it.
    ASSERT_EQ(2u, Scheduled().size());
    EXPECT_EQ(2.0, Scheduled()[1].fireDelaySeconds);
    EXPECT_EQ(64, Scheduled()[1].repeatInterval);
    // The category was registered once, with the first request's types.
    EXPECT_EQ(1, plat::LocalNotificationCenter::Shared().RegistrationCount());

    // Cancelling goes by identifier: number 7 leaves and number 8 stays scheduled.
    LocalNotifications::Cancel(7);
    ASSERT_EQ(1u, Scheduled().size());
    EXPECT_EQ(8, Scheduled()[0].identifier);
    LocalNotifications::CancelAll();
    EXPECT_EQ(0u, Scheduled().size());
    // The lowest and third bytes change places, the second stays and the top byte is cleared: 7F
    // 88 66 44 becomes 00 44 66 88.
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
            // The whole record is copied, so its size must not exceed the 224 bytes of the buffer.
            // The pointers inside the copy are valid during this call alone, which is why the
            // texts are read right away.
            std::memcpy(bytes, &record, sizeof(record));
            texts.clear();
            // Offsets of the text pointers in the fixed part of the record. The loop adds four for
            // each action slot; for action 1 and field 24 that is 64 + 40 + 24 = 128. Offset 16 of
            // a slot is left out because it holds a flag byte, not a pointer.
            std::vector<size_t> offsets = {8, 32, 48};
            for (size_t action = 0; action < 4; ++action)
                for (size_t field : {0, 8, 24, 32})
                    offsets.push_back(64 + action * 40 + field);
            // All four slots are visited whatever the action count says, so an unused slot has to
            // hold null pointers.
            for (size_t offset : offsets)
            {
                // The pointer is copied out of the byte array because the array has no alignment
                // guarantee for a pointer type.
                const char* text;
                std::memcpy(&text, bytes + offset, sizeof(text));
                texts[offset] = text != nullptr ? text : "(null)";
            }
            ++scheduled;
        }
        // 64 bytes of fixed fields plus four action slots of 40 bytes each: 64 + 160 = 224.
        uint8_t bytes[224] = {};
        std::map<size_t, std::string> texts;
        int scheduled = 0;
    };

    // Copies a field out by offset instead of casting the address, which keeps the read valid for
    // a double or a 64-bit value in a plain byte array. T must be trivially copyable.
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
    // The glue lives on this test's stack while a global setting points to it, so the shell's
    // shared glue is put back in the last line, before the object goes away.
    RecordingNotificationGlue glue;
    SetLocalNotificationGlue(&glue);
    // One action more than the record has slots for, to show how the surplus is treated.
    Ref<NotificationActions> actions = NotificationActions::New(5);
    for (int i = 0; i < 5; ++i)
        (*actions)[i] = ostrel::New<NotificationAction>(Str("act"), Str("Title"), nullptr);
    (*actions)[1]->foreground = false;
    // The delay of 2500 ms should arrive as 2.5 seconds and the repeat of 3600000 ms as unit 32.
    // The actions have no component, which leaves their object name null.
    LocalNotifications::Schedule(-42, 2500, 3600000, Str("ignored"), Str("Hello"), LudexEngine::Color32{}, true, false,
        false, nullptr, Str("bell"), Str("cat"), actions);
    ASSERT_EQ(1, glue.scheduled);
    // Points into the glue's own buffer, so after the second request below the same pointer shows
    // the new record.
    const uint8_t* b = glue.bytes;
    EXPECT_EQ(-42, RecordField<int32_t>(b, 0));
    EXPECT_EQ("Hello", glue.texts[8]);
    EXPECT_EQ(2.5, RecordField<double>(b, 16));
    EXPECT_EQ(32u, RecordField<uint64_t>(b, 24));
    EXPECT_EQ("cat", glue.texts[32]);
    // The sound flag is a single byte, compared as such; the sound's name travels separately at
    // 48.
    EXPECT_EQ(1, b[40]);
    EXPECT_EQ("bell", glue.texts[48]);
    // The count is the caller's five although four slots are carried. A reader of the record must
    // limit it before walking the slots.
    EXPECT_EQ(5, RecordField<int32_t>(b, 56));
    EXPECT_EQ("act", glue.texts[64]);
    EXPECT_EQ("Title", glue.texts[64 + 8]);
    // Actions start out in the foreground. Action 1 was switched off above, and its flag lies one
    // slot further, at 64 + 40 + 16 = 120.
    EXPECT_EQ(1, b[64 + 16]);
    EXPECT_EQ(0, b[64 + 40 + 16]);
    EXPECT_EQ("(null)", glue.texts[64 + 24]);
    // No method was named when the actions were built, so this is the default that a tap calls.
    EXPECT_EQ("OnAction", glue.texts[64 + 32]);
    // Without a sound name and with no actions the texts are null.
    LocalNotifications::Send(1, 0, nullptr, nullptr, LudexEngine::Color32{}, false, false, false, nullptr, nullptr,
        nullptr, NotificationActions::New(0));
    EXPECT_EQ("(null)", glue.texts[8]);
    EXPECT_EQ("(null)", glue.texts[48]);
    // An empty array gives a count of zero, and a repeat is absent because Send asks for none.
    EXPECT_EQ(0, RecordField<int32_t>(b, 56));
    EXPECT_EQ(0u, RecordField<uint64_t>(b, 24));
    SetLocalNotificationGlue(&ShellLocalNotifications::Shared());
}

// Five actions: four are carried and registered, two of them for the compact context, each with the
// identifier that comes back on a tap; a sound found with the second extension.
TEST_F(GameRewardsTest, ActionsAndSoundsReachTheCategoryAndTheNotification)
{
    // A writable array is needed because mkdtemp replaces the X characters in place with the name
    // it chose.
    char folder[] = "/tmp/ludex-notification-bundle-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string raw = std::string(folder) + "/Data/Raw";
    // Both extensions exist for the same name, so the result below also tells which one is
    // preferred.
    ASSERT_EQ(0, system(("mkdir -p " + raw + " && touch " + raw + "/chime.caf " + raw + "/chime.aiff").c_str()));
    SetBundlePath(folder);

    GameObject* target = NewObject("Reminders");
    NotificationScheduler* scheduler = AddScript<NotificationScheduler>(target, "NotificationScheduler");
    Ref<NotificationActions> actions = NotificationActions::New(5);
    // Action 1 is built without a component, and the two lines after the loop take the identifier
    // from action 2 and the foreground flag from action 3. Each of these variants ends up among
    // the four carried actions.
    for (int i = 0; i < 5; ++i)
        (*actions)[i] = ostrel::New<NotificationAction>(Str(("id" + std::to_string(i)).c_str()), Str("Go"),
            i == 1 ? nullptr : static_cast<LudexEngine::Component*>(scheduler));
    (*actions)[2]->identifier = nullptr;
    (*actions)[3]->foreground = false;
    LocalNotifications::Send(2, 0, nullptr, Str("Tap"), LudexEngine::Color32{}, true, false, false, nullptr,
        Str("chime"), Str("actions"), actions);

    const auto& categories = plat::LocalNotificationCenter::Shared().Categories();
    ASSERT_EQ(1u, categories.size());
    // The fifth action is dropped. The count must be right before the loop below indexes four
    // entries.
    ASSERT_EQ(4u, categories[0].defaultActions.size());
    EXPECT_EQ(2u, categories[0].minimalActions.size());
    // An identifier is the object's name, the method and the action's identifier, joined by
    // colons. Without a component the first part is empty but its colon stays, so the text still
    // splits into three. Action 2 has no identifier of its own and uses its title, Go.
    const char* expected[4] = {"Reminders:OnAction:id0", ":OnAction:id1", "Reminders:OnAction:Go",
        "Reminders:OnAction:id3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], std::string(categories[0].defaultActions[i].identifier.c_str()));
    EXPECT_FALSE(categories[0].defaultActions[3].foreground);
    ASSERT_EQ(1u, Scheduled().size());
    // The path is relative to the bundle folder, and .caf wins over the .aiff file of the same
    // name.
    EXPECT_EQ("Data/Raw/chime.caf", std::string(Scheduled()[0].soundName.c_str()));
    EXPECT_EQ("", std::string(FindNotificationSound("missing").c_str()));
    // Joined to the sound folder, this name would lead to the existing chime files, yet the answer
    // is the same as for a missing sound: a name containing a path is not followed.
    EXPECT_EQ("", std::string(FindNotificationSound("../Raw/chime").c_str()));

    // The scheduler's buttons: one minute's repeat, two actions on its own object.
    scheduler->SendRepeating();
    EXPECT_EQ(64, Scheduled().back().repeatInterval);
    EXPECT_EQ(5.0, Scheduled().back().fireDelaySeconds);
    scheduler->SendWithActions();
    // Three requests leave two entries, because a request whose identifier is already scheduled
    // takes the place of the earlier one.
    ASSERT_EQ(2u, Scheduled().size());
    EXPECT_EQ("Your daily reward is ready!", std::string(Scheduled().back().alertBody.c_str()));
    scheduler->CancelAll();
    EXPECT_EQ(0u, Scheduled().size());
    // The bundle path is global, so it is reset before the temporary folder is deleted.
    SetBundlePath(nullptr);
    ASSERT_EQ(0, system((std::string("rm -rf ") + folder).c_str()));
}

namespace
{
    // A file-level counter, since the completion is a plain function pointer that cannot capture a
    // local variable.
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
    // The ready flag is shared by the whole process; its value is saved here and put back at the
    // end so that later tests see it unchanged.
    const bool ready = AppReadyFlag;
    AppReadyFlag = true;
    s_RewardsCompletions = 0;
    // With the engine ready the completion runs inside this call, even though two parts are too
    // few to send anything on.
    NotifyLudexOfAction("only:two", &RewardsCompletion, nullptr);
    EXPECT_EQ(1, s_RewardsCompletions);
    AppReadyFlag = false;
    NotifyLudexOfAction("a:b:c:d", &RewardsCompletion, nullptr);
    // Still one: the second tap is held back because the flag is off, not because its text has
    // four parts.
    EXPECT_EQ(1, s_RewardsCompletions);
    // Posting delivers the held tap before it returns and also turns the ready flag on, as the
    // next two checks require.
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
    // Both ends of a range are possible results: 5 to 20 gives four amounts and 20 to 50 gives
    // seven.
    const Case cases[] = {{5, 20, {5, 10, 15, 20}}, {20, 50, {20, 25, 30, 35, 40, 45, 50}}};
    for (const Case& c : cases)
    {
        // Comparing whole sets catches an amount outside the list as well as one that never turns
        // up. The number of draws is large enough that an evenly spread choice will practically
        // not miss one.
        std::set<int32_t> seen;
        for (int i = 0; i < 3000; ++i)
            seen.insert(RewardTimes::RewardAmount(c.minimum, c.maximum));
        EXPECT_EQ(c.amounts, seen) << c.minimum;
    }
}

// Drives the popup's coroutine by hand on a controlled clock, without an engine loop. That lets
// the test collect each number the label shows and compare the wallet once the routine has ended.
TEST_F(GameRewardsTest, ThePopupCountsUpByItsStepAndPaysTheCoins)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case
    {
        int32_t amount, step;
        std::vector<std::string> counts;
        int32_t balance, paid;  // before and after
    };
    // The count begins at 1 and adds the step, and the last value is cut to the amount: after 16
    // comes 20, not 21. In the third case 2147483645 + 4 would overflow, so the payment ends at
    // 2147483647 while the label still counts to 4.
    const Case cases[] = {{20, 5, {"1", "6", "11", "16", "20"}, 3, 23}, {4, 1, {"1", "2", "3", "4"}, 3, 7},
        {4, 1, {"1", "2", "3", "4"}, kMost - 2, kMost}};  // stops at the int's maximum
    for (const Case& c : cases)
    {
        // The wallet's balance is static and keeps the previous case's result, so each case sets
        // its own start.
        CoinWallet::Coins = c.balance;
        GameObject* host = NewObject("Popup");
        PopupEvents* popup = MakePopup(host);
        int opened = 0;
        // The reference keeps the routine alive across the frames. Nothing runs until the first
        // MoveNext.
        Ref<System::Collections::IEnumerator> routine = static_cast<System::Collections::IEnumerator*>(
            popup->OpenRoutine(c.amount, c.step, true));
        std::vector<std::string> counts;
        TimeManager& time = GetTimeManager();
        time.SetFrameTime(0);
        // The limit of 1000 frames ends the test with a failure, not a hang, should the routine
        // never finish.
        for (int frame = 0; frame < 1000 && routine->MoveNext(); ++frame)
        {
            const std::string shown = Shown(popup->amountText);
            // The label may keep the same number over several frames, so a value is recorded just
            // when it changes.
            if (!shown.empty() && (counts.empty() || counts.back() != shown))
                counts.push_back(shown);
            // Busy is sampled after the first step, because it must already be set while the count
            // is running.
            if (frame == 0)
                opened = popup->busy ? 1 : 0;
            // The clock moves 0.05 seconds per step, and it moves after the label was read, so the
            // next MoveNext sees the new time.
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
    // Set by hand to imitate a popup that is still counting.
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
        // Distance to the window's end or start in milliseconds; negative once that moment has
        // passed.
        double remainingMs;
        int32_t giftsAfter;
    };
}

// The window is 10:00 to 20:00; each row of the decision table on the test clock.
TEST_F(GameRewardsTest, TheTimedGiftDecidesByTheWindowTheGiftsAndTheVideo)
{
    namespace R = GameLiterals::Rewards;
    // Times follow from the hour: at 12 the end is 8 hours away and the start lies 2 hours back,
    // and at 21 the start lies 11 hours back. A ready row inside the window counts to its end, the
    // others are measured against its start. The last row has gifts but no video, so no decision
    // is made and the loading text stays.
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
        // Notifications outlive a row, so the center is emptied to make the counts below belong to
        // the current row alone.
        plat::LocalNotificationCenter::Shared().Reset();
        SetClock(row.hour, 0);
        data->Gifts = row.gifts;
        ads->rewardedAvailable = row.video;
        RewardTimerPanel* panel = AddScript<RewardTimerPanel>(NewObject("Gift"), "RewardTimerPanel");
        panel->giftButton = NewButton("GiftButton");
        panel->label = NewText("Label");
        panel->giftsText = NewText("Gifts");
        panel->animatedObject = Managed(NewAnimated("Anim"));
        // One text with seconds and one without: both forms are accepted for the window.
        panel->windowStartText = Str("10:00:00");
        panel->windowEndText = Str("20:00");
        // Start obtains the time but decides nothing yet, so the loading text is expected until
        // the first Update.
        panel->Start();
        EXPECT_TRUE(panel->timeKnown);
        EXPECT_EQ(Translated(R::kGiftLoadingText), Shown(panel->label));
        // Frames of no length: the countdown does not move.
        GetTimeManager().ResetTime(true);
        panel->Update();
        EXPECT_EQ(Translated(row.label), Shown(panel->label));
        EXPECT_EQ(row.giftsAfter, data->Gifts);
        // The label shows the number from before the decision: in the row that refills, it reads 0
        // while the stored number is already 10.
        EXPECT_EQ(std::to_string(row.gifts), Shown(panel->giftsText));
        // This compares pointers, which works because the table and this line use the same
        // constant.
        if (row.label == R::kGiftLoadingText)
            continue;
        // One frame of 0.02 s counted down.
        EXPECT_NEAR(row.remainingMs - 20, panel->remainingMilliseconds, 1);
        const bool ready = row.label == R::kGiftReadyText;
        // A countdown that has run out stops and fetches the time again.
        const bool counting = row.remainingMs > 20;
        // The two countdowns exclude each other. Where the remaining time is negative, as at 21
        // hours, neither runs although a decision was made.
        EXPECT_EQ(ready && counting, panel->readyCountdownOn);
        EXPECT_EQ(!ready && counting, panel->waitingCountdownOn);
        // The ready text alone does not enable the button. At 21 hours the gift is announced but
        // no video is available, so it stays disabled.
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

// Fixes the order of a claim: the gift is deducted and the video shown on the click, and the
// callback afterwards decides about the popup alone.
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
    // The popup's host and shade start inactive, so finding them active later proves that the
    // reward opened them.
    GameObject* host = NewObject("Host", false);
    MakePopup(host);
    panel->popupHost = Managed(host);
    panel->popupShade = Managed(NewObject("Shade", false));
    panel->Start();
    panel->Update();
    ASSERT_EQ(Translated(R::kGiftReadyText), Shown(panel->label));
    // The counter is static and may already hold shows from other tests, hence the comparison with
    // its earlier value.
    const int32_t shownBefore = AdsKit::AdsControl::RewardedShown;
    panel->OnGiftClicked();
    EXPECT_EQ(0, data->Gifts);
    EXPECT_EQ(shownBefore + 1, AdsKit::AdsControl::RewardedShown);
    EXPECT_EQ(Translated(R::kGiftWaitingText), Shown(panel->label));
    // Skipped: no popup; a second click does nothing.
    Ref<BoolCallback>(ads->pendingRewardCallback)->Invoke(false);
    EXPECT_FALSE(panel->popupHost->get_activeSelf());
    // With no gifts left the click must neither take the number below zero nor show another video.
    panel->OnGiftClicked();
    EXPECT_EQ(0, data->Gifts);
    EXPECT_EQ(shownBefore + 1, AdsKit::AdsControl::RewardedShown);
    // Completed: the popup opens with a closing handler that removes itself.
    Ref<BoolCallback>(ads->pendingRewardCallback)->Invoke(true);
    EXPECT_TRUE(panel->popupHost->get_activeSelf());
    EXPECT_TRUE(panel->popupShade->get_activeSelf());
    // The closing handler is static, so a panel that left it in place would still be called when a
    // later popup closes.
    ASSERT_TRUE(PopupEvents::Closed);
    panel->popupShade->SetActive(true);
    // No frames run here to finish the popup's count, so busy is cleared by hand before closing.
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
    // Builds a panel without starting it, so each section can set the clock and the stored claim
    // first. The host gets no popup component because no reward is claimed in this test.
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
    // The day is stored as a year, month and day number, one below the clock's 20261219. The time
    // of day alone would place 23:30 after the present 9:00; the earlier day is what makes the
    // reward ready.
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
    // Ten of sixty minutes have passed, so 3000 of 3600 seconds remain. The fill is the share
    // still to wait, not the share done.
    EXPECT_NEAR(5.0 / 6.0, waiting->fill, 1e-6);
    EXPECT_NEAR(5.0 / 6.0, waiting->progressImage->GetFillAmount(), 1e-6);
    EXPECT_TRUE(waiting->timerOn);
    // The timer runs the fill down on the frame's time and fetches once when it is out.
    TimeManager& time = GetTimeManager();
    time.Update();
    waiting->Update();
    // The frame's length is read from the time manager because it is not fixed here. It is divided
    // by 3600, the seconds in the one-hour period.
    EXPECT_NEAR(5.0 / 6.0 - time.GetDeltaTime() / 3600.0, waiting->fill, 1e-6);
    // Leaves 0.0036 seconds of the hour, so the next Update brings the fill to its end without
    // waiting.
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
    // One click stores the claim, switches the panel to waiting and opens the popup; the checks
    // below cover all three.
    panel->OnClaimClicked();
    EXPECT_EQ("15:45:30", Utf8(LudexEngine::PlayerPrefs::GetString(Str(P::kDailyClaimText))));
    EXPECT_EQ(20261219, LudexEngine::PlayerPrefs::GetInt(Str(P::kDailyClaimDay)));
    EXPECT_EQ(Translated(R::kDailyWaitingText), Shown(panel->label));
    // The whole period still lies ahead at the moment of the claim.
    EXPECT_NEAR(1.0, panel->fill, 1e-6);
    EXPECT_TRUE(host->IsActive());
    ASSERT_TRUE(PopupEvents::Closed);

    // Stored texts that are not durations raise to the caller; the panel keeps its state.
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("quarter past three"));
    EXPECT_EQ("FormatException", Raised([&] { panel->ComputeRemaining(); }).substr(0, 15));
    // The stored text is made valid again below, so the overflow comes from the period: 24 is too
    // large for the hours of a duration, whose highest value is 23.
    panel->periodHours = 24;
    LudexEngine::PlayerPrefs::SetString(Str(P::kDailyClaimText), Str("15:45:30"));
    EXPECT_EQ("OverflowException", Raised([&] { panel->ComputeRemaining(); }).substr(0, 17));
    // The label is unchanged after both exceptions.
    EXPECT_EQ(Translated(R::kDailyWaitingText), Shown(panel->label));
}

TEST_F(GameRewardsTest, DurationTextsParseAsTheRuntimesInvariantTimeSpans)
{
    // Expected values are in ticks, 10000000 to the second. A single number means days, so 2 is
    // 172800 seconds, and 1.02:00:00 is one day and two hours, or 93600 seconds. Two parts are
    // hours and minutes, a leading minus applies to the whole, and spaces around the text are
    // ignored.
    const std::pair<const char*, int64_t> parsed[] = {{"10:00", 36000LL * 10000000}, {"1:2:3", 3723LL * 10000000},
        {" 23:59:59 ", 86399LL * 10000000}, {"2", 2 * 86400LL * 10000000}, {"1.02:00:00", 93600LL * 10000000},
        {"-0:01", -60LL * 10000000}, {"0:0:1.5", 15000000}};
    for (auto [text, ticks] : parsed)
        EXPECT_EQ(ticks, RewardTimes::ParseDuration(Str(text))) << text;
    // Texts of the wrong shape: a missing part, too many parts, letters, or a comma where a point
    // is needed.
    for (const char* bad : {"", ":30", "10:", "1:2:3:4", "a:b", "10:00pm", "1,5:00"})
        EXPECT_EQ("FormatException", Raised([&] { RewardTimes::ParseDuration(Str(bad)); }).substr(0, 15)) << bad;
    // The shape is right but a part is out of range, which raises a different exception: hours end
    // at 23, minutes and seconds at 59, and the last text does not even fit a 32-bit number.
    for (const char* big : {"24:00", "0:60", "0:0:60", "9999999999:00"})
        EXPECT_EQ("OverflowException", Raised([&] { RewardTimes::ParseDuration(Str(big)); }).substr(0, 17)) << big;
}
