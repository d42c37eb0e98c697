// The preferences store: integer, float and string values that scripts keep between runs, over the
// application's user defaults. Stored values live in one file per application id in the user
// library folder ("Library/Preferences/<id>.prefs"), resolved on first use. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/String.h"

namespace PlayerPrefs
{
    // The setters always succeed.
    bool SetInt(const core::string& key, int32_t value);
    bool SetFloat(const core::string& key, float value);
    bool SetString(const core::string& key, const core::string& value);
    // The stored value of an integer kind, else the default.
    int32_t GetInt(const core::string& key, int32_t defaultValue = 0);
    // The stored value of a float kind, else the default.
    float GetFloat(const core::string& key, float defaultValue = 0.0f);
    core::string GetString(const core::string& key, const core::string& defaultValue = core::string());
    // Whether a stored value or a registered default exists under the key.
    bool HasKey(const core::string& key);
    void DeleteKey(const core::string& key);
    // Writes pending changes now; a failure is logged.
    void Save();
}

// The key under which the user defaults keep a preference: every "@" becomes "_", so "a@b" and
// "a_b" name the same entry (the stored files of the platform's players rely on it).
std::string ToPreferenceKey(const core::string& key);

// Registers the defaults that the bundle's "Settings.bundle" declares in "Root.plist" and the
// child panes it names. Panes nested deeper than the first limit, and files past the second, are
// left out with a warning.
void RegisterSettingsBundleDefaults();
const int kSettingsBundleMaxDepth = 32;
const int kSettingsBundleMaxFiles = 256;

// The application id that names the preferences file.
void SetPreferencesApplicationId(const char* applicationId);
// Points the store at the file for the current user library folder and application id and reads
// it (also done on first use).
void ReloadPlayerPrefsStorage();
