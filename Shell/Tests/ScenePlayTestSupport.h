// A content-builder scene played by the player on Mesa's OpenGL ES, in a temporary folder of the test's
// own: the builder writes the bundle, the player plays it for some frames and writes each as a PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH)
#error "the player and content builder paths come from the build"
#endif

class ScenePlayTest : public testing::Test
{
protected:
    // The folder is named after `folderPrefix` and the process.
    explicit ScenePlayTest(const char* folderPrefix) : m_Prefix(folderPrefix) {}

    void SetUp() override
    {
        m_Root = std::filesystem::temp_directory_path() / (m_Prefix + std::to_string(getpid()));
        std::filesystem::create_directories(m_Root / "shots");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    static std::string ReadLog(const std::string& path)
    {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    // Builds the scene the builder's flag names and plays `frames` frames of `screenSize` square; `log`
    // gets the player's log. A failure fails the test; no OpenGL ES device skips it (check IsSkipped()).
    void BuildAndPlay(const char* builderFlag, int screenSize, int frames, std::string& log)
    {
        BuildAndPlay(std::vector<std::string>{builderFlag}, screenSize, frames, log);
    }
    // The same with several builder flags.
    void BuildAndPlay(const std::vector<std::string>& builderFlags, int screenSize, int frames, std::string& log)
    {
        const std::string bundle = (m_Root / "bundle").string();
        const std::string builderLog = (m_Root / "builder.log").string();
        std::vector<std::string> builder = {LUDEX_CONTENT_BUILDER_PATH, "--out", bundle};
        builder.insert(builder.end(), builderFlags.begin(), builderFlags.end());
        ASSERT_EQ(0, RunProgramToFile(builder, builderLog)) << ReadLog(builderLog);
        const std::string size = std::to_string(screenSize);
        const std::string playerLog = (m_Root / "player.log").string();
        ASSERT_EQ(0,
            RunProgramToFile({LUDEX_PLAYER_PATH, "--bundle", bundle, "--frames", std::to_string(frames), "--screen",
                                 size + "x" + size, "--screenshot", (m_Root / "shots/f%04d.png").string()},
                playerLog))
            << ReadLog(playerLog);
        log = ReadLog(playerLog);
        if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
            GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;
    }

    // The PNG the player wrote for the frame (counted from 1).
    std::string Shot(int frame) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "shots/f%04d.png", frame);
        return (m_Root / name).string();
    }

    std::filesystem::path m_Root;

private:
    std::string m_Prefix;
};
