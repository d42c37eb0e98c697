// Local notifications and their scheduler.
#pragma once

#include "Game/Scripts/GameTypes.h"

namespace Game
{
    // One button of a notification. Its target is kept as an object name and a method name instead
    // of a reference, since the record for the shell carries plain strings.
    struct NotificationAction : System::Object
    {
        Ref<System::String> identifier;
        Ref<System::String> title;
        // Copied into the action's slot of the record. Both constructors set it to true, so an
        // action that needs false must change it after construction.
        bool foreground;
        // Filled from the target's game object at construction; a later rename of that object
        // isn't followed.
        Ref<System::String> targetObjectName;
        Ref<System::String> targetMethodName;

        void _ctor() { foreground = true; }
        // The target's game object receives the tap through the scheduler's action handler.
        void _ctor(System::String* actionIdentifier, System::String* actionTitle, LudexEngine::Component* target);
    };

    using NotificationActions = ostrel::Array<Ref<NotificationAction>>;

    // Turns the game's requests into records for the shell's notification functions. Title,
    // colour, vibrate, lights and big icon have no meaning on this platform and are not carried.
    struct LocalNotifications : System::Object
    {
        // The delay keeps its fraction of a second. The actions array must not be null in this
        // method or the ones below; pass an empty array for a request without buttons.
        static void Send(int32_t identifier, int64_t delayMilliseconds, System::String* title, System::String* message,
            LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights, System::String* bigIcon,
            System::String* soundName, System::String* category, NotificationActions* actions);
        // The span counts in whole seconds only, with the rest dropped.
        static void SendAfter(int32_t identifier, System::TimeSpan delay, System::String* title,
            System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights,
            System::String* bigIcon, System::String* soundName, System::String* category, NotificationActions* actions);
        static int32_t SendWithNewId(System::TimeSpan delay, System::String* title, System::String* message,
            LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights, System::String* bigIcon,
            System::String* soundName, System::String* category, NotificationActions* actions);
        // The repeat interval must be one that RepeatUnit accepts, and it is checked before the
        // request goes out. An interval of 0 gives a request that doesn't repeat.
        static void Schedule(int32_t identifier, int64_t delayMilliseconds, int64_t repeatMilliseconds,
            System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
            bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
            NotificationActions* actions);
        static void ScheduleAfter(int32_t identifier, System::TimeSpan delay, System::TimeSpan repeat,
            System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
            bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
            NotificationActions* actions);
        // Keep the returned identifier if the request may have to be cancelled on its own;
        // otherwise only CancelAll reaches it.
        static int32_t ScheduleWithNewId(System::TimeSpan delay, System::TimeSpan repeat, System::String* title,
            System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights,
            System::String* bigIcon, System::String* soundName, System::String* category, NotificationActions* actions);
        static void Cancel(int32_t identifier);
        static void CancelAll();
        static System::String* BundleIdentifier();
        // The body is empty, so a call has no effect.
        static void ClearShown() {}
        static int32_t SwapRedBlue(int32_t packed);
        // The calendar unit of a repeat interval; an interval outside the table raises ArgumentException.
        static int64_t RepeatUnit(int64_t repeatMilliseconds);
    };

    // Its four request methods share one identifier, and Cancel uses the same one. The methods
    // take no arguments, and their texts and delays come from the literals.
    struct NotificationScheduler : LudexEngine::MonoBehaviour
    {
        void SendSimple();
        void SendWithIcon();
        void SendWithActions();
        void SendRepeating();
        void Cancel();
        void CancelAll();
        void OnAction(System::String* identifier);
    };
}
