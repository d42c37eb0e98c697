// Pure text functions on path names. The separator is "/"; "\" is turned into "/" where paths
// enter the engine. Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <string_view>

#include "Runtime/Core/Containers/String.h"

core::string AppendPathName(std::string_view a, std::string_view b);
core::string AppendPathNameExtension(std::string_view path, std::string_view extension);
core::string GetPathNameExtension(std::string_view path);
core::string StripPathExtension(std::string_view path);
core::string GetLastPathComponent(std::string_view path);
core::string RemoveLastPathComponent(std::string_view path);
core::string RemoveLastPathComponent(std::string_view path, std::string_view separators);
core::string RemoveFirstPathComponent(std::string_view path);
core::string RemoveLeadingSlash(std::string_view path);
core::string ReplacePathBase(std::string_view path, std::string_view oldBase, std::string_view newBase);
// A pointer into path past the prefix (at the start, or its first occurrence anywhere) and past
// any "/" after it; the path itself when the prefix is not found.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);
void ConvertBackslashesToSlashes(char* text);
void ConvertBackslashesToSlashes(core::string& text);
core::string PathToPlatformPath(std::string_view path);
inline bool IsPathSeparator(char c)
{
    return c == '/';
}
