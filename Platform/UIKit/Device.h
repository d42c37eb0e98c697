// The device the player pretends to run on (model, names, system version, language), the queries
// a phone answers from its kernel and user defaults, and the general pasteboard. The profile is a
// phone of the supported family unless the player or a test sets another.
#pragma once

#include <functional>

#include "Runtime/Core/Containers/String.h"

namespace plat
{
    struct DeviceProfile
    {
        core::string model;                  // the kernel's machine name, "iPhone10,1"
        core::string name;                   // the user-visible device name
        core::string systemName;             // "iOS"
        core::string systemVersion;          // "13.0"
        core::string language;               // the first preferred language, "en-US"; empty: none
        bool answersName = true;             // whether the device object answers the name properties
        int userInterfaceIdiom = 0;          // 0 phone, 1 pad; -1: the device does not answer
        core::string advertisingIdentifier;  // empty: no advertising framework answers
        bool advertisingTrackingEnabled = false;
    };

    // The main bundle's identity from its information dictionary; empty texts are keys it lacks.
    struct BundleInfo
    {
        core::string identifier;    // "CFBundleIdentifier"
        core::string shortVersion;  // "CFBundleShortVersionString"
        core::string version;       // "CFBundleVersion"
    };

    namespace Bundle
    {
        // Empty until set: the player is given no information dictionary.
        const BundleInfo& GetMainBundleInfo();
        void SetMainBundleInfo(const BundleInfo& info);
    }

    namespace Device
    {
        // The current profile; the language starts from the LANG environment variable.
        const DeviceProfile& GetProfile();
        void SetProfile(const DeviceProfile& profile);
        // The profile a fresh process starts with.
        DeviceProfile DefaultProfile();
        // "en_US.UTF-8" -> "en-US"; "C", "POSIX" and empty give "".
        core::string LanguageFromLocale(const char* locale);

        bool IsGeneratingOrientationNotifications();
        void BeginGeneratingOrientationNotifications();
        void EndGeneratingOrientationNotifications();

        // The identifier for the vendor: a UUID made once and kept in the file when one is set. A
        // path holding something other than a regular file is left alone (warned about); the
        // identifier then lasts for the run.
        core::string GetIdentifierForVendor();
        void SetIdentifierForVendorFile(const char* path);

        int GetProcessorCount();
        uint64_t GetPhysicalMemoryBytes();
    }

    // The tracking-authorisation request (iOS 14 and later). The stand-in has no user to ask: the
    // completion is called at once with 0 (not determined), and the requests are counted.
    namespace TrackingManager
    {
        void RequestTrackingAuthorization(const std::function<void(int status)>& completion);
        int GetRequestCount();
    }

    namespace Pasteboard
    {
        core::string GetString();
        void SetString(const char* text);
    }
}
