/*
 * Answers font queries from a replaceable source or, when none is set, from fontconfig. Both
 * public lookups read g_SystemFontSource on every call, so a swap takes effect with the next query
 * and no result is kept here. The fontconfig path builds a pattern, asks the library for a list or
 * a single match, and copies what it needs into SystemFontInfo strings before the library objects
 * are destroyed.
 */
#include "Modules/TextRendering/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

namespace
{
    // Borrowed, not owned: whoever sets it keeps the struct alive until another pointer or null is
    // set.
    const SystemFontSource* g_SystemFontSource = nullptr;

    core::string PatternString(FcPattern* pattern, const char* object)
    {
        FcChar8* value = nullptr;
        // Value 0 is the first of possibly several, so a font with names in many languages reports
        // one. The text belongs to the pattern and is copied before the pattern goes.
        if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
            return core::string();
        return core::string(reinterpret_cast<const char*>(value));
    }

    SystemFontInfo PatternFontInfo(FcPattern* pattern)
    {
        SystemFontInfo info;
        info.familyName = PatternString(pattern, FC_FAMILY);
        info.fontName = PatternString(pattern, FC_FULLNAME);
        info.styleName = PatternString(pattern, FC_STYLE);
        info.path = PatternString(pattern, FC_FILE);
        // These defaults survive when the pattern lacks the property, so such a font counts as
        // regular and upright.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        // A threshold, not equality: black passes as bold, semi-bold does not. Below, oblique
        // counts as italic just as a true italic does.
        info.bold = weight >= FC_WEIGHT_BOLD;
        info.italic = slant != FC_SLANT_ROMAN;
        return info;
    }

    bool IsGenericFamily(const char* name)
    {
        static const char* const kGeneric[] = {"sans-serif", "sans", "serif", "monospace", "mono"};
        for (const char* generic : kGeneric)
            if (strcasecmp(name, generic) == 0)
                return true;
        return false;
    }

    std::vector<SystemFontInfo> FontconfigFontList()
    {
        std::vector<SystemFontInfo> fonts;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_FILE, FC_WEIGHT, FC_SLANT,
            nullptr);
        // The empty pattern matches every font. The object set limits what comes back, so a
        // property newly read in PatternFontInfo must be named there too.
        FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        if (set)
        {
            for (int i = 0; i < set->nfont; ++i)
                fonts.push_back(PatternFontInfo(set->fonts[i]));
            FcFontSetDestroy(set);
        }
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
        return fonts;
    }

    SystemFontInfo FontconfigFindFont(const char* familyName, bool bold, bool italic)
    {
        SystemFontInfo info;
        if (familyName == nullptr || *familyName == 0)
            return info;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return info;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match)
        {
            // FcFontMatch returns the nearest font even for an unknown family, so the name is
            // compared before the match is accepted.
            SystemFontInfo found = PatternFontInfo(match);
            // The family is mandatory: fontconfig's default family stands in for generic names only.
            if (strcasecmp(found.familyName.c_str(), familyName) == 0 || IsGenericFamily(familyName))
                info = found;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return info;
    }
}

std::vector<SystemFontInfo> GetSystemFonts()
{
    return g_SystemFontSource ? g_SystemFontSource->list() : FontconfigFontList();
}

SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic)
{
    return g_SystemFontSource
        ? g_SystemFontSource->find(familyName, bold, italic)
        : FontconfigFindFont(familyName, bold, italic);
}

const char* const* GetPlatformFallbackFontNames()
{
    static const char* const kNames[] = {"DejaVu Sans", nullptr};
    return kNames;
}

void SetSystemFontSource(const SystemFontSource* source)
{
    g_SystemFontSource = source;
}
