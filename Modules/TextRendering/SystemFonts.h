// The installed fonts, read through fontconfig: the list of all fonts and the best match of a family
// with a bold and an italic flag. Tests replace the source with their own.
#pragma once

#include <vector>

#include "Runtime/Core/Containers/String.h"

struct SystemFontInfo
{
    core::string fontName;
    core::string familyName;
    core::string styleName;
    core::string path;  // empty when the font has no file
    bool bold = false;
    bool italic = false;
};

std::vector<SystemFontInfo> GetSystemFonts();
// All fields empty when no installed family of that name (or generic name) exists.
SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic);
// Families tried after a font's own names; null-terminated.
const char* const* GetPlatformFallbackFontNames();

struct SystemFontSource
{
    std::vector<SystemFontInfo> (*list)();
    SystemFontInfo (*find)(const char* familyName, bool bold, bool italic);
};
// Null puts fontconfig back.
void SetSystemFontSource(const SystemFontSource* source);
