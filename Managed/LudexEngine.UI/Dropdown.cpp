// The dropdown: options and value, the list built from its template, the blocker and the fades.
#include <string>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiDropdownCore.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::UI
{
    namespace
    {
        // The nearest canvas on a parent of the transform (the transform itself not included).
        UIModule::Canvas* DropParentCanvas(Transform* from)
        {
            // The walk starts at the parent, so a canvas on the transform itself is never the
            // answer. The nearest canvas wins even if it is nested or disabled, unlike
            // RootCanvasOf, which skips disabled ones and prefers a root. With no canvas above,
            // the result is null, which DropAddRaycasters accepts.
            for (Transform* t = from->get_parent(); IsAlive(t); t = t->get_parent())
                if (UIModule::Canvas* canvas = t->GetComponent<UIModule::Canvas>())
                    return canvas;
            return nullptr;
        }

        // Raycasters like those of the canvas, or a graphic raycaster without one.
        void DropAddRaycasters(GameObject* to, UIModule::Canvas* like)
        {
            if (like == nullptr)
            {
                // With no canvas to copy from, the object still gets a GraphicRaycaster, or keeps
                // the one it has, so its graphics can receive pointer events.
                DropdownLayout::GetOrAdd<GraphicRaycaster>(to);
                return;
            }
            PooledList<Component*> raycasters;
            like->GetComponents(ostrel::TypeObjectOf<EventSystems::RaycasterBase>(), raycasters.list);
            for (int32_t i = 0; i < raycasters.list->get_Count(); ++i)
            {
                // The runtime type is used, not RaycasterBase, so a project's own raycaster class
                // is carried over as that class.
                System::Type* type = static_cast<System::Object*>(raycasters.list->get_Item(i))->GetType();
                // The test by type makes a repeated call harmless: raycasters already on the
                // object are kept and not doubled. Two of one type on the canvas also end up as a
                // single one here.
                if (to->GetComponent(type) == nullptr)
                    to->AddComponent(type);
            }
        }

        // The adapter through which the shared DropdownCore template works on this Dropdown. The
        // aliases name the concrete types, and the static functions give access to private state
        // and to the operations that differ by label type. All of it is resolved at compile time,
        // so a changed name or signature here must match what DropdownCore expects.
        struct DropdownParts
        {
            using Owner = Dropdown;
            using Item = DropdownItem;
            using Option = OptionData;
            using Label = Text;
            using ToggleCall = DropdownSelectCall;
            using Tween = FloatTween;

            static constexpr const char* kValueMarker = "Dropdown.value";
            static constexpr const char* kItemLabelFault =
                "The dropdown template is not valid. The Item Text must be on the item GameObject or children of it.";
            static constexpr const char* kItemIconFault =
                "The dropdown template is not valid. The Item Image must be on the item GameObject or children of it.";

            // These accessors return the Ref itself by reference, so the core can assign the field
            // through them as well as read it. Value and TemplateReady do the same with plain
            // fields.
            static Ref<RectTransform>& Template(Dropdown* d) { return d->m_Template; }
            static Ref<Text>& CaptionLabel(Dropdown* d) { return d->m_CaptionText; }
            static Ref<Image>& CaptionIcon(Dropdown* d) { return d->m_CaptionImage; }
            static Ref<Text>& ItemLabel(Dropdown* d) { return d->m_ItemText; }
            static Ref<Image>& ItemIcon(Dropdown* d) { return d->m_ItemImage; }
            static int32_t& Value(Dropdown* d) { return d->m_Value; }
            static Ref<GameObject>& List(Dropdown* d) { return d->m_Dropdown; }
            static Ref<GameObject>& Blocker(Dropdown* d) { return d->m_Blocker; }
            static Ref<UI::List<DropdownItem*>>& Items(Dropdown* d) { return d->m_Items; }
            static Ref<TweenRunner<FloatTween>>& Tweener(Dropdown* d) { return d->m_AlphaTweenRunner; }
            static bool& TemplateReady(Dropdown* d) { return d->validTemplate; }
            static DropdownEvent* ValueChanged(Dropdown* d) { return d->m_OnValueChanged; }
            static OptionData* NoOption() { return Dropdown::s_NoOptionData; }

            static Text* ItemLabelOf(DropdownItem* item) { return item->get_text(); }
            static void SetItemLabel(DropdownItem* item, Text* label) { item->set_text(label); }
            static Image* ItemIconOf(DropdownItem* item) { return item->get_image(); }
            static void SetItemIcon(DropdownItem* item, Image* icon) { item->set_image(icon); }
            static void SetLabelText(Text* label, System::String* text) { label->SetText(text); }
            // Being open is decided by whether the list object is alive, not by a separate flag,
            // so a list destroyed from elsewhere counts as closed.
            static bool IsOpen(Dropdown* d) { return IsAlive(d->m_Dropdown); }
            static float FadeDuration(Dropdown* d) { return d->m_AlphaFadeSpeed; }
            // No options give 0.
            static int32_t ClampValue(int32_t value, int32_t last)
            {
                // The lower bound is tested first, then the upper one. With last = 2, a value of 5
                // gives 2 and -3 gives 0. With last = -1, a value of 0 is already above last, and
                // the inner test returns 0 instead of -1.
                return value < 0 ? 0 : (value > last ? (last < 0 ? 0 : last) : value);
            }

            static GameObject* CreateList(Dropdown* d, GameObject* templateObject)
            {
                // The create and destroy hooks go through Dropdown's virtual methods rather than
                // straight to the engine, so a derived dropdown that overrides one, for example to
                // pool its lists or items, is respected by the core too.
                return d->CreateDropdownList(templateObject);
            }
            static void DestroyList(Dropdown* d, GameObject* list) { d->DestroyDropdownList(list); }
            static DropdownItem* CreateItem(Dropdown* d, DropdownItem* itemTemplate)
            {
                return d->CreateItem(itemTemplate);
            }
            static void DestroyItem(Dropdown* d, DropdownItem* item) { d->DestroyItem(item); }
            static GameObject* CreateBlocker(Dropdown* d, UIModule::Canvas* rootCanvas)
            {
                return d->CreateBlocker(rootCanvas);
            }
            static void DestroyBlocker(Dropdown* d, GameObject* blocker) { d->DestroyBlocker(blocker); }

            // An item prepared with its DropdownItem keeps it.
            static DropdownItem* AttachItem(Dropdown* d, Toggle* toggle)
            {
                // The component is looked up on the toggle's own object, and a new one is added
                // there if none is found, so the item and its toggle share one GameObject.
                auto* item = toggle->GetComponent<DropdownItem>();
                if (item == nullptr)
                    item = static_cast<DropdownItem*>(
                        toggle->get_gameObject()->AddComponent(ostrel::TypeObjectOf<DropdownItem>()));
                // Reached only if adding the component failed too. The error names the template as
                // its context object, and the null is returned, so the caller has to check for it.
                if (item == nullptr)
                    Debug::LogError(
                        ostrel::NewString("The dropdown template is not valid. Its item could not take a "
                                          "DropdownItem component."),
                        d->m_Template.Get());
                return item;
            }
            static void AddTemplateRaycasters(Dropdown* d, GameObject* templateGo)
            {
                // The template and the blocker both copy from the canvas above the template. The
                // list and the blocker behind it therefore answer to the same kinds of raycaster
                // as the surrounding UI.
                DropAddRaycasters(templateGo, DropParentCanvas(d->m_Template));
            }
            static void AddBlockerRaycasters(Dropdown* d, GameObject* blocker)
            {
                DropAddRaycasters(blocker, DropParentCanvas(d->m_Template));
            }
            static Events::LudexEventCallback* HideCallback(Dropdown* d)
            {
                return ostrel::NewDelegate<Events::LudexEventCallback, &Dropdown::Hide>(d);
            }
            static FloatTweenCallback* AlphaCallback(Dropdown* d)
            {
                return ostrel::NewDelegate<FloatTweenCallback, &Dropdown::SetAlpha>(d);
            }
            static void StartDestroyAfter(Dropdown* d, float delay)
            {
                // The coroutine is started on the dropdown, not on the list, because the list is
                // the very object that it destroys at the end.
                d->StartCoroutine(d->DelayedDestroyDropdownList(delay));
            }
        };

        using Core = DropdownCore<DropdownParts>;
        using DropdownLayout::IsInside;
    }

    // ---- list steps ---------------------------------------------------------------------------

    bool DropdownLayout::IsInside(Transform* child, Transform* parent)
    {
        // The walk begins at the child itself, so a transform counts as inside itself. A null
        // child ends the loop at once and gives false.
        for (Transform* t = child; IsAlive(t); t = t->get_parent())
            if (t == parent)
                return true;
        return false;
    }

    int32_t DropdownLayout::SiblingIndex(Transform* t)
    {
        // The index is found by scanning the parent's children, so the cost grows with their
        // number. A result of 0 can mean the first child or a transform without a parent; callers
        // that need to tell them apart must check the parent themselves.
        Transform* parent = t->get_parent();
        if (!IsAlive(parent))
            return 0;
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
            if (parent->GetChild(i) == t)
                return i;
        return 0;
    }

    UIModule::Canvas* DropdownLayout::RootCanvasOf(Transform* from)
    {
        // Active, enabled canvases are gathered from the transform upwards, itself included, so
        // the list runs from nearest to outermost.
        PooledList<UIModule::Canvas*> canvases;
        for (Transform* t = from; IsAlive(t); t = t->get_parent())
            if (UIModule::Canvas* canvas = t->GetComponent<UIModule::Canvas>())
                if (canvas->get_isActiveAndEnabled())
                    canvases.list->Add(canvas);
        if (canvases.list->get_Count() == 0)
            return nullptr;
        // The nearest canvas that reports itself as root is preferred. If none does, the last
        // entry, the outermost enabled canvas, stands in for it.
        for (int32_t i = 0; i < canvases.list->get_Count(); ++i)
            if (canvases.list->get_Item(i)->get_isRootCanvas())
                return canvases.list->get_Item(i);
        return canvases.list->get_Item(canvases.list->get_Count() - 1);
    }

    DropdownLayout::ItemMetrics DropdownLayout::Measure(RectTransform* content, RectTransform* item)
    {
        // The offsets are the gaps between the item's edges and the content's edges in the
        // template, and they become the margins of the finished list. Example: content with y =
        // -28 and height 28, item with y = -10, height 20 and local y = -14. Then offsetMin.y =
        // -10 + 28 - 14 = 4 and offsetMax.y = 10 - 0 - 14 = -4, a margin of 4 below and above.
        // This must be measured before the content is resized, since the later steps rely on the
        // template's proportions.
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
        // offsetMax.y is negative for a margin at the top, so subtracting it adds space. With
        // height 20, offsets 4 and -4 and three items, the result is 60 + 4 + 4 = 68. A count of 0
        // leaves just the two margins, 8.
        sizeDelta.y = metrics.height * float(count) + metrics.offsetMin.y - metrics.offsetMax.y;
        content->set_sizeDelta(sizeDelta);
        // Both rects are read after the content has its new size. A list 150 high around content
        // 68 high has 82 to spare and shrinks by that much. When the content is taller than the
        // list, the difference is negative and the list keeps its size, so the template's height
        // acts as a maximum.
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
        // The world corners are taken once and then converted into the root canvas's local space,
        // where they can be compared with its rect whatever the canvas's scale or rotation.
        auto* corners = ostrel::Array<Vector3>::New(4);
        list->FillWorldCorners(corners);
        auto* rootRect = ostrel::As<RectTransform>(rootCanvas->get_transform());
        const Rect rootBounds = rootRect->get_rect();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            // Each axis is judged on its own, so a list that leaves the canvas only at the bottom
            // is flipped vertically and keeps its horizontal side. One corner outside is enough to
            // decide.
            bool outside = false;
            for (int32_t i = 0; i < 4; ++i)
            {
                const Vector3 corner = rootRect->InverseTransformPoint((*corners)[i]);
                const float value = axis == 0 ? corner.x : corner.y;
                const float low = axis == 0 ? rootBounds.x : rootBounds.y;
                const float high = low + (axis == 0 ? rootBounds.width : rootBounds.height);
                // A corner lying on the canvas edge may land a hair beyond it through rounding.
                // The Approximately test keeps that from causing a flip.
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
        // Both vertical anchors go to the parent's bottom edge before the position and size are
        // written. The anchored position then counts upwards from that edge, and sizeDelta.y
        // equals the real height. The horizontal anchors, position and size stay as the template
        // has them.
        item->set_anchorMin(Vector2{item->get_anchorMin().x, 0.0f});
        item->set_anchorMax(Vector2{item->get_anchorMax().x, 0.0f});
        // Counting from the bottom, index 0 gets the highest place. With height 20, offsetMin.y =
        // 4, pivot 0.5 and three items, item 0 sits at 4 + 40 + 10 = 54 and item 2 at 4 + 0 + 10 =
        // 14. The top of item 0 is then at 64, which leaves the margin of 4 in content 68 high.
        // The pivot term keeps the edges right for any pivot.
        item->set_anchoredPosition(Vector2{item->get_anchoredPosition().x,
            metrics.offsetMin.y + metrics.height * float(count - 1 - i) + metrics.height * item->get_pivot().y});
        item->set_sizeDelta(Vector2{item->get_sizeDelta().x, metrics.height});
    }

    void DropdownLayout::LinkNavigation(Selectable* previous, Selectable* next)
    {
        // These are local copies, so changes take effect only through the set_navigation calls at
        // the end. Starting from the current values matters in a chain: an item linked first as
        // next and then as previous keeps its up and left targets while down and right are added.
        Navigation prevNav = previous->get_navigation();
        Navigation nextNav = next->get_navigation();
        // Only explicit mode uses the targets set below; in the automatic modes the engine would
        // choose neighbours by position, possibly outside the list.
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
        // Hovering moves the selection to the item, so pointer and keyboard or gamepad share one
        // highlighted entry. Without a current event system nothing happens.
        if (EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObject(get_gameObject());
    }

    void DropdownItem::OnCancel(BaseEventData*)
    {
        // While the list is open the selection can be on an item, so the cancel event arrives here
        // and is handed up to the dropdown that owns the list.
        if (Dropdown* dropdown = GetComponentInParent<Dropdown>())
            dropdown->Hide();
    }

    // ---- options and value --------------------------------------------------------------------

    void Dropdown::_ctor()
    {
        // One empty option is shared by all dropdowns and made by the first constructor that runs.
        // It must not be changed through one dropdown, since every other one would see the change.
        if (s_NoOptionData.Get() == nullptr)
            s_NoOptionData = ostrel::New<OptionData>();
        m_Options = ostrel::New<OptionDataList>();
        m_OnValueChanged = ostrel::New<DropdownEvent>();
        m_AlphaFadeSpeed = 0.15f;
        m_Items = ostrel::New<List<DropdownItem*>>();
        // The base constructor runs last, after the fields have their defaults, in the order that
        // managed field initializers follow.
        Selectable::_ctor();
    }

    void Dropdown::set_template(RectTransform* value)
    {
        // The setters from here to set_options all store first and refresh second, because the
        // refresh reads the fields just written.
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
        // The incoming list is placed inside the existing OptionDataList; the wrapper object
        // itself is not replaced.
        m_Options->set_options(value);
        RefreshShownValue();
    }

    void Dropdown::SetValue(int32_t value, bool sendCallback)
    {
        Core::SetValue(this, value, sendCallback);
    }

    void Dropdown::RefreshShownValue()
    {
        Core::RefreshShownValue(this);
    }

    void Dropdown::AddOptions(List<OptionData*>* options)
    {
        // The three ways of adding options share one overloaded core function, and the element
        // type of the list selects the overload: ready options, texts or sprites.
        Core::AddOptions(this, options);
    }

    void Dropdown::AddOptionTexts(List<System::String*>* options)
    {
        Core::AddOptions(this, options);
    }

    void Dropdown::AddOptionImages(List<Sprite*>* options)
    {
        Core::AddOptions(this, options);
    }

    void Dropdown::ClearOptions()
    {
        Core::ClearOptions(this);
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void Dropdown::Awake()
    {
        Core::Awake(this);
    }

    void Dropdown::OnDisable()
    {
        // The dropdown's own shutdown runs before the base class handles the disabling.
        Core::Disable(this);
        Selectable::OnDisable();
    }

    // ---- the list -----------------------------------------------------------------------------

    void Dropdown::SetupTemplate()
    {
        Core::SetupTemplate(this);
    }

    void Dropdown::Show()
    {
        Core::Show(this);
    }

    GameObject* DropdownLayout::NewBlocker(UIModule::Canvas* rootCanvas, UIModule::Canvas* listCanvas)
    {
        auto* blocker = ostrel::New<GameObject>(ostrel::NewString("Blocker"));
        // Adding a RectTransform replaces the plain Transform of a new object, so the transform is
        // fetched only after this line.
        blocker->AddComponent(ostrel::TypeObjectOf<RectTransform>());
        auto* blockerRect = ostrel::As<RectTransform>(blocker->get_transform());
        // Passing false keeps the local values instead of the world placement. With the stretched
        // anchors and zero sizeDelta below, the blocker fills the root canvas and follows it when
        // it is resized.
        blockerRect->SetParent(rootCanvas->get_transform(), false);
        blockerRect->set_anchorMin(Vector2{0.0f, 0.0f});
        blockerRect->set_anchorMax(Vector2{1.0f, 1.0f});
        blockerRect->set_sizeDelta(Vector2{0.0f, 0.0f});

        auto* blockerCanvas = static_cast<UIModule::Canvas*>(
            blocker->AddComponent(ostrel::TypeObjectOf<UIModule::Canvas>()));
        // A nested canvas takes its order from its parent unless overriding is on, so the layer
        // and order set next depend on this.
        blockerCanvas->set_overrideSorting(true);
        blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
        // One below the list in the same sorting layer: a list at order 30000 puts the blocker at
        // 29999. It covers the UI at lower orders, while the list stays in front and can still be
        // clicked.
        blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
        blocker->AddComponent(ostrel::TypeObjectOf<UIModule::CanvasRenderer>());
        // The image is fully transparent but remains a target for raycasts, which is what lets an
        // invisible object catch clicks outside the list.
        if (auto* image = static_cast<Image*>(blocker->AddComponent(ostrel::TypeObjectOf<Image>())))
            image->SetColor(Color{0.0f, 0.0f, 0.0f, 0.0f});
        return blocker;
    }

    GameObject* Dropdown::CreateBlockerImpl(UIModule::Canvas* rootCanvas)
    {
        // This is the stock creation step and goes to the core, whereas the CreateBlocker hook in
        // DropdownParts calls the virtual method on the dropdown.
        return Core::CreateBlocker(this, rootCanvas);
    }

    DropdownItem* Dropdown::AddItem(OptionData* data, DropdownItem* itemTemplate, List<DropdownItem*>* items)
    {
        return Core::AddItem(this, data, itemTemplate, items);
    }

    void Dropdown::Hide()
    {
        Core::Hide(this);
    }

    ostrel::Coroutine Dropdown::DelayedDestroyDropdownList(float delay)
    {
        // The wait uses real time, so a closing list is still removed while the game is paused
        // with a time scale of 0.
        co_yield ostrel::New<WaitForSecondsRealtime>(delay);
        ImmediateDestroyDropdownList();
    }

    void Dropdown::ImmediateDestroyDropdownList()
    {
        Core::DestroyListNow(this);
    }

    void Dropdown::OnSelectItem(Toggle* toggle)
    {
        Core::OnSelectItem(this, toggle);
    }

    void Dropdown::AlphaFadeList(float duration, float alpha)
    {
        // This overload takes only the target alpha; the one below also takes the starting alpha.
        Core::FadeList(this, duration, alpha);
    }

    void Dropdown::AlphaFadeList(float duration, float start, float end)
    {
        Core::FadeList(this, duration, start, end);
    }

    void Dropdown::SetAlpha(float alpha)
    {
        // This is the function that AlphaCallback binds, so a fade reaches the list through here
        // with each new alpha.
        Core::SetAlpha(this, alpha);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::DropdownEvent, LudexEngine::Events::Generic::LudexEvent<int32_t>, Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::UI::OptionData, System::Object, Serializable)
{
    // Both fields are private, so SerializeField is needed for the text and image of an option to
    // be saved with the scene or prefab.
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
    // The two interfaces match OnPointerEnter and OnCancel above; the event system delivers these
    // events to components through such handler interfaces.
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
    // The dropdown and the toggle are kept as fields, so Invoke has both at hand, much like a
    // lambda with two captures.
    OSTREL_FIELDS(dropdown, toggle)
    OSTREL_CTOR()
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::Dropdown, LudexEngine::UI::Selectable)
{
    // The Type0 argument of RequireComponent is filled in here, which makes the engine put a
    // RectTransform on any object that gets a Dropdown. The fields marked NotSerialized further
    // down are runtime state: the open list, its blocker and items, the tween runner and the
    // template check. They are not saved, so a loaded dropdown starts closed with its template
    // still to be checked. The value, options, references and fade time are saved.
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
