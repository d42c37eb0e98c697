// Arbitrary bytes as the files of a bundle's "Settings.bundle", read by
// RegisterSettingsBundleDefaults. The bytes are cut at 0x1E into "Root", "Pane1".."Pane5"; a piece
// "->N" makes that file a link to file N instead. "Pipe" (a FIFO) and "Folder" (a folder) are there
// too for panes to name. Every walk must end without blocking or crashing.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"

namespace settings_bundle_fuzz
{
    const char kSeparator = '\x1E';
    const int kFiles = 6;

    inline std::string FileName(int i)
    {
        return i == 0 ? "Root" : "Pane" + std::to_string(i);
    }

    // The FIFO panes may name; a reader that blocks on it hangs.
    inline std::string PipePath(const std::string& bundle)
    {
        return bundle + "/Settings.bundle/Pipe.plist";
    }

    // Writes the files into the bundle folder's "Settings.bundle" and walks them.
    inline void Run(const uint8_t* data, size_t size, const std::string& bundle)
    {
        const std::string folder = bundle + "/Settings.bundle";
        std::error_code ec;
        std::filesystem::create_directories(folder + "/Folder.plist", ec);
        ::mkfifo(PipePath(bundle).c_str(), 0600);
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string path = folder + "/" + FileName(i) + ".plist";
            std::filesystem::remove(path, ec);
            if (start > text.size())
                continue;
            const size_t end = std::min(text.find(kSeparator, start), text.size());
            const std::string_view piece = text.substr(start, end - start);
            start = end + 1;
            if (piece.size() == 3 && piece.substr(0, 2) == "->" && piece[2] >= '0' && piece[2] < '0' + kFiles)
            {
                std::filesystem::create_symlink(FileName(piece[2] - '0') + ".plist", path, ec);
                continue;
            }
            if (FILE* file = std::fopen(path.c_str(), "wb"))
            {
                if (!piece.empty())
                    std::fwrite(piece.data(), 1, piece.size(), file);
                std::fclose(file);
            }
        }

        plat::UserDefaults::Standard().Reset();
        SetBundlePath(bundle.c_str());
        RegisterSettingsBundleDefaults();
        plat::UserDefaults::Standard().Reset();
    }

    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        auto plist = [](const std::string& specifiers) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>PreferenceSpecifiers</key><array>" +
                specifiers + "</array></dict></plist>\n";
        };
        auto pane = [](const char* file) {
            return std::string("<dict><key>Type</key><string>PSChildPaneSpecifier</string><key>File</key><string>") +
                file + "</string></dict>";
        };
        auto toggle = [](const char* key, const char* value) {
            return std::string("<dict><key>Type</key><string>PSToggleSwitchSpecifier</string><key>Key</key><string>") +
                key + "</string><key>DefaultValue</key>" + value + "</dict>";
        };
        auto join = [](const std::vector<std::string>& files) {
            std::string out;
            for (size_t i = 0; i < files.size(); ++i)
                out += (i ? std::string(1, kSeparator) : std::string()) + files[i];
            return std::vector<uint8_t>(out.begin(), out.end());
        };
        return {
            join({plist(toggle("sound", "<true/>") + pane("Pane1") + pane("Pipe") + pane("Folder") + pane("Pane2")),
                plist(toggle("volume", "<real>0.5</real>") + pane("Pane2") + pane("Root")), "->1",
                plist(toggle("name", "<string>rider</string>") + pane("Pane4")), plist(pane("Pane3")), "->0"}),
            join({plist(pane("Pane1") + pane("Pane1") + toggle("level", "<integer>3</integer>")),
                plist(pane("Pane2") + toggle("a", "<false/>")), plist(pane("Pane3")), plist(pane("Pane4")),
                plist(pane("Pane5")), plist(pane("Root") + pane("Pane5") + toggle("deep", "<integer>-1</integer>"))}),
        };
    }
}
