// Local notifications: the game's requests as records for the shell's notification functions, the
// repeat-unit table, and the scene component with one request per button.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "Game/Scripts/Notifications.h"
#include "Runtime/Application/LocalNotificationGlue.h"

namespace Game
{
    using Text::Str;
    namespace NT = GameLiterals::Notifications;

    namespace
    {
        // The record as the scripts lay it out: the shell's record, with the repeat unit unsigned.
        struct NotificationRequest
        {
            // The order and widths of these fields must stay in step with LocalNotificationRecord,
            // because SendRecord copies the whole block of bytes from one to the other.
            int32_t identifier;
            const char* message;
            double delay;
            uint64_t repeatUnit;
            const char* category;
            bool sound;
            const char* soundName;
            int32_t actionCount;
            LocalNotificationAction actions[4];
        };
        // A field added or widened on one side only would shift the values after it during the
        // memcpy in SendRecord. A difference in the total size or in one of these three offsets
        // stops the build.
        static_assert(sizeof(NotificationRequest) == sizeof(LocalNotificationRecord) &&
            offsetof(NotificationRequest, repeatUnit) == offsetof(LocalNotificationRecord, repeatInterval) &&
            offsetof(NotificationRequest, soundName) == offsetof(LocalNotificationRecord, soundName) &&
            offsetof(NotificationRequest, actions) == offsetof(LocalNotificationRecord, actions));

        // One tick is 100 nanoseconds, so a span of 25000000 ticks is 2.5 seconds.
        constexpr int64_t kNotificationTicksPerSecond = 10000000;

        // The native texts of one request, alive until the shell has copied them.
        struct RequestTexts
        {
            // These strings own the bytes that the request's raw pointers refer to. Once a pointer
            // is taken, its string must not be reassigned or moved, since a short string keeps its
            // characters inside the object itself.
            std::string message, category, soundName;
            std::string actions[4][4];  // identifier, title, object name, method name
            bool present[4][4] = {};
        };

        // Stores the text as UTF-8 in the slot and returns a pointer into it. A null text gives a
        // null pointer, while an empty one gives a pointer to an empty C string, so the receiver
        // can tell them apart. The pointer lasts until the slot changes or is destroyed.
        const char* KeepRequestText(std::string& slot, bool& present, System::String* text)
        {
            present = text != nullptr;
            slot = Text::Utf8(text);
            return present ? slot.c_str() : nullptr;
        }

        // Common end of the Send and Schedule families, which differ only in how they work out the
        // delay and the repeat unit. The delay is in seconds here, and a unit of 0 is what the
        // calls without a repeat pass.
        void SendRecord(int32_t identifier, double delaySeconds, uint64_t repeatUnit, System::String* message,
            bool sound, System::String* soundName, System::String* category, NotificationActions* actions)
        {
            // The count is read from the list: a null list is an error.
            Ref<NotificationActions> list = actions;
            const int64_t count = list->Length();
            NotificationRequest request;
            // Zeroing first leaves the action slots that the loop doesn't reach with null pointers
            // instead of stack contents.
            std::memset(&request, 0, sizeof(request));
            RequestTexts texts;
            bool ignored = false;
            request.identifier = identifier;
            // The flag is needed only to satisfy the helper's signature; a null text already shows
            // as a null pointer in the record.
            request.message = KeepRequestText(texts.message, ignored, message);
            request.delay = delaySeconds;
            request.repeatUnit = repeatUnit;
            request.category = KeepRequestText(texts.category, ignored, category);
            request.sound = sound;
            request.soundName = KeepRequestText(texts.soundName, ignored, soundName);
            request.actionCount = int32_t(count);
            for (int64_t i = 0; i < count && i < 4; ++i)
            {
                Ref<NotificationAction> action = (*list)[i];
                LocalNotificationAction& slot = request.actions[i];
                slot.identifier = KeepRequestText(texts.actions[i][0], texts.present[i][0], action->identifier);
                slot.title = KeepRequestText(texts.actions[i][1], texts.present[i][1], action->title);
                slot.foreground = action->foreground;
                slot.objectName = KeepRequestText(texts.actions[i][2], texts.present[i][2], action->targetObjectName);
                slot.methodName = KeepRequestText(texts.actions[i][3], texts.present[i][3], action->targetMethodName);
            }
            LocalNotificationRecord record;
            std::memcpy(&record, &request, sizeof(record));
            // The record holds raw pointers into texts, which is destroyed when this function
            // returns, so the call has to be made while texts is still in scope.
            GetLocalNotificationGlue().ScheduleLocalNotification(record);
        }

        int64_t SpanWholeSeconds(System::TimeSpan span)
        {
            // Integer division drops the fraction toward zero: 19000000 ticks (1.9 seconds) give
            // 1, and anything under a second gives 0.
            return span._ticks / kNotificationTicksPerSecond;
        }

