// A player data folder written at test time from engine objects: "globalgamemanagers", the scenes
// "level0" and "level1" and their shared assets "sharedassets0.assets" and "sharedassets1.assets",
// as loose files or packed in the player data archive "data.ludex3d". The object model must be
// running; the objects are built, written and destroyed again.
//
//   globalgamemanagers: the tag manager, the time manager and the build settings at the local IDs
//           of their manager slots plus one; the build lists kLevel0Path and kLevel1Path.
//   level0: "Garage" (a prop holding the shared asset "Crate") with child "Door" and grandchild
//           "Handle"; "Ramp" (a prop holding "Wheel"); the sprite "Skid" owned by the scene; render,
//           lightmap and navigation-mesh settings.
//   level1: "Bonus" (a prop holding "Coin") with child "Star".
//   sharedassets0.assets: the preload list (local ID 1) and the sprites "Crate" and "Wheel";
//   sharedassets1.assets: the preload list and the sprite "Coin".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

// A component that holds a reference (into the shared assets) and a value.
class FixtureProp : public Component
{
    LUDEX_DECLARE_OBJECT(FixtureProp, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    FixtureProp(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    PPtr<Object> m_Asset;
    int32_t m_Value = 0;
};

struct PlayerDataFixture
{
    static constexpr const char* kArchiveName = PlayerDataBuilder::kArchiveName;
    static constexpr const char* kLevel0Path = "Assets/Scenes/Garage.scene";
    static constexpr const char* kLevel1Path = "Assets/Scenes/Bonus.scene";

    // Places more objects before the files are written (local IDs from 1000 are free in every
    // file); the caller keeps them alive until Write returns.
    typedef std::function<void(ObjectFileSetWriter&)> Extras;

    // Writes the files into dataFolder (which must exist). Packed forms write only the archive.
    static bool Write(const std::string& dataFolder, PlayerDataPacking packing, const Extras& extras = Extras());
};
