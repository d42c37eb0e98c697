#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }
}

TEST(PathNameUtilityTests, RemoveLastPathComponentTable)
{
    struct Case { const char* path; const char* result; };
    const Case cases[] = {
        {"a/b/c", "a/b"}, {"a/b/", "a"}, {"a//b", "a"}, {"/a", "/"}, {"a", ""}, {"/", ""}, {"", ""},
        {"///", ""}, {"/a/b", "/a"}, {"//a", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(RemoveLastPathComponent(c.path)), c.result) << c.path;
    EXPECT_EQ(S(RemoveLastPathComponent("a/b//", "//")), "a");
}

TEST(PathNameUtilityTests, ComponentAndExtensionTable)
{
    struct Case { const char* a; const char* b; const char* joined; };
    const Case joins[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
        {"/", "b", "/b"},
    };
    for (const Case& c : joins)
        EXPECT_EQ(S(AppendPathName(c.a, c.b)), c.joined) << c.a << " + " << c.b;

    EXPECT_EQ(S(AppendPathNameExtension("file", "txt")), "file.txt");
    EXPECT_EQ(S(AppendPathNameExtension("file", "")), "file");

    struct Ext { const char* path; const char* extension; const char* stripped; };
    const Ext exts[] = {
        {"a.b/c", "", "a.b/c"}, {"dir/file.tar.gz", "gz", "dir/file.tar"}, {"file.", "", "file"}, {"dir/file.txt", "txt", "dir/file"},
        {"noext", "", "noext"},
    };
    for (const Ext& e : exts)
    {
        EXPECT_EQ(S(GetPathNameExtension(e.path)), e.extension) << e.path;
        EXPECT_EQ(S(StripPathExtension(e.path)), e.stripped) << e.path;
    }

    EXPECT_EQ(S(GetLastPathComponent("a/b/")), "");
    EXPECT_EQ(S(GetLastPathComponent("a/b/c.txt")), "c.txt");
    EXPECT_EQ(S(GetLastPathComponent("name")), "name");
    EXPECT_EQ(S(RemoveFirstPathComponent("a/b/c")), "b/c");
    EXPECT_EQ(S(RemoveFirstPathComponent("abc")), "");

    EXPECT_EQ(S(RemoveLeadingSlash("/a")), "a");
    EXPECT_EQ(S(RemoveLeadingSlash("//a")), "//a");
    EXPECT_EQ(S(RemoveLeadingSlash("/")), "/");
    EXPECT_EQ(S(RemoveLeadingSlash("a")), "a");
}

TEST(PathNameUtilityTests, BasesPrefixesAndSeparators)
{
    EXPECT_EQ(S(ReplacePathBase("old\\dir\\file", "old", "new\\base")), "new/base/dir/file");
    // The path is not tested for starting with the old base.
    EXPECT_EQ(S(ReplacePathBase("xyz/file", "abc", "new")), "new/file");

    const char* path = "Assets//Textures/a.png";
    EXPECT_STREQ(SkipPathPrefix(path, "Assets", 6, true), "Textures/a.png");
    EXPECT_EQ(SkipPathPrefix(path, "Textures", 8, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "Textures", 8, false), "a.png");
    EXPECT_EQ(SkipPathPrefix(path, "Missing", 7, false), path);

    char text[] = "a\\b\\c";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
    EXPECT_EQ(S(PathToPlatformPath("x/y")), "x/y");
}
