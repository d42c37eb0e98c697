// Arbitrary bytes as a "boot.config" file read with BootConfigData::InitFromFile and command-line
// arguments. Without NUL bytes, the file must give the same keys and values as its text given to
// InitFromText (both sides of the stack-buffer size included), and the arguments must win over the
// file. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Utilities/BootConfig.h"

namespace boot_config_file_fuzz
{
    // Pieces of the text between "=" and line ends, as keys to ask both readings about.
    inline std::vector<std::string> ProbeKeys(std::string_view text)
    {
        std::vector<std::string> keys;
        std::string key;
        for (size_t i = 0; i <= text.size() && keys.size() < 64; ++i)
        {
            const char c = i < text.size() ? text[i] : '\n';
            if (c == '=' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            {
                const size_t first = key.find_first_not_of(" \t");
                const size_t last = key.find_last_not_of(" \t");
                if (first != std::string::npos)
                    keys.push_back(key.substr(first, last - first + 1));
                key.clear();
            }
            else
                key += c;
        }
        keys.push_back("");
        return keys;
    }

    // Null when the checks hold, else what failed. The file at path is overwritten.
    inline const char* Run(const uint8_t* data, size_t size, const char* path)
    {
        FILE* file = std::fopen(path, "wb");
        if (!file)
            return nullptr;
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);

        const char* const argv[] = {"-batchmode", "-key", "argvalue", "-7"};
        const int argc = int(sizeof(argv) / sizeof(argv[0]));
        BootConfigData fromFile;
        if (!fromFile.InitFromFile(argv, argc, path))
            return "a readable file was refused";
        if (!fromFile.HasKey("batchmode") || fromFile.GetValueCount("batchmode") != 0 ||
            fromFile.GetValueCount("key") != 2 || std::strcmp(fromFile.GetValue("key"), "argvalue") != 0 ||
            std::strcmp(fromFile.GetValue("key", 1), "-7") != 0)
            return "the arguments did not win over the file";

        const std::string_view text(reinterpret_cast<const char*>(data), size);
        if (text.find('\0') != std::string_view::npos)
            return nullptr;
        BootConfigData fromText;
        fromText.InitFromText(argv, argc, std::string(text).c_str());
        for (const std::string& key : ProbeKeys(text))
        {
            if (fromFile.HasKey(key.c_str()) != fromText.HasKey(key.c_str()))
                return "the file and its text hold different keys";
            const size_t count = fromFile.GetValueCount(key.c_str());
            if (count != fromText.GetValueCount(key.c_str()))
                return "the file and its text hold different numbers of values";
            for (size_t i = 0; i < count; ++i)
            {
                const char* a = fromFile.GetValue(key.c_str(), i);
                const char* b = fromText.GetValue(key.c_str(), i);
                if (!a || !b || std::strcmp(a, b) != 0)
                    return "the file and its text hold different values";
            }
            BootConfigParameter<int32_t>(key.c_str(), 0, &fromFile).Get();
            BootConfigParameter<bool>(key.c_str(), false, &fromFile).Get();
        }
        return nullptr;
    }

    // A player's file, blank and key-only lines, and files around the stack-buffer size.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
        std::vector<std::vector<uint8_t>> seeds = {
            bytes("gfx-enable-gfx-jobs=1\ngfx-enable-native-gfx-jobs=\nwait-for-native-debugger=0\n"
                  "scripting-runtime-version=latest\npreload-manager-thread-stack-size=524288\n"),
            bytes("\n\n  headless\r\nKey = spaced value \t\nkey=second\n=value without key\nlast-line-without-end"),
        };
        for (size_t length : {BootConfigData::kStackBufferSize - 1, BootConfigData::kStackBufferSize + 1})
        {
            std::string text;
            for (int i = 0; text.size() < length; ++i)
                text += "k" + std::to_string(i % 50) + "=v" + std::to_string(i) + "\n";
            text.resize(length);
            seeds.push_back(bytes(text));
        }
        return seeds;
    }
}
