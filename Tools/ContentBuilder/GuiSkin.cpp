/*
 * Builds the built-in GUI skin asset: its script, a set of small pixel textures, and the styles
 * that refer to those textures by instance ID. PrepareStyleFields registers a minimal GUI module
 * when the current one names no style class, so it has to run before the skin is written. Add then
 * makes the script, attaches it to the holder and fills the styles through the managed skin
 * instance. Texture names double as keys into the engine's table of built-in resources, which
 * supplies the local IDs.
 */
#include "Tools/ContentBuilder/GuiSkin.h"

#include <cstring>
#include <map>
#include <string>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Tools/ContentBuilder/PixelTexture.h"

namespace
{
    const char* const kGuiSkinResources = "ludex default resources";

    // What the module answers while content is written without the engine's modules: style fields
    // are stored only while a module names the style class.
    class GuiSkinWriterModule : public IIMGUI
    {
    public:
        bool DoGUI(int32_t, ObjectGUIState&, int32_t, int32_t, ScriptingMethodPtr, ScriptingObjectPtr, int32_t) override
        {
            return false;
        }
        void AddGUIBehaviour(BehaviourListNode&) override {}
        int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
        ObjectGUIState* CreateGUIState() override { return nullptr; }
        void DestroyGUIState(ObjectGUIState*) override {}
        ScriptingClassPtr GetGUIStyleClass() override
        {
            return Scripting::FindClassInAssembly("LudexEngine.IMGUIModule.dll", "LudexEngine", "GUIStyle");
        }
    };

    struct GuiSkinPixel
    {
        uint8_t r, g, b, a;
    };

