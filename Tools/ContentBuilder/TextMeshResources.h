// The text-mesh package's resources in a bundle: its settings asset at the resources path "Fontrix
// Settings", with the default font asset (DejaVu Sans, a distance-field atlas on the package's shader,
// also listed under the font folder) and the two line-breaking character sets as text assets. Needs
// the script runtime; the bundle's assembly list gains "LudexEngine.TextCoreModule.dll" and
// "Fontrix.dll".
#pragma once

class MonoManager;
class PlayerDataBuilder;

namespace TextMeshResources
{
    // The resources folder the font tag looks font assets up in, and the default font asset's name.
    constexpr const char* kFontFolder = "Fonts/";
    constexpr const char* kDefaultFontName = "DejaVu Sans SDF";

    // Writes them into the global assets file and lists them in the bundle's resource index; false
    // (reported) when the font cannot be made.
    bool Add(PlayerDataBuilder& b, MonoManager& scripts);
}
