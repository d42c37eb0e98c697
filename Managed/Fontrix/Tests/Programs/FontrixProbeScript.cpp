// The script of the text-mesh test player: at start it builds a dropdown of the package on its canvas
// ("Menu", 300 x 80 at the centre, options "Red", "Green", "Blue"; a template of one 80-high item
// below it) and logs each selection and each opening and closing of the list, with the items' centres.
#include <cstdio>
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixDropdown.h"
#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace FontrixProbes
{
    using LudexEngine::GameObject;
    using LudexEngine::RectTransform;
    using LudexEngine::Vector2;

    // Start builds the dropdown and fills both fields; LateUpdate and Selected then use the
    // dropdown without a null check, so they rely on Start having run.
    struct ProbeDropdownMenu : LudexEngine::MonoBehaviour
    {
        ostrel::Ref<Fontrix::FNX_Dropdown> dropdown;
        // The list state that LateUpdate last saw, kept so that a line is logged on a change and
        // not on every frame.
        bool wasOpen;

        void Start();
        void LateUpdate();
        void Selected(int32_t index);
    };

    namespace
    {
        template<typename T>
        T* AddTo(GameObject* go)
        {
            return static_cast<T*>(go->AddComponent(ostrel::TypeObjectOf<T>()));
        }

        // The RectTransform is added before get_transform is read, because the result is cast to
        // RectTransform and used at once. Pass graphic as true for nodes that will carry an image
        // or text, which draw through the CanvasRenderer.
        RectTransform* Node(const char* name, LudexEngine::Transform* parent, Vector2 size, bool graphic)
        {
            auto* go = ostrel::New<GameObject>(ostrel::NewString(name));
            AddTo<RectTransform>(go);
            if (graphic)
                AddTo<LudexEngine::UIModule::CanvasRenderer>(go);
            auto* rect = ostrel::As<RectTransform>(go->get_transform());
            rect->SetParent(parent, false);
            rect->set_sizeDelta(size);
            return rect;
        }

        // Changes what the size given to Node means: along an axis where the anchors differ, it is
        // added to the parent's span. The template's width of 0 between anchors 0 and 1 thus gives
        // the control's full 300.
        void Stretch(RectTransform* rect, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot)
        {
            rect->set_anchorMin(anchorMin);
            rect->set_anchorMax(anchorMax);
            rect->set_pivot(pivot);
        }

        // Accepts null, and gives "(none)" both for a missing object and for an object without a
        // name, so log lines can be built without checks at the call.
        std::string Name(LudexEngine::Object* object)
        {
            System::String* name = object != nullptr ? object->get_name() : nullptr;
            return name != nullptr ? LudexEngine::EventSystems::UiText::Utf8(name) : std::string("(none)");
        }

        // The settings asset the bundle's resources give: its font asset (stored characters, the shader of its
        // material, whether it has the missing-glyph square) and the sizes of the line-breaking sets.
        void ReportSettings()
        {
            Fontrix::FNX_FontAsset* font = Fontrix::FNX_Settings::GetFontAsset();
            if (Fontrix::FNX_Settings::GetSettings() == nullptr || font == nullptr)
            {
                LudexEngine::Debug::Log(ostrel::NewString("fontrix settings: none"));
                return;
            }
            Fontrix::FNX_LineBreakingTable* rules = Fontrix::FNX_Settings::get_lineBreakingRules();
            LudexEngine::Material* material = font->m_material;
            char text[256];
            // The strings returned by Name live until the end of this statement, which keeps their
            // c_str pointers valid during the call. Output beyond 255 characters is cut off.
            std::snprintf(text, sizeof(text),
                "fontrix settings: font %s, %d characters, shader %s, missing glyph %d; %d leading, %d following",
                Name(font).c_str(), int(font->get_characterTable()->get_Count()),
                Name(material != nullptr ? material->get_shader() : nullptr).c_str(),
                int(font->get_characterLookupTable()->ContainsKey(uint64_t(Fontrix::FNX_Settings::MissingGlyph()))),
                int(rules->leadingCharacters->get_Count()), int(rules->followingCharacters->get_Count()));
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }

        // Reads the label's text instead of looking the option up by index, so the log shows what
        // the control displays. A null text gives an empty string.
        std::string Caption(Fontrix::FNX_Dropdown* dropdown)
        {
            System::String* text = dropdown->get_captionLabel()->get_text();
            return text != nullptr ? LudexEngine::EventSystems::UiText::Utf8(text) : std::string();
        }
    }

    void ProbeDropdownMenu::Start()
    {
        using namespace LudexEngine;
        ReportSettings();
        RectTransform* control = Node("Dropdown", get_transform(), Vector2{300, 80}, true);
        AddTo<UI::Image>(control->get_gameObject());
        RectTransform* caption = Node("Caption", control, Vector2{280, 60}, true);
        RectTransform* listTemplate = Node("Template", control, Vector2{0, 300}, false);
        // Both anchors lie on the control's bottom edge and the pivot is the template's top
        // centre, so the template hangs down from the control.
        Stretch(listTemplate, Vector2{0, 0}, Vector2{1, 0}, Vector2{0.5f, 1});
        RectTransform* content = Node("Content", listTemplate, Vector2{0, 80}, false);
        Stretch(content, Vector2{0, 1}, Vector2{1, 1}, Vector2{0.5f, 1});
        RectTransform* item = Node("Item", content, Vector2{0, 80}, true);
        // The item is anchored at the content's middle height; being 80 high in a content of 80,
        // it fills it exactly.
        Stretch(item, Vector2{0, 0.5f}, Vector2{1, 0.5f}, Vector2{0.5f, 0.5f});
        AddTo<UI::Image>(item->get_gameObject());
        AddTo<UI::Toggle>(item->get_gameObject());
        RectTransform* itemLabel = Node("Item Label", item, Vector2{260, 60}, true);
        auto* itemText = AddTo<Fontrix::FNX_UIText>(itemLabel->get_gameObject());
        // The template is switched off before the dropdown component is added, so the pattern does
        // not show as a list that is already open.
        listTemplate->get_gameObject()->SetActive(false);

        dropdown = AddTo<Fontrix::FNX_Dropdown>(control->get_gameObject());
        dropdown->set_captionLabel(AddTo<Fontrix::FNX_UIText>(caption->get_gameObject()));
        dropdown->set_itemLabel(itemText);
        dropdown->set_listTemplate(listTemplate);
        auto* texts = ostrel::New<System::Collections::Generic::List<System::String*>>();
        for (const char* option : {"Red", "Green", "Blue"})
            texts->Add(ostrel::NewString(option));
        // The order of the texts fixes the indices that Selected receives: Red is 0, Green 1 and
        // Blue 2.
        dropdown->AppendOptions(texts);
        // The listener is added after the options, so a selection event raised during the setup
        // above would not be logged.
        dropdown->get_selectionChanged()->AddListener(
            ostrel::NewDelegate<Events::Generic::LudexEventCallback<int32_t>, &ProbeDropdownMenu::Selected>(this));
        wasOpen = false;
        // Start assigns no font to the caption, so this line shows which one the text component
        // got by itself, or "(none)".
        const std::string line = "fontrix caption font " + Name(dropdown->get_captionLabel()->get_font());
        LudexEngine::Debug::Log(ostrel::NewString(line.c_str()));
    }

    // The caption is read at the moment of the callback, so the line also shows whether the label
    // already follows the new index.
    void ProbeDropdownMenu::Selected(int32_t index)
    {
        const std::string line = "fontrix dropdown selected " + std::to_string(index) + ", caption " +
            Caption(dropdown);
        LudexEngine::Debug::Log(ostrel::NewString(line.c_str()));
    }

    // Polls the open state and logs only when it differs from the last call. A list that opens and
    // closes again between two calls leaves no line.
    void ProbeDropdownMenu::LateUpdate()
    {
        const bool open = dropdown->get_isListOpen();
        if (open == wasOpen)
            return;
        wasOpen = open;
        std::string line = std::string("fontrix dropdown list ") + (open ? "open" : "closed") + " at frame " +
            std::to_string(LudexEngine::Time::get_frameCount());
        // Testing open in the loop condition means the item list is not touched when the dropdown
        // has closed.
        for (int32_t i = 0; open && i < dropdown->m_listItems->get_Count(); ++i)
        {
            Fontrix::FNX_DropdownItem* entry = dropdown->m_listItems->get_Item(i);
            const LudexEngine::Vector3 at = entry->get_rectTransform()->get_position();
            char text[160];
            // Positions are rounded to whole units, so an x of 149.6 prints as 150. The suffix "
            // on" marks an item whose toggle is set.
            std::snprintf(text, sizeof(text), "; %s at (%.0f, %.0f)%s",
                LudexEngine::EventSystems::UiText::Utf8(entry->get_gameObject()->get_name()).c_str(), double(at.x),
                double(at.y), entry->get_toggle()->get_isOn() ? " on" : "");
            line += text;
        }
        LudexEngine::Debug::Log(ostrel::NewString(line.c_str()));
    }
}

// The assembly name must agree with the one the bundle program gives its script record and its
// assembly list.
OSTREL_NAMESPACE(FontrixProbes, "FontrixProbes.dll")

OSTREL_CLASS(FontrixProbes::ProbeDropdownMenu, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(dropdown, wasOpen)
    OSTREL_METHODS(Start, LateUpdate, Selected)
}
