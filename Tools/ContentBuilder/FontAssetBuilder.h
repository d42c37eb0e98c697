// Font assets of the text-mesh package ("Fontrix.dll") made from a TrueType file through the glyph font
// engine: face metrics, the requested characters rasterised into one Alpha8 atlas page, their glyphs and
// characters, the pair adjustments between them and a material named after the asset. In the current
// layout, or in the older one (face record, legacy glyphs measured from the atlas top, kerning pairs by code
// point, no version) that font assets convert when they load. Needs the script runtime with "Fontrix.dll".
#pragma once

#include <cstdint>
#include <string>

namespace Fontrix
{
    struct FNX_FontAsset;
}
namespace LudexEngine::TextRenderingModule
{
    struct Font;
}

namespace FontAssetBuilder
{
    constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

    struct Request
    {
        std::string trueTypePath;
        std::string name;
        std::u32string characters;
        int32_t pointSize = 24;
        int32_t padding = 4;
        int32_t atlasSize = 256;
        // A distance field from the anti-aliased coverage.
        int32_t renderMode = 4165;
        bool olderLayout = false;
        // The material on the package's text shader for the render mode (found by name), with the atlas
        // and its properties; otherwise a material without a shader.
        bool shaderMaterial = false;
    };

    // The asset, with its lookups built when in the current layout; null when the file cannot be read or
    // the glyph engine refuses it.
    Fontrix::FNX_FontAsset* Make(const Request& request);

    // An engine font holding the TrueType file's bytes, kept for the source of dynamic font assets; null when
    // the file cannot be read.
    LudexEngine::TextRenderingModule::Font* MakeFont(const std::string& trueTypePath);
}
