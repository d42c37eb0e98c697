// Arbitrary bytes through the openers of outside files: the first byte picks the reader (property
// list, preferences file, vendor identifier file) and what stands at the path (a regular file
// holding the rest of the bytes, a FIFO, a folder, nothing). A regular file reads as its bytes
// parse; anything else is refused at once, and the vendor identifier never replaces it. Shared by
// the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Device.h"

namespace opened_files_fuzz
{
    // The order matters: Run takes the first byte modulo kReaderCount as the reader, and Seeds
    // indexes its contents by the same values.
    enum Reader
    {
        kPropertyList,
        kPreferences,
        kVendorIdentifier,
        kReaderCount,
    };
    // Taken from the first byte after division by kReaderCount, modulo kKindCount.
    enum Kind
    {
        kRegular,
        kFifo,
        kFolder,
        kMissing,
        kKindCount,
    };

    // Stricter than a general UUID check: the hex digits must be upper case, and a 37th byte must
    // be a newline or NUL. Run uses it to decide when a file's identifier has to come back
    // unchanged.
    inline bool IsIdentifier(std::string_view text)
    {
        if (text.size() < 36 || (text.size() > 36 && text[36] != '\n' && text[36] != 0))
            return false;
        for (size_t i = 0; i < 36; ++i)
        {
            const char c = text[i];
            // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return false;
        }
        return true;
    }

    // Null when the checks hold, else what failed. Whatever is at path is replaced.
    inline const char* Run(const uint8_t* data, size_t size, const std::string& path)
    {
        // Without a first byte there is no reader or kind to pick.
        if (size == 0)
            return nullptr;
        // Byte 7 gives reader 7 % 3 = 1, the preferences file, and kind 7 / 3 % 4 = 2, a folder.
        // Values from 12 up repeat the same pairs.
        const Reader reader = Reader(data[0] % kReaderCount);
        const Kind kind = Kind(data[0] / kReaderCount % kKindCount);
        const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        std::error_code ec;
        // An earlier input may have left a file, FIFO or folder here. The error code overload
        // keeps a missing path from throwing.
        std::filesystem::remove_all(path, ec);
        std::filesystem::remove(path + ".tmp", ec);
        if (kind == kRegular)
        {
            FILE* file = std::fopen(path.c_str(), "wb");
            // Failing to set up the path is not a failed check, so the input is passed over.
            if (!file)
                return nullptr;
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        else if (kind == kFifo && ::mkfifo(path.c_str(), 0600) != 0)
            return nullptr;
        else if (kind == kFolder && ::mkdir(path.c_str(), 0700) != 0)
            return nullptr;

        if (reader == kPropertyList)
        {
            plat::PlistValue root, expected;
            std::string error, expectedError;
            const bool read = plat::ReadPropertyListFile(path.c_str(), root, error);
            // Only the two verdicts are compared, not the parsed values.
            if (kind == kRegular &&
                read != plat::ParsePropertyList(bytes.data(), bytes.size(), expected, expectedError))
                return "the file and its bytes parse differently";
            if (kind != kRegular && read)
                return "something not a regular file was read";
            // The two extra characters are the quotes, so the message must begin with the quoted
            // path.
            if (!read && error.compare(0, path.size() + 2, "'" + path + "'") != 0)
                return "the reason does not name the file";
        }
        else if (reader == kPreferences)
        {
            plat::UserDefaults& defaults = plat::UserDefaults::Standard();
            // The defaults object outlives a single input, so it is reset before the new file is
            // attached and again after the checks.
            defaults.Reset();
            defaults.SetStorageFile(path);
            plat::DefaultsDictionary expected;
            std::string error;
            // Values are compared only when the bytes parse on their own, and only from the file
            // to the store: extra stored keys are not reported.
            if (kind == kRegular && plat::ReadDefaultsFile(bytes.data(), bytes.size(), expected, error))
            {
                for (const auto& [key, value] : expected)
                {
                    plat::DefaultsValue stored;
                    if (!defaults.ObjectForKey(key, stored) || !(stored == value))
                        return "a stored value differs from the file's";
                }
            }
            defaults.Reset();
        }
        else
        {
            plat::Device::SetIdentifierForVendorFile(path.c_str());
            const core::string identifier = plat::Device::GetIdentifierForVendor();
            // The path is detached before the checks, so an early return does not leave it set for
            // the next input.
            plat::Device::SetIdentifierForVendorFile(nullptr);
            if (identifier.size() != 36)
                return "no identifier";
            // Only the first 36 characters count, which leaves out a trailing newline.
            if (kind == kRegular && IsIdentifier(bytes) &&
                std::string_view(identifier.c_str(), 36) != bytes.substr(0, 36))
                return "the stored identifier was not kept";
            struct stat info;
            // lstat looks at the entry itself, so a symbolic link put in place of the FIFO or
            // folder would be noticed.
            const bool there = ::lstat(path.c_str(), &info) == 0;
            if ((kind == kFifo && !(there && S_ISFIFO(info.st_mode))) ||
                (kind == kFolder && !(there && S_ISDIR(info.st_mode))))
                return "something not a regular file was replaced";
        }
        return nullptr;
    }

    // Gives one seed for each pair of kind and reader, twelve in all, with contents that suit the
    // reader.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        plat::DefaultsDictionary values;
        values["coins"] = plat::DefaultsValue::Integer(42);
        values["name"] = plat::DefaultsValue::String("rider\n");
        values["speed"] = plat::DefaultsValue::Real(0.25, 'f');
        const std::string contents[kReaderCount] = {
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PreferenceSpecifiers</key><array><dict>"
            "<key>Key</key><string>a</string><key>DefaultValue</key><true/></dict></array></dict></plist>",
            plat::WriteDefaultsFile(values),
            "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9\n",
        };
        std::vector<std::vector<uint8_t>> seeds;
        for (int kind = 0; kind < kKindCount; ++kind)
            for (int reader = 0; reader < kReaderCount; ++reader)
            {
                // The inverse of the split in Run: kind 1 and reader 2 give byte 5, which reads
                // back as 5 % 3 = 2 and 5 / 3 = 1.
                const std::string seed = char(kind * kReaderCount + reader) + contents[reader];
                seeds.emplace_back(seed.begin(), seed.end());
            }
        return seeds;
    }
}
