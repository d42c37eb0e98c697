/*
 * Joins, splits and rewrites path text by searching for separators, returning new strings except
 * where a buffer is converted in place or a pointer into the caller's text is handed back. The
 * extension functions share one search for the dot, so they agree on where an extension starts.
 * Components such as "." and ".." get no special treatment.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

core::string AppendPathName(std::string_view a, std::string_view b)
{
    if (b.empty())
        return core::string(a);
    if (a.empty())
        return core::string(b);
    core::string s;
    s.reserve(a.size() + b.size() + 1);
    s.append(a);
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    // Where two slashes meet, b's is dropped; where neither side has one, one is added. "a/" with
    // "/b" and "a" with "b" both give "a/b".
    if (aSlash && bSlash)
        s.append(b.substr(1));
    else
    {
        if (!aSlash && !bSlash)
            s.push_back('/');
        s.append(b);
    }
    return s;
}

core::string AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    core::string s(path);
    if (!extension.empty())
    {
        s.push_back('.');
        s.append(extension);
    }
    return s;
}

namespace
{
    // Offset of the last "." in the last component, or npos.
    size_t ExtensionDot(std::string_view path)
    {
        size_t slash = path.rfind('/');
        size_t dot = path.rfind('.');
        // A dot before the last slash belongs to a folder name: "a.b/c" has no extension. A
        // leading dot does count, so ".rc" has the extension "rc".
        if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
            return std::string_view::npos;
        return dot;
    }
}

core::string GetPathNameExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? core::string() : core::string(path.substr(dot + 1));
}

core::string StripPathExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    return core::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

core::string GetLastPathComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    return core::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

core::string RemoveLastPathComponent(std::string_view path, std::string_view separators)
{
    // Trailing separators are skipped first, so "a/b//" loses "b" and gives "a". A lone component
    // such as "a" has no parent and gives an empty string.
    size_t lastChar = path.find_last_not_of(separators);
    if (lastChar == std::string_view::npos)
        return core::string();
    size_t sep = path.find_last_of(separators, lastChar);
    if (sep == std::string_view::npos)
        return core::string();
    // With sep at 0, sep - 1 would wrap to npos and search the whole path, so that case is decided
    // first: "/a" gives "/".
    size_t parentEnd = sep == 0 ? std::string_view::npos : path.find_last_not_of(separators, sep - 1);
    if (parentEnd == std::string_view::npos)
        return core::string("/");
    return core::string(path.substr(0, parentEnd + 1));
}

core::string RemoveLastPathComponent(std::string_view path)
{
    return RemoveLastPathComponent(path, "/");
}

core::string RemoveFirstPathComponent(std::string_view path)
{
    size_t slash = path.find('/');
    return slash == std::string_view::npos ? core::string() : core::string(path.substr(slash + 1));
}

core::string RemoveLeadingSlash(std::string_view path)
{
    // Only a single slash with something after it is removed; "/" and "//a" come back unchanged.
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return core::string(path.substr(1));
    return core::string(path);
}

core::string ReplacePathBase(std::string_view path, std::string_view oldBase, std::string_view newBase)
{
    core::string p(path), o(oldBase), n(newBase);
    ConvertBackslashesToSlashes(p);
    ConvertBackslashesToSlashes(o);
    ConvertBackslashesToSlashes(n);
    std::string_view rest = p.view();
    // Only the length of oldBase counts here; its text is not compared with path. The cut is
    // clamped because removing more than the view holds is undefined. "a/b/c" with bases "a/b" and
    // "x" leaves "/c" and gives "x/c".
    rest.remove_prefix(o.size() < rest.size() ? o.size() : rest.size());
    return AppendPathName(n.view(), rest);
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* p;
    if (atStart)
    {
        // The comparison stops at path's terminator, so a path shorter than the prefix counts as a
        // mismatch and p cannot pass its end.
        if (std::strncmp(path, prefix, prefixLength) != 0)
            return path;
        p = path + prefixLength;
    }
    else
    {
        std::string_view v(path);
        // A prefix found nowhere leaves the path itself, whose leading slashes are still skipped.
        size_t at = v.find(std::string_view(prefix, prefixLength));
        p = at == std::string_view::npos ? path : path + at + prefixLength;
    }
    while (*p == '/')
        ++p;
    return p;
}

void ConvertBackslashesToSlashes(char* text)
{
    for (; *text; ++text)
        if (*text == '\\')
            *text = '/';
}

void ConvertBackslashesToSlashes(core::string& text)
{
    if (text.find('\\') == core::string::npos)
        return;
    for (char& c : text)
        if (c == '\\')
            c = '/';
}

core::string PathToPlatformPath(std::string_view path)
{
    return core::string(path);
}
