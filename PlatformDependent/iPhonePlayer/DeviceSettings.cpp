/*
 * Answers the engine's questions about paths, device and screen from the shell and the device, and
 * keeps most answers in one static record, s_Caches. Texts are copied when first kept, so a
 * pointer handed out does not depend on the string it came from. The hardware answers form a
 * chain: the model text gives a family and two numbers, a table turns those into a generation, and
 * the generation decides dots per inch, orientations and stylus support. A slot's starting value
 * (null, -1 or 0) means not yet known, and ReleaseDeviceSettingsCaches puts it back.
 */
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"

#include <cstdlib>
#include <cstring>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // One row covers a family, one major number and an inclusive range of minor numbers: {2, 2, 5,
    // 7, 15} takes "iPad2,5", "iPad2,6" and "iPad2,7" to generation 15.
    struct DeviceGenerationEntry
    {
        int family;  // 1 iPhone, 2 iPad, 3 iPod, 4 Apple TV
        int major;
        int lowestMinor;
        int highestMinor;
        // ScreenDPIForGeneration and the Generation... functions choose by this number. A value
        // they do not list gets their default without any complaint, so a new one has to be
        // considered in each of them.
        int generation;
    };

    // The first matching row wins.
    const DeviceGenerationEntry kDeviceGenerations[] = {
        {1, 2, 1, 1, 3},
        {1, 3, 1, 3, 8},
        {1, 4, 1, 1, 11},
        {1, 5, 3, 4, 17},
        {1, 5, 1, 2, 13},
        {1, 6, 1, 2, 18},
        {1, 7, 2, 2, 21},
        {1, 7, 1, 1, 22},
        {1, 8, 1, 1, 25},
        {1, 8, 2, 2, 26},
        {1, 8, 4, 4, 29},
        {1, 9, 1, 1, 31},
        {1, 9, 3, 3, 31},
        {1, 9, 2, 2, 32},
        {1, 9, 4, 4, 32},
        {1, 10, 1, 1, 37},
        {1, 10, 4, 4, 37},
        {1, 10, 2, 2, 38},
        {1, 10, 5, 5, 38},
        {1, 10, 3, 3, 39},
        {1, 10, 6, 6, 39},
        {1, 11, 8, 8, 42},
        {1, 11, 2, 2, 40},
        {1, 11, 4, 4, 41},
        {1, 11, 6, 6, 41},
        {1, 12, 1, 1, 48},
        {1, 12, 3, 3, 49},
        {1, 12, 5, 5, 50},
        {3, 4, 1, 1, 9},
        {3, 5, 1, 1, 14},
        {3, 7, 1, 1, 33},
        {2, 2, 5, 7, 15},
        {2, 4, 4, 6, 20},
        {2, 4, 7, 9, 23},
        {2, 5, 1, 2, 28},
        {2, 2, 1, 4, 10},
        {2, 3, 1, 3, 12},
        {2, 3, 4, 6, 16},
        {2, 6, 11, 12, 34},
        {2, 7, 5, 6, 45},
        {2, 4, 1, 3, 19},
        {2, 5, 3, 4, 24},
        {2, 6, 7, 8, 27},
        {2, 7, 1, 2, 35},
        {2, 6, 3, 4, 30},
        {2, 7, 3, 4, 36},
        {2, 8, 1, 4, 43},
        {2, 8, 5, 8, 44},
        {4, 5, 3, 3, 1001},
        {4, 6, 2, 2, 1002},
    };
    // Adding or removing a row stops the build until this count is changed too.
    static_assert(sizeof(kDeviceGenerations) / sizeof(kDeviceGenerations[0]) == 50, "50 model rows");

    // The order for a null language and for one that starts with neither "ko" nor "zh".
    const char* const kDefaultFallbackFonts[4] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC",
        "Apple SD Gothic Neo"};

    // The text members are heap copies made by Keep and owned by this record. The entries of fonts
    // point at string literals instead and must not be freed.
    struct Caches
    {
        const char* bundle = nullptr;
        const char* documents = nullptr;
        const char* library = nullptr;
        const char* caches = nullptr;
        const char* vendor = nullptr;
        const char* deviceName = nullptr;
        const char* systemName = nullptr;
        const char* systemVersion = nullptr;
        const char* model = nullptr;
        const char* language = nullptr;
        const char* advertising = nullptr;
        const char* launchScreenName = nullptr;
        // Null is a valid answer for launchScreenName, so a separate flag records that the lookup
        // was done.
        bool launchScreenRead = false;
        int processorCount = -1;
        // 0 is also the answer for an unknown model of no family, which is therefore worked out
        // again at each query.
        int generation = 0;
        // Starts below zero because 0 is a real answer, that of a generation without a known
        // density.
        float dpi = -1.0f;
        bool fontsOrdered = false;
        const char* fonts[4] = {};
    };
    Caches s_Caches;

    // A copy that lives as long as the process.
    const char* Keep(const char* text)
    {
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(LUDEX_MALLOC(kMemBootstrap, length + 1));
        if (copy)
            std::memcpy(copy, text, length + 1);
        // Null when the allocation failed; a slot filled through KeepOnce then stays null and the
        // next query tries again.
        return copy;
    }

    // Fills the slot on first use only: once it holds a text, later values are ignored even when
    // they differ. The reference parameter lets it write straight into s_Caches.
    const char* KeepOnce(const char*& slot, const core::string& value)
    {
        if (slot == nullptr)
            slot = Keep(value.c_str());
        return slot;
    }

    // Reads decimal digits at p and moves p past them. False when there is no digit or the number
    // exceeds 1000000; out is then untouched.
    bool ParseNumber(const char*& p, int& out)
    {
        if (*p < '0' || *p > '9')
            return false;
        long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so value is at most 1000000 before the next multiplication
            // by ten and cannot overflow even a 32-bit long.
            if (value > 1000000)
                return false;
            ++p;
        }
        out = int(value);
        return true;
    }

    // An unlisted model still tells its family: an iPhone missing from the table gets 10001, which
    // ScreenDPIForGeneration answers with 326. Apple TV and no family give 0.
    int UnknownGenerationOfFamily(int family)
    {
        switch (family)
        {
            case 1: return 10001;
            case 2: return 10002;
            case 3: return 10003;
            default: return 0;
        }
    }
}

