/*
 * Builds a small set of engine objects in memory and has the builder write them out as a player
 * data folder. The anonymous-namespace helpers make sprites and scene nodes, and Write places them
 * file by file: managers first, then shared assets, then the two scenes that refer to those
 * assets. FixtureProp supplies the reference from a scene object to a shared asset. Objects are
 * made before anything that points at them.
 */
#include "Testing/PlayerDataFixture.h"

#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

LUDEX_IMPLEMENT_CLASS(FixtureProp, Component, 914001, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FixtureProp)

template<class TransferFunction>
void FixtureProp::Transfer(TransferFunction& transfer)
{
    // Both fields must pass through here to reach the written files; a field added to the class
    // alone would not be serialized.
    Super::Transfer(transfer);
    transfer.Transfer(m_Asset, "m_Asset");
    transfer.Transfer(m_Value, "m_Value");
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(FixtureProp)

namespace
{
    Sprite& NewSprite(PlayerDataBuilder& b, const char* name, const char* file, int64_t localID)
    {
        Sprite& sprite = b.Make<Sprite>(file, localID);
        sprite.SetName(name);
        return sprite;
    }

    // A node holding a prop with the asset and value, or a plain node.
    GameObject& Node(PlayerDataBuilder& b, const char* file, int64_t localID, const char* name, GameObject* parent,
        Object* asset, int32_t value)
    {
        // The prop is requested only when there is an asset, so for a plain node the query below
        // finds none and the value is ignored.
        GameObject& go = b.Node(file, localID, name, parent, asset ? "FixtureProp" : nullptr);
        if (FixtureProp* prop = go.QueryComponent<FixtureProp>())
        {
            prop->m_Asset = PPtr<Object>(asset);
            prop->m_Value = value;
        }
        return go;
    }
}

bool PlayerDataFixture::Write(const std::string& dataFolder, PlayerDataPacking packing, const Extras& extras)
{
    PlayerDataBuilder b;
    // Adding one keeps a manager in slot 0 off local ID 0: slot 0 becomes ID 1.
    b.Make<TagManager>("globalgamemanagers", kTagManager + 1);
    b.Make<TimeManager>("globalgamemanagers", kTimeManager + 1);
    BuildSettings& build = b.Make<BuildSettings>("globalgamemanagers", kBuildSettings + 1);
    build.SetScenes({kLevel0Path, kLevel1Path});
    build.SetVersion(core::string("2019.2.18f1"));
    // The interfaces to try in order: Metal, then OpenGL ES 3, then OpenGL ES 2.
    build.SetGraphicsAPIs({16, 11, 8});

    // Each shared-assets file starts with its preload list.
    PreloadData& preload0 = b.Make<PreloadData>("sharedassets0.assets", 1);
    PreloadData& preload1 = b.Make<PreloadData>("sharedassets1.assets", 1);
    Sprite& crate = NewSprite(b, "Crate", "sharedassets0.assets", 2);
    Sprite& wheel = NewSprite(b, "Wheel", "sharedassets0.assets", 3);
    Sprite& coin = NewSprite(b, "Coin", "sharedassets1.assets", 2);
    // Each list names only sprites of its own file. Local IDs need to be unique per file, so Crate
    // and Coin can both be 2.
    preload0.GetAssets().push_back(PPtr<Object>(&crate));
    preload0.GetAssets().push_back(PPtr<Object>(&wheel));
    preload1.GetAssets().push_back(PPtr<Object>(&coin));

    // Parents come first, because a child needs its parent's reference.
    GameObject& garage = Node(b, "level0", 10, "Garage", nullptr, &crate, 1);
    GameObject& door = Node(b, "level0", 20, "Door", &garage, nullptr, 0);
    Node(b, "level0", 30, "Handle", &door, nullptr, 0);
    Node(b, "level0", 40, "Ramp", nullptr, &wheel, 2);
    NewSprite(b, "Skid", "level0", 50);
    b.Make<RenderSettings>("level0", 60);
    b.Make<LightmapSettings>("level0", 61);
    b.Make<NavMeshSettings>("level0", 62);

    GameObject& bonus = Node(b, "level1", 10, "Bonus", nullptr, &coin, 3);
    Node(b, "level1", 20, "Star", &bonus, nullptr, 0);
    // Runs last, so the caller's objects join the complete set before it is written; an empty
    // function is skipped.
    if (extras)
        extras(b.writer);
    return b.Write(dataFolder, packing);
}
