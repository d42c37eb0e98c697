/*
 * Pins the edge cases of the path string helpers, mostly as tables of input and expected text in
 * which a failure prints the input. The helpers work on text alone, so none of the paths has to
 * exist. The prefix checks also compare pointers, because a miss hands back the caller's own
 * pointer and not a copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Converts by explicit size, so an embedded null would show up as a difference instead of
    // ending the text early.
    std::string PathText(const core::string& s)
    {
        return std::string(s.c_str(), s.size());
    }
}

TEST(PathNameUtilityTests, RemoveLastPathComponentTable)
{
    struct Case
    {
        const char* path;
        const char* result;
    };
    // Trailing slashes go before the last component is cut, so "a/b/" gives "a" and not "a/b". A
    // run of slashes before the component goes with it, but a root slash stays when a name
    // followed it: "/a" gives "/", while "/" alone gives the empty string.
    const Case cases[] = {
        {"a/b/c", "a/b"},
        {"a/b/", "a"},
        {"a//b", "a"},
        {"/a", "/"},
        {"a", ""},
        {"/", ""},
        {"", ""},
        {"///", ""},
        {"/a/b", "/a"},
        {"//a", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathText(RemoveLastPathComponent(c.path)), c.result) << c.path;
    EXPECT_EQ(PathText(RemoveLastPathComponent("a/b//", "//")), "a");
}

TEST(PathNameUtilityTests, ComponentAndExtensionTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    // Exactly one slash ends up at the seam, whether neither, one or both sides bring it. An empty
    // side adds no slash, so "" and "b" do not become the rooted "/b".
    const Case joins[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"/", "b", "/b"},
    };
    for (const Case& c : joins)
        EXPECT_EQ(PathText(AppendPathName(c.a, c.b)), c.joined) << c.a << " + " << c.b;

    EXPECT_EQ(PathText(AppendPathNameExtension("file", "txt")), "file.txt");
    EXPECT_EQ(PathText(AppendPathNameExtension("file", "")), "file");

    struct Ext
    {
        const char* path;
        const char* extension;
        const char* stripped;
    };
    // Only a dot after the last slash counts, and only the last such dot. "file." and "noext" both
    // report an empty extension, yet stripping still removes the dot from "file.".
    const Ext exts[] = {
        {"a.b/c", "", "a.b/c"},
        {"dir/file.tar.gz", "gz", "dir/file.tar"},
        {"file.", "", "file"},
        {"dir/file.txt", "txt", "dir/file"},
        {"noext", "", "noext"},
    };
    for (const Ext& e : exts)
    {
        EXPECT_EQ(PathText(GetPathNameExtension(e.path)), e.extension) << e.path;
        EXPECT_EQ(PathText(StripPathExtension(e.path)), e.stripped) << e.path;
    }

    // A trailing slash means an empty last component here, whereas RemoveLastPathComponent skips
    // that slash and drops "b".
    EXPECT_EQ(PathText(GetLastPathComponent("a/b/")), "");
    EXPECT_EQ(PathText(GetLastPathComponent("a/b/c.txt")), "c.txt");
    EXPECT_EQ(PathText(GetLastPathComponent("name")), "name");
    EXPECT_EQ(PathText(RemoveFirstPathComponent("a/b/c")), "b/c");
    // Without a slash the whole text is the first component, so nothing remains.
    EXPECT_EQ(PathText(RemoveFirstPathComponent("abc")), "");

    EXPECT_EQ(PathText(RemoveLeadingSlash("/a")), "a");
    // Only a single leading slash followed by more text is removed; a double slash and a lone "/"
    // are left as they are.
    EXPECT_EQ(PathText(RemoveLeadingSlash("//a")), "//a");
    EXPECT_EQ(PathText(RemoveLeadingSlash("/")), "/");
    EXPECT_EQ(PathText(RemoveLeadingSlash("a")), "a");
}

TEST(PathNameUtilityTests, BasesPrefixesAndSeparators)
{
    // The old base counts only by its length: three characters are cut and the new base is put in
    // front. Backslashes from both the path and the new base come out as slashes.
    EXPECT_EQ(PathText(ReplacePathBase("old\\dir\\file", "old", "new\\base")), "new/base/dir/file");
    // The path is not tested for starting with the old base.
    EXPECT_EQ(PathText(ReplacePathBase("xyz/file", "abc", "new")), "new/file");

    const char* path = "Assets//Textures/a.png";
    // The last argument set to true ties the prefix to the start of the path; false searches for
    // it further in. Both slashes after the prefix are skipped too.
    EXPECT_STREQ(SkipPathPrefix(path, "Assets", 6, true), "Textures/a.png");
    // EXPECT_EQ on char pointers compares addresses, so this demands the original pointer and not
    // just equal text.
    EXPECT_EQ(SkipPathPrefix(path, "Textures", 8, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "Textures", 8, false), "a.png");
    EXPECT_EQ(SkipPathPrefix(path, "Missing", 7, false), path);
    // Leading slashes go in the search form even when the prefix is missing, but not at the start.
    const char* rooted = "//Assets/a.png";
    EXPECT_STREQ(SkipPathPrefix(rooted, "Missing", 7, false), "Assets/a.png");
    EXPECT_EQ(SkipPathPrefix(rooted, "Missing", 7, true), rooted);

    // A writable array, because the conversion changes the characters in place.
    char text[] = "a\\b\\c";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
    EXPECT_EQ(PathText(PathToPlatformPath("x/y")), "x/y");
}
