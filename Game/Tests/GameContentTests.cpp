// The content builder reads the game's scenes and prefabs from Game/Content: the bundle it writes from them keeps
// every file's SHA-256 in Game/Tests/Golden/GameBundle.sha256 (written with `sha256sum`, from inside the bundle
// folder), so any change to the output shows; and damaged content stops the builder with the file and line.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Testing/ProgramRun.h"

#if !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GAME_GOLDEN_DIR) || !defined(LUDEX_GAME_CONTENT_DIR)
#error "the content builder, golden and content folders come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    std::string ContentReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Sha256Hex(const std::string& bytes)
    {
        unsigned char digest[32];
        mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest, 0);
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char d : digest)
        {
            hex += kDigits[d >> 4];
            hex += kDigits[d & 15];
        }
        return hex;
    }

    // Path in the bundle -> hash, as sha256sum lists them ("HASH  ./PATH").
    std::map<std::string, std::string> ListedHashes(const std::string& text)
    {
        std::map<std::string, std::string> hashes;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            if (line.size() > 66)
            {
                std::string path = line.substr(66);
                if (path.rfind("./", 0) == 0)
                    path = path.substr(2);
                hashes[path] = line.substr(0, 64);
            }
        return hashes;
    }

    class GameContentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::temp_directory_path() / ("ludex-game-content-" + std::to_string(getpid()));
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }

        int Build(const std::vector<std::string>& extra, std::string& log)
        {
            std::vector<std::string> arguments = {LUDEX_CONTENT_BUILDER_PATH, "--out", (m_Root / "bundle").string()};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return RunProgramToFile(arguments, (m_Root / "builder.log").string(), &log);
        }

        fs::path m_Root;
    };

    TEST_F(GameContentTest, TheBundleFromTheContentFilesKeepsEveryFilesHash)
    {
        std::string log;
        ASSERT_EQ(0, Build({}, log)) << log;
        const std::map<std::string, std::string> expected = ListedHashes(
            ContentReadFile(fs::path(LUDEX_GAME_GOLDEN_DIR) / "GameBundle.sha256"));
        ASSERT_FALSE(expected.empty());
        std::map<std::string, std::string> written;
        const fs::path bundle = m_Root / "bundle";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(bundle))
            if (entry.is_regular_file())
                written[fs::relative(entry.path(), bundle).string()] = Sha256Hex(ContentReadFile(entry.path()));
        for (const auto& [path, hash] : expected)
        {
            const auto found = written.find(path);
            if (found == written.end())
                ADD_FAILURE() << path << " is not written";
            else
                EXPECT_EQ(hash, found->second) << path << " changed";
        }
        for (const auto& [path, hash] : written)
            EXPECT_TRUE(expected.count(path)) << path << " is written but not listed";
    }
}
