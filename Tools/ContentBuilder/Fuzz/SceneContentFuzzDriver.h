// Arbitrary bytes as the one scene of a user's content folder, built by the content builder's own path (the reader,
// the scene's entries, the scene writer, the bundle's files). The build either writes the bundle or stops with an
// error naming the scene's file (and a line of it, when it names one); it never crashes, waits or grows without bound.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Testing/FuzzSupport.h"
#include "Tools/ContentBuilder/Fuzz/WorldSceneSample.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/UserGame.h"

namespace scene_content_fuzz
{
    inline fuzz_support::Seeds Seeds()
    {
        return {
            fuzz_support::Bytes(kWorldSceneSample),
            fuzz_support::Bytes(
                "camera sky=204060 size=5\n"
                "node Block scale=4\n"
                "  sprite sprite=white color=ff0000 order=2\n"
                "  collider w=1 h=1\n"
                "  rigidbody kinematic=true @body\n"
                "node Wheel x=1\n"
                "  circlecollider radius=0.5\n"
                "  rigidbody @wheel\n"
                "  wheeljoint wheel=body x=0.5\n"
                "  audiosource playOnAwake=false\n"),
            fuzz_support::Bytes(
                "canvas Hud order=0 @hud\n"
                "  rect Bar y=-60 w=710 h=96 anchor=top\n"
                "    text Coins text=\"say \\\"hi\\\"\" size=36 color=ffd54f/0.55\n"
                "  button Go w=100 h=40 color=ffffff label=Go labelSize=20\n"
                "in @hud\n"
                "  script CanvasAspectScaler\n"
                "eventsystem\n"),
        };
    }

    // A content folder of the scene list and the scene, and the bundle folder, under TMPDIR; made once.
    inline const std::filesystem::path& Folder()
    {
        static const std::filesystem::path folder = [] {
            const char* tmp = std::getenv("TMPDIR");
            std::filesystem::path path = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                ("ludex-scene-content-fuzz-" + std::to_string(getpid()));
            std::filesystem::create_directories(path / "Scenes");
            std::ofstream(path / "Scenes.content", std::ios::binary) << "assembly Game.dll\nscene Main\n";
            return path;
        }();
        return folder;
    }

    // Null when the build held to the rules; `error` (when given) receives the build's error, empty when it wrote the
    // bundle.
    inline const char* Run(const uint8_t* data, size_t size, std::string* buildError = nullptr)
    {
        static const bool started = [] {
            StartObjectModelForContent();
            return GameScenes::StartScripting();
        }();
        if (!started)
            return "the managed runtime did not start";
        const std::filesystem::path& folder = Folder();
        const std::string scene = (folder / "Scenes" / "Main.content").string();
        std::ofstream(scene, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        int lines = 1;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n' ? 1 : 0;
        // A copy: the folder changes below.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const std::string before = GameScenes::ContentFolder();
        GameScenes::SetContentFolder(folder.string());
        GameScenes::ClearContentError();
        std::string error;
        const bool written = GameBundle::Write((folder / "bundle").string(), PlayerDataPacking::kLooseFiles, error,
            &GameScenes::AddUserGame, false);
        GameScenes::SetContentFolder(before);
        // Refused content is the bundle's error; otherwise the files must have been written.
        if (!written && error != GameScenes::ContentError())
            return "the bundle's files were not written";
        error = GameScenes::ContentError();
        GameScenes::ClearContentError();
        if (buildError != nullptr)
            *buildError = error;
        if (error.empty())
            return nullptr;
        if (error.rfind(scene + ":", 0) != 0)
            return "an error that does not name the scene's file";
        // "file:line: reason" or "file: reason".
        const char* after = error.c_str() + scene.size() + 1;
        if (*after == ' ')
            return nullptr;
        const int line = std::atoi(after);
        if (line < 1 || line > lines)
            return "an error on a line the scene does not have";
        return nullptr;
    }
}
