// The dropdown: options and selection, the list built from its template, the click blocker and the fades.
#include <string>

#include "Managed/Fontrix/FontrixDropdown.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiTweenRunner.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace Fontrix
{
    namespace
    {
        namespace Layout = LudexEngine::UI::DropdownLayout;
        using LudexEngine::Transform;
        using LudexEngine::UIModule::Canvas;

        bool Alive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        template<typename T>
        T* GetOrAdd(GameObject* go)
        {
            if (T* existing = go->GetComponent<T>())
                return existing;
            return static_cast<T*>(go->AddComponent(ostrel::TypeObjectOf<T>()));
        }

        // Clamped as the managed Clamp does: a maximum below the minimum wins.
        int32_t ClampIndex(int32_t value, int32_t last)
        {
            if (value < 0)
                return 0;
            return value > last ? last : value;
        }

        // A cloned item points at its own object's parts, whatever the clone carried over.
        void BindItem(FNX_DropdownItem* item)
        {
            Transform* own = item->get_transform();
            item->set_rectTransform(ostrel::As<RectTransform>(own));
            item->set_toggle(item->GetComponent<Toggle>());
            if (item->get_label() != nullptr && !Layout::IsInside(item->get_label()->get_transform(), own))
                item->set_label(own->GetComponentInChildren<FNX_Text>());
            if (item->get_icon() != nullptr && !Layout::IsInside(item->get_icon()->get_transform(), own))
                item->set_icon(own->GetComponentInChildren<Image>());
        }

        void ShowSprite(Image* icon, Sprite* sprite)
        {
            icon->SetSprite(sprite);
            icon->set_enabled(icon->GetSprite() != nullptr);
        }

        // Why the template cannot serve, or null.
        const char* TemplateFault(RectTransform* listTemplate, Toggle* toggle, FNX_Text* label, Image* icon)
        {
            if (toggle == nullptr || toggle->get_transform() == listTemplate)
                return "The dropdown template is not valid. The template must have a child GameObject with a "
                       "Toggle component serving as the item.";
            Transform* item = toggle->get_transform();
            if (ostrel::As<RectTransform>(item->get_parent()) == nullptr)
                return "The dropdown template is not valid. The child GameObject with a Toggle component (the "
                       "item) must have a RectTransform on its parent.";
            if (Alive(label) && !Layout::IsInside(label->get_transform(), item))
                return "The dropdown template is not valid. The Item Label must be on the item GameObject or "
                       "children of it.";
            if (Alive(icon) && !Layout::IsInside(icon->get_transform(), item))
                return "The dropdown template is not valid. The Item Icon must be on the item GameObject or "
                       "children of it.";
            return nullptr;
        }
    }

    // ---- item ---------------------------------------------------------------------------------

    void FNX_DropdownItem::OnPointerEnter(PointerEventData*)
    {
        if (auto* system = LudexEngine::EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObject(get_gameObject());
    }

    void FNX_DropdownItem::OnCancel(BaseEventData*)
    {
        if (FNX_Dropdown* dropdown = GetComponentInParent<FNX_Dropdown>())
            dropdown->CloseList();
    }

    // ---- options and selection ----------------------------------------------------------------

    void FNX_Dropdown::_ctor()
    {
        if (s_emptyOption.Get() == nullptr)
            s_emptyOption = ostrel::New<FNX_DropdownOption>();
        m_optionList = ostrel::New<FNX_DropdownOptionList>();
        m_selectionChanged = ostrel::New<FNX_DropdownEvent>();
        m_listItems = ostrel::New<List<FNX_DropdownItem*>>();
        Selectable::_ctor();
    }

    void FNX_Dropdown::set_listTemplate(RectTransform* value)
    {
        m_listTemplate = value;
        RefreshShownValue();
    }
    void FNX_Dropdown::set_captionLabel(FNX_Text* value)
    {
        m_captionLabel = value;
        RefreshShownValue();
    }
    void FNX_Dropdown::set_captionIcon(Image* value)
    {
        m_captionIcon = value;
        RefreshShownValue();
    }
    void FNX_Dropdown::set_itemLabel(FNX_Text* value)
    {
        m_itemLabel = value;
        RefreshShownValue();
    }
    void FNX_Dropdown::set_itemIcon(Image* value)
    {
        m_itemIcon = value;
        RefreshShownValue();
    }
    void FNX_Dropdown::set_options(List<FNX_DropdownOption*>* value)
    {
        m_optionList->set_options(value);
        RefreshShownValue();
    }

    void FNX_Dropdown::SetSelectedIndex(int32_t value, bool notify)
    {
        List<FNX_DropdownOption*>* options = get_options();
        if (LudexEngine::Application::get_isPlaying() && (value == m_selectedIndex || options->get_Count() == 0))
            return;
        m_selectedIndex = ClampIndex(value, options->get_Count() - 1);
        RefreshShownValue();
        if (notify)
        {
            LudexEngine::UI::UISystemProfilerApi::AddMarker(ostrel::NewString("Dropdown.selectedIndex"), this);
            m_selectionChanged->Invoke(m_selectedIndex);
        }
    }

    void FNX_Dropdown::RefreshShownValue()
    {
        List<FNX_DropdownOption*>* options = get_options();
        FNX_DropdownOption* option = s_emptyOption;
        if (options->get_Count() > 0)
            option = options->get_Item(ClampIndex(m_selectedIndex, options->get_Count() - 1));
        if (Alive(m_captionLabel.Get()))
            m_captionLabel->set_text(
                option != nullptr && option->get_text() != nullptr ? option->get_text() : ostrel::NewString(""));
        if (Alive(m_captionIcon.Get()))
            ShowSprite(m_captionIcon, option != nullptr ? option->get_image() : nullptr);
    }

    void FNX_Dropdown::AppendOptions(List<FNX_DropdownOption*>* options)
    {
        if (options == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: options");
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(options->get_Item(i));
        RefreshShownValue();
    }

    void FNX_Dropdown::AppendOptions(List<System::String*>* options)
    {
        if (options == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: options");
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(ostrel::New<FNX_DropdownOption>(options->get_Item(i)));
        RefreshShownValue();
    }

    void FNX_Dropdown::AppendOptions(List<Sprite*>* options)
    {
        if (options == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: options");
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(ostrel::New<FNX_DropdownOption>(options->get_Item(i)));
        RefreshShownValue();
    }

    void FNX_Dropdown::RemoveAllOptions()
    {
        get_options()->Clear();
        m_selectedIndex = 0;
        RefreshShownValue();
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void FNX_Dropdown::Awake()
    {
        m_alphaTweener = ostrel::New<LudexEngine::UI::TweenRunner<FNX_FloatTween>>();
        m_alphaTweener->Init(this);
        if (Alive(m_captionIcon.Get()))
            m_captionIcon->set_enabled(m_captionIcon->GetSprite() != nullptr);
        if (Alive(m_listTemplate.Get()))
            m_listTemplate->get_gameObject()->SetActive(false);
    }

    void FNX_Dropdown::Start()
    {
        RefreshShownValue();
    }

    void FNX_Dropdown::OnDisable()
    {
        DestroyListNow();
        if (m_clickBlocker.Get() != nullptr)
            DestroyClickBlocker(m_clickBlocker);
        m_clickBlocker = nullptr;
        // The selectable leaves the list of selectables: enabled again, it would be listed twice.
        Selectable::OnDisable();
    }

    // ---- the list -----------------------------------------------------------------------------

    void FNX_Dropdown::PrepareTemplate()
    {
        m_templateReady = false;
        if (!Alive(m_listTemplate.Get()))
        {
            LudexEngine::Debug::LogError(
                ostrel::NewString("The dropdown template is not assigned. The template needs to be assigned and "
                                  "must have a child GameObject with a Toggle component serving as the item."),
                this);
            return;
        }
        GameObject* templateGo = m_listTemplate->get_gameObject();
        templateGo->SetActive(true);
        auto* toggle = m_listTemplate->GetComponentInChildren<Toggle>();
        if (const char* fault = TemplateFault(m_listTemplate, toggle, m_itemLabel, m_itemIcon))
        {
            LudexEngine::Debug::LogError(ostrel::NewString(fault), m_listTemplate.Get());
            templateGo->SetActive(false);
            return;
        }
        auto* item = GetOrAdd<FNX_DropdownItem>(toggle->get_gameObject());
        item->set_label(m_itemLabel);
        item->set_icon(m_itemIcon);
        item->set_toggle(toggle);
        item->set_rectTransform(ostrel::As<RectTransform>(toggle->get_transform()));

        auto* popupCanvas = GetOrAdd<Canvas>(templateGo);
        popupCanvas->set_overrideSorting(true);
        popupCanvas->set_sortingOrder(30000);
        GetOrAdd<LudexEngine::UI::GraphicRaycaster>(templateGo);
        GetOrAdd<LudexEngine::UIModule::CanvasGroup>(templateGo);
        templateGo->SetActive(false);
        m_templateReady = true;
    }

    void FNX_Dropdown::OpenList()
    {
        if (!IsActive() || !IsInteractable() || get_isListOpen())
            return;
        Canvas* rootCanvas = Layout::RootCanvasOf(get_transform());
        if (rootCanvas == nullptr)
            return;
        if (!m_templateReady)
        {
            PrepareTemplate();
            if (!m_templateReady)
                return;
        }
        GameObject* templateGo = m_listTemplate->get_gameObject();
        templateGo->SetActive(true);
        templateGo->GetComponent<Canvas>()->set_sortingLayerID(rootCanvas->get_sortingLayerID());
        m_openList = InstantiateList(templateGo);
        m_openList->set_name(ostrel::NewString("Dropdown List"));
        m_openList->SetActive(true);
        auto* listRect = ostrel::As<RectTransform>(m_openList->get_transform());
        listRect->SetParent(m_listTemplate->get_transform()->get_parent(), false);

        auto* itemTemplate = m_openList->get_transform()->GetComponentInChildren<FNX_DropdownItem>();
        if (itemTemplate != nullptr)
            BindItem(itemTemplate);
        if (itemTemplate == nullptr || itemTemplate->get_rectTransform() == nullptr)
        {
            DestroyListNow();
            templateGo->SetActive(false);
            return;
        }
        auto* content = ostrel::As<RectTransform>(itemTemplate->get_rectTransform()->get_parent());
        itemTemplate->get_gameObject()->SetActive(true);
        const Layout::ItemMetrics metrics = Layout::Measure(content, itemTemplate->get_rectTransform());

        m_listItems->Clear();
        Toggle* previous = nullptr;
        List<FNX_DropdownOption*>* options = get_options();
        for (int32_t i = 0; i < options->get_Count(); ++i)
        {
            FNX_DropdownItem* item = BuildItem(options->get_Item(i), itemTemplate, m_listItems);
            if (item == nullptr || item->get_toggle() == nullptr)
                continue;
            Toggle* toggle = item->get_toggle();
            toggle->set_isOn(i == m_selectedIndex);
            auto* call = ostrel::New<FNX_DropdownToggleCall>();
            call->dropdown = this;
            call->toggle = toggle;
            toggle->onValueChanged->AddListener(ostrel::NewDelegate<
                LudexEngine::Events::Generic::LudexEventCallback<bool>, &FNX_DropdownToggleCall::Invoke>(call));
            if (toggle->get_isOn())
                toggle->Select();
            if (previous != nullptr)
                Layout::LinkNavigation(previous, toggle);
            previous = toggle;
        }

        const int32_t count = m_listItems->get_Count();
        Layout::FitContent(listRect, content, metrics, count);
        Layout::FlipIntoCanvas(listRect, rootCanvas);
        for (int32_t i = 0; i < count; ++i)
            Layout::PlaceItem(m_listItems->get_Item(i)->get_rectTransform(), metrics, i, count);

        FadeList(0.15f, 0.0f, 1.0f);
        templateGo->SetActive(false);
        itemTemplate->get_gameObject()->SetActive(false);
        m_clickBlocker = CreateClickBlocker(rootCanvas);
    }

    GameObject* FNX_Dropdown::CreateClickBlockerImpl(Canvas* rootCanvas)
    {
        GameObject* blocker = Layout::NewBlocker(rootCanvas, m_openList->GetComponent<Canvas>());
        blocker->AddComponent(ostrel::TypeObjectOf<LudexEngine::UI::GraphicRaycaster>());
        if (auto* button = static_cast<LudexEngine::UI::Button*>(
                blocker->AddComponent(ostrel::TypeObjectOf<LudexEngine::UI::Button>())))
            button->get_onClick()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &FNX_Dropdown::CloseList>(this));
        return blocker;
    }

    FNX_DropdownItem* FNX_Dropdown::BuildItem(FNX_DropdownOption* option, FNX_DropdownItem* itemTemplate,
        List<FNX_DropdownItem*>* items)
    {
        FNX_DropdownItem* item = InstantiateItem(itemTemplate);
        if (item == nullptr)
            return nullptr;
        BindItem(item);
        item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
        item->get_gameObject()->SetActive(true);
        std::string name = "Item " + std::to_string(items->get_Count());
        if (option->get_text() != nullptr)
            name += ": " + LudexEngine::EventSystems::UiText::Utf8(option->get_text());
        item->get_gameObject()->set_name(ostrel::NewString(name.c_str()));
        if (item->get_toggle() != nullptr)
            item->get_toggle()->set_isOn(false);
        if (Alive(item->get_label()))
            item->get_label()->set_text(option->get_text());
        if (Alive(item->get_icon()))
            ShowSprite(item->get_icon(), option->get_image());
        items->Add(item);
        return item;
    }

    void FNX_Dropdown::OnItemToggled(Toggle* toggle)
    {
        if (!toggle->get_isOn())
            toggle->set_isOn(true);
        const int32_t position = Layout::SiblingIndex(toggle->get_transform());
        if (position <= 0)
            return;
        SetSelectedIndex(position - 1, true);
        CloseList();
    }

    void FNX_Dropdown::CloseList()
    {
        if (get_isListOpen())
        {
            FadeList(0.15f, 0.0f);
            if (IsActive())
                StartCoroutine(DestroyListAfter(0.15f));
        }
        if (m_clickBlocker.Get() != nullptr)
            DestroyClickBlocker(m_clickBlocker);
        m_clickBlocker = nullptr;
        Select();
    }

    ostrel::Coroutine FNX_Dropdown::DestroyListAfter(float delay)
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(delay);
        DestroyListNow();
    }

    void FNX_Dropdown::DestroyListNow()
    {
        for (int32_t i = 0; i < m_listItems->get_Count(); ++i)
            if (m_listItems->get_Item(i) != nullptr)
                DiscardItem(m_listItems->get_Item(i));
        m_listItems->Clear();
        if (m_openList.Get() != nullptr)
            DestroyList(m_openList);
        m_openList = nullptr;
    }

    void FNX_Dropdown::FadeList(float duration, float end)
    {
        if (!get_isListOpen())
            return;
        auto* group = m_openList->GetComponent<LudexEngine::UIModule::CanvasGroup>();
        FadeList(duration, group != nullptr ? group->get_alpha() : 1.0f, end);
    }

    void FNX_Dropdown::FadeList(float duration, float start, float end)
    {
        if (end == start)
            return;
        FNX_FloatTween tween{};
        tween.m_Duration = duration;
        tween.m_StartValue = start;
        tween.m_TargetValue = end;
        tween.AddOnChangedCallback(
            ostrel::NewDelegate<FNX_FloatTween::FloatCallback, &FNX_Dropdown::SetListAlpha>(this));
        tween.m_IgnoreTimeScale = true;
        m_alphaTweener->StartTween(tween);
    }

    void FNX_Dropdown::SetListAlpha(float alpha)
    {
        if (!get_isListOpen())
            return;
        if (auto* group = m_openList->GetComponent<LudexEngine::UIModule::CanvasGroup>())
            group->set_alpha(alpha);
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_DropdownOption, System::Object, Serializable)
{
    OSTREL_FIELD(m_text, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_image, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(LudexEngine::Sprite*))
    OSTREL_METHODS(get_text, set_text, get_image, set_image)
}

OSTREL_CLASS(Fontrix::FNX_DropdownOptionList, System::Object, Serializable)
{
    OSTREL_FIELD(m_options, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_options, set_options)
}

OSTREL_CLASS(Fontrix::FNX_DropdownItem, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_FIELD(m_label, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_icon, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_rectTransform, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_toggle, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_label, set_label, get_icon, set_icon, get_rectTransform, set_rectTransform, get_toggle,
        set_toggle, OnPointerEnter, OnCancel)
}

OSTREL_CLASS(Fontrix::FNX_DropdownToggleCall, System::Object)
{
    OSTREL_FIELDS(dropdown, toggle)
    OSTREL_CTOR()
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(Fontrix::FNX_Dropdown, LudexEngine::UI::Selectable)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::ComponentMenuAttribute,
        attribute->menuPath = ostrel::NewString("UI/Dropdown - Fontrix"); attribute->menuOrder = 35)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_FIELD(m_listTemplate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_captionLabel, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_captionIcon, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_itemLabel, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_itemIcon, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_selectedIndex, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_optionList, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_selectionChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_openList, Private | NotSerialized)
    OSTREL_FIELD(m_clickBlocker, Private | NotSerialized)
    OSTREL_FIELD(m_listItems, Private | NotSerialized)
    OSTREL_FIELD(m_alphaTweener, Private | NotSerialized)
    OSTREL_FIELD(m_templateReady, Private | NotSerialized)
    OSTREL_FIELD(s_emptyOption, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_listTemplate, set_listTemplate, get_captionLabel, set_captionLabel, get_captionIcon,
        set_captionIcon, get_itemLabel, set_itemLabel, get_itemIcon, set_itemIcon, get_options, set_options)
    OSTREL_METHODS(get_selectionChanged, set_selectionChanged, get_selectedIndex, set_selectedIndex,
        SetSelectedIndexQuietly, get_isListOpen, SetSelectedIndex, RefreshShownValue, RemoveAllOptions, Start,
        OnPointerClick, OnSubmit, OnCancel)
    OSTREL_OVERLOAD(AppendOptions, void(System::Collections::Generic::List<Fontrix::FNX_DropdownOption*>*))
    OSTREL_OVERLOAD(AppendOptions, void(System::Collections::Generic::List<System::String*>*))
    OSTREL_OVERLOAD(AppendOptions, void(System::Collections::Generic::List<LudexEngine::Sprite*>*))
    OSTREL_METHODS(PrepareTemplate, OpenList, CloseList, BuildItem, OnItemToggled, SetListAlpha, DestroyListAfter,
        DestroyListNow)
    OSTREL_OVERLOAD(FadeList, void(float, float))
    OSTREL_OVERLOAD(FadeList, void(float, float, float))
    OSTREL_VIRTUALS(CreateClickBlocker, DestroyClickBlocker, InstantiateList, DestroyList, InstantiateItem,
        DiscardItem)
    OSTREL_METHOD(Awake, Protected)
    OSTREL_METHOD(OnDisable, Protected)
}
