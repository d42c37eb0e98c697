// ludex-canvas-probe-bundle DIR: the game's bundle with an overlay canvas in the first scene holding
// three coloured rectangles (their renderers' names say where) and the probe script that gives the
// renderers their meshes.
#include <cstdio>
#include <string>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    // A game object with a rect transform and the component, placed from localID on.
    GameObject& CanvasProbeNode(PlayerDataBuilder& b, int64_t localID, const char* name, GameObject* parent,
        const char* componentClass)
    {
        // The component class follows RectTransform in the list, so it ends up at component index
        // 1, which the third Place call below relies on. The nullptr ends the list of class names.
        GameObject& go = CreateGameObject(name, "RectTransform", componentClass, nullptr);
        if (parent != nullptr)
            go.QueryTransform()->SetParent(parent->QueryTransform(), false);
        // A node takes three consecutive IDs: the object, its transform, then its component. A
        // node placed from 1320 uses 1320, 1321 and 1322, so callers must leave at least that much
        // room between nodes.
        b.writer.Place(go, "level0", localID);
        b.writer.Place(*go.QueryTransform(), "level0", localID + 1);
        b.writer.Place(*go.GetComponentAtIndex(1), "level0", localID + 2);
        return go;
    }

    void AddCanvasProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        // Names and types are parallel lists, so each must grow by one entry together. Appending
        // to copies of the current lists keeps the existing assemblies at their indices.
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        names.push_back(core::string("CanvasProbes.dll"));
        types.push_back(0);
        scripts.SetAssemblyList(names, types);
        scripts.AwakeFromLoad(0);
        SetManagerInContext(kMonoManager, &scripts);
        // The script asset goes into a different file from the scene objects, and the behaviour in
        // level0 refers to it through SetScript.
        MonoScript& probe = b.Make<MonoScript>("globalgamemanagers.assets", 1300);
        // The class, namespace and assembly names here must match those the probe script
        // registers.
        probe.Init(core::string(), core::string("CanvasProbe"), core::string("CanvasProbes"),
            core::string("CanvasProbes.dll"));
        probe.Rebuild();

        GameObject& canvasObject = CanvasProbeNode(b, 1310, "Overlay", nullptr, "Canvas");
        canvasObject.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        // The behaviour is an extra component on the canvas object. The helper placed only 1310 to
        // 1312, so it needs its own Place call, with an ID outside that range.
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(canvasObject, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(&probe);
        b.writer.Place(*behaviour, "level0", 1314);
        // Rectangles in canvas units around the canvas's centre: red bottom left, green top right,
        // blue over the centre.
        CanvasProbeNode(b, 1320, "Rect -300 -300 200 200 255 0 0", &canvasObject, "CanvasRenderer");
        // The name is the data: the script parses x, y, width, height and colour from it. This one
        // spans 100 to 300 on both axes.
        CanvasProbeNode(b, 1330, "Rect 100 100 200 200 0 255 0", &canvasObject, "CanvasRenderer");
        CanvasProbeNode(b, 1340, "Rect -50 -50 100 100 0 0 255", &canvasObject, "CanvasRenderer");
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: ludex-canvas-probe-bundle DIR\n", stderr);
        return 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    // The internal calls are registered before the runtime starts.
    ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
    const char* runtimeArguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, runtimeArguments))
    {
        std::fputs("ludex-canvas-probe-bundle: the managed runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    // AddCanvasProbe is passed as a callback that adds the probe's objects to the bundle data. On
    // failure the reason is printed from error and the exit code is 1.
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddCanvasProbe))
    {
        std::fprintf(stderr, "ludex-canvas-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
