/*
 * Implements four probe scripts whose OnGUI methods turn what the GUI system does into log lines
 * or fixed drawings, then registers them by name so that a scene can attach them. The drawing
 * probes act on Repaint alone, the event probe on the other events, and the layout probe runs its
 * controls on whichever event arrives. State that outlives one call sits in fields: flags that
 * limit logging to once per instance, and a static texture shared by the instances of its class.
 * The layout probe has to issue the same controls in the same order each time, because it later
 * finds their rectangles by position.
 */
#include "Modules/IMGUI/Tests/Programs/ImguiProbeScript.h"

#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIResources.h"

namespace ImguiProbes
{
    void GuiEventProbe::OnGUI()
    {
        const InputEvent& event = *GetGUIState().m_CurrentEvent;
        // Repaint would add a line for every drawn frame, so it is left out.
        if (event.type == InputEvent::kRepaint)
            return;
        // A longer line would be cut at 127 characters by snprintf, not written past the buffer.
        char text[128];
        std::snprintf(text, sizeof(text), "gui probe %d got %d at (%.0f, %.0f) display %d", id, int(event.type),
            event.mousePosition.x, event.mousePosition.y, event.displayIndex);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    void GuiSkinProbe::OnGUI()
    {
        LudexEngine::Event* current = LudexEngine::Event::get_current();
        // Drawing a style has a meaning only during Repaint; in other events the probe does
        // nothing.
        if (current == nullptr || current->get_type() != LudexEngine::EventType::Repaint)
            return;
        auto* skin = reinterpret_cast<LudexEngine::GUISkin*>(GetGUIDefaultSkin());
        // The styles are checked before the first Draw, so a skin that lacks any of the three
        // gives a log line instead of a partial picture. The message tells a missing skin from an
        // incomplete one.
        if (skin == nullptr || skin->box.Get() == nullptr || skin->button.Get() == nullptr ||
            skin->label.Get() == nullptr)
        {
            LudexEngine::Debug::Log(ostrel::NewString(
                skin == nullptr ? "gui skin probe found no skin" : "gui skin probe found a skin without styles"));
            return;
        }
        auto content = [](const char* text) { return ostrel::New<LudexEngine::GUIContent>(ostrel::NewString(text)); };
        // The first of the four flags is the hover state: the "Hovered" button below differs from
        // the plain one only in passing true there.
        skin->box->Draw(LudexEngine::Rect{16, 16, 224, 224}, content("Box"), false, false, false, false);
        skin->button->Draw(LudexEngine::Rect{40, 56, 176, 40}, content("Button"), false, false, false, false);
        skin->button->Draw(LudexEngine::Rect{40, 108, 176, 40}, content("Hovered"), true, false, false, false);
        skin->label->Draw(LudexEngine::Rect{40, 164, 176, 60}, content("A label that wraps onto two lines"), false,
            false, false, false);
    }

    void GuiTextureProbe::OnGUI()
    {
        using namespace LudexEngine::IMGUIModule;
        if (Event::get_current()->get_type() != EventType::Repaint)
            return;
        // Built on the first Repaint and kept in a static, so later frames and other instances
        // draw the same texture.
        if (s_Texture.Get() == nullptr)
        {
            s_Texture = ostrel::New<LudexEngine::Texture2D>(4, 2);
            // Columns 0 and 1 become red, columns 2 and 3 blue, in both rows.
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    s_Texture->SetPixel(x, y, x < 2 ? LudexEngine::Color{1, 0, 0, 1} : LudexEngine::Color{0, 0, 1, 1});
            // Point filtering keeps the edge between red and blue sharp when four texels are
            // spread over 96 pixels.
            s_Texture->set_filterMode(LudexEngine::FilterMode::Point);
            // SetPixel changes only the copy in memory; Apply uploads it, so it must follow the
            // loop.
            s_Texture->Apply();
        }
        // The texture is 4 by 2 and this rectangle 96 by 48, both 2:1, so stretching does not
        // distort it.
        GUI::DrawTexture(LudexEngine::Rect{16, 16, 96, 48}, s_Texture);
        // In a square the 2:1 texture keeps its shape and covers 96 by 48 pixels.
        GUI::DrawTexture(LudexEngine::Rect{16, 80, 96, 96}, s_Texture, TextureScaleMode::Fit);
        // Filling the square without distortion leaves room for only half of the texture's width.
        GUI::DrawTexture(LudexEngine::Rect{144, 16, 96, 96}, s_Texture, TextureScaleMode::Crop);
        GUI::DrawTexture(LudexEngine::Rect{144, 144, 96, 48}, s_Texture, TextureScaleMode::Stretch, true, 0.0f,
            LudexEngine::Color{0, 1, 0, 1}, 0.0f, 0.0f);
        // A frame 6 wide with corners of radius 16: the rounded-rectangle material.
        GUI::DrawTexture(LudexEngine::Rect{16, 192, 96, 56}, s_Texture, TextureScaleMode::Stretch, true, 0.0f,
            LudexEngine::Color{1, 1, 1, 1}, 6.0f, 16.0f);
        if (!nullDrawn)
        {
            // Set before the call, so the null draw is tried once per instance even if it throws.
            nullDrawn = true;
            GUI::DrawTexture(LudexEngine::Rect{0, 0, 10, 10}, nullptr);
            LudexEngine::Debug::Log(ostrel::NewString("gui texture probe drew null"));
        }
    }

    namespace
    {
        // The format must match the arguments: one %s without a rectangle, or one %s followed by
        // four floating-point conversions with one. Since it arrives as a variable, a mismatch may
        // go unnoticed when compiling.
        void LogLayout(const char* format, const char* name, const LudexEngine::Rect* rect = nullptr)
        {
            char text[160];
            if (rect != nullptr)
                std::snprintf(text, sizeof(text), format, name, rect->x, rect->y, rect->width, rect->height);
            else
                std::snprintf(text, sizeof(text), format, name);
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }
    }

    void GuiLayoutProbe::OnGUI()
    {
        using namespace LudexEngine::IMGUIModule;
        // Read before the controls run, because a button that consumes the event changes its type.
        const EventType type = Event::get_current()->get_type();
        // One bit stands for each event type: type 3 tests and sets bit value 8. A type seen
        // before is not logged again.
        if ((seenTypes & (1 << int32_t(type))) == 0)
        {
            seenTypes |= 1 << int32_t(type);
            LogLayout("gui layout saw %s", std::to_string(int32_t(type)).c_str());
        }
        // These calls run for every event, Layout included. The layout pass records them in order
        // and later events take the rectangles back in that order, so a control skipped in some
        // events would shift the ones after it.
        GUILayout::Label(ostrel::NewString("GUILayout"), nullptr);
        GUILayout::BeginHorizontal(nullptr);
        const bool one = GUILayout::Button(ostrel::NewString("One"), nullptr);
        const bool two = GUILayout::Button(ostrel::NewString("Two"), nullptr);
        GUILayout::EndHorizontal();
        GUILayout::Space(10.0f);
        const bool three = GUILayout::Button(ostrel::NewString("Three"), nullptr);
        const char* names[] = {"One", "Two", "Three"};
        const bool clicks[] = {one, two, three};
        for (int i = 0; i < 3; ++i)
            if (clicks[i])
                LogLayout("gui layout clicked %s", names[i]);
        // During Layout the rectangles are not computed yet, so the flag stays clear and the next
        // event of another type logs them.
        if (type == EventType::Layout || placedLogged)
            return;
        placedLogged = true;
        // The entries of the top group follow the calls above: 0 is the label, 1 the horizontal
        // row, 2 the space and 3 the button "Three".
        GUILayoutGroup* top = GUILayoutUtility::get_current()->topLevel;
        // Entry 1 was opened by BeginHorizontal, so it is a group, and its own entries are the
        // buttons "One" and "Two". The cast is unchecked and would be wrong if a control were
        // added before the row.
        auto* row = reinterpret_cast<GUILayoutGroup*>(top->entries->get_Item(1));
        const LudexEngine::Rect placed[] = {row->entries->get_Item(0)->rect, row->entries->get_Item(1)->rect,
            top->entries->get_Item(3)->rect};
        for (int i = 0; i < 3; ++i)
            LogLayout("gui layout %s at (%.0f, %.0f, %.0f, %.0f)", names[i], &placed[i]);
    }
}

// The namespace and assembly name must equal the strings a script asset is initialised with,
// because the class is looked up by them.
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

OSTREL_CLASS(ImguiProbes::GuiTextureProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Texture, Private)
    OSTREL_FIELDS(nullDrawn)
    OSTREL_METHODS(OnGUI)
}

OSTREL_CLASS(ImguiProbes::GuiLayoutProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(seenTypes, placedLogged)
    OSTREL_METHODS(OnGUI)
}
// clang-format on
