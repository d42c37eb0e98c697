// The views of the promotion list feed: the rotating single picture, the scrolling list of
// pictures with titles and the plain button. Every click opens the promotion target.
#include <algorithm>
#include <string>
#include <vector>

#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/MenuBehaviours.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/PromoPanels.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Scripts/WebPage.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using Text::Str;
    namespace PP = GameLiterals::Promo;

    namespace
    {
        System::String* PromoListChangedKey()
        {
            return Str(GameLiterals::Events::kPromoListChanged);
        }

        template<typename T>
        T* PanelChildComponent(LudexEngine::GameObject* root, const char* name)
        {
            // The child is searched by name below root and must exist, as its component is asked
            // for at once.
            Ref<LudexEngine::GameObject> child = ChildFinder::FindDeep(root, Str(name));
            return child->GetComponent<T>();
        }
    }

    // Only restarts the clock; Update does the growing. PromoPanel::Show enables this component
    // before it calls Play.
    void PromoAppearEffect::Play()
    {
        elapsed = 0;
        playing = true;
    }

    void PromoAppearEffect::Update()
    {
        if (!playing)
            return;
        elapsed += LudexEngine::Time::get_deltaTime();
        // t is the finished share of the duration, capped at 1: with 0.25 s and 0.1 s elapsed it
        // is 0.4, and a start scale of 0.5 would then give 0.7. A duration of 0 goes straight to
        // full size instead of dividing by zero.
        const float t = duration > 0 ? std::min(1.0f, elapsed / duration) : 1.0f;
        const float scale = PP::kPanelAppearScale + (1.0f - PP::kPanelAppearScale) * t;
        get_transform()->set_localScale(LudexEngine::Vector3{scale, scale, scale});
        // The scale has just been set to exactly 1, so later frames can return early and leave the
        // transform alone.
        if (t >= 1.0f)
            playing = false;
    }

    // ---- rotating panel ------------------------------------------------------------------------

    void PromoPanel::Awake()
    {
        ownImage = GetComponent<LudexEngine::UI::Image>();
        button = GetComponent<LudexEngine::UI::Button>();
        appearEffect = GetComponent<PromoAppearEffect>();
        childImage = PanelChildComponent<LudexEngine::UI::Image>(get_gameObject(), PP::kPanelChild);
        // Picture, effect and button stay off until Show has run, so an empty panel neither draws
        // its child picture nor takes clicks.
        childImage->set_enabled(false);
        appearEffect->set_enabled(false);
        button->set_enabled(false);
        if (ownImage)
            ownImage->set_enabled(false);
        button->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &PromoPanel::OnClick>(this));
    }

    void PromoPanel::OnEnable()
    {
        ShowNext();
        Messenger::AddListener(PromoListChangedKey(), ostrel::NewDelegate<Callback, &PromoPanel::OnListChanged>(this));
    }

    void PromoPanel::OnDisable()
    {
        // Key, method and object must match those given in OnEnable, or the listener would stay
        // registered for a disabled panel.
        Messenger::RemoveListener(PromoListChangedKey(),
            ostrel::NewDelegate<Callback, &PromoPanel::OnListChanged>(this));
    }

    // Takes the next item from the feed and shows it. When the feed has none, shownItem becomes
    // null and no new switch is scheduled, so the rotation rests until OnListChanged sees the
    // empty item and calls this again.
    void PromoPanel::ShowNext()
    {
        if (PromoFeed::Instance)
        {
            shownItem = Ref<PromoFeed>(PromoFeed::Instance)->NextPromo();
            if (!shownItem)
                return;
        }
        Show();
    }

    void PromoPanel::Show()
    {
        Ref<PromoItem> item = shownItem;
        // Without a feed the panel may show before any item exists: the own image then keeps its
        // picture instead of faulting on the missing item.
        if (ownImage && item && item->image)
        {
            ownImage->set_enabled(true);
            ownImage->SetSprite(GameUtils::TextureToSprite(item->image));
        }
        childImage->set_enabled(true);
        button->set_enabled(true);
        // With the clock at 12 s and a display time of 5 s, the switch comes in the first frame
        // after 17 s.
        nextSwitchTime = LudexEngine::Time::get_time() + displayTime;
        switchPending = true;
        appearEffect->set_enabled(true);
        // The start scale is set here because the effect changes the scale only in its Update;
        // until then the panel would stand at its old size.
        get_transform()->set_localScale(
            LudexEngine::Vector3{PP::kPanelAppearScale, PP::kPanelAppearScale, PP::kPanelAppearScale});
        appearEffect->Play();
        StartCoroutine(DelayedAction(ostrel::NewDelegate<Callback, &PromoPanel::StartFrameAnimator>(this),
            PP::kAnimatorDelaySeconds));
    }

    void PromoPanel::StartFrameAnimator()
    {
        // The animator is looked up when the delay has passed, not when the panel was shown, and
        // the step is skipped if there is none.
        if (SpriteFrameAnimator::Instance)
            Ref<SpriteFrameAnimator>(SpriteFrameAnimator::Instance)->SetPlaying(true);
    }

    ostrel::Coroutine PromoPanel::DelayedAction(Callback* action, float seconds)
    {
        // The Ref lives in the coroutine's frame and holds the delegate during the wait, after the
        // caller's own reference is gone.
        Ref<Callback> kept = action;
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(seconds);
        kept->Invoke();
    }

    void PromoPanel::Update()
    {
        if (switchPending && LudexEngine::Time::get_time() > nextSwitchTime)
        {
            // Cleared before ShowNext because Show sets it again; clearing it afterwards would
            // cancel the switch just scheduled.
            switchPending = false;
            ShowNext();
        }
    }

    void PromoPanel::OnListChanged()
    {
        // The feed broadcasts the change once per pictured item it loads. Without this test each
        // broadcast would push the panel on to another item before its time is up.
        if (!shownItem)
            ShowNext();
    }

    void PromoPanel::OnClick()
    {
        // The item only decides whether a click counts; it is not passed on, so the target does
        // not depend on which promotion is shown.
        if (shownItem)
            OpenUrlButton::Open();
    }

    // ---- plain button and list views -----------------------------------------------------------

    void PromoButton::Awake()
    {
        button = GetComponent<LudexEngine::UI::Button>();
        button->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &PromoButton::OnClick>(this));
    }

    void PromoButton::OnClick()
    {
        // Needs no item, unlike the panel and the list rows, so it works before any feed is
        // loaded.
        OpenUrlButton::Open();
    }

    // Fills the fields that SetItem uses, which is why PromoList::Populate activates a row before
    // giving it an item.
    void PromoItemView::Awake()
    {
        image = PanelChildComponent<LudexEngine::UI::Image>(get_gameObject(), PP::kItemImageChild);
        button = PanelChildComponent<LudexEngine::UI::Button>(get_gameObject(), PP::kItemButtonChild);
        caption = PanelChildComponent<LudexEngine::UI::Text>(get_gameObject(), PP::kItemCaptionChild);
        button->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &PromoItemView::OnClick>(this));
    }

    // item must not be null, since its image is read at once; Clear is the way to take an item
    // away. The image itself may be missing, because the feed also lists items whose picture has
    // not arrived.
    void PromoItemView::SetItem(PromoItem* item)
    {
        shownItem = item;
        Ref<PromoItem> shown = item;
        if (shown->image)
            image->SetSprite(GameUtils::TextureToSprite(shown->image));
        caption->SetText(shown->title);
    }

    void PromoItemView::OnClick()
    {
        if (shownItem)
            OpenUrlButton::Open();
    }

    void PromoList::Awake()
    {
        Instance = this;
        itemTemplate = ChildFinder::FindDeep(get_gameObject(), Str(PP::kListTemplateChild));
        // The template is only a source for copies and stays hidden; Populate activates each copy
        // itself.
        itemTemplate->SetActive(false);
        closeButton = PanelChildComponent<LudexEngine::UI::Button>(get_gameObject(), PP::kListCloseChild);
        closeButton->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &PromoList::OnClose>(this));
        loadingImage = PanelChildComponent<LudexEngine::UI::Image>(get_gameObject(), PP::kListLoadingChild);
        sideImageA = PanelChildComponent<LudexEngine::UI::Image>(get_gameObject(), PP::kListSideChildren[0]);
        sideImageB = PanelChildComponent<LudexEngine::UI::Image>(get_gameObject(), PP::kListSideChildren[1]);
        content = Ref<LudexEngine::GameObject>(ChildFinder::FindDeep(get_gameObject(), Str(PP::kListContentChild)))
                      ->get_transform();
    }

    void PromoList::OnEnable()
    {
        // Subscribing comes before the reload because ReloadList works within the call: its
        // broadcasts run Populate, which also hides the loading image switched on below.
        Subscribe();
        loadingImage->set_enabled(true);
        Ref<PromoFeed> feed = PromoFeed::Instance;
        if (feed->listItems->get_Count() > 0)
            Populate();
        else
            feed->ReloadList();
        Ref<AppBootstrap> bootstrap = AppBootstrap::Instance;
        // A reference width of 0 leaves the side images at the size they have.
        if (bootstrap->referenceWidth != 0)
            SetImageSize(bootstrap->referenceWidth, bootstrap->referenceHeight);
    }

    void PromoList::Subscribe()
    {
        Messenger::AddListener(PromoListChangedKey(), ostrel::NewDelegate<Callback, &PromoList::Populate>(this));
    }

    // Each side image gets half the width and the full height: 1080 by 1920 gives two images of
    // 540 by 1920.
    void PromoList::SetImageSize(float width, float height)
    {
        for (LudexEngine::UI::Image* side : {sideImageA.Get(), sideImageB.Get()})
        {
            // UI images lie on rectangle transforms; a plain transform has no size to set.
            auto* rect = ostrel::As<LudexEngine::RectTransform>(Ref<LudexEngine::UI::Image>(side)->get_transform());
            if (rect != nullptr)
                rect->set_sizeDelta(LudexEngine::Vector2{width * 0.5f, height});
        }
    }

    void PromoList::Populate()
    {
        loadingImage->set_enabled(false);
        Ref<System::Collections::Generic::List<PromoItem*>> visible =
            Ref<PromoFeed>(PromoFeed::Instance)->VisibleListItems();
        // The raw pointers are only borrowed for sorting; visible keeps the items for the length
        // of the method.
        std::vector<PromoItem*> items;
        for (int32_t i = 0; i < visible->get_Count(); ++i)
            items.push_back(visible->get_Item(i));
        // A list item's order is its position in the feed. An item that waited for its picture is
        // appended late, so orders 0, 2, 1 come back as 0, 1, 2. Equal orders keep their sequence.
        std::stable_sort(items.begin(), items.end(), [](PromoItem* a, PromoItem* b) { return a->order < b->order; });
        // With nothing to show, the rows stay as they were and only the loading image goes.
        if (items.empty())
            return;
        // Rows are hidden first and then switched on again as needed. With five rows and three
        // items, rows 0 to 2 return and rows 3 and 4 stay hidden without an item.
        for (int32_t i = 0; i < views->get_Count(); ++i)
        {
            Ref<PromoItemView> view = views->get_Item(i);
            view->get_gameObject()->SetActive(false);
            view->Clear();
        }
        for (size_t i = 0; i < items.size(); ++i)
        {
            // Rows are made only when the pool is too short. As i rises by one, a single Add is
            // enough for index i to exist below.
            if (int32_t(i) >= views->get_Count())
            {
                Ref<LudexEngine::GameObject> copy = Instantiate<LudexEngine::GameObject>(itemTemplate);
                copy->SetActive(true);
                copy->get_transform()->SetParent(content, false);
                // Scale and position are set after the parent, since they are local values
                // relative to it.
                copy->get_transform()->set_localScale(LudexEngine::Vector3{1, 1, 1});
                copy->get_transform()->set_localPosition(LudexEngine::Vector3{0, 0, 0});
                views->Add(copy->GetComponent<PromoItemView>());
            }
            Ref<PromoItemView> view = views->get_Item(int32_t(i));
            view->get_gameObject()->SetActive(true);
            view->SetItem(items[i]);
        }
    }

    void PromoList::OnClose()
    {
        // With a list controller the popup is closed through it; without one the list just hides
        // itself.
        if (UiListController::Instance)
            Ref<UiListController>(UiListController::Instance)->ClosePopup();
        else
            get_gameObject()->SetActive(false);
    }
}
