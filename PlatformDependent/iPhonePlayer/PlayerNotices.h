// Shell events that must reach the scripts at a safe point of the frame are kept as flags and
// carried out later: the scripts' notices by the player loop's pending-notice step, requests to
// the shell by the shell's per-frame screen-request call. Also small platform services: opening a
// URL, the blocking debug prompt, the report of an unhandled managed exception, the notification
// handles scripts hold, and string and dictionary helpers. Main thread.
#pragma once

#include <memory>

#include "Platform/Foundation/Dictionary.h"
#include "Platform/Foundation/String.h"
#include "Platform/UIKit/LocalNotifications.h"
#include "Runtime/Core/Containers/String.h"

void MarkDisplaysChanged();
void MarkPauseNoticePending();
void MarkResumeNoticePending();
bool IsPauseNoticePending();
bool IsResumeNoticePending();
void MarkKeyboardShowPending();
// Drops every pending notice (the player's shutdown).
void DiscardPlayerNotices();

// Displays updated, then the pause notice, then the resume notice; each flag is cleared.
void ProcessPendingPlayerNotices();
// True while a notice waits for ProcessPendingPlayerNotices.
const bool* GetPendingPlayerNoticesWord();
// The on-screen keyboard request.
void ApplyPendingShellRequests();

// Asks the platform to open the URL (UTF-8).
void LudexOpenURL(const core::string& url);
// Shows a "Debug" alert with the message and an "Ok" action and returns once it was answered,
// calling the function (when given) and turning the run loop for 0.1 s between checks.
void LudexShowDebugDialog(const char* message, void (*function)());
// On the main thread: keeps the texts for the crash report and ends the process at once.
// Elsewhere: nothing.
void ReportUnhandledManagedException(const core::string& className, const core::string& message,
    const core::string& stackTrace);

// The handles scripts hold: records under the default label. A local one retains a platform
// notification; a remote one its three texts and a retained platform dictionary.
struct LocalNotificationWrapper
{
    std::shared_ptr<const plat::LocalNotification> notification;
};
struct RemoteNotificationWrapper
{
    core::string texts[3];
    plat::MutableDictionaryRef userInfo;
};
void* NewLocalNotificationWrapper(const std::shared_ptr<const plat::LocalNotification>& notification);
void* NewRemoteNotificationWrapper(const core::string (&texts)[3], const plat::MutableDictionaryRef& userInfo);
// Release what a record holds; the caller frees the record.
void DestroyLocalNotificationWrapper(void* record);
void DestroyRemoteNotificationWrapper(void* record);
// Makes the scripts' handle release call the two functions above.
void InstallNotificationWrapperReleasers();

// The string's UTF-8 text; empty for nil.
core::string NSStringToEngineString(const plat::StringRef& string);
// A request's header dictionary. A key or value that is not UTF-8 is not set.
plat::MutableDictionaryRef CreateMutableDictionary(size_t capacity);
void SetDictionaryString(const plat::MutableDictionaryRef& dictionary, const core::string& key,
    const core::string& value);
