// A fresh folder for a test: under $LUDEX_TEST_TMP when set (CTest sets it), else the system's
// temporary folder. Removed with everything in it when the object goes away.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TestTempFolder
{
public:
    TestTempFolder()
    {
        const char* root = std::getenv("LUDEX_TEST_TMP");
        std::filesystem::path base = (root && *root)
            ? std::filesystem::path(root)
            : std::filesystem::temp_directory_path();
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        std::string pattern = (base / "ludex-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_Path = made;
    }
    ~TestTempFolder()
    {
        std::error_code ec;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ec);
    }
    TestTempFolder(const TestTempFolder&) = delete;
    TestTempFolder& operator=(const TestTempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};
