/*
 * Holds what the player knows about its own application: the URL it was opened with, the local
 * notifications received, cached bundle details and the advertising identifier. The URL and the
 * notifications live in objects created on first use. PlatformApplicationInfo asks the platform
 * once for each detail and answers from its copy until Reset. AdvertisingIdentifierRequest keeps
 * one answer for a limited time and hands it to listeners from within Request.
 */
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    core::string* s_AbsoluteURL = nullptr;

    core::string& AbsoluteURL()
    {
        if (s_AbsoluteURL == nullptr)
            s_AbsoluteURL = LUDEX_NEW(core::string, kMemBootstrap)(kMemBootstrap);
        return *s_AbsoluteURL;
    }

    typedef dynamic_array<std::shared_ptr<const plat::LocalNotification>> ReceivedNotifications;
    ReceivedNotifications* s_ReceivedLocalNotifications = nullptr;

    ReceivedNotifications& ReceivedLocalNotifications()
    {
        if (s_ReceivedLocalNotifications == nullptr)
            s_ReceivedLocalNotifications = LUDEX_NEW(ReceivedNotifications, kMemBootstrap)(kMemBootstrap);
        return *s_ReceivedLocalNotifications;
    }
}

void LudexSetAbsoluteURL(const char* url)
{
    // A null URL clears the copy kept here but leaves the player settings as they are. Without
    // player settings, only this copy is updated.
    AbsoluteURL() = url ? url : "";
    // An opened URL is the player settings' absolute URL, and a deep link for the scripts.
    if (url != nullptr)
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            settings->SetAbsoluteURL(AbsoluteURL());
}

core::string GetAbsoluteURL()
{
    return AbsoluteURL();
}

void LudexDidReceiveLocalNotification(const std::shared_ptr<const plat::LocalNotification>& notification)
{
    if (notification)
        ReceivedLocalNotifications().push_back(notification);
}

// The reference is to the live list: later notifications appear in it, and it is valid only until
// ForgetReceivedLocalNotifications deletes the list.
const dynamic_array<std::shared_ptr<const plat::LocalNotification>>& GetReceivedLocalNotifications()
{
    return ReceivedLocalNotifications();
}

void ForgetReceivedLocalNotifications()
{
    LUDEX_DELETE(s_ReceivedLocalNotifications, kMemBootstrap);
    // Clearing the pointer lets the next access create a new, empty list instead of using the
    // deleted one.
    s_ReceivedLocalNotifications = nullptr;
}

bool LudexGetCustomBackgroundBehavior()
{
    const PlayerSettingsValues* settings = GetPlayerCoreServices().GetPlayerSettings();
    // Without settings the answer is false.
    return settings && settings->iosUseCustomAppBackgroundBehavior;
}

namespace
{
    RuntimeStatic<PlatformApplicationInfo, true> s_PlatformApplicationInfo(kMemString, 16, "Platform",
        "PlatformApplicationInfo");
    RuntimeStatic<AdvertisingIdentifierRequest, true> s_AdvertisingIdentifierRequest(kMemString, 16, "Platform",
        "AdvertisingIdentifierRequest");

    constexpr double kAdvertisingIdentifierLifetime = 120.0;
    double (*s_AdvertisingClock)() = nullptr;

    double AdvertisingClockNow()
    {
        // A clock that was set replaces the time since start, so the lifetime of an answer can be
        // tested without waiting.
        return s_AdvertisingClock != nullptr ? s_AdvertisingClock() : GetSecondsSinceStart();
    }
}

PlatformApplicationInfo::PlatformApplicationInfo()
    : m_BundleIdentifier(kMemString)
    , m_Unused(kMemString)
    , m_Version(kMemString)
    , m_InstallerName(kMemString)
    , m_InstallMode(0)
    , m_HasBundleIdentifier(false)
    , m_HasVersion(false)
    , m_HasInstallerName(false)
{
}

core::string PlatformApplicationInfo::GetBundleIdentifier()
{
    Mutex::AutoLock lock(m_Mutex);
    // The flag marks the value as fetched, not the text, so an empty identifier is also remembered
    // and not asked for again.
    if (!m_HasBundleIdentifier)
    {
        m_BundleIdentifier = plat::Bundle::GetMainBundleInfo().identifier;
        m_HasBundleIdentifier = true;
    }
    return m_BundleIdentifier;
}