    // Linear search by exact, case-sensitive name. A name the table lacks gives 0, so each picture
    // needs its own entry there, spelled the same way, to get an ID of its own.
    int64_t GuiSkinResourceID(const char* name)
    {
        size_t count = 0;
        const BuiltinResourceManager::PlayerResource* resources = BuiltinResourceManager::GetPlayerResources(count);
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(resources[i].name, name) == 0)
                return resources[i].localIdentifier;
        return 0;
    }

    // A 12 x 12 panel: a one-texel edge, a fill, and the top row lighter for buttons.
    int32_t GuiSkinPanel(PlayerDataBuilder& b, const char* name, GuiSkinPixel edge, GuiSkinPixel fill, bool lit)
    {
        // With lit, a fill of 80, 84, 100 gets a top row of 120, 124, 140. The sums are cut to a
        // byte, so a channel of a lit fill has to stay at 215 or below; 216 would wrap round to 0.
        Texture2D& texture = MakePixelTexture(b, kGuiSkinResources, GuiSkinResourceID(name), name, 12, 12, 0,
            [&](int x, int y) {
                if (x == 0 || y == 0 || x == 11 || y == 11)
                    return edge;
                // Rows run bottom up: row 10 is the top row inside the edge.
                if (lit && y == 10)
                    return GuiSkinPixel{uint8_t(fill.r + 40), uint8_t(fill.g + 40), uint8_t(fill.b + 40), fill.a};
                return fill;
            });
        return texture.GetInstanceID();
    }

    // What one of the skin's other pictures shows: a plain or top-lit panel, a check box (with its mark when
    // on), a slider's track along x or y, or a slider's knob.
    enum class GuiSkinLook
    {
        kPanel,
        kLitPanel,
        kCheck,
        kCheckOn,
        kTrackX,
        kTrackY,
        kKnob,
    };

    struct GuiSkinPicture
    {
        const char* name;
        GuiSkinLook look;
        GuiSkinPixel edge, fill;
    };

    // The skin's pictures that no style of its own draws: scripts reach them as built-in textures.
    const GuiSkinPicture kGuiSkinPictures[] = {
        {"GameSkin/button on.png", GuiSkinLook::kLitPanel, {20, 20, 24, 255}, {70, 96, 140, 255}},
        {"GameSkin/button on hover.png", GuiSkinLook::kLitPanel, {20, 20, 24, 255}, {86, 114, 160, 255}},
        {"GameSkin/toggle.png", GuiSkinLook::kCheck, {20, 20, 24, 255}, {80, 84, 100, 255}},
        {"GameSkin/toggle hover.png", GuiSkinLook::kCheck, {20, 20, 24, 255}, {100, 104, 124, 255}},
        {"GameSkin/toggle active.png", GuiSkinLook::kCheck, {20, 20, 24, 255}, {50, 52, 64, 255}},
        {"GameSkin/toggle on.png", GuiSkinLook::kCheckOn, {20, 20, 24, 255}, {80, 84, 100, 255}},
        {"GameSkin/toggle on hover.png", GuiSkinLook::kCheckOn, {20, 20, 24, 255}, {100, 104, 124, 255}},
        {"GameSkin/toggle on active.png", GuiSkinLook::kCheckOn, {20, 20, 24, 255}, {50, 52, 64, 255}},
        {"GameSkin/window.png", GuiSkinLook::kLitPanel, {120, 120, 130, 255}, {32, 32, 40, 235}},
        {"GameSkin/window on.png", GuiSkinLook::kLitPanel, {170, 170, 185, 255}, {36, 36, 46, 245}},
        {"GameSkin/horizontalslider.png", GuiSkinLook::kTrackX, {20, 20, 24, 255}, {60, 62, 74, 255}},
        {"GameSkin/verticalslider.png", GuiSkinLook::kTrackY, {20, 20, 24, 255}, {60, 62, 74, 255}},
        {"GameSkin/slider thumb.png", GuiSkinLook::kKnob, {20, 20, 24, 255}, {150, 154, 170, 255}},
        {"GameSkin/slidert humb hover.png", GuiSkinLook::kKnob, {20, 20, 24, 255}, {180, 184, 200, 255}},
        {"GameSkin/slider thumb active.png", GuiSkinLook::kKnob, {20, 20, 24, 255}, {110, 114, 130, 255}},
        {"GameSkin/horizontal scrollbar.png", GuiSkinLook::kPanel, {20, 20, 24, 255}, {44, 44, 52, 255}},
        {"GameSkin/vertical scrollbar.png", GuiSkinLook::kPanel, {20, 20, 24, 255}, {44, 44, 52, 255}},
        {"GameSkin/horizontal scrollbar thumb.png", GuiSkinLook::kLitPanel, {20, 20, 24, 255}, {110, 114, 130, 255}},
        {"GameSkin/vertical scrollbar thumb.png", GuiSkinLook::kLitPanel, {20, 20, 24, 255}, {110, 114, 130, 255}},
    };

    // Returns the texture's instance ID, the form in which a style state stores its background.
    // The two panel looks share the panel painter; the others are painted below.
    int32_t GuiSkinDraw(PlayerDataBuilder& b, const GuiSkinPicture& picture)
    {
        switch (picture.look)
        {
            case GuiSkinLook::kPanel: return GuiSkinPanel(b, picture.name, picture.edge, picture.fill, false);
            case GuiSkinLook::kLitPanel: return GuiSkinPanel(b, picture.name, picture.edge, picture.fill, true);
            default: break;
        }
        const GuiSkinPixel clear{0, 0, 0, 0};
        const GuiSkinPixel mark{230, 230, 235, 255};
        const GuiSkinLook look = picture.look;
        const int width = look == GuiSkinLook::kKnob ? 10 : 12;
        // The order of the tests matters. The clear ones come first, because the edge test also
        // matches the texture's outer rows and columns and would otherwise frame the empty area
        // around a track. For a track along x, rows 0 to 3 and 8 to 11 are clear, rows 4 and 7 are
        // edge, and rows 5 and 6 are fill between edge texels at both ends.
        Texture2D& texture = MakePixelTexture(b, kGuiSkinResources, GuiSkinResourceID(picture.name), picture.name,
            width, 12, 0, [&](int x, int y) {
                // A track is a band four texels thick across the middle.
                if (look == GuiSkinLook::kTrackX && (y < 4 || y > 7))
                    return clear;
                if (look == GuiSkinLook::kTrackY && (x < 4 || x > 7))
                    return clear;
                // The right edge follows the width, column 9 for a knob and 11 for the rest, while
                // the top row is 11 for all looks.
                if (x == 0 || y == 0 || x == width - 1 || y == 11 ||
                    (look == GuiSkinLook::kTrackX && (y == 4 || y == 7)) ||
                    (look == GuiSkinLook::kTrackY && (x == 4 || x == 7)))
                    return picture.edge;
                // The mark is a 6 x 6 square, which leaves a ring of fill two texels wide between
                // it and the edge.
                if (look == GuiSkinLook::kCheckOn && x >= 3 && x <= 8 && y >= 3 && y <= 8)
                    return mark;
                return picture.fill;
            });
        return texture.GetInstanceID();
    }

    ::GUIStyle& GuiSkinNewStyle(ostrel::Ref<LudexEngine::GUIStyle>& slot, const char* name)
    {
        // The slot holds the managed style, and the returned reference is to the native style
        // behind its m_Ptr. What the caller writes through the reference therefore lands in the
        // skin's own style without being assigned back.
        slot = ostrel::New<LudexEngine::GUIStyle>();
        auto* style = static_cast<::GUIStyle*>(slot.Get()->m_Ptr.value);
        style->name = name;
        return *style;
    }
}

void GuiSkin::PrepareStyleFields()
{
    // A module that already names the class is left in place, so calling this in a process with
    // the real GUI module changes nothing.
    if (GetIMGUIModule().GetGUIStyleClass() != nullptr)
        return;
    // Static because the module is registered by address and has to outlive this call.
    static GuiSkinWriterModule s_Writer;
    SetIMGUIModule(&s_Writer);
}