        // Takes the first output of a generator seeded from the steady clock. The mask clears the
        // sign bit and the remainder turns 0x7FFFFFFF into 0, so the result lies between 0 and
        // 0x7FFFFFFE and is never negative.
        int32_t NewNotificationIdentifier()
        {
            std::mt19937 generator(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
            return int32_t(generator() & 0x7FFFFFFF) % 0x7FFFFFFF;
        }

        // Fills the colour argument of the scheduler's requests; it goes no further than the
        // unnamed parameter of Send or Schedule.
        LudexEngine::Color32 ReminderColour()
        {
            return LudexEngine::Color32{NT::kColour[0], NT::kColour[1], NT::kColour[2], NT::kColour[3]};
        }
    }

    void NotificationAction::_ctor(System::String* actionIdentifier, System::String* actionTitle,
        LudexEngine::Component* target)
    {
        // Runs first for the default of foreground, which this constructor has no parameter for.
        _ctor();
        identifier = actionIdentifier;
        title = actionTitle;
        if (target != nullptr)
            targetObjectName = Ref<LudexEngine::Component>(target)->get_gameObject()->get_name();
        // Set even without a target; in that case the object name is left as it was and only the
        // method name is filled in.
        targetMethodName = Str(NT::kActionHandler);
    }

    // Looks the interval up in a table of inclusive ranges and returns the unit of the row it
    // falls in. 90000 ms lies between 60000 and 119999 and gives 64, while 120000 ms lies in the
    // gap before 3600000 and raises the exception.
    int64_t LocalNotifications::RepeatUnit(int64_t repeatMilliseconds)
    {
        struct Row
        {
            int64_t from, to, unit;
        };
        // The ranges don't overlap, so the order of the rows doesn't affect the result; a new row
        // should keep it that way. The bounds need 64 bits, as 2419200000 (28 days) is already
        // beyond int32_t. The first row lets an interval of 0 through as unit 0, meaning the same
        // record as a request without a repeat.
        static const Row kRows[] = {
            {0, 0, 0},
            {60000, 119999, 64},
            {3600000, 3659999, 32},
            {86400000, 86459999, 16},
            {172800000, 432059999, 512},
            {604800000, 604859999, 256},
            {2419200000, 2678459999, 8},
            {7862400000, 7948859999, 2048},
            {31536000000, 31622459999, 4},
        };
        for (const Row& row : kRows)
            if (repeatMilliseconds >= row.from && repeatMilliseconds <= row.to)
                return row.unit;
        char message[128];
        // snprintf cuts the text to fit the buffer, and the cast gives the variadic call a fixed
        // argument type whatever int64_t is on the platform.
        std::snprintf(message, sizeof(message), NT::kRepeatError, static_cast<long long>(repeatMilliseconds));
        // Control doesn't come back from here, which is why no return value follows the loop.
        ostrel::ThrowNew("System", "ArgumentException", message);
    }

    void LocalNotifications::Send(int32_t identifier, int64_t delayMilliseconds, System::String*,
        System::String* message, LudexEngine::Color32, bool sound, bool, bool, System::String*,
        System::String* soundName, System::String* category, NotificationActions* actions)
    {
        // Dividing by 1000.0 keeps the fraction, so 1500 ms becomes 1.5 seconds; an integer
        // division would give 1.
        SendRecord(identifier, double(delayMilliseconds) / 1000.0, 0, message, sound, soundName, category, actions);
    }

    void LocalNotifications::SendAfter(int32_t identifier, System::TimeSpan delay, System::String*,
        System::String* message, LudexEngine::Color32, bool sound, bool, bool, System::String*,
        System::String* soundName, System::String* category, NotificationActions* actions)
    {
        // Unlike Send, this drops the part below a second: a span of 1.5 seconds is sent as 1.0.
        SendRecord(identifier, double(SpanWholeSeconds(delay)), 0, message, sound, soundName, category, actions);
    }

    int32_t LocalNotifications::SendWithNewId(System::TimeSpan delay, System::String* title, System::String* message,
        LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights, System::String* bigIcon,
        System::String* soundName, System::String* category, NotificationActions* actions)
    {
        // The identifier is made here and returned, so that the caller can pass it to Cancel
        // later.
        const int32_t identifier = NewNotificationIdentifier();
        SendAfter(identifier, delay, title, message, colour, sound, vibrate, lights, bigIcon, soundName, category,
            actions);
        return identifier;
    }

    void LocalNotifications::Schedule(int32_t identifier, int64_t delayMilliseconds, int64_t repeatMilliseconds,
        System::String*, System::String* message, LudexEngine::Color32, bool sound, bool, bool, System::String*,
        System::String* soundName, System::String* category, NotificationActions* actions)
    {
        // The unit is checked before anything reaches the shell.
        const uint64_t unit = uint64_t(RepeatUnit(repeatMilliseconds));
        SendRecord(identifier, double(delayMilliseconds) / 1000.0, unit, message, sound, soundName, category, actions);
    }

