// The dropdown: options and selection, the list built from its template, the click blocker and the fades.
#include <string>

#include "Managed/Fontrix/FontrixDropdown.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiDropdownCore.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiTweenRunner.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace Fontrix
{
    namespace
    {
        using LudexEngine::UIModule::Canvas;
        namespace Layout = LudexEngine::UI::DropdownLayout;

        // Fits FNX_Dropdown to the shared DropdownCore template: the struct names the types,
        // fields and calls the core works with, and the dropdown's methods pass their work to the
        // core with themselves as the argument. Control therefore runs from a public method into
        // Core and back through these static functions to the dropdown's fields and its create and
        // destroy methods. State lives in the FNX_Dropdown object, apart from one empty option
        // shared by all dropdowns. The item class turns pointer and cancel events into selection
        // and closing, and the tables at the end register the classes, their serialized fields and
        // their methods with the runtime.
        struct FNX_DropdownParts
        {
            using Owner = FNX_Dropdown;
            using Item = FNX_DropdownItem;
            using Option = FNX_DropdownOption;
            using Label = FNX_Text;
            using ToggleCall = FNX_DropdownToggleCall;
            using Tween = FNX_FloatTween;

            static constexpr const char* kValueMarker = "Dropdown.selectedIndex";
            static constexpr const char* kItemLabelFault =
                "The dropdown template is not valid. The Item Label must be on the item GameObject or children of it.";
            static constexpr const char* kItemIconFault =
                "The dropdown template is not valid. The Item Icon must be on the item GameObject or children of it.";
            // The length of the list's fades.
            static constexpr float kFadeDuration = 0.15f;

            // The accessors that return a reference let the core assign the field as well as read
            // it, so a replacement must not return a copy.
            static Ref<RectTransform>& Template(FNX_Dropdown* d) { return d->m_listTemplate; }
            static Ref<FNX_Text>& CaptionLabel(FNX_Dropdown* d) { return d->m_captionLabel; }
            static Ref<Image>& CaptionIcon(FNX_Dropdown* d) { return d->m_captionIcon; }
            static Ref<FNX_Text>& ItemLabel(FNX_Dropdown* d) { return d->m_itemLabel; }
            static Ref<Image>& ItemIcon(FNX_Dropdown* d) { return d->m_itemIcon; }
            static int32_t& Value(FNX_Dropdown* d) { return d->m_selectedIndex; }
            static Ref<GameObject>& List(FNX_Dropdown* d) { return d->m_openList; }
            static Ref<GameObject>& Blocker(FNX_Dropdown* d) { return d->m_clickBlocker; }
            static Ref<Fontrix::List<FNX_DropdownItem*>>& Items(FNX_Dropdown* d) { return d->m_listItems; }
            static Ref<LudexEngine::UI::TweenRunner<FNX_FloatTween>>& Tweener(FNX_Dropdown* d)
            {
                return d->m_alphaTweener;
            }
            static bool& TemplateReady(FNX_Dropdown* d) { return d->m_templateReady; }
            static FNX_DropdownEvent* ValueChanged(FNX_Dropdown* d) { return d->m_selectionChanged; }
            // This object is shared by all dropdowns and made by the first constructor to run;
            // changing its text or image would show up in each of them.
            static FNX_DropdownOption* NoOption() { return FNX_Dropdown::s_emptyOption; }

            static FNX_Text* ItemLabelOf(FNX_DropdownItem* item) { return item->get_label(); }
            static void SetItemLabel(FNX_DropdownItem* item, FNX_Text* label) { item->set_label(label); }
            static Image* ItemIconOf(FNX_DropdownItem* item) { return item->get_icon(); }
            static void SetItemIcon(FNX_DropdownItem* item, Image* icon) { item->set_icon(icon); }
            static void SetLabelText(FNX_Text* label, System::String* text) { label->set_text(text); }
            static bool IsOpen(FNX_Dropdown* d) { return d->get_isListOpen(); }
            // The duration ignores the instance, so all dropdowns fade for the same time.
            static float FadeDuration(FNX_Dropdown*) { return kFadeDuration; }
            // Clamped as the managed Clamp does: a maximum below the minimum wins.
            static int32_t ClampValue(int32_t value, int32_t last)
            {
                // A negative value gives 0 before the upper limit is looked at. With an empty
                // option list, where last is -1, a value of 0 gives -1, while a value of -2 gives
                // 0.
                if (value < 0)
                    return 0;
                return value > last ? last : value;
            }

            static GameObject* CreateList(FNX_Dropdown* d, GameObject* templateObject)
            {
                // Creation and destruction of the list, the items and the blocker go through the
                // dropdown's own methods, which are registered as virtuals below, so a derived
                // class can supply its objects differently, for example from a pool. Calling the
                // engine directly here would bypass such an override.
                return d->InstantiateList(templateObject);
            }
            static void DestroyList(FNX_Dropdown* d, GameObject* list) { d->DestroyList(list); }
            static FNX_DropdownItem* CreateItem(FNX_Dropdown* d, FNX_DropdownItem* itemTemplate)
            {
                return d->InstantiateItem(itemTemplate);
            }
            static void DestroyItem(FNX_Dropdown* d, FNX_DropdownItem* item) { d->DiscardItem(item); }
            static GameObject* CreateBlocker(FNX_Dropdown* d, Canvas* rootCanvas)
            {
                return d->CreateClickBlocker(rootCanvas);
            }
            static void DestroyBlocker(FNX_Dropdown* d, GameObject* blocker) { d->DestroyClickBlocker(blocker); }

            static FNX_DropdownItem* AttachItem(FNX_Dropdown*, Toggle* toggle)
            {
                // The item component is looked for on the toggle's own object, so a template that
                // already carries one keeps it together with its serialized references.
                return Layout::GetOrAdd<FNX_DropdownItem>(toggle->get_gameObject());
            }
            static void AddTemplateRaycasters(FNX_Dropdown*, GameObject* templateGo)
            {
                // The template may already have a raycaster from an earlier setup or from the
                // scene, so one is added just when it is missing.
                Layout::GetOrAdd<LudexEngine::UI::GraphicRaycaster>(templateGo);
            }
            static void AddBlockerRaycasters(FNX_Dropdown*, GameObject* blocker)
            {
                // Added without looking for an existing one, unlike on the template, so this
                // belongs to a freshly made blocker and should run once for it. The raycaster is
                // what lets the blocker's canvas receive clicks.
                blocker->AddComponent(ostrel::TypeObjectOf<LudexEngine::UI::GraphicRaycaster>());
            }
            static LudexEngine::Events::LudexEventCallback* HideCallback(FNX_Dropdown* d)
            {
                // The delegate is bound to this dropdown, so invoking it closes this dropdown's
                // list and no other.
                return ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &FNX_Dropdown::CloseList>(d);
            }
            static FNX_FloatTween::FloatCallback* AlphaCallback(FNX_Dropdown* d)
            {
                // The tween reports its current value through this delegate, which ends in
                // SetListAlpha and from there in the core.
                return ostrel::NewDelegate<FNX_FloatTween::FloatCallback, &FNX_Dropdown::SetListAlpha>(d);
            }
            static void StartDestroyAfter(FNX_Dropdown* d, float delay)
            {
                // The coroutine is started on the dropdown rather than on the list, since the list
                // is the object it is going to destroy.
                d->StartCoroutine(d->DestroyListAfter(delay));
            }
        };

        using Core = LudexEngine::UI::DropdownCore<FNX_DropdownParts>;

        // Shared by the three AppendOptions overloads, whose parameter is called options in each
        // case, so the fixed parameter name in the message fits them all. It throws before the
        // core is called, so a null list leaves the dropdown's options as they were.
        void ThrowIfNull(System::Object* options)
        {
            if (options == nullptr)
                ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: options");
        }
    }

    // ---- item ---------------------------------------------------------------------------------

    void FNX_DropdownItem::OnPointerEnter(PointerEventData*)
    {
        // Hovering also selects the item, so that pointer and keyboard or gamepad navigation act
        // on the same item. Without a current event system nothing happens.
        if (auto* system = LudexEngine::EventSystems::EventSystem::GetCurrent())
            system->SetSelectedGameObject(get_gameObject());
    }

    void FNX_DropdownItem::OnCancel(BaseEventData*)
    {
        // The item holds no pointer to its dropdown and finds it by walking up the hierarchy. This
        // relies on the list being placed below the dropdown; with no dropdown above, the cancel
        // has no effect.
        if (FNX_Dropdown* dropdown = GetComponentInParent<FNX_Dropdown>())
            dropdown->CloseList();
    }

    // ---- options and selection ----------------------------------------------------------------

    void FNX_Dropdown::_ctor()
    {
        // The shared empty option is created once, by the first dropdown constructed, and later
        // constructors reuse it.
        if (s_emptyOption.Get() == nullptr)
            s_emptyOption = ostrel::New<FNX_DropdownOption>();
        // Each dropdown gets its own option list, event and item list, so these are not shared
        // between instances. They are filled before the base constructor runs, in the order of C#
        // field initialisers, so code reached from that constructor already finds them.
        m_optionList = ostrel::New<FNX_DropdownOptionList>();
        m_selectionChanged = ostrel::New<FNX_DropdownEvent>();
        m_listItems = ostrel::New<List<FNX_DropdownItem*>>();
        Selectable::_ctor();
    }

    void FNX_Dropdown::set_listTemplate(RectTransform* value)
    {
        // This setter and the ones after it store the value first and refresh afterwards, because
        // the refresh reads the fields; in the other order the caption would still be drawn from
        // the old reference.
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
        // The list is replaced inside the m_optionList wrapper, which itself stays the same
        // object. This method does not assign the selected index; it leaves the display to the
        // refresh.
        m_optionList->set_options(value);
        RefreshShownValue();
    }

    void FNX_Dropdown::SetSelectedIndex(int32_t value, bool notify)
    {
        // The notify flag is passed on unchanged, so a caller can choose a selection without a
        // notification. The event that the core can reach is m_selectionChanged, through
        // ValueChanged above.
        Core::SetValue(this, value, notify);
    }

    void FNX_Dropdown::RefreshShownValue()
    {
        Core::RefreshShownValue(this);
    }

    void FNX_Dropdown::AppendOptions(List<FNX_DropdownOption*>* options)
    {
        // The null test has to stay ahead of the core call in this overload and in the two for
        // strings and sprites, so that the caller gets an ArgumentNullException naming its
        // argument.
        ThrowIfNull(options);
        Core::AddOptions(this, options);
    }

    void FNX_Dropdown::AppendOptions(List<System::String*>* options)
    {
        ThrowIfNull(options);
        Core::AddOptions(this, options);
    }

    void FNX_Dropdown::AppendOptions(List<Sprite*>* options)
    {
        ThrowIfNull(options);
        Core::AddOptions(this, options);
    }

    void FNX_Dropdown::RemoveAllOptions()
    {
        Core::ClearOptions(this);
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void FNX_Dropdown::Awake()
    {
        Core::Awake(this);
    }

    void FNX_Dropdown::Start()
    {
        // Start runs after Awake, so the caption is brought into line with the serialized options
        // and index once the setup in Awake is done.
        RefreshShownValue();
    }

    void FNX_Dropdown::OnDisable()
    {
        // The dropdown's own shutdown comes before that of the base class, so it runs while the
        // selectable is still registered.
        Core::Disable(this);
        // The selectable leaves the list of selectables: enabled again, it would be listed twice.
        Selectable::OnDisable();
    }

    // ---- the list -----------------------------------------------------------------------------

    void FNX_Dropdown::PrepareTemplate()
    {
        Core::SetupTemplate(this);
    }

    void FNX_Dropdown::OpenList()
    {
        Core::Show(this);
    }

    GameObject* FNX_Dropdown::CreateClickBlockerImpl(Canvas* rootCanvas)
    {
        // This is the default body behind CreateClickBlocker. Core::CreateBlocker builds the
        // object, whereas the function of the same name in FNX_DropdownParts calls the overridable
        // method; exchanging the two would send the call round in a circle.
        return Core::CreateBlocker(this, rootCanvas);
    }

    FNX_DropdownItem* FNX_Dropdown::BuildItem(FNX_DropdownOption* option, FNX_DropdownItem* itemTemplate,
        List<FNX_DropdownItem*>* items)
    {
        return Core::AddItem(this, option, itemTemplate, items);
    }

    void FNX_Dropdown::OnItemToggled(Toggle* toggle)
    {
        // The toggle that changed is passed along because one dropdown serves many items.
        // FNX_DropdownToggleCall pairs a dropdown with a toggle for this purpose.
        Core::OnSelectItem(this, toggle);
    }

    void FNX_Dropdown::CloseList()
    {
        // Reached from an item's cancel event and from the delegate made by HideCallback, so a
        // change here affects both ways of closing.
        Core::Hide(this);
    }

    ostrel::Coroutine FNX_Dropdown::DestroyListAfter(float delay)
    {
        // The wait uses real time, so a game paused with a time scale of 0 still gets rid of its
        // list. With a delay of 0.15 the list is destroyed about 0.15 seconds after the coroutine
        // starts, on the first frame past that moment.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(delay);
        DestroyListNow();
    }

    void FNX_Dropdown::DestroyListNow()
    {
        Core::DestroyListNow(this);
    }

    void FNX_Dropdown::FadeList(float duration, float end)
    {
        // This overload gives no start value and leaves the choice of the starting alpha to the
        // core; the one below fixes both ends of the fade.
        Core::FadeList(this, duration, end);
    }

    void FNX_Dropdown::FadeList(float duration, float start, float end)
    {
        Core::FadeList(this, duration, start, end);
    }

    void FNX_Dropdown::SetListAlpha(float alpha)
    {
        // Called repeatedly during a fade through the delegate from AlphaCallback, so it should
        // stay cheap.
        Core::SetAlpha(this, alpha);
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_DropdownOption, System::Object, Serializable)
{
    // The fields are private to code but serialized. Saved scenes and prefabs find them by name,
    // so renaming one here loses the stored value unless the data is migrated.
    OSTREL_FIELD(m_text, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_image, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(LudexEngine::Sprite*))
    OSTREL_METHODS(get_text, set_text, get_image, set_image)
}

// A serializable wrapper around the list of options, which the dropdown stores as a single field.
OSTREL_CLASS(Fontrix::FNX_DropdownOptionList, System::Object, Serializable)
{
    OSTREL_FIELD(m_options, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_options, set_options)
}

OSTREL_CLASS(Fontrix::FNX_DropdownItem, LudexEngine::MonoBehaviour)
{
    // The event system delivers pointer-enter and cancel events to components that implement these
    // interfaces; without the entries OnPointerEnter and OnCancel would not be called by it.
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
    // Neither field is marked for serialization and the class is not Serializable: such an object
    // ties a toggle to its dropdown at run time and is not saved with the scene.
    OSTREL_FIELDS(dropdown, toggle)
    OSTREL_CTOR()
    OSTREL_METHOD(Invoke)
}

// The template, labels, icons, index, options and event are saved with the scene. The open list,
// blocker, items, tweener and ready flag are marked NotSerialized, because they describe a running
// dropdown and must start afresh after loading. AppendOptions and FadeList are registered with
// full signatures, since their names alone would be ambiguous; a new overload needs an entry of
// its own.
OSTREL_CLASS(Fontrix::FNX_Dropdown, LudexEngine::UI::Selectable)
{
    // Places the component in the editor's component menu. The RequireComponent entry after it
    // makes the engine add a RectTransform along with the dropdown when the object lacks one.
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
