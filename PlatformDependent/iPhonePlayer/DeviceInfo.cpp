/*
 * Gathers facts about the device, the system and the way the application was installed, and turns
 * raw platform values into the engine's numeric codes. The conversions are separate functions that
 * work on their arguments alone, while the getters around them fetch the platform value and pass
 * it in. Version number, language, phone check and install mode are kept in file-level variables
 * after the first query, until ForgetDeviceInfo clears them; reachability is asked afresh each
 * time. The last group reads player settings and falls back to 0 when there are none, and the
 * frame rate has its own chain of fallbacks.
 */
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "Platform/Foundation/LoadedImages.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Reachability.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // A negative value means not asked yet. The install mode uses 0 for that instead, since its
    // real values run from 1 to 4.
    int s_OSVersionNumber = -1;
    int s_SystemLanguage = -1;
    int s_IsIPhone = -1;
    int s_InstallMode = 0;

    const PlayerSettingsValues* DeviceInfoSettings()
    {
        return GetPlayerCoreServices().GetPlayerSettings();
    }

    // A small reader of XML property lists: enough to find keys of the top dictionary.
    struct PlistScanner
    {
        // The scanner keeps views into this text, so the buffer behind it must outlive the scan;
        // pos only moves forward.
        std::string_view text;
        size_t pos = 0;

        // The next tag's name ("dict", "/dict", "true/"), skipping text; empty at the end.
        std::string_view NextTag()
        {
            const size_t open = text.find('<', pos);
            if (open == std::string_view::npos)
                return std::string_view();
            const size_t close = text.find('>', open);
            if (close == std::string_view::npos)
                return std::string_view();
            pos = close + 1;
            std::string_view tag = text.substr(open + 1, close - open - 1);
            const size_t space = tag.find(' ');
            // Drops attributes, so "plist version=..." becomes "plist". A self-closing tag keeps
            // its full text because its last "/" tells SkipValue that no closing tag follows.
            if (space != std::string_view::npos && tag.back() != '/')
                tag = tag.substr(0, space);
            return tag;
        }
        // Leaves pos where it is, so the next NextTag returns the tag that ends this text.
        std::string_view TextUntilTag()
        {
            const size_t open = text.find('<', pos);
            return text.substr(pos, open == std::string_view::npos ? std::string_view::npos : open - pos);
        }
        // Skips the value whose opening tag was just read; false on malformed input.
        bool SkipValue(std::string_view tag, int depth)
        {
            // Bounds the recursion, so deeply nested input fails instead of exhausting the stack.
            if (depth > 64)
                return false;
            // Must come before the back() call below, which needs a non-empty tag.
            if (tag.empty())
                return false;
            if (tag.back() == '/')
                return true;
            if (tag == "dict" || tag == "array")
            {
                const std::string_view end = tag == "dict" ? "/dict" : "/array";
                // Children are skipped one by one, the keys of a dictionary included, as they look
                // like any other scalar. An empty container ends the loop at once.
                for (std::string_view next = NextTag(); next != end; next = NextTag())
                {
                    if (next.empty() || !SkipValue(next, depth + 1))
                        return false;
                }
                return true;
            }
            // A scalar: its closing tag follows.
            const std::string_view next = NextTag();
            // Checks the slash and the length, not the name: "string" has 6 characters and
            // "/string" has 7. At the end of the text the size test fails first, so next[0] is not
            // read.
            return next.size() == tag.size() + 1 && next[0] == '/';
        }
    };

    // What the profile says; a key that is absent leaves its value false.
    struct ProfileFacts
    {
        bool allDevices = false;
        bool hasDevices = false;
        bool getTaskAllow = false;
    };

    // Expects the opening "dict" tag to be consumed already and returns true once it has consumed
    // the matching "/dict". The entitlements flag tells the nested dictionary from the top one, so
    // a key counts only at its own level.
    bool ReadProfileDictionary(PlistScanner& scanner, ProfileFacts& facts, bool entitlements, int depth)
    {
        for (;;)
        {
            std::string_view tag = scanner.NextTag();
            if (tag == "/dict")
                return true;
            if (tag != "key")
                return false;
            const std::string_view key = scanner.TextUntilTag();
            if (scanner.NextTag() != "/key")
                return false;
            const std::string_view value = scanner.NextTag();
            // A boolean is a self-closing tag, so the tag itself is the value, and the SkipValue
            // call at the end of the loop consumes nothing more.
            if (!entitlements && key == "ProvisionsAllDevices")
                facts.allDevices = value == "true/";
            else if (entitlements && key == "get-task-allow")
                facts.getTaskAllow = value == "true/";
            else if (!entitlements && key == "ProvisionedDevices" && value == "array")
            {
                // Reading the first tag shows whether the list is empty, in which case its
                // "/array" is already consumed.
                const std::string_view first = scanner.NextTag();
                facts.hasDevices = first != "/array";
                // Skips the first device, then lets SkipValue treat the rest as an array body.
                // With three devices, the second call passes the other two and the "/array".
                if (facts.hasDevices && (!scanner.SkipValue(first, depth + 1) || !scanner.SkipValue("array", depth)))
                    return false;
                continue;
            }
            else if (!entitlements && key == "Entitlements" && value == "dict")
            {
                if (!ReadProfileDictionary(scanner, facts, true, depth + 1))
                    return false;
                // The nested call has consumed the closing "/dict"; skipping again would swallow
                // the next key.
                continue;
            }
            if (!scanner.SkipValue(value, depth + 1))
                return false;
        }
    }
}

