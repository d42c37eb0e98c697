// ludex-game-probe-bundle DIR: the game's bundle with one more object in the first scene, "Probe",
// running the test player's GameProbes.GameProbe over the game's assembly.
#include <cstdio>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    MonoScript& AddScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        return script;
    }

    void AddProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly : {"Game.dll", "GameProbes.dll"})
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        MonoScript& probe = AddScript(b, 1010, "GameProbe", "GameProbes", "GameProbes.dll");
        GameObject& holder = b.Node("level0", 1010, "Probe", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(holder.GetComponentAtIndex(1))->SetScript(&probe);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: ludex-game-probe-bundle DIR\n", stderr);
        return 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddProbe))
    {
        std::fprintf(stderr, "ludex-game-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
