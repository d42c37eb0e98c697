// The home menu's free coins: the timed gift paid by rewarded videos within a daily window, the
// daily reward with its waiting period, and the reward popup that counts the coins up.
#include <chrono>
#include <cstdio>
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/GameClock.h"
#include "Game/Scripts/Notifications.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Rewards.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using Text::Str;
    namespace RW = GameLiterals::Rewards;

    namespace GameClock
    {
        namespace
        {
            // While this is null, UtcNowSeconds reads the system clock; otherwise the function set
            // here supplies the time.
            int64_t (*s_ClockSource)() = nullptr;
        }

        // Whole seconds since the Unix epoch. A replacement source is asked first and its value is
        // handed on unchanged, so it must count in the same unit from the same start.
        int64_t UtcNowSeconds()
        {
            if (s_ClockSource != nullptr)
                return s_ClockSource();
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        }

        // Passing null goes back to the system clock.
        void SetSource(int64_t (*source)())
        {
            s_ClockSource = source;
        }
    }

    namespace
    {
        // Durations are held in ticks of 100 nanoseconds, so one second is 10,000,000 ticks and
        // one millisecond is 10,000.
        constexpr int64_t kRewardTicksPerSecond = 10000000;
        constexpr int64_t kRewardTicksPerMillisecond = 10000;

        System::String* RewardText(const char* key)
        {
            return BuiltInTexts::Get(Str(key));
        }

        // The panels use the label as part of their state: what it shows is compared, as UTF-8,
        // with the text looked up for the key. A label holding the bare key matches only if the
        // lookup gives that same text.
        bool LabelShows(LudexEngine::UI::Text* label, const char* key)
        {
            return Text::Utf8(Ref<LudexEngine::UI::Text>(label)->GetText()) == Text::Utf8(RewardText(key));
        }

        // The two animator flags are set together and kept opposite, so the animator is not left
        // with both states on or both off.
        void SetPanelBools(LudexEngine::AnimationModule::Animator* animator, bool ready)
        {
            Ref<LudexEngine::AnimationModule::Animator> target = animator;
            target->SetBool(Str(RW::kReadyBool), ready);
            target->SetBool(Str(RW::kWaitingBool), !ready);
        }

        [[noreturn]] void RaiseDurationFormat()
        {
            ostrel::ThrowNew("System", "FormatException", "String was not recognized as a valid TimeSpan.");
        }

        [[noreturn]] void RaiseDurationOverflow()
        {
            ostrel::ThrowNew("System", "OverflowException",
                "The TimeSpan could not be parsed because at least one of the numeric components is out of range.");
        }

        // Digits at the cursor as a number (at most 9 of them); none raises FormatException.
        int64_t DurationDigits(const std::string& text, size_t& at, size_t* count = nullptr)
        {
            const size_t start = at;
            int64_t value = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            {
                // Nine digits stay below 1,000,000,000, so the value cannot overflow; a tenth
                // digit raises OverflowException, even when the leading digits are zeros.
                if (at - start >= 9)
                    RaiseDurationOverflow();
                value = value * 10 + (text[at] - '0');
                ++at;
            }
            if (at == start)
                RaiseDurationFormat();
            // The fraction needs the digit count as well as the value, because "05" and "5" are
            // the same number but different fractions.
            if (count != nullptr)
                *count = at - start;
            return value;
        }

        LudexEngine::Color32 RewardColour()
        {
            const uint8_t* c = GameLiterals::Notifications::kColour;
            return LudexEngine::Color32{c[0], c[1], c[2], c[3]};
        }

        // Looks the popup up on each call, so the panels hold just the host object and the host
        // must carry a PopupEvents component.
        PopupEvents* HostPopup(LudexEngine::GameObject* host)
        {
            Ref<PopupEvents> popup = Ref<LudexEngine::GameObject>(host)->GetComponent<PopupEvents>();
            return popup.Get();
        }

        // Combine accepts a null first delegate, so the first handler can be added to an empty
        // event. It returns the base delegate type, hence the cast.
        Callback* CombineCallback(Callback* a, Callback* b)
        {
            return static_cast<Callback*>(System::Delegate::Combine(a, b));
        }

        // Remove compares target and method, so a newly made delegate for the same object and
        // method takes the earlier one off. The result is null once the last handler is gone.
        Callback* RemoveCallback(Callback* a, Callback* b)
        {
            return static_cast<Callback*>(System::Delegate::Remove(a, b));
        }
    }

    // Reads the text from left to right with one cursor. "1.02:03:04.5" gives 1 day, 2 hours, 3
    // minutes, 4 seconds and a fraction of 5,000,000 ticks: 93,784 seconds and a half, or
    // 937,845,000,000 ticks. Blanks and tabs around the text are dropped first, but not those
    // inside it.
    int64_t RewardTimes::ParseDuration(System::String* text)
    {
        std::string t = Text::Utf8(Ref<System::String>(text).Get());
        size_t begin = 0, end = t.size();
        while (begin < end && (t[begin] == ' ' || t[begin] == '\t'))
            ++begin;
        while (end > begin && (t[end - 1] == ' ' || t[end - 1] == '\t'))
            --end;
        t = t.substr(begin, end - begin);
        size_t at = 0;
        // The sign is kept apart and applied to the finished total, so it covers every part:
        // "-1:30" is minus 90 minutes, not minus one hour plus 30 minutes.
        const bool negative = at < t.size() && t[at] == '-';
        if (negative)
            ++at;
        const int64_t first = DurationDigits(t, at);
        int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
        // What the first number means depends on what follows it. Alone it counts days, so "5" is
        // five days; before a dot it is days as well, and before a colon it is hours.
        if (at == t.size())
        {
            days = first;
        }
        else
        {
            if (t[at] == '.')
            {
                days = first;
                ++at;
                hours = DurationDigits(t, at);
            }
            else
            {
                hours = first;
            }
            // Minutes are required once anything follows the first number, so "1.5" ends here with
            // FormatException. The length is tested first because the text may have run out.
            if (at >= t.size() || t[at] != ':')
                RaiseDurationFormat();
            ++at;
            minutes = DurationDigits(t, at);
            if (at < t.size())
            {
                if (t[at] != ':')
                    RaiseDurationFormat();
                ++at;
                seconds = DurationDigits(t, at);
                if (at < t.size())
                {
                    if (t[at] != '.')
                        RaiseDurationFormat();
                    ++at;
                    size_t digits = 0;
                    fraction = DurationDigits(t, at, &digits);
                    if (digits > 7)
                        RaiseDurationOverflow();
                    // Pads the fraction to seven digits, which makes it a number of ticks: "5"
                    // becomes 5,000,000 and "05" becomes 500,000. More than seven digits were
                    // refused above, since a tick is the smallest unit.
                    for (size_t i = digits; i < 7; ++i)
                        fraction *= 10;
                }
            }
            // Text left after the last part, such as a second fraction, makes the whole duration
            // invalid.
            if (at != t.size())
                RaiseDurationFormat();
            // Larger parts are refused and not carried over: "24:00" raises OverflowException, and
            // a full day has to be written as "1" or "1.0:0".
            if (hours > 23 || minutes > 59 || seconds > 59)
                RaiseDurationOverflow();
        }
        // This is the largest whole number of days whose ticks fit in a signed 64-bit integer.
        if (days > 10675199)
            RaiseDurationOverflow();
        const int64_t ticks = ((days * 24 + hours) * 60 + minutes) * 60 * kRewardTicksPerSecond +
            seconds * kRewardTicksPerSecond + fraction;
        return negative ? -ticks : ticks;
    }

    // The upper bound of the draw is exclusive, so one is added to make the maximum reachable. The
    // integer division then rounds down: with 5 to 20, draws of 5 to 9 give 5, 10 to 14 give 10,
    // 15 to 19 give 15, and 20 comes from the draw of 20 alone. A minimum that is no multiple of 5
    // can give less than itself, as 7 gives 5.
    int32_t RewardTimes::RewardAmount(int32_t minimum, int32_t maximum)
    {
        return LudexEngine::Random::RandomRangeInt(minimum, WrapAdd(maximum, 1)) / 5 * 5;
    }

    // ---- timed gift ------------------------------------------------------------------------------

    void RewardTimerPanel::Start()
    {
        animator = Ref<LudexEngine::GameObject>(animatedObject)->GetComponent<LudexEngine::AnimationModule::Animator>();
        windowStartTicks = RewardTimes::ParseDuration(windowStartText);
        windowEndTicks = RewardTimes::ParseDuration(windowEndText);
        SetDisabledText(Str(RW::kGiftLoadingText));
        StartCoroutine(FetchTime());
    }

    // Steps the date routine by hand and passes its yields on, so this coroutine waits as long as
    // that one does. OnTimeFetched must come after the loop, because it reads the date text the
    // refresh is there to update.
    ostrel::Coroutine RewardTimerPanel::FetchTime()
    {
        Ref<PersistentObject> dates = PersistentObject::Instance;
        Ref<System::Collections::IEnumerator> routine = static_cast<System::Collections::IEnumerator*>(
            dates->RefreshDates());
        while (routine->MoveNext())
            co_yield routine->get_Current();
        OnTimeFetched();
    }

    // The fetched text is parsed as a duration, in the same ticks as the window limits, so the
    // three can be compared directly. timeKnown is set last: if parsing raises, Update does not
    // decide on an old time.
    void RewardTimerPanel::OnTimeFetched()
    {
        nowTicks = RewardTimes::ParseDuration(Ref<PersistentObject>(PersistentObject::Instance)->secondDate);
        timeKnown = true;
    }

    void RewardTimerPanel::SetDisabledText(System::String* key)
    {
        giftButton->set_interactable(false);
        label->SetText(BuiltInTexts::Get(key));
    }

    // The ready text does not imply a usable button, which also needs a rewarded video at this
    // moment. TickReady calls this each frame, so the button follows the availability.
    void RewardTimerPanel::SetEnabledText(System::String* key)
    {
        giftButton->set_interactable(AdsManager::IsRewardedAvailable());
        label->SetText(BuiltInTexts::Get(key));
    }

    // A fetched time leads to one row of the table below, the row starts a countdown, and the
    // countdown's tick clears timeKnown. The table is therefore not consulted again until another
    // fetch has finished.
    void RewardTimerPanel::Update()
    {
        if (!LabelShows(label, RW::kGiftReadyText))
            StartCoroutine(FetchTime());
        Ref<GameData> data = GameData::Instance;
        giftsText->SetText(Str(std::to_string(data->Gifts)));
        if (timeKnown)
        {
            const int32_t g = data->Gifts;
            const bool video = AdsManager::IsRewardedAvailable();
            const int64_t now = nowTicks, start = windowStartTicks, end = windowEndTicks;
            // Both ends belong to the window. At exactly the end time the rows for inside are
            // tested first, so rows 5 and 6 apply there only when neither row 1 nor row 2 matched.
            const bool inside = start <= now && now <= end;
            // 0: no row; 1: ready; 2: waiting.
            int outcome = 0;
            // The time until the window opens, kept by every row but row 1. In rows 2, 5 and 6 the
            // opening has passed and the value is zero or negative, so the tick in this same frame
            // ends the countdown and fetches the time again.
            int64_t remaining = start - now;
            int row = 0;
            // The order of the tests matters, as the first match wins. Some cases match no row,
            // such as gifts left inside the window while no video is available; then nothing
            // changes, timeKnown stays set and the test is repeated next frame.
            if (inside && g >= 1 && g <= 10 && video)
                row = 1;
            else if (inside && g <= 0)
                row = 2;
            else if (now < start && g <= 0)
                row = 3;
            else if (now < start && g >= 1 && g <= 10)
                row = 4;
            else if (now >= end && g <= 0)
                row = 5;
            else if (now >= end && g >= 1)
                row = 6;
            if (row == 1)
            {
                outcome = 1;
                // Inside the window the countdown runs to its end. With a window from 10:00 to
                // 12:00 and a time of 11:30, 30 minutes remain.
                remaining = end - now;
            }
            else if (row >= 2 && row <= 4)
            {
                outcome = 2;
            }
            else if (row == 5 || row == 6)
            {
                outcome = 1;
            }
            if (outcome != 0)
            {
                remainingTicks = remaining;
                // The countdown runs in milliseconds as a double, so that parts of a frame are not
                // lost. 30 minutes are 18,000,000,000 ticks, which gives 1,800,000.
                remainingMilliseconds = double(remaining) / double(kRewardTicksPerMillisecond);
                if (outcome == 1)
                {
                    readyCountdownOn = true;
                    SetPanelBools(animator, true);
                    SetEnabledText(Str(RW::kGiftReadyText));
                }
                else
                {
                    waitingCountdownOn = true;
                    SetPanelBools(animator, false);
                    SetDisabledText(Str(RW::kGiftWaitingText));
                }
                // The gifts are added before TickReady runs below; with a count still at zero,
                // that method would switch the panel straight back to waiting.
                if (row == 5)
                    data->AddGifts(10);
                // The decision has taken effect; the reminder comes after it.
                if (row == 6)
                    ScheduleReminder();
            }
        }
        // The ticks come after the decision, so a countdown started above already loses this
        // frame's time.
        if (waitingCountdownOn)
            TickWaiting();
        if (readyCountdownOn)
            TickReady();
    }

    // The id is the one the daily reward's reminder uses too. Any managed exception from the first
    // call, including one raised while its arguments are built, leads to the single reminder in
    // the handler.
    void RewardTimerPanel::ScheduleReminder()
    {
        // The three-hour repeat has no calendar unit and is refused before it reaches the shell;
        // the reminder is then sent once, after the same first delay.
        try
        {
            LocalNotifications::Schedule(RW::kReminderId, RW::kGiftReminderDelayMs, RW::kGiftReminderRepeatMs,
                RewardText(RW::kNotificationTitle), RewardText(RW::kGiftNotificationMessage), RewardColour(), true,
                true, true, nullptr, nullptr, Str(GameLiterals::Notifications::kCategory), NotificationActions::New(0));
        }
        catch (const ostrel::ManagedException& refused)
        {
            Ref<System::Exception> reason = static_cast<System::Exception*>(refused.Get());
            // The reason is logged before the second attempt, so it is kept even if Send raises as
            // well. An exception from Send is not caught here and reaches Update.
            LudexEngine::Debug::Log(Text::Concat(Str(RW::kReminderFailedLog), reason->_message));
            LocalNotifications::Send(RW::kReminderId, RW::kGiftReminderDelayMs, RewardText(RW::kNotificationTitle),
                RewardText(RW::kGiftNotificationMessage), RewardColour(), true, true, true, nullptr, nullptr,
                Str(GameLiterals::Notifications::kCategory), NotificationActions::New(0));
        }
    }

    // Runs one frame of the waiting countdown. OnGiftClicked also calls it directly, for the
    // disabled button and waiting text, without switching the countdown on.
    void RewardTimerPanel::TickWaiting()
    {
        timeKnown = false;
        // deltaTime is in seconds and the countdown in milliseconds: a frame of 0.02 seconds takes
        // off 20.
        remainingMilliseconds -= double(LudexEngine::Time::get_deltaTime()) * 1000.0;
        SetDisabledText(Str(RW::kGiftWaitingText));
        if (remainingMilliseconds <= 0)
        {
            waitingCountdownOn = false;
            // The end of the wait does not itself make the gift ready. It asks for the time again,
            // and the table in Update decides from the new value.
            StartCoroutine(FetchTime());
        }
    }

    // Runs one frame of the ready countdown and watches the gift count, which a click can bring to
    // zero before the time is up.
    void RewardTimerPanel::TickReady()
    {
        timeKnown = false;
        remainingMilliseconds -= double(LudexEngine::Time::get_deltaTime()) * 1000.0;
        SetEnabledText(Str(RW::kGiftReadyText));
        if (remainingMilliseconds <= 0)
        {
            readyCountdownOn = false;
            StartCoroutine(FetchTime());
        }
        // This test must follow SetEnabledText, because it replaces the ready text and the enabled
        // button when no gifts are left.
        if (Ref<GameData>(GameData::Instance)->Gifts <= 0)
        {
            readyCountdownOn = false;
            SetDisabledText(Str(RW::kGiftWaitingText));
            SetPanelBools(animator, false);
        }
    }

    // The button, the video and the label are all checked again at the click, because availability
    // may have changed since the last Update. The label test turns away clicks while the panel is
    // loading or waiting.
    void RewardTimerPanel::OnGiftClicked()
    {
        if (!giftButton->get_interactable() || !AdsManager::IsRewardedAvailable() ||
            !LabelShows(label, RW::kGiftReadyText))
            return;
        Ref<GameData> data = GameData::Instance;
        if (data->Gifts >= 1 && data->Gifts <= 10)
        {
            // The gift is taken before the video starts, not when its result arrives, so the count
            // is already lower while the video is showing.
            data->RemoveGifts(1);
            AdsManager::ShowRewardedVideo(
                ostrel::NewDelegate<BoolCallback, &RewardTimerPanel::OnGiftVideoResult>(this));
        }
        // Reads the count again after the removal, so taking the last gift closes the panel at
        // once. The next Update then finds a label other than the ready text and fetches the time.
        if (data->Gifts <= 0)
        {
            SetPanelBools(animator, false);
            TickWaiting();
        }
    }

    // The amount is drawn once the video has reported a reward; a result of false leaves
    // everything as it is.
    void RewardTimerPanel::OnGiftVideoResult(bool rewarded)
    {
        if (rewarded)
            ShowRewardPopup(RewardTimes::RewardAmount(rewardMinimum, rewardMaximum));
    }

    void RewardTimerPanel::ShowRewardPopup(int32_t amount)
    {
        // The host is made active before Show, because Show starts a coroutine on a component of
        // that object.
        popupHost->SetActive(true);
        popupShade->SetActive(true);
        // Counts up in steps of 5 and leaves closing to the player, who gets the close button at
        // the end of the opening.
        Ref<PopupEvents>(HostPopup(popupHost))->Show(amount, 5, false);
        PopupEvents::add_Closed(ostrel::NewDelegate<Callback, &RewardTimerPanel::OnPopupClosed>(this));
    }

    // Closed is shared by all popups and both panels. The handler takes itself off after one call;
    // if it stayed, the panel would also be told of popups opened by others, and once more for
    // every popup it had shown.
    void RewardTimerPanel::OnPopupClosed()
    {
        PopupEvents::remove_Closed(ostrel::NewDelegate<Callback, &RewardTimerPanel::OnPopupClosed>(this));
    }

    void RewardTimerPanel::ClosePopup()
    {
        popupShade->SetActive(false);
        Ref<PopupEvents>(HostPopup(popupHost))->Hide();
    }

    // ---- daily reward ----------------------------------------------------------------------------

    namespace
    {
        // The stored text has three states: empty, the marker written by a click, or the time text
        // of the last claim that CheckDay puts in the marker's place.
        System::String* DailyClaimText()
        {
            return LudexEngine::PlayerPrefs::GetString(Str(GameLiterals::Prefs::kDailyClaimText), Str(""));
        }

        bool DailyClaimEmpty()
        {
            return Text::Utf8(DailyClaimText()).empty();
        }
    }

    void DailyRewardPanel::Start()
    {
        animator = Ref<LudexEngine::GameObject>(animatedObject)->GetComponent<LudexEngine::AnimationModule::Animator>();
        // With no claim stored there is no waiting period to measure, so the reward is offered
        // without fetching the time.
        if (DailyClaimEmpty())
        {
            SetReady();
            return;
        }
        SetWaiting();
        StartCoroutine(FetchTime());
    }

    // The loading key is written after SetWaiting, which sets the label too. It stays until
    // CheckDay reaches SetReady or SetWaiting.
    ostrel::Coroutine DailyRewardPanel::FetchTime()
    {
        SetWaiting();
        // The key itself, not looked up.
        label->SetText(Str(RW::kDailyLoadingText));
        Ref<PersistentObject> dates = PersistentObject::Instance;
        Ref<System::Collections::IEnumerator> routine = static_cast<System::Collections::IEnumerator*>(
            dates->RefreshDates());
        while (routine->MoveNext())
            co_yield routine->get_Current();
        CheckDay();
    }

    // The text set here is what OnClaimClicked looks for, so the label and the enabled button must
    // change together. Each call also sends the reminder with its delay.
    void DailyRewardPanel::SetReady()
    {
        claimButton->set_interactable(true);
        label->SetText(RewardText(RW::kDailyClaimText));
        SetPanelBools(animator, true);
        LocalNotifications::Send(RW::kReminderId, RW::kDailyReminderDelayMs, RewardText(RW::kNotificationTitle),
            RewardText(RW::kDailyNotificationMessage), RewardColour(), true, true, true,
            Str(GameLiterals::Notifications::kBigIcon), nullptr, Str(GameLiterals::Notifications::kCategory),
            NotificationActions::New(0));
    }

    void DailyRewardPanel::SetWaiting()
    {
        claimButton->set_interactable(false);
        label->SetText(RewardText(RW::kDailyWaitingText));
        SetPanelBools(animator, false);
    }

    void DailyRewardPanel::OnClaimClicked()
    {
        // The label stands for the state: in the loading and waiting states it shows another text
        // and the click is ignored.
        if (!LabelShows(label, RW::kDailyClaimText))
            return;
        // The marker is stored before the fetch starts. CheckDay runs when the fetch ends and must
        // find it, to know that this claim still needs its time and day. FetchTime also changes
        // the label, so further clicks fail the test above.
        LudexEngine::PlayerPrefs::SetString(Str(GameLiterals::Prefs::kDailyClaimText), Str(RW::kClaimMarker));
        StartCoroutine(FetchTime());
        SetPanelBools(animator, false);
        ShowRewardPopup(RewardTimes::RewardAmount(rewardMinimum, rewardMaximum));
    }

    // Settles what the stored claim means once the time is fetched. A fresh marker gets its time,
    // a claim from an earlier day is ready whatever the period, and one from today is measured
    // against the period.
    void DailyRewardPanel::CheckDay()
    {
        Ref<PersistentObject> dates = PersistentObject::Instance;
        const int32_t today = dates->DateNumber();
        const std::string claim = Text::Utf8(DailyClaimText());
        if (claim == RW::kClaimMarker)
        {
            // The claim gets the same time text that ComputeRemaining reads as the current time,
            // so the elapsed time of a fresh claim is zero and the bar starts full.
            LudexEngine::PlayerPrefs::SetString(Str(GameLiterals::Prefs::kDailyClaimText), dates->secondDate);
            LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kDailyClaimDay), today);
        }
        else if (!claim.empty())
        {
            const int32_t stored = LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kDailyClaimDay), 0);
            if (stored < today)
            {
                SetReady();
                return;
            }
            // A stored day later than today is left alone: the button stays disabled and the label
            // keeps the loading key from FetchTime.
            if (stored > today)
                return;
        }
        ComputeRemaining();
    }

    // Needs a claim text that parses as a duration, so the marker must have been replaced by now.
    // Claim and current time carry no date here, which is why CheckDay sends only claims of the
    // same day this way.
    void DailyRewardPanel::ComputeRemaining()
    {
        claimTicks = RewardTimes::ParseDuration(DailyClaimText());
        // The period passes through the parser and obeys its limits: 4, 30 and 0 become "4:30:0",
        // while 24 hours would raise OverflowException.
        periodTicks = RewardTimes::ParseDuration(Str(
            std::to_string(periodHours) + ":" + std::to_string(periodMinutes) + ":" + std::to_string(periodSeconds)));
        const int64_t now = RewardTimes::ParseDuration(Ref<PersistentObject>(PersistentObject::Instance)->secondDate);
        const int64_t elapsed = now - claimTicks;
        remainingTicks = periodTicks - elapsed;
        // The share of the period still to wait. One hour into a period of four hours, three
        // remain and the bar is at 0.75.
        fill = float(double(remainingTicks) / double(periodTicks));
        progressImage->SetFillAmount(fill);
        if (elapsed >= periodTicks)
        {
            SetReady();
        }
        else
        {
            // SetWaiting also replaces the loading text left by FetchTime. timerOn then lets
            // Update move the bar.
            SetWaiting();
            timerOn = true;
        }
    }

    void DailyRewardPanel::Update()
    {
        if (!timerOn || timerDone || DailyClaimEmpty())
            return;
        // Each frame takes its share of the whole period. For four hours, or 14,400 seconds, a bar
        // at 0.75 runs out after 10,800 seconds.
        fill -= LudexEngine::Time::get_deltaTime() / float(double(periodTicks) / double(kRewardTicksPerSecond));
        progressImage->SetFillAmount(fill);
        if (fill <= 0)
        {
            LudexEngine::Debug::Log(Str(RW::kTimerDoneLog));
            StartCoroutine(FetchTime());
            // Stops the bar in the following frames; without it, a fill at or below zero would
            // start another fetch on each of them.
            timerDone = true;
        }
    }

    void DailyRewardPanel::ShowRewardPopup(int32_t amount)
    {
        popupHost->SetActive(true);
        popupShade->SetActive(true);
        // Counts every coin singly and closes without a click, unlike the gift popup.
        Ref<PopupEvents>(HostPopup(popupHost))->Show(amount, 1, true);
        PopupEvents::add_Closed(ostrel::NewDelegate<Callback, &DailyRewardPanel::OnPopupClosed>(this));
    }

    void DailyRewardPanel::OnPopupClosed()
    {
        PopupEvents::remove_Closed(ostrel::NewDelegate<Callback, &DailyRewardPanel::OnPopupClosed>(this));
        // Brings the animated object back each time the popup closes, whether it was active or
        // not.
        animatedObject->SetActive(true);
    }

    void DailyRewardPanel::ClosePopup()
    {
        popupShade->SetActive(false);
        Ref<PopupEvents>(HostPopup(popupHost))->Hide();
    }

    void DailyRewardPanel::ClearNotifications()
    {
        LocalNotifications::CancelAll();
    }

    // ---- reward popup ----------------------------------------------------------------------------

    void PopupEvents::add_Opened(Callback* handler)
    {
        Opened = CombineCallback(Opened, handler);
    }

    void PopupEvents::remove_Opened(Callback* handler)
    {
        Opened = RemoveCallback(Opened, handler);
    }

    void PopupEvents::add_Closed(Callback* handler)
    {
        Closed = CombineCallback(Closed, handler);
    }

    void PopupEvents::remove_Closed(Callback* handler)
    {
        Closed = RemoveCallback(Closed, handler);
    }

    // A request during a running opening is dropped, not queued. The step must be above zero, or
    // the counting loop for a positive amount would not end.
    void PopupEvents::Show(int32_t amount, int32_t step, bool autoClose)
    {
        if (busy)
            return;
        closeButton->SetActive(false);
        StartCoroutine(OpenRoutine(amount, step, autoClose));
    }

    // Does nothing while the opening is busy, so the popup cannot be closed before its coins are
    // counted and saved.
    void PopupEvents::Hide()
    {
        if (busy)
            return;
        get_gameObject()->SetActive(false);
        // Handlers run after the popup is inactive and may change Closed during the call, as
        // OnPopupClosed does. Delegates are immutable, so the call in progress still reaches its
        // whole list.
        if (Closed)
            Ref<Callback>(Closed)->Invoke();
        backdrop->SetActive(false);
    }

    // Plays the opening in order: the box shakes for two seconds, grows and vanishes, the number
    // counts up, the coins are paid, and the remaining content appears. The last part either
    // closes the popup or shows the close button.
    ostrel::Coroutine PopupEvents::OpenRoutine(int32_t amount, int32_t step, bool autoClose)
    {
        using LudexEngine::Time;
        using LudexEngine::Vector3;
        if (Opened)
            Ref<Callback>(Opened)->Invoke();
        busy = true;
        content1->SetActive(false);
        content3->SetActive(false);
        content2->SetActive(false);
        box->get_gameObject()->SetActive(true);
        float start = Time::get_time();
        while (Time::get_time() - start < 2.0f)
        {
            // A new random pose about every 0.07 seconds makes the box shake: up to 10 degrees
            // either way around z, and each axis scaled on its own between 0.9 and 1.3.
            box->set_localRotation(
                LudexEngine::Quaternion::AngleAxis(LudexEngine::Random::Range(-10.0f, 10.0f), Vector3{0, 0, 1}));
            box->set_localScale(Vector3{LudexEngine::Random::Range(0.9f, 1.3f), LudexEngine::Random::Range(0.9f, 1.3f),
                LudexEngine::Random::Range(0.9f, 1.3f)});
            co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.07f);
        }
        start = Time::get_time();
        // The growth starts from whatever scale the last shake left, so there is no jump.
        const Vector3 from = box->get_localScale();
        while (Time::get_time() - start < 0.15f)
        {
            // The loop lasts 0.15 seconds but the divisor is 0.2, so t stays below 0.75. A box
            // starting at scale 1 is near 15 when it is hidden, not at 20.
            const float t = LudexEngine::Mathf::Clamp01((Time::get_time() - start) / 0.2f);
            box->set_localScale(Vector3::Lerp(from, Vector3{20, 20, 20}, t));
            co_yield nullptr;
        }
        box->get_gameObject()->SetActive(false);
        content3->SetActive(true);
        content4->SetActive(true);
        // One step is shown per frame, starting at 1: an amount of 20 in steps of 5 shows 1, 6, 11
        // and 16. The 64-bit counter can pass an amount near the int32 limit without overflowing.
        for (int64_t shown = 1; shown <= int64_t(amount); shown += step)
        {
            amountText->SetText(Str(std::to_string(shown)));
            co_yield nullptr;
        }
        // The steps need not land on the amount, so the exact number is written last.
        amountText->SetText(Str(std::to_string(amount)));
        // The reward is paid here; the panels just pass the amount along. The sum stops at the
        // int32 limit instead of wrapping, and is saved before the remaining animation.
        CoinWallet::Coins = SaturatingAdd(CoinWallet::Coins, amount);
        CoinWallet::Save();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.2f);
        content1->SetActive(true);
        content2->SetActive(true);
        Ref<AnimatorRebinder> rebinder = FindObjectOfType<AnimatorRebinder>();
        // The scene may have no such component, in which case this part of the animation is left
        // out.
        if (rebinder)
            rebinder->Play();
        if (playTrigger)
            Ref<LudexEngine::GameObject>(content3)->GetComponent<LudexEngine::AnimationModule::Animator>()->SetTrigger(
                Str(RW::kPopupTrigger));
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(1.0f);
        // From here on Hide works again, one second before the automatic closing.
        busy = false;
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(1.0f);
        if (autoClose)
        {
            // The popup may have been closed during that second. Hiding it again would raise
            // Closed a second time.
            if (get_gameObject()->get_activeSelf())
                Hide();
        }
        else
        {
            closeButton->SetActive(true);
        }
    }
}