// Splits the model into family prefix, major and minor number, then searches the table.
// "iPhone10,3" gives family 1, major 10 and minor 3, which match {1, 10, 3, 3, 39}, so the answer
// is 39.
int DeviceGenerationFromModel(const char* model)
{
    if (model == nullptr)
        return 0;
    static const struct
    {
        const char* prefix;
        int family;
    } kFamilies[] = {{"iPhone", 1}, {"iPad", 2}, {"iPod", 3}, {"AppleTV", 4}};
    // Without a known prefix the family stays 0 and parsing starts at the first character:
    // "x86_64" fails there and gives 0.
    int family = 0;
    const char* p = model;
    for (const auto& f : kFamilies)
    {
        const size_t length = std::strlen(f.prefix);
        if (std::strncmp(model, f.prefix, length) == 0)
        {
            family = f.family;
            p = model + length;
            break;
        }
    }
    int major = 0, minor = 0;
    // A text that ends after the major number has no minor one: "iPhone10" gives 10001. The test
    // for the end also keeps the step below from passing the terminator.
    if (!ParseNumber(p, major) || *p == 0)
        return UnknownGenerationOfFamily(family);
    ++p;  // exactly one separator
    // The minor number must end the text: "iPhone10,3x" is treated as an unlisted iPhone and gives
    // 10001.
    if (!ParseNumber(p, minor) || *p != 0)
        return UnknownGenerationOfFamily(family);
    for (const DeviceGenerationEntry& row : kDeviceGenerations)
    {
        if (row.family == family && row.major == major && minor >= row.lowestMinor && minor <= row.highestMinor)
            return row.generation;
    }
    return UnknownGenerationOfFamily(family);
}