void GuiSkin::Add(PlayerDataBuilder& b, MonoManager& scripts)
{
    // With the other scripts in the preloaded global assets: the skin's file cannot load its own script
    // while it loads.
    MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", GuiSkinResourceID("GUISkin"));
    script.Init(core::string(), core::string("GUISkin"), core::string("LudexEngine"),
        core::string("LudexEngine.IMGUIModule.dll"));
    script.Rebuild();
    scripts.GetScriptsForWrite().push_back(script.GetInstanceID());

    auto& holder = b.Make<::MonoBehaviour>(kGuiSkinResources, GuiSkinResourceID(kSkinName));
    holder.SetName(kSkinName);
    holder.SetScript(&script);
    // The managed instance belongs to the script's class, so the script has to be set first, and
    // the cast holds only while that script names GUISkin.
    auto* skin = reinterpret_cast<LudexEngine::GUISkin*>(holder.GetInstance());
    // Without an instance the holder and its script entry stay in the content, but no style is
    // filled and no texture is drawn.
    if (skin == nullptr)
        return;

    const ColorRGBAf text(0.9f, 0.9f, 0.9f, 1.0f);
    ::GUIStyle& box = GuiSkinNewStyle(skin->box, "box");
    const int32_t panel = GuiSkinPanel(b, "GameSkin/box.png", {140, 140, 150, 255}, {40, 40, 48, 200}, false);
    box.states[::GUIStyle::kNormal].background = panel;
    box.states[::GUIStyle::kNormal].textColor = text;
    // Four texels on each side of a 12 x 12 panel stay unstretched and the middle four stretch, so
    // the one-texel edge keeps its thickness at any larger size.
    box.border = RectOffset{4, 4, 4, 4};
    box.margin = box.padding = RectOffset{4, 4, 4, 4};
    box.alignment = 1;

    ::GUIStyle& button = GuiSkinNewStyle(skin->button, "button");
    button.states[::GUIStyle::kNormal].background = GuiSkinPanel(b, "GameSkin/button.png", {20, 20, 24, 255},
        {80, 84, 100, 255}, true);
    button.states[::GUIStyle::kHover].background = GuiSkinPanel(b, "GameSkin/button hover.png", {20, 20, 24, 255},
        {100, 104, 124, 255}, true);
    // The pressed panel is darker and has no light top row, unlike the normal and hover ones.
    button.states[::GUIStyle::kActive].background = GuiSkinPanel(b, "GameSkin/button active.png", {20, 20, 24, 255},
        {50, 52, 64, 255}, false);
    std::map<std::string, int32_t> pictures;
    // All the pictures are drawn here, though the styles use only the two looked up below. Those
    // keys must match the table's spelling: an unknown key would insert 0 as the background
    // instead of failing.
    for (const GuiSkinPicture& picture : kGuiSkinPictures)
        pictures[picture.name] = GuiSkinDraw(b, picture);
    button.states[::GUIStyle::kOnNormal].background = pictures["GameSkin/button on.png"];
    button.states[::GUIStyle::kOnHover].background = pictures["GameSkin/button on hover.png"];
    for (int state :
        {::GUIStyle::kNormal, ::GUIStyle::kHover, ::GUIStyle::kActive, ::GUIStyle::kOnNormal, ::GUIStyle::kOnHover})
        button.states[state].textColor = text;
    button.border = RectOffset{4, 4, 4, 4};
    button.margin = RectOffset{4, 4, 4, 4};
    button.padding = RectOffset{6, 6, 3, 4};
    button.alignment = 4;
    button.textClipping = 1;

    ::GUIStyle& label = GuiSkinNewStyle(skin->label, "label");
    label.states[::GUIStyle::kNormal].textColor = text;
    label.margin = label.padding = RectOffset{3, 3, 3, 3};
    label.wordWrap = true;
    // This style gets only its name; its other fields keep what the constructor gave them.
    GuiSkinNewStyle(skin->reservedStyle3, "reservedStyle3");

    // Text fields and areas on the text field's panels (normal, hover, focused); areas wrap their lines.
    const GuiSkinPixel fieldEdge{140, 140, 150, 255};
    // Drawn once, outside the loop, so that both styles share the same three textures. Their order
    // has to match the list of states in the inner loop, which takes them by position.
    const int32_t fieldPanels[] = {GuiSkinPanel(b, "GameSkin/textfield.png", fieldEdge, {24, 24, 30, 230}, false),
        GuiSkinPanel(b, "GameSkin/textfield hover.png", fieldEdge, {34, 34, 42, 230}, false),
        GuiSkinPanel(b, "GameSkin/textfield on.png", {120, 150, 210, 255}, {24, 24, 30, 240}, false)};
    for (ostrel::Ref<LudexEngine::GUIStyle>* slot : {&skin->textField, &skin->textArea})
    {
        ::GUIStyle& field = GuiSkinNewStyle(*slot, slot == &skin->textField ? "textfield" : "textarea");
        int32_t next = 0;
        for (int state : {::GUIStyle::kNormal, ::GUIStyle::kHover, ::GUIStyle::kFocused})
        {
            field.states[state].background = fieldPanels[next++];
            field.states[state].textColor = text;
        }
        field.border = RectOffset{4, 4, 4, 4};
        field.margin = RectOffset{4, 4, 2, 2};
        field.padding = RectOffset{3, 3, 3, 3};
        field.textClipping = 1;
        field.wordWrap = slot == &skin->textArea;
    }
}
