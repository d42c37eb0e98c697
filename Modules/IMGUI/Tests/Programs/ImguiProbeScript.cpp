#include "Modules/IMGUI/Tests/Programs/ImguiProbeScript.h"

#include <cstdio>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIResources.h"

namespace ImguiProbes
{
    void GuiEventProbe::OnGUI()
    {
        const InputEvent& event = *GetGUIState().m_CurrentEvent;
        if (event.type == InputEvent::kRepaint)
            return;
        char text[128];
        std::snprintf(text, sizeof(text), "gui probe %d got %d at (%.0f, %.0f) display %d", id, int(event.type),
            event.mousePosition.x, event.mousePosition.y, event.displayIndex);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    void GuiSkinProbe::OnGUI()
    {
        LudexEngine::Event* current = LudexEngine::Event::get_current();
        if (current == nullptr || current->get_type() != LudexEngine::EventType::Repaint)
            return;
        auto* skin = reinterpret_cast<LudexEngine::GUISkin*>(GetGUIDefaultSkin());
        if (skin == nullptr || skin->box.Get() == nullptr || skin->button.Get() == nullptr ||
            skin->label.Get() == nullptr)
        {
            LudexEngine::Debug::Log(ostrel::NewString(
                skin == nullptr ? "gui skin probe found no skin" : "gui skin probe found a skin without styles"));
            return;
        }
        auto content = [](const char* text) { return ostrel::New<LudexEngine::GUIContent>(ostrel::NewString(text)); };
        skin->box->Draw(LudexEngine::Rect{16, 16, 224, 224}, content("Box"), false, false, false, false);
        skin->button->Draw(LudexEngine::Rect{40, 56, 176, 40}, content("Button"), false, false, false, false);
        skin->button->Draw(LudexEngine::Rect{40, 108, 176, 40}, content("Hovered"), true, false, false, false);
        skin->label->Draw(LudexEngine::Rect{40, 164, 176, 60}, content("A label that wraps onto two lines"), false,
            false, false, false);
    }
}

OSTREL_NAMESPACE(ImguiProbes, "ImguiProbes.dll")

// clang-format off
OSTREL_CLASS(ImguiProbes::GuiEventProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(id)
    OSTREL_METHODS(OnGUI)
}

OSTREL_CLASS(ImguiProbes::GuiSkinProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnGUI)
}
// clang-format on
