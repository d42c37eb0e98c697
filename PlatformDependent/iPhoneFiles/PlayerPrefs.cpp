/*
 * Maps preference calls onto the shared user defaults and gathers the default values a settings
 * bundle declares. The typed calls go through PrefsStore, which points the defaults at the right
 * file the first time and again after the application id changes. Keys pass through
 * ToPreferenceKey both when written and when read, so the two sides agree. Registering bundle
 * defaults is a separate path: it walks the property lists, collects into one dictionary and
 * registers that in a single call.
 */
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"

#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegularFile.h"

namespace
{
    std::string* s_PrefsApplicationId = nullptr;
    // Cleared by SetPreferencesApplicationId and set by ReloadPlayerPrefsStorage; while false, the
    // next access through PrefsStore selects the storage file again.
    bool s_PrefsStorageReady = false;

    plat::UserDefaults& PrefsStore()
    {
        if (!s_PrefsStorageReady)
            ReloadPlayerPrefsStorage();
        return plat::UserDefaults::Standard();
    }

    // Integers, reals, booleans and strings are read back by the typed getters; data, dates, arrays
    // and dictionaries are registered too, so that the key exists, but no getter reads them.
    bool PrefsDefaultFromPlist(const plat::PlistValue& value, plat::DefaultsValue& out)
    {
        // Booleans and integers both become integer values and differ only in the type letter. An
        // empty value is refused, so its key is not registered at all.
        switch (value.type)
        {
            case plat::PlistValue::kBoolean: out = plat::DefaultsValue::Integer(value.integer, 'c'); return true;
            case plat::PlistValue::kInteger: out = plat::DefaultsValue::Integer(value.integer, 'q'); return true;
            case plat::PlistValue::kReal: out = plat::DefaultsValue::Real(value.real, 'd'); return true;
            case plat::PlistValue::kString: out = plat::DefaultsValue::String(value.text); return true;
            case plat::PlistValue::kNone: return false;
            default: out = plat::DefaultsValue::Other(); return true;
        }
    }

    // Depth first through child panes. Each file is read once, known by device and inode whatever
    // path names it, so a pane that names itself or an earlier pane ends; nesting and the number of
    // files are bounded.
    struct SettingsBundleWalk
    {
        std::string settingsBundle;
        plat::DefaultsDictionary defaults;
        std::set<std::pair<dev_t, ino_t>> visited;
        // Paths already opened, so that a name given again costs no open.
        std::set<std::string> named;
        bool warnedDepth = false;
        bool stopped = false;

        void Collect(const std::string& path, int depth)
        {
            // Once the file limit is hit, the callers up the stack still finish their own loops
            // and keep their remaining defaults, but each further pane returns here.
            if (stopped)
                return;
            // Root is depth 0, so a pane at depth 32 is read and one at 33 is not. The test comes
            // before the path is recorded, so a pane refused here can still be read if a shallower
            // one names it later.
            if (depth > kSettingsBundleMaxDepth)
            {
                if (!warnedDepth)
                    LUDEX_LOG_WARNING("Settings.bundle: child panes nested deeper than %d are not read ('%s')",
                        kSettingsBundleMaxDepth, path.c_str());
                warnedDepth = true;
                return;
            }
            if (!named.insert(path).second)
                return;
            struct stat info;
            RegularFileStatus status;
            // A file that cannot be opened is skipped without a warning unless it exists as
            // something other than a regular file, such as a FIFO or a folder.
            const int fd = OpenRegularFile(path.c_str(), info, status);
            if (fd < 0)
            {
                if (status == kRegularFileNotRegular)
                    LUDEX_LOG_WARNING("Settings.bundle: '%s' is not a regular file; it is not read", path.c_str());
                return;
            }
            // Catches what the path check cannot: if Pane2 is a link to Pane1, the paths differ
            // but device and inode match.
            if (visited.count({info.st_dev, info.st_ino}) != 0)
            {
                ::close(fd);
                return;
            }
            // Tested after the duplicate check, so naming a known file again does not use up the
            // limit. With 256 files visited, the next new one ends the walk.
            if (visited.size() >= size_t(kSettingsBundleMaxFiles))
            {
                LUDEX_LOG_WARNING("Settings.bundle: more than %d files; '%s' and later panes are not read",
                    kSettingsBundleMaxFiles, path.c_str());
                stopped = true;
                ::close(fd);
                return;
            }
            // Recorded before parsing, so a file that turns out to be malformed counts towards the
            // limit too.
            visited.insert({info.st_dev, info.st_ino});
            plat::PlistValue root;
            std::string error;
            // The descriptor is closed before any child pane is entered, so deep nesting does not
            // hold a chain of open files.
            const bool read = plat::ReadPropertyListFromDescriptor(fd, root, error);
            ::close(fd);
            if (!read)
                return;
            const plat::PlistValue* specifiers = root.Find("PreferenceSpecifiers");
            if (!specifiers || specifiers->type != plat::PlistValue::kArray)
                return;
            for (const plat::PlistValue& element : specifiers->elements)
            {
                const plat::PlistValue* key = element.Find("Key");
                const plat::PlistValue* value = element.Find("DefaultValue");
                plat::DefaultsValue converted;
                // A later value replaces an earlier one under the same key, in walk order. If Root
                // sets a key, then names a pane that sets it too, the pane wins; an entry in Root
                // after that pane wins over both.
                if (key && key->type == plat::PlistValue::kString && value && PrefsDefaultFromPlist(*value, converted))
                    defaults[key->text] = converted;
                const plat::PlistValue* type = element.Find("Type");
                if (!type || type->type != plat::PlistValue::kString || type->text != "PSChildPaneSpecifier")
                    continue;
                const plat::PlistValue* file = element.Find("File");
                // With separators refused, each pane is a file directly inside the settings bundle
                // folder, whichever pane names it: "Pane1" gives "Settings.bundle/Pane1.plist".
                if (!file || file->type != plat::PlistValue::kString || file->text.empty() ||
                    file->text.find('/') != std::string::npos)
                    continue;
                std::string child = settingsBundle;
                child.append("/").append(file->text).append(".plist");
                Collect(child, depth + 1);
            }
        }
    };
}

