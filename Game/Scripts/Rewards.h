// The timed gift and daily reward panels and their times.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    // Needs Start to run first, since Update uses the animator and the window ticks it sets. Time
    // is known only from fetches; between them the countdown runs on frame time.
    struct RewardTimerPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Button> giftButton;
        Ref<LudexEngine::UI::Text> label;
        // The window limits are duration texts such as "10:00", read once by Start.
        Ref<System::String> windowStartText;
        Ref<System::String> windowEndText;
        int64_t windowStartTicks;
        int64_t windowEndTicks;
        // The time of the last fetch. It is not advanced between fetches.
        int64_t nowTicks;
        int64_t remainingTicks;
        // What is left of the current countdown. Both the waiting and the ready tick take frame
        // time from this one field.
        double remainingMilliseconds;
        // Set when a fetch ends and cleared by the ticks, so each fetched time is used for one
        // decision that starts a countdown.
        bool timeKnown;
        bool waitingCountdownOn;
        bool readyCountdownOn;
        Ref<LudexEngine::UI::Text> giftsText;
        // Must carry a PopupEvents component; the animated object below must carry the Animator.
        Ref<LudexEngine::GameObject> popupHost;
        Ref<LudexEngine::GameObject> popupShade;
        Ref<LudexEngine::GameObject> animatedObject;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        // Bounds of the draw, both inclusive, before it is rounded down to a multiple of 5.
        int32_t rewardMinimum;
        int32_t rewardMaximum;

        void _ctor()
        {
            rewardMinimum = 5;
            rewardMaximum = 20;
        }
        void Start();
        ostrel::Coroutine FetchTime();
        void OnTimeFetched();
        void Update();
        void TickReady();
        void TickWaiting();
        void SetDisabledText(System::String* key);
        void SetEnabledText(System::String* key);
        void OnGiftClicked();
        void OnGiftVideoResult(bool rewarded);
        void ShowRewardPopup(int32_t amount);
        void OnPopupClosed();
        void ClosePopup();
        // The row-6 reminder; the repeat has no calendar unit, so a one-shot reminder stands in.
        void ScheduleReminder();
    };

    // The claim itself lives in the player prefs, so it outlasts this object; the fields hold what
    // was worked out from it after the last fetch.
    struct DailyRewardPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Text> label;
        Ref<LudexEngine::UI::Button> claimButton;
        Ref<LudexEngine::UI::Image> progressImage;
        // The waiting period. Hours must be 0 to 23, and minutes and seconds 0 to 59, because the
        // three are joined into a duration text and parsed.
        int32_t periodHours;
        int32_t periodMinutes;
        int32_t periodSeconds;
        int64_t claimTicks;
        int64_t periodTicks;
        int64_t remainingTicks;
        // The share of the period still to wait, from 1 just after a claim down to 0. Update
        // lowers it by frame time.
        float fill;
        // Set once a waiting period has been measured; Update leaves the bar alone before that.
        bool timerOn;
        // Set when the bar has run out, so that the fetch for it is started once.
        bool timerDone;
        Ref<LudexEngine::GameObject> popupHost;
        Ref<LudexEngine::GameObject> popupShade;
        Ref<LudexEngine::GameObject> animatedObject;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        int32_t rewardMinimum;
        int32_t rewardMaximum;

        void _ctor()
        {
            rewardMinimum = 20;
            rewardMaximum = 50;
        }
        void Start();
        ostrel::Coroutine FetchTime();
        void SetReady();
        void SetWaiting();
        void OnClaimClicked();
        void CheckDay();
        void ComputeRemaining();
        void Update();
        void ShowRewardPopup(int32_t amount);
        void OnPopupClosed();
        void ClosePopup();
        void ClearNotifications();
    };

    // Both panels use this popup through Show and Hide. The coins are added by its opening
    // routine, so a caller must not add them as well.
    struct PopupEvents : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> box;
        Ref<LudexEngine::GameObject> content1;
        Ref<LudexEngine::GameObject> content2;
        Ref<LudexEngine::GameObject> content3;
        Ref<LudexEngine::GameObject> content4;
        Ref<LudexEngine::UI::Text> amountText;
        // When set, the opening fires a trigger on content3, which then needs an Animator.
        bool playTrigger;
        Ref<LudexEngine::GameObject> backdrop;
        Ref<LudexEngine::GameObject> closeButton;
        // True from the start of the opening until about a second after the rest of the content
        // appears. Show and Hide do nothing meanwhile.
        bool busy;
        // The events are static: handlers hear every popup, and one that is not removed outlives
        // its panel's interest.
        static inline Ref<Callback> Opened;
        static inline Ref<Callback> Closed;

        void Show(int32_t amount, int32_t step, bool autoClose);
        void Hide();
        ostrel::Coroutine OpenRoutine(int32_t amount, int32_t step, bool autoClose);
        static void add_Opened(Callback* handler);
        static void remove_Opened(Callback* handler);
        static void add_Closed(Callback* handler);
        static void remove_Closed(Callback* handler);
    };

    // Durations as the runtime's invariant time-span text: [-]d, or [-][d.]h:m[:s[.f]] with hours
    // below 24 and minutes and seconds below 60. Other texts raise FormatException, a part out of
    // range OverflowException.
    struct RewardTimes : System::Object
    {
        // The result is in ticks of 100 nanoseconds and is negative for a leading minus.
        static int64_t ParseDuration(System::String* text);
        // The reward of a draw in [minimum, maximum], down to a multiple of 5.
        static int32_t RewardAmount(int32_t minimum, int32_t maximum);
    };
}
