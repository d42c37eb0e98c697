// Shared by fuzz_ArchivedEventsFuzz and its mutation test: the input is split at '\x01' into the
// "e", "s", "g" and "p" files of one archived container, which is then loaded with a small chunk
// buffer, sent through the name helpers and archived again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Modules/Analytics/Dispatcher/EventContainer.h"

namespace ArchiveFuzz
{
    inline std::filesystem::path Folder()
    {
        return std::filesystem::temp_directory_path() / ("ludex-archive-fuzz-" + std::to_string(::getpid()));
    }

    // False when the loaded container breaks what a reader relies on.
    inline bool RunArchiveFuzzInput(const uint8_t* data, size_t size)
    {
        const std::string input(reinterpret_cast<const char*>(data), size);
        std::string parts[4];
        size_t part = 0;
        for (char c : input)
        {
            if (c == '\x01' && part < 3)
                ++part;
            else
                parts[part] += c;
        }
        const std::filesystem::path archive = Folder();
        std::error_code error;
        std::filesystem::remove_all(archive, error);
        const std::filesystem::path folder = archive / "1700000000.0000abcd";
        std::filesystem::create_directories(folder, error);
        const char* files[] = {"e", "s", "g", "p"};
        for (int i = 0; i < 4; ++i)
            std::ofstream(folder / files[i], std::ios::binary) << parts[i];
        EventContainer container;
        container.SetFolder(core::string(archive.c_str()));
        char buffer[7];
        const core::string folderName(folder.filename().c_str());
        const bool loaded = container.Load(folderName, buffer, sizeof(buffer));
        size_t newlines = 0;
        for (char c : parts[0])
            newlines += c == '\n';
        bool ok = container.GetEventCount() <= newlines &&
            container.GetRecord().flags.size() == container.GetEventCount();
        GetContainerSessionHash(folderName);
        ContainerSortKey(folderName);
        uint32_t second;
        uint16_t counter;
        ParseContainerId(folderName, second, counter);
        if (loaded)
        {
            // Written again into a fresh archive: files are rewritten in place, never shortened.
            container.SetFolder(core::string((archive / "again").c_str()));
            std::filesystem::create_directories(archive / "again", error);
            container.headerDirty = true;
            ok = ok && container.Archive();
            // Nothing to send (no event, no session) need not load again.
            EventContainer again;
            again.SetFolder(container.GetFolder());
            const bool loadedAgain = again.Load(container.GetName(), buffer, sizeof(buffer));
            const bool holdsSomething = container.GetEventCount() != 0 || !container.GetSession().empty();
            ok = ok && (loadedAgain || !holdsSomething) && again.GetRecord().events == container.GetRecord().events &&
                again.GetRecord().flags == container.GetRecord().flags;
        }
        std::filesystem::remove_all(archive, error);
        return ok;
    }
}
