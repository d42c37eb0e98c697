/*
 * Writes a small scene with one object that carries the frame rate script, and the default font
 * its label is drawn with. Add registers the script before attaching it, and sets the shown flag
 * last, because the flag lives on the managed instance taken from the behaviour once it has its
 * script.
 */
#include "Tools/ContentBuilder/GuiLabelScene.h"

#include "Game/Scripts/SmallBehaviours.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/ContentBuilder/DynamicFont.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace
{
    const char* const kDefaultResources = "ludex default resources";
}

void GuiLabelScene::AddDefaultFont(PlayerDataBuilder& b)
{
    MakeDynamicFont(b, kDefaultResources, DynamicFontIDs{10103, 10100, 10102},
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Arial");
}

void GuiLabelScene::Add(PlayerDataBuilder& b, MonoManager& scripts)
{
    AddDefaultFont(b);
    GameScenes::AddGameAssemblies(scripts);
    MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", 1000);
    script.Init(core::string(), core::string("FpsCounter"), core::string("Game"), core::string("Game.dll"));
    script.Rebuild();
    scripts.GetScriptsForWrite().push_back(script.GetInstanceID());
    GameObject& holder = b.Node("level0", 1010, "Frame Rate", nullptr, "MonoBehaviour");
    // The cast is unchecked: it relies on the node's second component being the MonoBehaviour
    // named in the call above.
    auto* behaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
    behaviour->SetScript(&script);
    if (auto* counter = reinterpret_cast<Game::FpsCounter*>(behaviour->GetInstance()))
        counter->shown = GuiLabelScene::shown;
}
