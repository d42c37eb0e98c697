// Shell events that must reach the scripts at a safe point of the frame are kept as flags and
// carried out later: the scripts' notices by the player loop's pending-notice step, requests to
// the shell by the shell's per-frame screen-request call. Also small platform services: opening a
// URL, the blocking debug prompt and the report of an unhandled managed exception. Main thread.
#pragma once

#include "Runtime/Core/Containers/String.h"

void MarkDisplaysChanged();
void MarkPauseNoticePending();
void MarkResumeNoticePending();
bool IsPauseNoticePending();
bool IsResumeNoticePending();
void MarkKeyboardShowPending();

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
