/*
 * Collects requests as plain flags and carries them out later, when the matching processing
 * function is called. The Mark functions only set flags; ProcessPendingPlayerNotices sends
 * display, pause and resume notices to the player, and ApplyPendingShellRequests passes on the
 * keyboard request. The rest are small bridges to the platform: a blocking debug dialog, the
 * report of unhandled managed exceptions, notification records and string and dictionary helpers.
 * The flags are plain bools without locking.
 */
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"

#include <new>

#include "Platform/UIKit/Alert.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/LocalNotificationGlue.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    bool s_DisplaysChanged = false;
    bool s_PauseNoticePending = false;
    bool s_ResumeNoticePending = false;
    // Any of the three notices above is pending.
    bool s_AnyNoticePending = false;
    // Not covered by s_AnyNoticePending; ApplyPendingShellRequests handles it separately.
    bool s_KeyboardShowPending = false;
    // -1 while the debug dialog waits for an answer, 0 once Ok has been pressed.
    int s_DialogResult = -1;

    void OnDialogOk(void*)
    {
        s_DialogResult = 0;
    }
}

void MarkDisplaysChanged()
{
    s_DisplaysChanged = true;
    s_AnyNoticePending = true;
}
void MarkPauseNoticePending()
{
    s_PauseNoticePending = true;
    s_AnyNoticePending = true;
}
void MarkResumeNoticePending()
{
    s_ResumeNoticePending = true;
    s_AnyNoticePending = true;
}
bool IsPauseNoticePending()
{
    return s_PauseNoticePending;
}
bool IsResumeNoticePending()
{
    return s_ResumeNoticePending;
}
void MarkKeyboardShowPending()
{
    s_KeyboardShowPending = true;
}

void ProcessPendingPlayerNotices()
{
    if (s_DisplaysChanged)
    {
        NotifyScriptDisplaysUpdated();
        s_DisplaysChanged = false;
    }
    if (s_PauseNoticePending)
    {
        GetPlayerCoreServices().SendToActiveGameObjects(kPlayerMessageApplicationPause, true);
        s_PauseNoticePending = false;
    }
    // Handled after the pause, so with both pending the receivers get true and then false,
    // whichever was marked first. If a receiver marks a pause here, that block has already passed:
    // the flag stays set and the pause goes out on the next call.
    if (s_ResumeNoticePending)
    {
        GetPlayerCoreServices().SendToActiveGameObjects(kPlayerMessageApplicationPause, false);
        s_ResumeNoticePending = false;
    }
    // A notice's receivers may have marked another one.
    s_AnyNoticePending = s_DisplaysChanged || s_PauseNoticePending || s_ResumeNoticePending;
}

// Returns the address of the flag, not a copy, so a caller can keep it and poll with a plain read.
// The flag is static, so the pointer stays valid.
const bool* GetPendingPlayerNoticesWord()
{
    return &s_AnyNoticePending;
}

void ApplyPendingShellRequests()
{
    if (s_KeyboardShowPending)
    {
        GetShellServices()->ShowKeyboard();
        s_KeyboardShowPending = false;
    }
}

void LudexOpenURL(const core::string& url)
{
    plat::Application::OpenExternalURL(url.c_str());
}

void LudexShowDebugDialog(const char* message, void (*function)())
{
    // An earlier dialog leaves 0 here; without the reset the loop below would end before the new
    // one is answered.
    s_DialogResult = -1;
    plat::PresentAlert("Debug", message, "Ok", &OnDialogOk, nullptr);
    while (s_DialogResult == -1)
    {
        // Called once per pass for as long as the dialog is open; may be null.
        if (function)
            function();
        // Runs the main loop in short slices so that the press of Ok can arrive and OnDialogOk can
        // end the wait.
        plat::RunLoop::Main().RunUntil(0.1);
    }
}

void ReportUnhandledManagedException(const core::string& className, const core::string& message,
    const core::string& stackTrace)
{
    // Reports from other threads are dropped: nothing is stored and there is no trap.
    if (!Thread::IsMainThread())
        return;
    // Stored before the trap, so the texts are already in place when it is raised.
    StoreCrashExceptionTexts(className, message, stackTrace);
    GetShellServices()->Trap();
}

void* NewLocalNotificationWrapper(const std::shared_ptr<const plat::LocalNotification>& notification)
{
    // Raw memory, so the wrapper has to be constructed in place before its shared pointer can be
    // used.
    void* record = LUDEX_MALLOC(kMemDefault, sizeof(LocalNotificationWrapper));
    return new (record) LocalNotificationWrapper{notification};
}

void* NewRemoteNotificationWrapper(const core::string (&texts)[3], const plat::MutableDictionaryRef& userInfo)
{
    void* record = LUDEX_MALLOC(kMemDefault, sizeof(RemoteNotificationWrapper));
    RemoteNotificationWrapper* wrapper = new (record) RemoteNotificationWrapper();
    for (int i = 0; i < 3; ++i)
        wrapper->texts[i] = texts[i];
    wrapper->userInfo = userInfo;
    return wrapper;
}

void DestroyLocalNotificationWrapper(void* record)
{
    // Runs the destructor only, which drops the reference to the notification; the block itself is
    // not freed here.
    if (record != nullptr)
        static_cast<LocalNotificationWrapper*>(record)->~LocalNotificationWrapper();
}

void DestroyRemoteNotificationWrapper(void* record)
{
    if (record != nullptr)
        static_cast<RemoteNotificationWrapper*>(record)->~RemoteNotificationWrapper();
}

void InstallNotificationWrapperReleasers()
{
    SetNotificationWrapperReleasers(&DestroyLocalNotificationWrapper, &DestroyRemoteNotificationWrapper);
}

core::string NSStringToEngineString(const plat::StringRef& string)
{
    // A null string becomes an empty one.
    return string != nullptr ? core::string(string->UTF8String(), string->length()) : core::string();
}

plat::MutableDictionaryRef CreateMutableDictionary(size_t capacity)
{
    return plat::DictionaryWithCapacity(capacity);
}

void SetDictionaryString(const plat::MutableDictionaryRef& dictionary, const core::string& key,
    const core::string& value)
{
    // The value is passed before the key. A null dictionary is ignored.
    if (dictionary != nullptr)
        dictionary->SetObjectForKey(plat::StringWithUTF8String(value.c_str()), plat::StringWithUTF8String(key.c_str()));
}

void DiscardPlayerNotices()
{
    s_DisplaysChanged = false;
    s_PauseNoticePending = false;
    s_ResumeNoticePending = false;
    s_KeyboardShowPending = false;
}
