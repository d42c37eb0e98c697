// The complete example of docs/scripting-guide.md: compiled here, its fields those content sets, its Update moving
// its object by its speed. The guide shows the block between the sample markers verbatim.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/SceneWriter.h"
#include "Tools/ContentBuilder/ScriptFieldContent.h"

// clang-format off
// ---- sample begins
// Scripts/Mover.cpp of a content folder: moves its object along the direction, speed units a second.
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace MyGame
{
    struct Mover : LudexEngine::MonoBehaviour
    {
        float speed;
        LudexEngine::Vector3 direction;

        void _ctor()
        {
            speed = 1.0f;
            direction = LudexEngine::Vector3{1.0f, 0.0f, 0.0f};
        }
        void Update()
        {
            LudexEngine::Transform* transform = get_transform();
            const float step = speed * LudexEngine::Time::get_deltaTime();
            transform->set_position(transform->get_position() + direction * step);
        }
    };
}

OSTREL_NAMESPACE(MyGame, "MyGame.dll")

OSTREL_CLASS(MyGame::Mover, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(speed, direction)
    OSTREL_CTOR()
    OSTREL_METHODS(Update)
}
// ---- sample ends
// clang-format on

namespace
{
    namespace fs = std::filesystem;

    std::string GuideReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TEST(ScriptGuideExampleTest, TheScriptingGuideShowsThisSample)
    {
        const std::string source = GuideReadFile(
            LudexTestSourcePath("Tools/ContentBuilder/Tests/ScriptGuideExampleTests.cpp"));
        const std::string guide = GuideReadFile(LudexTestSourcePath("docs/scripting-guide.md"));
        const std::string begins = "// ---- sample begins\n";
        size_t begin = source.find(begins);
        const size_t end = source.find("// ---- sample ends");
        ASSERT_NE(std::string::npos, begin);
        ASSERT_NE(std::string::npos, end);
        begin += begins.size();
        const std::string sample = source.substr(begin, end - begin);
        EXPECT_NE(std::string::npos, guide.find("```cpp\n" + sample + "```\n"))
            << "docs/scripting-guide.md should show:\n"
            << sample;
    }

    TEST(ScriptGuideExampleTest, ContentSetsItsFieldsAndItsUpdateMovesItsObjectBySpeed)
    {
        StartObjectModelForContent();
        ASSERT_TRUE(GameScenes::StartScripting());
        const fs::path root = fs::temp_directory_path() / ("ludex-script-guide-" + std::to_string(getpid()));
        fs::create_directories(root);
        std::string error;
        const bool written = GameBundle::Write(root.string(), PlayerDataPacking::kLooseFiles, error,
            [&](PlayerDataBuilder& b, MonoManager& scripts) {
                GameScenes::AddGameAssemblies(scripts, {"MyGame.dll"});
                GameScenes::Authoring authoring(b);
                GameScenes::SceneWriter writer(authoring, "level0");
                GameObject& box = writer.Node("Box", nullptr, -2, 0);
                auto* mover = writer.Attach<MyGame::Mover>(box, authoring.Script("Mover", "MyGame", "MyGame.dll"));
                ASSERT_NE(nullptr, mover);
                EXPECT_EQ(1.0f, mover->speed);

                // Its fields take what "script Mover speed=1.5 direction=0,1,0" gives them.
                const auto instance = reinterpret_cast<ScriptingObjectPtr>(mover);
                const std::vector<GameScenes::ScriptField> fields = GameScenes::SerializedFields(
                    ScriptingApi::ObjectClass(instance));
                ASSERT_EQ(2u, fields.size());
                std::string reason;
                for (const auto& [name, value] :
                    {std::pair<const char*, const char*>{"speed", "1.5"}, {"direction", "0,1,0"}})
                {
                    const GameScenes::ScriptField* field = GameScenes::FindField(fields, name);
                    ASSERT_NE(nullptr, field) << name;
                    EXPECT_TRUE(GameScenes::StoreValue(instance, "Mover", *field, value, reason)) << reason;
                }

                // A first frame of 0.02 s (the bundle's time manager as the player's) moves it 1.5 * 0.02 up.
                const std::vector<TimeManager*> times = GameScenes::FindAll<TimeManager>();
                ASSERT_EQ(1u, times.size());
                SetManagerInContext(kTimeManager, times[0]);
                times[0]->ResetTime(true);
                times[0]->SetTimeActive(false);
                mover->Update();
                times[0]->ResetTime(false);
                SetManagerInContext(kTimeManager, nullptr);
                const Vector3f position = box.QueryTransform()->GetPosition();
                EXPECT_FLOAT_EQ(-2.0f, position.x);
                EXPECT_FLOAT_EQ(1.5f * 0.02f, position.y);
                writer.EnableScripts();
            });
        // Every bundle carries the phone's launch image for the splash.
        EXPECT_GT(fs::file_size(root / "LaunchImage-800-667h@2x.png"), 100u);
        fs::remove_all(root);
        EXPECT_TRUE(written) << error;
    }
}
