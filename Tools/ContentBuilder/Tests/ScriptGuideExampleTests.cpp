// The complete examples of docs/scripting-guide.md, compiled here: the mover, its fields those content sets and its
// Update moving its object by its speed, and the beeper that makes a sound of its own. The guide shows each block
// between the sample markers verbatim.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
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

// ---- sample begins
// Scripts/Beeper.cpp of the same folder (MyGame.dll, declared once in Mover.cpp): asks for 60 frames a second,
// makes a tone of its own when it starts and plays it each time the space key goes down, on its object's audio
// source ("audiosource playOnAwake=false").
#include <cmath>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/KeyCode.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace MyGame
{
    struct Beeper : LudexEngine::MonoBehaviour
    {
        float pitch;  // in Hz
        ostrel::Ref<LudexEngine::AudioModule::AudioClip> tone;

        void _ctor() { pitch = 440.0f; }
        void Awake() { LudexEngine::Application::set_targetFrameRate(60); }
        void Start()
        {
            using LudexEngine::AudioModule::AudioClip;
            const int32_t rate = 48000, frames = rate / 4;  // a quarter of a second, one channel
            tone = AudioClip::Create(ostrel::NewString("tone"), frames, 1, rate, false);
            ostrel::Array<float>* samples = ostrel::Array<float>::New(frames);
            for (int32_t i = 0; i < frames; ++i)
                (*samples)[i] = 0.25f * std::sin(6.2831853f * pitch * float(i) / float(rate));
            tone->SetData(samples, 0);
        }
        void Update()
        {
            if (LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode::Space))
                GetComponent<LudexEngine::AudioModule::AudioSource>()->PlayOneShot(tone);
        }
    };
}

OSTREL_CLASS(MyGame::Beeper, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(pitch, tone)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, Update)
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
        int samples = 0;
        for (size_t begin = source.find(begins); begin != std::string::npos; begin = source.find(begins, begin))
        {
            const size_t end = source.find("// ---- sample ends", begin);
            ASSERT_NE(std::string::npos, end);
            begin += begins.size();
            const std::string sample = source.substr(begin, end - begin);
            EXPECT_NE(std::string::npos, guide.find("```cpp\n" + sample + "```\n"))
                << "docs/scripting-guide.md should show:\n"
                << sample;
            ++samples;
        }
        EXPECT_EQ(2, samples);
    }

    // The guide's key table: each name is the engine's for the code (as the input script presses it), each
    // KeyCode member has the code, and every named key below the world and joystick ranges is listed.
    TEST(ScriptGuideExampleTest, TheKeyTableNamesEveryKeyAsTheInputScriptAndScriptsDo)
    {
        std::map<std::string, int32_t> members;
#define GUIDE_KEY_CODE(name, value) members[#name] = (value);
        LUDEX_KEY_CODES(GUIDE_KEY_CODE)
#undef GUIDE_KEY_CODE
        const std::string guide = GuideReadFile(LudexTestSourcePath("docs/scripting-guide.md"));
        const size_t keys = guide.find("\n## Keys\n");
        ASSERT_NE(std::string::npos, keys);
        std::istringstream lines(guide.substr(keys, guide.find("\n## ", keys + 1) - keys));
        std::map<int32_t, std::string> listed;
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind("| `", 0) != 0)
                continue;
            // Cells between the bars; "\|" is a bar inside a cell.
            std::vector<std::string> cells(1);
            for (size_t i = 2; i < line.size(); ++i)
                if (line.compare(i, 2, "\\|") == 0)
                    cells.back() += line[++i];
                else if (line.compare(i, 3, " | ") == 0 || line.compare(i, 2, " |") == 0)
                {
                    cells.emplace_back();
                    i += line.compare(i, 3, " | ") == 0 ? 2 : 1;
                }
                else
                    cells.back() += line[i];
            for (size_t cell = 0; cell + 2 < cells.size(); cell += 3)
            {
                if (cells[cell].empty())
                    continue;
                std::string name = cells[cell] == "`` ` ``" ? "`" : cells[cell].substr(1, cells[cell].size() - 2);
                const int32_t code = std::stoi(cells[cell + 2]);
                EXPECT_EQ(name, KeyToString(code).c_str()) << line;
                EXPECT_TRUE(listed.emplace(code, name).second) << line;
                const std::string& member = cells[cell + 1];
                if (member != "-")
                {
                    EXPECT_EQ(code, members[member.substr(1, member.size() - 2)]) << line;
                }
            }
        }
        for (int32_t code = 1; code < kKeyJoystickButton0; ++code)
            if (!KeyToString(code).empty() && (code < 160 || code > 255))
            {
                EXPECT_EQ(1u, listed.count(code)) << "the guide's key table lacks " << code;
            }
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
