// ludex-fontrix-probe-bundle DIR: the game's bundle with the package's resources (its settings asset and
// default font asset) and, in the first scene, an event system (standalone module, input source) and
// "Menu", an overlay canvas with a graphic raycaster and the dropdown probe script, which builds the
// package's dropdown at start.
#include <cstdio>

#include "Modules/UI/Canvas.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/TextMeshResources.h"

namespace
{
    // Makes one script record in globalgamemanagers.assets. The class, namespace and assembly
    // names are set by Init before Rebuild runs. The returned reference is what the behaviours in
    // level0 are bound to, so scripts are made before the objects that use them.
    MonoScript& ProbeScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        script.Rebuild();
        return script;
    }

    // Adds one more MonoBehaviour to an object that already exists. The script is bound before the
    // behaviour is placed in level0, and the caller picks an ID that nothing else in the scene
    // uses.
    void ProbeAttach(PlayerDataBuilder& b, GameObject& go, MonoScript& script, int64_t localID)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(&script);
        b.writer.Place(*behaviour, "level0", localID);
    }

    // Runs as the callback of GameBundle::Write. The assembly list comes first, then the package's
    // resources, then the script records, and last the scene objects that refer to those records.
    void AddDropdownProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly :
            {"LudexEngine.UIModule.dll", "LudexEngine.UI.dll", "Fontrix.dll", "FontrixProbes.dll"})
        {
            // Names and types are parallel lists, so each added name needs its own type entry;
            // four assemblies add four entries to both.
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        scripts.AwakeFromLoad(0);
        SetManagerInContext(kMonoManager, &scripts);
        TextMeshResources::Add(b, scripts);

        const char* ui = "LudexEngine.UI.dll";
        const char* events = "LudexEngine.EventSystems";
        MonoScript& eventSystem = ProbeScript(b, 2200, "EventSystem", events, ui);
        MonoScript& module = ProbeScript(b, 2201, "StandaloneInputModule", events, ui);
        MonoScript& input = ProbeScript(b, 2202, "InputSource", events, ui);
        MonoScript& raycaster = ProbeScript(b, 2203, "GraphicRaycaster", "LudexEngine.UI", ui);
        // These three names must match the registration of ProbeDropdownMenu, which is declared in
        // namespace FontrixProbes under FontrixProbes.dll.
        MonoScript& menuScript = ProbeScript(b, 2204, "ProbeDropdownMenu", "FontrixProbes", "FontrixProbes.dll");

        GameObject& system = b.Node("level0", 2210, "EventSystem", nullptr, "MonoBehaviour");
        // The node is created with one MonoBehaviour already on it, at index 1 after the
        // transform. It takes the first script; the other two need behaviours of their own.
        static_cast<MonoBehaviour*>(system.GetComponentAtIndex(1))->SetScript(&eventSystem);
        ProbeAttach(b, system, module, 2215);
        ProbeAttach(b, system, input, 2216);

        GameObject& menu = CreateGameObject("Menu", "RectTransform", "Canvas", nullptr);
        // This object comes from CreateGameObject instead of the builder's Node, so the object,
        // its transform and its canvas are each placed by hand.
        b.writer.Place(menu, "level0", 2220);
        b.writer.Place(*menu.QueryTransform(), "level0", 2221);
        b.writer.Place(*menu.GetComponentAtIndex(1), "level0", 2222);
        menu.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        ProbeAttach(b, menu, raycaster, 2224);
        // The probe script sits on the canvas object itself because its Start parents the dropdown
        // to its own transform.
        ProbeAttach(b, menu, menuScript, 2225);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: ludex-fontrix-probe-bundle DIR\n", stderr);
        return 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    // Internal calls are registered before the runtime starts, and the runtime must be up before
    // Write invokes the callback. The argument count of 1 matches the one-element array.
    ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
    const char* runtimeArguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, runtimeArguments))
    {
        std::fputs("ludex-fontrix-probe-bundle: the managed runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddDropdownProbe))
    {
        std::fprintf(stderr, "ludex-fontrix-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
