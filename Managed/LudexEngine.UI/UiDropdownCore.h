// What the dropdowns share beyond the list layout: options and value, the template check, the list
// built from it, its items, the blocker and the fades. A dropdown class hands its parts in as a
// Parts struct:
//   types Owner, Item, Option, Label, ToggleCall (with dropdown, toggle and Invoke(bool)), Tween;
//   fields by reference: Template, CaptionLabel, CaptionIcon, ItemLabel, ItemIcon, Value, List,
//   Blocker, Items, Tweener, TemplateReady, ValueChanged, NoOption;
//   ItemLabelOf/SetItemLabel, ItemIconOf/SetItemIcon, SetLabelText, IsOpen, FadeDuration,
//   ClampValue, kValueMarker, kItemLabelFault, kItemIconFault;
//   the owner's overridable steps CreateList, DestroyList, CreateItem, DestroyItem, CreateBlocker,
//   DestroyBlocker; AttachItem, AddTemplateRaycasters, AddBlockerRaycasters, HideCallback,
//   AlphaCallback and StartDestroyAfter.
#pragma once

#include <string>
#include <type_traits>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace LudexEngine::UI
{
    namespace DropdownLayout
    {
        // Returns the component already on the object before adding one, so a template that brings
        // its own canvas or canvas group keeps it, and setting the same template up again adds no
        // second one.
        template<typename T>
        T* GetOrAdd(GameObject* go)
        {
            if (T* existing = go->GetComponent<T>())
                return existing;
            return static_cast<T*>(go->AddComponent(ostrel::TypeObjectOf<T>()));
        }

        // The icon shows the sprite, and only when it has one.
        inline void ShowSprite(Image* icon, Sprite* sprite)
        {
            icon->SetSprite(sprite);
            // Reads the sprite back from the icon instead of testing the argument. An image with
            // no sprite would draw as a plain rectangle, so it is switched off until it has one.
            icon->set_enabled(icon->GetSprite() != nullptr);
        }
    }

    // Holds no state of its own: every step is static, takes the owner and reaches its fields
    // through the references Parts returns. Show prepares the template if needed, clones it into a
    // list, clones one item per option and adds the blocker last. A toggle leads to OnSelectItem,
    // which sets the value and then hides the list. Hide fades the list and leaves its destruction
    // to a delayed step, while Disable destroys list and blocker at once. Awake has to run before
    // any fade, since it makes the tween runner.
    template<typename Parts>
    struct DropdownCore
    {
        using Owner = typename Parts::Owner;
        using Item = typename Parts::Item;
        using Option = typename Parts::Option;
        using Label = typename Parts::Label;

        static void ShowSprite(Image* icon, Sprite* sprite) { DropdownLayout::ShowSprite(icon, sprite); }

        // A cloned item points at its own object's parts, whatever the clone carried over.
        static void BindItem(Item* item)
        {
            Transform* own = item->get_transform();
            item->set_rectTransform(ostrel::As<RectTransform>(own));
            item->set_toggle(item->template GetComponent<Toggle>());
            // A label or icon outside this item would be shared with another object, and writing
            // the option's text would change that one. It is then looked up again among the item's
            // own children. A null reference stays null, so an item without a label or icon
            // remains without one.
            if (Parts::ItemLabelOf(item) != nullptr &&
                !DropdownLayout::IsInside(Parts::ItemLabelOf(item)->get_transform(), own))
                Parts::SetItemLabel(item, own->GetComponentInChildren<Label>());
            if (Parts::ItemIconOf(item) != nullptr &&
                !DropdownLayout::IsInside(Parts::ItemIconOf(item)->get_transform(), own))
                Parts::SetItemIcon(item, own->GetComponentInChildren<Image>());
        }

        // ---- options and value ----------------------------------------------------------------

        static void SetValue(Owner* d, int32_t value, bool notify)
        {
            List<Option*>* options = d->get_options();
            // While playing, an unchanged value or an empty option list ends the call here, with
            // no refresh and no event. Outside play both go on, so the caption is redrawn even for
            // the same value; with no options the last index passed below is then -1.
            if (Application::get_isPlaying() && (value == Parts::Value(d) || options->get_Count() == 0))
                return;
            // The value is stored and the caption refreshed before the event, so a listener that
            // reads the control already sees the new choice. The event carries the stored value,
            // not the one asked for.
            Parts::Value(d) = Parts::ClampValue(value, options->get_Count() - 1);
            RefreshShownValue(d);
            if (notify)
            {
                UISystemProfilerApi::AddMarker(ostrel::NewString(Parts::kValueMarker), d);
                Parts::ValueChanged(d)->Invoke(Parts::Value(d));
            }
        }

        static void RefreshShownValue(Owner* d)
        {
            List<Option*>* options = d->get_options();
            Option* option = Parts::NoOption();
            if (options->get_Count() > 0)
            {
                const int32_t last = options->get_Count() - 1;
                const int32_t value = Parts::Value(d);
                // The index is limited for display only and the stored value is left alone. With
                // three options, a stored 5 shows option 2 and a stored -1 shows option 0, while
                // the field still holds 5 or -1.
                option = options->get_Item(value < 0 ? 0 : (value > last ? last : value));
            }
            // Caption label and icon are each optional. A missing option or a null text gives an
            // empty caption, so the text of an earlier option does not linger.
            if (IsAlive(Parts::CaptionLabel(d).Get()))
                Parts::SetLabelText(Parts::CaptionLabel(d),
                    option != nullptr && option->get_text() != nullptr ? option->get_text() : ostrel::NewString(""));
            if (IsAlive(Parts::CaptionIcon(d).Get()))
                ShowSprite(Parts::CaptionIcon(d), option != nullptr ? option->get_image() : nullptr);
        }

        // Options as they are, or made from texts or sprites.
        template<typename T>
        static void AddOptions(Owner* d, List<T*>* options)
        {
            for (int32_t i = 0; i < options->get_Count(); ++i)
            {
                // Options are added as the same objects, not copies. Texts and sprites are each
                // wrapped in a new option, where the element type picks the constructor.
                if constexpr (std::is_same_v<T, Option>)
                    d->get_options()->Add(options->get_Item(i));
                else
                    d->get_options()->Add(ostrel::New<Option>(options->get_Item(i)));
            }
            RefreshShownValue(d);
        }

        static void ClearOptions(Owner* d)
        {
            d->get_options()->Clear();
            // Written directly and not through SetValue, which would return early on an empty list
            // while playing. No change event is sent.
            Parts::Value(d) = 0;
            RefreshShownValue(d);
        }

        // ---- lifecycle ------------------------------------------------------------------------

        static void Awake(Owner* d)
        {
            // FadeList starts its tweens on this runner, so it must exist before the list is first
            // shown or hidden.
            Parts::Tweener(d) = ostrel::New<TweenRunner<typename Parts::Tween>>();
            Parts::Tweener(d)->Init(d);
            if (IsAlive(Parts::CaptionIcon(d).Get()))
                Parts::CaptionIcon(d)->set_enabled(Parts::CaptionIcon(d)->GetSprite() != nullptr);
            if (IsAlive(Parts::Template(d).Get()))
                Parts::Template(d)->get_gameObject()->SetActive(false);
        }

        // What the owner's OnDisable does before the selectable's.
        static void Disable(Owner* d)
        {
            // No fade here: a control being disabled cannot count on a delayed step to finish the
            // job. The blocker has to go too, or it would stay stretched over the canvas and keep
            // catching clicks with no list to close.
            DestroyListNow(d);
            if (IsAlive(Parts::Blocker(d)))
                Parts::DestroyBlocker(d, Parts::Blocker(d));
            Parts::Blocker(d) = nullptr;
        }

        // ---- the list -------------------------------------------------------------------------

        // Why the template cannot serve, or null.
        static const char* TemplateFault(RectTransform* listTemplate, Toggle* toggle, Label* label, Image* icon)
        {
            // The child search that finds the toggle also looks at the template object itself, so
            // a toggle sitting there is refused: the item must be a separate child that can be
            // cloned inside the list. This test comes first because the later ones start from the
            // toggle's transform.
            if (toggle == nullptr || toggle->get_transform() == listTemplate)
                return "The dropdown template is not valid. The template must have a child GameObject with a "
                       "Toggle component serving as the item.";
            Transform* item = toggle->get_transform();
            // Show uses the item's parent as the content rectangle that it measures and resizes.
            if (ostrel::As<RectTransform>(item->get_parent()) == nullptr)
                return "The dropdown template is not valid. The child GameObject with a Toggle component (the "
                       "item) must have a RectTransform on its parent.";
            // Label and icon may be absent, but one that is set must lie inside the item, since
            // only what is inside is cloned along with each option.
            if (IsAlive(label) && !DropdownLayout::IsInside(label->get_transform(), item))
                return Parts::kItemLabelFault;
            if (IsAlive(icon) && !DropdownLayout::IsInside(icon->get_transform(), item))
                return Parts::kItemIconFault;
            return nullptr;
        }

        static void SetupTemplate(Owner* d)
        {
            // Cleared first and set only on the last line, so each early return leaves the
            // template marked as not ready and Show builds nothing from it.
            Parts::TemplateReady(d) = false;
            RectTransform* listTemplate = Parts::Template(d);
            if (!IsAlive(listTemplate))
            {
                Debug::LogError(
                    ostrel::NewString(
                        "The dropdown template is not assigned. The template needs to be "
                        "assigned and must have a child GameObject with a Toggle "
                        "component serving as the item."),
                    d);
                return;
            }
            GameObject* templateGo = listTemplate->get_gameObject();
            // The search for the toggle skips inactive objects, so the template is switched on for
            // the setup. Every way out from here switches it off again.
            templateGo->SetActive(true);
            auto* toggle = listTemplate->GetComponentInChildren<Toggle>();
            if (const char* fault = TemplateFault(listTemplate, toggle, Parts::ItemLabel(d), Parts::ItemIcon(d)))
            {
                Debug::LogError(ostrel::NewString(fault), listTemplate);
                templateGo->SetActive(false);
                return;
            }
            Item* item = Parts::AttachItem(d, toggle);
            if (item == nullptr)
            {
                templateGo->SetActive(false);
                return;
            }
            // The item component is filled in on the template, so each list cloned from it already
            // carries an item that Show can find and bind.
            Parts::SetItemLabel(item, Parts::ItemLabel(d));
            Parts::SetItemIcon(item, Parts::ItemIcon(d));
            item->set_toggle(toggle);
            item->set_rectTransform(ostrel::As<RectTransform>(toggle->get_transform()));

            // The list needs a canvas with its own sorting to be drawn above the rest of the
            // interface, and the blocker is later placed relative to this canvas. The order is set
            // on the template, so the clones inherit it.
            auto* popupCanvas = DropdownLayout::GetOrAdd<UIModule::Canvas>(templateGo);
            popupCanvas->set_overrideSorting(true);
            popupCanvas->set_sortingOrder(30000);
            Parts::AddTemplateRaycasters(d, templateGo);
            // The fades work through this group: FadeList reads its alpha and SetAlpha writes it.
            DropdownLayout::GetOrAdd<UIModule::CanvasGroup>(templateGo);
            templateGo->SetActive(false);
            Parts::TemplateReady(d) = true;
        }

        static void Show(Owner* d)
        {
            // A second click or submit while the list is open is ignored, so two lists cannot
            // exist for one control.
            if (!d->IsActive() || !d->IsInteractable() || Parts::IsOpen(d))
                return;
            UIModule::Canvas* rootCanvas = DropdownLayout::RootCanvasOf(d->get_transform());
            if (rootCanvas == nullptr)
                return;
            // Setup is skipped once it has succeeded. After a failure the flag is still false, so
            // the next Show tries again and logs any fault again.
            if (!Parts::TemplateReady(d))
            {
                SetupTemplate(d);
                if (!Parts::TemplateReady(d))
                    return;
            }
            GameObject* templateGo = Parts::Template(d)->get_gameObject();
            templateGo->SetActive(true);
            // Done before cloning so that the list takes the layer along. It is read at each
            // opening, because the control may since have moved under a canvas on another layer.
            templateGo->template GetComponent<UIModule::Canvas>()->set_sortingLayerID(rootCanvas->get_sortingLayerID());
            Parts::List(d) = Parts::CreateList(d, templateGo);
            Parts::List(d)->set_name(ostrel::NewString("Dropdown List"));
            Parts::List(d)->SetActive(true);
            auto* listRect = ostrel::As<RectTransform>(Parts::List(d)->get_transform());
            // Passing false keeps the local position and size, so the list lies where the template
            // lies beside it.
            listRect->SetParent(Parts::Template(d)->get_transform()->get_parent(), false);

            auto* itemTemplate = Parts::List(d)->get_transform()->template GetComponentInChildren<Item>();
            if (itemTemplate != nullptr)
                BindItem(itemTemplate);
            if (itemTemplate == nullptr || itemTemplate->get_rectTransform() == nullptr)
            {
                // Dropping the list also clears the reference to it, so the control does not count
                // as open after a failed start.
                DestroyListNow(d);
                templateGo->SetActive(false);
                return;
            }
            auto* content = ostrel::As<RectTransform>(itemTemplate->get_rectTransform()->get_parent());
            itemTemplate->get_gameObject()->SetActive(true);
            // Measured before any item is added, while content and item still have the layout
            // designed in the template.
            const DropdownLayout::ItemMetrics metrics = DropdownLayout::Measure(content,
                itemTemplate->get_rectTransform());

            List<Item*>* items = Parts::Items(d);
            items->Clear();
            Toggle* previous = nullptr;
            List<Option*>* options = d->get_options();
            for (int32_t i = 0; i < options->get_Count(); ++i)
            {
                Item* item = AddItem(d, options->get_Item(i), itemTemplate, items);
                // An item without a toggle was already added to the items, so it still takes up a
                // row, but it cannot be chosen and the navigation links pass over it.
                if (item == nullptr || item->get_toggle() == nullptr)
                    continue;
                Toggle* toggle = item->get_toggle();
                // Set before the listener is attached. The other way round, marking the current
                // option would run OnSelectItem and close the list while it is still being built.
                toggle->set_isOn(i == Parts::Value(d));
                auto* call = ostrel::New<typename Parts::ToggleCall>();
                call->dropdown = d;
                call->toggle = toggle;
                toggle->onValueChanged->AddListener(
                    ostrel::NewDelegate<Events::Generic::LudexEventCallback<bool>, &Parts::ToggleCall::Invoke>(call));
                if (toggle->get_isOn())
                    toggle->Select();
                // Links join neighbours only: for toggles A, B and C the pairs are A-B and B-C,
                // and the ends are not joined to each other.
                if (previous != nullptr)
                    DropdownLayout::LinkNavigation(previous, toggle);
                previous = toggle;
            }

            // Counted from the items and not the options, since CreateItem may return null and
            // such an option gets no row.
            const int32_t count = items->get_Count();
            // The list gets its final size first, because whether it fits the canvas depends on
            // that size. The items are placed once the size and direction are settled.
            DropdownLayout::FitContent(listRect, content, metrics, count);
            // A list that would leave the root canvas opens the other way.
            DropdownLayout::FlipIntoCanvas(listRect, rootCanvas);
            for (int32_t i = 0; i < count; ++i)
                DropdownLayout::PlaceItem(items->get_Item(i)->get_rectTransform(), metrics, i, count);

            // Starts from an explicit 0, whatever alpha the group carried over from the template.
            FadeList(d, Parts::FadeDuration(d), 0.0f, 1.0f);
            templateGo->SetActive(false);
            // The item template is hidden, not destroyed: it keeps its place as the content's
            // first child, and OnSelectItem subtracts that place.
            itemTemplate->get_gameObject()->SetActive(false);
            Parts::Blocker(d) = Parts::CreateBlocker(d, rootCanvas);
        }

        static GameObject* CreateBlocker(Owner* d, UIModule::Canvas* rootCanvas)
        {
            // Takes the sorting from the list's canvas, so the list must already exist; Show
            // therefore calls this last.
            GameObject* blocker = DropdownLayout::NewBlocker(rootCanvas,
                Parts::List(d)->template GetComponent<UIModule::Canvas>());
            Parts::AddBlockerRaycasters(d, blocker);
            if (auto* button = static_cast<Button*>(blocker->AddComponent(ostrel::TypeObjectOf<Button>())))
                button->get_onClick()->AddListener(Parts::HideCallback(d));
            return blocker;
        }

        static Item* AddItem(Owner* d, Option* option, Item* itemTemplate, List<Item*>* items)
        {
            // The clone is bound before anything else, because the lines below use its rectangle,
            // toggle, label and icon and must reach its own.
            Item* item = Parts::CreateItem(d, itemTemplate);
            if (item == nullptr)
                return nullptr;
            BindItem(item);
            item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
            item->get_gameObject()->SetActive(true);
            // The count is read before the item is added, so it equals the item's index: the first
            // option "Red" gives "Item 0: Red", and a third one without text gives "Item 2".
            std::string name = "Item " + std::to_string(items->get_Count());
            if (option->get_text() != nullptr)
                name += ": " + EventSystems::UiText::Utf8(option->get_text());
            item->get_gameObject()->set_name(ostrel::NewString(name.c_str()));
            // The template's toggle may be on, and the clone would copy that. Show then turns on
            // the one that matches the value.
            if (item->get_toggle() != nullptr)
                item->get_toggle()->set_isOn(false);
            if (IsAlive(Parts::ItemLabelOf(item)))
                Parts::SetLabelText(Parts::ItemLabelOf(item), option->get_text());
            if (IsAlive(Parts::ItemIconOf(item)))
                ShowSprite(Parts::ItemIconOf(item), option->get_image());
            items->Add(item);
            return item;
        }

        static void Hide(Owner* d)
        {
            if (Parts::IsOpen(d))
            {
                // Fades from the present alpha to 0. The list object lives on until the delayed
                // step destroys it, and that step is started only on an active control.
                FadeList(d, Parts::FadeDuration(d), 0.0f);
                if (d->IsActive())
                    Parts::StartDestroyAfter(d, Parts::FadeDuration(d));
            }
            // Removed at once and not after the fade, so the rest of the canvas takes clicks again
            // while the list is still fading.
            if (IsAlive(Parts::Blocker(d)))
                Parts::DestroyBlocker(d, Parts::Blocker(d));
            Parts::Blocker(d) = nullptr;
            // Selection goes back to the control, since the selected item is about to disappear.
            d->Select();
        }

        static void DestroyListNow(Owner* d)
        {
            List<Item*>* items = Parts::Items(d);
            // Items pass through the owner's DestroyItem step while the list still exists, then
            // the list is destroyed with whatever is left in it. With nothing open, the loop and
            // the test simply do nothing.
            for (int32_t i = 0; i < items->get_Count(); ++i)
                if (IsAlive(items->get_Item(i)))
                    Parts::DestroyItem(d, items->get_Item(i));
            items->Clear();
            if (IsAlive(Parts::List(d)))
                Parts::DestroyList(d, Parts::List(d));
            Parts::List(d) = nullptr;
        }

        // The toggle's place among its parent's children, less the item template's first place.
        static void OnSelectItem(Owner* d, Toggle* toggle)
        {
            // Clicking the option that is already chosen turns its toggle off. It is turned on
            // again, and the click still counts as a choice.
            if (!toggle->get_isOn())
                toggle->set_isOn(true);
            // With the item template at place 0, the first option sits at 1 and gives index 0, and
            // the third sits at 3 and gives 2. The template itself, or a toggle that is not found,
            // gives -1 and is ignored.
            const int32_t selectedIndex = DropdownLayout::SiblingIndex(toggle->get_transform()) - 1;
            if (selectedIndex < 0)
                return;
            SetValue(d, selectedIndex, true);
            // A listener of the change may have destroyed the control.
            if (!IsAlive(d))
                return;
            Hide(d);
        }

        static void FadeList(Owner* d, float duration, float end)
        {
            if (!Parts::IsOpen(d))
                return;
            auto* group = Parts::List(d)->template GetComponent<UIModule::CanvasGroup>();
            // Starting from the present alpha avoids a jump: a list closed when its opening fade
            // has reached 0.4 goes from 0.4 down to 0. Without a group it counts as fully opaque.
            FadeList(d, duration, group != nullptr ? group->get_alpha() : 1.0f, end);
        }

        static void FadeList(Owner* d, float duration, float start, float end)
        {
            if (end == start)
                return;
            typename Parts::Tween tween{};
            tween.m_Duration = duration;
            tween.m_StartValue = start;
            tween.m_TargetValue = end;
            tween.AddOnChangedCallback(Parts::AlphaCallback(d));
            // The fade runs on unscaled time, so the list still opens and closes while the game is
            // paused with a time scale of 0.
            tween.m_IgnoreTimeScale = true;
            Parts::Tweener(d)->StartTween(tween);
        }

        static void SetAlpha(Owner* d, float alpha)
        {
            // Guards against a tween step that arrives after the list has been destroyed.
            if (!Parts::IsOpen(d))
                return;
            if (auto* group = Parts::List(d)->template GetComponent<UIModule::CanvasGroup>())
                group->set_alpha(alpha);
        }
    };
}
