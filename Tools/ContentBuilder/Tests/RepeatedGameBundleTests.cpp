// A user's game written again and again on one fixed part (RepeatedGameBundle, as the scene content fuzz target
// does) is, each time, the bundle a build of its own writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Tools/ContentBuilder/Fuzz/WorldSceneSample.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/UserGame.h"

namespace
{
    namespace fs = std::filesystem;

    typedef std::map<std::string, std::string> Files;

    // Every file below the folder with its bytes.
    Files FilesBelow(const fs::path& folder)
    {
        Files files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                files[entry.path().lexically_relative(folder).string()] = bytes.str();
            }
        return files;
    }

    struct Outcome
    {
        bool written = false;
        std::string error;
        Files files;
    };

    class RepeatedGameBundleTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            StartObjectModelForContent();
            ASSERT_TRUE(GameScenes::StartScripting());
            m_Root = fs::temp_directory_path() / ("ludex-repeated-bundle-" + std::to_string(getpid()));
            fs::remove_all(m_Root);
            fs::create_directories(m_Root / "Scenes");
            std::ofstream(m_Root / "Scenes.content", std::ios::binary) << "assembly Game.dll\nscene Main\n";
            m_Before = GameScenes::ContentFolder();
            GameScenes::SetContentFolder(m_Root.string());
        }
        void TearDown() override
        {
            GameScenes::SetContentFolder(m_Before);
            GameScenes::ClearContentError();
            fs::remove_all(m_Root);
        }

        void SetScene(const std::string& scene)
        {
            std::ofstream(m_Root / "Scenes" / "Main.content", std::ios::binary | std::ios::trunc) << scene;
            GameScenes::ClearContentError();
        }

        Outcome Finish(bool written, std::string error, const fs::path& bundle)
        {
            GameScenes::ClearContentError();
            Outcome outcome{written, std::move(error), {}};
            if (fs::exists(bundle))
                outcome.files = FilesBelow(bundle);
            fs::remove_all(bundle);
            return outcome;
        }

        fs::path m_Root;
        std::string m_Before;
    };

    TEST_F(RepeatedGameBundleTest, EachWriteIsTheBundleOfABuildOfItsOwn)
    {
        const std::vector<std::string> scenes = {
            kWorldSceneSample,
            // A deferred camera adds its shaders to the global assets, the shader names and the graphics settings.
            "camera sky=204060 fov=60 z=-5 path=deferred\n"
            "material Red color=ff0000 @red\n"
            "node Box\n"
            "  renderer mesh=cube material=@red\n"
            "  meshcollider mesh=cube convex=true\n"
            "node Lamp y=2\n"
            "  light type=point range=4\n",
            // Refused halfway: what was made before the mistake is destroyed with the rest.
            "camera sky=204060 fov=60\n"
            "material Blue color=0000ff @blue\n"
            "node Ball\n"
            "  renderer mesh=sphere material=@blue\n"
            "  sparkle\n",
            "camera sky=204060 size=5\n"
            "node Block scale=4\n"
            "  sprite sprite=white color=ff0000 order=2\n"
            "  collider w=1 h=1\n"
            "  rigidbody kinematic=true @body\n"
            "node Wheel x=1\n"
            "  circlecollider radius=0.5\n"
            "  rigidbody @wheel\n"
            "  wheeljoint wheel=body x=0.5\n"
            "  audiosource playOnAwake=false\n"
            "shape Bump x=2 y=-1 w=1 h=0.5 color=00ff00 order=1 round=true\n",
            // Scripts of the game's assembly join the script manager's list; texts draw with the font.
            "camera sky=204060 size=5\n"
            "canvas Hud order=0 @hud\n"
            "  rect Bar y=-60 w=710 h=96 anchor=top\n"
            "    text Coins text=\"Coins 120\" size=36 color=ffd54f/0.55\n"
            "  button Go w=100 h=40 color=ffffff label=Go labelSize=20\n"
            "in @hud\n"
            "  script CanvasAspectScaler\n"
            "eventsystem\n",
        };
        // Each build of its own first: a build on the repeated bundle's fixed part must not find its objects.
        std::vector<Outcome> alone;
        for (const std::string& scene : scenes)
        {
            SetScene(scene);
            std::string error;
            const bool written = GameBundle::Write((m_Root / "alone").string(), PlayerDataPacking::kLooseFiles, error,
                &GameScenes::AddUserGame, false);
            alone.push_back(Finish(written, error, m_Root / "alone"));
        }
        ASSERT_TRUE(alone[0].written) << alone[0].error;
        ASSERT_FALSE(alone[2].written);
        ASSERT_NE(std::string::npos, alone[2].error.find("sparkle")) << alone[2].error;

        std::unique_ptr<GameScenes::UserGame> game;
        {
            RepeatedGameBundle bundle(
                PlayerDataPacking::kLooseFiles,
                [&game](PlayerDataBuilder& b, MonoManager& scripts) {
                    game = std::make_unique<GameScenes::UserGame>(b, scripts, true);
                },
                GameScenes::UserGame::ChangedByScenes());
            // Twice over, the first scene again after the others.
            for (int round = 0; round < 2; ++round)
                for (size_t i = 0; i < scenes.size(); ++i)
                {
                    SetScene(scenes[i]);
                    std::string error;
                    const bool written = bundle.Write((m_Root / "again").string(), error,
                        [&game](PlayerDataBuilder&, MonoManager&) { game->AddScenes(); });
                    const Outcome again = Finish(written, error, m_Root / "again");
                    EXPECT_EQ(alone[i].written, again.written) << round << " " << i;
                    EXPECT_EQ(alone[i].error, again.error) << round << " " << i;
                    ASSERT_EQ(alone[i].files.size(), again.files.size()) << round << " " << i;
                    for (const auto& [name, bytes] : alone[i].files)
                        EXPECT_TRUE(again.files.count(name) != 0 && again.files.at(name) == bytes)
                            << name << " differs in round " << round << ", scene " << i;
                }
            game.reset();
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
        std::string error;
        ASSERT_TRUE(GameBundle::Write((m_Root / "alone").string(), PlayerDataPacking::kLooseFiles, error,
            &GameScenes::AddUserGame, false))
            << error;
        EXPECT_EQ(before, LiveGameObjects());

        std::unique_ptr<GameScenes::UserGame> game;
        RepeatedGameBundle bundle(
            PlayerDataPacking::kLooseFiles,
            [&game](PlayerDataBuilder& b, MonoManager& scripts) {
                game = std::make_unique<GameScenes::UserGame>(b, scripts, true);
            },
            GameScenes::UserGame::ChangedByScenes());
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(bundle.Write((m_Root / "again").string(), error, [&game](PlayerDataBuilder&, MonoManager&) {
                game->AddScenes();
            })) << error;
            EXPECT_EQ(before, LiveGameObjects()) << i;
        }
    }
}
