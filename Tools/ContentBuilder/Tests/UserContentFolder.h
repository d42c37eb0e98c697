// A user's content folder of a test's own under the temporary folder, the builder's content folder while the test
// runs; and the files a build wrote into a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/SceneContent.h"

namespace user_content_tests
{
    // Every file below the folder with its bytes, by its path from the folder.
    inline std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                files[entry.path().lexically_relative(folder).string()] = bytes.str();
            }
        return files;
    }

    // The folder (named after the test's kind and the process) holds an empty "Scenes" folder at the start.
    class UserContentFolderTest : public testing::Test
    {
    protected:
        explicit UserContentFolderTest(const char* kind) : m_Kind(kind) {}

        void SetUp() override
        {
            StartObjectModelForContent();
            ASSERT_TRUE(GameScenes::StartScripting());
            m_Root = std::filesystem::temp_directory_path() /
                ("ludex-" + std::string(m_Kind) + "-" + std::to_string(getpid()));
            std::filesystem::remove_all(m_Root);
            std::filesystem::create_directories(m_Root / "Scenes");
            m_Before = GameScenes::ContentFolder();
            GameScenes::SetContentFolder(m_Root.string());
        }
        void TearDown() override
        {
            GameScenes::SetContentFolder(m_Before);
            GameScenes::ClearContentError();
            std::filesystem::remove_all(m_Root);
        }

        std::filesystem::path m_Root;

    private:
        const char* m_Kind;
        std::string m_Before;
    };
}
