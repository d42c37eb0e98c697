// A player data folder written at test time from engine objects: "globalgamemanagers", the scenes
// "level0" and "level1" and their shared assets "sharedassets0.assets" and "sharedassets1.assets",
// as loose files or packed in the player data archive "data.ludex3d". The object model must be
// running; the objects are built, written and destroyed again.
//
//   level0: "Garage" (a prop holding the shared asset "Crate") with child "Door" and grandchild
//           "Handle"; "Ramp" (a prop holding "Wheel"); the sprite "Skid" owned by the scene.
//   level1: "Bonus" (a prop holding "Coin") with child "Star".
//   sharedassets0.assets: the preload list (local ID 1) and the sprites "Crate" and "Wheel";
//   sharedassets1.assets: the preload list and the sprite "Coin".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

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

enum class PlayerDataPacking
{
    kLooseFiles,
    kArchiveStored,
    kArchiveLZ4,
    kArchiveLZMA,
};

struct PlayerDataFixture
{
    static constexpr const char* kArchiveName = "data.ludex3d";

    // Writes the files into dataFolder (which must exist). Packed forms write only the archive.
    static bool Write(const std::string& dataFolder, PlayerDataPacking packing);
};
