#include "Platform/UIKit/Device.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
    Mutex s_DeviceMutex;
    plat::DeviceProfile* s_Profile = nullptr;
    bool s_OrientationNotifications = false;
    core::string* s_VendorIdentifier = nullptr;
    core::string* s_VendorIdentifierFile = nullptr;
    core::string* s_Pasteboard = nullptr;
    int s_TrackingRequests = 0;
    plat::BundleInfo* s_MainBundleInfo = nullptr;

    plat::DeviceProfile& Profile()
    {
        if (s_Profile == nullptr)
            s_Profile = LUDEX_NEW(plat::DeviceProfile, kMemBootstrap)(plat::Device::DefaultProfile());
        return *s_Profile;
    }

    core::string& Stored(core::string*& slot)
    {
        if (slot == nullptr)
            slot = LUDEX_NEW(core::string, kMemBootstrap)(kMemBootstrap);
        return *slot;
    }

    bool IsUUID(const char* text)
    {
        for (int i = 0; i < 36; ++i)
        {
            const char c = text[i];
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return false;
        }
        return text[36] == 0 || text[36] == '\n';
    }

    // A new UUID in its upper-case text form.
    core::string MakeUUID()
    {
        uint8_t bytes[16];
        CreateUUIDBytes(bytes);
        char text[37];
        uuid_unparse_upper(bytes, text);
        return core::string(text);
    }

    // Empty when the file is missing or holds no identifier; notRegular when something other than a
    // regular file is there (it is left as it is).
    core::string ReadIdentifier(const core::string& path, bool& notRegular)
    {
        struct stat info;
        RegularFileStatus status;
        const int fd = OpenRegularFile(path.c_str(), info, status);
        notRegular = status == kRegularFileNotRegular;
        if (notRegular)
            LUDEX_LOG_WARNING("Vendor identifier file '%s' is not a regular file; it is not read", path.c_str());
        if (fd < 0)
            return core::string();
        char text[64] = {};
        size_t read = 0;
        while (read < sizeof(text) - 1)
        {
            const ssize_t n = ::read(fd, text + read, sizeof(text) - 1 - read);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            read += size_t(n);
        }
        ::close(fd);
        text[read] = 0;
        if (read >= 36 && IsUUID(text))
            return core::string(text, 36);
        return core::string();
    }

    // Temporary file, flushed, then renamed over the old one; a missing folder is no error.
    void WriteIdentifier(const core::string& path, const core::string& identifier)
    {
        std::string error;
        if (!WriteRegularFile(path.c_str(), identifier.c_str(), identifier.size(), error) && errno != ENOENT)
            LUDEX_LOG_WARNING("Vendor identifier file '%s' cannot be written (%s)", path.c_str(), error.c_str());
    }
}

namespace plat
{
    core::string Device::LanguageFromLocale(const char* locale)
    {
        if (locale == nullptr || locale[0] == 0 || core::string(locale) == "C" || core::string(locale) == "POSIX")
            return core::string();
        core::string language;
        for (const char* c = locale; *c && *c != '.' && *c != '@'; ++c)
            language.push_back(*c == '_' ? '-' : *c);
        return language;
    }

    DeviceProfile Device::DefaultProfile()
    {
        DeviceProfile profile;
        profile.model = "iPhone10,1";
        profile.name = "Ludex Player";
        profile.systemName = "iOS";
        profile.systemVersion = "13.0";
        const char* locale = getenv("LC_ALL");
        if (locale == nullptr || locale[0] == 0)
            locale = getenv("LANG");
        profile.language = LanguageFromLocale(locale);
        return profile;
    }

    const DeviceProfile& Device::GetProfile()
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        return Profile();
    }

    void Device::SetProfile(const DeviceProfile& profile)
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        Profile() = profile;
    }

    const BundleInfo& Bundle::GetMainBundleInfo()
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        if (s_MainBundleInfo == nullptr)
            s_MainBundleInfo = LUDEX_NEW(BundleInfo, kMemBootstrap)();
        return *s_MainBundleInfo;
    }

    void Bundle::SetMainBundleInfo(const BundleInfo& info)
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        if (s_MainBundleInfo == nullptr)
            s_MainBundleInfo = LUDEX_NEW(BundleInfo, kMemBootstrap)();
        *s_MainBundleInfo = info;
    }

    bool Device::IsGeneratingOrientationNotifications()
    {
        return s_OrientationNotifications;
    }

    void Device::BeginGeneratingOrientationNotifications()
    {
        s_OrientationNotifications = true;
    }

    void Device::EndGeneratingOrientationNotifications()
    {
        s_OrientationNotifications = false;
    }

    core::string Device::GetIdentifierForVendor()
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        core::string& identifier = Stored(s_VendorIdentifier);
        if (!identifier.empty())
            return identifier;
        const core::string& path = Stored(s_VendorIdentifierFile);
        bool notRegular = false;
        if (!path.empty())
            identifier = ReadIdentifier(path, notRegular);
        if (identifier.empty())
        {
            identifier = MakeUUID();
            if (!path.empty() && !identifier.empty() && !notRegular)
                WriteIdentifier(path, identifier);
        }
        return identifier;
    }

    void Device::SetIdentifierForVendorFile(const char* path)
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        Stored(s_VendorIdentifierFile) = path ? path : "";
        Stored(s_VendorIdentifier).clear();
    }

    int Device::GetProcessorCount()
    {
        return SystemInfo::GetProcessorCount();
    }

    uint64_t Device::GetPhysicalMemoryBytes()
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    }

    core::string Pasteboard::GetString()
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        return Stored(s_Pasteboard);
    }

    void Pasteboard::SetString(const char* text)
    {
        Mutex::AutoLock lock(s_DeviceMutex);
        Stored(s_Pasteboard) = text ? text : "";
    }

    void TrackingManager::RequestTrackingAuthorization(const std::function<void(int status)>& completion)
    {
        ++s_TrackingRequests;
        if (completion)
            completion(0);
    }

    int TrackingManager::GetRequestCount()
    {
        return s_TrackingRequests;
    }
}
