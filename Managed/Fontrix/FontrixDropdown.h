// "Fontrix.dll": the dropdown whose caption and item labels are package texts. It shows the selected
// option and opens a list of toggles built from a hidden template, on its own canvas above a
// full-screen blocker that closes it.
#pragma once

#include "Managed/Fontrix/FontrixRecords.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace Fontrix
{
    using LudexEngine::GameObject;
    using LudexEngine::RectTransform;
    using LudexEngine::Sprite;
    using LudexEngine::EventSystems::BaseEventData;
    using LudexEngine::EventSystems::PointerEventData;
    using LudexEngine::UI::Image;
    using LudexEngine::UI::Toggle;

    using FNX_DropdownEvent = LudexEngine::Events::Generic::LudexEvent<int32_t>;

    // One entry of the list. Text and image are both optional: each one-argument constructor fills
    // one field and leaves the other unset, so code that shows an option has to cope with either
    // being absent.
    struct FNX_DropdownOption : System::Object
    {
        Ref<System::String> m_text;
        Ref<Sprite> m_image;

        void _ctor() {}
        void _ctor(System::String* text) { m_text = text; }
        void _ctor(Sprite* image) { m_image = image; }
        System::String* get_text() { return m_text; }
        void set_text(System::String* value) { m_text = value; }
        Sprite* get_image() { return m_image; }
        void set_image(Sprite* value) { m_image = value; }
    };

    // A holder around the option list. The constructor creates the list, so a fresh holder can be
    // added to at once, whereas set_options stores whatever pointer it is given, null included.
    struct FNX_DropdownOptionList : System::Object
    {
        Ref<List<FNX_DropdownOption*>> m_options;

        void _ctor() { m_options = ostrel::New<List<FNX_DropdownOption*>>(); }
        List<FNX_DropdownOption*>* get_options() { return m_options; }
        // Keeps a reference to the given list instead of copying its entries, so later changes the
        // caller makes to that list show up here too.
        void set_options(List<FNX_DropdownOption*>* value) { m_options = value; }
    };

    // One item of an open list: its label, icon, rect transform and toggle.
    struct FNX_DropdownItem : LudexEngine::MonoBehaviour
    {
        Ref<FNX_Text> m_label;
        Ref<Image> m_icon;
        Ref<RectTransform> m_rectTransform;
        Ref<Toggle> m_toggle;

        FNX_Text* get_label() { return m_label; }
        void set_label(FNX_Text* value) { m_label = value; }
        Image* get_icon() { return m_icon; }
        void set_icon(Image* value) { m_icon = value; }
        RectTransform* get_rectTransform() { return m_rectTransform; }
        void set_rectTransform(RectTransform* value) { m_rectTransform = value; }
        Toggle* get_toggle() { return m_toggle; }
        void set_toggle(Toggle* value) { m_toggle = value; }
        void OnPointerEnter(PointerEventData* eventData);
        void OnCancel(BaseEventData* eventData);
    };

    // Clicks and submits lead to OpenList, cancel leads to CloseList, and item toggles come back
    // through FNX_DropdownToggleCall to OnItemToggled. The Impl methods at the end hold the
    // default ways to make and destroy the list, its items and the blocker.
    struct FNX_Dropdown : LudexEngine::UI::Selectable
    {
        Ref<RectTransform> m_listTemplate;
        Ref<FNX_Text> m_captionLabel;
        Ref<Image> m_captionIcon;
        Ref<FNX_Text> m_itemLabel;
        Ref<Image> m_itemIcon;
        int32_t m_selectedIndex;
        Ref<FNX_DropdownOptionList> m_optionList;
        Ref<FNX_DropdownEvent> m_selectionChanged;
        // get_isListOpen is derived from this reference alone, so there is no separate open flag
        // to keep in step with it.
        Ref<GameObject> m_openList;
        Ref<GameObject> m_clickBlocker;
        Ref<List<FNX_DropdownItem*>> m_listItems;
        Ref<LudexEngine::UI::TweenRunner<FNX_FloatTween>> m_alphaTweener;
        bool m_templateReady;

        // Static, so one option object is shared by all dropdowns; changing its text or image
        // would affect them all at once.
        static inline Ref<FNX_DropdownOption> s_emptyOption;

        void _ctor();
        RectTransform* get_listTemplate() { return m_listTemplate; }
        void set_listTemplate(RectTransform* value);
        FNX_Text* get_captionLabel() { return m_captionLabel; }
        void set_captionLabel(FNX_Text* value);
        Image* get_captionIcon() { return m_captionIcon; }
        void set_captionIcon(Image* value);
        FNX_Text* get_itemLabel() { return m_itemLabel; }
        void set_itemLabel(FNX_Text* value);
        Image* get_itemIcon() { return m_itemIcon; }
        void set_itemIcon(Image* value);
        // Reaches through m_optionList without a null check, so the holder must exist before the
        // first call. The result is the live list: adding to it changes the options directly and
        // runs no code of this class.
        List<FNX_DropdownOption*>* get_options() { return m_optionList->get_options(); }
        void set_options(List<FNX_DropdownOption*>* value);
        FNX_DropdownEvent* get_selectionChanged() { return m_selectionChanged; }
        // Replaces the whole event object, so listeners added to the previous one are not carried
        // over.
        void set_selectionChanged(FNX_DropdownEvent* value) { m_selectionChanged = value; }
        int32_t get_selectedIndex() { return m_selectedIndex; }
        // This setter and the quiet one below differ in the notify flag alone: assigning 2 here
        // becomes SetSelectedIndex(2, true), and SetSelectedIndexQuietly(2) becomes
        // SetSelectedIndex(2, false).
        void set_selectedIndex(int32_t value) { SetSelectedIndex(value, true); }
        void SetSelectedIndexQuietly(int32_t value) { SetSelectedIndex(value, false); }
        // Uses the engine's own object-to-bool conversion, not a plain pointer comparison, so the
        // engine decides whether the list still counts as existing.
        bool get_isListOpen() { return LudexEngine::Object::op_Implicit(m_openList.Get()); }

        void SetSelectedIndex(int32_t value, bool notify);
        void RefreshShownValue();
        void AppendOptions(List<FNX_DropdownOption*>* options);
        void AppendOptions(List<System::String*>* options);
        void AppendOptions(List<Sprite*>* options);
        void RemoveAllOptions();

        void Awake();
        void Start();
        void OnDisable();
        // The event data is ignored, here and in the two handlers below, so no button or position
        // is checked.
        void OnPointerClick(PointerEventData*) { OpenList(); }
        void OnSubmit(BaseEventData*) { OpenList(); }
        void OnCancel(BaseEventData*) { CloseList(); }

        void PrepareTemplate();
        void OpenList();
        void CloseList();
        FNX_DropdownItem* BuildItem(FNX_DropdownOption* option, FNX_DropdownItem* itemTemplate,
            List<FNX_DropdownItem*>* items);
        void OnItemToggled(Toggle* toggle);
        void FadeList(float duration, float end);
        void FadeList(float duration, float start, float end);
        void SetListAlpha(float alpha);
        ostrel::Coroutine DestroyListAfter(float delay);
        void DestroyListNow();

        OSTREL_DISPATCH(CreateClickBlocker)
        GameObject* CreateClickBlockerImpl(LudexEngine::UIModule::Canvas* rootCanvas);
        OSTREL_DISPATCH(DestroyClickBlocker) void DestroyClickBlockerImpl(GameObject* blocker)
        {
            LudexEngine::Object::Destroy(blocker);
        }
        OSTREL_DISPATCH(InstantiateList) GameObject* InstantiateListImpl(GameObject* templateObject)
        {
            return LudexEngine::Object::Instantiate(templateObject);
        }
        OSTREL_DISPATCH(DestroyList) void DestroyListImpl(GameObject* list) { LudexEngine::Object::Destroy(list); }
        OSTREL_DISPATCH(InstantiateItem) FNX_DropdownItem* InstantiateItemImpl(FNX_DropdownItem* itemTemplate)
        {
            // Cloning through the component returns the clone's own FNX_DropdownItem, so no
            // component lookup is needed afterwards.
            return LudexEngine::Object::Instantiate(itemTemplate);
        }
        // Empty by default: unlike DestroyListImpl, it destroys nothing.
        OSTREL_DISPATCH(DiscardItem) void DiscardItemImpl(FNX_DropdownItem*) {}
    };

    // Chooses an item when its toggle's value changes.
    struct FNX_DropdownToggleCall : System::Object
    {
        // Both fields must be set before Invoke runs, because the constructor leaves them unset
        // and Invoke dereferences dropdown at once.
        Ref<FNX_Dropdown> dropdown;
        Ref<Toggle> toggle;

        void _ctor() {}
        // The new toggle state is dropped, so switching off gets here as well as switching on;
        // OnItemToggled receives the toggle itself and can read the state from it.
        void Invoke(bool) { dropdown->OnItemToggled(toggle); }
    };
}
