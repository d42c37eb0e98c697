// The application's user defaults: typed values under string keys, stored values kept apart from
// registered defaults. Numbers keep the type code they were made with ("cCiIsSlLqQ" integer kinds,
// "f" and "d" floats). Stored values persist in one file, read when the file is set and written
// by Synchronize atomically (temporary file, fsync, rename) over a regular file only. Registered
// defaults are never written.
// Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace plat
{
    struct DefaultsValue
    {
        enum Kind
        {
            kNumber,
            kString,
            // A registered default of another kind (data, date, array, dictionary): it is found
            // under its key but no typed getter reads it, and it is never stored.
            kOther,
        };
        Kind kind = kNumber;
        char typeCode = 'q';  // numbers only
        int64_t integer = 0;  // integer kinds
        double real = 0;      // "f" and "d"
        std::string text;     // strings

        static DefaultsValue Integer(int64_t value, char typeCode = 'q');
        static DefaultsValue Real(double value, char typeCode);
        static DefaultsValue String(std::string_view value);
        static DefaultsValue Other();
        bool IsIntegerKind() const;
        bool IsFloatKind() const;
        bool operator==(const DefaultsValue& other) const;
    };

    typedef std::map<std::string, DefaultsValue, std::less<>> DefaultsDictionary;

    // The preferences file: a header line, one line per value, and a trailer with the count that
    // tells a whole file from a cut one. Keys and strings are escaped so that any two distinct keys
    // stay distinct.
    std::string WriteDefaultsFile(const DefaultsDictionary& values);
    // False with a reason (and no values) when the file is damaged or cut short.
    bool ReadDefaultsFile(const char* data, size_t size, DefaultsDictionary& out, std::string& error);

    class UserDefaults
    {
    public:
        static UserDefaults& Standard();

        // Reads the stored values from the file (an empty path keeps them in memory only). A
        // missing file gives no values; a damaged or unreadable one, or anything but a regular file
        // (never waited on), gives none and a warning. A damaged file is renamed aside (".damaged")
        // by the first save, which does not replace it otherwise.
        void SetStorageFile(std::string_view path);
        std::string GetStorageFile() const;
        bool HasStorageFile() const;

        void SetInteger(std::string_view key, int64_t value);  // type "q"
        void SetFloat(std::string_view key, float value);      // type "f"
        void SetString(std::string_view key, std::string_view value);
        // A value of kind kOther is not stored.
        void SetObject(std::string_view key, const DefaultsValue& value);
        // The stored value, else the registered default; false when neither exists.
        bool ObjectForKey(std::string_view key, DefaultsValue& out) const;
        void RemoveObject(std::string_view key);
        // Replaces the registered defaults' entries of the same keys.
        void RegisterDefaults(const DefaultsDictionary& defaults);

        // Writes pending changes; false (logged) when the file cannot be written.
        bool Synchronize();

        // Forgets stored values, registered defaults and the file (tests).
        void Reset();
        // Called during Synchronize after the temporary file is written and flushed, before it
        // replaces the file (tests).
        static void SetSaveHook(void (*hook)(const char* temporaryPath));

    private:
        UserDefaults() = default;
    };
}
