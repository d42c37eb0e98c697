#include "Runtime/Application/LocalNotificationGlue.h"

namespace
{
    LocalNotificationGlue s_LocalNotificationGlueDefault;
    LocalNotificationGlue* s_LocalNotificationGlueInstalled = nullptr;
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
