/*
 * Strings cross between the two kinds by copying through null-terminated C text, so whatever
 * follows an embedded zero character is left behind. The image list is built anew on each call
 * from the platform layer's count and lookup by index.
 */
#include "Runtime/GfxDevice/metal/PlatformStringHelpers.h"

#include "Platform/Foundation/LoadedImages.h"

core::string GetMainBundleExecutablePath()
{
    return core::string(plat::GetMainBundleExecutablePath().c_str());
}

dynamic_array<core::string> GetLoadedImageNames()
{
    const core::string executable = GetMainBundleExecutablePath();
    dynamic_array<core::string> names;
    const uint32_t count = plat::GetLoadedImageCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = plat::GetLoadedImageName(i);
        // The null test has to come first, because the comparison reads the name as C text.
        if (name == nullptr || executable == name)
            continue;
        names.push_back(core::string(name));
    }
    return names;
}

core::string NSStringToCoreString(const plat::StringRef& string)
{
    if (!string || string->UTF8String() == nullptr)
        return core::string();
    return core::string(string->UTF8String());
}

plat::StringRef CStringToNSString(const char* text)
{
    plat::StringRef string = plat::StringWithUTF8String(text);
    return string ? string : plat::EmptyString();
}

plat::StringRef CoreStringToNSString(const core::string& text)
{
    return CStringToNSString(text.c_str());
}
