// The game's bundle holds an object for every mesh and picture of the player's table of built-in resources, the GUI
// skin's included, at its local identifier, so a script's built-in resource call finds each of them. The game's
// content starts the job threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Tools/ContentBuilder/BuiltinPictures.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"

namespace fs = std::filesystem;

TEST(BuiltinResourcesContentConcurrent, EveryMeshAndPictureOfThePlayersTableIsWritten)
{
    StartObjectModelForContent();
    ASSERT_TRUE(GameScenes::StartScripting());
    const fs::path root = fs::temp_directory_path() / ("ludex-builtin-resources-" + std::to_string(getpid()));
    fs::create_directories(root);
    // (class, local identifier) -> name of what the builder placed.
    std::map<std::pair<int, int64_t>, std::string> placed;
    std::string error;
    const bool written = GameBundle::Write(root.string(), PlayerDataPacking::kLooseFiles, error,
        [&](PlayerDataBuilder& b, MonoManager& scripts) {
            GameScenes::AddGame(b, scripts);
            for (const ClassDescriptor* type : {TypeOf<Mesh>(), TypeOf<Texture2D>()})
            {
                dynamic_array<Object*> objects(kMemTempAlloc);
                Object::FindObjectsOfType(type, objects);
                for (Object* object : objects)
                    if (object->GetType() == type)
                        placed[{type->persistentTypeID, b.writer.LocalIDOf(*object)}] = object->GetName();
            }
        });
    fs::remove_all(root);
    ASSERT_TRUE(written) << error;

    size_t count = 0;
    const BuiltinResourceManager::PlayerResource* table = BuiltinResourceManager::GetPlayerResources(count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int type = table[i].persistentTypeID;
        const std::string name = table[i].name;
        if (type != TypeOf<Mesh>()->persistentTypeID && type != TypeOf<Texture2D>()->persistentTypeID)
            continue;
        ++checked;
        const auto found = placed.find({type, table[i].localIdentifier});
        if (found == placed.end())
        {
            ADD_FAILURE() << name << " (" << table[i].localIdentifier << ") is not written";
        }
        else if (name != "Arial.ttf")  // the font's texture goes by its own name
        {
            EXPECT_EQ(name, found->second);
        }
    }
    EXPECT_EQ(46, checked);

    // The pictures are drawn, not blank: the warning sign's middle is its black mark on yellow, its corner clear.
    const BuiltinPicture* sign = FindBuiltinPicture("WarningSign.psd");
    ASSERT_NE(nullptr, sign);
    EXPECT_EQ(255, BuiltinPicturePixelAt(*sign, 31, 30).a);
    EXPECT_EQ(0, BuiltinPicturePixelAt(*sign, 31, 30).r);
    EXPECT_EQ(204, BuiltinPicturePixelAt(*sign, 20, 15).g);
    EXPECT_EQ(0, BuiltinPicturePixelAt(*sign, 0, 63).a);
}
