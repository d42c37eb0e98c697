// The game's bundle as the content builder writes it: a folder holding "Data" with "boot.config",
// "globalgamemanagers" (the global managers the engine has so far, the build list and the script
// manager listing the engine's assemblies),
// "globalgamemanagers.assets" (its preload list), "level0" (the first scene, with its main camera) and
// "sharedassets0.assets" (the first scene's shared assets, with the game's sound clips), loose or packed
// in "data.ludex3d", and "sharedassets0.resource" (the clips' WAVs, always loose).
// The object model must be running.
#pragma once

#include <functional>
#include <string>

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Math/Color.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

class MonoManager;
class PreloadData;

struct GameBundle
{
    static constexpr const char* kFirstScenePath = GameLiterals::Scenes::kStagePath;
    // The main camera's clear colour.
    static constexpr ColorRGBAf kSkyColor = ColorRGBAf(0.5f, 0.75f, 1.0f, 1.0f);
    // The shared assets' resource file holding the game's sounds.
    static constexpr const char* kSoundResourceName = "sharedassets0.resource";
    static constexpr const char* kBootConfig = "wait-for-native-debugger=0\nwait-for-managed-debugger=0\n";

    // The script assemblies of the engine, in load order.
    static const char* const kEngineAssemblies[];
    static const int kEngineAssemblyCount;

    // Places more objects before the files are written (local IDs from 1000 are free in every
    // file) and may add assemblies to the script manager.
    typedef std::function<void(PlayerDataBuilder&, MonoManager&)> Extras;

    // Whether the bundle's player settings show the engine's splash screen (off unless set before Write).
    static bool splashScreen;

    // The preload list of "globalgamemanagers.assets" while Write runs its extras (null otherwise): what it
    // lists is loaded at start and kept.
    static PreloadData* GlobalAssets();

    // Creates the bundle folder and its "Data" folder when missing; false with an error text. Without the
    // placeholder scene "level0" holds only its level managers and the extras author the scenes. When the extras
    // report a content error (GameScenes::ContentError) it is the error, and no file is written or removed.
    static bool Write(const std::string& bundleFolder, PlayerDataPacking packing, std::string& error,
        const Extras& extras = Extras(), bool placeholderScene = true);
};

// Brings up the object model the way the engine start does, once per process (tools and tests
// that build content without starting the player).
void StartObjectModelForContent();
