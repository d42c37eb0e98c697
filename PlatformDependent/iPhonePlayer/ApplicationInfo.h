// What the engine knows of the application beyond its data: the URL it was last opened with, the
// background behaviour of the player settings, the installed application's identity and the
// advertising identifier.
#pragma once

#include <memory>

#include "Platform/UIKit/LocalNotifications.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

void LudexSetAbsoluteURL(const char* url);
core::string GetAbsoluteURL();
// The local notifications the application received, in arrival order; each is kept until the
// list is forgotten (the player's shutdown).
void LudexDidReceiveLocalNotification(const std::shared_ptr<const plat::LocalNotification>& notification);
const dynamic_array<std::shared_ptr<const plat::LocalNotification>>& GetReceivedLocalNotifications();
void ForgetReceivedLocalNotifications();
// The player setting "iosUseCustomAppBackgroundBehavior": the shell does not pause the player when
// the application resigns active.
bool LudexGetCustomBackgroundBehavior();

// Facts about the installed application, each filled from the platform the first time it is
// asked: the bundle identifier, the version ("CFBundleShortVersionString", else the bundle
// version, else the player settings' bundle version), the installer name and the install mode.
class PlatformApplicationInfo
{
public:
    PlatformApplicationInfo();
    PlatformApplicationInfo(const PlatformApplicationInfo&) = delete;
    PlatformApplicationInfo& operator=(const PlatformApplicationInfo&) = delete;

    core::string GetBundleIdentifier();
    core::string GetVersion();
    core::string GetInstallerName();
    int GetInstallMode();
    // Forgets every answer (tests).
    void Reset();

private:
    Mutex m_Mutex;
    core::string m_BundleIdentifier;
    core::string m_Unused;
    core::string m_Version;
    core::string m_InstallerName;
    int m_InstallMode;
    bool m_HasBundleIdentifier;
    bool m_HasVersion;
    bool m_HasInstallerName;
};
PlatformApplicationInfo& GetPlatformApplicationInfo();

// Hands the platform's advertising identifier to its requesters. The answer is asked of the
// platform again once it is older than 120 seconds.
class AdvertisingIdentifierRequest
{
public:
    class Listener
    {
    public:
        virtual void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
            const core::string& error) = 0;

    protected:
        ~Listener() = default;
    };

    AdvertisingIdentifierRequest();
    AdvertisingIdentifierRequest(const AdvertisingIdentifierRequest&) = delete;
    AdvertisingIdentifierRequest& operator=(const AdvertisingIdentifierRequest&) = delete;

    // Queues the listener, refreshes when the answer is missing or stale, then calls every queued
    // listener in order and empties the queue. True unless a request is refused (none is).
    bool Request(Listener* listener);
    // Forgets the answer (tests).
    void Reset();

private:
    void RefreshFromPlatform();

    Mutex m_Mutex;
    core::string m_Identifier;
    core::string m_Error;
    bool m_TrackingEnabled;
    double m_LastRefreshTime;
    bool m_Valid;
    int m_State;
    dynamic_array<Listener*> m_Pending;
};
AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest();
// The clock the answer's age is measured on, in seconds since start; null: the engine's clock.
void SetAdvertisingIdentifierClock(double (*clock)());
