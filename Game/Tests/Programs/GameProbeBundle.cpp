// ludex-game-probe-bundle DIR [attempt|vehicle|game]: the game's bundle with one more object in the first
// scene, "Probe", running the test player's GameProbes.GameProbe over the game's assembly. With
// "attempt" the scene also holds one attempt of the game (launch controller, session, score board,
// slow motion, impact effects and sounds, a level start and the figure it spawns), whose script
// fields are set here and stored by the engine's serializer, and the probe plays it. With "vehicle"
// the controller launches a cart with two motored wheels and the figure seated on it instead. With
// "game" the bundle is the whole game as the content builder writes it, the probe in its stunt scene
// reporting what the input script's taps on the game's interface do.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Tests/Programs/GameProbeScript.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"

namespace
{

    bool g_Attempt = false;
    bool g_Vehicle = false;
    bool g_Game = false;

    MonoScript& AddScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly, int32_t executionOrder = 0)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        script.SetExecutionOrder(executionOrder);
        return script;
    }

    void AddProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        if (!g_Attempt)
        {
            dynamic_array<core::string> names = scripts.GetAssemblyNames();
            dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
            for (const char* assembly : {"Game.dll", "GameProbes.dll"})
            {
                names.push_back(core::string(assembly));
                types.push_back(0);
            }
            scripts.SetAssemblyList(names, types);
        }
        else
            GameScenes::AddGameAssemblies(scripts, {"GameProbes.dll"});
        MonoScript& probeScript = AddScript(b, 1010, "GameProbe", "GameProbes", "GameProbes.dll", 100);
        GameObject& holder = b.Node("level0", 1010, "Probe", nullptr, "MonoBehaviour");
        auto* probeBehaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
        if (!g_Attempt)
        {
            probeBehaviour->SetScript(&probeScript);
            return;
        }
        probeScript.Rebuild();
        probeBehaviour->SetScript(&probeScript);
        auto* probe = reinterpret_cast<GameProbes::GameProbe*>(probeBehaviour->GetInstance());
        if (probe == nullptr)
        {
            std::fputs("ludex-game-probe-bundle: the probe's class is not found\n", stderr);
            return;
        }
        // The stunt scene of the game as the content builder authors it, alone in the first scene.
        GameScenes::Authoring authoring(b);
        authoring.SetUpManagers();
        const GameScenes::StageScripts stage = GameScenes::AddStage(authoring, "level0", g_Vehicle);
        probe->attempt = true;
        probe->controller = stage.controller;
        probe->session = stage.session;
        probe->board = stage.board;
        probe->slowMotion = stage.slowMotion;
        probe->ads = stage.ads;
    }

    void AddGameWithProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        const GameScenes::StageScripts stage = GameScenes::AddGameScenes(b, scripts, {"GameProbes.dll"});
        MonoScript& probeScript = AddScript(b, 1010, "GameProbe", "GameProbes", "GameProbes.dll", 100);
        probeScript.Rebuild();
        // Listed with the game's scripts, so it is loaded at start, before the stunt scene.
        scripts.GetScriptsForWrite().push_back(probeScript.GetInstanceID());
        GameObject& holder = b.Node("level2", 1010, "Probe", nullptr, "MonoBehaviour");
        auto* probeBehaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
        probeBehaviour->SetScript(&probeScript);
        auto* probe = reinterpret_cast<GameProbes::GameProbe*>(probeBehaviour->GetInstance());
        if (probe == nullptr)
        {
            std::fputs("ludex-game-probe-bundle: the probe's class is not found\n", stderr);
            return;
        }
        probe->attempt = true;
        probe->watch = true;
        probe->controller = stage.controller;
        probe->session = stage.session;
        probe->board = stage.board;
        probe->slowMotion = stage.slowMotion;
    }
}

int main(int argc, char** argv)
{
    const char* mode = argc == 3 ? argv[2] : "";
    if (argc != 2 &&
        !(argc == 3 &&
            (std::strcmp(mode, "attempt") == 0 || std::strcmp(mode, "vehicle") == 0 || std::strcmp(mode, "game") == 0)))
    {
        std::fputs("usage: ludex-game-probe-bundle DIR [attempt|vehicle|game]\n", stderr);
        return 1;
    }
    g_Game = std::strcmp(mode, "game") == 0;
    g_Attempt = argc == 3 && !g_Game;
    g_Vehicle = std::strcmp(mode, "vehicle") == 0;
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    if (g_Attempt || g_Game)
    {
        if (!GameScenes::StartScripting())
        {
            std::fputs("ludex-game-probe-bundle: the managed runtime did not start\n", stderr);
            return 1;
        }
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, g_Game ? &AddGameWithProbe : &AddProbe,
            !g_Attempt && !g_Game))
    {
        std::fprintf(stderr, "ludex-game-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
