// ludex-imgui-probe-bundle DIR [--skin | --layout | --texture]: the placeholder bundle (a camera clearing to the
// sky colour) with the built-in default font and GUI skin, and "Events A" and "Events B", two
// GuiEventProbe scripts (ids 1 and 2, in that order); with --skin "Skin" instead, a GuiSkinProbe
// drawing with the default skin; with --layout "Layout", a GuiLayoutProbe; with --texture "Texture", a
// GuiTextureProbe.
#include <cstdio>
#include <cstring>
#include <string>

#include "Modules/IMGUI/Tests/Programs/ImguiProbeScript.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"
#include "Tools/ContentBuilder/GuiSkin.h"

namespace
{
    // Set once by main before the bundle is written and read by AddImguiProbes, whose parameters
    // carry only the builder and the script manager. The empty string matches no flag and so
    // selects the two event probes.
    const char* s_ImguiProbeMode = "";

    // Creates the script asset under localID and enters its instance id in the manager's script
    // list. The reference is returned so that several nodes can share one script.
    MonoScript& ImguiProbeScript(PlayerDataBuilder& b, MonoManager& scripts, int64_t localID, const char* name)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(name), core::string("ImguiProbes"), core::string("ImguiProbes.dll"));
        // Init has to come first, since it supplies the class, namespace and assembly names.
        script.Rebuild();
        scripts.GetScriptsForWrite().push_back(script.GetInstanceID());
        return script;
    }

    // Passing 0 for id leaves the instance untouched. That matters because the cast below is right
    // only for a GuiEventProbe; the other probe classes have no id field to write to.
    void ImguiProbeNode(PlayerDataBuilder& b, int64_t localID, const char* name, MonoScript& script, int32_t id)
    {
        GameObject& holder = b.Node("level0", localID, name, nullptr, "MonoBehaviour");
        // The cast relies on the MonoBehaviour requested in the Node call sitting at index 1.
        auto* behaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
        // The script is attached before GetInstance is called, because the instance is one of the
        // script's class.
        behaviour->SetScript(&script);
        if (auto* probe = reinterpret_cast<ImguiProbes::GuiEventProbe*>(behaviour->GetInstance()); probe && id != 0)
            probe->id = id;
    }

    // Handed to GameBundle::Write as a callback. The assembly is registered before any script that
    // names it is made, and font and skin are added before the nodes. Exactly one of the four
    // branches runs, so the branches can reuse the local ids 1000 and 1100.
    void AddImguiProbes(PlayerDataBuilder& b, MonoManager& scripts)
    {
        GuiSkin::PrepareStyleFields();
        GameScenes::AddGameAssemblies(scripts, {"ImguiProbes.dll"});
        GuiLabelScene::AddDefaultFont(b);
        GuiSkin::Add(b, scripts);
        if (std::strcmp(s_ImguiProbeMode, "--skin") == 0)
            ImguiProbeNode(b, 1100, "Skin", ImguiProbeScript(b, scripts, 1000, "GuiSkinProbe"), 0);
        else if (std::strcmp(s_ImguiProbeMode, "--layout") == 0)
            ImguiProbeNode(b, 1100, "Layout", ImguiProbeScript(b, scripts, 1000, "GuiLayoutProbe"), 0);
        else if (std::strcmp(s_ImguiProbeMode, "--texture") == 0)
            ImguiProbeNode(b, 1100, "Texture", ImguiProbeScript(b, scripts, 1000, "GuiTextureProbe"), 0);
        else
        {
            // Both nodes share this one script, and only the id written into each instance tells
            // their log lines apart.
            MonoScript& events = ImguiProbeScript(b, scripts, 1000, "GuiEventProbe");
            ImguiProbeNode(b, 1100, "Events A", events, 1);
            ImguiProbeNode(b, 1110, "Events B", events, 2);
        }
    }
}

int main(int argc, char** argv)
{
    // An unknown flag stops here with the usage text; otherwise it would fall through to the event
    // probes in AddImguiProbes.
    if (argc < 2 || argc > 3 ||
        (argc == 3 && std::strcmp(argv[2], "--skin") != 0 && std::strcmp(argv[2], "--layout") != 0 &&
            std::strcmp(argv[2], "--texture") != 0))
    {
        std::fputs("usage: ludex-imgui-probe-bundle DIR [--skin | --layout | --texture]\n", stderr);
        return 1;
    }
    s_ImguiProbeMode = argc == 3 ? argv[2] : "";
    // The main thread is identified and its memory set up before the object model starts, and
    // scripting comes last, ahead of the first script made by the callback.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    if (!GameScenes::StartScripting())
    {
        std::fputs("ludex-imgui-probe-bundle: the managed runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddImguiProbes))
    {
        std::fprintf(stderr, "ludex-imgui-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
