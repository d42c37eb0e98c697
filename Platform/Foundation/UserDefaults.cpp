/*
 * Keeps typed preference values in memory and mirrors them to one text file. Every UserDefaults
 * method works on a single process-wide state under its mutex: setters change the stored
 * dictionary and mark it dirty, and lookups fall back from stored values to registered ones.
 * Setting the storage file parses it line by line into the stored dictionary. Synchronize turns
 * that dictionary back into text and replaces the file, but only if something changed. The path
 * has to be set before values are changed, because setting it discards whatever was stored in
 * memory.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegularFile.h"

namespace plat
{
    namespace
    {
        const char kDefaultsHeader[] = "LudexPreferences 1\n";
        // Searched with strchr, which also matches the terminating zero, so callers rule out a
        // '\0' code first.
        const char kDefaultsIntegerCodes[] = "cCiIsSlLqQ";
        const char kDefaultsStringCode = '$';

        // Everything here is read and written with the mutex held. The dirty flag means stored
        // differs from what was last loaded or saved; registered defaults never affect it.
        struct DefaultsState
        {
            Mutex mutex;
            DefaultsDictionary stored;
            DefaultsDictionary registered;
            std::string path;
            bool dirty = false;
            // The file at path was refused as damaged and is still there.
            bool damaged = false;
        };

        // The state is allocated once and never destroyed, so code that runs during static
        // destruction can still use the defaults.
        DefaultsState& Defaults()
        {
            static DefaultsState* state = new DefaultsState();
            return *state;
        }

        // Passed on to the file writer by Synchronize, which holds the state mutex for the whole
        // save.
        void (*s_DefaultsSaveHook)(const char*) = nullptr;

        // A space separates the fields of a line and a newline ends it, so neither may appear raw
        // in a key or string; '%' starts an escape. Bytes from 0x80 up pass unchanged, which
        // leaves UTF-8 text readable.
        bool DefaultsNeedsEscape(unsigned char c)
        {
            return c <= 0x20 || c == 0x7F || c == '%';
        }

        // Appends to out without clearing it, so a line can be built in place. For example "a b%"
        // becomes "a%20b%25".
        void DefaultsEscape(std::string& out, std::string_view text)
        {
            static const char kHex[] = "0123456789ABCDEF";
            for (char ch : text)
            {
                const unsigned char c = static_cast<unsigned char>(ch);
                if (DefaultsNeedsEscape(c))
                {
                    out.push_back('%');
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                }
                else
                    out.push_back(ch);
            }
        }

        // Lowercase digits give -1 on purpose of the single encoding: the writer only produces
        // uppercase ones.
        int DefaultsHexDigit(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Only the escaped form of each byte is accepted, so every text has one encoding.
        bool DefaultsUnescape(std::string_view text, std::string& out)
        {
            out.clear();
            for (size_t i = 0; i < text.size(); ++i)
            {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (c != '%')
                {
                    // A raw byte that should have been escaped means the line was not produced by
                    // DefaultsEscape. This also catches a second space in an entry, since the
                    // value is everything after the first one.
                    if (DefaultsNeedsEscape(c))
                        return false;
                    out.push_back(char(c));
                    continue;
                }
                // Both digits must be inside the text: "%20" has size 3 and passes at i = 0, while
                // "%2" has size 2 and fails.
                if (i + 2 >= text.size())
                    return false;
                const int hi = DefaultsHexDigit(text[i + 1]), lo = DefaultsHexDigit(text[i + 2]);
                // An escape of a byte that needs none is refused too: "%41" would be a second
                // spelling of "A".
                if (hi < 0 || lo < 0 || !DefaultsNeedsEscape(static_cast<unsigned char>(hi * 16 + lo)))
                    return false;
                out.push_back(char(hi * 16 + lo));
                // Skips the two digits; the loop's own increment steps over the '%'.
                i += 2;
            }
            return true;
        }

        // Parses "code key value", such as "q volume 7", and adds the entry to out. On failure it
        // sets error and leaves out as it was, so the caller has to drop the entries of earlier
        // lines.
        bool DefaultsParseLine(std::string_view line, DefaultsDictionary& out, std::string& error)
        {
            // Three characters is the shortest entry: a code and two spaces, which is an empty
            // string under an empty key.
            if (line.size() < 3 || line[1] != ' ')
                return (error = "malformed entry"), false;
            const char code = line[0];
            line.remove_prefix(2);
            const size_t space = line.find(' ');
            if (space == std::string_view::npos)
                return (error = "entry without a value"), false;
            std::string key, value;
            if (!DefaultsUnescape(line.substr(0, space), key) || !DefaultsUnescape(line.substr(space + 1), value))
                return (error = "bad escape"), false;
            DefaultsValue parsed;
            if (code == kDefaultsStringCode)
                parsed = DefaultsValue::String(value);
            else if (code != '\0' && std::strchr(kDefaultsIntegerCodes, code))
            {
                char* stop = nullptr;
                // strtoll leaves errno alone on success, so an old ERANGE would otherwise make a
                // good number look out of range.
                errno = 0;
                const long long number = std::strtoll(value.c_str(), &stop, 10);
                // An empty text would parse as 0, and trailing characters would be dropped
                // silently, so both are refused. 9223372036854775808 is one past the largest value
                // and fails through ERANGE.
                if (value.empty() || *stop != '\0' || errno == ERANGE)
                    return (error = "bad integer"), false;
                parsed = DefaultsValue::Integer(number, code);
            }
            else if (code == 'f' || code == 'd')
            {
                char* stop = nullptr;
                const double number = std::strtod(value.c_str(), &stop);
                if (value.empty() || *stop != '\0')
                    return (error = "bad number"), false;
                // An 'f' value is narrowed to float precision again, so it compares bit for bit
                // with one made by SetFloat.
                parsed = DefaultsValue::Real(code == 'f' ? double(float(number)) : number, code);
            }
            else
                return (error = "unknown value type"), false;
            // emplace does not overwrite, so a key that occurs twice makes the file damaged
            // instead of letting one line win.
            if (!out.emplace(std::move(key), std::move(parsed)).second)
                return (error = "repeated key"), false;
            return true;
        }

        // Moves a damaged file out of the way of the next save under a name no other file has
        // (".damaged", then ".damaged-2" ...), so that its values can still be recovered.
        bool DefaultsKeepDamagedFile(const std::string& path)
        {
            for (int attempt = 1; attempt <= 100; ++attempt)
            {
                std::string kept = path + ".damaged";
                if (attempt > 1)
                    kept += "-" + std::to_string(attempt);
                struct stat info;
                // lstat does not follow links, so even a dangling symbolic link counts as a taken
                // name. The check matters because rename would replace an existing file.
                if (::lstat(kept.c_str(), &info) == 0)
                {
                    // Gives the final log message a reason if all 100 names turn out to be taken.
                    errno = EEXIST;
                    continue;
                }
                // Only ENOENT shows that the name is free; after any other error nothing is known
                // about it, so the search ends.
                if (errno != ENOENT)
                    break;
                if (::rename(path.c_str(), kept.c_str()) != 0)
                {
                    if (errno == ENOENT)
                        return true;  // gone already: nothing to keep
                    break;
                }
                LUDEX_LOG_WARNING("Preferences file '%s' was damaged; it is kept as '%s'", path.c_str(), kept.c_str());
                return true;
            }
            LUDEX_LOG_ERROR("Damaged preferences file '%s' cannot be kept aside (%s); it is not replaced", path.c_str(),
                std::strerror(errno));
            return false;
        }

        // The folders on the way, then the file written whole (temporary file, fsync, rename).
        bool DefaultsSaveFile(const std::string& path, const std::string& bytes, std::string& error)
        {
            const size_t slash = path.rfind('/');
            // A bare file name belongs to the current folder, and "/name" to the root, where
            // cutting at the slash would leave an empty folder.
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            // Creates parents from the outside in: for "a/b/prefs" it makes "a", then "a/b".
            // Starting at 1 skips the leading slash of an absolute path. The results of mkdir are
            // ignored because the folders usually exist; a folder that is really missing makes the
            // write below fail.
            for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
                ::mkdir(folder.substr(0, at).c_str(), 0700);
            ::mkdir(folder.c_str(), 0700);
            return WriteRegularFile(path.c_str(), bytes.data(), bytes.size(), error, 0600, s_DefaultsSaveHook);
        }
    }

    // The code is not checked here. It must be one of kDefaultsIntegerCodes, because the reader
    // rejects a whole file over one line with an unknown code.
    DefaultsValue DefaultsValue::Integer(int64_t value, char typeCode)
    {
        DefaultsValue v;
        v.kind = kNumber;
        v.typeCode = typeCode;
        v.integer = value;
        return v;
    }

    // The code must be 'f' or 'd'. With any other, comparing and writing would use the integer
    // field, which stays 0.
    DefaultsValue DefaultsValue::Real(double value, char typeCode)
    {
        DefaultsValue v;
        v.kind = kNumber;
        v.typeCode = typeCode;
        v.real = value;
        return v;
    }

    DefaultsValue DefaultsValue::String(std::string_view value)
    {
        DefaultsValue v;
        v.kind = kString;
        v.text.assign(value.data(), value.size());
        return v;
    }

    DefaultsValue DefaultsValue::Other()
    {
        DefaultsValue v;
        v.kind = kOther;
        return v;
    }

    bool DefaultsValue::IsIntegerKind() const
    {
        return kind == kNumber && typeCode != '\0' && std::strchr(kDefaultsIntegerCodes, typeCode) != nullptr;
    }

    bool DefaultsValue::IsFloatKind() const
    {
        return kind == kNumber && (typeCode == 'f' || typeCode == 'd');
    }

    bool DefaultsValue::operator==(const DefaultsValue& other) const
    {
        if (kind != other.kind)
            return false;
        // Values of this kind carry no content to compare, so any two are equal.
        if (kind == kOther)
            return true;
        if (kind == kString)
            return text == other.text;
        // The code is part of the value: 1 stored as 'i' and 1 stored as 'q' differ, and replacing
        // one with the other is a change to save.
        if (typeCode != other.typeCode)
            return false;
        // Bit for bit, so a stored NaN or -0 counts as unchanged only when it is the same value.
        if (!IsFloatKind())
            return integer == other.integer;
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        return std::memcmp(&real, &other.real, sizeof(real)) == 0;
    }

    // Entries come out in the map's key order, so equal dictionaries give identical bytes.
    std::string WriteDefaultsFile(const DefaultsDictionary& values)
    {
        std::string out = kDefaultsHeader;
        char number[64];
        size_t written = 0;
        for (const auto& [key, value] : values)
        {
            if (value.kind == DefaultsValue::kOther)
                continue;
            // Counts the lines written rather than values.size(), since skipped kinds would make
            // the trailer disagree with what the reader finds.
            ++written;
            out.push_back(value.kind == DefaultsValue::kString ? kDefaultsStringCode : value.typeCode);
            out.push_back(' ');
            DefaultsEscape(out, key);
            out.push_back(' ');
            if (value.kind == DefaultsValue::kString)
                DefaultsEscape(out, value.text);
            else
            {
                // "%a" prints the double in hexadecimal, which strtod reads back exactly; a short
                // decimal form could change the last bits.
                if (value.IsFloatKind())
                    std::snprintf(number, sizeof(number), "%a", value.real);
                else
                    std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(value.integer));
                out.append(number);
            }
            out.push_back('\n');
        }
        std::snprintf(number, sizeof(number), "end %zu\n", written);
        out.append(number);
        return out;
    }

    // Reads lines until the trailer, which is the only way to succeed. Every failure path empties
    // out, so a caller never sees part of a file.
    bool ReadDefaultsFile(const char* data, size_t size, DefaultsDictionary& out, std::string& error)
    {
        out.clear();
        std::string_view text(data, size);
        const size_t headerSize = sizeof(kDefaultsHeader) - 1;
        if (text.substr(0, headerSize) != kDefaultsHeader)
            return (error = "not a preferences file"), false;
        text.remove_prefix(headerSize);
        for (;;)
        {
            const size_t newline = text.find('\n');
            // Each line, the trailer included, must end in a newline. A file cut inside "end 12"
            // is therefore caught here even if it stops at "end 1".
            if (newline == std::string_view::npos)
            {
                out.clear();
                error = "file is cut short";
                return false;
            }
            const std::string_view line = text.substr(0, newline);
            text.remove_prefix(newline + 1);
            // No entry can be mistaken for the trailer, because entries have a space as their
            // second character.
            if (line.substr(0, 4) == "end ")
            {
                char expected[32];
                std::snprintf(expected, sizeof(expected), "%zu", out.size());
                // The count is compared as text, so "end 02" does not match two entries, and
                // nothing may follow the trailer.
                if (line.substr(4) != expected || !text.empty())
                {
                    out.clear();
                    error = "entry count does not match";
                    return false;
                }
                return true;
            }
            if (!DefaultsParseLine(line, out, error))
            {
                out.clear();
                return false;
            }
        }
    }

    UserDefaults& UserDefaults::Standard()
    {
        // The object itself holds no data; all of it lives in the shared state.
        static UserDefaults defaults;
        return defaults;
    }

    void UserDefaults::SetStorageFile(std::string_view path)
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        s.path.assign(path.data(), path.size());
        // Unsaved changes for the previous path are dropped, not written, so call Synchronize
        // before switching files. Registered defaults stay.
        s.stored.clear();
        s.dirty = false;
        s.damaged = false;
        if (s.path.empty())
            return;
        struct stat info;
        RegularFileStatus status;
        const int fd = OpenRegularFile(s.path.c_str(), info, status);
        if (fd < 0)
        {
            if (status == kRegularFileNotRegular)
                LUDEX_LOG_WARNING("Preferences file '%s' is not a regular file; using default values", s.path.c_str());
            else if (status == kRegularFileError)
                LUDEX_LOG_WARNING("Preferences file '%s' cannot be opened (%s); using default values", s.path.c_str(),
                    std::strerror(errno));
            return;
        }
        std::string bytes;
        bool tooLarge = false;
        const bool readError = !ReadToEnd(fd, bytes, SIZE_MAX, tooLarge);
        // Saved at once because close may change errno before the message is built.
        const int readErrno = errno;
        ::close(fd);
        std::string error = readError ? std::strerror(readErrno) : "";
        if (readError || !ReadDefaultsFile(bytes.data(), bytes.size(), s.stored, error))
        {
            s.stored.clear();
            // Makes the first save move the file aside before writing. Until a value changes,
            // Synchronize does nothing and the file stays where it is.
            s.damaged = true;
            LUDEX_LOG_WARNING("Preferences file '%s' is damaged (%s); using default values", s.path.c_str(),
                error.c_str());
        }
    }

    std::string UserDefaults::GetStorageFile() const
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        return s.path;
    }

    bool UserDefaults::HasStorageFile() const
    {
        // Tells whether a path is set, not whether a file exists there.
        return !GetStorageFile().empty();
    }

    void UserDefaults::SetInteger(std::string_view key, int64_t value)
    {
        SetObject(key, DefaultsValue::Integer(value));
    }

    void UserDefaults::SetFloat(std::string_view key, float value)
    {
        SetObject(key, DefaultsValue::Real(value, 'f'));
    }

    void UserDefaults::SetString(std::string_view key, std::string_view value)
    {
        SetObject(key, DefaultsValue::String(value));
    }

    void UserDefaults::SetObject(std::string_view key, const DefaultsValue& value)
    {
        if (value.kind == DefaultsValue::kOther)
            return;
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        auto found = s.stored.find(key);
        if (found == s.stored.end())
            s.stored.emplace(std::string(key), value);
        else if (found->second == value)
            return;
        else
            found->second = value;
        s.dirty = true;
    }

    // A stored value hides a registered one even if their types differ. When neither exists, out
    // is left untouched.
    bool UserDefaults::ObjectForKey(std::string_view key, DefaultsValue& out) const
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        auto found = s.stored.find(key);
        if (found == s.stored.end())
        {
            found = s.registered.find(key);
            if (found == s.registered.end())
                return false;
        }
        out = found->second;
        return true;
    }

    // A registered default under the same key becomes visible again. Removing a key that is not
    // stored leaves nothing to save.
    void UserDefaults::RemoveObject(std::string_view key)
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        auto found = s.stored.find(key);
        if (found == s.stored.end())
            return;
        s.stored.erase(found);
        s.dirty = true;
    }

    void UserDefaults::RegisterDefaults(const DefaultsDictionary& defaults)
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        for (const auto& [key, value] : defaults)
            s.registered[key] = value;
    }

    // The mutex is held during the disk work, so other threads wait until the save ends. On
    // failure the dirty flag stays set and a later call tries again.
    bool UserDefaults::Synchronize()
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        if (!s.dirty || s.path.empty())
            return true;
        // The old file has to be moved first, since the save would replace it; if it cannot be
        // moved, nothing is written.
        if (s.damaged && !DefaultsKeepDamagedFile(s.path))
            return false;
        // Cleared before the write, because the damaged file is gone from this path even if the
        // save then fails.
        s.damaged = false;
        std::string error;
        if (!DefaultsSaveFile(s.path, WriteDefaultsFile(s.stored), error))
        {
            LUDEX_LOG_ERROR("Failed to save preferences to '%s': %s", s.path.c_str(), error.c_str());
            return false;
        }
        s.dirty = false;
        return true;
    }

    // Works on memory only: the file on disk and the save hook remain, and unsaved changes are
    // lost.
    void UserDefaults::Reset()
    {
        DefaultsState& s = Defaults();
        Mutex::AutoLock lock(s.mutex);
        s.stored.clear();
        s.registered.clear();
        s.path.clear();
        s.dirty = false;
        s.damaged = false;
    }

    void UserDefaults::SetSaveHook(void (*hook)(const char*))
    {
        s_DefaultsSaveHook = hook;
    }
}