namespace PlayerPrefs
{
    bool SetInt(const core::string& key, int32_t value)
    {
        PrefsStore().SetInteger(ToPreferenceKey(key), value);
        return true;
    }

    bool SetFloat(const core::string& key, float value)
    {
        PrefsStore().SetFloat(ToPreferenceKey(key), value);
        return true;
    }

    bool SetString(const core::string& key, const core::string& value)
    {
        PrefsStore().SetString(ToPreferenceKey(key), value.view());
        return true;
    }

    int32_t GetInt(const core::string& key, int32_t defaultValue)
    {
        plat::DefaultsValue value;
        // A value of another kind is not converted; the caller gets the default, just as for a
        // missing key.
        if (!PrefsStore().ObjectForKey(ToPreferenceKey(key), value) || !value.IsIntegerKind())
            return defaultValue;
        // Keeps the low 32 bits instead of clamping: a stored 4294967295 comes back as -1, and
        // 4294967297 as 1.
        return int32_t(uint32_t(uint64_t(value.integer)));
    }

    float GetFloat(const core::string& key, float defaultValue)
    {
        plat::DefaultsValue value;
        if (!PrefsStore().ObjectForKey(ToPreferenceKey(key), value) || !value.IsFloatKind())
            return defaultValue;
        return float(value.real);
    }

    core::string GetString(const core::string& key, const core::string& defaultValue)
    {
        plat::DefaultsValue value;
        if (!PrefsStore().ObjectForKey(ToPreferenceKey(key), value) || value.kind != plat::DefaultsValue::kString)
            return core::string(defaultValue);
        return core::string(std::string_view(value.text));
    }

    bool HasKey(const core::string& key)
    {
        plat::DefaultsValue value;
        // The kind is not looked at, so this can be true for a key whose typed getter still
        // returns its default.
        return PrefsStore().ObjectForKey(ToPreferenceKey(key), value);
    }

    void DeleteKey(const core::string& key)
    {
        PrefsStore().RemoveObject(ToPreferenceKey(key));
    }

    void Save()
    {
        PrefsStore().Synchronize();
    }
}

std::string ToPreferenceKey(const core::string& key)
{
    std::string text(key.view());
    std::replace(text.begin(), text.end(), '@', '_');
    return text;
}

void RegisterSettingsBundleDefaults()
{
    // The visited sets and warning flags live in this local, so each call walks the bundle afresh.
    // Whatever was gathered before a limit stopped the walk is still registered.
    SettingsBundleWalk walk;
    walk.settingsBundle = GetBundlePath();
    walk.settingsBundle.append("/Settings.bundle");
    walk.Collect(walk.settingsBundle + "/Root.plist", 0);
    if (!walk.defaults.empty())
        plat::UserDefaults::Standard().RegisterDefaults(walk.defaults);
}

void SetPreferencesApplicationId(const char* applicationId)
{
    // Allocated on first use and kept for the rest of the process; later calls assign into the
    // same string.
    if (!s_PrefsApplicationId)
        s_PrefsApplicationId = new std::string();
    // The id names a file: a folder separator in it does not leave the folder.
    s_PrefsApplicationId->assign(applicationId ? applicationId : "");
    // "a/b" becomes "a_b", so the file stays directly in the Preferences folder.
    for (char& c : *s_PrefsApplicationId)
        c = c == '/' ? '_' : c;
    // A cleared id, like a null one, makes ReloadPlayerPrefsStorage use its built-in file name.
    if (*s_PrefsApplicationId == "." || *s_PrefsApplicationId == "..")
        s_PrefsApplicationId->clear();
    // Nothing is read here; the new file is picked up at the next preference access.
    s_PrefsStorageReady = false;
}

void ReloadPlayerPrefsStorage()
{
    // Set even when no library folder is found, so that case is not retried on each access, only
    // after an id change or a direct call.
    s_PrefsStorageReady = true;
    const core::string library = GetUserLibraryFolder();
    if (library.empty())
    {
        plat::UserDefaults::Standard().SetStorageFile("");
        return;
    }
    std::string path(library.view());
    path.append("/Preferences/");
    path.append(s_PrefsApplicationId && !s_PrefsApplicationId->empty() ? *s_PrefsApplicationId : "ludex3d.player");
    path.append(".prefs");
    plat::UserDefaults::Standard().SetStorageFile(path);
}
