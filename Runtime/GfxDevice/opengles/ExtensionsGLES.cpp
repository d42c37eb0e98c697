/*
 * Collects the extension names a GL context reports, matches them against two name tables and
 * answers queries from two file-level bit sets. ReadExtensionNames fills a plain list,
 * ParseExtensionBits turns such a list into bits, and the Has functions just test a bit. They
 * answer false for everything until a parse has run. The sets are ordinary integers without a
 * lock, so a parse has to finish before another thread queries them.
 */
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Utilities/Argv.h"

// Both counts come from the lists in the header, so adding a name means changing the number here
// too. The sets bound the growth: 3 x 64 = 192 bits for the GL table and 32 for the WebGL one.
static_assert(kGLExtensionCount == 148 && kWebGLExtensionCount == 14, "extension tables");

namespace
{
    const char* const kGLExtensionNames[] = {
#define LUDEX_GL_EXTENSION_NAME(name) #name,
        LUDEX_GL_EXTENSIONS(LUDEX_GL_EXTENSION_NAME)
#undef LUDEX_GL_EXTENSION_NAME
    };
    const char* const kWebGLExtensionNames[] = {
#define LUDEX_WEBGL_EXTENSION_NAME(name) #name,
        LUDEX_WEBGL_EXTENSIONS(LUDEX_WEBGL_EXTENSION_NAME)
#undef LUDEX_WEBGL_EXTENSION_NAME
    };

    // Entry i lives in word i / 64 at bit i % 64: entry 70 is bit 6 of word 1.
    uint64_t s_GLExtensionBits[3];
    uint32_t s_WebGLExtensionBits;

    bool StartsWith(const char* text, const char* prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }
}

void ReadExtensionNames(const ApiGLES& api, int level, ExtensionNamesGLES& outNames)
{
    // Cleared before the early returns, so each of them leaves an empty list rather than an old
    // one.
    outNames.clear();
    if (HasCommandLineArgument("no-extensions"))
        return;
    const char* renderer = nullptr;
    if (level >= 2 && level <= 5)
        renderer = reinterpret_cast<const char*>(api.glGetString(GL_RENDERER));
    if (level == 1 || (renderer && StartsWith(renderer, "Adreno (TM) 3")))
    {
        const char* all = reinterpret_cast<const char*>(api.glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return;
        const char* start = all;
        for (const char* p = all;; ++p)
        {
            // The terminator ends a name just as a space does, which keeps the last name. The p >
            // start test drops the empty pieces that double or trailing spaces produce.
            if (*p == ' ' || *p == '\0')
            {
                if (p > start)
                    outNames.push_back(core::string(start, p - start));
                if (*p == '\0')
                    break;
                start = p + 1;
            }
        }
        return;
    }
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // count stays 0 if the query writes nothing, and a negative value reserves nothing and skips
    // the loop.
    outNames.reserve(count > 0 ? count : 0);
    for (GLint i = 0; i < count; ++i)
    {
        const char* name = reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, i));
        if (name)
            outNames.push_back(core::string(name));
    }
}

void ParseExtensionBits(const ExtensionNamesGLES& names)
{
    s_GLExtensionBits[0] = s_GLExtensionBits[1] = s_GLExtensionBits[2] = 0;
    s_WebGLExtensionBits = 0;
    for (const core::string& name : names)
    {
        const char* text = name.c_str();
        // The prefix picks the table. A GL_ or GLX_ name that is not found is dropped here and is
        // not tried against the WebGL names, which carry no such prefix.
        if (StartsWith(text, "GL_") || StartsWith(text, "GLX_"))
        {
            for (int i = 0; i < kGLExtensionCount; ++i)
            {
                if (std::strcmp(text, kGLExtensionNames[i]) == 0)
                {
                    s_GLExtensionBits[i / 64] |= 1ull << (i % 64);
                    break;
                }
            }
            continue;
        }
        for (int i = 0; i < kWebGLExtensionCount; ++i)
        {
            if (std::strcmp(text, kWebGLExtensionNames[i]) == 0)
            {
                s_WebGLExtensionBits |= 1u << i;
                break;
            }
        }
    }
}

bool HasExtension(GLExtension extension)
{
    return (s_GLExtensionBits[extension / 64] >> (extension % 64)) & 1;
}

bool HasWebGLExtension(WebGLExtension extension)
{
    return (s_WebGLExtensionBits >> extension) & 1;
}

const char* GetExtensionName(GLExtension extension)
{
    return kGLExtensionNames[extension];
}
