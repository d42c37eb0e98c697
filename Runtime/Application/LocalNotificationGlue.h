// The shell's local-notification functions, which the game's scripts call with a marshalled record
// as they call a native plug-in. The shell installs its implementation at start-up; until then
// every request is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

// Texts are UTF-8, null when absent.
struct LocalNotificationAction
{
    const char* identifier;  // null: the title stands in
    const char* title;
    bool foreground;
    const char* objectName;
    const char* methodName;
};

struct LocalNotificationRecord
{
    int32_t id;
    const char* alertBody;
    double fireDelaySeconds;
    int64_t repeatInterval;  // calendar unit, 0 for none
    const char* categoryId;
    bool useSound;
    const char* soundName;  // without extension; null for the default sound
    int32_t actionCount;    // only the first four actions are carried
    LocalNotificationAction actions[4];
};

static_assert(sizeof(LocalNotificationAction) == 40 && offsetof(LocalNotificationAction, foreground) == 16 &&
    offsetof(LocalNotificationAction, methodName) == 32);
static_assert(sizeof(LocalNotificationRecord) == 224 && offsetof(LocalNotificationRecord, fireDelaySeconds) == 16 &&
    offsetof(LocalNotificationRecord, useSound) == 40 && offsetof(LocalNotificationRecord, actionCount) == 56 &&
    offsetof(LocalNotificationRecord, actions) == 64);

class LocalNotificationGlue
{
public:
    virtual ~LocalNotificationGlue() {}
    virtual void ScheduleLocalNotification(const LocalNotificationRecord&) {}
    virtual void CancelLocalNotification(int32_t) {}
    virtual void CancelAllLocalNotifications() {}
};

LocalNotificationGlue& GetLocalNotificationGlue();
// Null restores the default, which drops every request.
void SetLocalNotificationGlue(LocalNotificationGlue* glue);

// Scripts hold notification handles: records the player's notification bridge made under the
// default label. The bridge installs how each kind releases what its record holds; the record's
// memory is freed by the caller. Until installed, releasing does nothing.
typedef void (*NotificationWrapperRelease)(void* record);
void SetNotificationWrapperReleasers(NotificationWrapperRelease local, NotificationWrapperRelease remote);
void ReleaseLocalNotificationWrapper(void* record);
void ReleaseRemoteNotificationWrapper(void* record);