// The family fallbacks take part here: 10002 shares 264 with listed iPads, 10001 and 10003 share
// 326. The Apple TV generations 1001 and 1002 are not listed and give 0.
int ScreenDPIForGeneration(int generation)
{
    switch (generation)
    {
        case 3:
        case 15: return 163;
        case 10: return 132;
        case 12:
        case 16:
        case 19:
        case 24:
        case 27:
        case 30:
        case 34:
        case 35:
        case 36:
        case 43:
        case 44:
        case 45:
        case 10002: return 264;
        case 8:
        case 9:
        case 11:
        case 13:
        case 14:
        case 17:
        case 18:
        case 20:
        case 21:
        case 23:
        case 25:
        case 28:
        case 29:
        case 31:
        case 33:
        case 37:
        case 42:
        case 48:
        case 10001:
        case 10003: return 326;
        case 22:
        case 26:
        case 32:
        case 38: return 401;
        case 39:
        case 40:
        case 41:
        case 49:
        case 50: return 458;
        default: return 0;
    }
}

bool GenerationSupportsUpsideDown(int generation)
{
    // Within 39 to 50 only 43 to 47 answer true, the span that holds the iPad rows 43 to 45.
    // Numbers outside, the family fallbacks such as 10001 included, answer true.
    if (generation >= 39 && generation <= 50)
        return generation >= 43 && generation <= 47;
    return true;
}

int GenerationSupportedOrientationMask(int generation)
{
    // 30 and 26 differ only in the bit of value 4, which is missing for exactly the generations
    // GenerationSupportsUpsideDown refuses. The two conditions have to change together.
    if (generation >= 39 && generation <= 50)
        return generation >= 43 && generation <= 47 ? 30 : 26;
    return 30;
}

