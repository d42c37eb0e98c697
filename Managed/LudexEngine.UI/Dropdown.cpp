// The dropdown: options and value, the list built from its template, the blocker and the fades.
#include <string>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::UI
{
    namespace
    {
        bool DropAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        template<typename T>
        T* DropGetOrAdd(GameObject* go)
        {
            if (T* existing = go->GetComponent<T>())
                return existing;
            return static_cast<T*>(go->AddComponent(ostrel::TypeObjectOf<T>()));
        }

        RectTransform* DropRect(Component* c)
        {
            return ostrel::As<RectTransform>(c->get_transform());
        }

        // The nearest canvas on a parent of the transform (the transform itself not included).
        UIModule::Canvas* DropParentCanvas(Transform* from)
        {
            for (Transform* t = from->get_parent(); DropAlive(t); t = t->get_parent())
                if (UIModule::Canvas* canvas = t->GetComponent<UIModule::Canvas>())
                    return canvas;
            return nullptr;
        }

        // Raycasters like those of the canvas, or a graphic raycaster without one.
        void DropAddRaycasters(GameObject* to, UIModule::Canvas* like)
        {
            if (like == nullptr)
            {
                DropGetOrAdd<GraphicRaycaster>(to);
                return;
            }
            PooledList<Component*> raycasters;
            like->GetComponents(ostrel::TypeObjectOf<EventSystems::RaycasterBase>(), raycasters.list);
            for (int32_t i = 0; i < raycasters.list->get_Count(); ++i)
            {
                System::Type* type = static_cast<System::Object*>(raycasters.list->get_Item(i))->GetType();
                if (to->GetComponent(type) == nullptr)
                    to->AddComponent(type);
            }
        }

        using DropdownLayout::IsInside;

        // A cloned item points at its own object's parts, whatever the clone carried over.
        void DropBindItem(DropdownItem* item)
        {
            item->set_rectTransform(ostrel::As<RectTransform>(item->get_transform()));
            item->set_toggle(item->GetComponent<Toggle>());
            Transform* own = item->get_transform();
            if (item->get_text() != nullptr && !IsInside(item->get_text()->get_transform(), own))
                item->set_text(own->GetComponentInChildren<Text>());
            if (item->get_image() != nullptr && !IsInside(item->get_image()->get_transform(), own))
                item->set_image(own->GetComponentInChildren<Image>());
        }
    }

    // ---- list steps ---------------------------------------------------------------------------

    bool DropdownLayout::IsInside(Transform* child, Transform* parent)
    {
        for (Transform* t = child; DropAlive(t); t = t->get_parent())
            if (t == parent)
                return true;
        return false;
    }

    int32_t DropdownLayout::SiblingIndex(Transform* t)
    {
        Transform* parent = t->get_parent();
        if (!DropAlive(parent))
            return 0;
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
            if (parent->GetChild(i) == t)
                return i;
        return 0;
    }

    UIModule::Canvas* DropdownLayout::RootCanvasOf(Transform* from)
    {
        PooledList<UIModule::Canvas*> canvases;
        for (Transform* t = from; DropAlive(t); t = t->get_parent())
            if (UIModule::Canvas* canvas = t->GetComponent<UIModule::Canvas>())
                if (canvas->get_isActiveAndEnabled())
                    canvases.list->Add(canvas);
        if (canvases.list->get_Count() == 0)
            return nullptr;
        for (int32_t i = 0; i < canvases.list->get_Count(); ++i)
            if (canvases.list->get_Item(i)->get_isRootCanvas())
                return canvases.list->get_Item(i);
        return canvases.list->get_Item(canvases.list->get_Count() - 1);
    }

    DropdownLayout::ItemMetrics DropdownLayout::Measure(RectTransform* content, RectTransform* item)
    {
        const Rect contentRect = content->get_rect();
        const Rect itemRect = item->get_rect();
        const Vector3 itemLocal = item->get_localPosition();
        ItemMetrics metrics{};
        metrics.offsetMin = Vector2{itemRect.x - contentRect.x + itemLocal.x, itemRect.y - contentRect.y + itemLocal.y};
        metrics.offsetMax = Vector2{(itemRect.x + itemRect.width) - (contentRect.x + contentRect.width) + itemLocal.x,
            (itemRect.y + itemRect.height) - (contentRect.y + contentRect.height) + itemLocal.y};
        metrics.height = itemRect.height;
        return metrics;
    }

    void DropdownLayout::FitContent(RectTransform* list, RectTransform* content, const ItemMetrics& metrics,
        int32_t count)
    {
        Vector2 sizeDelta = content->get_sizeDelta();
        sizeDelta.y = metrics.height * float(count) + metrics.offsetMin.y - metrics.offsetMax.y;
        content->set_sizeDelta(sizeDelta);
        const float extraSpace = list->get_rect().height - content->get_rect().height;
        if (extraSpace > 0.0f)
        {
            Vector2 listSize = list->get_sizeDelta();
            listSize.y -= extraSpace;
            list->set_sizeDelta(listSize);
        }
    }

    void DropdownLayout::FlipIntoCanvas(RectTransform* list, UIModule::Canvas* rootCanvas)
    {
        auto* corners = ostrel::Array<Vector3>::New(4);
        list->FillWorldCorners(corners);
        auto* rootRect = ostrel::As<RectTransform>(rootCanvas->get_transform());
        const Rect rootBounds = rootRect->get_rect();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            bool outside = false;
            for (int32_t i = 0; i < 4; ++i)
            {
                const Vector3 corner = rootRect->InverseTransformPoint((*corners)[i]);
                const float value = axis == 0 ? corner.x : corner.y;
                const float low = axis == 0 ? rootBounds.x : rootBounds.y;
                const float high = low + (axis == 0 ? rootBounds.width : rootBounds.height);
                if ((value < low && !Mathf::Approximately(value, low)) ||
                    (value > high && !Mathf::Approximately(value, high)))
                {
                    outside = true;
                    break;
                }
            }
            if (outside)
                UIModule::RectTransformUtility::FlipLayoutOnAxis(list, axis, false, false);
        }
    }

    void DropdownLayout::PlaceItem(RectTransform* item, const ItemMetrics& metrics, int32_t i, int32_t count)
    {
        item->set_anchorMin(Vector2{item->get_anchorMin().x, 0.0f});
        item->set_anchorMax(Vector2{item->get_anchorMax().x, 0.0f});
        item->set_anchoredPosition(Vector2{item->get_anchoredPosition().x,
            metrics.offsetMin.y + metrics.height * float(count - 1 - i) + metrics.height * item->get_pivot().y});
        item->set_sizeDelta(Vector2{item->get_sizeDelta().x, metrics.height});
    }

    void DropdownLayout::LinkNavigation(Selectable* previous, Selectable* next)
    {
        Navigation prevNav = previous->get_navigation();
        Navigation nextNav = next->get_navigation();
        prevNav.set_mode(Navigation::Mode::Explicit);
        nextNav.set_mode(Navigation::Mode::Explicit);
        prevNav.set_selectOnDown(next);
        prevNav.set_selectOnRight(next);
        nextNav.set_selectOnLeft(previous);
        nextNav.set_selectOnUp(previous);
        previous->set_navigation(prevNav);
        next->set_navigation(nextNav);
    }

    // ---- item ---------------------------------------------------------------------------------

    void DropdownItem::OnPointerEnter(PointerEventData*)
    {
        if (EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObject(get_gameObject());
    }

    void DropdownItem::OnCancel(BaseEventData*)
    {
        if (Dropdown* dropdown = GetComponentInParent<Dropdown>())
            dropdown->Hide();
    }

    // ---- options and value --------------------------------------------------------------------

    void Dropdown::_ctor()
    {
        if (s_NoOptionData.Get() == nullptr)
            s_NoOptionData = ostrel::New<OptionData>();
        m_Options = ostrel::New<OptionDataList>();
        m_OnValueChanged = ostrel::New<DropdownEvent>();
        m_AlphaFadeSpeed = 0.15f;
        m_Items = ostrel::New<List<DropdownItem*>>();
        Selectable::_ctor();
    }

    void Dropdown::set_template(RectTransform* value)
    {
        m_Template = value;
        RefreshShownValue();
    }
    void Dropdown::set_captionText(Text* value)
    {
        m_CaptionText = value;
        RefreshShownValue();
    }
    void Dropdown::set_captionImage(Image* value)
    {
        m_CaptionImage = value;
        RefreshShownValue();
    }
    void Dropdown::set_itemText(Text* value)
    {
        m_ItemText = value;
        RefreshShownValue();
    }
    void Dropdown::set_itemImage(Image* value)
    {
        m_ItemImage = value;
        RefreshShownValue();
    }
    void Dropdown::set_options(List<OptionData*>* value)
    {
        m_Options->set_options(value);
        RefreshShownValue();
    }

    void Dropdown::SetValue(int32_t value, bool sendCallback)
    {
        List<OptionData*>* options = get_options();
        if (Application::get_isPlaying() && (value == m_Value || options->get_Count() == 0))
            return;
        const int32_t last = options->get_Count() - 1;
        m_Value = value < 0 ? 0 : (value > last ? (last < 0 ? 0 : last) : value);
        RefreshShownValue();
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(ostrel::NewString("Dropdown.value"), this);
            m_OnValueChanged->Invoke(m_Value);
        }
    }

    void Dropdown::RefreshShownValue()
    {
        List<OptionData*>* options = get_options();
        OptionData* data = s_NoOptionData;
        if (options->get_Count() > 0)
        {
            const int32_t last = options->get_Count() - 1;
            data = options->get_Item(m_Value < 0 ? 0 : (m_Value > last ? last : m_Value));
        }
        if (DropAlive(m_CaptionText.Get()))
            m_CaptionText->SetText(
                data != nullptr && data->get_text() != nullptr ? data->get_text() : ostrel::NewString(""));
        if (DropAlive(m_CaptionImage.Get()))
        {
            m_CaptionImage->SetSprite(data != nullptr ? data->get_image() : nullptr);
            m_CaptionImage->set_enabled(m_CaptionImage->GetSprite() != nullptr);
        }
    }

    void Dropdown::AddOptions(List<OptionData*>* options)
    {
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(options->get_Item(i));
        RefreshShownValue();
    }

    void Dropdown::AddOptionTexts(List<System::String*>* options)
    {
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(ostrel::New<OptionData>(options->get_Item(i)));
        RefreshShownValue();
    }

    void Dropdown::AddOptionImages(List<Sprite*>* options)
    {
        for (int32_t i = 0; i < options->get_Count(); ++i)
            get_options()->Add(ostrel::New<OptionData>(options->get_Item(i)));
        RefreshShownValue();
    }

    void Dropdown::ClearOptions()
    {
        get_options()->Clear();
        m_Value = 0;
        RefreshShownValue();
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void Dropdown::Awake()
    {
        m_AlphaTweenRunner = ostrel::New<TweenRunner<FloatTween>>();
        m_AlphaTweenRunner->Init(this);
        if (DropAlive(m_CaptionImage.Get()))
            m_CaptionImage->set_enabled(m_CaptionImage->GetSprite() != nullptr);
        if (DropAlive(m_Template.Get()))
            m_Template->get_gameObject()->SetActive(false);
    }

    void Dropdown::OnDisable()
    {
        ImmediateDestroyDropdownList();
        if (m_Blocker.Get() != nullptr)
            DestroyBlocker(m_Blocker);
        m_Blocker = nullptr;
        Selectable::OnDisable();
    }

    // ---- the list -----------------------------------------------------------------------------

    void Dropdown::SetupTemplate()
    {
        validTemplate = false;
        if (!DropAlive(m_Template.Get()))
        {
            Debug::LogError(
                ostrel::NewString(
                    "The dropdown template is not assigned. The template needs to be "
                    "assigned and must have a child GameObject with a Toggle component "
                    "serving as the item."),
                this);
            return;
        }
        GameObject* templateGo = m_Template->get_gameObject();
        templateGo->SetActive(true);
        auto* itemToggle = m_Template->GetComponentInChildren<Toggle>();
        validTemplate = true;
        const char* failure = nullptr;
        if (itemToggle == nullptr || itemToggle->get_transform() == m_Template.Get())
            failure = "The dropdown template is not valid. The template must have a child GameObject with a "
                      "Toggle component serving as the item.";
        else if (ostrel::As<RectTransform>(itemToggle->get_transform()->get_parent()) == nullptr)
            failure = "The dropdown template is not valid. The child GameObject with a Toggle component (the "
                      "item) must have a RectTransform on its parent.";
        else if (DropAlive(m_ItemText.Get()) && !IsInside(m_ItemText->get_transform(), itemToggle->get_transform()))
            failure = "The dropdown template is not valid. The Item Text must be on the item GameObject or children "
                      "of it.";
        else if (DropAlive(m_ItemImage.Get()) && !IsInside(m_ItemImage->get_transform(), itemToggle->get_transform()))
            failure = "The dropdown template is not valid. The Item Image must be on the item GameObject or "
                      "children of it.";
        if (failure != nullptr)
        {
            validTemplate = false;
            Debug::LogError(ostrel::NewString(failure), m_Template.Get());
            templateGo->SetActive(false);
            return;
        }
        // An item prepared with its DropdownItem keeps it.
        auto* item = itemToggle->GetComponent<DropdownItem>();
        if (item == nullptr)
            item = static_cast<DropdownItem*>(
                itemToggle->get_gameObject()->AddComponent(ostrel::TypeObjectOf<DropdownItem>()));
        if (item == nullptr)
        {
            validTemplate = false;
            Debug::LogError(
                ostrel::NewString("The dropdown template is not valid. Its item could not take a "
                                  "DropdownItem component."),
                m_Template.Get());
            templateGo->SetActive(false);
            return;
        }
        item->set_text(m_ItemText);
        item->set_image(m_ItemImage);
        item->set_toggle(itemToggle);
        item->set_rectTransform(DropRect(itemToggle));

        UIModule::Canvas* parentCanvas = DropParentCanvas(m_Template);
        auto* popupCanvas = DropGetOrAdd<UIModule::Canvas>(templateGo);
        popupCanvas->set_overrideSorting(true);
        popupCanvas->set_sortingOrder(30000);
        DropAddRaycasters(templateGo, parentCanvas);
        DropGetOrAdd<UIModule::CanvasGroup>(templateGo);
        templateGo->SetActive(false);
        validTemplate = true;
    }

    void Dropdown::Show()
    {
        if (!IsActive() || !IsInteractable() || m_Dropdown.Get() != nullptr)
            return;
        UIModule::Canvas* rootCanvas = DropdownLayout::RootCanvasOf(get_transform());
        if (rootCanvas == nullptr)
            return;
        if (!validTemplate)
        {
            SetupTemplate();
            if (!validTemplate)
                return;
        }
        GameObject* templateGo = m_Template->get_gameObject();
        templateGo->SetActive(true);
        templateGo->GetComponent<UIModule::Canvas>()->set_sortingLayerID(rootCanvas->get_sortingLayerID());

        m_Dropdown = CreateDropdownList(templateGo);
        m_Dropdown->set_name(ostrel::NewString("Dropdown List"));
        m_Dropdown->SetActive(true);
        RectTransform* dropdownRect = ostrel::As<RectTransform>(m_Dropdown->get_transform());
        dropdownRect->SetParent(m_Template->get_transform()->get_parent(), false);

        auto* itemTemplate = m_Dropdown->get_transform()->GetComponentInChildren<DropdownItem>();
        if (itemTemplate != nullptr)
            DropBindItem(itemTemplate);
        if (itemTemplate == nullptr || itemTemplate->get_rectTransform() == nullptr)
        {
            ImmediateDestroyDropdownList();
            templateGo->SetActive(false);
            return;
        }
        GameObject* content = itemTemplate->get_rectTransform()->get_parent()->get_gameObject();
        RectTransform* contentRect = ostrel::As<RectTransform>(content->get_transform());
        itemTemplate->get_rectTransform()->get_gameObject()->SetActive(true);

        const DropdownLayout::ItemMetrics metrics = DropdownLayout::Measure(contentRect,
            itemTemplate->get_rectTransform());
        m_Items->Clear();
        Toggle* prev = nullptr;
        List<OptionData*>* options = get_options();
        for (int32_t i = 0; i < options->get_Count(); ++i)
        {
            DropdownItem* item = AddItem(options->get_Item(i), itemTemplate, m_Items);
            if (item == nullptr)
                continue;
            Toggle* toggle = item->get_toggle();
            if (toggle == nullptr)
                continue;
            toggle->set_isOn(i == m_Value);
            auto* call = ostrel::New<DropdownSelectCall>();
            call->dropdown = this;
            call->toggle = toggle;
            toggle->onValueChanged->AddListener(
                ostrel::NewDelegate<Events::Generic::LudexEventCallback<bool>, &DropdownSelectCall::Invoke>(call));
            if (toggle->get_isOn())
                toggle->Select();
            if (prev != nullptr)
                DropdownLayout::LinkNavigation(prev, toggle);
            prev = toggle;
        }

        DropdownLayout::FitContent(dropdownRect, contentRect, metrics, m_Items->get_Count());
        // A list that would leave the root canvas opens the other way.
        DropdownLayout::FlipIntoCanvas(dropdownRect, rootCanvas);
        const int32_t count = m_Items->get_Count();
        for (int32_t i = 0; i < count; ++i)
            DropdownLayout::PlaceItem(m_Items->get_Item(i)->get_rectTransform(), metrics, i, count);

        AlphaFadeList(m_AlphaFadeSpeed, 0.0f, 1.0f);
        templateGo->SetActive(false);
        itemTemplate->get_gameObject()->SetActive(false);
        m_Blocker = CreateBlocker(rootCanvas);
    }

    GameObject* DropdownLayout::NewBlocker(UIModule::Canvas* rootCanvas, UIModule::Canvas* listCanvas)
    {
        auto* blocker = ostrel::New<GameObject>(ostrel::NewString("Blocker"));
        blocker->AddComponent(ostrel::TypeObjectOf<RectTransform>());
        auto* blockerRect = ostrel::As<RectTransform>(blocker->get_transform());
        blockerRect->SetParent(rootCanvas->get_transform(), false);
        blockerRect->set_anchorMin(Vector2{0.0f, 0.0f});
        blockerRect->set_anchorMax(Vector2{1.0f, 1.0f});
        blockerRect->set_sizeDelta(Vector2{0.0f, 0.0f});

        auto* blockerCanvas = static_cast<UIModule::Canvas*>(
            blocker->AddComponent(ostrel::TypeObjectOf<UIModule::Canvas>()));
        blockerCanvas->set_overrideSorting(true);
        blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
        blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
        blocker->AddComponent(ostrel::TypeObjectOf<UIModule::CanvasRenderer>());
        if (auto* image = static_cast<Image*>(blocker->AddComponent(ostrel::TypeObjectOf<Image>())))
            image->SetColor(Color{0.0f, 0.0f, 0.0f, 0.0f});
        return blocker;
    }

    GameObject* Dropdown::CreateBlockerImpl(UIModule::Canvas* rootCanvas)
    {
        GameObject* blocker = DropdownLayout::NewBlocker(rootCanvas, m_Dropdown->GetComponent<UIModule::Canvas>());
        DropAddRaycasters(blocker, DropParentCanvas(m_Template));
        if (auto* button = static_cast<Button*>(blocker->AddComponent(ostrel::TypeObjectOf<Button>())))
            button->get_onClick()->AddListener(ostrel::NewDelegate<Events::LudexEventCallback, &Dropdown::Hide>(this));
        return blocker;
    }

    DropdownItem* Dropdown::AddItem(OptionData* data, DropdownItem* itemTemplate, List<DropdownItem*>* items)
    {
        DropdownItem* item = CreateItem(itemTemplate);
        if (item == nullptr)
            return nullptr;
        DropBindItem(item);
        item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
        item->get_gameObject()->SetActive(true);
        std::string name = "Item " + std::to_string(items->get_Count());
        if (data->get_text() != nullptr)
            name += ": " + EventSystems::UiText::Utf8(data->get_text());
        item->get_gameObject()->set_name(ostrel::NewString(name.c_str()));
        if (item->get_toggle() != nullptr)
            item->get_toggle()->set_isOn(false);
        if (DropAlive(item->get_text()))
            item->get_text()->SetText(data->get_text());
        if (DropAlive(item->get_image()))
        {
            item->get_image()->SetSprite(data->get_image());
            item->get_image()->set_enabled(item->get_image()->GetSprite() != nullptr);
        }
        items->Add(item);
        return item;
    }

    void Dropdown::Hide()
    {
        if (m_Dropdown.Get() != nullptr)
        {
            AlphaFadeList(m_AlphaFadeSpeed, 0.0f);
            if (IsActive())
                StartCoroutine(DelayedDestroyDropdownList(m_AlphaFadeSpeed));
        }
        if (m_Blocker.Get() != nullptr)
            DestroyBlocker(m_Blocker);
        m_Blocker = nullptr;
        Select();
    }

    ostrel::Coroutine Dropdown::DelayedDestroyDropdownList(float delay)
    {
        co_yield ostrel::New<WaitForSecondsRealtime>(delay);
        ImmediateDestroyDropdownList();
    }

    void Dropdown::ImmediateDestroyDropdownList()
    {
        for (int32_t i = 0; i < m_Items->get_Count(); ++i)
            if (m_Items->get_Item(i) != nullptr)
                DestroyItem(m_Items->get_Item(i));
        m_Items->Clear();
        if (m_Dropdown.Get() != nullptr)
            DestroyDropdownList(m_Dropdown);
        m_Dropdown = nullptr;
    }

    void Dropdown::OnSelectItem(Toggle* toggle)
    {
        if (!toggle->get_isOn())
            toggle->set_isOn(true);
        const int32_t selectedIndex = DropdownLayout::SiblingIndex(toggle->get_transform()) - 1;
        if (selectedIndex < 0)
            return;
        SetValue(selectedIndex, true);
        Hide();
    }

    void Dropdown::AlphaFadeList(float duration, float alpha)
    {
        if (m_Dropdown.Get() == nullptr)
            return;
        auto* group = m_Dropdown->GetComponent<UIModule::CanvasGroup>();
        AlphaFadeList(duration, group != nullptr ? group->get_alpha() : 1.0f, alpha);
    }

    void Dropdown::AlphaFadeList(float duration, float start, float end)
    {
        if (end == start)
            return;
        FloatTween tween{};
        tween.m_Duration = duration;
        tween.m_StartValue = start;
        tween.m_TargetValue = end;
        tween.AddOnChangedCallback(ostrel::NewDelegate<FloatTweenCallback, &Dropdown::SetAlpha>(this));
        tween.m_IgnoreTimeScale = true;
        m_AlphaTweenRunner->StartTween(tween);
    }

    void Dropdown::SetAlpha(float alpha)
    {
        if (m_Dropdown.Get() == nullptr)
            return;
        if (auto* group = m_Dropdown->GetComponent<UIModule::CanvasGroup>())
            group->set_alpha(alpha);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::OptionData, System::Object, Serializable)
{
    OSTREL_FIELD(m_Text, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Image, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(LudexEngine::Sprite*))
    OSTREL_CTOR(void(System::String*, LudexEngine::Sprite*))
    OSTREL_METHODS(get_text, set_text, get_image, set_image)
}

OSTREL_CLASS(LudexEngine::UI::OptionDataList, System::Object, Serializable)
{
    OSTREL_FIELD(m_Options, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_options, set_options)
}

OSTREL_CLASS(LudexEngine::UI::DropdownItem, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_FIELD(m_Text, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Image, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RectTransform, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Toggle, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_text, set_text, get_image, set_image, get_rectTransform, set_rectTransform, get_toggle,
        set_toggle, OnPointerEnter, OnCancel)
}

OSTREL_CLASS(LudexEngine::UI::DropdownSelectCall, System::Object)
{
    OSTREL_FIELDS(dropdown, toggle)
    OSTREL_CTOR()
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::Dropdown, LudexEngine::UI::Selectable)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_FIELD(m_Template, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaptionText, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaptionImage, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ItemText, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ItemImage, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Value, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Options, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AlphaFadeSpeed, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Dropdown, Private | NotSerialized)
    OSTREL_FIELD(m_Blocker, Private | NotSerialized)
    OSTREL_FIELD(m_Items, Private | NotSerialized)
    OSTREL_FIELD(m_AlphaTweenRunner, Private | NotSerialized)
    OSTREL_FIELD(validTemplate, Private | NotSerialized)
    OSTREL_FIELD(s_NoOptionData, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_template, set_template, get_captionText, set_captionText, get_captionImage, set_captionImage,
        get_itemText, set_itemText, get_itemImage, set_itemImage, get_options, set_options, get_onValueChanged,
        set_onValueChanged)
    OSTREL_METHODS(get_alphaFadeSpeed, set_alphaFadeSpeed, get_value, set_value, SetValueWithoutNotify, IsExpanded,
        SetValue, RefreshShownValue, AddOptions, AddOptionTexts, AddOptionImages, ClearOptions, Start,
        OnPointerClick)
    OSTREL_METHODS(OnSubmit, OnCancel, SetupTemplate, Show, Hide, AddItem, OnSelectItem, SetAlpha,
        DelayedDestroyDropdownList, ImmediateDestroyDropdownList)
    OSTREL_OVERLOAD(AlphaFadeList, void(float, float))
    OSTREL_OVERLOAD(AlphaFadeList, void(float, float, float))
    OSTREL_VIRTUALS(CreateBlocker, DestroyBlocker, CreateDropdownList, DestroyDropdownList, CreateItem, DestroyItem)
    OSTREL_METHOD(Awake, Protected)
    OSTREL_METHOD(OnDisable, Protected)
}
