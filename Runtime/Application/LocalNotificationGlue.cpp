/*
 * Keeps the installed notification implementation and the two release callbacks as process-wide
 * pointers, and falls back to a default object, or to doing nothing, while they are null. The
 * installed object is not owned here.
 */
#include "Runtime/Application/LocalNotificationGlue.h"

namespace
{
    LocalNotificationGlue s_LocalNotificationGlueDefault;
    LocalNotificationGlue* s_LocalNotificationGlueInstalled = nullptr;
    NotificationWrapperRelease s_ReleaseLocal = nullptr;
    NotificationWrapperRelease s_ReleaseRemote = nullptr;
}

LocalNotificationGlue& GetLocalNotificationGlue()
{
    return s_LocalNotificationGlueInstalled != nullptr
        ? *s_LocalNotificationGlueInstalled
        : s_LocalNotificationGlueDefault;
}

void SetLocalNotificationGlue(LocalNotificationGlue* glue)
{
    s_LocalNotificationGlueInstalled = glue;
}

void SetNotificationWrapperReleasers(NotificationWrapperRelease local, NotificationWrapperRelease remote)
{
    s_ReleaseLocal = local;
    s_ReleaseRemote = remote;
}

void ReleaseLocalNotificationWrapper(void* record)
{
    // A null record is dropped here, so an installed callback need not test for one.
    if (record != nullptr && s_ReleaseLocal != nullptr)
        s_ReleaseLocal(record);
}

void ReleaseRemoteNotificationWrapper(void* record)
{
    if (record != nullptr && s_ReleaseRemote != nullptr)
        s_ReleaseRemote(record);
}