core::string PlatformApplicationInfo::GetVersion()
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_HasVersion)
    {
        const plat::BundleInfo& bundle = plat::Bundle::GetMainBundleInfo();
        // The first value that is not empty wins: an empty short version with version "7" gives
        // "7". If the bundle has neither and there are no player settings, the version stays empty
        // and is cached as such.
        if (!bundle.shortVersion.empty())
            m_Version = bundle.shortVersion;
        else if (!bundle.version.empty())
            m_Version = bundle.version;
        else if (const PlayerSettings* settings = GetPlayerSettingsPtr())
            m_Version = settings->bundleVersion;
        m_HasVersion = true;
    }
    return m_Version;
}

core::string PlatformApplicationInfo::GetInstallerName()
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_HasInstallerName)
    {
        // 0 stands for not asked yet. The leading :: picks the global function; without it the
        // call would go to the member, which takes m_Mutex itself.
        if (m_InstallMode == 0)
            m_InstallMode = ::GetInstallMode();
        m_InstallerName = m_InstallMode == 1 ? "Apple Store" : "";
        m_HasInstallerName = true;
    }
    return m_InstallerName;
}

int PlatformApplicationInfo::GetInstallMode()
{
    Mutex::AutoLock lock(m_Mutex);
    // If the platform answers 0, nothing counts as cached and the next call asks again.
    if (m_InstallMode == 0)
        m_InstallMode = ::GetInstallMode();
    return m_InstallMode;
}

// Clears the flags together with the values, so the next call of each getter asks the platform
// again.
void PlatformApplicationInfo::Reset()
{
    Mutex::AutoLock lock(m_Mutex);
    m_BundleIdentifier.clear();
    m_Version.clear();
    m_InstallerName.clear();
    m_InstallMode = 0;
    m_HasBundleIdentifier = m_HasVersion = m_HasInstallerName = false;
}

PlatformApplicationInfo& GetPlatformApplicationInfo()
{
    return *s_PlatformApplicationInfo;
}

AdvertisingIdentifierRequest::AdvertisingIdentifierRequest()
    : m_Identifier(kMemString)
    , m_Error(kMemString)
    , m_TrackingEnabled(false)
    , m_LastRefreshTime(0.0)
    , m_Valid(false)
    , m_State(0)
    , m_Pending(kMemDynamicArray)
{
}

// Called with m_Mutex held. A null identifier becomes an empty one and still counts as an answer,
// so it is not asked for again until it expires.
void AdvertisingIdentifierRequest::RefreshFromPlatform()
{
    const char* identifier = LudexGetAdvertisingIdentifier();
    m_Identifier = identifier != nullptr ? identifier : "";
    m_TrackingEnabled = LudexIsAdTrackingEnabled();
    // An answer serves the requests of the next 120 seconds.
    m_LastRefreshTime = AdvertisingClockNow();
    m_Valid = true;
}

// Returns false, without queuing the listener, while m_State is 1. Otherwise the listeners are
// called before it returns, on the calling thread, with a kept answer or a fresh one. A null
// listener is allowed and just brings the answer up to date.
bool AdvertisingIdentifierRequest::Request(Listener* listener)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_State == 1)
        return false;
    if (listener != nullptr)
        m_Pending.push_back(listener);
    // The limit itself still counts as valid: an answer from second 10 serves requests up to
    // second 130, and one at 131 asks the platform again.
    if (m_Valid && AdvertisingClockNow() - m_LastRefreshTime > kAdvertisingIdentifierLifetime)
        m_Valid = false;
    if (!m_Valid)
        RefreshFromPlatform();
    // Listeners may request again from their callback: they are taken out of the list first.
    dynamic_array<Listener*> listeners(kMemTempAlloc);
    listeners.swap(m_Pending);
    for (Listener* pending : listeners)
        pending->OnAdvertisingIdentifier(m_Identifier, m_TrackingEnabled, m_Error);
    return true;
}

void SetAdvertisingIdentifierClock(double (*clock)())
{
    // Null goes back to the time since start. The time of a kept answer is not converted, so after
    // a change of clock its age mixes the two until Reset or the next refresh.
    s_AdvertisingClock = clock;
}

// Listeners still waiting are dropped without being called. The clock that was set stays in place.
void AdvertisingIdentifierRequest::Reset()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Identifier.clear();
    m_TrackingEnabled = false;
    m_LastRefreshTime = 0.0;
    m_Valid = false;
    m_Pending.clear();
}

AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest()
{
    return *s_AdvertisingIdentifierRequest;
}
