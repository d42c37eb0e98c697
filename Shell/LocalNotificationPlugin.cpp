/*
 * Turns script notification records into platform notifications and brings tapped actions back to
 * the scripts. Scheduling registers the record's category, cancels the notification with the same
 * id and then schedules the new one. An action's target travels inside its identifier as three
 * parts joined by colons, which the tap handler splits again to post a plug-in message. Taps that
 * arrive before AppReadyFlag is set wait in a process-wide list, which a one-time observer empties
 * when the engine reports ready.
 */
#include "Shell/LocalNotificationPlugin.h"

#include <sys/stat.h>

#include <cstring>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/LocalNotifications.h"
#include "Platform/UIKit/Notifications.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Shell/LudexAppController.h"

namespace
{
    const char* const kLudexReady = "LudexReady";

    plat::ApplicationDelegate* MakeLocalNotificationAppController()
    {
        return LUDEX_NEW(LocalNotificationAppController, kMemBootstrap)()->init();
    }
    // The name given here must equal the one the load hook below writes into AppDelegateClassName,
    // since the delegate is looked up by that text.
    plat::DelegateClassRegistration s_LocalNotificationAppControllerClass("LocalNotificationAppController",
        &MakeLocalNotificationAppController);

    // The class's load hook: runs before the process entry starts the application.
    struct LocalNotificationAppControllerLoad
    {
        LocalNotificationAppControllerLoad()
        {
            // Copies at most one byte less than the buffer holds, and strncpy fills the rest with
            // zeros, so the name stays terminated and nothing of a longer earlier name remains.
            std::strncpy(AppDelegateClassName, "LocalNotificationAppController", sizeof(AppDelegateClassName) - 1);
        }
    } s_LocalNotificationAppControllerLoad;

    // The category identifiers registered in this process.
    dynamic_array<core::string>& RegisteredCategories()
    {
        static dynamic_array<core::string> categories(kMemBootstrap);
        return categories;
    }

    const char* OrEmpty(const char* text)
    {
        return text != nullptr ? text : "";
    }

    // A tap kept until the engine is ready. The identifier is copied, but userData is kept as the
    // bare pointer and must stay valid until the completion has run.
    struct PendingTap
    {
        core::string identifier;
        NotificationCompletionHandler completion;
        void* userData;
    };

    dynamic_array<PendingTap>& PendingTaps()
    {
        static dynamic_array<PendingTap> taps(kMemBootstrap);
        return taps;
    }

