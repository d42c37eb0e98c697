// A fresh virtual file system for each test, with HOME pointed at a folder inside the test's
// temporary folder and the current directory restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

class VirtualFileSystemFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_HadHome = home != nullptr;
        // Copied into a string because setenv may overwrite the memory that getenv's result points
        // to.
        m_PreviousHome = home ? home : "";
        m_Home = m_HomeFolder.Path();
        setenv("HOME", m_Home.c_str(), 1);
        m_PreviousDirectory = GetCurrentDirectory().c_str();
        // Only a file system made here is destroyed in TearDown; one that existed before the test
        // is left in place.
        m_Created = GetVirtualFileSystem() == nullptr;
        if (m_Created)
            CreateVirtualFileSystem();
    }
    void TearDown() override
    {
        if (m_Created)
            DestroyVirtualFileSystem();
        SetCurrentDirectory(m_PreviousDirectory.c_str());
        // A HOME that was unset before is removed again, since an empty value is not the same as
        // none.
        if (m_HadHome)
            setenv("HOME", m_PreviousHome.c_str(), 1);
        else
            unsetenv("HOME");
    }

    VirtualFileSystem& Vfs() { return *GetVirtualFileSystem(); }
    std::string Path(const std::string& name) const { return m_Folder / name; }
    // Returns void because ASSERT_NE leaves the function early without a value. The name is
    // relative to the test's folder.
    void Write(const std::string& name, const std::string& text)
    {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Takes a full path, unlike Write, and goes through the virtual file system. A marker text
    // tells an unreadable file from an empty one, for which the read is skipped.
    std::string ReadAll(const std::string& path)
    {
        FileAccessor reader;
        if (!reader.OpenPath(path.c_str(), kReadPermission))
            return "<unreadable>";
        std::string text(size_t(reader.Size()), '\0');
        uint64_t read = 0;
        if (!text.empty() && !reader.ReadAt(0, text.size(), text.data(), &read))
            return "<unreadable>";
        text.resize(size_t(read));
        return text;
    }

    TestTempFolder m_Folder;
    TestTempFolder m_HomeFolder;
    std::string m_Home;

private:
    std::string m_PreviousHome;
    std::string m_PreviousDirectory;
    bool m_HadHome = false;
    bool m_Created = false;
};