// Estimates graphics memory as a quarter of physical memory, rounded up to a power of two: 3000 MB
// gives 750, then 1024. Below 4 MB the quarter is 0, and so is the result.
int GraphicsMemoryForPhysicalMemory(int physicalMB)
{
    const int quarter = physicalMB / 4;
    if (quarter <= 0)
        return 0;
    int power = 1;
    while (power < quarter && power < (1 << 30))
        power <<= 1;
    return power;
}

// Packs the version so that plain integer comparison orders it, as long as minor and patch stay
// below 100: "9.3.1" gives 90301 and "12.4" gives 120400. Parts that are missing or cannot be
// parsed count as 0, as does a null string.
int OperatingSystemVersionNumber(const char* version)
{
    int major = 0, minor = 0, patch = 0;
    if (version)
        std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
    return major * 10000 + minor * 100 + patch;
}

int SystemLanguageFromTag(const char* tag)
{
    if (tag == nullptr || tag[0] == 0)
        return 42;
    const struct
    {
        const char* prefix;
        int code;
    } kChinese[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
    // These longer prefixes must be tried before the two-letter table, whose "zh" entry would
    // catch them all. "zh-Hans-CN" gives 40, while "zh-CN" falls through to 6.
    for (const auto& entry : kChinese)
    {
        if (std::strncmp(tag, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.code;
    }
    // Entry i here belongs to entry i of kCodes, so both must be edited together; the assertion
    // below compares their lengths, not their order. Some entries share a code, such as "he" and
    // "iw" with 17.
    static const char* const kLanguages[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "hr", "cs", "da", "nl", "en",
        "et", "fo", "fi", "fr", "de", "el", "he", "iw", "hu", "is", "id", "in", "it", "ja", "ko", "lv", "lt", "no",
        "nb", "pl", "pt", "ro", "ru", "sr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
    static const int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 31, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17, 18, 19, 20, 20,
        21, 22, 23, 24, 25, 26, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == sizeof(kCodes) / sizeof(kCodes[0]), "one code each");
    if (tag[1] == 0)
        return 42;
    // Two letters decide, so the region is ignored: "en-GB" gives 10. A tag that matches nothing
    // ends with 42, like an empty one.
    for (size_t i = 0; i < sizeof(kCodes) / sizeof(kCodes[0]); ++i)
    {
        if (tag[0] == kLanguages[i][0] && tag[1] == kLanguages[i][1])
            return kCodes[i];
    }
    return 42;
}

// Returns 4 for a profile that covers all devices, 2 or 3 for one with a device list (2 when
// get-task-allow is set), and 1 for everything else, including text that cannot be parsed.
int InstallModeFromProvisioningProfile(const char* text, size_t length)
{
    if (text == nullptr)
        return 1;
    const std::string_view whole(text, length);
    // The property list sits inside a signed container, so it is searched for between other bytes.
    // The closing tag is left out of the scanned text.
    const size_t start = whole.find("<plist");
    const size_t end = start == std::string_view::npos ? start : whole.find("</plist>", start);
    if (start == std::string_view::npos || end == std::string_view::npos)
        return 1;
    PlistScanner scanner;
    scanner.text = whole.substr(start, end - start);
    scanner.NextTag();  // plist
    if (scanner.NextTag() != "dict")
        return 1;
    ProfileFacts facts;
    if (!ReadProfileDictionary(scanner, facts, false, 0))
        return 1;
    // Tested first, so it wins over a device list in the same profile.
    if (facts.allDevices)
        return 4;
    if (facts.hasDevices)
        return facts.getTaskAllow ? 2 : 3;
    return 1;
}

int GetInstallMode()
{
    if (s_InstallMode != 0)
        return s_InstallMode;
    const core::string path = AppendPathName(LudexGetBundlePath(), "embedded.mobileprovision");
    core::string text;
    struct stat info;
    RegularFileStatus status;
    const int fd = OpenRegularFile(path.c_str(), info, status);
    if (status == kRegularFileNotRegular)
        LUDEX_LOG_WARNING("Provisioning profile '%s' is not a regular file; it is not read", path.c_str());
    const bool found = fd >= 0;
    if (found)
    {
        // The loop below repeats a read interrupted by a signal; end of file or another error
        // stops it, and what was read so far is parsed.
        char buffer[4096];
        ssize_t got;
        // Profiles are small; a larger file is not one.
        while (text.size() < 1024 * 1024 &&
            ((got = ::read(fd, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)))
            if (got > 0)
                text.append(buffer, size_t(got));
        ::close(fd);
    }
    // The length goes along because the file may contain zero bytes. Without a readable profile
    // the mode is 1, which is remembered like any other answer.
    s_InstallMode = found ? InstallModeFromProvisioningProfile(text.c_str(), text.size()) : 1;
    return s_InstallMode;
}

const char* GetInstallerName()
{
    // Mode 1 is the one mode that has an installer name.
    return GetInstallMode() == 1 ? "Apple Store" : "";
}

int GetSystemLanguage()
{
    if (s_SystemLanguage < 0)
        s_SystemLanguage = SystemLanguageFromTag(LudexGetSystemLanguage());
    return s_SystemLanguage;
}

// Returns 0 for no connection, 1 for the cellular network and 2 for any other route. A route that
// still needs a connection set up counts as unreachable unless it is cellular: reachable plus
// connection-required gives 0, and with the WWAN flag added it gives 1.
int InternetReachabilityFromFlags(bool readable, uint32_t flags)
{
    if (!readable || (flags & plat::kReachabilityReachable) == 0)
        return 0;
    const bool wwan = (flags & plat::kReachabilityIsWWAN) != 0;
    if ((flags & plat::kReachabilityConnectionRequired) != 0 && !wwan)
        return 0;
    return wwan ? 1 : 2;
}

int GetInternetReachability()
{
    uint32_t flags = 0;
    const bool readable = plat::GetDefaultRouteReachabilityFlags(flags);
    return InternetReachabilityFromFlags(readable, flags);
}

bool IsIPhone()
{
    if (s_IsIPhone < 0)
    {
        const char* model = LudexGetDeviceModel();
        // Compares the first six characters, case included. A null model counts as not a phone,
        // and that answer is kept too.
        s_IsIPhone = model && std::strncmp(model, "iPhone", 6) == 0 ? 1 : 0;
    }
    return s_IsIPhone == 1;
}

bool UsesARKit()
{
    const std::string executable = plat::GetMainBundleExecutablePath();
    const uint32_t count = plat::GetLoadedImageCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = plat::GetLoadedImageName(i);
        // The main executable is left out because its own path could contain "ARKit" through the
        // application's name.
        if (name != nullptr && executable != name && std::strstr(name, "ARKit") != nullptr)
            return true;
    }
    return false;
}

namespace SystemInfo
{
    core::string GetProcessorType()
    {
        struct utsname info;
        // On a device, machine holds the hardware model identifier rather than the name of a
        // processor.
        if (uname(&info) != 0 || info.machine[0] == 0)
            return core::string("UNKNOWN");
        return core::string(info.machine);
    }

    int GetProcessorFrequencyMHz()
    {
        return 0;
    }

    int GetGraphicsMemoryMB()
    {
        return GraphicsMemoryForPhysicalMemory(LudexGetPhysicalMemoryMB());
    }

    const char* GetDeviceModel()
    {
        const char* text = LudexGetDeviceModel();
        return text ? text : "";
    }

    const char* GetDeviceName()
    {
        const char* text = LudexGetDeviceName();
        return text ? text : "";
    }

    const char* GetDeviceUniqueIdentifier()
    {
        const char* text = LudexGetVendorIdentifier();
        return text ? text : "";
    }

    const char* GetOperatingSystemName()
    {
        const char* text = LudexGetSystemName();
        return text ? text : "";
    }

    const char* GetOperatingSystemVersion()
    {
        const char* text = LudexGetSystemVersion();
        return text ? text : "";
    }

    // Joins name and version with a space, as in "iOS 12.4"; the space stays even when a part is
    // empty.
    core::string GetOperatingSystem()
    {
        core::string text(GetOperatingSystemName());
        text.push_back(' ');
        text.append(GetOperatingSystemVersion());
        return text;
    }

    int GetOperatingSystemVersionNumber()
    {
        // A version that cannot be parsed gives 0, which is not negative and so is kept as well.
        if (s_OSVersionNumber < 0)
            s_OSVersionNumber = OperatingSystemVersionNumber(LudexGetSystemVersion());
        return s_OSVersionNumber;
    }
}

int LudexGetUseOSAutorotation()
{
    const PlayerSettingsValues* settings = DeviceInfoSettings();
    return settings && settings->useOSAutorotation ? 1 : 0;
}

int LudexGetAccelerometerFrequency()
{
    const PlayerSettingsValues* settings = DeviceInfoSettings();
    return settings ? settings->accelerometerFrequency : 0;
}

namespace
{
    // Each screen edge has one bit in the setting: top 1, left 2, bottom 4, right 8. A mode of 5
    // therefore defers the gestures at top and bottom.
    int DeferSystemGesturesBit(int bit)
    {
        const PlayerSettingsValues* settings = DeviceInfoSettings();
        return settings && (settings->deferSystemGesturesMode & bit) ? 1 : 0;
    }
}

int LudexGetDeferSystemGesturesTop()
{
    return DeferSystemGesturesBit(1);
}

int LudexGetDeferSystemGesturesLeft()
{
    return DeferSystemGesturesBit(2);
}

int LudexGetDeferSystemGesturesBottom()
{
    return DeferSystemGesturesBit(4);
}

int LudexGetDeferSystemGesturesRight()
{
    return DeferSystemGesturesBit(8);
}

int LudexGetHideHomeIndicator()
{
    const PlayerSettingsValues* settings = DeviceInfoSettings();
    return settings && settings->hideHomeButton ? 1 : 0;
}

int LudexGetTargetFrameRate()
{
    const int target = GetTargetFrameRate();
    if (target >= 1)
        return target;
    // An active VR device that does not declare capability 8 paces the frames at its display's rate.
    IVRDevice& device = GetVRDevice();
    if (device.IsRegistered() && device.HasNoCapability8())
    {
        // The conversion drops the fraction, so 59.94 gives 59, and a rate below 1 falls through
        // to the default of 30.
        const int refresh = int(device.GetRefreshRate());
        if (refresh >= 1)
            return refresh;
    }
    return 30;
}

// Restores each variable to its own "not asked" value, so the next query goes to the platform
// again.
void ForgetDeviceInfo()
{
    s_OSVersionNumber = -1;
    s_SystemLanguage = -1;
    s_IsIPhone = -1;
    s_InstallMode = 0;
}