    // "Player:OnTap:ok" calls OnTap on Player with "ok"; "a:b" and "a:b:c:d" post nothing and go
    // straight to the completion.
    void HandleTap(const char* identifier, NotificationCompletionHandler completion, void* userData)
    {
        // Exactly three parts: object, method, argument (the argument may hold no further ':').
        core::string parts[3];
        int count = 0;
        const char* start = identifier;
        // No loop condition, because the terminator also closes a part: an empty identifier counts
        // as one empty part.
        for (const char* p = identifier;; ++p)
        {
            if (*p == ':' || *p == '\0')
            {
                // Counting goes on past the array's end without storing, which is how four parts
                // are told from three.
                if (count < 3)
                    parts[count] = core::string(start, size_t(p - start));
                ++count;
                if (*p == '\0')
                    break;
                start = p + 1;
            }
        }
        if (count == 3)
        {
            PostPluginMessage(parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
            LudexFrameStepInBatchMode();
        }
        // Comes after the batch-mode frame, so the caller is told once that step is done.
        if (completion != nullptr)
            completion(userData);
    }

    void OnLudexReady(const plat::Notification&, void*);

    void OnLudexReady(const plat::Notification&, void*)
    {
        AppReadyFlag = true;
        // Makes the observer one-time; NotifyLudexOfAction adds it again if taps ever have to wait
        // anew.
        plat::NotificationCenter::Default().RemoveObserver(&OnLudexReady, nullptr);
        dynamic_array<PendingTap> taps(kMemBootstrap);
        // The waiting taps move to a local list first, so a tap that arrives while these are
        // handled cannot change the list being walked.
        taps.swap(PendingTaps());
        for (const PendingTap& tap : taps)
            HandleTap(tap.identifier.c_str(), tap.completion, tap.userData);
    }

    bool FileExists(const core::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    // A bare file name: no separator, no parent step, no control character.
    bool IsBareName(const char* name)
    {
        if (name == nullptr || *name == '\0')
            return false;
        // The cast matters where char is signed: bytes of non-ASCII text would be negative and
        // count as control characters.
        for (const char* p = name; *p != '\0'; ++p)
            if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20)
                return false;
        return core::string(name) != "." && core::string(name) != "..";
    }
}

ShellLocalNotifications& ShellLocalNotifications::Shared()
{
    static ShellLocalNotifications notifications;
    return notifications;
}

// Object "Player", method "OnTap" and title "OK" without an identifier give "Player:OnTap:OK". A
// colon inside one of the values makes more than three parts, and HandleTap then posts no message.
core::string LocalNotificationActionIdentifier(const LocalNotificationAction& action)
{
    core::string identifier(OrEmpty(action.objectName));
    identifier += ":";
    identifier += OrEmpty(action.methodName);
    identifier += ":";
    identifier += action.identifier != nullptr ? action.identifier : OrEmpty(action.title);
    return identifier;
}

void RegisterLocalNotificationCategory(const LocalNotificationRecord& record)
{
    const core::string identifier(OrEmpty(record.categoryId));
    // The first record of a category decides its actions and sound type; later records with that
    // identifier change neither. A null identifier counts as the empty one.
    for (const core::string& known : RegisteredCategories())
        if (known == identifier)
            return;
    RegisteredCategories().push_back(identifier);

    plat::UserNotificationCategory category;
    category.identifier = identifier;
    // Clamped to 0 through 4: -1 gives no actions, and 7 gives the first four.
    const int count = record.actionCount < 0 ? 0 : (record.actionCount > 4 ? 4 : record.actionCount);
    for (int i = 0; i < count; ++i)
    {
        const LocalNotificationAction& source = record.actions[i];
        plat::UserNotificationAction action;
        action.identifier = LocalNotificationActionIdentifier(source);
        action.title = OrEmpty(source.title);
        action.foreground = source.foreground;
        category.defaultActions.push_back(action);
        // The minimal set takes only the first two: of three actions, all three are default ones
        // and two are minimal.
        if (i < 2)
            category.minimalActions.push_back(action);
    }
    uint32_t types = plat::kUserNotificationTypeBadge | plat::kUserNotificationTypeAlert;
    if (record.useSound)
        types |= plat::kUserNotificationTypeSound;
    plat::LocalNotificationCenter::Shared().RegisterSettings(types, category);
}

// The file is looked for under the bundle path, but the result leaves that path out: "chime" may
// give "Data/Raw/chime.caf".
core::string FindNotificationSound(const char* soundName)
{
    // The name becomes part of a path: bare names only.
    if (!IsBareName(soundName))
        return core::string();
    const core::string relative = core::string("Data/Raw/") + soundName;
    core::string bundle(GetBundlePath());
    // An empty bundle path gets no slash, which would turn the relative path into one from the
    // file system's root.
    if (!bundle.empty() && bundle.back() != '/')
        bundle += "/";
    for (const char* extension : {"wav", "caf", "aif", "aiff"})
    {
        core::string candidate = relative + "." + extension;
        if (FileExists(bundle + candidate))
            return candidate;
    }
    return core::string();
}

void ShellLocalNotifications::ScheduleLocalNotification(const LocalNotificationRecord& record)
{
    RegisterLocalNotificationCategory(record);
    // Scheduling an id again therefore replaces the earlier notification.
    CancelLocalNotification(record.id);
    plat::LocalNotification notification;
    notification.alertBody = OrEmpty(record.alertBody);
    notification.fireDelaySeconds = record.fireDelaySeconds;
    notification.repeatInterval = record.repeatInterval;
    // A null name leaves the notification's own default; a name without a matching file sets an
    // empty sound.
    if (record.soundName != nullptr)
        notification.soundName = FindNotificationSound(record.soundName);
    notification.category = OrEmpty(record.categoryId);
    notification.hasIdentifier = true;
    notification.identifier = record.id;
    plat::LocalNotificationCenter::Shared().Schedule(notification);
}

void ShellLocalNotifications::CancelLocalNotification(int32_t id)
{
    plat::LocalNotificationCenter::Shared().CancelWithIdentifier(id);
}

void ShellLocalNotifications::CancelAllLocalNotifications()
{
    plat::LocalNotificationCenter::Shared().CancelAll();
}

void ShellLocalNotifications::ResetCategories()
{
    RegisteredCategories().clear_dealloc();
}

void NotifyLudexOfAction(const char* actionIdentifier, NotificationCompletionHandler completion, void* userData)
{
    if (AppReadyFlag)
    {
        HandleTap(OrEmpty(actionIdentifier), completion, userData);
        return;
    }
    // Only the first waiting tap adds the observer. OnLudexReady removes it and empties the list
    // together, so an empty list means none is registered.
    if (PendingTaps().empty())
        plat::NotificationCenter::Default().AddObserver(kLudexReady, &OnLudexReady, nullptr);
    PendingTaps().push_back(PendingTap{core::string(OrEmpty(actionIdentifier)), completion, userData});
}