    void LocalNotifications::ScheduleAfter(int32_t identifier, System::TimeSpan delay, System::TimeSpan repeat,
        System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
        bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
        NotificationActions* actions)
    {
        // Both spans are cut to whole seconds before they become milliseconds. A repeat of 60.7
        // seconds turns into 60000 ms and unit 64, and a repeat of half a second turns into 0,
        // which means no repeat.
        Schedule(identifier, SpanWholeSeconds(delay) * 1000, SpanWholeSeconds(repeat) * 1000, title, message, colour,
            sound, vibrate, lights, bigIcon, soundName, category, actions);
    }

    int32_t LocalNotifications::ScheduleWithNewId(System::TimeSpan delay, System::TimeSpan repeat,
        System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
        bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
        NotificationActions* actions)
    {
        const int32_t identifier = NewNotificationIdentifier();
        // An interval outside the table raises from this call, so the caller gets the exception
        // and no identifier.
        ScheduleAfter(identifier, delay, repeat, title, message, colour, sound, vibrate, lights, bigIcon, soundName,
            category, actions);
        return identifier;
    }

    void LocalNotifications::Cancel(int32_t identifier)
    {
        GetLocalNotificationGlue().CancelLocalNotification(identifier);
    }

    void LocalNotifications::CancelAll()
    {
        GetLocalNotificationGlue().CancelAllLocalNotifications();
    }

    System::String* LocalNotifications::BundleIdentifier()
    {
        return LudexEngine::Application::get_identifier();
    }

    int32_t LocalNotifications::SwapRedBlue(int32_t packed)
    {
        // Working on the unsigned value keeps the right shift free of sign bits. The lowest and
        // third bytes change places and the second stays: 0x112233 becomes 0x332211. The top byte
        // of the result is 0.
        const uint32_t value = uint32_t(packed);
        return int32_t(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
    }

    // ---- the scene's request buttons -----------------------------------------------------------

    void NotificationScheduler::SendSimple()
    {
        // The empty array is required even without actions, because SendRecord reads the list's
        // length and a null list is an error.
        LocalNotifications::Send(1, NT::kSchedulerDelayMs, Str(NT::kTitle), Str(NT::kSimpleMessage), ReminderColour(),
            true, true, true, nullptr, nullptr, Str(NT::kCategory), NotificationActions::New(0));
    }

    void NotificationScheduler::SendWithIcon()
    {
        LocalNotifications::Send(1, NT::kSchedulerDelayMs, Str(NT::kTitle), Str(NT::kIconMessage), ReminderColour(),
            true, true, true, Str(NT::kBigIcon), nullptr, Str(NT::kCategory), NotificationActions::New(0));
    }

    void NotificationScheduler::SendWithActions()
    {
        // Passing this component as the target records the name of its game object in both
        // actions, so the object's name matters when the tap is delivered.
        Ref<NotificationActions> actions = NotificationActions::New(2);
        for (int i = 0; i < 2; ++i)
        {
            Ref<NotificationAction> action = ostrel::New<NotificationAction>(Str(NT::kActionIds[i]),
                Str(NT::kActionTitles[i]), static_cast<LudexEngine::Component*>(this));
            // Replaces the constructor's default of true: the first action gets false and the
            // second true.
            action->foreground = i == 1;
            (*actions)[i] = action;
        }
        LocalNotifications::Send(1, NT::kSchedulerDelayMs, Str(NT::kTitle), Str(NT::kActionsMessage), ReminderColour(),
            true, true, true, nullptr, Str(NT::kSoundName), Str(NT::kCategory), actions);
    }

    void NotificationScheduler::SendRepeating()
    {
        // The repeat constant has to fall in a row of RepeatUnit, or the button raises
        // ArgumentException and nothing is scheduled.
        LocalNotifications::Schedule(1, NT::kSchedulerDelayMs, NT::kSchedulerRepeatMs, Str(NT::kTitle),
            Str(NT::kSimpleMessage), ReminderColour(), true, true, true, nullptr, nullptr, Str(NT::kCategory),
            NotificationActions::New(0));
    }

    void NotificationScheduler::Cancel()
    {
        // Matches the fixed identifier 1 that the four request methods above use; change them
        // together.
        LocalNotifications::Cancel(1);
    }

    void NotificationScheduler::CancelAll()
    {
        LocalNotifications::CancelAll();
    }

    void NotificationScheduler::OnAction(System::String* identifier)
    {
        LudexEngine::Debug::Log(Text::Concat(Str(NT::kActionLogPrefix), identifier));
    }
}
