// The game's local-notification plug-in: schedules, replaces and cancels the platform's local
// notifications for the records the scripts pass, registers each category with its actions once,
// and hands a tapped action back to the named game object as a plug-in message.
#pragma once

#include "Runtime/Application/LocalNotificationGlue.h"
#include "Runtime/Core/Containers/String.h"
#include "Shell/LudexAppController.h"

class ShellLocalNotifications : public LocalNotificationGlue
{
public:
    static ShellLocalNotifications& Shared();

    void ScheduleLocalNotification(const LocalNotificationRecord& record) override;
    void CancelLocalNotification(int32_t id) override;
    void CancelAllLocalNotifications() override;

    // Forgets the categories registered (a new process).
    void ResetCategories();
};

// Registers the record's category with its first four actions, once per category identifier.
void RegisterLocalNotificationCategory(const LocalNotificationRecord& record);
// "object:method:identifier" (empty for missing names; the title when the identifier is missing).
core::string LocalNotificationActionIdentifier(const LocalNotificationAction& action);
// The sound file "Data/Raw/<name>.<ext>" of the main bundle for the first of wav, caf, aif and aiff
// that exists there; empty for none.
core::string FindNotificationSound(const char* soundName);

typedef void (*NotificationCompletionHandler)(void* userData);
// A tapped action: once the engine is ready, an identifier of three parts becomes a plug-in message
// delivered by one batch-mode frame; the completion handler always runs. Before the engine is
// ready the tap waits for the "LudexReady" notification.
void NotifyLudexOfAction(const char* actionIdentifier, NotificationCompletionHandler completion, void* userData);

// The game's application delegate: the application controller that also receives notification
// action taps. Loading the program makes it the delegate the process entry creates.
class LocalNotificationAppController : public LudexAppController
{
public:
    void handleActionWithIdentifier(const char* actionIdentifier, NotificationCompletionHandler completion,
        void* userData)
    {
        NotifyLudexOfAction(actionIdentifier, completion, userData);
    }
};
