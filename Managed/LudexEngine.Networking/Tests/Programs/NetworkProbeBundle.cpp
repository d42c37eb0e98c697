// ludex-network-probe-bundle DIR [--panel]: the game's bundle with one more object in the first scene,
// "Network probe", running the network test player's NetworkProbes.NetworkProbe; with --panel also the
// built-in default font and GUI skin, which the control panel draws with.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"
#include "Tools/ContentBuilder/GuiSkin.h"

namespace
{
    // GameBundle::Write calls AddNetworkProbe with the builder and scripts only, so the option
    // reaches it through this variable, set before the call.
    bool s_WithPanel = false;

    void AddNetworkProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        if (s_WithPanel)
        {
            GuiSkin::PrepareStyleFields();
            GuiLabelScene::AddDefaultFont(b);
            GuiSkin::Add(b, scripts);
        }
        // The two lists run in parallel, so each added name needs its type at the same index. Both
        // are written back together, with the existing entries keeping their places.
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly : {"LudexEngine.Networking.dll", "NetworkProbes.dll"})
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", 1000);
        // The class, namespace and assembly must match the names NetworkProbeScript.cpp registers,
        // and the assembly must be in the list set above.
        script.Init(core::string(), core::string("NetworkProbe"), core::string("NetworkProbes"),
            core::string("NetworkProbes.dll"));
        GameObject& probe = b.Node("level0", 1000, "Network probe", nullptr, "MonoBehaviour");
        // The cast is unchecked: it relies on the requested MonoBehaviour being the component at
        // index 1.
        static_cast<MonoBehaviour*>(probe.GetComponentAtIndex(1))->SetScript(&script);
    }
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--panel") != 0))
    {
        std::fputs("usage: ludex-network-probe-bundle DIR [--panel]\n", stderr);
        return 1;
    }
    // The check above let a third argument through only if it was "--panel", so the count is
    // enough.
    s_WithPanel = argc == 3;
    // The main thread and its allocator are set up before the object model, and all of them before
    // Write makes objects.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddNetworkProbe))
    {
        std::fprintf(stderr, "ludex-network-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
