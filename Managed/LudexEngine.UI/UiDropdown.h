// "LudexEngine.UI.dll", namespace LudexEngine.UI: the dropdown. It shows the current option in a
// caption and opens a list of toggles built from a hidden template, on its own canvas above a
// full-screen blocker that closes it.
#pragma once

#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace LudexEngine
{
    namespace UI
    {
        // The dropdown's event, with the chosen index; adds nothing to the engine's one-argument event.
        struct DropdownEvent : Events::Generic::LudexEvent<int32_t>
        {
            void _ctor() { LudexEvent::_ctor(); }
        };

        struct OptionData : System::Object
        {
            Ref<System::String> m_Text;
            Ref<Sprite> m_Image;

            void _ctor() {}
            void _ctor(System::String* text) { m_Text = text; }
            void _ctor(Sprite* image) { m_Image = image; }
            void _ctor(System::String* text, Sprite* image)
            {
                m_Text = text;
                m_Image = image;
            }
            System::String* get_text() { return m_Text; }
            void set_text(System::String* value) { m_Text = value; }
            Sprite* get_image() { return m_Image; }
            void set_image(Sprite* value) { m_Image = value; }
        };

        struct OptionDataList : System::Object
        {
            Ref<List<OptionData*>> m_Options;

            void _ctor() { m_Options = ostrel::New<List<OptionData*>>(); }
            List<OptionData*>* get_options() { return m_Options; }
            void set_options(List<OptionData*>* value) { m_Options = value; }
        };

        struct Dropdown;

        // The list steps the dropdowns share: the root canvas, the item measures, navigation links and
        // placement of the items, and the flip of a list that would leave its canvas.
        namespace DropdownLayout
        {
            struct ItemMetrics
            {
                Vector2 offsetMin;
                Vector2 offsetMax;
                float height;
            };

            bool IsInside(Transform* child, Transform* parent);
            // Position among the parent's children; 0 when not found.
            int32_t SiblingIndex(Transform* t);
            // Of the active canvases on the transform and its parents, the first root one, else the last; null for none.
            UIModule::Canvas* RootCanvasOf(Transform* from);
            ItemMetrics Measure(RectTransform* content, RectTransform* item);
            // Content height for count items; the list shrinks by what it then has over.
            void FitContent(RectTransform* list, RectTransform* content, const ItemMetrics& metrics, int32_t count);
            void FlipIntoCanvas(RectTransform* list, UIModule::Canvas* rootCanvas);
            // Item i of count from the top, one item height each.
            void PlaceItem(RectTransform* item, const ItemMetrics& metrics, int32_t i, int32_t count);
            // "Blocker": stretched over the root canvas on a canvas just below the list's, drawn by a clear
            // image (with the canvas renderer a raycast needs); the caller adds its raycaster and button.
            GameObject* NewBlocker(UIModule::Canvas* rootCanvas, UIModule::Canvas* listCanvas);
            // Explicit navigation down and right from previous to next, up and left back.
            void LinkNavigation(Selectable* previous, Selectable* next);
        }

        // One item of an open list: its toggle, text and image.
        struct DropdownItem : MonoBehaviour
        {
            Ref<Text> m_Text;
            Ref<Image> m_Image;
            Ref<RectTransform> m_RectTransform;
            Ref<Toggle> m_Toggle;

            Text* get_text() { return m_Text; }
            void set_text(Text* value) { m_Text = value; }
            Image* get_image() { return m_Image; }
            void set_image(Image* value) { m_Image = value; }
            RectTransform* get_rectTransform() { return m_RectTransform; }
            void set_rectTransform(RectTransform* value) { m_RectTransform = value; }
            Toggle* get_toggle() { return m_Toggle; }
            void set_toggle(Toggle* value) { m_Toggle = value; }
            void OnPointerEnter(PointerEventData* eventData);
            void OnCancel(BaseEventData* eventData);
        };

        struct Dropdown : Selectable
        {
            Ref<RectTransform> m_Template;
            Ref<Text> m_CaptionText;
            Ref<Image> m_CaptionImage;
            Ref<Text> m_ItemText;
            Ref<Image> m_ItemImage;
            int32_t m_Value;
            Ref<OptionDataList> m_Options;
            Ref<DropdownEvent> m_OnValueChanged;
            float m_AlphaFadeSpeed;
            Ref<GameObject> m_Dropdown;
            Ref<GameObject> m_Blocker;
            Ref<List<DropdownItem*>> m_Items;
            Ref<TweenRunner<FloatTween>> m_AlphaTweenRunner;
            bool validTemplate;

            static inline Ref<OptionData> s_NoOptionData;

            void _ctor();
            RectTransform* get_template() { return m_Template; }
            void set_template(RectTransform* value);
            Text* get_captionText() { return m_CaptionText; }
            void set_captionText(Text* value);
            Image* get_captionImage() { return m_CaptionImage; }
            void set_captionImage(Image* value);
            Text* get_itemText() { return m_ItemText; }
            void set_itemText(Text* value);
            Image* get_itemImage() { return m_ItemImage; }
            void set_itemImage(Image* value);
            List<OptionData*>* get_options() { return m_Options->get_options(); }
            void set_options(List<OptionData*>* value);
            DropdownEvent* get_onValueChanged() { return m_OnValueChanged; }
            void set_onValueChanged(DropdownEvent* value) { m_OnValueChanged = value; }
            float get_alphaFadeSpeed() { return m_AlphaFadeSpeed; }
            void set_alphaFadeSpeed(float value) { m_AlphaFadeSpeed = value; }
            int32_t get_value() { return m_Value; }
            void set_value(int32_t value) { SetValue(value, true); }
            void SetValueWithoutNotify(int32_t value) { SetValue(value, false); }
            bool IsExpanded() { return IsAlive(m_Dropdown); }

            void SetValue(int32_t value, bool sendCallback);
            void RefreshShownValue();
            void AddOptions(List<OptionData*>* options);
            void AddOptionTexts(List<System::String*>* options);
            void AddOptionImages(List<Sprite*>* options);
            void ClearOptions();

            void Awake();
            void Start() { RefreshShownValue(); }
            void OnDisable();
            void OnPointerClick(PointerEventData*) { Show(); }
            void OnSubmit(BaseEventData*) { Show(); }
            void OnCancel(BaseEventData*) { Hide(); }

            void SetupTemplate();
            void Show();
            void Hide();
            DropdownItem* AddItem(OptionData* data, DropdownItem* itemTemplate, List<DropdownItem*>* items);
            void OnSelectItem(Toggle* toggle);
            void AlphaFadeList(float duration, float alpha);
            void AlphaFadeList(float duration, float start, float end);
            void SetAlpha(float alpha);
            ostrel::Coroutine DelayedDestroyDropdownList(float delay);
            void ImmediateDestroyDropdownList();

            OSTREL_DISPATCH(CreateBlocker) GameObject* CreateBlockerImpl(UIModule::Canvas* rootCanvas);
            OSTREL_DISPATCH(DestroyBlocker) void DestroyBlockerImpl(GameObject* blocker)
            {
                LudexEngine::Object::Destroy(blocker);
            }
            OSTREL_DISPATCH(CreateDropdownList) GameObject* CreateDropdownListImpl(GameObject* templateObject)
            {
                return LudexEngine::Object::Instantiate(templateObject);
            }
            OSTREL_DISPATCH(DestroyDropdownList) void DestroyDropdownListImpl(GameObject* dropdownList)
            {
                LudexEngine::Object::Destroy(dropdownList);
            }
            OSTREL_DISPATCH(CreateItem) DropdownItem* CreateItemImpl(DropdownItem* itemTemplate)
            {
                return LudexEngine::Object::Instantiate(itemTemplate);
            }
            OSTREL_DISPATCH(DestroyItem) void DestroyItemImpl(DropdownItem*) {}
        };

        // Selects an item when its toggle's value changes on.
        struct DropdownSelectCall : System::Object
        {
            Ref<Dropdown> dropdown;
            Ref<Toggle> toggle;

            void _ctor() {}
            void Invoke(bool) { dropdown->OnSelectItem(toggle); }
        };
    }
}
