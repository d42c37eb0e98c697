// ludex-run-counter-bundle DIR: the game's bundle with three more objects in the first scene,
// "Counter", "Input probe" and "Lifecycle probe", running the test player's scripts
// RunCounterScripts.RunCounter, InputProbe and LifecycleProbe.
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
    // Runs as the callback of GameBundle::Write and adds three pairs to the bundle: a MonoScript
    // in globalgamemanagers.assets and a node in level0 whose behaviour points at it. Both halves
    // of a pair carry the same number (1000, 1010, 1020), while the three pairs differ from one
    // another.
    void AddRunCounter(PlayerDataBuilder& b, MonoManager& scripts)
    {
        // The lists are parallel, entry i of one belonging to entry i of the other, so the name
        // and its type are pushed together. The existing entries are read first because the
        // extended lists are handed back whole.
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        names.push_back(core::string("RunCounterScripts.dll"));
        types.push_back(0);
        scripts.SetAssemblyList(names, types);
        // Read with the manager assets, once the assemblies are loaded.
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", 1000);
        // Class name, namespace and assembly have to match what RunCounterScript.cpp registers
        // with OSTREL_CLASS and OSTREL_NAMESPACE; renaming a script there means changing it here
        // too.
        script.Init(core::string(), core::string("RunCounter"), core::string("RunCounterScripts"),
            core::string("RunCounterScripts.dll"));
        GameObject& counter = b.Node("level0", 1000, "Counter", nullptr, "MonoBehaviour");
        // The cast is unchecked, so component 1 must be the MonoBehaviour named in the Node call
        // above.
        static_cast<MonoBehaviour*>(counter.GetComponentAtIndex(1))->SetScript(&script);
        MonoScript& probe = b.Make<MonoScript>("globalgamemanagers.assets", 1010);
        probe.Init(core::string(), core::string("InputProbe"), core::string("RunCounterScripts"),
            core::string("RunCounterScripts.dll"));
        GameObject& input = b.Node("level0", 1010, "Input probe", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(input.GetComponentAtIndex(1))->SetScript(&probe);
        MonoScript& lifecycle = b.Make<MonoScript>("globalgamemanagers.assets", 1020);
        lifecycle.Init(core::string(), core::string("LifecycleProbe"), core::string("RunCounterScripts"),
            core::string("RunCounterScripts.dll"));
        GameObject& notices = b.Node("level0", 1020, "Lifecycle probe", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(notices.GetComponentAtIndex(1))->SetScript(&lifecycle);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: ludex-run-counter-bundle DIR\n", stderr);
        return 1;
    }
    // The thread id, the memory manager and the object model are set up in this order before the
    // bundle code makes its first object.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    // On failure the reason comes back in error and the exit status is 1, so a calling build step
    // can stop.
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddRunCounter))
    {
        std::fprintf(stderr, "ludex-run-counter-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
