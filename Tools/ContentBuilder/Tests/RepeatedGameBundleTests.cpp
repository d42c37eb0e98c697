// A user's game written again and again on one fixed part (RepeatedUserGame, as the scene content fuzz target does)
// is, each time, the bundle a build of its own writes; and a build keeps no game object of its scenes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Tools/ContentBuilder/Fuzz/SceneContentFuzzDriver.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/Tests/UserContentFolder.h"
#include "Tools/ContentBuilder/UserGame.h"

namespace
{
    namespace fs = std::filesystem;

    struct Outcome
    {
        bool written = false;
        std::string error;
        std::map<std::string, std::string> files;
    };

    class RepeatedGameBundleTest : public user_content_tests::UserContentFolderTest
    {
    protected:
        RepeatedGameBundleTest() : UserContentFolderTest("repeated-bundle") {}

        void SetUp() override
        {
            UserContentFolderTest::SetUp();
            std::ofstream(m_Root / "Scenes.content", std::ios::binary) << "assembly Game.dll\nscene Main\n";
            SetScene("");
        }

        void SetScene(const std::string& scene)
        {
            std::ofstream(m_Root / "Scenes" / "Main.content", std::ios::binary | std::ios::trunc) << scene;
            GameScenes::ClearContentError();
        }

        // A build of its own (game == null) or the game's next Write, into a folder removed after it is read.
        Outcome Build(GameScenes::RepeatedUserGame* game)
        {
            const fs::path bundle = m_Root / "bundle";
            Outcome outcome;
            outcome.written = game != nullptr
                ? game->Write(bundle.string(), outcome.error)
                : GameBundle::Write(bundle.string(), PlayerDataPacking::kLooseFiles, outcome.error,
                      &GameScenes::AddUserGame, false);
            GameScenes::ClearContentError();
            if (fs::exists(bundle))
                outcome.files = user_content_tests::FilesBelow(bundle);
            fs::remove_all(bundle);
            return outcome;
        }
    };

    TEST_F(RepeatedGameBundleTest, EachWriteIsTheBundleOfABuildOfItsOwn)
    {
        // The fuzz target's seeds: a scene of every 3D kind, a 2D one and a UI one with a script of the game's
        // assembly (joining the script manager's list) and texts drawn with the font.
        std::vector<std::string> scenes;
        for (const std::vector<uint8_t>& seed : scene_content_fuzz::Seeds())
            scenes.emplace_back(seed.begin(), seed.end());
        scenes[1] += "shape Bump x=2 y=-1 w=1 h=0.5 color=00ff00 order=1 round=true\n";
        // A deferred camera adds its shaders to the global assets, the shader names and the graphics settings.
        scenes.push_back(
            "camera sky=204060 fov=60 z=-5 path=deferred\n"
            "material Red color=ff0000 @red\n"
            "node Box\n"
            "  renderer mesh=cube material=@red\n"
            "  meshcollider mesh=cube convex=true\n"
            "node Lamp y=2\n"
            "  light type=point range=4\n");
        // Refused halfway: what was made before the mistake is destroyed with the rest.
        scenes.push_back(
            "camera sky=204060 fov=60\n"
            "material Blue color=0000ff @blue\n"
            "node Ball\n"
            "  renderer mesh=sphere material=@blue\n"
            "  sparkle\n");
        // Each build of its own first: one made beside the repeated game's fixed part would find its objects.
        std::vector<Outcome> alone;
        for (const std::string& scene : scenes)
        {
            SetScene(scene);
            alone.push_back(Build(nullptr));
        }
        for (size_t i = 0; i + 1 < alone.size(); ++i)
            ASSERT_TRUE(alone[i].written) << i << ": " << alone[i].error;
        ASSERT_NE(std::string::npos, alone.back().error.find("sparkle")) << alone.back().error;

        GameScenes::RepeatedUserGame game;
        // Twice over: each scene again after the others.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < scenes.size(); ++i)
            {
                SetScene(scenes[i]);
                const Outcome again = Build(&game);
                EXPECT_EQ(alone[i].written, again.written) << round << " " << i;
                EXPECT_EQ(alone[i].error, again.error) << round << " " << i;
                ASSERT_EQ(alone[i].files.size(), again.files.size()) << round << " " << i;
                for (const auto& [name, bytes] : alone[i].files)
                    EXPECT_TRUE(again.files.count(name) != 0 && again.files.at(name) == bytes)
                        << name << " differs in round " << round << ", scene " << i;
            }
    }

    size_t LiveGameObjects()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<GameObject>(), found);
        return found.size();
    }

    // A scene's canvases and top-level UI nodes are destroyed with the rest: a process that builds again and again
    // does not keep them (nor sort them with the canvases of every later build).
    TEST_F(RepeatedGameBundleTest, AWriteLeavesNoGameObjectOfItsScenes)
    {
        SetScene(
            "camera sky=204060 size=5\n"
            "canvas Hud order=0\n"
            "  rect Bar w=710 h=96\n"
            "rect Loose w=10 h=10\n"
            "node Block\n");
        const size_t before = LiveGameObjects();
        const Outcome alone = Build(nullptr);
        ASSERT_TRUE(alone.written) << alone.error;
        EXPECT_EQ(before, LiveGameObjects());

        GameScenes::RepeatedUserGame game;
        for (int i = 0; i < 3; ++i)
        {
            const Outcome again = Build(&game);
            ASSERT_TRUE(again.written) << again.error;
            EXPECT_EQ(before, LiveGameObjects()) << i;
        }
    }
}