bool GenerationHasStylusSupport(int generation)
{
    // All four are iPad rows of the table; an unlisted iPad (10002) answers false.
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

void FallbackFontOrderForLanguage(const char* language, const char* out[4])
{
    const char* const* order = kDefaultFallbackFonts;
    static const char* const kKorean[4] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
    static const char* const kChinese[4] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
    // Only the first two letters count, so "ko-KR" and "zh-Hant" match as well.
    if (language && std::strncmp(language, "ko", 2) == 0)
        order = kKorean;
    else if (language && std::strncmp(language, "zh", 2) == 0)
        order = kChinese;
    for (int i = 0; i < 4; ++i)
        out[i] = order[i];
}

const char* LudexGetBundlePath()
{
    // The temporary string ends with this statement; the pointer returned is that of the kept
    // copy.
    return KeepOnce(s_Caches.bundle, core::string(GetBundlePath()));
}

const char* LudexGetDocumentsPath()
{
    return KeepOnce(s_Caches.documents, GetUserDocumentsFolder());
}

const char* LudexGetLibraryPath()
{
    return KeepOnce(s_Caches.library, GetUserLibraryFolder());
}

const char* LudexGetCachesPath()
{
    return KeepOnce(s_Caches.caches, GetUserCachesFolder());
}

const char* LudexGetLaunchScreenName()
{
    if (!s_Caches.launchScreenRead)
    {
        // Set before the lookup, so that an absent name is not looked up again.
        s_Caches.launchScreenRead = true;
        if (const core::string* name = plat::Bundle::GetInfoString("UILaunchStoryboardName"))
            s_Caches.launchScreenName = Keep(name->c_str());
    }
    return s_Caches.launchScreenName;
}

bool LudexSetExcludedFromBackup(const char* path, bool flag)
{
    return SetExcludedFromBackup(path, flag);
}

const char* LudexGetAdvertisingIdentifier()
{
    // A text handed out stays valid: a new one is kept only when the answer changes, and the kept
    // one is answered while the framework gives nothing.
    const char*& kept = s_Caches.advertising;
    const plat::DeviceProfile& profile = plat::Device::GetProfile();
    if (!profile.advertisingIdentifier.empty() &&
        (kept == nullptr || std::strcmp(kept, profile.advertisingIdentifier.c_str()) != 0))
        kept = Keep(profile.advertisingIdentifier.c_str());
    return kept;
}

bool LudexIsAdTrackingEnabled()
{
    return plat::Device::GetProfile().advertisingTrackingEnabled;
}

const char* LudexGetVendorIdentifier()
{
    if (s_Caches.vendor == nullptr)
    {
        const core::string identifier = plat::Device::GetIdentifierForVendor();
        // An empty identifier is not kept: the caller gets null and the next call asks the device
        // again.
        if (!identifier.empty())
            s_Caches.vendor = Keep(identifier.c_str());
    }
    return s_Caches.vendor;
}

const char* LudexGetDeviceName()
{
    const plat::DeviceProfile& profile = plat::Device::GetProfile();
    // The same answersName flag decides for the device name, the system name and the system
    // version.
    return profile.answersName ? KeepOnce(s_Caches.deviceName, profile.name) : nullptr;
}

const char* LudexGetSystemName()
{
    const plat::DeviceProfile& profile = plat::Device::GetProfile();
    return profile.answersName ? KeepOnce(s_Caches.systemName, profile.systemName) : nullptr;
}

const char* LudexGetSystemVersion()
{
    const plat::DeviceProfile& profile = plat::Device::GetProfile();
    return profile.answersName ? KeepOnce(s_Caches.systemVersion, profile.systemVersion) : nullptr;
}

const char* LudexGetDeviceModel()
{
    return KeepOnce(s_Caches.model, plat::Device::GetProfile().model);
}

int LudexGetProcessorCount()
{
    if (s_Caches.processorCount < 0)
        s_Caches.processorCount = plat::Device::GetProcessorCount();
    return s_Caches.processorCount;
}

int LudexGetPhysicalMemoryMB()
{
    // Shifting by 20 divides by 1048576 and drops the remainder: 3221225472 bytes give 3072.
    return int(plat::Device::GetPhysicalMemoryBytes() >> 20);
}

const char* LudexGetSystemLanguage()
{
    if (s_Caches.language == nullptr)
    {
        const core::string& language = plat::Device::GetProfile().language;
        if (!language.empty())
            s_Caches.language = Keep(language.c_str());
    }
    return s_Caches.language;
}

const char* const* LudexGetFallbackFontOrder()
{
    if (!s_Caches.fontsOrdered)
    {
        FallbackFontOrderForLanguage(LudexGetSystemLanguage(), s_Caches.fonts);
        // Set even when the language was null, so the order chosen by the first call stays until
        // the caches are released.
        s_Caches.fontsOrdered = true;
    }
    return s_Caches.fonts;
}

int LudexGetDeviceGeneration()
{
    if (s_Caches.generation == 0)
        s_Caches.generation = DeviceGenerationFromModel(LudexGetDeviceModel());
    return s_Caches.generation;
}

bool LudexDeviceSupportsUpsideDown()
{
    return GenerationSupportsUpsideDown(LudexGetDeviceGeneration());
}

int LudexGetSupportedOrientationMask()
{
    return GenerationSupportedOrientationMask(LudexGetDeviceGeneration());
}

bool LudexDeviceHasStylusSupport()
{
    return GenerationHasStylusSupport(LudexGetDeviceGeneration());
}

bool LudexIsWideColorScreen()
{
    return plat::MainScreen().displayGamutP3;
}

float LudexGetScreenDPI()
{
    if (s_Caches.dpi < 0)
        s_Caches.dpi = float(ScreenDPIForGeneration(LudexGetDeviceGeneration()));
    return s_Caches.dpi;
}

bool LudexAbortOnScriptExceptionFlag()
{
    return false;
}

void ReleaseDeviceSettingsCaches()
{
    // A new text member of Caches has to join this list, or its copy is lost at the reset below.
    for (const char* text : {s_Caches.bundle, s_Caches.documents, s_Caches.library, s_Caches.caches, s_Caches.vendor,
             s_Caches.deviceName, s_Caches.systemName, s_Caches.systemVersion, s_Caches.model, s_Caches.language,
             s_Caches.advertising, s_Caches.launchScreenName})
        LUDEX_FREE(kMemBootstrap, const_cast<char*>(text));
    // Clears the freed pointers together with the numbers and flags, so no query can hand out a
    // freed text or an earlier answer.
    s_Caches = Caches();
}
